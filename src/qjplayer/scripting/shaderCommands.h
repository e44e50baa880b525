#pragma once
// The scripts' shader commands: shaderCompile appends a program (GLSL sources, a shader name or
// a packed "QJCBIN" binary) to the renderer's script-shader list, shaderUniform sets one of its
// uniforms, shaderSetOptions defines the render passes of the frame composition. The helpers
// below are shared with the graphics table's shader functions. Main thread.

#include <cstddef>
#include <string>
#include <string_view>

#include <lua.hpp>

class TGraphicsOGL;
class TShader;

void RegisterShaderCompile(lua_State* L);
void RegisterShaderUniform(lua_State* L);
void RegisterShaderSetOptions(lua_State* L);

/// The renderer holding the script-shader list; null without the OpenGL renderer.
TGraphicsOGL* GetScriptShaderRenderer();
/// The script shader of number (from 1); null outside the list.
TShader* GetScriptShaderByNumber(long long number);

/// Takes prefix off name when name is longer than the prefix and starts with it.
bool TakeUniformPrefix(std::string_view& name, std::string_view prefix);
/// A sampler's picture path without a leading "zorpath:".
std::string_view WithoutZorPath(std::string_view path);
/// A vector or matrix uniform by the number of values (2, 3, 4, 9 or 16, in the given order);
/// false, nothing set, for any other count. The shader must be valid.
bool SetUniformValues(TShader& shader, const std::string& name, const float* values, size_t count);

/// The blend factor of a composition value of shaderSetOptions (one for unknown values).
int CompositionFactor(int value);
