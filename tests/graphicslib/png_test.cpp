// The PNG codec: every colour type and depth against ImageMagick's reading,
// interlaced twins, colour-key mode, scrambled headers, memory input, broken
// files, and writing palette and truecolour files with their text chunks.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/file.h"
#include "baselib/membuffer.h"
#include "graphicslib/picture.h"
#include "graphicslib/pictureFormat.h"
#include "graphicslib/picturePNG.h"
#include "picturefiles.h"
#include "pngfiles.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

// Decodes a file through the codec into a picture of the given mode; the picture's pixels
// as R, G, B, A bytes, or empty on failure.
Bytes Decode(TFile& file, int mode, uint32_t key = 0, bool premultiply = true)
{
    // The order matters: the header gives the size, mode and size must be set before Reserve
    // allocates, and Decode then fills that memory row by row from the same open file.
    TPicturePNG codec;
    int w = 0, h = 0;
    if (!codec.ReadHeader(file, w, h))
        return {};
    TPictureMEM picture;
    picture.SetTransparency(mode, int32_t(key));
    picture.SetPremultiply(premultiply);
    picture.SetSize(w, h);
    // Passing true reserves four bytes per pixel, which callers rely on when they compare with R,
    // G, B, A lists. MakeColours passes false and gets three.
    if (!picture.Reserve(true))
        return {};
    // The result is kept until Close has run, so closing is checked after a failed decode as well.
    const bool ok = codec.Decode(file, picture);
    EXPECT_TRUE(codec.Close());
    if (!ok)
        return {};
    // A copy, because the picture and its pixels end with this function.
    return Bytes(picture.GetData(), picture.GetData() + picture.GetDataSize());
}

// Always premultiplies in alpha mode. An unopened file and a failed decode both give an empty
// result, so a test that compares two results should first make sure one of them is not empty.
Bytes DecodePath(const std::string& path, int mode = eTransparencyAlpha, uint32_t key = 0)
{
    TFile file;
    if (!file.Open(FromUTF8(path)))
        return {};
    return Decode(file, mode, key);
}

// ImageMagick's reading of the file as 8-bit RGBA, premultiplied like the codec does.
Bytes Reference(const std::string& path)
{
    Bytes rgba;
    // The file is written raw to standard output, four bytes per pixel without a header, which
    // RunTool collects as a string.
    const std::string out = RunTool("convert '" + path + "' -depth 8 rgba:-");
    rgba.assign(out.begin(), out.end());
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            rgba[i + size_t(c)] = uint8_t(unsigned(rgba[i + size_t(c)]) * rgba[i + 3] / 255u);
    return rgba;
}

// One row of the table: what file to write, and a name that ends up in the test's name. Names must
// be unique and made of letters, digits or underscores, as googletest demands.
struct TReadCase
{
    const char* name;
    TPngSpec spec;
};

class PngReadTable : public testing::TestWithParam<TReadCase>
{
};

} // namespace

TEST_P(PngReadTable, EqualsImageMagickPremultiplied)
{
    if (!HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed (tools/install-deps.sh)";
    const TReadCase& c = GetParam();
    TTempDir dir;
    const std::string path = dir / "x.png";
    ASSERT_TRUE(WriteTestPng(path, c.spec));
    const Bytes decoded = DecodePath(path);
    const Bytes expected = Reference(path);
    // Sizes come first because WorstDifference looks only at the common length: an empty result
    // would otherwise count as a perfect match.
    ASSERT_EQ(decoded.size(), size_t(c.spec.width) * size_t(c.spec.height) * 4);
    ASSERT_EQ(expected.size(), decoded.size());
    // Reducing 16-bit samples to 8 bits can be rounded in different ways, so one step of
    // difference is accepted there. For smaller depths the bytes must be equal.
    EXPECT_LE(WorstDifference(decoded, expected), c.spec.bitDepth == 16 ? 1 : 0);

    if (!c.spec.interlaced && c.spec.height > 10) {
        // The interlaced twin decodes to the same pixels.
        TPngSpec twin = c.spec;
        twin.interlaced = true;
        const std::string twinPath = dir / "twin.png";
        ASSERT_TRUE(WriteTestPng(twinPath, twin));
        // Compared exactly even for 16 bits, because the same codec reduces both files and the
        // interlacing changes only the order in which pixels are stored.
        EXPECT_EQ(DecodePath(twinPath), decoded);
    }
}

// Entries that stop early leave the remaining fields, such as width and height, at the defaults of
// TPngSpec. The last argument turns the name into the test's suffix, so a failure names the kind
// of file.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PngReadTable,
    testing::Values(TReadCase{"grey1", {PNG_COLOR_TYPE_GRAY, 1}}, TReadCase{"grey2", {PNG_COLOR_TYPE_GRAY, 2}},
                    TReadCase{"grey4", {PNG_COLOR_TYPE_GRAY, 4}}, TReadCase{"grey8", {PNG_COLOR_TYPE_GRAY, 8}},
                    TReadCase{"grey16", {PNG_COLOR_TYPE_GRAY, 16}},
                    TReadCase{"grey8Trns", {PNG_COLOR_TYPE_GRAY, 8, false, true}},
                    TReadCase{"grey2Trns", {PNG_COLOR_TYPE_GRAY, 2, false, true}},
                    TReadCase{"rgb8", {PNG_COLOR_TYPE_RGB, 8}}, TReadCase{"rgb16", {PNG_COLOR_TYPE_RGB, 16}},
                    TReadCase{"rgb8Trns", {PNG_COLOR_TYPE_RGB, 8, false, true}},
                    TReadCase{"rgb16Trns", {PNG_COLOR_TYPE_RGB, 16, false, true}},
                    TReadCase{"palette1", {PNG_COLOR_TYPE_PALETTE, 1}},
                    TReadCase{"palette2", {PNG_COLOR_TYPE_PALETTE, 2}},
                    TReadCase{"palette4Trns", {PNG_COLOR_TYPE_PALETTE, 4, false, true}},
                    TReadCase{"palette8", {PNG_COLOR_TYPE_PALETTE, 8}},
                    TReadCase{"palette8Trns", {PNG_COLOR_TYPE_PALETTE, 8, false, true}},
                    TReadCase{"greyAlpha8", {PNG_COLOR_TYPE_GRAY_ALPHA, 8}},
                    TReadCase{"greyAlpha16", {PNG_COLOR_TYPE_GRAY_ALPHA, 16}},
                    TReadCase{"rgba8", {PNG_COLOR_TYPE_RGB_ALPHA, 8}},
                    TReadCase{"rgba16", {PNG_COLOR_TYPE_RGB_ALPHA, 16}},
                    TReadCase{"rgba8Interlaced", {PNG_COLOR_TYPE_RGB_ALPHA, 8, true}},
                    TReadCase{"palette4Interlaced", {PNG_COLOR_TYPE_PALETTE, 4, true, true}},
                    TReadCase{"grey16Interlaced", {PNG_COLOR_TYPE_GRAY, 16, true}}),
    [](const testing::TestParamInfo<TReadCase>& info) { return std::string(info.param.name); });

TEST(TPicturePNG, GreyWithHalfAlphaPremultiplies)
{
    TTempDir dir;
    const std::string path = dir / "ga.png";
    TPngSpec spec{PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false, 2, 1};
    ASSERT_TRUE(WriteTestPng(path, spec, {{255, 128, 200, 0}}));
    // Grey spreads to three channels, then 255 * 128 / 255 = 128 and 200 * 0 / 255 = 0. Alpha
    // itself is not changed.
    EXPECT_EQ(DecodePath(path), (Bytes{128, 128, 128, 128, 0, 0, 0, 0}));
    // Without premultiplying the colours stay.
    TFile file;
    ASSERT_TRUE(file.Open(FromUTF8(path)));
    EXPECT_EQ(Decode(file, eTransparencyAlpha, 0, false), (Bytes{255, 255, 255, 128, 200, 200, 200, 0}));
}

TEST(TPicturePNG, TheRowPremultiplyGivesTheChannelFunctionsBytes)
{
    // Every colour byte with every alpha, in rows whose lengths end inside and at the end of a
    // group of pixels the row premultiply takes at once; the three colours differ per pixel.
    std::vector<uint8_t> source;
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned c = 0; c < 256; ++c)
            source.insert(source.end(), {uint8_t(c), uint8_t(255 - c), uint8_t(c * 7), uint8_t(a)});
    // 65536 is the full table of 256 x 256 pairs. The odd lengths leave a remainder after groups
    // of an even size, the small ones may not fill a single group, and 0 must touch nothing.
    for (const int width : {65536, 65535, 65533, 3, 1, 0}) {
        // A new copy for each width, since the function overwrites the row in place and the
        // original is still needed for the comparison.
        std::vector<uint8_t> row(source.begin(), source.begin() + 4 * width);
        PremultiplyRow(row.data(), width);
        int mismatches = 0;
        for (int x = 0; x < width; ++x) {
            const uint8_t* in = &source[size_t(4 * x)];
            const uint8_t* out = &row[size_t(4 * x)];
            const bool same = out[0] == PremultiplyChannel(in[0], in[3]) &&
                              out[1] == PremultiplyChannel(in[1], in[3]) &&
                              out[2] == PremultiplyChannel(in[2], in[3]) && out[3] == in[3];
            // Counted, not checked one by one, so a fault gives one message per width and not
            // thousands.
            mismatches += same ? 0 : 1;
        }
        EXPECT_EQ(mismatches, 0) << width;
    }
}

TEST(TPicturePNG, ColourKeyModeIgnoresTheFilesAlpha)
{
    TTempDir dir;
    const std::string path = dir / "key.png";
    TPngSpec spec{PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 3, 1};
    ASSERT_TRUE(WriteTestPng(path, spec, {{255, 0, 255, 255, 10, 20, 30, 0, 40, 50, 60, 128}}));
    // The key pixel gets alpha 0 and the others 255, whatever the file says (0 and 128 here). The
    // key pixel's colour survives decoding; it is the way to the texture that turns it black.
    EXPECT_EQ(DecodePath(path, eTransparencyColorKey, 0x00FF00FF),
              (Bytes{255, 0, 255, 0, 10, 20, 30, 255, 40, 50, 60, 255}));
    // No transparency: the file's alpha, colours untouched.
    EXPECT_EQ(DecodePath(path, eTransparencyNone), (Bytes{255, 0, 255, 255, 10, 20, 30, 0, 40, 50, 60, 128}));
}

TEST(TPicturePNG, ScrambledHeaderMemberDecodesLikeThePlainFile)
{
    TTempDir dir;
    const std::string plain = dir / "plain.png";
    ASSERT_TRUE(WriteTestPng(plain, {PNG_COLOR_TYPE_RGB_ALPHA, 8}));
    Bytes bytes = ReadFileBytes(plain);
    const Bytes original = bytes;
    // Bytes 16 to 23 of a PNG hold its width and height. The word used for scrambling equals the
    // file name inside the virtual path set below, without folder and extension.
    ScrambleBytes(std::span<uint8_t>(bytes.data() + 16, 8), u"pic");
    const std::string scrambled = dir / "scrambled.bin";
    WriteFileBytes(scrambled, bytes);
    // Outside bytes 16 to 23 nothing may have changed. Inside, the line compares a value with
    // itself, so a byte that scrambling happens to leave equal is accepted.
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i] != original[i], i >= 16 && i < 24 && bytes[i] != original[i]) << i;

    TFile file;
    ASSERT_TRUE(file.Open(FromUTF8(scrambled)));
    // The file on disk has another name, so the virtual path has to supply the word. Path and flag
    // are both set before Decode, whose first step reads the header.
    file.SetVirtualPath(u"pics/pic.png#s#001#00003#");
    file.SetContentFlags(CONTENTFLAG_ENCRYPTED_PICTURE_HEADER);
    const Bytes expected = DecodePath(plain);
    // Had the plain file failed too, two empty results would look equal below.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Decode(file, eTransparencyAlpha), expected);

    // Without the flag the scrambled header fails its check sum.
    TFile unflagged;
    ASSERT_TRUE(unflagged.Open(FromUTF8(scrambled)));
    EXPECT_NE(Decode(unflagged, eTransparencyAlpha), expected);
}

TEST(TPicturePNG, BrokenFilesFailWithoutCrashing)
{
    TTempDir dir;
    const std::string good = dir / "good.png";
    ASSERT_TRUE(WriteTestPng(good, {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 64, 64}));
    const Bytes bytes = ReadFileBytes(good);

    // Cut inside the header, inside the image data; a corrupt IHDR.
    const std::string headerCut = dir / "header.png";
    // A PNG's signature and chunk head take 16 bytes, so 20 bytes end after the width and before
    // the height.
    WriteFileBytes(headerCut, Bytes(bytes.begin(), bytes.begin() + 20));
    const std::string dataCut = dir / "data.png";
    WriteFileBytes(dataCut, Bytes(bytes.begin(), bytes.begin() + long(bytes.size() / 2)));
    Bytes corrupt = bytes;
    // Changes the highest byte of the height, so the header is complete but does not fit its check
    // sum.
    corrupt[20] ^= 0x55;
    const std::string crc = dir / "crc.png";
    WriteFileBytes(crc, corrupt);

    for (const std::string& path : {headerCut, crc}) {
        TFile file;
        ASSERT_TRUE(file.Open(FromUTF8(path)));
        TPicturePNG codec;
        int w = 0, h = 0;
        EXPECT_FALSE(codec.ReadHeader(file, w, h)) << path;
        // Close must also succeed after a header that could not be read.
        EXPECT_TRUE(codec.Close());
    }
    TFile file;
    ASSERT_TRUE(file.Open(FromUTF8(dataCut)));
    TPicturePNG codec;
    int w = 0, h = 0;
    // Half the file still has an intact header, so this must succeed; only then does Decode meet
    // the missing data.
    ASSERT_TRUE(codec.ReadHeader(file, w, h));
    TPictureMEM picture;
    picture.SetSize(w, h);
    ASSERT_TRUE(picture.Reserve(true));
    EXPECT_FALSE(codec.Decode(file, picture));
    EXPECT_TRUE(codec.Close());
}

TEST(TPicturePNG, MemoryInput)
{
    TTempDir dir;
    const std::string path = dir / "m.png";
    TPngSpec spec{PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 2, 1};
    ASSERT_TRUE(WriteTestPng(path, spec, {{10, 20, 30, 0, 40, 50, 60, 128}}));
    const Bytes bytes = ReadFileBytes(path);
    TPicturePNG codec;
    int w = 0, h = 0;
    // DecodeFromMemory takes no buffer of its own and goes on from what is given here, so the
    // bytes stay alive until it has run.
    ASSERT_TRUE(codec.ReadHeaderFromMemory(bytes.data(), int(bytes.size()), w, h));
    EXPECT_EQ(w, 2);
    TPictureMEM picture;
    picture.SetSize(w, h);
    ASSERT_TRUE(picture.Reserve(true));
    ASSERT_TRUE(codec.DecodeFromMemory(picture));
    // Alpha 0 clears the colour; nothing is premultiplied.
    EXPECT_EQ(Bytes(picture.GetData(), picture.GetData() + 8), (Bytes{0, 0, 0, 0, 40, 50, 60, 128}));

    // Reading never goes past the given size.
    TPicturePNG cut;
    // The closing IEND chunk takes 12 bytes, so this cuts it off along with 8 bytes of the chunk
    // before it. The header still reads, but decoding must fail instead of running on into the
    // bytes that lie beyond the given size.
    ASSERT_TRUE(cut.ReadHeaderFromMemory(bytes.data(), int(bytes.size()) - 20, w, h));
    EXPECT_FALSE(cut.DecodeFromMemory(picture));
    TPicturePNG tiny;
    // Twelve bytes hold the signature and the first chunk's length, and nothing of the header's
    // contents.
    EXPECT_FALSE(tiny.ReadHeaderFromMemory(bytes.data(), 12, w, h));
}

namespace {

// A 3-byte picture with count distinct colours in its first pixels.
void MakeColours(TPictureMEM& picture, int count)
{
    // 16 x 17 is 272 pixels, enough for all 256 colours to occur.
    picture.SetSize(16, 17);
    picture.SetTransparency(eTransparencyNone, 0);
    ASSERT_TRUE(picture.Reserve(false));
    for (int i = 0; i < 16 * 17; ++i) {
        const int colour = i % count;
        uint8_t* p = picture.GetData() + i * 3;
        // Red alone differs for each colour up to 256, so count is exactly the number of distinct
        // colours. With three bytes per pixel there is no place for the alpha value.
        picture.WritePixel(p, uint8_t(colour), uint8_t(colour / 2), 7, 255);
    }
}

// Reads the colour type straight from the file, without the codec under test: byte 25 follows the
// width, height and bit depth. A file too short for it gives -1.
int ColourType(const std::string& path)
{
    const Bytes bytes = ReadFileBytes(path);
    return bytes.size() > 25 ? bytes[25] : -1;
}

} // namespace

TEST(TPicturePNG, SaveChoosesPaletteBelow256Colours)
{
    TTempDir dir;
    // Either side of the limit: 255 colours are saved with a palette (type 3), while 256 already
    // go out as truecolour (type 2), although a PNG palette could hold them.
    for (const int count : {255, 256}) {
        TPictureMEM picture;
        MakeColours(picture, count);
        const std::string path = dir / ("c" + std::to_string(count) + ".png");
        TPicturePNG codec;
        ASSERT_TRUE(codec.Save(FromUTF8(path), picture, 16, 17, 3, false));
        EXPECT_EQ(ColourType(path), count == 255 ? 3 : 2);
        // Read back: the same colours.
        Bytes back = DecodePath(path, eTransparencyNone);
        ASSERT_EQ(back.size(), size_t(16 * 17 * 4));
        for (int i = 0; i < 16 * 17; ++i) {
            EXPECT_EQ(back[size_t(i) * 4], uint8_t(i % count));
            EXPECT_EQ(back[size_t(i) * 4 + 3], 255);
        }
        // An extra check of the text chunks where the tool is installed; the checks above do not
        // depend on it.
        if (HaveTool("pngcheck")) {
            // RunTool collects standard output only, so error messages are redirected into it to
            // appear in the report.
            const std::string report = RunTool("pngcheck -v '" + path + "' 2>&1");
            EXPECT_NE(report.find(count == 255 ? "8-bit palette" : "24-bit RGB"), std::string::npos) << report;
            EXPECT_NE(report.find("tEXt"), std::string::npos);
            EXPECT_NE(report.find("Title"), std::string::npos);
            EXPECT_NE(report.find("Author"), std::string::npos);
            EXPECT_NE(report.find("zTXt"), std::string::npos);
            EXPECT_NE(report.find("Description"), std::string::npos);
            EXPECT_NE(report.find("No errors detected"), std::string::npos) << report;
        }
    }
}

TEST(TPicturePNG, SaveWithAlphaAndColourKey)
{
    TTempDir dir;
    TPictureMEM picture;
    picture.SetSize(2, 1);
    ASSERT_TRUE(picture.Reserve(true));
    // WritePixel returns the place after the pixel it wrote, so the inner call writes the first
    // pixel and the outer one the second.
    picture.WritePixel(picture.WritePixel(picture.GetData(), 1, 2, 3, 4), 5, 6, 7, 8);
    const std::string path = dir / "a.png";
    TPicturePNG codec;
    ASSERT_TRUE(codec.Save(FromUTF8(path), picture, 2, 1, 4, true));
    EXPECT_EQ(ColourType(path), 6);
    TFile file;
    ASSERT_TRUE(file.Open(FromUTF8(path)));
    // Read without transparency handling, because premultiplying would reduce such small values to
    // 0: 3 * 4 / 255 is 0.
    EXPECT_EQ(Decode(file, eTransparencyNone), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

    // A palette picture in colour-key mode: the key colour becomes transparent.
    TPictureMEM keyed;
    keyed.SetSize(2, 1);
    // Red sits in the lowest byte, so this key is the colour 1, 2, 3 of the first pixel.
    keyed.SetTransparency(eTransparencyColorKey, 0x00030201);
    ASSERT_TRUE(keyed.Reserve(false));
    keyed.WritePixel(keyed.WritePixel(keyed.GetData(), 1, 2, 3, 0), 5, 6, 7, 0);
    const std::string keyPath = dir / "k.png";
    ASSERT_TRUE(codec.Save(FromUTF8(keyPath), keyed, 2, 1, 3, false));
    // The key is stored in the file as transparency: a reader that knows nothing of the key gets
    // alpha 0 for that pixel, with its colour kept, and 255 for the other.
    EXPECT_EQ(DecodePath(keyPath, eTransparencyNone), (Bytes{1, 2, 3, 0, 5, 6, 7, 255}));
}

TEST(TPicturePNG, SaveFailures)
{
    TTempDir dir;
    TLogCapture log;
    TPictureMEM empty;
    const std::string path = dir / "empty.png";
    TPicturePNG codec;
    // A picture without size or pixels is reported as a writing error, with the path in the
    // message.
    EXPECT_FALSE(codec.Save(FromUTF8(path), empty, 0, 0, 4, true));
    EXPECT_TRUE(log.Contains("Error writing png-file " + path));
    const std::string unwritable = dir / "missing/folder/x.png";
    // The folder does not exist, so creating the file fails. The different message tells this case
    // from a failure while writing.
    EXPECT_FALSE(codec.Save(FromUTF8(unwritable), empty, 1, 1, 4, true));
    EXPECT_TRUE(log.Contains("Could not create png-file "));
}
