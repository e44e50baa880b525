// The frame loop on injected SDL events and a hand-driven clock: mouse codes of clicks, double
// clicks, holds, Ctrl clicks and the wheel, the cursor kept inside the viewport, the update only
// while focused, a quit running the shutdown.

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/profiler.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/control/gameController.h"
#include "qjplayer/control/gameFieldHandler.h"
#include "qjplayer/main/frameLoop.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/runtime/characterManaged.h"
#include "support/logcapture.h"
#include "support/luarun.h"

namespace
{

// A test pushes SDL events into the real SDL queue, and Frame moves the clock and runs one pass of
// the loop over them. The mouse codes that come out go to the Lua function onMouse, which collects
// them in a global string that TakeCodes reads and empties. Calls on the game control are recorded
// in m_control.calls, which shows their order. The main state, the hold time and the shutdown
// callback are global, so SetUp brings them to known values and TearDown puts back the saved ones
// and drops the callback.
class FrameLoopTest : public ActionGameTest
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        // The range spans all SDL event types, so events still queued by an earlier test cannot
        // reach the first frame.
        SDL_FlushEvents(0, 0xFFFF);
        // The modifier state belongs to SDL and outlives a test; a Ctrl left down would turn the
        // left button's codes 3 and 4 into 8 and 9.
        SDL_SetModState(KMOD_NONE);
        L = StartGameScripting();
        ASSERT_NE(L, nullptr);
        // A blank follows each code, so the expected strings keep the order of delivery and end
        // with a blank, as in "3 4 ".
        ASSERT_TRUE(RunLua(L, "codes = ''\nfunction onMouse(code, p) codes = codes .. code .. ' ' end").empty());
        m_control.AddMouseEventHandler(u"onMouse", {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13});
        TMainState& state = GetMainState();
        // This has to come before the assignments below, since TearDown restores from it.
        m_saved = SavedState{state.m_bRunning, state.m_bWindowVisible, state.m_bWindowFocused,
                             state.m_bPauseOnFocusLost, GetMouseHoldTime()};
        state.m_bRunning = true;
        state.m_bWindowVisible = true;
        state.m_bWindowFocused = true;
        // The hold tests count on this value: 999 ms after the press nothing has happened yet, at
        // 1000 ms the holding code comes.
        SetMouseHoldTime(1000);
        state.m_iGameWidth = 640;
        state.m_iGameHeight = 480;
        // The viewport starts 80 pixels into the window, so window and game x differ by 80 and a
        // mix-up of the two shows in the cursor tests.
        state.m_viewport = wxRect(80, 0, 640, 480);
        state.m_iPendingMouseCode = 0;
        state.m_bLeftButtonHeld = false;
        state.m_holdWatch.Start();
        state.m_clickWatch.Start();
        // Ten seconds on the click stopwatch put its start far outside the double click window, so
        // a test's first click counts as a single one.
        m_clock.Advance(10000);
        SetFrameShutdown([this] { ++m_shutdowns; });
    }
    void TearDown() override
    {
        // The callback captures this fixture and must be gone before the fixture is destroyed.
        SetFrameShutdown(nullptr);
        SDL_SetModState(KMOD_NONE);
        TMainState& state = GetMainState();
        state.m_bRunning = m_saved.running;
        state.m_bWindowVisible = m_saved.visible;
        state.m_bWindowFocused = m_saved.focused;
        state.m_bPauseOnFocusLost = m_saved.pauseOnFocusLost;
        SetMouseHoldTime(m_saved.holdTime);
        ShutdownScripting();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    static void Push(Uint32 type, Uint8 button = SDL_BUTTON_LEFT)
    {
        SDL_Event event{};
        event.type = type;
        event.button.button = button;
        event.button.which = 0;
        SDL_PushEvent(&event);
    }
    static void Wheel(int amount)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = amount;
        SDL_PushEvent(&event);
    }
    /// The codes the frames delivered since the last call (the move code 1 left out).
    std::string TakeCodes()
    {
        const std::string codes = RunLua(L, "return codes")[0];
        RunLua(L, "codes = ''");
        return codes;
    }
    // The clock moves before the loop runs, so events pushed beforehand are handled at the later
    // time: a press followed by Frame(2000) counts as made 2000 ms from now.
    void Frame(int64_t afterMs = 16)
    {
        m_clock.Advance(afterMs);
        RunFrame();
    }

    struct SavedState {
        bool running, visible, focused, pauseOnFocusLost;
        int holdTime;
    } m_saved{};
    lua_State* L = nullptr;
    int m_shutdowns = 0;
};

} // namespace

TEST_F(FrameLoopTest, DoubleClickWindowIs449NotFourHundredFifty)
{
    for (int gap : {449, 450}) {
        // Keeps the second round's first click from pairing with the last click of the first
        // round.
        m_clock.Advance(5000);
        Push(SDL_MOUSEBUTTONDOWN);
        Frame();
        Push(SDL_MOUSEBUTTONUP);
        Frame(100);
        // The first release came 100 ms after its press, so the rest of the gap is added here and
        // the next frame adds 0. Both the two presses and the two releases then lie exactly 449 or
        // 450 ms apart. At 449 the second release gives 2 in place of 4; its press gives 3 either
        // way.
        m_clock.Advance(gap - 100);
        Push(SDL_MOUSEBUTTONDOWN);
        Frame(0);
        Push(SDL_MOUSEBUTTONUP);
        Frame(100);
        EXPECT_EQ(TakeCodes(), gap == 449 ? "3 4 3 2 " : "3 4 3 4 ") << gap;
    }
}

TEST_F(FrameLoopTest, HoldGivesHoldingOnceThenHold)
{
    Push(SDL_MOUSEBUTTONDOWN);
    Frame();
    Frame(999);
    EXPECT_EQ(TakeCodes(), "3 ");
    // This reaches exactly 1000 ms since the press, so the limit itself counts as held. The 500 ms
    // after it bring no second 6, and the release then gives 5 instead of 4.
    Frame(1);
    Frame(500);
    Push(SDL_MOUSEBUTTONUP);
    Frame();
    EXPECT_EQ(TakeCodes(), "6 5 ");
}

TEST_F(FrameLoopTest, TheGamesHoldTimeFieldReachesTheFrameLoop)
{
    {
        // The game row's listener takes the field as a script's write gives it.
        TFakeGameControlOn<THGameControl> listener(&m_game);
        // Without the registration the write to the row would not reach the hold time. The value
        // is kept outside the listener, so it still applies after the listener is destroyed at the
        // end of the block.
        listener.RegisterAsListener();
        GameRow().SetInt(XmlId::GameHoldTime, 100, 0);
    }
    Push(SDL_MOUSEBUTTONDOWN);
    Frame();
    // 300 ms lies between the field's 100 and the fixture's 1000, so a 6 appears only if the
    // field's value has arrived.
    Frame(300);
    Push(SDL_MOUSEBUTTONUP);
    Frame();
    EXPECT_EQ(TakeCodes(), "3 6 5 ");
}

TEST_F(FrameLoopTest, CtrlLeftIsTheRightButtonAndLeavesTheStopwatches)
{
    // A first click starts the click stopwatch.
    Push(SDL_MOUSEBUTTONDOWN);
    Frame();
    Push(SDL_MOUSEBUTTONUP);
    Frame();
    TakeCodes();
    SDL_SetModState(KMOD_LCTRL);
    Push(SDL_MOUSEBUTTONDOWN);
    Frame(2000);
    Push(SDL_MOUSEBUTTONUP);
    Frame();
    EXPECT_EQ(TakeCodes(), "8 9 ");
    // The first click lies over 2000 ms back. Had the Ctrl press restarted the stopwatch, it would
    // show only the 16 ms of the last frame.
    EXPECT_GE(GetMainState().m_clickWatch.Time(), 2000);
    EXPECT_FALSE(GetMainState().m_bLeftButtonHeld);
}

TEST_F(FrameLoopTest, ThePressDecidesBetweenLeftAndCtrlRightAndItsReleaseFollows)
{
    // Steps, one frame each: C and c press and let go of Ctrl, D and U press and release the
    // button. The time from D to U is spread over the frames between them; a release in the frame
    // that reaches the hold time comes before any holding code.
    struct TCase {
        const char* steps;
        Uint8 button;
        int64_t heldMs;
        const char* codes;
    };
    std::vector<TCase> cases = {
        {"CcDU", SDL_BUTTON_LEFT, 100, "3 4 "},
        {"CDcU", SDL_BUTTON_LEFT, 100, "8 9 "},
        {"CDUc", SDL_BUTTON_LEFT, 100, "8 9 "},
        {"DCcU", SDL_BUTTON_LEFT, 100, "3 4 "},
        {"DCUc", SDL_BUTTON_LEFT, 100, "3 4 "},
        {"DUCc", SDL_BUTTON_LEFT, 100, "3 4 "},
        {"CcDU", SDL_BUTTON_LEFT, 3000, "3 5 "},
        {"CDcU", SDL_BUTTON_LEFT, 3000, "8 9 "},
        {"CDUc", SDL_BUTTON_LEFT, 3000, "8 9 "},
        {"DCcU", SDL_BUTTON_LEFT, 3000, "3 6 5 "},
        {"DCUc", SDL_BUTTON_LEFT, 3000, "3 6 5 "},
        {"DUCc", SDL_BUTTON_LEFT, 3000, "3 5 "},
        // A release whose press the frames never saw: Ctrl decides then.
        {"CUc", SDL_BUTTON_LEFT, 0, "9 "},
    };
    // The middle and right buttons know no Ctrl.
    for (const char* steps : {"CcDU", "CDcU", "CDUc", "DCcU", "DCUc", "DUCc"})
        for (int64_t heldMs : {100, 3000}) {
            // Even 3000 ms of holding gives these buttons just their press and release codes, with
            // no 6 and no 5.
            cases.push_back({steps, SDL_BUTTON_MIDDLE, heldMs, "10 11 "});
            cases.push_back({steps, SDL_BUTTON_RIGHT, heldMs, "8 9 "});
        }
    for (const auto& c : cases) {
        const std::string steps = c.steps;
        // Counts the frames after D up to and including U. For "DCcU" that is 3, so 3000 ms become
        // 1000 per frame: the C frame reaches the hold time and gives 6, and U gives 5. For "DUCc"
        // it is 1, so the release itself arrives at 3000 ms and no 6 comes before the 5. Steps
        // without a D get 1, but the button then never counts as pressed and the share goes
        // unused.
        const int64_t between = steps.find('D') == std::string::npos
                                    ? 1
                                    : static_cast<int64_t>(steps.find('U') - steps.find('D'));
        // Far from the previous case's click and hold.
        m_clock.Advance(5000);
        bool pressed = false;
        for (char step : steps) {
            if (step == 'C')
                SDL_SetModState(KMOD_LCTRL);
            else if (step == 'c')
                SDL_SetModState(KMOD_NONE);
            else
                Push(step == 'D' ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, c.button);
            // The state before the step decides on the time: the frame of D itself still takes 10
            // ms, while the frame of U takes its share of the held time.
            const bool downBefore = pressed;
            pressed = (pressed || step == 'D') && step != 'U';
            Frame(downBefore ? c.heldMs / between : 10);
        }
        // The hold time passes once more with the button up: nothing may come of it.
        Frame(3000);
        EXPECT_EQ(TakeCodes(), c.codes)
            << c.steps << " button " << int(c.button) << ", " << c.heldMs << " ms";
        EXPECT_FALSE(GetMainState().m_bLeftButtonHeld) << c.steps << ", " << c.heldMs << " ms";
    }
}

TEST_F(FrameLoopTest, PressAndReleaseInOneFrameGiveOnlyTheRelease)
{
    // The main state has room for a single pending code, so the release replaces the press before
    // the frame delivers it. This is why tests that expect both codes run a frame between the two
    // events.
    Push(SDL_MOUSEBUTTONDOWN);
    Push(SDL_MOUSEBUTTONUP);
    Frame();
    EXPECT_EQ(TakeCodes(), "4 ");
    Push(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE);
    Frame();
    Push(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE);
    Frame();
    Push(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    Frame();
    EXPECT_EQ(TakeCodes(), "10 11 8 ");
}

TEST_F(FrameLoopTest, WheelOnlyWithFocusAndUpdateOnlyWithFocus)
{
    Wheel(1);
    Frame();
    // Only the sign of the amount counts: -2 gives a single 13.
    Wheel(-2);
    Frame();
    EXPECT_EQ(TakeCodes(), "12 13 ");
    EXPECT_EQ(std::count(m_control.calls.begin(), m_control.calls.end(), "Update"), 2);

    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&lost);
    // Queued behind the focus loss in the same frame, so the window has already lost the focus
    // when the wheel is handled and no code comes.
    Wheel(1);
    Frame();
    EXPECT_EQ(TakeCodes(), "");
    EXPECT_EQ(std::count(m_control.calls.begin(), m_control.calls.end(), "Update"), 2);

    // With the pause on focus loss switched off the window stays focused.
    SDL_Event gained{};
    gained.type = SDL_WINDOWEVENT;
    gained.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&gained);
    Frame();
    GetMainState().m_bPauseOnFocusLost = false;
    SDL_PushEvent(&lost);
    Wheel(1);
    Frame();
    EXPECT_EQ(TakeCodes(), "12 ");
    // The two updates from before, one in the frame that regains the focus and one in the frame
    // that ignores the loss.
    EXPECT_EQ(std::count(m_control.calls.begin(), m_control.calls.end(), "Update"), 4);
}

TEST_F(FrameLoopTest, DroppedPendingCodeAndQuit)
{
    // Requested before the click is even queued, the drop still swallows the code of the next
    // frame; it is not limited to a code already waiting.
    m_control.DropPendingMouseCode();
    Push(SDL_MOUSEBUTTONDOWN);
    Push(SDL_MOUSEBUTTONUP);
    Frame();
    EXPECT_EQ(TakeCodes(), "");
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // Cleared after the quit is queued, so the list can hold only what the quitting frame itself
    // calls.
    m_control.calls.clear();
    Frame();
    EXPECT_FALSE(GetMainState().m_bRunning);
    EXPECT_EQ(m_shutdowns, 1);
    // Once the quit is seen nothing updates or paints the game any more.
    EXPECT_TRUE(m_control.calls.empty()) << m_control.calls.front();
    // A further frame after the quit must not run the shutdown a second time.
    Frame();
    EXPECT_EQ(m_shutdowns, 1);
}

TEST_F(FrameLoopTest, GamepadCursorStepMovesTheCursorUpToTheEdgesIncluded)
{
    TMainState& state = GetMainState();
    state.m_iCursorX = 630;
    state.m_iCursorY = 5;
    GetGamepadSticks().m_cursorStep = wxPoint(7, -2);
    Frame();
    EXPECT_EQ(wxPoint(state.m_iCursorX, state.m_iCursorY), wxPoint(637, 3));
    // The step stays set and is applied again in each frame. Here x goes from 637 to 644 and is
    // cut to 640, and y goes to 1; the next frame takes y to -1, which is cut to 0.
    Frame();
    Frame();
    // The game's width and height are reachable, unlike with the mouse.
    EXPECT_EQ(wxPoint(state.m_iCursorX, state.m_iCursorY), wxPoint(640, 0));

    // Steps and game sizes at the ends of the int range: the cursor stays inside the game, and
    // a game size below zero leaves it at 0.
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // Adding such values as plain ints, for instance 100 + kMax, would overflow, which is
    // undefined in C++. The expected results therefore demand a sum that cannot wrap around before
    // it is limited.
    const struct {
        wxPoint cursor, step, gameSize, after;
    } cases[] = {
        {{100, 100}, {kMax, -kMax}, {640, 480}, {640, 0}},
        {{100, 100}, {kMin, kMax}, {640, 480}, {0, 480}},
        {{0, 0}, {kMin, kMin}, {640, 480}, {0, 0}},
        {{640, 480}, {kMax, kMax}, {640, 480}, {640, 480}},
        {{100, 100}, {kMax, kMax}, {kMax, kMax}, {kMax, kMax}},
        {{kMax, kMax}, {kMax, kMax}, {kMax, kMax}, {kMax, kMax}},
        {{100, 100}, {5, 5}, {-20, kMin}, {0, 0}},
        {{0, 0}, {kMin, kMax}, {kMin, -1}, {0, 0}},
    };
    for (const auto& c : cases) {
        state.m_iCursorX = c.cursor.x;
        state.m_iCursorY = c.cursor.y;
        state.m_iGameWidth = c.gameSize.x;
        state.m_iGameHeight = c.gameSize.y;
        GetGamepadSticks().m_cursorStep = c.step;
        Frame();
        EXPECT_EQ(wxPoint(state.m_iCursorX, state.m_iCursorY), c.after)
            << c.cursor.x << "," << c.cursor.y << " + " << c.step.x << "," << c.step.y << " in "
            << c.gameSize.x << "x" << c.gameSize.y;
    }
    // The last case leaves a negative game size in the global state, and TearDown does not restore
    // the size.
    state.m_iGameWidth = 640;
    state.m_iGameHeight = 480;
    CloseGameControllers();
}

TEST_F(FrameLoopTest, WalkStickIsScaledToALengthOfAHundredOutsideCutscenes)
{
    // The first row has length 500 and is scaled by 100/500 to (60, 80). The second has length 5
    // and is scaled up by 20, so short vectors grow as well. The zero vector has no length to
    // divide by and stays zero, while its stop flag is used up by the frame. In a cutscene both
    // the vector and the flag stay untouched.
    const struct {
        wxPoint walk;
        bool stop;
        bool cutscene;
        wxPoint walkAfter;
        bool stopAfter;
    } cases[] = {
        {{300, 400}, false, false, {60, 80}, false},
        {{-3, 4}, false, false, {-60, 80}, false},
        {{0, 0}, true, false, {0, 0}, false},
        {{300, 400}, true, true, {300, 400}, true},
    };
    const TZorObjRef game = m_game.GetMainObject();
    const TZorObjRef action = m_game.CreateObject(eActions, TZorObjRef(), -1);
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.walk.x) + "," + std::to_string(test.walk.y));
        // The link from the game to an action is what makes the loop see a cutscene, so it is set
        // or cleared for each row instead of carrying over from the row before.
        if (test.cutscene)
            game.AddLink(XmlId::GameCutsceneAction, action, false);
        else
            game.ClearLink(XmlId::GameCutsceneAction, false);
        // Set anew for each row because the frame writes the scaled vector back into the same
        // field.
        GetGamepadSticks().m_walk = test.walk;
        GetGamepadSticks().m_bStopWalking = test.stop;
        Frame();
        EXPECT_EQ(GetGamepadSticks().m_walk, test.walkAfter);
        EXPECT_EQ(GetGamepadSticks().m_bStopWalking, test.stopAfter);
    }
    game.ClearLink(XmlId::GameCutsceneAction, false);
    CloseGameControllers();
}

TEST_F(FrameLoopTest, StickWalkOfACharacterScaledFarUpAimsAtTheEndsOfTheIntRange)
{
    // Way points sized 0 at y 0 and 30000 at y 1 scale the hero at y 900 to 27 million percent:
    // a full stick then aims some 1.8e10 away, beyond the int range and beyond the walkable
    // square, so he turns that way and stays.
    const TZorObjRef scene = m_game.CreateObject(eScenes, GameRow(), XmlId::GameSceneLinks);
    const TZorObjRef way = m_game.CreateObject(eWaySystems, scene, XmlId::SceneWaySystems);
    way.SetPoints(XmlId::WaySystemBorder, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, 0);
    scene.AddLink(XmlId::SceneCurrentWaySystem, way, false);
    const struct {
        int y, size;
    } sizes[] = {{0, 0}, {1, 30000}};
    for (const auto& sized : sizes) {
        const TZorObjRef point = m_game.CreateObject(ePoints, way, XmlId::WaySystemPoints);
        point.SetPoint(XmlId::PointPosition, wxPoint(10, sized.y), 0);
        point.SetInt(XmlId::PointSize, sized.size, 0);
    }
    const TZorObjRef outfit = m_game.CreateObject(eOutfits, TZorObjRef(), -1);
    outfit.SetInt(XmlId::OutfitCharacterSpeed, 1000000, 0);
    // The hero takes his position from this object. At (500, 900) he is inside the walkable square
    // and far below both way points, so his size has to be extrapolated.
    const TZorObjRef start = m_game.CreateObject(eObjects, scene, XmlId::SceneObjects);
    start.SetPoint(XmlId::ObjectPosition, wxPoint(500, 900), 0);
    const TZorObjRef hero = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    hero.AddLink(XmlId::CharacterCurrentOutfit, outfit, false);
    hero.AddLink(XmlId::CharacterStartObject, start, false);
    hero.SetBool(XmlId::CharacterScale, true, 0);
    GameRow().AddLink(XmlId::GameFirstCharacter, hero, false);
    // The runtime characters are built from the rows, so the outfit, start object and scaling flag
    // have to be in place by now.
    ASSERT_TRUE(m_control.CreateCharacters());
    TGCharacter* character = m_control.GetCurrentCharacter();
    ASSERT_NE(character, nullptr);
    character->RebuildScaling(0);
    // The size grows by 30000 per unit of y, and 900 * 30000 is 27000000. A float holds this even
    // number exactly, so comparing for equality works.
    ASSERT_EQ(character->GetFloat(XmlId::CharacterSize), 27000000.0f);

    const struct {
        wxPoint stick;
        int direction;
    } cases[] = {{{100, 0}, 0}, {{-100, 0}, 180}, {{0, -100}, 90}, {{0, 100}, 270}};
    // With y pointing down, the angles run counter-clockwise from the right: a stick pushed up,
    // (0, -100), gives 90. Position and destination must both stay at the start, which shows that
    // the far aim was not taken as a walk.
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.stick.x) + "," + std::to_string(test.stick.y));
        GetGamepadSticks().m_walk = test.stick;
        Frame();
        EXPECT_EQ(character->GetInt(XmlId::CharacterDirection), test.direction);
        EXPECT_EQ(character->GetPoint(XmlId::CharacterPosition), wxPoint(500, 900));
        EXPECT_EQ(character->GetPoint(XmlId::CharacterDestination), wxPoint(500, 900));
    }
    GetGamepadSticks().m_walk = wxPoint(0, 0);
    CloseGameControllers();
}

TEST_F(FrameLoopTest, MouseOutsideTheViewportIsKeptAtItsEdge)
{
    // Motion is given in window coordinates: 75 lies left of the viewport's edge at 80 and becomes
    // 0, and 400 becomes 320.
    HandleMouseMotion(80 - 5, 100);
    EXPECT_EQ(GetMainState().m_iCursorX, 0);
    EXPECT_EQ(GetMainState().m_iCursorY, 100);
    HandleMouseMotion(80 + 320, 479);
    EXPECT_EQ(GetMainState().m_iCursorX, 320);
    EXPECT_EQ(GetMainState().m_iCursorY, 479);
    // The mouse stops at the last pixel, 639 and 479, one short of the game's size.
    HandleMouseMotion(2000, 2000);
    EXPECT_EQ(GetMainState().m_iCursorX, 639);
    EXPECT_EQ(GetMainState().m_iCursorY, 479);
}

TEST_F(FrameLoopTest, TheDebuggerLinkIsPolledFirstInEveryFrameAlsoDuringAMovie)
{
    // The poll writes into the same list as the control's own calls, so its place in the frame can
    // be compared with theirs.
    SetDebugConnectionPoll([this] { m_control.calls.push_back("poll"); });
    Frame();
    // Has to stop the test on failure, because front() on an empty list is undefined.
    ASSERT_FALSE(m_control.calls.empty());
    EXPECT_EQ(m_control.calls.front(), "poll");
    EXPECT_EQ(std::count(m_control.calls.begin(), m_control.calls.end(), "poll"), 1);
    EXPECT_NE(std::find(m_control.calls.begin(), m_control.calls.end(), "Update"), m_control.calls.end());
    m_control.calls.clear();
    m_control.moviePlaying = true;
    Frame();
    EXPECT_EQ(m_control.calls, std::vector<std::string>{"poll"})
        << "a movie frame updates and paints nothing";
    m_control.moviePlaying = false;
    // The callback captures the fixture and must not outlive it; the frame after this also shows
    // that the loop runs without a poll.
    SetDebugConnectionPoll(nullptr);
    m_control.calls.clear();
    Frame();
    EXPECT_EQ(std::count(m_control.calls.begin(), m_control.calls.end(), "poll"), 0);
}

TEST_F(FrameLoopTest, UpdateAndPaintAreProfiledAndTheFrameReportComesLast)
{
    TProfilerHooks hooks;
    // Begin, end and report go into the list that also receives the control's calls, so one
    // sequence shows how they interleave. Other categories are left out, or their entries could
    // come between those compared below.
    hooks.begin = [this](int category, const char* name, int key) {
        if (category == 3)
            m_control.calls.push_back("begin 3 '" + std::string(name) + "' " + std::to_string(key));
    };
    hooks.end = [this](int category, int key) {
        if (category == 3)
            m_control.calls.push_back("end 3 " + std::to_string(key));
    };
    hooks.report = [this] { m_control.calls.push_back("report"); };
    SetProfilerHooks(hooks);
    Frame();
    // Taken out right after the frame: the hooks write through this, and the list must not change
    // while iterators into it are in use.
    SetProfilerHooks({});
    const std::vector<std::string>& calls = m_control.calls;
    const auto at = [&calls](const std::string& call) { return std::find(calls.begin(), calls.end(), call); };
    // Guards the two lines below, which dereference the positions next to the found one.
    ASSERT_NE(at("Update"), calls.end());
    EXPECT_EQ(*(at("Update") - 1), "begin 3 '' -1");
    EXPECT_EQ(*(at("Update") + 1), "end 3 -1");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "begin 3 '' -1"), 2) << "the update's and the paint's";
    EXPECT_EQ(calls.back(), "report");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "report"), 1);
}

