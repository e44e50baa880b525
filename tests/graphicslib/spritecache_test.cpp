/*
 * Checks the sprite cache through a recording renderer: how it counts references, when trimming
 * frees sprites, what its report prints and how clearing differs from releasing. Most sprites here
 * are bare objects with a made-up byte count, so limits of many megabytes are tested without pixel
 * data. A test adds sprites, drops its own reference where the cache should be the last holder,
 * then looks in the list of live sprites to see which survived. Further tests cover the texture
 * page report, page preallocation and the default memory setting.
 */
#include <gtest/gtest.h>

#include <climits>

#include "graphicslib/graphicsInterface.h"
#include "support/logcapture.h"
#include "support/recordingrenderer.h"

namespace {

constexpr int kMB = 1048576;

/// A sprite without pieces that reports bytes of texture memory (count 1: its creator's).
TRenderSprite* MakeSprite(int bytes)
{
    // The size is set by hand, so the cache's sums can be driven to any total while no pixels
    // exist.
    auto* sprite = new TRenderSprite;
    sprite->m_nTextureBytes = bytes;
    return sprite;
}

/// A sprite of bytes that only the cache holds, under key.
TRenderSprite* AddUnused(TSpriteCache& cache, const char16_t* key, int bytes)
{
    // Add raises the count from 1 to 2 and Release takes it back to 1, which makes the sprite
    // unused in the cache's eyes. The returned pointer owns nothing: after a trim or removal it
    // may dangle, and is then fit only for Alive.
    TRenderSprite* sprite = MakeSprite(bytes);
    cache.Add(key, sprite);
    sprite->Release();
    return sprite;
}

/// Whether sprite is still alive (the live list holds every existing sprite).
bool Alive(const TRenderSprite* sprite)
{
    // Compares addresses without reading through sprite, so a pointer to a deleted sprite may be
    // passed. The answer holds as long as no new sprite has been given the same address.
    for (const TRenderSprite* s : GetRenderSprites())
        if (s == sprite)
            return true;
    return false;
}

} // namespace

TEST(SpriteCache, SizesAreClampedWithWarnings)
{
    struct Case {
        int size;
        int64_t limit, full;
        const char* message;
    };
    // The level that trimming aims for is nine tenths of the limit, so 100 MB gives 90. The last
    // row shows that the minimum of 20 is itself accepted without a warning.
    const Case cases[] = {
        {10, 20, 18, "Invalid cache size. Cache size set to minimum size of 20 MB."},
        {600, 500, 450, "Invalid cache size. Cache size set to maximum size of 500 MB."},
        {100, 100, 90, nullptr},
        {20, 20, 18, nullptr},
    };
    TRecordingRenderer renderer;
    for (const Case& c : cases) {
        // A fresh capture for each case keeps an earlier warning from failing a case that expects
        // an empty log.
        TLogCapture log;
        renderer.SetSpriteCacheSize(c.size);
        EXPECT_EQ(renderer.GetSpriteCache().GetLimit(), c.limit * kMB) << c.size;
        EXPECT_EQ(renderer.GetSpriteCache().GetLimitFull(), c.full * kMB) << c.size;
        if (c.message)
            EXPECT_TRUE(log.Contains(c.message)) << c.size;
        else
            EXPECT_TRUE(log.Lines().empty()) << c.size;
    }
}

TEST(SpriteCache, AddingAKeyTwiceTakesOneReference)
{
    TRecordingRenderer renderer;
    TSpriteCache& cache = renderer.GetSpriteCache();
    TRenderSprite* sprite = MakeSprite(100);
    TRenderSprite* other = MakeSprite(100);
    EXPECT_TRUE(cache.Add(u"a", sprite));
    // The key is taken, so Add refuses and leaves the count alone: other stays at 1 and still
    // belongs to the test.
    EXPECT_FALSE(cache.Add(u"a", other));
    EXPECT_EQ(sprite->GetRefCount(), 2);
    EXPECT_EQ(other->GetRefCount(), 1);
    EXPECT_EQ(cache.Find(u"a"), sprite);
    EXPECT_EQ(cache.Find(u"b"), nullptr);
    EXPECT_EQ(cache.GetCount(), 1);
    renderer.FreeTexture(other);
    sprite->Release();
}

TEST(SpriteCache, RemovingAHeldSpriteKeepsIt)
{
    TRecordingRenderer renderer;
    TSpriteCache& cache = renderer.GetSpriteCache();
    TRenderSprite* held = MakeSprite(100);
    TRenderSprite* alone = MakeSprite(100);
    cache.Add(u"held", held);
    cache.Add(u"alone", alone);
    alone->Release(); // only the cache holds it now
    // Removal drops just the cache's reference: held goes from 2 to 1 and lives, while alone goes
    // from 1 to 0 and is deleted. A second removal finds no key and returns false.
    EXPECT_TRUE(cache.Remove(u"held"));
    EXPECT_FALSE(cache.Remove(u"held"));
    EXPECT_TRUE(Alive(held));
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_TRUE(cache.Remove(u"alone"));
    EXPECT_FALSE(Alive(alone));
    EXPECT_EQ(cache.GetCount(), 0);
    renderer.FreeTexture(held);
}

TEST(SpriteCache, TrimBelowTheLimitFreesNothing)
{
    TRecordingRenderer renderer;
    TSpriteCache& cache = renderer.GetSpriteCache();
    cache.SetSize(20);
    // 10 + 10 MB equals the limit exactly. Trimming needs a total above the limit, so nothing
    // goes, even though 20 is already over the 18 MB target.
    AddUnused(cache, u"a", 10 * kMB);
    AddUnused(cache, u"b", 10 * kMB);
    EXPECT_FALSE(cache.Trim());
    EXPECT_EQ(cache.GetCount(), 2);
    EXPECT_EQ(cache.GetUnusedBytes(), int64_t(20) * kMB);
}

TEST(SpriteCache, TrimFreesTheOldestUnusedAndNeverTheNewest)
{
    TRecordingRenderer renderer;
    TSpriteCache& cache = renderer.GetSpriteCache();
    cache.SetSize(20); // trims above 20 MB down to 18 MB
    // The order of these calls sets the ages that Trim goes by, a being the oldest.
    TRenderSprite* a = AddUnused(cache, u"a", 8 * kMB);
    TRenderSprite* b = AddUnused(cache, u"b", 8 * kMB);
    TRenderSprite* c = AddUnused(cache, u"c", 12 * kMB);
    TLogCapture log;
    // 28 MB unused: freeing A leaves 20 (above 18), so B goes too; C stays, 12 MB.
    EXPECT_TRUE(cache.Trim());
    EXPECT_FALSE(Alive(a));
    EXPECT_FALSE(Alive(b));
    EXPECT_TRUE(Alive(c));
    EXPECT_EQ(cache.Find(u"c"), c);
    EXPECT_EQ(cache.GetCount(), 1);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(SpriteCache, TrimSkipsUsedSpritesAndKeepsTheNewestEvenAboveTheLimit)
{
    TRecordingRenderer renderer;
    TSpriteCache& cache = renderer.GetSpriteCache();
    cache.SetSize(20);
    // The creator's reference is kept, so these 30 MB count as used and stay out of the unused
    // total. That total is 25 MB, above 20, so Trim returns true, but its one candidate is the
    // newest sprite and is spared. 25 is still above 18, which is the condition that gets logged.
    TRenderSprite* used = MakeSprite(30 * kMB);
    cache.Add(u"used", used);
    TRenderSprite* newest = AddUnused(cache, u"newest", 25 * kMB);
    TLogCapture log;
    EXPECT_TRUE(cache.Trim());
    EXPECT_TRUE(Alive(used));
    EXPECT_TRUE(Alive(newest));
    EXPECT_EQ(cache.GetCount(), 2);
    EXPECT_TRUE(log.Contains("cacheSizeUnusedSprites <= m_cacheLimitFull"));
    EXPECT_EQ(cache.GetUsedBytes(), int64_t(30) * kMB);
    // The cache lets go first, so it is not left with a pointer to a sprite that FreeTexture
    // disposes of.
    cache.Remove(u"used");
    renderer.FreeTexture(used);
}

TEST(SpriteCache, ReportListsUnusedThenUsedNewestFirst)
{
    TRecordingRenderer renderer;
    TSpriteCache& cache = renderer.GetSpriteCache();
    // 3000 bytes print as 2 KB because the division truncates. The unused pair makes 4096 + 2048
    // bytes, or 6 KB, and the free figure is 40960 - 6 = 40954 KB; b, being in use, does not
    // reduce it.
    TRenderSprite* a = MakeSprite(4096);
    TRenderSprite* b = MakeSprite(3000);
    TRenderSprite* c = MakeSprite(2048);
    cache.Add(u"a", a);
    cache.Add(u"b", b);
    cache.Add(u"c", c);
    a->Release();
    c->Release();
    std::vector<wxString> lines;
    renderer.ReportSpriteCache(lines);
    const std::vector<wxString> expected = {
        u"Total number of sprites in cache: 3",
        u"",
        u"Sprites which are not used anymore but still in cache:",
        u"Used: 6 KB, Free: 40954 KB",
        u"c (2 KB)",
        u"a (4 KB)",
        u"",
        u"Sprites which are currently used:",
        u"Used: 2 KB",
        u"b (2 KB)",
    };
    EXPECT_EQ(lines, expected);
    cache.Remove(u"b");
    renderer.FreeTexture(b);
}

TEST(SpriteCache, ClearFreesEverySpriteAndResetsPagesOnlyWhenFilled)
{
    TRecordingRenderer renderer;
    // A real page with a piece in it: a reset empties its packer.
    std::vector<uint8_t> pixels(16 * 16 * 4, 255);
    TRenderSprite* sprite = nullptr;
    ASSERT_TRUE(renderer.CreateTexture(sprite, pixels.data(), 16, 16, 4, 16 * 4, true));
    ASSERT_EQ(renderer.GetTexturePageCount(), 1);
    const size_t usedRects = renderer.GetTexturePages()[0]->packer.GetUsedRects().size();
    ASSERT_GT(usedRects, 0u);

    renderer.ClearSpriteCache(); // empty: pages untouched
    EXPECT_EQ(renderer.GetTexturePages()[0]->packer.GetUsedRects().size(), usedRects);

    renderer.AddCachedSprite(u"pic", sprite); // count 2: a picture still holds it
    // Clearing deletes the sprite although its count is 2, where Remove would have left it alive.
    // The test's pointer dangles from here on, so it must not be freed again.
    renderer.ClearSpriteCache();
    EXPECT_FALSE(Alive(sprite));
    EXPECT_EQ(renderer.GetSpriteCache().GetCount(), 0);
}

TEST(TextureReport, CountsPagesAndFillWithoutDivisionByZero)
{
    TRecordingRenderer renderer;
    std::vector<wxString> lines;
    renderer.ReportTextures(lines);
    EXPECT_EQ(lines, (std::vector<wxString>{u"Total Number Of Used Textures: 0 (Unused: 0)",
                                            u"Total Needed Texture Size: 0 KB", u"Total Used Texture Size: 0 KB",
                                            u"Average Fill Ratio: 0 %", u""}));
    renderer.SetTexturePerPiece(false);
    renderer.SetTexturePageSize(256);
    // A page takes 256 * 256 * 4 bytes, or 256 KB, so two need 512 KB. They count as used textures
    // although nothing is packed in them, hence the fill ratio of 0.
    renderer.PreallocateTexturePages(2);
    EXPECT_TRUE(renderer.IsPreallocated());
    lines.clear();
    renderer.ReportTextures(lines);
    EXPECT_EQ(lines[0], u"Total Number Of Used Textures: 2 (Unused: 0)");
    EXPECT_EQ(lines[1], u"Total Needed Texture Size: 512 KB");
    EXPECT_EQ(lines[3], u"Average Fill Ratio: 0 %");
}

TEST(TextureReport, PreallocationStopsAtTheBudgetForAGameFilesCountAtTheEndOfTheIntRange)
{
    TRecordingRenderer renderer;
    renderer.SetTexturePerPiece(false);
    renderer.SetTexturePageSize(4096);
    // Pages of 64 MB: four fit the 256 MB the preallocated pages may take.
    renderer.PreallocateTexturePages(INT_MAX);
    // Preallocation counts as done even when the budget cut the requested number short.
    EXPECT_TRUE(renderer.IsPreallocated());
    EXPECT_EQ(renderer.GetTexturePageCount(), 4);
}

TEST(TextureReport, NoPreallocationBelowOne)
{
    TRecordingRenderer renderer;
    renderer.PreallocateTexturePages(0);
    EXPECT_FALSE(renderer.IsPreallocated());
    EXPECT_EQ(renderer.GetTexturePageCount(), 0);
}

TEST(GraphicsInterface, TextureMemorySettingBelowOneGivesTheDefault)
{
    // The setting is in KB. Zero and negative values fall back to 40000 KB, that is 40960000
    // bytes, while 512 is taken as given.
    EXPECT_EQ(TGraphicsInterface::TextureMemoryBytes(0), int64_t(40000) * 1024);
    EXPECT_EQ(TGraphicsInterface::TextureMemoryBytes(-3), int64_t(40000) * 1024);
    EXPECT_EQ(TGraphicsInterface::TextureMemoryBytes(512), int64_t(512) * 1024);
    TRecordingRenderer renderer;
    EXPECT_EQ(renderer.GetLightMapBlock()->m_nSize, 12288000);
}

TEST(SpriteCache, ReleasingAllKeepsHeldSprites)
{
    TRecordingRenderer renderer;
    TSpriteCache& cache = renderer.GetSpriteCache();
    TRenderSprite* held = MakeSprite(100);
    cache.Add(u"held", held);
    TRenderSprite* alone = AddUnused(cache, u"alone", 100);
    // Unlike clearing, releasing gives up just the cache's own references: alone drops to 0 and is
    // deleted, held drops from 2 to 1 and remains for the test to free.
    renderer.ReleaseSpriteCache();
    EXPECT_EQ(cache.GetCount(), 0);
    EXPECT_FALSE(Alive(alone));
    ASSERT_TRUE(Alive(held));
    EXPECT_EQ(held->GetRefCount(), 1);
    renderer.FreeTexture(held);
}
