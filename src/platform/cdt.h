#pragma once
// Constrained Delaunay triangulation of one outline with holes: the triangulator
// of the walkable ground, built on the GEOS C library. Outlines are checked
// before they are triangulated; one that cannot be triangulated raises a
// standard exception whose text gives the reason, and the caller catches it.

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

struct TCdtPoint {
    double x = 0.0;
    double y = 0.0;

    bool operator==(const TCdtPoint& other) const = default;
};

/// Three corners, in the triangulator's own order.
struct TCdtTriangle {
    std::array<TCdtPoint, 3> m_corners;
};

/// What Triangulate throws: the text says why the outline was refused.
class TCdtError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

class CDT
{
  public:
    /// Takes the outer outline in polygon order (not closed; either orientation).
    explicit CDT(std::vector<TCdtPoint> outline);
    CDT(const CDT&) = delete;
    CDT& operator=(const CDT&) = delete;

    /// Adds one hole outline; a hole with fewer than 3 different points encloses nothing and is ignored.
    void AddHole(std::vector<TCdtPoint> hole);
    /// Triangulates the outline minus its holes. A hole inside another hole is dropped (its
    /// inside stays cut out). Throws TCdtError for fewer than 3 points, repeated points in one
    /// outline, non-finite coordinates, crossing or overlapping outlines, a hole outside the
    /// outline, or a result that does not cover the area; the triangles are then empty.
    void Triangulate();
    /// The triangles of the last successful Triangulate; empty before and after a failure.
    const std::vector<TCdtTriangle>& GetTriangles() const { return m_triangles; }

  private:
    std::vector<TCdtPoint> m_outline;
    std::vector<std::vector<TCdtPoint>> m_holes;
    std::vector<TCdtTriangle> m_triangles;
};
