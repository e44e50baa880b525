#include "guilib/scrollBar.h"

#include <algorithm>
#include <cstdint>

#include "qjcommon/geometry.h"

ScrollBar::ScrollBar(int orientation) : Component("scrollbar"), m_orientation(orientation)
{
    if (orientation == 0)
        m_minSize.x = m_maxSize.x = 10.0f;
    else
        m_minSize.y = m_maxSize.y = 10.0f;
}

ScrollBar::~ScrollBar() = default;

void ScrollBar::SetValue(int value)
{
    m_value = value;
    ClampValue();
}

void ScrollBar::ClampValue()
{
    // Range and page are stored as given: their difference is taken wide so that it cannot wrap.
    const int64_t top = int64_t(m_range) - int64_t(m_pageSize);
    if (int64_t(m_value) > top)
        m_value = int(std::max<int64_t>(top, INT32_MIN));
    if (m_value < 0)
        m_value = 0;
}

void ScrollBar::GetThumb(float& length, float& position) const
{
    const float track = TrackLength();
    // A range below 1 has nothing to scroll: the thumb fills the track.
    if (m_range < 1) {
        length = track;
        position = 0.0f;
        return;
    }
    length = float(TruncateToInt(double(track) * (double(m_pageSize) / double(m_range))));
    position = std::min(track * (float(m_value) / float(m_range)), track - length);
    if (position < 0.0f)
        position = 0.0f;
}

void ScrollBar::Paint()
{
    CssSkinnedObject::Paint({g_origin.x, g_origin.y, m_width, m_height}, true, false, false);
    float length = 0.0f, position = 0.0f;
    GetThumb(length, position);
    if (m_orientation == 0)
        PaintCheckedGlyph({g_origin.x, g_origin.y + position, 10.0f, length});
    else
        PaintCheckedGlyph({g_origin.x + position, g_origin.y, length, 10.0f});
}

bool ScrollBar::HandleEvent(Event* event)
{
    const int p = m_orientation == 0 ? event->m_y : event->m_x;
    switch (event->m_type) {
    case eMousePressed: {
        if (m_orientation != 0 && m_orientation != 1)
            break;
        float length = 0.0f, position = 0.0f;
        GetThumb(length, position);
        const int s = TruncateToInt(position), t = TruncateToInt(length);
        if (p >= s && int64_t(p) <= int64_t(s) + t) {
            CaptureMouse();
            m_dragOffset = p - s;
            m_dragging = true;
            break;
        }
        // Paged in a wide sum: a page size set after the value may carry it past the int range.
        const int64_t paged =
            int64_t(m_value) + (int64_t(p) >= int64_t(s) + t ? 1 : -1) * int64_t(m_pageSize);
        m_value = int(std::clamp<int64_t>(paged, INT32_MIN, INT32_MAX));
        ClampValue();
        m_valueChanged.Emit(0);
        break;
    }
    case eMouseReleased:
        ReleaseMouse();
        m_dragging = false;
        break;
    case eMouseMove:
        if (m_dragging) {
            Invalidate();
            // In doubles: a range near the int limit must not come back as a float just past it.
            const double track = TrackLength();
            double t = track > 0.0 ? (double(p) - double(m_dragOffset)) / track * double(m_range) : 0.0;
            t = std::max(t, 0.0);
            t = std::min(t, double(int64_t(m_range) - int64_t(m_pageSize)));
            m_value = TruncateToInt(t);
            m_valueChanged.Emit(0);
        }
        break;
    case eMouseEnter:
    case eMouseLeave:
        Invalidate();
        break;
    default:
        break;
    }
    return true;
}

Slider::~Slider() = default;
