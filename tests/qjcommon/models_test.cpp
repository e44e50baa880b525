// The 3D model parts that need no device: the outfit camera and light, the mesh vertex format
// over hand-built scenes, the skeletal animator against an evaluation of its own, and the
// refusal of files that hang or abort the model library.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <assimp/scene.h>

#include "qjcommon/models/model.h"
#include "qjcommon/models/modelAnimator.h"
#include "qjcommon/models/modelCache.h"
#include "qjcommon/models/modelCamera.h"
#include "qjcommon/models/modelImport.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/logcapture.h"
#include "support/modelscenes.h"
#include "support/tempdir.h"

using namespace modelscenes;

namespace {

// Reads through memcpy because the vertices are a byte buffer, where a float pointer could break
// alignment and aliasing rules. The offset counts bytes from the start of the vertex: with the
// 80-byte stride, vertex 1 at offset 24 reads from byte 104. Nothing checks the range, so the mesh
// must have been built and must hold that vertex.
float VertexFloat(const TModelMeshData& data, unsigned vertex, int offset)
{
    float value = 0.0f;
    std::memcpy(&value, &data.vertices[size_t(vertex) * kModelVertexStride + size_t(offset)], sizeof value);
    return value;
}

// Returns a pointer into the buffer of the mesh data itself, good for four channel bytes and only
// until the vector is rebuilt or destroyed.
const uint8_t* VertexColour(const TModelMeshData& data, unsigned vertex)
{
    return &data.vertices[size_t(vertex) * kModelVertexStride + kModelVertexColour];
}

// GoogleTest constructs a new fixture for each test, so every test works with a game of its own
// and a changed outfit cannot leak into the next test.
class ModelOutfit : public ::testing::Test
{
  protected:
    // Angle and height go in as plain integers without a check, so a test can store values beyond
    // the valid range. The camera later reads the height as a negative hundredth, for example 101
    // as -1.01.
    TZorObjRef MakeOutfit(int angle, int height)
    {
        TZorObjRef outfit = m_game.CreateObject(eOutfits, TZorObjRef(), -1);
        outfit.SetInt(XmlId::OutfitCameraAngle, angle, 0);
        outfit.SetInt(XmlId::OutfitCameraHeight, height, 0);
        return outfit;
    }
    TGloamcrestGame m_game;
};

} // namespace

// ---------------------------------------------------------------------------
// Camera and light

TEST(ModelCamera, AngleZeroLooksAtTheOriginFromDistanceTwo)
{
    // The constructor takes the height first and the angle second, which matters because both are
    // floats and swapping them would compile.
    TModelCamera camera(0.0f, 0.0f);
    // Before the first update the view is the identity.
    EXPECT_EQ(camera.GetView(), TMatrix4(1.0f));
    // The matrix is computed here and not in the constructor, so the eye and view checks below
    // depend on this call.
    camera.UpdateView();
    EXPECT_NEAR(camera.GetEye().x, 0.0f, 1e-6f);
    EXPECT_NEAR(camera.GetEye().y, 0.0f, 1e-6f);
    EXPECT_NEAR(camera.GetEye().z, 2.0f, 1e-6f);
    // The view moves the eye to the origin.
    const TMatrix4 view = camera.GetView();
    // Elements 12 to 14 hold the translation. An eye at z = 2 has to move by -2 to reach the
    // origin.
    EXPECT_NEAR(view.m[14], -2.0f, 1e-6f);
    // The field of view 45 is taken as radians: 1 / tan(22.5).
    const TMatrix4 projection = camera.GetProjection();
    // 22.5 radians less seven times pi leaves about 0.509, whose tangent is about 0.558, and 1 /
    // 0.558 gives 1.7926. Read as degrees, the same angle would give about 2.414. Equal values in
    // elements 0 and 5 mean an aspect ratio of 1.
    EXPECT_NEAR(projection.m[5], 1.79259f, 1e-4f);
    EXPECT_NEAR(projection.m[0], 1.79259f, 1e-4f);
    // With depth mapped to -1..1 these values belong to a near plane at 1 and a far plane at 3:
    // -(3 + 1) / (3 - 1) = -2 and -2 * 3 * 1 / (3 - 1) = -3. The eye at distance 2 puts the origin
    // midway between them.
    EXPECT_FLOAT_EQ(projection.m[10], -2.0f);
    EXPECT_FLOAT_EQ(projection.m[11], -1.0f);
    EXPECT_FLOAT_EQ(projection.m[14], -3.0f);
}

// Each case compares two cameras of the same height, so that a difference in the views can come
// only from the angle.
TEST(ModelCamera, AnglesBeyondNinetyGiveTheViewOfEightyNine)
{
    struct TCase {
        float angle;
        float limited;
    };
    // 90 itself already falls back to 89, so the limit is not merely a clamp to the valid range of
    // the outfit value.
    for (const TCase c : {TCase{90.0f, 89.0f}, TCase{120.0f, 89.0f}, TCase{-90.0f, -89.0f}, TCase{-500.0f, -89.0f}}) {
        TModelCamera camera(0.5f, c.angle), reference(0.5f, c.limited);
        camera.UpdateView();
        reference.UpdateView();
        EXPECT_EQ(camera.GetView(), reference.GetView()) << c.angle;
        // The limit applies to the view alone; the getter still reports the angle as it was set,
        // which the outfit test relies on when it expects 120.
        EXPECT_EQ(camera.GetAngle(), c.angle);
    }
}

// A new camera starts with a change pending, and TakeChanges clears the mark as it reports it.
TEST(ModelCamera, ChangesAreTakenOnce)
{
    TModelCamera camera(0.0f, 10.0f);
    EXPECT_TRUE(camera.TakeChanges());
    EXPECT_FALSE(camera.TakeChanges());
    // Both setters receive the values the camera was constructed with, height 0 and angle 10, and
    // a value equal to the stored one must not count as a change.
    camera.SetAngle(10.0f);
    camera.SetHeight(0.0f);
    EXPECT_FALSE(camera.TakeChanges());
    camera.SetHeight(1.0f);
    EXPECT_TRUE(camera.TakeChanges());
    // NaN compares unequal to the stored 10, so setting it counts as a change.
    camera.SetAngle(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(camera.TakeChanges());
}

// Values outside the range are reported but still used. The same camera object then goes through
// three placements: the first creates it, the second changes it and the third finds nothing new.
TEST_F(ModelOutfit, CameraFromTheOutfitWarnsAndUsesValuesOutOfRange)
{
    const TZorObjRef outfit = MakeOutfit(120, 101);
    std::unique_ptr<TModelCamera> camera;
    TLogCapture log;
    EXPECT_TRUE(PlaceModelCamera(camera, outfit, 1.0f, 2.0f));
    // Each value out of range gets a line of its own, the angle before the height. 101 is the
    // first integer beyond the height's bound.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                               "The value for QOutfitCameraAngle is out of the valid range [-90, 90]. The model "
                               "might not be visible.",
                               "The value for QOutfitCameraHeight is out of the valid range [-100, 100]. The model "
                               "might not be visible."}));
    ASSERT_TRUE(camera);
    EXPECT_FLOAT_EQ(camera->GetAngle(), 120.0f);
    // The height is divided by 100 with its sign turned: 101 becomes -1.01.
    EXPECT_FLOAT_EQ(camera->GetHeight(), -1.01f);
    // The second placement updates the view, with the angle limited to 89.
    outfit.SetInt(XmlId::OutfitCameraHeight, 100, 0);
    log.Clear();
    EXPECT_TRUE(PlaceModelCamera(camera, outfit, 1.0f, 2.0f));
    // 100 lies on the bound and is valid, so only the angle of 120 is still reported.
    EXPECT_EQ(log.Texts().size(), 1u);
    EXPECT_FLOAT_EQ(camera->GetHeight(), -1.0f);
    // The reference has the height of the first placement, -1.01, although the camera already
    // reports -1.0. The placement updates the view before it takes the outfit's new height, so the
    // order of these two steps is part of what is checked here.
    TModelCamera reference(-1.01f, 89.0f);
    reference.UpdateView();
    EXPECT_EQ(camera->GetView(), reference.GetView());
    // Nothing changed since: no change reported.
    outfit.SetInt(XmlId::OutfitCameraAngle, 120, 0);
    EXPECT_FALSE(PlaceModelCamera(camera, outfit, 1.0f, 2.0f));
}

TEST_F(ModelOutfit, CameraInRangeLogsNothing)
{
    // Both values lie exactly on a bound, which shows that the ranges include their ends.
    const TZorObjRef outfit = MakeOutfit(90, -100);
    std::unique_ptr<TModelCamera> camera;
    TLogCapture log;
    PlaceModelCamera(camera, outfit, 2.0f, 1.0f);
    EXPECT_TRUE(log.Lines().empty());
    // The turned sign makes -100 a height of +1.
    EXPECT_FLOAT_EQ(camera->GetHeight(), 1.0f);
}

TEST_F(ModelOutfit, LightFromTheOutfitMirrorsYAndReadsColoursAsBgr)
{
    TZorObjRef outfit = MakeOutfit(0, 0);
    outfit.SetFloat(XmlId::OutfitLightPosX, 1.0f, 0);
    outfit.SetFloat(XmlId::OutfitLightPosY, 5.0f, 0);
    outfit.SetFloat(XmlId::OutfitLightPosZ, -2.0f, 0);
    // The lowest byte is red: 0x0000FF becomes (1, 0, 0) and 0xFF0000 becomes (0, 0, 1). Pure red
    // and pure blue are used because an exchange of the two channels would show at once.
    outfit.SetInt(XmlId::OutfitLightColor, 0x0000FF, 0);
    outfit.SetInt(XmlId::OutfitAmbientLightColor, 0xFF0000, 0);
    std::unique_ptr<TModelLight> light;
    PlaceModelLight(light, outfit);
    ASSERT_TRUE(light);
    // Only y changes its sign; x and z pass through as they are.
    EXPECT_EQ(std::vector<float>(light->GetPosition(), light->GetPosition() + 3), (std::vector<float>{1, -5, -2}));
    // The outfit's colour has no alpha of its own here, and the light reports 1 for it.
    EXPECT_EQ(std::vector<float>(light->GetDiffuseColor(), light->GetDiffuseColor() + 4),
              (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(light->GetAmbientColor(), light->GetAmbientColor() + 4),
              (std::vector<float>{0, 0, 1, 1}));
    // A refresh keeps the object and takes the new values.
    const TModelLight* before = light.get();
    outfit.SetFloat(XmlId::OutfitLightPosY, -3.0f, 0);
    outfit.SetInt(XmlId::OutfitLightColor, 0x00FF00, 0);
    PlaceModelLight(light, outfit);
    // The light is updated in place, so a pointer taken before the refresh still refers to the
    // current light.
    EXPECT_EQ(light.get(), before);
    EXPECT_FLOAT_EQ(light->GetPosition()[1], 3.0f);
    EXPECT_FLOAT_EQ(light->GetDiffuseColor()[1], 1.0f);
}

// ---------------------------------------------------------------------------
// Mesh building

TEST(ModelMesh, ImportFlagsAreTheAuthoredWord)
{
    // The flags are compared with a literal and not rebuilt from the library's names, so that any
    // change to the set of import steps fails here.
    EXPECT_EQ(ModelImportFlags(), 0x3F9ECAu);
}

TEST(ModelMesh, VerticesFollowTheEightyByteLayout)
{
    // The scene made below takes over the raw mesh pointer, and aiScene deletes its meshes when it
    // is destroyed. The test must not delete the mesh itself.
    aiMesh* mesh = MakeMesh(3);
    // The array must come from new[], because the destructor of aiMesh releases its texture
    // coordinates with delete[].
    mesh->mTextureCoords[0] = new aiVector3D[3]{{0.25f, -0.75f, 0.0f}, {0.5f, 0.5f, 0.0f}, {1.0f, 2.0f, 0.0f}};
    mesh->mNumUVComponents[0] = 2;
    const aiColor4D red(1.0f, 0.0f, 0.5f, 0.25f);
    auto scene = MakeScene({mesh}, {&red});
    TModelMeshData data;
    ASSERT_EQ(BuildModelMeshData(*scene, 0, u"m.x", data), eModelMeshBuild::Built);
    EXPECT_EQ(data.vertices.size(), 3u * 80u);
    EXPECT_EQ(data.vertexCount, 3);
    EXPECT_EQ(data.faceCount, 1);
    EXPECT_EQ(data.indices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_FALSE(data.secondUV);
    // Position with w 1, normal, the material's colour with alpha forced opaque.
    EXPECT_FLOAT_EQ(VertexFloat(data, 1, 0), 1.0f);
    // Vertex 1 has x = 1 at offset 0. Offset 12 is the fourth float of the position, its w, and
    // offset 24 is the z of the normal, which starts at byte 16.
    EXPECT_FLOAT_EQ(VertexFloat(data, 1, 12), 1.0f);
    EXPECT_FLOAT_EQ(VertexFloat(data, 1, 24), 1.0f);
    // Channels are cut off and not rounded: 0.5 * 255 = 127.5 is stored as 127. The material's
    // alpha of 0.25 is replaced by 255.
    EXPECT_EQ(std::vector<uint8_t>(VertexColour(data, 0), VertexColour(data, 0) + 4),
              (std::vector<uint8_t>{255, 0, 127, 255}));
    // u, then 1 - |v|.
    struct TUV {
        float u, v;
    };
    // The three v values cover a negative, an ordinary and a large input: 1 - 0.75 = 0.25, 1 - 0.5
    // = 0.5 and 1 - 2 = -1. The last one shows that the result is neither clamped nor wrapped.
    const TUV expected[] = {{0.25f, 0.25f}, {0.5f, 0.5f}, {1.0f, -1.0f}};
    for (unsigned v = 0; v < 3; ++v) {
        EXPECT_FLOAT_EQ(VertexFloat(data, v, kModelVertexUV), expected[v].u) << v;
        EXPECT_FLOAT_EQ(VertexFloat(data, v, kModelVertexUV + 4), expected[v].v) << v;
    }
    // The separate positions also hold four floats per vertex, 3 * 4 = 12, so index 7 is the w of
    // vertex 1.
    EXPECT_EQ(data.positions.size(), 12u);
    EXPECT_FLOAT_EQ(data.positions[7], 1.0f);
}

TEST(ModelMesh, ColoursComeFromTheVerticesTheMaterialOrGrey)
{
    struct TCase {
        const char* what;
        bool vertexColours;
        bool materialColour;
        unsigned material;
        std::vector<uint8_t> expected;
    };
    // The first case has both sources, which proves that vertex colours win over the material.
    // They keep their own alpha, 0.5 giving 127, and a channel above 1 is clamped, 1.5 giving 255.
    // The material's colour is always made opaque, and grey stands in where no colour can be
    // found.
    const TCase cases[] = {
        {"vertex colours", true, true, 0, {51, 102, 255, 127}},
        {"material colour", false, true, 0, {0, 255, 0, 255}},
        {"material without a diffuse colour", false, false, 0, {127, 127, 127, 255}},
        {"material index out of range", false, true, 5, {127, 127, 127, 255}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        aiMesh* mesh = MakeMesh(3, true, c.material);
        if (c.vertexColours) {
            mesh->mColors[0] = new aiColor4D[3];
            for (int v = 0; v < 3; ++v)
                mesh->mColors[0][v] = aiColor4D(0.2f, 0.4f, 1.5f, 0.5f);
        }
        // The alpha of 0 makes the forced opaque value of 255 visible in the material case.
        const aiColor4D green(0.0f, 1.0f, 0.0f, 0.0f);
        auto scene = MakeScene({mesh}, {c.materialColour ? &green : nullptr});
        TModelMeshData data;
        ASSERT_EQ(BuildModelMeshData(*scene, 0, u"m.x", data), eModelMeshBuild::Built);
        for (unsigned v = 0; v < 3; ++v)
            EXPECT_EQ(std::vector<uint8_t>(VertexColour(data, v), VertexColour(data, v) + 4), c.expected);
    }
}

TEST(ModelMesh, FourInfluencesFillTheSlotsAndFiveRejectTheModel)
{
    for (const int bones : {4, 5}) {
        SCOPED_TRACE(bones);
        aiMesh* mesh = MakeMesh(3);
        // All bones influence vertex 1 alone, with weights 0.1, 0.2 and so on, so the count per
        // vertex equals the number of bones. A fifth influence has no slot left.
        std::vector<TBoneSpec> specs;
        for (int b = 0; b < bones; ++b)
            specs.push_back({"bone" + std::to_string(b), {{1, 0.1f * float(b + 1)}}, aiMatrix4x4()});
        AddBones(mesh, specs);
        auto scene = MakeScene({mesh}, {nullptr});
        TModelMeshData data;
        TLogCapture log;
        const eModelMeshBuild result = BuildModelMeshData(*scene, 0, u"bones.x", data);
        if (bones == 5) {
            // The result differs from Skipped: too many influences reject the whole model, while a
            // mesh without normals is only left out.
            EXPECT_EQ(result, eModelMeshBuild::InvalidWeights);
            EXPECT_EQ(log.Texts(),
                      (std::vector<std::string>{"Model \"bones.x\" has invalid bone weights and is not loaded."}));
            continue;
        }
        ASSERT_EQ(result, eModelMeshBuild::Built);
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_EQ(data.boneCount, 4);
        for (int k = 0; k < 4; ++k) {
            // Slots fill in the order of the mesh's bones, and the bone index is stored as a float
            // beside its weight.
            EXPECT_FLOAT_EQ(VertexFloat(data, 1, kModelVertexBoneIndices + 4 * k), float(k));
            EXPECT_FLOAT_EQ(VertexFloat(data, 1, kModelVertexBoneWeights + 4 * k), 0.1f * float(k + 1));
            // Vertices without influences keep zeros.
            EXPECT_FLOAT_EQ(VertexFloat(data, 0, kModelVertexBoneWeights + 4 * k), 0.0f);
        }
    }
}

TEST(ModelMesh, AMeshWithoutNormalsIsLeftOutAndNamed)
{
    // The mesh without normals stands between two good ones, so the test also shows that leaving
    // it out does not disturb the mesh after it.
    auto scene = MakeScene({MakeMesh(3), MakeMesh(3, false), MakeMesh(6)}, {nullptr});
    TLogCapture log;
    TModelMeshData data;
    EXPECT_EQ(BuildModelMeshData(*scene, 0, u"three.x", data), eModelMeshBuild::Built);
    EXPECT_EQ(BuildModelMeshData(*scene, 1, u"three.x", data), eModelMeshBuild::Skipped);
    EXPECT_EQ(BuildModelMeshData(*scene, 2, u"three.x", data), eModelMeshBuild::Built);
    // The data object is reused for all three builds. Its face count is that of the last mesh
    // alone, 6 / 3 = 2, and not a sum.
    EXPECT_EQ(data.faceCount, 2);
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Mesh 1 of model \"three.x\" has no normals and is not loaded."}));
}

TEST(ModelMesh, EmptyMeshesAreSkippedQuietlyAndASecondUvSetIsStored)
{
    aiMesh* empty = MakeMesh(0);
    aiMesh* twoSets = MakeMesh(3);
    twoSets->mTextureCoords[1] = new aiVector3D[3]{{0.5f, -0.5f, 0.0f}, {0, 0, 0}, {0, 0, 0}};
    // The empty material list leaves the index of the mesh without a target, which leads to the
    // grey colour checked at the end.
    auto scene = MakeScene({empty, twoSets}, {});
    TLogCapture log;
    TModelMeshData data;
    EXPECT_EQ(BuildModelMeshData(*scene, 0, u"e.x", data), eModelMeshBuild::Skipped);
    // An index past the scene's two meshes is treated like an empty mesh: skipped, without a log
    // line.
    EXPECT_EQ(BuildModelMeshData(*scene, 7, u"e.x", data), eModelMeshBuild::Skipped);
    EXPECT_TRUE(log.Lines().empty());
    ASSERT_EQ(BuildModelMeshData(*scene, 1, u"e.x", data), eModelMeshBuild::Built);
    EXPECT_TRUE(data.secondUV);
    EXPECT_FLOAT_EQ(VertexFloat(data, 0, kModelVertexUV2), 0.5f);
    // The second set gets the same conversion as the first: 1 - |-0.5| = 0.5.
    EXPECT_FLOAT_EQ(VertexFloat(data, 0, kModelVertexUV2 + 4), 0.5f);
    // No first set: (0, 0); no material at all: grey.
    EXPECT_FLOAT_EQ(VertexFloat(data, 0, kModelVertexUV), 0.0f);
    EXPECT_EQ(VertexColour(data, 0)[0], 127);
}

// ---------------------------------------------------------------------------
// Skeletal animation

namespace {

/// A scene root -> "bone" with one mesh node "mesh" under the root; the mesh has one bone.
std::unique_ptr<aiScene> BoneScene(const aiMatrix4x4& meshTransform, const aiMatrix4x4& offset)
{
    // Nodes and mesh are raw pointers because the returned scene takes them over and deletes them.
    // Animators built on the scene keep using it, so the scene has to outlive them.
    aiNode* root = MakeNode("root");
    aiNode* bone = MakeNode("bone");
    aiNode* meshNode = MakeNode("mesh", meshTransform);
    AddChild(root, bone);
    AddChild(root, meshNode);
    SetNodeMeshes(meshNode, {0});
    aiMesh* mesh = MakeMesh(3);
    // The bone finds its node by name alone, so this name must match that of the node made above.
    // The offset matrix takes mesh space to bone space.
    AddBones(mesh, {{"bone", {{0, 1.0f}}, offset}});
    return MakeScene({mesh}, {nullptr}, root);
}

const aiNode* FindChild(const aiScene& scene, const char* name)
{
    // Searches the whole tree from the root, the root included, and gives null for an unknown
    // name.
    return scene.mRootNode->FindNode(name);
}

/// Column-vector 4 x 4 in doubles, row by row.
struct TMat
{
    // The elements must start at zero, since the product below adds its terms onto a fresh matrix.
    double e[4][4] = {};
    static TMat Identity()
    {
        TMat m;
        for (int i = 0; i < 4; ++i)
            m.e[i][i] = 1.0;
        return m;
    }
    // For column vectors the right factor acts first: A * B transforms by B and then by A. The
    // expected bone matrix below depends on this order.
    TMat operator*(const TMat& o) const
    {
        TMat r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k)
                    r.e[i][j] += e[i][k] * o.e[k][j];
        return r;
    }
};

TMat Translation(double x, double y, double z)
{
    // The translation sits in the last column, where aiMatrix4x4 keeps it as a4, b4 and c4, so
    // both types can be compared element by element.
    TMat m = TMat::Identity();
    m.e[0][3] = x;
    m.e[1][3] = y;
    m.e[2][3] = z;
    return m;
}

TMat RotationZ(double radians)
{
    // A positive angle turns x towards y: a quarter turn takes (1, 0, 0) to (0, 1, 0), the same
    // direction as an aiQuaternion about +z.
    TMat m = TMat::Identity();
    m.e[0][0] = std::cos(radians);
    m.e[0][1] = -std::sin(radians);
    m.e[1][0] = std::sin(radians);
    m.e[1][1] = std::cos(radians);
    return m;
}

void ExpectMatrixNear(const aiMatrix4x4& actual, const TMat& expected)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(actual[i][j], expected.e[i][j], 1e-5) << "row " << i << " column " << j;
}

} // namespace

TEST(ModelAnimator, RateZeroMeansFifteenTicksPerSecond)
{
    auto scene = BoneScene(aiMatrix4x4(), aiMatrix4x4());
    // The position runs from 0 to 30 over 30 ticks, so x equals the current tick and the checks
    // read the animation time directly.
    AddAnimation(*scene, 30.0, {{"bone", {{0.0, {0, 0, 0}}, {30.0, {30, 0, 0}}}, {}, {}}}, 25.0);
    TModelAnimator animator(scene.get(), 0);
    const aiNode* bone = FindChild(*scene, "bone");
    // 30 ticks at 15 per second repeat every 2000 ms; at 30 per second every 1000 ms.
    animator.Animate(500, 0.0);
    // 500 ms at 15 ticks per second are 7.5 ticks. The later calls land on the same tick: 2500 ms
    // wraps to 500, and 1250 ms wraps to 250, which at 30 per second is again 7.5.
    EXPECT_FLOAT_EQ(animator.GetNodeWorldMatrix(bone).a4, 7.5f);
    animator.Animate(2500, 0.0);
    EXPECT_FLOAT_EQ(animator.GetNodeWorldMatrix(bone).a4, 7.5f);
    animator.Animate(1250, 30.0);
    EXPECT_FLOAT_EQ(animator.GetNodeWorldMatrix(bone).a4, 7.5f);
}

TEST(ModelAnimator, ScalingStepsRatherThanBlends)
{
    auto scene = BoneScene(aiMatrix4x4(), aiMatrix4x4());
    AddAnimation(*scene, 20.0, {{"bone", {}, {}, {{0.0, {1, 1, 1}}, {10.0, {3, 3, 3}}}}});
    TModelAnimator animator(scene.get(), 0);
    const aiNode* bone = FindChild(*scene, "bone");
    struct TCase {
        int tick;
        float scale;
    };
    // At 1000 ticks per second one millisecond is one tick. Tick 9 still has the old scale, tick
    // 10 the new one, and 19 does not blend back. The final step from 19 to 3 checks that time may
    // also run backwards.
    for (const TCase c : {TCase{0, 1.0f}, TCase{5, 1.0f}, TCase{9, 1.0f}, TCase{10, 3.0f}, TCase{19, 3.0f},
                          TCase{3, 1.0f}}) {
        animator.Animate(c.tick, 1000.0);
        EXPECT_FLOAT_EQ(animator.GetNodeWorldMatrix(bone).a1, c.scale) << c.tick;
        EXPECT_FLOAT_EQ(animator.GetNodeWorldMatrix(bone).c3, c.scale) << c.tick;
    }
}

TEST(ModelAnimator, BoneMatricesEqualAnIndependentEvaluation)
{
    aiMatrix4x4 meshTransform, offset;
    // The mesh node and the offset are both different from the identity, so a missing factor or a
    // wrong order in the product changes the result.
    aiMatrix4x4::Translation(aiVector3D(1, 2, 3), meshTransform);
    aiMatrix4x4::Translation(aiVector3D(-0.5f, 0, 0), offset);
    auto scene = BoneScene(meshTransform, offset);
    const double pi = 3.14159265358979;
    const aiQuaternion quarter(aiVector3D(0, 0, 1), float(pi / 2));
    AddAnimation(*scene, 20.0,
                 {{"bone", {{0.0, {0, 0, 0}}, {10.0, {10, 0, 0}}}, {{0.0, aiQuaternion()}, {10.0, quarter}}, {}}});
    TModelAnimator animator(scene.get(), 0);
    const aiNode* meshNode = FindChild(*scene, "mesh");
    struct TCase {
        int tick;
        double x;
        double angle;
    };
    // Between the keys: linear position and the rotation halfway along the arc; past the last key
    // the last key blends back towards the first over the rest of the duration.
    for (const TCase c : {TCase{5, 5.0, pi / 4}, TCase{0, 0.0, 0.0}, TCase{10, 10.0, pi / 2},
                          TCase{15, 5.0, pi / 4}}) {
        SCOPED_TRACE(c.tick);
        // The return value moves from 0 to 1 when the second key at tick 10 is reached, and it
        // stays at 1 while the pose blends back.
        EXPECT_EQ(animator.Animate(c.tick, 1000.0), c.tick >= 10 ? 1u : 0u);
        const std::vector<aiMatrix4x4>& bones = animator.GetMeshBoneMatrices(meshNode, 0);
        ASSERT_EQ(bones.size(), 1u);
        // The first factor is the inverse of the mesh node's translation (1, 2, 3). Offset, bone
        // pose and inverse mesh transform apply in that order. At tick 15, halfway through the 10
        // ticks left after the last key, x is back at 5 and the angle at pi / 4.
        const TMat expected = Translation(-1, -2, -3) * (Translation(c.x, 0, 0) * RotationZ(c.angle)) *
                              Translation(-0.5, 0, 0);
        ExpectMatrixNear(bones[0], expected);
    }
    // An invalid slot leaves the list as it was.
    EXPECT_EQ(animator.GetMeshBoneMatrices(meshNode, 3).size(), 1u);
}

TEST(ModelAnimator, EmptyKeyListsAndASingularMeshNodeDoNotCrash)
{
    aiMatrix4x4 singular;
    // A default aiMatrix4x4 is the identity, so clearing the diagonal leaves only zeros and a
    // matrix without an inverse.
    singular.a1 = singular.b2 = singular.c3 = singular.d4 = 0.0f;
    auto scene = BoneScene(singular, aiMatrix4x4());
    AddAnimation(*scene, 10.0, {{"bone", {}, {}, {}}, {"root", {{0.0, {1, 2, 3}}}, {}, {}}});
    TModelAnimator animator(scene.get(), 0);
    // The channel without keys poses its node with the defaults: the identity.
    EXPECT_EQ(animator.Animate(7, 1000.0), 0u);
    EXPECT_TRUE(animator.GetNodeWorldMatrix(FindChild(*scene, "bone")) ==
                animator.GetNodeWorldMatrix(scene->mRootNode));
    // Without this check the comparison above would also pass if both nodes had stayed at the
    // identity.
    EXPECT_FLOAT_EQ(animator.GetNodeWorldMatrix(scene->mRootNode).c4, 3.0f);
    const std::vector<aiMatrix4x4>& bones = animator.GetMeshBoneMatrices(FindChild(*scene, "mesh"), 0);
    ASSERT_EQ(bones.size(), 1u);
    // The library fills the inverse of a singular matrix with NaN, and that carries through to the
    // bone matrix. Code that uses the matrices has to expect it.
    EXPECT_TRUE(std::isnan(bones[0].a1));
}

TEST(ModelAnimator, NothingAnimatesWithoutDurationAndSelectionRebuildsThePose)
{
    auto scene = BoneScene(aiMatrix4x4(), aiMatrix4x4());
    AddAnimation(*scene, 0.0, {{"bone", {{0.0, {4, 0, 0}}}, {}, {}}});
    AddAnimation(*scene, 10.0, {{"bone", {{0.0, {6, 0, 0}}}, {}, {}}});
    TModelAnimator animator(scene.get(), 0);
    const aiNode* bone = FindChild(*scene, "bone");
    // A duration of 0 leaves no range to wrap the time into. The channel is not evaluated, so the
    // bone stays at 0 although its key says 4.
    EXPECT_EQ(animator.Animate(5, 1000.0), 0u);
    EXPECT_FLOAT_EQ(animator.GetNodeWorldMatrix(bone).a4, 0.0f);
    // The pose is read only after another Animate call, here at the same time of 5 as before. The
    // new selection must therefore take effect even though the time has not moved.
    animator.SelectAnimation(1);
    animator.Animate(5, 1000.0);
    EXPECT_FLOAT_EQ(animator.GetNodeWorldMatrix(bone).a4, 6.0f);
    // An index past the animations binds nothing: the scene's pose.
    animator.SelectAnimation(9);
    animator.Animate(5, 1000.0);
    EXPECT_FLOAT_EQ(animator.GetNodeWorldMatrix(bone).a4, 0.0f);
    // A node outside the tree reads as the identity.
    aiNode stranger("stranger");
    EXPECT_TRUE(animator.GetNodeWorldMatrix(&stranger).IsIdentity());
}

// ---------------------------------------------------------------------------
// Files the model library cannot import safely

namespace {

std::string DamagedModel(const char* name)
{
    // Without the variable the path is relative, so the tests then have to run from the directory
    // that contains tests/data.
    const char* data = std::getenv("QJ_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/qjcommon/" + name;
}

/// A one-triangle OBJ file in the temporary folder; its path.
std::string WriteTriangleModel()
{
    // The name is fixed, so each call overwrites the same file. The path is returned even if the
    // file could not be opened, and the import that follows then fails.
    const std::string path = (std::filesystem::temp_directory_path() / "qj_model_import_triangle.obj").string();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out) {
        // Face corners are written as position//normal with indices from 1. The file supplies a
        // normal but no texture coordinates.
        std::fputs("v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n", out);
        std::fclose(out);
    }
    return path;
}

} // namespace

TEST(ModelImport, FilesThatHangOrAbortTheLibraryAreRefused)
{
    // A PLY header without its end makes the library read forever while its memory grows; a .x
    // mesh with an empty face aborts its triangulation; a good file after them is still read.
    // Each load runs in a death-test child
    // under an alarm, so that a hang or an abort fails the test instead of stopping the suite.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* file;
        TModelImportBounds bounds;
        const char* reason;
    };
    // Each bound is made to trip alone: the first case has a short time limit, the second allows
    // 60 seconds so that the 64 << 20 bytes are reached first. The third keeps the default bounds
    // and ends by signal 6, SIGABRT on Linux.
    const Case cases[] = {
        {"model-ply-no-end-header.ply", {1500, 0}, "the model library did not finish within 1500 ms"},
        {"model-ply-no-end-header.ply", {60000, size_t(64) << 20}, "the model library took more than 64 MB"},
        {"model-x-triangulate.x", TModelImportBounds{}, "the model library stopped with signal 6"},
    };
    for (const Case& c : cases) {
        const std::string path = DamagedModel(c.file);
        SCOPED_TRACE(c.reason);
        // The block runs in a child process, so the bounds set there do not reach the other tests.
        // Exit code 0 needs three things: the import failed, the model reads as not loaded, and
        // the triangle still imports. The expected text on stderr adds the log line. _Exit ends
        // the child without running destructors or exit handlers.
        EXPECT_EXIT(
            {
                ::alarm(60);
                SetModelImportBounds(c.bounds);
                TLogCapture log(eLogWarning);
                TModel model;
                const bool imported = model.Import(FromUTF8(path), TZorObjRef());
                const bool logged = log.Contains("Error loading model \"" + path + "\" \"" + c.reason + "\".");
                // The trials go on in a new child.
                const bool next = TModel().Import(FromUTF8(WriteTriangleModel()), TZorObjRef());
                std::fputs(imported ? "imported\n" : logged ? "refused with the line\n" : "refused silently\n", stderr);
                std::fflush(stderr);
                std::_Exit(!imported && !model.Read() && next ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "refused with the line");
    }
}

TEST(ModelImport, TheCacheRefusesARefusedFileAtOnceUntilTheFileChanges)
{
    // Every animation of an outfit asks the cache for its model; a refused file is tried once.
    const TTempDir dir;
    const std::filesystem::path path = dir.Path() / "refused.ply";
    // The test changes the file's time later on, so it works on a copy and leaves the shared test
    // data as it is.
    std::filesystem::copy_file(DamagedModel("model-ply-no-end-header.ply"), path,
                               std::filesystem::copy_options::overwrite_existing);
    // The bounds outlive this test, so the old ones are kept and put back at the end. The checks
    // in between are EXPECTs, which do not return early and skip that step.
    const TModelImportBounds bounds = GetModelImportBounds();
    SetModelImportBounds({500, size_t(256) << 20});
    // Compares only the start of each line, so the reason that follows the path does not matter.
    const auto countLines = [](const TLogCapture& log, const std::string& text) {
        const std::vector<std::string> texts = log.Texts();
        return std::count_if(texts.begin(), texts.end(),
                             [&](const std::string& line) { return line.starts_with(text); });
    };
    {
        TModelFileCache cache;
        TLogCapture log(eLogWarning);
        // The counter is a running total over all imports, so only the difference from this point
        // is meaningful.
        const int trials = GetModelImportTrialCount();
        for (int use = 0; use < 3; ++use)
            EXPECT_FALSE(cache.LoadModel(FromUTF8(path.string()), {}, TZorObjRef())) << use;
        // Three uses cost one trial: the first logs the error, the other two are answered from the
        // remembered refusal with one line each, which makes the three lines counted below.
        EXPECT_EQ(GetModelImportTrialCount() - trials, 1);
        EXPECT_EQ(countLines(log, "Error loading model \"" + path.string() + "\""), 1);
        EXPECT_EQ(countLines(log, "Model \"" + path.string() + "\" was refused before"), 2);
        EXPECT_EQ(log.Texts().size(), 3u);
        EXPECT_EQ(cache.GetModelCount(), 0u);

        // A file changed since its refusal is tried again.
        std::filesystem::last_write_time(path,
                                         std::filesystem::last_write_time(path) + std::chrono::seconds(2));
        // The content is the same and only the write time moved, so the load fails again, but
        // through a second trial and not from memory.
        EXPECT_FALSE(cache.LoadModel(FromUTF8(path.string()), {}, TZorObjRef()));
        EXPECT_EQ(GetModelImportTrialCount() - trials, 2);
    }
    SetModelImportBounds(bounds);
}

TEST(ModelImport, AFileTheTrialImportsIsImportedHere)
{
    // The counterpart to the refusals: a good file has to pass the trial and then be present in
    // this process, with its scene, one mesh and one face, and without a warning.
    const std::string path = WriteTriangleModel();
    TLogCapture log(eLogWarning);
    TModel model;
    ASSERT_TRUE(model.Import(FromUTF8(path), TZorObjRef()));
    ASSERT_NE(model.GetScene(), nullptr);
    ASSERT_EQ(model.GetScene()->mNumMeshes, 1u);
    EXPECT_EQ(model.GetScene()->mMeshes[0]->mNumFaces, 1u);
    EXPECT_TRUE(log.Lines().empty());
    std::filesystem::remove(path);
}
