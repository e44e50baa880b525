#pragma once
// Schema of the CommentSets table: the comments a character speaks for a command.

#include "qjtables/schemaDecl.h"

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kCommentSetFields[] = {
    LinkField(XmlId::CommentSetElements, eValueLinkList, eTexts, -1, 48),
    LinkField(XmlId::CommentSetEntries, eValueLinkList, eCommentSetEntries, 48, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineCommentSetTypes(int dataVersion, int projectVersion);
