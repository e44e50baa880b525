// Form sizers flow label-and-field rows into columns; grid sizers size columns and
// rows from their items' limits.
#include "guilib/formSizer.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "guilib/container.h"
#include "guilib/cssSkinnedObject.h"

namespace
{

/// A component whose maximum size is set by the test.
class FormBox : public Component
{
  public:
    // The maximum size is what the sizers work from: a limited side keeps that length, and a side
    // of kGuiUnlimited takes the room it is given.
    FormBox(float w, float h) : Component("box") { m_maxSize = {w, h}; }
};

// The same box with the style base added, so that a sizer finds margins on it.
class SkinnedFormBox : public CssSkinnedObject, public Component
{
  public:
    SkinnedFormBox(float w, float h) : Component("box") { m_maxSize = {w, h}; }
};

/// A form of rows 30 high, spacing 5 and margin 10, in a container of the size given.
struct TenRowForm {
    TenRowForm(int width, int height, int maxColumns, int rows = 10)
    {
        holder.m_width = float(width), holder.m_height = float(height);
        form = new FormSizer(maxColumns);
        form->SetMargin(10);
        form->SetSpacing(5);
        // The form is attached before its rows are added. The rows then become children of the
        // holder, not of the form, and the tests call Layout themselves once the form is set up.
        holder.SetSizer(form);
        for (int i = 0; i < rows; ++i) {
            fields.push_back(new FormBox(kGuiUnlimited, 30));
            form->Add(fields.back());
        }
    }
    Container holder{"form"};
    FormSizer* form = nullptr;
    std::vector<FormBox*> fields;
};

} // namespace

TEST(FormSizer, RowsFlowIntoASecondColumnWhenTheHeightRunsOut)
{
    // Rows step by 30 + 5 = 35. Three columns are allowed but only two are used, which is why the
    // width is halved. The first takes four rows. The last is not broken again: its sixth row
    // starts at 185 and ends at 215, below the holder's 200.
    TenRowForm f(400, 200, 3);
    f.holder.Layout();
    const float ys[] = {10, 45, 80, 115, 10, 45, 80, 115, 150};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f.fields[i]->m_y, ys[i]) << i;
        EXPECT_EQ(f.fields[i]->m_x, 10.0f) << i;
    }
    // Column width trunc(380 / 2) = 190; a field without label is 20 narrower.
    EXPECT_EQ(f.fields[0]->m_width, 170.0f);
    EXPECT_EQ(f.fields[4]->m_y, 10.0f) << "the fifth row starts the second column";
    // The second column starts one column width after the first, 10 + 190.
    EXPECT_EQ(f.fields[4]->m_x, 200.0f);
    EXPECT_EQ(f.fields[8]->m_y, 150.0f) << "the last column takes the rest";
    EXPECT_EQ(f.fields[9]->m_x, 200.0f);
    EXPECT_EQ(f.fields[9]->m_y, 185.0f);
    EXPECT_EQ(f.holder.GetChildren().size(), 10u);
}

TEST(FormSizer, ZeroCasesLayOutInOneColumnOrNotAtAll)
{
    // No height: nothing moves.
    TenRowForm flat(400, 0, 3, 2);
    // The bounds are set by hand to values no layout would produce, so any move would show.
    flat.fields[0]->SetBounds({1, 2, 3, 4});
    flat.holder.Layout();
    EXPECT_EQ(flat.fields[0]->GetRect(), (Rect{1, 2, 3, 4}));

    // maxColumns 0: one column, no division by zero.
    TenRowForm none(400, 200, 0);
    none.holder.Layout();
    // All ten rows stack in steps of 35. The last one starts at 10 + 9 * 35 = 325, well below the
    // holder's bottom at 200.
    for (size_t i = 0; i < none.fields.size(); ++i) {
        EXPECT_EQ(none.fields[i]->m_x, 10.0f) << i;
        EXPECT_EQ(none.fields[i]->m_y, 10.0f + 35.0f * float(i)) << i;
    }
    // The single column is 400 - 2 * 10 = 380 wide, less the 20 a field without label gives up.
    EXPECT_EQ(none.fields[0]->m_width, 360.0f);

    // Margins larger than the height: every row in the first column.
    TenRowForm squeezed(400, 15, 3, 3);
    squeezed.form->SetMargin(10);
    squeezed.holder.Layout();
    for (FormBox* field : squeezed.fields)
        EXPECT_EQ(field->m_x, 10.0f);
}

TEST(FormSizer, LabelsSitBesideTheirFieldsCentredOnTheRow)
{
    Container holder("form");
    holder.m_width = 300, holder.m_height = 200;
    auto* form = new FormSizer(1);
    form->SetMargin(10);
    form->SetSpacing(5);
    holder.SetSizer(form);
    auto* label = new FormBox(50, 11);
    auto* field = new FormBox(kGuiUnlimited, kGuiUnlimited);
    form->Add(field, label);
    holder.Layout();
    EXPECT_EQ(holder.GetChildren(), (std::vector<Component*>{field, label}));
    EXPECT_EQ(field->m_height, 30.0f) << "an unlimited field takes a row of 30";
    // The field starts after the margin, the label and the spacing: 10 + 50 + 5.
    EXPECT_EQ(field->m_x, 65.0f);
    // This is 205, so the field ends at 270, 20 short of the right margin at 290.
    EXPECT_EQ(field->m_width, 280.0f - 20.0f - 50.0f - 5.0f);
    EXPECT_EQ(label->m_x, 10.0f);
    // The row runs from 10 to 40 with its middle at 25, and half of the label's height of 11 goes
    // off that, which gives 19.5.
    EXPECT_EQ(label->m_y, 25.0f - 5.5f);
    EXPECT_EQ(label->m_width, 50.0f);

    // A nested sizer row starts below the field and is laid out in its place.
    auto* nested = new FormSizer(1);
    nested->SetMargin(0);
    auto* inner = new FormBox(kGuiUnlimited, 20);
    // The nested sizer is added while still empty. Items it receives later must still find their
    // way to the holder as their parent.
    form->Add(nested);
    nested->Add(inner);
    holder.Layout();
    EXPECT_EQ(nested->m_y, 10 + 30 + 5);
    EXPECT_EQ(nested->m_x, 10);
    EXPECT_EQ(inner->m_y, 45.0f);
    EXPECT_EQ(inner->GetParent(), &holder);
}

TEST(FormSizer, InvisibleRowsTakeNoPlace)
{
    TenRowForm f(400, 400, 1, 3);
    // A hidden row gives up its spacing along with its height, so the third field moves up to the
    // second's place at 10 + 35 = 45.
    f.fields[1]->Hide();
    f.holder.Layout();
    EXPECT_EQ(f.fields[2]->m_y, 45.0f);
}

TEST(GridSizer, RowsAreCompactedAndShareTheHeight)
{
    Container holder("grid");
    holder.m_width = 200, holder.m_height = 100;
    auto* grid = new GridSizer;
    holder.SetSizer(grid);
    auto* top = new FormBox(kGuiUnlimited, kGuiUnlimited);
    auto* bottom = new FormBox(kGuiUnlimited, kGuiUnlimited);
    grid->Add(top, 0, 0);
    // The numbers are row and column. Rows 1 to 6 hold nothing and take no height, so the two
    // unlimited rows get half of the 100 each.
    grid->Add(bottom, 7, 0);
    holder.Layout();
    EXPECT_EQ(top->GetRect(), (Rect{0, 0, 200, 50}));
    EXPECT_EQ(bottom->GetRect(), (Rect{0, 50, 200, 50}));
    grid->UpdateSizeHint();
    // An unlimited item has no length to add up, so the hint becomes a fixed 10000.
    EXPECT_EQ(grid->m_widthHint, 10000.0f);
    EXPECT_EQ(grid->m_heightHint, 10000.0f);
}

TEST(GridSizer, FixedColumnsKeepTheirWidthAndFlexibleOnesShare)
{
    Container holder("grid");
    holder.m_width = 300, holder.m_height = 60;
    auto* grid = new GridSizer;
    holder.SetSizer(grid);
    auto* fixed = new FormBox(80, 20);
    // One unlimited item makes its whole column flexible, even though the item below it is limited
    // to 50. Column 0 keeps 80, and the remaining 220 is split between the two flexible columns,
    // 110 each, so the last starts at 190.
    auto* wide = new FormBox(kGuiUnlimited, 20);
    auto* narrow = new FormBox(50, 20);
    auto* last = new FormBox(kGuiUnlimited, 20);
    grid->Add(fixed, 0, 0);
    grid->Add(wide, 0, 1);
    grid->Add(narrow, 1, 1);
    grid->Add(last, 0, 2);
    holder.Layout();
    EXPECT_EQ(fixed->GetRect(), (Rect{0, 0, 80, 20}));
    EXPECT_EQ(wide->GetRect(), (Rect{80, 0, 110, 20}));
    EXPECT_EQ(narrow->GetRect(), (Rect{80, 20, 50, 20})) << "at the left edge of its flexible column";
    EXPECT_EQ(last->m_x, 190.0f);
    grid->UpdateSizeHint();
    EXPECT_EQ(grid->m_widthHint, 10000.0f) << "a cell without width limit";
    EXPECT_EQ(grid->m_heightHint, 40.0f);

    // Once every cell has a limit, a column counts with its widest item. The middle one is max(30,
    // 50) = 50, and the sum is 170.
    wide->m_maxSize.x = 30;
    last->m_maxSize.x = 40;
    grid->UpdateSizeHint();
    EXPECT_EQ(grid->m_widthHint, 80.0f + 50.0f + 40.0f);
}

TEST(GridSizer, SkinMarginsAndSingleColumn)
{
    Container holder("grid");
    holder.m_width = 200, holder.m_height = 100;
    auto* grid = new GridSizer;
    holder.SetSizer(grid);
    auto* skinned = new SkinnedFormBox(60, 30);
    // The margins belong to the cell and not to the box: the column is 5 + 60 + 5 = 70 wide and
    // the row 2 + 30 = 32 high, while the box keeps its 60 x 30.
    skinned->m_marginLeft = skinned->m_marginRight = 5;
    skinned->m_marginTop = 2;
    auto* other = new FormBox(kGuiUnlimited, kGuiUnlimited);
    grid->Add(skinned, 0, 0);
    grid->Add(other, 0, 1);
    holder.Layout();
    EXPECT_EQ(skinned->GetRect(), (Rect{5, 2, 60, 30}));
    // If the 10 of margins stayed in the maximum size, the second Layout below would start from
    // 70.
    EXPECT_EQ(skinned->m_maxSize.x, 60.0f) << "the margins are taken off again";
    EXPECT_EQ(other->m_x, 70.0f);

    // Both cells were in row 0 and would cover each other in a single column, so the second moves
    // to row 1. It then starts below the first cell's height of 32.
    grid->MakeSingleColumn();
    EXPECT_EQ(grid->GetCells()[0].row, 0);
    EXPECT_EQ(grid->GetCells()[1].row, 1);
    EXPECT_EQ(grid->GetCells()[1].column, 0);
    holder.Layout();
    EXPECT_EQ(other->m_x, 0.0f);
    EXPECT_EQ(other->m_y, 32.0f);

    auto* negative = new FormBox(10, 10);
    // A negative row or column is stored as 0, even if that cell already has an item.
    grid->Add(negative, -3, -1);
    EXPECT_EQ(grid->GetCells().back().row, 0);
    EXPECT_EQ(grid->GetCells().back().column, 0);
}

TEST(GridSizer, NestedSizersTakeTheWholeCell)
{
    Container holder("grid");
    holder.m_width = 200, holder.m_height = 100;
    auto* grid = new GridSizer;
    holder.SetSizer(grid);
    auto* left = new FormBox(50, kGuiUnlimited);
    grid->Add(left, 0, 0);
    auto* nested = new GridSizer;
    grid->Add(nested, 0, 1);
    auto* inner = new FormBox(kGuiUnlimited, kGuiUnlimited);
    nested->Add(inner, 0, 0);
    holder.Layout();
    // The fixed column takes 50, and the nested grid lays out its only cell over the remaining 150
    // x 100, in the holder's coordinates.
    EXPECT_EQ(inner->GetRect(), (Rect{50, 0, 150, 100}));
    EXPECT_EQ(inner->GetParent(), &holder);
    inner->Hide();
    // Visibility is asked through the nesting: the inner grid has only its hidden item, while the
    // outer one still has the box on the left.
    EXPECT_FALSE(nested->HasVisibleItems());
    EXPECT_TRUE(grid->HasVisibleItems());
}

TEST(FormSizer, DeletingItemsDirectlyTakesThemOutOfTheSizers)
{
    Container holder("form");
    holder.m_width = 300, holder.m_height = 200;
    auto* form = new FormSizer(1);
    holder.SetSizer(form);
    auto* label = new FormBox(40, 10);
    auto* field = new FormBox(kGuiUnlimited, 30);
    auto* kept = new FormBox(kGuiUnlimited, 30);
    form->Add(field, label);
    form->Add(kept);
    auto* grid = new GridSizer;
    form->Add(grid);
    auto* cell = new FormBox(kGuiUnlimited, kGuiUnlimited);
    grid->Add(cell, 0, 0);
    // Items may be deleted without telling the sizer first, and no pointer to them may stay
    // behind. Losing the label only empties that slot, because the row still has its field.
    delete label;
    ASSERT_EQ(form->GetRows().size(), 3u);
    EXPECT_EQ(form->GetRows()[0].label, nullptr);
    // The row's label is already gone, so without its field nothing is left and the three rows
    // become two.
    delete field;
    EXPECT_EQ(form->GetRows().size(), 2u) << "a row without field or sizer goes";
    delete cell;
    EXPECT_TRUE(grid->GetCells().empty());
    holder.Layout();
    // The remaining field is now the first row. No margin was set here, so the 5 is the form's own
    // default.
    EXPECT_EQ(kept->m_y, 5.0f);
    EXPECT_EQ(holder.GetChildren(), (std::vector<Component*>{kept}));
}

// Margins and spacings at the int ends: the positions saturate instead of wrapping.
TEST(FormSizer, MarginsAndSpacingsAtTheIntEndsSaturate)
{
    struct Case {
        int margin, spacing;
        float x0, y0, y1, labelY1; // the first field, the second field and its label
    };
    // The second row starts at margin + 30 + spacing: 10 + 30 + INT_MAX stops at INT_MAX, and 10 +
    // 30 + INT_MIN is INT_MIN + 40. Floats just below 2^31 are 128 apart, so small terms such as
    // the 5 vanish in rounding and the expected values are only as exact as that.
    const Case cases[] = {
        {10, INT_MAX, 10.0f, 10.0f, float(INT_MAX), float(INT_MAX) - 5.0f},
        {10, INT_MIN, 10.0f, 10.0f, float(INT_MIN + 40), float(INT_MIN + 40)},
        {INT_MAX, 5, float(INT_MAX), float(INT_MAX), float(INT_MAX), float(INT_MAX)},
        {INT_MIN, 5, float(INT_MIN), float(INT_MIN), float(INT_MIN + 35), float(INT_MIN + 35)},
    };
    for (const Case& c : cases) {
        TenRowForm f(400, 200, 1, 1);
        f.form->SetMargin(c.margin);
        f.form->SetSpacing(c.spacing);
        auto* label = new FormBox(30, 10);
        auto* field = new FormBox(kGuiUnlimited, 30);
        f.form->Add(field, label);
        f.holder.Layout();
        EXPECT_EQ(f.fields[0]->m_x, c.x0) << c.margin << " " << c.spacing;
        EXPECT_EQ(f.fields[0]->m_y, c.y0) << c.margin << " " << c.spacing;
        EXPECT_EQ(field->m_y, c.y1) << c.margin << " " << c.spacing;
        EXPECT_EQ(label->m_y, c.labelY1) << c.margin << " " << c.spacing;
    }
}

// Grid cells at the largest row and column: no overflow, no table as wide as the index, and the
// empty columns between share the room left (nothing here).
TEST(GridSizer, IndicesAtTheIntEndsLayOutAndMakeOneColumn)
{
    Container holder("grid");
    holder.m_width = 300, holder.m_height = 200;
    auto* grid = new GridSizer;
    holder.SetSizer(grid);
    auto* first = new FormBox(50, 20);
    auto* last = new FormBox(40, 30);
    grid->Add(first, 0, 0);
    // The far cell sits right behind the first, at 50 and 20, because neither the empty rows nor
    // the empty columns take any room.
    grid->Add(last, INT_MAX, INT_MAX);
    holder.Layout();
    EXPECT_EQ(first->GetRect(), (Rect{0, 0, 50, 20}));
    EXPECT_EQ(last->GetRect(), (Rect{50, 20, 40, 30}));
    grid->UpdateSizeHint();
    EXPECT_EQ(grid->m_widthHint, 90.0f);
    EXPECT_EQ(grid->m_heightHint, 50.0f);

    grid->MakeSingleColumn();
    EXPECT_EQ(grid->GetCells()[0].row, 0);
    // The far cell keeps its row, which is already below the first one, and only its column
    // changes. Nothing may be added to a row of INT_MAX.
    EXPECT_EQ(grid->GetCells()[1].row, INT_MAX);
    EXPECT_EQ(grid->GetCells()[1].column, 0);
    holder.Layout();
    EXPECT_EQ(first->GetRect(), (Rect{0, 0, 50, 20}));
    EXPECT_EQ(last->GetRect(), (Rect{0, 20, 40, 30}));
}
