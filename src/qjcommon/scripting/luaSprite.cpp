/*
 * Backs script sprites with userdata whose payload is one TSprite pointer, owned by that userdata
 * until __gc deletes it. Registration builds one methods table that serves both as __index and as
 * the metatable scripts get to see. Creation attaches the registered metatable, so
 * RegisterSpriteBinding has to run first on a state, or new sprites get no methods and no
 * finaliser. Methods fetch the pointer through CheckSprite and cope with null. Paths are stored
 * with backslashes and handed back with forward slashes.
 */
#include "qjcommon/scripting/luaSprite.h"

#include <algorithm>
#include <string>

#include "baselib/geometry.h"
#include "baselib/sprite.h"
#include "baselib/wxfile.h"
#include "baselib/wxstring.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "graphicslib/texture.h"
#include "qjcommon/scripting/luaValues.h"
#include "qjcommon/scripting/zorLua.h"

namespace
{

/// The userdata's slot: null once a script has called __gc itself.
TSprite** CheckSprite(lua_State* L)
{
    // Raises a Lua error for a value of another type, so callers need not test the slot's address,
    // only the pointer in it.
    return static_cast<TSprite**>(luaL_checkudata(L, 1, kSpriteMetatable));
}

/// A script path as the engine stores it: backslashes, no doubled separators.
TUTF8String ScriptPath(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return TUTF8String(NormalizedPath(FromUTF8(std::string_view(text, length))));
}

/// The sprite's path with forward slashes.
std::string SlashPath(const TSprite& sprite)
{
    // Works on a copy, so the sprite itself keeps its backslashes.
    wxString path = sprite.GetPath();
    std::replace(path.begin(), path.end(), u'\\', u'/');
    return path.ToUTF8();
}

void PushText(lua_State* L, const std::string& text)
{
    lua_pushlstring(L, text.data(), text.size());
}

void PushSize(lua_State* L, int width, int height)
{
    lua_createtable(L, 0, 2);
    lua_pushinteger(L, width);
    lua_setfield(L, -2, "x");
    lua_pushinteger(L, height);
    lua_setfield(L, -2, "y");
}

int CreateSprite(lua_State* L)
{
    size_t length = 0;
    // Raises before the userdata exists when the argument is no string. A number passes as its
    // text, so 12 becomes the path "12", unlike in setPath.
    const char* text = luaL_checklstring(L, 1, &length);
    auto** slot = static_cast<TSprite**>(lua_newuserdata(L, sizeof(TSprite*)));
    *slot = nullptr;
    *slot = new TSprite(NormalizedPath(FromUTF8(std::string_view(text, length))));
    // Attached last, so that __gc can only meet a slot that has been set; lua_newuserdata leaves
    // its memory uninitialised.
    luaL_getmetatable(L, kSpriteMetatable);
    lua_setmetatable(L, -2);
    return 1;
}

int SpriteToString(lua_State* L)
{
    const TSprite* sprite = *CheckSprite(L);
    if (!sprite || sprite->IsEmpty()) {
        lua_pushliteral(L, "Sprite: Empty");
        return 1;
    }
    const wxString text = wxString::Format(
        u"Sprite: path %s, width %d, height %d, pos (%d,%d)", FromUTF8(SlashPath(*sprite)),
        sprite->GetWidth(), sprite->GetHeight(), sprite->GetPosition().x, sprite->GetPosition().y);
    PushText(L, text.ToUTF8());
    return 1;
}

int SpriteGc(lua_State* L)
{
    // Both the collector and a script may run this on one sprite; with the slot nulled, the second
    // run deletes null, which does nothing.
    TSprite** slot = CheckSprite(L);
    delete *slot;
    *slot = nullptr;
    return 0;
}

int SetPath(lua_State* L)
{
    TSprite* sprite = *CheckSprite(L);
    // Only a real string: a number is not taken for a path.
    if (sprite && lua_type(L, 2) == LUA_TSTRING)
        sprite->SetPath(ScriptPath(L, 2));
    return 0;
}

int GetPath(lua_State* L)
{
    const TSprite* sprite = *CheckSprite(L);
    if (!sprite)
        return 0;
    PushText(L, SlashPath(*sprite));
    return 1;
}

/// The picture's size from the renderer's cache, else from loading it at once; (-1, -1) when it
/// cannot be loaded.
int GetSize(lua_State* L)
{
    TSprite* sprite = *CheckSprite(L);
    if (!sprite)
        return 0;
    // Changes the script's own sprite, so the alpha mode stays set after the call. It must precede
    // the read of the mode, which goes into the cache key.
    if (sprite->GetTransparency() == eTransparencyUndefined)
        sprite->SetTransparency(eTransparencyAlpha, 0);
    const int mode = sprite->GetTransparency();
    // The colour counts only in colour-key mode, so sprites differing just in an unused colour
    // share one key. For path P, mode m and colour 255 the key is P_0_m_255_0 with colour key,
    // else P_0_m_0_0.
    const int key = mode == eTransparencyColorKey ? sprite->GetTranspColor() : 0;
    const wxString cacheKey =
        wxString::Format(u"%s_%d_%d_%d_%d", sprite->GetPathData().ToString(), 0, mode, key, 0);
    TGraphicsInterface* renderer = GetGraphicsInterface();
    // With no renderer the lookup is skipped and the picture is loaded below.
    if (const TRenderSprite* cached = renderer ? renderer->FindCachedSprite(cacheKey) : nullptr) {
        PushSize(L, cached->m_nWidth, cached->m_nHeight);
        return 1;
    }
    TPictureIO picture(*sprite, false);
    picture.WaitForPreload(false);
    const TRenderSprite* loaded = picture.GetSprite();
    PushSize(L, loaded ? loaded->m_nWidth : -1, loaded ? loaded->m_nHeight : -1);
    return 1;
}

int SetPosition(lua_State* L)
{
    TSprite* sprite = *CheckSprite(L);
    if (!sprite || !lua_istable(L, 2))
        return 0;
    // Index 2 is absolute, so it still names the table after the first push; x then lies at -2 and
    // y at -1. A missing field reads as 0: {x = 5} moves the sprite to (5, 0).
    lua_getfield(L, 2, "x");
    lua_getfield(L, 2, "y");
    // Held to the int range like every point a script gives.
    const wxPoint position(TruncateToInt(lua_tonumber(L, -2)), TruncateToInt(lua_tonumber(L, -1)));
    lua_pop(L, 2);
    sprite->SetPosition(position, -1.0f);
    return 0;
}

int GetPosition(lua_State* L)
{
    const TSprite* sprite = *CheckSprite(L);
    if (!sprite)
        return 0;
    PushSize(L, sprite->GetPosition().x, sprite->GetPosition().y);
    return 1;
}

constexpr luaL_Reg kSpriteMethods[] = {
    {"__tostring", &LuaGuarded<SpriteToString>}, {"__gc", &LuaGuarded<SpriteGc>},
    {"setPath", &LuaGuarded<SetPath>},           {"getPath", &LuaGuarded<GetPath>},
    {"getSize", &LuaGuarded<GetSize>},           {"setPosition", &LuaGuarded<SetPosition>},
    {"getPosition", &LuaGuarded<GetPosition>},
};

} // namespace

void RegisterSpriteBinding(lua_State* L)
{
    lua_newtable(L);
    const int methods = lua_gettop(L);
    luaL_newmetatable(L, kSpriteMetatable);
    lua_pushvalue(L, methods);
    // A script's getmetatable now returns the methods table, not the metatable that the collector
    // takes __gc from.
    lua_setfield(L, -2, "__metatable");
    lua_pushcfunction(L, &LuaGuarded<SpriteToString>);
    lua_setfield(L, -2, "__tostring");
    lua_pushvalue(L, methods);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &LuaGuarded<SpriteGc>);
    lua_setfield(L, -2, "__gc");
    // The registry keeps the metatable. Its __index refers to the same methods table, so the
    // entries added below are found too.
    lua_pop(L, 1);
    for (const luaL_Reg& method : kSpriteMethods) {
        lua_pushcfunction(L, method.func);
        lua_setfield(L, methods, method.name);
    }
    lua_pop(L, 1);
    lua_register(L, "createSprite", &LuaGuarded<CreateSprite>);
}

void PushSprite(lua_State* L, const TSprite& sprite)
{
    auto** slot = static_cast<TSprite**>(lua_newuserdata(L, sizeof(TSprite*)));
    *slot = nullptr;
    *slot = new TSprite(sprite);
    luaL_getmetatable(L, kSpriteMetatable);
    lua_setmetatable(L, -2);
}
