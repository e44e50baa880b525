/*
 * Shows a data provider's rows, turns keyboard and pointer events into selection, editing and
 * reordering, and offers a variant with check boxes that stores its own rows. The provider holds
 * the data; the list box keeps row indices, with the selection in ascending order, which painting
 * and range selection rely on. Since the provider may lose rows at any time, the selection is
 * trimmed when it is read through FirstSelected or GetSelection. HandleEvent first closes an edit
 * whose row is gone, then gives events to an open editor, and otherwise handles them itself.
 * PrepareRow is called before a row's visibility is asked.
 */
#include "guilib/listBox.h"

#include <algorithm>
#include <cctype>

#include "guilib/baseContainer.h"
#include "guilib/scrollPane.h"
#include "qjcommon/freetypeFont.h"

ListBox::ListBox(DataProvider* provider) : Container("listbox"), m_provider(provider)
{
    m_inPlaceEditor.SetSingleLine();
    if (m_provider)
        m_provider->m_listBox = this;
}

ListBox::~ListBox()
{
    DeleteTextCaches(m_rowCaches);
    DataProvider* provider = m_provider;
    // Both links are cut before the delete, so list box and provider cannot reach each other while
    // the provider is destroyed. The list box thus owns whichever provider is set when it goes.
    m_provider = nullptr;
    if (provider) {
        provider->m_listBox = nullptr;
        delete provider;
    }
}

void ListBox::SetDataProvider(DataProvider* provider)
{
    // The provider replaced stays its owner's and may outlive this list box: it must not reach
    // back into it (nor, when it goes, take the new provider out of it).
    if (m_provider && m_provider != provider && m_provider->m_listBox == this)
        m_provider->m_listBox = nullptr;
    m_provider = provider;
    if (provider)
        provider->m_listBox = this;
}

void ListBox::InvalidateRowCaches(int index)
{
    if (index == -1) {
        for (auto& cache : m_rowCaches)
            cache->Invalidate();
    } else if (index >= 0 && size_t(index) < m_rowCaches.size()) {
        m_rowCaches[size_t(index)]->Invalidate();
    }
}

int ListBox::LineHeight() const { return m_itemStyle.m_font ? m_itemStyle.m_font->GetLineHeight() : 0; }

float ListBox::RowPitch() const
{
    return float(LineHeight()) + m_itemStyle.m_paddingTop + m_itemStyle.m_paddingBottom;
}

int ListBox::GetRowHeight() const { return int(RowPitch()); }

int ListBox::VisiblePosition(unsigned index)
{
    // Without hidden rows the index is the position. Otherwise the shown rows before it are
    // counted: with row 1 of 0 to 3 hidden, index 3 gives 2. The cost grows with the index.
    if (!m_provider || !m_provider->m_hasHiddenRows)
        return int(index);
    int shown = 0;
    for (unsigned i = 0; i < index; ++i) {
        m_provider->PrepareRow(i);
        if (m_provider->IsRowVisible(i))
            ++shown;
    }
    return shown;
}

int ListBox::RowAt(int y)
{
    if (!m_provider)
        return -1;
    const float pitch = RowPitch();
    // A row pitch of 0 (no font) leaves nothing to point at.
    if (pitch <= 0.0f)
        return -1;
    // Measures from the top of the first row: with y 30, padding 5, scroll offset -40 and pitch
    // 20, d is 65 and r is 3.
    const int d = std::max(-1, y - int(m_paddingTop) - m_scrollOffsetY);
    const int r = int(float(d) / pitch);
    const unsigned count = m_provider->GetCount();
    int index = r;
    // With hidden rows, r counts shown rows only, so the loop looks for the shown row that has r
    // shown rows before it. With row 1 hidden, r 1 gives index 2.
    if (m_provider->m_hasHiddenRows) {
        int shown = 0;
        index = -1;
        for (unsigned i = 0; i < count; ++i) {
            m_provider->PrepareRow(i);
            const bool visible = m_provider->IsRowVisible(i);
            if (shown >= r && visible) {
                index = int(i);
                break;
            }
            if (visible)
                ++shown;
        }
        if (index == -1)
            return -1;
    }
    return index < 0 || unsigned(index) >= count ? -1 : index;
}

int ListBox::RowY(unsigned index)
{
    const int n = VisiblePosition(index);
    return int(float(n) * RowPitch() + float(m_scrollOffsetY) + m_itemStyle.m_paddingTop + m_paddingTop);
}

void ListBox::EnsureVisible(unsigned index)
{
    if (m_height == 0.0f || !m_scrollPane)
        return;
    const int r = VisiblePosition(index);
    const int rowHeight = GetRowHeight();
    const int y = RowY(index);
    // Leaves a spare row below the target: for position 10, row height 20, no padding and height
    // 100 it asks for 200 - 100 + 40 = 140, so the row ends at 220 in a view reaching to 240.
    if (y > int(m_height) - rowHeight)
        m_scrollPane->ScrollTo(-1, int(float(r * rowHeight) + m_paddingTop - m_height + float(2 * rowHeight)));
    else if (y < 0)
        m_scrollPane->ScrollTo(-1, int(float(r * rowHeight) + m_paddingTop));
}

void ListBox::NotifySelection()
{
    m_provider->OnSelectionChanged(m_selection);
    Event changed(eSelectionChanged, this);
    HandleEvent(&changed);
}

void ListBox::ToggleSelect(int index, bool notify)
{
    if (!m_provider || index < 0 || unsigned(index) >= m_provider->GetCount())
        return;
    const unsigned u = unsigned(index);
    // Walks to the sorted place of the row: an equal entry is removed, a larger one marks where to
    // insert. Adding 3 to {2, 5} gives {2, 3, 5}, and toggling 3 again restores {2, 5}. Only a row
    // appended at the end is scrolled into view.
    for (size_t i = 0; i < m_selection.size(); ++i) {
        if (m_selection[i] > u) {
            m_selection.insert(m_selection.begin() + long(i), u);
            if (notify)
                NotifySelection();
            return;
        }
        if (m_selection[i] == u) {
            m_selection.erase(m_selection.begin() + long(i));
            if (notify)
                NotifySelection();
            return;
        }
    }
    m_selection.push_back(u);
    if (notify)
        NotifySelection();
    EnsureVisible(u);
}

void ListBox::Select(unsigned index)
{
    if (m_provider && index < m_provider->GetCount()) {
        // Clearing first makes the toggle add the row, even if it was selected, and take the
        // append path that scrolls to it. Nobody is notified.
        m_selection.clear();
        ToggleSelect(int(index), false);
    }
}

void ListBox::DropGoneRows()
{
    // The provider may shrink its rows behind the box's back: the selection follows when it is
    // next looked at, without a notification (the provider made the change itself).
    const unsigned count = m_provider ? m_provider->GetCount() : 0;
    std::erase_if(m_selection, [count](unsigned row) { return row >= count; });
}

const std::vector<unsigned>& ListBox::GetSelection()
{
    DropGoneRows();
    // The reference is to the live selection, so it must not be walked while rows are being
    // toggled.
    return m_selection;
}

int ListBox::FirstSelected()
{
    DropGoneRows();
    return m_selection.empty() ? -1 : int(m_selection.front());
}

void ListBox::StartEditing()
{
    // Nothing starts without an editable provider and a selected row, and an open edit is not
    // restarted, which would discard the typed text.
    if (!m_provider || !m_provider->m_editable || FirstSelected() < 0 || m_editing)
        return;
    m_editing = true;
    m_inPlaceEditor.SetParent(this);
    m_inPlaceEditor.UpdateSize();
    const auto first = unsigned(FirstSelected());
    m_inPlaceEditor.SetBounds({0.0f, float(RowY(first)), m_width, m_inPlaceEditor.GetMaxSize().y});
    m_inPlaceEditor.SetText(m_provider->GetText(first));
    Caret& caret = m_inPlaceEditor.m_carets.front();
    caret.position = caret.selectionEnd = int(m_inPlaceEditor.GetText().size());
    caret.selectionStart = 0;
    RequestFocus();
    m_focused = &m_inPlaceEditor;
}

bool ListBox::CancelEditOfGoneRow()
{
    if (!m_editing || FirstSelected() >= 0)
        return false;
    m_editing = false;
    if (m_focused == &m_inPlaceEditor)
        m_focused = nullptr;
    m_editCancelled.Emit(0);
    return true;
}

void ListBox::StoreEdit()
{
    // The row written is the first selected one at this moment, not one remembered from
    // StartEditing, so code that changes the selection during an edit also changes the target. If
    // no row is left the text is dropped, yet m_editFinished is still emitted.
    if (FirstSelected() >= 0)
        m_provider->SetText(unsigned(FirstSelected()), m_inPlaceEditor.GetText());
    m_editing = false;
    if (m_focused == &m_inPlaceEditor)
        m_focused = nullptr;
    RequestFocus();
    m_editFinished.Emit(0);
}

void ListBox::MoveSelectionTo(int hover)
{
    // The selected rows go, in order, just before the hovered row; each is moved once and
    // selected once. The provider's indices are tracked through a model of its rows.
    const unsigned count = m_provider->GetCount();
    std::vector<unsigned> order(count);
    for (unsigned i = 0; i < count; ++i)
        order[i] = i;
    std::vector<unsigned> selected;
    for (unsigned s : m_selection)
        if (s < count)
            selected.push_back(s);
    const auto positionOf = [&order](unsigned row) {
        return unsigned(std::find(order.begin(), order.end(), row) - order.begin());
    };
    const auto isSelected = [&selected](unsigned row) {
        return std::find(selected.begin(), selected.end(), row) != selected.end();
    };
    // A selected row cannot serve as the drop target because it moves itself, so the next
    // unselected row is taken; reaching count means the end.
    unsigned anchor = unsigned(hover);
    while (anchor < count && isSelected(anchor))
        ++anchor;
    // Example with five rows, 1 and 3 selected, hover 4: row 1 moves from 1 to 3, giving 0 2 3 1
    // 4; row 3 then moves from 2 to 3, giving 0 2 1 3 4. The selection becomes {2, 3}.
    for (size_t j = 0; j < selected.size(); ++j) {
        const unsigned row = selected[j];
        const unsigned from = positionOf(row);
        unsigned to;
        if (j == 0) {
            const unsigned anchorAt = anchor < count ? positionOf(anchor) : count;
            // The target index counts after the row has been taken out, so a row that stood before
            // the anchor needs one less.
            to = from < anchorAt ? anchorAt - 1 : anchorAt;
        } else {
            const unsigned previous = positionOf(selected[j - 1]);
            to = from < previous ? previous : previous + 1;
        }
        if (to >= count)
            to = count - 1;
        if (from == to)
            continue;
        // The model repeats the move the provider is asked to make, so MoveItem must take the row
        // out at from and put it in at to, or later positions would be wrong.
        order.erase(order.begin() + long(from));
        order.insert(order.begin() + long(to), row);
        m_provider->MoveItem(from, to);
    }
    m_selection.clear();
    for (unsigned row : selected)
        m_selection.push_back(positionOf(row));
    std::sort(m_selection.begin(), m_selection.end());
}

bool ListBox::HandleEvent(Event* event)
{
    // The rows may have shrunk under an open edit: it is cancelled, and the event handled as usual.
    CancelEditOfGoneRow();
    // While an edit is open every event ends in this switch with true, so the list's own keys and
    // clicks rest until it closes.
    if (m_editing) {
        switch (event->m_type) {
        case eKeyPressed:
            if (event->m_key == eKeyEscape) {
                m_editing = false;
                if (m_focused == &m_inPlaceEditor)
                    m_focused = nullptr;
                m_editCancelled.Emit(0);
            } else if (event->m_key == eKeyReturn || event->m_key == eKeyEnter) {
                StoreEdit();
            } else {
                m_inPlaceEditor.HandleEvent(event);
            }
            return true;
        case eFocusOut:
            StoreEdit();
            return true;
        case eMouseReleased: {
            m_inPlaceEditor.HandleEvent(event);
            // Only the vertical range is tested, since the editor spans the full width: with top
            // 40 and height 20, a release at 61 stores the text and one at 60 does not.
            const float top = m_inPlaceEditor.m_y, bottom = top + m_inPlaceEditor.m_height;
            if (float(event->m_y) < top || float(event->m_y) > bottom)
                StoreEdit();
            return true;
        }
        default: {
            // The editor sits at its row: pointer positions become its own.
            const bool pointer = Event::IsMouseEvent(event->m_type);
            const int y = event->m_y;
            if (pointer)
                event->m_y = int(float(y) - m_inPlaceEditor.m_y);
            m_inPlaceEditor.HandleEvent(event);
            event->m_y = y;
            return true;
        }
        }
    }
    Component::HandleEvent(event);
    if (!m_provider)
        return false;
    switch (event->m_type) {
    case eKeyPressed:
        if (event->m_alt)
            break;
        if (!event->m_ctrl) {
            if (event->m_key == eKeySpace) {
                Invalidate();
            } else if (event->m_key == eKeyReturn && FirstSelected() >= 0) {
                // With m_selectOnReturn, arrow keys move the selection without a notification and
                // Return reports it. The selection is cleared first, as toggling a selected row
                // would remove it.
                if (m_selectOnReturn) {
                    const int first = FirstSelected();
                    m_selection.clear();
                    ToggleSelect(first, true);
                } else {
                    StartEditing();
                }
            } else if (event->m_key == eKeyF2 && FirstSelected() >= 0) {
                StartEditing();
            }
        }
        [[fallthrough]];
    case eKeyRepeated:
        if (!event->m_alt && !event->m_ctrl && FirstSelected() >= 0 &&
            (event->m_key == eKeyUp || event->m_key == eKeyDown)) {
            int s = FirstSelected();
            const int count = int(m_provider->GetCount());
            if (event->m_key == eKeyUp) {
                while (s > 0) {
                    --s;
                    m_provider->PrepareRow(unsigned(s));
                    if (s == 0 || m_provider->IsRowVisible(unsigned(s)))
                        break;
                }
            } else {
                while (s < count - 1) {
                    ++s;
                    m_provider->PrepareRow(unsigned(s));
                    if (s == count - 1 || m_provider->IsRowVisible(unsigned(s)))
                        break;
                }
            }
            m_selection.clear();
            ToggleSelect(s, !m_selectOnReturn);
            Invalidate();
        }
        break;
    case eMousePressed: {
        // Read before RequestFocus, so that the click that brings the focus does not also open the
        // editor.
        const bool hadFocus = HasFocus();
        RequestFocus();
        const int row = RowAt(event->m_y);
        // The provider finds the row in m_delta, -1 for none, and can take the press over by
        // returning true.
        event->m_delta = row;
        if (m_provider->OnMousePressed(event))
            break;
        if (event->m_shift && FirstSelected() >= 0) {
            // The range grows from the highest selected row, read after FirstSelected has dropped
            // gone rows: with {3}, a shift click on 6 toggles 4, 5 and 6; with {5}, one on 2
            // toggles 2, 3 and 4. The provider is told once, after the range.
            const int last = int(m_selection.back());
            if (row >= 0) {
                if (row < last)
                    for (int i = row; i < last; ++i)
                        ToggleSelect(i, false);
                else
                    for (int i = last + 1; i <= row; ++i)
                        ToggleSelect(i, false);
            }
            m_provider->OnSelectionChanged(m_selection);
        } else {
            bool selectRow = true;
            if (!event->m_ctrl) {
                // A click on the first selected row of a list that already had the focus can open
                // the editor; the row is cleared and selected again below, so StoreEdit still
                // finds it.
                if (hadFocus && !m_selection.empty() && row == FirstSelected())
                    StartEditing();
                m_selection.clear();
                if (row == -1) {
                    m_provider->OnSelectionChanged(m_selection);
                    selectRow = false;
                }
            }
            if (selectRow)
                ToggleSelect(row, true);
        }
        // A drag starts once the pointer, with the button down, is over a row other than this one.
        m_pressIndex = m_hoverIndex;
        Invalidate();
        break;
    }
    case eMouseMove: {
        const int row = RowAt(event->m_y);
        if (row != m_hoverIndex)
            Invalidate();
        m_hoverIndex = row;
        if (event->m_buttons[0] && row != m_pressIndex)
            m_dragging = true;
        break;
    }
    case eMouseReleased:
        if (m_dragging) {
            m_dragging = false;
            // A drop outside the rows moves nothing. A drop back on the pressed row matters only
            // for several selected rows, which are then gathered there.
            if (m_hoverIndex != -1 && (m_hoverIndex != m_pressIndex || m_selection.size() > 1))
                MoveSelectionTo(m_hoverIndex);
            Invalidate();
        }
        break;
    case eDoubleClick:
        RequestFocus();
        StartEditing();
        break;
    case eMouseLeave:
        m_hoverIndex = -1;
        Invalidate();
        break;
    case eTextInput:
        if (FirstSelected() >= 0) {
            const unsigned count = m_provider->GetCount();
            const int typed = std::tolower(event->m_key & 0xFF);
            // The search starts after the first selected row and wraps: with 5 rows and row 3
            // selected it tries 4, 0, 1, 2, 3. The count cannot be 0 here, as a row is selected.
            for (unsigned step = 1; step <= count; ++step) {
                const unsigned row = (unsigned(FirstSelected()) + step) % count;
                const char* text = m_provider->GetText(row);
                if (text && text[0] != 0 && std::tolower(static_cast<unsigned char>(text[0])) == typed) {
                    m_selection.clear();
                    ToggleSelect(int(row), !m_selectOnReturn);
                    break;
                }
            }
        }
        break;
    default:
        break;
    }
    return true;
}

void ListBox::Paint()
{
    CssSkinnedObject::Paint({g_origin.x, g_origin.y, m_width, m_height}, true, false, false);
    if (!m_provider)
        return;
    ClipToBounds();
    const unsigned count = m_provider->GetCount();
    while (m_rowCaches.size() < count)
        m_rowCaches.push_back(std::make_unique<TextCache>());
    const bool custom = m_provider->UsesCustomDraw();
    TFreetypeFont& font = *m_itemStyle.m_font;
    const uint32_t before = font.GetColor();
    const int lineHeight = LineHeight();
    const float pitch = RowPitch();
    const int rowHeight = GetRowHeight();
    int r = 0;
    // The count is read again for every row: a provider may shrink or grow while it paints.
    for (unsigned index = 0; index < m_provider->GetCount(); ++index) {
        m_provider->PrepareRow(index);
        // PrepareRow may have removed rows, so the count is checked again before the row is read.
        if (index >= m_provider->GetCount())
            break;
        if (!m_provider->IsRowVisible(index))
            continue;
        while (m_rowCaches.size() <= index)
            m_rowCaches.push_back(std::make_unique<TextCache>());
        const int rowY = m_scrollOffsetY + r * rowHeight + int(m_itemStyle.m_paddingTop);
        // Counted before the skip below, so rows scrolled off the top still take up their place;
        // hidden rows do not.
        ++r;
        if (rowY + lineHeight < 0)
            continue;
        if (float(rowY) - m_itemStyle.m_paddingTop > m_height)
            break;
        const bool selected = std::binary_search(m_selection.begin(), m_selection.end(), index);
        bool hovered = int(index) == m_hoverIndex;
        // While dragging, the hovered row shows a drop line at its top edge instead of the hover
        // look.
        const bool marker = m_dragging && hovered;
        if (marker)
            hovered = false;
        if (m_textBackgroundColour != -1)
            font.SetSubpixelBackground(uint32_t(m_textBackgroundColour));
        const Rect rowRect{g_origin.x + m_paddingLeft, g_origin.y + m_paddingTop + float(rowY) - m_itemStyle.m_paddingTop,
                           m_width - m_paddingLeft, pitch};
        const int textX = int(float(m_scrollOffsetX) + g_origin.x + m_paddingLeft + m_itemStyle.m_paddingLeft);
        const int textY = int(g_origin.y + m_paddingTop + float(rowY));
        const Rect markerRect{rowRect.x, rowRect.y, rowRect.width, 4.0f};
        if (!custom) {
            m_itemStyle.CssSkinnedObject::Paint(rowRect, true, hovered, selected);
            font.SetColor(uint32_t(m_itemStyle.GetTextColour(true, hovered, selected)));
            if (marker)
                m_itemStyle.CssSkinnedObject::Paint(markerRect, true, true, false);
            const char* text = m_provider->GetText(index);
            // Caps the drawn text at its first 200 bytes; a null text gets length 0 and is not
            // drawn.
            const size_t length = std::min<size_t>(text ? std::char_traits<char>::length(text) : 0, 200);
            if (text)
                font.DrawText(float(textX), float(textY), text, text + length, 1.0f, nullptr, 0,
                              m_rowCaches[index]->Get(), false);
        } else {
            m_provider->DrawRow(index, &rowRect, &m_itemStyle, hovered, selected, textX, textY,
                                m_rowCaches[index].get());
        }
        if (marker)
            m_itemStyle.CssSkinnedObject::Paint(markerRect, true, true, false);
        m_provider->DrawOverlay(rowRect, index, &m_itemStyle, selected, hovered);
    }
    font.SetColor(before);
    if (m_editing) {
        // The editor's position is relative to the list box, so the origin is shifted for it and
        // then shifted back.
        g_origin.x += m_inPlaceEditor.m_x, g_origin.y += m_inPlaceEditor.m_y;
        m_inPlaceEditor.Paint();
        g_origin.x -= m_inPlaceEditor.m_x, g_origin.y -= m_inPlaceEditor.m_y;
    }
    if (BaseContainer* root = GetRoot())
        root->PopClipRect();
}

void ListBox::Layout()
{
    Container::Layout();
    m_itemStyle.SetParent(this);
    m_itemStyle.Component::Layout();
    // Set last, because the row height depends on the item style laid out above; one step is three
    // rows.
    if (m_scrollPane)
        m_scrollPane->m_step = 3 * GetRowHeight();
}

void ListBox::UpdateSize()
{
    if (!m_provider) {
        m_maxSize.y = kGuiUnlimited;
        return;
    }
    const float top = m_itemStyle.m_paddingTop, bottom = m_itemStyle.m_paddingBottom;
    // With 10 rows, line height 16 and paddings of 2, this gives 10 * 20 + 4 = 204.
    m_maxSize.y = float(m_provider->GetCount()) * (float(LineHeight()) + top + bottom) + top + bottom;
}

CheckListBox::CheckListBox() : ListBox(nullptr)
{
    m_editable = false;
    m_hasHiddenRows = false;
    // The ListBox base is constructed before the DataProvider base, so the pointer is handed over
    // only here, when both exist.
    SetDataProvider(this);
}

CheckListBox::~CheckListBox()
{
    // Its own provider: the list box part must not delete it.
    SetDataProvider(nullptr);
    m_listBox = nullptr;
}

void CheckListBox::AddItem(const char* text)
{
    // m_items and m_checked run in parallel: adding, removing and clearing must touch both. A null
    // text becomes an empty one.
    m_items.emplace_back(text ? text : "");
    m_checked.push_back(false);
}

void CheckListBox::RemoveItem(unsigned index)
{
    if (index >= m_items.size())
        return;
    m_items.erase(m_items.begin() + long(index));
    m_checked.erase(m_checked.begin() + long(index));
}

void CheckListBox::Clear()
{
    InvalidateRowCaches(-1);
    m_items.clear();
    m_checked.clear();
}

bool CheckListBox::HandleEvent(Event* event)
{
    if (event->m_type == eMouseReleased && event->m_x < 35) {
        const int row = RowAt(event->m_y);
        if (row >= 0) {
            // Flipped before the signal, so a handler calling IsChecked sees the new state. The
            // event still goes on to ListBox afterwards.
            m_checked[size_t(row)] = !m_checked[size_t(row)];
            m_checkToggled.Emit(row);
        }
    }
    return ListBox::HandleEvent(event);
}

void CheckListBox::Layout()
{
    ListBox::Layout();
    m_checkBoxStyle.SetParent(this);
    m_checkBoxStyle.Component::Layout();
}

void CheckListBox::OnSelectionChanged(const std::vector<unsigned>&)
{
    // Listeners get no details; the selection is already updated, so they can read it through
    // GetSelection.
    for (auto& function : m_selectionChanged)
        function(nullptr);
}

void CheckListBox::DrawRow(unsigned index, const Rect* rowRect, ItemStyle* style, bool hovered, bool selected,
                           int textX, int textY, TextCache* cache)
{
    style->CssSkinnedObject::Paint(*rowRect, true, hovered, selected);
    const std::string& text = m_items[index];
    // Shifts the text right to leave room for the box: with textX 10 and a left padding of 20 it
    // starts at 35. Unlike the text ListBox::Paint draws itself, it is not cut at 200 bytes.
    style->m_font->DrawText(float(textX) + m_checkBoxStyle.m_paddingLeft + 5.0f, float(textY), text.data(),
                            text.data() + text.size(), 1.0f, nullptr, 0, cache ? cache->Get() : nullptr, false);
    const Rect box = rowRect->Offset(5.0f, 0.0f);
    m_checkBoxStyle.CssSkinnedObject::Paint(box, true, hovered, selected);
    if (m_checked[index])
        m_checkBoxStyle.PaintCheckedGlyph(box);
}
