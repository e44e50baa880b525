#pragma once
// A component that holds children: it owns them and its sizer, routes events to
// them (keys to the focused child, the mouse to the captured or hovered child with
// coordinates made local), tracks the hovered, focused and capturing child, paints
// them in list order, lays them out through its sizer and hit-tests them.

#include <memory>
#include <vector>

#include "guilib/component.h"

class Sizer;
class LayoutNode;

class Container : public Component
{
  public:
    explicit Container(const char* name);
    ~Container() override;

    bool HandleEvent(Event* event) override;
    void Paint() override;
    void SetSize(int width, int height) override;
    void Layout() override;
    void ReloadStyle() override;
    bool SendEvent(Event* event) override { return HandleEvent(event); }
    void UpdateSize() override;
    /// Forgets the child as captured, focused and hovered child.
    void ChildRemoved(Component* child) override;
    int GetCursor(CursorPicture** out) override;
    Component* FindComponentAt(float x, float y) override;
    Component* GetFocusedComponent() override;
    void DebugDraw() override;

    /// Installs the top-level sizer (owned; a previous one is deleted).
    void SetSizer(Sizer* sizer);
    Sizer* GetSizer() const { return m_sizer.get(); }
    bool HasChild(Component* child) const;
    /// Takes every occurrence out of the children and clears the links to it; nothing is deleted.
    void RemoveChild(Component* child);
    /// Empties the child list; nothing is deleted.
    void ClearChildren() { m_children.clear(); }
    /// Adds the component to the sizer (a row sizer is made when there is none) and invalidates.
    void Add(Component* component, int group = 0);
    /// Appends a child once and becomes its parent (the sizers' and the containers' own parts); a child
    /// of another container is taken from it first.
    void AdoptChild(Component* child);
    /// A child that is going away: out of the child list and the sizer's items.
    void ForgetChild(Component* child);
    /// Builds the described rows, columns and notebook pages into this container; the description stays the caller's.
    void BuildLayout(LayoutNode* node);

    const std::vector<Component*>& GetChildren() const { return m_children; }
    Component* GetHovered() const { return m_hovered; }
    Component* GetFocused() const { return m_focused; }
    Component* GetCaptured() const { return m_captured; }

  protected:
    /// Coordinates into a child and back (truncated floats).
    static void IntoChild(Event* event, const Component* child);
    static void OutOfChild(Event* event, const Component* child);
    /// The child's answer to a mouse event while it holds the capture.
    bool DeliverToCaptured(Event* event);
    /// The hover walk of a mouse move over the children.
    bool RouteMouseMove(Event* event);
    /// Sends eMouseLeave to the old hovered child and eMouseEnter to the new one.
    void SetHoveredChild(Component* child);

    std::unique_ptr<Sizer> m_sizer;
    std::vector<Component*> m_children; ///< owned; list order is paint order
    Component* m_hovered = nullptr;
    Component* m_focused = nullptr;
    Component* m_captured = nullptr;
};
