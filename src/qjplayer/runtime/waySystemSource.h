#pragma once
// Where a way system's data comes from: its border point list, its way points
// with position, size and relations, and the names for log lines. The runtime
// reads through this interface so that it works on project rows and on plain
// data alike; way points are small handles that stay valid while the source lives.

#include <string>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/wxstring.h"

/// A way point of one source: the same row always has the same handle. Handles are small
/// numbers given out from 0 upward (searches index tables by them).
using TWayPointHandle = int;
/// No way point (the empty reference).
constexpr TWayPointHandle kNoWayPoint = -1;

class TWaySystemSource
{
  public:
    virtual ~TWaySystemSource() = default;

    /// The way system's object number within its table, for log lines.
    virtual int GetObjectNumber() const = 0;
    /// The way system's name, for log lines.
    virtual wxString GetName() const = 0;
    /// The name of the scene the way system belongs to, for log lines.
    virtual wxString GetSceneName() const = 0;

    /// The border polygons in flat form, separators included.
    virtual std::vector<wxPoint> GetBorder() const = 0;
    /// The way system's own way points in link order.
    virtual std::vector<TWayPointHandle> GetWayPoints() const = 0;
    /// The point's position; (0, 0) for an unknown handle.
    virtual wxPoint GetPosition(TWayPointHandle point) const = 0;
    /// The point's size in percent, -1 for none or an unknown handle.
    virtual int GetSize(TWayPointHandle point) const = 0;
    /// Replaces out by the points the relations of point lead to, in link order;
    /// empty or deleted rows are left out.
    virtual void GetRelations(TWayPointHandle point, std::vector<TWayPointHandle>& out) const = 0;
};

/// A way system held as plain data: for tools, tests and benchmarks.
class TWaySystemData : public TWaySystemSource
{
  public:
    struct TPoint {
        wxPoint m_position;
        int m_iSize = -1;
        std::vector<TWayPointHandle> m_relations; ///< indices into m_points
    };

    int m_iObjectNumber = 0;
    wxString m_name;
    wxString m_sceneName;
    std::vector<wxPoint> m_border;
    /// Handles are indices into this list; every point belongs to the way system.
    std::vector<TPoint> m_points;

    /// Appends a point and returns its handle.
    TWayPointHandle AddPoint(const wxPoint& position, int size = -1);
    /// Adds a relation from a to b (and from b to a when both is set).
    void Link(TWayPointHandle a, TWayPointHandle b, bool both = true);

    int GetObjectNumber() const override { return m_iObjectNumber; }
    wxString GetName() const override { return m_name; }
    wxString GetSceneName() const override { return m_sceneName; }
    std::vector<wxPoint> GetBorder() const override { return m_border; }
    std::vector<TWayPointHandle> GetWayPoints() const override;
    wxPoint GetPosition(TWayPointHandle point) const override;
    int GetSize(TWayPointHandle point) const override;
    void GetRelations(TWayPointHandle point, std::vector<TWayPointHandle>& out) const override;

  private:
    bool IsValid(TWayPointHandle point) const
    {
        return point >= 0 && static_cast<size_t>(point) < m_points.size();
    }
};
