#pragma once
// Schema of the Dialogs table: the container of a character's dialog parts.

#include "qjtables/schemaDecl.h"

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kDialogFields[] = {
    LinkField(XmlId::DialogDialogParts, eValueLinkList, eDialogParts, 1, -1),
    DataField(XmlId::DialogCharacter, eValueLink, 182, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineDialogTypes(int dataVersion, int projectVersion);
