/*
 * Lays out the comment set entry group; the init callback gives a new row a child text row, linked
 * through CommentSetEntryText.
 */
#include "qjtables/comment_set_entry.h"

#include "datastruct/zorobjref.h"
#include "qjtables/schema.h"

void DefineCommentSetEntryTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eCommentSetEntries), kCommentSetEntryFields, dataVersion,
                      projectVersion, InitCommentSetEntry, nullptr);
}

void InitCommentSetEntry(TGloamcrestObject* commentSetEntry)
{
    CreateChildRow(commentSetEntry, eTexts, XmlId::CommentSetEntryText);
}
