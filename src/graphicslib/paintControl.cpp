#include "graphicslib/paintControl.h"

#include <cstdint>
#include <utility>

namespace {
TPaintControl* s_pPaintControl = nullptr;

wxString& LoadingTextValue()
{
    static wxString text;
    return text;
}

TPaintControl::TLoadingTextListener& LoadingTextListenerSlot()
{
    static TPaintControl::TLoadingTextListener listener;
    return listener;
}

/// Truncated toward zero; scripts may pass anything, so NaN gives 0 and the int range holds.
int ScrollToWhole(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483520.0f)
        return 2147483520;
    if (value <= -2147483520.0f)
        return -2147483520;
    return static_cast<int>(value);
}

/// One axis of the clamp: the far edge first, then the near edge, which wins when the
/// rectangle is narrower than the view.
void ClampScroll(float value, int start, int length, int view, float& exact, int& whole)
{
    // The view is the game's window size, any int of a game file: the far edge is taken in 64 bits.
    const int64_t last = int64_t{start} + length - 1;
    if (static_cast<float>(view) + value > static_cast<float>(last))
        value = static_cast<float>(last + 1 - view);
    // A script may have stored a NaN, which compares false both ways: it takes the near edge.
    if (static_cast<float>(start) > value || value != value) {
        exact = static_cast<float>(start);
        whole = start;
        return;
    }
    exact = value;
    whole = ScrollToWhole(value);
}
} // namespace

TPaintControl::~TPaintControl()
{
    if (s_pPaintControl == this)
        s_pPaintControl = nullptr;
}

void TPaintControl::SetCurrent(TPaintControl* control)
{
    s_pPaintControl = control;
}

TPaintControl* TPaintControl::GetCurrent()
{
    return s_pPaintControl;
}

void TPaintControl::SetLoadingText(const wxString& text)
{
    LoadingTextValue() = text;
    if (const TLoadingTextListener& listener = LoadingTextListenerSlot())
        listener(text);
}

const wxString& TPaintControl::GetLoadingText()
{
    return LoadingTextValue();
}

void TPaintControl::SetLoadingTextListener(TLoadingTextListener listener)
{
    LoadingTextListenerSlot() = std::move(listener);
}

void TPaintControl::Init(int width, int height)
{
    m_fScrollX = m_fScrollY = 0.0f;
    m_scrollPos = {0, 0};
    m_origin = {0, 0};
    m_nWidth = width;
    m_nHeight = height;
    m_viewSize = {width, height};
    m_scrollRect = wxRect(0, 0, width, height);
}

void TPaintControl::SetSize(int width, int height)
{
    m_nWidth = width;
    m_nHeight = height;
    m_scrollRect = wxRect(0, 0, width, height);
}

void TPaintControl::SetScrollRect(const wxRect& rect, int width, int height)
{
    m_nWidth = width;
    m_nHeight = height;
    wxRect area = rect;
    if (rect.x < 0 || rect.x > width)
        area.x = 0;
    // The far edges are the last column and row inside (x + width - 1), taken in 64 bits: a
    // scene's data or script may give any int, and the sum must not wrap. A scene that leaves its
    // area out holds (0, 0, 0, 0), whose edges (-1) stand outside, so the whole picture scrolls.
    const int64_t right = int64_t(rect.x) + rect.width - 1;
    if (right < 0 || right > width)
        area.width = width;
    if (rect.y < 0 || rect.y > height)
        area.y = 0;
    const int64_t bottom = int64_t(rect.y) + rect.height - 1;
    if (bottom < 0 || bottom > height)
        area.height = height;
    m_scrollRect = area;
    SetScrollX(m_fScrollX);
    SetScrollY(m_fScrollY);
}

void TPaintControl::SetScrollX(float x)
{
    ClampScroll(x, m_scrollRect.x, m_scrollRect.width, m_viewSize.x, m_fScrollX, m_scrollPos.x);
}

void TPaintControl::SetScrollY(float y)
{
    ClampScroll(y, m_scrollRect.y, m_scrollRect.height, m_viewSize.y, m_fScrollY, m_scrollPos.y);
}

void TPaintControl::SetScrollPosition(const wxPoint& position)
{
    m_scrollPos = position;
    m_fScrollX = static_cast<float>(position.x);
    m_fScrollY = static_cast<float>(position.y);
}

void TPaintControl::SetScrollPositionF(float x, float y)
{
    m_fScrollX = x;
    m_fScrollY = y;
    m_scrollPos = {ScrollToWhole(x), ScrollToWhole(y)};
}
