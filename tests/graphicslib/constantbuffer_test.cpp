/*
 * Checks how shader constants set by name end up in memory blocks, one for the pixel stage and one
 * for the vertex stage. A test shader parses a small handmade binary into a name table and a
 * zeroed block per stage, and the setters then write through those tables. Each stage carries a
 * dirty flag that should go up only when a write changes its block. The flags are already set at
 * construction, so the fixture clears them after loading; otherwise no test could tell a write
 * from the starting state.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "graphicslib/shaderBinary.h"
#include "graphicslib/shaderConstantBuffer.h"
#include "support/logcapture.h"

namespace {

// Builds one stage's entry. The metadata is preceded by its length in characters, computed here so
// that edits to it cannot break the format: stage "ps" with "#size;8;" gives
// "hlsl4;ps;8;#size;8;0;".
std::string Entry(const std::string& stage, const std::string& meta)
{
    return "hlsl4;" + stage + ";" + std::to_string(meta.size()) + ";" + meta + "0;";
}

/// Fills the tables and blocks from the "hlsl4" entries as a Direct3D shader's load does.
class TTestConstantShader : public TShaderConstantBuffer
{
  public:
    bool Load(const std::string&) override { return false; }
    // Reads both stages before filling either, so a missing or malformed entry leaves the tables
    // and blocks as they were.
    bool LoadBinary(const std::string& content, const std::string& name) override
    {
        TShaderBinaryEntry pixel, vertex;
        if (!ReadShaderBinary(content, name, "hlsl4", "ps", pixel) ||
            !ReadShaderBinary(content, name, "hlsl4", "vs", vertex))
            return false;
        Fill(m_pixel, pixel);
        Fill(m_vertex, vertex);
        return true;
    }
    void Use() override {}
    bool IsValid() override { return true; }

    // The index counts floats, not bytes, and is not checked against the block's size, so the
    // shader must be loaded and the index within its block.
    float VertexFloat(int index) const { return Float(m_vertex, index); }
    float PixelFloat(int index) const { return Float(m_pixel, index); }
    int PixelInt(int index) const
    {
        // Copies the bytes instead of casting the pointer, which reads the integer's exact bits
        // without breaking the aliasing rules.
        int value;
        std::memcpy(&value, m_pixel.data.data() + index * 4, 4);
        return value;
    }
    size_t VertexFloats() const { return m_vertex.data.size() / 4; }
    bool PixelDirty() const { return m_pixel.dirty; }
    bool VertexDirty() const { return m_vertex.dirty; }
    void ClearFlags() { m_pixel.dirty = m_vertex.dirty = false; }
    size_t SlotCount() const { return m_slots.Count(); }

  private:
    static void Fill(TStage& stage, const TShaderBinaryEntry& entry)
    {
        // Metadata offsets count floats, while the tables hold bytes: the pixel stage's
        // "renderpass" at 4 is stored as 16.
        for (const auto& constant : entry.constants)
            stage.table.Set(constant.name, constant.offset * 4);
        // Rounds the size up to whole 16-byte registers, with at least one: 5 floats are 20 bytes
        // and become 32, and a stage without constants still gets 16.
        const int bytes = std::max(16, (entry.sizeFloats * 4 + 15) / 16 * 16);
        stage.data.assign(static_cast<size_t>(bytes), 0);
    }
    static float Float(const TStage& stage, int index)
    {
        float value;
        std::memcpy(&value, stage.data.data() + index * 4, 4);
        return value;
    }
};

class ConstantBufferTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The names are spread on purpose: "color" and "count" are in the pixel stage only,
        // "mvp_mat" and the bones in the vertex stage only, and "renderpass" in both at different
        // offsets. The vertex size of 992 floats is the 32 before the bones plus 60 matrices of
        // 16.
        const std::string content =
            "QJBIN\n" + Entry("ps", "#color;0;_t_texel;0;renderpass;4;count;5;#size;8;") +
            Entry("vs", "position;2;4;POSITION;#mvp_mat;0;renderpass;16;boneMatrices[0];32;#size;992;");
        ASSERT_TRUE(m_shader.LoadBinary(content, "test.bin"));
        m_shader.ClearFlags();
    }
    TTestConstantShader m_shader;
};

} // namespace

TEST_F(ConstantBufferTest, UnchangedValuesLeaveTheDirtyFlagAlone)
{
    m_shader.SetVec4("color", 1, 1, 1, 1);
    EXPECT_TRUE(m_shader.PixelDirty());
    EXPECT_FALSE(m_shader.VertexDirty());
    m_shader.ClearFlags();
    // Writes the same four values again; the block already holds them, so the stage must stay
    // unmarked.
    m_shader.SetVec4("color", 1, 1, 1, 1);
    EXPECT_FALSE(m_shader.PixelDirty());
    EXPECT_EQ(m_shader.PixelFloat(3), 1.0f);
}

TEST_F(ConstantBufferTest, ANaNAlwaysCountsAsAChange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    m_shader.SetFloat("color", nan);
    m_shader.ClearFlags();
    // NaN compares unequal even to itself, so a repeated write of it still counts as a change.
    m_shader.SetFloat("color", nan);
    EXPECT_TRUE(m_shader.PixelDirty());
}

TEST_F(ConstantBufferTest, MatricesAreStoredRowByRow)
{
    // The identity with the translation (5, 6, 7) at elements 12, 13, 14.
    TMatrix4 m;
    m.SetTranslation(5, 6, 7);
    m_shader.SetMatrix4("mvp_mat", m);
    EXPECT_TRUE(m_shader.VertexDirty());
    // The matrix is transposed on its way into the block: element 12 lands at float 3, 13 at 7 and
    // 14 at 11.
    EXPECT_EQ(m_shader.VertexFloat(3), 5.0f);
    EXPECT_EQ(m_shader.VertexFloat(7), 6.0f);
    EXPECT_EQ(m_shader.VertexFloat(11), 7.0f);
    EXPECT_EQ(m_shader.VertexFloat(12), 0.0f);
    EXPECT_EQ(m_shader.VertexFloat(15), 1.0f);

    TMatrix3 m3;
    for (int i = 0; i < 9; ++i)
        m3.m[i] = static_cast<float>(i + 1);
    // A 3 x 3 matrix is transposed too, and packed tightly without padding to four floats a row:
    // element 1 (value 2) lands at float 3. The 16-float "mvp_mat" merely provides room for its
    // nine.
    m_shader.SetMatrix3("mvp_mat", m3);
    EXPECT_EQ(m_shader.VertexFloat(1), 4.0f);
    EXPECT_EQ(m_shader.VertexFloat(3), 2.0f);
    EXPECT_EQ(m_shader.VertexFloat(8), 9.0f);
}

TEST_F(ConstantBufferTest, MatrixArraysFillTheVertexBlockFromTheirFirstElement)
{
    std::vector<float> bones(60 * 16);
    // Starting at 1 keeps every input nonzero, so any float the write missed still shows the
    // block's initial zero.
    for (size_t i = 0; i < bones.size(); ++i)
        bones[i] = static_cast<float>(i + 1);
    // The array is addressed without the "[0]" that its name has in the metadata.
    m_shader.SetMatrix4Array("boneMatrices", 60, bones.data());
    ASSERT_EQ(m_shader.VertexFloats(), 992u);
    EXPECT_EQ(m_shader.VertexFloat(31), 0.0f);
    for (int i = 32; i < 992; ++i)
        EXPECT_NE(m_shader.VertexFloat(i), 0.0f) << i;
    // Each matrix transposed: its element 1 (row 0, column 1) is the input's element 4.
    EXPECT_EQ(m_shader.VertexFloat(32 + 1), bones[4]);
    EXPECT_EQ(m_shader.VertexFloat(32 + 16 + 4), bones[16 + 1]);
    EXPECT_FALSE(m_shader.PixelDirty());
}

TEST_F(ConstantBufferTest, ANameInBothTablesIsWrittenToBothAndIntsKeepTheirBits)
{
    m_shader.SetInt("renderpass", 3);
    EXPECT_TRUE(m_shader.VertexDirty());
    EXPECT_TRUE(m_shader.PixelDirty());
    m_shader.ClearFlags();
    m_shader.SetInt("count", 7);
    // Float 5 read back as an integer gives 7, so the value was not converted to a float. The
    // neighbour at 4 still holds the 3 written before.
    EXPECT_EQ(m_shader.PixelInt(5), 7);
    EXPECT_EQ(m_shader.PixelInt(4), 3);
    m_shader.ClearFlags();
    // A name in neither table is ignored without marking a stage.
    m_shader.SetFloat("missing", 2.0f);
    m_shader.SetVec4("count", 1.0f, 2.0f, 3.0f, 4.0f); // would reach past the 8-float block: ignored
    EXPECT_FALSE(m_shader.PixelDirty() || m_shader.VertexDirty());
}

TEST_F(ConstantBufferTest, LocationsSlotsAndRuntimeCompilation)
{
    // The location is the pixel table's byte offset, 4 x 4 = 16; the vertex stage has the same
    // name at byte 64.
    EXPECT_EQ(m_shader.GetUniformLocation("renderpass"), 16);
    EXPECT_EQ(m_shader.GetUniformLocation("mvp_mat"), -1); // vertex table only
    EXPECT_EQ(m_shader.GetAttributeLocation("anything"), 0);

    // The sampler is listed as "_t_texel" in the metadata but set without the prefix. A null
    // texture still takes a slot, and setting the name again reuses it.
    m_shader.SetTexture("texel", nullptr);
    EXPECT_EQ(m_shader.SlotCount(), 1u);
    m_shader.SetTexture("texel", nullptr);
    EXPECT_EQ(m_shader.SlotCount(), 1u);
    m_shader.SetTexture("lightmap", nullptr); // not a sampler of the pixel stage
    EXPECT_EQ(m_shader.SlotCount(), 1u);

    TLogCapture log;
    EXPECT_FALSE(m_shader.CompileSource("void main(){}", "void main(){}", nullptr, nullptr));
    EXPECT_TRUE(log.Contains("SubSystem doesn't support runtime shaders"));
}

TEST(ConstantBufferUnloaded, WritesSkipStagesWithoutBlocks)
{
    // Nothing is loaded, so both blocks are empty and a write would have no memory to go to. The
    // dirty flag says nothing about the writes here, since it was up from the start.
    TTestConstantShader shader;
    shader.SetVec4("color", 1, 2, 3, 4);
    shader.SetInt("color", 1);
    EXPECT_TRUE(shader.PixelDirty()); // still set from construction
    EXPECT_EQ(shader.GetUniformLocation("color"), -1);
}
