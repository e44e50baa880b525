/*
 * Brings the rows of a project older than data version 110 forward through eleven steps, each run
 * when the file's version is below its bound. MigrateSteps100To110 walks kSteps in ascending order
 * and hands the same context to each step, which visits whole tables with ForEachRow and rewrites
 * fields in place. Action parts are converted through small rule tables that ApplyPartRules
 * matches by command id. Later steps build on ids and argument positions that earlier ones wrote,
 * so neither the order of the steps nor the number of times each runs can change. ctx.dataVersion
 * stays at the file's own version throughout.
 */
#include "qjtables/migrationSteps100to110.h"

#include <span>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/datagrp.h"
#include "datastruct/gloamcrestobject.h"
#include "qjtables/dialog_part.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace {


// Action-part commands by their current names; the ids without a name belong to older versions.
constexpr int kCmdDisplayText = 23;
constexpr int kCmdSendCharacterToObject = 31;
constexpr int kCmdSetCharacterToObject = 50;
constexpr int kCmdSendCharacterToPosition = 47;
constexpr int kCmdSetSceneMusic = 59;
constexpr int kCmdDisplaySpeakerText = 71;
constexpr int kCmdRemoveAllItems = 80;
constexpr int kCmdGiveAllItems = 81;
constexpr int kCmdShowHideAnimation = 19;
// Commands 139 to 151 each take over two or more older commands; the value written to
// ActionPartInt tells which of them a part came from.
constexpr int kCmdSetCondition = 139;
constexpr int kCmdIfCondition = 140;
constexpr int kCmdHideCursor = 141;
constexpr int kCmdHideInterfaces = 142;
constexpr int kCmdEarthquake = 143;
constexpr int kCmdCutscene = 144;
constexpr int kCmdLoadSaveAutosave = 145;
constexpr int kCmdLoadSaveGame = 146;
constexpr int kCmdSetVolume = 147;
constexpr int kCmdCallAction = 148;
constexpr int kCmdPreloadAnimation = 149;
constexpr int kCmdAddRemoveItem = 150;
constexpr int kCmdScrollSavegames = 151;
// These three ids survive until step 102 (96 and 97) or step 105 (119) replaces them, so step 100
// still has to recognise 97 and 119 beside the current command 31.
constexpr int kOldCmdSendCharacterToObject = 97;
constexpr int kOldCmdSendCharacterToPosition = 96;
constexpr int kOldCmdSendCharacterToObjectPosition = 119;

constexpr int kExecutionTypeFixtureDropped = 3;
constexpr int kExecutionTypeCalledByOtherAction = 5;
constexpr int kExecutionTypeActionCommand = 6;
// Step 103 gives items these two types in place of 6 and 3; actions of other objects keep the old
// ones.
constexpr int kExecutionTypeActionCommandIm = 17;
constexpr int kExecutionTypeFixtureDroppedIm = 20;
constexpr int kDisableInteractionNever = 0;

constexpr int kPauseSeconds = 1;
constexpr int kPauseMinutes = 2;

// Used by SpaceWidthOf when the font has no rectangle for the chosen letter.
constexpr int kDefaultSpaceWidth = 10;

// Where a rewritten argument of an action part comes from; old values are read before any write.
enum eArgSource : int {
    // Leaves the field unwritten, whereas the other sources lead to a write even when the value
    // comes out the same.
    eArgKeep,
    eArgValue,
    eArgOldI,
    eArgOldA,
    eArgOldA2,
    /// 1 when the old I is 0, else 0.
    eArgIsZeroI,
    /// 1 when the old I is 0, 0 when it is 1, else the old I.
    eArgFlipI,
};

// value counts only with eArgValue; the other sources take their number from the part and carry 0
// here.
struct TArg {
    eArgSource source;
    int value;
};

constexpr TArg kKeep{eArgKeep, 0};
constexpr TArg kOldI{eArgOldI, 0};
constexpr TArg kOldA{eArgOldA, 0};
constexpr TArg kOldA2{eArgOldA2, 0};
constexpr TArg kIsZeroI{eArgIsZeroI, 0};
constexpr TArg kFlipI{eArgFlipI, 0};
constexpr TArg Is(int value)
{
    return {eArgValue, value};
}

/// One rewrite of the action parts of an old command; newCommand -1 keeps the command.
struct TPartRule {
    // Matched against the command the part had when the pass reached it, not against one that
    // another rule of the same table produces.
    int oldCommand;
    int newCommand;
    TArg i = kKeep;
    TArg a = kKeep;
    TArg a2 = kKeep;
};

// The three arguments as they were before the rule's first write, so that a rule can swap or
// rotate them.
struct TPartArgs {
    int i;
    int a;
    int a2;
};

// Gives the new value of one argument from the snapshot. For the rule of command 108, a part with
// I 5 and A 7 resolves to I 0, A 5 and A2 7.
int Resolve(const TArg& arg, const TPartArgs& old, int current)
{
    switch (arg.source) {
    case eArgKeep:
        // ApplyRule skips kept arguments before it calls, so this case just completes the switch.
        return current;
    case eArgValue:
        return arg.value;
    case eArgOldI:
        return old.i;
    case eArgOldA:
        return old.a;
    case eArgOldA2:
        return old.a2;
    case eArgIsZeroI:
        return old.i == 0 ? 1 : 0;
    case eArgFlipI:
        // 0 and 1 trade places and other values pass through: 0 gives 1, 1 gives 0, 2 stays 2.
        return old.i == 0 ? 1 : old.i == 1 ? 0 : old.i;
    }
    return current;
}

void ApplyRule(const TZorObjRef& part, const TPartRule& rule)
{
    const TPartArgs old{part.GetInt(XmlId::ActionPartInt), part.GetInt(XmlId::ActionPartAltInt),
                        part.GetInt(XmlId::ActionPartAltInt2)};
    if (rule.newCommand != -1)
        part.SetInt(XmlId::ActionPartCommand, rule.newCommand, kSilent);
    if (rule.i.source != eArgKeep)
        part.SetInt(XmlId::ActionPartInt, Resolve(rule.i, old, old.i), kSilent);
    if (rule.a.source != eArgKeep)
        part.SetInt(XmlId::ActionPartAltInt, Resolve(rule.a, old, old.a), kSilent);
    if (rule.a2.source != eArgKeep)
        part.SetInt(XmlId::ActionPartAltInt2, Resolve(rule.a2, old, old.a2), kSilent);
}

/// Every action part whose command has a rule gets the first such rule.
void ApplyPartRules(const TGloamcrestGame& game, std::span<const TPartRule> rules)
{
    ForEachRow(game, eActionParts, [rules](const TZorObjRef& part) {
        const int command = part.GetInt(XmlId::ActionPartCommand);
        for (const TPartRule& rule : rules)
            if (rule.oldCommand == command) {
                ApplyRule(part, rule);
                return;
            }
    });
}

/// Rewiring an owning link would delete what it owns: such a part is reported and left alone.
bool OwnsLinkTarget(const TZorObjRef& part, int command)
{
    // One owning link is enough to refuse, because the callers rewrite both fields.
    if (!part.GetLinkValue(XmlId::ActionPartLink).IsParentLink() &&
        !part.GetLinkValue(XmlId::ActionPartAltLink).IsParentLink())
        return false;
    LogAt(eLogWarning,
          u"UpdateVersion: action part '%s' (id: %d, command %d) owns the object one of its links points to; "
          u"its links are left as they are.",
          part.GetName().ToString(), part.GetId().GetNumber(), command);
    return true;
}

// Texts are written in the mode that listeners hear, unlike the silent number fields around them.
void SetMigratedText(const TZorObjRef& row, int field, const wxString& text)
{
    row.SetString(field, text, kOnChange);
}

wxString ReplaceBreaks(const wxString& text)
{
    return ReplaceSeparator(text, u"<br>", u"<br/>");
}

// The space of a bitmap font was as wide as its letter 'a'.
int SpaceWidthOf(const TZorObjRef& font)
{
    // The position of a letter in the alphabet is also the index of its rectangle. With the
    // alphabet "xya" and widths 8, 9 and 7 the space becomes 7 wide.
    std::vector<wxRect> letters;
    font.GetRects(XmlId::FontLetters, letters);
    const int found = font.GetString(XmlId::FontAlphabet).Find(u'a');
    // An alphabet without 'a' falls back to the first letter. The bounds check below then covers a
    // font with fewer rectangles than letters, or with none.
    const size_t index = found < 0 ? 0 : static_cast<size_t>(found);
    return index < letters.size() ? letters[index].GetWidth() : kDefaultSpaceWidth;
}

// Exchanges the two links for five commands and, for command 80, moves the alternative link into
// the main one. Parts with other commands are untouched. The ids are those of a file below version
// 100, before steps 102 and 105 renumber them.
void Step100PartLinks(const TZorObjRef& part)
{
    const int command = part.GetInt(XmlId::ActionPartCommand);
    switch (command) {
    case kCmdSendCharacterToObject:
    case kOldCmdSendCharacterToObject:
    case kCmdSetCharacterToObject:
    case kCmdGiveAllItems:
    case kOldCmdSendCharacterToObjectPosition: {
        if (OwnsLinkTarget(part, command))
            return;
        // Both handles are fetched before either field is written; otherwise the second write
        // would copy the first one back.
        const TZorObjRef link = part.GetLink(XmlId::ActionPartLink);
        const TZorObjRef altLink = part.GetLink(XmlId::ActionPartAltLink);
        SetLinkFromHandle(part, XmlId::ActionPartLink, altLink);
        SetLinkFromHandle(part, XmlId::ActionPartAltLink, link);
        return;
    }
    case kCmdRemoveAllItems: {
        if (OwnsLinkTarget(part, command))
            return;
        // This is a move, not a swap: whatever the main link named is dropped, and the alternative
        // link ends up unset.
        SetLinkFromHandle(part, XmlId::ActionPartLink, part.GetLink(XmlId::ActionPartAltLink));
        part.ClearLink(XmlId::ActionPartAltLink, false);
        return;
    }
    default:
        return;
    }
}

// Fills fields that get a fixed starting value, moves button, dialog and cursor settings to their
// new places, and rearranges action parts. The arguments of some parts changed here are moved
// again by later steps.
void Step100(const TMigrationContext& ctx)
{
    const TGloamcrestGame& game = ctx.game;
    const TZorObjRef& gameObject = ctx.gameObject;

    ForEachRow(game, eCharacters, [](const TZorObjRef& character) {
        character.SetInt(XmlId::CharacterVisibility, 100, kSilent);
        character.SetInt(XmlId::CharacterDestVisibility, 100, kSilent);
    });
    ForEachRow(game, eObjects, [](const TZorObjRef& object) {
        object.SetInt(XmlId::ObjectVisibility, 100, kSilent);
        object.SetInt(XmlId::ObjectDestVisibility, 100, kSilent);
    });
    ForEachRow(game, eScenes, [](const TZorObjRef& scene) { scene.SetInt(XmlId::SceneBrightness, 100, kSilent); });
    ForEachRow(game, eButtons, [](const TZorObjRef& button) {
        // ButtonType has to be copied out first, because the next line overwrites it with
        // ButtonAction.
        button.SetInt(XmlId::ButtonCommandType, button.GetInt(XmlId::ButtonType), kSilent);
        button.SetInt(XmlId::ButtonType, button.GetInt(XmlId::ButtonAction), kSilent);
        button.SetBool(XmlId::ButtonUseOnCurrentCharacter, button.GetBool(XmlId::ButtonUseOnOwnCharacter), kSilent);
    });
    ForEachRow(game, eDialogParts, [](const TZorObjRef& part) {
        // The flag changes its sense: a part that required the value true gets negate false, and
        // one that required false gets negate true.
        part.SetBool(XmlId::DialogPartConditionNegate, !part.GetBool(XmlId::DialogPartConditionValue), kSilent);
    });

    static constexpr TPartRule kRules[] = {{11, kCmdSetSceneMusic}};
    ApplyPartRules(game, kRules);
    ForEachRow(game, eActionParts, Step100PartLinks);

    ForEachRow(game, eFonts,
               [](const TZorObjRef& font) { font.SetInt(XmlId::FontSpaceWidth, SpaceWidthOf(font), kSilent); });

    gameObject.SetInt(XmlId::GameSceneComposedFiles, 0, kSilent);
    gameObject.SetInt(XmlId::GameCharacterComposedFiles, 0, kSilent);
    gameObject.SetInt(XmlId::GameMovieComposedFiles, 0, kSilent);
    gameObject.SetBool(XmlId::GameKeepCharacterSpritesDuringMenus, true, kSilent);
    ForEachRow(game, eInterfaces,
               [](const TZorObjRef& interface) { interface.SetBool(XmlId::InterfaceVisible, true, kSilent); });
    gameObject.SetBool(XmlId::GameAutoHideInterfacesInMenu, true, kSilent);

    SetMigratedText(gameObject, XmlId::GameAbout, ReplaceBreaks(gameObject.GetString(XmlId::GameAbout)));
    ForEachRow(game, eTextLanguages, [](const TZorObjRef& language) {
        // Separators are replaced before the trailing blanks are cut, and an empty text skips the
        // replacement.
        wxString text = language.GetString(XmlId::TextLanguageText);
        if (!text.empty())
            text = ReplaceBreaks(text);
        SetMigratedText(language, XmlId::TextLanguageText, TrimTrailingBlanks(text));
    });

    // The hotspot stored at the cursor becomes the centre of both its animations. Step 113 later
    // resets the centres of other animations but spares those under a cursor, so this value
    // survives.
    ForEachRow(game, eCursors, [](const TZorObjRef& cursor) {
        const wxPoint hotspot = cursor.GetPoint(XmlId::CursorHotspot);
        for (int field : {XmlId::CursorActiveAnimation, XmlId::CursorInactiveAnimation}) {
            const TZorObjRef animation = GetLinkedRow(cursor, field, eAnimations);
            // An unset link and a link to a row of another table both arrive here as an empty
            // handle.
            if (animation.IsEmpty())
                continue;
            animation.SetPoint(XmlId::AnimationCenter, hotspot, kOnChange);
            animation.SetInt(XmlId::AnimationNumberOfLoops, 0, kOnChange);
        }
    });
}

void Step101(const TMigrationContext& ctx)
{
    static constexpr TPartRule kRules[] = {
        {1, kCmdSetCondition, Is(1)},
        {2, kCmdSetCondition, Is(0)},
        {3, kCmdIfCondition, Is(1)},
        {4, kCmdIfCondition, Is(0)},
    };
    ApplyPartRules(ctx.game, kRules);
    ctx.gameObject.SetInt(XmlId::GameDisableInteractionDuringAnim, kDisableInteractionNever, kSilent);
    // The setting is kept in project files only from version 100 on; older ones have none to change.
    if (HasStoredField(ctx.gameObject, XmlId::GameLeftMouseHolding) &&
        ctx.gameObject.GetInt(XmlId::GameLeftMouseHolding) == 3)
        ctx.gameObject.SetInt(XmlId::GameLeftMouseHolding, 4, kSilent);
}

void Step102(const TMigrationContext& ctx)
{
    static constexpr TPartRule kRules[] = {
        {kCmdSendCharacterToObject, -1, Is(0)},
        {kOldCmdSendCharacterToObject, kCmdSendCharacterToObject, Is(0)},
        {kCmdSendCharacterToPosition, -1, kKeep, kKeep, Is(0)},
        {kOldCmdSendCharacterToPosition, kCmdSendCharacterToPosition, kKeep, kKeep, Is(0)},
    };
    ApplyPartRules(ctx.game, kRules);
}

// Changes the execution types of actions on items: 6 becomes 17 and 3 becomes 20. Objects without
// the item flag keep their types, as do item actions of other types.
void Step103(const TMigrationContext& ctx)
{
    ForEachRow(ctx.game, eObjects, [](const TZorObjRef& object) {
        if (!object.GetBool(XmlId::ObjectIsItem))
            return;
        const TZorObjList actions = GetLinkedRows(object, XmlId::ObjectActions, eActions, false);
        for (TGloamcrestObject* entry : actions) {
            const TZorObjRef action(entry);
            const int type = action.GetInt(XmlId::ActionExecutionType);
            if (type == kExecutionTypeActionCommand)
                action.SetInt(XmlId::ActionExecutionType, kExecutionTypeActionCommandIm, kSilent);
            else if (type == kExecutionTypeFixtureDropped)
                action.SetInt(XmlId::ActionExecutionType, kExecutionTypeFixtureDroppedIm, kSilent);
        }
    });
}

// The action of a dialog part moves to its linked-action field. An action that the part owns
// stays owned: the ownership moves with it instead of the old link deleting it.
void MoveDialogPartAction(const TZorObjRef& part, const TZorObjRef& action)
{
    const TLink old = part.GetLinkValue(XmlId::DialogPartAction);
    // A plain link can be set and cleared through the ordinary calls, since clearing it deletes
    // nothing.
    if (!old.IsParentLink()) {
        SetLinkFromHandle(part, XmlId::DialogPartLinkedAction, action);
        part.ClearLink(XmlId::DialogPartAction, false);
        return;
    }
    // The owning link is built by hand with its parent flag set, and stored as a raw value.
    const TLink owning(action.GetId(), XmlId::DialogPartLinkedAction, true);
    part.SetListValue(XmlId::DialogPartLinkedAction, &owning, eValueLink, kSilent);
    // A parent link has no entry in the back-link index, so the old one is simply forgotten.
    if (void* stored = part.GetValuePtr(XmlId::DialogPartAction, eValueLink))
        *static_cast<TLink*>(stored) = TLink();
    // The action must name the same field as its parent's link does; otherwise parent and child
    // would disagree about where it is owned.
    action.GetPtr()->SetParentId(part.GetId(), XmlId::DialogPartLinkedAction);
}

// Converts the action of each dialog part into one that is called by other actions, then moves it
// to the linked-action field.
void Step104(const TMigrationContext& ctx)
{
    ForEachRow(ctx.game, eDialogParts, [](const TZorObjRef& part) {
        const TZorObjRef action = part.GetLink(XmlId::DialogPartAction);
        if (action.IsEmpty())
            return;
        if (!IsRowOf(action, eActions)) {
            LogAt(eLogWarning,
                  u"UpdateVersion: the action of dialog part '%s' (id: %d) is not an action; the link is left "
                  u"as it is.",
                  part.GetName().ToString(), part.GetId().GetNumber());
            return;
        }
        // The name is taken before step 108 relabels the parts, so the action keeps the part's
        // earlier name.
        action.SetName(part.GetName());
        action.SetInt(XmlId::ActionExecutionType, kExecutionTypeCalledByOtherAction, kSilent);
        MoveDialogPartAction(part, action);
    });
}

// Merges more old ids into their successors. A part of command 118 with I 4 becomes command 19
// with A 1, and step 106 then shifts it to I 0, A 4, A2 1.
void Step105(const TMigrationContext& ctx)
{
    static constexpr TPartRule kRules[] = {
        {kOldCmdSendCharacterToObjectPosition, kCmdSendCharacterToObject, Is(1)},
        {120, kCmdSendCharacterToPosition, kKeep, kKeep, Is(1)},
        {118, kCmdShowHideAnimation, kKeep, Is(1)},
        {104, kCmdPause},
        {43, kCmdHideInterfaces, Is(1)},
        {44, kCmdHideInterfaces, Is(0)},
        {41, kCmdHideCursor, Is(1)},
        {42, kCmdHideCursor, Is(0)},
    };
    ApplyPartRules(ctx.game, kRules);
}

void Step106(const TMigrationContext& ctx)
{
    static constexpr TPartRule kRules[] = {
        {108, kCmdEarthquake, Is(0), kOldI, kOldA},
        {109, kCmdEarthquake, Is(1), kOldI, kOldA},
        {67, kCmdCutscene, Is(0)},
        {68, kCmdCutscene, Is(1)},
        {64, kCmdLoadSaveAutosave, Is(1), kOldI, kOldA},
        {65, kCmdLoadSaveAutosave, Is(0), kOldI, kOldA},
        {35, kCmdLoadSaveGame, Is(1), kOldI},
        {36, kCmdLoadSaveGame, Is(0), kOldI},
        {74, kCmdSetVolume, Is(0), kOldI, kOldA},
        {75, kCmdSetVolume, Is(1), kOldI, kOldA},
        {76, kCmdSetVolume, Is(2), kOldI, kOldA},
        {15, kCmdCallAction, Is(0)},
        {93, kCmdCallAction, Is(1)},
        {128, kCmdPreloadAnimation, Is(0)},
        {129, kCmdPreloadAnimation, Is(1)},
        {17, kCmdAddRemoveItem, Is(0), kOldI},
        {18, kCmdAddRemoveItem, Is(1), kOldI},
        {kCmdDisplayText, -1, Is(0)},
        {101, kCmdDisplayText, Is(1)},
        {kCmdDisplaySpeakerText, -1, kKeep, kKeep, Is(0)},
        {102, kCmdDisplaySpeakerText, kKeep, kKeep, Is(1)},
        {kCmdShowHideAnimation, -1, Is(0), kOldI, kOldA},
        {20, kCmdShowHideAnimation, Is(1), Is(0), Is(0)},
        {21, kCmdShowHideAnimation, Is(1), Is(0), Is(0)},
        {62, kCmdScrollSavegames, Is(0)},
        {63, kCmdScrollSavegames, Is(1)},
        {kCmdHideCursor, -1, kIsZeroI},
        {kCmdHideInterfaces, -1, kIsZeroI},
    };
    ApplyPartRules(ctx.game, kRules);
}

void Step107(const TMigrationContext& ctx)
{
    const TZorObjRef firstCharacter = GetLinkedRow(ctx.gameObject, XmlId::GameFirstCharacter, eCharacters);
    // Sorted by order, so entry 0 is the first interface by order; its action-text font becomes
    // the font of the whole game. Without an interface the game's field is left alone.
    const TZorObjList interfaces = GetLinkedRows(firstCharacter, XmlId::CharacterInterfaces, eInterfaces, true);
    if (!interfaces.empty())
        SetLinkFromHandle(ctx.gameObject, XmlId::GameActionTextFont,
                          TZorObjRef(interfaces[0]).GetLink(XmlId::InterfaceActionTextFont));

    static constexpr TPartRule kRules[] = {
        {kCmdShowHideInterface, -1, kOldA, kFlipI},
        {kCmdFadeInterface, -1, kOldA2, kOldI, kOldA},
    };
    ApplyPartRules(ctx.game, kRules);

    ForEachRow(ctx.game, eCursors, [](const TZorObjRef& cursor) {
        for (int field : {XmlId::CursorActiveAnimation, XmlId::CursorInactiveAnimation})
            GetLinkedRow(cursor, field, eAnimations).SetBool(XmlId::AnimationUseIndividualPause, true, kSilent);
    });
}

// Parts are named before dialogs, because a dialog under a dialog part copies the name its parent
// has just received. Dialogs with another parent keep their names.
void Step108(const TMigrationContext& ctx)
{
    // One label maker serves the whole pass, not a fresh one for each part.
    TDialogPartLabels labels;
    ForEachRow(ctx.game, eDialogParts,
               [&labels](const TZorObjRef& part) { part.SetName(TUTF8String(labels.GetLabel(part))); });
    ForEachRow(ctx.game, eDialogs, [](const TZorObjRef& dialog) {
        const TZorObjRef parent = dialog.GetParent();
        if (IsRowOf(parent, eDialogParts))
            dialog.SetName(parent.GetName());
    });
}

void Step109(const TMigrationContext& ctx)
{
    static constexpr TPartRule kRules[] = {
        {24, -1, kOldA, kOldI},
        {kCmdSetSceneMusic, -1, kOldA, kOldI},
        {72, -1, kOldA, kOldI},
        {77, -1, kOldA, kOldI},
        {kCmdSetCondition, -1, kIsZeroI},
        {kCmdIfCondition, -1, kIsZeroI},
    };
    ApplyPartRules(ctx.game, kRules);
}

// Splits the milliseconds of a pause into a number and a unit. Parts of old command 104 have
// carried the pause id since step 105, so they are converted here as well.
void Step110(const TMigrationContext& ctx)
{
    ForEachRow(ctx.game, eActionParts, [](const TZorObjRef& part) {
        if (part.GetInt(XmlId::ActionPartCommand) != kCmdPause)
            return;
        // A pause that waits for a linked object has no time unit.
        if (IsLinkSet(part.GetLink(XmlId::ActionPartLink))) {
            part.SetInt(XmlId::ActionPartAltInt, kPauseMilliseconds, kSilent);
            return;
        }
        // 90000 is stored as 90 with the unit seconds, and 1500 stays 1500 with the unit
        // milliseconds.
        int value = 0;
        int unit = kPauseMilliseconds;
        SplitPauseTime(part.GetInt(XmlId::ActionPartInt), value, unit);
        part.SetInt(XmlId::ActionPartInt, value, kSilent);
        part.SetInt(XmlId::ActionPartAltInt, unit, kSilent);
    });
}

struct TVersionStep {
    int bound;
    void (*run)(const TMigrationContext& ctx);
};

// Keep the bounds ascending: the loop runs the entries as they stand and does not sort them.
constexpr TVersionStep kSteps[] = {
    {100, Step100}, {101, Step101}, {102, Step102}, {103, Step103}, {104, Step104}, {105, Step105},
    {106, Step106}, {107, Step107}, {108, Step108}, {109, Step109}, {110, Step110},
};

} // namespace

wxString TrimTrailingBlanks(const wxString& text)
{
    const auto isBlank = [](char16_t c) { return c == u' ' || c == u'\n'; };
    // The size test comes first, so back() is not called on an empty text.
    if (text.size() < 2 || !isBlank(text.back()))
        return text;
    size_t end = text.size();
    // Stopping at one character turns a text of two line feeds into a single line feed, not into
    // an empty text.
    while (end > 1 && isBlank(text[end - 1]))
        --end;
    return wxString(text.substr(0, end));
}

void SplitPauseTime(int milliseconds, int& value, int& unit)
{
    // Minutes must be tried before seconds, as every multiple of 60000 also divides by 1000.
    // 120000 gives 2 minutes, and 0 gives 0 minutes.
    if (milliseconds % 60000 == 0) {
        value = milliseconds / 60000;
        unit = kPauseMinutes;
    } else if (milliseconds % 1000 == 0) {
        value = milliseconds / 1000;
        unit = kPauseSeconds;
    } else {
        value = milliseconds;
        unit = kPauseMilliseconds;
    }
}

void MigrateSteps100To110(TMigrationContext& ctx)
{
    // The comparison is strict, since a file of version 105 already has the form that step 105
    // produces; it goes through steps 106 to 110.
    for (const TVersionStep& step : kSteps)
        if (ctx.dataVersion < step.bound)
            step.run(ctx);
}
