/*
 * Answers way system queries from project rows and turns linked rows into integer handles.
 * GetWayPoints and GetRelations both gather their results through AppendLinks, which has Intern
 * give each linked row its handle. GetPosition, GetSize and GetRelations go the other way, from
 * handle to row through GetRow, so a handle means something only to the object that gave it out.
 */
#include "qjplayer/runtime/waySystemRows.h"

#include "qjtables/xmlNames.h"

TWaySystemRows::TWaySystemRows(const TZorObjRef& waySystem) : m_waySystem(waySystem) {}

int TWaySystemRows::GetObjectNumber() const
{
    return m_waySystem.GetId().GetNumber();
}

wxString TWaySystemRows::GetName() const
{
    return FromUTF8(m_waySystem.GetName().c_str());
}

wxString TWaySystemRows::GetSceneName() const
{
    return FromUTF8(m_waySystem.GetParent().GetName().c_str());
}

std::vector<wxPoint> TWaySystemRows::GetBorder() const
{
    std::vector<wxPoint> border;
    m_waySystem.GetPoints(XmlId::WaySystemBorder, border);
    return border;
}

std::vector<TWayPointHandle> TWaySystemRows::GetWayPoints() const
{
    std::vector<TWayPointHandle> points;
    AppendLinks(m_waySystem, XmlId::WaySystemPoints, points);
    return points;
}

wxPoint TWaySystemRows::GetPosition(TWayPointHandle point) const
{
    return GetRow(point).GetPoint(XmlId::PointPosition);
}

int TWaySystemRows::GetSize(TWayPointHandle point) const
{
    return GetRow(point).GetInt(XmlId::PointSize);
}

void TWaySystemRows::GetRelations(TWayPointHandle point, std::vector<TWayPointHandle>& out) const
{
    out.clear();
    AppendLinks(GetRow(point), XmlId::PointRelations, out);
}

TZorObjRef TWaySystemRows::GetRow(TWayPointHandle point) const
{
    if (point < 0 || static_cast<size_t>(point) >= m_rows.size())
        return TZorObjRef();
    return m_rows[static_cast<size_t>(point)];
}

// Rows with the same raw id share one handle, whichever query met them first. A new handle is the
// index its row is about to take, so the size is read before the push and m_rows must never shrink
// or be reordered.
TWayPointHandle TWaySystemRows::Intern(const TZorObjRef& row) const
{
    const uint32_t key = row.GetId().GetRaw();
    const auto found = m_handles.find(key);
    if (found != m_handles.end())
        return found->second;
    const auto handle = static_cast<TWayPointHandle>(m_rows.size());
    m_rows.push_back(row);
    m_handles.emplace(key, handle);
    return handle;
}

void TWaySystemRows::AppendLinks(const TZorObjRef& row, int field, std::vector<TWayPointHandle>& out) const
{
    TZorObjList links;
    // GetRow gives an empty row for an unknown handle, so GetRelations then ends with its cleared
    // list.
    if (row.IsEmpty() || !row.GetLinks(field, 0, links))
        return;
    for (size_t i = 0; i < links.size(); ++i) {
        const TZorObjRef linked(links[i]);
        if (!linked.IsEmpty()) // rows that are gone count as no relation
            out.push_back(Intern(linked));
    }
}
