// The best-fit region tree: the parts of a node, which part or pair a request gets,
// children for regions larger than the request, and freeing that removes emptied
// nodes bottom up.

#include <gtest/gtest.h>

#include "graphicslib/texture.h"
#include "support/logcapture.h"

namespace {

constexpr TEdgeRect kRoot{0, 0, 100, 100};
constexpr TEdgeRect kNone{0, 0, -1, -1};

int ChildCount(const TFitRect& node)
{
    int n = 0;
    for (const auto& child : node.m_children)
        n += child ? 1 : 0;
    return n;
}

} // namespace

TEST(TFitRect, NodeSplitsAroundItsCorner)
{
    const TFitRect root(kRoot, 30, 20, nullptr);
    EXPECT_EQ(root.m_nUsedParts, eFitCorner);
    EXPECT_EQ(root.m_nSplitX, 30);
    EXPECT_EQ(root.m_nSplitY, 20);
    EXPECT_EQ(root.m_nRestWidth, 70);
    EXPECT_EQ(root.m_nRestHeight, 80);
    EXPECT_EQ(root.GetPartRect(eFitCorner), (TEdgeRect{0, 0, 30, 20}));
    EXPECT_EQ(root.GetPartRect(eFitRight), (TEdgeRect{30, 0, 100, 20}));
    EXPECT_EQ(root.GetPartRect(eFitBottom), (TEdgeRect{0, 20, 30, 100}));
    EXPECT_EQ(root.GetPartRect(eFitBottomRight), (TEdgeRect{30, 20, 100, 100}));
    EXPECT_EQ(root.GetPartRect(eFitCorner | eFitBottom), (TEdgeRect{0, 0, 30, 100}));
    EXPECT_EQ(root.GetPartRect(eFitCorner | eFitRight), (TEdgeRect{0, 0, 100, 20}));
    EXPECT_EQ(root.GetPartRect(eFitRight | eFitBottomRight), (TEdgeRect{30, 0, 100, 100}));
    EXPECT_EQ(root.GetPartRect(eFitBottom | eFitBottomRight), (TEdgeRect{0, 20, 100, 100}));
    EXPECT_EQ(root.GetPartRect(6), kNone);
    EXPECT_EQ(ChildCount(root), 0);
}

TEST(TFitRect, PairTakesTheRequestAndGrowsAChild)
{
    TFitRect root(kRoot, 30, 20, nullptr);
    float score = 0.0f;
    // Right and bottom-right (0.2) beat bottom and bottom-right (0.175); the exactly
    // fitting right part alone is not offered.
    ASSERT_TRUE(root.FindBestFit(70, 20, score));
    EXPECT_FLOAT_EQ(score, 0.2f);
    EXPECT_EQ(GetBestFitRect(), &root);
    EXPECT_EQ(GetBestFitRectUsedFlag(), eFitRight | eFitBottomRight);
    EXPECT_EQ(AllocateBestFit(70, 20), (TEdgeRect{30, 0, 100, 100}));
    EXPECT_EQ(root.m_nUsedParts, eFitCorner | eFitRight | eFitBottomRight);
    ASSERT_EQ(ChildCount(root), 1);
    const TFitRect& child = *root.m_children[0];
    EXPECT_EQ(child.GetRegion(), (TEdgeRect{30, 0, 100, 100}));
    EXPECT_EQ(child.m_nUsedWidth, 70);
    EXPECT_EQ(child.m_nUsedHeight, 20);
    EXPECT_EQ(child.m_nUsedParts, eFitCorner);
    EXPECT_EQ(child.m_pParent, &root);

    // Freeing the child's corner empties it: it goes and frees its region in the root.
    root.Free({30, 0, 100, 20});
    EXPECT_EQ(ChildCount(root), 0);
    EXPECT_EQ(root.m_nUsedParts, eFitCorner);
}

TEST(TFitRect, RegionEqualToTheRequestMakesNoChild)
{
    TFitRect root(kRoot, 30, 20, nullptr);
    float score = 0.0f;
    ASSERT_TRUE(root.FindBestFit(70, 100, score));
    EXPECT_FLOAT_EQ(score, 1.0f);
    EXPECT_EQ(AllocateBestFit(70, 100), (TEdgeRect{30, 0, 100, 100}));
    EXPECT_EQ(root.m_nUsedParts, eFitCorner | eFitRight | eFitBottomRight);
    EXPECT_EQ(ChildCount(root), 0);
}

struct TFitCase
{
    bool cornerFree;
    int width, height;
    bool found;
    int type;
    float score;
};

class TFitRectChoice : public testing::TestWithParam<TFitCase>
{
};

TEST_P(TFitRectChoice, ChoosesTheBestScoringPartOrPair)
{
    const TFitCase& c = GetParam();
    TFitRect root(kRoot, 30, 20, nullptr);
    if (c.cornerFree)
        root.Free({0, 0, 30, 20});
    float score = -1.0f;
    EXPECT_EQ(root.FindBestFit(c.width, c.height, score), c.found);
    EXPECT_EQ(GetBestFitRectUsedFlag(), c.type);
    EXPECT_FLOAT_EQ(score, c.score);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, TFitRectChoice,
    testing::Values(
        // Corner occupied: the exactly fitting bottom part is not offered for 30 x 80.
        TFitCase{false, 30, 80, true, 10, 2400.0f / 7000.0f}, TFitCase{false, 100, 50, true, 12, 5000.0f / 8000.0f},
        TFitCase{false, 60, 60, true, 10, 3600.0f / 7000.0f}, TFitCase{false, 20, 90, true, 10, 1800.0f / 7000.0f},
        TFitCase{false, 100, 90, false, 0, 0.0f},
        // Corner free: pairs with the corner; the corner alone (100 / 600) is never offered
        // once its pairs fit.
        TFitCase{true, 30, 100, true, 5, 1.0f}, TFitCase{true, 100, 20, true, 3, 1.0f},
        TFitCase{true, 10, 10, true, 3, 100.0f / 2000.0f},
        // Not even an empty root offers its whole region.
        TFitCase{true, 100, 100, false, 0, 0.0f}));

TEST(TFitRect, DeeperNodesWinTiesAndSinglePartsFitExactly)
{
    TFitRect root(kRoot, 30, 20, nullptr);
    float score = 0.0f;
    ASSERT_TRUE(root.FindBestFit(70, 20, score));
    AllocateBestFit(70, 20);
    TFitRect* child = root.m_children[0].get();

    // The root's bottom part (30 x 80) fits exactly and beats the child's bottom (70 x 80).
    ASSERT_TRUE(root.FindBestFit(30, 80, score));
    EXPECT_EQ(GetBestFitRect(), &root);
    EXPECT_EQ(GetBestFitRectUsedFlag(), eFitBottom);
    EXPECT_EQ(AllocateBestFit(30, 80), (TEdgeRect{0, 20, 30, 100}));
    EXPECT_EQ(root.m_nUsedParts, 15);

    ASSERT_TRUE(root.FindBestFit(70, 80, score));
    EXPECT_EQ(GetBestFitRect(), child);
    EXPECT_EQ(AllocateBestFit(70, 80), (TEdgeRect{30, 20, 100, 100}));
    EXPECT_EQ(child->m_nUsedParts, eFitCorner | eFitBottom);
    EXPECT_EQ(ChildCount(*child), 0);
    EXPECT_FALSE(root.FindBestFit(1, 1, score));

    // The root's own corner is freed in the root; the child stays while it holds something.
    root.Free({0, 0, 30, 20});
    EXPECT_EQ(root.m_nUsedParts, eFitRight | eFitBottom | eFitBottomRight);
    root.Free({30, 0, 100, 20});
    ASSERT_EQ(ChildCount(root), 1);
    EXPECT_EQ(child->m_nUsedParts, eFitBottom);
    root.Free({30, 20, 100, 100});
    EXPECT_EQ(ChildCount(root), 0);
    EXPECT_EQ(root.m_nUsedParts, eFitBottom);
    root.Free({0, 20, 30, 100});
    EXPECT_EQ(root.m_nUsedParts, 0); // the root is never removed
}

TEST(TFitRect, RemovedNodeTakesTheSearchResultWithIt)
{
    TFitRect root(kRoot, 30, 20, nullptr);
    float score = 0.0f;
    root.FindBestFit(70, 20, score);
    AllocateBestFit(70, 20);
    ASSERT_TRUE(root.FindBestFit(70, 80, score));
    ASSERT_EQ(GetBestFitRect(), root.m_children[0].get());
    root.Free({30, 0, 100, 20});
    EXPECT_EQ(GetBestFitRect(), nullptr);

    TLogCapture log;
    EXPECT_EQ(AllocateBestFit(70, 80), kNone);
    EXPECT_TRUE(log.Contains("assert failed: s_bestFitRect != NULL && s_bestFitRectUsedFlag != 0"));
    EXPECT_EQ(ChildCount(root), 0);
}

TEST(TFitRect, EdgeRectContainsCountsSharedEdges)
{
    const TEdgeRect outer{10, 10, 50, 50};
    EXPECT_TRUE(EdgeRectContains(outer, outer));
    EXPECT_TRUE(EdgeRectContains(outer, {20, 20, 30, 30}));
    EXPECT_FALSE(EdgeRectContains(outer, {9, 20, 30, 30}));
    EXPECT_FALSE(EdgeRectContains(outer, {20, 9, 30, 30}));
    EXPECT_FALSE(EdgeRectContains(outer, {20, 20, 51, 30}));
    EXPECT_FALSE(EdgeRectContains(outer, {20, 20, 30, 51}));
}
