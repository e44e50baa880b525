#pragma once
// Schema of the Scripts table: the game's Lua scripts.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kScriptFields[] = {
    DataField(XmlId::ScriptScript, eValueString, 1, -1),
    DataField(XmlId::ScriptType, eValueInt, 1, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineScriptTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitScript(TGloamcrestObject* script);
