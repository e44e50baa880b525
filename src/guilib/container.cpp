#include "guilib/container.h"

Container::~Container()
{
    // Each child's destructor calls ChildRemoved on this container; the list is taken first.
    std::vector<Component*> children;
    children.swap(m_children);
    for (Component* child : children)
        delete child;
}

void Container::ChildRemoved(Component* child)
{
    if (m_captured == child)
        m_captured = nullptr;
    if (m_focused == child)
        m_focused = nullptr;
    if (m_hovered == child)
        m_hovered = nullptr;
}
