#pragma once
// The clipboard project's schema: the main object of a clipboard project holds
// the copied top-level objects and, declared but never written, the table and
// field of the parent they were copied from. The game's DefineTypes lays it out.

#include "qjtables/schemaDecl.h"

/// Field declarations of the clipboard's main object.
inline constexpr TFieldDecl kClipboardFields[] = {
    DataField(XmlId::ClipboardObjects, eValueLinkList, 1, -1),
    DataField(XmlId::ClipboardParentTable, eValueInt, 1, -1),
    DataField(XmlId::ClipboardParentField, eValueInt, 1, -1),
};

/// Lays out the clipboard group for the version being read and the project's version.
void DefineClipboardTypes(int dataVersion, int projectVersion);
