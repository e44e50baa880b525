#pragma once
// Schema of the CommentSetEntries table: one comment: a text and the command it belongs to.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kCommentSetEntryFields[] = {
    DataField(XmlId::CommentSetEntryText, eValueLink, 1, -1),
    DataField(XmlId::CommentSetEntryCommand, eValueLink, 1, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineCommentSetEntryTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitCommentSetEntry(TGloamcrestObject* commentSetEntry);
