#pragma once
// The row sources of list boxes: a provider answers the number of rows and their
// texts, takes back moves, in-place edits and selections, and may hide rows or draw
// them itself. FunctionDataProvider holds a script outline; StringListProvider and
// StringValueProvider are plain lists.

#include <functional>
#include <string>
#include <vector>

#include "guilib/component.h"
#include "guilib/signal.h"

class ItemStyle;
class ListBox;
class TextCache;
class ScriptEditor;

class DataProvider
{
  public:
    DataProvider() = default;
    virtual ~DataProvider();
    DataProvider(const DataProvider&) = delete;
    DataProvider& operator=(const DataProvider&) = delete;

    virtual unsigned GetCount() = 0;
    virtual const char* GetText(unsigned index) = 0;
    virtual void MoveItem(unsigned from, unsigned to) = 0;
    virtual void SetText(unsigned index, const std::string& text) = 0;
    virtual void DrawOverlay(Rect /*rowRect*/, unsigned /*index*/, ItemStyle* /*style*/, bool /*selected*/,
                             bool /*hovered*/)
    {
    }
    virtual void OnSelectionChanged(const std::vector<unsigned>& selection) = 0;
    virtual void PrepareRow(unsigned /*index*/) {}
    virtual void DrawRow(unsigned /*index*/, const Rect* /*rowRect*/, ItemStyle* /*style*/, bool /*hovered*/,
                         bool /*selected*/, int /*textX*/, int /*textY*/, TextCache* /*cache*/)
    {
    }
    virtual bool IsRowVisible(unsigned /*index*/) { return true; }
    virtual bool UsesCustomDraw() { return false; }
    /// A left press; the event's m_delta holds the row under the pointer (-1: none). True consumes it.
    virtual bool OnMousePressed(Event* /*event*/) { return false; }

    bool m_editable = true;
    bool m_hasHiddenRows = false;
    ListBox* m_listBox = nullptr;
};

struct OutlineEntry {
    std::string text;
    int position = 0;
};

class FunctionDataProvider : public DataProvider
{
  public:
    FunctionDataProvider();
    ~FunctionDataProvider() override;

    unsigned GetCount() override { return unsigned(m_entries.size()); }
    const char* GetText(unsigned index) override { return m_entries[index].text.c_str(); }
    void MoveItem(unsigned, unsigned) override {}
    void SetText(unsigned, const std::string&) override {}
    /// One selected entry: the editor's jump hook runs with its position.
    void OnSelectionChanged(const std::vector<unsigned>& selection) override;

    ScriptEditor* m_editor = nullptr;
    std::vector<OutlineEntry> m_entries;
    /// What the owning editor does to jump to a definition (caret, scrolling, focus, update).
    std::function<void(int position)> m_jump;
    /// The owning editor's link to this outline, cleared when the outline goes first.
    FunctionDataProvider** m_editorLink = nullptr;
};

class StringListProvider : public DataProvider
{
  public:
    ~StringListProvider() override;

    void Add(const std::string& text) { m_items.push_back(text); }
    void Clear() { m_items.clear(); }
    void SetItems(const std::vector<std::string>& items);
    unsigned GetCount() override { return unsigned(m_items.size()); }
    const char* GetText(unsigned index) override { return m_items[index].c_str(); }
    void MoveItem(unsigned from, unsigned to) override;
    void SetText(unsigned index, const std::string& text) override { m_items[index] = text; }
    void OnSelectionChanged(const std::vector<unsigned>& selection) override;

    Signal<int> m_picked;
    std::vector<std::string> m_items;
};

class StringValueProvider : public DataProvider
{
  public:
    ~StringValueProvider() override;

    void Add(const std::string& text, int value)
    {
        m_items.push_back(text);
        m_values.push_back(value);
    }
    void Clear()
    {
        m_items.clear();
        m_values.clear();
    }
    unsigned GetCount() override { return unsigned(m_items.size()); }
    const char* GetText(unsigned index) override { return m_items[index].c_str(); }
    int GetValue(unsigned index) const { return m_values[index]; }
    void SetValue(unsigned index, int value) { m_values[index] = value; }
    void MoveItem(unsigned from, unsigned to) override;
    void SetText(unsigned index, const std::string& text) override { m_items[index] = text; }
    void OnSelectionChanged(const std::vector<unsigned>&) override {}

    std::vector<std::string> m_items;
    std::vector<int> m_values;
};
