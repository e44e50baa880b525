#pragma once
// Sizers place a container's children: each holds an ordered list of components
// and nested sizers, computes a size hint and assigns rectangles. AlignSizer is the
// row-or-column sizer; 10000 means no limit in hints and maximum sizes.

#include <vector>

class Component;
class Container;

class Sizer
{
  public:
    Sizer() = default;
    virtual ~Sizer() = default;
    Sizer(const Sizer&) = delete;
    Sizer& operator=(const Sizer&) = delete;

    /// Assigns rectangles to the items.
    virtual void Layout() = 0;
    /// Recomputes m_widthHint and m_heightHint from the items.
    virtual void UpdateSizeHint() = 0;
    virtual bool HasVisibleItems() const = 0;
    virtual void DebugDraw() = 0;
    /// Forgets the component's items, nested sizers included (it is going away).
    virtual void Remove(Component* /*component*/) {}

    void SetContainer(Container* container) { m_container = container; }
    Container* GetContainer() const { return m_container; }
    void SetParent(Sizer* parent) { m_parent = parent; }

    /// The room inside the margins: the nested sizer's own rectangle, or the container's at its origin.
    struct InnerArea {
        int left = 0, top = 0, width = 0, height = 0;
    };
    InnerArea GetInnerArea() const;

    Container* m_container = nullptr;
    Sizer* m_parent = nullptr;
    int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    float m_marginLeft = 0.0f, m_marginTop = 0.0f, m_marginRight = 0.0f, m_marginBottom = 0.0f;
    float m_widthHint = 10000.0f, m_heightHint = 10000.0f;
};

struct AlignSizerItem {
    Component* component = nullptr; ///< not owned
    Sizer* sizer = nullptr;         ///< owned
    int position = 0;
    int group = 0;
};

class AlignSizer : public Sizer
{
  public:
    /// vertical 0: a row from left to right; otherwise a column from top to bottom.
    explicit AlignSizer(int vertical) : m_vertical(vertical) {}
    ~AlignSizer() override;

    /// Appends the component, makes it a child of the container and lays out. position -1: the item count.
    void Add(Component* component, int position = -1, int group = 0);
    /// Takes the nested sizer and lays out.
    void Add(Sizer* sizer, int position = -1, int group = 0);
    /// Forgets the items; nothing is deleted.
    void Clear();
    void Remove(Component* component) override;

    void Layout() override;
    void UpdateSizeHint() override;
    bool HasVisibleItems() const override;
    void DebugDraw() override;

    const std::vector<AlignSizerItem>& GetItems() const { return m_items; }

  private:
    std::vector<AlignSizerItem> m_items;
    int m_vertical;
};
