#pragma once
// Sprites in scripts: a userdata that owns its own copy of a picture reference
// (Gloamcrest.TSprite), made by createSprite or handed out for sprite fields.
// Changing one never changes a project field. Main thread only.

#include <lua.hpp>

class TSprite;

/// The registry name of the sprite metatable.
inline constexpr const char* kSpriteMetatable = "Gloamcrest.TSprite";

/// Creates the methods table and the metatable and sets the global createSprite.
void RegisterSpriteBinding(lua_State* L);
/// Pushes a new sprite userdata holding a copy of sprite.
void PushSprite(lua_State* L, const TSprite& sprite);
