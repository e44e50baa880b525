/*
 * Runs the OpenGL back end against a real context and checks both the resulting state and the
 * exact GL calls made. A call log is installed after a test's setup, so that it records just the
 * calls under test, and is cleared between steps. Much of the code pins down caching: vertex
 * declarations wait for a triangle draw, and repeated binds of textures, shaders and buffers cost
 * no call. The remaining tests cover pixel readback, blend factors and the accessor for the
 * installed back end.
 */
#include <cstdlib>

#include "gltestfixture.h"
#include "support/logcapture.h"

namespace {

/// Arguments of the recorded calls named name, in order.
std::vector<std::vector<double>> CallsOf(const TGLCallLog& log, const std::string& name)
{
    std::vector<std::vector<double>> found;
    for (const auto& call : log.calls)
        if (name == call.name)
            found.push_back(call.args);
    return found;
}

} // namespace

class GLBackEnd : public GLFixture
{
  protected:
    void SetUp() override
    {
        // The base setup has to run first, because the buffer below is created through m_gl.
        GLFixture::SetUp();
        // Arrays read from a bound buffer of zeros, so draws never touch client memory.
        m_buffer.reset(m_gl.CreateBuffer(0, true, 4096));
        const std::vector<uint8_t> zeros(4096);
        m_buffer->Upload(4096, zeros.data());
    }
    bool ArrayEnabled(int index)
    {
        // Asks GL itself instead of the back end's own bookkeeping, so a cache that drifts from
        // the real state shows up.
        GLint enabled = 0;
        GL().glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        return enabled != 0;
    }
    std::unique_ptr<TBuffer> m_buffer;
    TGLCallLog m_log;
};

TEST_F(GLBackEnd, InitDescribesTheDeviceAndReadPixelsIsBottomRowFirst)
{
    EXPECT_FALSE(m_gl.GetRendererInfo().empty());
    EXPECT_GE(m_gl.GetMaxTextureSize(), 2048);
    m_gl.SetClearColor(1, 0, 0, 1);
    m_gl.Clear(false);
    // With the scissor on, the second clear touches one row, leaving green at the bottom and red
    // above it.
    m_gl.EnableScissor(0, 0, kGLTestSize, 1); // the bottom row of the surface
    m_gl.SetClearColor(0, 1, 0, 1);
    m_gl.Clear(false);
    m_gl.DisableScissor();

    // 3 * 2 pixels of 3 bytes make 18, and 6 marker bytes follow. Rows must be packed at 9 bytes
    // each: GL's default alignment of 4 would start the second row at byte 12 and overwrite the
    // markers.
    std::vector<uint8_t> pixels(18 + 6, 0xAB);
    EXPECT_TRUE(m_gl.ReadPixels(0, 0, 3, 2, pixels.data()));
    const std::vector<uint8_t> expected = {0, 255, 0, 0, 255, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 18), expected);
    EXPECT_EQ(pixels[18], 0xAB); // nothing written past the 18 bytes
    EXPECT_EQ(pixels[23], 0xAB);
}

TEST_F(GLBackEnd, TheInstalledBackEndIsReachedThroughOneAccessor)
{
    EXPECT_EQ(GetGraphicsSubSystem(), nullptr);
    SetGraphicsSubSystem(&m_gl);
    EXPECT_EQ(GetGraphicsSubSystem(), &m_gl);
    std::unique_ptr<TShader> shader(GetGraphicsSubSystem()->CreateShader());
    EXPECT_TRUE(shader->Load("color.bin"));
    // The accessor's pointer is global and outlives the fixture, so it is reset; otherwise the
    // null check at the top would fail on a repeated run.
    SetGraphicsSubSystem(nullptr);
}

TEST_F(GLBackEnd, DeclarationsTakeEffectAtTheNextTriangleDraw)
{
    SetGLCallLog(&m_log);
    // The arguments are index, component count, stride, offset and bytes per component. A
    // component size of 4 becomes GL_FLOAT and 1 becomes GL_UNSIGNED_BYTE, as the pointer calls
    // below show.
    m_gl.SetVertexAttribute(0, 2, 16, 0, 4);
    m_gl.SetVertexAttribute(1, 4, 16, 8, 1);
    EXPECT_TRUE(m_log.calls.empty()); // declaring costs no call

    m_gl.DrawTriangles(0, 3);
    const auto enabled = CallsOf(m_log, "glEnableVertexAttribArray");
    ASSERT_EQ(enabled.size(), 2u);
    EXPECT_EQ(enabled[0][0], 0);
    EXPECT_EQ(enabled[1][0], 1);
    EXPECT_EQ(m_log.Count("glDisableVertexAttribArray"), 0);
    const auto pointers = CallsOf(m_log, "glVertexAttribPointer");
    ASSERT_EQ(pointers.size(), 2u);
    EXPECT_EQ(pointers[0], (std::vector<double>{0, 2, GL_FLOAT, GL_FALSE, 16, 0}));
    EXPECT_EQ(pointers[1], (std::vector<double>{1, 4, GL_UNSIGNED_BYTE, GL_FALSE, 16, 8}));
    EXPECT_TRUE(ArrayEnabled(0) && ArrayEnabled(1));
    for (int i = 2; i < 7; ++i)
        EXPECT_FALSE(ArrayEnabled(i)) << i;

    m_log.Clear();
    // A new round of declarations replaces the last one as a whole. Index 0 stays enabled and just
    // gets a new pointer for its stride of 8, while index 1, not declared again, is disabled.
    m_gl.SetVertexAttribute(0, 2, 8, 0, 4);
    m_gl.DrawTriangles(0, 3);
    const auto disabled = CallsOf(m_log, "glDisableVertexAttribArray");
    ASSERT_EQ(disabled.size(), 1u);
    EXPECT_EQ(disabled[0][0], 1);
    EXPECT_EQ(m_log.Count("glEnableVertexAttribArray"), 0);
    EXPECT_EQ(m_log.Count("glVertexAttribPointer"), 1);
    EXPECT_FALSE(ArrayEnabled(1));

    m_log.Clear();
    // With nothing declared since the last draw, the arrangement stays as it was instead of being
    // switched off, so the draw itself is the one call needed.
    m_gl.DrawTriangles(0, 3);
    EXPECT_EQ(m_log.CountPrefix("glEnableVertexAttribArray") + m_log.CountPrefix("glDisableVertexAttribArray") +
                  m_log.Count("glVertexAttribPointer"),
              0);
    EXPECT_EQ(m_log.Count("glDrawArrays"), 1);
}

TEST_F(GLBackEnd, LineDrawsKeepDeclarationsPendingAndStreamsEnableTheirCount)
{
    m_gl.SetVertexAttribute(0, 2, 16, 0, 4);
    m_gl.SetVertexAttribute(1, 2, 16, 8, 4);
    m_gl.SetVertexAttribute(2, 2, 16, 8, 4);
    m_gl.SetVertexAttribute(3, 2, 16, 8, 4);
    SetGLCallLog(&m_log);
    // A line draw does not apply the four pending declarations. The indexed triangle draw does,
    // even with a count of 0.
    m_gl.DrawLines(0, 2);
    EXPECT_EQ(m_log.Count("glEnableVertexAttribArray"), 0);
    m_gl.DrawIndexedTriangles(0, 0);
    EXPECT_EQ(m_log.Count("glEnableVertexAttribArray"), 4);

    m_log.Clear();
    // The fields are index, offset, stride, component count, bytes per component and the normalize
    // flag. Unlike single declarations, streams take effect at once: without a draw, arrays 2 and
    // 3 are disabled because two streams need just 0 and 1.
    TVertexAttrib a{0, 0, 8, 2, 4, false}, b{1, 4, 8, 4, 1, false};
    m_gl.SetVertexStreams2(a, b);
    const auto disabled = CallsOf(m_log, "glDisableVertexAttribArray");
    ASSERT_EQ(disabled.size(), 2u);
    EXPECT_EQ(disabled[0][0], 2);
    EXPECT_EQ(disabled[1][0], 3);
    EXPECT_EQ(CallsOf(m_log, "glVertexAttribPointer")[1], (std::vector<double>{1, 4, GL_UNSIGNED_BYTE, 0, 8, 4}));
}

TEST_F(GLBackEnd, BlendFactorsMapFromTheDirect3DNumbering)
{
    // A source alpha factor of 18 selects the single-pair glBlendFunc, even when the destination
    // alpha is 2 as in the second row. Numbers without a mapping, here 12 and 0, become GL_ZERO.
    const struct {
        int src, dst, srcAlpha, dstAlpha;
        const char* call;
        std::vector<double> args;
    } cases[] = {
        {2, 6, 18, 18, "glBlendFunc", {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}},
        {5, 6, 18, 2, "glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
        {2, 6, 2, 2, "glBlendFuncSeparate", {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE}},
        {1, 12, 18, 18, "glBlendFunc", {GL_ZERO, GL_ZERO}},
        {3, 4, 7, 8, "glBlendFuncSeparate", {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA}},
        {9, 10, 11, 0, "glBlendFuncSeparate", {GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE, GL_ZERO}},
    };
    for (const auto& c : cases) {
        SetGLCallLog(&m_log);
        // Emptying the log for each case makes calls[0] the call of that case.
        m_log.Clear();
        m_gl.SetBlendFunc(c.src, c.dst, c.srcAlpha, c.dstAlpha);
        ASSERT_EQ(m_log.calls.size(), 1u);
        EXPECT_STREQ(m_log.calls[0].name, c.call);
        EXPECT_EQ(m_log.calls[0].args, c.args) << c.src << " " << c.dst << " " << c.srcAlpha;
    }
}

TEST_F(GLBackEnd, TextureBindsOnUnitZeroAreCached)
{
    auto texture = MakeTexture(2, 2, std::vector<uint8_t>(16, 255));
    SetGLCallLog(&m_log);
    texture->Bind(0);
    EXPECT_TRUE(m_log.calls.empty()); // Upload left it bound on unit 0
    // The active unit is remembered, so two binds on unit 2 switch units once. The bind itself is
    // cached on unit 0 alone and is issued both times here.
    texture->Bind(2);
    texture->Bind(2);
    EXPECT_EQ(m_log.Count("glActiveTexture"), 1);
    EXPECT_EQ(m_log.Count("glBindTexture"), 2);

    m_log.Clear();
    // Unit 2 is still active from above, so this call has to switch back to unit 0, which is the
    // single glActiveTexture counted below.
    m_gl.UnbindTexture(0);
    texture->Bind(0);
    m_gl.UnbindTexture(0);
    m_gl.UnbindTexture(0);
    EXPECT_EQ(m_log.Count("glActiveTexture"), 1);
    EXPECT_EQ(m_log.Count("glBindTexture"), 3); // unbind, bind, unbind; the last unbind is free
}

TEST_F(GLBackEnd, ARunOfDrawsRepeatsNoBindUseOrPointerCall)
{
    auto texture = MakeTexture(2, 2, std::vector<uint8_t>(16, 255));
    std::unique_ptr<TShader> shader(m_gl.CreateShader());
    ASSERT_TRUE(shader->Load("textured.bin"));
    m_gl.SetVertexAttribute(shader->GetAttributeLocation("position"), 2, 16, 0, 4);
    m_gl.SetVertexAttribute(shader->GetAttributeLocation("uv"), 2, 16, 8, 4);
    texture->Bind(0);
    shader->Use();
    m_buffer->Bind();
    // This first draw uses up the pending declarations and fills the caches, so the loop starts
    // from a settled state.
    m_gl.DrawTriangles(0, 3);

    SetGLCallLog(&m_log);
    for (int i = 0; i < 1000; ++i) {
        texture->Bind(0);
        shader->Use();
        m_buffer->Bind();
        m_gl.DrawTriangles(0, 3);
    }
    EXPECT_EQ(m_log.Count("glDrawArrays"), 1000);
    EXPECT_EQ(m_log.calls.size(), 1000u); // nothing but the draws
}

TEST_F(GLBackEnd, IndexBuffersLeaveTheArrayBufferBinding)
{
    std::unique_ptr<TBuffer> indices(m_gl.CreateBuffer(1, true, 64));
    SetGLCallLog(&m_log);
    const uint32_t data[] = {0, 1, 2};
    // Uploading binds the index buffer to its own target, so the Bind after it is free. The array
    // buffer binding from SetUp is tracked separately and still stands, which makes m_buffer's
    // Bind free too: one glBindBuffer in all.
    indices->Upload(sizeof data, data);
    indices->Bind();
    m_buffer->Bind();
    const auto binds = CallsOf(m_log, "glBindBuffer");
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0][0], GL_ELEMENT_ARRAY_BUFFER);
    EXPECT_EQ(m_log.Count("glBufferData"), 2); // orphan, then fill
}
