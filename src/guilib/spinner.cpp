/*
 * Keeps an integer in step with the text of an editable field. Typing, wheel steps and drags clamp
 * the number, store it and then emit the change signal, while a value set from code is stored and
 * shown as it is. Typed text is rewritten only when the focus leaves.
 */
#include "guilib/spinner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

Spinner::Spinner(int max, int min, int value)
{
    Init(max, min, value);
    SetWidthHint(80);
}

Spinner::Spinner() { Init(100, 0, 0); }

Spinner::~Spinner() = default;

void Spinner::Init(int max, int min, int value)
{
    m_max = max;
    m_min = min;
    if (m_max < m_min)
        std::swap(m_max, m_min);
    m_value = value;
    ShowValue();
    m_edited.Connect([this](int unused) { OnEdited(unused); });
    m_minSize.x = 100.0f;
    m_maxSize.x = 100.0f;
}

// Truncation drops the fraction toward zero, so 7.8 becomes 7 and -7.8 becomes -7 before the
// bounds apply.
int Spinner::Clamp(double value) const
{
    // In double: a value stored out of range plus a step, or a long drag, must not overflow an int.
    return int(std::clamp(std::trunc(value), double(m_min), double(m_max)));
}

bool Spinner::ReadTypedValue(int& value) const
{
    const char* start = m_text.c_str();
    char* end = nullptr;
    // Out of long's range strtol gives the nearest end of it, which clamps to the same bound.
    const long number = std::strtol(start, &end, 10);
    if (end == start)
        return false;
    value = int(std::clamp(number, long(m_min), long(m_max)));
    return true;
}

void Spinner::ShowValue() { SetText(std::to_string(m_value)); }

void Spinner::SetValue(int value)
{
    m_value = value;
    ShowValue();
}

// The text is left alone so that typing can go on: with bounds 10 to 100, a typed "5" stores 10,
// yet the box still shows 5 and can become 50.
void Spinner::OnEdited(int)
{
    int value = 0;
    if (!ReadTypedValue(value))
        return;
    m_value = value;
    m_valueChanged.Emit(m_value);
}

bool Spinner::HandleEvent(Event* event)
{
    if (!IsEnabled())
        return TextBox::HandleEvent(event);
    const int type = event->m_type;
    if (type == eMouseMove && !m_dragging)
        SetCursor(event->m_x > kHandleZoneX ? eCursorHand : eCursorIBeam);
    if (type == eMouseReleased && m_dragging) {
        m_dragging = false;
        ReleaseMouse();
        return true;
    }
    if (type == eMouseMove && m_dragging && HasCapture()) {
        float x = 0.0f, y = 0.0f;
        event->GetPosition(x, y);
        // Moving up by one pixel adds one.
        m_value = Clamp(double(m_dragY) - double(y) + double(m_value));
        m_dragX = x;
        m_dragY = y;
        ShowValue();
        m_valueChanged.Emit(m_value);
        return true;
    }
    if (type == eMousePressed && event->m_x > kHandleZoneX) {
        m_dragging = true;
        event->GetPosition(m_dragX, m_dragY);
        CaptureMouse();
        return true;
    }
    if (type == eWheelUp || type == eWheelDown) {
        m_value = Clamp(double(m_value) + (type == eWheelUp ? 1.0 : -1.0));
        ShowValue();
        m_valueChanged.Emit(m_value);
    } else if (type == eFocusOut) {
        int value = 0;
        // Text without a leading number leaves the value and the text untouched.
        if (ReadTypedValue(value)) {
            m_value = value;
            ShowValue();
            m_valueChanged.Emit(m_value);
        }
    }
    return TextBox::HandleEvent(event);
}

void Spinner::Paint()
{
    TextBox::Paint();
    PaintCheckedGlyph({g_origin.x, g_origin.y, m_width, m_height});
}
