/*
 * Draws a proportional bar and handles the dragging of a resize grip. The bar works out its
 * fraction afresh at each paint, so the setters only store numbers. The grip records the pointer
 * during the drag and changes its target once, on release.
 */
#include "guilib/progressBar.h"

#include <algorithm>

#include "guilib/container.h"

ProgressBar::ProgressBar() : Component("progressbar") { SetMaxSize(kGuiUnlimited, 20.0f); }

ProgressBar::~ProgressBar() = default;

float ProgressBar::GetFraction() const
{
    // A maximum of 0 fills for any positive value, as the division by 0 would.
    if (m_max == 0)
        return m_value > 0 ? 1.0f : 0.0f;
    // A value of 50 out of 200 gives 0.25; 250 out of 200 is cut to 1, and -5 out of 200 to 0.
    const float fraction = (1.0f / float(m_max)) * float(m_value);
    if (!(fraction > 0.0f))
        return 0.0f;
    if (!(fraction < 1.0f))
        return 1.0f;
    return fraction;
}

void ProgressBar::Paint()
{
    CssSkinnedObject::Paint({g_origin.x, g_origin.y, m_width, m_height}, true, false, false);
    PaintCheckedGlyph({g_origin.x, g_origin.y, m_width * GetFraction(), m_height});
}

ResizerHandle::ResizerHandle(Component* target, int orientation, bool inverted)
    : Component("resizer"), m_orientation(orientation), m_direction(inverted ? -1 : 1), m_target(target)
{
    if (orientation == 0)
        m_minSize.x = m_maxSize.x = 3.0f;
    else
        m_minSize.y = m_maxSize.y = 3.0f;
    SetCursor(eCursorSizeWE);
}

ResizerHandle::~ResizerHandle() = default;

bool ResizerHandle::HandleEvent(Event* event)
{
    switch (event->m_type) {
    case eMousePressed:
        // The capture keeps the moves coming once the pointer leaves the 3-pixel grip.
        CaptureMouse();
        m_dragging = true;
        m_offset = 0;
        break;
    case eMouseMove:
        if (m_dragging) {
            m_offset = event->m_x;
            Invalidate();
        }
        break;
    case eMouseReleased:
        if (m_target) {
            float& width = m_target->m_maxSize.x;
            width += float(m_direction * m_offset);
            // With a maximum of 150, a minimum of 140 and an inverted handle, an offset of 20
            // gives 130, which is raised to 140 here.
            width = std::max(m_target->m_minSize.x, width);
            if (Container* parent = m_target->GetParent())
                parent->Layout();
        }
        ReleaseMouse();
        m_dragging = false;
        m_offset = 0;
        break;
    default:
        break;
    }
    return true;
}

void ResizerHandle::Paint()
{
    CssSkinnedObject::Paint({g_origin.x, g_origin.y, m_width, m_height}, IsEnabled(), IsHovered(), false);
}
