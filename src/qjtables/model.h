#pragma once
// Schema of the Models table: 3D model files of data versions 140 to 142; empty in a current
// project.

#include "qjtables/schemaDecl.h"

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kModelFields[] = {
    DataField(XmlId::ModelModel, eValuePath, 140, -1),
    DataField(XmlId::ModelTextures, eValuePathList, 140, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineModelTypes(int dataVersion, int projectVersion);
