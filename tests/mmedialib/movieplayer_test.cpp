// Movies played through the movie object with a recording renderer and OpenAL's null output:
// frames presented in polling mode, the end, missing and broken files, the choice of tracks by
// language, input during playback, looping, seeking while paused, seeks to times out of range,
// sound-only movies, and movies whose sound no device plays.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "mmedialib/movie/movieAudio.h"
#include "mmedialib/movie/movieClock.h"
#include "mmedialib/movie/movieRead.h"
#include "mmedialib/movie/movie_ffmpeg.h"
#include "mmedialib/soundFFMPEG.h"
#include "baselib/file.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "baselib/xmlCommon.h"
#include "support/composedwriter.h"
#include "support/logcapture.h"
#include "support/recordingrenderer.h"
#include "support/tempdir.h"
#include "soundtools.h"

namespace
{

/// Counts presented frames.
class TPresentingRenderer : public TRecordingRenderer
{
  public:
    // The size equals the 320x240 that Record() asks for, so the movie and the renderer agree on
    // the frame size.
    TPresentingRenderer() { m_renderSize = wxSize(320, 240); }
    // Calls with present false leave the count alone, so the tests compare frames meant for the
    // screen with the steps taken.
    void ComposeFrame(bool present, bool) override
    {
        if (present)
            ++presented;
    }
    // Paints nothing and keeps the rectangle just as it was passed. The special sizes -1 and -2
    // therefore show up unresolved in the list, which the clamping test relies on.
    void DrawMovieFrame(TMovieSurface*, const uint8_t*, int x, int y, int width, int height,
                        uint32_t) override
    {
        ++drawn;
        rectangles.push_back(wxRect(x, y, width, height));
    }
    int presented = 0;
    int drawn = 0;
    /// The rectangle of each movie frame drawn.
    std::vector<wxRect> rectangles;
};

/// The names of this process's threads.
std::multiset<std::string> MovieThreadNames()
{
    std::multiset<std::string> names;
    // Linux lists each thread of the process as a directory here, and its comm file holds the
    // thread's name, cut by the kernel to 15 characters. The longest name looked for, "ffmpeg
    // Decoder", has 14 and so fits.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread may end between the listing and this read. The name then stays empty and
        // matches none of the names looked for.
        std::getline(comm, name);
        names.insert(name);
    }
    return names;
}

// True while a thread with one of the three movie thread names is alive. The tests ask right after
// a movie ended or closed, without waiting, so the movie has to have joined its threads by then.
bool MovieThreadsLeft()
{
    const std::multiset<std::string> names = MovieThreadNames();
    return names.count("ffmpeg Read") || names.count("ffmpeg Decoder") || names.count("ffmpeg AL");
}

// The test files are made once for the suite and shared, while the renderer is a plain member and
// starts from zero in each test. Movies are locals of the test bodies, so they are gone before the
// renderer is destroyed.
class MoviePlayer : public ::testing::Test
{
  protected:
    // The derived suite further down inherits this function, so it runs again there and makes its
    // own directory and files. Assertions are left to SetUp(), which reports the result kept in
    // s_bMade.
    static void SetUpTestSuite()
    {
        // The event queue is all the tests need from SDL: they push keys, clicks and quits
        // themselves, and no window is opened.
        SDL_Init(SDL_INIT_EVENTS);
        av_log_set_level(AV_LOG_ERROR);
        s_pDir = new TTempDir;
        // 1 s at 25 fps, pictures only, every picture a key picture (a seek lands where it is
        // asked to); then one with 440 Hz sound; two sound tracks; sound only; small VP8 pictures
        // with 48 kHz stereo Vorbis sound; sound-only 8-bit WAV files of 1 s and 3 s at 8 kHz (whose
        // packets of 4096 samples make the last frame long).
        const std::string tools = "ffmpeg -v error -y ";
        // The chain stops at the first tool run that fails, and s_bMade is then false for the
        // whole suite.
        s_bMade =
            RunTool(tools + "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -c:v libx264 -g 1 -pix_fmt yuv420p " +
                    Path("pictures.mp4")) &&
            RunTool(tools + "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -f lavfi -i "
                            "sine=frequency=440:duration=1 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " +
                    Path("sound.mp4")) &&
            RunTool(tools + "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -f lavfi -i sine=frequency=440:"
                            "duration=1 -f lavfi -i sine=frequency=660:duration=1 -f lavfi -i sine=frequency=880:"
                            "duration=1 -map 0 -map 1 -map 2 -map 3 -c:v libx264 -pix_fmt yuv420p -c:a aac "
                            "-metadata:s:a:0 language=eng -metadata:s:a:1 language=ger -metadata:s:a:2 language=deu " +
                    Path("languages.mkv")) &&
            RunTool(tools + "-f lavfi -i sine=frequency=440:duration=0.5 -c:a libvorbis " + Path("sound.ogg")) &&
            RunTool(tools + "-f lavfi -i testsrc2=size=32x24:rate=25:duration=1 -f lavfi -i "
                            "sine=frequency=440:sample_rate=48000:duration=1 -c:v libvpx -deadline realtime -cpu-used 8 "
                            "-c:a libvorbis -ac 2 -shortest " +
                    Path("sound.webm")) &&
            RunTool(tools + "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=1 -c:a pcm_u8 " +
                    Path("sound1s.wav")) &&
            RunTool(tools + "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=3 -c:a pcm_u8 " +
                    Path("sound3s.wav"));
        // This file exists and can be read but holds no movie format, so it fails at a later point
        // than a missing file and with another message.
        std::ofstream(Path("broken.mp4")) << "this is not a movie at all";
    }
    static void TearDownTestSuite()
    {
        delete s_pDir;
        s_pDir = nullptr;
    }
    static std::string Path(const std::string& name) { return *s_pDir / name; }

    // A fatal failure here makes the test framework skip the test body, so no test runs on files
    // that were not made.
    void SetUp() override { ASSERT_TRUE(s_bMade) << "ffmpeg could not make the test movies"; }

    // The size asked for, 320x240, is twice that of the 160x120 pictures in the files. A width of
    // 320 reported by the movie is therefore the requested one and not the file's.
    TMovieOpenRecord Record(const std::string& name)
    {
        TMovieOpenRecord record;
        record.m_sPath = FromUTF8(Path(name));
        record.m_iWidth = 320;
        record.m_iHeight = 240;
        return record;
    }
    /// Steps in polling mode until the movie ends or 10 s passed; the count of steps that played.
    int PlayToTheEnd(TMovie& movie)
    {
        int steps = 0;
        // The deadline keeps a movie that does not end from hanging the test run. The caller
        // notices it by IsOpen() still being true, or by the time measured.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (movie.UpdateFrame() && std::chrono::steady_clock::now() < deadline)
            ++steps;
        return steps;
    }

    // The counts run on over all the movies of one test, so a test that plays several sets them
    // back to zero in between.
    TPresentingRenderer renderer;
    static TTempDir* s_pDir;
    static bool s_bMade;
};

TTempDir* MoviePlayer::s_pDir = nullptr;
bool MoviePlayer::s_bMade = false;

} // namespace

// Plays the same second of pictures without and with sound. 25 frames a second for 1 s make 25
// frames, and one more or less is accepted at the ends.
TEST_F(MoviePlayer, PollingModePresentsEveryFrameThenEnds)
{
    for (const char* name : {"pictures.mp4", "sound.mp4"}) {
        renderer.presented = 0;
        TMovie movie;
        ASSERT_TRUE(movie.Init());
        ASSERT_TRUE(movie.Open(Record(name)));
        EXPECT_EQ(movie.GetWidth(), 320);
        const int steps = PlayToTheEnd(movie);
        EXPECT_NEAR(renderer.presented, 25, 1) << name;
        // The last call of UpdateFrame(), the one that returns false, is not counted as a step, so
        // it must not present a frame either.
        EXPECT_EQ(steps, renderer.presented) << name << ": one presented frame a step";
        // Nobody called Close(): the movie closes itself at its end, and a further step must be
        // harmless and return false again.
        EXPECT_FALSE(movie.IsOpen());
        EXPECT_FALSE(movie.UpdateFrame());
        EXPECT_FALSE(MovieThreadsLeft()) << name;
    }
}

TEST_F(MoviePlayer, MissingAndBrokenFilesEndAtTheFirstStep)
{
    // Games name their movies in the engine's form (backslashes); the log shows native paths.
    const auto engineForm = [this](const char* name) {
        TMovieOpenRecord record = Record(name);
        record.m_sPath = NormalizedPath(record.m_sPath);
        return record;
    };
    {
        TLogCapture log(eLogError);
        TMovie movie;
        movie.Init();
        // Open() reports success even though the file is missing. The failure comes out at the
        // first step, which is why callers have to look at the result of UpdateFrame().
        EXPECT_TRUE(movie.Open(engineForm("missing.mp4")));
        EXPECT_FALSE(movie.UpdateFrame());
        EXPECT_TRUE(log.Contains("Could not open file " + Path("missing.mp4")));
    }
    // The same broken file is opened at two capture levels, since its message is a warning: it
    // must be missing from the log at eLogError and present at eLogWarning.
    for (const int level : {int(eLogError), int(eLogWarning)}) {
        TLogCapture log(level);
        TMovie movie;
        movie.Init();
        movie.Open(engineForm("broken.mp4"));
        EXPECT_FALSE(movie.UpdateFrame());
        EXPECT_EQ(log.Contains("Could not open video file '" + Path("broken.mp4") + "'"), level >= eLogWarning);
    }
    EXPECT_FALSE(MovieThreadsLeft());
}

TEST_F(MoviePlayer, TracksAreChosenByLanguage)
{
    EXPECT_EQ(MovieLanguageName("de"), "German");
    EXPECT_EQ(MovieLanguageName("deu"), "German");
    EXPECT_EQ(MovieLanguageName("ger"), "German");
    // A code with no known language comes back unchanged, so a track with an unusual tag still has
    // a name.
    EXPECT_EQ(MovieLanguageName("xyz"), "xyz");
    struct TCase {
        const char* audio;
        const char* subtitles;
        int audioStream;
    };
    // Streams: 0 pictures, 1 eng, 2 ger, 3 deu.
    const TCase cases[] = {{"de", "", 3}, {"ger", "", 3}, {"eng", "de", 1}, {"", "", 1}};
    // "ger" picks stream 3 although stream 2 was made with that very tag: both tags mean German,
    // and of two matching tracks the later one is expected. With no language asked for, the first
    // sound track, stream 1, is taken.
    for (const TCase& c : cases) {
        TMovie movie;
        movie.Init();
        TMovieOpenRecord record = Record("languages.mkv");
        record.m_sAudioLanguage = FromUTF8(c.audio);
        record.m_sSubtitleLanguage = FromUTF8(c.subtitles);
        movie.Open(record);
        // The streams are found after Open() has returned, so the test waits for the picture
        // stream's number. It reads the sound stream's number straight after and counts on that
        // being settled by then.
        ASSERT_TRUE(WaitFor([&] { return movie.GetState()->m_iVideoStream >= 0; }));
        EXPECT_EQ(movie.GetState()->m_iAudioStream, c.audioStream) << c.audio;
        EXPECT_EQ(movie.GetState()->m_iSubtitleStream, -1) << "no subtitle track in any language";
        movie.Close();
    }
}

TEST_F(MoviePlayer, EscapeEndsAndDrawingModeReadsNoInput)
{
    TMovie movie;
    movie.Init();
    movie.Open(Record("pictures.mp4"));
    // One step before the key is pushed shows that the movie plays, so that the false further down
    // can come from the Escape alone.
    ASSERT_TRUE(movie.UpdateFrame());
    SDL_Event escape{};
    escape.type = SDL_KEYDOWN;
    escape.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&escape);
    ASSERT_TRUE(movie.Draw(0, 0, -1, -1)) << "drawing mode leaves the key alone";
    // Peeking leaves the key in the queue, so the same Escape is still there for the polling step
    // that follows.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN), 1);
    EXPECT_FALSE(movie.UpdateFrame()) << "polling mode ends at the Escape";
    EXPECT_FALSE(movie.IsOpen());

    // A quit (a window close, Ctrl+C, SIGTERM) ends the movie and stays queued for the program,
    // which it ends next.
    TMovie second;
    second.Init();
    second.Open(Record("pictures.mp4"));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(second.UpdateFrame());
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1);
    // The queue belongs to the whole process. A quit left in it would end the first movie that a
    // later test steps.
    SDL_FlushEvent(SDL_QUIT);
}

TEST_F(MoviePlayer, ThePumpHandsPointerEventsToTheMovieItPlaysAndEscapeEndsIt)
{
    TMovie movie;
    movie.Init();
    movie.Open(Record("pictures.mp4"));
    // The reference is used up to the Close() below and not after it.
    TMovieState& state = *movie.GetState();
    ASSERT_EQ(state.m_pMovie, &movie);
    std::vector<uint32_t> seen;
    movie.m_fnOnEvent = [&](SDL_Event* event) {
        seen.push_back(event->type);
        return true;
    };
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    SDL_PushEvent(&click);
    // The second argument selects drawing mode. The click stays queued through this call, and the
    // next call, in polling mode, hands that same click to the handler.
    EXPECT_TRUE(MoviePump(state, true)) << "drawing mode";
    EXPECT_TRUE(seen.empty()) << "drawing mode reads no input";
    EXPECT_TRUE(MoviePump(state, false));
    EXPECT_EQ(seen, std::vector<uint32_t>{SDL_MOUSEBUTTONDOWN});

    SDL_Event escape{};
    escape.type = SDL_KEYDOWN;
    escape.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&escape);
    EXPECT_FALSE(MoviePump(state, false));
    // The pump marks the movie as ended but does not close it. Called directly, without
    // UpdateFrame() around it, it leaves the Close() to the test.
    EXPECT_TRUE(state.m_bQuit);
    EXPECT_FALSE(MoviePump(state, false)) << "an ended movie stays ended";
    movie.Close();
    EXPECT_FALSE(MovieThreadsLeft());
}

TEST_F(MoviePlayer, SpacePausesOnlyWhenAllowedAndTheFocusPausesAndResumes)
{
    TMovie movie;
    movie.Init();
    movie.Open(Record("pictures.mp4"));
    bool allowed = false;
    // The handler reads the local variable at the time of the key press, so the test can switch
    // the permission between two presses.
    movie.m_fnPauseAllowed = [&] { return allowed; };
    std::vector<std::pair<int, bool>> flags;
    movie.m_fnWindowFlag = [&](eMovieWindowFlag flag, bool on) { flags.push_back({int(flag), on}); };
    ASSERT_TRUE(movie.UpdateFrame());
    // Takes the event by value because SDL wants a pointer it may write through. SDL copies the
    // event into its queue, so the local copy may go away.
    auto push = [](SDL_Event event) { SDL_PushEvent(&event); };
    SDL_Event space{};
    space.type = SDL_KEYDOWN;
    space.key.keysym.sym = SDLK_SPACE;
    push(space);
    ASSERT_TRUE(movie.UpdateFrame());
    // The refused Space is used up by this step. Were it kept in the queue, it would pause the
    // movie later, once pausing is allowed.
    EXPECT_FALSE(movie.GetState()->m_bPaused);
    allowed = true;
    push(space);
    ASSERT_TRUE(movie.UpdateFrame());
    EXPECT_TRUE(movie.GetState()->m_bPaused);

    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    push(focus);
    ASSERT_TRUE(movie.UpdateFrame());
    EXPECT_FALSE(movie.GetState()->m_bPaused) << "the focus resumes a movie paused by Space";
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(focus);
    ASSERT_TRUE(movie.UpdateFrame());
    EXPECT_TRUE(movie.GetState()->m_bPaused);
    // Exactly two calls, in this order: the two Space presses and the pause itself must not report
    // a window flag.
    EXPECT_EQ(flags, (std::vector<std::pair<int, bool>>{{eMovieWindowFocused, true}, {eMovieWindowFocused, false}}));

    // A seek while paused shows one new frame and stays paused.
    movie.Seek(0.5f);
    // The wait steps the movie itself, since the seek needs steps to bring up its frame. A frame
    // lasts 40 ms and every picture of this file is a key picture, so the frame shown lies within
    // 0.05 s of the place asked for.
    ASSERT_TRUE(WaitFor([&] {
        movie.UpdateFrame();
        return std::fabs(MovieClockPts(movie.GetState()->m_videoClock) - 0.5) < 0.05;
    })) << "the frame at the new place is shown";
    // Twenty more steps give a movie that wrongly went on playing the chance to move its clock
    // away from 0.5.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(movie.UpdateFrame());
    EXPECT_TRUE(movie.GetState()->m_bPaused);
    EXPECT_NEAR(MovieClockPts(movie.GetState()->m_videoClock), 0.5, 0.05) << "and no other";
    movie.Close();
}

TEST_F(MoviePlayer, APausedMovieDrawsOnlyThePausePictureItWasOpenedWith)
{
    // A script movie (drawing mode) plays beside a full-screen one whose owner frees its pause
    // picture when it ends; the script movie, paused later, must not draw that picture.
    TMovie script;
    script.Init();
    ASSERT_TRUE(script.Open(Record("pictures.mp4")));
    // Pictures of its own are shown once its clock moved.
    ASSERT_TRUE(WaitFor([&] {
        script.Draw(0, 0, -1, -2);
        return MovieClockPts(script.GetState()->m_videoClock) > 0.2;
    }));
    {
        // The picture lives in this block alone. It is declared before the full-screen movie and
        // so outlives it, but it is freed while the script movie is still open.
        auto pause = std::make_unique<TPictureIO>();
        TMovieOpenRecord record = Record("pictures.mp4");
        record.m_pPausePicture = pause.get();
        TMovie full;
        full.Init();
        ASSERT_TRUE(full.Open(record));
        // One step makes sure the full-screen movie really ran with its pause picture before it is
        // closed.
        ASSERT_TRUE(full.UpdateFrame());
        full.Close();
    }
    script.Pause();
    ASSERT_TRUE(script.GetState()->m_bPaused);
    // Paused, each pass shows the picture again, and the pause picture over it.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(script.Draw(0, 0, -1, -2));
    script.Close();
}

TEST_F(MoviePlayer, ASeekToNoNumberIsRefusedAndAHugeOneClamped)
{
    TMovie movie;
    movie.Init();
    ASSERT_TRUE(movie.Open(Record("pictures.mp4")));
    TMovieState& state = *movie.GetState();
    const std::pair<float, const char*> refused[] = {{NAN, "nan"}, {INFINITY, "inf"}, {-INFINITY, "-inf"}};
    // NaN and the infinities must leave no seek request behind. Comparing the whole list of texts
    // also proves that each refusal logs exactly one line.
    for (const auto& [seconds, text] : refused) {
        TLogCapture log(eLogWarning);
        movie.Seek(seconds);
        EXPECT_FALSE(state.m_bSeekRequest) << text;
        EXPECT_EQ(log.Texts(), std::vector<std::string>{std::string("Movie seek to ") + text +
                                                        " refused: the time is no finite number."});
    }
    // Each seek is taken up before the next is asked for: a huge one leaves the movie seekable.
    constexpr int64_t kFarthest = int64_t(1) << 62;
    // Positions are in microseconds: 0.5 s gives 500000. 1e30 s would be 1e36, far beyond the
    // 9.2e18 or so that an int64_t holds, so it is cut to 2^62, about 4.6e18, with the sign kept.
    // The ordinary seek comes last to show that the movie still accepts one.
    const std::pair<float, int64_t> clamped[] = {{1e30f, kFarthest}, {-1e30f, -kFarthest}, {0.5f, 500000}};
    for (const auto& [seconds, position] : clamped) {
        ASSERT_TRUE(WaitFor([&] { return !state.m_bSeekRequest; })) << seconds;
        movie.Seek(seconds);
        EXPECT_EQ(state.m_iSeekPos, position) << seconds;
    }
    ASSERT_TRUE(WaitFor([&] { return !state.m_bSeekRequest; }));
    movie.Close();
}

TEST_F(MoviePlayer, ALoopingMovieNeverEnds)
{
    TMovie movie;
    movie.Init();
    movie.Open(Record("pictures.mp4"));
    movie.SetLoop(true);
    // 2.5 s are two and a half rounds of the 1 s movie, about 62 frames. A single round gives 25
    // or so, which makes more than 30 a clear sign of a second round even on a slow machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(movie.UpdateFrame());
        // The duration is asked for at every step so that the restarts are covered too: it must
        // not fall to zero while the movie begins again.
        EXPECT_GT(movie.GetDuration(), 0.0f);
    }
    EXPECT_GT(renderer.presented, 30) << "played on past its end";
    movie.Close();
    EXPECT_FALSE(MovieThreadsLeft());
}

TEST_F(MoviePlayer, ASoundOnlyMovieEndsWithItsSound)
{
    TMovie movie;
    movie.Init();
    movie.Open(Record("sound.ogg"));
    const auto start = std::chrono::steady_clock::now();
    PlayToTheEnd(movie);
    const auto played = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(movie.IsOpen());
    // The file holds 0.5 s of sound. The lower bound is loose, and the upper one lies well below
    // the 10 s after which PlayToTheEnd() gives up.
    EXPECT_GE(played, std::chrono::milliseconds(300));
    EXPECT_LT(played, std::chrono::seconds(5));
    EXPECT_EQ(renderer.presented, 0);
}

TEST_F(MoviePlayer, ASoundOnlyMovieEndsNoEarlierThanItsSound)
{
    // The sound thread holds the converted samples of the last frame when the read thread sees
    // the end: they are heard before the movie ends. The time counts from the sound thread's start.
    for (const auto& [name, length] : {std::pair{"sound1s.wav", 1000}, std::pair{"sound3s.wav", 3000}}) {
        std::atomic<bool> done{false};
        std::chrono::steady_clock::time_point soundStart{};
        // The watcher runs before the movie is opened, so it sees the sound thread appear to
        // within about a millisecond.
        std::thread watcher([&] {
            while (!done && !MovieThreadNames().count("ffmpeg AL"))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            soundStart = std::chrono::steady_clock::now();
        });
        TMovie movie;
        movie.Init();
        movie.Open(Record(name));
        PlayToTheEnd(movie);
        const auto end = std::chrono::steady_clock::now();
        // Set before the join, or the watcher would wait forever for a sound thread that did not
        // come. In that case soundStart lies after the end and the lower bound below fails.
        done = true;
        watcher.join();
        const auto played = std::chrono::duration_cast<std::chrono::milliseconds>(end - soundStart);
        EXPECT_FALSE(movie.IsOpen()) << name;
        // At 8000 samples a second the 1 s file is one packet of 4096 samples and a last one of
        // 3904, which is 488 ms. A movie that dropped the last packet would end near 512 ms, well
        // below the 950 ms demanded here.
        EXPECT_GE(played.count(), length - 50) << name;
        EXPECT_LT(played.count(), length + 2000) << name;
    }
}

TEST_F(MoviePlayer, DrawingCoordinatesBeyondTheIntRangeAreClamped)
{
    // Script coordinates reach the int conversions of the drawing kept in range: NaN is 0, -1 and
    // -2 keep their meanings.
    const float huge = 1e30f, nan = std::nanf("");
    const float infinite = std::numeric_limits<float>::infinity();
    struct TCase {
        float x, y, width, height;
        wxRect drawn;
    };
    // 2147483520 is 2^31 - 128, the largest float below 2^31. INT_MAX itself has no float form and
    // would round up to 2^31, which no longer fits an int. The lower limit, -2^31, is exact in a
    // float, so it becomes INT_MIN.
    const TCase cases[] = {
        {huge, -huge, -1.0f, -2.0f, wxRect(2147483520, INT_MIN, -1, -2)},
        {nan, 10.0f, nan, -2.0f, wxRect(0, 10, 0, -2)},
        {-infinite, infinite, 320.0f, 240.0f, wxRect(INT_MIN, 2147483520, 320, 240)},
    };
    TMovie movie;
    movie.Init();
    movie.Open(Record("pictures.mp4"));
    for (const TCase& c : cases) {
        renderer.rectangles.clear();
        ASSERT_TRUE(movie.Draw(c.x, c.y, c.width, c.height));
        // Without a rectangle the loop below would check nothing and the case would pass by
        // itself.
        ASSERT_FALSE(renderer.rectangles.empty());
        for (const wxRect& drawn : renderer.rectangles)
            EXPECT_EQ(drawn, c.drawn) << c.x << " " << c.y << " " << c.width << " " << c.height;
    }
    movie.Close();
}

TEST_F(MoviePlayer, ClosingWhileTheSoundPlaysNeverPullsItsBuffersAway)
{
    // Opened, a frame or two played, a stepped delay of 0 to 19 ms and closed: the close meets
    // the sound thread at every point of its work.
    for (int round = 0; round < 200; ++round) {
        TMovie movie;
        movie.Init();
        movie.Open(Record("sound.webm"));
        // Odd rounds take two steps and even rounds one. Round 27, for example, plays two frames
        // and then waits 7 ms before the close.
        for (int frame = 0; frame < 1 + round % 2; ++frame)
            ASSERT_TRUE(movie.UpdateFrame()) << "round " << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 20));
        movie.Close();
    }
    EXPECT_FALSE(MovieThreadsLeft());
}

TEST_F(MoviePlayer, TheRegistryHoldsAMovieUntilItsCloseAndNeverADestroyedOne)
{
    // The constructor already enters the movie in the registry, before Init() and Open(). Close()
    // takes it out while the object still exists.
    auto movie = std::make_unique<TMovie>();
    auto contains = [](const TMovie* m) {
        const auto& registry = TMovie::GetRegistry();
        return std::find(registry.begin(), registry.end(), m) != registry.end();
    };
    EXPECT_TRUE(contains(movie.get()));
    movie->Init();
    movie->Open(Record("pictures.mp4"));
    EXPECT_TRUE(movie->Draw(0, 0, -1, -1));
    EXPECT_TRUE(contains(movie.get()));
    movie->Close();
    EXPECT_FALSE(contains(movie.get()));
    // This movie is neither opened nor closed, so its destructor has to take it out of the
    // registry. The kept address is compared but not followed.
    auto other = std::make_unique<TMovie>();
    const TMovie* gone = other.get();
    other.reset();
    EXPECT_FALSE(contains(gone));
}

namespace
{

// Binary mode keeps the bytes as they are, so two results can be compared for an exact match. A
// file that cannot be opened gives an empty string.
std::string MovieFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int64_t MovieFileTime(const std::string& path)
{
    // The word struct is needed because a function named stat exists too.
    struct stat info {};
    stat(path.c_str(), &info);
    // Nanoseconds since the epoch, so that a write within the same second as the last one still
    // changes the value, as far as the file system records it.
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

/// Makes containers active: a main container holding one member.
void ActivateMovieContainers(const std::string& main, const std::string& project)
{
    ResetContainerRegistry();
    // The unnamed stream closes at the end of the statement, so the file is complete when the
    // container is written from it.
    std::ofstream(project) << "project";
    std::vector<TComposedEntry> entries;
    // A failed assertion leaves this helper but not the test that called it, which is why the
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(WriteTestContainer(FromUTF8(main), u"", {TTestMember{FromUTF8(project)}}, entries));
    ASSERT_TRUE(InitMainComposedFile(FromUTF8(main), u""));
}

} // namespace

TEST_F(MoviePlayer, AProtectedContainerPlaysAndIsNeverWritten)
{
    const wxString password = u"Pr0tect3d!";
    ASSERT_NO_FATAL_FAILURE(ActivateMovieContainers(Path("game.zor"), Path("project.txt")));
    InitContainers(u"", 0, u"", 0, u"", 0, u"", 0, u"", 1, FromUTF8(Path("movies.qm")));
    const std::string container = Path("movies.qm000");
    // The scrambling works on a copy, since other tests play pictures.mp4 itself.
    std::filesystem::copy_file(Path("pictures.mp4"), container, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(ScrambleFileHead(FromUTF8(container), password));
    const std::string bytes = MovieFileBytes(container);
    // Makes sure the scrambling changed the head of the file. Otherwise the test would pass with a
    // plain movie and prove nothing about the password.
    ASSERT_NE(bytes.substr(0, 300), MovieFileBytes(Path("pictures.mp4")).substr(0, 300));
    // Taken after the scrambling, which writes the file itself. From here on neither the bytes nor
    // the time may change.
    const int64_t time = MovieFileTime(container);

    // The second pass plays the same container without write permission, so that a player which
    // needs to open it for writing shows up.
    for (const bool readOnly : {false, true}) {
        if (readOnly)
            std::filesystem::permissions(container, std::filesystem::perms::owner_read);
        renderer.presented = 0;
        TMovie movie;
        movie.Init();
        TMovieOpenRecord record = Record("pictures.mp4");
        record.m_sPath = u"pictures.mp4#m#000#00000#";
        record.m_bEncrypted = true;
        record.m_sPassword = password;
        movie.Open(record);
        // The path in the record names a movie inside the containers. Open() must turn it into the
        // path of the container file on disk.
        EXPECT_EQ(movie.m_sFile, FromUTF8(container));
        PlayToTheEnd(movie);
        // Pictures, all of them but for what a loaded machine drops as late.
        EXPECT_GE(renderer.presented, 20) << "read only " << readOnly;
        EXPECT_EQ(MovieFileBytes(container), bytes);
        // The time catches what comparing bytes cannot: a file changed for playing and then put
        // back as it was.
        EXPECT_EQ(MovieFileTime(container), time);
    }
    std::filesystem::permissions(container, std::filesystem::perms::owner_all);
    // The registry is shared by the whole process, so the containers must not stay active for the
    // tests that follow.
    ResetContainerRegistry();
}

TEST_F(MoviePlayer, AListedMovieOfAGameWithProtectedMoviesPlaysAsItIs)
{
    // The game's flag covers all its movies; a listed container is a plain movie file.
    ASSERT_NO_FATAL_FAILURE(ActivateMovieContainers(Path("game.zor"), Path("project.txt")));
    InitListedContainers(u"", {TUTF8String(Path("pictures.mp4").c_str())});
    const std::string bytes = MovieFileBytes(Path("pictures.mp4"));
    TMovie movie;
    movie.Init();
    TMovieOpenRecord record = Record("pictures.mp4");
    record.m_sPath = u"pictures.mp4#001#m00000#";
    // The flag and the password are set although the file is plain. Applying them would spoil the
    // picture data, and doing so on disk would show in the comparison of bytes below.
    record.m_bEncrypted = true;
    record.m_sPassword = u"Pr0tect3d!";
    movie.Open(record);
    PlayToTheEnd(movie);
    EXPECT_GE(renderer.presented, 20);
    EXPECT_EQ(MovieFileBytes(Path("pictures.mp4")), bytes);
    ResetContainerRegistry();
}

namespace
{

/// A movie whose sound reaches no device, in a process of its own: QJ_MOVIE_SOUND_OUTPUT picks
/// the output before the device opens. "none": OpenAL's wave writer without a file, which cannot
/// open; "full": the writer on /dev/full, lost as soon as it writes; "lost": the writer on a pipe
/// that this test reads until the movie is under way, then closes.
class MovieSoundOutputLost : public MoviePlayer
{
  protected:
    void SetUp() override
    {
        MoviePlayer::SetUp();
        const char* setting = std::getenv("QJ_MOVIE_SOUND_OUTPUT");
        // The output has to be chosen before the device opens. If an earlier test of this process
        // opened it already, the setting comes too late and the test is skipped. A device chosen
        // by this fixture itself is kept for its later tests.
        if (!setting || IsAudioContextOpen() || s_bDeviceChosen) {
            if (!s_bDeviceChosen)
                GTEST_SKIP() << "needs a process of its own with QJ_MOVIE_SOUND_OUTPUT set";
            return;
        }
        s_bDeviceChosen = true;
        m_sSetting = setting;
        std::string file;
        if (m_sSetting == "full") {
            file = "/dev/full";
        } else if (m_sSetting == "lost") {
            file = Path("device.pipe");
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
            // Writing to a pipe whose reader is gone raises SIGPIPE, which ends the process by
            // default. Ignored, it turns into a failed write, which is the loss of the device that
            // the test wants.
            std::signal(SIGPIPE, SIG_IGN);
            // Opening a pipe for reading blocks until a writer opens it, and the writer is the
            // device opened further down on this thread. The reader therefore needs its own
            // thread. The path is captured by value because the local string ends with SetUp().
            s_pReader = new std::thread([file] {
                const int pipe = open(file.c_str(), O_RDONLY);
                char bytes[4096];
                while (!s_bStopReading && read(pipe, bytes, sizeof bytes) > 0)
                    s_iBytesRead += int(sizeof bytes);
                close(pipe);
            });
        }
        const std::string config = Path("alsoft.conf");
        std::ofstream(config) << "hrtf = false\n" << (file.empty() ? "" : "[wave]\nfile = " + file + "\n");
        // Both variables must be in place before EnsureAudioDevice(), since OpenAL reads them when
        // it starts.
        setenv("ALSOFT_DRIVERS", "wave", 1);
        setenv("ALSOFT_CONF", config.c_str(), 1);
        EnsureAudioDevice();
        // With "full" and "lost" the device opens and fails later, while it is being written to.
        // With "none" it must not open at all.
        ASSERT_EQ(IsAudioContextOpen(), m_sSetting != "none");
    }
    static void TearDownTestSuite()
    {
        // The reader is stopped and joined before the base class deletes the directory that holds
        // the pipe.
        if (s_pReader) {
            s_bStopReading = true;
            s_pReader->join();
            delete s_pReader;
            s_pReader = nullptr;
        }
        MoviePlayer::TearDownTestSuite();
    }

    /// Plays in polling mode; a quit request after 8 s ends a movie that does not end by itself.
    std::chrono::milliseconds PlayTimed(TMovie& movie, bool& ended)
    {
        std::atomic<bool> done{false};
        std::atomic<bool> quitSent{false};
        // UpdateFrame() may keep returning true, so the end is forced from another thread. The
        // pushed quit is picked up by the polling step and ends the loop below like a closed
        // window would.
        std::thread watchdog([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
            while (!done && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!done) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
                quitSent = true;
            }
        });
        const auto start = std::chrono::steady_clock::now();
        // Eight frames are about a third of a second at 25 frames a second. The reader then leaves
        // its loop and closes the pipe, so the loss falls into the middle of the 1 s movie.
        while (movie.UpdateFrame())
            if (renderer.presented >= 8)
                s_bStopReading = true; // the pipe's device is lost under way
        // Measured before the join, so the watchdog's sleep of up to 10 ms does not count as
        // playing time.
        const auto played = std::chrono::steady_clock::now() - start;
        done = true;
        watchdog.join();
        // A quit that ended the movie stays queued for the program and would end the next movie at
        // its first step.
        SDL_FlushEvent(SDL_QUIT);
        ended = !quitSent;
        return std::chrono::duration_cast<std::chrono::milliseconds>(played);
    }

    std::string m_sSetting;
    // Static because the test framework makes a new fixture object for each test, while the device
    // is chosen once for the process.
    static inline bool s_bDeviceChosen = false;
    static inline std::thread* s_pReader = nullptr;
    static inline std::atomic<bool> s_bStopReading{false};
    static inline std::atomic<int> s_iBytesRead{0};
};

} // namespace

TEST_F(MovieSoundOutputLost, TheMovieEndsByItsPicturesAtItsDurationAndASoundOnlyOneByItsSound)
{
    TLogCapture log(eLogWarning);
    {
        TMovie movie;
        movie.Init();
        movie.Open(Record("sound.mp4"));
        bool ended = false;
        const std::chrono::milliseconds played = PlayTimed(movie, ended);
        EXPECT_TRUE(ended) << "the movie did not end by itself";
        // The file lasts 1 s. Without a working device the pictures must still follow real time:
        // rushing through them would end well before 900 ms, and waiting for the sound would run
        // past 3 s.
        EXPECT_GE(played.count(), 900) << "its pictures keep their time";
        EXPECT_LT(played.count(), 3000);
        EXPECT_GE(renderer.presented, 20);
        EXPECT_LE(renderer.presented, 26);
        EXPECT_FALSE(movie.IsOpen());
        EXPECT_FALSE(MovieThreadsLeft());
    }
    // The failure is remembered beyond the movie that met it, so the second movie starts with the
    // output already known not to work.
    EXPECT_FALSE(MovieSoundOutputWorks());
    if (m_sSetting == "lost")
        EXPECT_GT(s_iBytesRead, 44100) << "the device played for a while before it was lost";
    EXPECT_TRUE(log.Contains("Movie sound cannot be played: the movie goes on without it"));

    renderer.presented = 0;
    TMovie movie;
    movie.Init();
    movie.Open(Record("sound.ogg"));
    bool ended = false;
    const std::chrono::milliseconds played = PlayTimed(movie, ended);
    EXPECT_TRUE(ended) << "the sound-only movie did not end by itself";
    // The file holds 0.5 s of sound and no pictures to keep time by, so its length has to be
    // waited out although nothing is heard.
    EXPECT_GE(played.count(), 400) << "it lasts as long as its sound";
    EXPECT_LT(played.count(), 3000);
    EXPECT_EQ(renderer.presented, 0);
    EXPECT_FALSE(MovieThreadsLeft());
}
