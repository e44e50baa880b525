// The skeletal-animation runtime: atlas and skeleton JSON readers, posing with
// y pointing down, animation states, skins and attachments. Expected numbers are
// worked out by hand in the comments beside them.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "platform/spine/atlas.h"
#include "platform/spine/skeleton.h"
#include "platform/spine/skeletonjson.h"
#include "support/spinefixtures.h"

using namespace spine;

namespace
{

constexpr float kTolerance = 1e-4f;

/// Makes what it is asked for, refusing the types in m_refused as the player's loader does.
class TTestLoader : public TAttachmentLoader
{
  public:
    std::set<AttachmentType> m_refused;
    std::vector<std::pair<int, std::string>> m_created; ///< type number and path of each call
    int m_iConfigured = 0;
    int m_iDisposed = 0;

    std::unique_ptr<TAttachment> CreateAttachment(const TSkin&, AttachmentType type, const std::string& name,
                                                  const std::string& path) override
    {
        m_created.emplace_back(int(type), path);
        if (m_refused.count(type)) {
            SetUnknownTypeError(type);
            return nullptr;
        }
        switch (type) {
        case AttachmentType::eRegion:
            return std::make_unique<TRegionAttachment>(name);
        case AttachmentType::eMesh:
        case AttachmentType::eLinkedMesh:
            return std::make_unique<TMeshAttachment>(name);
        case AttachmentType::eBoundingBox:
            return std::make_unique<TBoundingBoxAttachment>(name);
        case AttachmentType::ePath:
            return std::make_unique<TPathAttachment>(name);
        }
        return nullptr;
    }
    void ConfigureAttachment(TAttachment&) override { ++m_iConfigured; }
    void DisposeAttachment(TAttachment&) override { ++m_iDisposed; }
};

/// Every test runs with y pointing down, as the player sets it, and puts it back.
class Spine : public testing::Test
{
  protected:
    void SetUp() override { SetYDown(true); }
    void TearDown() override { SetYDown(false); }

    std::unique_ptr<TSkeletonData> Read(const char* json)
    {
        TSkeletonJson reader(m_loader);
        auto data = reader.ReadSkeletonData(json);
        EXPECT_TRUE(data) << reader.GetError();
        return data;
    }

    TTestLoader m_loader;
};

void ExpectPoints(const float* actual, const std::vector<std::pair<double, double>>& expected,
                  const char* what)
{
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[2 * i], expected[i].first, kTolerance) << what << " point " << i << " x";
        EXPECT_NEAR(actual[2 * i + 1], expected[i].second, kTolerance) << what << " point " << i << " y";
    }
}

/// The region corners of slot "hand" and the world vertices of slot "body" of the two-bone fixture.
void ExpectTwoBonePose(TSkeleton& skeleton, const std::vector<std::pair<double, double>>& corners,
                       const std::vector<std::pair<double, double>>& mesh, const char* what)
{
    skeleton.UpdateWorldTransform();
    const TSlot& hand = *skeleton.FindSlot("hand");
    const auto* box = dynamic_cast<const TRegionAttachment*>(hand.GetAttachment());
    ASSERT_TRUE(box);
    float world[8];
    box->ComputeWorldVertices(hand.GetBone(), world);
    ExpectPoints(world, corners, what);
    const TSlot& body = *skeleton.FindSlot("body");
    const auto* tri = dynamic_cast<const TMeshAttachment*>(body.GetAttachment());
    ASSERT_TRUE(tri);
    ASSERT_EQ(tri->worldVerticesLength, 6);
    float vertices[6];
    tri->ComputeWorldVertices(body, vertices);
    ExpectPoints(vertices, mesh, what);
}

// Worked for all three poses below. World y is the bone-space y mirrored (y down).
// cos 30 = 0.8660254, sin 30 = 0.5, h = cos 45 = 0.70710678.
// "arm" ignores its parent's rotation, so its world matrix is always its own 30 degrees,
// mirrored and times the root's scale k: (x, y) -> k (0.8660254 x - 0.5 y, -0.5 x - 0.8660254 y).
// Box corners in arm space: x 5 -/+ 10, y -/+ 5, in the order bottom-left (-5, -5),
// top-left (-5, 5), top-right (15, 5), bottom-right (15, -5).
// Triangle: vertex 0 is root's origin; vertex 1 is half of root's (10, 0) and half of
// arm's (10, 0); vertex 2 is arm's (0, 10).
TEST_F(Spine, TwoBoneSetupPose)
{
    auto data = Read(spinefixture::kTwoBones);
    ASSERT_TRUE(data);
    TSkeleton skeleton(*data);
    EXPECT_EQ(skeleton.color, (TColor{1, 1, 1, 1}));
    // root: 90 degrees at (10, 20) -> world (10, -20), bone x axis maps to (0, -1).
    // arm: root's (30, 0) -> (10, -20) + (0, -30) = (10, -50).
    // Box bottom-left: (10 - 4.330127 + 2.5, -50 + 2.5 + 4.330127) = (8.169873, -43.169873), and so on.
    // Triangle vertex 1: root's (10, 0) = (10, -30); arm's (10, 0) = (18.660254, -55);
    // their mean (14.330127, -42.5). Vertex 2: (10 - 5, -50 - 8.660254).
    ExpectTwoBonePose(
        skeleton,
        {{8.169873, -43.169873}, {3.169873, -51.830127}, {20.490381, -61.830127}, {25.490381, -53.169873}},
        {{10, -20}, {14.330127, -42.5}, {5, -58.660254}}, "setup pose");
}

// At 0.5 s: root turns by 90 x 0.5 = 45 -> 135 degrees, bone x axis maps to (-h, -h),
// bone y axis to (-h, h). The arm's Bézier (0.25, 0, 0.75, 0.5) reaches time share 0.5 at
// parameter 0.5, where the value share is 3 x 0.5 x 0.25 x 0.5 + 0.125 = 0.3125: arm
// moves by (3.125, 6.25) to (33.125, 6.25) in root space.
// arm world = (10, -20) + 33.125 (-h, -h) + 6.25 (-h, h) = (10 - 39.375 h, -20 - 26.875 h)
//           = (-17.842330, -39.003495).
TEST_F(Spine, TwoBoneAnimatedAtHalfSecond)
{
    auto data = Read(spinefixture::kTwoBones);
    ASSERT_TRUE(data);
    TSkeleton skeleton(*data);
    TAnimationStateData stateData(*data);
    TAnimationState state(stateData);
    ASSERT_TRUE(state.SetAnimation(0, data->FindAnimation("move"), true));
    state.Update(0.5f);
    state.Apply(skeleton);
    // Box bottom-left: arm + (-1.830127, 6.830127) = (-19.672457, -32.173368), and so on.
    // Triangle vertex 1: root's (10, 0) = (10 - 10 h, -20 - 10 h) = (2.928932, -27.071068);
    // arm's (10, 0) = (-9.181976, -44.003495); mean (-3.126522, -35.537281).
    // Vertex 2: arm + (-5, -8.660254) = (-22.842330, -47.663749).
    ExpectTwoBonePose(skeleton,
                      {{-19.672457, -32.173368},
                       {-24.672457, -40.833622},
                       {-7.351948, -50.833622},
                       {-2.351948, -42.173368}},
                      {{10, -20}, {-3.126572, -35.537281}, {-22.842330, -47.663749}}, "at 0.5 s");

    // The root scaled by 0.5 and the skeleton moved to (200, 100): root world (210, 80);
    // arm = (210, 80) + 0.5 (-27.842330, -19.003495) = (196.078835, 70.498253), and every
    // arm-space offset is halved: bottom-left (196.078835 - 0.915064, 70.498253 + 3.415064).
    // Triangle vertex 1: mean of (210 - 5 h, 80 - 5 h) and arm + (4.330127, -2.5).
    skeleton.x = 200;
    skeleton.y = 100;
    skeleton.GetRootBone()->scaleX = 0.5f;
    skeleton.GetRootBone()->scaleY = 0.5f;
    ExpectTwoBonePose(
        skeleton,
        {{195.163772, 73.913316}, {192.663772, 69.583189}, {201.324026, 64.583189}, {203.824026, 68.913316}},
        {{210, 80}, {203.436714, 72.231359}, {193.578835, 66.168126}}, "scaled and moved");
}

// With y up the same pose is the mirror image: every world y changes sign.
TEST_F(Spine, YDownMirrorsTheWorld)
{
    auto data = Read(spinefixture::kTwoBones);
    ASSERT_TRUE(data);
    TSkeleton skeleton(*data);
    skeleton.x = 7;
    skeleton.y = 3;
    data->FindAnimation("move")->Apply(skeleton, 0.3f);
    skeleton.UpdateWorldTransform();
    std::vector<float> down;
    for (const TBone& bone : skeleton.GetBones())
        down.insert(down.end(), {bone.worldX, bone.worldY, bone.a, bone.b, bone.c, bone.d});
    SetYDown(false);
    skeleton.y = -3;
    skeleton.UpdateWorldTransform();
    size_t i = 0;
    for (const TBone& bone : skeleton.GetBones()) {
        EXPECT_NEAR(bone.worldX, down[i], kTolerance);
        EXPECT_NEAR(bone.worldY, -down[i + 1], kTolerance);
        EXPECT_NEAR(bone.a, down[i + 2], kTolerance);
        EXPECT_NEAR(bone.b, down[i + 3], kTolerance);
        EXPECT_NEAR(bone.c, -down[i + 4], kTolerance);
        EXPECT_NEAR(bone.d, -down[i + 5], kTolerance);
        i += 6;
    }
}

// Flips mirror the world around the skeleton's position: x -> 2 x0 - x, y -> 2 y0 - y.
TEST_F(Spine, FlipsMirrorAroundThePosition)
{
    auto data = Read(spinefixture::kTwoBones);
    ASSERT_TRUE(data);
    TSkeleton skeleton(*data);
    skeleton.x = 40;
    skeleton.y = 30;
    skeleton.UpdateWorldTransform();
    std::vector<std::pair<float, float>> plain;
    for (const TBone& bone : skeleton.GetBones())
        plain.emplace_back(bone.worldX, bone.worldY);
    skeleton.flipX = true;
    skeleton.flipY = true;
    skeleton.UpdateWorldTransform();
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_NEAR(skeleton.GetBones()[i].worldX, 80 - plain[i].first, kTolerance) << i;
        EXPECT_NEAR(skeleton.GetBones()[i].worldY, 60 - plain[i].second, kTolerance) << i;
    }
}

// A deform of a weighted mesh moves each bone entry; here vertex 1 (1, 2) of root by
// half of (4, 6) at 0.5 s: (3, 5), y down (3, -5).
TEST_F(Spine, WeightedDeform)
{
    auto data = Read(R"({
        "bones": [ { "name": "root" } ],
        "slots": [ { "name": "s", "bone": "root", "attachment": "m" } ],
        "skins": { "default": { "s": { "m": { "type": "mesh", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
            "vertices": [1, 0, 0, 0, 1, 1, 0, 1, 2, 1, 1, 0, 3, 0, 1] } } } },
        "animations": { "bulge": { "deform": { "default": { "s": { "m": [
            { "time": 0 }, { "time": 1, "offset": 2, "vertices": [4, 6] } ] } } } } }
    })");
    ASSERT_TRUE(data);
    TSkeleton skeleton(*data);
    data->FindAnimation("bulge")->Apply(skeleton, 0.5f);
    skeleton.UpdateWorldTransform();
    const TSlot& slot = skeleton.GetSlots()[0];
    const auto* mesh = dynamic_cast<const TMeshAttachment*>(slot.GetAttachment());
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->IsWeighted());
    float vertices[6];
    mesh->ComputeWorldVertices(slot, vertices);
    ExpectPoints(vertices, {{0, 0}, {3, -5}, {3, 0}}, "weighted deform");
}

TEST_F(Spine, AtlasOfTwoPages)
{
    std::vector<std::string> created;
    int disposed = 0;
    TAtlasTextureHooks hooks;
    hooks.create = [&](TAtlasPage& page, const std::string& path) {
        created.push_back(path);
        page.rendererObject = &created;
    };
    hooks.dispose = [&](TAtlasPage&) { ++disposed; };
    std::string error;
    const char* text = spinefixture::kTwoPageAtlas;
    auto atlas = TAtlas::Read(text, std::strlen(text), "game/spine/", hooks, error);
    ASSERT_TRUE(atlas) << error;
    EXPECT_EQ(created, (std::vector<std::string>{"game/spine/first.png", "game/spine/second.png"}));
    const auto& pages = atlas->GetPages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]->width, 256);
    EXPECT_EQ(pages[0]->height, 128);
    EXPECT_EQ(pages[0]->minFilter, AtlasFilter::eLinear);
    EXPECT_EQ(pages[0]->uWrap, AtlasWrap::eClampToEdge);
    EXPECT_EQ(pages[1]->width, 64);
    EXPECT_EQ(pages[1]->height, 32);
    EXPECT_EQ(pages[1]->format, AtlasFormat::eRGB565);
    EXPECT_EQ(pages[1]->magFilter, AtlasFilter::eMipMapLinearLinear);
    EXPECT_EQ(pages[1]->vWrap, AtlasWrap::eRepeat);
    EXPECT_EQ(pages[1]->rendererObject, &created);

    // head: rotated, so its 30 x 40 picture covers 40 x 30 pixels from (10, 20) of 256 x 128:
    // u 10/256 = 0.0390625, v 20/128 = 0.15625, u2 50/256 = 0.1953125, v2 50/128 = 0.390625.
    const TAtlasRegion* head = atlas->FindRegion("head");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->page, pages[0].get());
    EXPECT_TRUE(head->rotate);
    EXPECT_EQ(head->width, 30);
    EXPECT_EQ(head->height, 40);
    EXPECT_FLOAT_EQ(head->u, 0.0390625f);
    EXPECT_FLOAT_EQ(head->v, 0.15625f);
    EXPECT_FLOAT_EQ(head->u2, 0.1953125f);
    EXPECT_FLOAT_EQ(head->v2, 0.390625f);
    EXPECT_EQ(head->offsetX, 2);
    EXPECT_EQ(head->offsetY, 4);
    EXPECT_EQ(head->originalWidth, 36);
    EXPECT_EQ(head->originalHeight, 50);
    EXPECT_EQ(head->index, -1);
    // hand: 16 x 12 from (4, 8) of 64 x 32: u 0.0625, v 0.25, u2 0.3125, v2 0.625.
    const TAtlasRegion* hand = atlas->FindRegion("hand");
    ASSERT_TRUE(hand);
    EXPECT_EQ(hand->page, pages[1].get());
    EXPECT_FALSE(hand->rotate);
    EXPECT_FLOAT_EQ(hand->u, 0.0625f);
    EXPECT_FLOAT_EQ(hand->v, 0.25f);
    EXPECT_FLOAT_EQ(hand->u2, 0.3125f);
    EXPECT_FLOAT_EQ(hand->v2, 0.625f);
    EXPECT_EQ(hand->index, 3);
    EXPECT_FALSE(atlas->FindRegion("foot"));

    atlas.reset();
    EXPECT_EQ(disposed, 2);
}

TEST_F(Spine, BadAtlasTextIsRefusedWithoutHooks)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"size: 4, 4\n", "before any page"},
        {"p.png\nsize: 4\n", "page size"},
        {"p.png\nsize: 4, -4\n", "page size"},
        {"p.png\nsize: 4, 4\nformat: RGBA9999\n", "unknown page format"},
        {"p.png\nsize: 4, 4\nfilter: Linear\n", "unknown page filter"},
        {"p.png\nsize: 4, 4\nrepeat: z\n", "unknown page repeat"},
        {"p.png\nsize: 4, 4\nr\nrotate: 45\n", "region rotate"},
        {"p.png\nsize: 4, 4\nr\nxy: 1, 99999999999\n", "region xy"},
        {"p.png\nsize: 4, 4\nr\nsize: 1 2\n", "region size"},
        {"p.png\nr\nxy: 0, 0\n", "has regions but no size"},
    };
    for (const auto& c : cases) {
        int created = 0;
        TAtlasTextureHooks hooks;
        hooks.create = [&](TAtlasPage&, const std::string&) { ++created; };
        std::string error;
        EXPECT_FALSE(TAtlas::Read(c.text, std::strlen(c.text), "", hooks, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
        EXPECT_EQ(created, 0) << c.text;
    }
}

// Read through the atlas: attachments point at their regions, regions and meshes get the
// region's texture coordinates, linked meshes and paths read, a path constraint warns once.
TEST_F(Spine, SkeletonWithAtlas)
{
    std::string error;
    const char* text = spinefixture::kTwoPageAtlas;
    auto atlas = TAtlas::Read(text, std::strlen(text), "", {}, error);
    ASSERT_TRUE(atlas) << error;
    TSkeletonJson reader(*atlas);
    auto data = reader.ReadSkeletonData(spinefixture::kAtlasSkeleton);
    ASSERT_TRUE(data) << reader.GetError();
    EXPECT_EQ(reader.GetWarnings().size(), 1u);
    const TSkin& skin = *data->defaultSkin;

    const auto* head =
        dynamic_cast<const TRegionAttachment*>(skin.GetAttachment(data->FindSlot("face"), "head"));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->GetRendererObject(), atlas->FindRegion("head"));
    EXPECT_EQ(head->GetAtlasRegion(), atlas->FindRegion("head"));
    // Rotated: bottom-left (u2, v2), top-left (u, v2), top-right (u, v), bottom-right (u2, v).
    const std::vector<float> headUVs{0.1953125f, 0.390625f, 0.0390625f, 0.390625f,
                                     0.0390625f, 0.15625f,  0.1953125f, 0.15625f};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(head->GetUVs()[i], headUVs[i]) << i;
    // 36 x 50 untrimmed, so one pixel is one unit: left -18 + 2 = -16, bottom -25 + 4 = -21,
    // right -16 + 30 = 14, top -21 + 40 = 19.
    ExpectPoints(head->GetOffset().data(), {{-16, -21}, {-16, 19}, {14, 19}, {14, -21}}, "trimmed head");

    const auto* hand =
        dynamic_cast<const TMeshAttachment*>(skin.GetAttachment(data->FindSlot("hand"), "hand"));
    ASSERT_TRUE(hand);
    EXPECT_EQ(hand->GetType(), AttachmentType::eMesh);
    ExpectPoints(hand->uvs.data(), {{0.0625, 0.25}, {0.3125, 0.25}, {0.3125, 0.625}, {0.0625, 0.625}},
                 "hand uvs");

    const auto* gloves = data->FindSkin("gloves");
    ASSERT_TRUE(gloves);
    const auto* linked =
        dynamic_cast<const TMeshAttachment*>(gloves->GetAttachment(data->FindSlot("hand"), "hand"));
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->GetType(), AttachmentType::eMesh);
    EXPECT_EQ(linked->parentMesh, hand);
    EXPECT_TRUE(linked->inheritDeform);
    EXPECT_EQ(linked->triangles, hand->triangles);
    EXPECT_EQ(linked->vertices, hand->vertices);
    // On the rotated head: picture (x, y) -> (u + y (u2 - u), v2 - x (v2 - v)).
    ExpectPoints(linked->uvs.data(),
                 {{0.0390625, 0.390625}, {0.0390625, 0.15625}, {0.1953125, 0.15625}, {0.1953125, 0.390625}},
                 "linked uvs");

    const TAttachment* box = skin.GetAttachment(data->FindSlot("box"), "hit");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetType(), AttachmentType::eBoundingBox);
    const auto* rail =
        dynamic_cast<const TPathAttachment*>(skin.GetAttachment(data->FindSlot("rail"), "rail"));
    ASSERT_TRUE(rail);
    EXPECT_EQ(rail->GetType(), AttachmentType::ePath);
    EXPECT_EQ(rail->lengths, std::vector<float>{3});

    // A region missing from the atlas.
    std::string json = spinefixture::kAtlasSkeleton;
    json.replace(json.find("\"path\": \"head\""), 14, "\"path\": \"feet\"");
    EXPECT_FALSE(reader.ReadSkeletonData(json.c_str()));
    EXPECT_NE(reader.GetError().find("Region not found in atlas: \"feet\""), std::string::npos)
        << reader.GetError();
}

// The loader gets the type numbers 0 region, 1 bounding box, 2 mesh, 3 linked mesh, 4 path;
// the player's loader refuses 3 and 4, and the read then fails with its text.
TEST_F(Spine, LoaderRefusingLinkedMeshesAndPaths)
{
    m_loader.m_refused = {AttachmentType::eLinkedMesh, AttachmentType::ePath};
    TSkeletonJson reader(m_loader);
    EXPECT_FALSE(reader.ReadSkeletonData(spinefixture::kAtlasSkeleton));
    EXPECT_EQ(reader.GetError().rfind("Unknown attachment type: ", 0), 0u) << reader.GetError();
    std::set<int> types;
    for (const auto& [type, path] : m_loader.m_created)
        types.insert(type);
    EXPECT_TRUE(types.count(0) && types.count(1) && types.count(2));
    EXPECT_TRUE(types.count(3) || types.count(4));
    // Everything made before the failure is handed back.
    EXPECT_EQ(size_t(m_loader.m_iDisposed), m_loader.m_created.size() - 1);

    // Accepted, the same file reads; the loader saw each attachment's path.
    TTestLoader accepting;
    TSkeletonJson second(accepting);
    auto data = second.ReadSkeletonData(spinefixture::kAtlasSkeleton);
    ASSERT_TRUE(data) << second.GetError();
    EXPECT_EQ(accepting.m_created.size(), 5u);
    EXPECT_EQ(accepting.m_iConfigured, 5);
    EXPECT_EQ(accepting.m_iDisposed, 0);
    EXPECT_NE(std::find(accepting.m_created.begin(), accepting.m_created.end(),
                        std::pair<int, std::string>(3, "head")),
              accepting.m_created.end());
}

TEST_F(Spine, BadSkeletonJsonIsRefused)
{
    const std::string bone = R"("bones": [ { "name": "root" } ])";
    const std::string slot = R"("slots": [ { "name": "s", "bone": "root" } ])";
    const auto mesh = [&](const char* triangles, const char* vertices) {
        return "{" + bone + "," + slot + R"(, "skins": { "default": { "s": { "m": { "type": "mesh",
            "uvs": [0, 0, 1, 0, 0, 1], "triangles": )" +
               triangles + R"(, "vertices": )" + vertices + "} } } } }";
    };
    const struct {
        std::string json;
        const char* error;
    } cases[] = {
        {"{ \"bones\": [ { \"name\": \"root\" } ", "JSON error"},
        {"[1, 2]", "not an object"},
        {"", "JSON error"},
        {std::string(100000, '[') + std::string(100000, ']'), "not an object"},
        {R"({ "bones": [ { "name": "a", "parent": "b" }, { "name": "b" } ] })",
         "parent bone not found: \"b\""},
        {R"({ "bones": [ { "name": "a" }, { "name": "a" } ] })", "defined twice"},
        {"{" + bone + R"(, "slots": [ { "name": "s", "bone": "nobody" } ] })", "bone not found: \"nobody\""},
        {"{" + bone + "," + slot + R"(, "skins": { "default": { "t": { "x": { } } } } })",
         "slot not found: \"t\""},
        {mesh("[0, 1, 3]", "[0, 0, 1, 0, 0, 1]"), "triangle index 3 beyond its 3 vertices"},
        {mesh("[0, 1]", "[0, 0, 1, 0, 0, 1]"), "multiple of 3"},
        {mesh("[0, 1, 2]", "[1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 1]"), "names bone index 1"},
        {mesh("[0, 1, 2]", "[1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 2, 0, 0, 1]"), "bad bone count"},
        {mesh("[0, 1, 2]", "[1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 7]"), "numbers left"},
        {mesh("[0, 1, 2]", "[0, 0]"), "3 vertices in a list of 2"},
        {"{" + bone + R"(, "animations": { "a": { "bones": { "nobody": { } } } } })", "bone not found"},
        {"{" + bone +
             R"(, "animations": { "a": { "bones": { "root": { "rotate": [ { "time": 1 }, { "time": 0 } ] } } } } })",
         "backwards"},
        {"{" + bone + "," + slot +
             R"(, "animations": { "a": { "drawOrder": [ { "offsets": [ { "slot": "s", "offset": 1 } ] } ] } } })",
         "moved outside"},
        {"{" + bone + R"(, "animations": { "a": { "events": [ { "name": "nothing" } ] } } })",
         "event not found"},
        {"{" + bone + R"(, "ik": [ { "name": "k", "bones": ["root"], "target": "x" } ] })",
         "bone not found: \"x\""},
        {R"({ "bones": 3 })", "not a list"},
        {R"({ "bones": [ { "name": "r", "x": 1e300 } ] })", "out of range"},
        {"{" + bone + "," + slot + R"(, "skins": { "default": { "s": { "x": { "type": "clipping" } } } } })",
         "Unknown attachment type: clipping"},
    };
    for (const auto& c : cases) {
        TSkeletonJson reader(m_loader);
        EXPECT_FALSE(reader.ReadSkeletonData(c.json.data(), c.json.size())) << c.error;
        EXPECT_NE(reader.GetError().find(c.error), std::string::npos)
            << c.json.substr(c.json.size() > 300 ? c.json.size() - 150 : 0) << " gave: " << reader.GetError();
    }
}

// "move" lasts 1 s (its last key). Rotation of root at time t is 90 + 90 t.
TEST_F(Spine, AnimationStateTime)
{
    auto data = Read(spinefixture::kTwoBones);
    ASSERT_TRUE(data);
    const TAnimation* move = data->FindAnimation("move");
    EXPECT_FLOAT_EQ(move->GetDuration(), 1.0f);
    TSkeleton skeleton(*data);
    TAnimationStateData stateData(*data);
    TAnimationState state(stateData);
    EXPECT_FALSE(state.GetCurrent(0));
    TTrackEntry* entry = state.SetAnimation(0, move, true);
    ASSERT_TRUE(entry);
    EXPECT_EQ(state.GetCurrent(0), entry);
    EXPECT_FALSE(state.SetAnimation(-1, move, true));

    const auto rootRotation = [&] {
        skeleton.SetToSetupPose();
        state.Apply(skeleton);
        return skeleton.GetRootBone()->rotation;
    };
    state.Update(0.5f);
    state.Update(-0.25f); // back to 0.25 s: 90 + 22.5
    EXPECT_FLOAT_EQ(entry->time, 0.25f);
    EXPECT_FLOAT_EQ(entry->lastTime, 0.5f);
    EXPECT_NEAR(rootRotation(), 112.5f, kTolerance);
    state.Update(1.0f); // 1.25 s loops to 0.25 s
    EXPECT_NEAR(rootRotation(), 112.5f, kTolerance);
    state.Update(-1.5f); // -0.25 s loops to 0.75 s: 90 + 67.5
    EXPECT_NEAR(rootRotation(), 157.5f, kTolerance);

    entry = state.SetAnimation(0, move, false);
    state.Update(1.25f); // held at its end: 90 + 90
    EXPECT_NEAR(rootRotation(), 180.0f, kTolerance);
    state.Update(-2.0f); // held at its start
    EXPECT_NEAR(rootRotation(), 90.0f, kTolerance);
}

// A second state applied after the first changes only what its timelines key.
TEST_F(Spine, SecondStateLayersOverTheFirst)
{
    auto data = Read(spinefixture::kSlots);
    ASSERT_TRUE(data);
    TSkeleton skeleton(*data);
    TAnimationStateData stateData(*data);
    TAnimationState lift(stateData), turn(stateData);
    lift.SetAnimation(0, data->FindAnimation("lift"), true);
    turn.SetAnimation(0, data->FindAnimation("turn"), true);
    lift.Update(0.5f);
    turn.Update(0.5f);
    lift.Apply(skeleton);
    turn.Apply(skeleton);
    // lift: y 0 -> 8 over 1 s gives 4; turn: 0 -> 40 degrees gives 20.
    TBone& root = *skeleton.GetRootBone();
    EXPECT_NEAR(root.y, 4.0f, kTolerance);
    EXPECT_NEAR(root.rotation, 20.0f, kTolerance);
    skeleton.UpdateWorldTransform();
    // "other" sits 5 along root: (5 cos 20, -(4 + 5 sin 20)) = (4.698463, -5.710101).
    const TBone& other = *skeleton.FindBone("other");
    EXPECT_NEAR(other.worldX, 4.698463f, kTolerance);
    EXPECT_NEAR(other.worldY, -5.710101f, kTolerance);
}

TEST_F(Spine, SlotTimelines)
{
    auto data = Read(spinefixture::kSlots);
    ASSERT_TRUE(data);
    TSkeleton skeleton(*data);
    TSlot& a = *skeleton.FindSlot("a");
    TSlot& b = *skeleton.FindSlot("b");
    TSlot& c = *skeleton.FindSlot("c");
    // Setup colour ff000080: alpha 128 / 255.
    EXPECT_EQ(c.color, (TColor{1, 0, 0, 128 / 255.0f}));

    data->FindAnimation("tint")->Apply(skeleton, 1); // halfway from white to clear
    EXPECT_NEAR(c.color.r, 0.5f, kTolerance);
    EXPECT_NEAR(c.color.g, 0.5f, kTolerance);
    EXPECT_NEAR(c.color.a, 0.5f, kTolerance);

    const TAnimation* order = data->FindAnimation("order");
    EXPECT_FLOAT_EQ(order->GetDuration(), 3.0f); // its event key
    order->Apply(skeleton, 0.25f);               // before the first key: setup order
    EXPECT_EQ(skeleton.GetDrawOrder(), (std::vector<TSlot*>{&a, &b, &c}));
    order->Apply(skeleton, 0.5f); // c moves two places forward
    EXPECT_EQ(skeleton.GetDrawOrder(), (std::vector<TSlot*>{&c, &a, &b}));
    skeleton.SetSlotsToSetupPose();
    EXPECT_EQ(skeleton.GetDrawOrder(), (std::vector<TSlot*>{&a, &b, &c}));

    const TAnimation* swap = data->FindAnimation("swap");
    swap->Apply(skeleton, 0.5f);
    ASSERT_TRUE(a.GetAttachment());
    EXPECT_EQ(a.GetAttachment()->GetName(), "two");
    swap->Apply(skeleton, 1.0f);
    EXPECT_FALSE(a.GetAttachment());

    // Deform: vertex 1 (4, 0) of "quad" moves by half of (2, 2); bone "other" is at (5, 0).
    data->FindAnimation("squash")->Apply(skeleton, 0.5f);
    skeleton.UpdateWorldTransform();
    const auto* quad = dynamic_cast<const TMeshAttachment*>(b.GetAttachment());
    ASSERT_TRUE(quad);
    float vertices[8];
    quad->ComputeWorldVertices(b, vertices);
    ExpectPoints(vertices, {{5, 0}, {10, -1}, {9, -4}, {5, -4}}, "deformed quad");
}

TEST_F(Spine, SkinsAndAttachments)
{
    auto data = Read(spinefixture::kSlots);
    ASSERT_TRUE(data);
    TSkeleton skeleton(*data);
    TSlot& a = *skeleton.FindSlot("a");
    const TAttachment* setupOne = a.GetAttachment();
    ASSERT_TRUE(setupOne);
    EXPECT_EQ(skeleton.GetSkin(), data->defaultSkin);

    EXPECT_FALSE(skeleton.SetSkinByName("blue"));
    EXPECT_EQ(skeleton.GetSkin(), data->defaultSkin);
    EXPECT_EQ(a.GetAttachment(), setupOne);
    EXPECT_FALSE(skeleton.SetAttachment("nothing", "one"));
    EXPECT_FALSE(skeleton.SetAttachment("a", "nothing"));
    EXPECT_EQ(a.GetAttachment(), setupOne);

    EXPECT_TRUE(skeleton.SetAttachment("a", "two"));
    EXPECT_EQ(a.GetAttachment()->GetName(), "two");
    EXPECT_TRUE(skeleton.SetAttachment("a", "one"));
    ASSERT_TRUE(skeleton.SetSkinByName("red")); // the shown "one" becomes red's "one"
    const auto* redOne = dynamic_cast<const TRegionAttachment*>(a.GetAttachment());
    ASSERT_TRUE(redOne);
    EXPECT_FLOAT_EQ(redOne->width, 6);
    // "two" is only in the default skin, which still answers.
    EXPECT_TRUE(skeleton.SetAttachment("a", "two"));
}

// Constraints, with y up: "upper" at the origin, "lower" 10 along it, target at (10, 10).
// Sides 10 and 10 reach 14.142 away: cos A = (100 + 200 - 100) / (2 x 10 x 14.142) -> A = 45
// degrees, the target lies at 45 degrees; bending positively puts the elbow at 45 - 45 = 0
// degrees, (10, 0), and "lower" turns to point up at the target.
TEST_F(Spine, Constraints)
{
    SetYDown(false);
    auto data = Read(spinefixture::kConstraints);
    ASSERT_TRUE(data);
    TSkeleton skeleton(*data);
    skeleton.UpdateWorldTransform();
    const TBone& lower = *skeleton.FindBone("lower");
    EXPECT_NEAR(lower.worldX, 10, kTolerance);
    EXPECT_NEAR(lower.worldY, 0, kTolerance);
    EXPECT_NEAR(lower.a, 0, kTolerance); // x axis (0, 1)
    EXPECT_NEAR(lower.c, 1, kTolerance);
    // "aim" points at the goal: 45 degrees.
    const TBone& aim = *skeleton.FindBone("aim");
    EXPECT_NEAR(aim.a, std::sqrt(0.5f), kTolerance);
    EXPECT_NEAR(aim.c, std::sqrt(0.5f), kTolerance);
    // "follower" takes the leader's place and turn.
    const TBone& follower = *skeleton.FindBone("follower");
    EXPECT_NEAR(follower.worldX, 4, kTolerance);
    EXPECT_NEAR(follower.worldY, 2, kTolerance);
    EXPECT_NEAR(follower.a, std::cos(30 * M_PI / 180), kTolerance);
    EXPECT_NEAR(follower.c, 0.5f, kTolerance);

    // Bending the other way puts the elbow at 90 degrees, (0, 10); "lower" points along x.
    data->FindAnimation("relax")->Apply(skeleton, 0);
    skeleton.UpdateWorldTransform();
    EXPECT_NEAR(lower.worldX, 0, kTolerance);
    EXPECT_NEAR(lower.worldY, 10, kTolerance);
    EXPECT_NEAR(lower.a, 1, kTolerance);
    EXPECT_NEAR(lower.c, 0, kTolerance);
}

} // namespace

TEST_F(Spine, ThousandsOfNamedPartsAreReadWithoutASearchPerName)
{
    // Every bone, slot and linked mesh names another part; searching the lists for each name
    // made this skeleton take tens of seconds. The watchdog only ends a run that slow.
    constexpr int kParts = 30000;
    std::string json = "{\"bones\":[{\"name\":\"root\"}";
    for (int i = 0; i < kParts; ++i)
        json += ",{\"name\":\"bone" + std::to_string(i) + "\",\"parent\":\"root\"}";
    json += "],\"slots\":[";
    for (int i = 0; i < kParts; ++i)
        json += std::string(i ? "," : "") + "{\"name\":\"slot" + std::to_string(i) + "\",\"bone\":\"bone" +
                std::to_string(i) + "\"}";
    json += "],\"skins\":{\"default\":{";
    for (int i = 0; i < kParts; ++i)
        json += std::string(i ? "," : "") + "\"slot" + std::to_string(i) +
                "\":{\"m\":{\"type\":\"mesh\",\"uvs\":[0,0,1,0,0,1],\"vertices\":[0,0,1,0,0,1],"
                "\"triangles\":[0,1,2]},\"l\":{\"type\":\"linkedmesh\",\"parent\":\"m\"}}";
    json += "}}}";
    TSkeletonJson reader(m_loader);
    auto read = std::async(std::launch::async, [&] { return reader.ReadSkeletonData(json.c_str()); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto data = read.get();
    ASSERT_TRUE(data) << reader.GetError();
    EXPECT_EQ(data->bones.size(), size_t(kParts) + 1);
    EXPECT_EQ(data->slots[kParts - 1].bone, kParts);
    const auto* linked =
        dynamic_cast<const TMeshAttachment*>(data->defaultSkin->GetAttachment(kParts - 1, "l"));
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->parentMesh, data->defaultSkin->GetAttachment(kParts - 1, "m"));
}

TEST_F(Spine, AttachmentsFindTheirRegionsInABigAtlasWithoutASearchEach)
{
    // Tens of thousands of regions, each the picture of one attachment: a search of the
    // region list per attachment took tens of seconds. The watchdog only ends a run that slow.
    constexpr int kRegions = 40000;
    std::string text = "page.png\nsize: 64,64\n";
    for (int i = 0; i < kRegions; ++i)
        text += "r" + std::to_string(i) + "\n  xy: " + std::to_string(i % 64) + ", 0\n  size: 1, 1\n";
    // A name given twice keeps its first region.
    text += "r7\n  xy: 5, 5\n  size: 1, 1\n";
    std::string json = "{\"bones\":[{\"name\":\"root\"}],\"slots\":[{\"name\":\"s\",\"bone\":\"root\"}],"
                       "\"skins\":{\"default\":{\"s\":{";
    for (int i = 0; i < kRegions; ++i)
        json += std::string(i ? "," : "") + "\"r" + std::to_string(i) + "\":{}";
    json += "}}}}";
    std::string error;
    const auto atlas = TAtlas::Read(text.data(), text.size(), "", {}, error);
    ASSERT_TRUE(atlas) << error;
    TSkeletonJson reader(*atlas);
    auto read = std::async(std::launch::async, [&] { return reader.ReadSkeletonData(json.c_str()); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto data = read.get();
    ASSERT_TRUE(data) << reader.GetError();
    EXPECT_EQ(data->defaultSkin->GetAttachment(0, "r39999")->GetAtlasRegion(), &atlas->GetRegions()[39999]);
    EXPECT_EQ(atlas->FindRegion("r7"), &atlas->GetRegions()[7]);
    EXPECT_EQ(atlas->FindRegion("r40000"), nullptr);
}

TEST_F(Spine, KeysThatWouldHoldTensOfMillionsOfNumbersAreRefused)
{
    // Each draw-order key holds one number per slot and each deform key one per vertex number,
    // however short the key is in the file: a few hundred kilobytes of keys asked for
    // gigabytes. Both skeletons here would hold some 17 million numbers.
    const auto keys = [](int count, const std::string& key) {
        std::string list;
        for (int i = 0; i < count; ++i)
            list += (i ? "," : "") + key;
        return "[" + list + "]";
    };
    std::string slots;
    for (int i = 0; i < 4096; ++i)
        slots += std::string(i ? "," : "") + "{\"name\":\"s" + std::to_string(i) + "\",\"bone\":\"root\"}";
    const std::string drawOrder = "{\"bones\":[{\"name\":\"root\"}],\"slots\":[" + slots +
                                  "],\"animations\":{\"a\":{\"drawOrder\":" + keys(4200, "{\"offsets\":[]}") + "}}}";
    std::string uvs;
    for (int i = 0; i < 65536 * 2; ++i)
        uvs += i ? ",0" : "0";
    const std::string deform = "{\"bones\":[{\"name\":\"root\"}],\"slots\":[{\"name\":\"s\",\"bone\":\"root\"}],"
                               "\"skins\":{\"default\":{\"s\":{\"m\":{\"type\":\"mesh\",\"uvs\":[" + uvs +
                               "],\"vertices\":[" + uvs + "],\"triangles\":[0,1,2]}}}},"
                               "\"animations\":{\"a\":{\"deform\":{\"default\":{\"s\":{\"m\":" + keys(130, "{}") +
                               "}}}}}}";
    for (const std::string* json : {&drawOrder, &deform}) {
        TSkeletonJson reader(m_loader);
        EXPECT_FALSE(reader.ReadSkeletonData(json->c_str())) << json->size();
        EXPECT_NE(reader.GetError().find("more than 16777216 numbers"), std::string::npos) << reader.GetError();
    }
    // Under the limit both kinds of keys still read.
    TSkeletonJson reader(m_loader);
    const std::string fewKeys = "{\"bones\":[{\"name\":\"root\"}],\"slots\":[" + slots +
                                "],\"animations\":{\"a\":{\"drawOrder\":" + keys(100, "{\"offsets\":[]}") + "}}}";
    EXPECT_TRUE(reader.ReadSkeletonData(fewKeys.c_str())) << reader.GetError();
}
