// The packed sample game in a window whose shape differs from the game's (suite GL*: Xvfb with
// Mesa's software renderer): the frame lies centred between bars, the cursor's tip is drawn at
// the pointer, a click on the door's drawn pixels reaches the door, Escape shows the menu
// scaled into the same view and a click on its Back button returns to the game. The player runs
// in a child process (this program again, on the child suite), one per window size.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>
#include <unistd.h>

#include "baselib/cmdline.h"
#include "graphicslib/graphicsInterface.h"
#include "platform/process.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/main/initPlayer.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/main/startupSettings.h"
#include "qjplayer/runtime/actionText.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/filebytes.h"
#include "support/playerrun.h"
#include "support/tempdir.h"
#include "support/windowplay.h"
#include "xdisplay.h"

namespace
{

constexpr int kShapeGameWidth = 640;
constexpr int kShapeGameHeight = 360;
/// The child's output folder and window size; set only in the child run.
constexpr const char* kShapeOutputVariable = "QJ_WINDOW_SHAPE_OUTPUT";
constexpr const char* kSizeVariable = "QJ_WINDOW_SHAPE_SIZE";

/// Game pixels the tests point at: open sky (for the cursor) and the middle of the door.
constexpr int kSkyX = 200, kSkyY = 100;
constexpr int kOtherSkyX = 280, kOtherSkyY = 40;
constexpr int kShapeDoorX = 470, kShapeDoorY = 183;
/// In the menu: the Back button and a place for the pointer away from what is compared.
constexpr int kShapeBackX = 385, kShapeBackY = 279;
constexpr int kShapeMenuPointerX = 200, kShapeMenuPointerY = 320;

/// Where a window of that size shows the game: the letterbox view, centred.
struct TView {
    int x, y, width, height;
    int WindowX(int gameX) const { return x + gameX * width / kShapeGameWidth; }
    int WindowY(int gameY) const { return y + gameY * height / kShapeGameHeight; }
};

TView ExpectedView(int width, int height)
{
    if (height * kShapeGameWidth > width * kShapeGameHeight) {
        const int viewHeight = width * kShapeGameHeight / kShapeGameWidth;
        return {0, (height - viewHeight) / 2, width, viewHeight};
    }
    const int viewWidth = height * kShapeGameWidth / kShapeGameHeight;
    return {(width - viewWidth) / 2, 0, viewWidth, height};
}

// --- The child: the player itself --------------------------------------------------------------

TZorObjRef Character(int number)
{
    TZorObjList rows;
    GetGameControl()->GetGame()->GetObjects(eCharacters, rows, false);
    for (TGloamcrestObject* row : rows)
        if (TZorObjRef(row).GetId().GetNumber() == number)
            return TZorObjRef(row);
    return {};
}

std::string ShapeSceneName()
{
    return GetGameControl()->GetCurrentSceneRow().GetName().c_str();
}

/// Points at the sky twice and at the door, storing the settled window each time, then clicks
/// the door, opens the menu with Escape (stored too) and leaves it with its Back button; the
/// notes say what the game saw. The exit code says how far it came.
int PlayInChild(const std::string& output, int width, int height)
{
    TWindowPlay play(width, height);
    // Without videos: the sample game's intro plays in real time, past the hand-driven frames.
    if (const int failed = StartPlayerInChild(
            {"qjplayer", "-w", "-nv", "-r", std::to_string(width) + "x" + std::to_string(height), QJ_SAMPLE_GAME}))
        return failed;
    const TMainState& state = GetMainState();
    std::ostringstream notes;
    const wxRect& view = state.m_viewport;
    notes << "view " << view.x << "," << view.y << "," << view.width << "," << view.height << "\n";
    notes << "texture per piece " << GetGraphicsInterface()->IsTexturePerPiece() << "\n";
    // Past the keeper's opening line, with the window's own pointer events delivered first.
    play.Run(50);
    if (!TWindowPlay::LetTheSpeechEnd())
        return 13;
    play.Run(350);
    notes << "start scene " << ShapeSceneName() << "\n";

    const TView expected = ExpectedView(width, height);
    const auto store = [&](const char* file, int gameX, int gameY) {
        play.MoveTo(expected.WindowX(gameX), expected.WindowY(gameY));
        // Every picture is on screen by now and the clock stands still: one more frame shows it.
        RunFrame();
        return WritePngRGB(output + "/" + file, play.ReadWindow());
    };
    if (!store("sky.png", kSkyX, kSkyY) || !store("othersky.png", kOtherSkyX, kOtherSkyY) ||
        !store("door.png", kShapeDoorX, kShapeDoorY))
        return 20;
    const TZorObjRef hovered = GetGameControl()->GetActionText().GetCurrentObjectData();
    notes << "hover " << (hovered.IsEmpty() ? std::string("nothing") : std::string(hovered.GetName().c_str())) << "\n";

    // The standard command on the door sends the keeper to the door's position.
    play.Click(expected.WindowX(kShapeDoorX), expected.WindowY(kShapeDoorY));
    play.Run(5);
    const wxPoint destination = Character(1).GetPoint(XmlId::CharacterDestination);
    notes << "destination " << destination.x << "," << destination.y << "\n";

    // Escape: the menu over the game, pictures loaded; then its Back button.
    play.Key(SDLK_ESCAPE);
    play.Run(25);
    notes << "after escape " << ShapeSceneName() << "\n";
    play.MoveTo(expected.WindowX(kShapeMenuPointerX), expected.WindowY(kShapeMenuPointerY));
    if (!WritePngRGB(output + "/menu.png", play.Settle()))
        return 22;
    play.Click(expected.WindowX(kShapeBackX), expected.WindowY(kShapeBackY));
    play.Run(25);
    notes << "after back " << ShapeSceneName() << "\n";
    std::ofstream out(output + "/notes.txt");
    out << notes.str();
    return out ? 0 : 21;
}

// --- The parent: the checks ------------------------------------------------------------------------

std::array<int, 3> Pixel(const TRGBImage& image, int x, int y)
{
    const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

int Distance(const std::array<int, 3>& a, const std::array<int, 3>& b)
{
    int largest = 0;
    for (size_t i = 0; i < 3; ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

/// The top-left corner of the pixels that differ between two screens within a box, or (-1, -1).
std::array<int, 2> ChangedCorner(const TRGBImage& a, const TRGBImage& b, int x0, int y0, int x1, int y1)
{
    int left = -1, top = -1;
    for (int y = std::max(y0, 0); y < std::min(y1, a.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, a.width); ++x)
            if (Distance(Pixel(a, x, y), Pixel(b, x, y)) > 24) {
                left = left < 0 ? x : std::min(left, x);
                top = top < 0 ? y : top;
            }
    return {left, top};
}

struct TShape {
    int width, height;
};

void ExpectFrameBetweenBarsCursorAtThePointerClickOnTheDoor(const TShape shape);

} // namespace

// The child half: runs only when the parent test started this program with the output folder.
TEST(GLWindowShapeChild, PointsAndClicksInTheWindow)
{
    const char* output = std::getenv(kShapeOutputVariable);
    const char* size = std::getenv(kSizeVariable);
    if (!output || !size)
        GTEST_SKIP() << "run by GLWindowShape in a child process";
    int width = 0, height = 0;
    const int code = std::sscanf(size, "%dx%d", &width, &height) == 2 ? PlayInChild(output, width, height) : 9;
    std::fflush(nullptr);
    // Without the shutdown: the process ends here, its registries with it.
    _exit(code);
}

TEST(GLWindowShape, TallerWindowBarsAboveAndBelow)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    ExpectFrameBetweenBarsCursorAtThePointerClickOnTheDoor({1280, 800});
}

TEST(GLWindowShape, WiderWindowBarsLeftAndRight)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    ExpectFrameBetweenBarsCursorAtThePointerClickOnTheDoor({1000, 360});
}

namespace
{

void ExpectFrameBetweenBarsCursorAtThePointerClickOnTheDoor(const TShape shape)
{
    const TView view = ExpectedView(shape.width, shape.height);
    // A screen that holds the window: a size past the screen would be bounded by it.
    TPrivateDisplay display(1600, 1000);
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    TTempDir dir;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<std::string> argv = PlayerEnvironment(dir);
    argv.insert(
        argv.end(),
        {"DISPLAY=" + display.Name(), std::string(kShapeOutputVariable) + "=" + dir.Path().string(),
         std::string(kSizeVariable) + "=" + std::to_string(shape.width) + "x" + std::to_string(shape.height),
         self, "--gtest_filter=GLWindowShapeChild.*"});
    std::string output;
    int exitCode = -1;
    ASSERT_EQ(PlatformRunCapture(argv, output, 1 << 22, &exitCode), ePlatformRunOk);
    ASSERT_EQ(exitCode, 0) << output;

    const std::vector<uint8_t> noteBytes = ReadFileBytes(dir / "notes.txt");
    const std::string notes(noteBytes.begin(), noteBytes.end());
    std::ostringstream viewLine;
    viewLine << "view " << view.x << "," << view.y << "," << view.width << "," << view.height << "\n";
    EXPECT_NE(notes.find(viewLine.str()), std::string::npos) << notes;
    EXPECT_NE(notes.find("hover Cellar door\n"), std::string::npos) << notes;
    // The player gives every picture piece a device texture of its own.
    EXPECT_NE(notes.find("texture per piece 1\n"), std::string::npos) << notes;
    EXPECT_NE(notes.find("destination 470,216\n"), std::string::npos) << notes;
    // Escape showed the menu; the click on its Back button in this window returned to the scene
    // the game started in.
    EXPECT_NE(notes.find("after escape Menu\n"), std::string::npos) << notes;
    const size_t start = notes.find("start scene ");
    ASSERT_NE(start, std::string::npos) << notes;
    const std::string startScene = notes.substr(start + 12, notes.find('\n', start) - start - 12);
    EXPECT_NE(startScene, "Menu") << notes;
    EXPECT_NE(notes.find("after back " + startScene + "\n"), std::string::npos) << notes;

    TRGBImage sky, otherSky, door, menu, reference, menuReference;
    ASSERT_TRUE(ReadPngRGB(dir / "sky.png", sky));
    ASSERT_TRUE(ReadPngRGB(dir / "menu.png", menu));
    ASSERT_TRUE(ReadPngRGB(dir / "othersky.png", otherSky));
    ASSERT_TRUE(ReadPngRGB(dir / "door.png", door));
    const char* data = std::getenv("QJ_TEST_DATA");
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(ReadPngRGB(std::string(data) + "/qjplayer/sampleplay_start.png", reference));
    // The game-sized menu of the play-through; its slot 1 holds a save, this run's none.
    ASSERT_TRUE(ReadPngRGB(std::string(data) + "/qjplayer/sampleplay_saved.png", menuReference));
    ASSERT_EQ(sky.width, shape.width);
    ASSERT_EQ(sky.height, shape.height);

    ASSERT_EQ(menu.width, shape.width);
    ASSERT_EQ(menu.height, shape.height);

    // The bars are the clear colour (black) along their whole length, in the game and the menu.
    const std::array<int, 3> black{0, 0, 0};
    for (const TRGBImage* screen : {&sky, &menu})
        for (int y = 0; y < shape.height; y += 3)
            for (int x = 0; x < shape.width; x += 3) {
                const bool inView =
                    x >= view.x && x < view.x + view.width && y >= view.y && y < view.y + view.height;
                if (!inView)
                    ASSERT_EQ(Pixel(*screen, x, y), black)
                        << (screen == &menu ? "menu's " : "") << "bar pixel " << x << "," << y;
            }
    // The frame fills the view: places of one colour in the game keep it, at the view's edges too.
    struct TPlace {
        int x, y;
        const char* what;
    };
    const auto expectPlaces = [&](const TRGBImage& screen, const TRGBImage& game, const auto& places) {
        for (const TPlace& place : places) {
            SCOPED_TRACE(place.what);
            // The middle of the game pixel's square in the window.
            const int x = (view.WindowX(place.x) + view.WindowX(place.x + 1)) / 2;
            const int y = (view.WindowY(place.y) + view.WindowY(place.y + 1)) / 2;
            EXPECT_LE(Distance(Pixel(screen, x, y), Pixel(game, place.x, place.y)), 8) << "at " << x << "," << y;
        }
    };
    const TPlace places[] = {
        {4, 4, "sky, top left"},       {630, 8, "sky, top right"},  {20, 240, "sea, left"},
        {636, 356, "bar's frame, bottom right"}, {2, 356, "bar's frame, bottom left"},
        {120, 60, "moon"},             {466, 190, "door"},          {470, 100, "tower"},
    };
    expectPlaces(sky, reference, places);
    const TPlace menuPlaces[] = {
        {4, 4, "menu's top band, left"},     {636, 50, "menu's top band, right"},
        {320, 30, "menu's title bar"},       {20, 200, "menu's ground, left"},
        {636, 356, "menu's ground, bottom right"}, {450, 160, "empty slot 2"},
        {340, 290, "Back button"},
    };
    expectPlaces(menu, menuReference, menuPlaces);

    // The cursor's tip (its hot spot) is drawn at the pointer: where the pointer was, only the
    // cursor differs between the two sky screens, and its top-left pixel is the tip.
    const auto expectTipAt = [&](const TRGBImage& with, const TRGBImage& without, int gameX, int gameY) {
        const int x = view.WindowX(gameX), y = view.WindowY(gameY);
        SCOPED_TRACE("pointer at " + std::to_string(x) + "," + std::to_string(y));
        const std::array<int, 2> corner = ChangedCorner(with, without, x - 60, y - 60, x + 60, y + 60);
        ASSERT_GE(corner[0], 0) << "no cursor near the pointer";
        EXPECT_NEAR(corner[0], x, 2);
        EXPECT_NEAR(corner[1], y, 2);
    };
    expectTipAt(sky, otherSky, kSkyX, kSkyY);
    expectTipAt(otherSky, sky, kOtherSkyX, kOtherSkyY);
}

} // namespace
