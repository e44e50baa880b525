#include "graphicslib/glBinding.h"

#include "baselib/log.h"
#include "graphicslib/glFunctions.h"

namespace {

struct TGLBindings {
    int activeUnit = 0;
    int unit0Texture = 0;
    unsigned arrayBuffer = 0;
    unsigned elementBuffer = 0;
    int program = -1;
};

TGLBindings s_bindings;

} // namespace

void ResetGLBindingCaches()
{
    s_bindings = TGLBindings();
}

void BindTextureOnActiveUnit(int name)
{
    if (s_bindings.activeUnit != 0 || s_bindings.unit0Texture != name)
        GL().glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
    if (s_bindings.activeUnit == 0)
        s_bindings.unit0Texture = name;
}

void BindTextureOnUnit(int unit, int name)
{
    if (s_bindings.activeUnit != unit) {
        GL().glActiveTexture(GL_TEXTURE0 + unit);
        s_bindings.activeUnit = unit;
    }
    BindTextureOnActiveUnit(name);
}

void DeleteTextures(std::initializer_list<int> names)
{
    for (int name : names) {
        if (name == -1)
            continue;
        const GLuint glName = static_cast<GLuint>(name);
        GL().glDeleteTextures(1, &glName);
        // OpenGL unbinds a deleted texture and may hand its name out again.
        if (s_bindings.unit0Texture == name)
            s_bindings.unit0Texture = 0;
    }
}

void BindBuffer(bool index, unsigned name)
{
    unsigned& cache = index ? s_bindings.elementBuffer : s_bindings.arrayBuffer;
    if (cache == name)
        return;
    GL().glBindBuffer(index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, name);
    cache = name;
}

void DeleteBuffer(unsigned name)
{
    GL().glDeleteBuffers(1, &name);
    if (s_bindings.arrayBuffer == name)
        s_bindings.arrayBuffer = 0;
    if (s_bindings.elementBuffer == name)
        s_bindings.elementBuffer = 0;
}

void UseProgram(int program)
{
    if (s_bindings.program == program)
        return;
    GL().glUseProgram(static_cast<GLuint>(program));
    s_bindings.program = program;
}

void DeleteProgram(int program)
{
    GL().glDeleteProgram(static_cast<GLuint>(program));
    // A deleted program stays in use until another is chosen, but its name may come back.
    if (s_bindings.program == program)
        s_bindings.program = -1;
}

namespace
{

/// The name OpenGL's documentation gives the error; null for one it does not list.
const char16_t* GLErrorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM:
        return u"GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return u"GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return u"GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return u"GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY:
        return u"GL_OUT_OF_MEMORY";
    default:
        return nullptr;
    }
}

} // namespace

void ReportGLError(int site)
{
    const GLenum error = GL().glGetError();
    if (error == GL_NO_ERROR || GetLogLevel() < eLogInfo)
        return;
    // A bare "source, number, code" line tells a reader nothing: the error goes by its name.
    const char16_t* name = GLErrorName(error);
    LogAt(eLogInfo, u"OpenGL reported the error %s (0x%x) at check %d of the graphics back end.",
          name ? name : u"with an unknown code", static_cast<unsigned>(error), site);
}
