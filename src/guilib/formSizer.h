#pragma once
// Two further sizers: FormSizer stacks label-and-field rows and flows them into
// further columns when the height runs out; GridSizer places items in the cells of
// a grid whose columns and rows take their sizes from the items' hints. Both own
// their nested sizers, never the components.

#include <vector>

#include "guilib/sizer.h"

struct FormSizerRow {
    Component* label = nullptr; ///< may be null
    Component* field = nullptr; ///< may be null; then sizer is used
    Sizer* sizer = nullptr;     ///< owned
};

class FormSizer : public Sizer
{
  public:
    /// maxColumns below 1 still lays out in one column.
    explicit FormSizer(int maxColumns = 1) : m_maxColumns(maxColumns) {}
    ~FormSizer() override;

    /// Appends a row; the field, then the label, become children of the container. Lays out.
    void Add(Component* field, Component* label = nullptr);
    /// Appends a row holding the nested sizer (owned); the label becomes a child. Lays out.
    void Add(Sizer* sizer, Component* label = nullptr);
    void SetMargin(int margin) { m_margin = margin; }
    void SetSpacing(int spacing) { m_spacing = spacing; }
    void SetMaxColumns(int columns) { m_maxColumns = columns; }

    void Layout() override;
    /// The hints keep their values.
    void UpdateSizeHint() override {}
    bool HasVisibleItems() const override { return true; }
    void DebugDraw() override;
    /// Clears the component from its rows as label or field; a row left empty goes.
    void Remove(Component* component) override;

    const std::vector<FormSizerRow>& GetRows() const { return m_rows; }

    std::vector<FormSizerRow> m_rows;
    int m_margin = 5;
    int m_maxColumns;
    int m_spacing = 5;
};

struct GridSizerCell {
    int column = 0;
    int row = 0;                    ///< any value; rows are compacted
    Component* component = nullptr; ///< not owned
    Sizer* sizer = nullptr;         ///< owned
};

class GridSizer : public Sizer
{
  public:
    GridSizer() = default;
    ~GridSizer() override;

    /// Appends a cell (negative indices count as 0); the component becomes a child of the container. Lays out.
    void Add(Component* component, int row, int column);
    /// Appends a cell holding the nested sizer (owned). Lays out.
    void Add(Sizer* sizer, int row, int column);
    /// Puts the cells one per row in row-major order, all in column 0. No layout.
    void MakeSingleColumn();

    void Layout() override;
    void UpdateSizeHint() override;
    bool HasVisibleItems() const override;
    void DebugDraw() override;
    /// Forgets the component's cells.
    void Remove(Component* component) override;

    const std::vector<GridSizerCell>& GetCells() const { return m_cells; }

    std::vector<GridSizerCell> m_cells;

  private:
    struct Measure;
    /// Collects the counting cells with skin margins added and their column and row sizes.
    void Collect(Measure& measure);
    static void RemoveSkinMargins(Component* component);
};
