#pragma once
// The scripts' sprite userdata (Gloamcrest.Sprite), shared by the units of the graphics table
// that create sprites and those that draw them. Main thread.

#include <lua.hpp>

class TPictureIO;

/// The block of a Gloamcrest.Sprite userdata; the picture is owned (null when none is loaded).
struct TScriptSprite {
    TPictureIO* picture = nullptr;
};

/// The sprite userdata at index (a Lua argument error otherwise) and its picture, which may be
/// null.
TPictureIO* CheckScriptSprite(lua_State* L, int index);
