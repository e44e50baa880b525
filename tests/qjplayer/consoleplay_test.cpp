// The console in the player on the sample game (suite GL*: Xvfb with Mesa). Started from its
// project file, Tab opens the console with the scene debug view of the lighthouse floor and Home
// adds the diagnostics overlay; started from the packed game, Tab and Home reach the game and
// the console stays shut. The player runs in a child process of this program, which stores the
// windows and notes; the parent checks them.

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "qjplayer/console/console.h"
#include "qjplayer/console/diagnostics.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/main/startupSettings.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjplayer/runtime/wayGeometry.h"
#include "support/filebytes.h"
#include "support/playerrun.h"
#include "support/samplegame.h"
#include "support/tempdir.h"
#include "support/windowplay.h"
#include "xdisplay.h"

namespace
{

constexpr int kConsoleGameWidth = 640;
constexpr int kConsoleGameHeight = 360;
constexpr const char* kConsoleOutputVariable = "QJ_CONSOLE_PLAY_OUTPUT";
constexpr const char* kConsoleGameVariable = "QJ_CONSOLE_PLAY_GAME";

// --- The child: the player itself --------------------------------------------------------------

/// Notes where the scene debug view draws: the triangle of the walkable floor whose centre lies
/// furthest right (away from the completion pop-up at the left), the middle of the first border
/// edge, and the keeper's position and destination.
void NoteSceneGeometry(std::ostringstream& notes)
{
    auto* scene = dynamic_cast<TGScene*>(GetGameControl()->GetSceneControl().GetCurrentScene());
    if (!scene || scene->GetCharacters().empty())
        return;
    const wxPoint scroll = scene->GetScrollPosition();
    const TWaySystem& way = scene->GetCharacters().front()->GetWaySystem();
    int bestX = -1, bestY = -1;
    for (const TWalkTriangle& triangle : way.GetTriangles()) {
        const int x = int((triangle.GetPoint(0).x + triangle.GetPoint(1).x + triangle.GetPoint(2).x) / 3);
        const int y = int((triangle.GetPoint(0).y + triangle.GetPoint(1).y + triangle.GetPoint(2).y) / 3);
        if (x > bestX) {
            bestX = x;
            bestY = y;
        }
    }
    notes << "triangle " << bestX - scroll.x << "," << bestY - scroll.y << "\n";
    for (const TPolygon& border : way.GetBorders())
        if (border.size() >= 2) {
            notes << "border " << (border[0].x + border[1].x) / 2 - scroll.x << ","
                  << (border[0].y + border[1].y) / 2 - scroll.y << "\n";
            break;
        }
    for (TGCharacter* character : scene->GetCharacters()) {
        const wxPoint position = character->GetPosition();
        const wxPoint destination = character->GetPoint(XmlId::CharacterDestination);
        notes << "character " << character->GetName().ToUTF8() << " " << position.x - scroll.x << ","
              << position.y - scroll.y << " " << destination.x - scroll.x << "," << destination.y - scroll.y
              << "\n";
    }
}

int PlayInChild(const std::string& output, const std::string& game)
{
    TWindowPlay play(kConsoleGameWidth, kConsoleGameHeight);
    // Without videos: the sample game's intro plays in real time, past the hand-driven frames.
    if (const int failed = StartPlayerInChild({"qjplayer", "-w", "-nv", "-r",
                                               std::to_string(kConsoleGameWidth) + "x" +
                                                   std::to_string(kConsoleGameHeight),
                                               game}))
        return failed;
    play.Run(50);
    if (!TWindowPlay::LetTheSpeechEnd())
        return 13;
    play.Run(350);
    std::ostringstream notes;
    if (!WritePngRGB(output + "/before.png", play.Settle()))
        return 20;
    TConsole& console = GetGameControl()->GetConsole();
    play.Key(SDLK_TAB);
    notes << "open " << console.IsOpen() << "\n";
    NoteSceneGeometry(notes);
    if (!WritePngRGB(output + "/console.png", play.Settle()))
        return 21;
    play.Key(SDLK_HOME);
    notes << "overlay " << console.IsDiagnosticsVisible() << "\n";
    for (const TMemoryStat& stat : GetMemoryStats())
        notes << "memory entry \"" << stat.name.ToUTF8() << "\"\n";
    notes << "memory open \"" << GetOpenMemoryCheckpoint().ToUTF8() << "\"\n";
    // The overlay's memory figures change from frame to frame, so its window never settles; the
    // scene under it settled above.
    play.Run(2);
    if (!WritePngRGB(output + "/overlay.png", play.ReadWindow()))
        return 22;
    std::ofstream out(output + "/notes.txt");
    out << notes.str();
    return out ? 0 : 23;
}

// --- The parent: the checks ------------------------------------------------------------------------

std::array<int, 3> ConsolePixel(const TRGBImage& image, int x, int y)
{
    const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

/// Runs the child on game; its notes, the three windows in images (before, console, overlay).
std::string RunConsoleChild(const std::string& game, std::array<TRGBImage, 3>& images)
{
    TTempDir dir;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    // A screen that holds the window: a size past the screen would be bounded by it.
    TPrivateDisplay display(1280, 800);
    EXPECT_FALSE(display.Name().empty()) << "Xvfb did not start";
    std::vector<std::string> argv = PlayerEnvironment(dir);
    argv.insert(argv.end(),
                {"DISPLAY=" + display.Name(), std::string(kConsoleOutputVariable) + "=" + dir.Path().string(),
                 std::string(kConsoleGameVariable) + "=" + game, self,
                 "--gtest_filter=GLConsolePlayChild.*"});
    std::string output;
    int exitCode = -1;
    EXPECT_EQ(PlatformRunCapture(argv, output, 1 << 22, &exitCode), ePlatformRunOk);
    EXPECT_EQ(exitCode, 0) << output;
    const char* names[] = {"before.png", "console.png", "overlay.png"};
    for (size_t i = 0; i < images.size(); ++i)
        EXPECT_TRUE(ReadPngRGB(dir / names[i], images[i])) << names[i];
    const std::vector<uint8_t> bytes = ReadFileBytes(dir / "notes.txt");
    return std::string(bytes.begin(), bytes.end());
}

bool ReadNotePoint(const std::string& notes, const std::string& key, int& x, int& y)
{
    const size_t at = notes.find(key + " ");
    return at != std::string::npos && std::sscanf(notes.c_str() + at + key.size() + 1, "%d,%d", &x, &y) == 2;
}

bool Inside(int x, int y)
{
    return x >= 0 && y >= 0 && x < kConsoleGameWidth && y < kConsoleGameHeight;
}

} // namespace

// The child half: runs only when the parent test started this program with its variables.
TEST(GLConsolePlayChild, OpensTheConsoleAndTheOverlay)
{
    const char* output = std::getenv(kConsoleOutputVariable);
    const char* game = std::getenv(kConsoleGameVariable);
    if (!output || !game)
        GTEST_SKIP() << "run by GLConsolePlay in a child process";
    const int code = PlayInChild(output, game);
    std::fflush(nullptr);
    // Without the shutdown: the process ends here, its registries with it.
    _exit(code);
}

TEST(GLConsolePlay, ProjectFileTabShowsTheFloorAndHomeTheOverlay)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    // The project file beside the drawn pictures: no container.
    TTempDir copy;
    const std::filesystem::path pictures = std::filesystem::path(QJ_SAMPLE_GAME).parent_path() / "pictures";
    std::filesystem::copy(pictures, copy.Path(), std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(TSampleGame::Source(), copy.Path() / "sample.xml");

    std::array<TRGBImage, 3> images;
    const std::string notes = RunConsoleChild((copy.Path() / "sample.xml").string(), images);
    ASSERT_NE(notes.find("open 1\n"), std::string::npos) << notes;
    EXPECT_NE(notes.find("overlay 1\n"), std::string::npos) << notes;
    const TRGBImage& before = images[0];
    const TRGBImage& console = images[1];
    const TRGBImage& overlay = images[2];
    ASSERT_EQ(console.width, kConsoleGameWidth);

    // The floor's triangles: red at alpha 0.4 over the scene.
    int x = 0, y = 0;
    ASSERT_TRUE(ReadNotePoint(notes, "triangle", x, y) && Inside(x, y)) << notes;
    const std::array<int, 3> under = ConsolePixel(before, x, y);
    const std::array<int, 3> tinted = ConsolePixel(console, x, y);
    EXPECT_NEAR(tinted[0], under[0] * 0.6 + 102, 4) << notes;
    EXPECT_NEAR(tinted[1], under[1] * 0.6, 4) << notes;
    EXPECT_NEAR(tinted[2], under[2] * 0.6, 4) << notes;

    // The border in green: a pixel next to the middle of its first edge.
    ASSERT_TRUE(ReadNotePoint(notes, "border", x, y) && Inside(x, y)) << notes;
    bool green = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const std::array<int, 3> p = ConsolePixel(console, x + dx, y + dy);
            green = green || (p[1] > 230 && p[0] < 40 && p[2] < 40);
        }
    EXPECT_TRUE(green) << notes;

    // The keeper's square in cyan (yellow where it stands on its own destination).
    const size_t keeper = notes.find("character Keeper ");
    ASSERT_NE(keeper, std::string::npos) << notes;
    int dx = 0, dy = 0;
    ASSERT_EQ(std::sscanf(notes.c_str() + keeper + 17, "%d,%d %d,%d", &x, &y, &dx, &dy), 4) << notes;
    const std::array<int, 3> edge = ConsolePixel(console, x - 5, y);
    if (dx == x && dy == y)
        EXPECT_EQ(edge, (std::array<int, 3>{255, 255, 0})) << notes;
    else
        EXPECT_EQ(edge, (std::array<int, 3>{0, 255, 255})) << notes;

    // Home: the overlay's grey summary box and its memory bar over the left of the scene.
    EXPECT_EQ(ConsolePixel(overlay, 295, 5), (std::array<int, 3>{0x34, 0x34, 0x34}));
    EXPECT_NE(ConsolePixel(console, 295, 5), ConsolePixel(overlay, 295, 5));
    EXPECT_NE(ConsolePixel(console, 12, 300), ConsolePixel(overlay, 12, 300)) << "memory bar";
    EXPECT_NE(ConsolePixel(console, 462, 300), ConsolePixel(overlay, 462, 300)) << "video memory bar";

    // The memory bar's entries from the start-up's checkpoints: the blocks under their names, no
    // entry without a name and no checkpoint left open under a doubled "After ".
    EXPECT_NE(notes.find("memory entry \"Light Map Block\"\n"), std::string::npos) << notes;
    EXPECT_EQ(notes.find("memory entry \"\"\n"), std::string::npos) << notes;
    EXPECT_EQ(notes.find("After After"), std::string::npos) << notes;
    EXPECT_EQ(notes.find("memory open \"After \"\n"), std::string::npos) << notes;
}

TEST(GLConsolePlay, PackedGameLeavesTabAndHomeToTheGame)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    std::array<TRGBImage, 3> images;
    const std::string notes = RunConsoleChild(QJ_SAMPLE_GAME, images);
    EXPECT_NE(notes.find("open 0\n"), std::string::npos) << notes;
    EXPECT_NE(notes.find("overlay 0\n"), std::string::npos) << notes;
    // Where the overlay's summary and the console's command line would be, nothing changed.
    for (const auto& [x, y] : {std::pair{295, 5}, std::pair{12, 300}, std::pair{320, 15}}) {
        EXPECT_EQ(ConsolePixel(images[0], x, y), ConsolePixel(images[1], x, y)) << x << "," << y;
        EXPECT_EQ(ConsolePixel(images[0], x, y), ConsolePixel(images[2], x, y)) << x << "," << y;
    }
}
