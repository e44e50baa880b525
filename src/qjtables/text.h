#pragma once
// Schema of the Texts table: a text in several languages with speech files.

#include "qjtables/schemaDecl.h"

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kTextFields[] = {
    DataField(XmlId::TextAll, eValueLinkList, 23, 167),
    DataField(XmlId::TextTextLanguages, eValueTextList, 167, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineTextTypes(int dataVersion, int projectVersion);
