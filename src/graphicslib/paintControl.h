#pragma once
// The control that is painting now (a scene, an interface, the loading screen):
// pictures are drawn relative to its position and scroll. Painters make
// themselves current before they draw; the rest of the paint control belongs to
// the application.

#include "baselib/geometry.h"

class TPaintControl
{
  public:
    virtual ~TPaintControl();

    /// Position on the render surface in pixels.
    const wxPoint& GetPosition() const { return m_position; }
    void SetPosition(const wxPoint& position) { m_position = position; }
    /// Scroll position in pixels (fractions allowed).
    float GetScrollX() const { return m_fScrollX; }
    float GetScrollY() const { return m_fScrollY; }
    void SetScroll(float x, float y)
    {
        m_fScrollX = x;
        m_fScrollY = y;
    }
    /// The scroll position truncated to whole pixels.
    wxPoint GetScrollPosition() const { return {static_cast<int>(m_fScrollX), static_cast<int>(m_fScrollY)}; }

    /// Makes control (may be null) the one pictures draw relative to. Main thread.
    static void SetCurrent(TPaintControl* control);
    static TPaintControl* GetCurrent();

  private:
    wxPoint m_position;
    float m_fScrollX = 0.0f;
    float m_fScrollY = 0.0f;
};
