// Loadable pictures: the load road through the sprite cache, cache keys, failed
// loads and their reset, codec choice, hit masks, sizes from headers, blank and
// borrowed textures, saving, and drawing relative to the paint control.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <limits>

#include "baselib/composedfile.h"
#include "baselib/file.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"
#include "pngfiles.h"
#include "support/composedwriter.h"
#include "support/logcapture.h"
#include "support/recordingrenderer.h"
#include "support/tempdir.h"

namespace {

// An opaque RGB picture whose pixels differ (no flat borders), width x height.
void WriteOpaquePng(const std::string& path, int width, int height)
{
    // The braces give colour type, bit depth, interlacing, transparency chunk, width and height.
    // ASSERT_TRUE in a helper returns from the helper alone, so a test goes on after a failed
    // write and stumbles later, in its own Load.
    ASSERT_TRUE(WriteTestPng(path, {PNG_COLOR_TYPE_RGB, 8, false, false, width, height}));
}

// Makes its own paint control the current one for the length of a scope. The destructor sets the
// current control to null and does not bring back an earlier one, so two scopes must not be
// nested.
struct TPaintScope
{
    TPaintScope(wxPoint position, float scrollX, float scrollY)
    {
        control.SetPosition(position);
        control.SetScroll(scrollX, scrollY);
        // The global pointer refers to the member of this very object. The scope therefore has to
        // stay a named local until the last Draw or GetVisibleRect that depends on it.
        TPaintControl::SetCurrent(&control);
    }
    ~TPaintScope() { TPaintControl::SetCurrent(nullptr); }
    TPaintControl control;
};

} // namespace

// Two default pictures with the same path build the same cache key, so the second Load finds the
// sprite of the first and uploads nothing.
TEST(TPictureIO, SamePathTwiceDecodesOnce)
{
    TTempDir dir;
    TRecordingRenderer renderer;
    const std::string path = dir / "a.png";
    WriteOpaquePng(path, 20, 10);
    TPictureIO first, second;
    ASSERT_TRUE(first.Load(FromUTF8(path), 0));
    ASSERT_TRUE(second.Load(FromUTF8(path), 0));
    EXPECT_EQ(first.GetSprite(), second.GetSprite());
    // One more than the two pictures that hold it. The count is read before FindCachedSprite is
    // called further down, so that lookup cannot influence it.
    EXPECT_EQ(first.GetSprite()->GetRefCount(), 3);
    EXPECT_EQ(renderer.uploads, 1);
    EXPECT_EQ(first.GetCacheKey(), FromUTF8(path) + u"_0_2_0_0");
    EXPECT_EQ(renderer.FindCachedSprite(FromUTF8(path) + u"_0_2_0_0"), first.GetSprite());
    EXPECT_EQ(second.GetWidth(), 20);
    // Mode 0 drops the pixels.
    EXPECT_EQ(first.GetData(), nullptr);
}

// The key is built from the sprite's settings alone: no picture is loaded here, no renderer exists
// and the path need not name a real file.
TEST(TPictureIO, CacheKeyNamesModeKeyAndTrim)
{
    TSprite sprite(wxString(u"pics/b.png"));
    sprite.SetTransparency(eTransparencyColorKey, 0x123456);
    TPictureIO picture(sprite, false);
    // After the path's first number comes the transparency mode, 1 for a colour key, then the key
    // in decimal (0x123456 is 1193046), then the trim switch.
    EXPECT_EQ(picture.GetCacheKey(), wxString(u"pics/b.png_0_1_1193046_0"));
    picture.SetNoTrim(true);
    picture.SetTransparency(eTransparencyNone, 0);
    // Both setters show in the key at once: mode and key colour fall to 0, and SetNoTrim turns the
    // last field from 0 to 1. Pictures that differ in either setting thus get separate cache
    // entries.
    EXPECT_EQ(picture.GetCacheKey(), wxString(u"pics/b.png_0_0_0_1"));
}

TEST(TPictureIO, FileTimeInTheKeyDecodesATouchedFileAgain)
{
    TTempDir dir;
    TRecordingRenderer renderer;
    const std::string path = dir / "t.png";
    WriteOpaquePng(path, 8, 8);
    // Moves the time forward from the file's own stamp, not from the clock. Ten seconds is a clear
    // step even on a file system with coarse times, and no waiting is needed.
    const auto touch = [&] {
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(10));
    };
    // Switch clear: a touched file shares the cached render sprite.
    TPictureIO plain, plainAfter;
    ASSERT_TRUE(plain.Load(FromUTF8(path), 0));
    touch();
    ASSERT_TRUE(plainAfter.Load(FromUTF8(path), 0));
    EXPECT_EQ(plain.GetSprite(), plainAfter.GetSprite());
    EXPECT_EQ(renderer.uploads, 1);

    // The switch is static and so applies to all pictures. It is cleared again right after the
    // second key is read, because later tests expect keys without a time.
    TPictureIO::SetKeyWithFileTime(true);
    TPictureIO before, after;
    ASSERT_TRUE(before.Load(FromUTF8(path), 0));
    // The key is stored before the file is touched, so that it stands for the first time stamp
    // whatever happens to the file afterwards.
    const wxString keyBefore = before.GetCacheKey();
    touch();
    ASSERT_TRUE(after.Load(FromUTF8(path), 0));
    const wxString keyAfter = after.GetCacheKey();
    TPictureIO::SetKeyWithFileTime(false);
    EXPECT_NE(keyBefore, keyAfter);
    const wxString prefix = FromUTF8(path) + u"_0_2_0_0_";
    // The time is appended as a further field: everything up to the trim field stays as it is with
    // the switch clear.
    EXPECT_EQ(keyBefore.substr(0, prefix.size()), prefix);
    EXPECT_NE(before.GetSprite(), after.GetSprite());
    // One upload for the two pictures loaded with the switch clear, one for before and one for
    // after. The first keyed load cannot reuse the earlier sprite either, since its key is longer.
    EXPECT_EQ(renderer.uploads, 3);
}

// A picture remembers that its load failed and refuses further loads until ResetLoadedPictures is
// called. Without that memory a missing file would be looked up again on each attempt.
TEST(TPictureIO, FailedLoadWaitsForTheReset)
{
    TTempDir dir;
    TRecordingRenderer renderer;
    TLogCapture log;
    const std::string path = dir / "late.png";
    TPictureIO picture;
    EXPECT_FALSE(picture.Load(FromUTF8(path), 0));
    EXPECT_TRUE(picture.IsLoadFailed());
    // From here on the file exists and is valid, so the next failure can come only from the
    // remembered state.
    WriteOpaquePng(path, 4, 4);
    // The first failure wrote its own lines. Clearing them makes the empty log below speak for the
    // second Load alone.
    log.Clear();
    EXPECT_FALSE(picture.Load(FromUTF8(path), 0));
    EXPECT_TRUE(log.Lines().empty()) << "the file is not touched again";
    // The reset takes no argument and still reaches this picture, which was created before the
    // call.
    ResetLoadedPictures();
    EXPECT_TRUE(picture.Load(FromUTF8(path), 0));
}

// Links three parts: a container part turning up makes the manager call the registered callback,
// the callback resets failed pictures, and the picture can then load its plain file.
TEST(TPictureIO, ContainerRecoveryResetsFailedLoads)
{
    TTempDir dir;
    TRecordingRenderer renderer;
    TLogCapture log;
    // The callback is process-wide and has to be in place before the recovery, which happens
    // inside LoadFile.
    SetComposedFileRecoveredCallback(ResetLoadedPictures);
    const std::string path = dir / "late.png";
    TPictureIO picture;
    EXPECT_FALSE(picture.Load(FromUTF8(path), 0));
    WriteOpaquePng(path, 4, 4);

    // A container part that is missing at first and then appears recovers once.
    TComposedFile manager;
    ASSERT_TRUE(manager.Init(FromUTF8(dir / "scenes.qj"), u"", 3));
    TFile missing;
    // The 003 in the member's path selects the container part, here the file scenes.qj003, which
    // does not exist yet.
    EXPECT_FALSE(manager.LoadFile(missing, u"a.png#s#003#00000#", 0));
    // The picture's file was written above, yet the load is still refused: a container load that
    // fails does not run the callback.
    EXPECT_FALSE(picture.Load(FromUTF8(path), 0));
    std::vector<TComposedEntry> entries;
    ASSERT_TRUE(WriteTestContainer(FromUTF8(dir / "scenes.qj003"), u"", {{FromUTF8(path), nullptr, 0}}, entries));
    TFile member;
    // This load finds the part that was missing before. It is the recovery, and the callback runs
    // before the call returns.
    EXPECT_TRUE(manager.LoadFile(member, u"a.png#s#003#00000#", 0));
    // Unregistered before the last check so that the callback does not outlive this test. The
    // reset has already happened, so the Load below no longer needs it.
    SetComposedFileRecoveredCallback(nullptr);
    EXPECT_TRUE(picture.Load(FromUTF8(path), 0));
}

// Mode 2 stops after decoding: the pixels are there, but no sprite is made and the renderer is not
// asked for a texture.
TEST(TPictureIO, ModeTwoDecodesIntoTheTextureMemory)
{
    TTempDir dir;
    TRecordingRenderer renderer;
    const std::string path = dir / "m.png";
    WriteOpaquePng(path, 5, 3);
    TPictureIO picture;
    ASSERT_TRUE(picture.Load(FromUTF8(path), 2));
    EXPECT_EQ(picture.GetSprite(), nullptr);
    EXPECT_TRUE(renderer.textureRequests.empty());
    // The pixels start at the base of the renderer's texture memory and not in a buffer of the
    // picture's own, so whatever else decodes there can overwrite them.
    EXPECT_EQ(picture.GetData(), renderer.GetTextureMemory()->m_pBase);
    // The file has three channels. Decoding widens it to four bytes per pixel, and the picture
    // reports an alpha channel although the file has none.
    EXPECT_EQ(picture.GetBytesPerPixel(), 4);
    EXPECT_TRUE(picture.HasAlphaChannel());
    // Mode 1 keeps the pixels beside the texture.
    TPictureIO kept;
    ASSERT_TRUE(kept.Load(FromUTF8(path), 1));
    EXPECT_NE(kept.GetSprite(), nullptr);
    EXPECT_NE(kept.GetData(), nullptr);
}

// The PNG carries an extension that names no picture format and still loads, so its content
// settles the codec. The second half uses the log to show how far a stub of a JPEG gets.
TEST(TPictureIO, CodecByContentThenExtension)
{
    TTempDir dir;
    TRecordingRenderer renderer;
    TLogCapture log;
    const std::string dat = dir / "png.dat";
    WriteOpaquePng(dat, 6, 6);
    TPictureIO png;
    EXPECT_TRUE(png.Load(FromUTF8(dat), 0));

    const std::string jpeg = dir / "photo.jpeg";
    {
        std::ofstream out(jpeg, std::ios::binary);
        // The beginning of a JFIF file: enough to be known as JPEG, but its first segment
        // announces 16 bytes and only 12 follow. The frame header with width and height is never
        // reached, so reading the header has to fail.
        const unsigned char head[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1};
        out.write(reinterpret_cast<const char*>(head), sizeof(head));
    }
    TPictureIO photo;
    EXPECT_FALSE(photo.Load(FromUTF8(jpeg), 0));
    // A plain file's path is shown in the native form, whatever form the engine keeps.
    EXPECT_TRUE(log.Contains("loading image '" + jpeg + "'"));
    // The message names the header stage, so the failure was noticed before any image data was
    // decoded.
    EXPECT_TRUE(log.Contains("Error reading header from image " + jpeg));
    EXPECT_EQ(photo.GetSprite(), nullptr);
}

// Converts one 12 x 8 PNG with outside tools and loads each result. The upper-case .GIF shows that
// the case of the extension does not matter, and the last case that content wins over a wrong
// extension.
TEST(TPictureIO, EveryCodecByItsExtensionAndWebPByItsContent)
{
    TTempDir dir;
    TRecordingRenderer renderer;
    const std::string png = dir / "source.png";
    WriteOpaquePng(png, 12, 8);
    struct TCase
    {
        const char* name;
        const char* command; ///< %in and %out are the PNG and the file to load
    };
    const TCase cases[] = {
        {"a.jpg", "convert %in jpg:%out"},
        {"b.GIF", "convert %in gif:%out"},
        {"c.pcx", "convert %in pcx:%out"},
        {"d.webp", "cwebp -quiet %in -o %out"},
        {"e.png", "cwebp -quiet %in -o %out"}, // a WebP file named png
    };
    for (const TCase& c : cases) {
        std::string command = c.command;
        const std::string path = dir / c.name;
        // The quotes keep a path with spaces together as one shell word. Each command must contain
        // both placeholders: if find returned npos, replace would throw out_of_range.
        command.replace(command.find("%in"), 3, "'" + png + "'");
        command.replace(command.find("%out"), 4, "'" + path + "'");
        // A failing tool skips the whole test and not just this case, because GTEST_SKIP returns
        // from the test function.
        if (std::system(command.c_str()) != 0)
            GTEST_SKIP() << "picture tools missing (tools/install-deps.sh)";
        TPictureIO picture;
        EXPECT_TRUE(picture.Load(FromUTF8(path), 2)) << c.name;
        // Only the size is compared. JPEG and cwebp's default mode are lossy, so the pixels need
        // not equal those of the PNG.
        EXPECT_EQ(picture.GetBufferWidth(), 12) << c.name;
        EXPECT_EQ(picture.GetBufferHeight(), 8) << c.name;
    }
}

// The mask has one bit per 4 x 4 block, taken from the block's top left pixel. Eight columns make
// two blocks, so a mask row fits in one byte, with the leftmost block in the lowest bit.
TEST(TPictureIO, HitMaskMarksKeyColouredBlocks)
{
    TTempDir dir;
    TRecordingRenderer renderer;
    const std::string path = dir / "mask.png";
    // 8 x 8: key colour at the corners of blocks (0, 0) and (1, 1) only.
    std::vector<std::vector<uint8_t>> rows(8, std::vector<uint8_t>(8 * 3, 90));
    // Writes 255, 0, 255, the colour that the key 0x00FF00FF below stands for.
    const auto key = [&](int x, int y) {
        rows[size_t(y)][size_t(x) * 3] = 255;
        rows[size_t(y)][size_t(x) * 3 + 1] = 0;
        rows[size_t(y)][size_t(x) * 3 + 2] = 255;
    };
    key(0, 0);
    key(4, 4);
    key(1, 0); // not a corner: no effect
    ASSERT_TRUE(WriteTestPng(path, {PNG_COLOR_TYPE_RGB, 8, false, false, 8, 8}, rows));
    TSprite sprite(FromUTF8(path));
    sprite.SetTransparency(eTransparencyColorKey, 0x00FF00FF);
    TPictureIO picture(sprite, true);
    ASSERT_TRUE(picture.WaitForPreload(false));
    const TRenderSprite* rs = picture.GetSprite();
    // Asserted, not merely expected, because the lines below index into the mask.
    ASSERT_NE(rs->GetHitMask(), nullptr);
    EXPECT_EQ(rs->GetHitMaskRowBytes(), 1);
    // A set bit means transparent. Block row 0 has only block 0 marked, giving 0x01; block row 1
    // has only block 1 marked, giving 0x02.
    EXPECT_EQ(rs->GetHitMask()[0], 0x01);
    EXPECT_EQ(rs->GetHitMask()[1], 0x02);
    // Answers are as coarse as the blocks. (3, 3) is a grey pixel, but it lies in block (0, 0),
    // whose corner has the key colour; (5, 1) lies in block (1, 0), whose corner does not.
    EXPECT_TRUE(picture.IsTransparentAt({3, 3}));
    EXPECT_FALSE(picture.IsTransparentAt({5, 1}));
    EXPECT_TRUE(picture.IsTransparentAt({7, 7}));
    EXPECT_FALSE(picture.IsTransparentAt({1, 6}));
    // Outside the picture counts as transparent and reads nothing.
    EXPECT_TRUE(picture.IsTransparentAt({8, 0}));
    EXPECT_TRUE(picture.IsTransparentAt({-1, 0}));
    EXPECT_TRUE(picture.IsTransparentAt({0, 100}));
}

// Drawn with premultiplied alpha, a texel of alpha 0 adds its colour to what lies beneath: the
// key colour's pixels go to the texture black, and the others as they are.
TEST(TPictureIO, KeyColouredPixelsReachTheTextureBlack)
{
    TTempDir dir;
    TRecordingRenderer renderer;
    const std::string path = dir / "keyed.png";
    // 8 x 8 of colours all different, but for a block of the key colour at (3, 3) to (4, 4).
    std::vector<std::vector<uint8_t>> rows(8, std::vector<uint8_t>(8 * 3));
    for (size_t y = 0; y < 8; ++y)
        for (size_t x = 0; x < 8; ++x) {
            // The key block lies across the meeting point of four 4 x 4 mask blocks, so its edges
            // do not follow the mask's grid.
            const bool key = x >= 3 && x <= 4 && y >= 3 && y <= 4;
            // Red grows with x and green with y, from 10 to 150, so a texel's colour tells its
            // place in the file. Blue is 100 throughout and no other pixel can match the key.
            rows[y][x * 3] = key ? 255 : uint8_t(10 + x * 20);
            rows[y][x * 3 + 1] = key ? 0 : uint8_t(10 + y * 20);
            rows[y][x * 3 + 2] = key ? 255 : 100;
        }
    ASSERT_TRUE(WriteTestPng(path, {PNG_COLOR_TYPE_RGB, 8, false, false, 8, 8}, rows));
    TSprite sprite(FromUTF8(path));
    sprite.SetTransparency(eTransparencyColorKey, 0x00FF00FF);
    TPictureIO picture(sprite, false);
    ASSERT_TRUE(picture.WaitForPreload(false));
    const auto* page = renderer.PageTexture(0);
    ASSERT_NE(page, nullptr);
    ASSERT_GE(page->m_nWidth, 8);
    ASSERT_GE(page->m_nHeight, 8);
    const auto texel = [&](int x, int y) {
        // Rows lie the page's width apart, not the picture's, and the page may be wider than 8.
        // The sum takes the picture to start at the page's top left corner.
        const auto at = page->texels.begin() + std::ptrdiff_t((size_t(y) * size_t(page->m_nWidth) + size_t(x)) * 4);
        return std::vector<uint8_t>(at, at + 4);
    };
    EXPECT_EQ(texel(3, 3), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(texel(4, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    // The direct neighbours left and right of the key block, where a spill of the blackening would
    // show. At (2, 3) red is 10 + 2 * 20 = 50 and green is 10 + 3 * 20 = 70.
    EXPECT_EQ(texel(2, 3), (std::vector<uint8_t>{50, 70, 100, 255}));
    EXPECT_EQ(texel(5, 4), (std::vector<uint8_t>{110, 90, 100, 255}));
}

// Two pictures of one file, one wanting a hit mask and one not, must not end up with each other's
// sprite. Otherwise the answer of IsTransparentAt would depend on which of them was loaded first.
TEST(TPictureIO, AMaskedPictureHoldsAMaskedSpriteWhoeverLoadedTheFileFirst)
{
    TTempDir dir;
    const std::string path = dir / "frame.png";
    // 8 x 8, opaque but for the top left 4 x 4 block: a frame's transparent corner.
    std::vector<std::vector<uint8_t>> rows(8, std::vector<uint8_t>(8 * 4, 200));
    // Only alpha bytes are cleared. The other pixels keep the fill value 200 as their alpha, which
    // the checks at (5, 5) expect to count as solid.
    for (size_t y = 0; y < 4; ++y)
        for (size_t x = 0; x < 4; ++x)
            rows[y][x * 4 + 3] = 0;
    ASSERT_TRUE(WriteTestPng(path, {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 8, 8}, rows));
    TSprite sprite(FromUTF8(path));
    sprite.SetTransparency(eTransparencyAlpha, 0);

    struct TCase {
        const char* name;
        // Whether the maskless picture loads before or after the masked one, and so which of the
        // two finds the sprite cache empty.
        bool plainFirst;
        std::function<bool(TPictureIO&)> load;
    };
    const TCase cases[] = {
        {"mask first, direct load", false, [&](TPictureIO& p) { return p.Load(FromUTF8(path), 0); }},
        {"plain first, direct load", true, [&](TPictureIO& p) { return p.Load(FromUTF8(path), 0); }},
        {"plain first, on demand", true, [](TPictureIO& p) { return p.WaitForPreload(false); }},
        // The preloader's road: decoded elsewhere, the texture made from the pixels later.
        {"plain first, decoded then made a texture", true,
         [&](TPictureIO& p) { return p.Load(FromUTF8(path), 2) && p.CreateTexture(false); }},
    };
    for (const TCase& c : cases) {
        // A new renderer for each case starts with an empty sprite cache, so no case profits from
        // the sprites of the one before. Declared ahead of the pictures, it is also destroyed
        // after them.
        TRecordingRenderer renderer;
        TPictureIO plain(sprite, false); // the mouse pointer or an object showing the same file
        TPictureIO masked(sprite, true);
        TPictureIO other(sprite, true);
        if (c.plainFirst)
            ASSERT_TRUE(plain.Load(FromUTF8(path), 0)) << c.name;
        ASSERT_TRUE(c.load(masked)) << c.name;
        if (!c.plainFirst)
            ASSERT_TRUE(plain.Load(FromUTF8(path), 0)) << c.name;
        ASSERT_NE(masked.GetSprite(), nullptr) << c.name;
        EXPECT_NE(masked.GetSprite()->GetHitMask(), nullptr) << c.name;
        EXPECT_TRUE(masked.IsTransparentAt({1, 1})) << c.name;
        EXPECT_FALSE(masked.IsTransparentAt({5, 5})) << c.name;
        // The plain picture keeps its own maskless sprite; masked pictures still share theirs.
        EXPECT_EQ(plain.GetSprite()->GetHitMask(), nullptr) << c.name;
        // Without a mask there is nothing to look up, so even the fully transparent corner is
        // reported as solid.
        EXPECT_FALSE(plain.IsTransparentAt({1, 1})) << c.name;
        // Loaded last, when both sprites are cached: the second masked picture must find the
        // masked one and not the plain one.
        ASSERT_TRUE(other.Load(FromUTF8(path), 0)) << c.name;
        EXPECT_EQ(other.GetSprite(), masked.GetSprite()) << c.name;
    }
}

// The mask itself describes the file unmirrored. IsTransparentAt turns the column round for a
// mirrored sprite before it looks up the block.
TEST(TPictureIO, MirroredMaskReadsFromTheRight)
{
    TTempDir dir;
    TRecordingRenderer renderer;
    const std::string path = dir / "wide.png";
    // 32 x 4, alpha: transparent only in the block starting at column 28.
    std::vector<std::vector<uint8_t>> rows(4, std::vector<uint8_t>(32 * 4, 200));
    // Clears the alpha of one pixel, the top left corner of block 7 in the only block row. That is
    // enough to mark the whole block.
    rows[0][28 * 4 + 3] = 0;
    ASSERT_TRUE(WriteTestPng(path, {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 32, 4}, rows));
    for (const bool mirrored : {false, true}) {
        TSprite sprite(FromUTF8(path));
        sprite.SetMirrored(mirrored);
        TPictureIO picture(sprite, true);
        ASSERT_TRUE(picture.WaitForPreload(false));
        // Mirrored, column 0 is read as 31 - 0 = 31, and 31 / 4 gives block 7, the transparent
        // one. Unmirrored, it is block 0, which is solid.
        EXPECT_EQ(picture.IsTransparentAt({0, 0}), mirrored);
        EXPECT_EQ(picture.IsTransparentAt({31, 0}), !mirrored);
        picture.Unload();
    }
}

// Reads a header and stores the result in the sprite passed in, not in the picture that does the
// reading. No renderer exists here, so none is needed for it.
TEST(TPictureIO, ReadSizeIntoFillsSizeAndUndefinedMode)
{
    TTempDir dir;
    const std::string path = dir / "s.png";
    WriteOpaquePng(path, 64, 32);
    TPictureIO reader;
    TSprite undefined(FromUTF8(path));
    undefined.SetTransparency(eTransparencyUndefined, 0);
    EXPECT_TRUE(reader.ReadSizeInto(undefined));
    EXPECT_EQ(undefined.GetWidth(), 64);
    EXPECT_EQ(undefined.GetHeight(), 32);
    // An undefined mode is settled as alpha even though this file has no alpha channel. The next
    // part shows that a mode already chosen is left alone.
    EXPECT_EQ(undefined.GetTransparency(), eTransparencyAlpha);

    TSprite keyed(FromUTF8(path));
    keyed.SetTransparency(eTransparencyColorKey, 5);
    TPictureIO second;
    EXPECT_TRUE(second.ReadSizeInto(keyed));
    EXPECT_EQ(keyed.GetTransparency(), eTransparencyColorKey);

    TLogCapture log;
    TSprite missing(FromUTF8(dir / "nothing.png"));
    missing.SetTransparency(eTransparencyUndefined, 0);
    TPictureIO third;
    EXPECT_FALSE(third.ReadSizeInto(missing));
    // A failed read leaves the sprite as it was: size 0 and the mode still undefined, so a later
    // read can still settle both.
    EXPECT_EQ(missing.GetWidth(), 0);
    EXPECT_EQ(missing.GetTransparency(), eTransparencyUndefined);
}

// Gets the size without decoding: afterwards the width is known, but there is no sprite and the
// renderer was not asked for a texture.
TEST(TPictureIO, EnsureSizeReadsOnlyTheHeader)
{
    TTempDir dir;
    TRecordingRenderer renderer;
    const std::string path = dir / "e.png";
    WriteOpaquePng(path, 12, 7);
    TPictureIO picture(TSprite(FromUTF8(path)), false);
    EXPECT_TRUE(picture.EnsureSize());
    EXPECT_EQ(picture.GetWidth(), 12);
    EXPECT_EQ(picture.GetSprite(), nullptr);
    EXPECT_TRUE(renderer.textureRequests.empty());
    TLogCapture log;
    TPictureIO missing(TSprite(FromUTF8(dir / "none.png")), false);
    // True even though the file is missing. The return value does not tell success from failure
    // here, so a caller has to ask IsLoadFailed.
    EXPECT_TRUE(missing.EnsureSize());
    EXPECT_TRUE(missing.IsLoadFailed());
}

// Textures that do not come from a file: one blank, one made from the caller's pixels and one that
// the renderer turns down.
TEST(TPictureIO, BlankAndBorrowedTextures)
{
    TRecordingRenderer renderer;
    TSprite sprite(wxString(u"blank"));
    TPictureIO blank(sprite, true);
    blank.CreateBlankTexture(32, 16, 4);
    ASSERT_NE(blank.GetSprite(), nullptr);
    EXPECT_EQ(blank.GetWidth(), 32);
    // The picture was created with a hit mask wanted, but a blank texture has no pixels to take
    // one from, and nothing is uploaded either.
    EXPECT_EQ(blank.GetSprite()->GetHitMask(), nullptr);
    EXPECT_EQ(renderer.uploads, 0);

    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 3 + 1);
    TPictureIO borrowed(TSprite(wxString(u"borrowed")), false);
    EXPECT_TRUE(borrowed.CreateTextureFromPixels(pixels.data(), 4, 4, 4));
    // The picture does not hold on to the caller's buffer once the texture is made, so GetData has
    // nothing to return.
    EXPECT_EQ(borrowed.GetData(), nullptr);
    EXPECT_NE(borrowed.GetSprite(), nullptr);
    // Stays set until the renderer goes, so the refusal has to be the last part of this test.
    renderer.refuseTextures = true;
    TPictureIO refused(TSprite(wxString(u"refused")), false);
    EXPECT_FALSE(refused.CreateTextureFromPixels(pixels.data(), 4, 4, 4));
    EXPECT_EQ(refused.GetSprite(), nullptr);
}

// Mode 1 is needed on both loads, since mode 0 would drop the pixels that are saved and compared.
// The source is opaque, so premultiplying changes no byte and the copy can match exactly.
TEST(TPictureIO, SaveToFileRoundTrip)
{
    TTempDir dir;
    TRecordingRenderer renderer;
    const std::string path = dir / "src.png";
    WriteOpaquePng(path, 9, 5);
    TPictureIO picture;
    ASSERT_TRUE(picture.Load(FromUTF8(path), 1));
    const std::string copy = dir / "copy.png";
    ASSERT_TRUE(picture.SaveToFile(FromUTF8(copy), false));
    TPictureIO again;
    ASSERT_TRUE(again.Load(FromUTF8(copy), 1));
    // Asserted first because the comparison below reads the first picture's size from both
    // buffers.
    ASSERT_EQ(again.GetDataSize(), picture.GetDataSize());
    EXPECT_EQ(0, std::memcmp(again.GetData(), picture.GetData(), size_t(picture.GetDataSize())));
}

// The attached target appears as one piece covering its full size. The piece points at the
// caller's object, which therefore has to outlive the picture; here it is declared first and
// destroyed later.
TEST(TPictureIO, AttachTextureShowsARenderTarget)
{
    TRecordingRenderer renderer;
    TRenderTexture target;
    target.m_nWidth = 64;
    target.m_nHeight = 48;
    TPictureIO picture;
    ASSERT_TRUE(picture.AttachTexture(&target));
    ASSERT_EQ(picture.GetSprite()->GetPieces().size(), 1u);
    const TTextureHandle& piece = *picture.GetSprite()->GetPieces()[0];
    // No texture page stands behind this piece; -1 marks that, and renderTexture says what to draw
    // instead.
    EXPECT_EQ(piece.texture, -1);
    EXPECT_EQ(piece.renderTexture, &target);
    EXPECT_EQ(piece.pageRight, 64);
    EXPECT_EQ(picture.GetWidth(), 64);
    EXPECT_EQ(picture.GetHeight(), 48);
}

namespace {

// A loaded 200 x 100 picture (or other size) at position.
void LoadAt(TPictureIO& picture, const std::string& path, int width, int height, wxPoint position, float scale)
{
    WriteOpaquePng(path, width, height);
    TSprite sprite(FromUTF8(path));
    // The scale is in percent, so 100 draws the file at its own size. Both values are set before
    // Assign hands the sprite to the picture.
    sprite.SetPosition(position, scale);
    picture.Assign(sprite);
    ASSERT_TRUE(picture.WaitForPreload(false));
}

} // namespace

TEST(PictureDrawing, ScaleShrinksTheDestination)
{
    TTempDir dir;
    TRecordingRenderer renderer;
    TPaintScope paint({0, 0}, 0, 0);
    TPictureIO picture;
    LoadAt(picture, dir / "p.png", 200, 100, {0, 0}, 50.0f);
    picture.m_fRotation = 0.5f;
    picture.m_nShader = 3;
    picture.Draw(0.75f, 0x112233);
    ASSERT_EQ(renderer.draws.size(), 1u);
    const TSpriteDraw& d = renderer.draws[0];
    EXPECT_EQ(d.source, wxRect(0, 0, 200, 100));
    // Half of 200 x 100. The source above remains the whole picture, so the shrinking is left to
    // the renderer.
    EXPECT_EQ(d.destination, (TFloatRect{0, 0, 100, 50}));
    EXPECT_EQ(d.alpha, 0.75f);
    EXPECT_EQ(d.colour, 0x112233u);
    EXPECT_EQ(d.rotation, 0.5f);
    EXPECT_EQ(d.shader, 3);
    EXPECT_EQ(renderer.drawnSprites[0], picture.GetSprite());

    // DrawInRect ignores position, scale and the drawing parameters.
    picture.DrawInRect(wxRect(5, 6, 70, 80), 1.0f, 0);
    const TSpriteDraw& r = renderer.draws[1];
    EXPECT_EQ(r.source, wxRect(0, 0, 200, 100));
    EXPECT_EQ(r.destination, (TFloatRect{5, 6, 70, 80}));
    // The picture still has rotation 0.5 and shader 3 from above, but this call passes neutral
    // values: no rotation, and -1 for no shader.
    EXPECT_EQ(r.rotation, 0.0f);
    EXPECT_EQ(r.shader, -1);
}

TEST(PictureDrawing, ScrollFactors)
{
    TTempDir dir;
    TRecordingRenderer renderer;
    TPaintScope paint({0, 0}, 30, 0);
    TPictureIO picture;
    LoadAt(picture, dir / "p.png", 40, 20, {10, 20}, 100.0f);
    // With position 10 and scroll 30, the destination is 10 - 30 * (1 + factor / 100): -20 for 0,
    // 10 for -100, where the picture stands still, and -35 for 50. The visible rectangle leaves
    // out the plain scroll and is 10 - 30 * factor / 100: 10, 40 and -5.
    const struct
    {
        int factor;
        float destinationX;
        int visibleX;
    } cases[] = {{0, -20, 10}, {-100, 10, 40}, {50, -35, -5}};
    for (const auto& c : cases) {
        picture.SetScrollFactor(c.factor, 0);
        picture.Draw(1.0f, 0);
        EXPECT_EQ(renderer.draws.back().destination.x, c.destinationX) << c.factor;
        EXPECT_EQ(renderer.draws.back().destination.y, 20.0f);
        EXPECT_EQ(picture.GetVisibleRect().x, c.visibleX) << c.factor;
    }
}

TEST(PictureDrawing, ScrollsAScriptSetBeyondTheIntRangeGiveAnEmptyVisibleRect)
{
    // Scripts set the scroll unclamped: NaN and enormous values must not become ints unchecked.
    TTempDir dir;
    TRecordingRenderer renderer;
    // NaN compares false with everything, so a range check has to be phrased so that it rejects
    // NaN too. The other three lie far beyond int on either side.
    for (const float scroll : {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f,
                               std::numeric_limits<float>::infinity()}) {
        TPaintScope paint({0, 0}, scroll, scroll);
        TPictureIO picture;
        LoadAt(picture, dir / "p.png", 40, 20, {10, 20}, 100.0f);
        // With factor 0 the visible rectangle would not move with the scroll, as the table in
        // ScrollFactors shows. A factor of 100 brings these values into the calculation on both
        // axes.
        picture.SetScrollFactor(100, 100);
        picture.Draw(1.0f, 0);
        EXPECT_EQ(picture.GetVisibleRect(), wxRect()) << scroll;
        EXPECT_TRUE(renderer.draws.empty()) << scroll;
    }
}

TEST(PictureDrawing, ClippedDrawsThePartWhereItWouldAppear)
{
    TTempDir dir;
    TRecordingRenderer renderer;
    TPaintScope paint({0, 0}, 0, 0);
    TPictureIO bar;
    LoadAt(bar, dir / "bar.png", 200, 10, {7, 8}, 100.0f);
    // The clip is given in the picture's own pixels. Its size becomes the size drawn, so a bar can
    // be shown part full without being stretched.
    bar.DrawClipped(wxRect(0, 0, 50, 10), 1.0f, 0);
    ASSERT_EQ(renderer.draws.size(), 1u);
    EXPECT_EQ(renderer.draws[0].source, wxRect(0, 0, 50, 10));
    EXPECT_EQ(renderer.draws[0].destination, (TFloatRect{7, 8, 50, 10}));
    // Clipping applies to the one call: the picture keeps its full width for the next.
    EXPECT_EQ(bar.GetWidth(), 200);
    // This clip ends exactly at the right and bottom edges, 150 + 50 = 200 and 2 + 8 = 10, and is
    // passed on uncut.
    bar.DrawClipped(wxRect(150, 2, 50, 8), 1.0f, 0);
    EXPECT_EQ(renderer.draws[1].source, wxRect(150, 2, 50, 8));

    bar.UseAsLightMap(0.5f, 7);
    ASSERT_EQ(renderer.lightmaps.size(), 1u);
    EXPECT_EQ(renderer.lightmaps[0].destination, (TFloatRect{7, 8, 200, 10}));
    EXPECT_EQ(renderer.lightmaps[0].lightMap, bar.GetSprite()) << "the picture itself is the light map";
}

TEST(PictureDrawing, MissingFileDrawsNothingAndIsNotReadAgain)
{
    TTempDir dir;
    TRecordingRenderer renderer;
    TPaintScope paint({0, 0}, 0, 0);
    TLogCapture log;
    TPictureIO picture(TSprite(FromUTF8(dir / "gone.png")), false);
    // Nothing has loaded the picture yet, so this Draw makes the attempt itself, and the log lines
    // come from it.
    picture.Draw(1.0f, 0);
    const size_t lines = log.Lines().size();
    EXPECT_GT(lines, 0u);
    picture.Draw(1.0f, 0);
    picture.DrawClipped(wxRect(0, 0, 1, 1), 1.0f, 0);
    // Another attempt at the file would add lines, so an unchanged count shows that the failure is
    // remembered by Draw and DrawClipped alike.
    EXPECT_EQ(log.Lines().size(), lines);
    EXPECT_TRUE(renderer.draws.empty());
    EXPECT_EQ(picture.GetVisibleRect(), wxRect());
}

// Loading in two steps: PrepareForPreload opens the file and returns its size, then
// DecodePreloaded reads the pixels into a memory block supplied by the caller. No renderer exists
// here, so neither step makes a texture.
TEST(TPictureIO, PreloadHandshake)
{
    TTempDir dir;
    TLogCapture log;
    const std::string path = dir / "pre.png";
    WriteOpaquePng(path, 30, 12);
    // Far more than needed: 30 x 12 pixels of four bytes take 1440 bytes. The vector and the block
    // are declared before the picture that points at them, so they outlive it.
    std::vector<uint8_t> memory(64 * 1024);
    TMemoryBlock block{memory.data(), int64_t(memory.size()), 0};

    TPictureIO picture;
    picture.SetMemoryBlock(&block);
    EXPECT_EQ(picture.PrepareForPreload(FromUTF8(path)), wxSize(30, 12));
    EXPECT_EQ(picture.PrepareForPreload(FromUTF8(path)), wxSize(30, 12)) << "an open file is kept";
    EXPECT_TRUE(picture.DecodePreloaded(3));
    EXPECT_EQ(picture.GetData(), memory.data());
    EXPECT_EQ(picture.GetBytesPerPixel(), 4);

    TPictureIO missing;
    // A size of -1 by -1 reports the failure, and decoding after it returns false instead of
    // working without an open file.
    EXPECT_EQ(missing.PrepareForPreload(FromUTF8(dir / "none.png")), wxSize(-1, -1));
    EXPECT_TRUE(missing.IsLoadFailed());
    EXPECT_FALSE(missing.DecodePreloaded(3));

    // A file cut in its image data: no pixels, failed, still closed.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string cut = dir / "cut.png";
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before it is read.
    std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 2));
    TPictureIO broken;
    broken.SetMemoryBlock(&block);
    // The size comes from the first 33 bytes of a PNG, which half the file still contains. The
    // damage shows only when decoding.
    EXPECT_EQ(broken.PrepareForPreload(FromUTF8(cut)), wxSize(30, 12));
    EXPECT_FALSE(broken.DecodePreloaded(3));
    // Rows may already have been written to the block, but the picture does not offer a partly
    // decoded image.
    EXPECT_EQ(broken.GetData(), nullptr);
    EXPECT_TRUE(broken.IsLoadFailed());
    EXPECT_TRUE(log.Contains("Error reading data from image "));
}

TEST(TPictureIO, BrokenFilesLogTheirStage)
{
    TTempDir dir;
    TRecordingRenderer renderer;
    TLogCapture log;
    const std::string good = dir / "good.png";
    WriteOpaquePng(good, 40, 40);
    std::ifstream in(good, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string cut = dir / "cut.png";
    std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 2));
    // In a PNG the height is stored in bytes 20 to 23, highest byte first. The flip turns 40 into
    // 1073741864, and the header's check sum no longer fits. The cut file was written before this,
    // so it has only the one defect.
    bytes[20] = char(bytes[20] ^ 0x40);
    const std::string corrupt = dir / "corrupt.png";
    std::ofstream(corrupt, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

    TPictureIO truncated;
    EXPECT_FALSE(truncated.Load(FromUTF8(cut), 0));
    EXPECT_TRUE(log.Contains("Error reading data from image "));
    EXPECT_EQ(truncated.GetData(), nullptr);
    TPictureIO broken;
    EXPECT_FALSE(broken.Load(FromUTF8(corrupt), 0));
    // The log is not cleared between the two loads. The messages differ in their stage, so each
    // check can be met only by its own.
    EXPECT_TRUE(log.Contains("Error reading header from image "));
    EXPECT_TRUE(renderer.textureRequests.empty());
}
