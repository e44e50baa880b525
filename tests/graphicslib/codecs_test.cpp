// The WebP, JPEG, GIF and PCX codecs: decoding against the tools that made the
// files (dwebp, djpeg, ImageMagick, netpbm), their header rules and messages,
// WebP saving, and crafted or truncated files that must end inside their buffers.

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/file.h"
#include "baselib/membuffer.h"
#include "graphicslib/picture.h"
#include "graphicslib/pictureGIF.h"
#include "graphicslib/pictureJPG.h"
#include "graphicslib/picturePCX.h"
#include "graphicslib/pictureWebP.h"
#include "picturefiles.h"
#include "pngfiles.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

// What one decode attempt left behind. header and decoded are kept apart so a test can tell a
// refused header from failed pixel data. rgba is filled once the buffer was reserved, even if
// Decode then returned false, and stays empty otherwise.
struct TDecoded
{
    bool header = false;
    bool decoded = false;
    int width = 0;
    int height = 0;
    Bytes rgba;
};

// Tests fill this by position, as in {eTransparencyAlpha, 0, false}, so the order of the fields
// matters.
struct TDecodeOptions
{
    int mode = eTransparencyAlpha;
    // The colour key has red in the lowest byte: the colour (7, 248, 3) is written 0x0003F807.
    uint32_t key = 0;
    bool premultiply = true;
};

// Header and decode through codec into a fresh 4-byte picture of the header's size.
TDecoded DecodeFile(TPictureFormat& codec, TFile& file, const TDecodeOptions& options = {})
{
    TDecoded result;
    result.header = codec.ReadHeader(file, result.width, result.height);
    // A header that reports success with a zero or negative size is not decoded, so such a codec
    // shows up as decoded == false.
    if (result.header && result.width > 0 && result.height > 0) {
        TPictureMEM picture;
        picture.SetTransparency(options.mode, int32_t(options.key));
        picture.SetPremultiply(options.premultiply);
        picture.SetSize(result.width, result.height);
        if (picture.Reserve(true)) {
            // The fill makes bytes that Decode does not write recognisable.
            // BytesPerLineBelowTheWidthStaysInside looks for this 0x55 in the columns that its
            // file does not supply.
            std::memset(picture.GetData(), 0x55, size_t(picture.GetDataSize()));
            result.decoded = codec.Decode(file, picture);
            // Copied whether or not Decode succeeded, because the picture goes away at the end of
            // this block.
            result.rgba.assign(picture.GetData(), picture.GetData() + picture.GetDataSize());
        }
    }
    // Close has to succeed after a refused header or a failed decode as well.
    // TruncatedFilesEndWithAResult relies on this, since it uses one codec for several files in a
    // row.
    EXPECT_TRUE(codec.Close());
    return result;
}

// If the file can't be opened the result is a default TDecoded, so the caller's check of decoded
// fails instead of comparing pixels.
TDecoded DecodePath(TPictureFormat& codec, const std::string& path, const TDecodeOptions& options = {})
{
    TFile file;
    if (!file.Open(FromUTF8(path)))
        return {};
    return DecodeFile(codec, file, options);
}

// Only the header step of codec over the file at path.
bool ReadHeaderOf(TPictureFormat& codec, const std::string& path, int& width, int& height,
                  const char16_t* virtualPath = nullptr)
{
    TFile file;
    if (!file.Open(FromUTF8(path)))
        return false;
    // Set before the header is read, because the codec's messages name the file by its virtual
    // path.
    if (virtualPath)
        file.SetVirtualPath(virtualPath);
    return codec.ReadHeader(file, width, height);
}

// A netpbm file (P6 or P7 with 3 or 4 channels) as R, G, B, A bytes.
Bytes ParseNetpbm(const std::string& data, int& width, int& height)
{
    // Data that is neither P6 nor P7, such as the empty output of a failed tool, leaves both sizes
    // 0. The callers' checks of the width then stop the test before its pixel comparison.
    width = height = 0;
    std::istringstream in(data);
    std::string magic;
    in >> magic;
    int depth = 3, maxval = 255;
    if (magic == "P6") {
        in >> width >> height >> maxval;
        // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace in
        // general would also swallow leading pixel bytes with values such as 10 or 32.
        in.get();
    } else if (magic == "P7") {
        std::string key;
        // P7 headers are lines of a key and its value, closed by ENDHDR. For a key that isn't
        // needed, such as TUPLTYPE, the rest of the line is dropped so that its value isn't taken
        // for the next key.
        while (in >> key && key != "ENDHDR") {
            if (key == "WIDTH")
                in >> width;
            else if (key == "HEIGHT")
                in >> height;
            else if (key == "DEPTH")
                in >> depth;
            else if (key == "MAXVAL")
                in >> maxval;
            else
                std::getline(in, key);
        }
        in.get();
    } else {
        return {};
    }
    Bytes rgba;
    for (int i = 0; i < width * height; ++i) {
        // The alpha of 255 survives when depth is 3, because the read below then replaces only the
        // colour bytes. This is why P6 references can be compared directly with 4-byte decoder
        // output.
        unsigned char px[4] = {0, 0, 0, 255};
        // px holds four bytes, so depth must not exceed 4. Samples are taken unscaled as one byte
        // each, which requires a maxval of 255.
        in.read(reinterpret_cast<char*>(px), depth);
        rgba.insert(rgba.end(), px, px + 4);
    }
    return rgba;
}

// Makes a path one word for the shell that runs the tools, and keeps characters such as the
// brackets in "x.gif[0]" from being expanded. The path itself must not contain a single quote.
std::string Quote(const std::string& path)
{
    return "'" + path + "'";
}

// Computed R, G, B pixels with smooth areas and edges.
Bytes Pattern(int width, int height)
{
    Bytes rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Red rises from 0 at the left edge to 255 at the right one. The max keeps a picture
            // of one column from dividing by zero; its red is then 0.
            rgb.push_back(uint8_t(x * 255 / std::max(1, width - 1)));
            rgb.push_back(uint8_t(y * 255 / std::max(1, height - 1)));
            // Blue is a checkerboard with squares of 8 pixels: at x = 8, y = 0 the sum is 1, which
            // gives 200, and at x = 8, y = 8 it is 2, which gives 40.
            rgb.push_back(uint8_t(((x / 8 + y / 8) % 2) ? 200 : 40));
        }
    return rgb;
}

// rgb must hold width * height * 3 bytes, as Pattern and NoiseRgb return them. The length is not
// checked here.
void WritePpm(const std::string& path, int width, int height, const Bytes& rgb)
{
    Bytes bytes;
    const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    bytes.assign(head.begin(), head.end());
    bytes.insert(bytes.end(), rgb.begin(), rgb.end());
    WriteFileBytes(path, bytes);
}

// Works on its own copy, so the caller's reference stays usable for the comparison without
// premultiplying.
Bytes Premultiplied(Bytes rgba)
{
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            rgba[i + c] = uint8_t(unsigned(rgba[i + c]) * rgba[i + 3] / 255u);
    return rgba;
}

// A macro because GTEST_SKIP returns from the function it stands in. Inside a helper it would only
// leave the helper, and the test would run on without its tool.
#define REQUIRE_TOOL(name)                                                                                             \
    if (!HaveTool(name)) {                                                                                             \
        GTEST_SKIP() << name << " is not installed (tools/install-deps.sh)";                                           \
    }

// A RIFF/WEBP file start of 30 bytes with the chunk fourCC and bytes 20 to 29.
Bytes WebPHead(const char* fourCC, std::initializer_list<uint8_t> rest)
{
    // The RIFF length counts what follows its own field: 30 - 8 = 22, little-endian.
    Bytes bytes = {'R', 'I', 'F', 'F', 22, 0, 0, 0, 'W', 'E', 'B', 'P'};
    bytes.insert(bytes.end(), fourCC, fourCC + 4);
    // The chunk's payload length: 30 bytes less the 20 that come before the payload.
    bytes.insert(bytes.end(), {10, 0, 0, 0});
    bytes.insert(bytes.end(), rest);
    // Fills a short list up with zeros, so {} gives an all-zero payload, and cuts a list longer
    // than 10 bytes.
    bytes.resize(30, 0);
    return bytes;
}

} // namespace

// --- WebP ---------------------------------------------------------------------------

TEST(TPictureWebP, ExtendedHeaderIsReadFrom30Bytes)
{
    TTempDir dir;
    const std::string path = dir / "x.webp";
    // After four bytes of flags and reserved space come width - 1 and height - 1 as 24-bit
    // little-endian numbers: 7F 02 00 is 0x27F = 639 for a width of 640, and DF 01 00 is 479 for a
    // height of 480.
    WriteFileBytes(path, WebPHead("VP8X", {0, 0, 0, 0, 0x7F, 0x02, 0x00, 0xDF, 0x01, 0x00}));
    TPictureWebP codec;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadHeaderOf(codec, path, w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST(TPictureWebP, HeaderMessages)
{
    struct TCase
    {
        Bytes bytes;
        std::string message;
    };
    // In the first case 1F 4E 00 is 0x4E1F = 19999, one less than the reported width. In the
    // second the last byte of the start code 9D 01 2A is changed to 2B, while the sizes after it
    // are plausible.
    const TCase cases[] = {
        // canvas 20000 x 480
        {WebPHead("VP8X", {0, 0, 0, 0, 0x1F, 0x4E, 0x00, 0xDF, 0x01, 0x00}), "error invalid size 20000x480"},
        {WebPHead("VP8 ", {0, 0, 0, 0x9D, 0x01, 0x2B, 10, 0, 10, 0}), "error VP8 detected but no chunk sign"},
    };
    TTempDir dir;
    for (const TCase& c : cases) {
        const std::string path = dir / "x.webp";
        WriteFileBytes(path, c.bytes);
        TLogCapture log(eLogError);
        TPictureWebP codec;
        int w = 0, h = 0;
        EXPECT_FALSE(ReadHeaderOf(codec, path, w, h));
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    // A "VP8 " chunk with its start code reports the 14-bit sizes.
    WriteFileBytes(dir / "y.webp", WebPHead("VP8 ", {0, 0, 0, 0x9D, 0x01, 0x2A, 0x40, 0xC1, 0x21, 0x40}));
    TPictureWebP codec;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadHeaderOf(codec, dir / "y.webp", w, h));
    // The stored value is 0xC140. Its upper two bits are the VP8 scaling field and must be masked
    // off: 0xC140 & 0x3FFF = 0x140. The height works the same way, 0x4021 giving 0x21.
    EXPECT_EQ(w, 0x140);
    EXPECT_EQ(h, 0x21);
}

// Pins the report for an unknown chunk type: one message line, then a hex dump of the file's start
// at ten bytes a row.
TEST(TPictureWebP, CorruptFileReportsAndDumps)
{
    struct TCase
    {
        size_t size;
        size_t dumpLines;
    };
    // 25 bytes give two full rows, at offsets 0 and 10, and the last five bytes are not dumped.
    // For 1000 bytes the dump ends after 19 rows, the last of them at offset 180 = 0xb4.
    for (const TCase c : {TCase{25, 2}, TCase{1000, 19}}) {
        TTempDir dir;
        Bytes bytes = WebPHead("ABCD", {});
        // Cuts the 30-byte head to 25 bytes in the first case, so this file is also shorter than a
        // complete header. In the second case it pads with 0xEE.
        bytes.resize(c.size, 0xEE);
        const std::string path = dir / "bad.webp";
        WriteFileBytes(path, bytes);
        TLogCapture log(eLogInfo);
        TPictureWebP codec;
        int w = 0, h = 0;
        EXPECT_FALSE(ReadHeaderOf(codec, path, w, h, u"pics/bad.webp"));
        const auto texts = log.Texts();
        ASSERT_EQ(texts.size(), 1 + c.dumpLines) << c.size;
        // rfind with position 0 can match only at the start, so this tests for a prefix. The
        // folder "pics/" of the virtual path must not appear in the message.
        EXPECT_EQ(texts[0].rfind("File bad.webp bad has wrong format, error ", 0), 0u) << texts[0];
        EXPECT_EQ(texts[1], "00000000 52 49 46 46 16 00 00 00 57 45 RIFF....WE");
        EXPECT_EQ(texts.back().substr(0, 9), c.size == 25 ? "0000000a " : "000000b4 ");
    }
}

TEST(TPictureWebP, LosslessDecodesLikeDwebpPremultiplied)
{
    REQUIRE_TOOL("cwebp");
    REQUIRE_TOOL("dwebp");
    TTempDir dir;
    ASSERT_TRUE(WriteTestPng(dir / "in.png", {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 37, 21}));
    // Without -exact the encoder may change the colours under fully transparent pixels. Keeping
    // them gives the comparison without premultiplying real colour bytes to check there.
    RunTool("cwebp -quiet -lossless -exact " + Quote(dir / "in.png") + " -o " + Quote(dir / "x.webp"));
    int w = 0, h = 0;
    const Bytes reference = ParseNetpbm(RunTool("dwebp -quiet -pam " + Quote(dir / "x.webp") + " -o -"), w, h);
    ASSERT_EQ(w, 37);

    TPictureWebP codec;
    TDecoded decoded = DecodePath(codec, dir / "x.webp");
    ASSERT_TRUE(decoded.decoded);
    EXPECT_EQ(decoded.width, 37);
    EXPECT_EQ(decoded.height, 21);
    EXPECT_EQ(decoded.rgba, Premultiplied(reference));

    // Without premultiplying the bytes are the file's.
    TPictureWebP plain;
    decoded = DecodePath(plain, dir / "x.webp", {eTransparencyAlpha, 0, false});
    EXPECT_EQ(decoded.rgba, reference);

    // A scrambled-header member decodes like the plain file.
    Bytes bytes = ReadFileBytes(dir / "x.webp");
    // Changes only bytes 16 to 23, so the RIFF start and the chunk's name stay readable. The key
    // "pic" matches the name in the virtual path set below, without its folder, its extension and
    // the part from the first #.
    ScrambleBytes(std::span<uint8_t>(bytes.data() + 16, 8), u"pic");
    WriteFileBytes(dir / "scrambled.bin", bytes);
    TFile file;
    ASSERT_TRUE(file.Open(FromUTF8(dir / "scrambled.bin")));
    // The path and the flag must both be set before DecodeFile, since they describe the file that
    // ReadHeader is about to read.
    file.SetVirtualPath(u"pics/pic.webp#s#001#00003#");
    file.SetContentFlags(CONTENTFLAG_ENCRYPTED_PICTURE_HEADER);
    TPictureWebP member;
    decoded = DecodeFile(member, file);
    ASSERT_TRUE(decoded.decoded);
    EXPECT_EQ(decoded.rgba, Premultiplied(reference));
}

// Takes the steps of DecodeFile by hand, because that helper sizes the picture from the header and
// could never produce a mismatch.
TEST(TPictureWebP, FileDisagreeingWithTheBufferFails)
{
    REQUIRE_TOOL("cwebp");
    TTempDir dir;
    ASSERT_TRUE(WriteTestPng(dir / "in.png", {PNG_COLOR_TYPE_RGB, 8, false, false, 16, 16}));
    RunTool("cwebp -quiet " + Quote(dir / "in.png") + " -o " + Quote(dir / "x.webp"));
    TFile file;
    ASSERT_TRUE(file.Open(FromUTF8(dir / "x.webp")));
    TPictureWebP codec;
    int w = 0, h = 0;
    ASSERT_TRUE(codec.ReadHeader(file, w, h));
    // A header that promised less than the data holds.
    TPictureMEM picture;
    // A 16x16 file against an 8x8 buffer: Decode has to refuse, as the full picture would need
    // four times the reserved bytes.
    picture.SetSize(8, 8);
    ASSERT_TRUE(picture.Reserve(true));
    EXPECT_FALSE(codec.Decode(file, picture));
    // A failed decode must still leave the codec in a state that can be closed.
    EXPECT_TRUE(codec.Close());
}

TEST(TPictureWebP, SavesOpaquePictureOfItsSize)
{
    REQUIRE_TOOL("webpinfo");
    TTempDir dir;
    TPictureIO picture;
    picture.SetSize(24, 12);
    ASSERT_TRUE(picture.Reserve(false));
    const Bytes rgb = Pattern(24, 12);
    // Copies 24 * 12 * 3 = 864 bytes in one go, which relies on Reserve(false) giving three bytes
    // a pixel with rows that follow one another without padding.
    std::memcpy(picture.GetData(), rgb.data(), rgb.size());
    ASSERT_TRUE(picture.SaveToFile(FromUTF8(dir / "out.webp"), true));
    const std::string info = RunTool("webpinfo " + Quote(dir / "out.webp"));
    EXPECT_NE(info.find("Width: 24"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 12"), std::string::npos) << info;
    EXPECT_EQ(info.find("Alpha: 1"), std::string::npos) << info;

    TLogCapture log(eLogWarning);
    // The folder "missing" does not exist in the temporary directory, so the save has to return
    // false and log the path rather than create the folder.
    EXPECT_FALSE(picture.SaveToFile(FromUTF8(dir / "missing/out.webp"), true));
    EXPECT_TRUE(log.Contains("Could not create png-file " + dir / "missing/out.webp"));
}

// --- JPEG ---------------------------------------------------------------------------

TEST(TPictureJPG, BaselineAndProgressiveMatchDjpeg)
{
    REQUIRE_TOOL("cjpeg");
    REQUIRE_TOOL("djpeg");
    TTempDir dir;
    // Neither 45 nor 31 is a multiple of 8, so the last blocks at the right and bottom edges are
    // only partly visible and the cropping is tested too.
    WritePpm(dir / "in.ppm", 45, 31, Pattern(45, 31));
    for (const char* options : {"", "-progressive"}) {
        const std::string path = dir / "x.jpg";
        RunTool(std::string("cjpeg ") + options + " -outfile " + Quote(path) + " " + Quote(dir / "in.ppm"));
        int w = 0, h = 0;
        const Bytes reference = ParseNetpbm(RunTool("djpeg -ppm " + Quote(path)), w, h);
        ASSERT_EQ(w, 45) << options;
        // The colour key makes nothing transparent.
        TPictureJPG codec;
        const TDecoded decoded = DecodePath(codec, path, {eTransparencyColorKey, 0x00FFFFFF, true});
        ASSERT_TRUE(decoded.decoded) << options;
        EXPECT_EQ(decoded.width, 45);
        EXPECT_EQ(decoded.height, 31);
        ASSERT_EQ(decoded.rgba.size(), reference.size());
        // Two JPEG decoders may round the inverse transform and colour conversion differently, so
        // a small difference is accepted here, unlike in the lossless formats.
        EXPECT_LE(WorstDifference(decoded.rgba, reference), 2) << options;
        // Alpha gets no tolerance. It must be exactly 255 although a colour key was set.
        for (size_t i = 3; i < decoded.rgba.size(); i += 4)
            ASSERT_EQ(decoded.rgba[i], 255);
    }
}

TEST(TPictureJPG, DamagedFileLogsFewWarnings)
{
    // A short file whose segment lengths run far past its end: libjpeg warns once for every
    // missing pair of bytes.
    static const uint8_t kDamaged[] = {
        0xff, 0xd8, 0xff, 0xe0, 0xff, 0x40, 0x8b, 0x92, 0x00, 0x00, 0x70, 0x60, 0x00, 0x00, 0xff,
        0x01, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x01, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0xff,
        0xff, 0x50, 0x00, 0x00, 0x00, 0xc1, 0x40, 0x14, 0x4a, 0x46, 0xb0, 0x46, 0x3b, 0xff, 0xff, 0xff,
        0x01, 0x41, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x01, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x2e, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x11,
        0x0d, 0x00, 0x10,
    };
    TLogCapture log(eLogAssert);
    TPictureJPG codec;
    int w = 0, h = 0;
    // The result is ignored on purpose: only the number of log lines matters, whether or not the
    // header is accepted.
    codec.ReadHeaderFromMemory(kDamaged, int(sizeof(kDamaged)), w, h);
    size_t warnings = 0;
    // Each comparison adds 0 or 1, so a line counts once however often the text occurs in it.
    for (const std::string& line : log.Lines())
        warnings += line.find("jpeg: ") != std::string::npos;
    EXPECT_GE(warnings, 1u);
    // The lower bound shows that the damage is reported at all, the upper one that the codec
    // limits the repeats.
    EXPECT_LE(warnings, 8u);
}

// --- GIF ----------------------------------------------------------------------------

namespace {

// LZW data of literal codes only (a clear code before every run of them), as
// sub-blocks with the terminating empty block.
Bytes GifData(const std::vector<int>& indices, int minCodeSize)
{
    const int clear = 1 << minCodeSize;
    const int width = minCodeSize + 1;
    // After a clear, each literal but the first adds a table entry; stay below the limit.
    const int perClear = (1 << width) - clear - 3;
    Bytes packed;
    uint32_t bits = 0;
    int count = 0;
    // GIF packs codes from the lowest bit up. Fewer than 8 bits are left over between calls, so
    // even an 11-bit code fits easily into the 32-bit buffer.
    const auto put = [&](int code) {
        bits |= uint32_t(code) << count;
        count += width;
        while (count >= 8) {
            packed.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    for (size_t i = 0; i < indices.size(); ++i) {
        // Also true for the first index, so non-empty data opens with a clear code.
        if (i % size_t(perClear) == 0)
            put(clear);
        put(indices[i]);
    }
    // The end code directly follows the clear code: 257 for minCodeSize 8. With empty indices it
    // is the only code written.
    put(clear + 1);
    // Writes the last, partly filled byte; its unused high bits are 0.
    if (count > 0)
        packed.push_back(uint8_t(bits));
    Bytes blocks;
    // The length of a sub-block is a single byte, so no block holds more than 255 bytes.
    for (size_t i = 0; i < packed.size(); i += 255) {
        const size_t n = std::min<size_t>(255, packed.size() - i);
        blocks.push_back(uint8_t(n));
        blocks.insert(blocks.end(), packed.begin() + long(i), packed.begin() + long(i + n));
    }
    blocks.push_back(0);
    return blocks;
}

// What MakeGif writes. The fields are not checked against each other: minCodeSize may allow
// indices beyond the table, and ColourIndexAbove255ReadsBlack needs exactly that.
struct TGifSpec
{
    int width = 4;
    int height = 3;
    int globalBits = 0;  ///< colour-table size bits + 1 (0: no global table)
    int localBits = 0;   ///< same for a local table
    bool interlaced = false;
    int minCodeSize = 8;
    Bytes extensions;    ///< between the global table and the image descriptor
};

// Colour i of a table: distinct values.
void PutTable(Bytes& bytes, int bits, int seed)
{
    for (int i = 0; i < (1 << bits); ++i) {
        // The seed affects only red, so red shows which table a pixel came from: MakeGif uses 3
        // for the global table and 100 for the local one. Values above 255 wrap, but blue alone
        // already keeps up to 256 colours distinct.
        bytes.push_back(uint8_t(i * 7 + seed));
        bytes.push_back(uint8_t(i * 13 + 1));
        bytes.push_back(uint8_t(255 - i));
    }
}

// Writes indices in the order given. For an interlaced file the caller must supply the rows in
// pass order, because the flag alone does not reorder them. Non-empty indices should number width
// * height.
Bytes MakeGif(const TGifSpec& spec, const std::vector<int>& indices)
{
    Bytes bytes = {'G', 'I', 'F', '8', '9', 'a', uint8_t(spec.width), uint8_t(spec.width >> 8), uint8_t(spec.height),
                   uint8_t(spec.height >> 8)};
    // The low three bits hold the table size as bits - 1: globalBits 4 gives 0x83, a table of 2 <<
    // 3 = 16 colours.
    bytes.push_back(spec.globalBits ? uint8_t(0x80 | (spec.globalBits - 1)) : 0);
    // Background index and aspect ratio. They complete the 13 bytes after which the global table
    // starts, an offset that WithoutLeadingClear and the separator test count on.
    bytes.insert(bytes.end(), {0, 0});
    if (spec.globalBits)
        PutTable(bytes, spec.globalBits, 3);
    bytes.insert(bytes.end(), spec.extensions.begin(), spec.extensions.end());
    // 44 introduces the image descriptor. Its four zeros place the image at the top left corner,
    // and the image covers the whole screen.
    bytes.insert(bytes.end(), {44, 0, 0, 0, 0, uint8_t(spec.width), uint8_t(spec.width >> 8), uint8_t(spec.height),
                               uint8_t(spec.height >> 8)});
    bytes.push_back(uint8_t((spec.localBits ? 0x80 | (spec.localBits - 1) : 0) | (spec.interlaced ? 0x40 : 0)));
    if (spec.localBits)
        PutTable(bytes, spec.localBits, 100);
    bytes.push_back(uint8_t(spec.minCodeSize));
    const Bytes data = GifData(indices, spec.minCodeSize);
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(0x3B);
    return bytes;
}

// The "[0]" selects the first frame. The result is raw R, G, B, A bytes without a header, and it
// is empty if the tool wrote nothing.
Bytes ImageMagickRgba(const std::string& path)
{
    const std::string out = RunTool("convert " + Quote(path + "[0]") + " -depth 8 rgba:-");
    return Bytes(out.begin(), out.end());
}

// Noise of 216 colours (six levels a channel) from a fixed seed: long codes, few repeats.
Bytes NoiseRgb(int width, int height)
{
    Bytes rgb;
    uint32_t state = 12345;
    for (int i = 0; i < width * height * 3; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes the upper bits because the low bits of such a generator repeat after short
        // periods. The result is one of 0, 51, 102, 153, 204 and 255, and 6 * 6 * 6 = 216 colours
        // fit a GIF table without quantising.
        rgb.push_back(uint8_t((state >> 16) % 6 * 51));
    }
    return rgb;
}

// The same GIF with the clear code that opens its image data removed and the codes packed
// again. Code widths follow the table as a decoder builds it, so they stay as they were.
Bytes WithoutLeadingClear(const Bytes& gif)
{
    // The image data: past the screen's table, the extensions, the descriptor and its table.
    size_t position = 13 + ((gif[10] & 0x80) ? 3u * (2u << (gif[10] & 7)) : 0u);
    // Walks block by block instead of searching for 44, since that value may also occur inside a
    // table or an extension.
    while (position < gif.size() && gif[position] != 44) {
        // Extension blocks: introducer, label, sub-blocks.
        position += 2;
        while (position < gif.size() && gif[position] != 0)
            position += size_t(gif[position]) + 1;
        ++position;
    }
    // The flags follow the separator and four 16-bit numbers, so they are at offset 1 + 8 = 9.
    const uint8_t imageFlags = gif[position + 9];
    position += 10 + ((imageFlags & 0x80) ? 3u * (2u << (imageFlags & 7)) : 0u);
    // From here on position is the first sub-block's length byte. What lies before it is copied
    // unchanged into the result.
    const int minimum = gif[position++];
    Bytes packed;
    size_t end = position;
    while (end < gif.size() && gif[end] != 0) {
        // Joins the sub-blocks without their length bytes, because a code may straddle two blocks.
        // Afterwards end points at the empty block that closes the data.
        packed.insert(packed.end(), gif.begin() + long(end) + 1, gif.begin() + long(end) + 1 + gif[end]);
        end += size_t(gif[end]) + 1;
    }
    const int clear = 1 << minimum;
    // next is the first free table code and limit the first code that no longer fits the width.
    // For minimum 8 they start at 258 and 512 with a width of 9.
    int width = minimum + 1, limit = 1 << width, next = clear + 2;
    bool fresh = true;
    size_t bit = 0;
    std::vector<std::pair<int, int>> codes; // code, width
    while (bit + size_t(width) <= packed.size() * 8) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit)
            code |= ((packed[bit / 8] >> (bit % 8)) & 1) << i;
        // The width is stored with the code because it can't be recovered from the value, and
        // repacking must use the same one.
        codes.emplace_back(code, width);
        if (code == clear + 1)
            break;
        if (code == clear) {
            width = minimum + 1;
            limit = 1 << width;
            next = clear + 2;
            fresh = true;
            continue;
        }
        // The first code after a clear has no predecessor to combine with, so it adds no table
        // entry.
        if (fresh) {
            fresh = false;
            continue;
        }
        if (next < limit)
            ++next;
        // From 258, 254 further codes bring next to 512, and codes are then read with 10 bits. At
        // 12 bits the width stays as it is and next stops at 4096, the full table.
        if (next >= limit && width < 12) {
            limit <<= 1;
            ++width;
        }
    }
    EXPECT_FALSE(codes.empty());
    // The loop below drops the first code whatever it is, so the result holds the same picture
    // only if that code is a clear.
    EXPECT_EQ(codes.front().first, clear) << "the encoder's data opens with a clear code";
    Bytes repacked;
    uint32_t bits = 0;
    int count = 0;
    // Starts at 1 to leave out the clear code. The rest move down by its width, so their bytes
    // change although the codes do not.
    for (size_t i = 1; i < codes.size(); ++i) {
        bits |= uint32_t(codes[i].first) << count;
        count += codes[i].second;
        while (count >= 8) {
            repacked.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        repacked.push_back(uint8_t(bits));
    Bytes result(gif.begin(), gif.begin() + long(position));
    for (size_t i = 0; i < repacked.size(); i += 255) {
        const size_t n = std::min<size_t>(255, repacked.size() - i);
        result.push_back(uint8_t(n));
        result.insert(result.end(), repacked.begin() + long(i), repacked.begin() + long(i + n));
    }
    result.push_back(0);
    // Skips the old closing block, which was just written anew, and copies what follows the image
    // data.
    result.insert(result.end(), gif.begin() + long(end) + 1, gif.end());
    return result;
}

} // namespace

TEST(TPictureGIF, InterlacedRowsLikeImageMagick)
{
    REQUIRE_TOOL("convert");
    TTempDir dir;
    // Each row its own colour index; the file holds the rows in pass order.
    TGifSpec spec;
    spec.width = 5;
    spec.height = 10;
    spec.globalBits = 4;
    spec.interlaced = true;
    // The passes take rows 0 and 8, then 4, then 2 and 6, then the odd rows. With ten rows the
    // first pass has two of them.
    const int order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    std::vector<int> indices;
    for (int row : order)
        for (int x = 0; x < spec.width; ++x)
            indices.push_back(row);
    const std::string path = dir / "i.gif";
    WriteFileBytes(path, MakeGif(spec, indices));
    TPictureGIF codec;
    const TDecoded decoded = DecodePath(codec, path);
    ASSERT_TRUE(decoded.decoded);
    const Bytes reference = ImageMagickRgba(path);
    EXPECT_EQ(decoded.rgba, reference);
    // Row y shows colour y of the table.
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(decoded.rgba[size_t(y) * 5 * 4], uint8_t(y * 7 + 3)) << y;
}

TEST(TPictureGIF, EncodersFilesDecodeLikeImageMagick)
{
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("pamtogif");
    TTempDir dir;
    struct TCase {
        int width, height;
        bool interlaced;
    };
    // A noise picture long enough for 12-bit codes, and interlaced pictures of 1 to 5 rows.
    const TCase cases[] = {{96, 96, false}, {9, 1, true}, {9, 2, true}, {9, 3, true}, {9, 4, true}, {9, 5, true}};
    for (const TCase& c : cases) {
        const std::string in = dir / "in.ppm";
        WritePpm(in, c.width, c.height, NoiseRgb(c.width, c.height));
        const std::string magick = dir / "magick.gif", netpbm = dir / "netpbm.gif";
        RunTool("convert " + Quote(in) + (c.interlaced ? " -interlace GIF " : " ") + Quote(magick));
        RunTool(std::string("pamtogif") + (c.interlaced ? " -interlace " : " ") + Quote(in) + " > " + Quote(netpbm));
        for (const std::string& path : {magick, netpbm}) {
            SCOPED_TRACE(path + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
            TPictureGIF codec;
            const TDecoded decoded = DecodePath(codec, path);
            ASSERT_TRUE(decoded.decoded);
            EXPECT_EQ(decoded.rgba, ImageMagickRgba(path));
        }
    }
}

TEST(TPictureGIF, DataWithoutALeadingClearCodeDecodesLikeWithIt)
{
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("pamtogif");
    TTempDir dir;
    const std::string in = dir / "in.ppm";
    // 1200 pixels of noise are enough for the code width to grow, so the test also covers the
    // widths after the missing clear code.
    WritePpm(in, 40, 30, NoiseRgb(40, 30));
    const std::string magick = dir / "magick.gif", netpbm = dir / "netpbm.gif";
    RunTool("convert " + Quote(in) + " " + Quote(magick));
    RunTool("pamtogif " + Quote(in) + " > " + Quote(netpbm));
    for (const std::string& path : {magick, netpbm}) {
        SCOPED_TRACE(path);
        const std::string bare = path + ".bare.gif";
        WriteFileBytes(bare, WithoutLeadingClear(ReadFileBytes(path)));
        const Bytes reference = ImageMagickRgba(path);
        // Checks WithoutLeadingClear itself first, so that a repacking error isn't mistaken for
        // one in the codec.
        ASSERT_EQ(ImageMagickRgba(bare), reference) << "the repacked file holds the same picture";
        TPictureGIF codec;
        const TDecoded decoded = DecodePath(codec, bare);
        ASSERT_TRUE(decoded.decoded);
        EXPECT_EQ(decoded.rgba, reference);
    }
}

TEST(TPictureGIF, LocalTableOf16ColoursReads48Bytes)
{
    TTempDir dir;
    TGifSpec spec;
    spec.localBits = 4;
    spec.minCodeSize = 4;
    const std::string path = dir / "l.gif";
    WriteFileBytes(path, MakeGif(spec, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15}));
    TPictureGIF codec;
    const TDecoded decoded = DecodePath(codec, path);
    ASSERT_TRUE(decoded.decoded);
    // Twelve pixels of four bytes; that the table of 16 colours also has 48 bytes is a
    // coincidence.
    ASSERT_EQ(decoded.rgba.size(), 48u);
    // The last pixel uses the table's last colour: red 15 * 7 + 100 = 205, which also shows that
    // the local table was read, and blue 240.
    EXPECT_EQ(decoded.rgba[11 * 4], uint8_t(15 * 7 + 100));
    EXPECT_EQ(decoded.rgba[11 * 4 + 2], uint8_t(255 - 15));
}

TEST(TPictureGIF, SeparatorBytesInTablesAndExtensionsAreData)
{
    REQUIRE_TOOL("convert");
    TTempDir dir;
    TGifSpec spec;
    spec.globalBits = 2;
    // A graphic control extension whose delay is 44, without the transparency flag.
    spec.extensions = {0x21, 0xF9, 4, 0x00, 44, 0, 0, 0};
    Bytes gif = MakeGif(spec, {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2});
    // The global table's last byte (colour 3's blue) is 44.
    gif[13 + 3 * 4 - 1] = 44;
    const std::string path = dir / "s.gif";
    WriteFileBytes(path, gif);
    TPictureGIF codec;
    const TDecoded decoded = DecodePath(codec, path);
    ASSERT_TRUE(decoded.decoded);
    EXPECT_EQ(decoded.width, 4);
    EXPECT_EQ(decoded.rgba, ImageMagickRgba(path));
    // The fourth pixel has index 3, so its blue must be the changed byte.
    EXPECT_EQ(decoded.rgba[3 * 4 + 2], 44);
}

TEST(TPictureGIF, ColourIndexAbove255ReadsBlack)
{
    TTempDir dir;
    TGifSpec spec;
    spec.width = 3;
    spec.height = 1;
    spec.globalBits = 8;
    // Nine-bit literals reach 511 while the table ends at 255. Index 5 is a normal colour, and 300
    // and 511 have no entry and must come out as opaque black.
    spec.minCodeSize = 9;
    const std::string path = dir / "9.gif";
    WriteFileBytes(path, MakeGif(spec, {5, 300, 511}));
    TPictureGIF codec;
    const TDecoded decoded = DecodePath(codec, path);
    ASSERT_TRUE(decoded.decoded);
    const Bytes expected = {uint8_t(5 * 7 + 3), uint8_t(5 * 13 + 1), 250, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    EXPECT_EQ(decoded.rgba, expected);
}

TEST(TPictureGIF, HeaderRules)
{
    TTempDir dir;
    TGifSpec spec;
    spec.globalBits = 1;
    // Code sizes just outside the accepted range; 9 is still decoded in the test above. The empty
    // index list keeps GifData from packing pixels with a size of 1.
    for (int size : {1, 10}) {
        spec.minCodeSize = size;
        WriteFileBytes(dir / "c.gif", MakeGif(spec, {}));
        TPictureGIF codec;
        int w = 0, h = 0;
        EXPECT_FALSE(ReadHeaderOf(codec, dir / "c.gif", w, h)) << size;
    }
    WriteFileBytes(dir / "n.gif", {'G', 'I', 'X', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 44});
    TPictureGIF codec;
    int w = 0, h = 0;
    EXPECT_FALSE(ReadHeaderOf(codec, dir / "n.gif", w, h));
}

// --- PCX ----------------------------------------------------------------------------

namespace {

// The parameters pair the limits by axis, but the file stores xmin, ymin, xmax, ymax, hence the
// reordering in values. Both limits are inclusive: the width is xmax - xmin + 1.
Bytes PcxHeader(int xmin, int xmax, int ymin, int ymax, int planes, int bytesPerLine)
{
    Bytes header(128, 0);
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    // Bytes 2 and 3 select run-length encoding and 8 bits per pixel and plane. A test for another
    // depth overwrites byte 3 afterwards.
    header[3] = 8;
    const int values[4] = {xmin, ymin, xmax, ymax};
    for (int i = 0; i < 4; ++i) {
        header[size_t(4 + 2 * i)] = uint8_t(values[i]);
        header[size_t(5 + 2 * i)] = uint8_t(values[i] >> 8);
    }
    header[65] = uint8_t(planes);
    header[66] = uint8_t(bytesPerLine);
    header[67] = uint8_t(bytesPerLine >> 8);
    return header;
}

// The 256-colour palette after its marker: colour i is (i, 255 - i, i / 2).
Bytes PcxPalette()
{
    // The marker and 256 * 3 colour bytes make 769 bytes, which must be the last of the file.
    Bytes palette = {12};
    for (int i = 0; i < 256; ++i)
        palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    return palette;
}

} // namespace

TEST(TPicturePCX, NetpbmFilesDecodeToTheirPixels)
{
    REQUIRE_TOOL("ppmtopcx");
    TTempDir dir;
    // Few colours, so that the 8-bit file holds them all.
    Bytes rgb = Pattern(23, 3);
    // Keeps the two upper bits, so a channel has at most four levels and the picture at most 64
    // colours.
    for (uint8_t& c : rgb)
        c = uint8_t(c & 0xC0);
    WritePpm(dir / "in.ppm", 23, 3, rgb);
    for (const char* options : {"-8bit", "-24bit"}) {
        const std::string path = dir / "x.pcx";
        // -xpos moves xmin away from 0, so a width taken from xmax alone would be wrong.
        RunTool(std::string("ppmtopcx ") + options + " -xpos=10 " + Quote(dir / "in.ppm") + " > " + Quote(path));
        TPicturePCX codec;
        const TDecoded decoded = DecodePath(codec, path);
        ASSERT_TRUE(decoded.decoded) << options;
        EXPECT_EQ(decoded.width, 23);
        EXPECT_EQ(decoded.height, 3);
        int w = 0, h = 0;
        // Reads the source picture back through ParseNetpbm to get it with an alpha of 255, the
        // form the codec returns.
        const Bytes expected = ParseNetpbm(RunTool("cat " + Quote(dir / "in.ppm")), w, h);
        EXPECT_EQ(decoded.rgba, expected) << options;
    }
}

TEST(TPicturePCX, WidthFromXminAndXmax)
{
    TTempDir dir;
    // 19 - 10 + 1 = 10 columns. The data bytes 0 to 9 are below 0xC0, so each stands for one
    // pixel.
    Bytes file = PcxHeader(10, 19, 0, 0, 1, 10);
    for (int i = 0; i < 10; ++i)
        file.push_back(uint8_t(i));
    const Bytes palette = PcxPalette();
    file.insert(file.end(), palette.begin(), palette.end());
    WriteFileBytes(dir / "w.pcx", file);
    TPicturePCX codec;
    const TDecoded decoded = DecodePath(codec, dir / "w.pcx");
    ASSERT_TRUE(decoded.decoded);
    EXPECT_EQ(decoded.width, 10);
    EXPECT_EQ(decoded.height, 1);
    EXPECT_EQ(decoded.rgba[9 * 4 + 1], 255 - 9);
}

TEST(TPicturePCX, ColourKeyLonePixelsKeepColourRunsTurnBlack)
{
    TTempDir dir;
    // Key colour = palette index 7 = (7, 248, 3). Row: 1, 7 (lone), 7 7 7 (run), 7 (run of 1).
    Bytes file = PcxHeader(0, 5, 0, 0, 1, 6);
    // A byte from 0xC0 up is a run whose length is in its low six bits: 0xC3 7 is three pixels and
    // 0xC1 7 is one. With the two literals that makes the six columns.
    file.insert(file.end(), {1, 7, 0xC3, 7, 0xC1, 7});
    const Bytes palette = PcxPalette();
    file.insert(file.end(), palette.begin(), palette.end());
    WriteFileBytes(dir / "k.pcx", file);
    TPicturePCX keyed;
    const TDecoded d = DecodePath(keyed, dir / "k.pcx", {eTransparencyColorKey, 0x0003F807, true});
    ASSERT_TRUE(d.decoded);
    // The lone key pixel keeps (7, 248, 3) and only loses its alpha, while the four pixels from
    // runs become 0 in all four bytes. A run of length 1 counts as a run.
    const Bytes expected = {1, 254, 0, 255, 7, 248, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(d.rgba, expected);
}

TEST(TPicturePCX, TrueColourLineShorterThanTheWidthLeavesBlack)
{
    TTempDir dir;
    // Width 4, 2 bytes per line, 3 rows: R plane, G plane, B plane per line.
    Bytes file = PcxHeader(0, 3, 0, 2, 3, 2);
    for (int row = 0; row < 3; ++row)
        file.insert(file.end(), {uint8_t(10 + row), 20, 30, 40, 50, 60});
    WriteFileBytes(dir / "t.pcx", file);
    TPicturePCX codec;
    const TDecoded d = DecodePath(codec, dir / "t.pcx");
    ASSERT_TRUE(d.decoded);
    for (int row = 0; row < 3; ++row) {
        const Bytes line(d.rgba.begin() + row * 16, d.rgba.begin() + row * 16 + 16);
        const Bytes expected = {uint8_t(10 + row), 30, 50, 255, 20, 40, 60, 255, 0, 0, 0, 255, 0, 0, 0, 255};
        EXPECT_EQ(line, expected) << row;
    }
}

TEST(TPicturePCX, HeaderRules)
{
    TTempDir dir;
    // 0 bytes per line, and a one-plane file without the palette marker.
    Bytes zero = PcxHeader(0, 3, 0, 2, 3, 0);
    zero.resize(200, 0);
    Bytes noMarker = PcxHeader(0, 3, 0, 2, 1, 4);
    // Long enough for a header, a full palette block and ten bytes of data, so the file is refused
    // for its missing marker and not for its length.
    noMarker.resize(128 + 769 + 10, 0);
    for (const Bytes& bytes : {zero, noMarker}) {
        WriteFileBytes(dir / "h.pcx", bytes);
        TPicturePCX codec;
        int w = 0, h = 0;
        EXPECT_FALSE(ReadHeaderOf(codec, dir / "h.pcx", w, h));
    }
}

TEST(TPicturePCX, OtherPlaneCountsAndDepthsAreRefusedWithALogLine)
{
    struct TCase {
        int planes, bits;
        bool read;
    };
    // Only 8 bits with one or three planes are read. The other cases vary the planes, the depth or
    // both.
    const TCase cases[] = {{1, 8, true}, {3, 8, true}, {4, 8, false}, {1, 1, false},
                           {4, 1, false}, {3, 4, false}, {2, 8, false}};
    TTempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.planes) + " planes of " + std::to_string(c.bits) + " bits");
        Bytes file = PcxHeader(0, 3, 0, 1, c.planes, 4);
        file[3] = uint8_t(c.bits);
        // Four bytes per line, two rows and the planes. 0x11 is below 0xC0, so the data is plain
        // pixels without runs.
        file.resize(128 + 4 * 2 * size_t(c.planes), 0x11);
        const Bytes palette = PcxPalette();
        // Added for each case, so that a file with one plane can't be refused merely because its
        // palette is missing.
        file.insert(file.end(), palette.begin(), palette.end());
        WriteFileBytes(dir / "p.pcx", file);
        TLogCapture log(eLogError);
        TPicturePCX codec;
        int w = 0, h = 0;
        EXPECT_EQ(ReadHeaderOf(codec, dir / "p.pcx", w, h), c.read);
        const std::string message = "PCX files with " + std::to_string(c.planes) + " colour planes of " +
                                    std::to_string(c.bits) + " bits are not supported";
        // The message must appear exactly when the header is refused, so the accepted files may
        // not log it.
        EXPECT_EQ(log.Contains(message), !c.read);
    }
}

// --- Crafted and truncated files ----------------------------------------------------

TEST(PictureCodecs, TruncatedFilesEndWithAResult)
{
    TTempDir dir;
    WritePpm(dir / "in.ppm", 40, 30, Pattern(40, 30));
    std::vector<std::pair<std::string, std::unique_ptr<TPictureFormat>>> files;
    // Missing tools only shorten the list here instead of skipping the test. The GIF below needs
    // no tool, so there is at least one file to cut.
    if (HaveTool("cjpeg")) {
        RunTool("cjpeg -outfile " + Quote(dir / "a.jpg") + " " + Quote(dir / "in.ppm"));
        RunTool("cjpeg -progressive -outfile " + Quote(dir / "b.jpg") + " " + Quote(dir / "in.ppm"));
        files.emplace_back(dir / "a.jpg", std::make_unique<TPictureJPG>());
        files.emplace_back(dir / "b.jpg", std::make_unique<TPictureJPG>());
    }
    if (HaveTool("cwebp")) {
        RunTool("cwebp -quiet " + Quote(dir / "in.ppm") + " -o " + Quote(dir / "c.webp"));
        RunTool("cwebp -quiet -lossless " + Quote(dir / "in.ppm") + " -o " + Quote(dir / "d.webp"));
        files.emplace_back(dir / "c.webp", std::make_unique<TPictureWebP>());
        files.emplace_back(dir / "d.webp", std::make_unique<TPictureWebP>());
    }
    if (HaveTool("ppmtopcx")) {
        RunTool("ppmtopcx -24bit " + Quote(dir / "in.ppm") + " > " + Quote(dir / "e.pcx"));
        files.emplace_back(dir / "e.pcx", std::make_unique<TPicturePCX>());
    }
    TGifSpec spec;
    spec.width = 40;
    spec.height = 30;
    spec.globalBits = 8;
    // 1200 = 40 * 30 pixels of one colour.
    WriteFileBytes(dir / "f.gif", MakeGif(spec, std::vector<int>(1200, 9)));
    files.emplace_back(dir / "f.gif", std::make_unique<TPictureGIF>());

    // One codec object decodes the whole file and then its cut versions, so state left over from
    // an earlier file would also come to light.
    for (auto& [path, codec] : files) {
        const Bytes whole = ReadFileBytes(path);
        // Makes sure that both fixed cuts, 14 and 31, really shorten the file.
        ASSERT_GT(whole.size(), 40u) << path;
        const TDecoded full = DecodePath(*codec, path);
        EXPECT_TRUE(full.decoded) << path;
        EXPECT_EQ(full.width, 40) << path;
        // The cuts fall in or just behind the header, in the middle of the data, and three bytes
        // before the end. 31 is one more than the 30 bytes of a WebP header.
        for (size_t cut : {size_t(14), size_t(31), whole.size() / 2, whole.size() - 3}) {
            const std::string part = dir / "part";
            WriteFileBytes(part, Bytes(whole.begin(), whole.begin() + long(cut)));
            const TDecoded d = DecodePath(*codec, part);
            // Whatever the result, the picture's buffer was not left (ASan) and it ended.
            if (d.decoded) {
                EXPECT_EQ(d.rgba.size(), size_t(d.width) * size_t(d.height) * 4) << path << " " << cut;
            }
        }
    }
}

TEST(TPicturePCX, BytesPerLineBelowTheWidthStaysInside)
{
    TTempDir dir;
    // Ten columns but only three bytes per line, over four rows.
    Bytes file = PcxHeader(0, 9, 0, 3, 1, 3);
    for (int i = 0; i < 12; ++i)
        file.push_back(uint8_t(0xC0 | 63));
    file.push_back(5);
    const Bytes palette = PcxPalette();
    file.insert(file.end(), palette.begin(), palette.end());
    WriteFileBytes(dir / "n.pcx", file);
    TPicturePCX codec;
    const TDecoded d = DecodePath(codec, dir / "n.pcx");
    ASSERT_TRUE(d.decoded);
    // Columns 0 to 2 of each row come from the data, the rest keeps the buffer's bytes.
    EXPECT_EQ(d.rgba[3 * 4], 0x55);
}
