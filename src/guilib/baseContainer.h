#pragma once
// The root of a component tree: the code that drives the toolkit hands it every
// input event, asks it to paint once per frame and resizes it with the window. It
// keeps the popups (some modal) on top of its children, deletes components queued
// for deferred deletion, chooses the mouse cursor, owns the skin and turns clip
// rectangles into the renderer's scissor. The newest root answers for components
// that are not attached anywhere.

#include <functional>
#include <memory>
#include <vector>

#include "guilib/container.h"

class Skin;
struct SDL_Cursor;

/// What ShowMenu shows: a component that opens a popup of its own when pressed. It shows that
/// popup with ShowPopup(popup, false) and deletes it with itself; once the popup is taken off
/// the root's stack, the root deletes the menu at its next input event.
class Menu : public Component
{
  public:
    using Component::Component;
    /// The popup this menu shows and owns, or null while it shows none.
    virtual Component* GetMenuPopup() const = 0;
};

class BaseContainer : public Container
{
  public:
    BaseContainer();
    ~BaseContainer() override;

    bool HandleEvent(Event* event) override;
    bool SendEvent(Event* event) override { return HandleEvent(event); }
    void Paint() override;
    void SetSize(int width, int height) override;
    void Layout() override;
    void ReloadStyle() override;
    void LocalToScreen(int&, int&, bool) override {}
    void ChildRemoved(Component* child) override;
    /// Clips to the rectangle (root coordinates); an outer clip stays in force.
    void PushClipRect(const Rect& rect) override;
    Component* FindComponentAt(float x, float y) override;
    BaseContainer* GetRoot() override { return this; }
    void Invalidate() override { m_needsRepaint = true; }
    void DebugDraw() override;

    /// Shows a popup on top (kept inside the root). owned: the root deletes it with itself.
    void ShowPopup(Component* component, bool owned = true);
    /// Shows a modal popup that takes the focus; the root owns it.
    void ShowModal(Component* component);
    /// Takes a popup off the stack; it is neither deleted nor detached.
    void RemovePopup(Component* component);
    /// Shows a menu at the mouse and presses it so that it opens; the root owns the menu.
    void ShowMenu(Menu* menu);
    /// Deletes the popup at the start of the next input event; asking twice deletes it once.
    void DeletePopupLater(Component* component);
    bool IsPopup(Component* component) const;
    bool HasModalPopup() const;
    void SetPaintHook(int key, std::function<void()> hook);
    void RemovePaintHook(int key);
    void PopClipRect();
    void ReapplyClip();
    Skin* GetSkin() const { return m_skin.get(); }

    const std::vector<Component*>& GetPopups() const { return m_popups; }
    const std::vector<Menu*>& GetMenus() const { return m_menus; }
    int GetCursorKind() const { return m_cursorKind; }
    Vec2 GetMouse() const { return m_mouse; }
    const std::vector<Rect>& GetClipStack() const { return m_clipStack; }

  private:
    struct PaintHook {
        int key;
        std::function<void()> function;
    };
    /// Removes the popup at index with its flags.
    void ErasePopup(size_t index);
    void ApplyScissor(const Rect& rect);
    void ChooseCursor();
    /// Deletes the popups and menus queued for deletion, clearing the links to them first.
    void DeleteQueued();

    std::vector<Component*> m_popups;
    std::vector<Component*> m_popupsToDelete;
    std::vector<bool> m_modal;
    std::vector<bool> m_owned; ///< parallel to m_popups: deleted with the root
    std::vector<Menu*> m_menus;
    std::vector<Menu*> m_menusToDelete;
    bool m_popupsChanged = false;
    std::unique_ptr<Skin> m_skin;
    CursorPicture* m_cursorPicture = nullptr;
    int m_cursorKind = 0;
    Vec2 m_mouse;
    std::vector<PaintHook> m_paintHooks;
    std::vector<Rect> m_clipStack;
    std::vector<SDL_Cursor*> m_systemCursors; ///< by SDL's cursor number, made on first use
};

/// Deletes the component at the start of the next input event of a root; asking twice deletes it once.
void DeleteLater(Component* component);
/// Set once a root has begun to be destroyed; popups are no longer removed after that.
extern bool g_destroyingRoot;
