#pragma once
// Rows of a data provider one below the other: a multiple selection, keyboard
// moves and type-ahead, shift and control clicks, reordering by dragging and an
// in-place single-line editor. CheckListBox is its own provider and draws a check
// box in front of each row.

#include <memory>
#include <string>
#include <vector>

#include "guilib/checkBox.h"
#include "guilib/container.h"
#include "guilib/cssSkinnedObject.h"
#include "guilib/dataProvider.h"
#include "guilib/label.h"
#include "guilib/signal.h"
#include "guilib/textBox.h"
#include "guilib/textCache.h"

class ListBox : public CssSkinnedObject, public Container
{
  public:
    explicit ListBox(DataProvider* provider);
    ~ListBox() override;

    bool HandleEvent(Event* event) override;
    void Paint() override;
    void Layout() override;
    void UpdateSize() override;
    Component* FindComponentAt(float, float) override { return this; }

    /// Replaces the provider without deleting the old one.
    void SetDataProvider(DataProvider* provider);
    DataProvider* GetDataProvider() const { return m_provider; }
    /// -1: every row.
    void InvalidateRowCaches(int index);
    void ToggleSelect(int index, bool notify);
    void Select(unsigned index);
    void ClearSelection() { m_selection.clear(); }
    void SetSelectOnReturn() { m_selectOnReturn = true; }
    void StartEditing();
    bool IsEditing() const { return m_editing; }
    void StopEditing() { m_editing = false; }
    int GetRowHeight() const;
    int RowAt(int y);
    int RowY(unsigned index);
    void EnsureVisible(unsigned index);

    /// The selected rows in ascending order; rows the provider no longer has are dropped first.
    const std::vector<unsigned>& GetSelection();
    int GetHoverIndex() const { return m_hoverIndex; }
    bool IsDragging() const { return m_dragging; }
    TextBox& GetEditor() { return m_inPlaceEditor; }
    ItemStyle& GetItemStyle() { return m_itemStyle; }
    const std::vector<std::unique_ptr<TextCache>>& GetRowCaches() const { return m_rowCaches; }

    Signal<int> m_editCancelled;
    Signal<int> m_editFinished;

  protected:
    /// The first selected row, or -1; selected rows the rows shrank below are dropped first.
    int FirstSelected();
    /// Drops the selected rows the provider no longer has (every one without a provider).
    void DropGoneRows();
    /// Closes an open edit whose row is gone (the edit is cancelled); true when it did.
    bool CancelEditOfGoneRow();
    int LineHeight() const;
    float RowPitch() const;
    /// Shown rows before index (index itself when no row is hidden).
    int VisiblePosition(unsigned index);
    void NotifySelection();
    void StoreEdit();
    void MoveSelectionTo(int hover);

    TextBox m_inPlaceEditor;
    ItemStyle m_itemStyle{"listboxitem"};
    DataProvider* m_provider = nullptr;
    std::vector<unsigned> m_selection;
    int m_hoverIndex = -1;
    int m_pressIndex = -1;
    bool m_dragging = false;
    std::vector<std::unique_ptr<TextCache>> m_rowCaches;
    bool m_editing = false;
    bool m_selectOnReturn = false;
};

class CheckListBox : public ListBox, public DataProvider
{
  public:
    CheckListBox();
    ~CheckListBox() override;

    bool HandleEvent(Event* event) override;
    void Layout() override;

    void AddItem(const char* text);
    void SetItemText(unsigned index, const char* text) { m_items[index] = text; }
    const char* GetItemText(unsigned index) const { return m_items[index].c_str(); }
    void RemoveItem(unsigned index);
    void Clear();
    bool IsEmpty() const { return m_items.empty(); }
    void SetChecked(unsigned index, bool checked) { m_checked[index] = checked; }
    bool IsChecked(unsigned index) const { return m_checked[index]; }

    unsigned GetCount() override { return unsigned(m_items.size()); }
    const char* GetText(unsigned index) override { return m_items[index].c_str(); }
    void MoveItem(unsigned, unsigned) override {}
    void SetText(unsigned, const std::string&) override {}
    void OnSelectionChanged(const std::vector<unsigned>& selection) override;
    void DrawRow(unsigned index, const Rect* rowRect, ItemStyle* style, bool hovered, bool selected, int textX,
                 int textY, TextCache* cache) override;
    bool IsRowVisible(unsigned) override { return true; }
    bool UsesCustomDraw() override { return true; }

    CheckBox& GetCheckBoxStyle() { return m_checkBoxStyle; }

    Signal<int> m_checkToggled;
    std::vector<std::function<void(void*)>> m_selectionChanged;

  private:
    CheckBox m_checkBoxStyle;
    std::vector<std::string> m_items;
    std::vector<bool> m_checked;
};
