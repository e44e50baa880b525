/*
 * Runs the root of the component tree: it routes input to popups before the ordinary children,
 * paints popups above them, and picks the mouse cursor. Popups sit in three parallel lists
 * (component, modal flag, owned flag), with the topmost one last, so events walk the lists
 * backwards and painting walks them forwards. Components, popups and menus that are finished with
 * are only queued; the next input event deletes them before any popup sees it, and the destructor
 * deletes what is left. Showing or removing a popup sets a flag that ends an event walk in
 * progress.
 */
#include "guilib/baseContainer.h"

#include <SDL.h>

#include <algorithm>

#include "graphicslib/graphicsSubSystem.h"
#include "graphicslib/picture.h"
#include "guilib/cssSkinnedObject.h"
#include "guilib/skin.h"
#include "qjcommon/freetypeFont.h"

// True from the start of a root's destruction until another root is built; RemovePopup then does
// nothing, so components closing their own popups cannot disturb the teardown.
bool g_destroyingRoot = false;

namespace
{

std::vector<Component*>& DeferredDeletions()
{
    static std::vector<Component*> s_list;
    return s_list;
}

void DeleteDeferred()
{
    // The list is swapped out first because a destructor may call DeleteLater. Its entry then
    // lands in the emptied shared list and waits for the next pass, instead of growing the vector
    // being walked.
    std::vector<Component*> list;
    list.swap(DeferredDeletions());
    for (Component* c : list)
        delete c;
}

/// SDL's system cursor for a kind, or -1 for none.
int SystemCursorOfKind(int kind)
{
    if (kind == 0 || kind == 1)
        return SDL_SYSTEM_CURSOR_ARROW;
    // SDL numbers its cursors from 0 for the arrow, so kind 2 becomes 1 (the text beam) and kind
    // 12 becomes 11 (the hand).
    if (kind >= 2 && kind <= 12)
        return kind - 1;
    return -1;
}

} // namespace

namespace
{

// Keeps a pointer at most once in the list, since a second entry would mean a second delete.
void AppendOnce(std::vector<Component*>& list, Component* component)
{
    if (std::find(list.begin(), list.end(), component) == list.end())
        list.push_back(component);
}

} // namespace

void DeleteLater(Component* component) { AppendOnce(DeferredDeletions(), component); }

// Suits a popup that closes itself from its own handler: the object stays alive until the next
// input event or the root's end. If it is deleted earlier, ChildRemoved takes it off the queue.
void BaseContainer::DeletePopupLater(Component* component) { AppendOnce(m_popupsToDelete, component); }

BaseContainer::BaseContainer() : Container("basecontainer"), m_skin(std::make_unique<Skin>())
{
    m_needsRepaint = true;
    g_baseContainer = this;
    // A root made after another was destroyed removes its popups again.
    g_destroyingRoot = false;
}

BaseContainer::~BaseContainer()
{
    if (!g_destroyingRoot) {
        g_destroyingRoot = true;
        DeleteDeferred();
    }
    while (!m_popups.empty()) {
        Component* popup = m_popups.front();
        const bool owned = m_owned.front();
        // The entry leaves the lists before the delete, so a ChildRemoved call from the popup's
        // destructor finds no entry to erase a second time.
        ErasePopup(0);
        if (owned) {
            delete popup;
        } else {
            // Its holder keeps it; it must not reach back into a root that is gone.
            ChildRemoved(popup);
            popup->SetParent(nullptr);
        }
    }
    for (Component* c : m_popupsToDelete)
        delete c;
    m_popupsToDelete.clear();
    // The menus still shown are owned as well; each takes its popup, detached above, with it.
    std::vector<Menu*> menus;
    // Both menu lists are emptied into a local one before any delete, because ChildRemoved erases
    // from the members while the menus die.
    menus.swap(m_menusToDelete);
    menus.insert(menus.end(), m_menus.begin(), m_menus.end());
    m_menus.clear();
    for (Menu* menu : menus)
        delete menu;
    m_skin.reset();
    m_paintHooks.clear();
    for (SDL_Cursor* cursor : m_systemCursors)
        if (cursor)
            SDL_FreeCursor(cursor);
    // A newer root may already have taken the global pointer, which must then stay.
    if (g_baseContainer == this)
        g_baseContainer = nullptr;
}

// The three lists share one index, so they must always be erased from together.
void BaseContainer::ErasePopup(size_t index)
{
    m_popups.erase(m_popups.begin() + std::ptrdiff_t(index));
    m_modal.erase(m_modal.begin() + std::ptrdiff_t(index));
    m_owned.erase(m_owned.begin() + std::ptrdiff_t(index));
}

bool BaseContainer::HandleEvent(Event* event)
{
    const int type = event->m_type;
    // Focus and layout events go straight to the container: they delete nothing and do not reach
    // the popup walk.
    if (type == eFocusIn || type == eFocusOut || type == eLayout)
        return Container::HandleEvent(event);
    // Queued objects are freed here, before the walk below picks up any popup pointer.
    DeleteDeferred();
    DeleteQueued();
    m_popupsChanged = false;
    if (type == eMouseMove)
        m_mouse = {float(event->m_x), float(event->m_y)};

    for (size_t i = m_popups.size(); i-- > 0;) {
        // A handler can delete popups, and ChildRemoved shortens the lists without setting
        // m_popupsChanged. If three popups shrink to one while i is 2, the next index 1 is past
        // the end and is skipped.
        if (i >= m_popups.size())
            continue;
        Component* popup = m_popups[i];
        if (!popup->IsVisible())
            continue;
        // Read before the handlers run, because afterwards this index may belong to another popup
        // or to none.
        const bool modal = m_modal[i];
        // Keys go to the focused component, not to the popup under inspection. With nothing
        // focused, a modal popup still swallows the key at the end of the pass, while a non-modal
        // one lets it travel down.
        if (Event::IsKeyEvent(type)) {
            if (m_focused) {
                m_focused->HandleEvent(event);
                return true;
            }
        } else if ((type >= eMousePressed && type <= eMouse3Released) || type == eDoubleClick || type == eMouseMove) {
            // A captured pointer bypasses hit testing, so a drag keeps its target even outside
            // that component's rectangle.
            if (m_captured)
                return DeliverToCaptured(event);
            if (popup->m_takesPointer && popup->GetRect().Contains(float(event->m_x), float(event->m_y))) {
                SetHoveredChild(popup);
                IntoChild(event, popup);
                const bool consumed = popup->HandleEvent(event);
                OutOfChild(event, popup);
                // A popup that is still hovered stops the event even if it returned false, so a
                // click on its empty area does not reach what lies beneath.
                if (m_hovered == popup || consumed)
                    return true;
            } else if (modal && m_hovered == popup) {
                // The pointer has left a modal popup. The leave event must be sent here, since the
                // modal check below returns before the container sees the move.
                Event leave(eMouseLeave);
                m_hovered = nullptr;
                popup->HandleEvent(&leave);
            }
        } else if (type == eCaptureMouse) {
            m_captured = event->m_component;
        } else if (type == eReleaseMouse) {
            m_captured = nullptr;
        } else if (popup->HandleEvent(event)) {
            return true;
        }
        // After a popup was shown or removed the remaining indices are stale, so the walk ends and
        // the container gets the event, even if this popup was modal.
        if (m_popupsChanged)
            return Container::HandleEvent(event);
        // A visible modal popup blocks everything below it, whether or not it used the event.
        if (modal)
            return true;
    }
    return Container::HandleEvent(event);
}

// Clears hover and focus before each delete, so neither pointer outlives its component. The queues
// are swapped out first because destructors reach ChildRemoved, which edits them.
void BaseContainer::DeleteQueued()
{
    std::vector<Component*> doomed;
    doomed.swap(m_popupsToDelete);
    for (Component* c : doomed) {
        if (m_hovered == c)
            m_hovered = nullptr;
        if (m_focused == c)
            m_focused = nullptr;
        delete c;
    }
    std::vector<Menu*> menus;
    menus.swap(m_menusToDelete);
    for (Menu* menu : menus) {
        // Deleting a menu takes its popup with it, so the popup is the pointer to check against
        // hover and focus.
        Component* popup = menu->GetMenuPopup();
        if (popup && m_hovered == popup)
            m_hovered = nullptr;
        if (popup && m_focused == popup)
            m_focused = nullptr;
        delete menu;
    }
}

void BaseContainer::Paint()
{
    g_origin = {};
    // Cleared before painting, so a repaint requested while painting is kept for the next frame.
    m_needsRepaint = false;
    Container::Paint();
    for (size_t i = 0; i < m_popups.size(); ++i) {
        Component* popup = m_popups[i];
        if (!popup->IsVisible())
            continue;
        g_origin.x += popup->m_x, g_origin.y += popup->m_y;
        popup->Paint();
        if (i < m_popups.size())
            g_origin.x -= m_popups[i]->m_x, g_origin.y -= m_popups[i]->m_y;
    }
    for (size_t i = 0; i < m_paintHooks.size(); ++i) {
        // The hook runs from a copy because it may remove or replace itself, which would destroy
        // the function in the middle of its call.
        const std::function<void()> hook = m_paintHooks[i].function;
        hook();
    }
    ChooseCursor();
    if (m_cursorPicture && m_cursorKind == eCursorPicture && m_cursorPicture->picture) {
        // Shifts the picture so that its hotspot lies on the pointer: with the mouse at x 100 and
        // a hotspot of 8, drawing starts at 92.
        const int x = int(m_mouse.x - float(m_cursorPicture->hotspotX));
        const int y = int(m_mouse.y - float(m_cursorPicture->hotspotY));
        TPictureIO& picture = *m_cursorPicture->picture;
        picture.WaitForPreload(false);
        picture.DrawInRect(wxRect(x, y, picture.GetWidth(), picture.GetHeight()), 1.0f, 0xFFFFFFFF);
    }
}

void BaseContainer::ChooseCursor()
{
    CursorPicture* picture = nullptr;
    const int kind = GetCursor(&picture);
    // Runs on every paint, so an unchanged choice returns before any SDL call.
    if (kind == m_cursorKind && picture == m_cursorPicture)
        return;
    // The system cursor is hidden or shown only when switching to or from a picture cursor;
    // otherwise both would be visible, or neither.
    if (kind == eCursorPicture && m_cursorKind != eCursorPicture)
        SDL_ShowCursor(0);
    else if (kind != eCursorPicture && m_cursorKind == eCursorPicture)
        SDL_ShowCursor(1);
    m_cursorKind = kind;
    m_cursorPicture = picture;
    if (kind == eCursorPicture)
        return;
    const int system = SystemCursorOfKind(kind);
    if (system < 0) {
        // A null cursor makes SDL redraw the current one, so the previous shape stays.
        SDL_SetCursor(nullptr);
        return;
    }
    // One cursor per kind, made once and freed with the root.
    if (m_systemCursors.size() <= size_t(system))
        m_systemCursors.resize(size_t(system) + 1, nullptr);
    if (!m_systemCursors[size_t(system)])
        m_systemCursors[size_t(system)] = SDL_CreateSystemCursor(SDL_SystemCursor(system));
    // If SDL could not create the cursor the slot stays null: the old shape remains, and creation
    // is tried again the next time this kind is chosen.
    if (m_systemCursors[size_t(system)])
        SDL_SetCursor(m_systemCursors[size_t(system)]);
}

void BaseContainer::SetSize(int width, int height)
{
    m_needsRepaint = true;
    m_width = float(width);
    m_height = float(height);
    Layout();
}

void BaseContainer::Layout()
{
    m_needsRepaint = true;
    Container::Layout();
}

void BaseContainer::ReloadStyle() { Container::ReloadStyle(); }

// Drops the child from every list of this root by comparing pointers only, so it can be called
// while the child is being destroyed. Walking backwards keeps the unvisited indices valid after an
// erase.
void BaseContainer::ChildRemoved(Component* child)
{
    for (size_t i = m_popups.size(); i-- > 0;)
        if (m_popups[i] == child)
            ErasePopup(i);
    std::erase(m_popupsToDelete, child);
    // A menu deleted by someone else leaves no pointer behind.
    std::erase(m_menus, child);
    std::erase(m_menusToDelete, child);
    Container::ChildRemoved(child);
}

void BaseContainer::ApplyScissor(const Rect& rect)
{
    // The back end counts y from the bottom edge, the GUI from the top: in a root 600 high, a
    // rectangle at y 100 with height 50 starts at 450.
    if (TGraphicsSubSystem* backEnd = GetGraphicsSubSystem())
        backEnd->EnableScissor(int(rect.x), int(m_height - rect.y - rect.height), int(rect.width), int(rect.height));
}

void BaseContainer::PushClipRect(const Rect& rect)
{
    const Rect clip = m_clipStack.empty() ? rect : m_clipStack.back();
    ApplyScissor(clip);
    m_clipStack.push_back(clip);
}

void BaseContainer::PopClipRect()
{
    if (!m_clipStack.empty())
        m_clipStack.pop_back();
    // The outermost pop switches clipping off altogether.
    if (m_clipStack.empty()) {
        if (TGraphicsSubSystem* backEnd = GetGraphicsSubSystem())
            backEnd->DisableScissor();
        return;
    }
    const Rect top = m_clipStack.back();
    // Removing the top and pushing it again sets the scissor anew and leaves the depth unchanged.
    m_clipStack.pop_back();
    PushClipRect(top);
}

// Sets the scissor from the top of the stack without changing its depth; with an empty stack the
// scissor is left alone.
void BaseContainer::ReapplyClip()
{
    if (!m_clipStack.empty())
        ApplyScissor(m_clipStack.back());
}

// Searches popups from the topmost down, as HandleEvent does. The first one hit decides the
// result, with the point made relative to its corner.
Component* BaseContainer::FindComponentAt(float x, float y)
{
    for (size_t i = m_popups.size(); i-- > 0;) {
        Component* popup = m_popups[i];
        if (popup->IsVisible() && popup->m_takesPointer && popup->GetRect().Contains(x, y))
            return popup->FindComponentAt(x - popup->m_x, y - popup->m_y);
    }
    return Container::FindComponentAt(x, y);
}

void BaseContainer::DebugDraw()
{
    TFreetypeFont& font = GetGuiDefaultFont();
    font.SetSavedColor(font.GetColor());
    font.SetColor(0xFFFFFF);
    SetDefaultTextColour(0);
    Container::DebugDraw();
    for (size_t i = 0; i < m_popups.size(); ++i)
        m_popups[i]->DebugDraw();
}

void BaseContainer::ShowPopup(Component* component, bool owned)
{
    if (!component || IsPopup(component))
        return;
    // Pulls the popup back inside the right and bottom edges: in a root 800 wide, one at x 700
    // with width 200 moves to 600.
    if (component->m_x + component->m_width > m_width)
        component->m_x = m_width - component->m_width;
    if (component->m_y + component->m_height > m_height)
        component->m_y = m_height - component->m_height;
    m_popups.push_back(component);
    m_modal.push_back(false);
    m_owned.push_back(owned);
    component->SetParent(this);
    // Tells a HandleEvent walk that may be running that its indices are out of date.
    m_popupsChanged = true;
    component->Layout();
    if (component->m_takesPointer && component->GetRect().Contains(m_mouse.x, m_mouse.y)) {
        if (m_hovered != component && m_hovered) {
            Event leave(eMouseLeave);
            m_hovered->HandleEvent(&leave);
        }
        m_hovered = component;
        const bool none[5] = {};
        // The popup may open under a resting mouse, so a move without buttons is made up to start
        // its hover state. With the mouse at 320 and the popup at 300, it receives x 20.
        Event move(eMouseMove, int(m_mouse.x - component->m_x), int(m_mouse.y - component->m_y), none, 0, false,
                   false, false, false);
        component->SendEvent(&move);
    }
}

void BaseContainer::ShowModal(Component* component)
{
    if (!component)
        return;
    component->SetParent(this);
    m_popups.push_back(component);
    m_modal.push_back(true);
    // Modal popups are always owned: one still shown when the root goes is deleted with it.
    m_owned.push_back(true);
    if (m_focused != component) {
        Event focus(eFocusIn, component);
        SendEvent(&focus);
    }
    Event own(eFocusIn, component);
    component->SendEvent(&own);
    if (component->GetRect().Contains(m_mouse.x, m_mouse.y)) {
        if (m_hovered) {
            Event leave(eMouseLeave);
            m_hovered->HandleEvent(&leave);
        }
        m_hovered = component;
        component->Layout();
        const bool none[5] = {};
        Event move(eMouseMove, int(m_mouse.x - component->m_x), int(m_mouse.y - component->m_y), none, 0, false,
                   false, false, false);
        component->SendEvent(&move);
    }
}

// Only takes the component off the lists and does not delete it; DeletePopupLater does that. If it
// is a menu's popup, the menu is queued and deleted at the next input event, as the call may come
// from inside that menu.
void BaseContainer::RemovePopup(Component* component)
{
    if (g_destroyingRoot)
        return;
    const auto found = std::find(m_popups.begin(), m_popups.end(), component);
    if (found == m_popups.end())
        return;
    ErasePopup(size_t(found - m_popups.begin()));
    m_popupsChanged = true;
    for (size_t i = 0; i < m_menus.size(); ++i) {
        if (m_menus[i]->GetMenuPopup() != component)
            continue;
        m_menusToDelete.push_back(m_menus[i]);
        m_menus.erase(m_menus.begin() + std::ptrdiff_t(i));
        break;
    }
}

// Opens the menu at the mouse by handing it a made-up press. The root owns the menu from here on.
void BaseContainer::ShowMenu(Menu* menu)
{
    if (!menu)
        return;
    menu->SetPosition(int(m_mouse.x), int(m_mouse.y));
    menu->SetParent(this);
    menu->UpdateSize();
    const bool none[5] = {};
    Event press(eMousePressed, 0, 0, none, 0, false, false, false, false);
    menu->HandleEvent(&press);
    // Shown twice, it is still deleted once.
    if (std::find(m_menus.begin(), m_menus.end(), menu) == m_menus.end())
        m_menus.push_back(menu);
}

bool BaseContainer::IsPopup(Component* component) const
{
    return std::find(m_popups.begin(), m_popups.end(), component) != m_popups.end();
}

bool BaseContainer::HasModalPopup() const
{
    // A hidden modal popup does not count, matching HandleEvent, which skips it.
    for (size_t i = 0; i < m_popups.size(); ++i)
        if (m_modal[i] && m_popups[i]->IsVisible())
            return true;
    return false;
}

void BaseContainer::SetPaintHook(int key, std::function<void()> hook)
{
    // Keeps one hook per key. A replacement goes to the end of the list, so it runs after the
    // hooks already there.
    RemovePaintHook(key);
    m_paintHooks.push_back({key, std::move(hook)});
}

void BaseContainer::RemovePaintHook(int key)
{
    std::erase_if(m_paintHooks, [key](const PaintHook& h) { return h.key == key; });
}
