/*
 * Lays out the Points table's field group, with no init or update callback.
 */
#include "qjtables/point.h"

#include "qjtables/schema.h"

void DefinePointTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(ePoints), kPointFields, dataVersion, projectVersion, nullptr,
                      nullptr);
}
