#pragma once
// The scripts' curl module over libcurl: easy objects (one blocking transfer
// each, options set one by one, Lua functions as transfer callbacks), multi
// objects that drive several easy objects without blocking, URL escaping and
// the library's numbers as module fields. Library failures come back to the
// script as nil, message, code; misuse raises Lua errors.

#include <lua.hpp>

/// Opens the module into L: the global curl, package.loaded.curl and the metatables curlT and
/// curlmT. Leaves the module table on top and returns 1, in the form of a Lua module opener.
int OpenCurlBinding(lua_State* L);

/// A script's number for a long option: truncated, taken modulo 2^32 as a signed 32-bit value
/// and sign-extended, so -1 stays -1 and 0xFFFFFFEF becomes libcurl's 64-bit CURLAUTH_ANY.
long CurlOptionLong(lua_Number value);
