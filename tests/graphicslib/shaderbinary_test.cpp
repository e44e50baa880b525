/*
 * Checks how shader binaries are parsed, found by name and unwrapped from their text form.
 * Contents are built as strings, the magic "QJBIN" with a line feed and then entries from Entry,
 * and ReadExact passes them to ReadShaderBinary in an exactly sized buffer. The built-in table is
 * walked row by row against a fixed order, and its rows must inflate and hold both a glsl vertex
 * and a glsl pixel entry. The wrapped form is made by running pigz and base64, so those tests need
 * both programs on the machine.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "baselib/process.h"
#include "graphicslib/shaderBinary.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

/// One entry of a shader binary, as the container writes it.
std::string Entry(const std::string& profile, const std::string& stage, const std::string& meta,
                  const std::string& code)
{
    // Both lengths are byte counts of the blocks they precede, and nothing separates the metadata
    // from the code length: Entry("glsl", "ps", "", "code") gives "glsl;ps;0;4;code". A reader has
    // to take exactly the stated bytes to find the next field.
    return profile + ";" + stage + ";" + std::to_string(meta.size()) + ";" + meta + std::to_string(code.size()) +
           ";" + code;
}

/// Reads from a heap copy of exactly the content's bytes, so a read past the end is caught.
bool ReadExact(const std::string& content, const std::string& profile, const std::string& stage,
               TShaderBinaryEntry& entry)
{
    // A std::string keeps a null after its content, which would hide a read one byte too far; the
    // vector has no such byte. It dies on return while the callers go on using the entry, so the
    // entry's strings must be copies.
    std::vector<char> bytes(content.begin(), content.end());
    return ReadShaderBinary(std::string_view(bytes.data(), bytes.size()), "test.bin", profile, stage, entry);
}

// The table's rows in their fixed order; rows not written are absent.
constexpr std::array<const char*, 51> kTableOrder = {
    "yuv.bin", "particleHaduken.bin", "revAA.bin", "hq2x.bin", "bicubic.bin", "3d_blur.bin", "3d_ao.bin",
    "3d_diffuse.bin", "3d_edge.bin", "3d_blobshadow.bin", "3d_shadowproj.bin", "3d_geomonly.bin", "3d_toon.bin",
    "3d_dilation.bin", "3d_blurhori.bin", "3d_blurvert.bin", "3d_normal.bin", "colorinterpolate.bin", "text.bin",
    "color2.bin", "color.bin", "stipple.bin", "particles.bin", "commitShift.bin", "textured_grayscale.bin",
    "textured.bin", "depth.bin", "lightmap.bin", "sht_glow.bin", "sht_glowradial.bin", "sht_color.bin",
    "sht_blur.bin", "sht_transition.bin", "sht_ripple1.bin", "sht_ripple2.bin", "sht_ripple3.bin",
    "sht_ripple4.bin", "sht_tv1.bin", "sht_tv2.bin", "sht_tv3.bin", "sht_tv4.bin", "sht_highlight.bin",
    "sht_chroma.bin", "sht_light.bin", "sht_warp1.bin", "sht_warp2.bin", "sht_pearls.bin", "sht_lut.bin",
    "sht_ascii.bin", "sht_fourbit.bin", "sht_edgeglow.bin"};

} // namespace

struct TReaderFailureCase {
    const char* what;
    std::string content;
    const char* message;
};

TEST(ShaderBinaryTest, FailuresLogTheirOwnMessageAndLeaveTheEntryCleared)
{
    // The magic without any entry counts as a shader that does not exist, not as one lacking the
    // profile. The wrong magic differs only in its sixth byte, a carriage return instead of the
    // line feed.
    const TReaderFailureCase cases[] = {
        {"only other profiles", "QJBIN\n" + Entry("hlsl4", "ps", "#color;0;#size;4;", "abcd"),
         "Shader Binary doesnt contain glsl test.bin"},
        {"magic alone", "QJBIN\n", "Shader Binary doesnt exist test.bin"},
        {"shorter than the magic", "QJB", "Shader Binary doesnt exist test.bin"},
        {"empty (missing file)", "", "Shader Binary doesnt exist test.bin"},
        {"wrong magic", "QJBIN\r" + Entry("glsl", "ps", "", "x"), "Shader Binary incompatible test.bin"},
    };
    for (const auto& c : cases) {
        TLogCapture log;
        TShaderBinaryEntry entry;
        // The entry starts with leftovers, so the checks below prove that a failing read clears
        // it, even when it gives up before reaching an entry.
        entry.code = "stale";
        entry.sizeFloats = 9;
        entry.constants.push_back({"stale", 1});
        EXPECT_FALSE(ReadExact(c.content, "glsl", "ps", entry)) << c.what;
        ASSERT_EQ(log.Texts().size(), 1u) << c.what;
        EXPECT_EQ(log.Texts()[0], c.message) << c.what;
        EXPECT_TRUE(entry.code.empty() && entry.constants.empty() && entry.attributes.empty()) << c.what;
        EXPECT_EQ(entry.sizeFloats, 0) << c.what;
    }
}

TEST(ShaderBinaryTest, MetadataGivesConstantsAttributesAndSize)
{
    // Metadata is attributes, "#", constants, "#size;" and the size in floats. An attribute takes
    // four fields (name, components, bytes per component, semantic) and a constant two (name,
    // offset). The vertex entry has "##" because its constant part is empty.
    const std::string content = "QJBIN\n" + Entry("hlsl4", "ps", "#color;0;#size;4;", "PS4") +
                                Entry("hlsl4", "vs", "inPosition;4;4;POSITION;inTexCoord;2;4;TEXCOORD;##size;0;", "VS4") +
                                Entry("glsl", "ps", "", "void main(){}");
    TShaderBinaryEntry pixel, vertex, glsl;
    ASSERT_TRUE(ReadExact(content, "hlsl4", "ps", pixel));
    EXPECT_TRUE(pixel.attributes.empty());
    ASSERT_EQ(pixel.constants.size(), 1u);
    EXPECT_EQ(pixel.constants[0].name, "color");
    EXPECT_EQ(pixel.constants[0].offset, 0);
    EXPECT_EQ(pixel.sizeFloats, 4);
    EXPECT_EQ(pixel.code, "PS4");

    // This entry is second, so the reader must step over the pixel entry by its lengths; the
    // profile is the same and only the stage tells them apart.
    ASSERT_TRUE(ReadExact(content, "hlsl4", "vs", vertex));
    ASSERT_EQ(vertex.attributes.size(), 2u);
    EXPECT_EQ(vertex.attributes[0].name, "inPosition");
    EXPECT_EQ(vertex.attributes[0].components, 4);
    EXPECT_EQ(vertex.attributes[0].componentBytes, 4);
    EXPECT_EQ(vertex.attributes[0].semantic, "POSITION");
    EXPECT_EQ(vertex.attributes[1].name, "inTexCoord");
    EXPECT_EQ(vertex.attributes[1].components, 2);
    EXPECT_EQ(vertex.attributes[1].semantic, "TEXCOORD");
    EXPECT_TRUE(vertex.constants.empty());
    EXPECT_EQ(vertex.sizeFloats, 0);
    EXPECT_EQ(vertex.code, "VS4");

    // metaLength 0, as in every built-in "glsl" pixel entry.
    ASSERT_TRUE(ReadExact(content, "glsl", "ps", glsl));
    // With metadata length 0 the code length follows at once: the entry reads "glsl;ps;0;13;void
    // main(){}".
    EXPECT_TRUE(glsl.attributes.empty() && glsl.constants.empty());
    EXPECT_EQ(glsl.sizeFloats, 0);
    EXPECT_EQ(glsl.code, "void main(){}");
}

TEST(ShaderBinaryTest, TheFirstMatchingEntryWinsAndProfilesCompareExactly)
{
    // "glsl" is a prefix of "glsl4" and "p" is a prefix of "ps", so a comparison by prefix in
    // either direction would stop at one of the first two entries.
    const std::string content = "QJBIN\n" + Entry("glsl4", "ps", "", "wrong profile") + Entry("glsl", "p", "", "short") +
                                Entry("glsl", "ps", "", "first") + Entry("glsl", "ps", "", "second");
    TShaderBinaryEntry entry;
    ASSERT_TRUE(ReadExact(content, "glsl", "ps", entry));
    EXPECT_EQ(entry.code, "first");
}

TEST(ShaderBinaryTest, MalformedLengthsNeverReadOutsideTheContent)
{
    const std::string good = Entry("glsl", "ps", "", "code");
    const std::string cases[] = {
        "QJBIN\nhlsl4;vs;-5;" + good,              // negative skip
        "QJBIN\nhlsl4;vs;99999;" + good,           // skip past the end
        "QJBIN\nhlsl4;vs;0;-3;" + good,            // negative code skip
        "QJBIN\nhlsl4;vs;0;2147483647999;" + good, // huge code length
        "QJBIN\nglsl;ps;40;#a;1;#si",              // metadata cut short
        "QJBIN\nglsl;ps;3;a;4",                    // attribute cut short, no code length
        "QJBIN\nglsl;ps;0;100;abc",                // code cut short
        "QJBIN\nglsl;ps;-4;-4;code",               // negative blocks read nothing
        "QJBIN\nglsl;ps;5;#x;;;",                  // unterminated constant part
        "QJBIN\nglsl",                             // field without terminator
    };
    for (const auto& content : cases) {
        TLogCapture log;
        TShaderBinaryEntry entry;
        // The result is left unchecked because the cases differ: the cut code block succeeds,
        // while the skip past the end fails, as shown after the loop. What counts here is that no
        // read leaves the exactly sized buffer.
        ReadExact(content, "glsl", "ps", entry);
        EXPECT_LE(entry.code.size(), content.size()) << content;
    }
    // A cut code block keeps what is there.
    TShaderBinaryEntry entry;
    ASSERT_TRUE(ReadExact("QJBIN\nglsl;ps;0;100;abc", "glsl", "ps", entry));
    EXPECT_EQ(entry.code, "abc");
    // A skip past the end ends the scan: the good entry after it is not reached.
    TLogCapture log;
    EXPECT_FALSE(ReadExact("QJBIN\nhlsl4;vs;99999;" + good, "glsl", "ps", entry));
    EXPECT_TRUE(log.Contains("Shader Binary doesnt contain glsl test.bin"));
}

TEST(ShaderBinaryTest, BuiltinRowsKeepTheTableOrderAndInflateToGlslBinaries)
{
    ASSERT_GT(s_builtinShaderCount, 0);
    // The position only moves forward. If color.bin (place 20) came before color2.bin (place 19),
    // the search for color2.bin would start at 21, run to 51 and fail the assertion. Stepping past
    // each match makes a duplicate row fail in the same way.
    size_t next = 0;
    for (int i = 0; i < s_builtinShaderCount; ++i) {
        const std::string name = s_builtinShaders[i].name;
        while (next < kTableOrder.size() && name != kTableOrder[next])
            ++next;
        ASSERT_LT(next, kTableOrder.size()) << name << " is not in the table order";
        ++next;

        std::string content;
        ASSERT_TRUE(FindBuiltinShader(content, name)) << name;
        EXPECT_EQ(content.size(), s_builtinShaders[i].uncompressedSize);
        TShaderBinaryEntry vertex, pixel;
        EXPECT_TRUE(ReadShaderBinary(content, name, "glsl", "vs", vertex)) << name;
        EXPECT_TRUE(ReadShaderBinary(content, name, "glsl", "ps", pixel)) << name;
        EXPECT_FALSE(vertex.attributes.empty()) << name;
        EXPECT_TRUE(pixel.attributes.empty() && pixel.constants.empty()) << name;
    }
}

TEST(ShaderBinaryTest, TexturedDeclaresTheRenderersAttributes)
{
    std::string content;
    ASSERT_TRUE(FindBuiltinShader(content, "textured.bin"));
    TShaderBinaryEntry vertex;
    ASSERT_TRUE(ReadShaderBinary(content, "textured.bin", "glsl", "vs", vertex));
    ASSERT_EQ(vertex.attributes.size(), 2u);
    // The order matters as well as the names: the skeleton drawing test expects position as stream
    // 0 and uv as stream 1.
    EXPECT_EQ(vertex.attributes[0].name, "position");
    EXPECT_EQ(vertex.attributes[1].name, "uv");
    EXPECT_EQ(vertex.attributes[1].semantic, "TEXCOORD");
}

TEST(ShaderBinaryTest, NamesAreCaseSensitiveAndFallBackToFiles)
{
    std::string content;
    // The capital T misses the built-in row, which is what lets the same name reach a file further
    // down.
    EXPECT_FALSE(FindBuiltinShader(content, "Textured.bin"));
    EXPECT_FALSE(FindBuiltinShader(content, "missing.bin"));

    TTempDir dir;
    // The working directory belongs to the whole process and the loader is given bare file names.
    // It is set back before the checks and before the temporary folder goes away.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const std::string fromFile = "QJBIN\n" + Entry("glsl", "ps", "", "from the file");
    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before the loader opens the file.
    std::ofstream(dir / "Textured.bin", std::ios::binary) << fromFile;
    const std::string loaded = LoadShaderContent("Textured.bin");
    const std::string missing = LoadShaderContent("nowhere.bin");
    std::filesystem::current_path(previous);
    EXPECT_EQ(loaded, fromFile);
    EXPECT_TRUE(missing.empty());

    TLogCapture log;
    TShaderBinaryEntry entry;
    EXPECT_FALSE(ReadShaderBinary(missing, "nowhere.bin", "glsl", "ps", entry));
    EXPECT_TRUE(log.Contains("Shader Binary doesnt exist nowhere.bin"));
}

namespace {

/// A "QJCBIN" text made by the command-line tools: the 4-byte little-endian size, the
/// pigz zlib stream and base64 on one line.
std::string WrapWithTools(const TTempDir& dir, const std::string& binary)
{
    std::ofstream(dir / "binary", std::ios::binary) << binary;
    std::string packed;
    EXPECT_EQ(RunProgramCaptureOutput({u"pigz", u"-z", u"-c", FromUTF8(dir / "binary")}, packed), 0);
    const uint32_t size = static_cast<uint32_t>(binary.size());
    // The low byte comes first: a size of 300 (0x12C) becomes 2C 01 00 00.
    std::string sized = {char(size & 0xFF), char((size >> 8) & 0xFF), char((size >> 16) & 0xFF), char(size >> 24)};
    std::ofstream(dir / "sized", std::ios::binary) << sized + packed;
    std::string text;
    // "-w 0" turns off line wrapping; with it on, decoding would stop at the first line break and
    // lose the rest of the stream.
    EXPECT_EQ(RunProgramCaptureOutput({u"base64", u"-w", u"0", FromUTF8(dir / "sized")}, text), 0);
    return "QJCBIN" + text;
}

} // namespace

TEST(ShaderBinaryTest, WrappedTextUnwrapsByteExact)
{
    TTempDir dir;
    std::string binary;
    ASSERT_TRUE(FindBuiltinShader(binary, "textured.bin"));
    const std::string text = WrapWithTools(dir, binary);
    TLogCapture log;
    EXPECT_EQ(UnwrapShaderText(text), binary);
    // Decoding stops at a line break: what follows it is ignored.
    EXPECT_EQ(UnwrapShaderText(text + "\nQUJDRA=="), binary);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(ShaderBinaryTest, BadWrappedTextGivesAnEmptyString)
{
    TTempDir dir;
    const std::string binary = "QJBIN\n" + Entry("glsl", "ps", "", std::string(300, 'x'));
    const std::string text = WrapWithTools(dir, binary);
    std::string corrupt = text;
    // After the six characters of the magic, places 20 and 21 fall on decoded bytes 10 and 11,
    // behind the size and the two-byte zlib header. The replacements are valid base64 letters, so
    // the damage has to be noticed while inflating.
    corrupt[20] = corrupt[20] == 'A' ? 'B' : 'A';
    corrupt[21] = corrupt[21] == 'A' ? 'B' : 'A';
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"corrupt stream", corrupt},
        {"fewer than 4 decoded bytes", "QJCBINAAA="},
        {"declared size beyond the cap", "QJCBIN/////w=="},
        {"stream cut short", text.substr(0, text.size() / 2)},
    };
    for (const auto& c : cases) {
        TLogCapture log;
        EXPECT_EQ(UnwrapShaderText(c.text), "") << c.what;
        EXPECT_TRUE(log.Contains("decompressing shader failed")) << c.what;
    }
    TLogCapture log;
    // Text without the magic also gives an empty string, but here only the result is checked, not
    // the log.
    EXPECT_EQ(UnwrapShaderText("no magic here"), "");
}
