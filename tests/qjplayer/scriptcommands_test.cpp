// The player's script commands for the window, properties, screenshots, the browser, polygons and
// tweens, and the system, steam and galaxy tables, on a test game with a recording renderer:
// what each answers, the messages of the refused calls, the pause switch over the tween pass.

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/machineInfo.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/scripting/drawFunctions.h"
#include "qjplayer/scripting/graphicsLua.h"
#include "qjplayer/scripting/propertyCommands.h"
#include "qjplayer/scripting/systemTables.h"
#include "qjplayer/scripting/tweenCommands.h"
#include "qjplayer/scripting/windowCommands.h"
#include "support/graphicsscripting.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/recordingrenderer.h"
#include "support/tempdir.h"

namespace scriptcommandstest
{

// The tests run on this hand-set clock instead of real time. The fixture sets it to 1000 and
// installs CommandTestTicks as the update's tick source, and UpdateAfter moves it on, so a tween's
// elapsed milliseconds are exact and no test waits for them.
uint32_t g_commandTicks = 0;
uint32_t CommandTestTicks()
{
    return g_commandTicks;
}

/// A recording renderer whose view rectangle the test sets.
class TViewRenderer : public TRecordingRenderer
{
  public:
    void SetView(const wxRect& view) { m_viewRect = view; }
};

/// Sets an environment variable for the test's life, restoring the old value after.
class TEnvironmentValue
{
  public:
    // A null value unsets the variable for the test's life. The old value is copied into a string
    // before the change, because setenv and unsetenv may invalidate the pointer getenv returned.
    TEnvironmentValue(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that was not set before is unset again rather than left empty, which is why m_old
    // is optional: an empty value and a missing one are different states.
    ~TEnvironmentValue()
    {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    // A copy would restore the variable a second time, at the end of its own life, and could undo
    // a later change.
    TEnvironmentValue(const TEnvironmentValue&) = delete;
    TEnvironmentValue& operator=(const TEnvironmentValue&) = delete;

  private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// SetUp starts scripting, registers the commands and puts the clock and the update queues in a
// known state. The tests then drive the game through Lua text with Run, Value and ExpectRefused,
// and through time with UpdateAfter. What a chunk did is read back from Lua, the game's rows, the
// queues or the log.
class ScriptCommandsTest : public ActionGameTest
{
  protected:
    void SetUp() override
    {
        L = StartGameScripting();
        ASSERT_NE(L, nullptr);
        // These commands become Lua globals by their registration functions, so this has to come
        // before a test's first chunk that names them.
        for (auto registration :
             {&RegisterGetCursorPos, &RegisterSetCursorPos, &RegisterSetWindowTitle, &RegisterGetWindowBrightness,
              &RegisterSetWindowBrightness, &RegisterToggleWindowMode, &RegisterGetWindowMode, &RegisterSetWindowSize,
              &RegisterCreateScreenshot, &RegisterStartDefaultBrowser, &RegisterGetProperty, &RegisterReplaceGame,
              &RegisterIsPointInsidePolygon, &RegisterStartTween, &RegisterStartObjectTween})
            registration(L);
        // Called through Lua as a C function, the opener gets a stack frame of its own, and with
        // zero results requested whatever it returns is dropped. The call is unprotected, so an
        // error here would not come back as a test failure.
        lua_pushcfunction(L, &OpenSystemTables);
        lua_call(L, 0, 0);
        // The resolution and the view differ in size and offset, so a mix-up of the two shows. The
        // scale is 960/1024 = 720/768 = 0.9375: the game point 512,384 lands at 160 + 480 = 640
        // and 0 + 360 = 360 in the window.
        m_game.GetMainObject().SetPoint(XmlId::GameWindowResolution, wxPoint(1024, 768), 0);
        m_renderer.SetView(wxRect(160, 0, 960, 720));
        g_commandTicks = 1000;
        // The tick source is in place before the update clock starts, so that the clock's start
        // and the later updates read the same time base.
        SetUpdateTickSource(&CommandTestTicks);
        GetUpdateQueues() = TUpdateQueues();
        StartUpdateClock();
    }
    // The queues, the pause switches and the tick source are reached through free functions and
    // outlive the fixture. They are put back here, or a paused engine or a left-over tween would
    // carry into the next test.
    void TearDown() override
    {
        GetUpdateQueues() = TUpdateQueues();
        PauseEngineUpdate() = false;
        PauseMainLoops() = false;
        MoviePauseAllowed() = true;
        SetUpdateTickSource(nullptr);
        ShutdownScripting();
    }
    // RunLua gives the chunk's results as text, and an error's message arrives the same way.
    // Expecting an empty list therefore also catches a chunk that failed, and the code is printed
    // with the failure.
    void Run(const std::string& code) { EXPECT_TRUE(RunLua(L, code).empty()) << code; }
    /// The expression's first value as text ("nil" for none).
    std::string Value(const std::string& expression) { return RunLua(L, "return (" + expression + ")").at(0); }
    /// The call raises the command error of name and logs message at Warning or above.
    void ExpectRefused(const std::string& code, const std::string& name, const std::string& message)
    {
        TLogCapture log(eLogWarning);
        EXPECT_TRUE(LuaErrorOf(L, code).ends_with("]:1: Failed to execute command " + name)) << code;
        EXPECT_TRUE(log.Contains(message)) << code;
    }
    // The time moves first and then one update runs, however large the step is. The qualified call
    // runs TGameControl's own Update even if the control's class overrides it. Zero milliseconds
    // gives an update in which no time has passed.
    void UpdateAfter(uint32_t ms)
    {
        g_commandTicks += ms;
        m_control.TGameControl::Update();
    }

    lua_State* L = nullptr;
    TViewRenderer m_renderer;
};

// --- cursor and window ---------------------------------------------------------------------------

TEST(GamePointToWindowTest, ScalesIntoTheViewAndRefusesAResolutionOfZero)
{
    // When mapped is false, the window point is expected to keep the value it had before the call.
    struct TCase {
        wxPoint game;
        wxSize resolution;
        wxRect view;
        bool mapped;
        wxPoint window;
    };
    // For 1023,767 the scaled values are 959.06 and 719.06, which give 1119 and 719 after the
    // view's offset of 160,0. In the seventh case the scale is 2, so the result of 4000000000 does
    // not fit an int and is held at INT_MAX, and its negative at INT_MIN, instead of wrapping to
    // the other side.
    const TCase cases[] = {
        {{512, 384}, {1024, 768}, {160, 0, 960, 720}, true, {640, 360}},
        {{0, 0}, {1024, 768}, {160, 0, 960, 720}, true, {160, 0}},
        {{1023, 767}, {1024, 768}, {160, 0, 960, 720}, true, {1119, 719}},
        {{100, 50}, {1024, 768}, {0, 0, 1024, 768}, true, {100, 50}},
        {{10, 10}, {0, 768}, {0, 0, 1024, 768}, false, {-7, -7}},
        {{10, 10}, {1024, 0}, {0, 0, 1024, 768}, false, {-7, -7}},
        // A window wider than the game: a script's point far outside stays on its side.
        {{2000000000, -2000000000}, {800, 600}, {0, 0, 1600, 1200}, true, {INT_MAX, INT_MIN}},
        {{INT_MAX, INT_MIN}, {1, 1}, {160, -40, 960, 720}, true, {INT_MAX, INT_MIN}},
    };
    for (const TCase& c : cases) {
        // The start value -7,-7 is no case's mapped result, so a refused call that wrote to the
        // point anyway would be seen.
        wxPoint window(-7, -7);
        EXPECT_EQ(GamePointToWindow(c.game, c.resolution, c.view, window), c.mapped);
        EXPECT_EQ(window.x, c.window.x) << c.game.x;
        EXPECT_EQ(window.y, c.window.y) << c.game.y;
    }
}

TEST_F(ScriptCommandsTest, SetCursorPosQueuesTheMoveAtTheWindowPosition)
{
    // The event queue works only while its subsystem is initialized. Flushing it first keeps
    // motions from before the command out of the moves collected below.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    Run("setCursorPos{x = 512, y = 384}");
    SDL_PumpEvents();
    SDL_Event event{};
    std::vector<std::pair<int, int>> moves;
    // The loop takes out the queued motions, which also leaves none behind for the second half of
    // the test. The last one is compared, so motions queued ahead of it do no harm.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION) == 1)
        moves.emplace_back(event.motion.x, event.motion.y);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), std::make_pair(640, 360));

    // A game without a resolution moves nothing.
    m_game.GetMainObject().SetPoint(XmlId::GameWindowResolution, wxPoint(0, 768), 0);
    // Run also expects no error here: with a resolution width of zero the command does nothing and
    // still returns normally to the script.
    Run("setCursorPos{x = 5, y = 5}");
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION), 0);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(ScriptCommandsTest, CursorPositionIsTheGameControlsSceneMousePosition)
{
    EXPECT_EQ(Value("getCursorPos().x .. ',' .. getCursorPos().y"),
              std::to_string(m_control.GetLastSceneMousePosition().x) + "," +
                  std::to_string(m_control.GetLastSceneMousePosition().y));
}

TEST_F(ScriptCommandsTest, BrightnessOutOfRangeIsRefused)
{
    for (const char* value : {"201", "-1"})
        ExpectRefused(std::string("setWindowBrightness(") + value + ")", "setWindowBrightness",
                      "Window brightness is out of range.");
}

// --- properties, polygons, screenshots, the browser ---------------------------------------------

TEST_F(ScriptCommandsTest, PropertiesAnswerByExactName)
{
    // Scripts are told 'win' even though this test program runs with /proc and xdg-open, so a
    // script's platform check takes its Windows branch.
    EXPECT_EQ(Value("getProperty('platform')"), "win");
    EXPECT_EQ(Value("getProperty('steam_initialized')"), "false");
    EXPECT_EQ(Value("getProperty('galaxy_initialized')"), "false");
    EXPECT_EQ(Value("getProperty('galaxy_ready')"), "false");
    const std::string view = "local r = getProperty('display_resolution') return r.x .. ',' .. r.y .. ',' .. "
                             "r.width .. ',' .. r.height";
    // The answer is the renderer's view rectangle from SetUp, including its offset of 160, and not
    // the game's resolution of 1024 by 768.
    EXPECT_EQ(RunLua(L, view).at(0), "160,0,960,720");
    ExpectRefused("getProperty('Platform')", "getProperty", "Unsupported property 'Platform'.");
}

TEST_F(ScriptCommandsTest, SystemLanguageComesFromTheLocale)
{
    // LANGUAGE, LC_ALL and LC_MESSAGES take precedence over LANG in the usual locale lookup, so
    // they are unset to let LANG decide on any machine. The code comes back without the character
    // set: en_GB.UTF-8 gives en_GB.
    TEnvironmentValue language("LANGUAGE", nullptr);
    TEnvironmentValue all("LC_ALL", nullptr);
    TEnvironmentValue messages("LC_MESSAGES", nullptr);
    TEnvironmentValue lang("LANG", "en_GB.UTF-8");
    EXPECT_EQ(Value("getProperty('system_language_code')"), "en_GB");
    EXPECT_EQ(Value("getProperty('system_language')"), "English");
}

TEST_F(ScriptCommandsTest, ReplacingWithAMissingGameFileFailsAndKeepsTheGame)
{
    // Besides the refusal, the game's resolution and the current game control are checked, which
    // shows that the running game was not taken apart before the missing file was noticed.
    ExpectRefused("replaceGame('qj-no-such-game.zor')", "replaceGame", "game file does not exists ");
    EXPECT_EQ(m_game.GetMainObject().GetPoint(XmlId::GameWindowResolution), wxPoint(1024, 768));
    EXPECT_EQ(GetGameControl(), &m_control);
}

TEST_F(ScriptCommandsTest, PointInsidePolygonByTheEvenOddRule)
{
    struct TCase {
        const char* point;
        const char* polygon;
        const char* inside;
    };
    const char* square = "{{x=0,y=0},{x=10,y=0},{x=10,y=10},{x=0,y=10}}";
    // Points on an edge are expected outside here: 0,5 lies on the square's left side, and in the
    // last polygon 5,5 lies on the edge from 10,10 to -10000,-10000. Two points enclose no area,
    // so the fourth case is false as well.
    const TCase cases[] = {
        {"{x=5,y=5}", square, "true"},
        {"{x=15,y=5}", square, "false"},
        {"{x=0,y=5}", square, "false"},
        {"{x=5,y=5}", "{{x=0,y=0},{x=10,y=10}}", "false"},
        {"{x=5,y=5}", "{{x=0,y=0},{x=10,y=0},{x=10,y=10},{x=-10000,y=-10000}}", "false"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Value(std::string("isPointInsidePolygon(") + c.point + ", " + c.polygon + ")"), c.inside)
            << c.point << " " << c.polygon;
}

TEST_F(ScriptCommandsTest, ScreenshotPathsMustBePngAndStandAlone)
{
    TTempDir dir;
    ExpectRefused("createScreenshot('" + (dir / "shot.jpg") + "')", "createScreenshot",
                  "Screenshot can only be saved to a file with .png file extension.");
    // Ending in the letters png is not enough, the dot has to be there. The shot.PNG case further
    // down passes the same check, so upper and lower case are treated alike.
    ExpectRefused("createScreenshot('" + (dir / "shotpng") + "')", "createScreenshot",
                  "Screenshot can only be saved to a file with .png file extension.");
    ExpectRefused("createScreenshot('')", "createScreenshot", "'' is not a valid path.");
    // The options are refused together with a path even though clear is false: naming the flag is
    // what counts, not its value.
    ExpectRefused("createScreenshot('" + (dir / "shot.png") + "', {flags=1, clear=false})", "createScreenshot",
                  "When the flag 'clear' is specified the 'saveTo' Parameter is not allowed.");
    {
        // Without pixels to read the command logs and still succeeds.
        TLogCapture log(eLogError);
        Run("createScreenshot('" + (dir / "shot.PNG") + "')");
        EXPECT_TRUE(log.Contains("Creating screenshot failed."));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "shot.PNG"));
    // The extension is what follows the dot even when a slash comes after it, so a dot in a
    // directory's name gives b/shot. A text without a dot comes back whole.
    EXPECT_EQ(ScreenshotExtension(u"a.b/shot"), u"b/shot");
    EXPECT_EQ(ScreenshotExtension(u"png"), u"png");
}

TEST_F(ScriptCommandsTest, TheBrowserGetsTheAddressAsOneUnchangedArgument)
{
    TTempDir dir;
    const std::string received = dir / "received.txt";
    {
        std::ofstream script(dir / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << received << ".part'\nmv '" << received
               << ".part' '" << received << "'\n";
    }
    std::filesystem::permissions(dir.Path() / "xdg-open", std::filesystem::perms::owner_all);
    // The space, semicolon, dollar and backquote parts would be split or run if the address went
    // through a shell. The Lua long brackets around it below pass them on without escapes.
    const std::string address = "https://example.org/a b;c $(id) `id`";
    {
        // The test's directory comes first, so its xdg-open is found before an installed one. The
        // system directories stay in the path because the script needs mv.
        TEnvironmentValue path("PATH", (dir.Path().string() + ":/usr/bin:/bin").c_str());
        EXPECT_EQ(Value("startDefaultBrowser([[" + address + "]])"), "true");
    }
    // The command returns without waiting for the handler to finish, so the result is polled for,
    // 500 times 10 ms or about five seconds at most. If it does not appear, the comparison below
    // fails on empty text.
    for (int i = 0; i < 500 && !std::filesystem::exists(received); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(received);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1\n" + address + "\n");

    // No handler to start at all.
    TEnvironmentValue emptyPath("PATH", (dir / "nothing").c_str());
    EXPECT_EQ(Value("startDefaultBrowser('https://example.org')"), "false");
}

// --- tweens --------------------------------------------------------------------------------------

TEST_F(ScriptCommandsTest, TweenWaitsWhileTheEngineUpdateIsPaused)
{
    // The 1500 ms spent paused must not count. After the switch is cleared, another 1500 of the
    // 3000 ms bring q to 1.5, half of the way to 3, and the last 1500 finish the tween and take it
    // off the queue.
    Run("q = 0\nsystem.pauseEngineUpdate = true\nstartTween('q', 0, 3, 3000, easeLinearIn)");
    UpdateAfter(1500);
    EXPECT_EQ(Value("q"), "0");
    // The switch can be written by a script but reads back as nil, even while it is on.
    EXPECT_EQ(Value("system.pauseEngineUpdate"), "nil");
    Run("system.pauseEngineUpdate = false");
    UpdateAfter(0);
    UpdateAfter(1500);
    EXPECT_NEAR(std::stod(Value("q")), 1.5, 1e-6);
    UpdateAfter(1500);
    EXPECT_EQ(Value("q"), "3");
    EXPECT_TRUE(GetUpdateQueues().m_variableTweens.empty());
}

TEST_F(ScriptCommandsTest, ASecondTweenOfTheSameNameReplacesTheFirst)
{
    // Halfway through, the first tween would give 5 and the second gives 100 + 0.5 * 100 = 150, so
    // the value shows which one survived.
    Run("startTween('q', 0, 10, 1000, easeLinearIn)\nstartTween('q', 100, 200, 1000, easeLinearIn, true, true)");
    ASSERT_EQ(GetUpdateQueues().m_variableTweens.size(), 1u);
    UpdateAfter(500);
    EXPECT_EQ(Value("q"), "150");
}

// Writing a tween's value can run script code, which may start or replace tweens while the update
// pass is still going through the queue. These cases hold the pass to a consistent queue
// afterwards.
TEST_F(ScriptCommandsTest, ATweenStartedByALastAssignmentRunsAndTheFinishedOneGoesOnce)
{
    using TValues = std::vector<std::pair<std::string, std::string>>;
    struct TCase {
        const char* what;
        const char* script; ///< t.v finishes at the first update; its assignment starts a tween
        const char* name;   ///< the one tween queued after that update
        double from;
        double to;
        TValues first; ///< Lua values after the first update
        uint32_t laterMs;
        TValues later;    ///< and after laterMs more
        size_t remaining; ///< tweens queued then
    };
    // In the first case rawset stores under another key, so t.v stays absent and the metamethod
    // runs again at the next write; the restarted flag limits it to one restart. In the second, x
    // is queued ahead of t.v and is replaced while t.v finishes. The assigned count of 1 shows
    // that the finished tween wrote its last value once.
    const TCase cases[] = {
        {"the same name again",
         "t = setmetatable({}, {__newindex = function(_, _, v)\n"
         "  rawset(t, 'last', v)\n"
         "  if v == 1 and not restarted then\n"
         "    restarted = true startTween('t.v', 0, 100, 1000, easeLinearIn)\n"
         "  end\n"
         "end})\n"
         "startTween('t.v', 0, 1, 1, easeLinearIn)",
         "t.v", 0.0, 100.0, {{"t.last", "1"}}, 1000, {{"t.last", "100"}}, 0},
        {"another running name",
         "t = setmetatable({}, {__newindex = function()\n"
         "  assigned = (assigned or 0) + 1\n"
         "  startTween('x', 50, 60, 1000, easeLinearIn)\n"
         "end})\n"
         "startTween('x', 0, 10, 1000, easeLinearIn)\n"
         "startTween('t.v', 0, 1, 1, easeLinearIn)",
         "x", 50.0, 60.0, {{"assigned", "1"}}, 500, {{"assigned", "1"}, {"x", "55"}}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        GetUpdateQueues().m_variableTweens.clear();
        Run(c.script);
        const auto check = [&](const TValues& values) {
            for (const auto& [expression, value] : values)
                EXPECT_EQ(Value(expression), value) << expression;
        };
        // Five milliseconds exceed the 1 ms tween, so it finishes in this update. The tween
        // started by its assignment counts from this update's time: 500 ms later x is 50 + 0.5 *
        // 10 = 55.
        UpdateAfter(5);
        check(c.first);
        // This is a reference to the live queue, so its size after the second update is the
        // current one.
        const std::vector<TVariableTween>& tweens = GetUpdateQueues().m_variableTweens;
        ASSERT_EQ(tweens.size(), 1u);
        EXPECT_EQ(tweens[0].m_name, c.name);
        EXPECT_EQ(tweens[0].m_tween.m_from, c.from);
        EXPECT_EQ(tweens[0].m_tween.m_to, c.to);
        UpdateAfter(c.laterMs);
        check(c.later);
        EXPECT_EQ(tweens.size(), c.remaining);
    }
}

TEST_F(ScriptCommandsTest, ATweenOfATableFieldWritesTheValuesAPlainNameGets)
{
    struct TCase {
        const char* to;       ///< the end value as Lua source
        const char* expected; ///< the field's last value as Lua prints it
    };
    // The end values pass through single precision, which is why -0.0001 prints as
    // -9.9999997473788e-05. The large ones lie beyond the 32-bit integer range, and 1/0 checks
    // that an infinite end value gets through.
    const TCase cases[] = {
        {"5e9", "5000000000"}, {"-5e9", "-5000000000"}, {"4294967296", "4294967296"},
        {"0.25", "0.25"},      {"-0.0001", "-9.9999997473788e-05"},  {"1/0", "inf"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.to);
        GetUpdateQueues().m_variableTweens.clear();
        // The start is 0.1 as a single-precision float: its digits run past six decimals.
        Run(std::string("t = {} startTween('t.v', 0.1, ") + c.to + ", 1000, easeLinearIn) startTween('q', 0.1, " +
            c.to + ", 1000, easeLinearIn)");
        UpdateAfter(1);
        // The comparison is made inside Lua on the full numbers, since printed text is rounded to
        // fewer digits and could hide a difference.
        EXPECT_EQ(Value("t.v == q"), "true") << Value("t.v") << " against " << Value("q");
        UpdateAfter(500);
        EXPECT_EQ(Value("t.v == q"), "true") << Value("t.v") << " against " << Value("q");
        // The steps of 1, 500 and 499 ms add up to the full 1000, so this update writes the end
        // value and finishes both tweens.
        UpdateAfter(499);
        EXPECT_EQ(Value("t.v"), c.expected);
        EXPECT_EQ(Value("t.v == q"), "true") << "the end value, as single precision gives it";
        EXPECT_TRUE(GetUpdateQueues().m_variableTweens.empty());
    }
}

TEST_F(ScriptCommandsTest, ATweenOfANewGlobalInGuardedGlobalsIsLoggedAndTheGameRunsOn)
{
    // A game that guards its globals with a raising __newindex.
    Run("kept = 0 setmetatable(_G, {__newindex = function(_, key) error('frozen ' .. key) end})\n"
        "startTween('fresh', 0, 10, 100, easeLinearIn) startTween('kept', 0, 10, 100, easeLinearIn)");
    // A write to the absent global fresh reaches the raising metamethod. The error must end up in
    // the log and not stop the pass, because kept is queued after fresh and still has to reach 5
    // at half time.
    TLogCapture log(eLogWarning);
    UpdateAfter(50);
    EXPECT_TRUE(log.Contains("Failed to set the Lua global 'fresh'"));
    EXPECT_TRUE(log.Contains("frozen fresh"));
    // rawget reads the table directly, so the answer does not depend on the metatable the chunk
    // set.
    EXPECT_EQ(Value("rawget(_G, 'fresh')"), "nil");
    EXPECT_EQ(Value("kept"), "5") << "an existing global is set without the metamethod";
    UpdateAfter(50);
    EXPECT_EQ(Value("kept"), "10");
    EXPECT_TRUE(GetUpdateQueues().m_variableTweens.empty());
}

TEST_F(ScriptCommandsTest, EasingOutsideTheCatalogueIsRefused)
{
    // The easing number is checked before anything is queued: both lists are expected empty after
    // the refusals.
    ExpectRefused("startTween('q', 0, 3, 3000, 33)", "startTween", "Unsupported property '33'.");
    ExpectRefused("startObjectTween(game, QGameScrollPosition, 0, 1, 100, -1)", "startObjectTween",
                  "Unsupported property '-1'.");
    EXPECT_TRUE(GetUpdateQueues().m_variableTweens.empty());
    EXPECT_TRUE(m_control.GetObjectTweens().empty());
}

TEST_F(ScriptCommandsTest, ObjectTweensWriteIntFieldsTruncatedAndPointsAlongBothAxes)
{
    Run("counter = getObject('Values[counter]')\n"
        "startObjectTween(counter, QValueInt, 0, 10, 1000, easeLinearIn)\n"
        "startObjectTween(game, QGameScrollPosition, {x=0,y=0}, {x=100,y=0}, 1000, easeLinearIn)");
    ASSERT_EQ(m_control.GetObjectTweens().size(), 2u);
    // At 290 of 1000 ms the counter's 2.9 is cut to 2. The point's x is 28 and not 29, because
    // 0.29 has no exact binary form and 100 times it falls just short of 29 before it is cut.
    UpdateAfter(290);
    EXPECT_EQ(m_counter.GetInt(XmlId::ValueInt), 2);
    EXPECT_EQ(m_game.GetMainObject().GetPoint(XmlId::GameScrollPosition).x, 28);
    EXPECT_EQ(m_game.GetMainObject().GetPoint(XmlId::GameScrollPosition).y, 0);
    UpdateAfter(710);
    EXPECT_EQ(m_counter.GetInt(XmlId::ValueInt), 10);
    EXPECT_TRUE(m_control.GetObjectTweens().empty());

    // Start and end must be of the same kind: a number with a point is refused, and so is a string
    // in place of a number.
    ExpectRefused("startObjectTween(counter, QValueInt, 0, {x=1,y=1}, 1000, easeLinearIn)", "startObjectTween",
                  "startObjectTween needs a number or a point as both start and end value.");
    ExpectRefused("startObjectTween(counter, QValueInt, 'a', 1, 1000, easeLinearIn)", "startObjectTween",
                  "startObjectTween needs a number or a point as both start and end value.");
}

// --- the system, steam and galaxy tables ---------------------------------------------------------

TEST_F(ScriptCommandsTest, SystemInfoDescribesTheMachine)
{
    Run("info = system.systemInfo()");
    EXPECT_EQ(Value("info.cpuCores"), std::to_string(SDL_GetCPUCount()));
    TPlatformMemInfo memory;
    ASSERT_TRUE(PlatformReadMemInfo(memory));
    // The memory figures are read in kB, and the shift by 10 turns them into the MB that scripts
    // see.
    EXPECT_EQ(Value("info.ram"), std::to_string(memory.m_memTotalKb >> 10));
    // Free memory changes between the script's reading and the one above, hence the tolerance of
    // 256 MB.
    EXPECT_NEAR(std::stod(Value("info.ramFree")), double(memory.m_memAvailableKb >> 10), 256.0);
    // RAM and swap are added before the shift. Shifting each first could come out one lower: 1000
    // kB and 1000 kB give 1 together but 0 + 0 apart.
    EXPECT_EQ(Value("info.pagefile"), std::to_string((memory.m_memTotalKb + memory.m_swapTotalKb) >> 10));
    EXPECT_EQ(Value("type(info.os)"), "string");
    EXPECT_EQ(Value("type(info.gpu)"), "string");
}

TEST_F(ScriptCommandsTest, SystemPropertiesAndSwitches)
{
    EXPECT_GE(std::stoi(Value("system.vramUsed")), 17);
    EXPECT_GT(std::stoi(Value("system.memoryUsed")), 0);
    EXPECT_EQ(Value("system.savegamesCount"), "0");
    // Assigning 3 raises no error, but with a savegame count of 0 the selection still reads as 0.
    Run("system.selectedSavegame = 3");
    EXPECT_EQ(Value("system.selectedSavegame"), "0");
    EXPECT_EQ(Value("type(system.cacheContents)"), "string");
    for (const char* key : {"__gc", "__index", "__newindex", "systemInfo", "getDisplayModes"})
        EXPECT_EQ(Value(std::string("type(system.") + key + ")"), "function") << key;
    EXPECT_EQ(Value("system.unknownKey"), "nil");
    EXPECT_EQ(Value("system[1]"), "nil");

    Run("system.moviePauseAllowed = false\nsystem.pauseMainLoops = true\nsystem.pauseOnFocusLost = 1");
    EXPECT_FALSE(MoviePauseAllowed());
    EXPECT_TRUE(PauseMainLoops());
    // The switch's value goes to the engine and is not stored in the table. Lua calls __newindex
    // only for absent keys, so a stored value would keep later assignments from reaching the
    // engine.
    EXPECT_EQ(Value("rawget(system, 'pauseMainLoops')"), "nil");
    EXPECT_EQ(Value("system.controllerCount()"), "0");
    EXPECT_EQ(Value("system.controllerName(0)"), "nil");
}

TEST_F(ScriptCommandsTest, SwitchesTakeOnlyBooleansAndTheEngineSwitchForgetsTheObjectUnderTheMouse)
{
    TMainState& state = GetMainState();
    const bool savedFocus = state.m_bPauseOnFocusLost;
    // The switch starts as true, so that a 0 taken for false in the C++ sense would show. The
    // earlier value is put back below because this state outlives the test.
    state.m_bPauseOnFocusLost = true;
    Run("system.pauseOnFocusLost = 0");
    EXPECT_TRUE(state.m_bPauseOnFocusLost) << "a number is no switch value";
    Run("system.pauseOnFocusLost = false");
    EXPECT_FALSE(state.m_bPauseOnFocusLost);
    state.m_bPauseOnFocusLost = savedFocus;

    // Both ways the object under the mouse is forgotten, so that it is looked up again.
    const TZorObjRef lamp = m_game.CreateObject(eValues, TZorObjRef(), -1);
    for (const char* value : {"true", "false"}) {
        // The link is set anew in each round because the assignment clears it, and the check
        // before the assignment makes sure there was something to forget.
        GameRow().AddLink(XmlId::GameCurrentObject, lamp, false);
        ASSERT_EQ(GameRow().GetLink(XmlId::GameCurrentObject), lamp);
        Run(std::string("system.pauseEngineUpdate = ") + value);
        EXPECT_TRUE(GameRow().GetLink(XmlId::GameCurrentObject).IsEmpty()) << value;
        EXPECT_EQ(PauseEngineUpdate(), std::string(value) == "true");
    }
    GameRow().AddLink(XmlId::GameCurrentObject, lamp, false);
    // An ignored value has no side effect either: the link stays, whereas true and false both
    // clear it.
    Run("system.pauseEngineUpdate = 'yes'");
    EXPECT_EQ(GameRow().GetLink(XmlId::GameCurrentObject), lamp) << "a string is ignored";
}

TEST_F(ScriptCommandsTest, StoreTablesGiveNothingWithoutTheClients)
{
    EXPECT_EQ(Value("steam.userID"), "nil");
    // The write is dropped without an error, and the value reads as nil afterwards.
    Run("steam.userID = 5");
    EXPECT_EQ(Value("steam.userID"), "nil");
    EXPECT_EQ(Value("type(steam.__gc)"), "function");
    EXPECT_EQ(Value("type(steam.getControllers)"), "function");
    EXPECT_EQ(Value("steam.getControllers()"), "nil");
    EXPECT_EQ(Value("galaxy.getCurrentGameLanguage()"), "nil");
    EXPECT_EQ(Value("galaxy.userID"), "nil");
}

TEST(ClientHandleTest, DecimalDigitsOnlyModuloTwoToTheSixtyFour)
{
    struct TCase {
        std::string text;
        uint64_t handle;
    };
    // 18446744073709551616 is 2 to the 64th and wraps to 0, and one more gives 1. A sign or a
    // leading space gives 0, 0x10 is not read as hexadecimal, and empty text gives 0 too, so a
    // result of 0 does not tell a bad text from a real zero.
    const TCase cases[] = {
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", 0},
        {"18446744073709551617", 1},
        {"42", 42},
        {"-1", 0},
        {" 1", 0},
        {"0x10", 0},
        {"", 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ParseClientHandle(c.text.data(), c.text.size()), c.handle) << c.text;
    EXPECT_EQ(FormatClientHandle(UINT64_MAX), "18446744073709551615");
    EXPECT_EQ(FormatClientHandle(0), "0");
}

TEST(MachineInfoTest, ProcTextsAreReadByTheirKeys)
{
    // The first processor's entry counts and the second model name is ignored. Trailing spaces are
    // trimmed from the name, and 2399.987 MHz is cut to 2399. The flags tell a missing key from an
    // empty or zero value, as in the second text.
    const TPlatformCpuInfo cpu = PlatformParseCpuInfo("processor\t: 0\nmodel name\t: Test CPU  \ncpu MHz\t\t: "
                                                      "2399.987\n\nprocessor\t: 1\nmodel name\t: Other\n");
    EXPECT_TRUE(cpu.m_bHasModel);
    EXPECT_EQ(cpu.m_model, "Test CPU");
    EXPECT_TRUE(cpu.m_bHasMHz);
    EXPECT_EQ(cpu.m_iMHz, 2399);
    const TPlatformCpuInfo bare = PlatformParseCpuInfo("processor : 0\nfeatures : fp\n");
    EXPECT_FALSE(bare.m_bHasModel);
    EXPECT_FALSE(bare.m_bHasMHz);

    // MemFree differs widely from MemAvailable, so reading the wrong key would show. The values
    // stay in kB here; the conversion to MB comes later, in what scripts are given.
    const TPlatformMemInfo memory =
        PlatformParseMemInfo("MemTotal:       16000000 kB\nMemFree: 1 kB\nMemAvailable:    8000000 kB\n"
                             "SwapTotal: 2048 kB\nSwapFree: 1024 kB\n");
    EXPECT_EQ(memory.m_memTotalKb, 16000000u);
    EXPECT_EQ(memory.m_memAvailableKb, 8000000u);
    EXPECT_EQ(memory.m_swapTotalKb, 2048u);
    EXPECT_EQ(memory.m_swapFreeKb, 1024u);

}

} // namespace scriptcommandstest

namespace graphicstabletest
{

// The script draw functions are kept outside the fixture, so they are cleared before and after
// each test. Value puts the expression in parentheses, which in Lua cuts it to exactly one result,
// so taking the first is valid even for a call that returns nothing.
class GraphicsTableTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        L = StartGraphicsScripting();
        ASSERT_NE(L, nullptr);
        ClearScriptDrawFunctions();
    }
    void TearDown() override
    {
        ClearScriptDrawFunctions();
        ShutdownScripting();
    }
    std::string Value(const std::string& expression) { return RunLua(L, "return (" + expression + ")").at(0); }
    lua_State* L = nullptr;
};

TEST_F(GraphicsTableTest, DrawFunctionsByLayerOnceEachAndRemovedFromAll)
{
    // A call without a layer adds to layer 0. The text a() is added there twice but listed once,
    // while the same text may stand in several layers, and within layer 1 the order of adding is
    // kept.
    EXPECT_TRUE(RunLua(L, "graphics.addDrawFunc('a()', 2)\n"
                          "graphics.addDrawFunc('a()')\ngraphics.addDrawFunc('a()')\n"
                          "graphics.addDrawFunc('a()', -1)\ngraphics.addDrawFunc('a()', 1)\n"
                          "graphics.addDrawFunc('b()', 1)")
                    .empty());
    EXPECT_EQ(GetScriptDrawFunctions(-1), std::vector<std::string>{"a()"});
    EXPECT_EQ(GetScriptDrawFunctions(0), std::vector<std::string>{"a()"});
    EXPECT_EQ(GetScriptDrawFunctions(1), (std::vector<std::string>{"a()", "b()"}));
    // Removal takes no layer and reaches the ones checked below, leaving b() in layer 1. Removing
    // a text that was not added is no error.
    EXPECT_TRUE(RunLua(L, "graphics.removeDrawFunc('a()')\ngraphics.removeDrawFunc('never()')").empty());
    EXPECT_TRUE(GetScriptDrawFunctions(-1).empty());
    EXPECT_TRUE(GetScriptDrawFunctions(0).empty());
    EXPECT_EQ(GetScriptDrawFunctions(1), std::vector<std::string>{"b()"});
    EXPECT_NE(RunLua(L, "graphics.addDrawFunc()").at(0).find("bad argument #1"), std::string::npos);
}

TEST_F(GraphicsTableTest, OpensTheSystemTablesToo)
{
    EXPECT_EQ(Value("type(graphics.__gc)"), "function");
    EXPECT_EQ(Value("type(graphics.clipboard())"), "string");
    // The metatable is compared by identity with the one stored under that name in Lua's registry,
    // so a separate table with the same contents would not pass.
    EXPECT_EQ(Value("getmetatable(graphics) == debug.getregistry()['Gloamcrest.TGraphics']"), "true");
    EXPECT_EQ(Value("type(system.systemInfo)"), "function");
    EXPECT_EQ(Value("type(galaxy.getCurrentGameLanguage)"), "function");
}

} // namespace graphicstabletest
