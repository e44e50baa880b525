// Relations over what the player draws, which need no expected picture: a frame of a scene change
// is made of the two scenes drawn alone, as its effect makes it. The game is the drawing game
// (drawinggame.h), grown from the sample in code; the frames are read back from the window as the
// renderer presents them and compared by the one picture comparison (support/picturecompare.h).
// The switch relation plays each field and switch the scripts write with and without it, from
// one state: it changes the frame or the world where it acts, or nothing where it has no effect.
// The save relation saves a drawing state, plays on, loads it and plays again: the same frames.
// The player runs in a child process (suite GL*: Xvfb), which plays every cell of its shard and
// writes a line per finding.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "drawinggame.h"
#include "baselib/scripthost.h"
#include "baselib/stopwatch.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/control/sceneControl.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/childsweep.h"
#include "support/picturecompare.h"
#include "support/playerrun.h"
#include "support/windowplay.h"
#include "sweepreach.h"
#include "worldsnapshot.h"

namespace
{

using namespace drawinggame;

/// The child's output folder and its shard ("relation:index:count"); set only in the child run.
constexpr const char* kOutputVariable = "QJ_RELATION_OUTPUT";
constexpr const char* kShardVariable = "QJ_RELATION_SHARD";
/// Cell names (comma separated) a developer's run keeps to.
constexpr const char* kCellsVariable = "QJ_RELATION_CELLS";
/// Set to a folder: the frames of each failing cell, and the scenes drawn alone, are written there.
constexpr const char* kFramesVariable = "QJ_RELATION_FRAMES";
/// Set in a device relation's child: it writes what it drew and the world at each cell's end as
/// lines the parent compares, and plays with the sound as the value says ("off": the player's
/// option that opens no audio device).
constexpr const char* kSoundVariable = "QJ_RELATION_SOUND";
/// The game the cells play: the sample with the drawing game grown in, written by the child.
constexpr const char* kBaseGame = "drawing-base.xml";
/// A cell taking longer than this counts as a hang: the alarm ends the child.
constexpr unsigned kCellSeconds = 120;

/// How far a channel may stray: a blend's rounding in 8 bits, twice over (the scene into its
/// target, the target into the window); a moved scene's place, in pixels; a tunnel's circle (its
/// mask filtered at the edge), in pixels, besides the mask's texels.
constexpr int kTolerance = 3;
constexpr int kShiftTolerance = 1;
constexpr int kTunnelEdge = 3;

// --- The scene change: what each frame of an effect is made of ----------------------------------

/// What a transition frame shows, by the effect's rule: a blend of two frames by a share, one
/// scene moved out and the other in by an offset, or a scene inside a circle of a radius.
struct TFrameRule {
    enum EKind { eBlend, eShift, eTunnel } kind;
    /// The blend's two ends or the shift's leaving and entering frames; the tunnel's scene, or
    /// where the effect names no scene of its own the frames that may show inside (any of them).
    const TRGBImage* first;
    const TRGBImage* second;
    /// The blend's share, the shift's offset in pixels or the circle's radius in pixels.
    double amount;
    bool leftward = false;
    /// The tunnel's third frame that may show inside; its circle's tolerance in pixels.
    const TRGBImage* third = nullptr;
    double edge = 0;
    /// How the composition darkens the blend at its share (see BlendPicture); none: not at all.
    std::function<double(double)> darken = {};
    /// What the frame is not compared at (not black there): a composition of the two scenes drawn
    /// apart covers what is drawn over both (the interfaces), and shows there what the scenes
    /// drawn alone keep under it.
    const TRGBImage* covered = nullptr;
    /// The Parts name no scene the effect shows: its findings are reported, not failed.
    bool open = false;
};

/// The crossfade draws the second scene over the first by the progress p with the blend that
/// takes alpha as colour: the scene target keeps the alpha p p + (1 - p), by which the default pass
/// blends it over the black clear colour.
double CrossfadeAlpha(double p)
{
    return p * p + (1 - p);
}

const TRGBImage& Black()
{
    static const TRGBImage black = [] {
        TRGBImage image;
        image.width = kWidth;
        image.height = kHeight;
        image.pixels.assign(size_t(kWidth) * kHeight * 3, 0);
        return image;
    }();
    return black;
}

/// The elapsed part of an effect's time at the loop's frame (each frame a frame's length on).
double Elapsed(int frame, int duration)
{
    return duration > 0 ? double(frame) * kFrameMs / duration : 1.0;
}

/// The frames of one transition loop over the duration: one a frame's length until its time
/// has passed (the loop looks at the time after each frame).
int LoopFrames(int duration)
{
    return std::max(1, (duration + kFrameMs - 1) / kFrameMs);
}

/// The tunnel's mask's half side at the loop's frame: a square of side s (the window's width and a
/// fifth, shrinking or growing with the elapsed part) holds it.
int TunnelHalf(int frame, int duration, bool shrinking)
{
    const double h = kWidth * 1.2;
    const double part = Elapsed(frame, duration) * h;
    const double s = std::clamp(shrinking ? h - part : part, 0.0, h);
    return int(s) >> 1;
}

double EaseInOutQuad(double x)
{
    return x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x);
}

/// The rules of the frames of a change from a to b by the effect, in their order: before the
/// scenes swap (the fade-out part) and after it; drawnOver is what is drawn over both scenes alike
/// (the interfaces) on black.
void ExpectedFrames(int kind, const TRGBImage& a, const TRGBImage& b, const TRGBImage& drawnOver,
                    std::vector<TFrameRule>& out, std::vector<TFrameRule>& in)
{
    const int delay = kFadeDelayMs, half = kFadeDelayMs / 2;
    const auto fade = [&drawnOver](std::vector<TFrameRule>& rules, const TRGBImage& from, const TRGBImage& to,
                                   int duration, bool opaqueFirst, bool apart = false,
                                   std::function<double(double)> darken = {}) {
        if (opaqueFirst)
            rules.push_back({TFrameRule::eBlend, &from, &to, 0.0});
        for (int j = 0; j < LoopFrames(duration); ++j) {
            rules.push_back({TFrameRule::eBlend, &from, &to, std::min(1.0, Elapsed(j, duration))});
            rules.back().darken = darken;
            rules.back().covered = apart ? &drawnOver : nullptr;
        }
    };
    // The mask is clear within 127 of its 128 texels of half side, its edge a staircase of texels
    // (each 2 half / 256 pixels) filtered.
    const auto tunnel = [](std::vector<TFrameRule>& rules, const TRGBImage& scene, const TRGBImage* other,
                           const TRGBImage* third, int duration, bool shrinking) {
        for (int j = 0; j < LoopFrames(duration); ++j) {
            const int halfSide = TunnelHalf(j, duration, shrinking);
            rules.push_back({TFrameRule::eTunnel, &scene, other, halfSide * 127.0 / 128.0, false, third,
                             kTunnelEdge + 2 * (2.0 * halfSide / 256)});
        }
    };
    switch (kind) {
    case 1:
        fade(in, Black(), b, delay, true);
        break;
    case 2:
        fade(out, a, Black(), delay, false);
        break;
    case 3:
        fade(out, a, Black(), half, false);
        fade(in, Black(), b, half, true);
        break;
    case 4:
        fade(in, a, b, delay, false, true, CrossfadeAlpha);
        break;
    case 11:
        // The scripts' transition shader of the drawing game mixes the two by the progress.
        fade(in, a, b, delay, false, true);
        break;
    case 5:
    case 6:
        for (int j = 0; j < LoopFrames(delay); ++j) {
            in.push_back({TFrameRule::eShift, &a, &b,
                          EaseInOutQuad(std::min(1.0, Elapsed(j, delay))) * kWidth, kind == 5});
            in.back().covered = &drawnOver;
        }
        break;
    case 7:
        tunnel(out, a, nullptr, nullptr, half, true);
        tunnel(in, b, nullptr, nullptr, half, false);
        break;
    case 8:
    case 9:
        // Chosen alone, either tunnel follows the scenes' swap with both scenes drawn apart, and
        // nothing names what the circle shows of them: the composition blends them by the last
        // blending effect's kind over the circle, or draws neither (then the circle shows what is
        // drawn over them). Any of the three would do; what it shows is reported.
        tunnel(in, b, &a, &drawnOver, delay, kind == 8);
        for (TFrameRule& rule : in)
            rule.open = true;
        break;
    default:
        break;
    }
}

/// The frame held against its rule: empty when it keeps it, else what broke it.
std::string JudgeFrame(const TRGBImage& frame, const TFrameRule& rule)
{
    switch (rule.kind) {
    case TFrameRule::eBlend: {
        const TPictureFinding finding = CompareBlend(frame, *rule.first, *rule.second, rule.amount,
                                                     kTolerance, rule.darken, rule.covered);
        return finding ? "not the blend of the two frames: " + finding.Text() : std::string();
    }
    case TFrameRule::eShift: {
        int offset = 0;
        const TPictureFinding finding =
            CompareShift(frame, *rule.first, *rule.second, rule.leftward, kTolerance, &offset, rule.covered);
        if (finding)
            return std::string("not the two scenes moved ") + (rule.leftward ? "left" : "right") + ": " +
                   finding.Text();
        if (std::abs(offset - rule.amount) > kShiftTolerance)
            return "the scenes moved by " + std::to_string(offset) + " px, not " +
                   std::to_string(rule.amount);
        return {};
    }
    case TFrameRule::eTunnel: {
        const int edge = int(std::ceil(rule.edge));
        const TPictureFinding inside = CompareTunnel(frame, *rule.first, kTolerance, edge, rule.amount);
        if (!inside)
            return {};
        for (const TRGBImage* other : {rule.second, rule.third})
            if (other && !CompareTunnel(frame, *other, kTolerance, edge, rule.amount))
                return {};
        return std::string("not the scene") + (rule.second ? "s" : "") + " in a circle of " +
               std::to_string(int(rule.amount)) + " px: " + inside.Text();
    }
    }
    return {};
}

// --- The transform: the frame without it, moved through it ----------------------------------------

/// Whether the pixel at (x, y) of image and its eight neighbours are of one colour (the filtering
/// that samples there then gives that colour), which goes to colour.
bool OneColourAround(const TRGBImage& image, double x, double y, TRGB& colour)
{
    colour = PixelAt(image, int(x), int(y));
    for (int ny = int(y) - 1; ny <= int(y) + 1; ++ny)
        for (int nx = int(x) - 1; nx <= int(x) + 1; ++nx)
            if (!NearColour(PixelAt(image, nx, ny), colour, kTolerance))
                return false;
    return true;
}

/// The frame drawn without the transform, moved through it: each place of the rows above
/// keptBelow shows the pixel of the frame without that the transform brings there; the rows from
/// keptBelow on (what the transform leaves out) keep the frame without. In mask (white) the places
/// nothing is expected at: where the transform brings a place from outside those rows, or from
/// next to an edge of the frame without (the filtering blends the two sides there).
void TransformedFrame(const TRGBImage& without, const TTransform& transform, int keptBelow,
                      TRGBImage& expected, TRGBImage& mask)
{
    expected = without;
    mask = Black();
    const float* m = transform.matrix;
    const double a = m[0], b = m[1], c = m[3], d = m[4], tx = m[6], ty = m[7];
    const double determinant = a * d - b * c;
    for (int y = 0; y < keptBelow && y < without.height; ++y)
        for (int x = 0; x < without.width; ++x) {
            const double px = x + 0.5 - tx, py = y + 0.5 - ty;
            const double sx = (d * px - c * py) / determinant, sy = (-b * px + a * py) / determinant;
            const size_t at = (size_t(y) * size_t(without.width) + size_t(x)) * 3;
            TRGB source{};
            const bool known = sx >= 1 && sx < without.width - 1 && sy >= 1 && sy < keptBelow - 1 &&
                               OneColourAround(without, sx, sy, source);
            if (!known) {
                std::fill_n(mask.pixels.begin() + std::ptrdiff_t(at), 3, uint8_t(255));
                continue;
            }
            for (size_t channel = 0; channel < 3; ++channel)
                expected.pixels[at + channel] = uint8_t(source[channel]);
        }
}

/// The frame with the piece turned, scaled or mirrored by its fields: where the transform brings a
/// place of the plain piece, that place's pixel of the frame with the piece plain; elsewhere the
/// frame without the piece. The renderer turns and scales the piece's quad about its centre
/// (truncated to whole pixels) or the given one, p' = centre + turn(scale(p - centre)). In mask
/// (white) the places nothing is expected at: within a pixel and a half of the piece's edge, in
/// the piece's pixels, and where its source is not one colour all round (the filtering blends
/// neighbours there). A place of the piece that shows the scene (a part its picture leaves out)
/// shows the scene where the transform brings it.
void PieceTransformedFrame(const TRGBImage& hidden, const TRGBImage& plain, const TPieceTransform& transform,
                           TRGBImage& expected, TRGBImage& mask)
{
    expected = hidden;
    mask = Black();
    const double left = kPieceX, top = kPieceY, right = left + kPieceWidth, bottom = top + kPieceHeight;
    const double cx = transform.centreX == -1 ? std::trunc((left + right) * 0.5) : transform.centreX;
    const double cy = transform.centreY == -1 ? std::trunc((top + bottom) * 0.5) : transform.centreY;
    const double angle = transform.degrees * M_PI / 180.0, c = std::cos(angle), s = std::sin(angle);
    constexpr double kEdge = 1.5;
    for (int y = 0; y < hidden.height; ++y)
        for (int x = 0; x < hidden.width; ++x) {
            const double qx = x + 0.5 - cx, qy = y + 0.5 - cy;
            const double sx = cx + (c * qx + s * qy) / transform.scaleX;
            const double sy = cy + (-s * qx + c * qy) / transform.scaleY;
            const double inside = std::min({sx - left, right - sx, sy - top, bottom - sy});
            if (inside < -kEdge)
                continue;
            TRGB source{};
            const bool known = inside > kEdge && OneColourAround(plain, sx, sy, source);
            // Where the piece leaves its picture out, the frame with it plain shows the scene
            // there, and the transformed piece shows the scene at this place.
            if (known && NearColour(source, PixelAt(hidden, int(sx), int(sy)), kTolerance))
                continue;
            const size_t at = (size_t(y) * size_t(hidden.width) + size_t(x)) * 3;
            if (!known) {
                std::fill_n(mask.pixels.begin() + std::ptrdiff_t(at), 3, uint8_t(255));
                continue;
            }
            for (size_t channel = 0; channel < 3; ++channel)
                expected.pixels[at + channel] = uint8_t(source[channel]);
        }
}

/// Whether a place of the piece's square shows the scene without the piece: a square of the key
/// colour's, whole (its middle), where the picture leaves itself out.
bool ShowsTheSceneThrough(const TRGBImage& shown, const TRGBImage& hidden)
{
    for (int y = kPieceY + kSquare / 2; y < kPieceY + kPieceHeight; y += kSquare)
        for (int x = kPieceX + kSquare / 2; x < kPieceX + kPieceWidth; x += kSquare)
            if (NearColour(PixelAt(shown, x, y), PixelAt(hidden, x, y), kTolerance))
                return true;
    return false;
}

// --- The switches: each script switch and field played with and without it ----------------------

/// A text of the flat-coloured font's glyphs drawn by the scripts over the scene, while the scene
/// is painted (where the text matrix acts), and what takes it away.
#define SWITCH_TEXT "graphics.drawFont('Switch 134 HHHH MMMM', 200, 150)"
constexpr const char* kSwitchText = "graphics.addDrawFunc(\"" SWITCH_TEXT "\", 0)";
constexpr const char* kSwitchTextGone = "graphics.removeDrawFunc(\"" SWITCH_TEXT "\")";
#undef SWITCH_TEXT

/// A picture of the scripts (a Sprite of the graphics table: the second scene's picture at a
/// quarter), its fields as a play starts, drawn over the scene (where the scene's matrix acts);
/// and what takes it away.
constexpr const char* kSwitchSprite = R"lua(
switchSprite = switchSprite or graphics.loadFromFile('drawing-west.png')
switchSprite.position = {x = 100, y = 60}
switchSprite.scale = 0.25
switchSprite.rotation = 0
switchSprite.rotationCenter = {x = -1, y = -1}
switchSprite.shaderSet = -1
switchSprite.matrixId = 1
graphics.addDrawFunc("graphics.drawSprite(switchSprite)", 0)
)lua";
constexpr const char* kSwitchSpriteGone = "graphics.removeDrawFunc(\"graphics.drawSprite(switchSprite)\")";

/// A text shader of the scripts: each glyph's quad flat red by its glyph value, green without one.
constexpr const char* kSwitchShaders = R"(
if not switchTextShader then
  switchTextShader = shaderCompile([[
attribute vec2 position;
attribute vec2 uv;
attribute float vertexId;
uniform mat4 mvp_mat;
varying float v_value;
void main() { v_value = clamp(vertexId, 0.0, 1.0) + 0.0 * uv.x; gl_Position = mvp_mat * vec4(position, 0.0, 1.0); }
]], [[
varying float v_value;
void main() { gl_FragColor = vec4(v_value, 1.0 - v_value, 0.0, 1.0); }
]])
end
graphics.font = Fonts['Slot names']
)";

/// What a switch changes at its moment: the frame, named keys of the world, or what the system
/// holds beside the world (the clipboard's text, the window's focus).
enum class ESwitchEffect { eFrame, eWorld, eClipboard, eFocus };
/// What a play does as it starts: nothing, lose the window's focus, or put the pointer on the
/// inventory bar's eye button (kSwitchPointer).
enum class ESwitchDrive { eNone, eFocusLoss, ePointer };
constexpr int kSwitchPointer[2] = {525, 330};
/// What the scripts draw over the scene in a play: nothing, the text (kSwitchText) or the sprite
/// (kSwitchSprite).
enum class ESwitchDrawn { eNothing, eText, eSprite };

/// A writable field or switch of the script tables, played with and without it.
struct TSwitchRow {
    const char* table;
    const char* field;
    /// The Lua that sets it to a value other than its current one, and the one that sets it back.
    const char* set;
    const char* restore;
    /// When its effect shows, as its Part has it.
    const char* moment;
    ESwitchEffect effect;
    /// eWorld: the beginnings of the world's keys, ';' apart, each of which must differ.
    const char* keys;
    /// The Lua that makes the state the switch acts in before each play, and the one that undoes it.
    const char* prepare;
    const char* undo;
    /// Frames on the hand-driven clock from the set to the moment.
    int frames;
    /// What the play does beside its frames as it starts.
    ESwitchDrive drive;
    /// What the scripts draw over the scene in the play.
    ESwitchDrawn drawn;
    /// Where the Part gives it no effect in this state, its words: the cell then holds that
    /// nothing changes.
    const char* none;
};

const TSwitchRow kSwitchRows[] = {
    {"system", "pauseEngineUpdate", "system.pauseEngineUpdate = true", "system.pauseEngineUpdate = false",
     "the next update (timed Lua calls wait)", ESwitchEffect::eWorld, "Game.GameFadeDelay;player.delayed",
     "switchDelay = game.GameFadeDelay setDelay(40, function() game.GameFadeDelay = switchDelay + 1 end)",
     "game.GameFadeDelay = switchDelay", 3, ESwitchDrive::eNone, ESwitchDrawn::eNothing, nullptr},
    {"system", "pauseMainLoops", "system.pauseMainLoops = true", "system.pauseMainLoops = false",
     "the next update (the mainLoop handlers are not called)", ESwitchEffect::eWorld, "Game.GameFadeDelay",
     "switchDelay = game.GameFadeDelay function switchTick() game.GameFadeDelay = switchDelay + 1 end "
     "registerEventHandler('mainLoop', 'switchTick')",
     "unregisterEventHandler('mainLoop', 'switchTick') game.GameFadeDelay = switchDelay", 2,
     ESwitchDrive::eNone, ESwitchDrawn::eNothing, nullptr},
    {"system", "pauseOnFocusLost", "system.pauseOnFocusLost = false", "system.pauseOnFocusLost = true",
     "the next loss of the window's focus (while false it changes nothing)", ESwitchEffect::eFocus, "", "",
     "", 1, ESwitchDrive::eFocusLoss, ESwitchDrawn::eNothing, nullptr},
    {"system", "selectedSavegame", "system.selectedSavegame = 3", "", "never", ESwitchEffect::eWorld, "", "",
     "", 1, ESwitchDrive::eNone, ESwitchDrawn::eNothing,
     "a number value with the key selectedSavegame: accepted without any effect"},
    {"graphics", "matrix1", "graphics.matrix1 = {1, 0, 0, 0, 1, 0, 40, 24, 1}", "graphics.matrix1 = {}",
     "the next paint (the world layer moved)", ESwitchEffect::eFrame, "", "", "", 2, ESwitchDrive::eNone,
     ESwitchDrawn::eNothing, nullptr},
    {"graphics", "matrix2", "graphics.matrix2 = {1, 0, 0, 0, 1, 0, 40, 24, 1}", "graphics.matrix2 = {}",
     "never", ESwitchEffect::eFrame, "", "", "", 2, ESwitchDrive::eNone, ESwitchDrawn::eNothing,
     "matrix2: nothing reads it"},
    {"graphics", "defaultShader", "graphics.defaultShader = switchTextShader", "graphics.defaultShader = 0",
     "the next paint (the scene, its own shader set -1, drawn with it)", ESwitchEffect::eFrame, "",
     kSwitchShaders, "", 2, ESwitchDrive::eNone, ESwitchDrawn::eNothing, nullptr},
    {"graphics", "font", "graphics.font = Fonts['Slot names']", "graphics.font = Fonts['Letters']",
     "the next text drawn", ESwitchEffect::eFrame, "", "graphics.font = Fonts['Letters']", "", 2,
     ESwitchDrive::eNone, ESwitchDrawn::eText, nullptr},
    {"graphics", "textMatrix", "graphics.textMatrix = {1, 0, 0, 0, 1, 0, 40, 24, 1}",
     "graphics.textMatrix = {}", "the next text drawn while the scene is painted", ESwitchEffect::eFrame, "",
     "", "", 2, ESwitchDrive::eNone, ESwitchDrawn::eText, nullptr},
    {"graphics", "fontShader", "graphics.fontShader = switchTextShader", "graphics.fontShader = 0",
     "the next TrueType text drawn", ESwitchEffect::eFrame, "", "", "", 2, ESwitchDrive::eNone,
     ESwitchDrawn::eText, nullptr},
    {"graphics", "fontShaderIndizes", "graphics.fontShaderIndizes = {1}", "graphics.fontShaderIndizes = {}",
     "the next TrueType text drawn with a script font shader", ESwitchEffect::eFrame, "",
     "graphics.fontShader = switchTextShader", "graphics.fontShader = 0", 2, ESwitchDrive::eNone,
     ESwitchDrawn::eText, nullptr},
    {"graphics", "invMatrix1", "graphics.invMatrix1 = {1, 0, 0, 0, 1, 0, -200, 0, 1}",
     "graphics.invMatrix1 = {}", "the next hit test of the pointer (on an interface with a matrix id)",
     ESwitchEffect::eWorld, "Game.GameCurrentObject",
     "game.GameHideCursor = false Interfaces.Inventory.InterfaceMatrixId = 1",
     "game.GameHideCursor = true Interfaces.Inventory.InterfaceMatrixId = 0", 2, ESwitchDrive::ePointer,
     ESwitchDrawn::eNothing, nullptr},
    {"graphics", "clipboard", "graphics.clipboard = 'switch 134'", "graphics.clipboard = switchClipboard",
     "at once (the system clipboard)", ESwitchEffect::eClipboard, "",
     "switchClipboard = graphics.clipboard()", "", 0, ESwitchDrive::eNone, ESwitchDrawn::eNothing, nullptr},
    // The fields of a picture of the scripts, each at the next drawSprite.
    {"switchSprite", "position", "switchSprite.position = {x = 140, y = 80}",
     "switchSprite.position = {x = 100, y = 60}", "the next drawSprite", ESwitchEffect::eFrame, "", "", "", 2,
     ESwitchDrive::eNone, ESwitchDrawn::eSprite, nullptr},
    {"switchSprite", "rotation", "switchSprite.rotation = 30", "switchSprite.rotation = 0",
     "the next drawSprite", ESwitchEffect::eFrame, "", "", "", 2, ESwitchDrive::eNone, ESwitchDrawn::eSprite,
     nullptr},
    {"switchSprite", "rotationCenter", "switchSprite.rotationCenter = {x = 0, y = 0}",
     "switchSprite.rotationCenter = {x = -1, y = -1}", "the next drawSprite of the picture turned",
     ESwitchEffect::eFrame, "", "switchSprite.rotation = 30", "switchSprite.rotation = 0", 2,
     ESwitchDrive::eNone, ESwitchDrawn::eSprite, nullptr},
    {"switchSprite", "scale", "switchSprite.scale = 0.5", "switchSprite.scale = 0.25", "the next drawSprite",
     ESwitchEffect::eFrame, "", "", "", 2, ESwitchDrive::eNone, ESwitchDrawn::eSprite, nullptr},
    {"switchSprite", "scaleX", "switchSprite.scaleX = 0.5", "switchSprite.scaleX = 0.25",
     "the next drawSprite", ESwitchEffect::eFrame, "", "", "", 2, ESwitchDrive::eNone, ESwitchDrawn::eSprite,
     nullptr},
    {"switchSprite", "scaleY", "switchSprite.scaleY = 0.5", "switchSprite.scaleY = 0.25",
     "the next drawSprite", ESwitchEffect::eFrame, "", "", "", 2, ESwitchDrive::eNone, ESwitchDrawn::eSprite,
     nullptr},
    {"switchSprite", "shaderSet", "switchSprite.shaderSet = switchTextShader", "switchSprite.shaderSet = -1",
     "the next drawSprite", ESwitchEffect::eFrame, "", kSwitchShaders, "", 2, ESwitchDrive::eNone,
     ESwitchDrawn::eSprite, nullptr},
    {"switchSprite", "matrixId", "switchSprite.matrixId = 0", "switchSprite.matrixId = 1",
     "the next drawSprite while the scene's matrix is set", ESwitchEffect::eFrame, "",
     "graphics.matrix1 = {1, 0, 0, 0, 1, 0, 40, 24, 1}", "graphics.matrix1 = {}", 2, ESwitchDrive::eNone,
     ESwitchDrawn::eSprite, nullptr},
    {"switchSprite", "path", "switchSprite.path = 'drawing-east.png'",
     "switchSprite.path = 'drawing-west.png'", "never, while it holds its picture", ESwitchEffect::eFrame, "",
     "", "", 2, ESwitchDrive::eNone, ESwitchDrawn::eSprite,
     "path: one that holds a picture keeps it until clear"},
    {"switchSprite", "size", "switchSprite.size = 50", "", "never", ESwitchEffect::eFrame, "", "", "", 2,
     ESwitchDrive::eNone, ESwitchDrawn::eSprite, "size: write ignored"},
    {"switchSprite", "width", "switchSprite.width = 50", "", "never", ESwitchEffect::eFrame, "", "", "", 2,
     ESwitchDrive::eNone, ESwitchDrawn::eSprite, "width, height: write ignored"},
    {"switchSprite", "height", "switchSprite.height = 50", "", "never", ESwitchEffect::eFrame, "", "", "", 2,
     ESwitchDrive::eNone, ESwitchDrawn::eSprite, "width, height: write ignored"},
};

static_assert(std::size(kSwitchRows) > 0, "the switch relation's table is empty");

/// Writable fields the drawing game cannot play, with their Part and why.
constexpr const char* kSwitchesLeftOut[] = {
    "system.moviePauseAllowed (the system script table): acts on the space key while a movie plays; the "
    "drawing game plays no movie",
    "movie userdata loop, blend, color (the graphics table's movies): need a playing movie",
};

// --- Save and load: a drawing state saved, played on, loaded and played again ------------------

/// A drawing state of the first scene the scripts make, and what takes it away; forget changes
/// what of it a savegame keeps (fields of the rows), which the load must bring back. What the
/// scripts set through the graphics table a savegame does not hold: a load leaves it as it is.
struct TSaveRow {
    const char* what;
    const char* make;
    const char* undo;
    const char* forget;
};

#define SAVE_BOX "graphics.drawBox(100, 80, 120, 60, 0x2040FF, 0.75)"
#define SAVE_MATRIX                                                                                          \
    "graphics.matrix1 = {1, 0, 0, 0, 1, 0, 40, 24, 1} Interfaces.Inventory.InterfaceMatrixId = 1 "
#define SAVE_MATRIX_GONE "graphics.matrix1 = {} Interfaces.Inventory.InterfaceMatrixId = 0 "
#define SAVE_SHADER                                                                                          \
    "graphics.shaderUniform(drawingTint, 'tint', {1.0, 0.5, 0.25, 1.0}) "                                    \
    "Scenes.DrawingEast.SceneShaderSet = drawingTint "
#define SAVE_SHADER_GONE "Scenes.DrawingEast.SceneShaderSet = -1 "
#define SAVE_DRAWN "graphics.addDrawFunc('" SAVE_BOX "', 0) "
#define SAVE_DRAWN_GONE "graphics.removeDrawFunc('" SAVE_BOX "') "
#define SAVE_MATRIX_FORGOTTEN "Interfaces.Inventory.InterfaceMatrixId = 0 "
const TSaveRow kSaveRows[] = {
    // The world layer moved, and the inventory bar with it.
    {"matrix1", SAVE_MATRIX, SAVE_MATRIX_GONE, SAVE_MATRIX_FORGOTTEN},
    // The scene drawn through the tint shader with its uniform set.
    {"sceneShader", SAVE_SHADER, SAVE_SHADER_GONE, SAVE_SHADER_GONE},
    // The scene, its own shader set -1, drawn through the default shader.
    {"defaultShader",
     "graphics.shaderUniform(drawingTint, 'tint', {0.25, 0.5, 1.0, 1.0}) graphics.defaultShader = "
     "drawingTint",
     "graphics.defaultShader = 0", ""},
    // A box the scripts draw over the scene.
    {"drawFunction", SAVE_DRAWN, SAVE_DRAWN_GONE, ""},
    {"all", SAVE_MATRIX SAVE_SHADER SAVE_DRAWN, SAVE_MATRIX_GONE SAVE_SHADER_GONE SAVE_DRAWN_GONE,
     SAVE_MATRIX_FORGOTTEN SAVE_SHADER_GONE},
};
#undef SAVE_MATRIX_FORGOTTEN
#undef SAVE_BOX
#undef SAVE_MATRIX
#undef SAVE_MATRIX_GONE
#undef SAVE_SHADER
#undef SAVE_SHADER_GONE
#undef SAVE_DRAWN
#undef SAVE_DRAWN_GONE

/// Frames each play of a save cell reads after the save or the load.
constexpr int kSaveFrames = 5;
/// The frame of the scene change at whose end a save is asked for.
constexpr size_t kSaveChangeFrame = 3;

/// What two plays that follow each other may hold apart: the running animations have run on
/// between them.
const std::vector<TSnapshotExclusion>& Onward()
{
    static const std::vector<TSnapshotExclusion> onward = {
        {".elapsed", "the animations run on from one play to the next"}};
    return onward;
}

// --- The child ---------------------------------------------------------------------------------

class TRelationChild
{
  public:
    explicit TRelationChild(const std::string& output) : m_output(output), m_play(kWidth, kHeight)
    {
        m_log.open(output + "/cells.txt");
    }
    void Note(const std::string& line) { m_log << line << std::endl; }

    int Start(const std::string& game)
    {
        const char* sound = std::getenv(kSoundVariable);
        m_digests = sound != nullptr;
        std::vector<std::string> words = {"qjplayer", "-w", "-nv", game};
        if (sound && std::string(sound) == "off")
            words.insert(words.begin() + 1, "-ns");
        // The update counts a script's timed calls and tweens in SDL ticks, real time: on the
        // hand-driven clock instead, the timed starter's change comes after the same frames however
        // fast the machine makes them, and every cell after it keeps the same time.
        SetUpdateTickSource([] { return static_cast<uint32_t>(StopWatchNow()); });
        if (const int failed = StartPlayerInChild(words))
            return failed;
        m_play.Run(50);
        for (const std::string& line : BuildDrawingGame(std::filesystem::path(game).parent_path().string()))
            Note("FAIL fixture without " + line);
        // The game started anew from the grown one: its start action's line then has no speech,
        // which a device would play in real time, and every sound setup starts the cells from one
        // world on the hand-driven clock.
        if (!GetGameControl()->GetGame()->SaveFile(FromUTF8(kBaseGame), nullptr) ||
            !GetGameControl()->ReplaceGame(FromUTF8(kBaseGame), true))
            return 13;
        if (!StartDrawingGame())
            Note("FAIL fixture without its set-up");
        // The cells start once the start action has ended.
        for (int frame = 0; frame < 500 && ActionsRun(); ++frame)
            m_play.Run(1, kFrameMs);
        if (ActionsRun())
            Note("FAIL fixture without the start action's end");
        return 0;
    }

    /// The scene change cells: every effect, started by each starter.
    static std::vector<std::string> SceneCells()
    {
        std::vector<std::string> cells;
        for (const TEffect& effect : kEffects)
            for (EStarter starter : kStarters)
                cells.push_back(SceneCellName(effect, starter));
        return cells;
    }
    static std::string SceneCellName(const TEffect& effect, EStarter starter)
    {
        return std::string("scene_") + effect.name + "_" + StarterName(starter);
    }

    /// The change from the first scene to the second with the effect, started by the starter: each
    /// frame it draws is made of the two scenes drawn alone as the effect's rule says, the effect
    /// draws as many frames as its time takes, and the change ends on the second scene drawn alone.
    void SceneCell(const TEffect& effect, EStarter starter)
    {
        const std::string cell = SceneCellName(effect, starter);
        Cell(cell);
        const TRGBImage west = Alone(kWest);
        const TRGBImage east = Alone(kEast);
        std::vector<TChangeFrame> frames;
        {
            TTransitionFrames reader([this] { return m_play.ReadWindow(); },
                                     [this](int milliseconds) { m_play.Advance(milliseconds); });
            if (!StartSceneChange(starter, effect.kind)) {
                Note("FAIL " + cell + " no action starts the change");
                return;
            }
            for (int frame = 0; frame < 20 && CurrentScene() != kWest; ++frame)
                m_play.Run(1, kFrameMs);
            frames = reader.Frames();
        }
        for (size_t i = 0; i < frames.size(); ++i)
            Digest(cell, "frame " + std::to_string(i), frames[i].image);
        if (CurrentScene() != kWest) {
            Note("FAIL " + cell + " the change never showed " + kWest + ", the scene is " + CurrentScene());
            return;
        }
        std::vector<TFrameRule> out, in;
        const TRGBImage drawnOver = DrawnOverBoth(east, west);
        ExpectedFrames(effect.kind, east, west, drawnOver, out, in);
        std::vector<const TChangeFrame*> before, after;
        for (const TChangeFrame& frame : frames)
            (frame.scene == kWest ? after : before).push_back(&frame);
        bool failed = false;
        const auto judge = [&](const char* part, const std::vector<const TChangeFrame*>& got,
                               const std::vector<TFrameRule>& want, size_t first) {
            if (got.size() != want.size()) {
                Note("FAIL " + cell + " " + part + ": " + std::to_string(got.size()) + " frames, not " +
                     std::to_string(want.size()));
                failed = true;
            }
            for (size_t i = 0; i < got.size() && i < want.size(); ++i)
                if (const std::string broken = JudgeFrame(got[i]->image, want[i]); !broken.empty()) {
                    Note(std::string(want[i].open ? "OPEN " : "FAIL ") + cell + " frame " +
                         std::to_string(first + i) + " (" + part + ", " + got[i]->scene + "): " + broken);
                    failed = true;
                }
        };
        judge("before the swap", before, out, 0);
        judge("after the swap", after, in, before.size());
        const TRGBImage settled = m_play.Settle();
        Digest(cell, "after", settled, true);
        if (const TPictureFinding end = CompareEqual(settled, west, kTolerance)) {
            Note("FAIL " + cell + " the frame after the change is not " + kWest +
                 " drawn alone: " + end.Text());
            failed = true;
        }
        if (failed)
            KeepFrames(cell, east, west, frames, settled);
    }

    static std::string PieceCellName(const TPiece& piece, const TPieceTransform& transform)
    {
        return std::string("transform_piece_") + piece.cellPart + transform.name;
    }

    /// The first scene with the piece turned, scaled or mirrored by its own fields (set by a
    /// script) equals it with the piece plain, each place of the piece moved through the transform
    /// over the scene without the pieces; the fields set back, the frame is the one with the piece
    /// plain again.
    void PieceCell(const TPiece& piece, const TPieceTransform& transform)
    {
        const std::string cell = PieceCellName(piece, transform);
        Cell(cell);
        Alone(kEast);
        const auto lua = [&](const TPiece& which, const std::string& code, const char* what) {
            if (!RunLuaScript((PieceRow(which) + code).c_str(), cell.c_str()))
                Note("FAIL " + cell + " its " + what + " Lua did not run: " + code);
            m_play.Run(2, kFrameMs);
            return m_play.Settle();
        };
        TRGBImage hidden;
        for (const TPiece& other : kPieces)
            hidden = lua(other, kPieceHidden, "hiding");
        const TRGBImage plain = lua(piece, kPieceShown, "showing");
        const TRGBImage with = lua(piece, transform.lua, "transforming");
        const TRGBImage back = lua(piece, kPieceUntransformed, "undoing");
        Digest(cell, "with", with);
        Digest(cell, "without", back, true);
        bool failed = false;
        if (!CompareEqual(plain, hidden, kTolerance)) {
            Note("FAIL " + cell + " the piece shown, the frame is the one without it");
            failed = true;
        }
        if (piece.kind == EPieceKind::eKeyed && !ShowsTheSceneThrough(plain, hidden)) {
            Note("FAIL " + cell + " the keyed piece shows no place of the scene through its key colour");
            failed = true;
        }
        TRGBImage expected, mask;
        PieceTransformedFrame(hidden, plain, transform, expected, mask);
        if (const TPictureFinding moved = CompareEqual(with, expected, kTolerance, &mask)) {
            Note("FAIL " + cell +
                 " the frame with the piece transformed is not the plain piece moved through it over the "
                 "scene: " +
                 moved.Text());
            failed = true;
        }
        if (const TPictureFinding undone = CompareEqual(back, plain, kTolerance)) {
            Note("FAIL " + cell + " the fields set back, the frame is not the one with the piece plain: " +
                 undone.Text());
            failed = true;
        }
        lua(piece, kPieceHidden, "hiding");
        if (failed)
            KeepFrames(cell, hidden, expected, {{with, kEast}, {plain, kEast}}, back);
    }

    static std::string TransformCellName(const TTransform& transform, int matrixId)
    {
        return std::string("transform_") + transform.name + "_interface" + std::to_string(matrixId);
    }

    /// The first scene drawn with a script transform of the world layer equals it drawn without,
    /// moved through the transform; the inventory bar below the scene's view is moved with it when
    /// its interface has a matrix id, and drawn the same when it has none. The transform taken
    /// away, the frame is the one without again.
    void TransformCell(const TTransform& transform, int matrixId)
    {
        const std::string cell = TransformCellName(transform, matrixId);
        Cell(cell);
        sweepreach::RowNamed(eInterfaces, "Inventory")
            .SetInt(XmlId::InterfaceMatrixId, matrixId, eWriteSilent);
        const TRGBImage without = Alone(kEast);
        const TPaintControl* view = GetGameControl()->GetSceneControl().GetCurrentScene();
        const int worldHeight = matrixId == 0 && view ? view->GetViewSize().y : kHeight;
        if (!StartTransform(&transform)) {
            Note("FAIL " + cell + " no action sets the transform");
            return;
        }
        m_play.Run(2, kFrameMs);
        const TRGBImage with = m_play.Settle();
        StartTransform(nullptr);
        m_play.Run(2, kFrameMs);
        const TRGBImage back = m_play.Settle();
        Digest(cell, "with", with);
        Digest(cell, "without", back, true);
        TRGBImage expected, mask;
        TransformedFrame(without, transform, worldHeight, expected, mask);
        bool failed = false;
        if (const TPictureFinding moved = CompareEqual(with, expected, kTolerance, &mask)) {
            Note("FAIL " + cell +
                 " the frame with the transform is not the frame without it moved through it: " +
                 moved.Text());
            failed = true;
        }
        if (const TPictureFinding undone = CompareEqual(back, without, kTolerance)) {
            Note("FAIL " + cell +
                 " the transform taken away, the frame is not the one without it: " + undone.Text());
            failed = true;
        }
        if (failed)
            KeepFrames(cell, without, expected, {{with, kEast}}, back);
    }

    /// The cells the device relation plays in each child: a change by every kind of effect's
    /// drawing (two fades, the blend, a shift, the tunnels) and transforms with and without the
    /// interface's matrix id.
    static bool DeviceCell(const std::string& cell)
    {
        for (const char* name :
             {"scene_eFadeInAndOut_part", "scene_eFadeToNew_script", "scene_eShiftLeft_timed",
              "scene_eTunnelEffect_part", "transform_mirror_interface0", "transform_scale_interface1"})
            if (cell == name)
                return true;
        return false;
    }

    /// The switch cells, one a row, after the table's own checks; the rows left out are listed.
    void SwitchCells(const std::function<bool(const std::string&)>& mine)
    {
        Cell("switch_table");
        for (const TSwitchRow& row : kSwitchRows) {
            const std::string name = std::string(row.table) + "." + row.field;
            if (std::string(row.table) != "system" && std::string(row.table) != "graphics" &&
                std::string(row.table) != "switchSprite")
                Note("FAIL switch_table " + name + ": no script table of that name");
            else if (std::string(row.set).find(name + " = ") == std::string::npos)
                Note("FAIL switch_table " + name + ": its Lua sets another field (" + row.set + ")");
        }
        for (const char* left : kSwitchesLeftOut)
            Note(std::string("left out ") + left);
        Alone(kEast);
        for (const TSwitchRow& row : kSwitchRows)
            if (mine(SwitchCellName(row)))
                SwitchCell(row);
    }
    static std::string SwitchCellName(const TSwitchRow& row)
    {
        return std::string("switch_") + row.table + "." + row.field;
    }

    /// The save cells, one a drawing state, and the save asked for in a scene change.
    void SaveCells(const std::function<bool(const std::string&)>& mine)
    {
        for (const TSaveRow& row : kSaveRows)
            if (mine(std::string("save_") + row.what))
                SaveCell(row);
        if (mine("save_sceneChange"))
            SaveInChangeCell();
    }

    /// The first scene in the row's drawing state, saved by the game's saving part and played
    /// on; then the second scene shown and what the savegame keeps of the state changed, and the
    /// savegame loaded by the game's loading part: the frames after the load are those after the
    /// save, and so is the world after them.
    void SaveCell(const TSaveRow& row)
    {
        const std::string cell = std::string("save_") + row.what;
        Cell(cell);
        const TRGBImage plain = Alone(kEast);
        if (!RunCellLua(cell, row.make, "making the state"))
            return;
        m_play.Run(2, kFrameMs);
        const TRGBImage made = m_play.Settle();
        if (!CompareEqual(made, plain, kTolerance))
            Note("FAIL " + cell + " the state does not show: the frame is the scene drawn plain");
        const TSavePlay saved = PlayAfter(cell, true);
        Alone(kWest);
        if (*row.forget)
            RunCellLua(cell, row.forget, "changing the saved state");
        const TSavePlay loaded = PlayAfter(cell, false);
        RunCellLua(cell, row.undo, "undoing the state");
        bool failed = false;
        for (size_t i = 0; i < saved.frames.size() && i < loaded.frames.size(); ++i)
            if (const TPictureFinding differs = CompareEqual(loaded.frames[i], saved.frames[i], kTolerance)) {
                Note("FAIL " + cell + " frame " + std::to_string(i) +
                     " after the load is not the one after the save: " + differs.Text());
                failed = true;
            }
        for (const std::string& line : DiffSnapshots(saved.world, loaded.world, SaveCellExclusions()))
            Note("FAIL " + cell + " the world " + std::to_string(kSaveFrames) +
                 " frames after the load is not the one after the save: " + line);
        if (failed)
            KeepFrames(cell, saved.frames.front(), loaded.frames.front(), {}, made);
    }

    /// A save asked for by the game's saving part in a scene change is refused: nothing is saved,
    /// and the change draws the frames and ends on the world of the change without it.
    void SaveInChangeCell()
    {
        const std::string cell = "save_sceneChange";
        Cell(cell);
        GetGameControl()->DeleteSavegame(kSavegame);
        const TSavePlay without = ChangePlay(cell, false);
        const TSavePlay with = ChangePlay(cell, true);
        if (with.frames.size() != without.frames.size())
            Note("FAIL " + cell + " the change asked to save draws " + std::to_string(with.frames.size()) +
                 " frames, not " + std::to_string(without.frames.size()));
        for (size_t i = 0; i < with.frames.size() && i < without.frames.size(); ++i)
            if (const TPictureFinding differs = CompareEqual(with.frames[i], without.frames[i], kTolerance))
                Note("FAIL " + cell + " frame " + std::to_string(i) +
                     " of the change asked to save is not the one without: " + differs.Text());
        for (const std::string& line : DiffSnapshots(without.world, with.world, Onward()))
            Note("FAIL " + cell +
                 " the world after the change asked to save is not the one without: " + line);
        // A load's change into the saved scene runs on the clock.
        TTransitionFrames load([this] { return m_play.ReadWindow(); },
                               [this](int milliseconds) { m_play.Advance(milliseconds); });
        if (GetGameControl()->LoadSavegame(kSavegame))
            Note("FAIL " + cell + " the saving part wrote a savegame in the change");
    }

  private:
    /// What a save cell's play read: its frames and the world after them.
    struct TSavePlay {
        std::vector<TRGBImage> frames;
        TWorldSnapshot world;
    };

    bool RunCellLua(const std::string& cell, const char* code, const char* what)
    {
        if (RunLuaScript(code, what))
            return true;
        Note("FAIL " + cell + " its Lua " + what + " did not run: " + code);
        return false;
    }

    /// The frame the game's saving (or loading) part runs in, then kSaveFrames frames read
    /// once the window has settled, and the world after them. A load changes into the saved
    /// scene with the game's effect, whose frames run on the clock and are not read.
    TSavePlay PlayAfter(const std::string& cell, bool save)
    {
        TSavePlay play;
        {
            TTransitionFrames change([this] { return m_play.ReadWindow(); },
                                     [this](int milliseconds) { m_play.Advance(milliseconds); });
            if (!StartSavegameAction(save))
                Note("FAIL " + cell + " no action " + (save ? "saves" : "loads") + " the game");
            m_play.Run(1, kFrameMs);
        }
        play.frames.push_back(m_play.Settle());
        for (int i = 1; i < kSaveFrames; ++i) {
            m_play.Run(1, kFrameMs);
            play.frames.push_back(m_play.ReadWindow());
        }
        play.world = TakeWorldSnapshot();
        return play;
    }

    /// The crossfade's change from the first scene to the second, with the saving part started
    /// at its kSaveChangeFrame-th frame when asked, and the second scene's frame after it.
    TSavePlay ChangePlay(const std::string& cell, bool save)
    {
        Alone(kEast);
        TSavePlay play;
        {
            TTransitionFrames change(
                [this, &play, &cell, save] {
                    play.frames.push_back(m_play.ReadWindow());
                    if (save && play.frames.size() == kSaveChangeFrame && !StartSavegameAction(true))
                        Note("FAIL " + cell + " no action saves the game");
                    return play.frames.back();
                },
                [this](int milliseconds) { m_play.Advance(milliseconds); });
            if (!StartSceneChange(EStarter::ePart, 4)) {
                Note("FAIL " + cell + " no action starts the change");
                return play;
            }
            for (int frame = 0; frame < 20 && CurrentScene() != kWest; ++frame)
                m_play.Run(1, kFrameMs);
        }
        if (save && play.frames.size() < kSaveChangeFrame)
            Note("FAIL " + cell + " the change drew " + std::to_string(play.frames.size()) + " frames");
        m_play.Run(1, kFrameMs);
        play.frames.push_back(m_play.Settle());
        play.world = TakeWorldSnapshot();
        return play;
    }

    /// What the save cells' worlds may hold apart: the rows of the Lua globals, which a save
    /// empties once written and a load reads in from the savegame.
    static const std::vector<TSnapshotExclusion>& SaveCellExclusions()
    {
        static const std::vector<TSnapshotExclusion> exclusions = {
            {"eScriptVariables/", "the Lua globals' rows: a save empties them, a load reads them in"}};
        return exclusions;
    }

    /// What a play of a switch's row ends on: the frame (read only where the row's effect is on
    /// it), the world and what the system holds beside it.
    struct TSwitchSeen {
        TRGBImage frame;
        TWorldSnapshot world;
        std::string reading;
    };

    void RunSwitchLua(const TSwitchRow& row, const char* code, const char* what)
    {
        if (code && *code && !RunLuaScript(code, what))
            Note(std::string("FAIL ") + SwitchCellName(row) + " its " + what + " Lua did not run: " + code);
    }

    static void PushFocus(bool gained)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        event.window.windowID = SDL_GetWindowID(GetMainState().m_pWindow);
        SDL_PushEvent(&event);
    }

    /// The pointer off the bar, where the scene has nothing under it.
    void SwitchPointerAway()
    {
        TWindowPlay::PushPointerMoveInGame(kWidth / 2, kSquare);
        m_play.Run(1, kFrameMs);
    }

    /// One play of the row from the state its preparation makes: set is run after the
    /// preparation, restore after the moment (then what the switch held back has the row's frames
    /// to end), and the preparation undone.
    TSwitchSeen SwitchPlay(const TSwitchRow& row, const char* set, const char* restore)
    {
        if (row.drawn == ESwitchDrawn::eText) {
            RunSwitchLua(row, kSwitchShaders, "text font");
            RunSwitchLua(row, kSwitchText, "text");
        } else if (row.drawn == ESwitchDrawn::eSprite) {
            RunSwitchLua(row, kSwitchSprite, "sprite");
        }
        RunSwitchLua(row, row.prepare, "preparing");
        RunSwitchLua(row, set, "setting");
        if (row.drive == ESwitchDrive::eFocusLoss) {
            PushFocus(true);
            m_play.Run(1, kFrameMs);
            PushFocus(false);
        } else if (row.drive == ESwitchDrive::ePointer) {
            SwitchPointerAway();
            TWindowPlay::PushPointerMoveInGame(kSwitchPointer[0], kSwitchPointer[1]);
        }
        m_play.Run(row.frames, kFrameMs);
        TSwitchSeen seen;
        switch (row.effect) {
        case ESwitchEffect::eFrame:
            seen.frame = m_play.Settle();
            break;
        case ESwitchEffect::eWorld:
            seen.world = TakeWorldSnapshot();
            break;
        case ESwitchEffect::eClipboard:
            if (char* text = SDL_GetClipboardText()) {
                seen.reading = text;
                SDL_free(text);
            }
            break;
        case ESwitchEffect::eFocus:
            seen.reading = GetMainState().m_bWindowFocused ? "focused" : "unfocused";
            break;
        }
        if (restore) {
            RunSwitchLua(row, restore, "restoring");
            m_play.Run(row.frames, kFrameMs);
        }
        if (row.drive == ESwitchDrive::eFocusLoss) {
            PushFocus(true);
            m_play.Run(1, kFrameMs);
        } else if (row.drive == ESwitchDrive::ePointer) {
            SwitchPointerAway();
        }
        RunSwitchLua(row, row.undo, "undoing");
        if (row.drawn != ESwitchDrawn::eNothing)
            RunSwitchLua(row, row.drawn == ESwitchDrawn::eText ? kSwitchTextGone : kSwitchSpriteGone,
                         "drawing's end");
        return seen;
    }

    /// How the second play differs from the first where the row looks: empty when alike.
    static std::string SwitchDifference(const TSwitchRow& row, const TSwitchSeen& first,
                                        const TSwitchSeen& second)
    {
        switch (row.effect) {
        case ESwitchEffect::eFrame: {
            const TPictureFinding finding = CompareEqual(second.frame, first.frame, kTolerance);
            return finding ? "the frame: " + finding.Text() : std::string();
        }
        case ESwitchEffect::eWorld: {
            std::string lines;
            for (const std::string& line : DiffSnapshots(first.world, second.world, Onward()))
                lines += (lines.empty() ? "the world: " : "; ") + line;
            return lines;
        }
        case ESwitchEffect::eClipboard:
        case ESwitchEffect::eFocus:
            return first.reading == second.reading
                       ? std::string()
                       : "the reading: '" + first.reading + "' -> '" + second.reading + "'";
        }
        return {};
    }

    /// The row played without its switch, with it and without it again, from one state: with
    /// it the play differs at the row's moment where the row says (or nowhere, where its Part
    /// gives it no effect), and set back the play is the one without again.
    void SwitchCell(const TSwitchRow& row)
    {
        const std::string cell = SwitchCellName(row);
        Cell(cell);
        const std::string at = " after " + std::to_string(row.frames) + " frames (" + row.moment + ")";
        const TSwitchSeen without = SwitchPlay(row, nullptr, nullptr);
        const TSwitchSeen with = SwitchPlay(row, row.set, row.restore);
        const TSwitchSeen back = SwitchPlay(row, nullptr, nullptr);
        const std::string changed = SwitchDifference(row, without, with);
        bool failed = false;
        if (row.none) {
            if (!changed.empty()) {
                Note("FAIL " + cell + " changes" + at + " where its effect is none (" + row.none +
                     "): " + changed);
                failed = true;
            }
        } else if (changed.empty()) {
            Note("FAIL " + cell + " changes nothing" + at + ": " +
                 (row.effect == ESwitchEffect::eFrame ? "the frames with and without it are alike"
                  : row.effect == ESwitchEffect::eWorld
                      ? "the worlds with and without it are alike"
                      : "the reading is '" + with.reading + "' with and without it"));
            failed = true;
        } else if (row.effect == ESwitchEffect::eWorld) {
            std::istringstream keys(row.keys);
            for (std::string key; std::getline(keys, key, ';');)
                if (changed.find(key) == std::string::npos) {
                    Note("FAIL " + cell + " leaves " + key + " as it was" + at + "; " + changed);
                    failed = true;
                }
        }
        if (const std::string undone = SwitchDifference(row, without, back); !undone.empty()) {
            Note("FAIL " + cell + " set back, the play" + at + " is not the one without it: " + undone);
            failed = true;
        }
        if (failed && row.effect == ESwitchEffect::eFrame)
            KeepFrames(cell, without.frame, with.frame, {}, back.frame);
    }

    static bool ActionsRun()
    {
        for (const auto& action : GetRunningActionList())
            if (!action->IsFinished())
                return true;
        return false;
    }

    /// In a device relation's child: a line with the frame's digest, and with world the world's
    /// fields (taken once the frame has settled).
    void Digest(const std::string& cell, const std::string& what, const TRGBImage& image, bool world = false)
    {
        if (!m_digests)
            return;
        uint64_t hash = 1469598103934665603ull;
        for (uint8_t byte : image.pixels)
            hash = (hash ^ byte) * 1099511628211ull;
        Note("drawn " + cell + " " + what + " " + std::to_string(hash));
        if (const char* folder = std::getenv(kFramesVariable))
            WritePngRGB(std::string(folder) + "/" + std::getenv(kSoundVariable) + "_" + cell + "_" + what +
                            ".png",
                        image);
        if (world)
            for (const auto& [key, value] : TakeWorldSnapshot().fields)
                Note("world " + cell + " " + what + " " + key + " = " + value);
    }

    /// What two frames show alike, on black elsewhere.
    static TRGBImage DrawnOverBoth(const TRGBImage& a, const TRGBImage& b)
    {
        TRGBImage alike = a;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (!NearColour(PixelAt(a, x, y), PixelAt(b, x, y), kTolerance))
                    std::fill_n(alike.pixels.begin() +
                                    std::ptrdiff_t((size_t(y) * size_t(a.width) + size_t(x)) * 3),
                                3, uint8_t(0));
        return alike;
    }

    static std::string CurrentScene()
    {
        const TUTF8String name = GetGameControl()->GetCurrentSceneRow().GetName();
        return name.GetData() ? name.GetData() : "";
    }

    /// The scene shown without a transition, drawn once the window has settled.
    TRGBImage Alone(const char* scene)
    {
        GetGameControl()->GetSceneControl().ChangeScene(sweepreach::RowNamed(eScenes, scene), false, false);
        m_play.Run(2, kFrameMs);
        return m_play.Settle();
    }

    void KeepFrames(const std::string& cell, const TRGBImage& east, const TRGBImage& west,
                    const std::vector<TChangeFrame>& frames, const TRGBImage& settled)
    {
        const char* folder = std::getenv(kFramesVariable);
        if (!folder)
            return;
        const std::string prefix = std::string(folder) + "/" + cell;
        WritePngRGB(prefix + "_east.png", east);
        WritePngRGB(prefix + "_west.png", west);
        WritePngRGB(prefix + "_settled.png", settled);
        for (size_t i = 0; i < frames.size(); ++i)
            WritePngRGB(prefix + "_frame" + std::to_string(i) + ".png", frames[i].image);
    }

    void Cell(const std::string& name)
    {
        alarm(kCellSeconds);
        Note("cell " + name);
    }

    std::string m_output;
    bool m_digests = false;
    TWindowPlay m_play;
    std::ofstream m_log;
};

/// The shard's cells: every count-th from index.
bool InShard(size_t cell, int index, int count)
{
    return cell % size_t(count) == size_t(index);
}

int RelationsInChild(const std::string& output, const std::string& shard, const std::string& game)
{
    std::istringstream parts(shard);
    std::string relation, index, count;
    std::getline(parts, relation, ':');
    std::getline(parts, index, ':');
    std::getline(parts, count, ':');
    const char* only = std::getenv(kCellsVariable);
    const std::string list = "," + std::string(only ? only : "") + ",";
    const auto kept = [&](const std::string& cell) {
        return !only || list.find("," + cell + ",") != std::string::npos;
    };
    TRelationChild child(output);
    if (const int failed = child.Start(game))
        return failed;
    size_t sequence = 0;
    const bool device = relation == "device";
    const auto mine = [&](const std::string& cell) {
        return (device ? TRelationChild::DeviceCell(cell)
                       : InShard(sequence++, std::stoi(index), std::stoi(count))) &&
               kept(cell);
    };
    if (relation == "transform" || device)
        for (const TTransform& transform : kTransforms)
            for (int matrixId : {0, 1})
                if (mine(TRelationChild::TransformCellName(transform, matrixId)))
                    child.TransformCell(transform, matrixId);
    if (relation == "transform")
        for (const TPiece& piece : kPieces)
            for (const TPieceTransform& transform : kPieceTransforms)
                if (mine(TRelationChild::PieceCellName(piece, transform)))
                    child.PieceCell(piece, transform);
    if (relation == "scene" || device)
        for (const TEffect& effect : kEffects)
            for (EStarter starter : kStarters)
                if (mine(TRelationChild::SceneCellName(effect, starter)))
                    child.SceneCell(effect, starter);
    if (relation == "switch")
        child.SwitchCells(mine);
    if (relation == "save")
        child.SaveCells(mine);
    alarm(0);
    child.Note("done");
    return 0;
}

// --- The parent --------------------------------------------------------------------------------

/// A child a shard, each of about two minutes under the sanitizers (the switches' of seconds).
constexpr TChildShard kShards[] = {{"scene", 0, 2},  {"scene", 1, 2},  {"transform", 0, 1},
                                   {"device", 0, 1}, {"switch", 0, 1}, {"save", 0, 1}};

/// The sound setups the device relation plays its cells in, each a child: the first (OpenAL's null
/// device, as every test run has it) is the one the others are held against.
struct TSoundSetup {
    const char* name;
    std::vector<std::string> variables;
};
const std::vector<TSoundSetup>& SoundSetups()
{
    static const std::vector<TSoundSetup> setups = {
        {"the null device", {"QJ_RELATION_SOUND=null"}},
        // OpenAL finds no output of that name: the player runs without a device.
        {"no device", {"QJ_RELATION_SOUND=none", "ALSOFT_DRIVERS=none-such"}},
        {"sound switched off", {"QJ_RELATION_SOUND=off"}},
    };
    return setups;
}

/// The lines of a device child's findings that name what it drew and the world.
std::vector<std::string> DrawnAndWorld(const std::string& findings)
{
    std::vector<std::string> kept;
    std::istringstream lines(findings);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("drawn ", 0) == 0 || line.rfind("world ", 0) == 0)
            kept.push_back(line);
    return kept;
}

class GLRelation : public ::testing::TestWithParam<TChildShard>
{
};

} // namespace

/// Present only in a build with clang's source-based coverage.
extern "C" int __llvm_profile_write_file(void) __attribute__((weak));

// The child half: runs only when the parent test started this program with the output folder.
TEST(GLRelationChild, PlaysTheCells)
{
    const char* output = std::getenv(kOutputVariable);
    const char* shard = std::getenv(kShardVariable);
    if (!output || !shard)
        GTEST_SKIP() << "run by GLRelation in a child process";
    const int code = RelationsInChild(output, shard, std::string(output) + "/game/sample.xml");
    std::fflush(nullptr);
    if (__llvm_profile_write_file)
        __llvm_profile_write_file();
    // Without the shutdown: the process ends here, its registries with it.
    _exit(code);
}

TEST_P(GLRelation, HoldsOverTheDrawingGame)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    const TChildShard shard = GetParam();
    TTempDir dir;
    ASSERT_TRUE(sweepreach::LayOutSampleGame(dir / "game"));
    // The sweeps' shards run the software renderer without texturing and blending, which the
    // relations look at.
    std::vector<std::string> variables = {
        "LP_PERF=", std::string(kOutputVariable) + "=" + dir.Path().string(),
        std::string(kShardVariable) + "=" + shard.table + ":" + std::to_string(shard.index) + ":" +
            std::to_string(shard.count)};
    for (const char* variable : {kCellsVariable, kFramesVariable})
        if (const char* value = std::getenv(variable))
            variables.push_back(std::string(variable) + "=" + value);
    if (std::string(shard.table) == "device") {
        // Each setup a child of its own; each must draw and hold what the first one did.
        std::vector<std::string> expected;
        for (const TSoundSetup& setup : SoundSetups()) {
            std::vector<std::string> with = variables;
            with.insert(with.end(), setup.variables.begin(), setup.variables.end());
            const TChildSweepRun run = RunChildSweep(dir, with, "GLRelationChild.*");
            ASSERT_EQ(run.exitCode, 0) << setup.name << " in " << run.cell << "\n" << run.tail;
            EXPECT_NE(run.cells.find("done\n"), std::string::npos) << setup.name << "\n" << run.cells;
            std::vector<std::string> got = DrawnAndWorld(run.cells);
            std::sort(got.begin(), got.end());
            if (expected.empty()) {
                expected = got;
                ASSERT_FALSE(expected.empty()) << "the device relation's child wrote nothing it drew";
                continue;
            }
            std::vector<std::string> missing, extra;
            std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(),
                                std::back_inserter(missing));
            std::set_difference(got.begin(), got.end(), expected.begin(), expected.end(),
                                std::back_inserter(extra));
            for (size_t i = 0; i < missing.size() && i < 20; ++i)
                ADD_FAILURE() << "FAIL device " << setup.name << ": " << SoundSetups().front().name << " has "
                              << missing[i];
            for (size_t i = 0; i < extra.size() && i < 20; ++i)
                ADD_FAILURE() << "FAIL device " << setup.name << " has " << extra[i];
        }
        return;
    }
    const TChildSweepRun run = RunChildSweep(dir, variables, "GLRelationChild.*");
    const std::string& findings = run.cells;
    if (const char* frames = std::getenv(kFramesVariable))
        std::ofstream(std::filesystem::path(frames) / (ShardName(shard) + ".log")) << findings << run.output;
    ASSERT_EQ(run.exitCode, 0) << "in " << run.cell << "\n" << run.tail;
    EXPECT_NE(findings.find("done\n"), std::string::npos) << findings;
    std::istringstream lines(findings);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("FAIL", 0), std::string::npos) << line;
        if (line.rfind("left out ", 0) == 0)
            std::cout << line << std::endl;
    }
}

INSTANTIATE_TEST_SUITE_P(GL, GLRelation, ::testing::ValuesIn(kShards),
                         [](const ::testing::TestParamInfo<TChildShard>& info) {
                             return ShardName(info.param);
                         });
