// The drawing game grown from the sample, and the read-back of a transition's frames (see
// drawinggame.h).

#include "drawinggame.h"

#include <algorithm>
#include <cstdint>
#include <random>

#include <SDL.h>

#include "graphicslib/graphicsOGL.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "sweepreach.h"

// The transition loop stores the tick count of each frame it has presented: the test program is
// linked with SDL_GetTicks64 wrapped (see CMakeLists.txt), so that the frame can be read there.
extern "C" {
uint64_t __real_SDL_GetTicks64(void);
uint64_t __wrap_SDL_GetTicks64(void);
}

namespace drawinggame
{

using sweepreach::AddFixtureAction;
using sweepreach::RowNamed;
using sweepreach::TFixturePart;

/// The thread that made the reader, which draws.
SDL_threadID& MainThread()
{
    static SDL_threadID thread = 0;
    return thread;
}

namespace
{

/// The frames' reader while a TTransitionFrames lives.
std::function<void()>& PresentedHook()
{
    static std::function<void()> hook;
    return hook;
}

constexpr const char* kSetUp = "Drawing set-up";
constexpr const char* kEastPicture = "drawing-east.png";
constexpr const char* kWestPicture = "drawing-west.png";
/// The colour of the keyed piece's squares left out (no square of the pictures has a channel
/// below 64), as the sprite gives it (0x00BBGGRR).
constexpr uint8_t kKeyColour[3] = {255, 0, 255};
constexpr int32_t kKeyColourWord = 0x00FF00FF;

/// The scripts' transition shader: the two scenes blended by the progress, held to 0..1; and a
/// shader that tints what it draws by its uniform (`drawingTint`), for a scene or the default.
constexpr const char* kSetUpScript = R"(
local vs = [[
attribute vec2 position;
attribute vec2 uv;
uniform mat4 mvp_mat;
varying vec2 v_uv;
void main() { v_uv = uv; gl_Position = mvp_mat * vec4(position, 0.0, 1.0); }
]]
local fs = [[
uniform sampler2D composite;
uniform sampler2D tex2;
uniform float progress;
varying vec2 v_uv;
void main() { gl_FragColor = mix(texture2D(composite, v_uv), texture2D(tex2, v_uv), clamp(progress, 0.0, 1.0)); }
]]
drawingBlend = shaderCompile(vs, fs)
shaderSetOptions({transition = drawingBlend})
local tint = [[
uniform sampler2D texel;
uniform vec4 tint;
varying vec2 v_uv;
void main() { gl_FragColor = texture2D(texel, v_uv) * tint; }
]]
drawingTint = shaderCompile(vs, tint)
)";

/// A picture of flat squares of strong colours (every channel 64 or more, so that none is near
/// black and a darkened square keeps its hue), drawn from the seed.
TRGBImage SquaresPicture(unsigned seed)
{
    TRGBImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.pixels.resize(size_t(kWidth) * kHeight * 3);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> channel(64, 255);
    for (int top = 0; top < kHeight; top += kSquare)
        for (int left = 0; left < kWidth; left += kSquare) {
            const uint8_t rgb[3] = {uint8_t(channel(random)), uint8_t(channel(random)),
                                    uint8_t(channel(random))};
            for (int y = top; y < top + kSquare && y < kHeight; ++y)
                for (int x = left; x < left + kSquare && x < kWidth; ++x)
                    for (size_t c = 0; c < 3; ++c)
                        image.pixels[(size_t(y) * kWidth + size_t(x)) * 3 + c] = rgb[c];
        }
    return image;
}

/// A piece: its picture (squares of a seed of its own, every third square of the keyed one in the
/// key colour) written into folder, its sprite row and its object row in the first scene, with
/// the values a loaded game's rows carry.
bool AddPiece(const std::string& folder, const TPiece& piece, unsigned seed)
{
    const TRGBImage squares = SquaresPicture(seed);
    TRGBImage picture;
    picture.width = kPieceWidth;
    picture.height = kPieceHeight;
    picture.pixels.resize(size_t(kPieceWidth) * kPieceHeight * 3);
    for (int y = 0; y < kPieceHeight; ++y)
        for (int x = 0; x < kPieceWidth; ++x) {
            const bool keyed = piece.kind == EPieceKind::eKeyed && (x / kSquare + y / kSquare) % 3 == 0;
            for (size_t c = 0; c < 3; ++c)
                picture.pixels[(size_t(y) * kPieceWidth + size_t(x)) * 3 + c] =
                    keyed ? kKeyColour[c] : squares.pixels[(size_t(y) * kWidth + size_t(x)) * 3 + c];
        }
    const std::string file = std::string("drawing-") + piece.name + ".png";
    if (!WritePngRGB(folder + "/" + file, picture))
        return false;
    TGloamcrestGame* game = GetGameControl()->GetGame();
    TSprite sprite{FromUTF8(file)};
    sprite.SetSize(kPieceWidth, kPieceHeight);
    sprite.SetPosition(wxPoint(kPieceX, kPieceY), -1.0f);
    if (piece.kind == EPieceKind::eKeyed)
        sprite.SetColorKey(kKeyColourWord);
    const TZorObjRef spriteRow = game->CreateObject(eSprites, TZorObjRef(), -1);
    const TZorObjRef row = game->CreateObject(eObjects, RowNamed(eScenes, kEast), XmlId::SceneObjects);
    return !spriteRow.IsEmpty() && !row.IsEmpty() && spriteRow.SetSprite(XmlId::SpriteSprite, sprite, 0) &&
           row.SetName(TUTF8String(piece.name)) && row.AddLink(XmlId::ObjectSprite, spriteRow, false) &&
           row.SetInt(XmlId::ObjectVisibility, 100, 0) && row.SetInt(XmlId::ObjectDestVisibility, 100, 0) &&
           row.SetFloat(XmlId::ObjectScaleX, 1.0f, 0) && row.SetFloat(XmlId::ObjectScaleY, 1.0f, 0) &&
           row.SetPoint(XmlId::ObjectRotationCenter, wxPoint(-1, -1), 0) &&
           row.SetFloat(XmlId::ObjectRotation, 0.0f, 0) && row.SetInt(XmlId::ObjectMatrixId, 1, 0) &&
           row.SetInt(XmlId::ObjectShaderSet, -1, 0) && row.SetInt(XmlId::ObjectScrollFactorX, 100, 0) &&
           row.SetInt(XmlId::ObjectScrollFactorY, 100, 0);
}

std::string TransformActionName(const TTransform* transform)
{
    return std::string("Drawing transform ") + (transform ? transform->name : "none");
}

/// The script that sets the transform, or takes it away.
std::string TransformScript(const TTransform* transform)
{
    std::string list;
    for (size_t i = 0; transform && i < 9; ++i)
        list += (i ? ", " : "") + std::to_string(int(transform->matrix[i]));
    return "graphics.matrix1 = {" + list + "}";
}

constexpr const char* kSaveAction = "Drawing save";
constexpr const char* kLoadAction = "Drawing load";

std::string ChangeActionName(EStarter starter, int kind)
{
    return std::string("Drawing change ") + StarterName(starter) + " " + std::to_string(kind);
}

/// The script lines that choose the effect and show the scene, written into the game row.
std::string ChangeScript(int kind)
{
    std::string name;
    for (const TEffect& effect : kEffects)
        if (effect.kind == kind)
            name = effect.name;
    return "game.GameFadeDelay = " + std::to_string(kFadeDelayMs) + " game.GameFadeEffect = " + name +
           " game.GameCurrentScene = Scenes." + kWest;
}

} // namespace

const char* StarterName(EStarter starter)
{
    switch (starter) {
    case EStarter::ePart:
        return "part";
    case EStarter::eScript:
        return "script";
    case EStarter::eTimed:
        return "timed";
    }
    return "?";
}

std::vector<std::string> BuildDrawingGame(const std::string& folder)
{
    using namespace ActionCommand;
    std::vector<std::string> missing;
    TGloamcrestGame* game = GetGameControl()->GetGame();
    const TZorObjRef gameRow = game->GetMainObject();
    // The start action's line without its speech, which a device would play in real time.
    const TZorObjRef wakes = RowNamed(eActionParts, "keeper wakes");
    wakes.ClearLink(XmlId::ActionPartLink, false);
    if (!wakes.AddLink(XmlId::ActionPartLink, RowNamed(eTexts, "Bye"), false))
        missing.push_back("start line without speech");
    const TSprite model = RowNamed(eScenes, "Cellar").GetSprite(XmlId::SceneSprite);
    unsigned seed = 134;
    for (const auto& [name, picture] : {std::pair{kEast, kEastPicture}, std::pair{kWest, kWestPicture}}) {
        if (!WritePngRGB(folder + "/" + picture, SquaresPicture(seed++))) {
            missing.push_back(std::string("picture ") + picture);
            continue;
        }
        const TZorObjRef scene = game->CreateObject(eScenes, gameRow, XmlId::GameSceneLinks);
        TSprite sprite = model;
        sprite.SetPath(TUTF8String(picture));
        sprite.SetSize(kWidth, kHeight);
        if (scene.IsEmpty() || !scene.SetName(TUTF8String(name)) ||
            !scene.SetSprite(XmlId::SceneSprite, sprite, eWriteSilent))
            missing.push_back(std::string("scene ") + name);
    }
    unsigned pieceSeed = 300;
    for (const TPiece& piece : kPieces)
        if (!AddPiece(folder, piece, pieceSeed++))
            missing.push_back(piece.name);
    const TZorObjRef owner = RowNamed(eObjects, sweepreach::kAnimatedObject);
    const TZorObjRef west = RowNamed(eScenes, kWest);
    if (!AddFixtureAction(owner, kSetUp, {{EXECUTE_SCRIPT_CODE, 0, {}, {}, 0, 0, {}, kSetUpScript}}))
        missing.push_back("the set-up action");
    for (const TEffect& effect : kEffects) {
        const std::vector<TFixturePart> byParts = {{SET_FADE_EFFECT, effect.kind, {}, {}, kFadeDelayMs},
                                                   {SHOW_SCENE, 1, west, {}}};
        const std::vector<TFixturePart> byScript = {
            {EXECUTE_SCRIPT_CODE, 0, {}, {}, 0, 0, {}, ChangeScript(effect.kind)}};
        const std::vector<TFixturePart> timed = {
            {EXECUTE_SCRIPT_CODE,
             0,
             {},
             {},
             0,
             0,
             {},
             "setDelay(" + std::to_string(kFrameMs) + ", function() " + ChangeScript(effect.kind) + " end)"}};
        if (!AddFixtureAction(owner, ChangeActionName(EStarter::ePart, effect.kind).c_str(), byParts) ||
            !AddFixtureAction(owner, ChangeActionName(EStarter::eScript, effect.kind).c_str(), byScript) ||
            !AddFixtureAction(owner, ChangeActionName(EStarter::eTimed, effect.kind).c_str(), timed))
            missing.push_back(std::string("the changes with ") + effect.name);
    }
    // The numbered savegame's parts, left out of what they save.
    if (!AddFixtureAction(owner, kSaveAction, {{LOAD_SAVE_AUTOSAVE, 1, {}, {}, kSavegame, 0}}) ||
        !AddFixtureAction(owner, kLoadAction, {{LOAD_SAVE_AUTOSAVE, 0, {}, {}, kSavegame, 0}}))
        missing.push_back("the save and load actions");
    std::vector<const TTransform*> transforms = {nullptr};
    for (const TTransform& transform : kTransforms)
        transforms.push_back(&transform);
    for (const TTransform* transform : transforms)
        if (!AddFixtureAction(owner, TransformActionName(transform).c_str(),
                              {{EXECUTE_SCRIPT_CODE, 0, {}, {}, 0, 0, {}, TransformScript(transform)}}))
            missing.push_back(TransformActionName(transform));
    return missing;
}

std::string PieceRow(const TPiece& piece)
{
    return std::string("local piece = Scenes.") + kEast + ".SceneObjects['" + piece.name + "'] ";
}

bool StartTransform(const TTransform* transform)
{
    const TZorObjRef action = RowNamed(eActions, TransformActionName(transform).c_str());
    return !action.IsEmpty() && AddAction(action) != nullptr;
}

bool StartSavegameAction(bool save)
{
    const TZorObjRef action = RowNamed(eActions, save ? kSaveAction : kLoadAction);
    return !action.IsEmpty() && AddAction(action) != nullptr;
}

bool StartDrawingGame()
{
    // No cursor over the frames (a game started anew shows it): a change hides it and shows it
    // again, and the scenes drawn alone would have it where the change's frames have none.
    GetGameControl()->GetGame()->GetMainObject().SetBool(XmlId::GameHideCursor, true, eWriteSilent);
    const TZorObjRef setUp = RowNamed(eActions, kSetUp);
    return !setUp.IsEmpty() && AddAction(setUp) != nullptr;
}

bool StartSceneChange(EStarter starter, int kind)
{
    const TZorObjRef action = RowNamed(eActions, ChangeActionName(starter, kind).c_str());
    return !action.IsEmpty() && AddAction(action) != nullptr;
}

TTransitionFrames::TTransitionFrames(std::function<TRGBImage()> read, std::function<void(int)> advance)
    : m_read(std::move(read)), m_advance(std::move(advance))
{
    MainThread() = SDL_ThreadID();
    PresentedHook() = [this] { Presented(); };
}

TTransitionFrames::~TTransitionFrames()
{
    PresentedHook() = nullptr;
}

void TTransitionFrames::Presented()
{
    const TZorObjRef scene = GetGameControl()->GetCurrentSceneRow();
    const TUTF8String name = scene.GetName();
    m_frames.push_back({m_read(), name.GetData() ? name.GetData() : ""});
    m_advance(kFrameMs);
}

} // namespace drawinggame

uint64_t __wrap_SDL_GetTicks64(void)
{
    // In a scene change, on the main thread and with no frame begun, the ticks are asked for by the
    // transition loop right after it presented a frame (a frame's start asks for them too, once
    // begun).
    const std::function<void()>& hook = drawinggame::PresentedHook();
    if (hook && SDL_ThreadID() == drawinggame::MainThread()) {
        const auto* renderer = dynamic_cast<const TGraphicsOGL*>(GetGraphicsInterface());
        TGameControl* control = GetGameControl();
        if (renderer && !renderer->IsDrawing() && control && control->GetSceneControl().IsChangingScene())
            hook();
    }
    return __real_SDL_GetTicks64();
}
