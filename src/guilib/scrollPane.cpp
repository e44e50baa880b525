/*
 * Shows one content component through the pane's rectangle and moves it by scroll offsets taken
 * from two bars. SetContent creates the bars and links the content; layout events reach DoLayout,
 * which gives the content the pane's bounds, measures it and puts the vertical bar into or out of
 * the children. Wheel events and ScrollTo change the bars, and OnScroll copies their values,
 * negated, into the content. While m_content is set both bars exist, so testing m_content is
 * enough before using them.
 */
#include "guilib/scrollPane.h"

#include <algorithm>
#include <cstdint>

#include "baselib/geometry.h"
#include "guilib/cssSkinnedObject.h"
#include "guilib/scrollBar.h"
#include "qjcommon/geometry.h"

ScrollPane::ScrollPane() : Container("scrollpane") {}

ScrollPane::ScrollPane(Component* content) : Container("scrollpane") { SetContent(content); }

ScrollPane::~ScrollPane() { DeleteHiddenBars(); }

// A shown bar is in m_children and is left alone here; a bar outside that list is deleted.
// SetContent takes shown bars out first, so that both go.
void ScrollPane::DeleteHiddenBars()
{
    if (!m_vBarShown)
        delete m_vBar;
    if (!m_hBarShown)
        delete m_hBar;
    m_vBar = m_hBar = nullptr;
}

void ScrollPane::MakeBars()
{
    m_vBar = new ScrollBar(0);
    m_hBar = new ScrollBar(1);
    for (ScrollBar* bar : {m_vBar, m_hBar}) {
        bar->m_valueChanged.Connect([this](int) { OnScroll(); });
        // The pane is the bars' parent from the start, though neither is in m_children yet.
        bar->SetParent(this);
    }
}

void ScrollPane::SetContent(Component* content)
{
    // The bars of an earlier content go; the content itself stays its owner's.
    if (m_vBarShown)
        RemoveChild(m_vBar), m_vBarShown = false;
    if (m_hBarShown)
        RemoveChild(m_hBar), m_hBarShown = false;
    DeleteHiddenBars();
    ClearChildren();
    m_hovered = m_focused = m_captured = nullptr;
    // The content replaced is no longer shown here: it must not reach back into this pane, which may go
    // before it does.
    if (m_content && m_content != content) {
        if (m_content->GetScrollPane() == this)
            m_content->SetScrollPane(nullptr);
        if (m_content->GetParent() == this)
            m_content->SetParent(nullptr);
    }
    m_content = content;
    if (!content)
        return;
    content->SetScrollPane(this);
    m_maxSize = content->m_maxSize;
    m_minSize = content->m_minSize;
    MakeBars();
    content->SetParent(this);
    m_children.push_back(content);
}

void ScrollPane::Layout()
{
    // The event pass settles the bounds and the bar before the content's own Layout runs.
    Event layout(eLayout);
    HandleEvent(&layout);
    Component::Layout();
    if (m_content)
        m_content->Layout();
}

void ScrollPane::LocalToScreen(int& x, int& y, bool flag)
{
    if (m_parent)
        m_parent->LocalToScreen(x, y, flag);
}

void ScrollPane::UpdateSize()
{
    if (!m_content)
        return;
    m_vBar->ApplyStyle();
    m_hBar->ApplyStyle();
    m_content->UpdateSize();
}

void ScrollPane::PushClipRect(const Rect& rect)
{
    if (m_parent)
        m_parent->PushClipRect(rect);
}

Component* ScrollPane::FindComponentAt(float x, float y)
{
    return m_content ? m_content->FindComponentAt(x, y) : this;
}

void ScrollPane::ChildRemoved(Component* child)
{
    Container::ChildRemoved(child);
    if (!child || child != m_content)
        return;
    // Deleted directly (its base is all that is left) or adopted elsewhere: the pane must not reach
    // it again, nor it the pane, which may go first.
    if (child->GetScrollPane() == this)
        child->SetScrollPane(nullptr);
    m_content = nullptr;
    if (m_vBarShown) {
        RemoveChild(m_vBar);
        // The bar is hidden, not deleted: it stays the pane's until DeleteHiddenBars.
        m_vBar->SetParent(this);
        m_vBarShown = false;
    }
}

void ScrollPane::OnScroll()
{
    if (!m_content)
        return;
    // A bar value of 120 becomes an offset of -120.
    m_content->m_scrollOffsetY = -m_vBar->m_value;
    m_content->m_scrollOffsetX = -m_hBar->m_value;
}

void ScrollPane::ScrollTo(int x, int y)
{
    if (!m_content)
        return;
    if (x != -1) {
        m_content->UpdateSize();
        m_hBar->m_pageSize = TruncateToInt(m_width);
        m_hBar->m_range = TruncateToInt(m_content->m_maxSize.x);
        // Negated in 64 bits, because the negative of the smallest int does not fit an int.
        m_content->m_scrollOffsetX = ClampToInt(-int64_t{x});
        m_hBar->SetValue(x);
        Event layout(eLayout);
        HandleEvent(&layout);
    }
    if (y != -1) {
        m_content->UpdateSize();
        m_vBar->m_pageSize = TruncateToInt(m_height);
        m_vBar->m_range = TruncateToInt(m_content->m_maxSize.y);
        m_content->m_scrollOffsetY = ClampToInt(-int64_t{y});
        m_vBar->SetValue(y);
        Event layout(eLayout);
        HandleEvent(&layout);
    }
}

bool ScrollPane::DoLayout(Event* event)
{
    // HandleEvent comes here only with a content set. The height compared below is the one
    // measured after the content has its bounds and the event.
    m_content->SetBounds(GetRect());
    m_content->HandleEvent(event);
    m_content->UpdateSize();
    if (m_content->m_maxSize.y > m_height) {
        if (!m_vBarShown)
            m_children.insert(m_children.begin(), m_vBar);
        const float barWidth = m_vBar->m_maxSize.x;
        // Flush with the right edge: a pane at x 10, 200 wide, with a bar 16 wide puts the bar at
        // x 194.
        m_vBar->SetBounds({m_x + m_width - barWidth, m_y, barWidth, m_height});
        m_vBarShown = true;
        // A content's natural height may lie beyond the int range (a list of very many rows) or be NaN.
        m_vBar->m_pageSize = TruncateToInt(m_height);
        m_vBar->m_range = TruncateToInt(m_content->m_maxSize.y);
    } else if (m_vBarShown) {
        RemoveChild(m_vBar);
        m_vBar->SetParent(this);
        // Back to 0, and on to the content through OnScroll, so that content which now fits is not
        // left scrolled.
        m_vBar->SetValue(0);
        OnScroll();
        m_vBarShown = false;
    }
    return true;
}

bool ScrollPane::HandleEvent(Event* event)
{
    if (!m_content)
        return Container::HandleEvent(event);
    switch (event->m_type) {
    case eKeyPressed:
    case eKeyRepeated:
    case eKeyReleased:
    case eTextInput:
        m_content->HandleEvent(event);
        return true;
    case eMousePressed:
    case eMouseReleased:
    case eMouse2Pressed:
    case eMouse2Released:
    case eMouse3Pressed:
    case eMouse3Released:
    case eDoubleClick:
    case eMouseMove:
    case eMouseEnter:
    case eMouseLeave: {
        const int x = event->m_x, y = event->m_y;
        // The pane's position is added for the children only; the caller's event gets its old
        // coordinates back afterwards.
        event->m_x = int(float(x) + m_x);
        event->m_y = int(float(y) + m_y);
        Container::HandleEvent(event);
        event->m_x = x;
        event->m_y = y;
        return true;
    }
    case eWheelUp:
    case eWheelDown: {
        if (Container::HandleEvent(event))
            return true;
        ScrollBar* bar = nullptr;
        if (event->m_alt && m_hBarShown)
            bar = m_hBar;
        else if (m_vBarShown)
            bar = m_vBar;
        if (bar) {
            // With a step of 50, a value of 120 and a delta of 1 give 70, a delta of -1 gives 170.
            // The 64-bit product cannot overflow before it is limited to int.
            const int64_t scrolled = int64_t(bar->m_value) - int64_t(m_step) * int64_t(event->m_delta);
            bar->m_value = int(std::clamp<int64_t>(scrolled, INT32_MIN, INT32_MAX));
            bar->ClampValue();
        }
        // m_value was written directly, so the offsets are copied by hand.
        OnScroll();
        return true;
    }
    case eLayout:
        return DoLayout(event);
    default:
        return Container::HandleEvent(event);
    }
}

void ScrollPane::Paint()
{
    if (!m_content)
        return;
    // A content whose height changed by whole units since the last measurement is laid out again
    // before it is painted, so the bar matches it.
    const int kept = TruncateToInt(m_content->m_maxSize.y);
    UpdateSize();
    if (TruncateToInt(m_content->m_maxSize.y) != kept) {
        Event layout(eLayout);
        HandleEvent(&layout);
    }
    m_content->Paint();
    for (auto [bar, shown] : {std::pair{m_vBar, m_vBarShown}, std::pair{m_hBar, m_hBarShown}}) {
        if (!shown)
            continue;
        // The bar is painted after the content, with the origin moved to the bar's place inside
        // the pane and then moved back.
        const float dx = bar->m_x - m_x, dy = bar->m_y - m_y;
        g_origin.x += dx, g_origin.y += dy;
        bar->Paint();
        g_origin.x -= dx, g_origin.y -= dy;
    }
}
