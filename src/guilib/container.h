#pragma once
// A component that holds children: it tracks which child is hovered, focused and
// capturing the mouse, and forgets a child in those roles when it goes away.

#include <vector>

#include "guilib/component.h"

class Container : public Component
{
  public:
    explicit Container(const char* name) : Component(name) {}
    ~Container() override;

    /// Forgets the child as captured, focused and hovered child.
    void ChildRemoved(Component* child) override;

    const std::vector<Component*>& GetChildren() const { return m_children; }
    Component* GetHovered() const { return m_hovered; }
    Component* GetFocused() const { return m_focused; }
    Component* GetCaptured() const { return m_captured; }

  protected:
    std::vector<Component*> m_children; ///< owned; list order is paint order
    Component* m_hovered = nullptr;
    Component* m_focused = nullptr;
    Component* m_captured = nullptr;
};
