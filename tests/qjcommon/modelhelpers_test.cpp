// The model code's path and text helpers: texture paths beside the model file, quoted path
// lists and the UTF-16 one-at-a-time hash.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <assimp/scene.h>

#include "baselib/wxstring.h"
#include "qjcommon/models/model.h"
#include "qjcommon/models/modelHelpers.h"
#include "support/tempdir.h"

TEST(ModelHelpers, TexturePathsLieInTheModelsFolder)
{
    struct TCase {
        const char16_t* model;
        const char* texture;
        const char16_t* path;
    };
    const TCase cases[] = {
        {u"chars/hero/hero.x", "skin.png", u"chars\\hero\\skin.png"},
        {u"chars\\\\hero\\hero.x", "maps/skin.png", u"chars\\hero\\maps/skin.png"},
        {u"hero.x", "skin.png", u"skin.png"},
        {u"", "skin.png", u"skin.png"},
        // A name above U+FFFF becomes a surrogate pair.
        {u"a/b.x", "\xF0\x9F\x98\x80.png", u"a\\\U0001F600.png"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ComposeTexturePath(c.model, c.texture), wxString(c.path)) << wxString(c.model).ToUTF8();
    EXPECT_EQ(ComposeTexturePath(u"a/b.x", "\xF0\x9F\x98\x80.png").size(), 2u + 2u + 4u);
}

TEST(ModelHelpers, QuotedPathListsDoubleTheirBackslashes)
{
    EXPECT_EQ(JoinQuotedPaths({TUTF8String("a\\b"), TUTF8String("c")}), wxString(u"'a\\\\b','c'"));
    EXPECT_EQ(JoinQuotedPaths({}), wxString(u""));
    EXPECT_EQ(JoinQuotedPaths({TUTF8String("x")}), wxString(u"'x'"));
}

TEST(ModelHelpers, TextHashIsTheOneAtATimeHashOfTheUnits)
{
    EXPECT_EQ(HashTextW(u""), 0u);
    EXPECT_EQ(HashTextW(nullptr), 0u);
    // "a": h = 97; h += h << 10; h ^= h >> 6; then the final mix, by hand.
    uint32_t h = 97;
    h += h << 10;
    h ^= h >> 6;
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    EXPECT_EQ(HashTextW(u"a"), h);
    // Units above 0x7FFF add as unsigned values, not as negative ones.
    EXPECT_NE(HashTextW(u"\uFFFF"), HashTextW(u"\u7FFF"));
}

namespace {

/// One glTF triangle per material: the first names a diffuse and a normal map (in a subfolder),
/// the second only a diffuse map, the third no texture at all.
constexpr const char* kTexturedMaterialsGltf = R"({
 "asset": {"version": "2.0"},
 "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
 "meshes": [{"primitives": [
   {"attributes": {"POSITION": 0}, "material": 0},
   {"attributes": {"POSITION": 0}, "material": 1},
   {"attributes": {"POSITION": 0}, "material": 2}]}],
 "materials": [
   {"name": "skin", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}, "normalTexture": {"index": 1}},
   {"name": "cloth", "pbrMetallicRoughness": {"baseColorTexture": {"index": 2}}},
   {"name": "plain", "pbrMetallicRoughness": {"baseColorFactor": [0.2, 0.4, 0.6, 1.0]}}],
 "textures": [{"source": 0}, {"source": 1}, {"source": 2}],
 "images": [{"uri": "maps/skin.png"}, {"uri": "maps/skin_n.png"}, {"uri": "cloth.png"}],
 "buffers": [{"byteLength": 36,
   "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],
 "bufferViews": [{"buffer": 0, "byteLength": 36}],
 "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
   "min": [0, 0, 0], "max": [1, 1, 0]}]
})";

} // namespace

TEST(ModelHelpers, MaterialTexturePathsComeFromTheModelFileBesideIt)
{
    TTempDir dir;
    std::filesystem::create_directories(dir.Path() / "chars");
    const std::string modelPath = dir / "chars/hero.gltf";
    std::ofstream(modelPath) << kTexturedMaterialsGltf;
    TModel model;
    model.ReadMaterialTexturePaths();
    EXPECT_TRUE(model.GetTexturePaths().empty()) << "nothing imported yet";
    ASSERT_TRUE(model.Import(FromUTF8(modelPath), TZorObjRef()));
    model.SetTexturePaths({TUTF8String("from the project")});
    model.ReadMaterialTexturePaths();

    // The folder of the model file in the engine's backslash form.
    std::string folder = (dir.Path() / "chars").string() + "/";
    std::replace(folder.begin(), folder.end(), '/', '\\');
    const auto paths = [](const std::vector<TUTF8String>& list) {
        std::vector<std::string> texts;
        for (const TUTF8String& path : list)
            texts.emplace_back(path.c_str());
        return texts;
    };
    ASSERT_EQ(model.GetScene()->mNumMaterials, 3u);
    EXPECT_EQ(paths(model.GetTexturePaths()),
              (std::vector<std::string>{folder + "maps\\skin.png", folder + "cloth.png", ""}));
    EXPECT_EQ(paths(model.GetSecondTexturePaths()), (std::vector<std::string>{folder + "maps\\skin_n.png", "", ""}));
}
