/*
 * Carries out the graphics interface with OpenGL calls on the context that is current, which must
 * exist before Init resolves the entry points. Vertex layouts arrive in two ways:
 * SetVertexAttribute only records them until the next triangle draw, while the SetVertexStream
 * calls pass them to OpenGL at once. Both switch arrays through one mask of enabled arrays, so
 * code that switches them directly would put that mask out of step. Once the drawing window is
 * gone, draws, clears and presents are skipped, but state changes still go through.
 */
#include "graphicslib/subsystemGL.h"

#include <SDL.h>

#include "baselib/log.h"
#include "baselib/wxstring.h"
#include "graphicslib/glBinding.h"
#include "graphicslib/glFunctions.h"
#include "graphicslib/graphicsInterface.h"

namespace {

// The declaration list starts at this size and only grows, so loops up to it stay in range; it
// also fits the eight-bit mask of enabled arrays.
constexpr int kTrackedArrays = 7;

/// Direct3D's blend-factor numbering to OpenGL's; every value outside 2-11 is GL_ZERO.
GLenum BlendFactor(int value)
{
    static constexpr GLenum kFactors[] = {GL_ONE,           GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR,
                                          GL_SRC_ALPHA,     GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
                                          GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,   GL_ONE_MINUS_DST_COLOR,
                                          GL_SRC_ALPHA_SATURATE};
    if (value < eBlendOne || value > eBlendSrcAlphaSat)
        return GL_ZERO;
    // The table starts at eBlendOne: value 5 gives index 3, GL_SRC_ALPHA.
    return kFactors[value - eBlendOne];
}

GLenum ComponentType(int componentBytes)
{
    return componentBytes == 1 ? GL_UNSIGNED_BYTE : GL_FLOAT;
}

const char* GLText(GLenum name)
{
    // glGetString gives null on an error; the empty text lets callers parse or print the result
    // without a test.
    const auto* text = reinterpret_cast<const char*>(GL().glGetString(name));
    return text ? text : "";
}

} // namespace

TGraphicsSubSystemGL::TGraphicsSubSystemGL(SDL_Window* window) : m_pWindow(window), m_declared(kTrackedArrays)
{
    for (int i = 0; i < kTrackedArrays; ++i)
        m_declared[i].index = i;
}

TGraphicsSubSystemGL::~TGraphicsSubSystemGL() = default;

TFramebuffer* TGraphicsSubSystemGL::CreateFramebuffer()
{
    return new TFramebufferGL(this);
}

TTexture* TGraphicsSubSystemGL::CreateTexture()
{
    return new TTextureGL();
}

TShader* TGraphicsSubSystemGL::CreateShader()
{
    return new GLShader();
}

// Only kind matters here; the other two arguments are ignored.
TBuffer* TGraphicsSubSystemGL::CreateBuffer(int kind, bool, int)
{
    return new TBufferGL(static_cast<uint8_t>(kind));
}

int TGraphicsSubSystemGL::GetMaxTextureSize()
{
    GLint size = 0;
    GL().glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

bool TGraphicsSubSystemGL::Init()
{
    std::string missing;
    // Has to come first, since the calls below go through the entry points it resolves.
    if (!LoadGLFunctions(missing)) {
        LogMessage(u"GLEW initialization error: ");
        LogMessage(u"%s", FromUTF8("missing entry point " + missing));
        return false;
    }
    ResetGLBindingCaches();
    int major = 0, minor = 0;
    // Only the major number is required. Empty text, or text that does not begin with a number,
    // yields no match and is refused like a version below 2.
    if (std::sscanf(GLText(GL_VERSION), "%d.%d", &major, &minor) < 1 || major < 2) {
        LogMessage(u"OpenGL 2.0 not supported. Make sure you have the latest video card driver installed and that "
                   u"hardware acceleration is turned on.");
        return false;
    }
    // Presentation waits for the vertical blank, which paces the frame loop; a refusal is harmless.
    SDL_GL_SetSwapInterval(0);
    // If an interval of 1 is refused, the 0 accepted before it stays in effect and swaps do not
    // wait.
    SDL_GL_SetSwapInterval(1);
    GL().glEnable(GL_BLEND);
    GL().glDisable(GL_CULL_FACE);
    return true;
}

void TGraphicsSubSystemGL::Present()
{
    if (m_pWindow && !IsDrawingWindowGone())
        SDL_GL_SwapWindow(m_pWindow);
}

// Records the layout without calling OpenGL. glVertexAttribPointer takes the vertex buffer bound
// when it is called, so the right buffer must be bound at the triangle draw that flushes this, not
// merely here.
void TGraphicsSubSystemGL::SetVertexAttribute(int index, int components, int stride, intptr_t offset,
                                            int componentBytes)
{
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= m_declared.size())
        m_declared.resize(index + 1);
    m_declared[index] = {index, offset, stride, components, componentBytes, true};
    m_bPending = true;
}

void TGraphicsSubSystemGL::SetArrayEnabled(int index, bool enabled)
{
    // Index 2 gives bit 4. The mask has eight bits, so index must stay below 8; a higher bit would
    // be cut to 0.
    const uint8_t bit = static_cast<uint8_t>(1u << index);
    if (enabled && !(m_enabledArrays & bit)) {
        m_enabledArrays |= bit;
        GL().glEnableVertexAttribArray(index);
    } else if (!enabled && (m_enabledArrays & bit)) {
        m_enabledArrays &= static_cast<uint8_t>(~bit);
        GL().glDisableVertexAttribArray(index);
    }
}

// Turns off arrays that were not declared since the last triangle draw: after declaring 0 and 2,
// arrays 1 and 3 to 6 are disabled. A new layout must therefore name each array it needs.
void TGraphicsSubSystemGL::FlushDeclarations()
{
    for (int i = 0; i < kTrackedArrays; ++i) {
        const TVertexAttrib& a = m_declared[i];
        SetArrayEnabled(i, a.pending);
        // GL_FALSE leaves bytes unscaled, so a byte of 255 reaches the shader as 255.0 and not
        // 1.0.
        if (a.pending)
            GL().glVertexAttribPointer(i, a.components, a.componentBytes == 4 ? GL_FLOAT : GL_UNSIGNED_BYTE,
                                       GL_FALSE, a.stride, reinterpret_cast<const void*>(a.offset));
    }
}

// Arrays are enabled by position but filled by each stream's own index, so count streams must
// carry the indices 0 to count - 1, in any order. Recorded declarations are left pending, and the
// next triangle draw would put them over these streams.
void TGraphicsSubSystemGL::SetStreams(const TVertexAttrib* streams, int count)
{
    for (int i = 0; i < kTrackedArrays; ++i)
        SetArrayEnabled(i, i < count);
    for (int s = 0; s < count; ++s) {
        const TVertexAttrib& a = streams[s];
        GL().glVertexAttribPointer(a.index, a.components, ComponentType(a.componentBytes), GL_FALSE, a.stride,
                                   reinterpret_cast<const void*>(a.offset));
    }
}

void TGraphicsSubSystemGL::SetVertexStreams3(TVertexAttrib a, TVertexAttrib b, TVertexAttrib c)
{
    const TVertexAttrib streams[] = {a, b, c};
    SetStreams(streams, 3);
}

void TGraphicsSubSystemGL::SetVertexStreams2(TVertexAttrib a, TVertexAttrib b)
{
    const TVertexAttrib streams[] = {a, b};
    SetStreams(streams, 2);
}

void TGraphicsSubSystemGL::SetVertexStream(TVertexAttrib a)
{
    SetStreams(&a, 1);
}

void TGraphicsSubSystemGL::DrawWithDeclarations(const std::function<void()>& draw)
{
    if (m_bPending)
        FlushDeclarations();
    // Drawn for a window that is gone, a frame costs a software renderer long for nobody.
    if (!IsDrawingWindowGone())
        draw();
    // The marks are dropped even when the draw was skipped, so an old layout does not leak into a
    // later one. OpenGL keeps the arrays as set, so a further draw without new declarations uses
    // the same layout.
    for (int i = 0; i < kTrackedArrays; ++i)
        m_declared[i].pending = false;
    m_bPending = false;
}

void TGraphicsSubSystemGL::DrawTriangles(int first, int count)
{
    DrawWithDeclarations([&] { GL().glDrawArrays(GL_TRIANGLES, first, count); });
}

// Does not flush recorded declarations: the lines use the arrays as the last stream call or
// triangle draw left them.
void TGraphicsSubSystemGL::DrawLines(int first, int count)
{
    if (IsDrawingWindowGone())
        return;
    GL().glDrawArrays(GL_LINES, first, count);
}

void TGraphicsSubSystemGL::DrawLineLoop(int first, int count)
{
    if (IsDrawingWindowGone())
        return;
    GL().glDrawArrays(GL_LINE_LOOP, first, count);
}

void TGraphicsSubSystemGL::DrawTriangleFan(int first, int count)
{
    if (IsDrawingWindowGone())
        return;
    GL().glDrawArrays(GL_TRIANGLE_FAN, first, count);
}

void TGraphicsSubSystemGL::DrawIndexedTriangles(int firstIndex, int count)
{
    DrawWithDeclarations([&] {
        // With an index buffer bound, the pointer argument is a byte offset into it. Indices take
        // 4 bytes, so firstIndex 6 starts at byte 24.
        GL().glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(static_cast<intptr_t>(firstIndex) * 4));
    });
}

void TGraphicsSubSystemGL::DrawIndexedLines(int firstIndex, int count)
{
    if (IsDrawingWindowGone())
        return;
    GL().glDrawElements(GL_LINES, count, GL_UNSIGNED_INT,
                        reinterpret_cast<const void*>(static_cast<intptr_t>(firstIndex) * 4));
}

void TGraphicsSubSystemGL::BindDefaultFramebuffer()
{
    m_pCurrentFramebuffer = nullptr;
    GL().glBindFramebufferEXT(GL_FRAMEBUFFER, 0);
    // The viewport belongs to the context, not to the framebuffer, so one set for another target
    // would otherwise stay in force.
    GL().glViewport(0, 0, width, height);
}

void TGraphicsSubSystemGL::UnbindTexture(int unit)
{
    BindTextureOnUnit(unit, 0);
}

void TGraphicsSubSystemGL::SetClearColor(float r, float g, float b, float a)
{
    GL().glClearColor(r, g, b, a);
}

// glClear obeys the scissor test: while a scissor is enabled, only its rectangle is cleared.
void TGraphicsSubSystemGL::Clear(bool withDepth)
{
    if (IsDrawingWindowGone())
        return;
    GL().glClear(withDepth ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
}

void TGraphicsSubSystemGL::SetBlendFunc(int srcColor, int dstColor, int srcAlpha, int dstAlpha)
{
    // With this marker the alpha channel shares the colour factors and dstAlpha is ignored.
    if (srcAlpha == eBlendAlphaAsColor)
        GL().glBlendFunc(BlendFactor(srcColor), BlendFactor(dstColor));
    else
        GL().glBlendFuncSeparate(BlendFactor(srcColor), BlendFactor(dstColor), BlendFactor(srcAlpha),
                                 BlendFactor(dstAlpha));
}

bool TGraphicsSubSystemGL::ReadPixels(int x, int y, int w, int h, uint8_t* destination)
{
    // Packs rows without padding: 5 RGB pixels take 15 bytes, where OpenGL's default alignment of
    // 4 would make it 16. The destination needs w * h * 3 bytes and receives the bottom row first.
    GL().glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GL().glReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, destination);
    return true;
}

void TGraphicsSubSystemGL::EnableScissor(int x, int y, int w, int h)
{
    GL().glEnable(GL_SCISSOR_TEST);
    // OpenGL counts y from the bottom edge, and the values are passed on unconverted.
    GL().glScissor(x, y, w, h);
}

void TGraphicsSubSystemGL::DisableScissor()
{
    GL().glDisable(GL_SCISSOR_TEST);
}

void TGraphicsSubSystemGL::SetDepthTest(bool on)
{
    if (on)
        GL().glEnable(GL_DEPTH_TEST);
    else
        GL().glDisable(GL_DEPTH_TEST);
}

void TGraphicsSubSystemGL::SetCulling(bool on)
{
    // Makes clockwise triangles the front faces, the reverse of OpenGL's default, so culling back
    // faces drops the counter-clockwise ones.
    GL().glFrontFace(GL_CW);
    if (on)
        GL().glEnable(GL_CULL_FACE);
    else
        GL().glDisable(GL_CULL_FACE);
}

std::string TGraphicsSubSystemGL::GetRendererInfo()
{
    const wxString info = wxString::Format(u"%s %s %s %s", FromUTF8(GLText(GL_VENDOR)), FromUTF8(GLText(GL_RENDERER)),
                                           FromUTF8(GLText(GL_VERSION)),
                                           FromUTF8(GLText(GL_SHADING_LANGUAGE_VERSION)));
    return info.ToUTF8();
}

// Neither overload tests object, so null is not allowed; BindDefaultFramebuffer is the way back to
// the window.
void TGraphicsSubSystemGL::BindObject(TBuffer* object)
{
    object->Bind();
}

void TGraphicsSubSystemGL::BindObject(TFramebuffer* object)
{
    object->BindAsTarget();
}
