#pragma once
// Scene-point scaling: characters grow and shrink with their height in the
// scene. The table holds the sized way points sorted by y and answers the size
// in percent at any y along the line through the two nearest entries (extended,
// not clamped, beyond the outermost ones). Reading the points is the caller's.

#include <cstdint>
#include <span>
#include <vector>

#include "baselib/geometry.h"

/// A way point as the scaling sees it: its position and its size in percent (-1: no size).
struct TScalePoint {
    wxPoint m_position;
    int m_iSize = -1;
};

class TPointScaling
{
  public:
    struct TEntry {
        int m_iY = 0;
        int16_t m_size = 0;
    };

    /// Rebuilds the table from the points in list order; sizes of -1 are left out,
    /// others narrowed to 16 bits.
    void Build(std::span<const TScalePoint> points);
    /// The size in percent at point.y; 100 without entries.
    float GetScale(const wxPoint& point) const;
    /// The entries sorted by y.
    const std::vector<TEntry>& GetEntries() const { return m_entries; }

  private:
    std::vector<TEntry> m_entries;
};

/// (b - a) * t + a in floats; inline, as particle updates call it per particle and curve.
inline float Lerp(float t, float a, float b)
{
    return (b - a) * t + a;
}
