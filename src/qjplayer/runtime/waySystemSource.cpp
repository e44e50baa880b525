/*
 * Keeps a way system in plain vectors, with a point's index in m_points as its handle.
 */
#include "qjplayer/runtime/waySystemSource.h"

TWayPointHandle TWaySystemData::AddPoint(const wxPoint& position, int size)
{
    m_points.push_back({position, size, {}});
    return static_cast<TWayPointHandle>(m_points.size() - 1);
}

// Only the point that receives an entry is checked, so a relation may name a handle that has no
// point yet; GetRelations leaves it out until AddPoint reaches that index. Repeated calls store
// duplicates, and linking a point to itself with both set stores it twice.
void TWaySystemData::Link(TWayPointHandle a, TWayPointHandle b, bool both)
{
    if (IsValid(a))
        m_points[a].m_relations.push_back(b);
    if (both && IsValid(b))
        m_points[b].m_relations.push_back(a);
}

std::vector<TWayPointHandle> TWaySystemData::GetWayPoints() const
{
    std::vector<TWayPointHandle> handles(m_points.size());
    for (size_t i = 0; i < handles.size(); ++i)
        handles[i] = static_cast<TWayPointHandle>(i);
    return handles;
}

wxPoint TWaySystemData::GetPosition(TWayPointHandle point) const
{
    return IsValid(point) ? m_points[point].m_position : wxPoint();
}

int TWaySystemData::GetSize(TWayPointHandle point) const
{
    return IsValid(point) ? m_points[point].m_iSize : -1;
}

void TWaySystemData::GetRelations(TWayPointHandle point, std::vector<TWayPointHandle>& out) const
{
    out.clear();
    if (!IsValid(point))
        return;
    for (TWayPointHandle related : m_points[point].m_relations)
        if (IsValid(related)) // a relation to a point that is gone counts as none
            out.push_back(related);
}
