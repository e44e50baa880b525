// The master control's movie player on the real movie object: a movie made by ffmpeg plays to
// its end with the master control's paint over each frame, and while it plays the movie keeps
// the main loop's window flags and last-present time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "qjplayer/control/fontService.h"
#include "qjplayer/control/masterControl.h"
#include "qjplayer/control/moviePlayerFFMPEG.h"
#include "qjplayer/main/mainSDL.h"
#include "support/recordingrenderer.h"
#include "support/tempdir.h"

namespace
{

class TMovieAdapterRenderer : public TRecordingRenderer
{
  public:
    TMovieAdapterRenderer() { m_renderSize = wxSize(320, 240); }
    void ComposeFrame(bool present, bool) override { presented += present ? 1 : 0; }
    int presented = 0;
};

} // namespace

TEST(MoviePlayerFFMPEG, PlaysToTheEndWithThePaintAndKeepsTheWindowFlags)
{
    TTempDir dir;
    const std::string movie = dir / "short.mp4";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=80x60:rate=25:duration=0.4 -c:v libx264 "
                           "-pix_fmt yuv420p " +
                           movie)
                              .c_str()),
              0);
    SDL_Init(SDL_INIT_EVENTS);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); // what earlier tests left behind
    TMovieAdapterRenderer renderer;
    TFontService fonts;
    TMoviePlayerFFMPEG player;
    player.Init(false);
    TMovieOpenArguments arguments;
    arguments.m_sPath = FromUTF8(movie);
    arguments.m_pFontManager = &fonts;
    arguments.m_windowResolution = wxPoint(320, 240);
    arguments.m_iSubtitleFont = 0x7000001;
    ASSERT_TRUE(player.Open(arguments));
    int painted = 0;
    player.SetPaintCallback([&] { ++painted; });
    std::vector<uint32_t> inputs;
    player.SetInputCallback([&](const SDL_Event& event) { inputs.push_back(event.type); });
    EXPECT_EQ(player.GetMovie().GetWidth(), 320);

    TMainState& main = GetMainState();
    const bool focused = main.m_bWindowFocused;
    main.m_bWindowFocused = true;
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&event);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    SDL_PushEvent(&click);
    ASSERT_TRUE(player.Update());
    EXPECT_FALSE(main.m_bWindowFocused);
    EXPECT_EQ(std::count(inputs.begin(), inputs.end(), uint32_t(SDL_MOUSEBUTTONDOWN)), 1);
    event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&event);
    const uint64_t before = GetLastFrameTime();
    int steps = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (player.Update() && std::chrono::steady_clock::now() < deadline)
        ++steps;
    EXPECT_TRUE(main.m_bWindowFocused);
    main.m_bWindowFocused = focused;
    // Ten pictures, and the paused movie shown again while it waited for the focus.
    EXPECT_GE(renderer.presented, 9);
    EXPECT_LE(renderer.presented, steps + 1);
    EXPECT_EQ(painted, renderer.presented) << "the interfaces over every frame";
    EXPECT_GE(GetLastFrameTime(), before);
    EXPECT_GT(GetLastFrameTime(), 0u);
    EXPECT_FALSE(player.GetMovie().IsOpen());
    EXPECT_EQ(GetMoviePassword().size(), 10u);
}
