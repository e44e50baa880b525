#pragma once
// Schema of the Sprites table: single pictures.

#include "qjtables/schemaDecl.h"

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kSpriteFields[] = {
    DataField(XmlId::SpriteSprite, eValueSprite, 18, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineSpriteTypes(int dataVersion, int projectVersion);
