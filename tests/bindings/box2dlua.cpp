#include "box2dlua.h"

#include <tolua++.h>

#include "bindings/Box2D.h"

namespace
{

/// The runtime's own cast, unguarded, through its public calls (scripts cannot reach the runtime's
/// function behind the module's guard): an object or address given the box of a type by name.
int RawCast(lua_State* L)
{
    void* object =
        lua_islightuserdata(L, 1) ? tolua_touserdata(L, 1, nullptr) : tolua_tousertype(L, 1, nullptr);
    const char* type = tolua_tostring(L, 2, nullptr);
    if (object && type)
        tolua_pushusertype(L, object, type);
    else
        lua_pushnil(L);
    return 1;
}

} // namespace

TBox2DLua::TBox2DLua() : m_pState(luaL_newstate())
{
    luaL_openlibs(m_pState);
    tolua_Box2D_open(m_pState);
    // The runtime's cast as rawcast: it brings objects of another class to the wrappers' and
    // accessors' own checks, as a box does whose address another object took since (the runtime
    // gives an address one box).
    lua_register(m_pState, "rawcast", &RawCast);
}

TBox2DLua::~TBox2DLua()
{
    Close();
}

void TBox2DLua::Close()
{
    if (m_pState)
        lua_close(m_pState);
    m_pState = nullptr;
}

std::string TBox2DLua::Run(const std::string& code)
{
    lua_State* L = m_pState;
    const int top = lua_gettop(L);
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        std::string message = "ERROR: ";
        message += lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_settop(L, top);
        return message;
    }
    std::string text;
    for (int i = top + 1; i <= lua_gettop(L); ++i) {
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!text.empty())
            text += ' ';
        text += lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return text;
}

std::string TBox2DLua::Error(const std::string& code)
{
    std::string result = Run(code);
    if (result.rfind("ERROR: ", 0) != 0)
        return "";
    result.erase(0, 7);
    // "test:3: message": the chunk name and line go before the text.
    if (result.rfind("test:", 0) == 0) {
        const size_t colon = result.find(": ", 5);
        if (colon != std::string::npos)
            result.erase(0, colon + 2);
    }
    return result;
}
