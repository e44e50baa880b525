#pragma once
// The functions of the scripts' graphics table and of its userdata types, by the unit that
// holds them; graphicsLua.cpp registers them in their fixed order. Main thread.

#include <lua.hpp>

inline constexpr const char* kGraphicsSpriteMetatable = "Gloamcrest.Sprite";
inline constexpr const char* kGraphicsFramebufferMetatable = "Gloamcrest.TFramebuffer";
inline constexpr const char* kGraphicsBufferMetatable = "Gloamcrest.TBuffer";
inline constexpr const char* kGraphicsMovieMetatable = "Gloamcrest.TMovie";

// graphicsLua.cpp: immediate drawing, draw layers, render settings, clipboard, noise.
int GraphicsDrawFont(lua_State* L);
int GraphicsDrawSprite(lua_State* L);
int GraphicsDrawSpriteWithNineRect(lua_State* L);
int GraphicsDrawBox(lua_State* L);
int GraphicsDrawLine(lua_State* L);
int GraphicsAddDrawFunc(lua_State* L);
int GraphicsRemoveDrawFunc(lua_State* L);
int GraphicsClipboard(lua_State* L);
int GraphicsIsUpsideDown(lua_State* L);
int GraphicsUnlockAspectRatio(lua_State* L);
int GraphicsLockAspectRatio(lua_State* L);
int GraphicsSetScrollPosition(lua_State* L);
int GraphicsGetScrollPosition(lua_State* L);
int GraphicsGetMatrix1Properties(lua_State* L);
int GraphicsClear(lua_State* L);
int GraphicsSetProperty(lua_State* L);
int GraphicsNoise(lua_State* L);
int GraphicsNoise2(lua_State* L);

// graphicsShaderLua.cpp: shaders, framebuffers, vertex and index buffers.
int GraphicsLightmapCallback(lua_State* L);
int GraphicsShaderUniform(lua_State* L);
int GraphicsShaderCallback(lua_State* L);
int GraphicsShaderDrawCallback(lua_State* L);
int GraphicsShaderUse(lua_State* L);
int GraphicsShaderAttrib(lua_State* L);
int GraphicsDrawIndexed(lua_State* L);
int GraphicsSetupOffsets(lua_State* L);
int GraphicsCreateIndexBuffer(lua_State* L);
int GraphicsCreateBuffer(lua_State* L);
int GraphicsCreateFramebuffer(lua_State* L);
int GraphicsBindFramebuffer(lua_State* L);
extern const luaL_Reg kFramebufferFunctions[]; // bind, __gc
extern const luaL_Reg kBufferFunctions[];      // bind, update, __gc

// graphicsPictureLua.cpp: pictures, fonts, animations, movies, tweens and the globals.
int GraphicsLoadFromFile(lua_State* L);
int GraphicsLoadMemoryJPG(lua_State* L);
int GraphicsLoadMemoryPNG(lua_State* L);
int GraphicsLoadMemoryWEBP(lua_State* L);
int GraphicsEvalTween(lua_State* L);
int GraphicsPerformLinebreaks(lua_State* L);
int GraphicsFontDimension(lua_State* L);
int GraphicsFontLineHeight(lua_State* L);
int GraphicsFontColor(lua_State* L);
int GraphicsMovieOpen(lua_State* L);
int GraphicsInstantiateAnimation(lua_State* L);
int GraphicsDrawAnimation(lua_State* L);
int GraphicsGetCurrentSpritePath(lua_State* L);
int GraphicsGetAnimationSize(lua_State* L);
int GraphicsGetAnimationInnerSize(lua_State* L);
int GraphicsGetCharacterTextPosition(lua_State* L);
int GraphicsOpenedVideos(lua_State* L);
int GraphicsSha1(lua_State* L);     // the global sha1
int GraphicsSetDelay(lua_State* L); // the global setDelay
extern const luaL_Reg kSpriteFunctions[]; // new, clear, __index, __newindex, __call, __gc
extern const luaL_Reg kMovieFunctions[];  // draw, finish, seek, getDuration, getTime, pause,
                                          // resume, __index, __newindex, __gc

// box2DDebugRender.cpp: the Box2D debug renderer.
int GraphicsCreateBox2DDebugRender(lua_State* L);
int GraphicsSetDebugRenderOffset(lua_State* L);
