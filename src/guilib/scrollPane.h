#pragma once
// Shows one content component through a viewport of the pane's size. The content
// and the bars share the pane's rectangle in the parent's coordinates; the content
// keeps the scroll position in its scroll offset. The vertical bar is a child only
// while the content is taller than the pane; the wheel scrolls too.

#include "guilib/container.h"

class ScrollBar;

class ScrollPane : public Container
{
  public:
    explicit ScrollPane(Component* content);
    ScrollPane();
    ~ScrollPane() override;

    bool HandleEvent(Event* event) override;
    void Paint() override;
    void Layout() override;
    void LocalToScreen(int& x, int& y, bool flag) override;
    void UpdateSize() override;
    void PushClipRect(const Rect& rect) override;
    Component* FindComponentAt(float x, float y) override;
    /// The content deleted or taken into another container: the pane is left empty.
    void ChildRemoved(Component* child) override;

    /// Replaces the content (the old one and the old bars leave the children; the bars are deleted).
    void SetContent(Component* content);
    /// Content offsets from the bars' values.
    void OnScroll();
    /// Scrolls to a position (-1 keeps an axis); the bars take the clamped values.
    void ScrollTo(int x, int y);

    Component* GetContent() const { return m_content; }
    ScrollBar* GetVerticalBar() const { return m_vBar; }
    ScrollBar* GetHorizontalBar() const { return m_hBar; }
    bool IsVerticalBarShown() const { return m_vBarShown; }

    int32_t m_step = 50;

  private:
    void MakeBars();
    void DeleteHiddenBars();
    bool DoLayout(Event* event);

    Component* m_content = nullptr;
    bool m_hBarShown = false;
    bool m_vBarShown = false;
    ScrollBar* m_hBar = nullptr;
    ScrollBar* m_vBar = nullptr;
};
