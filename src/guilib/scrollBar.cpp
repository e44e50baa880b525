#include "guilib/scrollBar.h"

#include <algorithm>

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
    m_value = std::min(m_value, m_range - m_pageSize);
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
    length = float(int(track * (float(m_pageSize) / float(m_range))));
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
        const int s = int(position), t = int(length);
        if (p >= s && p <= s + t) {
            CaptureMouse();
            m_dragOffset = p - s;
            m_dragging = true;
            break;
        }
        if (p >= s + t)
            m_value += m_pageSize;
        else
            m_value -= m_pageSize;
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
            const float track = TrackLength();
            float t = track > 0.0f ? float(p - m_dragOffset) / track * float(m_range) : 0.0f;
            t = std::max(t, 0.0f);
            t = std::min(t, float(m_range - m_pageSize));
            m_value = int(t);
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
