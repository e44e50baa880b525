#include "qjplayer/scripting/scriptValues.h"

TScriptGraphicsValues& ScriptGraphicsValues()
{
    static TScriptGraphicsValues s_values;
    return s_values;
}
