// The numbers sweep's reader of the mouse: the pointer over an interface button, a scene object,
// a character and the bare floor, each kind of click the frame loop tells apart (left, double,
// held, right, middle, Ctrl), the pointer in the scene's scroll margins, and the action text drawn
// at the cursor, in the game's rectangle and inside an interface; the current character sent
// to an object by a middle click, a script or a skipped cutscene's walk; and the inventory: its
// items paged by its scroll buttons, an item clicked with a command, an animated button, and
// interfaces placed at the right edge, absolutely and at the mouse.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <SDL.h>

#include "baselib/geometry.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/main/frameLoop.h"
#include "qjplayer/main/initPlayer.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/actionText.h"
#include "qjplayer/runtime/buttonGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/spinefixtures.h"
#include "support/windowplay.h"
#include "sweepreach.h"

#include <lua.hpp>

namespace
{

using sweepreach::AddFixtureAction;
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

/// The window pixel at the middle of a button (its polygon's bounds) of the shown interface that
/// holds it.
wxPoint ButtonOnWindow(const char* name)
{
    const TZorObjRef button = RowNamed(eButtons, name);
    const TGInterface* interface = GetGameControl()->FindShownInterface(button.GetParent());
    std::vector<wxPoint> polygon;
    button.GetPoints(XmlId::ButtonPolygon, polygon);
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

/// The other readers' dialog and speech end: an open dialog takes the mouse, and while someone
/// speaks the cursor is hidden, a click only skips the text and the action text is not drawn.
void FreeTheMouse()
{
    TGameControl* control = GetGameControl();
    control->EndDialog();
    control->DeleteCurrentText();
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

/// The parts of the game's input frames.
enum : unsigned {
    kPartCommand = 1,
    kPartText = 2,
    kPartEdges = 4,
    kPartClicks = 8,
    kAllParts = 15,
};

/// A game field that the mouse's reactions, the edge scrolling or the action text read (the hold
/// time through the frame loop), and the parts of the frames that play its readers; the other
/// game fields' values need no mouse.
struct TGameInputField {
    int id;
    int type;
    unsigned parts;
};
constexpr TGameInputField kGameInputFields[] = {
    {XmlId::GameWindowResolution, eValuePoint, kAllParts},
    {XmlId::GameShaderExclude, eValueInt, kPartCommand},
    {XmlId::GameDrawActionText, eValueInt, kPartText},
    {XmlId::GameActionTextRect, eValueRect, kPartText},
    {XmlId::GameScrollSpeed, eValueInt, kPartEdges},
    {XmlId::GameCursorHorizontalScrollDistance, eValueInt, kPartEdges},
    {XmlId::GameCursorVerticalScrollDistance, eValueInt, kPartEdges},
    {XmlId::GameHoldTime, eValueInt, kPartClicks},
    {XmlId::GameDisableInteractionDuringAnim, eValueInt, kPartClicks},
    {XmlId::GameLeftHoldBehaviour, eValueInt, kPartClicks},
    {XmlId::GameMiddleClickBehaviour, eValueInt, kPartClicks},
    {XmlId::GameRightClickBehaviour, eValueInt, kPartClicks},
};

/// Each of those fields' values as text.
std::vector<std::string> GameInputValues()
{
    const TZorObjRef game = GetGameControl()->GetGame()->GetMainObject();
    std::vector<std::string> values;
    for (const TGameInputField& field : kGameInputFields) {
        if (field.type == eValuePoint) {
            const wxPoint point = game.GetPoint(field.id);
            values.push_back(std::to_string(point.x) + "," + std::to_string(point.y));
        } else if (field.type == eValueRect) {
            const wxRect rect = game.GetRect(field.id);
            values.push_back(std::to_string(rect.x) + "," + std::to_string(rect.y) + "," +
                             std::to_string(rect.width) + "," + std::to_string(rect.height));
        } else {
            values.push_back(std::to_string(game.GetInt(field.id)));
        }
    }
    return values;
}

/// The base game's values of those fields, taken by the check.
std::vector<std::string>& BaseGameInputValues()
{
    static std::vector<std::string> values;
    return values;
}

/// The parts whose readers' fields hold values other than the base game's.
unsigned ChangedParts()
{
    const std::vector<std::string> values = GameInputValues();
    const std::vector<std::string>& base = BaseGameInputValues();
    unsigned parts = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if (i >= base.size() || values[i] != base[i])
            parts |= kGameInputFields[i].parts;
    return parts;
}

/// The parts of the input frames: the command clicked; the door clicked with the action text in
/// the game's rectangle;
/// the corners; the moth clicked with the right button, then on the bare floor a middle click
/// while the left button goes down and is held past the hold time, and a Ctrl click. Each click
/// on the floor walks the current character when its behaviour says so.
void PlayGameInput(TWindowPlay& play, TInputSeen* seen, unsigned parts)
{
    TGameControl* control = GetGameControl();
    FreeTheMouse();
    if (parts & kPartCommand)
        ClickCommand(play, seen);
    if (parts & kPartText)
        ClickObject(play, seen);
    if (parts & kPartEdges)
        VisitCorners(play, seen);
    if (!(parts & kPartClicks))
        return;
    ClickCharacter(play, seen);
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

/// After a game value: the parts whose readers' fields hold a value other than the base game's.
void PlayGameInputFrames(TWindowPlay& play)
{
    if (const unsigned parts = ChangedParts())
        PlayGameInput(play, nullptr, parts);
}

/// A field of a row of the sample game that a hit test or the edge scrolling reads.
struct TWatchedField {
    int table;
    const char* row;
    int field;
    int type;
};
using TWatchedFields = std::vector<TWatchedField>;
/// A point that walks change: only whether it lies beyond any of the sample's scenes counts.
constexpr int kValueFarPoint = -1;
constexpr int kFar = 100000;

/// The fields each of the other tables' pointer frames play the readers of: a value of another
/// field of those tables needs no pointer (the other readers' frames read it).
const TWatchedFields& CommandFields()
{
    static const TWatchedFields fields{
        {eInterfaces, "Inventory", XmlId::InterfaceBorder, eValuePointList},
        {eInterfaces, "Inventory", XmlId::InterfaceOffset, eValuePoint},
        {eInterfaces, "Inventory", XmlId::InterfaceSize, eValueInt},
        {eInterfaces, "Inventory", XmlId::InterfaceDisplacement, eValueInt},
        {eInterfaces, "Inventory", XmlId::InterfaceMatrixId, eValueInt},
        {eInterfaces, "Inventory", XmlId::InterfaceItemsScrollPosition, eValueInt},
        {eButtons, "Walk", XmlId::ButtonPolygon, eValuePointList},
        {eButtons, "Walk", XmlId::ButtonType, eValueInt},
        {eButtons, "Walk", XmlId::ButtonUse, eValueInt},
    };
    return fields;
}

const TWatchedFields& ObjectFields()
{
    static const TWatchedFields fields{
        {eObjects, "Cellar door", XmlId::ObjectPolygon, eValuePointList},
        {eObjects, "Cellar door", XmlId::ObjectPosition, eValuePoint},
        {eObjects, "Cellar door", XmlId::ObjectOffset, eValuePoint},
        {eObjects, "Cellar door", XmlId::ObjectCenter, eValueInt},
        {eObjects, "Cellar door", XmlId::ObjectMatrixId, eValueInt},
        {eObjects, "Cellar door", XmlId::ObjectScrollFactorX, eValueInt},
        {eObjects, "Cellar door", XmlId::ObjectScrollFactorY, eValueInt},
        {eCursors, "Pointer", XmlId::CursorHotspot, eValuePoint},
    };
    return fields;
}

const TWatchedFields& CharacterFields()
{
    static const TWatchedFields fields{
        {eCharacters, "Moth", XmlId::CharacterPosition, kValueFarPoint},
        {eCharacters, "Moth", XmlId::CharacterSize, eValueFloat},
        {eCharacters, "Moth", XmlId::CharacterMatrixId, eValueInt},
    };
    return fields;
}

const TWatchedFields& SceneFields()
{
    static const TWatchedFields fields{
        {eScenes, "Lighthouse", XmlId::SceneScrollableArea, eValueRect},
    };
    return fields;
}

/// The fields' values as text.
std::string WatchedValues(const TWatchedFields& fields)
{
    std::string values;
    for (const TWatchedField& watched : fields) {
        const TZorObjRef row = RowNamed(watched.table, watched.row);
        std::vector<wxPoint> points;
        if (watched.type == eValuePoint)
            points.push_back(row.GetPoint(watched.field));
        else if (watched.type == eValuePointList)
            row.GetPoints(watched.field, points);
        if (watched.type == eValueRect) {
            const wxRect rect = row.GetRect(watched.field);
            points = {{rect.x, rect.y}, {rect.width, rect.height}};
        }
        if (watched.type == kValueFarPoint) {
            const wxPoint point = row.GetPoint(watched.field);
            values += std::abs(int64_t{point.x}) > kFar || std::abs(int64_t{point.y}) > kFar ? "far" : "";
        }
        if (watched.type == eValueInt)
            values += std::to_string(row.GetInt(watched.field));
        if (watched.type == eValueFloat)
            values += std::to_string(row.GetFloat(watched.field));
        for (const wxPoint& point : points)
            values += std::to_string(point.x) + "," + std::to_string(point.y) + ",";
        values += ";";
    }
    return values;
}

/// The base game's values of each list of watched fields, taken by the check.
std::string& BaseValues(const TWatchedFields& fields)
{
    static std::vector<std::pair<const TWatchedFields*, std::string>> values;
    for (auto& [list, text] : values)
        if (list == &fields)
            return text;
    values.emplace_back(&fields, std::string());
    return values.back().second;
}

void TakeBaseValues()
{
    for (const TWatchedFields* fields :
         {&CommandFields(), &ObjectFields(), &CharacterFields(), &SceneFields()})
        BaseValues(*fields) = WatchedValues(*fields);
}

/// True when a watched field holds a value other than the base game's.
bool Changed(const TWatchedFields& fields)
{
    return WatchedValues(fields) != BaseValues(fields);
}

// After the values of the other tables: the pointer at the one place whose hit test or scrolling
// reads them, without a click, whose reactions the game's cells play; only when a watched field
// holds a swept value.
void ClickCommandFrames(TWindowPlay& play)
{
    if (!Changed(CommandFields()))
        return;
    FreeTheMouse();
    ClickCommand(play, nullptr, false);
}

void ClickObjectFrames(TWindowPlay& play)
{
    if (!Changed(ObjectFields()))
        return;
    FreeTheMouse();
    ClickObject(play, nullptr, false);
}

void ClickCharacterFrames(TWindowPlay& play)
{
    if (!Changed(CharacterFields()))
        return;
    FreeTheMouse();
    ClickCharacter(play, nullptr, false);
}

void VisitCornersFrames(TWindowPlay& play)
{
    if (!Changed(SceneFields()))
        return;
    FreeTheMouse();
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
    TakeBaseValues();
    TInputSeen seen;
    PlayGameInput(play, &seen, kAllParts);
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
        unreached.push_back("no scrolling at the edges (from " + std::to_string(seen.scrollBefore) + " to " +
                            std::to_string(seen.scrollAfterNear) + " and " + std::to_string(seen.scrollAfterFar) +
                            ")");
    const TGInterface* interface = TextInterface();
    if (!interface || !interface->IsVisible())
        unreached.push_back("no interface with an action text");
    if (control->IsDialogOpen() || control->IsCurrentTextActive())
        unreached.push_back("action text held back");
    return unreached;
}

// --- A character walks to an object ------------------------------------------------------------

/// The door's direction in the base game: a character that walked to the door from its right
/// faces left until it turns to the door.
constexpr int kDoorDirection = 90;
/// A cutscene that pauses at once, for its skip, which finishes every walk.
constexpr const char* kWalkCutscene = "Sweep walk skip";
/// A frame long enough for the walk animation's next picture, with which the character steps.
constexpr int kStepFrameMs = 200;
/// The first scene, whose first object is the door, and the scene a script sends the character to.
constexpr const char* kFirstScene = "Lighthouse";
constexpr const char* kOtherScene = "Cellar";
/// The current character's outfit of skeleton animations, a walk and a talk: only over a
/// skeleton's walk does a talk lie as a layer.
constexpr const char* kSkeletonOutfit = "Sweep skeleton";
constexpr const char* kSkeletonFile = "sweep-skeleton.json";

TZorObjRef Door()
{
    return RowNamed(eObjects, "Cellar door");
}

/// Where a character sent to the object walks to.
wxPoint WalkDestination(const TZorObjRef& object)
{
    const wxPoint position = object.GetPoint(XmlId::ObjectPosition);
    const wxPoint offset = object.GetPoint(XmlId::ObjectOffset);
    return {ClampToInt(int64_t{position.x} + offset.x), ClampToInt(int64_t{position.y} + offset.y)};
}

/// The current character placed a step right of the door's walk destination, as a script places it.
void PlaceBesideTheDoor(const TZorObjRef& character)
{
    const wxPoint destination = WalkDestination(Door());
    character.SetPoint(XmlId::CharacterPosition, {ClampToInt(int64_t{destination.x} + 2), destination.y},
                       eWriteAlways);
}

/// What the walk frames met, for the check.
struct TWalkSeen {
    int arrivedDirection = -1, skippedDirection = -1, startDirection = -1;
    wxPoint arrivedAt, skippedAt, linkedAt, startAt;
    TZorObjRef clickedTo, linkedScene, startScene;
    bool destinationLeft = true;
    size_t talkLayers = 0;
};

/// The parts of the walk frames.
enum : unsigned {
    kWalkClick = 1,
    kWalkArrive = 2,
    kWalkSkip = 4,
    kWalkScenes = 8,
    kWalkTalk = 16,
    kAllWalkParts = 31,
};

/// From beside the door: a middle click on it, whose behaviour sends the current character there;
/// a script's write sends it there, it arrives in the frame and turns to the door's direction;
/// sent there again, a cutscene's skip finishes the walk at once. A script writes the character's
/// scene (the cellar), which puts it at that scene's first object facing as it did; the start
/// scene is set as the player's option sets it, which puts it back at the first object placed,
/// facing away from it. Last, in its skeleton outfit, the character walks and speaks on its way:
/// the talk lies over the walk.
void PlayWalk(TWindowPlay& play, TWalkSeen* seen, unsigned parts)
{
    TGameControl* control = GetGameControl();
    TGCharacter* character = control->GetCurrentCharacter();
    if (!character)
        return;
    const TZorObjRef row = *character;
    const TZorObjRef door = Door();
    FreeTheMouse();
    if (parts & kWalkClick) {
        PlaceBesideTheDoor(row);
        const wxPoint object = ObjectOnWindow();
        TWindowPlay::PushPointerMove(object.x, object.y);
        PushClick(SDL_BUTTON_MIDDLE);
        play.Run(1);
        if (seen)
            seen->clickedTo = row.GetLink(XmlId::CharacterDestinationObject);
    }
    if (parts & kWalkArrive) {
        // Sent by a script's write: a value may have left the door where no pointer hits it.
        PlaceBesideTheDoor(row);
        row.AddLink(XmlId::CharacterDestinationObject, door, true);
        // The walk's animation shows its next picture in the frame, with which it steps.
        play.Run(1, kStepFrameMs);
        if (seen) {
            seen->arrivedDirection = row.GetInt(XmlId::CharacterDirection);
            seen->arrivedAt = row.GetPoint(XmlId::CharacterPosition);
            seen->destinationLeft = !row.GetLink(XmlId::CharacterDestinationObject).IsEmpty();
        }
    }
    if (parts & kWalkSkip) {
        PlaceBesideTheDoor(row);
        row.AddLink(XmlId::CharacterDestinationObject, door, true);
        AddAction(RowNamed(eActions, kWalkCutscene));
        RunActions(false);
        SkipCutscene();
        if (seen) {
            seen->skippedDirection = row.GetInt(XmlId::CharacterDirection);
            seen->skippedAt = row.GetPoint(XmlId::CharacterPosition);
        }
    }
    if (parts & kWalkScenes) {
        // A script moves the character to the cellar, at its first object; the start scene brings
        // it back to the door. The start waits for the running actions to end, and at the
        // player's start none of the sweep's runs.
        row.AddLink(XmlId::CharacterScene, RowNamed(eScenes, kOtherScene), true);
        if (seen) {
            seen->linkedScene = control->GetCurrentSceneRow();
            seen->linkedAt = row.GetPoint(XmlId::CharacterPosition);
        }
        StopAllActions();
        ChangeToStartScene(*control, FromUTF8(kFirstScene));
        if (seen) {
            seen->startScene = control->GetCurrentSceneRow();
            seen->startAt = row.GetPoint(XmlId::CharacterPosition);
            seen->startDirection = row.GetInt(XmlId::CharacterDirection);
        }
    }
    if (parts & kWalkTalk) {
        // In the skeleton outfit, walking, then speaking; back in its own outfit.
        const TZorObjRef outfit = row.GetLink(XmlId::CharacterCurrentOutfit);
        row.AddLink(XmlId::CharacterCurrentOutfit, RowNamed(eOutfits, kSkeletonOutfit), true);
        if (TGCharacter* now = control->FindCharacter(row)) {
            now->WalkTo(kFloor, false, false, false);
            if (!now->IsBusy())
                now->WalkTo(kFloor, false, false, true);
            control->DeleteCurrentText();
            control->StartText(RowNamed(eTexts, "Ask"), now);
            if (seen)
                seen->talkLayers = now->GetAnimationKinds().size();
        }
        row.AddLink(XmlId::CharacterCurrentOutfit, outfit, true);
    }
}

/// The base game's values that the parts' sites read: the middle click's behaviour, the door's
/// direction, place and offset. A part plays after a value other than these, or after a direction
/// or size of the current character that no walk gives (walks change both).
struct TWalkValues {
    int middleClick = 0, doorDirection = 0;
    wxPoint doorPosition, doorOffset;
};

TWalkValues WalkValues()
{
    const TZorObjRef door = Door();
    return {GetGameControl()->GetGame()->GetMainObject().GetInt(XmlId::GameMiddleClickBehaviour),
            door.GetInt(XmlId::ObjectDirection), door.GetPoint(XmlId::ObjectPosition),
            door.GetPoint(XmlId::ObjectOffset)};
}

TWalkValues& BaseWalkValues()
{
    static TWalkValues values;
    return values;
}

unsigned ChangedWalkParts()
{
    const TWalkValues values = WalkValues();
    const TWalkValues& base = BaseWalkValues();
    unsigned parts = 0;
    if (values.middleClick != base.middleClick)
        parts |= kWalkClick;
    if (values.doorDirection != base.doorDirection)
        parts |= kWalkArrive | kWalkSkip;
    if (values.doorPosition != base.doorPosition)
        parts |= kWalkScenes;
    // A character sent to the door walks to its place moved by its offset.
    if (values.doorPosition != base.doorPosition || values.doorOffset != base.doorOffset)
        parts |= kWalkArrive;
    if (const TGCharacter* character = GetGameControl()->GetCurrentCharacter()) {
        const int direction = character->GetInt(XmlId::CharacterDirection);
        if (direction < 0 || direction >= 360)
            parts |= kWalkScenes;
        const float size = character->GetFloat(XmlId::CharacterSize);
        if (!(size > 0.0f && size <= 1000.0f))
            parts |= kWalkTalk;
    }
    return parts;
}

void PlayWalkFrames(TWindowPlay& play)
{
    if (const unsigned parts = ChangedWalkParts())
        PlayWalk(play, nullptr, parts);
}

/// A skeleton animation of the outfit in the list field.
bool AddSkeletonAnimation(const TZorObjRef& outfit, int field, const char16_t* name)
{
    const TZorObjRef animation = GetGameControl()->GetGame()->CreateObject(eAnimations, outfit, field);
    return !animation.IsEmpty() && animation.SetInt(XmlId::AnimationDirection, 270, eWriteSilent) &&
           animation.SetPath(XmlId::AnimationModelFile, FromUTF8(kSkeletonFile), eWriteSilent) &&
           animation.SetString(XmlId::AnimationModelName, name, eWriteSilent);
}

/// The skeleton file beside the game (the working folder is the game's) and the keeper's outfit
/// that plays it.
bool AddSkeletonOutfit()
{
    std::ofstream(kSkeletonFile, std::ios::binary) << spinefixture::kSlots;
    const TZorObjRef keeper = RowNamed(eCharacters, "Keeper");
    const TZorObjRef outfit =
        keeper.IsEmpty()
            ? TZorObjRef()
            : GetGameControl()->GetGame()->CreateObject(eOutfits, keeper, XmlId::CharacterOutfits);
    return !outfit.IsEmpty() && outfit.SetName(TUTF8String(kSkeletonOutfit)) &&
           outfit.SetPathList(XmlId::OutfitModelFiles, {TUTF8String(kSkeletonFile)}, eWriteSilent) &&
           AddSkeletonAnimation(outfit, XmlId::OutfitWalkAnimations, u"lift") &&
           AddSkeletonAnimation(outfit, XmlId::OutfitTalkAnimations, u"turn");
}

/// The base game's door faces its own way, the keeper has a skeleton outfit besides its own, and
/// the cutscene to skip pauses at once.
std::vector<std::string> SetUpWalk()
{
    std::vector<std::string> missing;
    if (!Door().SetInt(XmlId::ObjectDirection, kDoorDirection, eWriteSilent))
        missing.push_back("door direction");
    if (!AddSkeletonOutfit())
        missing.push_back("skeleton outfit");
    if (!AddFixtureAction(RowNamed(eObjects, sweepreach::kAnimatedObject), kWalkCutscene,
                          {{ActionCommand::CUTSCENE, 0, {}, {}},
                           {ActionCommand::PAUSE, 600000, {}, {}},
                           {ActionCommand::CUTSCENE, 1, {}, {}}}))
        missing.push_back("cutscene");
    return missing;
}

/// With the base game's values: the click walks to the door and the character turns to it, the
/// skip finishes the walk turned to it, the scene written anew and the start scene place the
/// character at the door, and the talk animation lies over the walk's.
std::vector<std::string> CheckWalk(TWindowPlay& play)
{
    BaseWalkValues() = WalkValues();
    const TZorObjRef door = Door();
    const wxPoint destination = WalkDestination(door);
    TWalkSeen seen;
    PlayWalk(play, &seen, kAllWalkParts);
    std::vector<std::string> unreached;
    if (seen.clickedTo != door)
        unreached.push_back("the middle click did not send to the door");
    if (seen.arrivedDirection != kDoorDirection || seen.arrivedAt != destination || seen.destinationLeft)
        unreached.push_back("the walk to the door did not arrive");
    if (seen.skippedDirection != kDoorDirection || seen.skippedAt != destination)
        unreached.push_back("the skip did not finish the walk to the door");
    TZorObjList cellar;
    RowNamed(eScenes, kOtherScene).GetLinksSorted(XmlId::SceneObjects, cellar);
    if (seen.linkedScene != RowNamed(eScenes, kOtherScene) || cellar.empty() ||
        seen.linkedAt != TZorObjRef(cellar[0]).GetPoint(XmlId::ObjectPosition))
        unreached.push_back("the scene written anew did not place at its first object");
    if (seen.startScene != RowNamed(eScenes, kFirstScene) ||
        seen.startAt != door.GetPoint(XmlId::ObjectPosition) ||
        seen.startDirection != (kDoorDirection + 180) % 360)
        unreached.push_back("the start scene did not place at the door");
    if (seen.talkLayers < 2)
        unreached.push_back("no talk over the walk");
    return unreached;
}

// --- The inventory ------------------------------------------------------------------------------

constexpr const char* kInventory = "Inventory";
constexpr const char* kKeeper = "Keeper";
/// Items the keeper takes at the start, before the lantern: more than the bar's three slots, so
/// that its scroll buttons page.
constexpr int kExtraItems = 4;
constexpr int kPartAddRemoveItem = 150;
constexpr int kButtonTypeScrollUp = 1;
constexpr int kButtonTypeScrollDown = 2;
constexpr int kButtonTypeActionArea = 4;

struct TBarButton {
    const char* name;
    int type;
    wxRect rect;
};
/// The bar's scroll buttons, between its slots and its commands (in the bar's own pixels).
const TBarButton kScrollUp{"Sweep items up", kButtonTypeScrollUp, wxRect(276, 8, 60, 44)};
const TBarButton kScrollDown{"Sweep items down", kButtonTypeScrollDown, wxRect(342, 8, 60, 44)};
/// The slot whose item the frames click.
constexpr const char* kFirstSlot = "Slot 1";
/// A command without an action on the items: its click on one is commented. The keeper's comment
/// set names another command first, so that the choice of the comment passes that entry.
constexpr const char* kCommentedCommand = "Look";
constexpr const char* kOtherCommand = "Use";
constexpr const char* kCommentText = "Moth answer";
constexpr const char* kButtonAnimation = "Sweep button animation";

/// Interfaces placed by their offset: at the right edge, absolutely and at the mouse. Without a
/// picture they take no room, and a border away from their origin keeps the pointer's hits off
/// them. The one at the mouse has no standard command and a button that is none, so that its
/// set-up looks for a command among its buttons.
struct TPlacedInterface {
    const char* name;
    int displacement;
    wxPoint offset;
};
const TPlacedInterface kAtRight{"Sweep at the right", 3, wxPoint(600, 100)};
const TPlacedInterface kPlaced{"Sweep placed", 4, wxPoint(300, 120)};
const TPlacedInterface kAtMouse{"Sweep at the mouse", 5, wxPoint(4, 4)};

std::vector<wxPoint> Corners(const wxRect& r)
{
    return {wxPoint(r.x, r.y), wxPoint(r.GetRight(), r.y), wxPoint(r.GetRight(), r.GetBottom()),
            wxPoint(r.x, r.GetBottom())};
}

TGInterface* ShownInterface(const char* name)
{
    return GetGameControl()->FindShownInterface(RowNamed(eInterfaces, name));
}

/// The inventory bar's scroll buttons, and items for the keeper, taken by the start action before
/// its first line.
bool AddScrollButtonsAndItems()
{
    TGloamcrestGame* game = GetGameControl()->GetGame();
    const TZorObjRef inventory = RowNamed(eInterfaces, kInventory);
    // A page moves by one item.
    if (!inventory.SetInt(XmlId::InterfaceScrollStepSize, 1, eWriteSilent))
        return false;
    for (const TBarButton& button : {kScrollUp, kScrollDown}) {
        const TZorObjRef row = game->CreateObject(eButtons, inventory, XmlId::InterfaceButtons);
        if (row.IsEmpty() || !row.SetName(TUTF8String(button.name)) ||
            !row.SetInt(XmlId::ButtonType, button.type, eWriteSilent) ||
            !row.SetPoints(XmlId::ButtonPolygon, Corners(button.rect), eWriteSilent))
            return false;
    }
    const TZorObjRef keeper = RowNamed(eCharacters, kKeeper);
    const TZorObjRef start = RowNamed(eActions, "Start");
    const TZorObjRef sprite = RowNamed(eObjects, "Lantern").GetLink(XmlId::ObjectSprite);
    for (int i = 0; i < kExtraItems; ++i) {
        const TZorObjRef item = game->CreateObject(eObjects, game->GetMainObject(), XmlId::GameItems);
        const std::string name = "Sweep item " + std::to_string(i + 1);
        const TZorObjRef part = game->CreateObject(eActionParts, start, XmlId::ActionActionParts);
        if (item.IsEmpty() || part.IsEmpty() || !item.SetName(TUTF8String(name.c_str())) ||
            !item.SetBool(XmlId::ObjectIsItem, true, eWriteSilent) ||
            !item.AddLink(XmlId::ObjectSprite, sprite, false))
            return false;
        part.SetInt(XmlId::ActionPartCommand, kPartAddRemoveItem, eWriteSilent);
        part.SetInt(XmlId::ActionPartInt, 0, eWriteSilent);
        part.SetInt(XmlId::ActionPartAltInt, 0, eWriteSilent);
        part.GetPtr()->SetOrder(0);
        if (!part.AddLink(XmlId::ActionPartLink, item, false) ||
            !part.AddLink(XmlId::ActionPartAltLink, keeper, false))
            return false;
    }
    return true;
}

/// The keeper's comment set: an entry of the other command (no text), then the commented one's.
bool AddComments()
{
    TGloamcrestGame* game = GetGameControl()->GetGame();
    const TZorObjRef keeper = RowNamed(eCharacters, kKeeper);
    const TZorObjRef set = game->CreateObject(eCommentSets, keeper, XmlId::CharacterCommentSets);
    if (set.IsEmpty() || !keeper.AddLink(XmlId::CharacterCurrentCommentSet, set, false))
        return false;
    for (const char* command : {kOtherCommand, kCommentedCommand}) {
        const TZorObjRef entry = game->CreateObject(eCommentSetEntries, set, XmlId::CommentSetEntries);
        if (entry.IsEmpty() ||
            !entry.AddLink(XmlId::CommentSetEntryCommand, RowNamed(eButtons, command), false))
            return false;
        if (command == kCommentedCommand &&
            !entry.AddLink(XmlId::CommentSetEntryText, RowNamed(eTexts, kCommentText), false))
            return false;
    }
    return true;
}

/// An endless animation of the commented command's button, drawn with the button's transforms.
bool AddButtonAnimation()
{
    const TZorObjRef button = RowNamed(eButtons, kCommentedCommand);
    const TZorObjRef animation =
        GetGameControl()->GetGame()->CreateObject(eAnimations, button, XmlId::ButtonAnimations);
    std::vector<TSprite> sprites;
    RowNamed(eAnimations, "Keeper stands").GetSprites(XmlId::AnimationSprites, sprites);
    return !animation.IsEmpty() && !sprites.empty() && animation.SetName(TUTF8String(kButtonAnimation)) &&
           animation.SetSprites(XmlId::AnimationSprites, sprites, eWriteSilent) &&
           animation.SetInt(XmlId::AnimationNumberOfLoops, 0, eWriteSilent) &&
           button.AddLink(XmlId::ButtonAnimation, animation, false);
}

bool AddPlacedInterfaces()
{
    TGloamcrestGame* game = GetGameControl()->GetGame();
    const TZorObjRef keeper = RowNamed(eCharacters, kKeeper);
    for (const TPlacedInterface& placed : {kAtRight, kPlaced, kAtMouse}) {
        const TZorObjRef row = game->CreateObject(eInterfaces, game->GetMainObject(), XmlId::GameInterfaces);
        if (row.IsEmpty() || !row.SetName(TUTF8String(placed.name)) ||
            !row.SetInt(XmlId::InterfaceDisplacement, placed.displacement, eWriteSilent) ||
            !row.SetPoint(XmlId::InterfaceOffset, placed.offset, eWriteSilent) ||
            !row.SetPoints(XmlId::InterfaceBorder, Corners(wxRect(8, 8, 4, 4)), eWriteSilent) ||
            !keeper.AddLink(XmlId::CharacterInterfaces, row, false))
            return false;
        if (placed.displacement == kAtMouse.displacement) {
            const TZorObjRef area = game->CreateObject(eButtons, row, XmlId::InterfaceButtons);
            if (area.IsEmpty() || !area.SetInt(XmlId::ButtonType, kButtonTypeActionArea, eWriteSilent))
                return false;
        }
    }
    return true;
}

std::vector<std::string> SetUpInventory()
{
    std::vector<std::string> missing;
    if (!AddScrollButtonsAndItems())
        missing.push_back("scroll buttons and items");
    if (!AddComments())
        missing.push_back("comment set");
    if (!AddButtonAnimation())
        missing.push_back("button animation");
    if (!AddPlacedInterfaces())
        missing.push_back("placed interfaces");
    return missing;
}

/// The pointer on a button of a shown interface, clicked. A click soon after another is a double
/// click, which commands, scroll buttons and items take as a click when no action of theirs wants
/// it: the frames need not wait.
void ClickButton(TWindowPlay& play, const char* name)
{
    const wxPoint point = ButtonOnWindow(name);
    TWindowPlay::PushPointerMove(point.x, point.y);
    PushClick(SDL_BUTTON_LEFT);
    play.Run(1);
}

/// The inventory's page moved by the scroll button that can move it (down while items lie below).
void ScrollItems(TWindowPlay& play)
{
    const TGInterface* inventory = ShownInterface(kInventory);
    const TGScrollButton* down = inventory ? inventory->GetScrollDownButton() : nullptr;
    ClickButton(play, down && down->IsActive() ? kScrollDown.name : kScrollUp.name);
}

/// The interface at the mouse shown again: it is placed at the mouse less its offset.
void ShowAtMouse()
{
    const TZorObjRef row = RowNamed(eInterfaces, kAtMouse.name);
    row.SetBool(XmlId::InterfaceVisible, false, eWriteAlways);
    row.SetBool(XmlId::InterfaceVisible, true, eWriteAlways);
}

/// The commented command chosen and the item of the first slot clicked with it; the comment the
/// keeper speaks ends.
void CommentItem(TWindowPlay& play)
{
    ClickButton(play, kCommentedCommand);
    ClickButton(play, kFirstSlot);
}

/// The fields the scroll buttons and the placing at the mouse read, and those the click on an item
/// with a command reads (whether the command gives, the comments' other command's type).
const TWatchedFields& PagingFields()
{
    static const TWatchedFields fields{
        {eInterfaces, kInventory, XmlId::InterfaceScrollStepSize, eValueInt},
        {eInterfaces, kInventory, XmlId::InterfaceItemsScrollPosition, eValueInt},
        {eInterfaces, kAtMouse.name, XmlId::InterfaceOffset, eValuePoint},
    };
    return fields;
}

const TWatchedFields& CommentFields()
{
    static const TWatchedFields fields{
        {eButtons, kCommentedCommand, XmlId::ButtonCommandType, eValueInt},
        {eButtons, kCommentedCommand, XmlId::ButtonType, eValueInt},
        {eButtons, kOtherCommand, XmlId::ButtonType, eValueInt},
    };
    return fields;
}

/// After the interfaces' values the page scrolls and the interface at the mouse is placed; after
/// the buttons' values an item is clicked with a command. Each only when a field it reads holds a
/// value other than at its last play (its own scrolling included). The buttons' transforms are
/// read as the bar draws its animation, in every frame.
void PlayInventory(TWindowPlay& play)
{
    const bool paging = sweepreach::PlayingTable() == eInterfaces;
    const TWatchedFields& fields = paging ? PagingFields() : CommentFields();
    if (!Changed(fields))
        return;
    FreeTheMouse();
    if (paging) {
        ScrollItems(play);
        ShowAtMouse();
    } else {
        CommentItem(play);
        GetGameControl()->DeleteCurrentText();
    }
    BaseValues(fields) = WatchedValues(fields);
}

std::vector<std::string> CheckInventory(TWindowPlay& play)
{
    TGameControl* control = GetGameControl();
    std::vector<std::string> unreached;
    // The start action's line ends; its last parts (the lantern taken into view) run.
    FreeTheMouse();
    play.Run(1);
    TGInterface* inventory = ShownInterface(kInventory);
    if (!inventory || !inventory->GetScrollUpButton() || !inventory->GetScrollDownButton())
        return {"no inventory with scroll buttons"};
    if (inventory->GetItems().size() <= size_t(inventory->GetActivePlaceholderCount()))
        unreached.push_back("no more items than slots");
    const int before = inventory->GetInt(XmlId::InterfaceItemsScrollPosition);
    ScrollItems(play);
    const int scrolled = inventory->GetInt(XmlId::InterfaceItemsScrollPosition);
    ScrollItems(play);
    if (scrolled == before || inventory->GetInt(XmlId::InterfaceItemsScrollPosition) != before)
        unreached.push_back("items not scrolled there and back");
    CommentItem(play);
    if (!control->IsTextRunning(RowNamed(eTexts, kCommentText)))
        unreached.push_back("no comment on the item");
    control->DeleteCurrentText();
    if (!IsActionAnimationActive(RowNamed(eAnimations, kButtonAnimation)))
        unreached.push_back("no button animation");
    for (const TPlacedInterface* placed : {&kAtRight, &kPlaced}) {
        const TGInterface* interface = ShownInterface(placed->name);
        if (!interface || interface->GetOrigin() != placed->offset)
            unreached.push_back(std::string(placed->name) + " not at its offset");
    }
    ShowAtMouse();
    const TGInterface* atMouse = ShownInterface(kAtMouse.name);
    if (!atMouse || atMouse->GetOrigin() != control->GetMousePosition() - kAtMouse.offset)
        unreached.push_back("interface not at the mouse");
    // Without a standard command its set-up looked among its buttons for a command.
    if (!atMouse || atMouse->GetButtons().size() != 1 || !atMouse->GetActiveCommand().IsEmpty())
        unreached.push_back("interface at the mouse without its own button");
    for (const TWatchedFields* fields : {&PagingFields(), &CommentFields()})
        BaseValues(*fields) = WatchedValues(*fields);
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

TSweepReader ObjectWalkReader()
{
    return {"walk to an object", {eGame, eObjects, eCharacters}, SetUpWalk, PlayWalkFrames, CheckWalk};
}

TSweepReader InventoryReader()
{
    return {"inventory", {eInterfaces, eButtons}, SetUpInventory, PlayInventory, CheckInventory};
}
