// Textures, render targets and buffers of the OpenGL back end.
#include "baselib/log.h"
#include "graphicslib/glBinding.h"
#include "graphicslib/glFunctions.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/subsystemGL.h"

namespace {

// Sites of the error report, one per group of calls.
enum : int {
    // Values count up from here, so kSiteTextureGen is 101 and kSiteRepeat 109. A new site in the
    // middle renumbers every later one of its group.
    kSiteTextureDelete = 100,
    kSiteTextureGen,
    kSiteTextureParams,
    kSiteTextureStorage,
    kSiteFloatTarget,
    kSiteUpdateRect,
    kSiteUpload,
    kSiteMipmapFilter,
    kSiteGenerateMipmaps,
    kSiteRepeat,
    // Render targets restart at 200, which keeps their numbers apart however many texture sites
    // are added.
    kSiteFramebufferColour = 200,
    kSiteFramebufferDepth,
    kSiteFramebufferDone,
    kSiteBindAsTarget,
    kSiteBindTexture,
    kSiteBlit,
    kSiteFramebufferMipmaps,
};

// Only 3 gives RGB; any other count is treated as RGBA, so its pixel data must hold four
// components per pixel.
GLenum Channels(int channels)
{
    return channels == 3 ? GL_RGB : GL_RGBA;
}

// Acts on whatever GL_TEXTURE_2D texture the active unit holds, so the caller binds its texture
// first. The filter serves for magnification too, which accepts only GL_NEAREST or GL_LINEAR,
// never a mipmap filter.
void SetClampAndFilter(GLint filter)
{
    GL().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GL().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GL().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    GL().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

/// A new texture name bound on the active unit.
int GenTextureOnActiveUnit()
{
    GLuint name = 0;
    GL().glGenTextures(1, &name);
    BindTextureOnActiveUnit(static_cast<int>(name));
    return static_cast<int>(name);
}

// Only reserves a name: the framebuffer object comes into being at its first bind, which both
// callers do before attaching a texture.
int GenFramebuffer()
{
    GLuint id = 0;
    GL().glGenFramebuffersEXT(1, &id);
    return static_cast<int>(id);
}

/// Logs why a framebuffer is incomplete; multisampled targets know fewer reasons.
void CheckFramebufferStatus(bool multisampled)
{
    // The query concerns the bound framebuffer, so this has to run while the new one is still
    // bound.
    const GLenum status = GL().glCheckFramebufferStatusEXT(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE)
        return;
    if (!multisampled && status == GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT)
        LogMessage(u"OpenGL init: Incomplete attachment.");
    else if (!multisampled && status == GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT)
        LogMessage(u"OpenGL init: Missing attachment.");
    else if (status == GL_FRAMEBUFFER_UNSUPPORTED)
        LogMessage(u"OpenGL init: Framebuffer unsupported.");
    else {
        // A multisampled target with a bad or missing attachment ends here as well, since the
        // branches that name those reasons are skipped for it.
        LogMessage(u"OpenGL init: invalid Framebuffer.");
        QJ_ASSERT(false);
    }
}

} // namespace

// ---- TTextureGL

TTextureGL::~TTextureGL()
{
    DeleteTextures({m_name});
    ReportGLError(kSiteTextureDelete);
}

int RoundUpTo4(int value)
{
    // Adding 3 and clearing the two low bits moves up to the next multiple of 4: 5 gives 8, while
    // 8 becomes 11 and falls back to 8. Zero stays 0.
    return (value + 3) & ~3;
}

void TTextureGL::Create(bool minNearest, bool magNearest, bool mipmaps, bool compressed, int channels, int w, int h)
{
    // Kept because Upload takes the picture's size from these fields, not from its caller.
    width = w;
    height = h;
    m_iChannels = channels;
    GLuint name = 0;
    GL().glGenTextures(1, &name);
    m_name = static_cast<int>(name);
    // The parameter and storage calls below name no texture; they reach the new one only through
    // this bind.
    BindTextureOnUnit(0, m_name);
    ReportGLError(kSiteTextureGen);

    GL().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minNearest ? GL_NEAREST : GL_LINEAR);
    GL().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magNearest ? GL_NEAREST : GL_LINEAR);
    GL().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GL().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    ReportGLError(kSiteTextureParams);

    // Mipmapping overrides both filters chosen above, so minNearest and magNearest count only
    // without it. Anisotropy goes to the largest value the driver reports.
    if (mipmaps) {
        GLfloat anisotropy = 0;
        GL().glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        GL().glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
        // This filter reads the smaller levels, and only level 0 gets storage below. The texture
        // is incomplete for sampling until GenerateMipmaps has run after the pixels were uploaded.
        GL().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        GL().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    const GLenum format = Channels(channels);
    if (!compressed) {
        // A null pointer reserves storage with undefined content; Upload or UpdateRect has to fill
        // it.
        GL().glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, format, GL_UNSIGNED_BYTE, nullptr);
    } else {
        // Compressed storage comes in 4 x 4 blocks; the requested size stays the texture's size.
        const GLint internal = channels == 4 ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_RGB;
        // A 130 x 61 request reserves 132 x 64 while width and height stay 130 and 61. Three
        // channels get plain GL_RGB storage, though still with rounded sides.
        GL().glTexImage2D(GL_TEXTURE_2D, 0, internal, RoundUpTo4(w), RoundUpTo4(h), 0, format, GL_UNSIGNED_BYTE,
                          nullptr);
    }
    ReportGLError(kSiteTextureStorage);
}

// Binds on whichever unit is active, unlike Create, which uses unit 0, so the texture that unit
// held is displaced.
void TTextureGL::CreateFloat(int w, int h)
{
    width = w;
    height = h;
    m_iChannels = 4;
    // Makes Upload read four floats, 16 bytes, per pixel instead of single bytes.
    m_bFloat = true;
    m_name = GenTextureOnActiveUnit();
    SetClampAndFilter(GL_LINEAR);
    GL().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
    ReportGLError(kSiteFloatTarget);
}

void TTextureGL::Bind(int unit)
{
    BindTextureOnUnit(unit, m_name);
}

// The rectangle must lie inside the existing storage, or OpenGL reports an error and changes
// nothing. Rows are read by the current unpack alignment: at OpenGL's default of 4, a row of five
// RGB pixels takes 15 bytes and the next starts at byte 16.
void TTextureGL::UpdateRect(int x, int y, int w, int h, const void* pixels)
{
    Bind(0);
    GL().glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, Channels(m_iChannels), GL_UNSIGNED_BYTE, pixels);
    ReportGLError(kSiteUpdateRect);
}

// Specifies level 0 afresh at the full width and height, so pixels must cover the whole picture.
// Smaller levels are not touched; a mipmapped texture needs GenerateMipmaps afterwards.
void TTextureGL::Upload(const void* pixels)
{
    Bind(0);
    if (m_bFloat)
        GL().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_FLOAT, pixels);
    else
        GL().glTexImage2D(GL_TEXTURE_2D, 0, Channels(m_iChannels), width, height, 0, Channels(m_iChannels),
                          GL_UNSIGNED_BYTE, pixels);
    ReportGLError(kSiteUpload);
}

// Chooses between sampling the nearest mipmap level and blending two levels. Both need the levels
// to exist; magnification is unaffected.
void TTextureGL::SetMipmapFilter(bool nearestMip)
{
    GL().glEnable(GL_TEXTURE_2D);
    BindTextureOnActiveUnit(m_name);
    GL().glEnable(GL_TEXTURE_2D);
    GL().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                         nearestMip ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
    ReportGLError(kSiteMipmapFilter);
}

void TTextureGL::GenerateMipmaps()
{
    if (IsDrawingWindowGone())
        return;
    // Levels are computed from level 0 as it stands now, so this belongs after the upload.
    Bind(0);
    GL().glGenerateMipmap(GL_TEXTURE_2D);
    ReportGLError(kSiteGenerateMipmaps);
}

// Wrapping is state of the texture object, so it replaces the clamping set at creation for all
// later users of this texture. GLShader::SetTextureFile relies on this.
void TTextureGL::SetRepeat()
{
    Bind(0);
    GL().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    GL().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    ReportGLError(kSiteRepeat);
}

// ---- TFramebufferGL

TFramebufferGL::~TFramebufferGL()
{
    DeleteObjects();
    // Without this the back end would keep handing out a pointer to a destroyed object. The owner
    // must therefore outlive its framebuffers, unless it is null.
    if (m_pOwner && m_pOwner->GetCurrentFramebuffer() == this)
        m_pOwner->SetCurrentFramebuffer(nullptr);
}

void TFramebufferGL::DeleteObjects()
{
    if (m_id != -1) {
        const GLuint id = static_cast<GLuint>(m_id);
        GL().glDeleteFramebuffers(1, &id);
    }
    DeleteTextures({m_colourTexture, m_depthTexture, m_depthStencilTexture});
    // Back to -1 so that IsValid turns false and a second call, such as the destructor's after
    // Create, does not delete the old names again.
    m_id = m_colourTexture = m_depthTexture = m_depthStencilTexture = -1;
}

void TFramebufferGL::Create(bool nearest, bool withDepth, bool withDepthStencil, int w, int h)
{
    width = w;
    height = h;
    // A target is made again at every new window shape: what it held goes first.
    DeleteObjects();
    m_colourTexture = GenTextureOnActiveUnit();
    SetClampAndFilter(nearest ? GL_NEAREST : GL_LINEAR);
    // Both are set because the new texture starts with this filter; a value left from the previous
    // texture would make BindTextureNearest skip a change it needs.
    m_bCreatedNearest = m_bSampledNearest = nearest;
    GL().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

    m_id = GenFramebuffer();
    // The new framebuffer stays bound on return, but the viewport and the owner's current
    // framebuffer are unchanged. Drawing into it still starts with BindAsTarget.
    GL().glBindFramebufferEXT(GL_FRAMEBUFFER, static_cast<GLuint>(m_id));
    GL().glFramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   static_cast<GLuint>(m_colourTexture), 0);
    ReportGLError(kSiteFramebufferColour);

    // Depth with stencil wins when both are asked for; the name then goes to m_depthStencilTexture
    // and m_depthTexture stays -1.
    if (withDepthStencil || withDepth) {
        const int depth = GenTextureOnActiveUnit();
        SetClampAndFilter(GL_NEAREST);
        if (withDepthStencil) {
            m_depthStencilTexture = depth;
            GL().glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, w, h, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                              nullptr);
        } else {
            m_depthTexture = depth;
            GL().glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, w, h, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        }
        GL().glFramebufferTexture2DEXT(GL_FRAMEBUFFER,
                                       withDepthStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                       GL_TEXTURE_2D, static_cast<GLuint>(depth), 0);
        ReportGLError(kSiteFramebufferDepth);
    }
    CheckFramebufferStatus(false);
    ReportGLError(kSiteFramebufferDone);
}

// The filter argument is ignored because multisample textures have no filter state.
void TFramebufferGL::CreateMultisampled(bool, bool withDepth, int w, int h)
{
    width = w;
    height = h;
    DeleteObjects();
    m_id = GenFramebuffer();
    // The multisample target is not cached: binding it leaves GL_TEXTURE_2D alone.
    auto makeTexture = [&](GLenum internal, GLenum attachment) {
        GLuint name = 0;
        GL().glGenTextures(1, &name);
        GL().glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, name);
        // Colour and depth share this call, and so the sample count of 4: a framebuffer whose
        // attachments differ in samples is incomplete.
        GL().glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, internal, w, h, GL_FALSE);
        GL().glBindFramebufferEXT(GL_FRAMEBUFFER, static_cast<GLuint>(m_id));
        GL().glFramebufferTexture2DEXT(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D_MULTISAMPLE, name, 0);
        return static_cast<int>(name);
    };
    m_colourTexture = makeTexture(GL_RGBA8, GL_COLOR_ATTACHMENT0);
    if (withDepth)
        m_depthTexture = makeTexture(GL_DEPTH_COMPONENT, GL_DEPTH_ATTACHMENT);
    ReportGLError(kSiteFramebufferColour);
    CheckFramebufferStatus(true);
    ReportGLError(kSiteFramebufferDone);
}

void TFramebufferGL::BindAsTarget()
{
    Assert(m_id != -1, "m_id!=-1", __FILE__, __LINE__);
    if (m_pOwner)
        m_pOwner->SetCurrentFramebuffer(this);
    GL().glBindFramebufferEXT(GL_FRAMEBUFFER, static_cast<GLuint>(m_id));
    // The viewport belongs to the context, not to the framebuffer, so each change of target has to
    // set it again.
    GL().glViewport(0, 0, width, height);
    ReportGLError(kSiteBindAsTarget);
}

void TFramebufferGL::BindTexture(int unit)
{
    // Passing the created filter undoes an earlier override: on a linear target,
    // BindTextureNearest(3, true) switches to nearest, and the next BindTexture(3) sees the
    // difference and writes linear back.
    BindTextureNearest(unit, m_bCreatedNearest);
}

void TFramebufferGL::BindTextureNearest(int unit, bool nearest)
{
    Assert(m_id != -1, "m_id != -1", __FILE__, __LINE__);
    BindTextureOnUnit(unit, m_colourTexture);
    // Written only on a change: most frames bind with the filter of the frame before.
    if (m_colourTexture != -1 && nearest != m_bSampledNearest) {
        const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
        GL().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        GL().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        m_bSampledNearest = nearest;
    }
    ReportGLError(kSiteBindTexture);
}

void TFramebufferGL::BindDepthTexture(int unit)
{
    Assert(m_id != -1, "m_id != -1", __FILE__, __LINE__);
    BindTextureOnUnit(unit, m_depthTexture);
    ReportGLError(kSiteBindTexture);
}

void TFramebufferGL::BlitTo(TFramebuffer* destination)
{
    Assert(m_id != -1, "m_id != -1", __FILE__, __LINE__);
    if (IsDrawingWindowGone())
        return;
    // A null destination means framebuffer 0, the window. Any other must be a TFramebufferGL, as
    // the cast is unchecked.
    const auto* target = static_cast<TFramebufferGL*>(destination);
    GL().glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(m_id));
    GL().glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target ? static_cast<GLuint>(target->m_id) : 0);
    // Both rectangles have the source's size, so nothing is scaled and a larger destination is
    // filled only from its lower left corner. Equal sizes are also what OpenGL demands when a
    // multisampled source is resolved. Depth is not copied.
    GL().glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    ReportGLError(kSiteBlit);
}

void TFramebufferGL::GenerateMipmaps()
{
    if (IsDrawingWindowGone())
        return;
    BindTextureOnActiveUnit(m_colourTexture);
    // m_bSampledNearest is not updated, so later binds with an unchanged filter keep this mipmap
    // filter.
    GL().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    GL().glGenerateMipmap(GL_TEXTURE_2D);
    ReportGLError(kSiteFramebufferMipmaps);
}

// ---- TBufferGL

TBufferGL::TBufferGL(uint8_t bufferKind) : TBuffer(bufferKind), m_bIndex(bufferKind)
{
    // Needs a current context. The name has no storage until the first Upload.
    GL().glGenBuffers(1, &m_name);
}

TBufferGL::~TBufferGL()
{
    DeleteBuffer(m_name);
}

void TBufferGL::Upload(int byteCount, const void* data)
{
    Bind();
    // Kind 0 is a vertex buffer, any other an index buffer. Bind makes the same split; if the two
    // disagreed, the data would go to whatever buffer the other target holds.
    const GLenum target = m_bIndex ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    // Orphaning the old storage keeps a buffer the previous draw still reads from stalling the upload.
    GL().glBufferData(target, byteCount, nullptr, GL_DYNAMIC_DRAW);
    // Replaces the whole storage, so byteCount is the buffer's complete new size and nothing of
    // the former content survives.
    GL().glBufferData(target, byteCount, data, GL_DYNAMIC_DRAW);
}

void TBufferGL::Bind()
{
    BindBuffer(m_bIndex != 0, m_name);
}
