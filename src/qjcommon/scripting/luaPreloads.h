#pragma once
// The modules scripts can require with no file on disk: LuaSocket's C cores,
// its Lua modules (socket, socket.ftp, socket.http, socket.smtp, socket.tp,
// socket.url, socket.headers, ltn12, mime) and the remote-debugger client
// mobdebug. Each loader runs when a script first requires its module.

#include <lua.hpp>

/// Stores the loaders into the package.preload table on top of L's stack.
void OpenModuleLoaders(lua_State* L);
