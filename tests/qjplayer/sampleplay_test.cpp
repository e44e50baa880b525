// The player on the packed sample game, end to end, in a real window (suite GL*: Xvfb with Mesa's
// software renderer): start-up as the program does it, frames through the frame loop on a
// hand-driven clock, mouse clicks injected as SDL events (a walk, the look command on the door,
// the use command on the door), and the window read back after each step and compared with the
// stored images. The player runs in a child process (this program again, on the child suite):
// its shutdown clears process-wide registries the other tests still need.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <unistd.h>

#include "baselib/cmdline.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/preloadedPicManager.h"
#include "platform/process.h"
#include "mmedialib/buses/audioSourceBus.h"
#include "mmedialib/soundBase.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/main/frameLoop.h"
#include "qjplayer/main/initPlayer.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/main/startupSettings.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/filebytes.h"
#include "support/glrendering.h"
#include "support/manualclock.h"
#include "support/playerrun.h"
#include "support/tempdir.h"

namespace
{

constexpr int kWidth = 640;
constexpr int kHeight = 360;
/// The child's output folder; set only in the child run.
constexpr const char* kOutputVariable = "QJ_SAMPLE_PLAY_OUTPUT";

/// The screens the play stores, in order, with what each shows.
struct TScreen {
    const char* file;
    const char* what;
};
constexpr TScreen kScreens[] = {
    {"sampleplay_start.png", "the lighthouse as it starts: the bar, the door, the keeper, the cursor"},
    {"sampleplay_walk.png", "the keeper after walking right along the cliff"},
    {"sampleplay_look.png", "the keeper at the door after looking at it"},
    {"sampleplay_use.png", "the keeper in the cellar after using the door"},
};

// --- The child: the player itself --------------------------------------------------------------

/// The window's pixels, top row first (the default framebuffer of the single-buffered window).
TRGBImage ReadWindow()
{
    auto* renderer = dynamic_cast<TGraphicsOGL*>(GetGraphicsInterface());
    if (!renderer)
        return {};
    renderer->GetSubSystem()->BindDefaultFramebuffer();
    return ReadRenderTarget(*renderer->GetSubSystem(), kWidth, kHeight);
}

class TSamplePlay
{
  public:
    explicit TSamplePlay(std::string output) : m_output(std::move(output)) {}

    /// Moves the clock by step milliseconds and runs one frame, count times.
    void Run(int count, int step = 20)
    {
        for (int i = 0; i < count; ++i) {
            m_clock.Advance(step);
            RunFrame();
        }
    }
    /// Frames without time passing until every picture asked for has its texture (pictures
    /// decoded by the preloader's threads arrive in their own time) and the window stops
    /// changing; at most 2000 frames.
    TRGBImage Settle()
    {
        TRGBImage previous;
        for (int i = 0; i < 2000; ++i) {
            RunFrame();
            TRGBImage image = ReadWindow();
            TPreloadedPicManager* preloader = GetGraphicsInterface()->GetPreloader();
            const bool idle = !preloader || preloader->IsIdle();
            if (i > 0 && idle && image.pixels == previous.pixels)
                return image;
            previous = std::move(image);
            if (!idle)
                std::this_thread::yield();
        }
        return previous;
    }
    static void Push(const SDL_Event& event) { SDL_PushEvent(const_cast<SDL_Event*>(&event)); }
    void MoveTo(int x, int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        Push(event);
        Run(2);
    }
    /// A left click at (x, y): past the double-click time of the last one, a move there, the
    /// press and, a frame later, the release.
    void Click(int x, int y)
    {
        Run(25);
        MoveTo(x, y);
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = SDL_PRESSED;
        event.button.x = x;
        event.button.y = y;
        Push(event);
        Run(1);
        event.type = SDL_MOUSEBUTTONUP;
        event.button.state = SDL_RELEASED;
        Push(event);
        Run(1);
    }
    bool Store(const char* file) { return WritePngRGB(m_output + "/" + file, Settle()); }
    void Note(const std::string& line) { m_notes << line << "\n"; }
    bool WriteNotes() const
    {
        std::ofstream out(m_output + "/notes.txt");
        out << m_notes.str();
        return bool(out);
    }

  private:
    std::string m_output;
    TManualClock m_clock;
    std::ostringstream m_notes;
};

TZorObjRef Row(int table, int number)
{
    TGameControl* control = GetGameControl();
    TZorObjList rows;
    control->GetGame()->GetObjects(table, rows, false);
    for (TGloamcrestObject* row : rows)
        if (TZorObjRef(row).GetId().GetNumber() == number)
            return TZorObjRef(row);
    return {};
}

/// The audio-bus players of the sound system.
soundengine::TBusPlayers* BusPlayers()
{
    auto* sound = dynamic_cast<TSoundBase*>(GetSoundInterface());
    return sound ? &sound->GetBusPlayers() : nullptr;
}

/// "<active> <finished>[ <root name> <children> <first child's sound loaded>]".
std::string BusState()
{
    soundengine::TBusPlayers* players = BusPlayers();
    if (!players)
        return "none";
    std::string state = std::to_string(players->GetActiveCount()) + " " + std::to_string(players->GetFinishedCount());
    players->ForEachActive([&](soundengine::AudioBusPlayer& player) {
        const soundengine::AudioBus* root = player.GetRoot();
        const auto* sound = root->m_children.empty()
                                ? nullptr
                                : dynamic_cast<const soundengine::AudioSourceBus*>(root->m_children[0].get());
        state += " " + root->m_sName + " " + std::to_string(root->m_children.size()) +
                 (sound && sound->m_pSource ? " loaded" : " silent") +
                 (player.m_iFadeDuration >= 0 ? " fading " + std::to_string(player.m_iFadeDuration) : "");
    });
    return state;
}

/// Plays the script and writes the screens and the notes; the exit code says how far it came.
int PlayInChild(const std::string& output)
{
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return 10;
    std::string program = "qjplayer", windowed = "-w", game = QJ_SAMPLE_GAME;
    char* arguments[] = {program.data(), windowed.data(), game.data(), nullptr};
    wxCmdLineParser parser;
    if (!ParseCommandLine(3, arguments, parser))
        return 11;
    TSamplePlay play(output);
    if (!InitPlayer(u"qjplayer", 3, arguments, parser))
        return 12;
    TMainState& state = GetMainState();
    state.m_bWindowVisible = true;
    state.m_bMouseInside = true;
    state.m_bWindowFocused = true;
    state.m_iPendingMouseCode = 0;
    state.m_bRunning = true;
    const TZorObjRef keeper = Row(eCharacters, 1);

    // The start: the keeper stands at his start object and says his line (7 s, past its end at
    // 130 ms a character).
    play.MoveTo(300, 140);
    play.Run(350);
    if (!play.Store(kScreens[0].file))
        return 20;
    play.Note("lighthouse buses " + BusState());
    play.Note("start position " + std::to_string(keeper.GetPoint(XmlId::CharacterPosition).x) + "," +
              std::to_string(keeper.GetPoint(XmlId::CharacterPosition).y));

    // A walk with the standard command to the right of the cliff.
    play.Click(580, 270);
    play.Run(150);
    if (!play.Store(kScreens[1].file))
        return 21;
    play.Note("walk position " + std::to_string(keeper.GetPoint(XmlId::CharacterPosition).x) + "," +
              std::to_string(keeper.GetPoint(XmlId::CharacterPosition).y));

    // The look command from the bar, then the door: the keeper walks to it, says his line and
    // counts the look.
    play.Click(524, 330);
    play.Note(
        std::string("command after the look button ") +
        GetGameControl()->GetGame()->GetMainObject().GetLink(XmlId::GameActiveCommand).GetName().c_str());
    play.Click(470, 183);
    // Past the walk and the line (130 ms a character), so that the screen shows no text.
    play.Run(500);
    play.Note("door looks " + std::to_string(Row(eValues, 3).GetInt(XmlId::ValueInt)));
    if (!play.Store(kScreens[2].file))
        return 22;
    play.Note("look position " + std::to_string(keeper.GetPoint(XmlId::CharacterPosition).x) + "," +
              std::to_string(keeper.GetPoint(XmlId::CharacterPosition).y));

    // The use command, then the door: it opens and the keeper goes down to the cellar.
    play.Click(596, 330);
    play.Click(470, 183);
    // Frame by frame into the cellar: the lighthouse's audio object fades out over 400 ms, its
    // player leaves on the audio thread's next pass after that and goes at the next frame's
    // UpdateBuses. The frames add up to the 200 the screen was stored after.
    int frames = 0;
    while (frames < 150 && std::string(GetGameControl()->GetCurrentSceneRow().GetName().c_str()) != "Cellar") {
        play.Run(1);
        ++frames;
    }
    play.Note("cellar buses " + BusState());
    play.Run(19);
    frames += 19;
    play.Note("cellar buses at 380 ms " + BusState());
    play.Run(1);
    ++frames;
    for (int waited = 0; waited < 2000 && BusPlayers() && BusPlayers()->GetActiveCount() > 0; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    play.Note("cellar buses at 400 ms " + BusState());
    play.Run(1);
    ++frames;
    play.Note("cellar buses after the next frame " + BusState());
    play.Run(std::max(0, 200 - frames));
    if (!play.Store(kScreens[3].file))
        return 23;
    play.Note("door open " + std::string(Row(eConditions, 1).GetBool(XmlId::ConditionValue) ? "yes" : "no"));
    play.Note(std::string("scene ") + GetGameControl()->GetCurrentSceneRow().GetName().c_str());
    return play.WriteNotes() ? 0 : 24;
}

} // namespace

// The child half: runs only when the parent test started this program with the output folder.
TEST(GLSamplePlayChild, PlaysAndStoresItsScreens)
{
    const char* output = std::getenv(kOutputVariable);
    if (!output)
        GTEST_SKIP() << "run by GLSamplePlay in a child process";
    const int code = PlayInChild(output);
    std::fflush(nullptr);
    // Without the shutdown: the process ends here, its registries with it.
    _exit(code);
}

TEST(GLSamplePlay, WalkLookAndUseTheDoorMatchTheStoredScreens)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<std::string> argv = PlayerEnvironment(dir);
    argv.insert(argv.end(), {std::string(kOutputVariable) + "=" + dir.Path().string(), self,
                             "--gtest_filter=GLSamplePlayChild.*"});
    std::string output;
    int exitCode = -1;
    ASSERT_EQ(PlatformRunCapture(argv, output, 1 << 22, &exitCode), ePlatformRunOk);
    ASSERT_EQ(exitCode, 0) << output;

    const std::vector<uint8_t> noteBytes = ReadFileBytes(dir / "notes.txt");
    const std::string notes(noteBytes.begin(), noteBytes.end());
    EXPECT_NE(notes.find("start position 420,280\n"), std::string::npos) << notes;
    EXPECT_NE(notes.find("command after the look button Look\n"), std::string::npos) << notes;
    EXPECT_NE(notes.find("door looks 1\n"), std::string::npos) << notes;
    EXPECT_NE(notes.find("look position 470,216\n"), std::string::npos) << notes;
    EXPECT_NE(notes.find("door open yes\n"), std::string::npos) << notes;
    EXPECT_NE(notes.find("scene Cellar\n"), std::string::npos) << notes;
    // The lighthouse's audio object: a mix bus over a sound bus of the packed hum.
    EXPECT_NE(notes.find("lighthouse buses 1 0 Lighthouse hum 1 loaded\n"), std::string::npos) << notes;
    EXPECT_NE(notes.find("cellar buses 1 0 Lighthouse hum 1 loaded fading 400\n"), std::string::npos) << notes;
    EXPECT_NE(notes.find("cellar buses at 380 ms 1 0 Lighthouse hum 1 loaded fading 400\n"), std::string::npos)
        << notes;
    // The audio thread may move it to the finished list before or after that frame's UpdateBuses.
    EXPECT_NE(notes.find("cellar buses at 400 ms 0 "), std::string::npos) << notes;
    EXPECT_NE(notes.find("cellar buses after the next frame 0 0\n"), std::string::npos) << notes;

    for (const TScreen& screen : kScreens) {
        SCOPED_TRACE(std::string(screen.file) + ": " + screen.what);
        TRGBImage image;
        ASSERT_TRUE(ReadPngRGB(dir / screen.file, image));
        const int difference = CompareWithReference(image, "qjplayer", screen.file);
        EXPECT_GE(difference, 0) << "no stored image";
        EXPECT_LE(difference, 8);
    }
}
