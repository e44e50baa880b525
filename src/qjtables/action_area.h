#pragma once
// Schema of the ActionAreas table: areas of a scene with actions for the characters that enter
// them.

#include "qjtables/schemaDecl.h"

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kActionAreaFields[] = {
    DataField(XmlId::ActionAreaPolygon, eValuePointList, 120, -1),
    LinkField(XmlId::ActionAreaActions, eValueLinkList, eAreaActions, 120, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineActionAreaTypes(int dataVersion, int projectVersion);
