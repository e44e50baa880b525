/*
 * Tests shader programs of the OpenGL back end: loading from binaries, compiling from source,
 * looking up uniforms and attributes, and binding pictures to texture units. A second group draws
 * one quad with each shader of the 2D renderer and compares the surface with a stored image. For
 * these, a table entry holds the vertex attributes and a setup function; the test runs the setup,
 * binds the textures, interleaves the attributes into one buffer, draws and compares. The same
 * quad and texture helpers serve the test of updated texels at the end.
 */
#include <cstdlib>
#include <functional>

#include "gltestfixture.h"
#include "graphicslib/shaderBinary.h"
#include "support/logcapture.h"

namespace {

const char* const kVertex = "#version 120\n"
                            "attribute vec2 position;\n"
                            "uniform mat4 mvp_mat;\n"
                            "void main() { gl_Position = mvp_mat * vec4(position, 0.0, 1.0); }\n";
// All three samplers add to the output, so the linker keeps them; an unused one could be dropped
// and its location would then be -1.
const char* const kThreeSamplers = "#version 120\n"
                                   "uniform sampler2D a; uniform sampler2D b; uniform sampler2D c;\n"
                                   "void main() { gl_FragColor = texture2D(a, vec2(0.0)) + texture2D(b, vec2(0.0))"
                                   " + texture2D(c, vec2(0.0)); }\n";

} // namespace

using GLShaderProgram = GLFixture;

TEST_F(GLShaderProgram, EveryBuiltinRowCompilesAndLinks)
{
    TLogCapture log(eLogError);
    for (int i = 0; i < s_builtinShaderCount; ++i) {
        // Each row gets a fresh object, since a shader that has compiled once refuses another
        // source.
        std::unique_ptr<TShader> shader(m_gl.CreateShader());
        EXPECT_FALSE(shader->IsValid());
        EXPECT_TRUE(shader->Load(s_builtinShaders[i].name)) << s_builtinShaders[i].name;
        EXPECT_TRUE(shader->IsValid()) << s_builtinShaders[i].name;
    }
    // The streamed text is evaluated only when the check fails, and then there is a first line to
    // index.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0];
}

TEST_F(GLShaderProgram, MissingUniformsAreAskedOnceAndSetNothing)
{
    std::unique_ptr<TShader> shader(m_gl.CreateShader());
    ASSERT_TRUE(shader->Load("textured.bin"));
    {
        // At the player's usual level the renderer's optional uniforms say nothing.
        TLogCapture quiet(eLogInfo);
        shader->SetVec2("resolution", 640.0f, 360.0f);
        EXPECT_TRUE(quiet.Texts().empty()) << quiet.Texts()[0];
    }
    TLogCapture log(eLogAssert);
    TGLCallLog calls;
    SetGLCallLog(&calls);
    // The first call asks OpenGL and logs the missing name; the second must be answered from the
    // remembered result. That is why two calls leave one message and one glGetUniformLocation.
    shader->SetFloat("missing", 1.0f);
    shader->SetFloat("missing", 2.0f);
    SetGLCallLog(nullptr);
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"no uniform missing in shader"}));
    // The prefix covers the whole family of setters, glUniform1f as well as glUniform4fv, but not
    // glGetUniformLocation.
    EXPECT_EQ(calls.CountPrefix("glUniform"), 0);
    EXPECT_EQ(calls.Count("glGetUniformLocation"), 1);

    // Sampler constants carry "_t_" in the binaries; GLSL names them without it.
    const int texel = shader->GetUniformLocation("texel");
    EXPECT_NE(texel, -1);
    EXPECT_EQ(shader->GetUniformLocation("_t_texel"), texel);
    EXPECT_EQ(shader->GetAttributeLocation("nothing"), -1);
    EXPECT_TRUE(log.Contains("no attrib nothing in shader"));
}

TEST_F(GLShaderProgram, TextureSlotsBindFromUnitTwo)
{
    std::unique_ptr<TShader> shader(m_gl.CreateShader());
    ASSERT_TRUE(shader->CompileSource(kThreeSamplers, kVertex, nullptr, nullptr));
    std::unique_ptr<TFramebuffer> targets[3];
    for (auto& target : targets) {
        target.reset(m_gl.CreateFramebuffer());
        target->Create(true, false, false, 4, 4);
    }
    shader->SetTexture("a", targets[0].get());
    shader->SetTexture("b", targets[1].get());
    shader->SetTexture("c", targets[2].get());
    // Setting a sampler again must replace its picture in place. A new slot would show below as a
    // fourth unit, 5.
    shader->SetTexture("a", targets[0].get()); // reuses the slot
    TGLCallLog calls;
    SetGLCallLog(&calls);
    shader->BindTextures();
    SetGLCallLog(nullptr);
    std::vector<double> units, samplers;
    for (const auto& call : calls.calls) {
        // The argument is the enum GL_TEXTURE0 plus the unit, so the difference is the unit
        // itself.
        if (std::string(call.name) == "glActiveTexture")
            units.push_back(call.args[0] - GL_TEXTURE0);
        if (std::string(call.name) == "glUniform1i")
            samplers.push_back(call.args[1]);
    }
    // Units 0 and 1 stay untouched, and each sampler uniform receives the number of the unit its
    // picture was bound on, in the order in which the samplers were first set.
    EXPECT_EQ(units, (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(samplers, (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(calls.Count("glBindTexture"), 3);
}

TEST_F(GLShaderProgram, CompileFailuresAreReportedWithTheDriversLog)
{
    std::unique_ptr<TShader> shader(m_gl.CreateShader());
    TLogCapture log(eLogError);
    // The missing semicolon after vec4(1.0) makes the fragment source fail, while the vertex
    // source is good.
    EXPECT_FALSE(shader->CompileSource("#version 120\nvoid main() { gl_FragColor = vec4(1.0) }\n", kVertex, nullptr,
                                 nullptr));
    EXPECT_FALSE(shader->IsValid());
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_TRUE(log.Contains("log: ")) << log.Lines()[0];
    // The failed program is gone, so a corrected source compiles.
    EXPECT_TRUE(shader->CompileSource("#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n", kVertex, nullptr,
                                nullptr));
    // The missing fragment source is not what causes the refusal: the next test passes the same
    // arguments to a fresh shader and succeeds.
    EXPECT_FALSE(shader->CompileSource(nullptr, kVertex, nullptr, nullptr)); // already compiled
}

TEST_F(GLShaderProgram, AProgramWithoutFragmentSourceStaysValid)
{
    std::unique_ptr<TShader> shader(m_gl.CreateShader());
    TLogCapture log(eLogError);
    TGLCallLog calls;
    SetGLCallLog(&calls);
    EXPECT_TRUE(shader->CompileSource(nullptr, kVertex, nullptr, nullptr));
    SetGLCallLog(nullptr);
    EXPECT_TRUE(shader->IsValid());
    // Only the vertex stage is attached. Printing the log of the absent fragment stage produces
    // this message, but does not make the compilation fail.
    EXPECT_TRUE(log.Contains("printlog: Not a shader or a program"));
    EXPECT_EQ(calls.Count("glAttachShader"), 1);
}

TEST_F(GLShaderProgram, ABinaryWithoutAGlslPixelEntryFailsBeforeTheVertexEntry)
{
    // An entry has the fields language, stage, a number and the length of the source, then the
    // source itself. The length is needed because the source contains semicolons too, the same
    // character that separates the fields.
    const std::string vertexEntry = "glsl;vs;0;" + std::to_string(strlen(kVertex)) + ";" + kVertex;
    std::unique_ptr<TShader> shader(m_gl.CreateShader());
    TLogCapture log(eLogError);
    EXPECT_FALSE(shader->LoadBinary("QJBIN\n" + vertexEntry, "vertexonly.bin"));
    // The comparison is with the complete list, so a further message, such as one from compiling
    // the vertex entry, would fail the test.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Shader Binary doesnt contain glsl vertexonly.bin"}));
    EXPECT_FALSE(shader->IsValid());
}

// ---- What each shader of the 2D renderer draws, compared with stored images.

namespace {

using TCorners = std::array<std::array<float, 4>, 4>; // top left, top right, bottom right, bottom left

// One vertex attribute of the quad, with its values at the four corners. The order of these
// entries in a case is also their order within a vertex, so QuadVertices and the offsets set up by
// the drawing code must follow the same size rule.
struct TQuadAttribute {
    const char* name;
    int components;
    // Either 4 for floats or 1 for bytes. A byte attribute takes four bytes in the vertex whatever
    // its component count.
    int componentBytes;
    // Kept as floats for both kinds; byte attributes hold 0 to 255 here and are converted when the
    // vertices are built.
    TCorners corners;
};

// The fourth value of a corner is only filler, as is z for two-component positions: QuadVertices
// copies just as many floats as the attribute has components.
TCorners Rect(float x0, float y0, float x1, float y1, float z = 0)
{
    return {{{x0, y0, z, 0}, {x1, y0, z, 0}, {x1, y1, z, 0}, {x0, y1, z, 0}}};
}

// For values that belong to the whole quad, such as a centre or a rotation, but have to be
// repeated at every vertex.
TCorners Same(float a, float b = 0, float c = 0, float d = 0)
{
    return {{{a, b, c, d}, {a, b, c, d}, {a, b, c, d}, {a, b, c, d}}};
}

// The top left corner of the quad gets (0, 0), so the first uploaded row of texels appears at the
// top of the image.
const TCorners kUV = Rect(0, 0, 1, 1);
const TCorners kFull = Rect(0, 0, kGLTestSize, kGLTestSize);
const TCorners kWhiteBytes = Same(255, 255, 255, 255);

/// Red, green / blue, white.
const std::vector<uint8_t> kFourColours = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

// One image test. It holds a recipe and no OpenGL objects, because the list of cases is built when
// gtest registers its tests, before a fixture has made a context.
struct TImageCase {
    const char* name; ///< shader binary without ".bin", and the stored image's name
    std::vector<TQuadAttribute> attributes;
    /// Sets uniforms and makes the textures, which live until the draw is read back.
    std::function<void(TGraphicsSubSystem&, TShader&, std::vector<std::unique_ptr<TTexture>>&)> setup;
};

/// A 2 x 2 RGBA texture with nearest filtering for unit, given to sampler. Creating a
/// texture binds it on unit 0, so the textures are bound on their units after the setup.
void AddTexture(TGraphicsSubSystem& gl, TShader& shader, std::vector<std::unique_ptr<TTexture>>& textures,
                const char* sampler, int unit, const std::vector<uint8_t>& rgba, int width = 2, int height = 2)
{
    // The drawing test binds textures[i] on unit i, so a setup has to add its textures in the
    // order of units 0, 1, 2 without gaps.
    ASSERT_EQ(static_cast<size_t>(unit), textures.size());
    std::unique_ptr<TTexture> texture(gl.CreateTexture());
    texture->Create(true, true, false, false, 4, width, height);
    texture->Upload(rgba.data());
    // A sampler uniform takes the number of the unit, not the name of the texture.
    shader.SetInt(sampler, unit);
    // Ownership passes to the caller's list, which keeps the texture alive beyond this function,
    // until the image has been read.
    textures.push_back(std::move(texture));
}

std::vector<TImageCase> ImageCases()
{
    // The projection is captured by value, and the setup lambdas in turn copy withMvp: they run
    // long after this function has returned, when references to its locals would dangle.
    const auto mvp = PixelProjection();
    auto withMvp = [mvp](TShader& shader) { shader.SetMatrix4("mvp_mat", mvp); };
    const std::vector<TQuadAttribute> texturedQuad = {{"position", 2, 4, kFull}, {"uv", 2, 4, kUV}};
    return {
        {"textured", texturedQuad,
         [=](TGraphicsSubSystem& gl, TShader& s, auto& t) {
             withMvp(s);
             s.SetVec4("color", 1, 1, 1, 1);
             s.SetFloat("depth", 0);
             AddTexture(gl, s, t, "texel", 0, kFourColours);
         }},
        {"textured_grayscale", texturedQuad,
         [=](TGraphicsSubSystem& gl, TShader& s, auto& t) {
             withMvp(s);
             s.SetVec4("color", 1, 0.5f, 0.5f, 1);
             AddTexture(gl, s, t, "texel", 0, {255, 0, 0, 255, 0, 255, 255, 255, 90, 30, 60, 255, 255, 255, 255, 255});
         }},
        {"depth", {{"position", 2, 4, Rect(16, 16, 48, 48)}, {"uv", 2, 4, kUV}},
         [=](TGraphicsSubSystem& gl, TShader& s, auto& t) {
             // The quad covers only 16 to 48 in both directions, so the clear colour remains
             // around it in the image.
             withMvp(s);
             s.SetFloat("depth", 0.3f);
             AddTexture(gl, s, t, "texel", 0, kFourColours);
         }},
        {"color", {{"position", 2, 4, Rect(8, 8, 56, 40)}},
         [=](TGraphicsSubSystem&, TShader& s, auto&) {
             // No texture is added here; the list stays empty and the binding loop of the test
             // does nothing.
             withMvp(s);
             s.SetVec4("color", 0.2f, 0.4f, 0.6f, 1);
         }},
        {"color2",
         {{"position", 2, 4, kFull},
          {"color", 4, 1, {{{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}}}},
         [=](TGraphicsSubSystem&, TShader& s, auto&) { withMvp(s); }},
        {"stipple", {{"position", 2, 4, kFull}},
         [=](TGraphicsSubSystem&, TShader& s, auto&) {
             withMvp(s);
             s.SetVec4("color1", 1, 1, 0, 1);
             s.SetVec4("color2", 0, 0, 0.5f, 1);
         }},
        {"colorinterpolate", {{"position", 2, 4, kFull}, {"interpolate", 2, 4, kUV}},
         [=](TGraphicsSubSystem&, TShader& s, auto&) {
             withMvp(s);
             s.SetVec3("color", 1, 0, 0);
         }},
        {"text", {{"position", 2, 4, Rect(0, 0, 60, 64)}, {"uv", 2, 4, kUV}},
         [=](TGraphicsSubSystem& gl, TShader& s, auto& t) {
             withMvp(s);
             s.SetVec2("offset", 4, 0);
             s.SetVec4("color", 1, 0, 0, 1);
             s.SetVec4("bg", 0, 0, 1, 1);
             AddTexture(gl, s, t, "texel", 0, {0, 0, 0, 255, 255, 255, 255, 255, 128, 128, 128, 255, 255, 0, 0, 255});
         }},
        {"particles",
         {{"position", 3, 4, Rect(0, 0, 48, 48)},
          {"uv", 2, 4, kUV},
          {"color", 4, 1, {{{255, 255, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 255, 255, 255}}}}},
         [=](TGraphicsSubSystem& gl, TShader& s, auto& t) {
             // The transform is spread over three uniforms: the projection, an identity and a
             // translation by (8, 4). Of the last two only the translation can move the quad.
             TMatrix4 identity, shift;
             identity.SetIdentity();
             shift.SetTranslation(8, 4, 0);
             s.SetMatrix4("p_mat", mvp);
             s.SetMatrix4("mv_mat", identity);
             s.SetMatrix4("t_mat", shift);
             AddTexture(gl, s, t, "texel", 0, kFourColours);
         }},
        {"particleHaduken",
         {{"position", 2, 4, Rect(16, 16, 48, 48)},
          {"uv", 2, 4, kUV},
          {"color", 4, 1, kWhiteBytes},
          {"center", 2, 4, Same(32, 32)},
          {"rotation", 1, 4, Same(0.5f)},
          {"scale", 1, 4, Same(0.75f)}},
         [=](TGraphicsSubSystem& gl, TShader& s, auto& t) {
             // The centre given to all corners, (32, 32), is the middle of the quad from 16 to 48,
             // as (16 + 48) / 2 = 32.
             withMvp(s);
             AddTexture(gl, s, t, "texel", 0, kFourColours);
         }},
        {"commitShift", texturedQuad,
         [=](TGraphicsSubSystem& gl, TShader& s, auto& t) {
             withMvp(s);
             s.SetFloat("progress", 0.25f);
             s.SetVec4("color", 1, 1, 1, 1);
             AddTexture(gl, s, t, "texel", 0, kFourColours);
             // These texels are the complements of the first texture: cyan for red, magenta for
             // green, yellow for blue and black for white. The two sources therefore differ at
             // every texel, and the image shows how each contributes at a progress of 0.25.
             AddTexture(gl, s, t, "texel2", 1, {0, 255, 255, 255, 255, 0, 255, 255, 255, 255, 0, 255, 0, 0, 0, 255});
         }},
        {"lightmap", texturedQuad,
         [=](TGraphicsSubSystem& gl, TShader& s, auto& t) {
             withMvp(s);
             s.SetVec4("lmrect", 0, 0, 1, 1);
             s.SetVec4("srect", 0, 0, 1, 1);
             s.SetVec2("surfacefactor", 1, 1);
             s.SetVec2("texturePos", 1, 1);
             AddTexture(gl, s, t, "source", 0, kFourColours);
             // Four grey levels, from full through half and a quarter to none, one for each colour
             // of the source.
             AddTexture(gl, s, t, "lightmap", 1, {255, 255, 255, 255, 128, 128, 128, 255, 0, 0, 0, 255, 64, 64, 64, 255});
         }},
        {"yuv", {{"position", 2, 4, kFull}, {"texcoord", 2, 4, kUV}},
         [=](TGraphicsSubSystem& gl, TShader& s, auto& t) {
             withMvp(s);
             s.SetVec2("size", 8, 2);
             s.SetVec2("uvSize", 4, 1);
             // Each RGBA texel packs four neighbouring samples. The 2 x 2 luma texture thus holds
             // 8 x 2 samples, the value of size, and the 1 x 1 chroma textures hold 4 x 1 each,
             // the value of uvSize.
             AddTexture(gl, s, t, "texy", 0, {16, 60, 100, 140, 180, 220, 235, 128, 235, 200, 160, 120, 80, 40, 16, 128});
             AddTexture(gl, s, t, "texu", 1, {128, 60, 200, 128}, 1, 1);
             AddTexture(gl, s, t, "texv", 2, {128, 200, 60, 128}, 1, 1);
         }},
    };
}

// gtest finds this overload through the type's namespace and prints the case by name; without it
// the parameter would be shown as raw bytes.
void PrintTo(const TImageCase& c, std::ostream* os)
{
    *os << c.name;
}

/// Vertex bytes of two triangles over the quad, attributes interleaved in order.
std::vector<uint8_t> QuadVertices(const std::vector<TQuadAttribute>& attributes, int& stride)
{
    // Adds up the size of one vertex. For the particles case this is 12 for three floats, 8 for
    // the texture coordinates and 4 for the colour bytes, 24 in all.
    stride = 0;
    for (const auto& a : attributes)
        stride += a.componentBytes == 1 ? 4 : a.components * 4;
    std::vector<uint8_t> bytes;
    // The triangles share the diagonal from top left to bottom right. Six vertices are written out
    // in full, so no index buffer is needed; a stride of 16 gives 96 bytes.
    for (int corner : {0, 1, 2, 0, 2, 3}) {
        for (const auto& a : attributes) {
            const auto& values = a.corners[corner];
            // Four bytes are written even for fewer components, matching the stride. Values must
            // lie within 0 to 255, since converting a float outside the range of the byte is
            // undefined.
            if (a.componentBytes == 1) {
                for (int k = 0; k < 4; ++k)
                    bytes.push_back(static_cast<uint8_t>(values[k]));
            } else {
                // Floats are copied in their memory representation, and only the leading
                // components: two of the four for a texture coordinate, 8 bytes.
                const auto* raw = reinterpret_cast<const uint8_t*>(values.data());
                bytes.insert(bytes.end(), raw, raw + a.components * 4);
            }
        }
    }
    return bytes;
}

} // namespace

class GLShaderImages : public GLFixture, public ::testing::WithParamInterface<TImageCase>
{
};

TEST_P(GLShaderImages, DrawsTheStoredImage)
{
    const TImageCase& c = GetParam();
    std::unique_ptr<TShader> shader(m_gl.CreateShader());
    ASSERT_TRUE(shader->Load(std::string(c.name) + ".bin"));
    std::vector<std::unique_ptr<TTexture>> textures;
    c.setup(m_gl, *shader, textures);
    // The unsigned counter is tested before it is lowered, so three textures give 2, 1, 0 and an
    // empty list gives no pass at all. Unit 0 is bound last.
    for (size_t unit = textures.size(); unit-- > 0;)
        textures[unit]->Bind(static_cast<int>(unit));

    int stride = 0;
    const std::vector<uint8_t> vertices = QuadVertices(c.attributes, stride);
    // The buffer has to exist before the attributes are set, because an attribute's offset refers
    // to the vertex buffer bound at that moment, and has to live until the draw.
    std::unique_ptr<TBuffer> buffer(m_gl.CreateBuffer(0, true, static_cast<int>(vertices.size())));
    buffer->Upload(static_cast<int>(vertices.size()), vertices.data());
    int offset = 0;
    for (const auto& a : c.attributes) {
        const int location = shader->GetAttributeLocation(a.name);
        // A location of -1 also arises when the program declares the attribute but does not use
        // it.
        ASSERT_NE(location, -1) << a.name;
        m_gl.SetVertexAttribute(location, a.components, stride, offset, a.componentBytes);
        // Must advance by the same rule as the stride in QuadVertices, or every later attribute
        // would read its neighbour's bytes.
        offset += a.componentBytes == 1 ? 4 : a.components * 4;
    }
    // Blending for premultiplied colours: the result is source + background * (1 - alpha). An
    // opaque pixel replaces the background, and one with alpha 0 adds its colour to it.
    m_gl.SetBlendFunc(eBlendOne, eBlendInvSrcAlpha, eBlendAlphaAsColor, eBlendAlphaAsColor);
    // A dark grey instead of black, so that places the shader leaves uncovered differ from places
    // it paints black.
    m_gl.SetClearColor(0.25f, 0.25f, 0.25f, 1);
    m_gl.Clear(false);
    shader->Use();
    m_gl.DrawTriangles(0, 6);
    const TRGBImage image = ReadSurface();

    const std::string file = std::string(c.name) + ".png";
    const int difference = CompareWithReference(image, "graphicslib", file);
    // A negative result must stop the test here, as it would otherwise pass the upper limit below.
    ASSERT_GE(difference, 0) << file;
    EXPECT_LE(difference, 1) << file;
}

// The case name becomes part of the test name. gtest demands that such names be unique and made of
// letters, digits and underscores, which also binds the names of new cases.
INSTANTIATE_TEST_SUITE_P(GL, GLShaderImages, ::testing::ValuesIn(ImageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GLShaderProgram, EffectAndUpscalingRowsDeclareTheirUniforms)
{
    const std::vector<std::string> blur = {"composite", "mvp_mat", "renderpass", "resolution", "exposure", "weights",
                                           "firstpass", "lastpass", "down", "upsideDown"};
    const struct {
        const char* name;
        std::vector<std::string> uniforms;
    } cases[] = {
        {"revAA.bin", {"mvp_mat", "depth", "tex", "resolution", "color", "bias"}},
        {"hq2x.bin", {"mvp_mat", "depth", "texel", "LUT", "resolution", "color"}},
        {"bicubic.bin", {"mvp_mat", "depth", "texel", "kernelTex", "resolution", "color"}},
        {"sht_glow.bin", blur},
        {"sht_glowradial.bin", {"composite", "renderpass", "mouse", "resolution", "exposure", "weights", "firstpass",
                                "lastpass", "down", "upsideDown"}},
        {"sht_blur.bin", blur},
        {"sht_color.bin", {"composite", "resolution", "noise", "noiseFactor", "iTime", "weights", "shader_coeff"}},
        {"sht_transition.bin", {"composite", "progress", "progress_size", "tex2", "transition_tex"}},
        {"sht_ripple1.bin", {"composite", "time", "resolution", "speed", "speed_x", "speed_y", "intensity", "frequency"}},
        {"sht_ripple2.bin", {"composite", "time", "mouse", "resolution"}},
        {"sht_ripple3.bin", {"composite", "time", "resolution"}},
        {"sht_ripple4.bin", {"composite", "time", "resolution"}},
        {"sht_tv1.bin", {"composite", "time", "resolution"}},
        {"sht_tv2.bin", {"composite"}},
        {"sht_tv3.bin", {"composite", "time", "resolution"}},
        {"sht_tv4.bin", {"composite", "time", "resolution"}},
        {"sht_highlight.bin", {"composite", "mouse", "resolution", "strength"}},
        {"sht_chroma.bin", {"composite", "mouse", "resolution"}},
        {"sht_light.bin", {"composite", "resolution", "lightpos", "targetpos", "lights_count", "lights[0].type",
                           "lights[5].position", "lights[5].targetpos", "lights[2].lightfalloff", "lights[3].ambient",
                           "lights[4].diffuse", "lights[1].diffusefactor", "lights[0].exponent", "lights[5].cutoff"}},
        {"sht_warp1.bin", {"composite", "mouse", "resolution", "strength"}},
        {"sht_warp2.bin", {"composite", "mouse", "resolution", "strength"}},
        {"sht_pearls.bin", {"composite", "resolution"}},
        {"sht_lut.bin", {"composite", "LUT", "amount"}},
        {"sht_ascii.bin", {"composite", "resolution"}},
        {"sht_fourbit.bin", {"composite", "resolution"}},
        {"sht_edgeglow.bin", {"composite", "time", "resolution", "mvp_mat"}},
    };
    // Nothing is drawn here. A location other than -1 shows that the linked program has the name
    // as an active input; a uniform that is declared but has no effect may be removed by the
    // linker and would fail.
    for (const auto& c : cases) {
        std::unique_ptr<TShader> shader(m_gl.CreateShader());
        ASSERT_TRUE(shader->Load(c.name)) << c.name;
        EXPECT_NE(shader->GetAttributeLocation("position"), -1) << c.name;
        EXPECT_NE(shader->GetAttributeLocation("uv"), -1) << c.name;
        for (const auto& uniform : c.uniforms)
            EXPECT_NE(shader->GetUniformLocation(uniform), -1) << c.name << " " << uniform;
    }
}

namespace {

/// A loaded picture whose first piece lies on a page texture of its own.
class TPagePicture : public TSlotPicture
{
  public:
    explicit TPagePicture(TTexture* page) : m_pPage(page) {}
    bool BindOn(int unit) override
    {
        m_pPage->Bind(unit);
        return true;
    }
    TTexture* GetPageTexture() override { return m_pPage; }

  private:
    // Borrowed: the test owns the page and destroys it before the shader, which was declared
    // earlier. The destructor of this class therefore must not touch it.
    TTexture* m_pPage;
};

} // namespace

TEST_F(GLShaderProgram, PicturesByPathWrapTheirPageAndBindOnTheirUnit)
{
    std::unique_ptr<TShader> shader(m_gl.CreateShader());
    ASSERT_TRUE(shader->CompileSource(kThreeSamplers, kVertex, nullptr, nullptr));
    auto page = std::unique_ptr<TTexture>(m_gl.CreateTexture());
    page->Create(true, true, false, false, 4, 2, 2);
    std::vector<std::string> loaded;
    // The loader refers to locals of this test, so it is removed again right after the three calls
    // that should use it.
    SetSlotPictureLoader([&](const std::string& path) -> std::unique_ptr<TSlotPicture> {
        loaded.push_back(path);
        // A null result stands for a failed load. The sampler still takes its slot, unit 2, so the
        // next one gets unit 3.
        if (path == "missing.png")
            return nullptr;
        return std::make_unique<TPagePicture>(page.get());
    });
    shader->SetTextureFile("a", "missing.png");
    shader->SetTextureFile("b", "pictures/noise.png");
    shader->SetTextureFile("nothing", "pictures/other.png"); // no such sampler: not loaded
    SetSlotPictureLoader(nullptr);
    EXPECT_EQ(loaded, (std::vector<std::string>{"missing.png", "pictures/noise.png"}));

    page->Bind(0);
    GLint wrap = 0;
    GL().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    // Create sets clamping to the edge, so the repeat mode found here comes from giving the
    // picture to the shader.
    EXPECT_EQ(wrap, GL_REPEAT);

    TGLCallLog calls;
    SetGLCallLog(&calls);
    shader->BindTextures();
    SetGLCallLog(nullptr);
    // The picture without texture is skipped; the second slot keeps unit 3.
    ASSERT_EQ(calls.Count("glActiveTexture"), 1);
    for (const auto& call : calls.calls) {
        if (std::string(call.name) == "glActiveTexture") {
            EXPECT_EQ(call.args[0], GL_TEXTURE3);
        }
    }
    // The sampler without a picture gets no uniform call either, only the one on unit 3.
    ASSERT_EQ(calls.Count("glUniform1i"), 1);
}

TEST_F(GLShaderProgram, UpdatedTexelsAreDrawn)
{
    std::unique_ptr<TShader> shader(m_gl.CreateShader());
    ASSERT_TRUE(shader->Load("textured.bin"));
    shader->SetMatrix4("mvp_mat", PixelProjection());
    shader->SetVec4("color", 1, 1, 1, 1);
    std::vector<std::unique_ptr<TTexture>> textures;
    AddTexture(m_gl, *shader, textures, "texel", 0, kFourColours);
    const uint8_t yellow[] = {255, 255, 0, 255};
    // Replaces the single texel in column 1 of row 0, the green one at the top right; the other
    // three keep their colours.
    textures[0]->UpdateRect(1, 0, 1, 1, yellow);

    const std::vector<TQuadAttribute> quad = {{"position", 2, 4, kFull}, {"uv", 2, 4, kUV}};
    int stride = 0;
    const auto vertices = QuadVertices(quad, stride);
    // Created with size 0; the upload brings the actual size.
    std::unique_ptr<TBuffer> buffer(m_gl.CreateBuffer(0, true, 0));
    buffer->Upload(static_cast<int>(vertices.size()), vertices.data());
    m_gl.SetVertexAttribute(shader->GetAttributeLocation("position"), 2, stride, 0, 4);
    // The texture coordinates start at byte 8, behind the two floats of the position, within a
    // stride of 16.
    m_gl.SetVertexAttribute(shader->GetAttributeLocation("uv"), 2, stride, 8, 4);
    shader->Use();
    // No bind is needed before the draw: creating the texture left it bound on unit 0, the unit
    // its sampler was given.
    m_gl.DrawTriangles(0, 6);
    const TRGBImage image = ReadSurface();
    auto at = [&](int x, int y) {
        const uint8_t* p = &image.pixels[(y * kGLTestSize + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // The first point lies in the replaced texel at the top right, the second in the untouched red
    // one at the top left, so a wrong column or an overwritten neighbour would show.
    EXPECT_EQ(at(48, 16), (std::vector<int>{255, 255, 0}));
    EXPECT_EQ(at(16, 16), (std::vector<int>{255, 0, 0}));
}
