#include "qjplayer/scripting/scriptValues.h"

#include "qjcommon/scripting/scriptDebug.h"
#include "qjplayer/scripting/luaObjectBinding.h"

TScriptGraphicsValues& ScriptGraphicsValues()
{
    static TScriptGraphicsValues s_values;
    return s_values;
}

void RunShaderCallback(int shader, const TZorObjRef& object)
{
    const std::vector<std::string>& callbacks = ScriptGraphicsValues().shaderCallbacks;
    if (shader < 1 || static_cast<size_t>(shader) > callbacks.size())
        return;
    const std::string& name = callbacks[static_cast<size_t>(shader) - 1];
    if (name.empty())
        return;
    SetCurrentHookName("ShaderCallback");
    CallLuaHookWithObject(name.c_str(), object);
}
