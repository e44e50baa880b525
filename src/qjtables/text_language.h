#pragma once
// Schema of the TextLanguages table: one text of one language, up to data version 164; kept
// for reading older data.

#include "qjtables/schemaDecl.h"

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kTextLanguageFields[] = {
    DataField(XmlId::TextLanguageText, eValueString, 1, -1),
    DataField(XmlId::TextLanguageSound, eValuePath, 1, -1),
    DataField(XmlId::TextLanguageLanguage, eValueLink, 1, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineTextLanguageTypes(int dataVersion, int projectVersion);
