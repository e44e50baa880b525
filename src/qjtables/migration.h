#pragma once
// The data-version migration of a game: UpdateVersion rewrites a project read at an
// older data version, step by step in ascending order of the steps' bounds, into the
// form of the schema's own version and then runs the every-load fix-ups;
// UpdateSavegameVersion is the short migration of a savegame read over the running game.
// The step families live in their own files and share this interface.

#include "datastruct/datagrp.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/zorobjref.h"

class TGloamcrestGame;

/// The oldest data version of a project file that can be migrated.
constexpr int kMinMigratableDataVersion = 99;

/// Write modes of the migration steps: silent rewrites, or writes that listeners hear.
constexpr int kSilent = eWriteSilent;
constexpr int kOnChange = eWriteOnChange;

/// Action-part commands that several step families rewrite, by their current names.
constexpr int kCmdPause = 30;
constexpr int kCmdShowHideInterface = 56;
constexpr int kCmdFadeInterface = 112;
/// The pause unit of ActionPartInt 0.
constexpr int kPauseMilliseconds = 0;

/// A link that names an object or stands for any object.
inline bool IsLinkSet(const TZorObjRef& target)
{
    return !target.IsEmpty() || target.IsAnyObject();
}

/// A set link into the given table.
inline bool IsRowOf(const TZorObjRef& row, int table)
{
    return !row.IsEmpty() && row.GetId().GetTable() == table;
}

/// What every migration step works on.
struct TMigrationContext {
    TGloamcrestGame& game;
    /// The project's game object, fetched once before the first step.
    TZorObjRef gameObject;
    /// The data version of the file being migrated; a step with bound B runs when it is below B.
    int dataVersion;
};

/// Migrates a project read at dataVersion (savegameLoad: it was read with loading type 2).
/// False refuses the game: a version below 99 (nothing changed) or, in a project load, a game
/// with scenes and no first character.
bool UpdateVersion(TGloamcrestGame& game, int dataVersion, bool savegameLoad);
/// Migrates a savegame of dataVersion read over the running game; always true.
bool UpdateSavegameVersion(TGloamcrestGame& game, int dataVersion);

/// Steps 100 to 110: each step whose bound is above ctx.dataVersion, in ascending order.
void MigrateSteps100To110(TMigrationContext& ctx);
/// Steps 111 to 114, the same way.
void MigrateSteps111To114(TMigrationContext& ctx);
/// Steps 115 to 173 (with the one step that runs only for versions 151 to 153), the same way.
void MigrateSteps115To173(TMigrationContext& ctx);
/// The blocks that run on every load, then steps 180 and 183. False refuses the game (no first
/// character in a project load); steps 180 and 183 then do not run.
bool RunEveryLoadFixups(TMigrationContext& ctx, bool savegameLoad);

/// Sets a link field from a handle read before, without notification: an empty handle stores an
/// empty link, the any object the any link. Nothing for an empty row.
void SetLinkFromHandle(const TZorObjRef& row, int field, const TZorObjRef& target);
/// The row that owner's link field points to when it is a row of table; a row of another table is
/// reported (Warning) and gives the empty handle, as an unset link does.
TZorObjRef GetLinkedRow(const TZorObjRef& owner, int field, int table);
/// The rows of owner's link list that are rows of table (by order when byOrder); others are
/// reported (Warning) and left out.
TZorObjList GetLinkedRows(const TZorObjRef& owner, int field, int table, bool byOrder);
/// The row's current layout holds the field with a stored value (a row read at an older version
/// lacks the fields that neither that version nor the current one has).
bool HasStoredField(const TZorObjRef& row, int field);

/// Calls fn(const TZorObjRef& row) for every row of the table in table order; the rows are
/// listed before the first call, so fn may create or delete rows. Nothing for an unknown table.
template <class F>
void ForEachRow(const TGloamcrest& project, int table, F&& fn)
{
    TZorObjList rows;
    if (!project.GetObjects(table, rows, false))
        return;
    for (TGloamcrestObject* row : rows) {
        const TZorObjRef ref(row);
        if (!ref.IsEmpty())
            fn(ref);
    }
}
