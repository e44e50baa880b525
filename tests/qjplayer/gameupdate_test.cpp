// The game control's per-frame update: engine events from other threads and from handlers,
// the pause switches over tweens, delayed Lua texts and main-loop handlers, time measured in
// unsigned tick differences, the scroll step, the walking sounds, and what the pause holds.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "mmedialib/soundfakes.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/control/sceneControl.h"
#include "qjplayer/scripting/scriptingutils.h"
#include "support/animationrows.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/scripteddebugchannel.h"
#include "baselib/profiler.h"
#include "qjplayer/console/debugProtocol.h"
#include "qjplayer/console/frameProfiler.h"

namespace
{

// The clock the tests move by hand. TestTicks hands it to the update in place of real time, so a
// test decides exactly how many milliseconds lie between two updates.
uint32_t s_ticks = 0;
uint32_t TestTicks()
{
    return s_ticks;
}

// Called from Lua's onEvent, so it posts while the update is still delivering events. The new
// event must wait for the next update.
int PostAgain(lua_State*)
{
    PostEngineEvent("again", "from a handler");
    return 0;
}

// Called from onLoop, so it lengthens the handler queue during the pass that is walking it. A pass
// holding iterators or a length taken beforehand would miss the new entry or break on it.
int AddSecondLoop(lua_State*)
{
    GetUpdateQueues().m_mainLoopHandlers.push_back("secondLoop");
    return 0;
}

/// The game the transition of fade() updates, and the ticks its test started at.
TGameControl* s_fadingGame = nullptr;
uint32_t s_startTicks = 0;

/// fade(ms): a scene change's transition as the renderer runs it, frames of 40 ms of its own,
/// each of which updates the game.
int Fade(lua_State* L)
{
    // A non-number argument raises a Lua error here. The loop below runs whole frames, so the time
    // passed is ms rounded up to a multiple of 40: fade(3000) makes 75 frames and moves the clock
    // by exactly 3000, fade(50) would move it by 80.
    const auto ms = static_cast<uint32_t>(luaL_checkinteger(L, 1));
    for (uint32_t done = 0; done < ms; done += 40) {
        s_ticks += 40;
        // Re-entrant: the Lua text calling fade() is itself run by an outer Update, which goes on
        // once this loop returns. s_fadingGame must be set before a script calls fade().
        s_fadingGame->TGameControl::Update();
    }
    return 0;
}

/// ticks(): the milliseconds since the test started.
int TicksSinceStart(lua_State* L)
{
    // The subtraction is done in uint32_t before the cast, so the result stays right even if the
    // tick counter wrapped since the start.
    lua_pushinteger(L, static_cast<lua_Integer>(s_ticks - s_startTicks));
    return 1;
}

/// Runs the engine's Lua texts in the script host's state (the script runner's part).
class TRunningScriptHost : public TScriptHostHooks
{
  public:
    void ReleaseScriptObjectRef(const TObjId&, int) override {}
    void ClearLuaLinkCache(const TObjId&, int) override {}
    bool RunLuaScript(const char* code, const char* chunkName) override
    {
        chunks.emplace_back(chunkName);
        lua_State* L = GetLuaState();
        // The && keeps lua_pcall from running when the text did not compile, so false stands for a
        // syntax error as well as for a runtime error.
        return luaL_loadbuffer(L, code, strlen(code), chunkName) == 0 && lua_pcall(L, 0, 0, 0) == 0;
    }
    bool LuaReadSprite(TSprite&, int) override { return false; }
    std::vector<std::string> chunks;
};

class GameUpdateTest : public ActionGameTest
{
  protected:
    // The order matters. The Lua state must exist before functions are registered in it, and the
    // tick source must be in place before StartUpdateClock, or the first update would measure from
    // a different clock.
    void SetUp() override
    {
        L = StartGameScripting();
        ASSERT_NE(L, nullptr);
        m_pPreviousHost = GetScriptHostHooks();
        SetScriptHostHooks(&m_host);
        lua_register(L, "postAgain", &PostAgain);
        lua_register(L, "addSecondLoop", &AddSecondLoop);
        // Both handlers act back on the engine once: onLoop adds secondLoop on its first call and
        // onEvent posts again for 'first' alone. Without these conditions the queues would grow
        // with each update.
        Run("loops = 0; second = 0; events = ''\n"
            "function onLoop() loops = loops + 1; if loops == 1 then addSecondLoop() end end\n"
            "function secondLoop() second = second + 1 end\n"
            "function onEvent(name, argument) events = events .. name .. '=' .. argument .. ';'\n"
            "  if name == 'first' then postAgain() end end");
        s_ticks = 4000000000u; // near the wrap of 32-bit ticks
        SetUpdateTickSource(&TestTicks);
        // The queues are global, so entries left by an earlier test are dropped here, and pending
        // engine events are taken and thrown away below.
        GetUpdateQueues() = TUpdateQueues();
        StartUpdateClock();
        TakeEngineEvents();
    }
    // Puts the process-wide state back, since the next test shares it. The script host must be
    // replaced because m_host is a member and dies with the fixture.
    void TearDown() override
    {
        GetUpdateQueues() = TUpdateQueues();
        PauseEngineUpdate() = false;
        PauseMainLoops() = false;
        SetUpdateTickSource(nullptr);
        SetScriptHostHooks(m_pPreviousHost);
        ShutdownScripting();
    }
    // Evaluates a Lua expression, not just a global's name, and gives its first result as text. An
    // undefined name therefore reads "nil", and a comparison reads "true" or "false".
    std::string Global(const std::string& name) { return RunLua(L, "return " + name)[0]; }
    // For statements that return nothing; a non-empty result fails the test. The ASSERT leaves
    // this helper, not the calling test, which goes on after a failure.
    void Run(const std::string& code) { ASSERT_TRUE(RunLua(L, code).empty()) << code; }
    /// One update after ms milliseconds.
    void UpdateAfter(uint32_t ms)
    {
        s_ticks += ms;
        // The qualified name calls TGameControl's own Update directly, passing over virtual
        // dispatch, so an override in the test's control cannot stand in for the code under test.
        m_control.TGameControl::Update();
    }

    lua_State* L = nullptr;
    TRunningScriptHost m_host;
    TScriptHostHooks* m_pPreviousHost = nullptr;
};

} // namespace

TEST_F(GameUpdateTest, EngineEventsArriveOnceAndPostsFromHandlersWaitForTheNextUpdate)
{
    m_control.AddEngineEventHandler(u"onEvent");
    // The post comes from another thread, but the join makes sure it is queued before the update
    // starts, so the result does not depend on timing.
    std::thread poster([] { PostEngineEvent("first", "thread"); });
    poster.join();
    UpdateAfter(16);
    EXPECT_EQ(Global("events"), "first=thread;");
    UpdateAfter(16);
    EXPECT_EQ(Global("events"), "first=thread;again=from a handler;");
    // A third update with nothing posted shows that the delivered events were taken from the
    // queue.
    UpdateAfter(16);
    EXPECT_EQ(Global("events"), "first=thread;again=from a handler;");
}

TEST_F(GameUpdateTest, MainLoopHandlersAddedDuringThePassRunInIt)
{
    // Only onLoop is queued. Its first call appends secondLoop, which must be reached by the same
    // pass, so both counters stand at 1 after one update.
    GetUpdateQueues().m_mainLoopHandlers = {"onLoop"};
    UpdateAfter(16);
    EXPECT_EQ(Global("loops"), "1");
    EXPECT_EQ(Global("second"), "1");
    PauseMainLoops() = true;
    UpdateAfter(16);
    EXPECT_EQ(Global("loops"), "1");
    PauseMainLoops() = false;
    UpdateAfter(16);
    // onLoop adds nothing on its second call, so secondLoop is queued once and its counter also
    // rises by one.
    EXPECT_EQ(Global("loops"), "2");
    EXPECT_EQ(Global("second"), "2");
}

TEST_F(GameUpdateTest, PauseHoldsTweensAndTimedLuaButNotMainLoops)
{
    GetUpdateQueues().m_mainLoopHandlers = {"onLoop"};
    // A linear tween from 0 to 100 in 1000 ms gives a tenth of the elapsed milliseconds, so the
    // expected values can be read off the clock: 50 after 500 ms.
    GetUpdateQueues().m_variableTweens.push_back({"x", Tween(0, 100, 1000, [](double t) { return t; }, false, false)});
    GetUpdateQueues().m_variableTweens.push_back(
        {"t.y", Tween(0, 10, 1000, [](double t) { return t; }, false, false)});
    GetUpdateQueues().m_delayedStrings.push_back({200.0, "delayed = 1"});
    // The table must exist before the first update, because the tween named "t.y" assigns to a
    // field of it.
    Run("t = {}");
    UpdateAfter(500); // crosses the 32-bit wrap
    EXPECT_EQ(Global("x"), "50");
    EXPECT_EQ(Global("t.y"), "5");
    EXPECT_EQ(Global("delayed"), "1");

    GetUpdateQueues().m_delayedStrings.push_back({100.0, "later = 1"});
    PauseEngineUpdate() = true;
    UpdateAfter(5000);
    EXPECT_EQ(Global("x"), "50");
    EXPECT_EQ(Global("later"), "nil");
    // One pass came from the 500 ms update and one from the paused update.
    EXPECT_EQ(Global("loops"), "2"); // main-loop handlers go on
    PauseEngineUpdate() = false;
    // The 5000 ms spent paused must not count. The tween goes on from 500 to 600 ms and reads 60,
    // and the text queued with 100 ms left has just come due.
    UpdateAfter(100); // resumes without a jump
    EXPECT_EQ(Global("x"), "60");
    EXPECT_EQ(Global("later"), "1");
    // Far past the tween's end, the value is held at its target of 100 and the finished tween
    // leaves the queue.
    UpdateAfter(1000);
    EXPECT_EQ(Global("x"), "100");
    EXPECT_TRUE(GetUpdateQueues().m_variableTweens.empty());
}

TEST_F(GameUpdateTest, PlainTweenNamesAreStoredAsNumbersNeverRun)
{
    // Pasted into an assignment, this name would be the valid Lua "hit = 1 x = 5", setting hit and
    // x. Stored as a plain key, it leaves hit undefined and puts 5 under the whole string.
    GetUpdateQueues().m_variableTweens.push_back(
        {"hit = 1 x", Tween(0, 10, 1000, [](double t) { return t; }, false, false)});
    UpdateAfter(500);
    EXPECT_EQ(Global("hit"), "nil");
    EXPECT_EQ(Global("_G['hit = 1 x']"), "5");
}

TEST_F(GameUpdateTest, DelayZeroRunsInTheNextUpdate)
{
    GetUpdateQueues().m_delayedStrings.push_back({0.0, "now = 1"});
    // No time passes, so the text runs only if a remaining delay of exactly zero counts as due.
    UpdateAfter(0);
    EXPECT_EQ(Global("now"), "1");
    EXPECT_TRUE(GetUpdateQueues().m_delayedStrings.empty());
}

TEST_F(GameUpdateTest, DelayedFunctionRunsOnceAtItsTimeAndGivesItsReferenceBack)
{
    // Delayed functions are run through this installed caller. The fixture does not reset it, so
    // the test itself takes it out again at the end.
    SetLuaFunctionCaller(&RunDelayedLuaFunction);
    Run("calls = 0");
    ASSERT_EQ(luaL_loadstring(L, "calls = calls + 1"), 0);
    // luaL_ref pops the compiled function and keeps it in the registry under this number. The
    // queue entry then holds just the number, so whoever runs the call must also release it.
    const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
    m_control.AddDelayedLuaFunction(100.0, reference);
    // Two updates of 60 ms lie on either side of the 100 ms delay: at 60 the call waits, at 120 it
    // runs.
    UpdateAfter(60);
    EXPECT_EQ(Global("calls"), "0");
    UpdateAfter(60);
    EXPECT_EQ(Global("calls"), "1");
    UpdateAfter(500);
    EXPECT_EQ(Global("calls"), "1");
    EXPECT_TRUE(GetUpdateQueues().m_delayedFunctions.empty());
    // A released registry slot may be reused by Lua for its own list of free slots, so the check
    // is that no function is there, not that the slot is nil.
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
    EXPECT_FALSE(lua_isfunction(L, -1)) << "the reference was released";
    lua_pop(L, 1);
    SetLuaFunctionCaller(nullptr);
}

// ---------------------------------------------------------------------------
// The world's own steps: the scroll, the walking sounds and what the pause holds

namespace
{

/// Records the property changes of sounds named by path.
class TPropertySound : public TFakeSound
{
  public:
    // Notes the change as "path volume balance kind" and then passes it on, so the fake's own
    // behaviour stays intact. The loop flag and seek position are not recorded.
    bool SetSoundProperties(const wxString& path, int volume, int balance, int kind, bool loop,
                            int seek) override
    {
        changes.push_back(path.ToUTF8() + " " + std::to_string(volume) + " " + std::to_string(balance) + " " +
                          std::to_string(kind));
        return TFakeSound::SetSoundProperties(path, volume, balance, kind, loop, seek);
    }
    std::vector<std::string> changes;
};

/// A game control over a real scene control and the characters the game's rows make.
class TWorldControl : public TFakeGameControl
{
  public:
    using TFakeGameControl::TFakeGameControl;
    // These overrides lead the game control to the real scene control below, so scrolling and
    // sound code see the scene that a test has shown.
    TSceneControl& GetSceneControl() override { return scenes; }
    TZorObjRef GetCurrentSceneRow() const override { return scenes.GetCurrentSceneRow(); }
    // An empty row matches no character. The result is null when nothing matches, and Hero() and
    // Cat() dereference it unchecked, so they need characters that were created.
    TGCharacter* FindCharacter(const TZorObjRef& row) override
    {
        for (TGCharacter* character : GetCharacters())
            if (!row.IsEmpty() && *character == row)
                return character;
        return nullptr;
    }
    void ScrollToCharacter(const TZorObjRef&) override {}
    void UpdateInterfacePositions(bool, TGInterface*) override {}
    TGSceneControl scenes;
};

/// A 2000 x 1000 pier seen through 640 x 360, the hero standing at the quay (1500, 200) and a
/// cat at the net (300, 300) whose idle animation comes after 5 s.
class WorldUpdateTest : public ActionGameTest
{
  protected:
    // Builds the rows first, then the characters, then shows the scene, and last brings clocks and
    // scroll state to a known start. Keep this order: the later steps work on what the earlier
    // ones made.
    WorldUpdateTest() : m_world(&m_game)
    {
        SetSoundInterface(&m_sound);
        GameRow().SetPoint(XmlId::GameWindowResolution, wxPoint(640, 360), 0);
        // With this speed a step's length in pixels equals the milliseconds passed, which is why
        // the tests expect 16 pixels after 16 ms.
        GameRow().SetInt(XmlId::GameScrollSpeed, 1000, 0); // one pixel a millisecond
        GameRow().SetBool(XmlId::GameScrollCenterCharacter, true, 0);
        GameRow().SetBool(XmlId::GameSmoothScrolling, false, 0);
        m_pier = m_game.CreateObject(eScenes, m_game.GetMainObject(), XmlId::GameSceneLinks);
        m_pier.SetBool(XmlId::SceneScrollOnEdges, true, 0);
        TZorObjRef way = m_game.CreateObject(eWaySystems, m_pier, XmlId::SceneWaySystems);
        way.SetPoints(XmlId::WaySystemBorder, {{0, 0}, {2000, 0}, {2000, 1000}, {0, 1000}}, 0);
        m_pier.AddLink(XmlId::SceneCurrentWaySystem, way, false);
        m_quay = m_game.CreateObject(eObjects, m_pier, XmlId::SceneObjects);
        m_quay.SetPoint(XmlId::ObjectPosition, wxPoint(1500, 200), 0);
        m_smoke = m_game.CreateObject(eAnimations, m_quay, XmlId::ObjectAnimations);
        SetTestFrames(m_smoke, 2, 4000, 0);
        m_quay.AddLink(XmlId::ObjectAnimation, m_smoke, false);
        TZorObjRef net = m_game.CreateObject(eObjects, m_pier, XmlId::SceneObjects);
        net.SetPoint(XmlId::ObjectPosition, wxPoint(300, 300), 0);

        TZorObjRef walker = MakeOutfit();
        walker.SetInt(XmlId::OutfitCharacterSpeed, 300, 0);
        m_hero = MakeCharacter("hero", walker, m_quay);
        m_hero.SetBool(XmlId::CharacterScale, true, 0);
        m_hero.SetInt(XmlId::CharacterScaleFactor, 100, 0);
        TZorObjRef sleeper = MakeOutfit();
        // Equal minimum and maximum leave nothing to chance: the random idle animation is due
        // after exactly 5000 ms.
        sleeper.SetInt(XmlId::OutfitRandomMinTime, 5000, 0);
        sleeper.SetInt(XmlId::OutfitRandomMaxTime, 5000, 0);
        TZorObjRef yawn = m_game.CreateObject(eAnimations, sleeper, XmlId::OutfitRandomAnimations);
        yawn.SetInt(XmlId::AnimationDirection, -1, 0);
        SetTestFrames(yawn, 2, 100, 0);
        m_cat = MakeCharacter("cat", sleeper, net);
        GameRow().AddLink(XmlId::GameFirstCharacter, m_hero, false);

        m_world.CreateCharacters();
        m_world.scenes.ChangeScene(m_pier, false, false);
        Scene().SetScrollRect(wxRect(0, 0, 2000, 1000), 2000, 1000);
        Scene().SetScrollPosition(wxPoint(0, 0));
        // The cat's idle timer has long run out; the scroll clocks start with this test's clock.
        m_clock.Advance(1000000);
        // Without this restart the long advance above would count as scroll time, and the first
        // step would fall under the rule for gaps of more than 500 ms.
        RestartScrollStopwatches();
        GameRow().SetInt(XmlId::GameScrollDirectionHorizontal, 0, 0);
        GameRow().SetInt(XmlId::GameScrollDirectionVertical, 0, 0);
        // The mouse stays out of the edge-scrolling margins: the scene does not scroll on edges.
        Scene().SetScrollOnEdges(false);
        m_world.UpdateEdgeScrolling();
        // Sound changes made while the world was being set up would otherwise be counted by the
        // tests.
        m_sound.changes.clear();
    }
    // The pause is lifted here too, for a test that stopped early at a failed ASSERT. The scene's
    // objects go before the animations, and the sound interface is cleared before the member it
    // points to is destroyed.
    ~WorldUpdateTest() override
    {
        PauseEngineUpdate() = false;
        m_world.scenes.GetCurrentSceneObject()->ClearObjects();
        DeleteAllAnimations();
        SetSoundInterface(nullptr);
    }
    TZorObjRef MakeOutfit()
    {
        TZorObjRef outfit = m_game.CreateObject(eOutfits, TZorObjRef(), -1);
        outfit.SetLinks(XmlId::OutfitWalkAnimations, TZorObjList(), false);
        outfit.SetLinks(XmlId::OutfitStandingAnimations, TZorObjList(), false);
        return outfit;
    }
    // The start object gives the character its place: the hero starts at the quay's position
    // (1500, 200). The outfit must already be made, because it is linked here.
    TZorObjRef MakeCharacter(const char* name, const TZorObjRef& outfit, const TZorObjRef& start)
    {
        TZorObjRef row = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
        row.SetName(TUTF8String(name));
        row.AddLink(XmlId::CharacterCurrentOutfit, outfit, false);
        row.AddLink(XmlId::CharacterStartObject, start, false);
        row.SetPoint(XmlId::CharacterActionDestPosition, wxPoint(-1, -1), 0);
        return row;
    }
    THScene& Scene() { return *m_world.scenes.GetCurrentSceneObject(); }
    TGCharacter& Hero() { return *m_world.FindCharacter(m_hero); }
    TGCharacter& Cat() { return *m_world.FindCharacter(m_cat); }
    float ScrollX() { return Scene().GetScrollX(); }
    /// One scroll step after ms milliseconds; whether the view moved.
    bool ScrollAfter(int64_t ms)
    {
        // The clock moves before the step, so the step sees at least ms milliseconds since the
        // previous one.
        m_clock.Advance(ms);
        return m_world.UpdateScrolling();
    }

    // Declared before m_world and therefore destroyed after it, so the world never outlives the
    // sound object it may call.
    TPropertySound m_sound;
    TWorldControl m_world;
    TZorObjRef m_pier;
    TZorObjRef m_quay;
    TZorObjRef m_smoke;
    TZorObjRef m_hero;
    TZorObjRef m_cat;
};

} // namespace

TEST_F(WorldUpdateTest, FollowingWithoutSmoothingMovesOneStepAFrameAndStopsAtOnce)
{
    // The hero stands far to the right of the view's middle at x 320, so following has to scroll
    // right.
    ASSERT_EQ(Hero().GetPosition(), wxPoint(1500, 200));
    EXPECT_TRUE(ScrollAfter(16));
    EXPECT_EQ(ScrollX(), 16.0f);
    EXPECT_EQ(GameRow().GetInt(XmlId::GameScrollDirectionHorizontal), 2);
    EXPECT_EQ(GameRow().GetInt(XmlId::GameScrollDirectionVertical), 0);
    EXPECT_TRUE(ScrollAfter(16));
    EXPECT_EQ(ScrollX(), 32.0f);
    // The game row holds the scroll position in whole pixels, while the scene keeps it as a float.
    EXPECT_EQ(GameRow().GetPoint(XmlId::GameScrollPosition), wxPoint(32, 0));
    // After a pause of more than 500 ms one step is one pixel.
    EXPECT_TRUE(ScrollAfter(501));
    EXPECT_EQ(ScrollX(), 33.0f);
    // Left of the view's centre the direction ends, and without smoothing nothing glides on.
    Hero().SetPosition(200, 200);
    // The view's middle is now at 33 + 320 = 353 and the hero at 200, so the rightward direction
    // ends in this step without moving the view.
    EXPECT_FALSE(ScrollAfter(16));
    EXPECT_EQ(GameRow().GetInt(XmlId::GameScrollDirectionHorizontal), 0);
    EXPECT_FALSE(ScrollAfter(16));
    EXPECT_EQ(ScrollX(), 33.0f);
}

TEST_F(WorldUpdateTest, ScrollToSnapsEndsAndWaitsOnAZeroStep)
{
    struct Case {
        const char* what;
        int speed;
        float from;
        int target;
        float to;
        bool moved;
        bool stillScrolling;
    };
    // At 1000 pixels a second a 16 ms step is 16 pixels. From 90 the target 100 is only 10 away,
    // so the view lands on it, and the result is false although the position changed. From 0
    // toward 500 it reaches 16, and from 300 toward 100 it reaches 284.
    const Case cases[] = {
        {"a target less than a step away snaps and ends the scroll-to", 1000, 90, 100, 100, false, false},
        {"a farther target takes one step", 1000, 0, 500, 16, true, true},
        {"back to the left", 1000, 300, 100, 284, true, true},
        {"a step of length 0 moves nothing but counts as a move", 0, 90, 100, 90, true, true},
    };
    for (const Case& c : cases) {
        GameRow().SetInt(XmlId::GameScrollSpeed, c.speed, 0);
        GameRow().SetBool(XmlId::GameScrollTo, true, 0);
        GameRow().SetPoint(XmlId::GameScrollToPoint, wxPoint(c.target, 0), 0);
        Scene().SetScrollX(c.from);
        Scene().SetScrollOnEdges(false);
        // No time has passed on the test clock since the last step, so this moves nothing and
        // leaves the next call to measure exactly 16 ms.
        m_world.UpdateScrolling(); // restarts the stopwatch
        EXPECT_EQ(ScrollAfter(16), c.moved) << c.what;
        EXPECT_EQ(ScrollX(), c.to) << c.what;
        EXPECT_EQ(GameRow().GetBool(XmlId::GameScrollTo), c.stillScrolling) << c.what;
        // The end of a scroll-to sets scroll-on-edges again from the scene.
        EXPECT_EQ(Scene().GetScrollOnEdges(), !c.stillScrolling) << c.what;
    }
}

TEST_F(WorldUpdateTest, AFastScrollToFromAScriptsFarScrollPositionComesBackIntoTheScene)
{
    // A script may put the scroll position anywhere, unclamped; the fastest scroll-to goes on from
    // there toward its target, and the clamp brings the view back into the 2000 x 1000 scene.
    GameRow().SetInt(XmlId::GameScrollSpeed, INT_MAX, 0);
    GameRow().SetBool(XmlId::GameScrollTo, true, 0);
    GameRow().SetPoint(XmlId::GameScrollToPoint, wxPoint(100, 0), 0);
    Scene().SetScrollOnEdges(false);
    // 3e9 is more than the largest int, 2147483647, so the position has to be clamped as a float
    // before it is turned into whole pixels.
    Scene().SetScrollPositionF(3e9f, 3e9f);
    m_world.UpdateScrolling();
    // With the 640 x 360 view this is (1360, 640), the last position at which the view still lies
    // wholly inside the scene.
    const wxPoint farEdge(2000 - Scene().GetViewSize().x, 1000 - Scene().GetViewSize().y);
    EXPECT_EQ(Scene().GetScrollPosition(), farEdge) << "held to the scene's far edges";
    EXPECT_EQ(ScrollX(), static_cast<float>(farEdge.x));
    // From there a step farther than the target snaps to it and ends the scroll-to.
    EXPECT_FALSE(ScrollAfter(16));
    EXPECT_EQ(Scene().GetScrollPosition(), wxPoint(100, 0));
    EXPECT_FALSE(GameRow().GetBool(XmlId::GameScrollTo));
}

TEST_F(WorldUpdateTest, WalkingSoundOfAScriptsNotANumberScrollIsCentred)
{
    Hero().SetWalkingSound(u"sounds/steps.ogg");
    // Setting a destination in the row is what starts the walk, and with it the walking sound.
    m_hero.SetPoint(XmlId::CharacterDestination, wxPoint(1900, 200), 0);
    ASSERT_TRUE(Hero().IsWalkSoundPlaying());
    Scene().SetScrollPositionF(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    // The sounds are adjusted every 500 ms, so a shorter advance would record no change.
    m_clock.Advance(500);
    m_world.UpdateWalkingSounds();
    ASSERT_EQ(m_sound.changes.size(), 1u);
    // Cuts off path and volume. The last character is the kind and the one before it a space, so
    // searching back from size - 3 finds the space before the balance, whether that has one digit
    // or several.
    EXPECT_EQ(m_sound.changes[0].substr(m_sound.changes[0].rfind(' ', m_sound.changes[0].size() - 3)), " 0 3");
}

TEST_F(WorldUpdateTest, TheGameControlsScrollPositionIsTheShownScenes)
{
    // The value is read through the scene control on each call, so a change made directly on the
    // scene shows up at once.
    Scene().SetScrollX(1000);
    EXPECT_EQ(m_world.GetScrollPosition(), wxPoint(1000, 0));
    Scene().SetScrollX(0);
    EXPECT_EQ(m_world.GetScrollPosition(), wxPoint(0, 0));
}

TEST_F(WorldUpdateTest, WalkingSoundFollowsTheCharacterEveryHalfSecond)
{
    Hero().SetWalkingSound(u"sounds/steps.ogg");
    m_hero.SetPoint(XmlId::CharacterDestination, wxPoint(1900, 200), 0);
    ASSERT_EQ(Hero().GetState(), kCharacterWalking);
    ASSERT_TRUE(Hero().IsWalkSoundPlaying());
    // Mirrors the rule for the volume: the character's size, held to 0..100 and cut to a whole
    // number.
    const int volume = static_cast<int>(std::clamp(m_hero.GetFloat(XmlId::CharacterSize), 0.0f, 100.0f));
    struct Case {
        float scroll;
        int balance;
    };
    // Screen x 320 is the middle; the right edge and beyond give 100; the scroll stops at 1360.
    const Case cases[] = {{1180, 0}, {1000, 56}, {0, 100}, {1360, -56}};
    for (const Case& c : cases) {
        Scene().SetScrollX(c.scroll);
        m_clock.Advance(499);
        m_world.UpdateWalkingSounds();
        EXPECT_TRUE(m_sound.changes.empty()) << "not before 500 ms";
        m_clock.Advance(1);
        m_world.UpdateWalkingSounds();
        // Comparing the whole list also shows that exactly one change was made. The path comes
        // back with a backslash, although it was set with a slash.
        EXPECT_EQ(m_sound.changes, std::vector<std::string>{"sounds\\steps.ogg " + std::to_string(volume) +
                                                            " " + std::to_string(c.balance) + " 3"})
            << c.scroll;
        m_sound.changes.clear();
    }
}

TEST_F(WorldUpdateTest, WalkingSoundVolumeOfEverySize)
{
    Hero().SetWalkingSound(u"sounds/steps.ogg");
    m_hero.SetPoint(XmlId::CharacterDestination, wxPoint(1900, 200), 0);
    ASSERT_TRUE(Hero().IsWalkSoundPlaying());
    // Puts the hero at screen x 320, the middle, so the balance stays 0 and the volume alone
    // varies.
    Scene().SetScrollX(1180);
    // The size is the volume, held to 0..100; a script's NaN gives silence.
    const struct {
        float size;
        int volume;
    } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0},
                 {std::numeric_limits<float>::infinity(), 100},
                 {-std::numeric_limits<float>::infinity(), 0},
                 {-1.0f, 0},
                 {55.5f, 55}};
    // NaN compares false with both limits, so a plain clamp would let it through; it needs its own
    // answer, here 0. The fraction of 55.5 is cut, not rounded.
    for (const auto& c : cases) {
        m_hero.SetFloat(XmlId::CharacterSize, c.size, 0);
        m_clock.Advance(500);
        m_world.UpdateWalkingSounds();
        EXPECT_EQ(m_sound.changes,
                  std::vector<std::string>{"sounds\\steps.ogg " + std::to_string(c.volume) + " 0 3"})
            << c.size;
        m_sound.changes.clear();
    }
}

TEST_F(WorldUpdateTest, PauseHoldsScrollWalksIdlesAndSnoopWhileAnimationsAndActionsGoOn)
{
    // Everything the pause should hold is made ready beforehand, so that standing still afterwards
    // is the pause's doing and not a lack of work.
    GameRow().SetBool(XmlId::GameScrollTo, true, 0);
    GameRow().SetPoint(XmlId::GameScrollToPoint, wxPoint(500, 0), 0);
    m_hero.SetPoint(XmlId::CharacterDestination, wxPoint(1900, 200), 0);
    ASSERT_EQ(Hero().GetState(), kCharacterWalking);
    TManagedObject* quay = Scene().FindObject(m_quay);
    ASSERT_NE(quay, nullptr);
    ASSERT_NE(quay->GetCurrentAnimation(), nullptr);
    const int firstFrame = quay->GetCurrentAnimation()->GetCurrentFrameIndex();
    Scene().SetSnoop(true, 1000);
    const TZorObjRef tick = MakeAction("tick", {Add(1)});

    PauseEngineUpdate() = true;
    AddAction(tick);
    // Longer than the cat's 5000 ms idle time and the 1000 ms snoop fade, so both would show an
    // effect in this update if the pause did not hold them.
    m_clock.Advance(6000);
    m_world.TGameControl::Update();
    EXPECT_EQ(ScrollX(), 0.0f) << "no scroll";
    EXPECT_EQ(Hero().GetPosition(), wxPoint(1500, 200)) << "no walk";
    EXPECT_NE(m_cat.GetInt(XmlId::CharacterAnimState), eRandomAnim) << "no idle start";
    EXPECT_EQ(Scene().GetSnoopValue(), 0.0f) << "the snoop fade stands";
    EXPECT_EQ(Counter(), 1) << "actions go on";
    EXPECT_NE(quay->GetCurrentAnimation()->GetCurrentFrameIndex(), firstFrame) << "animations go on";

    PauseEngineUpdate() = false;
    m_clock.Advance(16);
    m_world.TGameControl::Update();
    EXPECT_GT(ScrollX(), 0.0f);
    EXPECT_NE(Hero().GetPosition(), wxPoint(1500, 200)) << "the walk goes on";
    // The idle time ran out during the pause, so the animation starts in the first update after
    // it. The snoop fade likewise jumps to its end, because 6016 ms of its 1000 have passed.
    EXPECT_EQ(m_cat.GetInt(XmlId::CharacterAnimState), eRandomAnim);
    EXPECT_EQ(Scene().GetSnoopValue(), 1.0f);
}

TEST_F(WorldUpdateTest, ANewWaySystemOfTheShownSceneReachesTheCharactersOnIt)
{
    ASSERT_TRUE(Hero().HasWayBorder());
    TZorObjRef open = m_game.CreateObject(eWaySystems, m_pier, XmlId::SceneWaySystems);
    // The border the characters walk within must follow the scene's current way system at once,
    // without an update in between.
    m_pier.AddLink(XmlId::SceneCurrentWaySystem, open, true);
    EXPECT_FALSE(Hero().HasWayBorder()) << "a way system without border";
    EXPECT_FALSE(Cat().HasWayBorder());
    // A way system of another scene changes nothing here.
    TZorObjRef elsewhere = m_game.CreateObject(eScenes, m_game.GetMainObject(), XmlId::GameSceneLinks);
    TZorObjRef fenced = m_game.CreateObject(eWaySystems, elsewhere, XmlId::SceneWaySystems);
    fenced.SetPoints(XmlId::WaySystemBorder, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0);
    // This way system does have a border, but it belongs to the other scene, so linking it must
    // not give the hero one.
    m_pier.AddLink(XmlId::SceneCurrentWaySystem, fenced, true);
    EXPECT_FALSE(Hero().HasWayBorder());
}

TEST_F(GameUpdateTest, TheFrameProfilerListsTheUpdatesFiveSteps)
{
    TFrameProfiler profiler;
    profiler.SetEnabled(true);
    TScriptedDebugChannel channel;
    TFrameProfiler::Install(&profiler, &channel);
    UpdateAfter(16);
    ProfilerReportFrame();
    // The profiler and the channel are locals installed by pointer, so they are taken out before
    // they go out of scope.
    TFrameProfiler::Install(nullptr, nullptr);
    const std::vector<std::string> reports = channel.Sent(kDebugFrameProfile);
    ASSERT_EQ(reports.size(), 1u);
    TPayloadReader reader(reports[0]);
    reader.Number();
    std::vector<std::string> steps;
    // The top level: category, duration, start, name, then the children (each read and skipped).
    const std::function<void(bool)> readTree = [&](bool top) {
        const long long count = reader.Int();
        for (long long i = 0; i < count && !reader.Failed(); ++i) {
            const long long category = reader.Int();
            reader.Number();
            reader.Number();
            const std::string name = reader.Text();
            if (top && category == 4)
                steps.push_back(name);
            // The payload is read strictly in order. The children must be consumed even though
            // their names are not wanted, or the next sibling would be read from the wrong place.
            readTree(false);
        }
    };
    readTree(true);
    ASSERT_FALSE(reader.Failed());
    EXPECT_EQ(steps.size(), 5u);
    for (const char* name : {"Animations", "Texts", "DeleteActions", "Sound", "Tweens"})
        EXPECT_NE(std::find(steps.begin(), steps.end(), name), steps.end()) << name << " in " << reports[0];
}

TEST_F(GameUpdateTest, DottedTweenNamesKeepInfiniteAndNaNValues)
{
    // A script may start a tween to math.huge or past the float range: the value assigned must
    // stay that number, not turn into the undefined global "inf" (nil) or a Lua error.
    const double infinity = std::numeric_limits<double>::infinity();
    // At half time the linear tween gives 0 + infinity * 0.5, which is still infinite. Comparing a
    // value with itself is unequal for NaN alone, which is what the last check uses.
    const struct {
        double from;
        double to;
        const char* check;
    } cases[] = {
        {0, infinity, "t.v == math.huge"},
        {0, -infinity, "t.v == -math.huge"},
        {infinity, infinity, "t.v ~= t.v"}, // inf - inf gives NaN
    };
    for (const auto& c : cases) {
        // The start value 1 fails all three checks, and so does nil, so an assignment that was
        // skipped or went wrong cannot pass.
        Run("t = {v = 1}");
        GetUpdateQueues().m_variableTweens.push_back(
            {"t.v", Tween(c.from, c.to, 1000, [](double t) { return t; }, false, false)});
        UpdateAfter(500);
        EXPECT_EQ(Global(c.check), "true") << c.check << " got " << Global("t.v");
        // The tween is only halfway through its 1000 ms and would go on writing t.v in the next
        // case.
        GetUpdateQueues().m_variableTweens.clear();
    }
}

// A timed call that changes the scene with a transition: the transition's frames update the game,
// and the time they take counts once for the calls and tweens that wait meanwhile, not once more in
// the update that ran the timed call. The call queued for 12 s runs after 12 s, and the tween keeps
// the clock's pace through and after the fade.
TEST_F(GameUpdateTest, ATransitionStartedByATimedCallCountsItsTimeOnce)
{
    SetLuaFunctionCaller(&RunDelayedLuaFunction);
    s_fadingGame = &m_control;
    lua_register(L, "fade", &Fade);
    lua_register(L, "ticks", &TicksSinceStart);
    const struct {
        const char* name;
        bool byFunction;
        bool lateQueuedFirst;
    } cases[] = {
        {"a delayed string fades, the waiting call queued before it", false, true},
        {"a delayed function fades, the waiting call queued after it", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with empty queues and a clock restarted at the current ticks, so the
        // times queued and the times reported share the same zero.
        GetUpdateQueues() = TUpdateQueues();
        StartUpdateClock();
        s_startTicks = s_ticks;
        Run("lateAt = nil fadedAt = nil x = 0");
        // If the 3000 ms of the fade were counted again by the outer update, this call would have
        // 9000 ms behind it at 6000 and run at 9000 instead of 12000.
        const auto queueLate = [this] { m_control.AddDelayedLuaString(12000.0, "lateAt = ticks()"); };
        if (c.lateQueuedFirst)
            queueLate();
        if (c.byFunction) {
            // The function is left on the Lua stack for luaL_ref in the next statement, which
            // moves it to the registry.
            ASSERT_EQ(luaL_loadstring(L, "fade(3000) fadedAt = ticks()"), 0);
            m_control.AddDelayedLuaFunction(3000.0, luaL_ref(L, LUA_REGISTRYINDEX));
        } else {
            m_control.AddDelayedLuaString(3000.0, "fade(3000) fadedAt = ticks()");
        }
        if (!c.lateQueuedFirst)
            queueLate();
        // The value rises by one each millisecond, so x can be compared directly with the elapsed
        // ticks.
        GetUpdateQueues().m_variableTweens.push_back(
            {"x", Tween(0, 20000, 20000, [](double t) { return t; }, false, false)});
        double worstLag = 0.0;
        // The upper bound ends the loop if the waiting call is lost. Steps of 40 ms divide 3000,
        // 6000 and 12000 evenly, so the expected times are met exactly.
        while (Global("lateAt") == "nil" && s_ticks - s_startTicks < 20000) {
            UpdateAfter(40);
            // Sampled after the outer update returns, so the step containing the whole fade is
            // checked too. Time counted twice there would show as a lag of about 3000.
            worstLag = std::max(worstLag, std::abs(std::stod(Global("x")) - double(s_ticks - s_startTicks)));
        }
        EXPECT_EQ(Global("fadedAt"), "6000") << "the fade ran from 3 s for 3 s";
        EXPECT_EQ(Global("lateAt"), "12000");
        EXPECT_LT(worstLag, 0.5) << "the tween's value against the clock";
    }
    SetLuaFunctionCaller(nullptr);
}
