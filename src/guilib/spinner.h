#pragma once
// An integer field: a text box that shows a whole number kept between two bounds,
// changed by typing, by the wheel or by dragging up and down on the handle zone at
// its right edge. Every change made through the field reaches the value handlers.

#include "guilib/signal.h"
#include "guilib/textBox.h"

class Spinner : public TextBox
{
  public:
    /// Presses and moves right of this x (box coordinates) work the handle zone.
    static constexpr int kHandleZoneX = 60;

    /// Bounds swapped when max < min; the value is stored as given, not clamped.
    Spinner(int max, int min, int value);
    /// 0 within 0..100, without a width hint.
    Spinner();
    ~Spinner() override;

    bool HandleEvent(Event* event) override;
    void Paint() override;

    /// Shows the value as given, not clamped; tells no handler.
    void SetValue(int value);
    /// Reads the typed number; the text stays as typed.
    void OnEdited(int);

    int GetValue() const { return m_value; }
    int GetMin() const { return m_min; }
    int GetMax() const { return m_max; }
    bool IsDragging() const { return m_dragging; }

    Signal<int> m_valueChanged;

  private:
    void Init(int max, int min, int value);
    int Clamp(double value) const;
    /// The integer the text starts with (after blanks and a sign), clamped; false when there is none.
    bool ReadTypedValue(int& value) const;
    void ShowValue();

    int m_max = 100;
    int m_min = 0;
    int m_value = 0;
    float m_dragX = 0.0f;
    float m_dragY = 0.0f;
    bool m_dragging = false;
};
