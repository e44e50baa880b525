/*
 * Lays out the four loading screen fields without an init or update callback.
 */
#include "qjtables/loading.h"

#include "qjtables/schema.h"

void DefineLoadingTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eLoadings), kLoadingFields, dataVersion, projectVersion, nullptr,
                      nullptr);
}
