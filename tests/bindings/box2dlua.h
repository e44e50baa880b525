#pragma once
// A LuaJIT state with the b2 module for the binding tests, and helpers that run a chunk and give
// its results or its error as text.

#include <lua.hpp>

#include <string>

class TBox2DLua
{
public:
    TBox2DLua();
    ~TBox2DLua();
    TBox2DLua(const TBox2DLua&) = delete;
    TBox2DLua& operator=(const TBox2DLua&) = delete;

    lua_State* State() const { return m_pState; }
    /// Runs code; the returned values as text joined by spaces, or "ERROR: " and the message.
    std::string Run(const std::string& code);
    /// Runs code that must fail; the error message with the chunk position cut off ("" when it
    /// did not fail).
    std::string Error(const std::string& code);
    /// Closes the state now (collectors run).
    void Close();

private:
    lua_State* m_pState = nullptr;
};
