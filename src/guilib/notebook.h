#pragma once
// Page switching: a TabBar is a strip of TabButtons that reports the clicked
// index; a Notebook shows the page of the tab clicked last below a 25-pixel strip
// and owns its pages; a SwitchableComponent is a transparent holder whose one
// content can be replaced, the old content deleted at the root's next input event.

#include <functional>
#include <string>
#include <vector>

#include "guilib/container.h"
#include "guilib/cssSkinnedObject.h"
#include "guilib/signal.h"
#include "guilib/textCache.h"

class Tween;

class TabButton : public Component, public CssSkinnedObject
{
  public:
    /// The callback is called with 0 on every left press.
    TabButton(const std::string& title, const char* cssClass, std::function<void(int)> clicked);
    ~TabButton() override;

    /// Consumes every event; listeners are not run.
    bool HandleEvent(Event* event) override;
    void Paint() override;
    /// Exactly the title's width and line height plus paddings, as minimum and maximum.
    void UpdateSize() override;

    const std::string& GetTitle() const { return m_title; }

    std::string m_title;
    bool m_selected = false; ///< paints the down face
    TextCache m_textCache;
    Signal<int> m_clicked;
};

class TabBar : public Container, public CssSkinnedObject
{
  public:
    /// orientation 0: a row 23 high; otherwise a column 23 wide. buttonClass: the owners' class for its buttons.
    TabBar(int orientation, const char* cssClass, const char* buttonClass);
    ~TabBar() override;

    /// Appends the button (owned) with the next index; a click on it selects that index.
    void AddTab(TabButton* button);

    void Paint() override;
    /// Unlimited along the strip, the first button's size (with its margins) across it.
    void UpdateSize() override;

    int m_selected = 0;
    const char* m_buttonClass;

  private:
    int m_orientation;
};

class Notebook : public Container
{
  public:
    Notebook();
    /// Deletes the pages.
    ~Notebook() override;

    /// Adds a tab with the title and the page (owned), sized below the tab strip.
    void AddPage(const std::string& title, Component* page);
    /// Any index; one beyond the pages shows only the tab strip.
    void SetCurrentPage(int page) { m_currentPage = page; }
    int GetCurrentPage() const { return m_currentPage; }

    /// The tab strip first, then the current page, 25 pixels higher up in its coordinates.
    bool HandleEvent(Event* event) override;
    void Paint() override;
    void Layout() override;

    TabBar& GetTabBar() { return m_tabBar; }
    const std::vector<Component*>& GetPages() const { return m_pages; }

    /// The height of the tab strip above the pages.
    static constexpr int kTabStripHeight = 25;

    TabBar m_tabBar;
    int m_currentPage = 0;
    std::vector<Component*> m_pages;
};

class SwitchableComponent : public Component
{
  public:
    /// Owns the content.
    explicit SwitchableComponent(Component* content);
    ~SwitchableComponent() override;

    /// Takes the focus from the holder's parent, queues the old content for deletion, shows the new
    /// one (owned) and lays the parent out. The holder must sit in a container.
    void Switch(Component* content);

    bool HandleEvent(Event* event) override { return m_content->HandleEvent(event); }
    void ReloadStyle() override { m_content->ReloadStyle(); }
    bool SendEvent(Event* event) override { return m_content->SendEvent(event); }
    int GetCursor(CursorPicture** out) override { return m_content->GetCursor(out); }
    Component* FindComponentAt(float x, float y) override { return m_content->FindComponentAt(x, y); }
    void DebugDraw() override { m_content->DebugDraw(); }
    void Paint() override;
    void SetSize(int width, int height) override;
    void Layout() override;

    Component* GetContent() const { return m_content; }

    /// The slide tween that every holder shares; Switch restarts it.
    static Tween& GetSwitchTween();

    Component* m_content;
    Component* m_previous = nullptr; ///< slides out while the tween runs; nothing sets it
};
