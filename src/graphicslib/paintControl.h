#pragma once
// Base of everything the frame paints as a unit (the master control, scenes,
// interfaces, the cursor, the loading screen). It keeps the control's size, its
// scroll position held inside a scroll rectangle for a view of the game's render
// size, and an origin offset. One control is current at a time: pictures are
// drawn relative to its origin and scroll; painters make themselves current
// before they draw.

#include <functional>

#include "baselib/geometry.h"
#include "baselib/wxstring.h"

class TPaintControl
{
  public:
    TPaintControl() = default;
    virtual ~TPaintControl();
    TPaintControl(const TPaintControl&) = delete;
    TPaintControl& operator=(const TPaintControl&) = delete;

    /// Makes the control's pictures ready before it is shown.
    virtual void Prepare() {}
    /// Draws the control.
    virtual void Paint() {}

    /// Makes control (may be null) the one pictures draw relative to. Main thread.
    static void SetCurrent(TPaintControl* control);
    static TPaintControl* GetCurrent();

    /// The text shown while something is being made ready; empty when nothing is. Main thread.
    static void SetLoadingText(const wxString& text);
    static const wxString& GetLoadingText();
    /// Hears every change of the loading text (an empty function for none).
    using TLoadingTextListener = std::function<void(const wxString& text)>;
    static void SetLoadingTextListener(TLoadingTextListener listener);

    /// Scroll positions and origin 0; size and view size (width, height); scroll rectangle the whole size.
    void Init(int width, int height);
    /// Size and scroll rectangle; the scroll position stays.
    void SetSize(int width, int height);
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    void SetViewSize(int width, int height)
    {
        m_viewSize.x = width;
        m_viewSize.y = height;
    }
    /// x = view width, y = view height.
    const wxPoint& GetViewSize() const { return m_viewSize; }

    /// Size becomes (width, height); rect, with edges outside the size replaced, becomes the
    /// scroll rectangle, and the scroll position is clamped into it again.
    void SetScrollRect(const wxRect& rect, int width, int height);
    const wxRect& GetScrollRect() const { return m_scrollRect; }
    /// Clamped into the scroll rectangle for the view size; the lower edge wins.
    void SetScrollX(float x);
    void SetScrollY(float y);
    /// Unclamped.
    void SetScrollPosition(const wxPoint& position);
    void SetScrollPositionF(float x, float y);
    void GetScrollPositionF(float& x, float& y) const
    {
        x = m_fScrollX;
        y = m_fScrollY;
    }
    /// The scroll position truncated toward zero.
    const wxPoint& GetScrollPosition() const { return m_scrollPos; }
    float GetScrollX() const { return m_fScrollX; }
    float GetScrollY() const { return m_fScrollY; }
    /// Unclamped float scroll position (truncated copy kept in step).
    void SetScroll(float x, float y) { SetScrollPositionF(x, y); }

    /// Offset of the content on the render screen.
    void SetOrigin(int x, int y) { m_origin = {x, y}; }
    const wxPoint& GetOrigin() const { return m_origin; }
    const wxPoint& GetPosition() const { return m_origin; }
    void SetPosition(const wxPoint& position) { m_origin = position; }
    /// A render-screen point as a point of the content: + scroll - origin.
    wxPoint ScreenToScene(const wxPoint& point) const
    {
        // Scroll and origin follow a game's numbers (its window size, a scene's area): any int each,
        // so the sums are taken in 64 bits and end at the int range.
        return {ClampToInt(int64_t{point.x} + m_scrollPos.x - m_origin.x),
                ClampToInt(int64_t{point.y} + m_scrollPos.y - m_origin.y)};
    }

    bool IsVisible() const { return m_bVisible; }
    void SetVisible(bool visible) { m_bVisible = visible; }
    bool GetScrollOnEdges() const { return m_bScrollOnEdges; }
    void SetScrollOnEdges(bool on) { m_bScrollOnEdges = on; }

  private:
    bool m_bVisible = true;
    bool m_bScrollOnEdges = false;
    float m_fScrollX = 0.0f;
    float m_fScrollY = 0.0f;
    wxPoint m_scrollPos;
    wxPoint m_origin;
    int m_nWidth = 0;
    int m_nHeight = 0;
    wxRect m_scrollRect;
    wxPoint m_viewSize;
};
