#pragma once
// Schema of the WaySystems table: walkable areas of a scene: border polygons and way points.

#include "qjtables/schemaDecl.h"

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kWaySystemFields[] = {
    DataField(XmlId::WaySystemBorder, eValuePointList, 1, -1),
    LinkField(XmlId::WaySystemPoints, eValueLinkList, ePoints, 1, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineWaySystemTypes(int dataVersion, int projectVersion);
