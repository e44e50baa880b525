/*
 * Fills the WaySystems type group from its two field declarations, without callbacks.
 */
#include "qjtables/way_system.h"

#include "qjtables/schema.h"

void DefineWaySystemTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eWaySystems), kWaySystemFields, dataVersion, projectVersion, nullptr,
                      nullptr);
}
