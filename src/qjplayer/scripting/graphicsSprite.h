#pragma once
// The scripts' picture userdata (Gloamcrest.Sprite) as the graphics table's units share it:
// one owned picture, null once the userdata was collected or cleared by its __gc.

#include <lua.hpp>

class TPictureIO;

struct TScriptSprite {
    TPictureIO* picture;
};

/// The picture of the Gloamcrest.Sprite userdata at index (null for a collected one); any
/// other value raises Lua's argument-type error.
TPictureIO* CheckScriptSprite(lua_State* L, int index);
