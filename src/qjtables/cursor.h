#pragma once
// Schema of the Cursors table: mouse cursors; since data version 99 a pair of animations, the
// older sprite lists stay declared for reading old data.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kCursorFields[] = {
    DataField(XmlId::CursorSpritesActive, eValueSpriteList, 18, 99),
    DataField(XmlId::CursorSpritesInActive, eValueSpriteList, 18, 99),
    DataField(XmlId::CursorActiveAnimation, eValueLink, 99, -1),
    DataField(XmlId::CursorInactiveAnimation, eValueLink, 99, -1),
    DataField(XmlId::CursorHotspot, eValuePoint, 18, 100),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineCursorTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitCursor(TGloamcrestObject* cursor);
