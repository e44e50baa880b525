#pragma once
// Schema of the ScriptVariables table: Lua variables that savegames keep; rows exist only in
// savegames.

#include "qjtables/schemaDecl.h"

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kScriptVariableFields[] = {
    SavedField(XmlId::ScriptVariableValueType, eValueInt, t_SAVEGAME, -1, -1, 133, -1),
    SavedField(XmlId::ScriptVariableKeyType, eValueInt, t_SAVEGAME, -1, -1, 133, -1),
    SavedField(XmlId::ScriptVariableValue, eValueString, t_SAVEGAME, -1, -1, 133, -1),
    SavedField(XmlId::ScriptVariableIsGlobalVar, eValueBool, t_SAVEGAME, -1, -1, 133, -1),
    SavedField(XmlId::ScriptVariableItems, eValueLinkList, t_SAVEGAME, -1, -1, 133, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineScriptVariableTypes(int dataVersion, int projectVersion);
