#pragma once
// Schema of the Values table: named integers, strings and floats.

#include "qjtables/schemaDecl.h"

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kValueFields[] = {
    SavedField(XmlId::ValueInt, eValueInt, t_DATAANDSAVEGAME, 1, -1, 43, -1),
    DataField(XmlId::ValueRandom, eValueBool, 25, -1),
    DataField(XmlId::ValueRandomMin, eValueInt, 25, -1),
    DataField(XmlId::ValueRandomMax, eValueInt, 25, -1),
    SavedField(XmlId::ValueString, eValueString, t_DATAANDSAVEGAME, 100, -1, 100, -1),
    SavedField(XmlId::ValueCurrent, eValueInt, t_SAVEGAME, -1, -1, 37, 43),
    SavedField(XmlId::ValueFloat, eValueFloat, t_DATAANDSAVEGAME, 184, -1, 184, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineValueTypes(int dataVersion, int projectVersion);
