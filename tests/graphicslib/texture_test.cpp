// Texture pages and render sprites: trimming, single-coloured borders, cutting into
// pieces with a page each or in shared pages, partial pieces, booking textures
// without pixels, and releasing pieces and pages.

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "graphicslib/graphicsInterface.h"
#include "support/recordingrenderer.h"
#include "support/tempdir.h"

namespace {

using Pixels = std::vector<uint8_t>;

// Opaque pixels that differ from their neighbours (no uniform borders).
Pixels Multicoloured(int w, int h)
{
    // The vector is value-initialised and packed: four bytes a pixel, rows of w * 4 bytes with no
    // padding. Create passes the same w * 4 as the row length, so the two have to change together.
    Pixels p(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &p[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // The casts wrap at 256, yet neighbours still differ: red changes with each step in x
            // and green with each step in y, also from 255 to 0. Column 2044, for example, gets
            // red 252.
            q[0] = uint8_t(x);
            q[1] = uint8_t(y);
            q[2] = uint8_t(x * 7 + y * 13);
            q[3] = 255;
        }
    return p;
}

// Colour and alpha are both zero, so the picture counts as clear for the trimming and also has one
// uniform colour until SetPixel puts something in it.
Pixels Transparent(int w, int h)
{
    return Pixels(size_t(w) * size_t(h) * 4, 0);
}

void SetPixel(Pixels& p, int w, int x, int y, uint8_t value)
{
    // w is the width of the whole picture, needed to find the row. The index is not checked, so x
    // and y must lie inside the picture.
    uint8_t* q = &p[(size_t(y) * size_t(w) + size_t(x)) * 4];
    // Alpha gets the same value as the colours, so any value but 0 makes the pixel visible to the
    // trimming.
    q[0] = q[1] = q[2] = q[3] = value;
}

// Gathers a piece's place in the picture (src) and in its page, so that one comparison checks them
// together. Right and bottom are exclusive: a piece of the single pixel (40, 60) has the src
// values 40, 60, 41, 61.
struct TPieceRects
{
    int srcLeft, srcTop, srcRight, srcBottom;
    int pageLeft, pageTop, pageRight, pageBottom;
    int borders;
    // The defaulted operator compares member by member, so a field added here takes part in the
    // comparisons by itself.
    bool operator==(const TPieceRects&) const = default;
};

TPieceRects PieceRects(const TTextureHandle& h)
{
    // The values are assigned by position and are all plain numbers, so they must follow the field
    // order of TPieceRects; a swapped pair would still compile.
    return {h.srcLeft, h.srcTop, h.srcRight, h.srcBottom, h.pageLeft, h.pageTop, h.pageRight, h.pageBottom,
            h.borders};
}

// GoogleTest finds this operator through the type's namespace and prints readable rectangles when
// a comparison fails, so it has to stay in the same namespace as TPieceRects.
std::ostream& operator<<(std::ostream& os, const TPieceRects& r)
{
    return os << "src(" << r.srcLeft << "," << r.srcTop << "," << r.srcRight << "," << r.srcBottom << ") page("
              << r.pageLeft << "," << r.pageTop << "," << r.pageRight << "," << r.pageBottom << ") borders "
              << r.borders;
}

TRenderSprite* Create(TRecordingRenderer& renderer, const Pixels& pixels, int w, int h, bool noTrim = false)
{
    TRenderSprite* sprite = nullptr;
    // A fatal ASSERT cannot be used in a function that returns a value, so a failure is reported
    // here and the test goes on. The caller hands the sprite back with FreeTexture.
    EXPECT_TRUE(renderer.CreateTexture(sprite, pixels.data(), w, h, 4, w * 4, noTrim));
    return sprite;
}

} // namespace

TEST(TextureHelpers, NextPowerOfTwo)
{
    EXPECT_EQ(NextPowerOfTwo(1), 1u);
    // A value between two powers goes up to the next one, an exact power such as 128 stays as it
    // is, and 0 stays 0 instead of becoming 1.
    EXPECT_EQ(NextPowerOfTwo(100), 128u);
    EXPECT_EQ(NextPowerOfTwo(128), 128u);
    EXPECT_EQ(NextPowerOfTwo(0), 0u);
    EXPECT_EQ(NextPowerOfTwo(2049), 4096u);
}

TEST(TextureHelpers, TrimKeepsTopAndLeftOfAnOpaqueCorner)
{
    Pixels p = Transparent(10, 8);
    SetPixel(p, 10, 0, 0, 255);
    SetPixel(p, 10, 5, 3, 255);
    int left = 0, top = 0, w = 10, h = 8;
    // The visible pixel at (0, 0) pins left and top. On the other sides the last visible pixel is
    // (5, 3), which leaves a width of 5 + 1 = 6 and a height of 3 + 1 = 4.
    TGraphicsInterface::TrimTransparentBorders(left, top, w, h, p.data());
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
}

TEST(TextureHelpers, TrimInsideARectangle)
{
    // A 4 x 4 area at (2, 1) of a 10-pixel-wide image, opaque only at its (1, 2).
    Pixels p = Transparent(10, 6);
    // In picture coordinates the pixel is the area's corner (2, 1) plus (1, 2), which gives (3,
    // 3).
    SetPixel(p, 10, 3, 3, 255);
    SetPixel(p, 10, 9, 5, 255); // outside the area
    int left = 0, top = 0, w = 4, h = 4;
    // The area's row comes before its column: 1 is y and 2 is x. Read the other way round, the
    // pixel would be found at (2, 1) and not at (1, 2). The results count from the area's corner,
    // not the picture's.
    TGraphicsInterface::TrimTransparentBordersInRect(left, top, w, h, 10, 1, 2, p.data());
    EXPECT_EQ(left, 1);
    EXPECT_EQ(top, 2);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
}

namespace {

// The trim rules column by column, as plainly as they read.
void ReferenceTrim(int& left, int& top, int& width, int& height, int stride, const Pixels& p)
{
    // The stride counts pixels, not bytes; the fourth byte of a pixel is its alpha, and the
    // colours play no part in the trimming.
    const auto alpha = [&](int x, int y) { return p[(size_t(y) * size_t(stride) + size_t(x)) * 4 + 3]; };
    const auto rowClear = [&](int y, int from, int to) {
        for (int x = from; x < to; ++x)
            if (alpha(x, y))
                return false;
        return true;
    };
    const auto columnClear = [&](int x, int from, int to) {
        for (int y = from; y < to; ++y)
            if (alpha(x, y))
                return false;
        return true;
    };
    // A visible first pixel means that neither row 0 nor column 0 is clear, so there is nothing to
    // cut at the top or left.
    if (alpha(0, 0) == 0) {
        while (top < height && rowClear(top, 0, width))
            ++top;
        // The height shrinks only after the loop, because the loop compares top with the full
        // height. A wholly clear 5 x 3 picture ends with top 3 and height 0 and returns with left
        // 0 and width 5 untouched.
        height -= top;
        if (height <= 0)
            return;
        // Columns are tested over the rows that are left. The rows cut above are clear, so they
        // could not change the answer.
        while (left < width && columnClear(left, top, top + height))
            ++left;
        width -= left;
    }
    if (height <= 0 || width <= 0)
        return;
    int count = 0;
    // The row at top holds a visible pixel by now, so the walk up from the bottom ends there at
    // the latest. The count is subtracted afterwards because the start of the loop depends on
    // height.
    for (int y = top + height - 1; y > 0 && rowClear(y, left, left + width); --y)
        ++count;
    height -= count;
    count = 0;
    // This uses the height already cut at the bottom; the column at left still holds a visible
    // pixel and stops the walk.
    for (int x = left + width - 1; x > 0 && columnClear(x, top, top + height); --x)
        ++count;
    width -= count;
}

} // namespace

TEST(TextureHelpers, TrimMatchesTheColumnByColumnRules)
{
    // A fixed seed lets a failing round be repeated. The generator returns bits 16 to 30 because
    // the low bits of such a generator repeat after short periods; the unsigned overflow is well
    // defined.
    uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int round = 0; round < 300; ++round) {
        // Sizes run from 1 x 1 to 23 x 19, so single rows and columns turn up as well.
        const int w = 1 + int(next() % 23), h = 1 + int(next() % 19);
        Pixels p = Transparent(w, h);
        // Zero to three visible pixels: zero gives wholly clear pictures, and few dots leave wide
        // borders to trim. The dot value 1 + next() % 255 is at least 1, so a dot is always
        // visible.
        const int dots = int(next() % 4);
        for (int i = 0; i < dots; ++i)
            SetPixel(p, w, int(next() % unsigned(w)), int(next() % unsigned(h)), uint8_t(1 + next() % 255));
        int l1 = 0, t1 = 0, w1 = w, h1 = h, l2 = 0, t2 = 0, w2 = w, h2 = h;
        TGraphicsInterface::TrimTransparentBorders(l1, t1, w1, h1, p.data());
        ReferenceTrim(l2, t2, w2, h2, w, p);
        ASSERT_EQ(std::make_tuple(l1, t1, w1, h1), std::make_tuple(l2, t2, w2, h2)) << "round " << round;
    }
}

TEST(TexturePages, OneOpaquePixelGivesOnePixelPiece)
{
    TRecordingRenderer renderer;
    Pixels p = Transparent(100, 100);
    SetPixel(p, 100, 40, 60, 200);
    TRenderSprite* sprite = Create(renderer, p, 100, 100);
    ASSERT_EQ(sprite->GetPieces().size(), 1u);
    // The 100 x 100 picture shrinks to its one visible pixel, which moves to the corner of the
    // page. No cut was made, so borders is 0.
    EXPECT_EQ(PieceRects(*sprite->GetPieces()[0]), (TPieceRects{40, 60, 41, 61, 0, 0, 1, 1, 0}));
    // The sprite keeps the size before trimming, while the memory counts just the piece: 1 x 1 x 4
    // = 4 bytes.
    EXPECT_EQ(sprite->m_nWidth, 100);
    EXPECT_EQ(sprite->m_nHeight, 100);
    EXPECT_EQ(sprite->GetTextureBytes(), 4);
    // The pixel went into its page.
    EXPECT_EQ(renderer.PageTexture(0)->texels[3], 200);
    renderer.FreeTexture(sprite);
}

TEST(TexturePages, NoTrimKeepsTheWholePicture)
{
    TRecordingRenderer renderer;
    Pixels p = Transparent(100, 100);
    SetPixel(p, 100, 40, 60, 200);
    // The same picture as in the test above; with noTrim the clear border is stored too, so piece
    // and page cover the full 100 x 100.
    TRenderSprite* sprite = Create(renderer, p, 100, 100, true);
    ASSERT_EQ(sprite->GetPieces().size(), 1u);
    EXPECT_EQ(PieceRects(*sprite->GetPieces()[0]), (TPieceRects{0, 0, 100, 100, 0, 0, 100, 100, 0}));
    renderer.FreeTexture(sprite);
}

TEST(TexturePages, FlatTopRowsStayOutOfTheTexture)
{
    TRecordingRenderer renderer;
    Pixels p = Multicoloured(300, 200);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 300; ++x)
            std::memcpy(&p[(size_t(y) * 300 + size_t(x)) * 4], &p[0], 4);
    TRenderSprite* sprite = Create(renderer, p, 300, 200);
    // The 50 rows are opaque, so they are left out for their single colour and not for
    // transparency. Row 50 is the first with varying colours, hence the piece starts at 50 and is
    // 200 - 50 = 150 high.
    EXPECT_EQ(sprite->m_nUniformRows, 50);
    EXPECT_EQ(sprite->m_nUniformColumns, 0);
    ASSERT_EQ(sprite->GetPieces().size(), 1u);
    EXPECT_EQ(PieceRects(*sprite->GetPieces()[0]), (TPieceRects{0, 50, 300, 200, 0, 0, 300, 150, 0}));
    renderer.FreeTexture(sprite);

    // One colour only: no piece, no texture memory.
    Pixels flat(size_t(64) * 64 * 4, 9);
    // All 64 rows have the same colour, so nothing is left to store. Such a sprite without pieces
    // is still valid and has to pass through FreeTexture.
    TRenderSprite* blank = Create(renderer, flat, 64, 64);
    EXPECT_TRUE(blank->GetPieces().empty());
    EXPECT_EQ(blank->GetTextureBytes(), 0);
    EXPECT_EQ(blank->m_nUniformRows, 64);
    renderer.FreeTexture(blank);
}

TEST(TexturePages, LargePicturesAreCutWithOverlappingPieces)
{
    TRecordingRenderer renderer;
    const Pixels p = Multicoloured(3000, 100);
    TRenderSprite* sprite = Create(renderer, p, 3000, 100);
    // The first piece is 2046 wide and the second starts at 2044, so columns 2044 and 2045 are in
    // both. Without its border line the first shows columns up to 2044 and the second from 2045
    // on: no gap and no double column. The rest is 3000 - 2044 = 956 wide.
    ASSERT_EQ(sprite->GetPieces().size(), 2u);
    EXPECT_EQ(PieceRects(*sprite->GetPieces()[0]), (TPieceRects{0, 0, 2046, 100, 0, 0, 2046, 100, ePieceBorderRight}));
    EXPECT_EQ(PieceRects(*sprite->GetPieces()[1]), (TPieceRects{2044, 0, 3000, 100, 0, 0, 956, 100, ePieceBorderLeft}));
    ASSERT_EQ(renderer.textureRequests.size(), 2u);
    // The device textures are asked for in the exact size of the pieces, not in the page size.
    EXPECT_EQ(renderer.textureRequests[0].width, 2046);
    EXPECT_EQ(renderer.textureRequests[1].width, 956);
    // Each page holds its piece's pixels, the neighbour's line included.
    EXPECT_EQ(renderer.PageTexture(1)->texels[0], uint8_t(2044));
    renderer.FreeTexture(sprite);
    EXPECT_EQ(renderer.liveTextures, 0);
}

TEST(TexturePages, PageSizeDecidesWhetherToCut)
{
    TRecordingRenderer renderer;
    renderer.SetTexturePageSize(64);
    TRenderSprite* smaller = Create(renderer, Multicoloured(63, 10), 63, 10);
    EXPECT_EQ(smaller->GetPieces().size(), 1u);
    EXPECT_EQ(smaller->GetPieces()[0]->borders, 0);
    // With trimming allowed, a picture as wide as the page is already cut; it has to be narrower
    // to stay whole.
    TRenderSprite* equal = Create(renderer, Multicoloured(64, 10), 64, 10);
    EXPECT_EQ(equal->GetPieces().size(), 2u);
    renderer.FreeTexture(smaller);
    renderer.FreeTexture(equal);
}

TEST(TexturePages, PowerOfTwoTextures)
{
    TRecordingRenderer renderer;
    renderer.SetPowerOfTwoTextures(true);
    TRenderSprite* sprite = Create(renderer, Multicoloured(100, 60), 100, 60);
    const TTexturePage& page = *renderer.GetTexturePages()[0];
    // The page grows to the next powers of two, 100 to 128 and 60 to 64, while the piece keeps its
    // own size.
    EXPECT_EQ(page.width, 128.0f);
    EXPECT_EQ(page.height, 64.0f);
    // The packer books one more column and row than the piece needs, 101 x 61 for 100 x 60, which
    // keeps a free line on the right and at the bottom.
    EXPECT_EQ(page.packer.GetUsedRects(), (std::vector<wxRect>{{0, 0, 101, 61}}));
    EXPECT_EQ(PieceRects(*sprite->GetPieces()[0]), (TPieceRects{0, 0, 100, 60, 0, 0, 100, 60, 0}));
    renderer.FreeTexture(sprite);
}

TEST(TexturePages, ReleasingTheOnlyPieceFreesTheSlot)
{
    TRecordingRenderer renderer;
    TRenderSprite* a = Create(renderer, Multicoloured(20, 20), 20, 20);
    TRenderSprite* b = Create(renderer, Multicoloured(30, 30), 30, 30);
    EXPECT_EQ(b->GetPieces()[0]->texture, 1);
    renderer.FreeTexture(a);
    // The emptied page keeps its slot in the list, because pieces refer to pages by index:
    // removing it would turn b's index 1 into a wrong one.
    EXPECT_EQ(renderer.GetTexturePages()[0]->lpTexture, nullptr);
    // The first slot without a texture is taken again, so the list stays at two pages instead of
    // growing.
    TRenderSprite* c = Create(renderer, Multicoloured(40, 10), 40, 10);
    EXPECT_EQ(c->GetPieces()[0]->texture, 0);
    EXPECT_EQ(renderer.GetTexturePages().size(), 2u);
    renderer.FreeTexture(b);
    renderer.FreeTexture(c);
    EXPECT_EQ(renderer.liveTextures, 0);
}

namespace {

// Pages without texel storage: pictures of billions of texels cost no memory.
class TTexelFreeRenderer : public TRecordingRenderer
{
  public:
    bool CreateRenderTexture(int width, int height, int bytesPerTexel, TTexturePage& page) override
    {
        auto texture = std::make_unique<TRecordedTexture>();
        texture->m_nWidth = width;
        texture->m_nHeight = height;
        texture->m_nBytesPerTexel = bytesPerTexel;
        page.lpTexture = std::move(texture);
        // The base method is not called here, so the count has to be raised by hand for the final
        // check of liveTextures to come out at 0.
        ++liveTextures;
        return true;
    }
};

// Stores the pages that may be compressed as a compressing back end does: in whole 4 x 4 blocks,
// the device texture larger than asked.
class TBlockRenderer : public TRecordingRenderer
{
  public:
    using TRecordingRenderer::TRecordingRenderer;
    bool CreateRenderTexture(int width, int height, int bytesPerTexel, TTexturePage& page) override
    {
        // The base class has to create the texture first, as its size is changed afterwards.
        // page.onePiece must already be set by the caller at this point.
        if (!TRecordingRenderer::CreateRenderTexture(width, height, bytesPerTexel, page))
            return false;
        if (page.onePiece) {
            auto& texture = static_cast<TRecordedTexture&>(*page.lpTexture);
            // Adding 3 and clearing the two low bits rounds up to a multiple of 4: 13 becomes 16,
            // 10 becomes 12, and 16 stays 16.
            texture.m_nWidth = (width + 3) & ~3;
            texture.m_nHeight = (height + 3) & ~3;
            // The storage follows the new size, so that rows written with the larger width still
            // fit.
            texture.texels.assign(size_t(texture.m_nWidth) * size_t(texture.m_nHeight) * 4, 0);
        }
        return true;
    }
};

} // namespace

TEST(TexturePages, TextureBytesOfAHugePictureStopAtTheIntRange)
{
    TTexelFreeRenderer renderer;
    renderer.SetTexturePageSize(5000);
    auto* sprite = new TRenderSprite;
    // Untrimmed, the pixels are not looked at.
    ASSERT_TRUE(renderer.PlaceInTexturePages(30000, 30000, 4, sprite, true, nullptr));
    // A piece is 4998 wide and the next starts 4996 further on, as 2046 and 2044 do for a page of
    // 2048. Six pieces reach 5 x 4996 + 4998 = 29978, short of 30000, so each direction takes
    // seven and the picture 7 x 7 = 49.
    EXPECT_EQ(sprite->GetPieces().size(), 49u);
    // The picture alone needs 30000 x 30000 x 4 = 3.6 billion bytes, more than an int holds, so
    // the sum has to stop at the limit instead of wrapping to a negative number.
    EXPECT_EQ(sprite->GetTextureBytes(), INT_MAX);
    renderer.FreeRenderSprite(sprite);
    EXPECT_EQ(renderer.liveTextures, 0);
}

TEST(TexturePages, RefusedDeviceTextureFailsThePlacement)
{
    TRecordingRenderer renderer;
    renderer.refuseTextures = true;
    TRenderSprite* sprite = nullptr;
    const Pixels p = Multicoloured(10, 10);
    EXPECT_FALSE(renderer.CreateTexture(sprite, p.data(), 10, 10, 4, 40, false));
    // After a failure the caller gets no sprite, so there is nothing to free.
    EXPECT_EQ(sprite, nullptr);
}

TEST(TexturePages, ThreeBytePixelsAreWidened)
{
    TRecordingRenderer renderer;
    std::vector<uint8_t> rgb(2 * 2 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i + 1);
    TRenderSprite* sprite = nullptr;
    // The row length is 6 bytes, 2 pixels of 3. The bytes keep their order and an alpha of 255 is
    // put in after each third one.
    ASSERT_TRUE(renderer.CreateTexture(sprite, rgb.data(), 2, 2, 3, 6, false));
    const auto& texels = renderer.PageTexture(0)->texels;
    EXPECT_EQ((std::vector<uint8_t>(texels.begin(), texels.begin() + 8)), (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
    renderer.FreeTexture(sprite);
}

TEST(SharedPages, SmallPicturesShareOnePage)
{
    TRecordingRenderer renderer(false);
    TRenderSprite* a = Create(renderer, Multicoloured(100, 50), 100, 50);
    TRenderSprite* b = Create(renderer, Multicoloured(30, 30), 30, 30);
    ASSERT_EQ(renderer.GetTexturePages().size(), 1u);
    const TTexturePage& page = *renderer.GetTexturePages()[0];
    EXPECT_EQ(page.width, 2048.0f);
    // Each picture books one extra column and row. The second booking starts at x = 101, right
    // behind the first, so column 100 stays empty between the two pictures.
    EXPECT_EQ(page.packer.GetUsedRects(), (std::vector<wxRect>{{0, 0, 101, 51}, {101, 0, 31, 31}}));
    EXPECT_EQ(PieceRects(*a->GetPieces()[0]), (TPieceRects{0, 0, 100, 50, 0, 0, 100, 50, 0}));
    EXPECT_EQ(PieceRects(*b->GetPieces()[0]), (TPieceRects{0, 0, 30, 30, 101, 0, 131, 30, 0}));
    EXPECT_EQ(b->GetPieces()[0]->pageX, 101.0f);
    renderer.FreeTexture(a);
    // The shared page has to outlive a, since b still lies in it; the device texture goes with the
    // last piece.
    EXPECT_NE(page.lpTexture, nullptr);
    renderer.FreeTexture(b);
    EXPECT_EQ(page.lpTexture, nullptr);
    EXPECT_EQ(renderer.liveTextures, 0);
    // The freed slot takes the next picture.
    TRenderSprite* c = Create(renderer, Multicoloured(10, 10), 10, 10);
    EXPECT_EQ(c->GetPieces()[0]->texture, 0);
    EXPECT_EQ(renderer.GetTexturePages().size(), 1u);
    renderer.FreeTexture(c);
}

namespace {

// One shared page of 1000 x 1000 whose only free room is the rectangle left.
void PrepareNearlyFullPage(TRecordingRenderer& renderer, const std::vector<wxRect>& booked)
{
    renderer.SetTexturePageSize(1000);
    int pw = 1, ph = 1;
    bool r = true, b = true;
    wxPoint place;
    // Placing a 1 x 1 piece is just a way to make page 0 exist. The assertion ends this helper but
    // not the calling test.
    ASSERT_EQ(renderer.PlaceInSharedPage(pw, ph, 4, false, r, b, place), 0);
    TTexturePage& page = *renderer.GetTexturePages()[0];
    // The reset drops the booking of the 1 x 1 piece, so the rectangles given are the only ones in
    // the packer.
    page.packer.Reset(1000, 1000, false);
    // The used area is kept beside the packer and has to be rebuilt with it. Bookings of 700 x
    // 1000 and 300 x 300 give 790000 of the 1000000 texels.
    page.used = 0;
    for (const wxRect& rect : booked) {
        page.packer.PlaceRect(rect);
        page.used += rect.width * rect.height;
    }
}

} // namespace

TEST(SharedPages, PartialPieceFillsTheLargestFreeRectangle)
{
    TRecordingRenderer renderer(false);
    PrepareNearlyFullPage(renderer, {{0, 0, 700, 1000}, {700, 700, 300, 300}});
    // The rest of the test depends on this rectangle, so a different packing stops it here.
    ASSERT_EQ(renderer.GetTexturePages()[0]->packer.GetLargestFreeRect(), wxRect(700, 0, 300, 700));
    int pw = 600, ph = 600;
    bool rightOnBorder = true, bottomOnBorder = true;
    wxPoint place;
    // Size and border flags go in and come back changed. 600 x 600 does not fit into 300 x 700, so
    // the width is cut to 300 while the height of 600 fits.
    EXPECT_EQ(renderer.PlaceInSharedPage(pw, ph, 4, false, rightOnBorder, bottomOnBorder, place), 0);
    EXPECT_EQ(pw, 300);
    EXPECT_EQ(ph, 600);
    // The shortened piece no longer reaches the picture's right edge, so this flag is cleared; the
    // bottom edge is still reached.
    EXPECT_FALSE(rightOnBorder);
    EXPECT_TRUE(bottomOnBorder);
    EXPECT_EQ(place, wxPoint(700, 0));

    // A noTrim piece is never shortened: it gets a new page.
    pw = 600;
    // Both sizes are set again because the first call has written the shortened width back.
    ph = 600;
    EXPECT_EQ(renderer.PlaceInSharedPage(pw, ph, 4, true, rightOnBorder, bottomOnBorder, place), 1);
    EXPECT_EQ(pw, 600);
}

TEST(SharedPages, NarrowFreeRectangleTakesNoPartialPiece)
{
    TRecordingRenderer renderer(false);
    PrepareNearlyFullPage(renderer, {{0, 0, 900, 1000}});
    ASSERT_EQ(renderer.GetTexturePages()[0]->packer.GetLargestFreeRect(), wxRect(900, 0, 100, 1000));
    int pw = 600, ph = 600;
    bool rightOnBorder = true, bottomOnBorder = true;
    wxPoint place;
    // The free strip is 1000 high but just 100 wide, too narrow to be worth a part of the picture.
    // The piece goes whole to the corner of a new page, with its size and flags unchanged.
    EXPECT_EQ(renderer.PlaceInSharedPage(pw, ph, 4, false, rightOnBorder, bottomOnBorder, place), 1);
    EXPECT_EQ(pw, 600);
    EXPECT_TRUE(rightOnBorder);
    EXPECT_EQ(place, wxPoint(0, 0));
}

TEST(SharedPages, PartialPiecesCoverTheWholePicture)
{
    // Through the cutting step: the picture's rest becomes further pieces in a new page.
    TRecordingRenderer renderer(false);
    PrepareNearlyFullPage(renderer, {{0, 0, 700, 1000}, {700, 700, 300, 300}});
    const Pixels p = Multicoloured(597, 597);
    TRenderSprite* sprite = Create(renderer, p, 597, 597);
    ASSERT_GE(sprite->GetPieces().size(), 2u);
    const TTextureHandle& first = *sprite->GetPieces()[0];
    EXPECT_EQ(first.texture, 0);
    EXPECT_EQ(first.pageLeft, 700);
    // The right side is a cut inside the picture, so it carries a border line that the next piece
    // shows.
    EXPECT_EQ(first.borders & ePieceBorderRight, ePieceBorderRight);
    // Every picture pixel lies in some piece's shown part.
    std::vector<int> covered(597 * 597, 0);
    for (const auto& piece : sprite->GetPieces()) {
        // The shown part is the src rectangle less one line on each side marked as a border; those
        // lines repeat pixels of the neighbouring piece.
        const int l = piece->srcLeft + ((piece->borders & ePieceBorderLeft) ? 1 : 0);
        const int r = piece->srcRight - ((piece->borders & ePieceBorderRight) ? 1 : 0);
        const int t = piece->srcTop + ((piece->borders & ePieceBorderTop) ? 1 : 0);
        const int b = piece->srcBottom - ((piece->borders & ePieceBorderBottom) ? 1 : 0);
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                ++covered[size_t(y) * 597 + size_t(x)];
    }
    // A count of 0 would be a gap between pieces and 2 a pixel drawn twice.
    for (int c : covered)
        ASSERT_EQ(c, 1);
    renderer.FreeTexture(sprite);
}

TEST(SharedPages, AllocatedPiecesKeepTheirPageUntilTheLast)
{
    TRecordingRenderer renderer(false);
    const TTextureHandle big = renderer.AllocateTexturePiece(600, 600, 4, false);
    ASSERT_EQ(big.texture, 0);
    // The page is made wider than the 600 asked for, which leaves room for the two 100 x 60 pieces
    // that follow.
    ASSERT_EQ(renderer.textureRequests.back().width, 1024);
    const TTextureHandle a = renderer.AllocateTexturePiece(100, 60, 4, false);
    const TTextureHandle b = renderer.AllocateTexturePiece(100, 60, 4, false);
    EXPECT_EQ(a.texture, 0);
    EXPECT_EQ(b.texture, 0);
    for (const TTextureHandle& h : {a, b}) {
        EXPECT_LE(h.pageRight, 1024);
        EXPECT_LE(h.pageBottom, 1024);
        EXPECT_EQ(h.pageRight - h.pageLeft, 100);
    }
    // The piece that opened the page goes first, yet the page stays: what counts is whether pieces
    // are left, not which one came first.
    renderer.ReleaseTextureHandle(big);
    renderer.ReleaseTextureHandle(a);
    EXPECT_NE(renderer.GetTexturePages()[0]->lpTexture, nullptr);
    renderer.ReleaseTextureHandle(b);
    EXPECT_EQ(renderer.GetTexturePages()[0]->lpTexture, nullptr);

    // An own page is exactly the size asked for and searches no page.
    const TTextureHandle own = renderer.AllocateTexturePiece(100, 60, 4, true);
    // The width is 100 and not 101: a page with a single piece needs no free line towards a
    // neighbour.
    EXPECT_EQ(renderer.textureRequests.back().width, 100);
    EXPECT_EQ(renderer.textureRequests.back().height, 60);
    renderer.ReleaseTextureHandle(own);
    EXPECT_EQ(renderer.liveTextures, 0);
}

TEST(SharedPages, BlankTexturesGetAPageOfTheirOwnPerPiece)
{
    TRecordingRenderer renderer(true);
    TRenderSprite* sprite = nullptr;
    // Without pixels there is nothing to trim or cut by content, and with noTrim set the 2048 x
    // 2048 texture stays in one piece.
    ASSERT_TRUE(renderer.CreateTexture(sprite, nullptr, 2048, 2048, 4, 2048 * 4, true));
    ASSERT_EQ(sprite->GetPieces().size(), 1u);
    EXPECT_EQ(sprite->GetPieces()[0]->texture, 0);
    EXPECT_EQ(renderer.textureRequests.back().width, 2048);
    // The texture is created but nothing is copied into it.
    EXPECT_EQ(renderer.uploads, 0);
    renderer.FreeTexture(sprite);
    EXPECT_EQ(renderer.liveTextures, 0);
}

TEST(TexturePages, ResetEmptiesEveryPacker)
{
    TRecordingRenderer renderer(false);
    TRenderSprite* sprite = Create(renderer, Multicoloured(50, 40), 50, 40);
    renderer.ResetTexturePages();
    const TTexturePage& page = *renderer.GetTexturePages()[0];
    // The free list is empty as well, not filled with one rectangle for the whole page.
    EXPECT_TRUE(page.packer.GetFreeRects().empty());
    EXPECT_TRUE(page.packer.GetUsedRects().empty());
    // The piece's booking is already gone here, so releasing it must not depend on finding it in
    // the packer.
    renderer.FreeTexture(sprite);
}

TEST(TextureHelpers, WriteStderrLogReplacesTheFile)
{
    TTempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    // The log goes to stderr.log in the current directory, so the test moves to a temporary one to
    // keep the real directory untouched.
    std::filesystem::current_path(dir.Path());
    WriteStderrLog("first text");
    WriteStderrLog("second");
    std::ifstream in("stderr.log", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // Going back comes before the check and before dir is destroyed, as a current directory cannot
    // be removed on some systems. The stream is declared after dir and therefore closes first.
    std::filesystem::current_path(before);
    // The second text is shorter on purpose: overwriting without truncating would leave
    // "secondtext", and appending "first textsecond".
    EXPECT_EQ(text, "second");
}

// Only a page that holds one piece at its corner, written whole, may be stored in blocks: pieces
// placed anywhere else and glyphs written one by one do not fall on the blocks. Texture
// coordinates count in the device texture's real size.
TEST(TexturePages, OnlyPagesOfOnePieceAtTheCornerMayBeStoredInBlocks)
{
    struct TCase {
        const char* what;
        bool perPiece;
        int pageSize;
        int width, height;
        bool blank;
        bool onePiece;
    };
    // 13 and 10 are not multiples of 4, so a texture stored in blocks differs in size from the
    // picture.
    const TCase cases[] = {
        {"a picture with a page of its own", true, 2048, 13, 10, false, true},
        {"a picture cut into pieces, each with a page of its own", true, 64, 100, 10, false, true},
        {"pictures in shared pages", false, 2048, 13, 10, false, false},
        {"a texture made without pixels (a glyph atlas)", true, 2048, 13, 10, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TBlockRenderer renderer(c.perPiece);
        renderer.SetTexturePageSize(c.pageSize);
        TRenderSprite* sprite = nullptr;
        const Pixels pixels = Multicoloured(c.width, c.height);
        // The blank case passes null pixels and sets noTrim at once, the way a texture to be
        // filled later is made.
        ASSERT_TRUE(renderer.CreateTexture(sprite, c.blank ? nullptr : pixels.data(), c.width, c.height, 4,
                                           c.width * 4, c.blank));
        ASSERT_FALSE(sprite->GetPieces().empty());
        for (const auto& piece : sprite->GetPieces()) {
            const TTexturePage& page = *renderer.GetTexturePages()[size_t(piece->texture)];
            EXPECT_EQ(page.onePiece, c.onePiece);
            // The page must take its size from the texture that was made, not from the request.
            // For 13 texels in a texture 16 wide the right edge is 13 / 16, where the requested
            // width would give 1.
            EXPECT_EQ(page.width, float(page.lpTexture->m_nWidth));
            EXPECT_EQ(page.height, float(page.lpTexture->m_nHeight));
            if (page.onePiece) {
                EXPECT_EQ(piece->pageLeft, 0);
                EXPECT_EQ(piece->pageTop, 0);
            }
        }
        // The exact size is checked for the uncut 13 x 10 picture; the cut one has pages of other
        // sizes.
        if (c.onePiece && c.pageSize == 2048) {
            const TTexturePage& page = *renderer.GetTexturePages()[0];
            EXPECT_EQ(page.width, 16.0f);
            EXPECT_EQ(page.height, 12.0f);
        }
        renderer.FreeTexture(sprite);
        EXPECT_EQ(renderer.liveTextures, 0);
    }
}
