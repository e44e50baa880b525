#pragma once
// The way-system runtime of one character: the walkable ground of the scene's
// current way system (border polygons cut into triangles), its way-point graph
// with the path request and its depth-first search, straight and direct walks,
// the scaling table, and the per-frame step along the planned route. The data
// comes from a TWaySystemSource; the character decides when to plan and walk.

#include <memory>
#include <vector>

#include "qjcommon/geometry.h"
#include "qjcommon/pointScaling.h"
#include "qjplayer/runtime/wayGeometry.h"
#include "qjplayer/runtime/waySystemSource.h"

class TZorObjRef;

/// Pixels a walk step moves when the step it was given is negative or NaN, or when a walker's
/// size or speed gives no step at all: slow enough to show that something is wrong, fast enough
/// that the walk still ends.
constexpr float kSmallestWalkStep = 1.0f;

class TWaySystem
{
  public:
    TWaySystem();
    ~TWaySystem();
    TWaySystem(TWaySystem&&) noexcept;
    TWaySystem& operator=(TWaySystem&&) noexcept;
    TWaySystem(const TWaySystem&) = delete;
    TWaySystem& operator=(const TWaySystem&) = delete;

    /// Takes the source over: reads its way points and borders, finds the holes and
    /// triangulates the walkable ground (an outline that cannot be triangulated is logged
    /// and left out); empties the route. True when the raw border list has at least 3 points.
    bool Triangulate(std::unique_ptr<TWaySystemSource> source);
    /// The same for a WaySystems row of the project (read through TWaySystemRows).
    bool Triangulate(const TZorObjRef& waySystem);
    /// The data the way system reads; null before the first Triangulate.
    const TWaySystemSource* GetSource() const { return m_pSource.get(); }
    /// Rebuilds the scaling table from the way points.
    void BuildScaling();
    /// The size in percent at point from the scaling table.
    float GetScaleAt(const wxPoint& point) const;

    /// point itself on walkable ground, else the closest point of the first triangle it is
    /// near, else point unchanged.
    wxPoint GetNearestWalkablePoint(const wxPoint& point) const;
    /// The way point nearest to point, kNoWayPoint when there is none.
    TWayPointHandle FindNearestWayPoint(const wxPoint& point) const;
    /// The position of a way point of the source; (0, 0) without one.
    wxPoint GetWayPointPosition(TWayPointHandle point) const;
    /// True when segment ab meets a border edge.
    bool CrossesBorder(const wxPoint& a, const wxPoint& b) const;
    /// True when b is reached from a over the relations (or a is b).
    bool IsConnected(TWayPointHandle a, TWayPointHandle b) const;

    /// Plans a walk from start to destination through the way points toward goal (or around
    /// the borders when start sees no way point); false leaves no usable route. A destination
    /// with a coordinate of -1 ends the walk on the goal.
    bool RequestPath(TWayPointHandle goal, const wxPoint& start, const wxPoint& destination);
    /// Prepares a straight walk to destination.
    void SetDirectRoute(const wxPoint& destination);
    /// Direct control: accepts destination on walkable ground, or slides it along the border
    /// within 80 degrees of the wanted direction; false when neither works.
    bool RequestDirectWalk(const wxPoint& start, const wxPoint& destination);

    /// Where the walk will end: the route's last point or the destination.
    wxPoint GetFinalTarget() const;
    /// Direction from point to the final target, 0 to 359 degrees.
    int GetDirectionTo(const wxPoint& point) const;
    /// One step of at most stepLength toward the current route point; never passes it. A
    /// negative or NaN stepLength moves by kSmallestWalkStep, a zero one not at all. direction is written
    /// only when a new leg begins. True once the walk has arrived; without an active route
    /// nothing moves and the result is true.
    bool Step(float& x, float& y, int& direction, float stepLength);
    /// The walk goes on along the leg it is on: the next step reports no new direction unless it
    /// reaches a route point.
    void ContinueLeg() { m_bDirectionReported = true; }
    /// True when the walk ends at the route's last point instead of the destination.
    bool RouteEndsAtLastPoint() const { return m_bRouteEndsAtLastPoint; }

    const std::vector<wxPoint>& GetRoute() const { return m_route; }
    int GetRouteIndex() const { return m_iRouteIndex; }
    wxPoint GetDestination() const { return m_destination; }
    const TPolygonList& GetBorders() const { return m_borders; }
    const std::vector<TWalkTriangle>& GetTriangles() const { return m_triangles; }
    const std::vector<TWayPointHandle>& GetWayPoints() const { return m_wayPoints; }
    /// Way points the last RequestPath's search stepped onto.
    long GetLastSearchVisits() const { return m_searchVisits; }
    /// Length of the last route through the way points (legs truncated), -1 without one.
    long long GetLastSearchLength() const { return m_bestLength; }

    /// Steps after which a search gives up (only points on top of each other can make it long).
    static constexpr long kMaxSearchSteps = 1000000;

  private:
    void ResetRequest();
    void TriangulateBorders();
    std::vector<TWayPointHandle> FindVisibleWayPoints(const wxPoint& start, TWayPointHandle& nearest) const;
    bool SearchRoute(TWayPointHandle start);
    bool AcceptDirectWalk(const wxPoint& point);

    struct TSearch;

    std::unique_ptr<TWaySystemSource> m_pSource;
    std::unique_ptr<TSearch> m_pSearch; // the search's working storage
    TPointScaling m_scaling;
    TPolygonList m_borders;
    std::vector<TWayPointHandle> m_wayPoints;
    std::vector<TWalkTriangle> m_triangles;
    TTriangleGrid m_triangleGrid; // the triangles by place, rebuilt with them

    std::vector<wxPoint> m_route;
    int m_iRouteIndex = -1;
    bool m_bDirectionReported = false;
    long long m_bestLength = -1;
    TWayPointHandle m_goal = kNoWayPoint;
    long m_searchVisits = 0;
    wxPoint m_destination;
    bool m_bFinalLeg = false;
    bool m_bRouteEndsAtLastPoint = true;
};
