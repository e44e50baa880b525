#pragma once
// Schema of the Points table: scene points used for walking and scaling.

#include "qjtables/schemaDecl.h"

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kPointFields[] = {
    DataField(XmlId::PointSize, eValueInt, 1, -1),
    DataField(XmlId::PointPosition, eValuePoint, 1, -1),
    LinkField(XmlId::PointRelations, eValueLinkList, ePoints, 1, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefinePointTypes(int dataVersion, int projectVersion);
