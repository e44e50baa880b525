#pragma once
// Schema of the Loadings table: the loading screen: music, picture and status picture.

#include "qjtables/schemaDecl.h"

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kLoadingFields[] = {
    DataField(XmlId::LoadingMusic, eValuePath, 1, -1),
    DataField(XmlId::LoadingSprite, eValueSprite, 1, -1),
    DataField(XmlId::LoadingStatusSprite, eValueSprite, 99, -1),
    DataField(XmlId::LoadingStatusCover, eValueBool, 1, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineLoadingTypes(int dataVersion, int projectVersion);
