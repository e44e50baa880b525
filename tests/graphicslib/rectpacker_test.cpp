// The rectangle packer: placement rules, free-list splitting and pruning, batch
// insertion, freeing with merging, and the rectangle helpers.

#include <climits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "graphicslib/texture.h"

namespace {

using RectList = std::vector<wxRect>;

// A 100 x 100 bin after booking 30 x 20 bottom-left.
TRectPacker PackerWithFirstRect()
{
    // Leaves two free rectangles, (0, 20, 100, 80) and (30, 0, 70, 100). Several tests below work
    // out their numbers from these.
    TRectPacker packer(100, 100, false);
    packer.Insert(30, 20, ePlaceBottomLeft);
    return packer;
}

} // namespace

TEST(TRectPacker, BottomLeftSplitsTheFreeSpace)
{
    TRectPacker packer(100, 100, false);
    int y = 0, x = 0;
    EXPECT_EQ(packer.FindBottomLeft(30, 20, y, x), wxRect(0, 0, 30, 20));
    EXPECT_EQ(packer.Insert(30, 20, ePlaceBottomLeft), wxRect(0, 0, 30, 20));
    // Free rectangles are as large as possible and overlap: these two add up to 15000 although
    // 9400 pixels are free. Their areas must not be summed.
    EXPECT_EQ(packer.GetFreeRects(), (RectList{{0, 20, 100, 80}, {30, 0, 70, 100}}));
    EXPECT_EQ(packer.GetUsedRects(), (RectList{{0, 0, 30, 20}}));
    // A width of 80 does not fit the 70 wide strip on the right, so the place is below the booked
    // one. The y score is the far edge, 20 + 10 = 30.
    EXPECT_EQ(packer.FindBottomLeft(80, 10, y, x), wxRect(0, 20, 80, 10));
    EXPECT_EQ(y, 30);
    EXPECT_EQ(packer.GetLargestFreeRect(), wxRect(0, 20, 100, 80));
}

TEST(TRectPacker, RulesChooseDifferentPlaces)
{
    const TRectPacker packer = PackerWithFirstRect();
    // In (0, 20, 100, 80) the request leaves 40 by 0, in (30, 0, 70, 100) it leaves 10 by 20.
    // Short side compares 0 with 10, long side 40 with 20, area 3200 with 2200, bottom-left the
    // far edges 100 and 80. Contact at (0, 20) is 80 on the left wall, 60 on the far edge and 30
    // on the booked rectangle, 170 in all. The lower score wins, so ScoreRect gives contact
    // negated.
    const struct
    {
        int rule;
        wxRect place;
        int score1, score2;
    } cases[] = {
        {ePlaceShortSide, {0, 20, 60, 80}, 0, 40},  {ePlaceLongSide, {30, 0, 60, 80}, 20, 10},
        {ePlaceArea, {30, 0, 60, 80}, 2200, 10},    {ePlaceBottomLeft, {30, 0, 60, 80}, 80, 30},
        {ePlaceContact, {0, 20, 60, 80}, -170, INT_MAX},
    };
    for (const auto& c : cases) {
        int s1 = 0, s2 = 0;
        EXPECT_EQ(packer.ScoreRect(60, 80, c.rule, s1, s2), c.place) << c.rule;
        EXPECT_EQ(s1, c.score1) << c.rule;
        EXPECT_EQ(s2, c.score2) << c.rule;
    }
    int contact = 0;
    packer.FindContactPoint(60, 80, contact);
    EXPECT_EQ(contact, 170);
    // At (30, 0) contact is 60 along the bin's edge and 20 along the side of the booked rectangle.
    EXPECT_EQ(packer.ContactScore(30, 0, 60, 80), 80);
}

TEST(TRectPacker, EqualBottomEdgesPreferTheLeftOne)
{
    TRectPacker packer(100, 100, false);
    // The full-height column leaves free strips at x 0 and x 60. Both give the far edge 10, so the
    // smaller x decides.
    packer.PlaceRect(wxRect(40, 0, 20, 100));
    int y = 0, x = 0;
    EXPECT_EQ(packer.FindBottomLeft(10, 10, y, x), wxRect(0, 0, 10, 10));
    EXPECT_EQ(x, 0);
}

TEST(TRectPacker, RotationTurnsTheRequest)
{
    TRectPacker packer(100, 100, true);
    packer.PlaceRect(wxRect(0, 30, 100, 70));
    ASSERT_EQ(packer.GetFreeRects(), (RectList{{0, 0, 100, 30}}));
    int y = 0, x = 0;
    // Upright, 80 does not fit the height of 30; turned, 80 x 20 does. The swapped width and
    // height are how the caller learns that the rectangle was turned.
    const wxRect r = packer.FindBottomLeft(20, 80, y, x);
    EXPECT_EQ(r.width, 80);
    EXPECT_EQ(r.height, 20);
}

TEST(TRectPacker, NothingFitsOrUnknownRule)
{
    TRectPacker packer = PackerWithFirstRect();
    const RectList freeBefore = packer.GetFreeRects();
    int y = 0, x = 0;
    EXPECT_EQ(packer.FindBottomLeft(101, 10, y, x), wxRect());
    EXPECT_EQ(packer.Insert(101, 10, ePlaceArea), wxRect());
    // 7 is not a placement rule, so even a size that would fit gets the empty rectangle.
    EXPECT_EQ(packer.Insert(10, 10, 7), wxRect());
    int s1 = 0, s2 = 0;
    packer.ScoreRect(101, 10, ePlaceContact, s1, s2);
    // INT_MAX is the worst score, as lower is better; contact is no exception although its real
    // scores are negative.
    EXPECT_EQ(s1, INT_MAX);
    EXPECT_EQ(packer.GetFreeRects(), freeBefore);
    EXPECT_EQ(packer.GetUsedRects().size(), 1u);
}

TEST(TRectPacker, NegativeAndHugeRequestsFitNowhere)
{
    const struct
    {
        // A negative size would pass a plain "not larger than the free space" test, INT_MIN has no
        // positive counterpart in int, and the area of 100000 x 100000 passes the int range.
        int width, height;
    } requests[] = {{-10, 20}, {20, -10}, {-1, -1}, {INT_MIN, 5}, {5, INT_MIN}, {100000, 100000}, {INT_MAX, 2}};
    for (const bool rotation : {false, true})
        for (int rule = ePlaceShortSide; rule <= ePlaceContact; ++rule)
            for (const auto& request : requests) {
                // A fresh packer per request keeps one wrong booking from disturbing the next
                // check.
                TRectPacker packer(100, 100, rotation);
                packer.Insert(30, 20, ePlaceBottomLeft);
                const RectList freeBefore = packer.GetFreeRects();
                int s1 = 0, s2 = 0;
                EXPECT_EQ(packer.ScoreRect(request.width, request.height, rule, s1, s2), wxRect())
                    << rule << ": " << request.width << " x " << request.height;
                EXPECT_EQ(s1, INT_MAX);
                EXPECT_EQ(packer.Insert(request.width, request.height, rule), wxRect());
                EXPECT_EQ(packer.GetFreeRects(), freeBefore);
                EXPECT_EQ(packer.GetUsedRects().size(), 1u);
            }
}

TEST(TRectPacker, ContactScoreInAnEmptyBin)
{
    TRectPacker packer(100, 100, false);
    int s1 = 0, s2 = 0;
    EXPECT_EQ(packer.ScoreRect(10, 10, ePlaceContact, s1, s2), wxRect(0, 0, 10, 10));
    // In the corner of an empty bin two sides of 10 touch the walls, 20 in all, negated. The
    // second score is unused and stays INT_MAX.
    EXPECT_EQ(s1, -20);
    EXPECT_EQ(s2, INT_MAX);
}

TEST(TRectPacker, InsertAllBooksTheBestFirstAndStops)
{
    TRectPacker packer(100, 100, false);
    // The first size can never fit. By area, 60 x 60 leaves 6400 and 50 x 50 leaves 7500, so 60 x
    // 60 is booked first, and then neither 40 wide strip holds 50 x 50.
    RectList sizes{{0, 0, 200, 10}, {0, 0, 50, 50}, {0, 0, 60, 60}};
    // The old entry must be gone afterwards: results are replaced, not appended to.
    RectList results{{1, 2, 3, 4}};
    packer.InsertAll(sizes, results, ePlaceArea);
    EXPECT_EQ(results, (RectList{{0, 0, 60, 60}}));
    // Sizes that found no place stay in the list in their order, which is how the caller finds
    // them.
    EXPECT_EQ(sizes, (RectList{{0, 0, 200, 10}, {0, 0, 50, 50}}));
    EXPECT_EQ(packer.GetFreeRects(), (RectList{{0, 60, 100, 40}, {60, 0, 40, 100}}));
}

TEST(TRectPacker, InsertAllBooksEverythingThatFits)
{
    TRectPacker packer(100, 100, false);
    RectList sizes{{0, 0, 50, 50}, {0, 0, 50, 50}, {0, 0, 50, 50}, {0, 0, 50, 50}};
    RectList results;
    packer.InsertAll(sizes, results, ePlaceBottomLeft);
    EXPECT_TRUE(sizes.empty());
    EXPECT_EQ(results.size(), 4u);
    EXPECT_FLOAT_EQ(packer.GetOccupancy(), 1.0f);
    EXPECT_TRUE(packer.GetFreeRects().empty());
}

TEST(TRectPacker, Occupancy)
{
    TRectPacker packer(100, 100, false);
    EXPECT_EQ(packer.GetOccupancy(), 0.0f);
    packer.PlaceRect(wxRect(0, 0, 50, 100));
    EXPECT_EQ(packer.GetOccupancy(), 0.5f);
}

TEST(TRectPacker, FreeingMergesBackToTheWholeBin)
{
    TRectPacker packer(2048, 2048, false);
    packer.PlaceRect(wxRect(0, 0, 11, 11));
    // Booking the corner cut the bin into two overlapping strips; freeing has to join them again,
    // or a long-lived bin would break into ever smaller pieces.
    packer.Free(wxRect(0, 0, 11, 11));
    EXPECT_TRUE(packer.GetUsedRects().empty());
    EXPECT_EQ(packer.GetFreeRects(), (RectList{{0, 0, 2048, 2048}}));
}

TEST(TRectPacker, FreeingSeveralInAnyOrderFreesEveryPixel)
{
    TRectPacker packer(256, 256, false);
    RectList placed;
    for (int i = 0; i < 6; ++i)
        placed.push_back(packer.Insert(40 + i * 7, 30 + i * 5, ePlaceBottomLeft));
    // Freed in another order than booked, so the merge cannot lean on neighbours being released in
    // turn.
    for (const int i : {3, 0, 5, 1, 4, 2})
        packer.Free(placed[static_cast<size_t>(i)]);
    EXPECT_TRUE(packer.GetUsedRects().empty());
    // The merge need not end in one rectangle, but the free list covers the bin exactly.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            bool covered = false;
            for (const wxRect& f : packer.GetFreeRects())
                covered = covered || f.Contains(x, y);
            // A fatal check stops at the first gap instead of reporting up to 65536 pixels.
            ASSERT_TRUE(covered) << x << "," << y;
        }
    for (const wxRect& f : packer.GetFreeRects())
        EXPECT_TRUE(RectIsContainedIn(f, wxRect(0, 0, 256, 256)));
}

TEST(TRectPacker, FreeingAnUnplacedRectOnlyMerges)
{
    TRectPacker packer(100, 100, false);
    packer.PlaceRect(wxRect(0, 0, 100, 50));
    // This matches no booked rectangle, so the used list stays as it is, while the area joins the
    // free (0, 50, 100, 50). The free list then overlaps a booked one, so pass Free what was
    // placed.
    packer.Free(wxRect(0, 40, 100, 10));
    EXPECT_EQ(packer.GetUsedRects(), (RectList{{0, 0, 100, 50}}));
    EXPECT_EQ(packer.GetFreeRects(), (RectList{{0, 40, 100, 60}}));
}

TEST(TRectPacker, ClearListsLeavesNoRoomUntilReset)
{
    TRectPacker packer(64, 64, false);
    // No free rectangle is left, not even the whole bin. Clear does not bring one back either;
    // Reset does.
    packer.ClearLists();
    EXPECT_EQ(packer.Insert(1, 1, ePlaceBottomLeft), wxRect());
    packer.Clear();
    EXPECT_TRUE(packer.GetFreeRects().empty());
    packer.Reset(32, 32, false);
    EXPECT_EQ(packer.Insert(32, 32, ePlaceBottomLeft), wxRect(0, 0, 32, 32));
}

TEST(RectHelpers, IntervalsContainmentTouchAdjacency)
{
    EXPECT_EQ(CommonIntervalLength(0, 10, 5, 20), 5);
    // Intervals that lie apart give 0 and not a negative length.
    EXPECT_EQ(CommonIntervalLength(0, 10, 11, 20), 0);
    EXPECT_TRUE(RectIsContainedIn({1, 1, 2, 2}, {0, 0, 3, 3}));
    EXPECT_FALSE(RectIsContainedIn({1, 1, 3, 2}, {0, 0, 3, 3}));
    // Side and corner contact count; a gap of one pixel does not.
    EXPECT_TRUE(RectsTouch({0, 0, 10, 10}, {10, 0, 5, 5}, 1));
    EXPECT_TRUE(RectsTouch({0, 0, 10, 10}, {10, 10, 5, 5}, 1));
    EXPECT_FALSE(RectsTouch({0, 0, 10, 10}, {11, 0, 5, 5}, 1));
    // Adjacent means sharing a whole side: width 10 against 10 does, 11 against 10 does not.
    EXPECT_TRUE(RectsAdjacent({0, 10, 10, 5}, {0, 0, 10, 10}));
    EXPECT_FALSE(RectsAdjacent({0, 10, 11, 5}, {0, 0, 10, 10}));
    EXPECT_EQ(TRectPacker::CombineRects({0, 10, 10, 5}, {0, 0, 10, 10}), wxRect(0, 0, 10, 15));
    EXPECT_EQ(TRectPacker::CombineRects({10, 0, 5, 10}, {0, 0, 10, 10}), wxRect(0, 0, 15, 10));
    // Rectangles without a common side give the empty rectangle, which the caller has to test for.
    EXPECT_EQ(TRectPacker::CombineRects({50, 50, 5, 5}, {0, 0, 10, 10}), wxRect());
}

TEST(RectHelpers, CombinedGivesTheCommonPart)
{
    // The two meet at x = 10, so the common part has width 0 and height 10. With 0 as the third
    // argument the same pair throws below.
    EXPECT_EQ(combined({0, 0, 10, 10}, {10, 0, 10, 10}, 1, false), wxRect(10, 0, 0, 10));
    EXPECT_EQ(combined({0, 0, 10, 10}, {5, 5, 10, 10}, 0, true), wxRect(5, 5, 5, 5));
    try {
        combined({0, 0, 10, 10}, {10, 0, 10, 10}, 0, false);
        // Reached when nothing was thrown. The message is compared in full, so a change of its
        // wording must be made here too.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "combined(a,b): a and b don't satisfy adjacency requirements (are the coords normalized?)");
    }
}
