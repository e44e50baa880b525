/*
 * Binds the Scripts field table to its type group; InitScript, passed along as the init callback,
 * starts a row with ScriptType 1.
 */
#include "qjtables/script.h"

#include "qjtables/schema.h"

namespace {

constexpr TFieldDefault kScriptDefaults[] = {
    IntDefault(XmlId::ScriptType, 1),
};

} // namespace

void DefineScriptTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eScripts), kScriptFields, dataVersion, projectVersion, InitScript,
                      nullptr);
}

void InitScript(TGloamcrestObject* script)
{
    WriteDefaults(script, kScriptDefaults, 1);
}
