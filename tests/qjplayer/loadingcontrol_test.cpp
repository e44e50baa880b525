// The loading screen: the background centred on the screen, the bar placed relative to it,
// the bar growing or uncovering with the progress, the loading sound, and the master control
// setting it up and painting each progress signal. Draws are recorded by the test renderer;
// the GL suite draws into a real window and compares with stored pictures.

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphicslib/glFunctions.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/subsystemGL.h"
#include "mmedialib/soundfakes.h"
#include "qjplayer/control/loadingControl.h"
#include "qjplayer/control/masterServices.h"
#include "support/fakegamecontrol.h"
#include "support/glwindow.h"
#include "support/logcapture.h"
#include "support/pngimage.h"
#include "support/recordingrenderer.h"
#include "support/tempdir.h"

namespace
{

/// An RGB picture of the size; each pixel differs from its neighbours so no border is flat,
/// or one flat colour when given.
std::string WritePicture(const TTempDir& dir, const std::string& name, int width, int height, int colour = -1)
{
    TRGBImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * size_t(height) * 3);
    // A given colour is spread lowest byte first, so bits 0 to 7 go to red, 8 to 15 to green and
    // 16 to 23 to blue. Without one, pixels side by side differ in each channel by 3 * 37 + 1 =
    // 112 modulo 256.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = colour >= 0 ? uint8_t(colour >> (8 * (i % 3))) : uint8_t(i * 37 + i / 3);
    const std::string path = dir / name;
    // A failed write marks the test as failed but still returns the path, so the caller runs on
    // with a picture that may be missing.
    EXPECT_TRUE(WritePngRGB(path, image));
    return path;
}

TSprite SpriteOf(const std::string& path)
{
    return TSprite(FromUTF8(path));
}

// Every test here starts from one geometry: a 600 x 400 background on an 800 x 600 screen leaves a
// margin of 100 on each side, so a bar at (50, 300) of the background lands at (150, 400) of the
// screen. A test changes m_description and then calls Setup, which is where the control takes the
// description over.
class LoadingControlTest : public ::testing::Test
{
  protected:
    LoadingControlTest()
    {
        m_description.m_background = SpriteOf(WritePicture(m_dir, "background.png", 600, 400));
        m_description.m_bar = SpriteOf(WritePicture(m_dir, "bar.png", 200, 20));
        m_description.m_iBarX = 50;
        m_description.m_iBarY = 300;
        m_description.m_iScreenWidth = 800;
        m_description.m_iScreenHeight = 600;
    }
    /// Paints and returns the bar's draw: source and destination; none when only the
    /// background was drawn.
    std::vector<TSpriteDraw> Paint()
    {
        // Clearing first makes the returned list the draws of this one Paint: index 0 is the
        // background, index 1 the bar if it is visible.
        m_renderer.draws.clear();
        m_control.Paint();
        EXPECT_GE(m_renderer.draws.size(), 1u);
        return m_renderer.draws;
    }

    TTempDir m_dir;
    TRecordingRenderer m_renderer;
    TLoadingScreenDescription m_description;
    // Declared last and so destroyed first, while the renderer and the picture directory still
    // exist.
    TLoadingControl m_control;
};

TEST_F(LoadingControlTest, BackgroundCentredAndBarRelativeToIt)
{
    m_control.Setup(m_description, nullptr);
    // The margin of 100 is added to the bar's place: 100 + 50 = 150 and 100 + 300 = 400.
    // GetBarRect, checked next, stays in background coordinates.
    EXPECT_EQ(m_control.GetBarPosition(), wxPoint(150, 400));
    EXPECT_EQ(m_control.GetBarRect(), wxRect(50, 300, 200, 20));
    const std::vector<TSpriteDraw> draws = Paint();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].destination.x, 100.0f);
    EXPECT_EQ(draws[0].destination.y, 100.0f);
    EXPECT_EQ(draws[0].destination.width, 600.0f);
    EXPECT_EQ(draws[0].destination.height, 400.0f);
    EXPECT_EQ(draws[1].destination.x, 150.0f);
    EXPECT_EQ(draws[1].destination.y, 400.0f);
    // No progress has been set and m_bGrow has its default, which is the uncovering mode, so the
    // whole bar picture is drawn.
    EXPECT_EQ(draws[1].source, wxRect(0, 0, 200, 20));

    // A background the size of the screen puts the bar exactly at its description position;
    // an odd difference rounds towards minus infinity.
    m_description.m_background = SpriteOf(WritePicture(m_dir, "full.png", 800, 600));
    m_control.Setup(m_description, nullptr);
    EXPECT_EQ(m_control.GetBarPosition(), wxPoint(50, 300));
    m_description.m_background = SpriteOf(WritePicture(m_dir, "wide.png", 805, 601));
    m_control.Setup(m_description, nullptr);
    // The offsets are (800 - 805) / 2 = -2.5, rounded to -3, and (600 - 601) / 2 = -0.5, rounded
    // to -1. Plain integer division would cut towards zero and give -2 and 0.
    EXPECT_EQ(m_control.GetBarPosition(), wxPoint(50 - 3, 300 - 1));
}

TEST_F(LoadingControlTest, GrowModeShowsTheDonePartFromTheLeft)
{
    m_description.m_bGrow = true;
    m_control.Setup(m_description, nullptr);
    // Before the first progress the grown part is empty, but it keeps the full height of the bar.
    EXPECT_EQ(m_control.GetVisiblePart(), wxRect(0, 0, 0, 20));
    // The width is 200 * current / maximum with the fraction cut off: 1 of 3 gives 66.67 and so
    // 66. A maximum of zero or below counts as no progress, which avoids the division.
    const struct {
        int current, maximum, width;
    } cases[] = {{0, 10, 0}, {5, 10, 100}, {10, 10, 200}, {1, 3, 66}, {0, 0, 0}, {3, -4, 0}};
    for (const auto& test : cases) {
        // The case 3 of -4 breaks the range check in SetProgress, which logs a failed assert; the
        // capture lives for one case.
        TLogCapture quiet(eLogError);
        m_control.SetProgress(test.current, test.maximum);
        const std::vector<TSpriteDraw> draws = Paint();
        SCOPED_TRACE(std::to_string(test.current) + " of " + std::to_string(test.maximum));
        EXPECT_EQ(m_control.GetVisiblePart().width, test.width);
        if (test.width == 0) {
            EXPECT_EQ(draws.size(), 1u) << "no bar";
            continue;
        }
        ASSERT_EQ(draws.size(), 2u);
        // Source and destination have the same width, so the picture is cropped and not squeezed
        // into the done part.
        EXPECT_EQ(draws[1].source, wxRect(0, 0, test.width, 20));
        EXPECT_EQ(draws[1].destination.x, 150.0f);
        EXPECT_EQ(draws[1].destination.width, float(test.width));
    }
}

TEST_F(LoadingControlTest, OtherModeMovesTheBarRightUncoveringTheBackground)
{
    m_control.Setup(m_description, nullptr);
    // The bar moves right by 200 * current / maximum and loses the same width: at 5 of 10 it
    // starts at 150 + 100 = 250 and is 100 wide, so its right edge stays at 350. A maximum of zero
    // or below means no movement, hence the full bar. The x of the 10 of 10 case is not compared,
    // as nothing is drawn there.
    const struct {
        int current, maximum, width, x;
    } cases[] = {{0, 10, 200, 150}, {5, 10, 100, 250}, {10, 10, 0, 350}, {0, 0, 200, 150}, {2, -1, 200, 150}};
    for (const auto& test : cases) {
        TLogCapture quiet(eLogError);
        m_control.SetProgress(test.current, test.maximum);
        SCOPED_TRACE(std::to_string(test.current) + " of " + std::to_string(test.maximum));
        EXPECT_EQ(m_control.GetVisiblePart().width, test.width);
        const std::vector<TSpriteDraw> draws = Paint();
        if (test.width == 0) {
            EXPECT_EQ(draws.size(), 1u);
            continue;
        }
        ASSERT_EQ(draws.size(), 2u);
        // The left part of the picture, drawn where the bar now starts.
        EXPECT_EQ(draws[1].source, wxRect(0, 0, test.width, 20));
        EXPECT_EQ(draws[1].destination.x, float(test.x));
        EXPECT_EQ(draws[1].destination.y, 400.0f);
    }
}

TEST_F(LoadingControlTest, ProgressOutsideItsRangeAssertsAndIsDrawn)
{
    m_description.m_bGrow = true;
    m_control.Setup(m_description, nullptr);
    // The capture has to exist before SetProgress, because the assert is logged inside that call.
    TLogCapture log;
    m_control.SetProgress(12, 10);
    EXPECT_TRUE(
        log.Contains("assert failed: current >= 0 && current <= max in qjplayer/control/loadingControl"));
    // The value is used as given and not cut to the maximum: 200 * 12 / 10 = 240, which is wider
    // than the bar picture itself.
    EXPECT_EQ(m_control.GetVisiblePart().width, 240);
}

TEST_F(LoadingControlTest, PlacesAtTheEndsOfTheIntRangeAreHeldThere)
{
    // Background 600 x 400; the bar is 200 wide and moves by half of it at progress 5 of 10.
    const struct {
        int barX, barY, screenWidth, screenHeight;
        wxPoint placed;
        int movedX;
    } cases[] = {
        {INT_MAX, INT_MAX, 800, 600, {INT_MAX, INT_MAX}, INT_MAX},
        {INT_MAX - 150, 0, 800, 600, {INT_MAX - 50, 100}, INT_MAX},
        {INT_MIN, INT_MIN, 0, 0, {INT_MIN, INT_MIN}, INT_MIN + 100},
        {0, 0, INT_MIN, INT_MIN, {-1073742124, -1073742024}, -1073742024},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.barX) + ", " + std::to_string(test.barY) + " on " +
                     std::to_string(test.screenWidth) + " x " + std::to_string(test.screenHeight));
        m_description.m_iBarX = test.barX;
        m_description.m_iBarY = test.barY;
        m_description.m_iScreenWidth = test.screenWidth;
        m_description.m_iScreenHeight = test.screenHeight;
        m_control.Setup(m_description, nullptr);
        // The placed position is compared exactly, as integers, and before any progress moves the
        // bar.
        EXPECT_EQ(m_control.GetBarPosition(), test.placed);
        m_control.SetProgress(5, 10);
        const std::vector<TSpriteDraw> draws = Paint();
        ASSERT_EQ(draws.size(), 2u);
        // Both sides go through float, which cannot hold INT_MAX: the step between floats just
        // below 2^31 is 128, so INT_MAX becomes 2147483648 on either side.
        EXPECT_EQ(draws[1].destination.x, static_cast<float>(test.movedX));
    }
}

TEST_F(LoadingControlTest, MissingPicturesDrawNothing)
{
    // Neither file is written, so both sprites name pictures that do not exist.
    m_description.m_background = SpriteOf(m_dir / "none.png");
    m_description.m_bar = SpriteOf(m_dir / "nobar.png");
    TLogCapture quiet(eLogError);
    m_control.Setup(m_description, nullptr);
    m_control.SetProgress(5, 10);
    // The fixture's Paint() is no use here, since it expects at least one draw.
    m_renderer.draws.clear();
    m_control.Paint();
    EXPECT_TRUE(m_renderer.draws.empty());
}

TEST_F(LoadingControlTest, LoadingSoundLoopsAsMusicAndStops)
{
    TFakeSound sound;
    m_description.m_sSound = u"sounds/loading.ogg";
    // Setup itself starts the sound, so the description must hold the path before this call.
    m_control.Setup(m_description, &sound);
    ASSERT_EQ(sound.m_played.size(), 1u);
    EXPECT_EQ(sound.m_played[0].m_path, "sounds/loading.ogg");
    EXPECT_EQ(sound.m_played[0].m_iKind, eSoundMusic);
    EXPECT_TRUE(sound.m_played[0].m_bLoop);
    EXPECT_TRUE(sound.m_played[0].m_bFadeIn);
    EXPECT_TRUE(sound.IsPlaying(u"sounds/loading.ogg"));
    // A null sound interface is accepted and changes nothing: the music goes on until the
    // interface that plays it is passed.
    m_control.StopLoadingSound(nullptr);
    EXPECT_TRUE(sound.IsPlaying(u"sounds/loading.ogg"));
    m_control.StopLoadingSound(&sound);
    EXPECT_FALSE(sound.IsPlaying(u"sounds/loading.ogg"));

    // Without a loading sound nothing is played or stopped.
    TFakeSound quiet;
    // The same control is set up again with an empty path, which must replace the sound of the
    // first Setup.
    m_description.m_sSound.clear();
    m_control.Setup(m_description, &quiet);
    m_control.StopLoadingSound(&quiet);
    EXPECT_TRUE(quiet.m_played.empty());
}

/// The master control sets the loading screen up at the game's resolution and paints it in a
/// frame of its own for each progress signal.
TEST_F(LoadingControlTest, MasterControlStartsAndPaintsTheScreen)
{
    TGloamcrestGame game;
    TMasterControlParts parts;
    parts.m_pLoadingControl = std::make_unique<TLoadingControl>();
    auto sound = std::make_unique<TFakeSound>();
    // The pointer is taken before the fake is moved into the parts. The master control owns the
    // fake from then on, so the pointer may be used only while the control lives.
    TFakeSound* soundPointer = sound.get();
    parts.m_pSoundInterface = std::move(sound);
    TFakeGameControl control(&game, std::move(parts));
    m_description.m_bGrow = true;
    m_description.m_sSound = u"loading.ogg";
    // The description has to be handed over before StartLoadingScreen, which sets up the loading
    // control from it and starts the sound.
    control.SetLoadingScreen(m_description);
    control.StartLoadingScreen();
    int width = 0, height = 0;
    control.GetResolution(width, height);
    EXPECT_EQ(wxSize(width, height), wxSize(800, 600));
    EXPECT_EQ(soundPointer->m_played.size(), 1u);

    TSignal message, reply;
    // The signal's first value is the progress and its second the maximum; 5 of 10 makes 100 of
    // the bar's 200 pixels visible in the draw checked below.
    message.m_iCode = 256;
    message.m_iValues[0] = 5;
    message.m_iValues[1] = 10;
    // Draws made while the screen was started are dropped, so the two counted below belong to the
    // signal.
    m_renderer.draws.clear();
    control.HandleSignal(message, reply);
    ASSERT_EQ(m_renderer.draws.size(), 2u);
    EXPECT_EQ(m_renderer.draws[1].source, wxRect(0, 0, 100, 20));
}

/// A 64 x 64 screen with a 32 x 32 background (blue) and a 16 x 8 bar (red, the right half
/// green), both in a checker of full and half intensity.
class GLLoadingScreen : public ::testing::Test
{
  protected:
    // The order matters: the renderer needs a ready window, and it must be initialised before it
    // becomes the global graphics interface that the control paints through. A failed ASSERT
    // leaves SetUp at once and the test body is not run.
    void SetUp() override
    {
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_renderer = std::make_unique<TGraphicsOGL>(new TGraphicsSubSystemGL(m_window.Get()),
                                                    TGraphicsOGLSettings{}, m_window.Get());
        wxSize render(kSize, kSize);
        wxRect view;
        ASSERT_TRUE(m_renderer->Init(wxSize(kSize, kSize), render, view));
        SetGraphicsInterface(m_renderer.get());
        // Odd rows are darker, so that no row or column is flat and nothing is trimmed.
        const auto picture = [this](const std::string& name, int width, int height, auto channel) {
            TRGBImage image;
            image.width = width;
            image.height = height;
            // The resize fills the buffer with zeros, and only the channel chosen for a column is
            // written afterwards, so the other two stay black.
            image.pixels.resize(size_t(width) * size_t(height) * 3);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    image.pixels[size_t(y * width + x) * 3 + size_t(channel(x))] = (x + y) % 2 ? 128 : 255;
            EXPECT_TRUE(WritePngRGB(m_dir / name, image));
            return SpriteOf(m_dir / name);
        };
        // Channel 2 is blue throughout. The bar takes channel 0, red, for columns 0 to 7 and
        // channel 1, green, for 8 to 15, so a picture shows which half of the bar was drawn.
        m_description.m_background = picture("background.png", 32, 32, [](int) { return 2; });
        m_description.m_bar = picture("bar.png", 16, 8, [](int x) { return x < 8 ? 0 : 1; });
        // The background's margin is (64 - 32) / 2 = 16, which puts the bar at (20, 36) on the
        // screen.
        m_description.m_iBarX = 4;
        m_description.m_iBarY = 20;
        m_description.m_iScreenWidth = kSize;
        m_description.m_iScreenHeight = kSize;
    }
    // Taken down in reverse: the control first, then the global pointer is cleared so that it does
    // not point to a destroyed renderer, then the renderer. The window is a member and outlives
    // all three.
    void TearDown() override
    {
        m_control.reset();
        SetGraphicsInterface(nullptr);
        m_renderer.reset();
    }
    /// The screen after one painted progress step.
    TRGBImage PaintAt(int current, int maximum)
    {
        // Setup must have been called before, since this sets only the progress and not the mode
        // or the places.
        m_control->SetProgress(current, maximum);
        m_renderer->BeginDraw(true, 0);
        m_control->Paint();
        // Drawing is finished and the pixels are read before EndDraw, while the painted frame is
        // still the current one.
        GL().glFinish();
        TRGBImage image;
        image.width = image.height = kSize;
        image.pixels.resize(size_t(kSize) * kSize * 3);
        // OpenGL returns the lowest row first, while pictures start at the top, so the copy below
        // turns the rows round: row 0 of the image comes from row 63 of the buffer.
        std::vector<uint8_t> bottomUp(image.pixels.size());
        m_renderer->GetSubSystem()->ReadPixels(0, 0, kSize, kSize, bottomUp.data());
        const size_t row = size_t(kSize) * 3;
        for (int y = 0; y < kSize; ++y)
            std::copy_n(&bottomUp[size_t(kSize - 1 - y) * row], row, &image.pixels[size_t(y) * row]);
        m_renderer->EndDraw();
        return image;
    }

    static constexpr int kSize = 64;
    TTempDir m_dir;
    TTestGLWindow m_window{kSize, kSize};
    std::unique_ptr<TGraphicsOGL> m_renderer;
    TLoadingScreenDescription m_description;
    std::unique_ptr<TLoadingControl> m_control = std::make_unique<TLoadingControl>();
};

TEST_F(GLLoadingScreen, GrowingAndUncoveringBars)
{
    // At 5 of 10 half of the 16 pixel bar is left in both modes, and in both it is the red left
    // half: growing draws it at x 20, uncovering at 20 + 8 = 28. At 0 of 10 the growing bar is
    // absent and at 10 of 10 it is complete.
    const struct {
        bool grow;
        int current, maximum;
        const char* reference;
    } cases[] = {{true, 0, 10, "loading_grow_0.png"},
                 {true, 5, 10, "loading_grow_5.png"},
                 {true, 10, 10, "loading_grow_10.png"},
                 {false, 5, 10, "loading_uncover_5.png"}};
    for (const auto& test : cases) {
        m_description.m_bGrow = test.grow;
        // One control serves all cases; setting it up again is what switches the mode.
        m_control->Setup(m_description, nullptr);
        EXPECT_LE(CompareWithReference(PaintAt(test.current, test.maximum), "qjplayer", test.reference), 2)
            << test.reference;
    }
}

} // namespace

