// The numbers sweep's reader of the action parts: an action of every part kind the interpreter
// knows, its links naming rows of the sweep's game, started after each value of the tables the
// parts read. The kinds come from the command enum of the action module's header, so a kind added
// there is run without a line here; the arguments and links each kind gets, where it needs any,
// are given below by the kind's name.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "datastruct/typegrp.h"
#include "mmedialib/sound.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/console/console.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjtables/action.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/schema.h"
#include "qjtables/schemaDecl.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/windowplay.h"
#include "sweepreach.h"

#include <lua.hpp>

namespace
{

using sweepreach::CounterValue;
using sweepreach::RowNamed;
using sweepreach::Rows;

/// A kind of action part: its name in the command enum and its id.
struct TPartKind {
    std::string name;
    int code;
};

/// The text of a source file; empty when unreadable.
std::string SourceText(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The command enum of the action module's header, in its order.
const std::vector<TPartKind>& PartKinds()
{
    static const std::vector<TPartKind> kinds = [] {
        std::vector<TPartKind> list;
        const std::string header = SourceText(QJ_ACTION_COMMANDS_HEADER);
        const size_t begin = header.find("namespace ActionCommand");
        const size_t end = header.find("} // namespace ActionCommand", begin);
        if (begin == std::string::npos || end == std::string::npos)
            return list;
        const std::string block = header.substr(begin, end - begin);
        const std::regex entry(R"(\b([A-Z][A-Z0-9_]*)\s*=\s*(\d+)\s*,)");
        for (auto it = std::sregex_iterator(block.begin(), block.end(), entry); it != std::sregex_iterator();
             ++it)
            list.push_back({(*it)[1].str(), std::stoi((*it)[2].str())});
        return list;
    }();
    return kinds;
}

/// The case labels of the interpreter's dispatch that the enum does not list.
std::vector<std::string> DispatchLabelsNotListed()
{
    std::vector<std::string> missing;
    const std::string source = SourceText(QJ_ACTION_DISPATCH_SOURCE);
    const size_t begin = source.find("bool TGAction::ExecutePart(");
    const size_t end = source.find("default:", begin);
    if (begin == std::string::npos || end == std::string::npos)
        return {"the dispatch not found in " + std::string(QJ_ACTION_DISPATCH_SOURCE)};
    const std::string body = source.substr(begin, end - begin);
    const std::regex label(R"(case\s+([A-Z][A-Z0-9_]*)\s*:)");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), label); it != std::sregex_iterator();
         ++it) {
        const std::string name = (*it)[1].str();
        if (std::none_of(PartKinds().begin(), PartKinds().end(),
                         [&name](const TPartKind& kind) { return kind.name == name; }))
            missing.push_back(name);
    }
    return missing;
}

/// The kind that asks the game control to quit: the request cannot be withdrawn and the frame
/// loop ends the player after the frame, so the sweep's child would end with it. It reads no
/// number but its command.
constexpr const char* kQuitKind = "QUIT_GAME";

/// Kinds that undo what others do (stop a walk, a sound, a follow; close the dialog; remove the
/// object text): started after the others have run their frames, so that what they undo is
/// played first.
constexpr const char* kLateKinds[] = {"STOP_FOLLOWING", "STOP_CHARACTER", "STOP_SOUND",
                                      "REMOVE_TEXT",    "END_DIALOG",     "SKIP_TEXT"};

bool IsLate(const std::string& name)
{
    return std::any_of(std::begin(kLateKinds), std::end(kLateKinds),
                       [&name](const char* late) { return name == late; });
}

std::string ActionName(const TPartKind& kind)
{
    return "Sweep part " + kind.name;
}

/// The fixture's own rows: an object in the first scene with an animation, a value, a variable
/// condition and a script, so that what the parts change stays away from the sample's play.
constexpr const char* kPartObject = "Sweep part object";
constexpr const char* kPartAnimation = "Sweep part animation";
constexpr const char* kPartValue = "Sweep part value";
constexpr const char* kPartCondition = "Sweep part condition";
constexpr const char* kPartScript = "Sweep part script";
/// The sound the sound parts play; the walking sounds are another file.
constexpr const char16_t* kPartSound = u"sounds\\hum.ogg";
constexpr int kUnusedSlot = 97;
/// The cutscene action that holds every kind's parts after a pause, skipped while it pauses so
/// that the parts run in skip mode.
constexpr const char* kSkipAction = "Sweep part skip";
/// Kinds left out of the skipped cutscene: the tests, which skip what follows when false, and
/// the parts that end the action or the cutscene or jump.
constexpr const char* kNotSkipped[] = {"ELSE", "END_ACTION", "CUTSCENE", "JUMP_TO_ACTION_PART"};
/// The text the skipped cutscene shows without waiting before its pause: the skip stops it.
constexpr const char* kSkipText = "Door look";

/// Where the parts send or set the moth; an action area of the first scene lies around it.
constexpr int kMothPlaceX = 520;
constexpr int kMothPlaceY = 250;
/// The fixture's actions that the game starts itself, each raising its Lua counter: the first
/// scene's on being entered, the action area's when the moth comes into it; and the part after
/// a movie part whose mode the next part chooses.
constexpr const char* kSceneAction = "Sweep scene entered";
constexpr const char* kAreaAction = "Sweep area entered";
constexpr const char* kSceneEntries = "sweepSceneEntries";
constexpr const char* kAreaEntries = "sweepAreaEntries";
constexpr const char* kAfterMovie = "sweepAfterMovie";

/// The Lua statement that raises the counter.
std::string RaiseCounter(const char* counter)
{
    return std::string(counter) + " = (" + counter + " or 0) + 1";
}


/// The Lua counter the two script parts raise.
constexpr const char* kScriptCounter = "sweepPartScripts";

/// One part of a kind's action: its numbers, links, path and script text.
struct TPartSpec {
    /// The part's command; 0: the kind's.
    int command = 0;
    int value = 0;
    int alt = 0;
    int alt2 = 0;
    TZorObjRef link;
    TZorObjRef altLink;
    wxString path;
    std::string code;
};

/// The first row of the table; empty when none.
TZorObjRef FirstRow(int table)
{
    const TZorObjList rows = Rows(table);
    return rows.empty() ? TZorObjRef() : TZorObjRef(rows[0]);
}

/// The parts each kind's action gets, by kind name; a kind not named gets one part without
/// links or numbers.
std::map<std::string, std::vector<TPartSpec>> PartSpecs()
{
    const TZorObjRef game = Rows(eGame).empty() ? TZorObjRef() : TZorObjRef(Rows(eGame)[0]);
    const TZorObjRef keeper = RowNamed(eCharacters, "Keeper");
    const TZorObjRef moth = RowNamed(eCharacters, "Moth");
    const TZorObjRef scene = RowNamed(eScenes, "Lighthouse");
    const TZorObjRef object = RowNamed(eObjects, kPartObject);
    const TZorObjRef mothStart = RowNamed(eObjects, "Moth start");
    const TZorObjRef animation = RowNamed(eAnimations, kPartAnimation);
    const TZorObjRef value = RowNamed(eValues, kPartValue);
    const TZorObjRef condition = RowNamed(eConditions, kPartCondition);
    const TZorObjRef inventory = RowNamed(eInterfaces, "Inventory");
    const TZorObjRef inventoryClass = inventory.GetLink(XmlId::InterfaceInterfaceClass);
    TZorObjRef language = game.GetLink(XmlId::GameStandardLanguage);
    if (language.IsEmpty())
        language = FirstRow(eLanguages);
    const TZorObjRef mothOutfit = moth.GetLink(XmlId::CharacterCurrentOutfit);
    TZorObjRef otherOutfit;
    for (TGloamcrestObject* outfit : Rows(eOutfits))
        if (TZorObjRef(outfit).GetParent() == moth && TZorObjRef(outfit) != mothOutfit)
            otherOutfit = TZorObjRef(outfit);
    const wxString music = scene.GetPath(XmlId::SceneBackgroundMusic);
    const wxRect area = scene.GetRect(XmlId::SceneScrollableArea);
    const bool inventoryShown = inventory.GetBool(XmlId::InterfaceVisible);
    const wxPoint place(kMothPlaceX, kMothPlaceY);
    return {
        {"IF_VALUE", {{.value = 0, .link = value}}},
        {"SET_VALUE", {{.value = 1, .alt = 1, .link = value}}},
        {"IF_CHARACTER", {{.link = keeper}}},
        {"SET_RANDOM_VALUE", {{.value = 0, .alt = 10, .link = value}}},
        {"IF_CHARACTER_IN_SCENE", {{.link = keeper, .altLink = scene}}},
        {"IF_LANGUAGE", {{.link = language}}},
        {"IF_COMMAND", {{.link = RowNamed(eButtons, "Walk")}}},
        {"IF_SAVEGAME_EXISTS", {{.value = 3, .alt = kUnusedSlot}}},
        {"SET_CONDITION", {{.value = 2, .link = condition}}},
        {"IF_CONDITION", {{.link = condition}}},
        {"IF_CHARACTER_DIRECTION", {{.value = 90, .alt2 = 10, .link = keeper}}},
        {"PAUSE", {{.value = 1}}},
        {"SET_LANGUAGE", {{.link = language}}},
        {"JUMP_TO_ACTION_PART", {{.value = 0, .alt = 1}}},
        {"SET_FADE_EFFECT",
         {{.value = game.GetInt(XmlId::GameFadeEffect), .alt = game.GetInt(XmlId::GameFadeDelay)}}},
        {"SET_TEXT_OUTPUT", {{.value = game.GetInt(XmlId::GameTextOutput)}}},
        {"SET_TEXT_SPEED", {{.value = game.GetInt(XmlId::GameTextSpeed)}}},
        {"EXECUTE_SCRIPT", {{.link = RowNamed(eScripts, kPartScript)}}},
        {"EXECUTE_SCRIPT_CODE",
         {{.code = std::string(kScriptCounter) + " = (" + kScriptCounter + " or 0) + 1"}}},
        {"EARTHQUAKE", {{.value = 0, .alt = 4, .alt2 = 50}}},
        {"CALL_ACTION", {{.value = 0, .link = RowNamed(eActions, "Sweep part END_ACTION")}}},
        // Sounds: a sound of its own, played once and looped, not kept through fades.
        {"PLAY_SOUND", {{.value = 50, .alt = 0, .alt2 = 1, .path = kPartSound}}},
        {"PLAY_SOUND_LOOP", {{.value = 50, .alt = 0, .alt2 = 1, .path = kPartSound}}},
        {"STOP_SOUND", {{.path = kPartSound}}},
        {"SET_SOUND_PROPERTY", {{.value = 100, .alt = 0, .path = kPartSound}}},
        {"WAIT_FOR_SOUND", {{.path = kPartSound}}},
        // Music: another file and back, so that the scene's handler plays the volume and balance.
        {"SET_SCENE_MUSIC",
         {{.value = 80, .alt = 0, .path = u"music\\cellar.ogg"}, {.value = 80, .alt = 0, .path = music}}},
        {"SET_VOLUME", {{.value = 0, .alt = 3, .alt2 = 0}}},
        {"PLAY_VIDEO", {{.value = 0, .alt = 2, .path = u"movies\\intro.webm"}}},
        // Texts.
        {"DISPLAY_TEXT", {{.value = 1, .link = RowNamed(eTexts, "Moth answer"), .altLink = moth}}},
        {"DISPLAY_SPEAKER_TEXT",
         {{.value = 100,
           .alt = 60,
           .alt2 = 1,
           .link = RowNamed(eTexts, "Bye"),
           .altLink = RowNamed(eFonts, "Letters")}}},
        {"DISPLAY_OBJECT_TEXT",
         {{.value = 50, .alt = 40, .alt2 = 0, .link = RowNamed(eTexts, "Door name"), .altLink = object}}},
        {"REMOVE_TEXT", {{.link = object}}},
        {"WAIT_FOR_CHARACTER_TEXT", {{.link = moth}}},
        // Animations: the fixture object's, endless.
        {"SHOW_HIDE_ANIMATION", {{.value = 0, .link = animation}}},
        {"WAIT_FOR_ANIMATION", {{.link = animation}}},
        {"SET_ANIMATION_FIRST_FRAME", {{.value = 0, .link = animation}}},
        {"SET_ANIMATION_LAST_FRAME", {{.value = 0, .link = animation}}},
        {"PRELOAD_ANIMATION", {{.value = 0, .link = animation}}},
        {"MOVE_ANIMATION", {{.value = 10, .alt = 10, .alt2 = 0, .link = animation}}},
        {"SHOW_SNOOP_ANIMATIONS", {{.value = 0, .alt = 100}}},
        {"PRELOAD_UNLOAD_CHARACTER", {{.value = 0, .link = moth}}},
        // Characters: the moth walks, turns and is placed; the keeper stays the current one.
        {"CHANGE_CHARACTER", {{.value = 0, .link = keeper}}},
        {"SEND_CHARACTER_TO_OBJECT", {{.value = 1, .link = moth, .altLink = mothStart}}},
        {"SEND_CHARACTER_TO_OBJECT_OLD", {{.value = 1, .link = moth, .altLink = mothStart}}},
        {"WAIT_FOR_CHARACTER", {{.link = moth}}},
        {"SEND_CHARACTER_TO_POSITION", {{.value = place.x, .alt = place.y, .alt2 = 1, .link = moth}}},
        {"SEND_CHARACTER_TO_POSITION_OLD", {{.value = place.x, .alt = place.y, .alt2 = 1, .link = moth}}},
        {"SET_CHARACTER_TO_OBJECT", {{.value = -1, .link = moth, .altLink = mothStart}}},
        {"CHANGE_OUTFIT", {{.value = 1, .link = otherOutfit}, {.value = 0, .link = mothOutfit}}},
        {"SET_COMMENT_SET", {{.link = FirstRow(eCommentSets), .altLink = moth}}},
        {"SHOW_CHARACTER", {{.value = 0, .link = keeper}}},
        {"TURN_CHARACTER", {{.value = 90, .link = keeper}, {.link = keeper, .altLink = object}}},
        {"SET_SCROLL_CHARACTER",
         {{.value = game.GetBool(XmlId::GameScrollCenterCharacter) ? 0 : 1, .link = keeper}}},
        {"SET_CHARACTER_SPEED", {{.value = mothOutfit.GetInt(XmlId::OutfitCharacterSpeed), .link = moth}}},
        {"FOLLOW_CHARACTER", {{.value = 0, .alt = 40, .link = moth}}},
        {"STOP_FOLLOWING", {{.link = moth}}},
        {"STOP_CHARACTER", {{.link = moth}}},
        {"SET_WALKING_SOUND", {{.link = moth, .path = moth.GetPath(XmlId::CharacterWalkingSound)}}},
        {"SET_CHARACTER_FONT", {{.link = moth.GetLink(XmlId::CharacterFont), .altLink = moth}}},
        {"SET_CHARACTER_ACTIVE", {{.value = moth.GetBool(XmlId::CharacterActive) ? 0 : 1, .link = moth}}},
        {"SEND_CHARACTER_TO_OBJECT_POSITION", {{.link = moth, .altLink = mothStart}}},
        {"SET_CHARACTER_ANIM_INDEX", {{.value = moth.GetInt(XmlId::CharacterAnimIndex), .link = moth}}},
        {"SET_CHARACTER_TO_POSITION",
         {{.value = place.x, .alt = place.y, .alt2 = 90, .link = moth, .altLink = scene}}},
        // Scenes: changes to the shown scene, without a transition at the base value.
        {"CHANGE_SCENE",
         {{.value = 0, .alt = -1, .link = RowNamed(eObjects, "Keeper start"), .altLink = keeper}}},
        {"SHOW_SCENE", {{.value = 0, .link = scene}}},
        {"SCROLL_TO_OBJECT", {{.link = object}}},
        {"SCROLL_TO_POSITION", {{.value = 200, .alt = 0}}},
        {"FADE_OBJECT_VISIBILITY", {{.value = 60, .alt = 100, .link = object}}},
        {"FADE_INTERFACE", {{.value = 100, .alt = 100, .link = inventoryClass}}},
        {"SET_LIGHT_MAP", {{.link = scene, .path = scene.GetPath(XmlId::SceneLightMap)}}},
        {"SET_SCENE_BRIGHTNESS", {{.value = scene.GetInt(XmlId::SceneBrightness), .link = scene}}},
        {"FADE_CHARACTER_VISIBILITY", {{.value = 100, .alt = 100, .link = moth}}},
        {"SET_SCROLLABLE_AREA_HORIZONTAL",
         {{.value = area.x, .alt = area.x + area.width - 1, .link = scene}}},
        {"SET_SCROLLABLE_AREA_VERTICAL", {{.value = area.y, .alt = area.y + area.height - 1, .link = scene}}},
        {"SET_WAY_SYSTEM", {{.link = scene.GetLink(XmlId::SceneCurrentWaySystem)}}},
        {"MOVE_OBJECT", {{.value = 5, .alt = 5, .alt2 = 100, .link = object}}},
        {"MOVE_OBJECT_TO", {{.value = 600, .alt = 250, .alt2 = 100, .link = object}}},
        // Interfaces, commands, cursor and dialogs.
        {"START_DIALOG", {{.link = RowNamed(eDialogs, "Moth talk")}}},
        {"SET_COMMAND", {{.value = 0, .link = game.GetLink(XmlId::GameActiveCommand)}}},
        {"SHOW_HIDE_INTERFACE", {{.value = inventoryShown ? 0 : 1, .link = inventoryClass}}},
        {"SET_CHARACTER_INTERFACE", {{.link = inventory}}},
        {"SET_CURSOR", {{.link = RowNamed(eCursors, "Pointer")}}},
        {"HIGHLIGHT_BUTTON", {{.value = 1, .link = RowNamed(eButtons, "Look")}}},
        // Items: the moth's, so that the keeper's inventory stays as the sample has it.
        {"REMOVE_ALL_ITEMS", {{.link = moth}}},
        {"GIVE_ALL_ITEMS", {{.link = moth, .altLink = keeper}}},
        {"SET_USED_ITEM", {{.value = 0, .link = RowNamed(eObjects, "Key")}}},
        {"ADD_REMOVE_ITEM", {{.value = 0, .alt = 1, .link = RowNamed(eObjects, "Key"), .altLink = moth}}},
        // Savegames: a numbered savegame no other part of the sweep uses, saved with the action.
        {"DELETE_SAVEGAME", {{.value = 1, .alt = kUnusedSlot + 1}}},
        {"LOAD_SAVE_AUTOSAVE", {{.value = 1, .alt = kUnusedSlot, .alt2 = 1}}},
        {"LOAD_SAVE_GAME", {{.value = 1, .alt = 0}}},
        {"SCROLL_SAVEGAMES", {{.value = 0}}},
    };
}

/// More actions of some kinds, each with the other values of the numbers that choose what the
/// part does (an operator, a mode, a kind of volume, show or hide...), so that a swept number
/// reaches each choice; parts that wait have actions of their own.
std::map<std::string, std::vector<std::vector<TPartSpec>>> PartVariants()
{
    constexpr int kEndIf = 6;
    const TZorObjRef keeper = RowNamed(eCharacters, "Keeper");
    const TZorObjRef moth = RowNamed(eCharacters, "Moth");
    const TZorObjRef value = RowNamed(eValues, kPartValue);
    const TZorObjRef condition = RowNamed(eConditions, kPartCondition);
    const TZorObjRef animation = RowNamed(eAnimations, kPartAnimation);
    const TZorObjRef object = RowNamed(eObjects, kPartObject);
    const TZorObjRef key = RowNamed(eObjects, "Key");
    const TZorObjRef inventoryClass =
        RowNamed(eInterfaces, "Inventory").GetLink(XmlId::InterfaceInterfaceClass);
    const wxString music = RowNamed(eScenes, "Lighthouse").GetPath(XmlId::SceneBackgroundMusic);
    const TPartSpec endIf{.command = kEndIf};
    // Each test closes its block, so that a false one skips only itself.
    const auto tests = [&endIf](std::vector<TPartSpec> parts) {
        std::vector<TPartSpec> closed;
        for (const TPartSpec& part : parts) {
            closed.push_back(part);
            closed.push_back(endIf);
        }
        return closed;
    };
    return {
        {"IF_VALUE",
         {tests({{.value = 1, .link = value},
                 {.value = 2, .link = value},
                 {.value = 3, .link = value},
                 {.value = 4, .link = value},
                 {.value = 5, .link = value},
                 {.value = 0, .link = value, .altLink = value}})}},
        {"SET_VALUE",
         {{{.value = 0, .alt = 3, .link = value},
           {.value = 2, .alt = 1, .link = value},
           {.value = 3, .alt = 2, .link = value},
           {.value = 4, .alt = 2, .link = value},
           {.value = 1, .link = value, .altLink = value}}}},
        {"IF_SAVEGAME_EXISTS", {tests({{.value = 0}, {.value = 1}, {.value = 2}})}},
        {"IF_CURRENT_OBJECT", {tests({{.value = 1}, {.value = 2}, {.value = 3}, {.value = 4}})}},
        {"IF_CONDITION", {tests({{.value = 1, .link = condition}})}},
        {"SET_CONDITION", {{{.value = 0, .link = condition}, {.value = 1, .link = condition}}}},
        {"IF_CHARACTER_DIRECTION", {tests({{.value = 90, .alt = 1, .alt2 = 10, .link = keeper}})}},
        {"PAUSE", {{{.value = 1, .alt = 1}}, {{.value = 1, .alt = 2}}, {{.value = 1, .link = value}}}},
        {"JUMP_TO_ACTION_PART", {{{.value = 1, .alt = 2}, endIf}}},
        {"EARTHQUAKE", {{{.value = 1}}}},
        {"CUTSCENE", {{{.value = 0}, {.value = 1}}}},
        {"CALL_ACTION", {{{.value = 1, .link = RowNamed(eActions, "Sweep part END_ACTION")}}}},
        {"SET_TEXT_SPEED", {{{.link = value}}}},
        {"SET_VOLUME",
         {{{.value = 1, .alt = 1, .alt2 = 0},
           {.value = 2, .alt = 2, .alt2 = 0},
           {.value = 3, .alt = 0, .alt2 = 50},
           {.value = 4, .alt = 1, .alt2 = 0}}}},
        {"SET_SOUND_PROPERTY", {{{.value = 100, .alt = 0, .path = music}}}},
        {"DISPLAY_TEXT", {{{.value = 0, .link = RowNamed(eTexts, "Moth answer"), .altLink = moth}}}},
        {"DISPLAY_SPEAKER_TEXT",
         {{{.value = 100,
            .alt = 60,
            .alt2 = 0,
            .link = RowNamed(eTexts, "Bye"),
            .altLink = RowNamed(eFonts, "Letters")}}}},
        {"DISPLAY_OBJECT_TEXT",
         {{{.value = 50, .alt = 40, .alt2 = 1, .link = RowNamed(eTexts, "Door name"), .altLink = object},
           {.value = 50, .alt = 40, .alt2 = 2, .link = RowNamed(eTexts, "Door name"), .altLink = object}}}},
        {"SHOW_HIDE_ANIMATION",
         {{{.value = 1, .link = moth}}, {{.value = 0, .alt = 1, .alt2 = 1, .link = animation}}}},
        // Another animation, preloaded and unloaded: unloading the shown one would end it.
        {"PRELOAD_ANIMATION",
         {{{.value = 0, .link = RowNamed(eAnimations, "Keeper walks left")},
           {.value = 1, .link = RowNamed(eAnimations, "Keeper walks left")}}}},
        {"MOVE_ANIMATION",
         {{{.value = 10, .alt = 10, .alt2 = 1, .link = animation},
           {.value = 10, .alt = 10, .alt2 = 2, .link = animation}}}},
        {"SHOW_SNOOP_ANIMATIONS", {{{.value = 1, .alt = 100}}}},
        {"FADE_OBJECT_VISIBILITY", {{{.value = 60, .alt = 100, .link = object, .altLink = value}}}},
        {"FADE_CHARACTER_VISIBILITY", {{{.value = 100, .alt = 100, .link = moth, .altLink = value}}}},
        {"SET_COMMAND", {{{.value = 1}, {.value = 2}}}},
        {"SHOW_HIDE_INTERFACE",
         {{{.value = 2, .link = inventoryClass}, {.value = 2, .link = inventoryClass}}}},
        {"HIGHLIGHT_BUTTON", {{{.value = 0, .link = RowNamed(eButtons, "Look")}}}},
        {"SET_USED_ITEM", {{{.value = 1, .link = key}, {.value = 0, .link = key}}}},
        {"ADD_REMOVE_ITEM", {{{.value = 1, .link = key, .altLink = moth}}}},
        {"DELETE_SAVEGAME", {{{.value = 0}}}},
        {"LOAD_SAVE_AUTOSAVE", {{{.value = 1, .alt = kUnusedSlot, .alt2 = 0}}}},
        {"LOAD_SAVE_GAME", {{{.value = 1, .alt = 1}}}},
        {"SCROLL_SAVEGAMES", {{{.value = 1}}}},
        // Mode 0: the part after the movie's chooses how the movie plays.
        {"PLAY_VIDEO",
         {{{.value = 0, .alt = 0, .path = u"movies\\intro.webm"},
           {.command = ActionCommand::EXECUTE_SCRIPT_CODE, .code = RaiseCounter(kAfterMovie)}}}},
    };
}

/// The name of a kind's further action (its number from 2).
std::string VariantName(const TPartKind& kind, size_t number)
{
    return ActionName(kind) + " #" + std::to_string(number);
}

/// The row made in the first list field of owner's table that holds rows of table.
TZorObjRef CreateRowIn(int table, const TZorObjRef& owner)
{
    const int ownerTable = owner.GetId().GetTable();
    for (const TFieldDecl& decl : GetTableFieldDecls(ownerTable))
        if (decl.valueType == eValueLinkList && decl.linkTable == table &&
            GetTableTypeGroup(ownerTable)->FindType(decl.fieldId))
            return GetGameControl()->GetGame()->CreateObject(table, owner, decl.fieldId);
    return TZorObjRef();
}

/// An action of the execution type in owner's first list of actions, whose one part raises the
/// counter; empty when it could not be made.
TZorObjRef MakeCountingAction(const TZorObjRef& owner, const char* name, int executionType,
                              const char* counter)
{
    const TZorObjRef action = CreateRowIn(eActions, owner);
    if (action.IsEmpty() || !action.SetName(TUTF8String(name)) ||
        !action.SetInt(XmlId::ActionExecutionType, executionType, eWriteSilent))
        return TZorObjRef();
    const TZorObjRef part =
        GetGameControl()->GetGame()->CreateObject(eActionParts, action, XmlId::ActionActionParts);
    if (part.IsEmpty() ||
        !part.SetInt(XmlId::ActionPartCommand, ActionCommand::EXECUTE_SCRIPT_CODE, eWriteSilent) ||
        !part.SetString(XmlId::ActionPartString, FromUTF8(RaiseCounter(counter).c_str()), eWriteSilent))
        return TZorObjRef();
    return action;
}

/// The fixture's own rows (see kPartObject); the lines for what could not be made.
std::vector<std::string> MakeOwnRows()
{
    std::vector<std::string> missing;
    const TZorObjRef scene = RowNamed(eScenes, "Lighthouse");
    const TZorObjRef object = CreateRowIn(eObjects, scene);
    if (object.IsEmpty() || !object.SetName(TUTF8String(kPartObject)) ||
        !object.SetPoint(XmlId::ObjectPosition, wxPoint(600, 250), eWriteSilent))
        missing.push_back("part object");
    const TZorObjRef animation = object.IsEmpty() ? TZorObjRef() : CreateRowIn(eAnimations, object);
    std::vector<TSprite> sprites;
    RowNamed(eAnimations, "Keeper stands").GetSprites(XmlId::AnimationSprites, sprites);
    if (animation.IsEmpty() || sprites.empty() || !animation.SetName(TUTF8String(kPartAnimation)) ||
        !animation.SetSprites(XmlId::AnimationSprites, sprites, eWriteSilent) ||
        !animation.SetInt(XmlId::AnimationNumberOfLoops, 0, eWriteSilent))
        missing.push_back("part animation");
    const TZorObjRef value = CreateRowIn(eValues, scene);
    if (value.IsEmpty() || !value.SetName(TUTF8String(kPartValue)))
        missing.push_back("part value");
    const TZorObjRef condition = CreateRowIn(eConditions, scene);
    if (condition.IsEmpty() || !condition.SetName(TUTF8String(kPartCondition)) ||
        !condition.SetBool(XmlId::ConditionIsVariable, true, eWriteSilent))
        missing.push_back("part condition");
    const TZorObjRef script = CreateRowIn(eScripts, TZorObjRef(Rows(eGame)[0]));
    const std::string text = std::string(kScriptCounter) + " = (" + kScriptCounter + " or 0) + 1";
    if (script.IsEmpty() || !script.SetName(TUTF8String(kPartScript)) ||
        !script.SetString(XmlId::ScriptScript, FromUTF8(text.c_str()), eWriteSilent))
        missing.push_back("part script");
    const TZorObjRef moth = RowNamed(eCharacters, "Moth");
    const TZorObjRef area = CreateRowIn(eActionAreas, scene);
    const TZorObjRef areaAction = area.IsEmpty() ? TZorObjRef() : CreateRowIn(eAreaActions, area);
    const TZorObjRef entersArea =
        MakeCountingAction(scene, kAreaAction, kExecutionTypeCharacterEntersArea, kAreaEntries);
    const std::vector<wxPoint> around{{kMothPlaceX - 10, kMothPlaceY - 10},
                                      {kMothPlaceX + 10, kMothPlaceY - 10},
                                      {kMothPlaceX + 10, kMothPlaceY + 10},
                                      {kMothPlaceX - 10, kMothPlaceY + 10}};
    if (areaAction.IsEmpty() || entersArea.IsEmpty() ||
        !area.SetPoints(XmlId::ActionAreaPolygon, around, eWriteSilent) ||
        !areaAction.AddLink(XmlId::AreaActionCharacter, moth, false) ||
        !areaAction.AddLink(XmlId::AreaActionAction, entersArea, false))
        missing.push_back("action area");
    if (MakeCountingAction(scene, kSceneAction, eAtBeginningOfScene, kSceneEntries).IsEmpty())
        missing.push_back("scene action");
    // The object text part shows its text in the game's object font.
    const TZorObjRef game(Rows(eGame)[0]);
    if (game.GetLink(XmlId::GameObjectFont).IsEmpty() &&
        !game.AddLink(XmlId::GameObjectFont, RowNamed(eFonts, "Letters"), false))
        missing.push_back("object font");
    return missing;
}

/// The part as a fixture's part; code is its command when it has none of its own.
sweepreach::TFixturePart ToFixture(const TPartSpec& spec, int code)
{
    return {spec.command ? spec.command : code, spec.value, spec.link, spec.altLink, spec.alt, spec.alt2,
            spec.path, spec.code};
}

/// An action of the parts, owned by owner; code is the command of parts without their own.
bool MakeKindAction(const TZorObjRef& owner, const std::string& name, int code,
                    const std::vector<TPartSpec>& parts)
{
    std::vector<sweepreach::TFixturePart> fixture;
    for (const TPartSpec& spec : parts)
        fixture.push_back(ToFixture(spec, code));
    return sweepreach::AddFixtureAction(owner, name.c_str(), fixture);
}

/// Gives the sweep's game an action of every part kind (but the quit), each owned by the
/// animated object and started by the sweep only; the kinds' numbers, paths and script texts
/// are written on the parts after they are made.
std::vector<std::string> SetUpActionParts()
{
    std::vector<std::string> missing = MakeOwnRows();
    if (PartKinds().empty())
        return {"no part kinds read from " + std::string(QJ_ACTION_COMMANDS_HEADER)};
    for (const std::string& label : DispatchLabelsNotListed())
        missing.push_back("dispatch label " + label + " not in the enum");
    const TZorObjRef owner = RowNamed(eObjects, sweepreach::kAnimatedObject);
    // END_ACTION's action first: CALL_ACTION names it.
    std::vector<TPartKind> kinds = PartKinds();
    std::stable_partition(kinds.begin(), kinds.end(),
                          [](const TPartKind& kind) { return kind.name == "END_ACTION"; });
    std::map<std::string, std::vector<TPartSpec>> specs;
    std::map<std::string, std::vector<std::vector<TPartSpec>>> variants;
    for (const TPartKind& kind : kinds) {
        if (kind.name == kQuitKind)
            continue;
        // Built when END_ACTION's action exists, which CALL_ACTION names.
        if (specs.empty() && kind.name != "END_ACTION") {
            specs = PartSpecs();
            variants = PartVariants();
        }
        const auto found = specs.find(kind.name);
        if (!MakeKindAction(owner, ActionName(kind), kind.code,
                            found != specs.end() ? found->second : std::vector<TPartSpec>(1)))
            missing.push_back("action " + ActionName(kind));
        const auto more = variants.find(kind.name);
        for (size_t i = 0; more != variants.end() && i < more->second.size(); ++i)
            if (!MakeKindAction(owner, VariantName(kind, i + 2), kind.code, more->second[i]))
                missing.push_back("action " + VariantName(kind, i + 2));
    }
    // Before the pause a text shown without waiting, which the skip's clean-up stops.
    std::vector<TPartSpec> skipped{{.command = ActionCommand::CUTSCENE, .value = 0},
                                   {.command = ActionCommand::DISPLAY_SPEAKER_TEXT,
                                    .value = 100,
                                    .alt = 60,
                                    .alt2 = 1,
                                    .link = RowNamed(eTexts, kSkipText),
                                    .altLink = RowNamed(eFonts, "Letters")},
                                   {.command = ActionCommand::PAUSE, .value = 600000}};
    for (const TPartKind& kind : kinds) {
        const bool left = kind.name == kQuitKind || kind.name.rfind("IF_", 0) == 0 ||
                          std::any_of(std::begin(kNotSkipped), std::end(kNotSkipped),
                                      [&kind](const char* name) { return kind.name == name; });
        const auto found = specs.find(kind.name);
        if (left)
            continue;
        for (TPartSpec part : found != specs.end() ? found->second : std::vector<TPartSpec>(1)) {
            part.command = part.command ? part.command : kind.code;
            skipped.push_back(part);
        }
    }
    skipped.push_back({.command = ActionCommand::CUTSCENE, .value = 1});
    if (!MakeKindAction(owner, kSkipAction, 0, skipped))
        missing.push_back(std::string("action ") + kSkipAction);
    return missing;
}

// --- What the parts change, put back after their frames ---------------------------------------

/// A field of a row as it was before the parts ran.
struct TKeptField {
    TZorObjRef row;
    int field = 0;
    int type = 0;
    int i = 0;
    bool b = false;
    wxPoint point;
    wxRect rect;
    wxString path;
    TZorObjRef link;
    TZorObjList links;
};

/// The fields the parts write with lasting effect on the rows the other readers play: the game's
/// switches, the shown scene's settings, both characters', the moth's outfits' and the
/// inventory's.
std::vector<TKeptField> KeepFields()
{
    std::vector<TKeptField> kept;
    const auto keep = [&kept](const TZorObjRef& row, int table, std::initializer_list<int> fields) {
        const TTypeGroup* group = GetTableTypeGroup(table);
        if (row.IsEmpty() || !group)
            return;
        for (int field : fields) {
            const TType* type = group->FindType(field);
            if (!type)
                continue;
            TKeptField entry;
            entry.row = row;
            entry.field = field;
            entry.type = type->GetValueType();
            switch (entry.type) {
            case eValueInt:
                entry.i = row.GetInt(field);
                break;
            case eValueBool:
                entry.b = row.GetBool(field);
                break;
            case eValuePoint:
                entry.point = row.GetPoint(field);
                break;
            case eValueRect:
                entry.rect = row.GetRect(field);
                break;
            case eValuePath:
                entry.path = row.GetPath(field);
                break;
            case eValueLink:
                entry.link = row.GetLink(field);
                break;
            case eValueLinkList:
                row.GetLinksSorted(field, entry.links);
                break;
            default:
                continue;
            }
            kept.push_back(entry);
        }
    };
    TGameControl* control = GetGameControl();
    const TZorObjRef game = control->GetGame()->GetMainObject();
    keep(game, eGame,
         {XmlId::GameFadeEffect, XmlId::GameFadeDelay, XmlId::GameTextOutput, XmlId::GameTextSpeed,
          XmlId::GameHideCursor, XmlId::GameHideInterfaces, XmlId::GameQuakeForce, XmlId::GameQuakeSpeed,
          XmlId::GameQuake, XmlId::GameScrollCenterCharacter, XmlId::GameScrollCharacter,
          XmlId::GameStandardLanguage, XmlId::GameActiveCommand, XmlId::GameUsedItem,
          XmlId::GameUsedItemPicked, XmlId::GameSavedObject});
    keep(control->GetCurrentSceneRow(), eScenes,
         {XmlId::SceneMusicVolume, XmlId::SceneMusicBalance, XmlId::SceneBackgroundMusic,
          XmlId::SceneLightMap, XmlId::SceneBrightness, XmlId::SceneScrollableArea,
          XmlId::SceneCurrentWaySystem});
    for (TGloamcrestObject* character : Rows(eCharacters))
        keep(TZorObjRef(character), eCharacters,
             {XmlId::CharacterFollowReachDistance, XmlId::CharacterFollowAction,
              XmlId::CharacterFollowCharacter, XmlId::CharacterCurrentOutfit,
              XmlId::CharacterCurrentCommentSet, XmlId::CharacterFont, XmlId::CharacterActive,
              XmlId::CharacterAnimIndex, XmlId::CharacterTimeToDestVisibility, XmlId::CharacterDestVisibility,
              XmlId::CharacterItems, XmlId::CharacterInterfaces, XmlId::CharacterWalkingSound});
    for (TGloamcrestObject* outfit : Rows(eOutfits))
        keep(TZorObjRef(outfit), eOutfits, {XmlId::OutfitCharacterSpeed});
    for (TGloamcrestObject* shown : Rows(eInterfaces))
        keep(TZorObjRef(shown), eInterfaces,
             {XmlId::InterfaceVisible, XmlId::InterfaceTimeToDestVisibility, XmlId::InterfaceDestVisibility,
              XmlId::InterfaceItemsScrollPosition, XmlId::InterfaceActiveCommand});
    return kept;
}

void PutBack(const std::vector<TKeptField>& kept)
{
    for (const TKeptField& entry : kept) {
        switch (entry.type) {
        case eValueInt:
            entry.row.SetInt(entry.field, entry.i, eWriteOnChange);
            break;
        case eValueBool:
            entry.row.SetBool(entry.field, entry.b, eWriteOnChange);
            break;
        case eValuePoint:
            entry.row.SetPoint(entry.field, entry.point, eWriteOnChange);
            break;
        case eValueRect:
            entry.row.SetRect(entry.field, entry.rect, eWriteOnChange);
            break;
        case eValuePath:
            entry.row.SetPath(entry.field, entry.path, eWriteOnChange);
            break;
        case eValueLink:
            WriteLink(entry.row, entry.field, entry.link, true);
            break;
        case eValueLinkList:
            entry.row.SetLinks(entry.field, entry.links, true);
            break;
        default:
            break;
        }
    }
}

/// The fade effects whose transitions the renderer runs in frames of its own until the clock has
/// passed their time: the sweep's clock moves only between frames, so a scene change's
/// transition would never end.
bool IsTimedFade(int effect)
{
    return effect >= 1 && effect <= 9;
}

/// The running kinds: the started action of each kind's action row (null when not started).
struct TStarted {
    std::string name;
    THAction* action;
};

std::string RowName(const TZorObjRef& row)
{
    const TUTF8String name = row.GetName();
    return name.GetData() ? name.GetData() : "";
}

/// Whether a kind plays after the values of the table the sweep is in.
using TKindFilter = std::function<bool(const std::string&)>;

/// The fixture's actions by name, looked up again after each load or game replacement, which
/// may bring other rows.
const std::map<std::string, TZorObjRef>& KindActions()
{
    static std::map<std::string, TZorObjRef> s_actions;
    static const TGloamcrestGame* s_game = nullptr;
    static uint64_t s_world = 0;
    const TGloamcrestGame* game = GetGameControl()->GetGame();
    if (game == s_game && ActionWorldChanges() == s_world && !s_actions.empty())
        return s_actions;
    s_actions.clear();
    for (TGloamcrestObject* row : Rows(eActions)) {
        const std::string name = RowName(TZorObjRef(row));
        if (name.rfind("Sweep part ", 0) == 0)
            s_actions.emplace(name, TZorObjRef(row));
    }
    s_game = game;
    s_world = ActionWorldChanges();
    return s_actions;
}

std::vector<TStarted> StartKinds(bool late, const TKindFilter& plays)
{
    const std::map<std::string, TZorObjRef>& actions = KindActions();
    std::vector<TStarted> started;
    for (const TPartKind& kind : PartKinds()) {
        if (kind.name == kQuitKind || IsLate(kind.name) != late || !plays(kind.name))
            continue;
        const auto found = actions.find(ActionName(kind));
        started.push_back({kind.name, found == actions.end() ? nullptr : AddAction(found->second)});
        for (size_t number = 2;; ++number) {
            const auto variant = actions.find(VariantName(kind, number));
            if (variant == actions.end())
                break;
            AddAction(variant->second);
        }
    }
    return started;
}

/// Every kind's action still running ends.
void StopKinds()
{
    // A copy: a load while the parts ran may have replaced the rows.
    const std::map<std::string, TZorObjRef> actions = KindActions();
    for (const auto& [name, row] : actions)
        StopAction(row, true);
}

/// What a run of the kinds showed, for the check.
struct TKindsSeen {
    std::vector<TStarted> started;
    /// The fixture object's animation shown after the first step.
    bool animationShown = false;
    /// The cutscene of every kind skipped to its end.
    bool skipped = false;
    /// The cutscene's text shown before its pause, and stopped by the skip.
    bool skipStoppedText = false;
};

/// Runs the kinds that plays picks: their actions start at once and run step, the kinds that
/// undo others' work step again; then the actions still waiting stop and what the parts changed
/// goes back. Returns the kinds not started.
std::vector<std::string> RunKinds(const TKindFilter& plays, const std::function<void()>& step, bool skip,
                                  TKindsSeen* seen = nullptr)
{
    TGameControl* control = GetGameControl();
    const std::vector<TKeptField> kept = KeepFields();
    TSoundInterface* sound = control->GetSoundInterface();
    const int volumes[5] = {sound ? sound->GetMusicVolume() : -1, sound ? sound->GetSoundVolume() : -1,
                            sound ? sound->GetSpeechVolume() : -1, sound ? sound->GetMovieVolume() : -1,
                            sound ? sound->GetGlobalVolume() : -1};
    const TZorObjRef game = control->GetGame()->GetMainObject();
    if (IsTimedFade(game.GetInt(XmlId::GameFadeEffect)))
        game.SetInt(XmlId::GameFadeEffect, 0, eWriteSilent);
    // The movie reader's movie plays in its own frames: here a video part taking the frames from
    // the other kinds' actions would leave them unplayed.
    const bool videos = control->AreVideosEnabled();
    control->SetVideosEnabled(false);
    std::vector<TStarted> first = StartKinds(false, plays);
    const TZorObjRef skipAction = skip ? RowNamed(eActions, kSkipAction) : TZorObjRef();
    if (!skipAction.IsEmpty())
        AddAction(skipAction);
    step();
    if (seen)
        seen->animationShown = IsActionAnimationActive(RowNamed(eAnimations, kPartAnimation));
    // The cutscene pauses in its third part: its skip runs the rest in skip mode.
    if (!skipAction.IsEmpty()) {
        const bool begun = !game.GetLink(XmlId::GameCutsceneAction).IsEmpty();
        const TZorObjRef text = RowNamed(eTexts, kSkipText);
        const bool textShown = control->IsTextRunning(text);
        SkipCutscene();
        if (seen)
            seen->skipStoppedText = textShown && !control->IsTextRunning(text);
        // Skipped to its end: it has left the list, or its index stands past its parts.
        TZorObjList parts;
        skipAction.GetLinks(XmlId::ActionActionParts, 0, parts);
        const TZorObjRef running = FindRunningActionByName(FromUTF8(kSkipAction));
        if (seen)
            seen->skipped = begun && (running.IsEmpty() || running.GetInt(XmlId::ActionActionPartIndex) + 1 >=
                                                               static_cast<int>(parts.size()));
    }
    std::vector<TStarted> late = StartKinds(true, plays);
    // A part may have set a timed fade for the next scene change.
    if (IsTimedFade(game.GetInt(XmlId::GameFadeEffect)))
        game.SetInt(XmlId::GameFadeEffect, 0, eWriteSilent);
    step();
    first.insert(first.end(), late.begin(), late.end());
    std::vector<std::string> notStarted;
    for (const TStarted& kind : first)
        if (!kind.action)
            notStarted.push_back(kind.name);
    if (seen)
        seen->started = first;
    StopKinds();
    control->SetVideosEnabled(videos);
    control->SetSnoop(false, 0);
    PutBack(kept);
    if (sound)
        sound->SetVolumes(volumes[0], volumes[1], volumes[2], volumes[3], volumes[4]);
    return notStarted;
}

/// The tables besides the action tables whose numbers a kind's part reads (its links' rows, the
/// game's fields it reads); a kind not named reads only its own part's.
const std::map<std::string, std::vector<int>>& KindTables()
{
    static const std::map<std::string, std::vector<int>> tables{
        {"IF_VALUE", {eValues}},
        {"SET_VALUE", {eValues}},
        {"SET_RANDOM_VALUE", {eValues}},
        {"IF_CHARACTER_IN_SCENE", {eCharacters}},
        {"IF_CHARACTER_DIRECTION", {eCharacters}},
        {"PAUSE", {eValues}},
        {"SET_TEXT_SPEED", {eValues}},
        {"SET_SCENE_MUSIC", {eScenes}},
        {"DISPLAY_TEXT", {eGame, eCharacters}},
        {"DISPLAY_SPEAKER_TEXT", {eGame}},
        {"DISPLAY_OBJECT_TEXT", {eGame, eObjects}},
        {"WAIT_FOR_CHARACTER_TEXT", {eCharacters}},
        {"SHOW_HIDE_ANIMATION", {eAnimations, eActiveAnimations, eCharacters}},
        {"WAIT_FOR_ANIMATION", {eActiveAnimations}},
        {"SET_ANIMATION_FIRST_FRAME", {eActiveAnimations}},
        {"SET_ANIMATION_LAST_FRAME", {eActiveAnimations}},
        {"PRELOAD_ANIMATION", {eAnimations}},
        {"MOVE_ANIMATION", {eActiveAnimations}},
        {"SHOW_SNOOP_ANIMATIONS", {eObjects}},
        {"PRELOAD_UNLOAD_CHARACTER", {eCharacters}},
        {"CHANGE_CHARACTER", {eCharacters}},
        {"SEND_CHARACTER_TO_OBJECT", {eCharacters, eObjects}},
        {"SEND_CHARACTER_TO_OBJECT_OLD", {eCharacters, eObjects}},
        {"WAIT_FOR_CHARACTER", {eCharacters}},
        {"SEND_CHARACTER_TO_POSITION", {eCharacters}},
        {"SEND_CHARACTER_TO_POSITION_OLD", {eCharacters}},
        {"SET_CHARACTER_TO_OBJECT", {eCharacters, eObjects}},
        {"CHANGE_OUTFIT", {eCharacters, eOutfits}},
        {"SHOW_CHARACTER", {eScenes}},
        {"TURN_CHARACTER", {eCharacters, eObjects}},
        {"SET_CHARACTER_SPEED", {eOutfits}},
        {"FOLLOW_CHARACTER", {eCharacters}},
        {"STOP_CHARACTER", {eCharacters}},
        {"SET_CHARACTER_ACTIVE", {eCharacters}},
        {"SEND_CHARACTER_TO_OBJECT_POSITION", {eCharacters, eObjects}},
        {"SET_CHARACTER_ANIM_INDEX", {eCharacters}},
        {"SET_CHARACTER_TO_POSITION", {eCharacters, eScenes}},
        {"CHANGE_SCENE", {eObjects, eScenes}},
        {"SHOW_SCENE", {eScenes}},
        {"SCROLL_TO_OBJECT", {eObjects}},
        {"SCROLL_TO_POSITION", {eScenes}},
        {"FADE_OBJECT_VISIBILITY", {eObjects, eValues}},
        {"FADE_INTERFACE", {eInterfaces}},
        {"SET_SCENE_BRIGHTNESS", {eScenes}},
        {"FADE_CHARACTER_VISIBILITY", {eCharacters, eValues}},
        {"SET_SCROLLABLE_AREA_HORIZONTAL", {eScenes}},
        {"SET_SCROLLABLE_AREA_VERTICAL", {eScenes}},
        {"MOVE_OBJECT", {eObjects}},
        {"MOVE_OBJECT_TO", {eObjects}},
        {"SET_COMMAND", {eInterfaces, eButtons}},
        {"SHOW_HIDE_INTERFACE", {eInterfaces}},
        {"SET_CHARACTER_INTERFACE", {eInterfaces}},
        {"HIGHLIGHT_BUTTON", {eInterfaces, eButtons}},
        {"GIVE_ALL_ITEMS", {eCharacters}},
        {"ADD_REMOVE_ITEM", {eCharacters, eInterfaces, eButtons}},
        {"SCROLL_SAVEGAMES", {eScenes}},
    };
    return tables;
}

/// The action tables, after whose values every kind plays.
bool IsActionTable(int table)
{
    return table == eActionParts || table == eActions;
}

/// The movie part of mode 0 keeps its command, which a value of every part's command took: the
/// part after it, whose command chooses the movie's mode, holds that value.
void KeepMovieCommand()
{
    const auto found = KindActions().find(VariantName({"PLAY_VIDEO", ActionCommand::PLAY_VIDEO}, 2));
    if (found == KindActions().end())
        return;
    TZorObjList parts;
    found->second.GetLinksSorted(XmlId::ActionActionParts, parts);
    if (!parts.empty() && TZorObjRef(parts[0]).GetInt(XmlId::ActionPartCommand) != ActionCommand::PLAY_VIDEO)
        TZorObjRef(parts[0]).SetInt(XmlId::ActionPartCommand, ActionCommand::PLAY_VIDEO, eWriteSilent);
}

/// The frames after a value: after the action tables' every kind runs two frames; after another
/// table's only the kinds that read it run, in the interpreter's passes without frames, which
/// cost a fraction of one.
void PlayActionParts(TWindowPlay& play)
{
    const int table = sweepreach::PlayingTable();
    if (IsActionTable(table)) {
        KeepMovieCommand();
        RunKinds([](const std::string&) { return true; }, [&play] { play.Run(1); }, true);
        return;
    }
    const auto reads = [table](const std::string& name) {
        const auto found = KindTables().find(name);
        return found != KindTables().end() &&
               std::find(found->second.begin(), found->second.end(), table) != found->second.end();
    };
    if (std::none_of(PartKinds().begin(), PartKinds().end(),
                     [&reads](const TPartKind& kind) { return reads(kind.name); }))
        return;
    RunKinds(
        reads, [] { RunActions(false); }, false);
}

/// The reader's tables: the action tables and those the kinds read.
std::vector<int> ReadTables()
{
    std::vector<int> tables{eActionParts, eActions};
    for (const auto& [name, read] : KindTables())
        for (int table : read)
            if (std::find(tables.begin(), tables.end(), table) == tables.end())
                tables.push_back(table);
    return tables;
}

/// Every kind's action starts and runs with the base game's values; the scripts' counter rises,
/// and so do the counters of the actions the game starts itself on the parts' scene changes and
/// the moth's placing, and of the part after the movie part of mode 0.
std::vector<std::string> CheckActionParts(TWindowPlay& play)
{
    std::vector<std::string> unreached;
    const char* counters[] = {kScriptCounter, kSceneEntries, kAreaEntries, kAfterMovie};
    double before[std::size(counters)];
    for (size_t i = 0; i < std::size(counters); ++i)
        before[i] = CounterValue(counters[i]);
    TKindsSeen seen;
    for (const std::string& name :
         RunKinds([](const std::string&) { return true; }, [&play] { play.Run(1); }, true, &seen))
        unreached.push_back("part " + name + " not started");
    if (!(CounterValue(kScriptCounter) >= before[0] + 2))
        unreached.push_back("script parts not run");
    if (!(CounterValue(kSceneEntries) > before[1]))
        unreached.push_back("scene action not run on entering the scene");
    if (!(CounterValue(kAreaEntries) > before[2]))
        unreached.push_back("action area's action not run");
    if (!(CounterValue(kAfterMovie) > before[3]))
        unreached.push_back("part after the movie of mode 0 not run");
    if (seen.started.size() + 1 != PartKinds().size())
        unreached.push_back("kinds " + std::to_string(seen.started.size()) + " of " +
                            std::to_string(PartKinds().size()));
    if (!seen.animationShown)
        unreached.push_back("part animation not shown");
    if (!seen.skipped)
        unreached.push_back("cutscene of every kind not skipped");
    if (!seen.skipStoppedText)
        unreached.push_back("cutscene's text not stopped by the skip");
    return unreached;
}

// --- The console's reports and the arrival at an object ----------------------------------------

/// The console's report of the running actions (each one's part index); whether it named a part.
bool ReportActions()
{
    const std::vector<wxString> output = sweepreach::EnterConsoleLine(u"PRINT ACTIONS");
    GetGameControl()->GetConsole().SetOpen(false);
    return std::any_of(output.begin(), output.end(),
                       [](const wxString& line) { return line.StartsWith(u"Current action part:"); });
}

/// The console's report of the running animations (each one's loops); whether it counted one's.
bool ReportAnimations()
{
    const std::vector<wxString> output = sweepreach::EnterConsoleLine(u"PRINT ANIMATIONS");
    GetGameControl()->GetConsole().SetOpen(false);
    return std::any_of(output.begin(), output.end(), [](const wxString& line) {
        return line.find(u"endless loop") != wxString::npos || line.find(u"loop: ") != wxString::npos;
    });
}

/// The fixture's value set by the console to the number it holds, which the console compares
/// with the row's; whether it said so.
bool SetValueByConsole()
{
    const TZorObjRef value = RowNamed(eValues, kPartValue);
    if (value.IsEmpty())
        return false;
    const wxString line =
        wxString::Format(u"SET VALUE \"%s\" %d", FromUTF8(kPartValue), value.GetInt(XmlId::ValueInt));
    const std::vector<wxString> output = sweepreach::EnterConsoleLine(line);
    GetGameControl()->GetConsole().SetOpen(false);
    return output.size() == 1 && output.front() == u"Value Not Changed";
}

/// The walking steps' time and their most.
constexpr int kStepMs = 50;
constexpr int kArrivalSteps = 8;

/// The current character sent to the fixture's object a pixel away and walked by the update's
/// passes without a frame drawn: it arrives and carries out the command the game stored for the
/// arrival (its event kind is the game's destination event). Whether it arrived at the object in
/// the shown scene.
bool ArriveAtObject(TWindowPlay& play)
{
    TGameControl* control = GetGameControl();
    TGCharacter* character = control->GetCurrentCharacter();
    const TZorObjRef object = RowNamed(eObjects, kPartObject);
    if (!character || object.IsEmpty() || !control->FindManagedObject(object) ||
        !(character->GetLink(XmlId::CharacterScene) == control->GetCurrentSceneRow()))
        return false;
    character->StopWalking(false);
    const TZorObjRef& row = *character;
    row.AddLink(XmlId::CharacterDestinationObject, object, false);
    const wxPoint at = character->GetPosition();
    const wxPoint to(at.x < INT_MAX ? at.x + 1 : at.x - 1, at.y);
    character->WalkTo(to, true, false, false);
    // The walk moves as its animation changes frame: the update's animation and walking passes,
    // without a frame drawn. The command carried out may send the character on.
    bool arrived = false;
    for (int step = 0; step < kArrivalSteps && !arrived && character->IsBusy(); ++step) {
        play.Advance(kStepMs);
        UpdateRunningAnimations();
        control->WalkCharacters();
        arrived = character->GetPosition() == to;
    }
    character->StopWalking(true);
    return arrived;
}

/// Each report after the values of the table it reads: the console's lines cost no frame.
void PlayReports(TWindowPlay& play)
{
    const int table = sweepreach::PlayingTable();
    if (table == eActiveActions)
        ReportActions();
    if (table == eAnimations || table == eActiveAnimations)
        ReportAnimations();
    if (table == eValues)
        SetValueByConsole();
    if (table == eGame)
        ArriveAtObject(play);
}

std::vector<std::string> CheckReports(TWindowPlay& play)
{
    std::vector<std::string> unreached;
    if (!ArriveAtObject(play))
        unreached.push_back("no arrival at the part object");
    // The check runs before the other readers start their actions: a kind's action runs for it.
    const TZorObjRef action = RowNamed(eActions, ActionName({"PAUSE", ActionCommand::PAUSE}).c_str());
    const bool started = !action.IsEmpty() && AddAction(action);
    if (!ReportActions())
        unreached.push_back("no action in the console's report");
    if (started)
        StopAction(action, true);
    if (!ReportAnimations())
        unreached.push_back("no animation in the console's report");
    if (!SetValueByConsole())
        unreached.push_back("the console did not compare the value");
    return unreached;
}

std::vector<std::string> SetUpNoReportRows()
{
    // The rows are the action parts reader's own.
    return {};
}

} // namespace

double sweepreach::CounterValue(const char* counter)
{
    lua_State* L = GetLuaState();
    lua_getglobal(L, counter);
    const double count = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return count;
}

std::vector<std::string> sweepreach::AddKindRows()
{
    std::vector<std::string> missing = MakeOwnRows();
    const TZorObjRef owner = RowNamed(eObjects, kAnimatedObject);
    if (!MakeKindAction(owner, ActionName({"END_ACTION", ActionCommand::END_ACTION}), ActionCommand::END_ACTION,
                        std::vector<TPartSpec>(1)))
        missing.push_back("action of END_ACTION");
    return missing;
}

std::vector<sweepreach::TKindParts> sweepreach::EveryKindParts()
{
    const std::map<std::string, std::vector<TPartSpec>> specs = PartSpecs();
    std::vector<TKindParts> kinds;
    for (const TPartKind& kind : PartKinds()) {
        const auto found = specs.find(kind.name);
        std::vector<TFixturePart> parts;
        for (const TPartSpec& spec : found != specs.end() ? found->second : std::vector<TPartSpec>(1))
            parts.push_back(ToFixture(spec, kind.code));
        kinds.push_back({kind.name, kind.code, parts});
    }
    return kinds;
}

TSweepReader ActionPartsReader()
{
    return {"action parts", ReadTables(), SetUpActionParts, PlayActionParts, CheckActionParts};
}

TSweepReader ActionReportsReader()
{
    return {"action reports and arrival",
            {eGame, eActiveActions, eAnimations, eActiveAnimations, eValues},
            SetUpNoReportRows,
            PlayReports,
            CheckReports};
}
