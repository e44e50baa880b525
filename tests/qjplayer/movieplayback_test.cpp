// Movies from the master control: what happens to the game's sounds around a movie, what the
// movie player is opened with, the end of a movie, and the input that reaches the scripts and
// the game control while one plays. The player is a recording stand-in; controllers are SDL's
// virtual joysticks.

#include <algorithm>
#include <climits>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gameclients/galaxySDK.h"
#include "gameclients/steamSDK.h"
#include "mmedialib/soundfakes.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/control/masterServices.h"
#include "qjplayer/main/frameLoop.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/scripting/scriptingutils.h"
#include "qjtables/tables.h"
#include "support/fakegamecontrol.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/recordingmovie.h"
#include "support/recordingrenderer.h"
#include "support/samplegame.h"
#include "support/tempdir.h"

namespace
{

using TCalls = std::vector<std::string>;

// Plays movies through the real master control with a recording player and a fake sound interface,
// so that each test can script the player and inspect what reached it. PlayMovie deals with the
// sounds, paints once and opens the player; UpdateMovie then advances it step by step, and the
// step that reports the end also undoes the changes made for the movie. The player's paint and
// input callbacks are called by hand, in place of a real player. Input ends up either in the Lua
// function movieEvent or, for controller devices, in the game control.
class TCountingControl : public TPaintControl
{
  public:
    void Paint() override { ++paints; }
    int paints = 0;
};

class MoviePlaybackTest : public ::testing::Test
{
  protected:
    MoviePlaybackTest() : m_control(&m_game, MakeParts())
    {
        m_control.SetResolution(640, 480);
        // Registered as a shown interface, so its paint count tells how often the interfaces were
        // drawn.
        m_control.GetShownInterfaces().push_back({&m_interface, TZorObjRef()});
    }
    TMasterControlParts MakeParts()
    {
        TMasterControlParts parts;
        auto sound = std::make_unique<TFakeSound>();
        // Ownership moves to the parts and on to the control; the raw pointer is kept so that
        // tests can still reach the fake, and it is good only as long as the control keeps it.
        m_pSound = sound.get();
        parts.m_pSoundInterface = std::move(sound);
        auto movie = std::make_unique<TRecordingMovie>();
        m_pMovie = movie.get();
        parts.m_pMoviePlayer = std::move(movie);
        return parts;
    }
    TZorObjRef Game() const { return m_game.GetMainObject(); }
    /// Background music playing before the movie; its id.
    int StartMusic() { return m_pSound->PlaySound(u"music/theme.ogg", 100, 0, true, eSoundMusic, false, 0); }

    TRecordingRenderer m_renderer;
    TGloamcrestGame m_game;
    // This pointer and the next must stay declared above m_control. Building m_control calls
    // MakeParts, which fills them; declared below it, their nullptr initialisers would run
    // afterwards and wipe them.
    TFakeSound* m_pSound = nullptr;
    TRecordingMovie* m_pMovie = nullptr;
    TFakeGameControl m_control;
    TCountingControl m_interface;
};

TEST_F(MoviePlaybackTest, AMovieFrameOnlyStepsTheMovie)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    // Events left in the queue by earlier tests would otherwise be drained by the last frame along
    // with the quit.
    SDL_FlushEvents(0, 0xFFFF);
    int shutdowns = 0;
    SetFrameShutdown([&shutdowns] { ++shutdowns; });
    TMainState& state = GetMainState();
    // The main state is shared by the whole program, so the old values are kept and put back at
    // the end.
    const bool wasRunning = state.m_bRunning, wasVisible = state.m_bWindowVisible;
    state.m_bRunning = true;
    // A hidden window would wait for the next event after the quit.
    state.m_bWindowVisible = true;
    // One step that goes on; once the list is used up, the next step reports the end of the movie.
    m_pMovie->updates = {true};
    ASSERT_TRUE(m_control.PlayMovie(u"movies/intro.ogv", true, 2));
    // The fake has a flag of its own, separate from the master control's state. That is why the
    // checks name TMasterControl::IsMoviePlaying explicitly, and why the flag has to be cleared by
    // hand later.
    m_control.moviePlaying = true;
    // Removes the calls made while opening, leaving only those of the frame.
    m_pMovie->calls.clear();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Queued before the first frame, so the quit is waiting during both movie frames and shows
    // whether either of them reads events.
    SDL_PushEvent(&quit);

    RunFrame();
    EXPECT_EQ(m_pMovie->calls, TCalls{"Update"});
    EXPECT_TRUE(m_control.TMasterControl::IsMoviePlaying());
    EXPECT_TRUE(state.m_bRunning) << "a movie frame drains no event";
    EXPECT_TRUE(std::find(m_control.calls.begin(), m_control.calls.end(), "Update") == m_control.calls.end())
        << "a movie frame does not update the game";
    RunFrame();
    EXPECT_FALSE(m_control.TMasterControl::IsMoviePlaying()) << "the second step ends the movie";

    // With the movie over, the next frame takes the quit.
    m_control.moviePlaying = false;
    RunFrame();
    EXPECT_FALSE(state.m_bRunning);
    EXPECT_EQ(shutdowns, 1);
    // The callback holds a reference to the local counter, so it has to be removed before the test
    // returns.
    SetFrameShutdown(nullptr);
    state.m_bRunning = wasRunning;
    state.m_bWindowVisible = wasVisible;
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(MoviePlaybackTest, SoundsAroundTheMovieByKind)
{
    const struct {
        int kind;
        bool pausedDuring, stopped, pausedAfter;
    } cases[] = {{0, true, false, true},
                 {1, true, false, false},
                 {2, false, false, false},
                 {3, false, true, false},
                 {7, false, false, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE("kind " + std::to_string(test.kind));
        // Each case starts from silence, so the count of 0 after a stop and the music's paused
        // state cannot come from the case before.
        m_pSound->StopMusic(false);
        m_pSound->StopAll();
        const int music = StartMusic();
        ASSERT_GE(music, 0);
        m_pMovie->updates = {true};
        EXPECT_TRUE(m_control.PlayMovie(u"movies/intro.ogv", true, test.kind));
        EXPECT_TRUE(m_control.TMasterControl::IsMoviePlaying());
        EXPECT_EQ(m_control.GetMovieKind(), test.kind);
        if (test.stopped) {
            EXPECT_EQ(m_pSound->Count(), 0u) << "stopped music does not come back";
        } else {
            ASSERT_NE(m_pSound->Item(music), nullptr);
            EXPECT_EQ(m_pSound->IsPaused(music), test.pausedDuring);
        }
        EXPECT_TRUE(m_control.UpdateMovie());
        EXPECT_FALSE(m_control.UpdateMovie());
        EXPECT_FALSE(m_control.TMasterControl::IsMoviePlaying());
        // After a stop there is no music item left to ask about.
        if (!test.stopped) {
            EXPECT_EQ(m_pSound->IsPaused(music), test.pausedAfter);
        }
    }
}

// PlayMovie returns false here, yet the movie counts as playing and the music stays paused. Only
// the first UpdateMovie ends it and resumes the sound, so a caller has to keep stepping even after
// a false result.
TEST_F(MoviePlaybackTest, MovieThatDidNotOpenEndsAtTheFirstStepAndResumes)
{
    const int music = StartMusic();
    m_pMovie->openResult = false;
    EXPECT_FALSE(m_control.PlayMovie(u"movies/broken.ogv", false, 1));
    EXPECT_TRUE(m_control.TMasterControl::IsMoviePlaying());
    EXPECT_TRUE(m_pSound->IsPaused(music));
    EXPECT_FALSE(m_control.UpdateMovie());
    EXPECT_FALSE(m_control.TMasterControl::IsMoviePlaying());
    EXPECT_FALSE(m_pSound->IsPaused(music));
}

TEST_F(MoviePlaybackTest, DisabledVideosAndEmptyPathsChangeNothing)
{
    const int music = StartMusic();
    m_control.SetVideosEnabled(false);
    EXPECT_FALSE(m_control.PlayMovie(u"movies/intro.ogv", true, 3));
    m_control.SetVideosEnabled(true);
    // Kind 1 would pause the music, so the unpaused music below shows that the empty path is
    // turned away before the sounds are touched. No draw call means that nothing was painted
    // either.
    EXPECT_FALSE(m_control.PlayMovie(u"", true, 1));
    EXPECT_TRUE(m_pMovie->calls.empty());
    EXPECT_FALSE(m_control.TMasterControl::IsMoviePlaying());
    EXPECT_FALSE(m_pSound->IsPaused(music));
    EXPECT_EQ(m_renderer.draws.size(), 0u);
}

TEST_F(MoviePlaybackTest, OpenedWithTheGamesMovieSettings)
{
    const TZorObjRef actionFont = m_game.CreateObject(eFonts, TZorObjRef(), -1);
    const TZorObjRef subtitleFont = m_game.CreateObject(eFonts, TZorObjRef(), -1);
    // With equal ids the checks below could not tell the fallback font from the subtitle font.
    ASSERT_NE(actionFont.GetId().GetNumber(), subtitleFont.GetId().GetNumber());
    Game().AddLink(XmlId::GameActionTextFont, actionFont, false);
    Game().SetPoint(XmlId::GameVideoSubtitlePosition, wxPoint(20, 400), 0);
    Game().SetString(XmlId::GameVideoSubtitleLanguage, u"de", 0);
    Game().SetString(XmlId::GameVideoAudioLanguage, u"en", 0);
    Game().SetBool(XmlId::GameVideosEncrypted, true, 0);
    Game().SetPoint(XmlId::GameWindowResolution, wxPoint(1280, 720), 0);
    Game().SetBool(XmlId::GameShowBlackScreenAfterVideo, true, 0);

    // The player records its arguments even when opening fails, so the settings can be checked
    // without a movie that runs.
    m_pMovie->openResult = false;
    EXPECT_FALSE(m_control.PlayMovie(u"movies/end.ogv", false, 2));
    // The player is initialised before it is opened.
    EXPECT_EQ(m_pMovie->calls, (TCalls{"Init 0", "Open movies/end.ogv"}));
    const TMovieOpenArguments& opened = m_pMovie->opened;
    EXPECT_EQ(opened.m_pSound, m_pSound);
    EXPECT_EQ(opened.m_subtitlePosition, wxPoint(20, 400));
    EXPECT_EQ(opened.m_sSubtitleLanguage, wxString(u"de"));
    EXPECT_EQ(opened.m_sAudioLanguage, wxString(u"en"));
    EXPECT_TRUE(opened.m_bEncrypted);
    EXPECT_EQ(opened.m_windowResolution, wxPoint(1280, 720));
    // Follows the second argument of PlayMovie: false here, true in the second call.
    EXPECT_FALSE(opened.m_bFullscreen);
    EXPECT_TRUE(opened.m_bBlackScreenAfterVideo);
    EXPECT_EQ(opened.m_pPausePicture, nullptr);
    EXPECT_EQ(opened.m_iSubtitleFont, actionFont.GetId().GetNumber())
        << "empty subtitle font: the action-text font";
    // A movie that did not open still counts as playing until the first step ends it.
    EXPECT_TRUE(m_control.TMasterControl::IsMoviePlaying());
    EXPECT_FALSE(m_control.UpdateMovie());

    // Once the game has a subtitle font it wins over the action-text font, which stays linked.
    Game().AddLink(XmlId::GameVideoSubtitleFont, subtitleFont, false);
    m_pMovie->openResult = true;
    EXPECT_TRUE(m_control.PlayMovie(u"movies/end.ogv", true, 2));
    EXPECT_EQ(m_pMovie->opened.m_iSubtitleFont, subtitleFont.GetId().GetNumber());
    EXPECT_TRUE(m_pMovie->opened.m_bFullscreen);
    // No steps were scripted, so the first one already ends the movie.
    EXPECT_FALSE(m_control.UpdateMovie());
}

TEST_F(MoviePlaybackTest, StartPaintsTheSceneAndThePlayerPaintsTheInterfaces)
{
    TCalls scene;
    // Attaches the fake scene control, so that the paint at the start of the movie has a scene to
    // draw.
    m_control.SetSceneControl(&m_control.sceneControl);
    m_control.sceneControl.onPaint = [&scene] { scene.push_back("scene"); };
    EXPECT_TRUE(m_control.PlayMovie(u"movies/a.ogv", true, 1));
    EXPECT_EQ(scene, TCalls{"scene"});
    // One paint comes from PlayMovie itself; the second, below, comes from the callback handed to
    // the player, through which interfaces can be drawn over the running movie.
    EXPECT_EQ(m_interface.paints, 1);
    EXPECT_EQ(TPaintControl::GetCurrent(), &m_control);
    ASSERT_TRUE(m_pMovie->paint);
    m_pMovie->paint();
    EXPECT_EQ(m_interface.paints, 2);
    EXPECT_FALSE(m_control.UpdateMovie());
    // The control is destroyed with the fixture, so it must not remain the current paint control.
    TPaintControl::SetCurrent(nullptr);
}

TEST_F(MoviePlaybackTest, PausePictureLivesForTheMovie)
{
    TTempDir dir;
    // The fresh directory holds no such file, so loading fails; the log capture below takes in the
    // error.
    Game().SetPath(XmlId::GameVideoPauseScreen, FromUTF8(dir / "pause.png"), 0);
    TLogCapture quiet(eLogError);
    EXPECT_TRUE(m_control.PlayMovie(u"movies/a.ogv", true, 1));
    ASSERT_NE(m_control.GetPausePicture(), nullptr)
        << "a picture that fails to load is handed over all the same";
    EXPECT_EQ(m_pMovie->opened.m_pPausePicture, m_control.GetPausePicture());
    // The end of the movie also drops the picture, so a pointer to it must not be kept past this
    // step.
    EXPECT_FALSE(m_control.UpdateMovie());
    EXPECT_EQ(m_control.GetPausePicture(), nullptr);

    // The path has a folder and an extension but an empty name between them, which counts as no
    // picture set.
    Game().SetPath(XmlId::GameVideoPauseScreen, u"pictures/.png", 0);
    EXPECT_TRUE(m_control.PlayMovie(u"movies/a.ogv", true, 1));
    EXPECT_EQ(m_control.GetPausePicture(), nullptr) << "no file name, no picture";
    EXPECT_FALSE(m_control.UpdateMovie());
}

// The player hands its input to the scripts from inside its step; a script there can reach the
// start of a movie (a scene change whose scene plays one on entry). The player's state would go
// while its step still runs on it.
TEST_F(MoviePlaybackTest, AMovieAskedForFromInsideTheMoviesStepIsRefused)
{
    const int music = StartMusic();
    ASSERT_TRUE(m_control.PlayMovie(u"movies/a.ogv", true, 1));
    // Starts as true so that only a refusal from the inner call can turn it false.
    bool started = true;
    // Runs inside the player's Update. The inner call asks for kind 3, which would stop the music,
    // so music that is still there shows that the refusal comes before the sounds are handled.
    m_pMovie->onUpdate = [&] { started = m_control.PlayMovie(u"movies/b.ogv", false, 3); };
    m_pMovie->updates = {true};
    m_pMovie->calls.clear();
    TLogCapture log(eLogError);
    EXPECT_TRUE(m_control.UpdateMovie());
    // Removed before the next step, which would otherwise ask for the second movie again.
    m_pMovie->onUpdate = nullptr;
    EXPECT_FALSE(started);
    EXPECT_EQ(m_pMovie->calls, TCalls{"Update"}) << "neither re-initialised nor opened";
    EXPECT_TRUE(log.Contains("'movies/b.ogv' was not played"));
    // The kind still belongs to the first movie; it decides what happens to the music at the end,
    // so the refused call must not overwrite it.
    EXPECT_EQ(m_control.GetMovieKind(), 1);
    ASSERT_NE(m_pSound->Item(music), nullptr) << "the music paused for the first movie, not stopped";
    EXPECT_FALSE(m_control.UpdateMovie());
    EXPECT_FALSE(m_pSound->IsPaused(music)) << "and resumed at its end";
    EXPECT_TRUE(m_control.PlayMovie(u"movies/b.ogv", false, 3)) << "between steps a movie starts";
}

// A control built without parts still has a gamepad manager and store clients, the latter not
// initialised, but no player. PlayMovie then leaves no movie playing, unlike a movie that failed
// to open, which stays current until its first step.
TEST(MasterControlParts, GamepadManagerAndStoreClientsWithoutAMoviePlayer)
{
    TGloamcrestGame game;
    TFakeGameControl control(&game);
    ASSERT_NE(control.GetGameController(), nullptr);
    ASSERT_NE(control.GetGameClientSDK(), nullptr);
    EXPECT_FALSE(control.GetGameClientSDK()->GetSteam()->IsInitialized());
    EXPECT_FALSE(control.GetGameClientSDK()->GetGalaxy()->IsInitialized());
    EXPECT_EQ(control.GetMoviePlayer(), nullptr);
    EXPECT_FALSE(control.PlayMovie(u"movies/intro.ogv", true, 3)) << "no player, no movie";
    EXPECT_FALSE(control.TMasterControl::IsMoviePlaying());
}

SDL_Event MouseButton(Uint32 type, int x, int y)
{
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event ControllerButton(Uint32 type, int button, SDL_JoystickID which)
{
    SDL_Event event{};
    event.type = type;
    event.cbutton.button = static_cast<Uint8>(button);
    event.cbutton.which = which;
    return event;
}

// In SDL the meaning of this number depends on the type: an added controller is given by its
// device index, a remapped or removed one by its joystick instance id.
SDL_Event Device(Uint32 type, Sint32 which)
{
    SDL_Event event{};
    event.type = type;
    event.cdevice.which = which;
    return event;
}

/// Scripts see a movie's input through "movieEvent".
class MovieInputTest : public MoviePlaybackTest
{
  protected:
    void SetUp() override
    {
        // The sample game is needed before scripting starts, and the Lua recorder before any input
        // is sent.
        ASSERT_TRUE(m_sample.IsLoaded()) << TSampleGame::Source();
        {
            // The capture ends with this block, so it hides only the start-up messages and not
            // those a test looks for.
            TLogCapture quiet(eLogError);
            InitPlayerScripting(&m_sample.Game(), u"", u"");
        }
        L = GetLuaState();
        ASSERT_NE(L, nullptr);
        // Records each call as name, value and optional id, with a table value written as x,y: a
        // mouse press gives "mouseDown 700,30", a controller button "controllerDown 1000001 7".
        RunLua(L, "seen = {} function movieEvent(name, value, id) "
                  "local v = type(value) == 'table' and (value.x .. ',' .. value.y) or tostring(value) "
                  "seen[#seen + 1] = name .. ' ' .. v .. (id and (' ' .. id) or '') end");
        ASSERT_TRUE(m_control.PlayMovie(u"movies/a.ogv", true, 2));
        // The player receives its input callback with the movie, so the tests can send events only
        // after PlayMovie.
        ASSERT_TRUE(m_pMovie->input);
    }
    // Runs before the members are destroyed, so scripting shuts down while the sample game still
    // exists. Controllers a test left open are closed here as well.
    void TearDown() override
    {
        ShutdownScripting();
        CloseGameControllers();
    }
    // Returns the recorded calls and empties the list, so each check covers only the input since
    // the one before.
    std::string Seen() { return RunLua(L, "local s = table.concat(seen, '; ') seen = {} return s").at(0); }

    TSampleGame m_sample;
    lua_State* L = nullptr;
};

TEST_F(MovieInputTest, ClicksTouchesAndButtonsReachTheScript)
{
    // x 700 lies beyond the game's width of 640, so a value converted or clamped to game
    // coordinates would show.
    m_pMovie->input(MouseButton(SDL_MOUSEBUTTONDOWN, 700, 30));
    m_pMovie->input(MouseButton(SDL_MOUSEBUTTONUP, 701, 31));
    EXPECT_EQ(Seen(), "mouseDown 700,30; mouseUp 701,31") << "window pixels, not game coordinates";

    m_pMovie->input(ControllerButton(SDL_CONTROLLERBUTTONDOWN, 0, 7));
    m_pMovie->input(ControllerButton(SDL_CONTROLLERBUTTONUP, 14, 7));
    m_pMovie->input(ControllerButton(SDL_CONTROLLERBUTTONDOWN, 20, 3));
    // The script gets 1000001 plus the button number: 0 gives 1000001 and 14 gives 1000015, while
    // button 20 arrives as -1. The last number is the controller's id.
    EXPECT_EQ(Seen(), "controllerDown 1000001 7; controllerUp 1000015 7; controllerDown -1 3");

    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    // SDL gives touches as fractions of the window, so the resolution scales them: 0.5 * 640 = 320
    // and 0.25 * 480 = 120.
    finger.tfinger.x = 0.5f;
    finger.tfinger.y = 0.25f;
    m_pMovie->input(finger);
    finger.type = SDL_FINGERUP;
    m_pMovie->input(finger);
    EXPECT_EQ(Seen(), "touchDown 320,120; touchUp 320,120") << "the touch point in game coordinates";
    // A game's resolution may be any int: the touch's place stops at the int range's ends.
    m_control.SetResolution(INT_MAX, INT_MIN);
    // 1.5 times INT_MAX is too large and stops at 2147483647, while half of INT_MIN still fits and
    // gives -1073741824.
    finger.tfinger.x = 1.5f;
    finger.tfinger.y = 0.5f;
    m_pMovie->input(finger);
    m_control.SetResolution(640, 480);
    // -1e30 * 640 is far below the int range and stops at -2147483648. NaN has no place at all and
    // becomes 0; converting either straight to int would be undefined in C++.
    finger.tfinger.x = -1e30f;
    finger.tfinger.y = std::numeric_limits<float>::quiet_NaN();
    m_pMovie->input(finger);
    EXPECT_EQ(Seen(), "touchUp 2147483647,-1073741824; touchUp -2147483648,0");

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    m_pMovie->input(key);
    key.type = SDL_TEXTINPUT;
    m_pMovie->input(key);
    EXPECT_EQ(Seen(), "") << "keys never reach the script";
    // Keys do not go to the game control either, so none of the input in this test reaches it.
    EXPECT_TRUE(m_control.calls.empty());
}

TEST_F(MovieInputTest, MissingOrFailingScriptLeavesTheMovieAlone)
{
    // With no movieEvent defined the input is simply dropped. A function that raises an error is
    // logged instead, and neither case ends the movie.
    RunLua(L, "movieEvent = nil");
    m_pMovie->input(MouseButton(SDL_MOUSEBUTTONDOWN, 1, 2));
    RunLua(L, "function movieEvent() error('boom') end");
    TLogCapture log;
    m_pMovie->input(MouseButton(SDL_MOUSEBUTTONDOWN, 1, 2));
    EXPECT_TRUE(log.Contains("Failed to execute hook function 'movieEvent'"));
    EXPECT_TRUE(m_control.TMasterControl::IsMoviePlaying());
}

TEST_F(MovieInputTest, ControllersPluggedInDuringAMovie)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.name = "Movie Pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();

    m_pMovie->input(Device(SDL_CONTROLLERDEVICEADDED, index));
    ASSERT_EQ(GetGameControllers().size(), 1u);
    // The later events need the instance id, which SDL assigns on its own and which need not equal
    // the device index used to attach the pad.
    const int id =
        SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(GetGameControllers()[0].m_pController));
    // The event carries the id plus 65536, yet the game control is told the plain id, as the
    // expected calls show.
    m_pMovie->input(Device(SDL_CONTROLLERDEVICEREMAPPED, id + 0x10000));
    m_pMovie->input(Device(SDL_CONTROLLERDEVICEREMOVED, id));
    // Removal takes the controller out of the shared list as well as telling the game control.
    EXPECT_TRUE(GetGameControllers().empty());
    // The game control sees the device events as key kinds in the order they were sent: 7 for
    // added, 9 for remapped, 8 for removed, each with the instance id as its value.
    EXPECT_EQ(m_control.calls,
              (TCalls{"KeyEvent 7 '' 0 " + std::to_string(id), "KeyEvent 9 '' 0 " + std::to_string(id),
                      "KeyEvent 8 '' 0 " + std::to_string(id)}));
    EXPECT_EQ(Seen(), "") << "device events are not the script's";

    // Detaching goes through the joystick subsystem, so it has to come before the subsystem is
    // shut down.
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

} // namespace
