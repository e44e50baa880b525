/*
 * Builds the scripts' global graphics and holds its immediate drawing, draw layers, clipboard,
 * scrolling, render settings and noise. The global stays an empty table: a call finds its function
 * through the metatable's __index, and an assignment such as graphics.matrix1 = {...} arrives in
 * GraphicsSetProperty, which hands the value to the renderer, the font code or the shared script
 * values. OpenGraphicsLibrary registers the userdata metatables first, then graphics itself, then
 * the system tables. The functions check their arguments with Lua's luaL_ calls, which raise
 * script errors, while an absent game control or renderer makes a drawing call do nothing.
 */
#include "qjplayer/scripting/graphicsLua.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/log.h"
#include "baselib/wxstring.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/graphicsSubSystem.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"
#include "graphicslib/textMatrix.h"
#include "qjcommon/freetypeFont.h"
#include "qjcommon/geometry.h"
#include "qjcommon/noise.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/luaValues.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/scripting/drawFunctions.h"
#include "qjplayer/scripting/graphicsLuaFunctions.h"
#include "qjplayer/scripting/graphicsSprite.h"
#include "qjplayer/scripting/scriptValues.h"
#include "qjplayer/scripting/systemTables.h"

namespace
{

constexpr const char* kGraphicsMetatable = "Gloamcrest.TGraphics";

// Returns no results. It fills the __gc slot, since the graphics table has no native object of its
// own to release.
int GraphicsNothing(lua_State*)
{
    return 0;
}

// The scripts' registration order; it stays as it is.
const luaL_Reg kGraphicsFunctions[] = {
    {"drawFont", &GraphicsDrawFont},
    {"drawSprite", &GraphicsDrawSprite},
    {"drawSpriteWithNineRect", &GraphicsDrawSpriteWithNineRect},
    {"drawBox", &GraphicsDrawBox},
    {"drawLine", &GraphicsDrawLine},
    {"addDrawFunc", &GraphicsAddDrawFunc},
    {"removeDrawFunc", &GraphicsRemoveDrawFunc},
    {"clipboard", &GraphicsClipboard},
    {"loadFromFile", &GraphicsLoadFromFile},
    {"loadMemoryJPG", &GraphicsLoadMemoryJPG},
    {"loadMemoryPNG", &GraphicsLoadMemoryPNG},
    {"loadMemoryWEBP", &GraphicsLoadMemoryWEBP},
    {"isUpsideDown", &GraphicsIsUpsideDown},
    {"unlockAspectRatio", &GraphicsUnlockAspectRatio},
    {"lockAspectRatio", &GraphicsLockAspectRatio},
    {"evalTween", &GraphicsEvalTween},
    {"noise", &GraphicsNoise},
    {"noise2", &GraphicsNoise2},
    {"performLinebreaks", &GraphicsPerformLinebreaks},
    {"fontDimension", &GraphicsFontDimension},
    {"fontLineHeight", &GraphicsFontLineHeight},
    {"fontColor", &GraphicsFontColor},
    {"lightmapCallback", &GraphicsLightmapCallback},
    {"shaderUniform", &GraphicsShaderUniform},
    {"shaderCallback", &GraphicsShaderCallback},
    {"shaderDrawCallback", &GraphicsShaderDrawCallback},
    {"shaderUse", &GraphicsShaderUse},
    {"shaderAttrib", &GraphicsShaderAttrib},
    {"movieOpen", &GraphicsMovieOpen},
    {"setScrollPosition", &GraphicsSetScrollPosition},
    {"getScrollPosition", &GraphicsGetScrollPosition},
    {"drawIndexed", &GraphicsDrawIndexed},
    {"setupOffsets", &GraphicsSetupOffsets},
    {"createIndexBuffer", &GraphicsCreateIndexBuffer},
    {"createBuffer", &GraphicsCreateBuffer},
    {"createFramebuffer", &GraphicsCreateFramebuffer},
    {"bindFramebuffer", &GraphicsBindFramebuffer},
    {"instantiateAnimation", &GraphicsInstantiateAnimation},
    {"drawAnimation", &GraphicsDrawAnimation},
    {"getCurrentSpritePath", &GraphicsGetCurrentSpritePath},
    {"getAnimationSize", &GraphicsGetAnimationSize},
    {"getAnimationInnerSize", &GraphicsGetAnimationInnerSize},
    {"getCharacterTextPosition", &GraphicsGetCharacterTextPosition},
    {"getMatrix1Properties", &GraphicsGetMatrix1Properties},
    {"clear", &GraphicsClear},
    {"createBox2DDebugRender", &GraphicsCreateBox2DDebugRender},
    {"setDebugRenderOffset", &GraphicsSetDebugRenderOffset},
    {"openedVideos", &GraphicsOpenedVideos},
    {"__newindex", &GraphicsSetProperty},
    {"__gc", &GraphicsNothing},
    {nullptr, nullptr},
};

/// Makes a drawing function's own paint control current for the call; the one current before
/// comes back afterwards, unless there was none.
class TGraphicsPaintSwitch
{
  public:
    // The previous control is read before SetCurrent replaces it; the other way round the switch
    // would remember its own control and restore nothing.
    explicit TGraphicsPaintSwitch(TPaintControl& own) : m_pPrevious(TPaintControl::GetCurrent())
    {
        TPaintControl::SetCurrent(&own);
    }
    // With no previous control, own stays current after the call. The controls passed in must
    // therefore outlive the switch, which is why the drawing functions keep theirs as
    // function-local statics.
    ~TGraphicsPaintSwitch()
    {
        if (m_pPrevious)
            TPaintControl::SetCurrent(m_pPrevious);
    }
    // A copy would restore the previous control a second time, at some later point, so copying is
    // ruled out.
    TGraphicsPaintSwitch(const TGraphicsPaintSwitch&) = delete;
    TGraphicsPaintSwitch& operator=(const TGraphicsPaintSwitch&) = delete;

  private:
    TPaintControl* m_pPrevious;
};

// Null without a game control; callers test the result before they touch the scene.
TPaintControl* CurrentScenePaintControl()
{
    TGameControl* control = GetGameControl();
    return control ? control->GetCurrentScene() : nullptr;
}

/// Sets the renderer's aspect-ratio switch and queues a size change, which makes the main loop
/// lay out the render surface again; false when the event cannot be queued.
bool SetWidescreenAndResize(bool widescreen)
{
    // The switch is set before the event goes out, so the layout that follows sees the new value.
    // With no renderer, or one that is not TGraphicsOGL, the cast gives null and only the event is
    // queued.
    if (auto* renderer = dynamic_cast<TGraphicsOGL*>(GetGraphicsInterface()))
        renderer->SetTextureForWidescreen(widescreen);
    // Zeroed first, so that the window id and the size fields do not carry stack garbage into the
    // event queue.
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    // SDL gives 1 for a queued event, 0 for one dropped by an event filter and a negative value
    // for an error, so a filtered event counts as success here.
    return SDL_PushEvent(&event) >= 0;
}

// One piece to draw: source is in whole picture pixels, destination in float target coordinates.
struct TNineRectPiece {
    wxRect source;
    TFloatRect destination;
};

/// The nine pieces of a nine-patch, row by row from the top left: the corners keep their size,
/// the edges stretch along them, the centre both ways. borders holds the border widths (x left,
/// y top, width right, height bottom) in picture pixels.
std::array<TNineRectPiece, 9> NineRectPieces(int pictureWidth, int pictureHeight, const wxRect& dest,
                                             const wxRect& borders)
{
    // Traced for a 30x30 picture with borders of 10 and a destination at (100, 50) sized 100x40:
    // the source middle is 10x10 and the target middle 80x20. The columns start at x 100, 110 and
    // 190 with widths 10, 80 and 10; the rows start at y 50, 60 and 80 with heights 10, 20 and 10.
    const auto whole = [](float value) { return TruncateToInt(static_cast<double>(value)); };
    const float w = static_cast<float>(pictureWidth), h = static_cast<float>(pictureHeight);
    const float l = static_cast<float>(borders.x), t = static_cast<float>(borders.y);
    const float r = static_cast<float>(borders.width), b = static_cast<float>(borders.height);
    const int middleWidth = whole(w - r - l);
    const int middleHeight = whole(h - b - t);
    // Target width minus both borders, held at 0 when the target is narrower than they are. With
    // borders of 10 and a target 15 wide the middle gets 0, the left column keeps 10 and the right
    // column gets the remaining 5.
    const int destMiddleWidth =
        std::max(0, whole(static_cast<float>(dest.width) - (w - static_cast<float>(middleWidth))));
    const int destMiddleHeight =
        std::max(0, whole(static_cast<float>(dest.height) - (h - static_cast<float>(middleHeight))));
    // The border values come from the script, so the sums below are formed in 64 bits, where
    // adding two ints cannot overflow.
    const int64_t left = borders.x, top = borders.y;
    const int64_t sourceX[3] = {0, left, left + middleWidth};
    const int64_t sourceW[3] = {left, middleWidth, pictureWidth - (left + middleWidth)};
    const int64_t sourceY[3] = {0, top, top + middleHeight};
    const int64_t sourceH[3] = {top, middleHeight, pictureHeight - (top + middleHeight)};
    const double dx = dest.x, dy = dest.y;
    const double destX[3] = {dx, dx + left, dx + left + destMiddleWidth};
    // The last column runs up to the target's right edge instead of using the right border, so the
    // three widths always add up to the target width. destH does the same for the rows.
    const double destW[3] = {double(left), double(destMiddleWidth), dx + dest.width - destX[2]};
    const double destY[3] = {dy, dy + top, dy + top + destMiddleHeight};
    const double destH[3] = {double(top), double(destMiddleHeight), dy + dest.height - destY[2]};
    // Brings the 64-bit sums back into the int range before they go into a wxRect.
    const auto clampInt = [](int64_t value) {
        return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    };
    std::array<TNineRectPiece, 9> pieces;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            // Row-major index: row 1, column 2 is piece 5, the middle of the right edge.
            TNineRectPiece& piece = pieces[static_cast<size_t>(row * 3 + column)];
            piece.source = wxRect(clampInt(sourceX[column]), clampInt(sourceY[row]),
                                  clampInt(sourceW[column]), clampInt(sourceH[row]));
            piece.destination = {static_cast<float>(destX[column]), static_cast<float>(destY[row]),
                                 static_cast<float>(destW[column]), static_cast<float>(destH[row])};
        }
    return pieces;
}

/// Empties list and fills it from the table at argument 3 (what reads before a bad element stays).
void ReplaceFloatList(lua_State* L, std::vector<float>& list)
{
    // Without the clear, the new values would be added behind those of the previous assignment.
    list.clear();
    LuaReadFloatArray(L, list, 3);
}

/// A metatable under its registry name whose __index is itself, then its functions (an __index
/// among them replaces that entry).
void NewGraphicsMetatable(lua_State* L, const char* name, const luaL_Reg* functions)
{
    // Leaves the metatable on the stack, where lua_pushvalue can copy it as its own __index and
    // luaL_register, given a null library name, fills the table on top. The final pop leaves the
    // stack as it was on entry. The order matters: the sprite and movie lists bring their own
    // __index, which has to be written after the default one.
    luaL_newmetatable(L, name);
    lua_pushstring(L, "__index");
    lua_pushvalue(L, -2);
    lua_rawset(L, -3);
    luaL_register(L, nullptr, functions);
    lua_pop(L, 1);
}

} // namespace

// Adds script source text, not a function value, to a draw layer; the layer is 0 when argument 2
// is absent. The explicit length keeps zero bytes inside the text.
int GraphicsAddDrawFunc(lua_State* L)
{
    size_t length = 0;
    const char* code = luaL_checklstring(L, 1, &length);
    const int layer = static_cast<int>(luaL_optinteger(L, 2, 0));
    AddScriptDrawFunction(layer, std::string(code, length));
    return 0;
}

// Passes the source text alone, without a layer, so a script has to keep the text it gave to
// addDrawFunc in order to take it out again.
int GraphicsRemoveDrawFunc(lua_State* L)
{
    size_t length = 0;
    const char* code = luaL_checklstring(L, 1, &length);
    RemoveScriptDrawFunction(std::string(code, length));
    return 0;
}

int GraphicsClipboard(lua_State* L)
{
    char* text = SDL_GetClipboardText();
    // lua_pushstring makes its own copy, so SDL's buffer can be freed straight afterwards. A null
    // from SDL reads as an empty string, and SDL_free accepts that null.
    lua_pushstring(L, text ? text : "");
    SDL_free(text);
    return 1;
}

// The arguments are checked before the font manager is looked up, so a wrong call raises its error
// even when there is nothing to draw with. Positions are cut to whole pixels, and an empty text
// draws nothing.
int GraphicsDrawFont(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const int x = static_cast<int>(luaL_checkinteger(L, 2));
    const int y = static_cast<int>(luaL_checkinteger(L, 3));
    const float alpha = static_cast<float>(luaL_optnumber(L, 4, 1.0));
    TGameControl* control = GetGameControl();
    TFontInterface* fonts = control ? control->GetFontManager() : nullptr;
    if (!fonts || length == 0)
        return 0;
    fonts->DrawText(FromUTF8(std::string_view(text, length)), wxPoint(x, y), nullptr, alpha);
    return 0;
}

int GraphicsDrawSprite(lua_State* L)
{
    // The arguments are read before the paint control is switched, so a bad one raises its error
    // while the previous control is still current.
    TPictureIO* picture = CheckScriptSprite(L, 1);
    const float alpha = static_cast<float>(luaL_optnumber(L, 2, 1.0));
    const auto colour = static_cast<uint32_t>(luaL_optinteger(L, 3, 0xFFFFFF));
    static TPaintControl s_spriteControl;
    const TGraphicsPaintSwitch current(s_spriteControl);
    // A sprite whose picture was already freed gives null here and is skipped, as is a picture for
    // which WaitForPreload answers false.
    if (picture && picture->WaitForPreload(false))
        picture->Draw(alpha, colour);
    return 0;
}

// Takes sprite, target rectangle, border widths, colour and alpha. Colour comes before alpha here,
// the reverse of drawSprite.
int GraphicsDrawSpriteWithNineRect(lua_State* L)
{
    TPictureIO* picture = CheckScriptSprite(L, 1);
    static TPaintControl s_nineRectControl;
    const TGraphicsPaintSwitch current(s_nineRectControl);
    wxRect dest;
    // The bare message is the error value, without a position.
    if (!LuaReadRect(L, dest, 2)) {
        lua_pushstring(L, "destRect invalid");
        return lua_error(L);
    }
    wxRect borders;
    if (!LuaReadRect(L, borders, 3)) {
        lua_pushstring(L, "ninerect invalid");
        return lua_error(L);
    }
    const auto colour = static_cast<uint32_t>(luaL_optinteger(L, 4, 0xFFFFFF));
    const float alpha = static_cast<float>(luaL_optnumber(L, 5, 1.0));
    TGraphicsInterface* renderer = GetGraphicsInterface();
    // The render sprite is asked for only after the preload test has passed. The script sees no
    // error when one of these is missing; the call just draws nothing.
    if (!picture || !renderer || !picture->WaitForPreload(false) || !picture->GetSprite())
        return 0;
    for (const TNineRectPiece& piece :
         NineRectPieces(picture->GetWidth(), picture->GetHeight(), dest, borders)) {
        // The pieces go straight to the renderer instead of through the picture's Draw, so the
        // position and scale set on the sprite are not passed along; dest alone places them.
        TSpriteDraw draw;
        draw.source = piece.source;
        draw.destination = piece.destination;
        draw.alpha = alpha;
        draw.colour = colour;
        renderer->DrawSprite(picture->GetSprite(), draw);
    }
    return 0;
}

// Colour is required here, unlike in the sprite functions, while alpha falls back to 1.
int GraphicsDrawBox(lua_State* L)
{
    const int x = static_cast<int>(luaL_checkinteger(L, 1));
    const int y = static_cast<int>(luaL_checkinteger(L, 2));
    const int width = static_cast<int>(luaL_checkinteger(L, 3));
    const int height = static_cast<int>(luaL_checkinteger(L, 4));
    const auto colour = static_cast<uint32_t>(luaL_checkinteger(L, 5));
    const float alpha = static_cast<float>(luaL_optnumber(L, 6, 1.0));
    if (TGraphicsInterface* renderer = GetGraphicsInterface())
        renderer->FillRect(wxRect(x, y, width, height), colour, alpha);
    return 0;
}

int GraphicsDrawLine(lua_State* L)
{
    const int x1 = static_cast<int>(luaL_checkinteger(L, 1));
    const int y1 = static_cast<int>(luaL_checkinteger(L, 2));
    const int x2 = static_cast<int>(luaL_checkinteger(L, 3));
    const int y2 = static_cast<int>(luaL_checkinteger(L, 4));
    const auto colour = static_cast<uint32_t>(luaL_checkinteger(L, 5));
    const float alpha = static_cast<float>(luaL_optnumber(L, 6, 1.0));
    if (TGraphicsInterface* renderer = GetGraphicsInterface())
        renderer->DrawLine(wxPoint(x1, y1), wxPoint(x2, y2), colour, alpha);
    return 0;
}

int GraphicsIsUpsideDown(lua_State* L)
{
    // Only the OpenGL back end is built, and its render targets are not upside down.
    lua_pushboolean(L, 0);
    return 1;
}

// Unlocking turns the renderer's widescreen switch on; GraphicsLockAspectRatio turns it off again
// by the same path.
int GraphicsUnlockAspectRatio(lua_State* L)
{
    (void)L;
    if (!SetWidescreenAndResize(true))
        LogAt(eLogWarning, u"Event can't be pushed: %s", FromUTF8(SDL_GetError()));
    return 0;
}

int GraphicsLockAspectRatio(lua_State* L)
{
    (void)L;
    SetWidescreenAndResize(false);
    return 0;
}

int GraphicsSetScrollPosition(lua_State* L)
{
    const auto x = static_cast<float>(luaL_checknumber(L, 1));
    const auto y = static_cast<float>(luaL_checknumber(L, 2));
    if (TPaintControl* scene = CurrentScenePaintControl())
        scene->SetScrollPositionF(x, y);
    return 0;
}

// Pushes two numbers in any case, 0 and 0 when there is no current scene, so a script can assign
// both without a test.
int GraphicsGetScrollPosition(lua_State* L)
{
    float x = 0.0f, y = 0.0f;
    if (TPaintControl* scene = CurrentScenePaintControl())
        scene->GetScrollPositionF(x, y);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 2;
}

int GraphicsGetMatrix1Properties(lua_State* L)
{
    // matrix1 is the flat list last assigned by the script; only a list of exactly nine counts,
    // otherwise the identity's values are given. The results are the first two diagonal entries
    // and the first two of the last group of three: {2,0,0, 0,3,0, 10,20,1} gives 2, 3, 10, 20.
    const std::vector<float>& m = ScriptGraphicsValues().matrix1;
    const bool set = m.size() == 9;
    lua_pushnumber(L, set ? m[0] : 1.0f);
    lua_pushnumber(L, set ? m[4] : 1.0f);
    lua_pushnumber(L, set ? m[6] : 0.0f);
    lua_pushnumber(L, set ? m[7] : 0.0f);
    return 4;
}

int GraphicsClear(lua_State* L)
{
    const auto red = static_cast<float>(luaL_checknumber(L, 1));
    const auto green = static_cast<float>(luaL_checknumber(L, 2));
    const auto blue = static_cast<float>(luaL_checknumber(L, 3));
    const auto alpha = static_cast<float>(luaL_checknumber(L, 4));
    if (TGraphicsSubSystem* backEnd = GetGraphicsSubSystem()) {
        // The colour has to be in place before Clear, which fills with it.
        backEnd->SetClearColor(red, green, blue, alpha);
        backEnd->Clear(false);
    }
    return 0;
}

// The __newindex handler, called with the table, the key and the value. The value's type is tested
// first and the name second, so a known name with the wrong type is ignored: graphics.clipboard =
// 5 changes nothing. No key is stored in the table, which keeps later assignments to the same name
// coming here.
int GraphicsSetProperty(lua_State* L)
{
    // Gives null for a key that is neither string nor number, and such an assignment is dropped.
    // The text stays valid because the key remains on the stack during the call.
    const char* key = lua_tostring(L, 2);
    if (!key)
        return 0;
    const std::string_view name(key);
    TScriptGraphicsValues& values = ScriptGraphicsValues();
    switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
        if (name == "fontShader")
            SetFreetypeTextShader(static_cast<int>(lua_tointeger(L, 3)));
        else if (name == "defaultShader")
            values.defaultShader = static_cast<int>(lua_tointeger(L, 3));
        break;
    case LUA_TSTRING:
        if (name == "clipboard")
            SDL_SetClipboardText(lua_tostring(L, 3));
        break;
    case LUA_TTABLE:
        // Kept in two places: the script values, which getMatrix1Properties reads, and the OpenGL
        // renderer, which gets the list at once. The other matrices are only stored here.
        if (name == "matrix1") {
            ReplaceFloatList(L, values.matrix1);
            if (auto* renderer = dynamic_cast<TGraphicsOGL*>(GetGraphicsInterface()))
                renderer->SetScriptTransform(values.matrix1);
        } else if (name == "matrix2") {
            ReplaceFloatList(L, values.matrix2);
        } else if (name == "textMatrix") {
            ReplaceFloatList(L, GetTextMatrix());
        } else if (name == "invMatrix1") {
            ReplaceFloatList(L, values.invMatrix1);
        } else if (name == "fontShaderIndizes") {
            std::vector<int32_t> indices;
            LuaReadIntArray(L, indices, 3);
            SetFreetypeGlyphValues(std::vector<int>(indices.begin(), indices.end()));
        }
        break;
    case LUA_TUSERDATA:
        if (name == "font") {
            // Only userdata reaches this case, so assigning nil does not change the selected font.
            TZorObjRef font;
            LuaReadObject(L, font, 3);
            TGameControl* control = GetGameControl();
            if (TFontInterface* fonts = control ? control->GetFontManager() : nullptr)
                fonts->SelectFont(font);
        }
        break;
    default:
        break;
    }
    return 0;
}

// The number of arguments passed picks the dimension, not whether they hold a value: noise(1) is
// one-dimensional, while noise(1, nil) counts two and samples at (1, 0). More than two give no
// result.
int GraphicsNoise(lua_State* L)
{
    const auto x = static_cast<float>(luaL_checknumber(L, 1));
    const auto y = static_cast<float>(luaL_optnumber(L, 2, 0.0));
    switch (lua_gettop(L)) {
    case 1:
        lua_pushnumber(L, SimplexNoise1(x));
        return 1;
    case 2:
        lua_pushnumber(L, SimplexNoise2(x, y));
        return 1;
    default:
        return 0;
    }
}

// Same selection by argument count as GraphicsNoise, but over gradient noise and up to four
// dimensions: noise2(1, nil, 3) samples at (1, 0, 3). Five or more give no result.
int GraphicsNoise2(lua_State* L)
{
    const auto x = static_cast<float>(luaL_checknumber(L, 1));
    const auto y = static_cast<float>(luaL_optnumber(L, 2, 0.0));
    const auto z = static_cast<float>(luaL_optnumber(L, 3, 0.0));
    const auto w = static_cast<float>(luaL_optnumber(L, 4, 0.0));
    switch (lua_gettop(L)) {
    case 1:
        lua_pushnumber(L, GradientNoise1(x));
        return 1;
    case 2:
        lua_pushnumber(L, GradientNoise2(x, y));
        return 1;
    case 3:
        lua_pushnumber(L, GradientNoise3(x, y, z));
        return 1;
    case 4:
        lua_pushnumber(L, GradientNoise4(x, y, z, w));
        return 1;
    default:
        return 0;
    }
}

// Raises a script error when the argument is not a sprite userdata. The picture is null once the
// sprite's __gc has run, so callers have to test it.
TPictureIO* CheckScriptSprite(lua_State* L, int index)
{
    auto* sprite = static_cast<TScriptSprite*>(luaL_checkudata(L, index, kGraphicsSpriteMetatable));
    return sprite->picture;
}

int OpenGraphicsLibrary(lua_State* L)
{
    // b2 is opened by the start-up step just before this opener.
    lua_settop(L, 0);
    // These four come before any script can make a sprite, buffer or movie, because the
    // constructors fetch the metatable by name to attach it.
    NewGraphicsMetatable(L, kGraphicsSpriteMetatable, kSpriteFunctions);
    NewGraphicsMetatable(L, kGraphicsFramebufferMetatable, kFramebufferFunctions);
    NewGraphicsMetatable(L, kGraphicsBufferMetatable, kBufferFunctions);
    NewGraphicsMetatable(L, kGraphicsMovieMetatable, kMovieFunctions);
    lua_register(L, "sha1", &GraphicsSha1);
    NewGraphicsMetatable(L, kGraphicsMetatable, kGraphicsFunctions);
    // A fresh table carries the metatable instead of being it, so assignments find no existing key
    // and reach __newindex.
    lua_newtable(L);
    luaL_getmetatable(L, kGraphicsMetatable);
    lua_setmetatable(L, -2);
    lua_setglobal(L, "graphics");
    OpenSystemTables(L);
    // Drops whatever the system tables' opener left on the stack.
    lua_settop(L, 0);
    lua_register(L, "setDelay", &GraphicsSetDelay);
    return 0;
}
