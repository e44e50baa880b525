/*
 * Lays out the Models table's field group from its declaration list, with neither an init nor an
 * update callback.
 */
#include "qjtables/model.h"

#include "qjtables/schema.h"

void DefineModelTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eModels), kModelFields, dataVersion, projectVersion, nullptr,
                      nullptr);
}
