#pragma once
// The OpenGL entry points the back end calls, as one table of function pointers
// loaded through SDL from the current context's driver (no link to libGL, no GLX-only
// loader). The table can be swapped for recording wrappers that log every call with
// its arguments before passing it on: the call log the back end's tests read.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

// Every entry point of the table; declarations above give their types only.
#define QJ_GL_FUNCTIONS(X)                                                                                           \
    X(glActiveTexture) X(glAttachShader) X(glBindBuffer) X(glBindFramebuffer) X(glBindFramebufferEXT)               \
    X(glBindTexture) X(glBlendFunc) X(glBlendFuncSeparate) X(glBlitFramebuffer) X(glBufferData)                     \
    X(glCheckFramebufferStatusEXT) X(glClear) X(glClearColor) X(glCompileShader) X(glCreateProgram)                 \
    X(glCreateShader) X(glDeleteBuffers) X(glDeleteFramebuffers) X(glDeleteProgram) X(glDeleteShader)               \
    X(glDeleteTextures) X(glDisable) X(glDisableVertexAttribArray) X(glDrawArrays) X(glDrawElements) X(glEnable)    \
    X(glEnableVertexAttribArray) X(glFinish) X(glFramebufferTexture2DEXT) X(glFrontFace) X(glGenBuffers)            \
    X(glGenFramebuffersEXT) X(glGenTextures) X(glGenerateMipmap) X(glGetAttribLocation) X(glGetError)               \
    X(glGetFloatv) X(glGetIntegerv) X(glGetProgramInfoLog) X(glGetProgramiv) X(glGetShaderInfoLog)                  \
    X(glGetShaderiv) X(glGetString) X(glGetTexLevelParameteriv) X(glGetTexParameteriv) X(glGetUniformLocation)      \
    X(glGetVertexAttribiv)                                                                                           \
    X(glIsProgram) X(glIsShader) X(glLinkProgram) X(glPixelStorei) X(glReadPixels) X(glScissor) X(glShaderSource)   \
    X(glTexImage2D) X(glTexImage2DMultisample) X(glTexParameterf) X(glTexParameteri) X(glTexSubImage2D)             \
    X(glTransformFeedbackVaryings) X(glUniform1f) X(glUniform1i) X(glUniform2f) X(glUniform2fv) X(glUniform3f)      \
    X(glUniform3fv) X(glUniform4f) X(glUniform4fv) X(glUniformMatrix3fv) X(glUniformMatrix4fv) X(glUseProgram)      \
    X(glVertexAttribPointer) X(glViewport)

/// The loaded entry points, named as OpenGL names them.
struct TGLFunctions {
#define QJ_GL_MEMBER(name) decltype(&::name) name = nullptr;
    QJ_GL_FUNCTIONS(QJ_GL_MEMBER)
#undef QJ_GL_MEMBER
};

/// The table every OpenGL class calls through. Main thread only.
TGLFunctions& GL();

/// Loads every entry point from the current context; false with the first missing name.
bool LoadGLFunctions(std::string& missing);

/// Calls recorded while a log is installed: name and arguments (pointers as addresses).
class TGLCallLog
{
  public:
    struct TCall {
        const char* name;
        std::vector<double> args;
    };
    std::vector<TCall> calls;

    /// Calls whose name is name.
    int Count(const std::string& name) const;
    /// Calls whose name begins with prefix.
    int CountPrefix(const std::string& prefix) const;
    void Clear() { calls.clear(); }
};

/// Routes every entry point of the table through recording wrappers into log; a null
/// log puts the plain entry points back. The table must be loaded first.
void SetGLCallLog(TGLCallLog* log);
