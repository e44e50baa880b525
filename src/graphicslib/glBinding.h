#pragma once
// The binding caches every OpenGL class of the back end binds through, so that a
// bind of what is already bound costs no OpenGL call, and the error report read after
// a group of calls. Valid for the one context current on the main thread.

#include <initializer_list>

/// Back to a fresh context's bindings (unit 0 active, nothing bound, no program).
void ResetGLBindingCaches();

/// Selects unit when another is active, then binds name there; unit 0 skips a bind of
/// the name it already holds, other units always bind.
void BindTextureOnUnit(int unit, int name);
/// Binds name on the unit that is active, with the same rule.
void BindTextureOnActiveUnit(int name);
/// Deletes the texture names given (-1 entries skipped), keeping the cache true.
void DeleteTextures(std::initializer_list<int> names);

/// Binds name to GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER unless that binding holds it.
void BindBuffer(bool index, unsigned name);
/// Deletes a buffer name, keeping the caches true.
void DeleteBuffer(unsigned name);

/// glUseProgram unless program is current.
void UseProgram(int program);
/// Deletes a program, forgetting it when it is current.
void DeleteProgram(int program);

/// Reads glGetError; a failure is logged at Info level with site and the code in hex.
void ReportGLError(int site);
