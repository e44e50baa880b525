// The numbers sweep's reader of the mouse: the pointer over an interface button, a scene object,
// a character and the bare floor, each kind of click the frame loop tells apart (left, double,
// held, right, middle, Ctrl), the pointer in the scene's scroll margins, and the action text drawn
// at the cursor, in the game's rectangle and inside an interface.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>

#include "baselib/geometry.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/main/frameLoop.h"
#include "qjplayer/runtime/actionText.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/windowplay.h"
#include "sweepreach.h"

#include <lua.hpp>

namespace
{

using sweepreach::RowNamed;

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 360;
/// The game's action-text modes: at the cursor, centred in GameActionTextRect.
constexpr int kTextAtCursor = 1;
constexpr int kTextInRect = 2;
/// The longest press the frames hold for a long click: a hold time beyond it (a swept value) is
/// one no player waits out.
constexpr int kLongestHold = 2000;
/// A point of the first scene's floor away from its objects and from the characters' walks.
const wxPoint kFloor(620, 285);

/// The mouse codes the game control acts on (left, double, held, holding, right, middle) and the
/// Lua function the check registers for them.
constexpr int kClickCodes[] = {2, 4, 5, 6, 9, 11};
constexpr const char* kCodeHandler = "sweepInputCode";

/// What the frames met, for the check.
struct TInputSeen {
    TZorObjRef overObject, overCharacter, overFloor, overCommand;
    bool floorClear = false;
    wxPoint floorDestination, destination;
    float scrollBefore = 0, scrollAfterNear = 0, scrollAfterFar = 0;
    wxString objectText;
};

int ClampToWindow(int64_t value, int size)
{
    return static_cast<int>(std::clamp<int64_t>(value, 0, size - 1));
}

/// The window pixel of a point of the current scene.
wxPoint SceneToWindow(const wxPoint& point)
{
    const TPaintControl* scene = GetGameControl()->GetCurrentScene();
    const wxPoint scroll = scene ? scene->GetScrollPosition() : wxPoint();
    const wxPoint origin = scene ? scene->GetOrigin() : wxPoint();
    return {ClampToWindow(int64_t{point.x} - scroll.x + origin.x, kWindowWidth),
            ClampToWindow(int64_t{point.y} - scroll.y + origin.y, kWindowHeight)};
}

/// The shown interface with the action text of its own, and its origin on the window.
TGInterface* TextInterface()
{
    for (TGInterface* interface : GetGameControl()->GetActiveInterfaces())
        if (interface->GetBool(XmlId::InterfaceDrawActionText))
            return interface;
    return nullptr;
}

/// The window pixel at the middle of a button of the interface (its polygon's bounds).
wxPoint ButtonOnWindow(const char* name)
{
    const TGInterface* interface = TextInterface();
    std::vector<wxPoint> polygon;
    RowNamed(eButtons, name).GetPoints(XmlId::ButtonPolygon, polygon);
    if (!interface || polygon.empty())
        return {kWindowWidth / 2, kWindowHeight - 1};
    int64_t left = polygon.front().x, right = left, top = polygon.front().y, bottom = top;
    for (const wxPoint& point : polygon) {
        left = std::min<int64_t>(left, point.x);
        right = std::max<int64_t>(right, point.x);
        top = std::min<int64_t>(top, point.y);
        bottom = std::max<int64_t>(bottom, point.y);
    }
    const wxPoint origin = interface->GetOrigin();
    return {ClampToWindow(origin.x + (left + right) / 2, kWindowWidth),
            ClampToWindow(origin.y + (top + bottom) / 2, kWindowHeight)};
}

/// The window pixel at the middle of the moth as drawn now (it walks between the frames).
wxPoint CharacterOnWindow()
{
    const TZorObjRef moth = RowNamed(eCharacters, "Moth");
    for (TGCharacter* character : GetGameControl()->GetCharacters())
        if (TZorObjRef(*character) == moth) {
            wxRect rect;
            character->GetBoundingRect(rect);
            return SceneToWindow({ClampToInt(int64_t{rect.x} + rect.width / 2),
                                  ClampToInt(int64_t{rect.y} + rect.height / 2)});
        }
    return SceneToWindow(kFloor);
}

/// The door of the first scene: the middle of its polygon as the sample draws it.
wxPoint ObjectOnWindow()
{
    return SceneToWindow({470, 183});
}

TZorObjRef CurrentObject()
{
    return GetGameControl()->GetActionText().GetCurrentObjectData();
}

void PushButton(Uint8 button, bool pressed)
{
    SDL_Event event{};
    event.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
}

/// A press and its release in one frame: the game control gets the release's code.
void PushClick(Uint8 button)
{
    PushButton(button, true);
    PushButton(button, false);
}

/// The pointer over the standard command's button, clicked: the command again should a click
/// have chosen another; past the double-click time of the last frames' clicks.
void ClickCommand(TWindowPlay& play, TInputSeen* seen, bool click = true)
{
    const wxPoint command = ButtonOnWindow("Walk");
    TWindowPlay::PushPointerMove(command.x, command.y);
    if (click)
        PushClick(SDL_BUTTON_LEFT);
    play.Run(1, click ? kDoubleClickMs : 20);
    if (seen)
        seen->overCommand = CurrentObject();
}

/// The pointer over the door, clicked (a double click after ClickCommand), with the action text
/// in the game's rectangle unless the mode is a swept value.
void ClickObject(TWindowPlay& play, TInputSeen* seen, bool click = true)
{
    const TZorObjRef game = GetGameControl()->GetGame()->GetMainObject();
    const bool inRect = game.GetInt(XmlId::GameDrawActionText) == kTextAtCursor;
    if (inRect)
        game.SetInt(XmlId::GameDrawActionText, kTextInRect, eWriteSilent);
    const wxPoint object = ObjectOnWindow();
    TWindowPlay::PushPointerMove(object.x, object.y);
    if (click)
        PushClick(SDL_BUTTON_LEFT);
    play.Run(1);
    if (inRect)
        game.SetInt(XmlId::GameDrawActionText, kTextAtCursor, eWriteSilent);
    if (seen) {
        seen->overObject = CurrentObject();
        seen->objectText = GetGameControl()->GetActionText().GetText();
    }
}

/// The pointer over the moth, clicked with the right button.
void ClickCharacter(TWindowPlay& play, TInputSeen* seen, bool click = true)
{
    const wxPoint character = CharacterOnWindow();
    TWindowPlay::PushPointerMove(character.x, character.y);
    if (click)
        PushClick(SDL_BUTTON_RIGHT);
    play.Run(1);
    if (seen)
        seen->overCharacter = CurrentObject();
}

/// The pointer in the window's top left and bottom right corners, each in two scroll margins.
void VisitCorners(TWindowPlay& play, TInputSeen* seen)
{
    TGameControl* control = GetGameControl();
    const TPaintControl* scene = control->GetCurrentScene();
    if (seen && scene)
        seen->scrollBefore = scene->GetScrollX();
    TWindowPlay::PushPointerMove(0, 0);
    play.Run(1);
    if (seen && (scene = control->GetCurrentScene()))
        seen->scrollAfterNear = scene->GetScrollX();
    TWindowPlay::PushPointerMove(kWindowWidth - 1, kWindowHeight - 1);
    play.Run(1);
    if (seen && (scene = control->GetCurrentScene()))
        seen->scrollAfterFar = scene->GetScrollX();
}

/// The game's int fields that the mouse's reactions, the edge scrolling and the action text read
/// (the hold time through the frame loop), besides the window size and the action text's
/// rectangle; the other game fields' values need no mouse.
constexpr int kGameInputInts[] = {
    XmlId::GameScrollSpeed,          XmlId::GameHoldTime,
    XmlId::GameDrawActionText,       XmlId::GameDisableInteractionDuringAnim,
    XmlId::GameShaderExclude,        XmlId::GameCursorHorizontalScrollDistance,
    XmlId::GameLeftHoldBehaviour,    XmlId::GameCursorVerticalScrollDistance,
    XmlId::GameMiddleClickBehaviour, XmlId::GameRightClickBehaviour,
};

/// Those fields' values as text.
std::string GameInputValues()
{
    const TZorObjRef game = GetGameControl()->GetGame()->GetMainObject();
    const wxPoint size = game.GetPoint(XmlId::GameWindowResolution);
    const wxRect rect = game.GetRect(XmlId::GameActionTextRect);
    std::string values = std::to_string(size.x) + "," + std::to_string(size.y) + "," +
                         std::to_string(rect.x) + "," + std::to_string(rect.y) + "," +
                         std::to_string(rect.width) + "," + std::to_string(rect.height);
    for (int field : kGameInputInts)
        values += "," + std::to_string(game.GetInt(field));
    return values;
}

/// The base game's values of those fields, taken by the check.
std::string& BaseGameInputValues()
{
    static std::string values;
    return values;
}

/// Every place and click: the command, the door and the moth clicked, the corners, then on the
/// bare floor a middle click while the left button goes down and is held past the hold time, and
/// a Ctrl click. Each click on the floor walks the current character when its behaviour says so.
/// The speech ends first: the action text is drawn only while no one speaks.
void PlayGameInput(TWindowPlay& play, TInputSeen* seen)
{
    TGameControl* control = GetGameControl();
    // An open dialog takes the mouse.
    control->EndDialog();
    control->DeleteCurrentText();
    ClickCommand(play, seen);
    ClickObject(play, seen);
    ClickCharacter(play, seen);
    VisitCorners(play, seen);
    const wxPoint floor = SceneToWindow(kFloor);
    TWindowPlay::PushPointerMove(floor.x, floor.y);
    PushButton(SDL_BUTTON_LEFT, true);
    PushClick(SDL_BUTTON_MIDDLE);
    play.Run(1);
    if (seen) {
        seen->overFloor = CurrentObject();
        const TPaintControl* scene = control->GetCurrentScene();
        seen->floorDestination = scene ? scene->ScreenToScene(floor) : wxPoint();
        seen->destination = control->GetCurrentCharacterRow().GetPoint(XmlId::CharacterDestination);
    }
    play.Run(1, std::clamp(GetMouseHoldTime(), 1, kLongestHold));
    PushButton(SDL_BUTTON_LEFT, false);
    play.Run(1);
    SDL_SetModState(KMOD_LCTRL);
    PushClick(SDL_BUTTON_LEFT);
    play.Run(1);
    SDL_SetModState(KMOD_NONE);
}

/// After a game value: played only when one of the fields the mouse reads holds a value other
/// than the base game's.
void PlayGameInputFrames(TWindowPlay& play)
{
    if (GameInputValues() != BaseGameInputValues())
        PlayGameInput(play, nullptr);
}

// After the values of the other tables: the pointer at the one place whose hit test or scrolling
// reads them, without a click, whose reactions the game's cells play (an open dialog takes the
// mouse).
void ClickCommandFrames(TWindowPlay& play)
{
    GetGameControl()->EndDialog();
    ClickCommand(play, nullptr, false);
}

void ClickObjectFrames(TWindowPlay& play)
{
    GetGameControl()->EndDialog();
    ClickObject(play, nullptr, false);
}

void ClickCharacterFrames(TWindowPlay& play)
{
    GetGameControl()->EndDialog();
    ClickCharacter(play, nullptr, false);
}

void VisitCornersFrames(TWindowPlay& play)
{
    GetGameControl()->EndDialog();
    VisitCorners(play, nullptr);
}

std::vector<std::string> NothingToSetUp()
{
    return {};
}

/// The game reader's check covers the places the others play.
std::vector<std::string> CheckedByTheGameReader(TWindowPlay&)
{
    return {};
}

/// The base game's values for what the frames play: the clicks' behaviours walk, the action text
/// has a rectangle of its own and the interface one, the first scene scrolls at its edges and the
/// standard command reaches characters.
std::vector<std::string> SetUpInput()
{
    std::vector<std::string> missing;
    const TZorObjRef game = GetGameControl()->GetGame()->GetMainObject();
    for (int field :
         {XmlId::GameLeftHoldBehaviour, XmlId::GameMiddleClickBehaviour, XmlId::GameRightClickBehaviour})
        if (!game.SetInt(field, 1, eWriteSilent))
            missing.push_back("click behaviours");
    if (!game.SetInt(XmlId::GameDrawActionText, kTextAtCursor, eWriteSilent) ||
        !game.SetRect(XmlId::GameActionTextRect, wxRect(170, 270, 300, 20), eWriteSilent))
        missing.push_back("action text rectangle");
    const TZorObjRef interface = RowNamed(eInterfaces, "Inventory");
    if (!interface.SetBool(XmlId::InterfaceDrawActionText, true, eWriteSilent) ||
        !interface.SetRect(XmlId::InterfaceActionTextRect, wxRect(280, 4, 120, 16), eWriteSilent) ||
        !interface.AddLink(XmlId::InterfaceActionTextFont, RowNamed(eFonts, "Letters"), false))
        missing.push_back("interface action text");
    if (!RowNamed(eScenes, "Lighthouse").SetBool(XmlId::SceneScrollOnEdges, true, eWriteSilent) ||
        !game.SetInt(XmlId::GameScrollSpeed, 300, eWriteSilent))
        missing.push_back("scrolling at the edges");
    // The door scrolls with the scene, so that it is where the scene draws it.
    const TZorObjRef door = RowNamed(eObjects, "Cellar door");
    if (!door.SetInt(XmlId::ObjectScrollFactorX, 100, eWriteSilent) ||
        !door.SetInt(XmlId::ObjectScrollFactorY, 100, eWriteSilent))
        missing.push_back("door scrolling with the scene");
    // The moth can be pointed at with the standard command (objects and characters).
    if (!RowNamed(eButtons, "Walk").SetInt(XmlId::ButtonUse, 0, eWriteSilent))
        missing.push_back("command for characters");
    return missing;
}

/// The frames with the base game's values: each place pointed at is hit, each click code reaches
/// the game control, the held click walks, the margins scroll.
std::vector<std::string> CheckInput(TWindowPlay& play)
{
    TGameControl* control = GetGameControl();
    std::vector<std::string> unreached;
    lua_State* L = GetLuaState();
    const std::string recorder = std::string("sweepInputSeen = {}\nfunction ") + kCodeHandler +
                                 "(code) sweepInputSeen[code] = true end";
    if (luaL_dostring(L, recorder.c_str()) != 0)
        return {"code recorder"};
    control->AddMouseEventHandler(FromUTF8(kCodeHandler), {std::begin(kClickCodes), std::end(kClickCodes)});
    BaseGameInputValues() = GameInputValues();
    TInputSeen seen;
    PlayGameInput(play, &seen);
    control->RemoveMouseEventHandler(FromUTF8(kCodeHandler));
    for (int code : kClickCodes) {
        lua_getglobal(L, "sweepInputSeen");
        lua_rawgeti(L, -1, code);
        if (!lua_toboolean(L, -1))
            unreached.push_back("no mouse code " + std::to_string(code));
        lua_pop(L, 2);
    }
    if (seen.overObject != RowNamed(eObjects, "Cellar door"))
        unreached.push_back("not over the object");
    if (seen.objectText.empty())
        unreached.push_back("no action text");
    if (seen.overCharacter != RowNamed(eCharacters, "Moth"))
        unreached.push_back("not over the character");
    if (!seen.overFloor.IsEmpty())
        unreached.push_back("floor not bare");
    if (seen.overCommand != RowNamed(eButtons, "Walk"))
        unreached.push_back("not over the command");
    if (seen.destination != seen.floorDestination)
        unreached.push_back("the click on the floor did not walk");
    if (!(seen.scrollAfterNear < seen.scrollBefore) || !(seen.scrollAfterFar > seen.scrollAfterNear))
        unreached.push_back("no scrolling at the edges");
    const TGInterface* interface = TextInterface();
    if (!interface || !interface->IsVisible())
        unreached.push_back("no interface with an action text");
    if (control->IsDialogOpen() || control->IsCurrentTextActive())
        unreached.push_back("action text held back");
    return unreached;
}

} // namespace

TSweepReader InputReader()
{
    return {"mouse input", {eGame}, SetUpInput, PlayGameInputFrames, CheckInput};
}

TSweepReader CommandPointerReader()
{
    return {"pointer on a command",
            {eInterfaces, eButtons},
            NothingToSetUp,
            ClickCommandFrames,
            CheckedByTheGameReader};
}

TSweepReader ObjectPointerReader()
{
    // Over an object the cursor shows its active animation.
    return {"pointer on an object",
            {eObjects, eCursors},
            NothingToSetUp,
            ClickObjectFrames,
            CheckedByTheGameReader};
}

TSweepReader CharacterPointerReader()
{
    return {"pointer on a character",
            {eCharacters},
            NothingToSetUp,
            ClickCharacterFrames,
            CheckedByTheGameReader};
}

TSweepReader EdgeScrollReader()
{
    return {"pointer in the scroll margins",
            {eScenes},
            NothingToSetUp,
            VisitCornersFrames,
            CheckedByTheGameReader};
}
