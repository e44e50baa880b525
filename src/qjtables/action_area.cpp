/*
 * Registers the ActionAreas fields with neither an init nor an update callback.
 */
#include "qjtables/action_area.h"

#include "qjtables/schema.h"

void DefineActionAreaTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eActionAreas), kActionAreaFields, dataVersion, projectVersion,
                      nullptr, nullptr);
}
