/*
 * Gives tree elements their default behaviour: running listeners, applying styles and passing
 * requests up the parent links. Screen positions, clip rectangles and class paths are built up
 * level by level on that way. Hover, focus and capture are not stored here: queries compare this
 * component with the one its parent holds, and requests are events sent to the parent.
 */
#include "guilib/component.h"

#include "graphicslib/graphicsInterface.h"
#include "guilib/baseContainer.h"
#include "guilib/container.h"
#include "guilib/cssSkinnedObject.h"
#include "qjcommon/freetypeFont.h"

Vec2 g_origin;
BaseContainer* g_baseContainer = nullptr;

TFreetypeFont& GetGuiDefaultFont()
{
    static TFreetypeFont s_font;
    return s_font;
}

Component::Component(const char* name) : m_name(name ? name : "") {}

Component::~Component()
{
    // Deleting a child directly must leave no pointer to it in its parent.
    if (m_parent) {
        // The derived parts are already destroyed here, so a virtual call on this pointer reaches
        // only Component's own versions.
        m_parent->ChildRemoved(this);
        m_parent->ForgetChild(this);
    }
}

bool Component::HandleEvent(Event* event)
{
    // Indexing survives a reallocation by an added listener. The size is read again each turn, so
    // that listener can still run for this event.
    for (size_t i = 0; i < m_listeners.size(); ++i) {
        if (m_listeners[i].type != event->m_type && m_listeners[i].type != -1)
            continue;
        // A copy: a listener may add listeners while it runs.
        const std::function<bool(Event*)> function = m_listeners[i].function;
        if (function(event))
            return true;
    }
    return false;
}

void Component::Layout()
{
    // A cross cast: the skinned part is a sibling base of the complete object, and components
    // without one are skipped.
    if (auto* skinned = dynamic_cast<CssSkinnedObject*>(this))
        skinned->ApplyStyle();
}

void Component::ReloadStyle()
{
    if (auto* skinned = dynamic_cast<CssSkinnedObject*>(this))
        skinned->ReloadStyleSheet();
}

void Component::LocalToScreen(int& x, int& y, bool flag)
{
    // Each level is truncated separately: offsets of 10.6 and 5.7 add up to 15, not 16.
    x += static_cast<int>(m_x);
    y += static_cast<int>(m_y);
    if (m_parent)
        m_parent->LocalToScreen(x, y, flag);
}

void Component::RequestFocus()
{
    if (m_parent && m_parent->GetFocused() != this) {
        Event focus(eFocusIn, this);
        m_parent->SendEvent(&focus);
    }
    Event own(eFocusIn, this);
    SendEvent(&own);
}

void Component::GetClassPath(std::vector<std::string>& path)
{
    // Parent first, which puts the root's name at the front.
    if (m_parent)
        m_parent->GetClassPath(path);
    path.push_back(m_name);
}

int Component::GetCursor(CursorPicture** out)
{
    if (out)
        *out = m_cursorPicture;
    return m_cursor;
}

void Component::PushClipRect(const Rect& rect)
{
    // Converts to the parent's coordinates: x 5 in a component at 20 becomes 25.
    if (m_parent)
        m_parent->PushClipRect(rect.Offset(m_x, m_y));
}

Component* Component::FindComponentAt(float, float) { return this; }

BaseContainer* Component::GetRoot() { return m_parent ? m_parent->GetRoot() : g_baseContainer; }

void Component::Invalidate()
{
    m_needsRepaint = true;
    if (BaseContainer* root = GetRoot())
        root->Invalidate();
}

void Component::DebugDrawOutline()
{
    if (TGraphicsInterface* renderer = GetGraphicsInterface())
        renderer->DrawRect(wxRect(static_cast<int>(g_origin.x), static_cast<int>(g_origin.y),
                                  static_cast<int>(m_width - 2.0f), static_cast<int>(m_height - 2.0f)),
                           0x00FFFF, 0.7f);
}

void Component::DebugDraw()
{
    DebugDrawOutline();
    GetGuiDefaultFont().DrawTextString(g_origin.x + 5.0f, g_origin.y + 5.0f, m_name, 1.0f, nullptr, false);
}

void Component::AddListener(int type, std::function<bool(Event*)> function)
{
    m_listeners.push_back({type, std::move(function)});
}

bool Component::IsEnabled() const
{
    // One disabled ancestor disables the whole subtree, while each component keeps its own flag.
    for (const Component* c = this; c; c = c->m_parent)
        if (!c->m_enabled)
            return false;
    return true;
}

bool Component::IsHovered() const { return m_parent && m_parent->GetHovered() == this; }

bool Component::HasFocus() const { return m_parent && m_parent->GetFocused() == this; }

bool Component::HasCapture() const { return m_parent && m_parent->GetCaptured() == this; }

bool Component::CaptureMouse()
{
    if (!m_parent)
        return false;
    Event capture(eCaptureMouse, this);
    return m_parent->SendEvent(&capture);
}

void Component::ReleaseMouse()
{
    if (!m_parent)
        return;
    Event release(eReleaseMouse, this);
    m_parent->SendEvent(&release);
}

void Component::ClipToBounds()
{
    // GetRect is already in the parent's coordinates; going through this component's own
    // PushClipRect would add the position twice.
    if (m_parent)
        m_parent->PushClipRect(GetRect());
}
