/*
 * Places components and nested sizers inside a container, either as rows flowing into columns or
 * as cells of a grid. Both layouts first gather size hints from their items, then write positions
 * and sizes into them and lay each one out in turn, so a nested sizer works from the rectangle its
 * parent has just set. Adding an item runs the layout at once, while removing one leaves the
 * others where they are. Rows and cells with a hidden field or component are passed over.
 */
#include "guilib/formSizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "baselib/format.h"
#include "baselib/geometry.h"
#include "graphicslib/graphicsInterface.h"
#include "guilib/container.h"
#include "guilib/cssSkinnedObject.h"
#include "qjcommon/freetypeFont.h"

namespace
{

// Means "no limit" in a size hint. It is recognised by exact comparison, as a float or cast to
// int, so code that adjusts hints has to leave this value untouched.
constexpr float kFormUnlimited = 10000.0f;

void DrawFormSizerLabel(const wxString& text, float x, float y)
{
    GetGuiDefaultFont().DrawTextString(x, y, ToUTF8(text), 1.0f, nullptr, false);
}

/// The sizer's outline, then each visible component's overlay labelled with its maximum size.
void DebugDrawFormItems(Sizer& sizer, const std::vector<Component*>& components)
{
    // A sizer without a parent covers its whole container; a nested one keeps the rectangle its
    // parent gave it.
    if (!sizer.m_parent && sizer.m_container) {
        sizer.m_x = sizer.m_y = 0;
        sizer.m_width = int(sizer.m_container->m_width);
        sizer.m_height = int(sizer.m_container->m_height);
    }
    if (TGraphicsInterface* renderer = GetGraphicsInterface())
        renderer->DrawRect(wxRect(int(g_origin.x) + sizer.m_x, int(g_origin.y) + sizer.m_y, sizer.m_width,
                                  sizer.m_height),
                           0xFF, 1.0f);
    for (Component* c : components) {
        if (!c || !c->IsVisible())
            continue;
        // The component draws relative to g_origin, so the origin is moved to its corner and moved
        // back by the same amounts afterwards; otherwise the shifts would add up over the list.
        const Vec2 moved{c->m_x + 1.0f, c->m_y + 1.0f};
        g_origin.x += moved.x, g_origin.y += moved.y;
        c->DebugDraw();
        DrawFormSizerLabel(wxString::Format(u"c %d %d", int(c->m_maxSize.x), int(c->m_maxSize.y)), g_origin.x + 5.0f,
                           g_origin.y + 20.0f);
        g_origin.x -= moved.x, g_origin.y -= moved.y;
    }
}

// Does nothing while the sizer has no container, so items added that early are not adopted here.
void AdoptIntoSizerContainer(Sizer& sizer, Component* component)
{
    if (component && sizer.m_container)
        sizer.m_container->AdoptChild(component);
}

} // namespace

FormSizer::~FormSizer()
{
    for (FormSizerRow& row : m_rows)
        delete row.sizer;
}

void FormSizer::Add(Component* field, Component* label)
{
    if (!field)
        return;
    // The row is stored before Layout runs, so the new field already has its place when Add
    // returns, provided the container has a size.
    m_rows.push_back({label, field, nullptr});
    AdoptIntoSizerContainer(*this, field);
    AdoptIntoSizerContainer(*this, label);
    Layout();
}

void FormSizer::Add(Sizer* sizer, Component* label)
{
    if (!sizer)
        return;
    // Container and parent must be set before Layout: without a parent, a nested FormSizer would
    // spread over the whole container instead of its row.
    sizer->SetContainer(m_container);
    sizer->SetParent(this);
    m_rows.push_back({label, nullptr, sizer});
    AdoptIntoSizerContainer(*this, label);
    Layout();
}

// Works in two passes over the same rows: the first adds up the heights to choose the number of
// columns, the second places the rows. Both use the same visibility test, so the estimate covers
// the rows that are placed.
void FormSizer::Layout()
{
    if (!m_container || m_container->m_width == 0.0f || m_container->m_height == 0.0f)
        return;
    float x = 0, y = 0, width = m_container->m_width, height = m_container->m_height;
    // A nested sizer uses the rectangle written by its parent; a top-level one starts at 0, 0 with
    // the container's size.
    if (m_parent)
        x = float(m_x), y = float(m_y), width = float(m_width), height = float(m_height);
    const float margin = float(m_margin), spacing = float(m_spacing);
    const float freeWidth = width - 2.0f * margin;
    const float freeHeight = height - 2.0f * margin;

    // A row counts when its field is visible, or, without a field, when its sizer shows something.
    auto counts = [](const FormSizerRow& row) {
        return row.field ? row.field->IsVisible() : row.sizer && row.sizer->HasVisibleItems();
    };
    // With a free height of 100 and three rows of 30 at spacing 5, the total runs 1, 36, 71, 106,
    // so two columns are needed if m_maxColumns allows them.
    float total = 1.0f;
    for (const FormSizerRow& row : m_rows) {
        if (!counts(row))
            continue;
        float rowHeight;
        if (row.field) {
            row.field->UpdateSize();
            rowHeight = row.field->m_maxSize.y;
        } else {
            row.sizer->UpdateSizeHint();
            rowHeight = row.sizer->m_heightHint;
        }
        // An unlimited row adds only its spacing to the estimate; the second pass gives it a
        // height of 30.
        if (rowHeight == kFormUnlimited)
            rowHeight = 0.0f;
        total = std::trunc(total + spacing + rowHeight);
        // The second pass reads the label's m_maxSize, so it has to be brought up to date here.
        if (row.label)
            row.label->UpdateSize();
    }

    // At least one column; with no height to fill every row stays in the first.
    int columns = 1;
    if (freeHeight > 0.0f) {
        const double needed = std::ceil(double(total) / double(freeHeight));
        // The cap is applied while the value is still a double, so a very large quotient never
        // reaches the conversion to int.
        columns = TruncateToInt(std::min<double>(double(m_maxColumns), needed));
    }
    columns = std::max(columns, 1);

    // Margins and spacings may be any int: positions are summed wide and saturate at the int ends.
    const int columnWidth = TruncateToInt(double(freeWidth) / double(columns));
    int columnX = TruncateToInt(double(x) + double(m_margin));
    int rowY = TruncateToInt(double(y) + double(m_margin));
    const int top = rowY;
    int columnsLeft = columns;
    for (const FormSizerRow& row : m_rows) {
        if (!counts(row))
            continue;
        int rowHeight = TruncateToInt(row.field ? row.field->m_maxSize.y : row.sizer->m_heightHint);
        if (rowHeight == int(kFormUnlimited))
            rowHeight = 30;
        // In the last column the rows simply go on downwards. For a top-level sizer with a free
        // height of 100, margin and spacing 5 and rows of 30, rows start at 5 and 40; the third
        // would end at 75 + 30 = 105, so it opens the next column at 5.
        if (float(int64_t{rowY} + rowHeight) >= freeHeight && columnsLeft > 1) {
            rowY = top;
            columnX = ClampToInt(int64_t{columnX} + columnWidth);
            --columnsLeft;
        }
        float itemX = float(columnX);
        // Leaves 20 free at the right of each column. The subtraction is done in 64 bits because
        // columnWidth may lie at the lower int end.
        float itemWidth = float(int64_t{columnWidth} - 20);
        if (Component* label = row.label) {
            const float labelWidth = label->m_maxSize.x, labelHeight = label->m_maxSize.y;
            label->m_x = float(columnX);
            label->m_width = labelWidth;
            label->m_height = labelHeight;
            // Centres the label on the row: at rowY 40 with a row height of 30, a label 16 high
            // gets y = 55 - 8 = 47.
            label->m_y = float(ClampToInt(int64_t{rowHeight / 2} + rowY)) - labelHeight * 0.5f;
            label->Layout();
            // The field gives up as much width as it is shifted, so its right edge stays in line
            // with fields that have no label.
            itemX = float(columnX) + labelWidth + spacing;
            itemWidth = float(int64_t{columnWidth} - 20) - labelWidth - spacing;
        }
        if (Component* field = row.field) {
            field->m_x = itemX, field->m_width = itemWidth;
            field->m_y = float(rowY), field->m_height = float(rowHeight);
            field->Layout();
            // The height is read again after the field's Layout, so a field that changes its own
            // height there moves the rows below it.
            rowY = ClampToInt(int64_t{rowY} + TruncateToInt(double(field->m_height) + double(m_spacing)));
        } else {
            Sizer* nested = row.sizer;
            nested->m_x = TruncateToInt(itemX), nested->m_width = TruncateToInt(itemWidth);
            nested->m_y = rowY, nested->m_height = rowHeight;
            nested->Layout();
            rowY = ClampToInt(int64_t{rowY} + nested->m_height + m_spacing);
        }
    }
}

// Searches nested sizers as well. A row that loses its label stays, but one that loses its field
// goes even if a label is left. Rows with a sizer are never erased here, so no owned sizer is
// lost.
void FormSizer::Remove(Component* component)
{
    for (FormSizerRow& row : m_rows) {
        if (row.label == component)
            row.label = nullptr;
        if (row.field == component)
            row.field = nullptr;
        if (row.sizer)
            row.sizer->Remove(component);
    }
    std::erase_if(m_rows, [](const FormSizerRow& row) { return !row.field && !row.sizer; });
}

void FormSizer::DebugDraw()
{
    std::vector<Component*> components;
    for (const FormSizerRow& row : m_rows) {
        components.push_back(row.label);
        components.push_back(row.field);
    }
    DebugDrawFormItems(*this, components);
}

// ---------------------------------------------------------------------------

// Column indices may reach the end of the int range: only the columns holding cells get an entry,
// the empty ones between them are counted (each is flexible and as wide as the others).
struct GridSizer::Measure {
    // Points into m_cells, so a Measure is only valid while that list is unchanged.
    struct Kept {
        const GridSizerCell* cell;
        int column; ///< compacted
        int row;    ///< compacted
    };
    std::vector<Kept> kept;
    std::vector<int> widths;       ///< per column holding cells
    std::vector<int64_t> columnAt; ///< the grid column of each, ascending
    int64_t columnCount = 1;       ///< the largest column index + 1, empty columns included
    std::vector<int> heights;      ///< per compacted row
    std::vector<int64_t> rowAt;    ///< 0, 1, 2...
};

GridSizer::~GridSizer()
{
    for (GridSizerCell& cell : m_cells)
        delete cell.sizer;
}

void GridSizer::Add(Component* component, int row, int column)
{
    if (!component)
        return;
    // The cell's members are in the order column, row, the reverse of the parameters.
    m_cells.push_back({std::max(column, 0), std::max(row, 0), component, nullptr});
    AdoptIntoSizerContainer(*this, component);
    Layout();
}

void GridSizer::Add(Sizer* sizer, int row, int column)
{
    if (!sizer)
        return;
    sizer->SetContainer(m_container);
    sizer->SetParent(this);
    m_cells.push_back({std::max(column, 0), std::max(row, 0), nullptr, sizer});
    Layout();
}

// The new row is row * columns + column, which is unique per grid position because column is below
// columns: with 3 columns, the cell at row 1, column 2 moves to row 5. Gaps in the numbering do no
// harm, as Collect compacts the rows.
void GridSizer::MakeSingleColumn()
{
    int64_t columns = 0;
    for (const GridSizerCell& cell : m_cells)
        columns = std::max(columns, int64_t{cell.column} + 1);
    // Rows beyond the int range end at its last row (their cells share it).
    for (GridSizerCell& cell : m_cells) {
        // The product of two int-sized values fits in 64 bits, so the limit is applied after the
        // multiplication without overflow.
        cell.row = ClampToInt(std::min<int64_t>(int64_t{cell.row} * columns + cell.column, INT32_MAX));
        cell.column = 0;
    }
}

bool GridSizer::HasVisibleItems() const
{
    for (const GridSizerCell& cell : m_cells)
        if ((cell.component && cell.component->IsVisible()) || (cell.sizer && cell.sizer->HasVisibleItems()))
            return true;
    return false;
}

// Leaves the skin margins added to m_maxSize of each visible skinned component. The caller must
// take them off again with RemoveSkinMargins, once per component: a component whose UpdateSize
// keeps a fixed size would otherwise grow with every call.
void GridSizer::Collect(Measure& measure)
{
    std::vector<const GridSizerCell*> cells;
    for (const GridSizerCell& cell : m_cells) {
        if (Component* c = cell.component) {
            c->UpdateSize();
            if (!c->IsVisible())
                continue;
            if (auto* skinned = dynamic_cast<CssSkinnedObject*>(c)) {
                if (c->m_maxSize.x != kFormUnlimited)
                    c->m_maxSize.x += skinned->m_marginLeft + skinned->m_marginRight;
                if (c->m_maxSize.y != kFormUnlimited)
                    c->m_maxSize.y += skinned->m_marginTop + skinned->m_marginBottom;
            }
            cells.push_back(&cell);
        } else if (cell.sizer) {
            if (!cell.sizer->HasVisibleItems())
                continue;
            cell.sizer->UpdateSizeHint();
            cells.push_back(&cell);
        }
    }
    // The maps iterate in ascending order, so numbering their entries keeps the grid order. Cells
    // in columns 0, 4 and 7 get the indices 0, 1 and 2, with columnAt holding 0, 4, 7 and
    // columnCount 8.
    std::map<int, int> columnIndex, rowIndex;
    measure.columnCount = 1;
    for (const GridSizerCell* cell : cells) {
        measure.columnCount = std::max(measure.columnCount, int64_t{cell->column} + 1);
        columnIndex[cell->column] = 0;
        rowIndex[cell->row] = 0;
    }
    int next = 0;
    for (auto& [column, index] : columnIndex) {
        index = next++;
        measure.columnAt.push_back(column);
    }
    measure.widths.assign(measure.columnAt.size(), 0);
    next = 0;
    // Unlike columns, empty rows vanish entirely: rows 2 and 9 become 0 and 1 with nothing between
    // them.
    for (auto& [row, index] : rowIndex) {
        index = next;
        measure.rowAt.push_back(next++);
    }
    if (measure.rowAt.empty())
        measure.rowAt.push_back(0);
    measure.heights.assign(measure.rowAt.size(), 0);
    // A second pass is needed because the compacted indices are known only once all the cells have
    // been seen. Each column becomes as wide as its widest cell, each row as high as its highest.
    for (const GridSizerCell* cell : cells) {
        const int column = columnIndex[cell->column];
        const int row = rowIndex[cell->row];
        measure.kept.push_back({cell, column, row});
        const int w =
            TruncateToInt(cell->component ? cell->component->m_maxSize.x : cell->sizer->m_widthHint);
        const int h =
            TruncateToInt(cell->component ? cell->component->m_maxSize.y : cell->sizer->m_heightHint);
        measure.widths[size_t(column)] = std::max(measure.widths[size_t(column)], w);
        measure.heights[size_t(row)] = std::max(measure.heights[size_t(row)], h);
    }
}

// Undoes what Collect added, with the same exception for unlimited sizes.
void GridSizer::RemoveSkinMargins(Component* c)
{
    if (auto* skinned = dynamic_cast<CssSkinnedObject*>(c)) {
        if (c->m_maxSize.x != kFormUnlimited)
            c->m_maxSize.x -= skinned->m_marginLeft + skinned->m_marginRight;
        if (c->m_maxSize.y != kFormUnlimited)
            c->m_maxSize.y -= skinned->m_marginTop + skinned->m_marginBottom;
    }
}

void GridSizer::UpdateSizeHint()
{
    Measure measure;
    Collect(measure);
    // Only the sums are wanted here, so the components get their own sizes back at once.
    for (const Measure::Kept& k : measure.kept)
        if (k.cell->component)
            RemoveSkinMargins(k.cell->component);
    // One unlimited column or row makes the whole hint unlimited.
    auto sum = [](const std::vector<int>& sizes) {
        float total = 0.0f;
        for (int size : sizes) {
            if (size == int(kFormUnlimited))
                return kFormUnlimited;
            total += float(size);
        }
        return total;
    };
    m_widthHint = sum(measure.widths);
    m_heightHint = sum(measure.heights);
}

void GridSizer::Layout()
{
    Measure measure;
    Collect(measure);

    const auto [left, top, freeWidth, freeHeight] = GetInnerArea();
    // Hints of 0 or no limit share what the fixed ones leave (so do the empty columns between the
    // ones listed, each counted once); the offsets are running sums, saturated at the int ends.
    auto share = [](std::vector<int>& sizes, const std::vector<int64_t>& at, int64_t count, int room) {
        int64_t flexible = count - int64_t(sizes.size());
        int64_t left = room;
        for (int size : sizes)
            if (size == 0 || size == int(kFormUnlimited))
                ++flexible;
            else
                left -= size;
        // The lower bound of 1 avoids a division by zero when every size is fixed.
        const int each = ClampToInt(left / std::max<int64_t>(flexible, 1));
        std::vector<int> offsets;
        int64_t offset = 0, previous = -1;
        for (size_t i = 0; i < sizes.size(); ++i) {
            offset += (at[i] - previous - 1) * each;
            previous = at[i];
            // Sizes are replaced in place, so the cell rectangles below read the final widths and
            // heights.
            if (sizes[i] == 0 || sizes[i] == int(kFormUnlimited))
                sizes[i] = each;
            offsets.push_back(ClampToInt(offset));
            offset += sizes[i];
        }
        return offsets;
    };
    const std::vector<int> columnOffsets =
        share(measure.widths, measure.columnAt, measure.columnCount, freeWidth);
    const std::vector<int> rowOffsets =
        share(measure.heights, measure.rowAt, int64_t(measure.rowAt.size()), freeHeight);

    for (const Measure::Kept& k : measure.kept) {
        const Rect cell{float(int64_t{left} + columnOffsets[size_t(k.column)]),
                        float(int64_t{top} + rowOffsets[size_t(k.row)]),
                        float(measure.widths[size_t(k.column)]), float(measure.heights[size_t(k.row)])};
        if (Component* c = k.cell->component) {
            c->m_x = cell.x, c->m_y = cell.y;
            // m_maxSize still includes the margins here, as the cell does, so the two can be
            // compared. A component smaller than its cell stays at the top left.
            c->m_width = std::min(cell.width, std::trunc(c->m_maxSize.x));
            c->m_height = std::min(cell.height, std::trunc(c->m_maxSize.y));
            if (auto* skinned = dynamic_cast<CssSkinnedObject*>(c)) {
                // Has to come after the comparison above and before the last limits below. With a
                // maximum width of 80 and margins of 5 on each side, Collect made it 90; in a cell
                // of 100 the component gets 90, then 80 at x + 5.
                RemoveSkinMargins(c);
                c->m_x += skinned->m_marginLeft, c->m_y += skinned->m_marginTop;
                c->m_width -= skinned->m_marginLeft + skinned->m_marginRight;
                c->m_height -= skinned->m_marginTop + skinned->m_marginBottom;
                c->m_width = std::min(c->m_width, c->m_maxSize.x);
                c->m_height = std::min(c->m_height, c->m_maxSize.y);
            }
            c->Layout();
        } else {
            Sizer* s = k.cell->sizer;
            // A nested sizer gets the whole cell, whatever its hints were.
            s->m_x = int(cell.x), s->m_y = int(cell.y), s->m_width = int(cell.width), s->m_height = int(cell.height);
            s->Layout();
        }
    }
}

// The component may sit at any depth, so nested sizers are asked too.
void GridSizer::Remove(Component* component)
{
    std::erase_if(m_cells, [component](const GridSizerCell& cell) { return cell.component == component; });
    for (GridSizerCell& cell : m_cells)
        if (cell.sizer)
            cell.sizer->Remove(component);
}

void GridSizer::DebugDraw()
{
    std::vector<Component*> components;
    for (const GridSizerCell& cell : m_cells)
        components.push_back(cell.component);
    DebugDrawFormItems(*this, components);
    TGraphicsInterface* renderer = GetGraphicsInterface();
    for (const GridSizerCell& cell : m_cells) {
        Sizer* s = cell.sizer;
        if (!s || !s->HasVisibleItems())
            continue;
        // Nested sizers hold container coordinates, so g_origin is added but not moved, unlike for
        // components. The fill is inset by 5 on each side.
        if (renderer)
            renderer->FillRect(wxRect(int(float(s->m_x) + g_origin.x + 5.0f), int(float(s->m_y) + g_origin.y + 5.0f),
                                      s->m_width - 10, s->m_height - 10),
                               0xFF0000, 0.1f);
        s->DebugDraw();
        DrawFormSizerLabel(wxString::Format(u"q %d %d", int(s->m_widthHint), int(s->m_heightHint)),
                           float(s->m_x) + g_origin.x + 45.0f, float(s->m_y) + g_origin.y + 5.0f);
    }
}
