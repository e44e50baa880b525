/*
 * Turns a list of child components into one widget by sending events down to them and letting
 * focus and capture climb up from them. Mouse events go to the capturing child or, without one, to
 * the hovered child, which RouteMouseMove chooses; keys follow the focused child. Each level keeps
 * just its own link, so a chain of containers spells out the path from the root to the target. A
 * handler may delete or replace children, so code that runs after a handler has to check its
 * pointers again. Layout styles the children first, then lets the sizer place them, then passes
 * eLayout down.
 */
#include "guilib/container.h"

#include <algorithm>
#include <cstdint>

#include "guilib/baseContainer.h"
#include "guilib/cssSkinnedObject.h"
#include "guilib/sizer.h"
#include "qjcommon/freetypeFont.h"
#include "qjcommon/geometry.h"

Container::Container(const char* name) : Component(name) {}

namespace
{

/// A coordinate moved by a scroll offset; a content scrolled far down (a list of very many rows) with
/// the mouse held outside its pane would otherwise leave the int range.
int ShiftedCoordinate(int value, int64_t by)
{
    // The sum is formed in 64 bits before it is clamped; in int, 2147483000 + 1000 would overflow,
    // here it gives 2147483647.
    return int(std::clamp<int64_t>(int64_t(value) + by, INT32_MIN, INT32_MAX));
}

} // namespace

Container::~Container()
{
    // Each child's destructor tells this container; the list is taken first so the walk stays valid.
    std::vector<Component*> children;
    children.swap(m_children);
    for (Component* child : children)
        delete child;
    // The sizer goes last: a child that reaches ForgetChild while it is being destroyed still
    // finds a live sizer to be taken out of.
    m_sizer.reset();
}

// With a child at x 20, an event at x 50 becomes 30 for the child, and OutOfChild turns it back
// into 50.
void Container::IntoChild(Event* event, const Component* child)
{
    event->m_x = TruncateToInt(static_cast<float>(event->m_x) - child->m_x);
    event->m_y = TruncateToInt(static_cast<float>(event->m_y) - child->m_y);
}

void Container::OutOfChild(Event* event, const Component* child)
{
    event->m_x = TruncateToInt(static_cast<float>(event->m_x) + child->m_x);
    event->m_y = TruncateToInt(static_cast<float>(event->m_y) + child->m_y);
}

// Needs a non-null m_captured. The event reaches the child even when the mouse is outside its
// rectangle, and it counts as consumed whatever the child answers.
bool Container::DeliverToCaptured(Event* event)
{
    Component* captured = m_captured;
    IntoChild(event, captured);
    captured->HandleEvent(event);
    // The handler may have released the capture or deleted the child, and ChildRemoved then clears
    // m_captured. The old pointer is therefore read only while it is still the capturing child.
    if (m_captured == captured)
        OutOfChild(event, captured);
    return true;
}

// The old child gets its leave event while it is still recorded as hovered; the new one is
// recorded before its enter event, so a handler that asks GetHovered during enter already sees it.
void Container::SetHoveredChild(Component* child)
{
    if (m_hovered == child)
        return;
    if (m_hovered) {
        Event leave(eMouseLeave);
        m_hovered->HandleEvent(&leave);
    }
    m_hovered = child;
    if (child) {
        Event enter(eMouseEnter);
        child->HandleEvent(&enter);
    }
}

bool Container::RouteMouseMove(Event* event)
{
    // Copied before IntoChild changes the event, because the leave test at the end needs the
    // position in this container's coordinates.
    const float x = static_cast<float>(event->m_x), y = static_cast<float>(event->m_y);
    bool answer = false;
    for (size_t i = 0; i < m_children.size(); ++i) {
        Component* child = m_children[i];
        if (!child->IsVisible() || !child->GetRect().Contains(x, y))
            continue;
        SetHoveredChild(child);
        IntoChild(event, child);
        answer = child->HandleEvent(event);
        OutOfChild(event, child);
        break;
    }
    // Covers a move onto empty ground: no child was hit, so SetHoveredChild did not run and the
    // old child is still recorded. The link is cleared before the leave event, so the handler may
    // remove the child.
    if (m_hovered && !m_hovered->GetRect().Contains(x, y)) {
        Event leave(eMouseLeave);
        Component* old = m_hovered;
        m_hovered = nullptr;
        old->HandleEvent(&leave);
    }
    return answer;
}

bool Container::HandleEvent(Event* event)
{
    // Read once, so that entry and exit agree on whether the coordinates are shifted, even if a
    // handler changes m_scrollPane.
    const bool scrolled = m_scrollPane != nullptr;
    if (scrolled) {
        // Paint adds the offset, so the mouse subtracts it: with an offset of -300, a click at y
        // 10 lands on the content at y 310. The offset is widened before it is negated.
        event->m_x = ShiftedCoordinate(event->m_x, -int64_t(m_scrollOffsetX));
        event->m_y = ShiftedCoordinate(event->m_y, -int64_t(m_scrollOffsetY));
    }
    Component::HandleEvent(event);
    bool answer = false;
    switch (event->m_type) {
    case eFocusIn:
        if (event->m_component == this) {
            answer = true;
            break;
        }
        {
            // The new link is stored before the old child hears eFocusOut, so a handler that looks
            // at GetFocused finds the new owner.
            Component* old = m_focused;
            m_focused = event->m_component;
            if (old && old != m_focused) {
                Event out(eFocusOut);
                old->SendEvent(&out);
            }
            // The climb ends at the first parent that already points here. Moving the focus
            // between two children of one container therefore changes nothing further up.
            if (m_parent && m_parent->GetFocused() != this) {
                Event up(eFocusIn, this);
                m_parent->SendEvent(&up);
            }
        }
        break;
    case eFocusOut:
        // The event runs down the focus chain before the link is cut; clearing it first would
        // leave the deeper components believing they have the focus.
        if (m_focused)
            m_focused->HandleEvent(event);
        m_focused = nullptr;
        break;
    case eKeyPressed:
    case eKeyRepeated:
    case eKeyReleased:
    case eTextInput:
        if (m_focused)
            m_focused->HandleEvent(event);
        break;
    case eMousePressed:
    case eMouseReleased:
    case eMouse2Pressed:
    case eMouse2Released:
    case eMouse3Pressed:
    case eMouse3Released:
    case eDoubleClick:
        if (m_captured) {
            answer = DeliverToCaptured(event);
        } else if (m_hovered) {
            Component* hovered = m_hovered;
            IntoChild(event, hovered);
            const bool consumed = hovered->HandleEvent(event);
            // The click may have removed the child or moved the hover. The old pointer is then
            // left alone and the event counts as consumed.
            if (m_hovered != hovered) {
                answer = true;
            } else {
                OutOfChild(event, hovered);
                answer = consumed;
            }
        } else if (event->m_type == eMousePressed) {
            // A press on empty ground gives the focus to the container itself; the other button
            // events do nothing there.
            RequestFocus();
        }
        break;
    case eMouseMove:
        answer = m_captured ? DeliverToCaptured(event) : RouteMouseMove(event);
        break;
    case eMouseLeave:
        if (m_hovered) {
            Component* old = m_hovered;
            m_hovered = nullptr;
            old->HandleEvent(event);
        }
        break;
    case eWheelUp:
    case eWheelDown:
    case 25:
    case 26:
    case 28:
        if (m_hovered)
            m_hovered->HandleEvent(event);
        break;
    case eLayout:
        // Walking by index and reading the size again on each turn keeps the loop valid when a
        // handler adds children.
        for (size_t i = 0; i < m_children.size(); ++i)
            m_children[i]->HandleEvent(event);
        break;
    case eCaptureMouse:
        // The capture is recorded at each level up to the root, with each container naming itself
        // to its parent. Later mouse events can then follow the links down to the child that asked
        // for it.
        m_captured = event->m_component;
        if (m_parent) {
            Event up(eCaptureMouse, this);
            m_parent->SendEvent(&up);
        }
        break;
    case eReleaseMouse:
        m_captured = nullptr;
        if (m_parent) {
            Event up(eReleaseMouse, this);
            m_parent->SendEvent(&up);
        }
        break;
    default:
        break;
    }
    if (scrolled) {
        event->m_x = ShiftedCoordinate(event->m_x, m_scrollOffsetX);
        event->m_y = ShiftedCoordinate(event->m_y, m_scrollOffsetY);
    }
    return answer;
}

void Container::Paint()
{
    const bool scrolled = m_scrollPane != nullptr;
    if (scrolled) {
        if (m_parent)
            m_parent->PushClipRect(GetRect());
        // The clip rectangle is pushed before the origin moves, so it stays put while the content
        // slides beneath it. With an origin of 100, an offset of -30 and a child at 40, the child
        // paints at 110.
        g_origin.x += float(m_scrollOffsetX), g_origin.y += float(m_scrollOffsetY);
    }
    for (size_t i = 0; i < m_children.size(); ++i) {
        Component* child = m_children[i];
        if (!child->IsVisible())
            continue;
        g_origin.x += child->m_x, g_origin.y += child->m_y;
        child->Paint();
        g_origin.x -= child->m_x, g_origin.y -= child->m_y;
    }
    if (scrolled) {
        if (BaseContainer* root = GetRoot())
            root->PopClipRect();
        g_origin.x -= float(m_scrollOffsetX), g_origin.y -= float(m_scrollOffsetY);
    }
}

void Container::SetSize(int width, int height)
{
    m_width = static_cast<float>(width);
    m_height = static_cast<float>(height);
    Layout();
}

void Container::Layout()
{
    Component::Layout();
    // Styles come before the sizer, since they bring the paddings, margins and fonts. ApplyStyle
    // returns at once for children that are already styled.
    for (size_t i = 0; i < m_children.size(); ++i)
        if (auto* skinned = dynamic_cast<CssSkinnedObject*>(m_children[i]))
            skinned->ApplyStyle();
    if (m_sizer) {
        // Scrolled content grows to its wanted size: a height of 300 with a hint of 1200 becomes
        // 1200, while a hint of 200 leaves it at 300.
        if (m_scrollPane) {
            UpdateSize();
            if (m_maxSize.x != kGuiUnlimited && m_maxSize.x > m_width)
                m_width = m_maxSize.x;
            if (m_maxSize.y != kGuiUnlimited && m_maxSize.y > m_height)
                m_height = m_maxSize.y;
        }
        m_sizer->Layout();
    }
    Event layout(eLayout);
    SendEvent(&layout);
}

void Container::ReloadStyle()
{
    Component::ReloadStyle();
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->ReloadStyle();
}

void Container::UpdateSize()
{
    if (!m_sizer || m_sizeFixed)
        return;
    Component::Layout();
    for (size_t i = 0; i < m_children.size(); ++i)
        if (auto* skinned = dynamic_cast<CssSkinnedObject*>(m_children[i]))
            skinned->ApplyStyle();
    m_sizer->UpdateSizeHint();
    m_maxSize = {m_sizer->m_widthHint, m_sizer->m_heightHint};
}

// Each link is tested by itself, as one child can hold all three. No leave or focus event is sent,
// because the child may be in the middle of its destructor.
void Container::ChildRemoved(Component* child)
{
    if (m_captured == child)
        m_captured = nullptr;
    if (m_focused == child)
        m_focused = nullptr;
    if (m_hovered == child)
        m_hovered = nullptr;
}

int Container::GetCursor(CursorPicture** out)
{
    if (m_hovered) {
        // The child writes to a local, so *out stays untouched when it answers 0 and the
        // container's own cursor is used. The caller may pass a null out.
        CursorPicture* picture = nullptr;
        if (const int kind = m_hovered->GetCursor(&picture)) {
            if (out)
                *out = picture;
            return kind;
        }
    }
    return Component::GetCursor(out);
}

Component* Container::FindComponentAt(float x, float y)
{
    // Walks backwards because later children are painted on top. The first hit decides, and the
    // search goes on inside it in its own coordinates.
    for (size_t i = m_children.size(); i-- > 0;) {
        Component* child = m_children[i];
        if (child->IsVisible() && child->GetRect().Contains(x, y))
            return child->FindComponentAt(x - child->m_x, y - child->m_y);
    }
    return this;
}

Component* Container::GetFocusedComponent() { return m_focused ? m_focused->GetFocusedComponent() : this; }

void Container::DebugDraw()
{
    if (m_sizer) {
        m_sizer->DebugDraw();
        return;
    }
    DebugDrawOutline();
    GetGuiDefaultFont().DrawTextString(g_origin.x + 5.0f, g_origin.y + 5.0f, "Empty", 1.0f, nullptr, false);
}

// Pass null to drop the sizer; the children stay. The new sizer must differ from the installed
// one, which is deleted here.
void Container::SetSizer(Sizer* sizer)
{
    m_sizer.reset(sizer);
    if (sizer)
        sizer->SetContainer(this);
}

bool Container::HasChild(Component* child) const
{
    return std::find(m_children.begin(), m_children.end(), child) != m_children.end();
}

// Leaves the sizer's items and the child's parent pointer as they are. ForgetChild does the
// opposite half, clearing the sizer but not the links, so a full detachment needs ChildRemoved and
// ForgetChild together, as in AdoptChild.
void Container::RemoveChild(Component* child)
{
    std::erase(m_children, child);
    ChildRemoved(child);
}

void Container::Add(Component* component, int group)
{
    if (!m_sizer)
        SetSizer(new AlignSizer(0));
    // Only an AlignSizer takes the component here; with another kind of sizer the call just
    // invalidates.
    if (auto* align = dynamic_cast<AlignSizer*>(m_sizer.get()))
        align->Add(component, int(m_children.size()), group);
    Invalidate();
}

void Container::AdoptChild(Component* child)
{
    // A child listed twice would be deleted twice; one that belongs elsewhere leaves its old
    // container (and that one's sizer) first, so exactly one container owns it.
    Container* previous = child->GetParent();
    if (previous && previous != this) {
        previous->ChildRemoved(child);
        previous->ForgetChild(child);
    }
    child->SetParent(this);
    // Adopting a present child again keeps its place in the list, and so its paint order.
    if (!HasChild(child))
        m_children.push_back(child);
}

void Container::ForgetChild(Component* child)
{
    std::erase(m_children, child);
    if (m_sizer)
        m_sizer->Remove(child);
}
