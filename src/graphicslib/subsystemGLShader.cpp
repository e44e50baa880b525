// Shader programs of the OpenGL back end: compiled from the "glsl" entries of a
// shader binary or from source, uniforms and attributes found by name and cached.
#include <vector>

#include "baselib/log.h"
#include "baselib/wxstring.h"
#include "graphicslib/glBinding.h"
#include "graphicslib/glFunctions.h"
#include "graphicslib/shaderBinary.h"
#include "graphicslib/subsystemGL.h"

namespace {

/// Logs the info log of a shader or program: at Info level, or at error level when
/// it explains a failure.
void PrintLog(int name, bool failed)
{
    GLint length = 0;
    const GLuint glName = static_cast<GLuint>(name);
    // Shaders and programs share one name space in OpenGL, so the driver can tell which kind this
    // is. The name 0 of a stage without source is neither and ends in the message below.
    const bool shader = GL().glIsShader(glName);
    if (shader)
        GL().glGetShaderiv(glName, GL_INFO_LOG_LENGTH, &length);
    else if (GL().glIsProgram(glName))
        GL().glGetProgramiv(glName, GL_INFO_LOG_LENGTH, &length);
    else {
        LogMessage(u"printlog: Not a shader or a program\n");
        return;
    }
    if (length <= 0)
        return;
    // The extra zeroed byte keeps the text terminated whatever the driver writes, and leaves it
    // empty if it writes nothing.
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    if (shader)
        GL().glGetShaderInfoLog(glName, length, nullptr, text.data());
    else
        GL().glGetProgramInfoLog(glName, length, nullptr, text.data());
    // A failure is logged at any log level; driver remarks on a successful build appear only from
    // eLogInfo up.
    if (text[0] != '\0' && (failed || GetLogLevel() >= eLogInfo))
        LogMessage(u"log: %s", FromUTF8(text.data()));
}

} // namespace

GLShader::GLShader() = default;

GLShader::~GLShader()
{
    DeleteObjects();
}

void GLShader::DeleteObjects()
{
    if (m_program != -1)
        DeleteProgram(m_program);
    // -1 marks a stage never compiled and 0 one compiled without source; neither names a shader
    // object.
    for (int shader : {m_fragmentShader, m_vertexShader, m_geometryShader})
        if (shader != -1 && shader != 0)
            GL().glDeleteShader(static_cast<GLuint>(shader));
    m_program = m_fragmentShader = m_vertexShader = m_geometryShader = -1;
}

bool GLShader::Load(const std::string& name)
{
    return LoadBinary(LoadShaderContent(name), name);
}

bool GLShader::LoadBinary(const std::string& content, const std::string& name)
{
    TShaderBinaryEntry pixel, vertex;
    // Both stages are required: if either entry cannot be read, this returns before any OpenGL
    // object is made.
    if (!ReadShaderBinary(content, name, "glsl", "ps", pixel) || !ReadShaderBinary(content, name, "glsl", "vs", vertex))
        return false;
    return CompileSource(pixel.code.c_str(), vertex.code.c_str(), nullptr, nullptr);
}

// Returns the shader even when compiling failed, because the caller still needs its name to print
// the log and then delete it. Without a source, ok keeps its value.
int GLShader::CompileStage(unsigned kind, const char* source, bool& ok)
{
    if (!source)
        return 0;
    const GLuint shader = GL().glCreateShader(kind);
    const GLint length = static_cast<GLint>(std::char_traits<char>::length(source));
    GL().glShaderSource(shader, 1, &source, &length);
    GL().glCompileShader(shader);
    GLint status = GL_FALSE;
    GL().glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // Can only turn ok false, so an earlier failure is never covered up.
    ok = ok && status == GL_TRUE;
    return static_cast<int>(shader);
}

bool GLShader::CompileSource(const char* fragmentSource, const char* vertexSource, const char* geometrySource,
                       const char* feedbackVarying)
{
    // An object holding a program refuses a second build and keeps the first. After a failed build
    // m_program is -1 again, so another attempt is possible.
    if (m_program != -1)
        return false;
    bool fragmentOk = true, vertexOk = true, geometryOk = true;
    m_fragmentShader = CompileStage(GL_FRAGMENT_SHADER, fragmentSource, fragmentOk);
    m_vertexShader = CompileStage(GL_VERTEX_SHADER, vertexSource, vertexOk);
    // Without a geometry source the member stays -1, not 0, which is how the log step below knows
    // to skip it.
    if (geometrySource)
        m_geometryShader = CompileStage(GL_GEOMETRY_SHADER, geometrySource, geometryOk);
    PrintLog(m_fragmentShader, !fragmentOk);
    PrintLog(m_vertexShader, !vertexOk);
    if (m_geometryShader != -1)
        PrintLog(m_geometryShader, !geometryOk);

    m_program = static_cast<int>(GL().glCreateProgram());
    const GLuint program = static_cast<GLuint>(m_program);
    // A stage compiled without source has the name 0, which is not attached.
    for (int shader : {m_vertexShader, m_fragmentShader, m_geometryShader})
        if (shader > 0)
            GL().glAttachShader(program, static_cast<GLuint>(shader));
    // Captured outputs are fixed at link time, so this must come before glLinkProgram.
    if (feedbackVarying)
        GL().glTransformFeedbackVaryings(program, 1, &feedbackVarying, GL_INTERLEAVED_ATTRIBS);
    GL().glLinkProgram(program);
    GLint linked = GL_FALSE;
    GL().glGetProgramiv(program, GL_LINK_STATUS, &linked);
    const bool ok = fragmentOk && vertexOk && geometryOk && linked == GL_TRUE;
    // The link log counts as a failure only if all stages compiled; otherwise the link fails as a
    // consequence, and the stage's own log has already given the cause.
    PrintLog(m_program, fragmentOk && vertexOk && geometryOk && !ok);
    // Comes after the logs, which need the names this deletes.
    if (!ok)
        DeleteObjects();
    return ok;
}

void GLShader::Use()
{
    UseProgram(m_program);
}

void GLShader::BindTextures()
{
    Use();
    // Slots start at unit 2, clear of unit 0, where TTextureGL binds for its uploads.
    int unit = 2;
    m_slots.ForEach([&](int location, TSlotPicture* picture) {
        if (picture && picture->BindOn(unit))
            SetSampler(location, unit);
        // Counts slots that bound nothing too, so a unit depends only on the slot's position: the
        // third slot gets unit 4 even if the second is empty.
        ++unit;
    });
}

int GLShader::UseLocation(const std::string& name)
{
    // The glUniform calls write to the program in use, so every setter must switch to this one
    // first.
    Use();
    return GetUniformLocation(name);
}

void GLShader::SetInt(const std::string& name, int value)
{
    // glUniform1i suits int, bool and sampler uniforms; OpenGL rejects it for a float, which needs
    // SetFloat. A name the program lacks is skipped.
    if (const int location = UseLocation(name); location != -1)
        GL().glUniform1i(location, value);
}

// Takes a location already looked up and does not test it; OpenGL silently ignores -1.
void GLShader::SetSampler(int location, int unit)
{
    Use();
    GL().glUniform1i(location, unit);
}

void GLShader::SetFloat(const std::string& name, float x)
{
    if (const int location = UseLocation(name); location != -1)
        GL().glUniform1f(location, x);
}

// values must point to at least two floats; the overload with x and y spares the caller an array.
void GLShader::SetVec2(const std::string& name, const float* values)
{
    if (const int location = UseLocation(name); location != -1)
        GL().glUniform2fv(location, 1, values);
}

void GLShader::SetVec2(const std::string& name, float x, float y)
{
    if (const int location = UseLocation(name); location != -1)
        GL().glUniform2f(location, x, y);
}

void GLShader::SetVec3(const std::string& name, const float* values)
{
    if (const int location = UseLocation(name); location != -1)
        GL().glUniform3fv(location, 1, values);
}

void GLShader::SetVec3(const std::string& name, float x, float y, float z)
{
    if (const int location = UseLocation(name); location != -1)
        GL().glUniform3f(location, x, y, z);
}

void GLShader::SetVec4(const std::string& name, const float* values)
{
    if (const int location = UseLocation(name); location != -1)
        GL().glUniform4fv(location, 1, values);
}

void GLShader::SetVec4(const std::string& name, float x, float y, float z, float w)
{
    if (const int location = UseLocation(name); location != -1)
        GL().glUniform4f(location, x, y, z, w);
}

// GL_FALSE means no transposing, so the nine floats are read column by column. The 4 x 4 setters
// below use the same layout.
void GLShader::SetMatrix3Values(const std::string& name, const float* values)
{
    if (const int location = UseLocation(name); location != -1)
        GL().glUniformMatrix3fv(location, 1, GL_FALSE, values);
}

// Reads count times 16 floats: three matrices take 48.
void GLShader::SetMatrix4Array(const std::string& name, int count, const float* matrices)
{
    if (const int location = UseLocation(name); location != -1)
        GL().glUniformMatrix4fv(location, count, GL_FALSE, matrices);
}

void GLShader::SetMatrix4Values(const std::string& name, const float* values)
{
    if (const int location = UseLocation(name); location != -1)
        GL().glUniformMatrix4fv(location, 1, GL_FALSE, values);
}

void GLShader::SetTexture(const std::string& name, TFramebuffer* renderTarget)
{
    // "shadow" is looked up as "_t_shadow"; if the program lacks that, GetUniformLocation retries
    // with "shadow".
    const int location = GetUniformLocation("_t_" + name);
    // Only records the target. It reaches a texture unit at the next BindTextures, which must
    // therefore run before the draw.
    if (location != -1)
        m_slots.SetTarget(location, renderTarget);
}

void GLShader::SetTextureFile(const std::string& name, const std::string& path)
{
    Use();
    // Here the name is used as given, without the prefix SetTexture adds.
    const int location = GetUniformLocation(name);
    if (location == -1)
        return;
    TSlotPicture* picture = m_slots.SetFile(location, path);
    // The page's texture wraps from now on, for every picture on that page.
    if (TTexture* page = picture ? picture->GetPageTexture() : nullptr)
        page->SetRepeat();
}

int GLShader::GetUniformLocation(const std::string& name)
{
    // A cached -1 is returned as well, so a missing uniform is searched for and logged only once
    // per name.
    if (const int* cached = m_uniformCache.FindPtr(name))
        return *cached;
    const GLuint program = static_cast<GLuint>(m_program);
    int location = GL().glGetUniformLocation(program, name.c_str());
    // Sampler constants carry a "_t_" prefix in the binaries; GLSL names the sampler without it.
    if (location == -1 && !name.empty() && name[0] == '_')
        location = GL().glGetUniformLocation(program, name.size() > 3 ? name.c_str() + 3 : "");
    // The renderer sets its optional uniforms (the resolution) on every program, which most
    // lack: a detail for the most detailed log level.
    if (location == -1)
        LogAt(eLogAssert, u"no uniform %s in shader", FromUTF8(name));
    // Stored under the name asked for, even if the shortened one matched. Ask only after a
    // successful CompileSource: a -1 stored earlier would stay, as nothing in this class clears
    // the cache.
    m_uniformCache.Set(name, location);
    return location;
}

// Has a cache of its own because attribute and uniform locations are numbered separately. Unlike
// uniforms, the name gets no second try without a prefix.
int GLShader::GetAttributeLocation(const std::string& name)
{
    if (const int* cached = m_attribCache.FindPtr(name))
        return *cached;
    const int location = GL().glGetAttribLocation(static_cast<GLuint>(m_program), name.c_str());
    if (location == -1)
        LogAt(eLogInfo, u"no attrib %s in shader", FromUTF8(name));
    m_attribCache.Set(name, location);
    return location;
}
