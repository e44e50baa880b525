/*
 * Gives scripts control of the player's window: cursor, title, brightness, fullscreen mode and
 * size. Commands with an argument store it in Do and apply it in Execute, while the others go
 * straight to Execute. Window, renderer and game control are fetched anew for each call, and no
 * state is kept here between calls. Moving the cursor takes the longest path: a game point is
 * scaled into the view rectangle, converted from drawable pixels to window units, and then used
 * both to warp the mouse and to queue a motion event. The two mapping functions at the end stand
 * outside the anonymous namespace, so other code can use them as well.
 */
#include "qjplayer/scripting/windowCommands.h"

#include <SDL.h>

#include <cmath>
#include <cstdint>

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "graphicslib/graphicsInterface.h"
#include "qjcommon/scripting/argumentSyntax.h"
#include "qjcommon/scripting/command.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/scripting/commandArguments.h"
#include "qjplayer/scripting/playerCommands.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/xmlNames.h"

namespace
{

constexpr const char* kGetCursorPosName = "getCursorPos";
constexpr const char* kSetCursorPosName = "setCursorPos";
constexpr const char* kSetWindowTitleName = "setWindowTitle";
constexpr const char* kGetWindowBrightnessName = "getWindowBrightness";
constexpr const char* kSetWindowBrightnessName = "setWindowBrightness";
constexpr const char* kToggleWindowModeName = "toggleWindowMode";
constexpr const char* kGetWindowModeName = "getWindowMode";
constexpr const char* kSetWindowSizeName = "setWindowSize";

// May be null, which DrawableToWindowUnits and the title command check for before they use it.
SDL_Window* PlayerWindow()
{
    return GetMainState().m_pWindow;
}

/// A drawable pixel in the window units of mouse events, where they differ (high-DPI desktops),
/// rounded so that the main loop's scaling back gives the pixel again wherever it can.
wxPoint DrawableToWindowUnits(const wxPoint& drawable)
{
    SDL_Window* window = PlayerWindow();
    if (!window)
        return drawable;
    int windowWidth = 0, windowHeight = 0, drawableWidth = 0, drawableHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    // A size of zero or less would make the division below meaningless or impossible, and equal
    // sizes need no conversion; in both cases the pixel is returned unchanged.
    if (windowWidth <= 0 || windowHeight <= 0 || drawableWidth <= 0 || drawableHeight <= 0 ||
        (drawableWidth == windowWidth && drawableHeight == windowHeight))
        return drawable;
    // With a window 800 wide and a drawable 1200 wide, pixel 100 becomes 66.67 and rounds to 67.
    // Scaled back, 67 gives 100.5, closer to 100 than the 99 that a truncated 66 would give. The
    // product is formed in double, so it cannot overflow int.
    return wxPoint(static_cast<int>(std::lround(static_cast<double>(drawable.x) * windowWidth / drawableWidth)),
                   static_cast<int>(std::lround(static_cast<double>(drawable.y) * windowHeight / drawableHeight)));
}

/// The command with no value of its own: Do runs Execute at once.
class TPlainWindowCommand : public TCommand
{
  public:
    bool Do() override { return Execute(); }
};

// Answers the scene position last recorded by the game control instead of asking SDL, so it is in
// the control's terms, not in window units. Without a control the answer is 0,0.
class CmdGetCursorPos final : public TPlainWindowCommand
{
  public:
    bool Execute() override
    {
        const TGameControl* control = GetGameControl();
        CommandResult().SetPoint(control ? control->GetLastSceneMousePosition() : wxPoint(0, 0));
        // The result must hold the point before it is pushed, as the push hands the script what is
        // stored at that moment.
        CommandResult().PushLua(GetCallState());
        return true;
    }
};

// Takes a point in game coordinates, and does nothing but still succeeds when that point cannot be
// mapped to the window.
class CmdSetCursorPos final : public TCommand
{
  public:
    bool Do() override
    {
        if (const TArgument* position = Argument(0))
            m_position = position->GetPoint();
        return Execute();
    }
    bool Execute() override
    {
        wxRect view;
        wxSize resolution;
        wxPoint window;
        // The order matters: the first call fills view and resolution, which the second reads. If
        // the first fails, the second is skipped and the cursor stays where it is.
        if (!GetGameViewMapping(view, resolution) || !GamePointToWindow(m_position, resolution, view, window))
            return true;
        // Done before both the warp and the event, so that the two carry the same position in the
        // same units.
        window = DrawableToWindowUnits(window);
        SDL_WarpMouseInWindow(PlayerWindow(), window.x, window.y);
        // The main loop handles the new position in its next frame, as a move of the real mouse.
        SDL_Event motion{};
        // Fields not set here stay zero, so the event reports a position but no relative movement
        // and no pressed button.
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = window.x;
        motion.motion.y = window.y;
        // SDL copies the event into its queue, so the local variable may go out of scope
        // afterwards.
        SDL_PushEvent(&motion);
        return true;
    }

  private:
    wxPoint m_position{0, 0};
};

class CmdSetWindowTitle final : public TCommand
{
  public:
    bool Do() override
    {
        m_title = StringArgumentOr(m_parser, 0);
        return Execute();
    }
    bool Execute() override
    {
        // An empty or missing title leaves the present one in place. SDL expects UTF-8, and the
        // temporary text lives until the call has returned.
        if (!m_title.IsEmpty() && PlayerWindow())
            SDL_SetWindowTitle(PlayerWindow(), m_title.ToUTF8().c_str());
        return true;
    }

  private:
    wxString m_title;
};

class CmdGetWindowBrightness final : public TPlainWindowCommand
{
  public:
    bool Execute() override
    {
        // SDL counts normal brightness as 1.0 and scripts count it as 100. The cast below drops
        // any fraction: 0.5 gives 50, and 0.555 gives 55.
        const float brightness = SDL_GetWindowBrightness(PlayerWindow()) * 100.0f;
        ReturnInt(static_cast<int32_t>(brightness));
        return true;
    }
};

// Accepts 0 to 200 percent, which SDL receives as 0.0 to 2.0. A value outside the range is refused
// in Do, before SDL is asked for anything.
class CmdSetWindowBrightness final : public TCommand
{
  public:
    bool Do() override
    {
        // A call without a value asks for 100, the normal brightness.
        m_iBrightness = IntArgumentOr(m_parser, 0, 100);
        if (m_iBrightness < 0 || m_iBrightness > 200) {
            LogAt(eLogWarning, u"Window brightness is out of range.");
            return false;
        }
        return Execute();
    }
    bool Execute() override
    {
        const float brightness = static_cast<float>(m_iBrightness) / 100.0f;
        // Setting the value already in force succeeds without asking SDL to change anything, so it
        // cannot fail. The exact comparison can match because a given percentage always divides to
        // the same float: 150 gives 1.5 each time.
        if (brightness == SDL_GetWindowBrightness(PlayerWindow()))
            return true;
        // SDL signals failure with a nonzero result. Its error text is fetched at once, because a
        // later SDL call may replace it.
        if (SDL_SetWindowBrightness(PlayerWindow(), brightness) != 0) {
            LogAt(eLogError, u"Unable to set brightness: %s", FromUTF8(SDL_GetError()));
            return false;
        }
        return true;
    }

  private:
    int32_t m_iBrightness = 100;
};

class CmdToggleWindowMode final : public TPlainWindowCommand
{
  public:
    bool Execute() override
    {
        // The renderer carries out the switch; without one the command does nothing and still
        // succeeds.
        if (TGraphicsInterface* renderer = GetGraphicsInterface())
            renderer->ToggleFullscreen();
        return true;
    }
};

class CmdGetWindowMode final : public TPlainWindowCommand
{
  public:
    bool Execute() override
    {
        const TGraphicsInterface* renderer = GetGraphicsInterface();
        // Without a renderer the script is told false, the same answer as for windowed mode.
        ReturnBool(renderer && renderer->IsFullscreen());
        return true;
    }
};

// The size travels as a point, x for the width and y for the height. No limits are checked here;
// the renderer decides whether it accepts the size.
class CmdSetWindowSize final : public TCommand
{
  public:
    bool Do() override
    {
        if (const TArgument* size = Argument(0))
            m_size = size->GetPoint();
        return Execute();
    }
    bool Execute() override
    {
        TGraphicsInterface* renderer = GetGraphicsInterface();
        // A refusal by the renderer becomes the command's own failure, whereas a missing renderer
        // counts as success.
        return !renderer || renderer->SetWindowSize(m_size.x, m_size.y);
    }

  private:
    wxPoint m_size{0, 0};
};

// Declares a result and no argument, in line with a command whose Do reads none.
void DefineGetCursorPos(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Returns the current absolute cursor position.");
    syntax.SetVersion(u"3.3");
    syntax.AddResult(u"pos", u"Table with x and y values containing cursor position.");
    syntax.AddExample(u"", u"-- let's store the current position into a variable\nlocal curPos = getCursorPos()\n\n"
                           u"-- let's check if the stored cursor position equals another x,y value\n"
                           u"if curPos.x == 200 and curPos.y == 400 then\n  -- do some action\nelse\n"
                           u"  -- do some other action\nend");
}

void DefineSetCursorPos(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Sets the absolute cursor position.");
    syntax.SetVersion(u"3.3");
    syntax.AddArgument(A_POINT, true);
    syntax.AddArgumentDoc(u"pos", u"The position where the cursor will be set to.");
    syntax.AddExample(u"", u"setCursorPos({x=240,y=480})");
    syntax.AddExample(u"", u"local cPos = {x=240,y=480}\nsetCursorPos(cPos)");
}

void DefineSetWindowTitle(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Sets the window title.");
    syntax.SetVersion(u"4.0");
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"WindowTitle", u"Title bar name of display window.");
    syntax.AddExample(u"basic set window title command", u"setWindowTitle('My Adventure')");
    syntax.AddExample(u"set window title based on current users system language",
                      u"if getProperty('system_language') == 'German' then\n"
                      u"  setWindowTitle('Mein Abenteuer')\nelse\n  setWindowTitle('My Adventure')\nend");
}

void DefineGetWindowBrightness(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Returns the brightness (gamma) for the window.\n\nNote: 0 is completely dark and 100 "
                          u"is normal brightness.");
    syntax.SetVersion(u"4.0");
}

// The syntax declares only the type. The range is enforced in CmdSetWindowBrightness::Do, so a
// change of limits belongs there.
void DefineSetWindowBrightness(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Sets the brightness (gamma) for the window.");
    syntax.SetVersion(u"4.0");
    syntax.AddArgument(A_INT, true);
    syntax.AddArgumentDoc(u"Brightness", u"The brightness (gamma) value. 0 is completely dark and 100 is normal "
                                         u"brightness.\n\nReturns false if not supported otherwise true.");
    syntax.AddExample(u"basic set brightness command", u"setWindowBrightness(100)");
}

void DefineToggleWindowMode(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Toggle the window mode to fullscreen or windowed.");
    syntax.SetVersion(u"4.1");
    syntax.AddExample(u"basic toggle window mode command", u"toggleWindowMode()");
}

void DefineGetWindowMode(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Returns the window mode (fullscreen or not).\n\nNote: true is fullscreen and false is "
                          u"windowed.");
    syntax.SetVersion(u"4.1");
}

// One point argument, not two numbers: scripts pass a table with x and y, and Do reads it at index
// 0.
void DefineSetWindowSize(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Sets the size of the window.");
    syntax.SetVersion(u"4.1");
    syntax.AddArgument(A_POINT, true);
    syntax.AddArgumentDoc(u"size", u"The size of the window (available in windowed mode).");
    syntax.AddExample(u"", u"setWindowSize({x=640,y=480})");
}

} // namespace

// Finds the rectangle the game is shown in and the resolution it is measured in. Both come from
// the same source, since a view paired with another source's resolution would scale points
// wrongly. On false neither output has been touched.
bool GetGameViewMapping(wxRect& view, wxSize& resolution)
{
    const TMainState& state = GetMainState();
    // The main state takes precedence once it has a game size, and both sides must be positive for
    // that. Otherwise the game's own resolution is paired with the renderer's view rectangle.
    if (state.m_iGameWidth > 0 && state.m_iGameHeight > 0) {
        view = state.m_viewport;
        resolution = wxSize(state.m_iGameWidth, state.m_iGameHeight);
        return true;
    }
    const TGloamcrestGame* game = GetScriptingGame();
    const TGraphicsInterface* renderer = GetGraphicsInterface();
    if (!game || !renderer)
        return false;
    // This resolution is passed on unchecked and may be zero; GamePointToWindow refuses that case.
    const wxPoint& size = game->GetMainObject().GetPoint(XmlId::GameWindowResolution);
    view = renderer->GetViewRect();
    resolution = wxSize(size.x, size.y);
    return true;
}

// Scales a game point into the view and adds the view's offset. With a resolution of 1280x720 and
// a view of 1600x900 at 0,60, the point 320,540 lies at 0.25 and 0.75, giving 400 and 60 + 675 =
// 735. On false, window is left unchanged.
bool GamePointToWindow(const wxPoint& game, const wxSize& resolution, const wxRect& view, wxPoint& window)
{
    // A game without a resolution has no place to map to.
    if (resolution.x == 0 || resolution.y == 0)
        return false;
    // A script's point may lie far outside the game: the scaled place stops at the int range's end.
    window.x = ClampToInt(int64_t{view.x} + TruncateToInt(view.width * (static_cast<double>(game.x) / resolution.x)));
    // The cast to double keeps the fraction, as 540 / 720 in integers would be 0. The offset is
    // added in 64 bits, so the sum cannot overflow before it is clamped to int.
    window.y = ClampToInt(int64_t{view.y} + TruncateToInt(view.height * (static_cast<double>(game.y) / resolution.y)));
    return true;
}

// Ties together the class that runs, the name scripts call and the function that describes the
// arguments, under the player's command group.
void RegisterGetCursorPos(lua_State* L)
{
    RegisterCommandClass<CmdGetCursorPos, &kGetCursorPosName>(L, &DefineGetCursorPos, kPlayerCommandGroup);
}

void RegisterSetCursorPos(lua_State* L)
{
    RegisterCommandClass<CmdSetCursorPos, &kSetCursorPosName>(L, &DefineSetCursorPos, kPlayerCommandGroup);
}

void RegisterSetWindowTitle(lua_State* L)
{
    RegisterCommandClass<CmdSetWindowTitle, &kSetWindowTitleName>(L, &DefineSetWindowTitle, kPlayerCommandGroup);
}

// The name constants share one type, and so do the Define functions. A mix-up between the getter
// and the setter would therefore still compile.
void RegisterGetWindowBrightness(lua_State* L)
{
    RegisterCommandClass<CmdGetWindowBrightness, &kGetWindowBrightnessName>(L, &DefineGetWindowBrightness,
                                                                            kPlayerCommandGroup);
}

void RegisterSetWindowBrightness(lua_State* L)
{
    RegisterCommandClass<CmdSetWindowBrightness, &kSetWindowBrightnessName>(L, &DefineSetWindowBrightness,
                                                                            kPlayerCommandGroup);
}

void RegisterToggleWindowMode(lua_State* L)
{
    RegisterCommandClass<CmdToggleWindowMode, &kToggleWindowModeName>(L, &DefineToggleWindowMode,
                                                                      kPlayerCommandGroup);
}

void RegisterGetWindowMode(lua_State* L)
{
    RegisterCommandClass<CmdGetWindowMode, &kGetWindowModeName>(L, &DefineGetWindowMode, kPlayerCommandGroup);
}

void RegisterSetWindowSize(lua_State* L)
{
    RegisterCommandClass<CmdSetWindowSize, &kSetWindowSizeName>(L, &DefineSetWindowSize, kPlayerCommandGroup);
}
