/*
 * Hands the ScriptVariables field table to the shared group layout, with neither callback set.
 */
#include "qjtables/script_variable.h"

#include "qjtables/schema.h"

void DefineScriptVariableTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eScriptVariables), kScriptVariableFields, dataVersion,
                      projectVersion, nullptr, nullptr);
}
