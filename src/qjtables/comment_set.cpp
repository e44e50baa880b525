/*
 * Lays out the comment set fields in their type group and registers no callbacks.
 */
#include "qjtables/comment_set.h"

#include "qjtables/schema.h"

void DefineCommentSetTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eCommentSets), kCommentSetFields, dataVersion, projectVersion,
                      nullptr, nullptr);
}
