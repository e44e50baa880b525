/*
 * Carries a project from data version 110 up to the form of version 173, creating, copying and
 * deleting rows as well as rewriting fields. The two entry functions at the end compare the file's
 * version with one bound after another in ascending order and run the matching steps, which share
 * the context with its game and game object. The largest step, 114, gives interfaces their
 * classes, moves character-owned interfaces into the game and points references at the copies
 * before the originals go. Link lists are read through LinkedRows, which returns a snapshot, so a
 * step can delete rows while it walks one. Conversions of single values are separate functions
 * without access to the project.
 */
#include "qjtables/migrationSteps111to173.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "baselib/log.h"
#include "baselib/sprite.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/datagrp.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/objid.h"
#include "datastruct/table.h"
#include "datastruct/type.h"
#include "datastruct/typegrp.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/schema.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace {

// Action-part commands the steps rewrite or look for.
constexpr int kCmdSetCommand = 45;
constexpr int kCmdPlayVideo = 66;
constexpr int kCmdSetCharacterInterface = 90;
constexpr int kCmdIfCommand = 95;
constexpr int kCmdIfCurrentObject = 103;
constexpr int kCmdHighlightButton = 105;
constexpr int kCmdIfSavegameExists = 123;
// No older part carries this command through these steps; step 111 creates parts with it.
constexpr int kCmdMoveAnimation = 152;

constexpr int kDrawNoActionText = 0;
constexpr int kReplayNormal = 0;
constexpr int kReplayReverse = 1;
constexpr int kReplayRandom = 2;

/// A filter value of LinkedRows that keeps rows of every table.
constexpr int kAnyTable = -100;


static_assert(SDLK_F1 == 282 + 1073741600 && SDLK_F12 == 293 + 1073741600,
              "the old function keys map onto the SDL2 ones by a fixed offset");

/// A stored text counts as empty also when it holds nothing but its terminator.
bool IsEmptyText(const TUTF8String& text)
{
    return text.c_str()[0] == '\0';
}

// Judged by the stored path text alone, so a path that leads to no file still counts as a picture.
bool HasPicture(const TSprite& sprite)
{
    return !IsEmptyText(sprite.GetPathData());
}

int NumberOf(const TZorObjRef& row)
{
    return row.GetId().GetNumber();
}

// expectedTable has to be a real table, because its name goes into the message; LinkedRows does
// not come here with kAnyTable.
void LogForeignEntry(const TZorObjRef& owner, int field, const TZorObjRef& entry, int expectedTable)
{
    LogAt(eLogWarning,
          u"UpdateVersion: '%s' (id: %d) lists '%s' (id: %d) in %s, which is not a row of table %s; the "
          u"entry is passed over.",
          owner.GetName().ToString(), NumberOf(owner), entry.GetName().ToString(), NumberOf(entry),
          GetXMLName(field), owner.GetGloamcrest()->GetTableSingularName(expectedTable, false).ToString());
}

/// The resolvable targets of a link list in stored order, or by order (stable, so rows that
/// share an order keep their stored sequence). Rows of another table than expectedTable are
/// logged and left out unless expectedTable is kAnyTable.
std::vector<TZorObjRef> LinkedRows(const TZorObjRef& owner, int field, int expectedTable, bool byOrder)
{
    std::vector<TZorObjRef> rows;
    TZorObjList list;
    owner.GetLinks(field, 0, list);
    rows.reserve(list.size());
    for (TGloamcrestObject* object : list) {
        TZorObjRef row(object);
        // Entries whose target no longer resolves are dropped without a message, unlike rows of
        // the wrong table.
        if (row.IsEmpty())
            continue;
        if (expectedTable != kAnyTable && !IsRowOf(row, expectedTable)) {
            LogForeignEntry(owner, field, row, expectedTable);
            continue;
        }
        rows.push_back(std::move(row));
    }
    if (byOrder)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const TZorObjRef& a, const TZorObjRef& b) { return a.GetOrder() < b.GetOrder(); });
    return rows;
}

/// The target of a link that is expected in a given table; empty (and logged) for a row of
/// another table.
TZorObjRef LinkedRow(const TZorObjRef& owner, int field, int expectedTable)
{
    TZorObjRef row = owner.GetLink(field);
    // An unset link, one whose target is gone and the any link all read as empty.
    if (row.IsEmpty())
        return TZorObjRef();
    if (IsRowOf(row, expectedTable))
        return row;
    LogForeignEntry(owner, field, row, expectedTable);
    return TZorObjRef();
}

// A failure is logged here and comes back as an empty handle, so callers need no message of their
// own.
TZorObjRef CreateRow(TMigrationContext& ctx, int table, const TZorObjRef& parent, int parentField)
{
    TZorObjRef row = ctx.game.CreateObject(table, parent, parentField);
    if (row.IsEmpty())
        LogAt(eLogError, u"UpdateVersion: could not create a row of table %s under '%s' (id: %d).",
              ctx.game.GetTableSingularName(table, false).ToString(), parent.GetName().ToString(),
              NumberOf(parent));
    return row;
}

/// Deletes a row through its own handle (the caller's handle stays as it is).
void DeleteRow(const TZorObjRef& row)
{
    TZorObjRef doomed(row);
    doomed.DeleteObject();
}

/// The int of a field that the schema laid out for an old file may lack (its kind's range can
/// start later than the version that introduced it): fallback then, without reading.
int GetIntIfDefined(const TZorObjRef& row, int table, int field, int fallback)
{
    const TTypeGroup* group = GetTableTypeGroup(table);
    if (!group || !group->FindType(field))
        return fallback;
    return row.GetInt(field);
}

int SaturatedAdd(int a, int b)
{
    // The sum is formed in 64 bits, where two ints cannot overflow, and then clamped: INT_MAX plus
    // 1 stays INT_MAX.
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

// ---------------------------------------------------------------------------
// Step 111

void CreateStandingFromSprites(TMigrationContext& ctx, const TZorObjRef& outfit,
                               const std::vector<TZorObjRef>& walks)
{
    // Turns the standing picture kept inside a walk animation into a standing animation of the
    // outfit with that one sprite. Centre, direction and name come from the walk.
    for (const TZorObjRef& walk : walks) {
        const TSprite standingSprite = walk.GetSprite(XmlId::AnimationStandingSprite);
        // A walk that mirrors another one is left to CreateMirroredStanding.
        if (!HasPicture(standingSprite) || !walk.GetLink(XmlId::AnimationMirror).IsEmpty())
            continue;
        const int direction = walk.GetInt(XmlId::AnimationDirection);
        bool present = false;
        // The list is read again for every walk so that animations created in earlier passes
        // count. Two walks of the same direction therefore give one standing animation.
        for (const TZorObjRef& standing :
             LinkedRows(outfit, XmlId::OutfitStandingAnimations, eAnimations, false))
            present = present || standing.GetInt(XmlId::AnimationDirection) == direction;
        if (present)
            continue;
        const TZorObjRef created = CreateRow(ctx, eAnimations, outfit, XmlId::OutfitStandingAnimations);
        if (created.IsEmpty())
            continue;
        created.SetName(walk.GetName());
        created.SetSprites(XmlId::AnimationSprites, {standingSprite}, kSilent);
        created.SetPoint(XmlId::AnimationCenter, walk.GetPoint(XmlId::AnimationCenter), kSilent);
        created.SetInt(XmlId::AnimationDirection, direction, kSilent);
        created.SetInt(XmlId::AnimationNumberOfLoops, 0, kSilent);
        // The direction doubles as the order, so the new animations sort by direction.
        created.GetPtr()->SetOrder(direction);
    }
}

// Covers walks that mirror another walk. If the walk of direction 3 mirrors that of direction 7,
// the outfit gets a standing animation of direction 3 that mirrors the standing one of direction
// 7. This needs CreateStandingFromSprites to have run, since that may be what creates the
// animation mirrored here.
void CreateMirroredStanding(TMigrationContext& ctx, const TZorObjRef& outfit, const std::vector<TZorObjRef>& walks)
{
    for (const TZorObjRef& walk : walks) {
        const TZorObjRef mirror = LinkedRow(walk, XmlId::AnimationMirror, eAnimations);
        if (mirror.IsEmpty() || !HasPicture(mirror.GetSprite(XmlId::AnimationStandingSprite)))
            continue;
        const int direction = walk.GetInt(XmlId::AnimationDirection);
        const int mirrorDirection = mirror.GetInt(XmlId::AnimationDirection);
        bool found = false;
        TZorObjRef mirroredStandingAnim;
        for (const TZorObjRef& standing :
             LinkedRows(outfit, XmlId::OutfitStandingAnimations, eAnimations, false)) {
            const int standingDirection = standing.GetInt(XmlId::AnimationDirection);
            // An existing animation of the walk's own direction stops the creation. When both
            // directions are equal this branch wins, and no mirrored animation is recorded.
            if (standingDirection == direction)
                found = true;
            else if (standingDirection == mirrorDirection)
                mirroredStandingAnim = standing;
        }
        // The assertion is checked even when the direction already has its animation; the next
        // line then skips the walk in either case.
        Assert(!mirroredStandingAnim.IsEmpty(), "!mirroredStandingAnim.IsEmpty()", __FILE__, __LINE__);
        if (found || mirroredStandingAnim.IsEmpty())
            continue;
        const TZorObjRef created = CreateRow(ctx, eAnimations, outfit, XmlId::OutfitStandingAnimations);
        if (created.IsEmpty())
            continue;
        created.SetName(walk.GetName());
        created.SetInt(XmlId::AnimationDirection, direction, kSilent);
        // The link goes to the standing animation, not to the mirrored walk, and the new row gets
        // no sprites of its own.
        created.AddLink(XmlId::AnimationMirror, mirroredStandingAnim, false);
        created.GetPtr()->SetOrder(direction);
    }
}

void MigrateOutfitAnimations(TMigrationContext& ctx)
{
    ForEachRow(ctx.game, eOutfits, [&](const TZorObjRef& outfit) {
        // Collected once and used by all three passes, so the deletions below do not disturb the
        // walk through the list.
        const std::vector<TZorObjRef> walks = LinkedRows(outfit, XmlId::OutfitWalkAnimations, eAnimations, false);
        CreateStandingFromSprites(ctx, outfit, walks);
        CreateMirroredStanding(ctx, outfit, walks);
        // Deletion comes last because both passes above still read the standing sprites of these
        // walks. What goes are walks with neither sprites nor a mirror; the test for an empty
        // handle covers a walk that is listed twice and already deleted.
        for (const TZorObjRef& walk : walks)
            if (!walk.IsEmpty() && walk.GetListCount(XmlId::AnimationSprites) == 0 &&
                walk.GetLink(XmlId::AnimationMirror).IsEmpty())
                DeleteRow(walk);
    });
}

// Accepts animations directly under a button, and those under an object that itself lies directly
// in a scene. An object with any other parent does not qualify.
bool IsSceneOrButtonAnimation(const TZorObjRef& animation)
{
    const TZorObjRef parent = animation.GetParent();
    return IsRowOf(parent, eButtons) || (IsRowOf(parent, eObjects) && IsRowOf(parent.GetParent(), eScenes));
}

/// The frame row of the animation for frame index, created when the animation has none.
TZorObjRef FrameRowFor(TMigrationContext& ctx, const TZorObjRef& animation, int index)
{
    // The first row with a matching index wins, so an animation that already has a row for the
    // frame does not get a second one.
    for (const TZorObjRef& frame : LinkedRows(animation, XmlId::AnimationPropertyFrames, eAnimationFrames, false))
        if (frame.GetInt(XmlId::AnimationFrameIndex) == index)
            return frame;
    const TZorObjRef frame = CreateRow(ctx, eAnimationFrames, animation, XmlId::AnimationPropertyFrames);
    frame.SetInt(XmlId::AnimationFrameIndex, index, kSilent);
    return frame;
}

/// Puts the part before every other part of the action. Each step takes it up past the parts of
/// the next lower order by swapping orders with one of them, as a move up does. A part of the
/// same order cannot be passed by a swap (the two would still share an order), so the part
/// takes the order just below instead; only when orders (24-bit) end there are the parts
/// numbered anew from 0, the part first and the others in their order.
void PutPartFirst(const TZorObjRef& action, const TZorObjRef& part)
{
    // The smallest signed 24-bit number, -8388608.
    constexpr int kLowestOrder = SignExtend24(0x800000);
    std::vector<TZorObjRef> others = LinkedRows(action, XmlId::ActionActionParts, kAnyTable, true);
    // Without this the part would find itself as its own predecessor, and the loop would go on
    // lowering its order.
    others.erase(std::remove(others.begin(), others.end(), part), others.end());
    // Every step lowers the part's order, so the loop ends.
    for (;;) {
        // With the part at order 5 and the others at 1 and 3, the first pass swaps it with 3 and
        // the second with 1. The part ends at 1 and the others at 3 and 5, still in their old
        // sequence.
        const int order = part.GetOrder();
        // The part just before it: the greatest order not above its own, the last of equal ones
        // (their order among themselves stays).
        const TZorObjRef* previous = nullptr;
        for (const TZorObjRef& other : others)
            if (other.GetOrder() <= order && (!previous || other.GetOrder() >= previous->GetOrder()))
                previous = &other;
        // No other part has an order at or below this one's, so the part is first.
        if (!previous)
            return;
        if (previous->GetOrder() < order) {
            part.GetPtr()->SetOrder(previous->GetOrder());
            previous->GetPtr()->SetOrder(order);
        } else if (order > kLowestOrder) {
            // With both at order 2, the part moves to 1, and the next pass compares it with
            // whatever lies at or below 1.
            part.GetPtr()->SetOrder(order - 1);
        } else {
            // others was sorted by order at the start, and the swaps kept that sequence, so
            // numbering by index preserves it.
            part.GetPtr()->SetOrder(0);
            for (size_t i = 0; i < others.size(); ++i)
                others[i].GetPtr()->SetOrder(static_cast<int>(i) + 1);
            return;
        }
    }
}

// The position offset of the last frame was applied by older players when the animation
// wrapped; a MOVE_ANIMATION part at the front of the last frame's action does the same now.
void MoveLastFrameOffset(TMigrationContext& ctx)
{
    ForEachRow(ctx.game, eAnimations, [&](const TZorObjRef& animation) {
        // An animation that resets its position keeps no offset, and one that plays a single loop
        // does not wrap, so neither needs the extra part.
        if (!IsSceneOrButtonAnimation(animation) || animation.GetBool(XmlId::AnimationResetPosition) ||
            animation.GetInt(XmlId::AnimationNumberOfLoops) == 1)
            return;
        std::vector<TSprite> sprites;
        if (animation.GetSprites(XmlId::AnimationSprites, sprites) == 0 || sprites.empty())
            return;
        // Just the last sprite's position matters here; offsets of the other frames stay with
        // their sprites.
        const wxPoint offset = sprites.back().GetPosition();
        if (offset.x == 0 && offset.y == 0)
            return;
        // Frame indices count from 0, so an animation with 8 sprites asks for frame 7.
        const TZorObjRef frame = FrameRowFor(ctx, animation, static_cast<int>(sprites.size()) - 1);
        if (frame.IsEmpty())
            return;
        // An action already attached to the frame is reused, and its own parts stay behind the new
        // one.
        TZorObjRef action = LinkedRow(frame, XmlId::AnimationFrameAction, eActions);
        if (action.IsEmpty())
            action = CreateRow(ctx, eActions, frame, XmlId::AnimationFrameAction);
        if (action.IsEmpty())
            return;
        const TZorObjRef part = CreateRow(ctx, eActionParts, action, XmlId::ActionActionParts);
        if (part.IsEmpty())
            return;
        part.SetInt(XmlId::ActionPartCommand, kCmdMoveAnimation, kSilent);
        part.SetInt(XmlId::ActionPartInt, offset.x, kSilent);
        part.SetInt(XmlId::ActionPartAltInt, offset.y, kSilent);
        part.SetInt(XmlId::ActionPartAltInt2, 1, kSilent);
        // A new part need not sort first, and the move has to happen before anything else the
        // action does.
        PutPartFirst(action, part);
    });
}

// Both migrations run on the whole project, then the action-text setting is brought into range:
// values other than 0, 1 and 2 become 0.
void Step111(TMigrationContext& ctx)
{
    MigrateOutfitAnimations(ctx);
    MoveLastFrameOffset(ctx);
    const int drawActionText = ctx.gameObject.GetInt(XmlId::GameDrawActionText);
    if (drawActionText < 0 || drawActionText > 2)
        ctx.gameObject.SetInt(XmlId::GameDrawActionText, kDrawNoActionText, kSilent);
}

// ---------------------------------------------------------------------------
// Steps 112 and 113

void Step112(TMigrationContext& ctx)
{
    ForEachRow(ctx.game, eAnimations, [](const TZorObjRef& animation) {
        int replay = kReplayNormal;
        // Random order is tested first and wins when both flags are set, since the single replay
        // field can hold just one of them.
        if (animation.GetBool(XmlId::AnimationRandomOrder))
            replay = kReplayRandom;
        else if (animation.GetBool(XmlId::AnimationOppositeDirection))
            replay = kReplayReverse;
        animation.SetInt(XmlId::AnimationReplay, replay, kSilent);
    });
}

// Clears the centre of animations that belong to neither an outfit nor a cursor. Cursor animations
// must keep theirs, because step 100 stored the cursor's hotspot there.
void Step113(TMigrationContext& ctx)
{
    ForEachRow(ctx.game, eAnimations, [](const TZorObjRef& animation) {
        const TZorObjRef parent = animation.GetParent();
        if (!IsRowOf(parent, eOutfits) && !IsRowOf(parent, eCursors))
            animation.SetPoint(XmlId::AnimationCenter, wxPoint(0, 0), kSilent);
    });
}

// ---------------------------------------------------------------------------
// Step 114

struct TInterfaceClasses {
    // Three of the five created classes are kept, the ones that ClassForPosition hands out.
    TZorObjRef main;
    TZorObjRef inventory;
    TZorObjRef miscellaneous;
};

TInterfaceClasses CreateInterfaceClasses(TMigrationContext& ctx)
{
    constexpr const char16_t* kClassNames[] = {u"MainInterface", u"Inventory", u"SecondaryInterface",
                                               u"OptionsInterface", u"Miscellaneous"};
    std::vector<TZorObjRef> classes;
    for (const char16_t* name : kClassNames) {
        // The rows are appended in the sequence of the names, and a failed creation still takes
        // its place in the vector, so the fixed indices at the end stay right.
        const TZorObjRef row = CreateRow(ctx, eInterfaceClasses, ctx.gameObject, XmlId::GameInterfaceClasses);
        row.SetString(XmlId::InterfaceClassName, wxString(name), kOnChange);
        classes.push_back(row);
    }
    // Indices 0, 1 and 4 refer to MainInterface, Inventory and Miscellaneous in kClassNames;
    // reordering the names means changing them here.
    return {classes[0], classes[1], classes[4]};
}

/// The parts of one interface, matched by position against those of its copy.
class TPartMap
{
  public:
    // Both lists are sorted by order, and part n of one is taken to be part n of the other. The
    // pairing holds as long as the copy has the same parts in the same order, and the map has to
    // be built while the original still exists.
    TPartMap(const TZorObjRef& from, const TZorObjRef& to, int field, int table)
        : m_from(LinkedRows(from, field, table, true)), m_to(LinkedRows(to, field, table, true))
    {
    }

    /// The position of id among the original's parts; -1 when it is none of them.
    int IndexOf(const TObjId& id) const
    {
        // An unset link has an empty id and must not count as a reference to a part.
        if (id.IsEmpty())
            return -1;
        for (size_t i = 0; i < m_from.size(); ++i)
            if (m_from[i].GetId() == id)
                return static_cast<int>(i);
        return -1;
    }

    /// The copy's part at index; empty, with the assertion reported, when the copy lacks it.
    TZorObjRef At(int index) const
    {
        if (index < 0 || static_cast<size_t>(index) >= m_to.size()) {
            Assert(false, "false", __FILE__, __LINE__);
            return TZorObjRef();
        }
        return m_to[static_cast<size_t>(index)];
    }

    /// Points the link field of row at the copy's part when it names one of the original's;
    /// true when it named one (replaced or not).
    bool Redirect(const TZorObjRef& row, int field, const TObjId& previous) const
    {
        // The caller passes the target it read beforehand, so the decision does not depend on what
        // earlier redirections wrote to the field.
        const int index = IndexOf(previous);
        if (index < 0)
            return false;
        const TZorObjRef replacement = At(index);
        if (!replacement.IsEmpty())
            row.AddLink(field, replacement, false);
        // True even without a replacement: the id did belong to this map, and the caller must not
        // go on to search another one.
        return true;
    }

  private:
    std::vector<TZorObjRef> m_from;
    std::vector<TZorObjRef> m_to;
};

// Takes the id from the stored link value, which is enough for comparing targets.
TObjId LinkTarget(const TZorObjRef& row, int field)
{
    return row.GetLinkValue(field).GetId();
}

// Button groups are lists, so they are rebuilt as a whole: members of the original are exchanged
// for the copy's buttons, and the others are taken over in order.
void RedirectButtonGroups(TMigrationContext& ctx, const TPartMap& buttons)
{
    ForEachRow(ctx.game, eButtons, [&](const TZorObjRef& button) {
        const std::vector<TZorObjRef> group = LinkedRows(button, XmlId::ButtonGroup, kAnyTable, true);
        if (group.empty())
            return;
        TZorObjList updated;
        bool changed = false;
        for (const TZorObjRef& member : group) {
            const int index = buttons.IndexOf(member.GetId());
            if (index < 0) {
                updated.AddRef(member);
                continue;
            }
            changed = true;
            // A member without a counterpart in the copy is left out of the group.
            const TZorObjRef replacement = buttons.At(index);
            if (!replacement.IsEmpty())
                updated.AddRef(replacement);
        }
        // Groups that name none of the original's buttons are not written at all.
        if (changed)
            button.SetLinks(XmlId::ButtonGroup, updated, false);
    });
}

/// Every reference to the character-owned interface original and its parts now names copy.
void RedirectInterface(TMigrationContext& ctx, const TZorObjRef& original, const TZorObjRef& copy)
{
    // The three maps are made once, before the first reference changes, and serve all the passes
    // below.
    const TPartMap buttons(original, copy, XmlId::InterfaceButtons, eButtons);
    const TPartMap conditions(original, copy, XmlId::InterfaceConditions, eConditions);
    const TPartMap values(original, copy, XmlId::InterfaceValues, eValues);

    // The action-part redirections touch disjoint targets (the interface, its buttons, its
    // conditions and values), so one pass gives the result of one pass each.
    ForEachRow(ctx.game, eActionParts, [&](const TZorObjRef& part) {
        // The meaning of the main link depends on the command: three of them point to an
        // interface, three to a button. Other commands are not touched in this pass.
        const int command = part.GetInt(XmlId::ActionPartCommand);
        if (command == kCmdShowHideInterface || command == kCmdFadeInterface || command == kCmdSetCharacterInterface) {
            if (LinkTarget(part, XmlId::ActionPartLink) == original.GetId())
                part.AddLink(XmlId::ActionPartLink, copy, false);
        } else if (command == kCmdIfCommand || command == kCmdSetCommand || command == kCmdHighlightButton) {
            buttons.Redirect(part, XmlId::ActionPartLink, LinkTarget(part, XmlId::ActionPartLink));
        }
    });
    ForEachRow(ctx.game, eActions, [&](const TZorObjRef& action) {
        buttons.Redirect(action, XmlId::ActionCommand, LinkTarget(action, XmlId::ActionCommand));
    });
    ForEachRow(ctx.game, eInterfaces, [&](const TZorObjRef& interfaceRow) {
        buttons.Redirect(interfaceRow, XmlId::InterfaceStandardCommand,
                         LinkTarget(interfaceRow, XmlId::InterfaceStandardCommand));
    });
    ForEachRow(ctx.game, eActionParts, [&](const TZorObjRef& part) {
        // Here the command does not matter, because conditions and values may stand in either link
        // of a part.
        for (int field : {XmlId::ActionPartLink, XmlId::ActionPartAltLink}) {
            const TObjId previous = LinkTarget(part, field);
            // A link names one row at most, so values are searched only when the target was not
            // one of the conditions.
            if (!conditions.Redirect(part, field, previous))
                values.Redirect(part, field, previous);
        }
    });
    ForEachRow(ctx.game, eObjects, [&](const TZorObjRef& object) {
        conditions.Redirect(object, XmlId::ObjectCondition, LinkTarget(object, XmlId::ObjectCondition));
    });
    ForEachRow(ctx.game, eButtons, [&](const TZorObjRef& button) {
        conditions.Redirect(button, XmlId::ButtonCondition, LinkTarget(button, XmlId::ButtonCondition));
    });
    RedirectButtonGroups(ctx, buttons);
}

/// A character's interface list as stored, kept while an interface it names is replaced.
struct TInterfaceListing {
    // Ids are kept instead of handles because the interface is deleted between reading a list and
    // writing it back.
    TZorObjRef character;
    std::vector<TObjId> entries;
};

/// The interface lists of the characters that name the interface, its owner's among them.
std::vector<TInterfaceListing> ListingsNaming(TMigrationContext& ctx, const TZorObjRef& interfaceRow)
{
    std::vector<TInterfaceListing> listings;
    ForEachRow(ctx.game, eCharacters, [&](const TZorObjRef& character) {
        TZorObjList list;
        character.GetLinks(XmlId::CharacterInterfaces, 0, list);
        // Entries are recorded in stored sequence for each character, but the listing is kept only
        // if the interface is among them.
        TInterfaceListing listing{character, {}};
        bool names = false;
        for (const TGloamcrestObject* object : list) {
            if (!object)
                continue;
            listing.entries.push_back(object->GetId());
            names = names || object->GetId() == interfaceRow.GetId();
        }
        if (names)
            listings.push_back(std::move(listing));
    });
    return listings;
}

/// Writes the lists back with the copy in the places of the original. The original is gone by
/// then: written back while it lived, its owner's list would delete it on the way.
void NameCopyInListings(TMigrationContext& ctx, const std::vector<TInterfaceListing>& listings,
                        const TObjId& original, const TZorObjRef& copy)
{
    // With the original O, its copy C and the entries A, O, B, the list becomes A, C, B. Entries
    // that can no longer be found are dropped.
    for (const TInterfaceListing& listing : listings) {
        TZorObjList list;
        for (const TObjId& id : listing.entries) {
            if (id == original)
                list.AddRef(copy);
            else if (TGloamcrestObject* object = ctx.game.FindObject(id))
                list.Add(object);
        }
        listing.character.SetLinks(XmlId::CharacterInterfaces, list, false);
    }
}

// Positions count from 1. Everything but 1 and 2, including 0 and negative numbers, falls into the
// miscellaneous class.
const TZorObjRef& ClassForPosition(const TInterfaceClasses& classes, int position)
{
    if (position == 1)
        return classes.main;
    if (position == 2)
        return classes.inventory;
    return classes.miscellaneous;
}

// Goes through each character's interfaces by order, replaces those owned by a character with
// copies under the game, and gives each its class by position. References are moved over before an
// original is deleted.
void MoveCharacterInterfaces(TMigrationContext& ctx, const TInterfaceClasses& classes)
{
    ForEachRow(ctx.game, eCharacters, [&](const TZorObjRef& character) {
        const std::vector<TZorObjRef> interfaces =
            LinkedRows(character, XmlId::CharacterInterfaces, eInterfaces, true);
        TZorObjList shared;
        int position = 0;
        for (const TZorObjRef& interfaceRow : interfaces) {
            // An own interface listed twice is gone after its first pass; the repeat still takes
            // its place in the count, so the interfaces after it keep their positions' classes.
            ++position;
            if (interfaceRow.IsEmpty())
                continue;
            // An interface that already belongs elsewhere is used as it is; original then stays
            // empty and the replacement below is skipped.
            TZorObjRef copy = interfaceRow;
            TZorObjRef original;
            // The owner can be another character than the one being visited, since lists may name
            // interfaces they do not own.
            if (IsRowOf(interfaceRow.GetParent(), eCharacters)) {
                TZorObjRef duplicate = ctx.game.DuplicateObject(interfaceRow, ctx.gameObject, XmlId::GameInterfaces);
                if (duplicate.IsEmpty()) {
                    LogAt(eLogError,
                          u"UpdateVersion: interface '%s' (id: %d) could not be copied into the game; it stays "
                          u"with its character.",
                          interfaceRow.GetName().ToString(), NumberOf(interfaceRow));
                } else {
                    copy = duplicate;
                    original = interfaceRow;
                }
            }
            // After a failed copy this is still the old interface, so the character does not lose
            // it from its list.
            shared.AddRef(copy);
            copy.AddLink(XmlId::InterfaceInterfaceClass, ClassForPosition(classes, position), false);
            if (!original.IsEmpty()) {
                // Another character may list the interface too: its list names the copy as well,
                // and so does the owner's when another character comes first.
                const std::vector<TInterfaceListing> listings = ListingsNaming(ctx, original);
                // The id is taken before the deletion, because the handle can no longer supply it
                // afterwards.
                const TObjId originalId = original.GetId();
                // This has to precede the deletion: TPartMap needs the original's parts to tell
                // which links point to them.
                RedirectInterface(ctx, original, copy);
                DeleteRow(original);
                NameCopyInListings(ctx, listings, originalId, copy);
            }
        }
        // Written after the last interface, this replaces the list that NameCopyInListings may
        // have stored for this character, now in order of position.
        character.SetLinks(XmlId::CharacterInterfaces, shared, false);
    });
}

// Lets the parts that show, hide or fade an interface name a class instead of an interface or a
// position. Runs after the interfaces have their classes, since the class is looked up through the
// linked interface.
void ConvertInterfaceParts(TMigrationContext& ctx, const TInterfaceClasses& classes)
{
    ForEachRow(ctx.game, eActionParts, [&](const TZorObjRef& part) {
        const int command = part.GetInt(XmlId::ActionPartCommand);
        if (command == kCmdSetCharacterInterface) {
            part.ClearLink(XmlId::ActionPartAltLink, false);
            part.SetInt(XmlId::ActionPartInt, 0, kSilent);
            return;
        }
        if (command != kCmdShowHideInterface && command != kCmdFadeInterface)
            return;
        const int altInt = part.GetInt(XmlId::ActionPartAltInt);
        const int altInt2 = part.GetInt(XmlId::ActionPartAltInt2);
        TZorObjRef interfaceClass;
        // A linked interface decides by its own class, with miscellaneous as the fallback when it
        // has none.
        if (!part.GetLink(XmlId::ActionPartLink).IsEmpty()) {
            const TZorObjRef interfaceRow = LinkedRow(part, XmlId::ActionPartLink, eInterfaces);
            interfaceClass = LinkedRow(interfaceRow, XmlId::InterfaceInterfaceClass, eInterfaceClasses);
            if (interfaceClass.IsEmpty())
                interfaceClass = classes.miscellaneous;
        } else {
            interfaceClass = ClassForPosition(classes, part.GetInt(XmlId::ActionPartInt));
        }
        part.AddLink(XmlId::ActionPartLink, interfaceClass, false);
        part.SetInt(XmlId::ActionPartInt, altInt, kSilent);
        part.SetInt(XmlId::ActionPartAltInt, command == kCmdFadeInterface ? altInt2 : 0, kSilent);
        part.SetInt(XmlId::ActionPartAltInt2, 0, kSilent);
    });
}

void Step114(TMigrationContext& ctx)
{
    // The classes have to exist before interfaces can link to them, and the interfaces need their
    // links before action parts can be converted.
    const TInterfaceClasses classes = CreateInterfaceClasses(ctx);
    MoveCharacterInterfaces(ctx, classes);
    ConvertInterfaceParts(ctx, classes);
}

// ---------------------------------------------------------------------------
// Steps 115 to 173

template <class F>
void ForEachPartWithCommand(TMigrationContext& ctx, int command, F&& fn)
{
    ForEachRow(ctx.game, eActionParts, [&](const TZorObjRef& part) {
        if (part.GetInt(XmlId::ActionPartCommand) == command)
            fn(part);
    });
}

template <class F>
void ForEachOutfit(TMigrationContext& ctx, F&& fn)
{
    ForEachRow(ctx.game, eOutfits, fn);
}

void LogInvalidIfCurrentObject(TMigrationContext& ctx, const TZorObjRef& part)
{
    // Climbs from the part to its action and on to the action's owner, so that the message tells
    // the user where to look.
    const TZorObjRef action = part.GetParent();
    const TZorObjRef owner = action.GetParent();
    // An action without an owner leaves the table name empty.
    const wxString ownerTable =
        owner.IsEmpty() ? wxString() : ctx.game.GetTableSingularName(owner.GetId().GetTable(), false).ToString();
    LogAt(eLogWarning,
          u"IF_CURRENT_OBJECT action part (id: %d) of action '%s' (id: %d) contains invalid settings. Action is "
          u"stored in '%s' (id %d, table: %s). Please correct this settings.",
          NumberOf(part), action.GetName().ToString(), NumberOf(action), owner.GetName().ToString(),
          NumberOf(owner), ownerTable);
}

void Step124(TMigrationContext& ctx)
{
    // Condenses the two numbers of the command into one test code in I. A is cleared even for
    // invalid settings, whose code is -1.
    ForEachPartWithCommand(ctx, kCmdIfCurrentObject, [&](const TZorObjRef& part) {
        bool invalid = false;
        const int test =
            ConvertIfCurrentObjectTest(part.GetInt(XmlId::ActionPartInt), part.GetInt(XmlId::ActionPartAltInt), invalid);
        if (invalid)
            LogInvalidIfCurrentObject(ctx, part);
        part.SetInt(XmlId::ActionPartInt, test, kSilent);
        part.SetInt(XmlId::ActionPartAltInt, 0, kSilent);
    });
}

void Step127(TMigrationContext& ctx)
{
    // Cleans the relations of each point: rows that are not points and repeated entries go, and
    // the first occurrence keeps its place.
    ForEachRow(ctx.game, ePoints, [](const TZorObjRef& point) {
        TZorObjList related;
        point.GetLinks(XmlId::PointRelations, 0, related);
        TZorObjList kept;
        std::vector<TObjId> seen;
        for (TGloamcrestObject* object : related) {
            const TZorObjRef relation(object);
            if (!IsRowOf(relation, ePoints) || std::find(seen.begin(), seen.end(), relation.GetId()) != seen.end())
                continue;
            seen.push_back(relation.GetId());
            kept.AddRef(relation);
        }
        // Entries that no longer resolve count as removed too.
        if (static_cast<int>(kept.size()) < point.GetListCount(XmlId::PointRelations))
            point.SetLinks(XmlId::PointRelations, kept, false);
    });
}

void Step131(TMigrationContext& ctx)
{
    // Removes animations with exactly this name, wherever they are attached.
    ForEachRow(ctx.game, eAnimations, [](const TZorObjRef& animation) {
        if (animation.GetName() == "<TempMirroredAnimation>")
            DeleteRow(animation);
    });
}

void Step135(TMigrationContext& ctx)
{
    ForEachRow(ctx.game, eAnimations, [](const TZorObjRef& animation) {
        const std::vector<TZorObjRef> frames =
            LinkedRows(animation, XmlId::AnimationPropertyFrames, eAnimationFrames, false);
        if (frames.empty())
            return;
        // An animation with 8 sprites keeps its frame rows for 0 to 7. The row that step 111 adds
        // for the last frame lies inside this range.
        const int spriteCount = animation.GetListCount(XmlId::AnimationSprites);
        for (const TZorObjRef& frame : frames) {
            const int index = frame.GetInt(XmlId::AnimationFrameIndex);
            if (index < 0 || index >= spriteCount)
                DeleteRow(frame);
        }
    });
}

void Step140(TMigrationContext& ctx)
{
    // Each outfit gets these values whatever it held before, in the mode that listeners hear.
    ForEachOutfit(ctx, [](const TZorObjRef& outfit) {
        outfit.SetInt(XmlId::OutfitCameraHeight, 0, kOnChange);
        outfit.SetInt(XmlId::OutfitCameraAngle, 0, kOnChange);
        outfit.SetFloat(XmlId::OutfitLightPosX, 1.0f, kOnChange);
        outfit.SetFloat(XmlId::OutfitLightPosY, 1.0f, kOnChange);
        outfit.SetFloat(XmlId::OutfitLightPosZ, 1.0f, kOnChange);
        outfit.SetInt(XmlId::OutfitLightColor, 0x99998E, kOnChange);
    });
}

void Step142(TMigrationContext& ctx)
{
    ForEachOutfit(ctx, [](const TZorObjRef& outfit) {
        outfit.SetInt(XmlId::OutfitModelScaleFactor, 100, kOnChange);
        outfit.SetBool(XmlId::OutfitModelUseToonShading, false, kOnChange);
        outfit.SetInt(XmlId::OutfitModelToonNuances, 3, kOnChange);
        outfit.SetBool(XmlId::OutfitModelShowOutline, false, kOnChange);
        outfit.SetInt(XmlId::OutfitModelOutlineColor, 0, kOnChange);
        outfit.SetInt(XmlId::OutfitModelOutlineWidth, 20, kOnChange);
    });
}

void Step152(TMigrationContext& ctx)
{
    // The positions go from float fields into separate int fields, with the fraction cut off
    // towards zero: 12.9 becomes 12 and -3.7 becomes -3.
    ForEachRow(ctx.game, eParticles, [](const TZorObjRef& particle) {
        particle.SetInt(XmlId::ParticlePosX, TruncateToInt(particle.GetFloat(XmlId::ParticleXPos)), kSilent);
        particle.SetInt(XmlId::ParticlePosY, TruncateToInt(particle.GetFloat(XmlId::ParticleYPos)), kSilent);
    });
}

void Step160(TMigrationContext& ctx)
{
    // This tests the version of the file, not the stage the migration has reached. Files from 143
    // to 159 have their translucency read; older ones count as 0 and get full visibility, 100.
    const bool readTranslucency = ctx.dataVersion > 142;
    ForEachOutfit(ctx, [&](const TZorObjRef& outfit) {
        const int translucency =
            readTranslucency ? GetIntIfDefined(outfit, eOutfits, XmlId::OutfitModelShadowTranslucency, 0) : 0;
        outfit.SetInt(XmlId::OutfitModelShadowVisibility, ShadowVisibilityFromTranslucency(translucency), kSilent);
        outfit.SetInt(XmlId::OutfitModelShadow, 2, kSilent);
        outfit.SetInt(XmlId::OutfitModelAmbientOcclusion, 50, kSilent);
    });
}

void Step165(TMigrationContext& ctx)
{
    // Covers the actions listed at the game object. Their execution type can hold a key code, and
    // values that are not among the renumbered keys come back unchanged.
    for (const TZorObjRef& action : LinkedRows(ctx.gameObject, XmlId::GameActions, eActions, true))
        action.SetInt(XmlId::ActionExecutionType, ConvertOldKeyCode(action.GetInt(XmlId::ActionExecutionType)),
                      kOnChange);
}

/// One language row's text and speech file as a text-list entry; the strings are moved out.
bool TakeTextEntry(const TZorObjRef& row, TTextEntry& entry)
{
    auto* text = static_cast<TUTF8String*>(row.GetValuePtr(XmlId::TextLanguageText, eValueString));
    auto* sound = static_cast<TUTF8String*>(row.GetValuePtr(XmlId::TextLanguageSound, eValuePath));
    // A row without text and without sound gives no entry, and its strings are left alone.
    if (!text || !sound || (IsEmptyText(*text) && IsEmptyText(*sound)))
        return false;
    // The row is about to be deleted, so its strings are moved instead of copied; the two Clear
    // calls then leave it in a defined, empty state.
    entry.entryText = std::move(*text);
    entry.soundFile = std::move(*sound);
    text->Clear();
    sound->Clear();
    const TZorObjRef language = LinkedRow(row, XmlId::TextLanguageLanguage, eLanguages);
    // The language is kept as the number of its row, with -1 for none.
    entry.language = language.IsEmpty() ? -1 : NumberOf(language);
    return true;
}

// Moves the texts of all languages from rows of their own into a list inside each text, then
// empties the table of those rows.
void Step167(TMigrationContext& ctx)
{
    ForEachRow(ctx.game, eTexts, [](const TZorObjRef& text) {
        // The entries keep the stored sequence of the rows.
        const std::vector<TZorObjRef> rows = LinkedRows(text, XmlId::TextAll, eTextLanguages, false);
        if (rows.empty())
            return;
        auto* entries = static_cast<TTextList*>(text.GetValuePtr(XmlId::TextTextLanguages, eValueTextList));
        if (!entries) {
            LogAt(eLogError, u"UpdateVersion: text '%s' (id: %d) has no text list; its languages are dropped.",
                  text.GetName().ToString(), NumberOf(text));
            return;
        }
        for (const TZorObjRef& row : rows) {
            TTextEntry entry;
            if (TakeTextEntry(row, entry))
                entries->push_back(std::move(entry));
        }
    });
    // Every row goes at once: looking each one up in the links of other objects would be
    // wasted on links that the new schema drops anyway.
    if (TTable* table = ctx.game.GetTable(eTextLanguages)) {
        // Needs to come after all texts are done, since it also removes rows that no text has
        // taken over. The clearing state is switched on just around this call and off again
        // directly after it.
        ctx.game.SetClearing(true);
        table->Clear();
        ctx.game.SetClearing(false);
    }
}

struct TMouseSetting {
    // setting is the field with the old mouse behaviour, and action is the link that goes with it.
    int setting;
    int action;
};

void Step171(TMigrationContext& ctx)
{
    ForEachRow(ctx.game, eFonts, [](const TZorObjRef& font) {
        font.SetBool(XmlId::FontTrueTypeFont, false, kSilent);
        font.SetFloat(XmlId::FontSize, 12.0f, kSilent);
        font.SetFloat(XmlId::FontBorderSize, 2.0f, kSilent);
    });
    ForEachPartWithCommand(ctx, kCmdSetCommand,
                           [](const TZorObjRef& part) { part.SetInt(XmlId::ActionPartInt, 0, kSilent); });

    // Settings 3 and 4 ran the linked action; the others now have behaviours of their own.
    constexpr TMouseSetting kMouseSettings[] = {
        {XmlId::GameLeftMouseClick, XmlId::GameLeftClickAction},
        {XmlId::GameRightMouseClick, XmlId::GameRightClickAction},
        {XmlId::GameLeftMouseDblClick, XmlId::GameLeftDblClickAction},
        {XmlId::GameLeftMouseHold, XmlId::GameLeftHoldAction},
        {XmlId::GameLeftMouseHolding, XmlId::GameLeftHoldingAction},
    };
    const TZorObjRef& game = ctx.gameObject;
    for (const TMouseSetting& mouse : kMouseSettings) {
        // A setting that the file's layout lacks reads as -1 and is treated like one that ran no
        // action, so its link is cleared.
        const int value = GetIntIfDefined(game, eGame, mouse.setting, -1);
        if (value != 3 && value != 4)
            game.ClearLink(mouse.action, false);
        // A right click that set a command becomes an action that sets it.
        if (mouse.setting == XmlId::GameRightMouseClick && (value == 1 || value == 2)) {
            // The action link was cleared just before, as the value is 1 or 2, so the new action
            // enters an unset field.
            const TZorObjRef action = CreateRow(ctx, eActions, game, XmlId::GameRightClickAction);
            if (action.IsEmpty())
                continue;
            const TZorObjRef part = CreateRow(ctx, eActionParts, action, XmlId::ActionActionParts);
            part.SetInt(XmlId::ActionPartCommand, kCmdSetCommand, kSilent);
            part.SetInt(XmlId::ActionPartInt, value, kSilent);
        }
    }

    // Sprite rows without a picture path are deleted, which leaves the object without a sprite.
    ForEachRow(ctx.game, eObjects, [](const TZorObjRef& object) {
        const TZorObjRef sprite = LinkedRow(object, XmlId::ObjectSprite, eSprites);
        if (!sprite.IsEmpty() && !HasPicture(sprite.GetSprite(XmlId::SpriteSprite)))
            DeleteRow(sprite);
    });
}

} // namespace

// ---------------------------------------------------------------------------
// Value conversions

int ConvertOldKeyCode(int oldValue)
{
    constexpr int kOldF1 = 282;
    constexpr int kOldF12 = 293;
    // The twelve function keys are consecutive in both numberings, so the distance from F1 carries
    // over: 284 is two past 282 and becomes F3.
    if (oldValue >= kOldF1 && oldValue <= kOldF12)
        return SDLK_F1 + (oldValue - kOldF1);
    // The arrow keys do not share one offset, as the two numberings list them in different
    // sequences, so each is mapped on its own.
    switch (oldValue) {
    case 273:
        return SDLK_UP;
    case 274:
        return SDLK_DOWN;
    case 275:
        return SDLK_RIGHT;
    case 276:
        return SDLK_LEFT;
    default:
        // Other values, including execution types that are not keys, keep their number.
        return oldValue;
    }
}

// Merges two old numbers into one code. With 1 to 3 in the second, the first being 0 or 1 gives 2
// to 4: 0 and 3 make 4. Without such a kind, 1 gives 0 and 2 gives 1. The pairs 0 without a kind
// and 2 with one contradict themselves and give -1.
int ConvertIfCurrentObjectTest(int oldInt, int oldAltInt, bool& invalid)
{
    // Reset on entry, so a caller may reuse the variable from one part to the next.
    invalid = false;
    const bool kindGiven = oldAltInt >= 1 && oldAltInt <= 3;
    switch (oldInt) {
    case 0:
        if (kindGiven)
            return oldAltInt + 1;
        invalid = true;
        return -1;
    case 1:
        return kindGiven ? oldAltInt + 1 : 0;
    case 2:
        if (!kindGiven)
            return 1;
        invalid = true;
        return -1;
    default:
        // Numbers outside 0 to 2 pass through and are not reported as invalid.
        return oldInt;
    }
}

int ShadowVisibilityFromTranslucency(int translucency)
{
    // 30 becomes 70, and the limits 0 and 100 trade places. Anything outside them gives -1.
    return translucency >= 0 && translucency <= 100 ? 100 - translucency : -1;
}

int TruncateToInt(float value)
{
    // Converting NaN or an out-of-range float to int is undefined in C++, so these cases are
    // settled before the cast.
    if (std::isnan(value))
        return 0;
    const float truncated = std::trunc(value);
    // INT_MAX is not a float; 2^31 is, and every float below it converts.
    if (truncated >= 2147483648.0f)
        return INT_MAX;
    // Strictly below, because -2147483648 is itself a float and a valid int.
    if (truncated < -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(truncated);
}

// ---------------------------------------------------------------------------
// The step families

void MigrateSteps111To114(TMigrationContext& ctx)
{
    // Four independent tests instead of an else chain: a file of version 112 skips the first two
    // steps and takes 113 and 114.
    if (ctx.dataVersion < 111)
        Step111(ctx);
    if (ctx.dataVersion < 112)
        Step112(ctx);
    if (ctx.dataVersion < 113)
        Step113(ctx);
    if (ctx.dataVersion < 114)
        Step114(ctx);
}

void MigrateSteps115To173(TMigrationContext& ctx)
{
    // The file's version stays fixed during the run, so each bound is compared with what was read,
    // not with the last step done. Steps that write constants replace whatever value is stored.
    const int version = ctx.dataVersion;
    const TZorObjRef& game = ctx.gameObject;
    if (version < 115)
        ForEachRow(ctx.game, eCharacters,
                   [](const TZorObjRef& character) { character.SetInt(XmlId::CharacterTint, -1, kSilent); });
    if (version < 118)
        game.SetInt(XmlId::GamePictureCacheSize, 40, kSilent);
    if (version < 119)
        game.SetInt(XmlId::GameInterfaceComposedFiles, 0, kSilent);
    if (version < 121)
        game.SetInt(XmlId::GameGameComposedFiles, 0, kSilent);
    // This and the next block work in sequence. In a file of version 120 a part with I 5 becomes 2
    // here and 3 below; one of version 122 skips this block, so its 5 becomes 6. Zero stays zero
    // in both.
    if (version < 122)
        ForEachPartWithCommand(ctx, kCmdIfSavegameExists, [](const TZorObjRef& part) {
            if (part.GetInt(XmlId::ActionPartInt) != 0)
                part.SetInt(XmlId::ActionPartInt, 2, kSilent);
        });
    if (version < 123)
        ForEachPartWithCommand(ctx, kCmdIfSavegameExists, [](const TZorObjRef& part) {
            const int value = part.GetInt(XmlId::ActionPartInt);
            if (value > 0)
                part.SetInt(XmlId::ActionPartInt, SaturatedAdd(value, 1), kSilent);
        });
    if (version < 124)
        Step124(ctx);
    if (version < 127)
        Step127(ctx);
    if (version < 129)
        ctx.game.PrepareSave();
    if (version < 131)
        Step131(ctx);
    if (version < 134)
        game.SetBool(XmlId::GameVideosEncrypted, true, kSilent);
    if (version < 135)
        Step135(ctx);
    if (version < 137)
        game.SetInt(XmlId::GameObjectTextOutput, 0, kSilent);
    if (version < 140)
        Step140(ctx);
    if (version < 142)
        Step142(ctx);
    if (version < 144)
        ForEachOutfit(ctx, [](const TZorObjRef& outfit) {
            outfit.SetInt(XmlId::OutfitAmbientLightColor, 0x7F7F66, kSilent);
        });
    if (version < 147) {
        game.SetInt(XmlId::GamePreloadPicThreads, 3, kSilent);
        game.SetInt(XmlId::GamePreloadedPicBufferSize, 16384, kSilent);
        game.SetInt(XmlId::GamePicBufferSize, 120000, kSilent);
    }
    if (version < 149)
        ForEachRow(ctx.game, eCharacters, [](const TZorObjRef& character) {
            character.SetPoint(XmlId::CharacterActionDestPosition, wxPoint(-1, -1), kSilent);
        });
    if (version < 152)
        Step152(ctx);
    // The two texture counts of versions 151 to 153 became one.
    if (version >= 151 && version <= 153)
        game.SetInt(XmlId::GamePreallocatedTextures,
                    SaturatedAdd(game.GetInt(XmlId::GamePreallocatedTextures4Bpt),
                                 game.GetInt(XmlId::GamePreallocatedTextures3Bpt)),
                    kSilent);
    // The value 2 of this argument moves to 3, and other values stay as they are.
    if (version < 159)
        ForEachPartWithCommand(ctx, kCmdPlayVideo, [](const TZorObjRef& part) {
            if (part.GetInt(XmlId::ActionPartAltInt) == 2)
                part.SetInt(XmlId::ActionPartAltInt, 3, kSilent);
        });
    if (version < 160)
        Step160(ctx);
    if (version < 163)
        ForEachOutfit(ctx, [](const TZorObjRef& outfit) {
            outfit.SetInt(XmlId::OutfitRandomMinTime, 10000, kOnChange);
            outfit.SetInt(XmlId::OutfitRandomMaxTime, 30000, kOnChange);
        });
    if (version < 164)
        game.SetInt(XmlId::SpeakerSoundPanFactor, 8, kSilent);
    if (version < 165)
        Step165(ctx);
    // The texts cleaned by the earlier steps are still in rows of their own up to this point;
    // afterwards they are in the lists of their texts.
    if (version < 167)
        Step167(ctx);
    if (version < 168)
        ForEachOutfit(ctx, [](const TZorObjRef& outfit) {
            outfit.SetBool(XmlId::OutfitSlideWalkAnimation, true, kOnChange);
        });
    if (version < 171)
        Step171(ctx);
    if (version < 173) {
        game.SetInt(XmlId::GameLeftHoldBehaviour, 0, kSilent);
        game.SetInt(XmlId::GameMiddleClickBehaviour, 0, kSilent);
        game.SetInt(XmlId::GameRightClickBehaviour, 0, kSilent);
    }
}
