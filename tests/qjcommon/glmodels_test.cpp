// The 3D models on a real OpenGL device (Xvfb, Mesa): the twelve programs' computations read
// back with glReadPixels, the generated test models imported and read with their counts beside
// what `assimp info` reports, the textures of a four-material model, and the sample game's moth
// imported from the packed game by its virtual path.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <assimp/scene.h>

#include "baselib/composedfile.h"
#include "baselib/guievent.h"
#include "baselib/virtualpath.h"
#include "datastruct/xmlProjectReader.h"
#include "graphicslib/glBinding.h"
#include "graphicslib/glFunctions.h"
#include "graphicslib/subsystemGL.h"
#include "qjcommon/models/model.h"
#include "qjcommon/models/modelAnimator.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/glwindow.h"
#include "support/logcapture.h"

namespace {

/// What `assimp info` (with its own post-processing) reports: meshes, bones, animations.
std::map<std::string, int> AssimpInfoCounts(const std::string& path)
{
    // An empty or partial map means that the tool did not run or printed something else. Callers
    // find this by checking the size or by at(), which throws on a missing key.
    std::map<std::string, int> counts;
    FILE* pipe = popen(("assimp info '" + path + "' 2>/dev/null").c_str(), "r");
    if (!pipe)
        return counts;
    char line[512];
    // The whole line has to be one label, a colon and a number, so the tool's other output, such
    // as node listings, is passed over.
    const std::regex summary(R"(^(Meshes|Bones|Animations|Materials):\s+(\d+)\s*$)");
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        std::smatch match;
        // The first line with a label wins; a later one with the same label does not overwrite the
        // count.
        if (std::regex_match(text, match, summary) && !counts.count(match[1]))
            counts[match[1]] = std::stoi(match[2]);
    }
    pclose(pipe);
    return counts;
}

// Bones are added up mesh by mesh, so a bone that influences two meshes counts twice. The keys are
// spelled like the labels AssimpInfoCounts looks for, so that both maps can be compared key by
// key.
std::map<std::string, int> SceneCounts(const aiScene& scene)
{
    int bones = 0;
    for (unsigned i = 0; i < scene.mNumMeshes; ++i)
        bones += int(scene.mMeshes[i]->mNumBones);
    return {{"Meshes", int(scene.mNumMeshes)},
            {"Bones", bones},
            {"Animations", int(scene.mNumAnimations)},
            {"Materials", int(scene.mNumMaterials)}};
}

std::string TestModel(const char* name)
{
    return std::string(QJ_TEST_MODELS) + "/" + name;
}

// Gives each test its own window and OpenGL back end, with helpers that draw into an offscreen
// target and read it back. A typical test loads a program, binds a target, sets uniforms, draws
// and reads, in that order, since ReadRGBA takes whatever target is bound at that moment.
class GLModel : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_gl.width = m_gl.height = 64;
        ASSERT_TRUE(m_gl.Init());
        SetGraphicsSubSystem(&m_gl);
    }
    void TearDown() override { SetGraphicsSubSystem(nullptr); }

    // A failed load is only recorded here and the shader is still returned, so callers assert
    // IsValid before they draw with it.
    std::unique_ptr<TShader> LoadProgram(const char* name)
    {
        std::unique_ptr<TShader> shader(m_gl.CreateShader());
        EXPECT_TRUE(shader->Load(name)) << name;
        return shader;
    }
    // Leaves the new target bound and cleared to transparent black, so a texel that no draw
    // touched reads as four zeros. The caller owns the target and has to keep it alive while
    // drawing; the tests bind the default framebuffer again before it is destroyed.
    std::unique_ptr<TFramebuffer> BindTarget(int size)
    {
        std::unique_ptr<TFramebuffer> target(m_gl.CreateFramebuffer());
        target->Create(true, false, false, size, size);
        target->BindAsTarget();
        m_gl.SetClearColor(0, 0, 0, 0);
        m_gl.Clear(false);
        // With depth test and culling off, neither the z value nor the winding of the test
        // geometry decides what appears.
        m_gl.SetDepthTest(false);
        m_gl.SetCulling(false);
        // Replace: what a program writes is what is read back, alpha included.
        m_gl.SetBlendFunc(eBlendOne, eBlendZero, eBlendAlphaAsColor, eBlendAlphaAsColor);
        return target;
    }
    /// R, G, B, A of the bound target, bottom row first.
    std::vector<uint8_t> ReadRGBA(int size)
    {
        // A row is size * 4 bytes, always a multiple of four, so OpenGL's default pack alignment
        // adds no padding and the vector's size is exact.
        GL().glFinish();
        std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4);
        GL().glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // The size must be the one the pixels were read with, and y counts upwards from the bottom
    // row. The pointer goes into the vector and is valid only as long as that lives.
    static const uint8_t* At(const std::vector<uint8_t>& pixels, int size, int x, int y)
    {
        return &pixels[(size_t(y) * size_t(size) + size_t(x)) * 4];
    }
    // The vector has to hold size * size * 4 bytes; the upload gets only a pointer and no length.
    std::unique_ptr<TTexture> MakeTexture(int size, const std::vector<uint8_t>& rgba)
    {
        std::unique_ptr<TTexture> texture(m_gl.CreateTexture());
        texture->Create(true, true, false, false, 4, size, size);
        texture->Upload(rgba.data());
        return texture;
    }
    /// The clip-space quad over the whole target, u, v from 0 to 1.
    void DrawQuad(TShader& shader)
    {
        // Four corners of six floats each: x, y, z, w and then u, v. That makes a stride of 24
        // bytes, with the texture coordinates 16 bytes in.
        const float quad[24] = {-1, -1, 0, 1, 0, 0, 1, -1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 1, -1, 1, 0, 1, 0, 1};
        const uint32_t indices[6] = {1, 2, 0, 2, 3, 0};
        std::unique_ptr<TBuffer> vertices(m_gl.CreateBuffer(0, false, sizeof quad));
        std::unique_ptr<TBuffer> index(m_gl.CreateBuffer(1, false, sizeof indices));
        vertices->Upload(int(sizeof quad), quad);
        index->Upload(int(sizeof indices), indices);
        shader.Use();
        // OpenGL ties an attribute to the vertex buffer bound when the attribute is set, so the
        // buffer is bound before the two calls below.
        vertices->Bind();
        m_gl.SetVertexAttribute(shader.GetAttributeLocation("inPosition"), 4, 24, 0, 4);
        m_gl.SetVertexAttribute(shader.GetAttributeLocation("inTexCoord"), 2, 24, 16, 4);
        index->Bind();
        m_gl.DrawIndexedTriangles(0, 6);
    }

    // The back end is built from the window, so the window has to be declared first; it is then
    // also destroyed last.
    TTestGLWindow m_window{64, 64};
    TGraphicsSubSystemGL m_gl{m_window.Get()};
};

// The position is in bytes and value needs four bytes from there on. Copying avoids writing a
// float through a pointer into a byte array.
void PutTestFloat(std::vector<uint8_t>& bytes, size_t at, float value)
{
    std::memcpy(&bytes[at], &value, sizeof value);
}

} // namespace

// Draws one triangle per case with identity model and projection matrices, so the bones alone
// decide whether it stays in view. A single texel near the middle then tells whether it did.
TEST_F(GLModel, SkinningDerivesTheFourthWeightAndIgnoresBonesPastTheArray)
{
    std::unique_ptr<TShader> shader = LoadProgram("3d_geomonly.bin");
    ASSERT_TRUE(shader->IsValid());
    // Bone 3 and bone 59 carry the triangle far out of view; the others leave it in place.
    std::vector<float> bones(size_t(kModelBoneMatrices) * 16, 0.0f);
    // The diagonal of a 4 x 4 matrix lies at elements 0, 5, 10 and 15, so every bone starts as the
    // identity.
    for (int b = 0; b < kModelBoneMatrices; ++b)
        for (int i = 0; i < 4; ++i)
            bones[size_t(b) * 16 + size_t(i) * 5] = 1.0f;
    // Element 12 is the x translation of a column-major matrix. Visible x runs from -1 to 1, so a
    // shift of 10 takes the triangle well outside, and even a weight of 0.7 still moves it by 7.
    bones[3 * 16 + 12] = 10.0f;
    bones[59 * 16 + 12] = 10.0f;
    struct TCase {
        const char* what;
        float indices[4];
        float weights[4];
        bool covered;
    };
    // The first case has weights 0.5 + 0.3 + 0.2 = 1, which leaves 0 for the fourth; using the
    // stored 0.9 would shift the triangle by 9 through bone 3. The second leaves 0 for bone 59 in
    // the same way and also names bone 60, one past the last matrix. The third proves that a shift
    // really does empty the texel, without which the other two would show nothing.
    const TCase cases[] = {
        {"the stored fourth weight 0.9 is replaced by 0.0", {0, 1, 2, 3}, {0.5f, 0.3f, 0.2f, 0.9f}, true},
        {"a bone past the array counts for nothing", {60, 0, 0, 59}, {0.5f, 0.5f, 0.0f, 0.7f}, true},
        {"bone 3 alone moves it", {3, 0, 0, 0}, {1.0f, 0.0f, 0.0f, 0.0f}, false},
    };
    const TMatrix4 identity(1.0f);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TFramebuffer> target = BindTarget(32);
        // Everything not written below stays zero, z included; w at byte 12 has to be set to 1, or
        // the position could not be divided by it.
        std::vector<uint8_t> vertices(3 * kModelVertexStride, 0);
        const float corners[3][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.0f, 0.5f}};
        for (size_t v = 0; v < 3; ++v) {
            const size_t base = v * kModelVertexStride;
            PutTestFloat(vertices, base + 0, corners[v][0]);
            PutTestFloat(vertices, base + 4, corners[v][1]);
            PutTestFloat(vertices, base + 12, 1.0f);
            for (size_t k = 0; k < 4; ++k) {
                PutTestFloat(vertices, base + kModelVertexBoneIndices + 4 * k, c.indices[k]);
                PutTestFloat(vertices, base + kModelVertexBoneWeights + 4 * k, c.weights[k]);
            }
        }
        const uint32_t indices[3] = {0, 1, 2};
        std::unique_ptr<TBuffer> vertexBuffer(m_gl.CreateBuffer(0, false, int(vertices.size())));
        std::unique_ptr<TBuffer> indexBuffer(m_gl.CreateBuffer(1, false, sizeof indices));
        vertexBuffer->Upload(int(vertices.size()), static_cast<const void*>(vertices.data()));
        indexBuffer->Upload(int(sizeof indices), indices);
        shader->SetMatrix4("modelMatrix", identity);
        shader->SetMatrix4("modelViewProjectionMatrix", identity);
        shader->SetMatrix4Array("boneMatrices", kModelBoneMatrices, bones.data());
        shader->Use();
        vertexBuffer->Bind();
        m_gl.SetVertexAttribute(shader->GetAttributeLocation("inPosition"), 4, kModelVertexStride, 0, 4);
        m_gl.SetVertexAttribute(shader->GetAttributeLocation("inBoneIndices"), 4, kModelVertexStride,
                              kModelVertexBoneIndices, 4);
        m_gl.SetVertexAttribute(shader->GetAttributeLocation("inBoneWeights"), 4, kModelVertexStride,
                              kModelVertexBoneWeights, 4);
        indexBuffer->Bind();
        m_gl.DrawIndexedTriangles(0, 3);
        const std::vector<uint8_t> pixels = ReadRGBA(32);
        // Texel (16, 14) has its centre at about (0.03, -0.09) in clip space, inside the unshifted
        // triangle and clear of its edges.
        const uint8_t* centre = At(pixels, 32, 16, 14);
        EXPECT_EQ(centre[0], c.covered ? 255 : 0);
        EXPECT_EQ(centre[3], c.covered ? 255 : 0);
        // The target is destroyed at the end of this round, so it must not stay bound.
        m_gl.BindDefaultFramebuffer();
    }
}

// Draws the shadow program over the whole target at two visibilities and samples the alpha at the
// centre, the rim and the corner, where t is the distance from the centre with 1 at the middle of
// an edge.
TEST_F(GLModel, BlobShadowIsDarkestInTheMiddleAndEndsAtTheVisibility)
{
    std::unique_ptr<TShader> shader = LoadProgram("3d_blobshadow.bin");
    ASSERT_TRUE(shader->IsValid());
    struct TCase {
        float visibility;
        int centreAlpha;
    };
    for (const TCase c : {TCase{1.0f, 255}, TCase{0.5f, 127}}) {
        SCOPED_TRACE(c.visibility);
        // An odd size puts a texel exactly on the centre: (16 + 0.5) / 33 = 0.5. With 32 the
        // middle would fall between texels and the peak alpha would be missed.
        std::unique_ptr<TFramebuffer> target = BindTarget(33);
        shader->SetMatrix4("modelViewProjectionMatrix", TMatrix4(1.0f));
        shader->SetFloat("shadowVisibility", c.visibility);
        DrawQuad(*shader);
        const std::vector<uint8_t> pixels = ReadRGBA(33);
        // Visibility 0.5 gives 127.5, which may round either way, hence the tolerance of 1.
        EXPECT_NEAR(At(pixels, 33, 16, 16)[3], c.centreAlpha, 1);
        EXPECT_EQ(At(pixels, 33, 16, 16)[0], 0);
        // The rim (t = 1 at the middle of an edge, more in the corners) is clear.
        EXPECT_LE(At(pixels, 33, 0, 16)[3], c.visibility == 1.0f ? 10 : 0);
        EXPECT_EQ(At(pixels, 33, 0, 0)[3], 0);
        // Halfway to the rim at visibility 0.5 the shadow has ended.
        if (c.visibility == 0.5f)
            EXPECT_EQ(At(pixels, 33, 16, 26)[3], 0);
        m_gl.BindDefaultFramebuffer();
    }
}

// Runs both programs at the size the model uses and checks that the outermost texels stay empty
// even though the input has edges or opaque texels right there.
TEST_F(GLModel, EdgeAndDilationLeaveTheOuterRingEmpty)
{
    constexpr int kSize = kModelTargetSize;
    // A checkerboard (edges everywhere) for the edge program; for the dilation every border texel
    // and the centre texel opaque.
    std::vector<uint8_t> checker(size_t(kSize) * kSize * 4), spots(size_t(kSize) * kSize * 4, 0);
    // In the checkerboard each texel differs from its direct neighbours, so an edge is due
    // everywhere and an empty ring can only come from the program itself. The spots make the whole
    // border opaque for the same reason, plus one lone texel at (512, 512) to watch it grow.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            uint8_t* p = &checker[(size_t(y) * kSize + size_t(x)) * 4];
            p[0] = p[1] = p[2] = ((x + y) % 2) ? 255 : 0;
            p[3] = 255;
            const bool opaque = x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1 || (x == 512 && y == 512);
            uint8_t* s = &spots[(size_t(y) * kSize + size_t(x)) * 4];
            if (opaque)
                s[0] = s[1] = s[2] = s[3] = 255;
        }
    std::unique_ptr<TShader> edge = LoadProgram("3d_edge.bin");
    std::unique_ptr<TShader> dilation = LoadProgram("3d_dilation.bin");
    ASSERT_TRUE(edge->IsValid() && dilation->IsValid());
    // Walks the four sides together and compares all four bytes, so a leftover colour under zero
    // alpha fails as well. The corners are visited twice, which does no harm.
    const auto ringIsEmpty = [&](const std::vector<uint8_t>& pixels) {
        for (int i = 0; i < kSize; ++i)
            for (const auto& [x, y] : {std::pair{i, 0}, std::pair{i, kSize - 1}, std::pair{0, i}, std::pair{kSize - 1, i}})
                if (std::memcmp(At(pixels, kSize, x, y), "\0\0\0\0", 4) != 0)
                    return false;
        return true;
    };

    {
        // The block frees this texture and target before the dilation makes its own pair of the
        // same size.
        std::unique_ptr<TTexture> input = MakeTexture(kSize, checker);
        std::unique_ptr<TFramebuffer> target = BindTarget(kSize);
        // The texture unit bound here has to match the value given to the _texture sampler in the
        // next line.
        input->Bind(0);
        edge->SetInt("_texture", 0);
        // These numbers are written for a target 1024 texels wide, with offset as the step of one
        // texel. A change of kModelTargetSize has to be carried into them and into the spot at
        // 512.
        edge->SetFloat("size", 1024.0f);
        edge->SetFloat("offset", 1.0f / 1024.0f);
        edge->SetFloat("threshold", 0.5f);
        edge->SetVec4("contourColor", 1.0f, 0.0f, 0.0f, 1.0f);
        DrawQuad(*edge);
        const std::vector<uint8_t> pixels = ReadRGBA(kSize);
        EXPECT_TRUE(ringIsEmpty(pixels));
        // (1, 1) is the first texel inside the ring, so this shows that the ring is just one texel
        // wide and that the contour colour arrives unchanged.
        EXPECT_EQ(std::vector<uint8_t>(At(pixels, kSize, 1, 1), At(pixels, kSize, 1, 1) + 4),
                  (std::vector<uint8_t>{255, 0, 0, 255}));
        EXPECT_EQ(At(pixels, kSize, 700, 300)[3], 255);
        m_gl.BindDefaultFramebuffer();
    }
    {
        std::unique_ptr<TTexture> input = MakeTexture(kSize, spots);
        std::unique_ptr<TFramebuffer> target = BindTarget(kSize);
        input->Bind(0);
        dilation->SetInt("_texture", 0);
        dilation->SetFloat("size", 1024.0f);
        dilation->SetFloat("offset", 1.0f / 1024.0f);
        DrawQuad(*dilation);
        const std::vector<uint8_t> pixels = ReadRGBA(kSize);
        EXPECT_TRUE(ringIsEmpty(pixels));
        // The spot grows by one texel across and down, not diagonally.
        for (const auto& [x, y] : {std::pair{512, 512}, std::pair{511, 512}, std::pair{513, 512},
                                   std::pair{512, 511}, std::pair{512, 513}})
            EXPECT_EQ(At(pixels, kSize, x, y)[3], 255) << x << "," << y;
        EXPECT_EQ(At(pixels, kSize, 511, 511)[3], 0);
        // Two texels from the spot: a single draw may spread it by one texel only.
        EXPECT_EQ(At(pixels, kSize, 514, 512)[3], 0);
        // Beside the cleared ring the border's opaque texels spread inwards.
        EXPECT_EQ(At(pixels, kSize, 1, 300)[3], 255);
        m_gl.BindDefaultFramebuffer();
    }
}

// Feeds the occlusion program a made-up depth picture, flat on the left and sloping on the right,
// and expects darkening only on the slope.
TEST_F(GLModel, OcclusionLeavesTheBackgroundTransparent)
{
    constexpr int kSize = 64;
    std::vector<uint8_t> depth(size_t(kSize) * kSize * 4, 255), random(4 * 4 * 4);
    // Only red is overwritten. The left half is 242 throughout, the value expected to count as
    // background; the right half climbs by 6 per column from 40 to 40 + 31 * 6 = 226 and so stays
    // below it.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            depth[(size_t(y) * kSize + size_t(x)) * 4] = uint8_t(x < kSize / 2 ? 242 : 40 + (x - kSize / 2) * 6);
    // A fixed pattern in place of random numbers (31, 128, 225, 66 and so on) gives the same
    // picture in every run.
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = uint8_t((i * 97 + 31) % 256);
    std::unique_ptr<TShader> shader = LoadProgram("3d_ao.bin");
    ASSERT_TRUE(shader->IsValid());
    std::unique_ptr<TTexture> depthTexture = MakeTexture(kSize, depth);
    std::unique_ptr<TTexture> normals(m_gl.CreateTexture());
    normals->Create(true, true, false, false, 4, 4, 4);
    normals->Upload(random.data());
    // The texture is only 4 x 4, so it has to tile to serve the whole 64 x 64 target.
    normals->SetRepeat();
    std::unique_ptr<TFramebuffer> target = BindTarget(kSize);
    depthTexture->Bind(0);
    normals->Bind(1);
    shader->SetInt("_texture", 0);
    shader->SetInt("randomNormalTexture", 1);
    // The same strength that ModelOcclusionFromPercent gives for 150 percent, its capped value.
    shader->SetFloat("strength", 500.0f);
    DrawQuad(*shader);
    const std::vector<uint8_t> pixels = ReadRGBA(kSize);
    int occluded = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const uint8_t* p = At(pixels, kSize, x, y);
            if (x < kSize / 2)
                EXPECT_EQ(p[3], 0) << x << "," << y;
            else
                occluded += p[3] > 0 ? 1 : 0;
            // Colour stays black on both halves; the amount of darkening is carried by alpha
            // alone.
            EXPECT_EQ(p[0], 0);
        }
    EXPECT_GT(occluded, 0);
    m_gl.BindDefaultFramebuffer();
}

// Imports and reads each generated file, then checks its counts against the assimp command line
// tool and against fixed numbers, and last what the read has to leave behind: picture, scene
// target, diffuse program and, with animations, an animator.
TEST_F(GLModel, GeneratedModelsReadWithTheCountsAssimpReports)
{
    struct TCase {
        const char* file;
        int bones;
        int animations;
    };
    // The matrix array ends at bone 59, so skinned60 fills it exactly and skinned61 has one bone
    // too many; the read has to succeed for both.
    for (const TCase c : {TCase{"skinned4.gltf", 4, 1}, TCase{"skinned60.gltf", 60, 1},
                          TCase{"skinned61.gltf", 61, 1}, TCase{"materials4.gltf", 0, 0}}) {
        SCOPED_TRACE(c.file);
        const std::string path = TestModel(c.file);
        TLogCapture log(eLogInfo);
        TModel model;
        ASSERT_TRUE(model.Import(FromUTF8(path), TZorObjRef()));
        ASSERT_TRUE(model.Read());
        // Reading a model that has already been read has to report success again.
        EXPECT_TRUE(model.Read());
        EXPECT_TRUE(log.Contains("Model \"" + path + "\" loaded successfully.")) << log.Lines().size();
        const aiScene& scene = *model.GetScene();
        const std::map<std::string, int> info = AssimpInfoCounts(path);
        // All four labels must have been found. This stops the test here when the tool is absent,
        // before at() would throw.
        ASSERT_EQ(info.size(), 4u);
        const std::map<std::string, int> mine = SceneCounts(scene);
        EXPECT_EQ(mine.at("Meshes"), info.at("Meshes"));
        EXPECT_EQ(mine.at("Bones"), info.at("Bones"));
        EXPECT_EQ(mine.at("Animations"), info.at("Animations"));
        // The fixed numbers catch a wrongly generated file, for which the tool and the model would
        // still agree.
        EXPECT_EQ(mine.at("Bones"), c.bones);
        EXPECT_EQ(int(scene.mNumAnimations), c.animations);
        // A model without animations must have no animator, so code that uses it has to expect
        // null.
        EXPECT_EQ(model.GetAnimator() != nullptr, c.animations > 0);
        for (int i = 0; i < model.GetMeshCount(); ++i)
            EXPECT_NE(model.GetMesh(i), nullptr) << i;
        EXPECT_NE(model.GetPicture()->GetSprite(), nullptr);
        EXPECT_EQ(model.GetPicture()->GetWidth(), kModelTargetSize);
        // The scene target every pass composes in, made by the read.
        ASSERT_NE(model.GetSceneTarget(), nullptr);
        EXPECT_TRUE(model.GetSceneTarget()->IsValid());
        EXPECT_EQ(model.GetSceneTarget()->width, kModelTargetSize);
        EXPECT_EQ(model.GetSceneTarget()->height, kModelTargetSize);
        ASSERT_NE(model.GetDiffuseShader(), nullptr);
        EXPECT_TRUE(model.GetDiffuseShader()->IsValid());
        if (c.animations > 0) {
            EXPECT_EQ(model.GetAnimationNames(), (std::vector<wxString>{u"wave"}));
            // The key times of the generator: 0, 0.5 and 1 second, as milliseconds.
            EXPECT_DOUBLE_EQ(scene.mAnimations[0]->mDuration, 1000.0);
        }
    }
}

// Update adds 90 degrees to the direction before turning it into radians, and a direction near the
// largest int must not wrap round in that sum.
TEST_F(GLModel, DirectionsAtTheEndsOfTheIntRangeStillTurnTheModel)
{
    TModel model;
    ASSERT_TRUE(model.Import(FromUTF8(TestModel("skinned4.gltf")), TZorObjRef()));
    ASSERT_TRUE(model.Read());
    constexpr float kPi = 3.14159265358979f;
    for (const int angle : {270, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(angle);
        model.Update(angle);
        // The sum is made in 64 bits because the largest int plus 90 does not fit in an int. The
        // angle is not reduced to one turn: 270 gives 360 degrees, a rotation of 2 pi and not 0.
        EXPECT_FLOAT_EQ(model.GetRotation(), static_cast<float>(int64_t{angle} + 90) / 180.0f * kPi);
    }
}

// Gives the same model first too many texture paths and then a list with a missing file, and
// finally checks that meshes and materials still belong together.
TEST_F(GLModel, TexturesFollowTheMaterials)
{
    const std::string path = TestModel("materials4.gltf");
    const auto texture = [](const char* name) { return TUTF8String(TestModel(name).c_str()); };
    {
        TLogCapture log(eLogWarning);
        TModel model;
        ASSERT_TRUE(model.Import(FromUTF8(path), TZorObjRef()));
        // Five paths for a scene of four materials: the read still succeeds, but it warns and
        // loads no texture at all.
        model.SetTexturePaths({texture("texture0.png"), texture("texture0.png"), texture("texture2.png"),
                               texture("texture2.png"), texture("texture0.png")});
        ASSERT_TRUE(model.Read());
        // Comparing the whole list shows that this is the only warning, with nothing about single
        // files.
        EXPECT_EQ(log.Texts(), (std::vector<std::string>{"The number of textures in the KRO file and the model "
                                                         "file \"" + path + "\" differ."}));
        EXPECT_TRUE(model.GetTextures().empty());
    }
    TLogCapture log(eLogWarning);
    TModel model;
    ASSERT_TRUE(model.Import(FromUTF8(path), TZorObjRef()));
    model.SetTexturePaths({texture("texture0.png"), texture("missing.png"), texture("texture2.png")});
    ASSERT_TRUE(model.Read());
    // The picture layer names the file it could not open; the model names the outfit's path.
    EXPECT_TRUE(log.Contains("The texture file \"" + TestModel("missing.png") + "\" of model \"" + path +
                             "\" was not found."));
    EXPECT_FALSE(log.Contains("texture0.png"));
    EXPECT_FALSE(log.Contains("texture2.png"));
    // The missing file keeps its place as a null entry. If it were dropped, texture2.png would
    // move to index 1 and land on the wrong material.
    ASSERT_EQ(model.GetTextures().size(), 3u);
    EXPECT_NE(model.GetTextures()[0], nullptr);
    EXPECT_EQ(model.GetTextures()[1], nullptr);
    EXPECT_NE(model.GetTextures()[2], nullptr);
    // Each square's mesh keeps its own material after Assimp's merging and sorting, so the
    // texture of material n lands on square n.
    const aiScene& scene = *model.GetScene();
    ASSERT_EQ(scene.mNumMaterials, 4u);
    // Relies on the model keeping its meshes in the scene's order, so that index i means the same
    // mesh in both.
    for (int i = 0; i < model.GetMeshCount(); ++i) {
        const aiMesh* mesh = scene.mMeshes[i];
        const std::string meshName = mesh->mName.C_Str();
        aiString materialName;
        scene.mMaterials[model.GetMesh(i)->m_iMaterial]->Get(AI_MATKEY_NAME, materialName);
        // The prefix is seven characters long, so square_2 leaves "2" and must use material_2.
        // Asserting it first also keeps substr(7) within the name.
        ASSERT_EQ(meshName.substr(0, 7), "square_");
        EXPECT_EQ(std::string(materialName.C_Str()), "material_" + meshName.substr(7)) << i;
    }
}

// Tries a malformed file, a path that does not exist and a model without any import; a Read after
// each has to return false.
TEST_F(GLModel, BrokenFilesFailTheImport)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qj_glmodel_broken";
    std::filesystem::create_directories(dir);
    const std::string broken = (dir / "broken.gltf").string();
    std::FILE* out = std::fopen(broken.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // This is well-formed JSON with a valid version, but glTF wants an array for primitives, so
    // the import has to fail on the structure and not on the syntax.
    std::fputs("{ \"asset\": { \"version\": \"2.0\" }, \"meshes\": [ { \"primitives\": 7 } ] }", out);
    // Closing writes out the buffered text, which has to be on disk before the import opens the
    // file.
    std::fclose(out);
    TLogCapture log(eLogWarning);
    TModel model;
    EXPECT_FALSE(model.Import(FromUTF8(broken), TZorObjRef()));
    EXPECT_TRUE(log.Contains("Error loading model \"" + broken + "\""));
    EXPECT_FALSE(model.Read());
    TModel missing;
    EXPECT_FALSE(missing.Import(FromUTF8((dir / "nowhere.gltf").string()), TZorObjRef()));
    EXPECT_FALSE(missing.Read());
    // A model that was never imported neither reads nor crashes.
    TModel empty;
    EXPECT_FALSE(empty.Read());
    std::filesystem::remove_all(dir);
}

// Follows a model through the packed game: open the container, load the project from it, find the
// outfit, import by the path the outfit holds, then draw.
TEST_F(GLModel, TheSampleGamesMothImportsFromThePackedGame)
{
    struct TGuard {
        ~TGuard()
        {
            // These calls reset state that outlives the test. The guard also runs when an
            // assertion returns early, and being declared first it is destroyed last, after the
            // game and the model.
            TXMLProjectReader::DiscardKeptDocument();
            ResetContainerRegistry();
            TakeQueuedEvents();
        }
    } guard;
    ASSERT_TRUE(InitMainComposedFile(FromUTF8(QJ_SAMPLE_GAME), FromUTF8(QJ_SAMPLE_GAME_PASSWORD)));
    // The project is the container's last member. With 13 members last is 12, and the path ends in
    // #z#-01#00012#.
    const int32_t last = GetMainComposedFile()->GetCount() - 1;
    const wxString project = FromUTF8(QJ_SAMPLE_GAME) + wxString::Format(u"#z#-01#%05d#", int(last));
    TGloamcrestGame game;
    int version = -1;
    // The project is loaded twice from the same path, first as a preload and then completely; the
    // outfit is looked up only after the second.
    ASSERT_TRUE(game.LoadFile(project, u"", t_DATAGAME, eLoadingTypePreload, &version, nullptr, nullptr));
    ASSERT_TRUE(game.Load(project, u"", eLoadingTypeComplete, false, nullptr, nullptr));
    TZorObjRef outfit;
    ASSERT_TRUE(game.FindObjectByName(u"Dusty wings model", eOutfits, outfit));
    const wxString modelPath = outfit.GetPath(XmlId::OutfitModel);
    // Makes sure that the model really comes out of the container and not from a loose file on
    // disk.
    EXPECT_NE(modelPath.find(u"#z#-01#"), wxString::npos) << modelPath.ToUTF8();

    TLogCapture log(eLogInfo);
    TModel model;
    ASSERT_TRUE(model.Import(modelPath, outfit));
    ASSERT_TRUE(model.Read());
    // The line names the model by its name in the container, not by the suffix that places it.
    const std::string memberName = modelPath.ToUTF8().substr(0, modelPath.ToUTF8().find('#'));
    EXPECT_TRUE(log.Contains("Model \"" + memberName + "\" loaded successfully.")) << memberName;
    EXPECT_FALSE(log.Contains("#z#-01#")) << memberName;
    // The command line tool cannot look into the container, so it is given the moth as a file of
    // its own.
    const std::map<std::string, int> info = AssimpInfoCounts(QJ_SAMPLE_MOTH);
    const std::map<std::string, int> mine = SceneCounts(*model.GetScene());
    EXPECT_EQ(mine.at("Meshes"), info.at("Meshes"));
    EXPECT_EQ(mine.at("Bones"), info.at("Bones"));
    EXPECT_EQ(mine.at("Animations"), info.at("Animations"));
    EXPECT_EQ(model.GetAnimationNames(), (std::vector<wxString>{u"flutter"}));
    // Drawn facing the camera, the moth covers part of its picture; at the outfit's own scale (a
    // moth's size in the game) a small part, at scale 1 a large one, the areas as the squares.
    const auto coveredTexels = [&](int* frame) {
        // Update comes first because it takes over the outfit's fields, among them the scale
        // changed between the two calls. Direction 270 plus the added 90 makes a full turn.
        model.Update(270);
        model.Draw(250, 0.0, frame);
        model.GetOutputTarget()->BindAsTarget();
        const std::vector<uint8_t> pixels = ReadRGBA(kModelTargetSize);
        m_gl.BindDefaultFramebuffer();
        size_t covered = 0;
        // Starts at the first alpha byte and steps by whole texels. Only fully opaque ones count,
        // so half-transparent texels are left out of the area.
        for (size_t i = 3; i < pixels.size(); i += 4)
            covered += pixels[i] == 255;
        return covered;
    };
    // Below 50 percent the area is under a quarter of that at scale 1, so the two drawings are
    // clearly different in size.
    const int scale = outfit.GetInt(XmlId::OutfitModelScaleFactor);
    ASSERT_GT(scale, 0);
    ASSERT_LT(scale, 50);
    int frame = 0;
    const size_t small = coveredTexels(&frame);
    // The flutter turns the wings only: without position keys the frame is always 0.
    EXPECT_EQ(frame, 0);
    // The field is in percent, so 100 is scale 1.
    outfit.SetInt(XmlId::OutfitModelScaleFactor, 100, 0);
    const size_t large = coveredTexels(&frame);
    EXPECT_GT(large, 1000u);
    // The moth has to stay well below the size of the target; if it were cut off at the edges, the
    // comparison of areas below would not hold.
    EXPECT_LT(large, size_t(kModelTargetSize) * kModelTargetSize / 2);
    // Area grows with the square of the scale, and 10000 is 100 percent squared. At a scale of 20
    // the small moth should cover 0.04 of the large one: 4000 texels for 100000, with 2800 to 5200
    // accepted to allow for coarse edges.
    const double expected = double(large) * scale * scale / 10000.0;
    EXPECT_GT(double(small), 0.7 * expected) << small << " of " << large;
    EXPECT_LT(double(small), 1.3 * expected) << small << " of " << large;
}
