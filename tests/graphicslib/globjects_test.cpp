/*
 * Checks the texture and framebuffer objects of the OpenGL back end against a live context. Each
 * test makes its objects through m_gl or directly, then judges them by asking OpenGL for the
 * resulting state, by recording calls while a call log is set, or by capturing log messages. The
 * query helpers take no texture: they answer for the one bound on the active unit, so they have to
 * run before another texture is bound. Call logs are locals handed over by address, and each is
 * detached as soon as the calls of interest are done.
 */
#include <cstdlib>

#include "gltestfixture.h"
#include "support/logcapture.h"

namespace {

// Has to be set before GenForcedName runs: a plain function pointer cannot capture the name.
GLuint s_forcedName = 0;

/// Hands out one chosen name, as a driver that reuses deleted names does.
void GenForcedName(GLsizei, GLuint* names)
{
    names[0] = s_forcedName;
}

GLint LevelZero(GLenum what)
{
    // A query that fails leaves the variable untouched, so the helper then returns 0.
    GLint value = 0;
    GL().glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &value);
    return value;
}

GLint Parameter(GLenum what)
{
    GLint value = 0;
    GL().glGetTexParameteriv(GL_TEXTURE_2D, what, &value);
    return value;
}

} // namespace

using GLObjects = GLFixture;

TEST_F(GLObjects, CompressedStorageIsRoundedToWholeBlocks)
{
    std::unique_ptr<TTexture> rgba(m_gl.CreateTexture());
    // S3TC stores blocks of 4 x 4 texels: a width of 10 needs three blocks, hence 12, while a
    // height of 8 is already two whole blocks. The object itself keeps reporting the requested 10
    // x 8.
    rgba->Create(false, false, false, true, 4, 10, 8);
    EXPECT_EQ(LevelZero(GL_TEXTURE_WIDTH), 12);
    EXPECT_EQ(LevelZero(GL_TEXTURE_HEIGHT), 8);
    EXPECT_EQ(LevelZero(GL_TEXTURE_INTERNAL_FORMAT), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    EXPECT_EQ(rgba->width, 10);
    EXPECT_EQ(rgba->height, 8);
    EXPECT_TRUE(rgba->IsValid());

    // The three-component texture is judged by the arguments of its glTexImage2D call: the
    // requested format stays plain GL_RGB, yet the width is rounded from 10 to 12 all the same.
    std::unique_ptr<TTexture> rgb(m_gl.CreateTexture());
    TGLCallLog log;
    SetGLCallLog(&log);
    rgb->Create(false, false, false, true, 3, 10, 8);
    SetGLCallLog(nullptr);
    ASSERT_EQ(log.Count("glTexImage2D"), 1);
    for (const auto& call : log.calls) {
        if (std::string(call.name) == "glTexImage2D") {
            EXPECT_EQ(call.args[2], GL_RGB);
            EXPECT_EQ(call.args[3], 12);
        }
    }
}

TEST_F(GLObjects, CreateSetsFiltersClampAndStorage)
{
    std::unique_ptr<TTexture> texture(m_gl.CreateTexture());
    EXPECT_FALSE(texture->IsValid());
    // The first flag alone turns only minification to nearest; magnification stays linear.
    texture->Create(true, false, false, false, 3, 64, 64);
    EXPECT_EQ(Parameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(Parameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(Parameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(Parameter(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(LevelZero(GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);

    std::unique_ptr<TTexture> mipmapped(m_gl.CreateTexture());
    // With the third flag the filters become linear although both nearest flags are set.
    mipmapped->Create(true, true, true, false, 4, 8, 8);
    EXPECT_EQ(Parameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(Parameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    mipmapped->SetRepeat();
    EXPECT_EQ(Parameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
}

TEST_F(GLObjects, ANewTextureReusingADeletedBoundNameIsBoundFirst)
{
    auto first = std::make_unique<TTextureGL>();
    first->Create(true, true, false, false, 4, 4, 4);
    const int name = first->GetName();
    // OpenGL resets a binding to 0 when its texture is deleted. If the back end still took the old
    // name for bound, the next texture of that name would skip its bind and set its parameters on
    // texture 0.
    first.reset(); // it was bound on unit 0

    // A compatibility context accepts a name that glGenTextures did not give out.
    TGLCallLog log;
    SetGLCallLog(&log);
    s_forcedName = static_cast<GLuint>(name);
    GL().glGenTextures = &GenForcedName;
    TTextureGL second;
    second.Create(true, true, false, false, 4, 4, 4);
    SetGLCallLog(nullptr);
    ASSERT_EQ(second.GetName(), name);
    ASSERT_GE(log.calls.size(), 3u);
    // The replaced glGenTextures leaves no entry in the log, so the bind has to be the very first
    // one, ahead of any parameter.
    EXPECT_STREQ(log.calls[0].name, "glBindTexture");
    EXPECT_EQ(log.calls[0].args[1], name);
    EXPECT_STREQ(log.calls[1].name, "glGetError");
    EXPECT_STREQ(log.calls[2].name, "glTexParameteri");
}

TEST_F(GLObjects, DepthStencilWinsOverDepth)
{
    std::unique_ptr<TFramebuffer> target(m_gl.CreateFramebuffer());
    EXPECT_FALSE(target->IsValid());
    TLogCapture messages(eLogError);
    TGLCallLog log;
    SetGLCallLog(&log);
    // Depth and depth-stencil are both requested; a single combined attachment must serve them,
    // with no separate depth attachment.
    target->Create(false, true, true, 32, 16);
    SetGLCallLog(nullptr);
    std::vector<double> attachments;
    for (const auto& call : log.calls)
        if (std::string(call.name) == "glFramebufferTexture2DEXT")
            attachments.push_back(call.args[1]);
    EXPECT_EQ(attachments, (std::vector<double>{GL_COLOR_ATTACHMENT0, GL_DEPTH_STENCIL_ATTACHMENT}));
    EXPECT_TRUE(messages.Lines().empty()); // complete
    EXPECT_TRUE(target->IsValid());
    EXPECT_EQ(m_gl.GetCurrentFramebuffer(), nullptr);
    target->BindAsTarget();
    EXPECT_EQ(m_gl.GetCurrentFramebuffer(), target.get());
    m_gl.BindDefaultFramebuffer();
    EXPECT_EQ(m_gl.GetCurrentFramebuffer(), nullptr);
}

TEST_F(GLObjects, AMultisampledTargetBlitsIntoAPlainOne)
{
    std::unique_ptr<TFramebuffer> multisampled(m_gl.CreateFramebuffer());
    std::unique_ptr<TFramebuffer> plain(m_gl.CreateFramebuffer());
    TLogCapture messages(eLogError);
    multisampled->CreateMultisampled(false, true, 16, 16);
    plain->Create(false, false, false, 16, 16);
    EXPECT_TRUE(messages.Lines().empty());

    multisampled->BindAsTarget();
    // As bytes these are 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153; the checks below
    // leave 1 for rounding.
    m_gl.SetClearColor(0.2f, 0.4f, 0.6f, 1);
    m_gl.Clear(true);
    // glReadPixels refuses a multisampled framebuffer, so the samples are resolved into the plain
    // target, which is then bound for reading.
    multisampled->BlitTo(plain.get());
    plain->BindAsTarget();
    uint8_t pixel[3] = {};
    m_gl.ReadPixels(7, 7, 1, 1, pixel);
    EXPECT_NEAR(pixel[0], 51, 1);
    EXPECT_NEAR(pixel[1], 102, 1);
    EXPECT_NEAR(pixel[2], 153, 1);
}

TEST_F(GLObjects, UnboundTargetsAssertAndGoOn)
{
    std::unique_ptr<TFramebuffer> target(m_gl.CreateFramebuffer());
    TLogCapture messages(eLogAssert);
    // Without a Create call the target has no name yet; the assertion is logged and the test runs
    // on.
    target->BindTexture(1);
    EXPECT_TRUE(messages.Contains("assert failed: m_id != -1"));
}

TEST_F(GLObjects, FloatTargetsMipmapsAndUpdatesRaiseNoError)
{
    TLogCapture log(eLogInfo);
    std::unique_ptr<TTexture> floats(m_gl.CreateTexture());
    floats->CreateFloat(4, 4);
    const std::vector<float> values(4 * 4 * 4, 0.5f);
    floats->Upload(values.data());
    EXPECT_EQ(Parameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);

    std::unique_ptr<TTexture> texture(m_gl.CreateTexture());
    texture->Create(false, false, true, false, 3, 6, 6);
    // RGB rows are padded to 4 bytes: 6 pixels take 18 bytes and 2 of padding.
    const std::vector<uint8_t> pixels(20 * 6, 200);
    texture->Upload(pixels.data());
    // With the same row padding, 2 pixels take 6 bytes and 2 of padding, so this reads 16 of the
    // 120 bytes.
    texture->UpdateRect(1, 1, 2, 2, pixels.data());
    texture->GenerateMipmaps();
    texture->SetMipmapFilter(true);
    EXPECT_EQ(Parameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(LevelZero(GL_TEXTURE_WIDTH), 6);

    std::unique_ptr<TFramebuffer> target(m_gl.CreateFramebuffer());
    target->Create(false, false, false, 8, 8);
    target->GenerateMipmaps();
    EXPECT_FALSE(log.Contains("graphicslib\\subsystemGL")) << (log.Lines().empty() ? "" : log.Lines()[0]);
}

TEST_F(GLObjects, OpenGLErrorsGoToTheReportAtInfoLevel)
{
    std::unique_ptr<TTexture> texture(m_gl.CreateTexture());
    TLogCapture log(eLogInfo);
    texture->UpdateRect(0, 0, 4, 4, nullptr); // no storage: an invalid operation
    // In words, the error by its name: not a bare source name and numbers.
    EXPECT_TRUE(log.Contains("OpenGL reported the error GL_INVALID_OPERATION (0x502) at check "))
        << ::testing::PrintToString(log.Lines());
    EXPECT_FALSE(log.Contains("subsystemGL"));
}
