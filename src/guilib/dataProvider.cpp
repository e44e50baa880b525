#include "guilib/dataProvider.h"

#include "guilib/listBox.h"

namespace
{

template <class T> void MoveListEntry(std::vector<T>& list, unsigned from, unsigned to)
{
    if (from >= list.size())
        return;
    T entry = std::move(list[from]);
    list.erase(list.begin() + from);
    if (to > list.size())
        to = unsigned(list.size());
    list.insert(list.begin() + to, std::move(entry));
}

} // namespace

DataProvider::~DataProvider()
{
    // A provider that goes first leaves its list box without rows rather than with a dangling source.
    if (m_listBox && m_listBox->GetDataProvider() == this)
        m_listBox->SetDataProvider(nullptr);
}

FunctionDataProvider::FunctionDataProvider()
{
    m_editable = false;
    m_hasHiddenRows = false;
}

FunctionDataProvider::~FunctionDataProvider()
{
    if (m_editorLink)
        *m_editorLink = nullptr;
}

void FunctionDataProvider::OnSelectionChanged(const std::vector<unsigned>& selection)
{
    if (selection.size() != 1 || selection[0] >= m_entries.size())
        return;
    if (m_jump)
        m_jump(m_entries[selection[0]].position);
}

StringListProvider::~StringListProvider() = default;

void StringListProvider::SetItems(const std::vector<std::string>& items)
{
    if (m_listBox)
        m_listBox->InvalidateRowCaches(-1);
    m_items = items;
}

void StringListProvider::MoveItem(unsigned from, unsigned to) { MoveListEntry(m_items, from, to); }

void StringListProvider::OnSelectionChanged(const std::vector<unsigned>& selection)
{
    if (selection.size() != 1)
        return;
    // A listener may put another provider into the list box and delete this one (a pick that opens a
    // sub-list): the emission walks a copy of the listeners, not the signal of a provider gone.
    Signal<int> picked = m_picked;
    picked.Emit(int(selection[0]));
}

StringValueProvider::~StringValueProvider() = default;

void StringValueProvider::MoveItem(unsigned from, unsigned to)
{
    if (from >= m_items.size() || from >= m_values.size())
        return;
    MoveListEntry(m_items, from, to);
    MoveListEntry(m_values, from, to);
}
