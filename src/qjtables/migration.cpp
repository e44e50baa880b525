/*
 * Brings games and savegames of older data versions up to the current one. UpdateVersion refuses
 * games that are too old, then runs the step groups in ascending order and ends with the fixups
 * made on every load. UpdateSavegameVersion walks a table of small steps, each with the version
 * below which it applies. The helpers at the end read links with a check of the target's table and
 * tell whether a row really stores a field; the savegame steps rely on the latter before they
 * touch a value.
 */
#include "qjtables/migration.h"

#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/datagrp.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/type.h"
#include "datastruct/typegrp.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace {


// A savegame of an older version is read over rows laid out for the current version, and
// several fields that its migration names exist neither in its version nor in the current one:
// such writes and reads are passed over.
void SetSavedInt(const TZorObjRef& row, int field, int value, int mode)
{
    if (HasStoredField(row, field))
        row.SetInt(field, value, mode);
}

void SetSavedBool(const TZorObjRef& row, int field, bool value, int mode)
{
    if (HasStoredField(row, field))
        row.SetBool(field, value, mode);
}

void SavegameStep42(TGloamcrestGame& game, const TZorObjRef&)
{
    ForEachRow(game, eAnimations, [](const TZorObjRef& animation) {
        // SetSavedBool tests only the field it writes, so the field that is read needs its own
        // test here.
        if (HasStoredField(animation, XmlId::AnimationOppositeDirection))
            SetSavedBool(animation, XmlId::PlayOppositeDirection,
                         animation.GetBool(XmlId::AnimationOppositeDirection), kSilent);
        SetSavedInt(animation, XmlId::FrameCount, 0, kSilent);
    });
}

// Each of the five fields is tested separately, so a row that lacks some of them still gets the
// others.
void SavegameStep47Characters(TGloamcrestGame& game, const TZorObjRef&)
{
    ForEachRow(game, eCharacters, [](const TZorObjRef& character) {
        SetSavedInt(character, XmlId::CharacterInterfaceAlpha, 100, kSilent);
        SetSavedInt(character, XmlId::CharacterInventoryAlpha, 100, kSilent);
        SetSavedInt(character, XmlId::CharacterAlpha, 100, kSilent);
        SetSavedInt(character, XmlId::CharacterDestAlpha, 100, kSilent);
        SetSavedInt(character, XmlId::CharacterTimeToDestAlpha, 0, kSilent);
    });
}

void SavegameStep47Game(TGloamcrestGame&, const TZorObjRef& gameObject)
{
    SetSavedInt(gameObject, XmlId::GameSceneBrightness, 100, kOnChange);
}

void SavegameStep50(TGloamcrestGame&, const TZorObjRef& gameObject)
{
    SetSavedBool(gameObject, XmlId::GameScrollCenterCharacter, true, kSilent);
}

void SavegameStep59(TGloamcrestGame&, const TZorObjRef& gameObject)
{
    SetSavedInt(gameObject, XmlId::GameTextOutput, 0, kSilent);
}

// Before 114 a character's inventory was the item list of its inventory interface.
void SavegameStep114(TGloamcrestGame& game, const TZorObjRef&)
{
    ForEachRow(game, eCharacters, [](const TZorObjRef& character) {
        // Without both fields there is nothing to move, and the character's row is left as it is.
        if (!HasStoredField(character, XmlId::CharacterInterfaceWithItems) ||
            !HasStoredField(character, XmlId::CharacterItems))
            return;
        const TZorObjRef inventory = character.GetLink(XmlId::CharacterInterfaceWithItems);
        TZorObjList items;
        // A link to any object names no particular row, so there is no item list to read from it.
        if (!inventory.IsEmpty() && !inventory.IsAnyObject()) {
            if (inventory.GetId().GetTable() != eInterfaces) {
                LogAt(eLogWarning,
                      u"UpdateSavegameVersion: the inventory interface of character '%s' (id: %d) is not an "
                      u"interface; the character gets no items.",
                      character.GetName().ToString(), character.GetId().GetNumber());
            } else if (HasStoredField(inventory, XmlId::InterfaceItems)) {
                inventory.GetLinks(XmlId::InterfaceItems, 0, items);
            }
        }
        // Reached with an empty list too: a character without a usable inventory interface ends up
        // with no items.
        character.SetLinks(XmlId::CharacterItems, items, false);
    });
}

void SavegameStep125(TGloamcrestGame& game, const TZorObjRef&)
{
    ForEachRow(game, eActiveTexts, [](const TZorObjRef& text) {
        // The handle is passed on whole, so a text without a speaker gets its owner link cleared
        // instead of keeping an old one.
        if (HasStoredField(text, XmlId::TextSpeaker) && HasStoredField(text, XmlId::TextOwner))
            SetLinkFromHandle(text, XmlId::TextOwner, text.GetLink(XmlId::TextSpeaker));
    });
}

void SavegameStep133(TGloamcrestGame& game, const TZorObjRef&)
{
    ForEachRow(game, eActiveAnimations, [](const TZorObjRef& animation) {
        SetSavedBool(animation, XmlId::AnimationStartedByUser, true, kSilent);
    });
}

void SavegameStep155(TGloamcrestGame& game, const TZorObjRef&)
{
    ForEachRow(game, eActiveTexts,
               [](const TZorObjRef& text) { SetSavedInt(text, XmlId::TextAlignment, 0, kSilent); });
}

// One savegame step and its bound. The shared signature lets the steps stand in one table; each
// uses either the game's tables or the game object and leaves the other parameter unnamed.
struct TSavegameStep {
    int bound;
    void (*run)(TGloamcrestGame& game, const TZorObjRef& gameObject);
};

// Ascending by bound; each runs when the savegame's version is below its bound.
constexpr TSavegameStep kSavegameSteps[] = {
    {42, SavegameStep42},   {47, SavegameStep47Characters}, {47, SavegameStep47Game},
    {50, SavegameStep50},   {59, SavegameStep59},           {114, SavegameStep114},
    {125, SavegameStep125}, {133, SavegameStep133},         {155, SavegameStep155},
};

} // namespace

bool UpdateVersion(TGloamcrestGame& game, int dataVersion, bool savegameLoad)
{
    TMigrationContext ctx{game, game.GetMainObject(), dataVersion};
    // Tested before the first step, so a refused game has not been changed by the migration.
    if (dataVersion < kMinMigratableDataVersion) {
        LogAt(eLogError, u"only games in Version >= 99 are supported... (please convert your game from 2.x to "
                         u"3.0 with the converter tool)");
        return false;
    }
    MigrateSteps100To110(ctx);
    MigrateSteps111To114(ctx);
    MigrateSteps115To173(ctx);
    // Also reached by a game that is already current; its result decides whether the load goes on.
    return RunEveryLoadFixups(ctx, savegameLoad);
}

bool UpdateSavegameVersion(TGloamcrestGame& game, int dataVersion)
{
    const TZorObjRef gameObject = game.GetMainObject();
    // The bound is exclusive and two steps may share one. A savegame of version 114 skips the
    // steps up to and including 114 and runs 125, 133 and 155; one of version 46 runs both steps
    // of 47 and all later ones.
    for (const TSavegameStep& step : kSavegameSteps)
        if (dataVersion < step.bound)
            step.run(game, gameObject);
    return true;
}

// Keeps the three states of a link apart when it is copied: any object, none, or one particular
// row. Each is stored by a different call, so handing every target to AddLink would lose the first
// two.
void SetLinkFromHandle(const TZorObjRef& row, int field, const TZorObjRef& target)
{
    if (target.IsAnyObject())
        row.SetAnyLink(field, false);
    else if (target.IsEmpty())
        row.ClearLink(field, false);
    else
        row.AddLink(field, target, false);
}

namespace {

// Unset links and links to any object are ordinary and fail without a message; only a row of the
// wrong table is logged. The stored link is not changed in either case.
bool IsLinkedRowOf(const TZorObjRef& owner, int field, const TZorObjRef& target, int table)
{
    if (target.IsEmpty() || target.IsAnyObject())
        return false;
    if (target.GetId().GetTable() == table)
        return true;
    LogAt(eLogWarning,
          u"UpdateVersion: '%s' (id: %d) links '%s' (id: %d) in %s, which is not a row of table %s; the link is "
          u"passed over.",
          owner.GetName().ToString(), owner.GetId().GetNumber(), target.GetName().ToString(),
          target.GetId().GetNumber(), GetXMLName(field),
          owner.GetGloamcrest()->GetTablePluralName(table, false).ToString());
    return false;
}

} // namespace

// An unset link, a link to any object and a row of another table all give an empty handle, so the
// caller needs just one test.
TZorObjRef GetLinkedRow(const TZorObjRef& owner, int field, int table)
{
    TZorObjRef target = owner.GetLink(field);
    return IsLinkedRowOf(owner, field, target, table) ? target : TZorObjRef();
}

// Unsuitable entries are dropped and the rest keep their sequence, so the result can be shorter
// than the stored list. With byOrder the rows come by their order value, otherwise as the field
// lists them.
TZorObjList GetLinkedRows(const TZorObjRef& owner, int field, int table, bool byOrder)
{
    TZorObjList all;
    owner.GetLinks(field, byOrder ? 1 : 0, all);
    TZorObjList rows;
    for (TGloamcrestObject* entry : all) {
        const TZorObjRef target(entry);
        if (IsLinkedRowOf(owner, field, target, table))
            rows.AddRef(target);
    }
    return rows;
}

// Tells whether the row has room for the field's value, not whether a value was set. The field may
// be missing from the type group, or be declared there without an address in this row's data.
bool HasStoredField(const TZorObjRef& row, int field)
{
    TGloamcrestObject* object = row.GetPtr();
    if (!object || object->IsEmpty())
        return false;
    TDataGroup* data = object->GetDataGroup();
    const TType* type = data ? data->GetTypeGroup()->FindType(field) : nullptr;
    // type is null whenever data is null, so testing type first also protects the call on data.
    return type && data->GetValueAddress(*type) != nullptr;
}
