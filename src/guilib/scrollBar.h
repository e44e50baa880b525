#pragma once
// A track with a proportional thumb that the user drags or pages with clicks,
// reporting every change it makes; and Slider, a plain value holder.

#include "guilib/component.h"
#include "guilib/cssSkinnedObject.h"
#include "guilib/signal.h"

class ScrollBar : public CssSkinnedObject, public Component
{
  public:
    /// 0: vertical (the thumb moves along y); 1: horizontal.
    explicit ScrollBar(int orientation);
    ~ScrollBar() override;

    bool HandleEvent(Event* event) override;
    void Paint() override;

    int GetValue() const { return m_value; }
    /// Stores and clamps; listeners are not called.
    void SetValue(int value);
    void SetRange(int range) { m_range = range; }
    void SetPageSize(int pageSize) { m_pageSize = pageSize; }
    /// Into 0 .. range - page (the upper bound first, so a page larger than the range gives 0).
    void ClampValue();
    /// The thumb's length and position along the track, in pixels.
    void GetThumb(float& length, float& position) const;
    bool IsDragging() const { return m_dragging; }

    Signal<int> m_valueChanged;
    int m_range = 1;
    int m_value = 0;
    int m_pageSize = 1;
    int m_orientation;
    int m_dragOffset = 0;
    bool m_dragging = false;

  private:
    float TrackLength() const { return m_orientation == 0 ? m_height : m_width; }
};

class Slider : public Component
{
  public:
    Slider(int value, int min, int max) : Component("slider"), m_max(max), m_min(min), m_value(value) {}
    ~Slider() override;

    bool HandleEvent(Event*) override { return false; }
    void Paint() override {}

    void SetRange(int min, int max) { m_min = min, m_max = max; }
    void SetValue(int value) { m_value = value; }
    int GetValue() const { return m_value; }
    int GetMin() const { return m_min; }
    int GetMax() const { return m_max; }

  private:
    int m_max;
    int m_min;
    int m_value;
};
