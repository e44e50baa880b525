#pragma once
// Schema of the Shaders table: shader programs of a game: fragment and vertex sources.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kShaderFields[] = {
    DataField(XmlId::ShaderFS, eValueString, 181, -1),
    DataField(XmlId::ShaderVS, eValueString, 181, -1),
    DataField(XmlId::ShaderCompiled, eValueString, 181, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineShaderTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitShader(TGloamcrestObject* shader);
