// The movie preview window in a real window (suite GL*: the launcher gives it a display): its
// size and title, a second open refused while the first stays, closing without a window.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "graphicslib/graphicsInterface.h"
#include "mmedialib/movie/moviePreview.h"
#include "support/logcapture.h"

namespace
{

bool PreviewHasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

} // namespace

TEST(GLMoviePreview, OpensItsWindowOnceAndClosesIt)
{
    if (!PreviewHasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TLogCapture log(eLogInfo);
    ASSERT_TRUE(MoviePreviewWindowOpen()) << (log.Lines().empty() ? "" : log.Lines().back());
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 854);
    EXPECT_EQ(height, 510);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(window)), "Gloamcrest Studio - simple preview player");
    EXPECT_NE(GetGraphicsInterface(), nullptr);

    log.Clear();
    EXPECT_FALSE(MoviePreviewWindowOpen());
    EXPECT_TRUE(log.Contains("problem to create SDL window - already exists"));
    EXPECT_EQ(SDL_GL_GetCurrentWindow(), window);

    MoviePreviewWindowClose();
    EXPECT_EQ(GetGraphicsInterface(), nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST(GLMoviePreview, ClosingWithoutAWindowOnlyShutsSDLDown)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0);
    MoviePreviewWindowClose();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_TIMER), 0u);
    EXPECT_EQ(GetGraphicsInterface(), nullptr);
}

// Run only by the CTest case mmedialib_preview_leak_found, which expects the leak checker to name
// this file: a leak of ours in a window run is still found after SDL unloaded its libraries.
TEST(GLMoviePreview, DISABLED_AnAllocationOfOursLeftAfterTheWindowClosesIsALeak)
{
    if (!PreviewHasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    ASSERT_TRUE(MoviePreviewWindowOpen());
    MoviePreviewWindowClose();
    char* lost = new char[77];
    std::memset(lost, 1, 77);
    EXPECT_EQ(lost[76], 1);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}
