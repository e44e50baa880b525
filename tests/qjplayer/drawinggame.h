#pragma once
// The drawing game: the sample grown in code (as the oracles' game is, oraclegame.h) into a game
// whose frames the relations (relations_test.cpp) compare with each other. Two scenes of the
// window's size show pictures of flat squares of strong colours, no two alike, so that a frame
// made of them tells at each place which scene it shows and how far moved or blended; actions
// change between them with each transition effect, started by an action part, by a script and by
// a timed call. The scene change's frames are read back as the renderer presents them.

#include <functional>
#include <string>
#include <vector>

#include "support/pngimage.h"

namespace drawinggame
{

/// The game's window, and the side of its pictures' flat squares.
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kSquare = 16;
/// The two scenes: a change goes from the first to the second.
constexpr const char* kEast = "DrawingEast";
constexpr const char* kWest = "DrawingWest";
/// The effects' time, and the length of a frame on the hand-driven clock, in the change too.
constexpr int kFadeDelayMs = 400;
constexpr int kFrameMs = 40;

/// A transition effect the game row and the action parts choose, by its number and its name
/// for the scripts.
struct TEffect {
    int kind;
    const char* name;
};
constexpr TEffect kEffects[] = {{1, "eFadeIn"},
                                {2, "eFadeOut"},
                                {3, "eFadeInAndOut"},
                                {4, "eFadeToNew"},
                                {5, "eShiftLeft"},
                                {6, "eShiftRight"},
                                {7, "eTunnelEffect"},
                                {8, "eTunnelEffectFadeOut"},
                                {9, "eTunnelEffectFadeIn"},
                                {10, "eFadeKeep"},
                                {11, "eFadeShader"}};

/// What starts a scene change: an action's parts (the effect set by a part, then the scene shown
/// by a part), a script the action runs (the effect and the scene written into the game row), or
/// a call the script times (the same writes one frame later, in the timed call).
enum class EStarter { ePart, eScript, eTimed };
constexpr EStarter kStarters[] = {EStarter::ePart, EStarter::eScript, EStarter::eTimed};
const char* StarterName(EStarter starter);

/// Grows the running sample into the drawing game: its pictures written into folder (the game's
/// folder), the two scenes, the actions that change scenes, set transforms, save and load, and
/// the start-up that compiles the scripts' shaders; a line for each thing that could not be made.
std::vector<std::string> BuildDrawingGame(const std::string& folder);

/// Hides the cursor and runs the drawing game's set-up action (the transition shader and the tint
/// shader), which the sample's game has not; false when it is missing.
bool StartDrawingGame();

/// Starts the change from kEast to kWest with the effect: the action made for it, or false.
bool StartSceneChange(EStarter starter, int kind);

/// A script transform of the world layer (`graphics.matrix1`, nine numbers column by column: x
/// scale, y shear, 0, x shear, y scale, 0, x and y translation, 1), by its name.
struct TTransform {
    const char* name;
    float matrix[9];
};
constexpr TTransform kTransforms[] = {
    // Mirrored about the window's middle.
    {"mirror", {-1, 0, 0, 0, 1, 0, kWidth, 0, 1}},
    // Moved right and down by a square and a half.
    {"move", {1, 0, 0, 0, 1, 0, 40, 24, 1}},
    // Twice as large about the point (320, 150).
    {"scale", {2, 0, 0, 0, 2, 0, -320, -150, 1}},
    // Turned by a quarter about the point (320, 150).
    {"turn", {0, 1, 0, -1, 0, 0, 470, -170, 1}},
};
/// Starts the action whose script sets the transform; with null, the one that takes it away.
bool StartTransform(const TTransform* transform);

/// Objects of the first scene at one place, each with a picture of flat squares of its own, which
/// the piece cells hide, show, and turn, scale and mirror by their own fields: a picture of each
/// kind a project's sprite can name that the renderer draws apart (opaque; with the squares of
/// the key colour left out). (A picture mirrored by its sprite is an animation's frame turned at
/// run time: a project's sprite holds no mirror flag.)
enum class EPieceKind { ePlain, eKeyed };
struct TPiece {
    EPieceKind kind;
    const char* name;
    /// In the cells' names ("" for the plain one).
    const char* cellPart;
};
constexpr TPiece kPieces[] = {{EPieceKind::ePlain, "Drawing piece", ""},
                              {EPieceKind::eKeyed, "Drawing piece keyed", "keyed_"}};
constexpr int kPieceX = 224;
constexpr int kPieceY = 96;
constexpr int kPieceWidth = 96;
constexpr int kPieceHeight = 64;
/// A transform of the piece by its fields: the Lua that sets them on the piece's row (`piece`),
/// and what it makes of them: the turn in degrees, the scales, and the turn's centre in render
/// pixels (-1 for the middle of the picture on that axis).
struct TPieceTransform {
    const char* name;
    const char* lua;
    double degrees;
    double scaleX;
    double scaleY;
    int centreX;
    int centreY;
};
constexpr TPieceTransform kPieceTransforms[] = {
    {"turn", "piece.ObjectRotation = 90", 90, 1, 1, -1, -1},
    // About the top-left corner (kPieceX, kPieceY).
    {"turn_about_corner", "piece.ObjectRotationCenter = {x = 224, y = 96} piece.ObjectRotation = 90", 90, 1,
     1, kPieceX, kPieceY},
    {"scale", "piece.ObjectScale = 1.5", 0, 1.5, 1.5, -1, -1},
    {"stretch", "piece.ObjectScaleX = 2", 0, 2, 1, -1, -1},
    {"mirror", "piece.ObjectScaleX = -1", 0, -1, 1, -1, -1},
    {"turn_mirror", "piece.ObjectScaleY = -1 piece.ObjectRotation = 180", 180, 1, -1, -1, -1},
};
/// The Lua line that names the piece's row `piece`, for the lines above and the ones below.
std::string PieceRow(const TPiece& piece);
/// Sets the fields back; hides or shows the piece.
constexpr const char* kPieceUntransformed =
    "piece.ObjectRotation = 0 piece.ObjectRotationCenter = {x = -1, y = -1} "
    "piece.ObjectScaleX = 1 piece.ObjectScaleY = 1";
constexpr const char* kPieceShown = "piece.ObjectVisibility = 100";
constexpr const char* kPieceHidden = "piece.ObjectVisibility = 0";

/// The numbered savegame the game's save and load actions use.
constexpr int kSavegame = 34;
/// Starts the action whose part saves the game into kSavegame, or (save false) the one whose part
/// loads it; false when it is missing. Each runs in the next update.
bool StartSavegameAction(bool save);

/// A frame of a scene change as the renderer presented it, and the scene then current.
struct TChangeFrame {
    TRGBImage image;
    std::string scene;
};

/// While it lives, each frame a transition draws is read back once presented, with the scene
/// then current, and the hand-driven clock moved on by a frame (through advance): a transition runs
/// on the clock, frame by frame, as the main loop does.
class TTransitionFrames
{
  public:
    TTransitionFrames(std::function<TRGBImage()> read, std::function<void(int)> advance);
    ~TTransitionFrames();
    TTransitionFrames(const TTransitionFrames&) = delete;
    TTransitionFrames& operator=(const TTransitionFrames&) = delete;

    const std::vector<TChangeFrame>& Frames() const { return m_frames; }

  private:
    void Presented();

    std::function<TRGBImage()> m_read;
    std::function<void(int)> m_advance;
    std::vector<TChangeFrame> m_frames;
};

} // namespace drawinggame
