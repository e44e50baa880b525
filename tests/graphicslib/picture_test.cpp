// Pictures in memory: reserving buffers in blocks and on the heap, pixel access,
// rectangle copies with conversion, mirroring, sampling and scaling.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "support/logcapture.h"
#include "support/recordingrenderer.h"
#include "support/tempdir.h"

namespace {

// A picture of the given size whose pixel (x, y) gets the bytes of colour(x, y), in the
// picture's own byte order as given.
template <class Colour>
void Fill(TPictureMEM& picture, Colour colour)
{
    // The loops run over the reserved buffer, so the picture must be reserved first. GetRow takes
    // logical rows, which makes y count from the top of the image even in bottom-up storage. The
    // callback has to return at least GetBytesPerPixel() bytes.
    for (int y = 0; y < picture.GetBufferHeight(); ++y) {
        uint8_t* p = picture.GetRow(y);
        for (int x = 0; x < picture.GetBufferWidth(); ++x) {
            const std::vector<uint8_t> bytes = colour(x, y);
            for (int i = 0; i < picture.GetBytesPerPixel(); ++i)
                *p++ = bytes[static_cast<size_t>(i)];
        }
    }
}

// The size is set first because Reserve computes the buffer from it. A failed ASSERT_TRUE leaves
// only this helper, not the calling test, which would go on without a buffer.
void MakePicture(TPictureMEM& picture, int width, int height, bool alpha)
{
    picture.SetSize(width, height);
    ASSERT_TRUE(picture.Reserve(alpha));
}

// Copies the 3 or 4 stored bytes of one pixel, in storage order. The row must exist, since GetRow
// gives null outside the picture, and x is not checked.
std::vector<uint8_t> PixelAt(const TPictureMEM& picture, int x, int y)
{
    const uint8_t* p = picture.GetRow(y) + x * picture.GetBytesPerPixel();
    return {p, p + picture.GetBytesPerPixel()};
}

// Owns the bytes that its memory block describes. The block only points into the vector, so a
// TBlock has to outlive the picture that uses it.
struct TBlock
{
    explicit TBlock(int64_t size, int64_t used = 0) : bytes(static_cast<size_t>(size))
    {
        block.m_pBase = bytes.data();
        block.m_nSize = size;
        block.m_nUsed = used;
    }
    std::vector<uint8_t> bytes;
    TMemoryBlock block;
};

constexpr int64_t kMegabyte = 1024 * 1024;

} // namespace

// Copying from a sprite takes over the path but not the size, which stays 0 x 0. Without a buffer
// the accessors answer with fixed values: null for rows and written pixels, white for colours.
TEST(TPictureMEM, DefaultsAndSpriteCopy)
{
    TSprite sprite(wxString(u"pics/a.png"));
    sprite.SetSize(20, 30);
    TPictureMEM picture(sprite);
    EXPECT_EQ(picture.GetWidth(), 0);
    EXPECT_EQ(picture.GetHeight(), 0);
    EXPECT_EQ(picture.GetPath(), wxString(u"pics\\a.png"));
    EXPECT_TRUE(picture.GetPremultiply());
    EXPECT_TRUE(picture.IsRGBOrder());
    EXPECT_FALSE(picture.IsBottomUp());
    EXPECT_EQ(picture.GetData(), nullptr);
    EXPECT_EQ(picture.GetRow(0), nullptr);
    EXPECT_EQ(picture.GetColourAt(wxPoint(0, 0), 1.0f), 0xFFFFFFu);
    EXPECT_EQ(picture.WritePixel(nullptr, 1, 2, 3, 4), nullptr);
    EXPECT_EQ(picture.GetDataSize(), 0);
}

struct TReserveCase
{
    const char* name;
    int width, height;
    bool alpha;
    int64_t blockSize; // 0: heap
    // Bytes at the start of the block that are already taken; the pixels must begin right behind
    // them.
    int64_t used;
    bool ok;
    const char* message; // expected log text, or null
};

class ReserveTable : public testing::TestWithParam<TReserveCase>
{
};

// A success gives tightly packed rows, for instance 600 * 4 = 2400 bytes with alpha. A failure
// leaves no data and a stride and pixel size of 0, so the buffer fields never describe memory that
// was not reserved.
TEST_P(ReserveTable, Reserve)
{
    const TReserveCase& c = GetParam();
    TLogCapture log;
    // Declared before the picture so that it is destroyed after it, as the picture may still point
    // into the block.
    std::unique_ptr<TBlock> block;
    TPictureMEM picture(TSprite(wxString(u"pics/big.png")));
    if (c.blockSize > 0) {
        block = std::make_unique<TBlock>(c.blockSize, c.used);
        picture.SetMemoryBlock(&block->block);
    }
    picture.SetSize(c.width, c.height);
    EXPECT_EQ(picture.Reserve(c.alpha), c.ok);
    EXPECT_EQ(picture.GetData() != nullptr, c.ok);
    if (c.ok) {
        EXPECT_EQ(picture.GetStride(), c.width * (c.alpha ? 4 : 3));
        EXPECT_EQ(picture.GetDataSize(), int64_t(picture.GetStride()) * c.height);
        if (block) {
            EXPECT_EQ(picture.GetData(), block->bytes.data() + c.used);
        }
    } else {
        EXPECT_EQ(picture.GetStride(), 0);
        EXPECT_EQ(picture.GetBytesPerPixel(), 0);
    }
    if (c.message)
        EXPECT_TRUE(log.Contains(c.message)) << (log.Lines().empty() ? "" : log.Lines().back());
    else
        EXPECT_TRUE(log.Lines().empty());
    // The size stays set after a failure.
    EXPECT_EQ(picture.GetWidth(), c.width);
}

// The sizes in the messages are whole kilobytes, rounded down. 600 * 600 * 4 = 1440000 bytes are
// 1406 KB. "huge" needs 3600000000 bytes, more than a 32-bit int holds, so the size has to be
// computed in 64 bits. In "notBehindUsed" the 1000000 bytes would fit an empty block, but only
// 1048576 - 600000 = 448576 bytes are left, reported as 438 KB.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ReserveTable,
    testing::Values(
        TReserveCase{"widest", 100000, 1, false, 0, 0, true, nullptr},
        TReserveCase{"tooWide", 100001, 1, false, 0, 0, false, "Image size of pics/big.png is invalid"},
        TReserveCase{"negative", -1, 10, false, 0, 0, false, "Image size of pics/big.png is invalid"},
        TReserveCase{"blockTooSmall", 600, 600, true, kMegabyte, 0, false,
                     "Could not reserve memory (1406 KB) for image 'pics/big.png'. Largest available memory "
                     "block is 1024 KB. Please increase the memory size in the project settings"},
        TReserveCase{"heap", 600, 600, true, 0, 0, true, nullptr},
        TReserveCase{"afterUsed", 100, 100, true, kMegabyte, 1000, true, nullptr},
        TReserveCase{"huge", 30000, 30000, true, kMegabyte, 0, false,
                     "Could not reserve memory (3515625 KB) for image 'pics/big.png'. Largest available memory "
                     "block is 1024 KB."},
        TReserveCase{"notBehindUsed", 500, 500, true, kMegabyte, 600000, false,
                     "Could not reserve memory (976 KB) for image 'pics/big.png'. Largest available memory "
                     "block is 438 KB."}),
    [](const testing::TestParamInfo<TReserveCase>& info) { return std::string(info.param.name); });

namespace {

// Reports B, G, R bytes and bottom-up rows, the opposite of what a picture starts with, so a
// change made by Reserve is visible.
class TOrderRenderer : public TRecordingRenderer
{
  public:
    void GetPixelOrder(bool& rgbOrder, bool& bottomUp) const override
    {
        rgbOrder = false;
        bottomUp = true;
    }
};

} // namespace

TEST(TPictureMEM, ReserveTakesTheRenderersPixelOrder)
{
    TPictureMEM picture;
    {
        // The renderer is passed to nobody: being alive during Reserve is enough for it to be
        // asked. It is gone before the checks, so the picture must have stored the order itself.
        TOrderRenderer renderer;
        MakePicture(picture, 2, 3, false);
    }
    EXPECT_FALSE(picture.IsRGBOrder());
    EXPECT_TRUE(picture.IsBottomUp());
    // Bottom-up storage: logical row 0 is the buffer's last row.
    EXPECT_EQ(picture.GetRow(0), picture.GetData() + 2 * picture.GetStride());
    // With 2 pixels of 3 bytes the stride is 6, so logical row 0 starts at byte 12 and logical row
    // 2 at byte 0.
    EXPECT_EQ(picture.GetRow(2), picture.GetData());
    EXPECT_EQ(picture.GetRow(3), nullptr);
    EXPECT_EQ(picture.GetRow(-1), nullptr);
    // B, G, R storage.
    picture.WritePixel(picture.GetRow(0), 10, 20, 30, 40);
    // The arguments come as red, green, blue, alpha. Storage swaps red and blue, and the alpha of
    // 40 is dropped because a pixel has only 3 bytes.
    EXPECT_EQ(PixelAt(picture, 0, 0), (std::vector<uint8_t>{30, 20, 10}));
    // The returned colour holds red in the low byte whatever the storage order: 10 is 0x0A, 20 is
    // 0x14 and 30 is 0x1E.
    EXPECT_EQ(picture.GetColourAt(wxPoint(0, 0), 1.0f), 0x1E140Au);
}

// The block's memory does not belong to the picture. FreePixels drops only the pointer to the
// pixels; the block stays attached for a later Reserve, and neither call clears its bytes.
TEST(TPictureMEM, FreePixelsInABlockLeavesTheBlock)
{
    TBlock block(1024);
    block.bytes[0] = 77;
    TPictureMEM picture;
    picture.SetMemoryBlock(&block.block);
    MakePicture(picture, 4, 4, true);
    EXPECT_EQ(picture.GetData(), block.bytes.data());
    picture.FreePixels();
    EXPECT_EQ(picture.GetData(), nullptr);
    EXPECT_EQ(picture.GetMemoryBlock(), &block.block);
    EXPECT_EQ(block.bytes[0], 77);
}

TEST(TPictureMEM, GetColourAtScalesAndRefusesOutside)
{
    TPictureMEM picture;
    MakePicture(picture, 2, 2, false);
    Fill(picture, [](int, int) { return std::vector<uint8_t>{255, 101, 3}; });
    // Each channel is cut, not rounded: 127.5 gives 127, 50.5 gives 50 and 1.5 gives 1.
    EXPECT_EQ(picture.GetColourAt(wxPoint(1, 1), 0.5f), 127u | 50u << 8 | 1u << 16);
    EXPECT_EQ(picture.GetColourAt(wxPoint(1, 1), 1.0f), 255u | 101u << 8 | 3u << 16);
    // The factor itself is limited to 1. Were only the results capped at 255, green would become
    // 202 here instead of staying 101.
    EXPECT_EQ(picture.GetColourAt(wxPoint(1, 1), 2.0f), 255u | 101u << 8 | 3u << 16);
    EXPECT_EQ(picture.GetColourAt(wxPoint(2, 0), 1.0f), 0xFFFFFFu);
    EXPECT_EQ(picture.GetColourAt(wxPoint(0, -1), 1.0f), 0xFFFFFFu);
    // No alpha in a 3-byte picture.
    EXPECT_EQ(picture.GetAlphaAt(wxPoint(0, 0)), 0);
}

TEST(TPictureMEM, GetColourAtTakesANegativeFactorAsBlack)
{
    // A scene's unset brightness (-1 per cent) reaches here as a small negative factor.
    TPictureMEM picture;
    MakePicture(picture, 1, 1, false);
    Fill(picture, [](int, int) { return std::vector<uint8_t>{255, 101, 3}; });
    // The large values matter because converting a float outside the target's range to an integer
    // is undefined in C++; the factor has to be limited before that conversion. Black also stays
    // distinct from the white that a point outside the picture gives.
    for (const float factor : {-0.01f, -1.0f, -1e30f, -std::numeric_limits<float>::infinity()})
        EXPECT_EQ(picture.GetColourAt(wxPoint(0, 0), factor), 0u) << factor;
}

TEST(TPictureMEM, GetAlphaAtReadsTheStoredRow)
{
    TPictureMEM picture;
    MakePicture(picture, 1, 2, true);
    Fill(picture, [](int, int y) { return std::vector<uint8_t>{0, 0, 0, uint8_t(y == 0 ? 11 : 22)}; });
    // Set after filling, so the bytes stay where they are and only the meaning of the rows
    // changes. GetRow(0) would now give the last stored row with alpha 22, yet GetAlphaAt still
    // reads 11, as it does not follow the flag.
    picture.SetBottomUp(true);
    EXPECT_EQ(picture.GetAlphaAt(wxPoint(0, 0)), 11);
    EXPECT_EQ(picture.GetAlphaAt(wxPoint(0, 1)), 22);
    EXPECT_EQ(picture.GetAlphaAt(wxPoint(0, 2)), 0);
    EXPECT_EQ(picture.GetAlphaAt(wxPoint(1, 0)), 0);
}

TEST(TPictureMEM, MirrorKeepsEachPixelsBytes)
{
    TPictureMEM picture;
    MakePicture(picture, 3, 2, true);
    Fill(picture, [](int x, int y) { return std::vector<uint8_t>{uint8_t(x), uint8_t(y), 7, uint8_t(10 + x)}; });
    // Columns 0 and 2 trade places and the middle one stays. Whole pixels move, so the alpha of 10
    // + x arrives as 12 - x while the order of bytes within a pixel is kept.
    picture.MirrorHorizontally();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(PixelAt(picture, x, y),
                      (std::vector<uint8_t>{uint8_t(2 - x), uint8_t(y), 7, uint8_t(12 - x)}));
}

// Between 1 and 2 the weight is (2 - x)^3 / 6, and that value continues past 2 instead of stopping
// at 0: x = 3 gives -1/6 and x = 4 gives -8/6. A caller must therefore keep x within the kernel's
// width itself.
TEST(TPictureMEM, CubicBSplineWeight)
{
    const struct
    {
        double x, weight;
    } cases[] = {{0, 2.0 / 3}, {1, 1.0 / 6}, {-1, 1.0 / 6}, {2, 0}, {-2, 0}, {0.5, 0.47916666666666669},
                 {3, -1.0 / 6}, {4, -8.0 / 6}};
    for (const auto& c : cases)
        EXPECT_NEAR(CubicBSplineWeight(c.x), c.weight, 1e-12) << c.x;
}

struct TCopyCase
{
    const char* name;
    wxRect rect;
    wxPoint at;
    int targetWidth;
    int firstColumn, firstRow, columns, rows; // the source part that lands at at
};

class CopyRectTable : public testing::TestWithParam<TCopyCase>
{
};

TEST_P(CopyRectTable, CopiesTheClippedRectangle)
{
    const TCopyCase& c = GetParam();
    TPictureMEM source;
    MakePicture(source, 100, 10, true);
    // Each pixel carries its own column and row, so a copied pixel tells where it came from. The
    // columns end at 99, which keeps them apart from the 200 that marks untouched target pixels.
    Fill(source, [](int x, int y) { return std::vector<uint8_t>{uint8_t(x), uint8_t(y), 1, 255}; });
    TPictureMEM target;
    MakePicture(target, c.targetWidth, 10, true);
    Fill(target, [](int, int) { return std::vector<uint8_t>{200, 200, 200, 0}; });
    // A rectangle that is clipped away completely still counts as success; "cornerOutside" copies
    // nothing and returns true.
    ASSERT_TRUE(target.CopyRect(source, c.rect, c.at));
    int copied = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < c.targetWidth; ++x) {
            const bool inside = x >= c.at.x && x < c.at.x + c.columns && y >= c.at.y && y < c.at.y + c.rows;
            const std::vector<uint8_t> expected =
                inside ? std::vector<uint8_t>{uint8_t(c.firstColumn + x - c.at.x), uint8_t(c.firstRow + y - c.at.y), 1, 255}
                       : std::vector<uint8_t>{200, 200, 200, 0};
            EXPECT_EQ(PixelAt(target, x, y), expected) << x << "," << y;
            // Counting guards the table itself: an expected area that reached beyond the target
            // would match pixel by pixel but fall short of columns * rows.
            copied += inside;
        }
    EXPECT_EQ(copied, c.columns * c.rows);
}

// A size of 0 x 0 stands for the whole source. A negative corner cuts the rectangle without
// shifting the target point: -10 with width 30 leaves columns 0 to 19, and column 0 lands at x 0.
// The smaller of the two pictures' limits wins, as in 120 - 50 = 70 columns. In "hugeWidth", 10 +
// INT_MAX does not fit an int, so the edge needs wider arithmetic before it is clipped to 100 - 10
// = 90 columns.
INSTANTIATE_TEST_SUITE_P(
    Rects, CopyRectTable,
    testing::Values(TCopyCase{"whole", {0, 0, 0, 0}, {0, 0}, 100, 0, 0, 100, 10},
                    TCopyCase{"wholeByMinusOne", {-1, -1, 0, 0}, {0, 0}, 100, 0, 0, 100, 10},
                    TCopyCase{"negativeCorner", {-10, 0, 30, 5}, {0, 0}, 100, 0, 0, 20, 5},
                    TCopyCase{"clippedToTarget", {0, 0, 100, 10}, {50, 0}, 120, 0, 0, 70, 10},
                    TCopyCase{"pastSourceEdge", {90, 8, 50, 50}, {3, 1}, 100, 90, 8, 10, 2},
                    TCopyCase{"cornerOutside", {0, 0, 10, 10}, {120, 0}, 100, 0, 0, 0, 0},
                    // Edges beyond the int range are clipped like any other.
                    TCopyCase{"hugeWidth", {10, 0, INT_MAX, 10}, {0, 0}, 120, 10, 0, 90, 10},
                    TCopyCase{"hugeHeight", {0, 5, 10, INT_MAX}, {0, 0}, 100, 0, 5, 10, 5},
                    TCopyCase{"cornerFarRight", {INT_MAX, 0, 10, 10}, {0, 0}, 100, 0, 0, 0, 0},
                    TCopyCase{"cornerFarBelow", {0, INT_MAX, 10, 10}, {0, 0}, 100, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<TCopyCase>& info) { return std::string(info.param.name); });

TEST(TPictureMEM, CopyRectTurnsTheColourKeyIntoAlpha)
{
    TPictureMEM source;
    MakePicture(source, 2, 1, false);
    // Comes after MakePicture because Reserve can replace the byte order with the renderer's.
    source.SetRGBOrder(false);
    // B, G, R bytes: magenta, then (R 1, G 2, B 3).
    Fill(source, [](int x, int) { return x == 0 ? std::vector<uint8_t>{255, 0, 255} : std::vector<uint8_t>{3, 2, 1}; });
    TPictureMEM target;
    // The colour key belongs to the target, which decides during the copy which source pixels turn
    // transparent.
    target.SetTransparency(eTransparencyColorKey, 0x00FF00FF);
    MakePicture(target, 2, 1, true);
    ASSERT_TRUE(target.CopyRect(source, wxRect(), wxPoint(0, 0)));
    // Source size comes from the sprite, which MakePicture set.
    EXPECT_EQ(PixelAt(target, 0, 0), (std::vector<uint8_t>{255, 0, 255, 0}));
    // Red and blue are swapped on the way from B, G, R to R, G, B. The keyed pixel above keeps its
    // magenta bytes and only gets alpha 0.
    EXPECT_EQ(PixelAt(target, 1, 0), (std::vector<uint8_t>{1, 2, 3, 255}));
}

// A buffer is needed on both sides, so the copy is tried once without the target's and once
// without the source's.
TEST(TPictureMEM, CopyWithoutBufferFails)
{
    TPictureMEM source, target;
    MakePicture(source, 2, 2, true);
    EXPECT_FALSE(target.CopyRect(source, wxRect(), wxPoint(0, 0)));
    EXPECT_FALSE(source.CopyRect(target, wxRect(), wxPoint(0, 0)));
}

TEST(TPictureMEM, CopyFromOnColourFillsWithTransparentColour)
{
    TPictureMEM source;
    MakePicture(source, 4, 4, true);
    source.SetAlphaChannel(true);
    Fill(source, [](int, int) { return std::vector<uint8_t>{9, 9, 9, 255}; });
    const uint8_t colour[3] = {10, 20, 30};
    TPictureMEM target;
    // The target has no buffer yet; the call sizes it to 3 x 3, reserves it and fills it with the
    // colour at alpha 0. The rectangle starts at x 10 in a source only 4 wide, so nothing is drawn
    // over the fill, and that is still a success.
    ASSERT_TRUE(target.CopyFromOnColour(source, wxRect(10, 0, 2, 2), wxSize(3, 3), wxPoint(0, 0), colour));
    EXPECT_TRUE(target.HasAlphaChannel());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(PixelAt(target, x, y), (std::vector<uint8_t>{10, 20, 30, 0}));
    // A rectangle inside the source lands on the colour.
    ASSERT_TRUE(target.CopyFromOnColour(source, wxRect(0, 0, 2, 2), wxSize(3, 3), wxPoint(1, 1), colour));
    EXPECT_EQ(PixelAt(target, 1, 1), (std::vector<uint8_t>{9, 9, 9, 255}));
    EXPECT_EQ(PixelAt(target, 0, 0), (std::vector<uint8_t>{10, 20, 30, 0}));
}

TEST(TPictureMEM, CopyFromReservesBySpriteSize)
{
    TPictureMEM source;
    MakePicture(source, 4, 4, false);
    Fill(source, [](int x, int y) { return std::vector<uint8_t>{uint8_t(x), uint8_t(y), 5}; });
    TPictureMEM target;
    target.SetTransparency(eTransparencyNone, 0);
    // CopyFrom takes the buffer's size from here, not from the rectangle. With no transparency set
    // it reserves 3 bytes per pixel.
    target.SetSize(2, 2);
    ASSERT_TRUE(target.CopyFrom(source, wxRect(2, 2, 2, 2)));
    EXPECT_EQ(target.GetBytesPerPixel(), 3);
    // Target (1, 1) is source (2 + 1, 2 + 1), hence the bytes 3, 3.
    EXPECT_EQ(PixelAt(target, 1, 1), (std::vector<uint8_t>{3, 3, 5}));
}

TEST(TPictureMEM, SetDataAdoptsTheBuffer)
{
    TPictureMEM picture;
    // Room for 2 x 3 pixels of 3 bytes. After SetData the picture owns the array, so the test must
    // not delete it.
    uint8_t* data = new uint8_t[2 * 3 * 3]();
    picture.SetData(data, 2, 3, false, false, true);
    EXPECT_EQ(picture.GetData(), data);
    EXPECT_EQ(picture.GetWidth(), 2);
    EXPECT_EQ(picture.GetHeight(), 3);
    EXPECT_EQ(picture.GetStride(), 6);
    EXPECT_EQ(picture.GetTransparency(), eTransparencyNone);
    EXPECT_FALSE(picture.IsRGBOrder());
    EXPECT_TRUE(picture.IsBottomUp());
    // The picture frees the adopted heap buffer with itself.
}

namespace {

// True only when the command ends with status 0. The commands here rely on a POSIX shell for their
// quotes and redirections.
bool RunCommand(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

} // namespace

TEST(TPictureMEM, ScaleFromMatchesFfmpegLanczos)
{
    if (!RunCommand("ffmpeg -version > /dev/null 2>&1"))
        GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps.sh)";
    TTempDir dir;
    TPictureMEM source;
    MakePicture(source, 64, 64, true);
    // Smooth shapes plus a sharp edge, so the filter's ringing shows.
    Fill(source, [](int x, int y) {
        return std::vector<uint8_t>{uint8_t(x * 4), uint8_t(y * 4), uint8_t(x > 20 && x < 40 ? 250 : 10),
                                    uint8_t(128 + (x + y) % 128)};
    });
    {
        // The stream lives in its own scope so that it is flushed and closed before ffmpeg opens
        // the file. Writing the buffer in one piece works because rows are packed: 64 * 64 * 4 =
        // 16384 bytes.
        std::ofstream raw(dir / "in.rgba", std::ios::binary);
        raw.write(reinterpret_cast<const char*>(source.GetData()), source.GetDataSize());
    }
    ASSERT_TRUE(RunCommand("ffmpeg -loglevel error -y -f rawvideo -pix_fmt rgba -s 64x64 -i '" + dir / "in.rgba" +
                           "' -vf scale=32:32:flags=lanczos -f rawvideo -pix_fmt rgba '" + dir / "out.rgba" + "'"));
    std::ifstream in(dir / "out.rgba", std::ios::binary);
    const std::vector<uint8_t> expected{std::istreambuf_iterator<char>(in), {}};
    // Stops here if ffmpeg wrote anything but 4096 bytes, since the loop below takes its length
    // from this output and indexes the scaled picture with it.
    ASSERT_EQ(expected.size(), 32u * 32u * 4u);

    TPictureMEM scaled;
    ASSERT_TRUE(scaled.ScaleFrom(source, wxSize(32, 32), false));
    EXPECT_EQ(scaled.GetWidth(), 32);
    EXPECT_EQ(scaled.GetBytesPerPixel(), 4);
    EXPECT_TRUE(scaled.HasAlphaChannel());
    int worst = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::abs(int(scaled.GetData()[i]) - int(expected[i])));
    // One step per channel is left for differences in rounding; a different filter kernel or
    // sample position should show as a larger error at the sharp edge.
    EXPECT_LE(worst, 1);
}

TEST(TPictureMEM, ScaleFromTakesEveryRow)
{
    // A picture whose last row differs: a plain copy at the same size keeps it.
    TPictureMEM source;
    MakePicture(source, 8, 8, false);
    Fill(source, [](int, int y) { return std::vector<uint8_t>{uint8_t(y == 7 ? 255 : 0), 0, 0}; });
    TPictureMEM scaled;
    // The last argument marks the result as bottom-up. It does not reverse the stored rows, as the
    // loop below shows.
    ASSERT_TRUE(scaled.ScaleFrom(source, wxSize(8, 8), true));
    EXPECT_TRUE(scaled.IsBottomUp());
    // Reads the storage directly, because GetRow would follow the bottom-up flag and return row 7
    // for y = 0.
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(scaled.GetData()[y * scaled.GetStride()], y == 7 ? 255 : 0) << y;
}
