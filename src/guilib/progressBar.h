#pragma once
// Two small styled leaf widgets: a progress bar that fills its track from the left
// by value / maximum, and a thin grip that the user drags to change another
// component's maximum width, after which the target's container lays out again.

#include "guilib/component.h"
#include "guilib/cssSkinnedObject.h"

class ProgressBar : public Component, public CssSkinnedObject
{
  public:
    /// At most 20 pixels high; starts at 0 of 0, an empty bar.
    ProgressBar();
    ~ProgressBar() override;

    void SetMaximum(int max) { m_max = max; }
    void SetValue(int value) { m_value = value; }
    /// The filled fraction, 0 to 1 (0 when undefined).
    float GetFraction() const;

    /// The track face, then the checked-glyph face over the filled part.
    void Paint() override;

    int m_max = 0;
    int m_value = 0;
};

class ResizerHandle : public Component, public CssSkinnedObject
{
  public:
    /// orientation 0: a vertical strip 3 wide; otherwise a horizontal strip 3 high. inverted: the
    /// handle sits on the far side of its target (borrowed), so a drag to the right narrows it.
    ResizerHandle(Component* target, int orientation, bool inverted);
    ~ResizerHandle() override;

    /// Drags: the release adds the pointer's x at the last move to the target's maximum width.
    /// Consumes every event.
    bool HandleEvent(Event* event) override;
    void Paint() override;

    int m_orientation;
    int m_offset = 0;
    int m_direction;
    bool m_dragging = false;
    Component* m_target;
};
