// The oracles' game grown from the sample, and the timeline's scripted input (see oraclegame.h).

#include "oraclegame.h"

#include <optional>

#include <SDL.h>

#include "mmedialib/sound.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/dialogArea.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/windowplay.h"
#include "sweepreach.h"

namespace oraclegame
{

using sweepreach::AddFixtureAction;
using sweepreach::RowNamed;
using sweepreach::TFixturePart;

namespace
{

constexpr const char* kFinaleAnimation = "Oracle flourish";
/// A lighthouse object and a button of the bar, each switched on by the condition the first part
/// after the cutscene's end sets, and off by the next: the switch on shows the endless animation of
/// its own each has, the switch off hides it. After the end, not inside the cutscene: a skip would
/// start the animations at another clock than the played-through run. Off in the same update, so
/// that no save of the oracles sees them lit: a savegame's load builds a lit object anew, which
/// starts its animation anew, and the load drops the running animation of a button whose
/// interface is not shown; the load oracle would judge those, which are not settled yet.
constexpr const char* kBeaconLit = "Beacon lit";
constexpr const char* kBeacon = "Oracle beacon";
constexpr const char* kBeaconGlow = "Oracle beacon glows";
constexpr const char* kLamp = "Oracle lamp";
constexpr const char* kLampGlow = "Oracle lamp glows";
/// The game's start action: the handlers, the text speed, then the sample's start action.
constexpr const char* kStart = "Oracle start";
/// The action the cutscene calls to stop its looping sound, and that sound.
constexpr const char* kHush = "Oracle hush";
constexpr const char16_t* kLoopSound = u"sounds\\door.ogg";
/// The cutscene's parts that need a path or a script's text.
constexpr size_t kLightMapPart = 14;
constexpr size_t kLoopPart = 15;
constexpr size_t kScriptPart = 18;
/// The times of the inventory bar: the pointer at the view's top, then away, before the cutscene.
constexpr int kInventoryMs = 60 * kFrameMs;
constexpr int kInventoryAwayMs = 70 * kFrameMs;
/// Where the pointer stands then, in game pixels.
constexpr int kPointerX = 320, kInventoryY = 4, kAwayY = 200;
/// The moth's walking speed, pixels a second: the keeper's in the sample.
constexpr int kMothSpeed = 160;
/// A dialog open this long is answered by a click on its going-back line.
constexpr int kDialogMs = 2 * kFrameMs;

/// The game's handlers and hooks, one of each kind a script can register, run by the start action
/// so that every play and every game started anew for a load has them. Their bodies do nothing and
/// give back what leaves the engine its own way, for the oracles compare the world they run in; no
/// upvalues, which a savegame's copy of a function loses. Not the action text's hook: a call that
/// gives no string leaves the text empty, so no answer keeps the engine's. The walk animation's
/// hook answers -1 (the engine picks the direction's animation), the object drawing's false (the
/// engine draws the object).
constexpr const char* kHandlersLua = R"lua(
function oracleAnimationStarted(animation) end
function oracleAnimationStopped(animation) end
function oracleTextStarted(text) end
function oracleTextStopped(text) end
function oracleMainLoop() end
function oracleMouse(code, position) end
function oracleKey(kind, character, key, modifiers) return false end
function oracleEngine(name, data) end
function oracleTextPosition(text) return false end
function oracleTextRender(text, lines, widths, position, size, alpha) return false end
function oracleTextText(text) return text.TextCurrentText end
function oracleScenePosition(position) return position end
function oracleDraw() end
function oracleWalkAnimation(character, kind, angle) return -1 end
function oracleRenderObject(object) return false end
registerEventHandler('animationStarted', 'oracleAnimationStarted')
registerEventHandler('animationStopped', 'oracleAnimationStopped')
registerEventHandler('textStarted', 'oracleTextStarted')
registerEventHandler('textStopped', 'oracleTextStopped')
registerEventHandler('mainLoop', 'oracleMainLoop')
registerEventHandler('mouseEvent', 'oracleMouse')
registerEventHandler('keyEvent', 'oracleKey')
registerEventHandler('engineEvent', 'oracleEngine')
registerHookFunction('setTextPosition', 'oracleTextPosition')
registerHookFunction('textRender', 'oracleTextRender')
registerHookFunction('textText', 'oracleTextText')
registerHookFunction('sceneMousePosition', 'oracleScenePosition')
registerHookFunction('getCharacterAnimationIndex', 'oracleWalkAnimation')
registerHookFunction('renderObject', 'oracleRenderObject')
graphics.addDrawFunc('oracleDraw()', 0)
setDelay(40, function() end)
setDelay(40, 'oracleDraw()')
)lua";
static_assert(kFrameMs == 40, "the handlers' timed calls are due a frame after the start");

/// What the timeline reaches of the game, seen at the frames' starts of the last play from
/// frame 0.
struct TReach {
    const char* name;
    bool seen = false;
};
std::vector<TReach>& Reached()
{
    static std::vector<TReach> reached = {
        {"the dialog opened"},
        {"the dialog answered by a click"},
        {"the inventory shown by the pointer"},
        {"the moth following the keeper"},
        {"the view following the moth"},
        {"the view given back to the keeper by a script"},
        {"the door switched by a value"},
        {"the key switched by a condition"},
        {"the light map"},
        {"the looping sound waited for"},
        {"the sound stopped by the called action"},
        {"the cellar entered"},
        {"the spoken line clicked away while its speech played"},
        {"the movie ended by its key while it played"},
        {"the random bus played in the lighthouse's mix"},
        {"the particle container on the keeper's start"},
        {"every part kind run"},
        {"the menu shown by its key and a game saved into its slot"},
    };
    return reached;
}
void See(size_t index, bool now)
{
    Reached()[index].seen = Reached()[index].seen || now;
}
bool Seen(size_t index)
{
    return Reached()[index].seen;
}

/// The part of the action at index; empty when none.
TZorObjRef PartOf(const char* action, size_t index)
{
    TZorObjList parts;
    RowNamed(eActions, action).GetLinks(XmlId::ActionActionParts, 0, parts);
    return index < parts.size() ? TZorObjRef(parts[index]) : TZorObjRef();
}
bool PartPath(const char* action, size_t index, const wxString& path)
{
    return PartOf(action, index).SetPath(XmlId::ActionPartPath, path, eWriteSilent);
}
bool PartText(const char* action, size_t index, const wxString& text)
{
    return PartOf(action, index).SetString(XmlId::ActionPartString, text, eWriteSilent);
}

/// The centre of the open dialog's line that goes back; none when the dialog shows no such line.
std::optional<wxPoint> BackLine()
{
    TGameControl* control = GetGameControl();
    TDialogArea* area = control->IsDialogOpen() ? control->GetDialogArea() : nullptr;
    if (!area)
        return std::nullopt;
    const TZorObjRef back = RowNamed(eDialogParts, "Bye");
    const TZorObjList& parts = area->GetParts();
    const std::vector<int>& choices = area->GetLineChoices();
    const std::vector<wxRect>& rects = area->GetLineRects();
    for (size_t line = 0; line < choices.size() && line < rects.size(); ++line)
        if (choices[line] >= 0 && size_t(choices[line]) < parts.size() &&
            TZorObjRef(parts[size_t(choices[line])]) == back)
            return wxPoint(rects[line].x + rects[line].width / 2, rects[line].y + rects[line].height / 2);
    return std::nullopt;
}

/// Notes what the world shows at the frame's start.
void Observe()
{
    TGameControl* control = GetGameControl();
    const TZorObjRef game = control->GetGame()->GetMainObject();
    const TZorObjRef scene = control->GetCurrentSceneRow();
    const TZorObjRef keeper = RowNamed(eCharacters, "Keeper");
    const TZorObjRef moth = RowNamed(eCharacters, "Moth");
    const TZorObjRef scrolled = game.GetLink(XmlId::GameScrollCharacter);
    See(0, control->IsDialogOpen());
    See(1, Seen(0) && !control->IsDialogOpen());
    See(2, !control->GetActiveInterfaces().empty());
    const TGCharacter* follower = control->FindCharacter(moth);
    See(3, moth.GetLink(XmlId::CharacterFollowCharacter) == keeper && follower && follower->IsBusy());
    See(4, scrolled == moth);
    See(5, Seen(4) && scrolled == keeper);
    See(6, RowNamed(eObjects, "Cellar door").GetInt(XmlId::ObjectVisibility) == 0);
    See(7, RowNamed(eConditions, "Key taken").GetBool(XmlId::ConditionValue));
    See(8, !RowNamed(eScenes, "Lighthouse").GetPath(XmlId::SceneLightMap).empty());
    const bool looping = LoopSoundPlays();
    See(9, looping);
    See(10, Seen(9) && !looping);
    See(11, scene == RowNamed(eScenes, "Cellar"));
    const std::vector<bool> media = ObserveMedia();
    for (size_t i = 0; i < media.size(); ++i)
        See(12 + i, media[i]);
    See(12 + media.size(), EveryPartRan());
    See(13 + media.size(), MenuSavedInto());
}

/// An endless animation of the owner (in its list field), as an object's or a button's own is.
TZorObjRef AddGlow(const TZorObjRef& owner, int listField, const char* name,
                   const std::vector<TSprite>& sprites, const wxPoint& position)
{
    const TZorObjRef glow = GetGameControl()->GetGame()->CreateObject(eAnimations, owner, listField);
    if (glow.IsEmpty() || sprites.empty() || !glow.SetName(TUTF8String(name)) ||
        !glow.SetSprites(XmlId::AnimationSprites, sprites, eWriteSilent) ||
        !glow.SetInt(XmlId::AnimationNumberOfLoops, 0, eWriteSilent) ||
        !glow.SetInt(XmlId::AnimationPause, 200, eWriteSilent) ||
        !glow.SetPoint(XmlId::AnimationPosition, position, eWriteSilent))
        return TZorObjRef();
    return glow;
}

/// The beacon and the lamp (see kBeacon), off until the beacon is lit; a line for each that could
/// not be made.
std::vector<std::string> AddSwitchedGlows(const std::vector<TSprite>& sprites)
{
    std::vector<std::string> missing;
    TGloamcrestGame* game = GetGameControl()->GetGame();
    const TZorObjRef lighthouse = RowNamed(eScenes, "Lighthouse");
    const TZorObjRef lit = game->CreateObject(eConditions, lighthouse, XmlId::SceneConditions);
    if (lit.IsEmpty() || !lit.SetName(TUTF8String(kBeaconLit)) ||
        !lit.SetBool(XmlId::ConditionIsVariable, true, eWriteSilent) ||
        !lit.SetBool(XmlId::ConditionValue, false, eWriteSilent))
        missing.push_back("the beacon's condition");
    // In the lighthouse's right half, where the keeper walks in the cutscene.
    const TZorObjRef beacon = game->CreateObject(eObjects, lighthouse, XmlId::SceneObjects);
    const TZorObjRef beaconGlow =
        beacon.IsEmpty() ? TZorObjRef()
                         : AddGlow(beacon, XmlId::ObjectAnimations, kBeaconGlow, sprites, wxPoint(820, 180));
    if (beaconGlow.IsEmpty() || !beacon.SetName(TUTF8String(kBeacon)) ||
        !beacon.SetPoint(XmlId::ObjectPosition, wxPoint(820, 200), eWriteSilent) ||
        !beacon.AddLink(XmlId::ObjectAnimation, beaconGlow, false) ||
        !beacon.AddLink(XmlId::ObjectCondition, lit, false))
        missing.push_back("the beacon");
    // A command of the bar away from its other buttons and from where the timeline's pointer
    // shows the bar, so that no click or hover of the play meets it.
    const TZorObjRef lamp =
        game->CreateObject(eButtons, RowNamed(eInterfaces, "Inventory"), XmlId::InterfaceButtons);
    const TZorObjRef lampGlow =
        lamp.IsEmpty() ? TZorObjRef()
                       : AddGlow(lamp, XmlId::ButtonAnimations, kLampGlow, sprites, wxPoint(290, 30));
    const std::vector<wxPoint> corner = {{280, 40}, {300, 40}, {300, 52}, {280, 52}};
    if (lampGlow.IsEmpty() || !lamp.SetName(TUTF8String(kLamp)) ||
        !lamp.SetPoints(XmlId::ButtonPolygon, corner, eWriteSilent) ||
        !lamp.AddLink(XmlId::ButtonAnimation, lampGlow, false) ||
        !lamp.AddLink(XmlId::ButtonCondition, lit, false))
        missing.push_back("the bar's lamp");
    return missing;
}

} // namespace

std::vector<std::string> BuildOracleGame()
{
    using namespace ActionCommand;
    std::vector<std::string> missing;
    TGloamcrestGame* game = GetGameControl()->GetGame();
    const TZorObjRef gameRow = game->GetMainObject();
    // The fields an editor writes that the sample leaves out.
    gameRow.SetInt(XmlId::GameScrollSpeed, 200, eWriteSilent);
    gameRow.SetInt(XmlId::GameFadeDelay, 0, eWriteSilent);
    gameRow.SetInt(XmlId::GameFadeEffect, 0, eWriteSilent);
    gameRow.SetInt(XmlId::GameCommandBehaviour, 0, eWriteSilent);
    // The lighthouse twice as wide as the window, its whole width scrollable; the cellar as wide
    // without a scrollable area.
    for (const char* name : {"Lighthouse", "Cellar"}) {
        const TZorObjRef scene = RowNamed(eScenes, name);
        TSprite wide = scene.GetSprite(XmlId::SceneSprite);
        wide.SetPath(TUTF8String(sweepreach::kWidePicture));
        wide.SetSize(sweepreach::kWideWidth, sweepreach::kWideHeight);
        if (!scene.SetSprite(XmlId::SceneSprite, wide, eWriteSilent))
            missing.push_back(std::string("wide ") + name);
    }
    if (!RowNamed(eScenes, "Lighthouse")
             .SetRect(XmlId::SceneScrollableArea,
                      wxRect(0, 0, sweepreach::kWideWidth, sweepreach::kWideHeight), eWriteSilent))
        missing.push_back("scrollable area");
    // The lighthouse's floor reaches into the scene's right half, where the keeper walks.
    const std::vector<wxPoint> floor = {{360, 296}, {385, 222}, {560, 202}, {1200, 202}, {1200, 296}};
    if (!RowNamed(eWaySystems, "Lighthouse floor").SetPoints(XmlId::WaySystemBorder, floor, eWriteSilent))
        missing.push_back("wide floor");
    const TZorObjRef keeper = RowNamed(eCharacters, "Keeper");
    const TZorObjRef owner = RowNamed(eObjects, sweepreach::kAnimatedObject);
    // The start action's line has a speech file, which the null device plays in real time: a
    // line without one keeps the timeline on the hand-driven clock.
    const TZorObjRef wakes = RowNamed(eActionParts, "keeper wakes");
    wakes.ClearLink(XmlId::ActionPartLink, false);
    if (!wakes.AddLink(XmlId::ActionPartLink, RowNamed(eTexts, "Bye"), false))
        missing.push_back("start line without speech");
    // Texts at twice the speed and a keeper who walks twice as fast: the timeline, which every
    // oracle plays many times, takes half the frames. The text speed is run-time state that a
    // game file's load resets, so the game's start sets it, then starts the sample's start action.
    const std::vector<TFixturePart> start = {{EXECUTE_SCRIPT_CODE, 0, {}, {}, 0, 0, {}, kHandlersLua},
                                             {SET_TEXT_SPEED, 200, {}, {}},
                                             {CALL_ACTION, 0, gameRow.GetLink(XmlId::GameStartAction), {}}};
    if (!AddFixtureAction(owner, kStart, start) || !gameRow.ClearLink(XmlId::GameStartAction, false) ||
        !gameRow.AddLink(XmlId::GameStartAction, RowNamed(eActions, kStart), false))
        missing.push_back("the start at another text speed");
    const TZorObjRef outfit = keeper.GetLink(XmlId::CharacterCurrentOutfit);
    if (outfit.IsEmpty() ||
        !outfit.SetInt(XmlId::OutfitCharacterSpeed, 2 * outfit.GetInt(XmlId::OutfitCharacterSpeed), eWriteSilent))
        missing.push_back("the keeper's speed");
    // The moth's model outfit, which has no walk animation, walks at the speed an editor writes.
    const TZorObjRef wings = RowNamed(eCharacters, "Moth").GetLink(XmlId::CharacterCurrentOutfit);
    if (wings.IsEmpty() || !wings.SetInt(XmlId::OutfitCharacterSpeed, kMothSpeed, eWriteSilent))
        missing.push_back("the moth's speed");
    // An animation of the object that runs its frames once: the cutscene waits for it.
    const TZorObjRef flourish = game->CreateObject(eAnimations, owner, XmlId::ObjectAnimations);
    std::vector<TSprite> sprites;
    RowNamed(eAnimations, "Keeper walks right").GetSprites(XmlId::AnimationSprites, sprites);
    if (flourish.IsEmpty() || sprites.empty() || !flourish.SetName(TUTF8String(kFinaleAnimation)) ||
        !flourish.SetSprites(XmlId::AnimationSprites, sprites, eWriteSilent) ||
        !flourish.SetInt(XmlId::AnimationNumberOfLoops, 2, eWriteSilent) ||
        !flourish.SetInt(XmlId::AnimationPause, 120, eWriteSilent) ||
        !flourish.SetPoint(XmlId::AnimationPosition, wxPoint(700, 200), eWriteSilent))
        missing.push_back("animation");
    for (const std::string& line : AddSwitchedGlows(sprites))
        missing.push_back(line);
    const TZorObjRef visits = RowNamed(eValues, "Cellar visits");
    const TZorObjRef looks = RowNamed(eValues, "Looks at the door");
    const TZorObjRef ask = RowNamed(eTexts, "Ask");
    const TZorObjRef bye = RowNamed(eTexts, "Bye");
    const TZorObjRef moth = RowNamed(eCharacters, "Moth");
    const TZorObjRef lighthouse = RowNamed(eScenes, "Lighthouse");
    const TZorObjRef door = RowNamed(eObjects, "Cellar door");
    const TZorObjRef stairs = RowNamed(eObjects, "Stairs");
    // A second action the cutscene calls beside it: it ends the looping sound the cutscene waits
    // for, on the clock, where a sound's own end comes in the sound device's time.
    const std::vector<TFixturePart> hush = {{PAUSE, 600, {}, {}}, {STOP_SOUND, 0, {}, {}}};
    if (!AddFixtureAction(owner, kHush, hush) || !PartPath(kHush, 1, kLoopSound))
        missing.push_back("the sound's stopper");
    std::vector<TFixturePart> cutscene = {
        {CUTSCENE, 0, {}, {}},
        // The view follows the keeper, centred.
        {SET_SCROLL_CHARACTER, 0, keeper, {}},
        // The moth comes to the lighthouse and follows the keeper.
        {SET_CHARACTER_TO_POSITION, 700, moth, lighthouse, 250, 0},
        {FOLLOW_CHARACTER, 0, moth, {}, 60, 0},
        // A walk waited for by its own part.
        {SEND_CHARACTER_TO_POSITION, 900, keeper, {}, 240, 1},
        {DISPLAY_TEXT, 0, ask, keeper},
        {PAUSE, 400, {}, {}},
        {SHOW_HIDE_ANIMATION, 0, flourish, {}, 0, 1},
        {SET_VALUE, 1, visits, {}, 1},
        // The door switched by a value (its visibility the value's, 0), the cellar's key by a
        // condition.
        {IF_VALUE, 0, visits, {}, 1},
        {FADE_OBJECT_VISIBILITY, 100, door, looks, 0},
        {END_IF, 0, {}, {}},
        {SET_CONDITION, 0, RowNamed(eConditions, "Key taken"), {}},
        // The view follows the moth, set by the part, and the lighthouse gets a light map.
        {SET_SCROLL_CHARACTER, 0, moth, {}},
        {SET_LIGHT_MAP, 0, {}, {}},
        // A looping sound waited for until the called action stops it.
        {PLAY_SOUND_LOOP, 100, {}, {}, 0, 0},
        {CALL_ACTION, 0, RowNamed(eActions, kHush), {}},
        {WAIT_FOR_SOUND, 0, {}, {}},
        // A script gives the view back to the keeper.
        {EXECUTE_SCRIPT_CODE, 0, {}, {}},
        // A walk and an animation waited for by parts of their own kind.
        {SEND_CHARACTER_TO_POSITION, 420, keeper, {}, 280, 0},
        {SHOW_HIDE_ANIMATION, 0, flourish, {}, 0, 0},
        {WAIT_FOR_CHARACTER, 0, keeper, {}},
        {WAIT_FOR_ANIMATION, 0, flourish, {}},
        // The dialog, answered by the timeline's click: it does not hold the action, which goes
        // on while it is open.
        {START_DIALOG, 0, RowNamed(eDialogs, "Moth talk"), {}},
        {CUTSCENE, 1, {}, {}},
        {SET_CONDITION, 0, RowNamed(eConditions, kBeaconLit), {}},
        {SET_CONDITION, 1, RowNamed(eConditions, kBeaconLit), {}},
        {SET_VALUE, 1, looks, {}, 1},
        {PAUSE, 300, {}, {}},
        {DISPLAY_TEXT, 0, bye, keeper},
        // Down to the cellar, as wide as the lighthouse without a scrollable area.
        {CHANGE_SCENE, 0, stairs, keeper},
    };
    const std::vector<std::string> media = GrowOracleMedia(cutscene);
    missing.insert(missing.end(), media.begin(), media.end());
    if (cutscene.size() != size_t(Part::kCount) || cutscene[size_t(Part::kEnd)].code != CUTSCENE)
        missing.push_back("cutscene's end at its index");
    if (visits.IsEmpty() || looks.IsEmpty() || moth.IsEmpty() || door.IsEmpty() || stairs.IsEmpty() ||
        !AddFixtureAction(owner, kCutscene, cutscene) || !PartPath(kCutscene, kLightMapPart, sweepreach::kWidePicture) ||
        !PartPath(kCutscene, kLoopPart, kLoopSound) || !PartPath(kCutscene, Part::kMovie, OracleMovieFile()) || !PartPath(kCutscene, kLoopPart + 2, kLoopSound) ||
        !PartText(kCutscene, kScriptPart, u"game:setValue(QGameScrollCharacter, Characters.Keeper)"))
        missing.push_back("cutscene");
    for (const std::string& line : BuildEveryPartAction())
        missing.push_back(line);
    for (const std::string& line : CheckOracleMenu())
        missing.push_back(line);
    return missing;
}

bool LoopSoundPlays()
{
    TSoundInterface* sound = GetSoundInterface();
    return sound && sound->IsPlaying(wxString(kLoopSound));
}

std::vector<std::string> UnreachedOracleFeatures()
{
    std::vector<std::string> unreached;
    for (const auto& [name, seen] : Reached())
        if (!seen)
            unreached.push_back(name);
    return unreached;
}

void TOracleInput::Play(int clockMs)
{
    if (clockMs == 0) {
        for (TReach& reach : Reached())
            reach.seen = false;
        *this = TOracleInput();
    }
    Observe();
    TGameControl* control = GetGameControl();
    // The system's pointer stands wherever the play before left it: the timeline puts it in its
    // place first.
    if (Due(clockMs, 0))
        MovePointer(kPointerX, kAwayY);
    // The inventory bar shows while the pointer is at the view's top.
    if (Due(clockMs, kInventoryMs))
        MovePointer(kPointerX, kInventoryY);
    if (Due(clockMs, kInventoryAwayMs))
        MovePointer(kPointerX, kAwayY);
    if (const std::optional<wxPoint> moved = PlayMenuInput(m_lastClock, clockMs, {kPointerX, kAwayY}))
        m_pointer = *moved;
    if (Due(clockMs, kCutsceneMs))
        AddAction(RowNamed(eActions, kCutscene));
    PlayMediaInput(m_lastClock, clockMs, m_pointer);
    PlayEveryPart(clockMs);
    // The dialog's going-back line clicked once the dialog has been open a while: pressed, and
    // released at the next frame, where it was pressed. Not a dialog a cutscene opens, which the
    // cutscene closes again: a skip runs the cutscene's parts to its end at once, so a click the
    // timeline gave within the cutscene would reach only the play that watched it.
    const bool inCutscene = !control->GetGame()->GetMainObject().GetLink(XmlId::GameCutsceneAction).IsEmpty();
    if (m_pressed) {
        TWindowPlay::PushLeftButtonInGame(m_line.x, m_line.y, false);
        m_pressed = false;
    } else if (!control->IsDialogOpen() || inCutscene) {
        m_dialogSince = -1;
    } else if (m_dialogSince < 0) {
        m_dialogSince = clockMs;
    } else if (m_dialogSince != kAnswered && clockMs - m_dialogSince >= kDialogMs) {
        if (const std::optional<wxPoint> line = BackLine()) {
            m_line = *line;
            MovePointer(m_line.x, m_line.y);
            TWindowPlay::PushLeftButtonInGame(m_line.x, m_line.y, true);
            m_pressed = true;
            m_dialogSince = kAnswered;
        }
    }
    m_lastClock = clockMs;
}

void TOracleInput::Resume() const
{
    TWindowPlay::PushPointerMoveInGame(m_pointer.x, m_pointer.y);
}

void TOracleInput::MovePointer(int x, int y)
{
    m_pointer = wxPoint(x, y);
    TWindowPlay::PushPointerMoveInGame(x, y);
}

} // namespace oraclegame
