#pragma once
// Schema of the AreaActions table: one action of an action area, for one character or every
// character.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kAreaActionFields[] = {
    LinkField(XmlId::AreaActionCharacter, eValueLink, eCharacters, 120, -1),
    DataField(XmlId::AreaActionExecuteAlways, eValueBool, 120, -1),
    LinkField(XmlId::AreaActionAction, eValueLink, eActions, 120, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineAreaActionTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitAreaAction(TGloamcrestObject* areaAction);
