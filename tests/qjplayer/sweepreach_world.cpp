// The numbers sweep's reader of what a player does beside walking and talking: a dialog line
// chosen (the part's way back), the current character walked by the gamepad's stick (its outfit's
// speed and its size), the shown scene's music started anew by a script (its volume and
// balance), the window resized (the game's resolution) with a script placing the pointer, and the
// developer's console's scene change and way overlay. The console's way in, a line typed and
// entered, serves the other readers too.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/console/console.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/gameController.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/dialogArea.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/windowplay.h"
#include "sweepreach.h"

#include <lua.hpp>

namespace
{

using sweepreach::RowNamed;

/// The sample's dialog line that only goes back (no action, not removed).
constexpr const char* kBackPart = "Bye";

/// Chooses the dialog's going-back line when the dialog is open; whether it was there.
bool ChooseBackLine(TWindowPlay& play)
{
    TGameControl* control = GetGameControl();
    TDialogArea* area = control->IsDialogOpen() ? control->GetDialogArea() : nullptr;
    if (!area)
        return false;
    const TZorObjRef back = RowNamed(eDialogParts, kBackPart);
    const TZorObjList& parts = area->GetParts();
    const std::vector<int>& choices = area->GetLineChoices();
    const std::vector<wxRect>& rects = area->GetLineRects();
    for (size_t line = 0; line < choices.size() && line < rects.size(); ++line) {
        const int choice = choices[line];
        if (choice < 0 || size_t(choice) >= parts.size() || TZorObjRef(parts[size_t(choice)]) != back)
            continue;
        const wxRect& rect = rects[line];
        // A line laid out by the swept numbers may lie anywhere: its centre held in the int range.
        const auto centre = [](int at, int size) {
            return int(std::clamp<int64_t>(int64_t{at} + size / 2, INT_MIN, INT_MAX));
        };
        area->MouseMove(wxPoint(centre(rect.x, rect.width), centre(rect.y, rect.height)));
        area->Click();
        play.Run(2);
        return true;
    }
    return false;
}

/// The current character walks a frame by the stick and stops; whether it walked.
bool WalkByTheStick(TWindowPlay& play)
{
    TGamepadSticks& sticks = GetGamepadSticks();
    TGCharacter* character = GetGameControl()->GetCurrentCharacter();
    if (character)
        character->StopWalking(false);
    sticks.m_walk = wxPoint(100, 0);
    play.Run(1);
    const bool walked =
        character && character == GetGameControl()->GetCurrentCharacter() && character->IsBusy();
    sticks.m_walk = wxPoint(0, 0);
    sticks.m_bStopWalking = true;
    play.Run(1);
    return walked;
}

/// The shown scene's music changed by a script's writes to another scene's and back, so that
/// each starts with the scene's volume and balance; whether its own plays again.
bool RestartSceneMusic(TWindowPlay& play)
{
    TGameControl* control = GetGameControl();
    const TZorObjRef scene = control->GetCurrentSceneRow();
    TSoundInterface* sound = GetSoundInterface();
    const wxString music = scene.GetPath(XmlId::SceneBackgroundMusic);
    const wxString other = RowNamed(eScenes, "Cellar").GetPath(XmlId::SceneBackgroundMusic);
    if (scene.IsEmpty() || !sound || music.empty() || other.empty() || other == music)
        return false;
    scene.SetPath(XmlId::SceneBackgroundMusic, other, eWriteAlways);
    play.Run(1);
    const bool changed = sound->GetMusicPath() == other;
    scene.SetPath(XmlId::SceneBackgroundMusic, music, eWriteAlways);
    play.Run(1);
    return changed && sound->GetMusicPath() == music;
}

/// The window's size changed as the window system says it: the game's picture is laid out anew
/// at the game's resolution; whether the frame loop took that resolution.
bool ResizeTheWindow(TWindowPlay& play)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    SDL_PushEvent(&event);
    play.Run(1);
    const wxPoint resolution =
        GetGameControl()->GetGame()->GetMainObject().GetPoint(XmlId::GameWindowResolution);
    return GetMainState().m_iGameWidth == resolution.x && GetMainState().m_iGameHeight == resolution.y;
}

/// A script puts the pointer somewhere: with no game size of the frame loop's (a resolution of
/// 0), the game's resolution maps the place; whether the script ran.
bool PlaceCursorByScript()
{
    lua_State* L = GetLuaState();
    if (luaL_dostring(L, "setCursorPos({x=320,y=180})") == 0)
        return true;
    lua_pop(L, 1);
    return false;
}

/// The window resized at a game resolution of 0 and a script's pointer placed; whether the frame
/// loop had no game size then, so that the place was mapped by the game's resolution. The
/// resolution goes back and the window is resized again.
bool PlaceCursorWithoutResolution(TWindowPlay& play)
{
    const TZorObjRef game = GetGameControl()->GetGame()->GetMainObject();
    const wxPoint resolution = game.GetPoint(XmlId::GameWindowResolution);
    game.SetPoint(XmlId::GameWindowResolution, wxPoint(0, 0), eWriteAlways);
    ResizeTheWindow(play);
    const bool unsized = GetMainState().m_iGameWidth == 0;
    const bool placed = PlaceCursorByScript();
    game.SetPoint(XmlId::GameWindowResolution, resolution, eWriteAlways);
    ResizeTheWindow(play);
    return unsized && placed;
}

/// The developer's console opened over the scene (its way overlay draws the characters' places
/// and destinations) and its scene change without an object (the character stands at the scene's
/// first placed object); the console's output lines (none when the scene changed).
std::vector<wxString> ChangeSceneByConsole(TWindowPlay& play)
{
    TGameControl* control = GetGameControl();
    const TZorObjRef scene = control->GetCurrentSceneRow();
    if (scene.IsEmpty())
        return {};
    sweepreach::EnterConsoleLine(u"CHANGE SCENE \"" + FromUTF8(scene.GetName().GetData()) + u"\"");
    play.Run(1);
    TConsole& console = control->GetConsole();
    std::vector<wxString> output = console.GetOutput();
    console.SetOpen(false);
    return output;
}

std::vector<std::string> SetUpNothing()
{
    return {};
}

/// The console opened over the scene for a frame: its way overlay.
void DrawWayOverlay(TWindowPlay& play)
{
    TConsole& console = GetGameControl()->GetConsole();
    console.SetOpen(true);
    play.Run(1);
    console.SetOpen(false);
}

/// Each part after the values of the tables it reads only: a scene change costs a scene's set-up.
void Play(TWindowPlay& play)
{
    const int table = sweepreach::PlayingTable();
    const auto after = [table](std::initializer_list<int> tables) {
        return std::find(tables.begin(), tables.end(), table) != tables.end();
    };
    if (after({eGame, eDialogs, eDialogParts}))
        ChooseBackLine(play);
    if (after({eGame, eCharacters, eOutfits}))
        WalkByTheStick(play);
    if (after({eScenes}))
        RestartSceneMusic(play);
    if (after({eGame})) {
        ResizeTheWindow(play);
        PlaceCursorByScript();
    }
    if (after({eObjects, eScenes}))
        ChangeSceneByConsole(play);
    else if (after({eCharacters, eWaySystems}))
        DrawWayOverlay(play);
}

std::vector<std::string> Check(TWindowPlay& play)
{
    std::vector<std::string> unreached;
    GetGameControl()->StartDialog(RowNamed(eDialogs, "Moth talk"));
    play.Run(2);
    if (!ChooseBackLine(play))
        unreached.push_back("no dialog line chosen");
    if (!WalkByTheStick(play))
        unreached.push_back("no walk by the stick");
    if (!RestartSceneMusic(play))
        unreached.push_back("no scene music");
    if (!ResizeTheWindow(play))
        unreached.push_back("no window resize");
    if (!PlaceCursorWithoutResolution(play))
        unreached.push_back("no pointer placed by a script without a game size");
    const std::vector<wxString> output = ChangeSceneByConsole(play);
    // A scene change says nothing; a refusal says why.
    if (!output.empty())
        unreached.push_back("no scene change by the console: " + std::string(output.front().ToUTF8()));
    return unreached;
}

} // namespace

std::vector<wxString> sweepreach::EnterConsoleLine(const wxString& line)
{
    TConsole& console = GetGameControl()->GetConsole();
    console.SetOpen(true);
    for (char16_t c : line)
        console.HandleKeyEvent(3, wxString(1, c), 0, 0);
    // A shown pop-up would take Return for itself.
    if (!console.GetShownCandidates().empty())
        console.HandleKeyEvent(1, wxString(), SDLK_ESCAPE, 0);
    console.HandleKeyEvent(1, wxString(), SDLK_RETURN, 0);
    return console.GetOutput();
}

TSweepReader ChoiceStickAndMusicReader()
{
    return {"dialog line stick music and console",
            {eGame, eCharacters, eOutfits, eDialogs, eDialogParts, eScenes, eObjects, eWaySystems},
            SetUpNothing,
            Play,
            Check};
}
