/*
 * Gives scripts pictures, movies, font measurements, tweens and running animations, plus the
 * globals sha1 and setDelay. A sprite or movie is a userdata that owns one native object through a
 * raw pointer; its __gc deletes the object and nulls the pointer, and the accessors cope with that
 * null. Field access goes through __index and __newindex functions, which try the method list
 * first and then the known properties. Loaders push the userdata before they fill it. The font and
 * animation functions own nothing: they look up the game's current objects on each call and give
 * an empty result when there is none.
 */
#include "qjplayer/scripting/graphicsLuaFunctions.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "baselib/encoding.h"
#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/wxfile.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "graphicslib/pictureJPG.h"
#include "graphicslib/picturePNG.h"
#include "graphicslib/pictureWebP.h"
#include "graphicslib/texture.h"
#include "mmedialib/movie/movie_ffmpeg.h"
#include "qjcommon/objAccess.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/luaValues.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjcommon/tweens.h"
#include "qjplayer/control/fontService.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/scripting/graphicsSprite.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{

constexpr std::u16string_view kPictureLuaPathPrefix = u"zorpath:";

/// The movie userdata: one owned movie, null once it was finished.
struct TScriptMovie {
    // PictureMovieFinish deletes this and sets it to null, so calling finish and being collected
    // later frees the movie once.
    TMovie* movie;
};

int PictureLuaNothing(lua_State*)
{
    return 0;
}

/// The text argument at index as a wide path without a leading "zorpath:" (exact case).
wxString PictureLuaPathArgument(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, index, &length);
    wxString path = FromUTF8(std::string_view(text, length));
    // Removes one prefix only: "zorpath:gfx/a.png" becomes "gfx/a.png", while "ZORPATH:gfx/a.png"
    // stays whole.
    if (std::u16string_view(path).starts_with(kPictureLuaPathPrefix))
        path.erase(0, kPictureLuaPathPrefix.size());
    return path;
}

// Hands out the userdata itself, not just the picture, so that PictureSpriteCollect can null the
// pointer in it. Any other type of argument raises a script error.
TScriptSprite* CheckPictureLuaSprite(lua_State* L, int index)
{
    return static_cast<TScriptSprite*>(luaL_checkudata(L, index, kGraphicsSpriteMetatable));
}

/// Pushes a new sprite userdata holding a new empty picture; the picture.
TPictureIO* PushNewPictureLuaSprite(lua_State* L)
{
    auto* sprite = static_cast<TScriptSprite*>(lua_newuserdata(L, sizeof(TScriptSprite)));
    // lua_newuserdata does not initialise its memory, so the pointer is set before the metatable
    // goes on; otherwise a collection in between could run __gc on garbage. The userdata stays on
    // the stack, which keeps the returned picture alive for the caller.
    sprite->picture = new TPictureIO();
    luaL_getmetatable(L, kGraphicsSpriteMetatable);
    lua_setmetatable(L, -2);
    return sprite->picture;
}

/// Turns decoded pixels into the picture's texture. A picture from memory has no path, so its
/// cache key would hand its texture to the next picture from memory: it stays out of the cache.
void MakePictureLuaMemoryTexture(TPictureIO& picture, bool keepPixels)
{
    picture.CreateTexture(true);
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (renderer && picture.GetSprite()) {
        const wxString key = picture.GetCacheKey();
        // Removed only when the cached sprite is this picture's own, so an entry that another
        // picture holds under the same key survives.
        if (renderer->FindCachedSprite(key) == picture.GetSprite())
            renderer->RemoveCachedSprite(key);
    }
    // Comes last, because the texture is made from these pixels.
    if (!keepPixels)
        picture.FreePixels();
}

/// Header and decode of the string argument's bytes with the codec into the picture; the
/// picture stays empty (size 0) when either fails.
void DecodePictureLuaMemory(lua_State* L, TPictureFormat& codec, bool keepPixels)
{
    // The bytes belong to the Lua string at argument 1. It stays on the stack for the whole call,
    // so they remain valid while the codec reads them.
    size_t length = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(luaL_checklstring(L, 1, &length));
    // Pushed before decoding, so the script gets a sprite even for bad data, and can tell by its
    // width of 0.
    TPictureIO* picture = PushNewPictureLuaSprite(L);
    int width = 0;
    int height = 0;
    bool decoded = false;
    // The codec takes an int length, so anything longer than INT_MAX is refused before the cast
    // could wrap it.
    if (length <= static_cast<size_t>(INT_MAX) &&
        codec.ReadHeaderFromMemory(bytes, static_cast<int>(length), width, height)) {
        // The size must be set first, since Reserve takes no dimensions of its own. Decoding runs
        // only if the reservation succeeded.
        picture->SetSize(width, height);
        decoded = picture->Reserve(true) && codec.DecodeFromMemory(*picture);
    }
    // Reached on success and failure alike, so the codec is closed whichever step failed.
    codec.Close();
    if (decoded)
        MakePictureLuaMemoryTexture(*picture, keepPixels);
    else
        picture->Unload();
}

// The game control hands out a general font interface; only a TFontService has the TFontManager
// needed for measuring. Null when there is no control or another kind of service, and each caller
// turns that into an empty or zero result.
TFontManager* PictureLuaFonts()
{
    TGameControl* control = GetGameControl();
    auto* service = control ? dynamic_cast<TFontService*>(control->GetFontManager()) : nullptr;
    return service ? &service->GetManager() : nullptr;
}

/// The running animation an object stands for: a character's current animation, the running
/// animation of an ActiveAnimations row, or the first one of an Animations row; else null.
TGAnimation* PictureLuaRunningAnimation(lua_State* L)
{
    TZorObjRef object;
    LuaReadObject(L, object, 1);
    if (object.IsEmpty())
        return nullptr;
    // A character is first replaced by the definition of its current animation, and that object
    // then passes through the same table tests below as one given directly.
    if (object.GetId().GetTable() == eCharacters) {
        TGameControl* control = GetGameControl();
        TGCharacter* character = control ? control->GetCharacter(object) : nullptr;
        if (!character)
            return nullptr;
        object = character->GetCurrentAnimationDefinition();
        if (object.IsEmpty())
            return nullptr;
    }
    // The runtime names these by what they take.
    if (object.GetId().GetTable() == eActiveAnimations)
        return GetRunningAnimationByActiveObject(object);
    if (object.GetId().GetTable() == eAnimations)
        return GetRunningAnimation(object);
    return nullptr;
}

// Null both when no animation is running and when the running one has no picture, so callers need
// just one test.
TPictureIO* PictureLuaAnimationPicture(lua_State* L)
{
    TGAnimation* animation = PictureLuaRunningAnimation(L);
    return animation ? animation->GetCurrentPicture() : nullptr;
}

// --- Sprite userdata -----------------------------------------------------------------------------

int PictureSpriteNew(lua_State* L)
{
    // Drops the receiver passed by sprite:new(). Further arguments may stay on the stack, as only
    // the top value is returned.
    if (lua_gettop(L) > 0)
        lua_remove(L, 1);
    PushNewPictureLuaSprite(L);
    return 1;
}

// Empties the picture but keeps the object, so the sprite remains usable afterwards.
int PictureSpriteClear(lua_State* L)
{
    if (TPictureIO* picture = CheckPictureLuaSprite(L, 1)->picture)
        picture->Unload();
    return 0;
}

// The pointer is nulled because a script can reach this function as sprite.__gc and call it by
// hand; the collector's later run then deletes null, which does nothing.
int PictureSpriteCollect(lua_State* L)
{
    TScriptSprite* sprite = CheckPictureLuaSprite(L, 1);
    delete sprite->picture;
    sprite->picture = nullptr;
    return 0;
}

// Declared ahead because the method list below names both functions, while PictureSpriteIndex
// itself searches that list.
int PictureSpriteIndex(lua_State* L);
int PictureSpriteNewIndex(lua_State* L);

// The names a script can reach on a sprite. Since __index is a function, the metatable itself is
// not searched, so a method added only to kSpriteFunctions would not be found by sprite:name(). It
// has no closing null entry, because it is walked by its array size.
const luaL_Reg kPictureSpriteMethods[] = {
    {"new", &PictureSpriteNew},           {"clear", &PictureSpriteClear},
    {"__index", &PictureSpriteIndex},     {"__newindex", &PictureSpriteNewIndex},
    {"__call", &PictureLuaNothing},       {"__gc", &PictureSpriteCollect},
};

/// The key at index as text (numbers converted); false for any other type.
bool PictureLuaKey(lua_State* L, int index, std::string& key)
{
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return false;
    // Works on a copy, because lua_tolstring turns a number into a string in place and would
    // change the argument. The text is copied out before the pop, as it belongs to that stack
    // value. The key 5 gives "5".
    lua_pushvalue(L, index);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    key.assign(text, length);
    lua_pop(L, 1);
    return true;
}

int PictureSpriteIndex(lua_State* L)
{
    TScriptSprite* sprite = CheckPictureLuaSprite(L, 1);
    // Methods win over properties, and only real string keys are compared with them.
    if (lua_type(L, 2) == LUA_TSTRING) {
        const char* name = lua_tostring(L, 2);
        for (const luaL_Reg& method : kPictureSpriteMethods)
            if (std::strcmp(name, method.name) == 0) {
                lua_pushcfunction(L, method.func);
                return 1;
            }
    }
    std::string key;
    if (!PictureLuaKey(L, 2, key))
        return 0;
    // A collected sprite reads as a new one.
    std::optional<TPictureIO> empty;
    if (!sprite->picture)
        empty.emplace();
    const TPictureIO& picture = sprite->picture ? *sprite->picture : *empty;
    // scale reads the horizontal factor alone: after scaleX = 2 and scaleY = 3 it gives 2. size is
    // the picture's scale value, not its dimensions. Unknown names return nothing, which a script
    // reads as nil; so do path and matrixId, which can only be written.
    if (key == "position")
        LuaPushPoint(L, picture.GetPosition());
    else if (key == "rotation")
        lua_pushnumber(L, picture.m_fRotation);
    else if (key == "rotationCenter")
        LuaPushPoint(L, picture.m_rotationCentre);
    else if (key == "scale" || key == "scaleX")
        lua_pushnumber(L, picture.m_fScaleX);
    else if (key == "scaleY")
        lua_pushnumber(L, picture.m_fScaleY);
    else if (key == "shaderSet")
        lua_pushinteger(L, picture.m_nShader);
    else if (key == "size")
        lua_pushnumber(L, picture.GetScale());
    else if (key == "width")
        lua_pushinteger(L, picture.GetWidth());
    else if (key == "height")
        lua_pushinteger(L, picture.GetHeight());
    else
        return 0;
    return 1;
}

// Dispatches on the value's type and then the name. A mismatch is ignored without an error, so
// scale = "2" has no effect, and neither does writing width, height or size. Writing to a sprite
// whose picture is gone does nothing.
int PictureSpriteNewIndex(lua_State* L)
{
    TPictureIO* picture = CheckPictureLuaSprite(L, 1)->picture;
    std::string key;
    if (!picture || !PictureLuaKey(L, 2, key))
        return 0;
    const int type = lua_type(L, 3);
    if (type == LUA_TTABLE && (key == "position" || key == "rotationCenter")) {
        wxPoint point(0, 0);
        LuaReadPoint(L, point, 3);
        if (key == "position")
            picture->SetPosition(point, -1.0f);
        else
            picture->m_rotationCentre = point;
    } else if (type == LUA_TNUMBER) {
        // Writing scale sets both factors, although reading it back gives only the horizontal one.
        const lua_Number value = lua_tonumber(L, 3);
        if (key == "rotation")
            picture->m_fRotation = static_cast<float>(value);
        else if (key == "scale")
            picture->m_fScaleX = picture->m_fScaleY = static_cast<float>(value);
        else if (key == "scaleX")
            picture->m_fScaleX = static_cast<float>(value);
        else if (key == "scaleY")
            picture->m_fScaleY = static_cast<float>(value);
        else if (key == "shaderSet")
            picture->m_nShader = static_cast<int>(lua_tointeger(L, 3));
        else if (key == "matrixId")
            // The renderer applies the script matrix or none: matrix 0 is the plain one.
            picture->m_bTransformable = LuaNumberToInt(value) != 0;
    } else if (type == LUA_TSTRING && key == "path") {
        size_t length = 0;
        const char* text = lua_tolstring(L, 3, &length);
        picture->SetPath(TUTF8String(text, text + length));
    }
    return 0;
}

// --- Movie userdata ------------------------------------------------------------------------------

TScriptMovie* CheckPictureLuaMovie(lua_State* L)
{
    // Accepts the movie only as argument 1 and raises a script error for anything else. The movie
    // inside may be null, which each method has to handle.
    return static_cast<TScriptMovie*>(luaL_checkudata(L, 1, kGraphicsMovieMetatable));
}

int PictureMovieDraw(lua_State* L)
{
    TMovie* movie = CheckPictureLuaMovie(L)->movie;
    const auto x = static_cast<float>(luaL_optnumber(L, 2, 0.0));
    const auto y = static_cast<float>(luaL_optnumber(L, 3, 0.0));
    const auto width = static_cast<float>(luaL_optnumber(L, 4, -1.0));
    const auto height = static_cast<float>(luaL_optnumber(L, 5, -1.0));
    // False for a finished movie, without a script error; otherwise whatever the movie's Draw
    // reports. An absent width or height is passed on as -1.
    lua_pushboolean(L, movie && movie->Draw(x, y, width, height));
    return 1;
}

// Serves as both finish and __gc. The second call finds null and does nothing, and the other
// methods keep working on the emptied userdata.
int PictureMovieFinish(lua_State* L)
{
    TScriptMovie* script = CheckPictureLuaMovie(L);
    if (script->movie) {
        script->movie->Close();
        delete script->movie;
        script->movie = nullptr;
    }
    return 0;
}

int PictureMovieSeek(lua_State* L)
{
    TMovie* movie = CheckPictureLuaMovie(L)->movie;
    // Cuts the position down to whole milliseconds: 1.23456 seconds becomes 1234 and is sought as
    // 1.234. The argument is checked even when the movie is already finished.
    const double milliseconds = std::trunc(luaL_checknumber(L, 2) * 1000.0);
    if (movie)
        movie->Seek(static_cast<float>(milliseconds / 1000.0));
    return 0;
}

int PictureMovieGetDuration(lua_State* L)
{
    TMovie* movie = CheckPictureLuaMovie(L)->movie;
    lua_pushnumber(L, movie ? movie->GetDuration() : 0.0f);
    return 1;
}

int PictureMovieGetTime(lua_State* L)
{
    TMovie* movie = CheckPictureLuaMovie(L)->movie;
    lua_pushnumber(L, movie ? movie->GetTime() : 0.0f);
    return 1;
}

// Returns the userdata itself, so calls can be chained, as in movie:pause():getTime(). This also
// holds for a finished movie.
int PictureMoviePause(lua_State* L)
{
    if (TMovie* movie = CheckPictureLuaMovie(L)->movie)
        movie->Pause();
    lua_pushvalue(L, 1);
    return 1;
}

int PictureMovieResume(lua_State* L)
{
    if (TMovie* movie = CheckPictureLuaMovie(L)->movie)
        movie->Resume();
    lua_pushvalue(L, 1);
    return 1;
}

// Ahead of its definition for the same reason as the sprite pair: the list and the lookup refer to
// each other.
int PictureMovieIndex(lua_State* L);
int PictureMovieNewIndex(lua_State* L);

// Searched by PictureMovieIndex, so a new movie method has to be added here as well as to
// kMovieFunctions for scripts to reach it.
const luaL_Reg kPictureMovieMethods[] = {
    {"draw", &PictureMovieDraw},
    {"finish", &PictureMovieFinish},
    {"seek", &PictureMovieSeek},
    {"getDuration", &PictureMovieGetDuration},
    {"getTime", &PictureMovieGetTime},
    {"pause", &PictureMoviePause},
    {"resume", &PictureMovieResume},
    {"__index", &PictureMovieIndex},
    {"__newindex", &PictureMovieNewIndex},
    {"__gc", &PictureMovieFinish},
};

int PictureMovieIndex(lua_State* L)
{
    TMovie* movie = CheckPictureLuaMovie(L)->movie;
    if (lua_type(L, 2) != LUA_TSTRING)
        return 0;
    const char* name = lua_tostring(L, 2);
    for (const luaL_Reg& method : kPictureMovieMethods)
        if (std::strcmp(name, method.name) == 0) {
            lua_pushcfunction(L, method.func);
            return 1;
        }
    // Tested only after the methods, so a finished movie still answers getTime with 0 and accepts
    // another finish, while its width and height read as nil.
    if (!movie)
        return 0;
    if (std::strcmp(name, "width") == 0)
        lua_pushinteger(L, movie->GetWidth());
    else if (std::strcmp(name, "height") == 0)
        lua_pushinteger(L, movie->GetHeight());
    else
        return 0;
    return 1;
}

/// t[index] as an integer colour component; 0 when it is no number.
int PictureLuaColourComponent(lua_State* L, int table, int index)
{
    // Read raw, without metamethods. lua_isnumber also accepts numeric strings, so "128" counts as
    // 128. The value is popped before returning, which keeps the stack level for the next
    // component.
    lua_rawgeti(L, table, index);
    const int value = lua_isnumber(L, -1) ? LuaNumberToInt(lua_tonumber(L, -1)) : 0;
    lua_pop(L, 1);
    return value;
}

// Takes loop, blend and color, each with one value type only: loop = 1 is ignored because it is
// not a boolean. Assignments to a finished movie are dropped.
int PictureMovieNewIndex(lua_State* L)
{
    TMovie* movie = CheckPictureLuaMovie(L)->movie;
    if (!movie || lua_type(L, 2) != LUA_TSTRING)
        return 0;
    const std::string key = lua_tostring(L, 2);
    const int type = lua_type(L, 3);
    if (key == "loop" && type == LUA_TBOOLEAN) {
        movie->SetLoop(lua_toboolean(L, 3) != 0);
    } else if (key == "blend" && type == LUA_TNUMBER) {
        movie->SetBlendMode(LuaNumberToInt(lua_tonumber(L, 3)));
    } else if (key == "color" && type == LUA_TTABLE) {
        // Reads table entries 1 to 4 and keeps the low byte of each, so 300 becomes 44 and -1
        // becomes 255. A missing entry gives 0, the fourth included.
        const auto component = [L](int index) {
            return static_cast<uint8_t>(PictureLuaColourComponent(L, 3, index) & 0xFF);
        };
        movie->SetColour(wxColour(component(1), component(2), component(3), component(4)));
    }
    return 0;
}

} // namespace

// --- pictures ------------------------------------------------------------------------------------

int GraphicsLoadFromFile(lua_State* L)
{
    const wxString path = NormalizedPath(PictureLuaPathArgument(L, 1));
    TPictureIO* picture = PushNewPictureLuaSprite(L);
    // On failure the userdata is replaced by nil, and the collector later frees its picture. This
    // differs from the memory loaders, which return an empty sprite.
    if (!picture->Load(path, 0)) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    return 1;
}

int GraphicsLoadMemoryJPG(lua_State* L)
{
    TPictureJPG codec;
    // Keeps the decoded pixels in memory beside the texture; the PNG and WebP loaders free theirs
    // once the texture exists.
    DecodePictureLuaMemory(L, codec, true);
    return 1;
}

int GraphicsLoadMemoryPNG(lua_State* L)
{
    TPicturePNG codec;
    DecodePictureLuaMemory(L, codec, false);
    return 1;
}

int GraphicsLoadMemoryWEBP(lua_State* L)
{
    TPictureWebP codec;
    DecodePictureLuaMemory(L, codec, false);
    return 1;
}

// --- tweens --------------------------------------------------------------------------------------

int GraphicsEvalTween(lua_State* L)
{
    const double from = luaL_checknumber(L, 1);
    const double to = luaL_checknumber(L, 2);
    double progress = luaL_checknumber(L, 3);
    const int easing = static_cast<int>(luaL_checkinteger(L, 4));
    // An easing number without a function falls back to easeLinearInOut, so the tween always gets
    // a curve to call.
    TEasingPointer function = FindEasing(easing);
    if (!function)
        function = FindEasing(easeLinearInOut);
    // The duration is 1.0, so the progress can be used directly as the elapsed time of a single
    // update.
    Tween tween(from, to, 1.0, function, false, false);
    if (progress > 1.0)
        progress = 1.0;
    // Written as a negated test so that NaN is caught too: it passes the check against 1.0, fails
    // this comparison and becomes 0. A progress of 1.7 is cut to 1, and -0.5 to 0.
    if (!(progress >= 0.0))
        progress = 0.0;
    tween.Update(static_cast<float>(progress));
    lua_pushnumber(L, tween.m_value);
    return 1;
}

// --- fonts ---------------------------------------------------------------------------------------

int GraphicsPerformLinebreaks(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    // Stays empty when there is no font manager, and the script then gets an empty table instead
    // of nil.
    std::vector<wxString> lines;
    if (TFontManager* fonts = PictureLuaFonts())
        fonts->SplitText(FromUTF8(std::string_view(text, length)), lines);
    std::vector<TUTF8String> utf8;
    utf8.reserve(lines.size());
    for (const wxString& line : lines)
        utf8.emplace_back(line);
    LuaPushStringArray(L, utf8);
    return 1;
}

int GraphicsFontDimension(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    int width = 0;
    int height = 0;
    // Measures with the currently selected font; without one the point pushed is (0, 0).
    if (TFontManager* fonts = PictureLuaFonts(); fonts && fonts->GetCurrentFont())
        fonts->GetTextSize(FromUTF8(std::string_view(text, length)), width, height);
    LuaPushPoint(L, wxPoint(width, height));
    return 1;
}

int GraphicsFontLineHeight(lua_State* L)
{
    TFontManager* fonts = PictureLuaFonts();
    lua_pushinteger(L, fonts && fonts->GetCurrentFont() ? fonts->GetLineHeight() : 0);
    return 1;
}

int GraphicsFontColor(lua_State* L)
{
    TFontManager* fonts = PictureLuaFonts();
    const TCFont* font = fonts ? fonts->GetCurrentFont() : nullptr;
    // With no font selected the colour has all three bytes full, which comes out as 1, 1, 1.
    const auto colour = static_cast<uint32_t>(font ? font->GetInt(XmlId::FontColor) : 0xFFFFFF);
    // Three passes, one result each, lowest byte first, scaled to 0 through 1: 0x0080FF gives 1.0,
    // about 0.502 and 0.
    for (int shift = 0; shift < 24; shift += 8)
        lua_pushnumber(L, static_cast<float>((colour >> shift) & 0xFF) / 255.0f);
    return 3;
}

// --- movies --------------------------------------------------------------------------------------

int GraphicsMovieOpen(lua_State* L)
{
    const wxString path = wxFileName(PictureLuaPathArgument(L, 1)).GetFullPath();
    auto* script = static_cast<TScriptMovie*>(lua_newuserdata(L, sizeof(TScriptMovie)));
    // As with sprites, the pointer is filled in before the metatable makes the userdata subject to
    // __gc.
    script->movie = new TMovie();
    luaL_getmetatable(L, kGraphicsMovieMetatable);
    lua_setmetatable(L, -2);
    // The reference stays good because the userdata is kept on the stack until the function
    // returns it.
    TMovie& movie = *script->movie;

    TMovieOpenRecord record;
    record.m_sPath = path;
    // Subtitle position, languages and font come from the game's main object. Without a game the
    // record keeps its own defaults for them.
    if (const TGloamcrestGame* game = GetScriptingGame()) {
        const TZorObjRef main = game->GetMainObject();
        const wxPoint position = main.GetPoint(XmlId::GameVideoSubtitlePosition);
        record.m_iSubtitleX = position.x;
        record.m_iSubtitleY = position.y;
        record.m_sSubtitleLanguage = main.GetString(XmlId::GameVideoSubtitleLanguage);
        record.m_sAudioLanguage = main.GetString(XmlId::GameVideoAudioLanguage);
        // The video's own subtitle font comes first; the action text font is used only when that
        // link is empty.
        TZorObjRef font = main.GetLink(XmlId::GameVideoSubtitleFont);
        if (font.IsEmpty())
            font = main.GetLink(XmlId::GameActionTextFont);
        // Only the low 24 bits of the object number are passed on: 0x05000012 becomes 0x12.
        record.m_iSubtitleFont = font.GetId().GetNumber() & 0xFFFFFF;
    }
    record.m_pFontManager = PictureLuaFonts();
    movie.Init();
    movie.Open(record);

    // Saves the script's call stack with the movie, where openedVideos can report it. A script may
    // have replaced or removed debug, so it is tested for being a table first.
    lua_getglobal(L, "debug");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "traceback");
        // The protected call leaves exactly one value, a traceback or an error message, so the one
        // pop below fits both outcomes. Only a successful result is stored. After the debug value
        // is popped too, the movie userdata is on top again as the result.
        if (lua_pcall(L, 0, 1, 0) == 0 && lua_isstring(L, -1)) {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            movie.m_sCallStack = FromUTF8(std::string_view(text, length));
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return 1;
}

int GraphicsOpenedVideos(lua_State* L)
{
    // The texts are taken before any table is made: an allocation can run the collector, whose
    // finaliser of a dropped movie deletes it and takes it out of the registry.
    std::vector<std::array<std::string, 3>> rows;
    for (const TMovie* movie : TMovie::GetRegistry())
        rows.push_back({movie->m_sVideo.ToUTF8(), movie->m_sFile.ToUTF8(), movie->m_sCallStack.ToUTF8()});
    lua_createtable(L, static_cast<int>(rows.size()), 0);
    int index = 0;
    // Each row becomes a table with the keys video, file and callstack, in the order the texts
    // were collected above. The outer table counts from 1, as Lua arrays do, hence the increment
    // before the store.
    for (const std::array<std::string, 3>& row : rows) {
        lua_createtable(L, 0, 3);
        const char* const names[] = {"video", "file", "callstack"};
        for (size_t i = 0; i < row.size(); ++i) {
            lua_pushlstring(L, row[i].data(), row[i].size());
            lua_setfield(L, -2, names[i]);
        }
        lua_rawseti(L, -2, ++index);
    }
    return 1;
}

// --- animations ----------------------------------------------------------------------------------

int GraphicsInstantiateAnimation(lua_State* L)
{
    TZorObjRef definition;
    LuaReadObject(L, definition, 1);
    // Only exactly 1 plays it in reverse; any other number counts as forward.
    const bool reverse = luaL_optinteger(L, 2, 0) == 1;
    const auto size = static_cast<float>(luaL_optinteger(L, 3, 100));
    TGAnimation* animation = InstantiateAnimation(definition, reverse, size);
    // A failed start is logged and gives no result, so the script reads nil instead of getting an
    // error.
    if (!animation) {
        LogAt(eLogError, u"Can't start animation %s", ObjectRefText(definition));
        return 0;
    }
    // The script receives an object reference, not a userdata that owns the animation, so
    // collecting it deletes nothing.
    LuaPushObjectRef(L, *animation);
    return 1;
}

int GraphicsDrawAnimation(lua_State* L)
{
    TZorObjRef row;
    LuaReadObject(L, row, 1);
    const auto alpha = static_cast<float>(luaL_optnumber(L, 2, 1.0));
    const auto colour = static_cast<int32_t>(luaL_optinteger(L, 3, 0xFFFFFF));
    // Only an ActiveAnimations row names one running animation.
    TGAnimation* animation = GetRunningAnimationByActiveObject(row);
    // An unknown row is logged as an error, and the script carries on.
    if (!animation) {
        LogAt(eLogError, u"graphics_drawAnimation: Animation %s not found", ObjectText(row.GetPtr()));
        return 0;
    }
    animation->Draw(alpha, colour, -1);
    return 0;
}

int GraphicsGetCurrentSpritePath(lua_State* L)
{
    const TPictureIO* picture = PictureLuaAnimationPicture(L);
    if (!picture)
        return 0;
    // An existing picture gives its path; without a running animation or picture the script reads
    // nil.
    const TUTF8String& path = picture->GetPathData();
    lua_pushstring(L, path.c_str());
    return 1;
}

int GraphicsGetAnimationSize(lua_State* L)
{
    const TPictureIO* picture = PictureLuaAnimationPicture(L);
    if (!picture)
        return 0;
    LuaPushPoint(L, wxPoint(picture->GetWidth(), picture->GetHeight()));
    return 1;
}

int GraphicsGetAnimationInnerSize(lua_State* L)
{
    const TPictureIO* picture = PictureLuaAnimationPicture(L);
    const TRenderSprite* sprite = picture ? picture->GetSprite() : nullptr;
    // A picture without a render sprite, or a sprite without pieces, gives no result. The check
    // also protects front() below, which must not be called on an empty list.
    if (!sprite || sprite->GetPieces().empty())
        return 0;
    const TTextureHandle& piece = *sprite->GetPieces().front();
    // Only the first piece is used. Its edges are turned into a position and a size: left 4, top
    // 2, right 36, bottom 50 gives (4, 2, 32, 48).
    LuaPushRect(L, wxRect(piece.srcLeft, piece.srcTop, piece.srcRight - piece.srcLeft, piece.srcBottom - piece.srcTop));
    return 1;
}

int GraphicsGetCharacterTextPosition(lua_State* L)
{
    TZorObjRef row;
    LuaReadObject(L, row, 1);
    if (row.IsEmpty() || row.GetId().GetTable() != eCharacters)
        return 0;
    TGameControl* control = GetGameControl();
    TGCharacter* character = control ? control->FindCharacter(row) : nullptr;
    if (!character)
        return 0;
    wxRect bounds;
    character->GetBoundingRect(bounds);
    // The middle of the top edge of the bounding box, with odd widths halved downwards: x 100 and
    // width 51 give 125.
    LuaPushPoint(L, wxPoint(bounds.x + (bounds.width >> 1), bounds.y));
    return 1;
}

// --- globals -------------------------------------------------------------------------------------

int GraphicsSha1(lua_State* L)
{
    const char* text = luaL_checklstring(L, 1, nullptr);
    // Up to the first zero byte: digests stored by games were made that way.
    uint8_t digest[20];
    SHA1Digest(reinterpret_cast<const uint8_t*>(text), std::strlen(text), digest);
    // Two hex digits for each of the 20 bytes, plus the closing zero.
    char hex[41];
    SHA1ToHex(digest, hex);
    lua_pushstring(L, hex);
    return 1;
}

int GraphicsSetDelay(lua_State* L)
{
    // Read as a number and held to the int range: a delay beyond it waits as long as an int
    // allows instead of wrapping into one that is due at once.
    const auto delay = static_cast<double>(TruncateToInt(luaL_checknumber(L, 1)));
    // May be null; the type of argument 2 is still checked then, so a wrong call raises its error
    // either way, and a correct one schedules nothing.
    TGameControl* control = GetGameControl();
    switch (lua_type(L, 2)) {
    case LUA_TSTRING: {
        size_t length = 0;
        const char* code = lua_tolstring(L, 2, &length);
        if (control)
            control->AddDelayedLuaString(delay, std::string(code, length));
        break;
    }
    case LUA_TFUNCTION:
        if (control) {
            // luaL_ref pops the value it stores, so a copy is pushed for it. The registry entry
            // keeps the function from being collected until it is due, and its number goes to the
            // game control. It is made only when there is a control to take it.
            lua_pushvalue(L, 2);
            control->AddDelayedLuaFunction(delay, luaL_ref(L, LUA_REGISTRYINDEX));
        }
        break;
    default:
        return luaL_error(L, "param 2 should be string or function");
    }
    return 0;
}

// The list graphicsLua.cpp registers as the sprite metatable. luaL_register stops at the closing
// null pair, so that pair must stay last.
const luaL_Reg kSpriteFunctions[] = {
    {"new", &PictureSpriteNew},
    {"clear", &PictureSpriteClear},
    {"__index", &PictureSpriteIndex},
    {"__newindex", &PictureSpriteNewIndex},
    {"__call", &PictureLuaNothing},
    {"__gc", &PictureSpriteCollect},
    {nullptr, nullptr},
};

// The same form for movies. __gc is the finish function, so a movie the script merely drops is
// closed and deleted as well.
const luaL_Reg kMovieFunctions[] = {
    {"draw", &PictureMovieDraw},
    {"finish", &PictureMovieFinish},
    {"seek", &PictureMovieSeek},
    {"getDuration", &PictureMovieGetDuration},
    {"getTime", &PictureMovieGetTime},
    {"pause", &PictureMoviePause},
    {"resume", &PictureMovieResume},
    {"__index", &PictureMovieIndex},
    {"__newindex", &PictureMovieNewIndex},
    {"__gc", &PictureMovieFinish},
    {nullptr, nullptr},
};
