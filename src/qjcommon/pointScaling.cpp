/*
 * Turns sized points into a table sorted by height, then reads a size off the straight line
 * through two neighbouring entries. The table holds copies, so changed points need another Build.
 */
#include "qjcommon/pointScaling.h"

#include <algorithm>

void TPointScaling::Build(std::span<const TScalePoint> points)
{
    m_entries.clear();
    for (const TScalePoint& point : points) {
        if (point.m_iSize == -1)
            continue;
        m_entries.push_back({point.m_position.y, static_cast<int16_t>(point.m_iSize)});
    }
    // Equal heights keep their list order so that answers are reproducible.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.m_iY < b.m_iY; });
}

float TPointScaling::GetScale(const wxPoint& point) const
{
    if (m_entries.empty())
        return 100.0f;
    if (m_entries.size() == 1)
        return static_cast<float>(m_entries.front().m_size);

    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), point.y,
                                        [](const TEntry& e, int y) { return e.m_iY < y; });
    // Stays within 1 to size - 1, so upper - 1 is valid; heights beyond either end use the
    // outermost pair.
    size_t upper = 0;
    if (found == m_entries.begin())
        upper = 1;
    else if (found == m_entries.end())
        upper = m_entries.size() - 1;
    else
        upper = static_cast<size_t>(found - m_entries.begin());
    const TEntry& e0 = m_entries[upper - 1];
    const TEntry& e1 = m_entries[upper];

    // 64 bits keep the difference of distant heights from overflowing.
    int64_t divisor = int64_t{e1.m_iY} - e0.m_iY;
    if (divisor == 0)
        divisor = 1;
    const float s0 = static_cast<float>(e0.m_size);
    const float s1 = static_cast<float>(e1.m_size);
    // With entries 100 at 50% and 200 at 100%, y 150 gives 75 and y 220 gives 110.
    return static_cast<float>(int64_t{point.y} - e0.m_iY) / static_cast<float>(divisor) * (s1 - s0) + s0;
}
