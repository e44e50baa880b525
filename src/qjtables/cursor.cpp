/*
 * Lays out the cursor group; the init callback gives a new row two child animation rows, one
 * active and one inactive.
 */
#include "qjtables/cursor.h"

#include "datastruct/zorobjref.h"
#include "qjtables/schema.h"

void DefineCursorTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eCursors), kCursorFields, dataVersion, projectVersion, InitCursor,
                      nullptr);
}

void InitCursor(TGloamcrestObject* cursor)
{
    CreateChildRow(cursor, eAnimations, XmlId::CursorActiveAnimation);
    CreateChildRow(cursor, eAnimations, XmlId::CursorInactiveAnimation);
}
