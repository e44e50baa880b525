#pragma once
// Layout descriptions: a small tree naming how already constructed components are
// arranged, in rows ("h"), columns ("v") or on notebook pages ("notebook", whose
// item nodes are named by their page titles). Container::BuildLayout turns one
// into sizers, a notebook and its pages; the description stays the caller's.

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class Component;
class LayoutNode;

/// A node (kind 1, owned) or a component (kind 0, not owned).
class LayoutItem
{
  public:
    LayoutItem() = default;
    LayoutItem(LayoutNode* node) : m_pointer(node), m_kind(node ? 1 : 0) {}
    LayoutItem(Component* component) : m_pointer(component), m_kind(0) {}
    /// Leaves the source empty.
    LayoutItem(LayoutItem&& other) noexcept
        : m_pointer(std::exchange(other.m_pointer, nullptr)), m_kind(std::exchange(other.m_kind, 0))
    {
    }
    LayoutItem& operator=(LayoutItem&& other) noexcept;
    LayoutItem(const LayoutItem&) = delete;
    LayoutItem& operator=(const LayoutItem&) = delete;
    ~LayoutItem();

    LayoutNode* GetNode() const { return m_kind == 1 ? static_cast<LayoutNode*>(m_pointer) : nullptr; }
    Component* GetComponent() const { return m_kind == 0 ? static_cast<Component*>(m_pointer) : nullptr; }
    int GetKind() const { return m_kind; }

  private:
    void* m_pointer = nullptr;
    int m_kind = 0;
};

class LayoutNode
{
  public:
    /// A name and one to eight items (nodes made with new, or components).
    template <class... Items>
        requires(sizeof...(Items) >= 1 && sizeof...(Items) <= 8)
    explicit LayoutNode(std::string name, Items&&... items) : m_name(std::move(name))
    {
        m_items.reserve(sizeof...(Items));
        (m_items.push_back(LayoutItem(std::forward<Items>(items))), ...);
    }
    LayoutNode(const LayoutNode&) = delete;
    LayoutNode& operator=(const LayoutNode&) = delete;

    const std::string& GetName() const { return m_name; }
    const std::vector<LayoutItem>& GetItems() const { return m_items; }

  private:
    std::string m_name;
    std::vector<LayoutItem> m_items;
};
