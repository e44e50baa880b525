// The aligning sizer: shares, fixed items, hints, groups, skin margins and nested sizers.
#include "guilib/sizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "guilib/container.h"
#include "guilib/cssSkinnedObject.h"

namespace
{

/// A component whose maximum size is set by the test.
class Box : public Component
{
  public:
    // The maximum is what the sizer shares space by: a finite one caps the item, kGuiUnlimited
    // lets it take whatever is left.
    Box(float w, float h) : Component("box") { m_maxSize = {w, h}; }
};

/// Fills its container with more boxes the first time it is laid out.
class FillingBox : public Component
{
  public:
    explicit FillingBox(int count) : Component("filling"), m_count(count)
    {
        m_maxSize = {kGuiUnlimited, kGuiUnlimited};
    }
    void Layout() override
    {
        // The count is cleared before the first Add, because adding can lay out the parent again
        // and so re-enter this method; cleared later, the boxes would be added over and over.
        if (m_count == 0 || !m_parent)
            return;
        const int count = m_count;
        m_count = 0;
        for (int i = 0; i < count; ++i)
            m_parent->Add(new Box(kGuiUnlimited, kGuiUnlimited), 1);
    }

  private:
    int m_count;
};

class SkinnedBox : public CssSkinnedObject, public Component
{
  public:
    SkinnedBox() : Component("box") { m_maxSize = {kGuiUnlimited, kGuiUnlimited}; }
};

} // namespace

TEST(AlignSizer, RowsShareTheirWidth)
{
    struct TCase {
        int width;
        std::vector<float> maxWidths;
        std::vector<float> xs, widths;
    };
    // In the first row the capped box keeps 80 and the other gets the remaining 320. In the third,
    // equal shares are 100, so the 90 box is settled first and the other two split 210 into 105
    // each, below the cap of 120. Shares are whole pixels: 200 / 3 gives 66, and the 2 pixels left
    // over stay unused.
    const TCase cases[] = {
        {400, {80, kGuiUnlimited}, {0, 80}, {80, 320}},
        {200, {80, 80, 80}, {0, 66, 132}, {66, 66, 66}},
        {300, {120, 90, kGuiUnlimited}, {0, 105, 195}, {105, 90, 105}},
        {100, {kGuiUnlimited, kGuiUnlimited, kGuiUnlimited}, {0, 33, 66}, {33, 33, 33}},
    };
    for (const TCase& c : cases) {
        Container row("row");
        row.SetSize(c.width, 40);
        auto* sizer = new AlignSizer(0);
        row.SetSizer(sizer);
        std::vector<Box*> boxes;
        for (float w : c.maxWidths) {
            boxes.push_back(new Box(w, kGuiUnlimited));
            // The boxes are given to the sizer only, yet become children of the row that holds it,
            // as the parent and child count checks below confirm.
            sizer->Add(boxes.back());
        }
        row.Layout();
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i]->m_x, c.xs[i]) << c.width << " #" << i;
            EXPECT_EQ(boxes[i]->m_width, c.widths[i]) << c.width << " #" << i;
            EXPECT_EQ(boxes[i]->m_height, 40.0f);
            EXPECT_EQ(boxes[i]->GetParent(), &row);
        }
        EXPECT_EQ(row.GetChildren().size(), boxes.size());
    }
}

TEST(AlignSizer, InvisibleItemsTakeNoSpaceAndGroupsComeLast)
{
    Container column("column");
    column.SetSize(50, 300);
    auto* sizer = new AlignSizer(1);
    column.SetSizer(sizer);
    auto* late = new Box(kGuiUnlimited, kGuiUnlimited);
    auto* hidden = new Box(kGuiUnlimited, kGuiUnlimited);
    auto* first = new Box(kGuiUnlimited, kGuiUnlimited);
    // The last argument is the group. This box is added first but placed second, since items of
    // the default group go before those of group 1.
    sizer->Add(late, -1, 1);
    sizer->Add(hidden);
    sizer->Add(first);
    hidden->Hide();
    // Odd bounds set by hand reveal whether the layout touches a hidden item. The two visible ones
    // split 300 into 150 each.
    hidden->SetBounds({1, 2, 3, 4});
    column.Layout();
    EXPECT_EQ(first->m_y, 0.0f);
    EXPECT_EQ(first->m_height, 150.0f);
    EXPECT_EQ(late->m_y, 150.0f);
    EXPECT_EQ(hidden->GetRect(), (Rect{1, 2, 3, 4}));
}

TEST(AlignSizer, HintsOfEmptyAndFilledSizers)
{
    Container holder("holder");
    auto* row = new AlignSizer(0);
    holder.SetSizer(row);
    row->m_marginLeft = 3, row->m_marginRight = 4;
    row->UpdateSizeHint();
    // With no items only the margins count along the row, 3 + 4 = 7.
    EXPECT_EQ(row->m_widthHint, 7.0f);
    EXPECT_EQ(row->m_heightHint, 10000.0f);

    AlignSizer column(1);
    column.UpdateSizeHint();
    EXPECT_EQ(column.m_widthHint, 0.0f);
    EXPECT_EQ(column.m_heightHint, 0.0f);

    row->Add(new Box(20, 10));
    row->Add(new Box(30, 15));
    row->UpdateSizeHint();
    // Widths add up along the row, 20 + 30 + 7 = 57, while the height is that of the tallest item.
    EXPECT_EQ(row->m_widthHint, 57.0f);
    EXPECT_EQ(row->m_heightHint, 15.0f);
    row->Add(new Box(kGuiUnlimited, 5));
    row->UpdateSizeHint();
    // One unlimited item makes the whole hint 10000, with neither the other widths nor the margins
    // added on top.
    EXPECT_EQ(row->m_widthHint, 10000.0f);
}

TEST(AlignSizer, SkinMarginsShrinkTheItemInsideItsShare)
{
    Container row("row");
    row.SetSize(100, 30);
    auto* sizer = new AlignSizer(0);
    row.SetSizer(sizer);
    auto* box = new SkinnedBox;
    box->m_marginLeft = box->m_marginRight = 5;
    box->m_marginTop = 2;
    sizer->Add(box);
    row.Layout();
    // The share is the full 100 by 30; the margins come off inside it, leaving 100 - 5 - 5 = 90
    // and 30 - 2 = 28.
    EXPECT_EQ(box->m_x, 5.0f);
    EXPECT_EQ(box->m_width, 90.0f);
    EXPECT_EQ(box->m_y, 2.0f);
    EXPECT_EQ(box->m_height, 28.0f);
    // The margins must not be taken from the item's own limit, or every layout would start from a
    // smaller one.
    EXPECT_EQ(box->m_maxSize.x, kGuiUnlimited);
}

TEST(AlignSizer, NestedSizersGetTheirShare)
{
    Container row("row");
    row.SetSize(200, 60);
    auto* outer = new AlignSizer(0);
    row.SetSizer(outer);
    auto* left = new Box(kGuiUnlimited, kGuiUnlimited);
    outer->Add(left);
    auto* inner = new AlignSizer(1);
    outer->Add(inner);
    auto* top = new Box(kGuiUnlimited, kGuiUnlimited);
    auto* bottom = new Box(kGuiUnlimited, 20);
    inner->Add(top);
    inner->Add(bottom);
    row.Layout();
    EXPECT_EQ(left->m_width, 100.0f);
    // Items of a nested sizer are still placed in the row's coordinates, so x is 100 and not 0.
    // Within the column the capped box keeps 20 and the other gets 60 - 20 = 40.
    EXPECT_EQ(top->m_x, 100.0f);
    EXPECT_EQ(bottom->m_height, 20.0f);
    EXPECT_EQ(top->m_height, 40.0f);
    EXPECT_EQ(bottom->m_y, 40.0f);

    top->Hide();
    bottom->Hide();
    row.Layout();
    EXPECT_EQ(left->m_width, 200.0f) << "a sizer without visible items takes no space";
}

TEST(AlignSizer, DeeplyNestedSizersMeasureEachItemOncePerLevel)
{
    // Each level used to ask its nested sizer for its hint once per pass, which doubled the work
    // with every level: sixteen levels measured the innermost item 65536 times per layout.
    class CountingBox : public Component
    {
      public:
        CountingBox() : Component("box") { m_maxSize = {30, 20}; }
        // Counts the measurements instead of making one; the maximum set in the constructor stays
        // as it is.
        void UpdateSize() override { ++m_measured; }
        int m_measured = 0;
    };
    constexpr int kDepth = 16;
    Container root("root");
    root.SetSize(400, 300);
    auto* outer = new AlignSizer(0);
    root.SetSizer(outer);
    AlignSizer* inner = outer;
    for (int level = 0; level < kDepth; ++level) {
        auto* nested = new AlignSizer(level % 2);
        inner->Add(nested);
        inner = nested;
    }
    auto* leaf = new CountingBox;
    inner->Add(leaf);
    // Adding the leaf may already have measured it, and only the layout's own work is to be
    // counted.
    leaf->m_measured = 0;
    root.Layout();
    // The limit is 16 * 16 = 256, so growth with the square of the depth passes and doubling per
    // level does not.
    EXPECT_LE(leaf->m_measured, kDepth * kDepth);
    EXPECT_EQ(leaf->m_width, 30.0f) << "the layout itself is unchanged";
}

TEST(AlignSizer, DeletingAChildDirectlyTakesItOutOfTheSizer)
{
    Container row("row");
    row.SetSize(100, 10);
    auto* sizer = new AlignSizer(0);
    row.SetSizer(sizer);
    auto* a = new Box(kGuiUnlimited, kGuiUnlimited);
    auto* b = new Box(kGuiUnlimited, kGuiUnlimited);
    sizer->Add(a);
    sizer->Add(b);
    // The box has to leave both the row's children and the sizer's items; a pointer left in either
    // would be used by the next layout.
    delete a;
    EXPECT_EQ(row.GetChildren(), (std::vector<Component*>{b}));
    ASSERT_EQ(sizer->GetItems().size(), 1u);
    row.Layout();
    // The remaining box gets the full width, not the 50 it would have had beside the other.
    EXPECT_EQ(b->m_width, 100.0f);
}

TEST(AlignSizer, AChildThatAddsItemsWhileItIsLaidOutLeavesTheLayoutWhole)
{
    Container row("row");
    row.SetSize(240, 10);
    row.Add(new Box(kGuiUnlimited, kGuiUnlimited), 1);
    row.Add(new Box(kGuiUnlimited, kGuiUnlimited), 1);
    row.Add(new FillingBox(20), 0); // laid out first, before the two boxes behind it
    // The count is already 3 + 20 before the explicit Layout, so adding the filling box lays the
    // row out at once, and its items grow in number during that pass.
    ASSERT_EQ(row.GetChildren().size(), 23u);
    row.Layout();
    std::vector<float> xs;
    for (const Component* child : row.GetChildren())
        xs.push_back(child->m_x);
    // Children are listed in the order they were added, not by position: the filling box comes
    // third but sits at x 0. Sorted, the positions must step by 240 / 23 = 10 whole pixels, with
    // no gap or overlap.
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i < xs.size(); ++i)
        EXPECT_EQ(xs[i], float(i * 10)) << i;
}
