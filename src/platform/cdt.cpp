/*
 * Turns an outline with holes into triangles through the GEOS C library. The input passes plain
 * point checks, then each ring is tested as a polygon of its own, then nested holes are dropped
 * and the remaining rings are tested together. Only that last polygon is triangulated, and the
 * result is kept once its total area matches. Every refusal leaves as a TCdtError, and smart
 * pointers release the GEOS objects on the way out.
 */
#include "platform/cdt.h"

#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{

// One GEOS context per triangulation: nothing is shared between threads and
// the library's error text is captured for the exception.
class TGeosContext
{
  public:
    TGeosContext() : m_handle(GEOS_init_r())
    {
        // The library keeps this pointer for its callback, so the object must stay at its address;
        // that and the single release of the handle are why copying is deleted.
        if (m_handle)
            GEOSContext_setErrorMessageHandler_r(m_handle, &TGeosContext::OnError, this);
    }
    ~TGeosContext()
    {
        if (m_handle)
            GEOS_finish_r(m_handle);
    }
    TGeosContext(const TGeosContext&) = delete;
    TGeosContext& operator=(const TGeosContext&) = delete;

    GEOSContextHandle_t Get() const { return m_handle; }
    const std::string& GetLastError() const { return m_lastError; }

  private:
    static void OnError(const char* message, void* userdata)
    {
        // Only the newest message is kept, and a later success does not clear it, so it is
        // meaningful only right after a failed call.
        static_cast<TGeosContext*>(userdata)->m_lastError = message ? message : "";
    }

    GEOSContextHandle_t m_handle;
    std::string m_lastError;
};

// GEOS frees a geometry through a context handle, so each pointer carries one. The context must
// outlive every such pointer; Triangulate declares it before them, so it is destroyed after them.
struct TGeometryDeleter {
    GEOSContextHandle_t m_context = nullptr;
    void operator()(GEOSGeometry* geometry) const
    {
        if (geometry)
            GEOSGeom_destroy_r(m_context, geometry);
    }
};
using TGeometryPtr = std::unique_ptr<GEOSGeometry, TGeometryDeleter>;

std::string PointText(const TCdtPoint& p)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "(%g, %g)", p.x, p.y);
    return buffer;
}

std::string RingName(size_t ring)
{
    // Ring 0 is the outline, so holes count from 1 in messages.
    return ring == 0 ? std::string("the outline") : "hole " + std::to_string(ring);
}

// Takes a copy because sorting would destroy the ring's point order. Sorting by x, then y puts
// equal points side by side, which std::unique needs: (0,0), (1,0), (0,0) counts as 2.
size_t CountDistinct(std::vector<TCdtPoint> points)
{
    auto less = [](const TCdtPoint& a, const TCdtPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
    std::sort(points.begin(), points.end(), less);
    return static_cast<size_t>(std::unique(points.begin(), points.end()) - points.begin());
}

// The first point that occurs twice, in sorted order; false when all differ.
bool FindRepeatedPoint(std::vector<TCdtPoint> points, TCdtPoint& repeated)
{
    auto less = [](const TCdtPoint& a, const TCdtPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
    std::sort(points.begin(), points.end(), less);
    const auto found = std::adjacent_find(points.begin(), points.end());
    if (found == points.end())
        return false;
    repeated = *found;
    return true;
}

// Builds a closed ring from open points by repeating the first at the end, so a triangle becomes 4
// coordinates. points must not be empty. Returns null on failure; otherwise the caller owns the
// ring.
GEOSGeometry* MakeRing(const TGeosContext& context, const std::vector<TCdtPoint>& points)
{
    std::vector<double> buffer;
    buffer.reserve((points.size() + 1) * 2);
    for (const TCdtPoint& p : points) {
        buffer.push_back(p.x);
        buffer.push_back(p.y);
    }
    buffer.push_back(points.front().x);
    buffer.push_back(points.front().y);
    GEOSCoordSequence* sequence = GEOSCoordSeq_copyFromBuffer_r(
        context.Get(), buffer.data(), static_cast<unsigned>(points.size() + 1), 0, 0);
    if (!sequence)
        return nullptr;
    return GEOSGeom_createLinearRing_r(context.Get(), sequence); // takes the sequence
}

TGeometryPtr MakePolygon(const TGeosContext& context, const std::vector<TCdtPoint>& outline,
                         const std::vector<const std::vector<TCdtPoint>*>& holes)
{
    TGeometryPtr none(nullptr, TGeometryDeleter{context.Get()});
    GEOSGeometry* shell = MakeRing(context, outline);
    if (!shell)
        return none;
    // Raw pointers, because the polygon takes ownership of them; until then each early return has
    // to destroy them by hand.
    std::vector<GEOSGeometry*> rings;
    for (const std::vector<TCdtPoint>* hole : holes) {
        GEOSGeometry* ring = MakeRing(context, *hole);
        if (!ring) {
            for (GEOSGeometry* made : rings)
                GEOSGeom_destroy_r(context.Get(), made);
            GEOSGeom_destroy_r(context.Get(), shell);
            return none;
        }
        rings.push_back(ring);
    }
    // The polygon takes the rings; the array stays ours.
    return TGeometryPtr(
        GEOSGeom_createPolygon_r(context.Get(), shell, rings.data(), static_cast<unsigned>(rings.size())),
        TGeometryDeleter{context.Get()});
}

// Empty when the geometry is valid, else the library's reason.
std::string InvalidReason(const TGeosContext& context, const GEOSGeometry* geometry)
{
    const char valid = GEOSisValid_r(context.Get(), geometry);
    // Anything but 1 counts as invalid, including the 2 GEOS returns when the test itself fails.
    if (valid == 1)
        return {};
    char* reason = GEOSisValidReason_r(context.Get(), geometry);
    std::string text = reason ? reason : context.GetLastError();
    if (reason)
        GEOSFree_r(context.Get(), reason);
    // Callers read an empty string as valid, so a failure without any text still needs some words.
    return text.empty() ? std::string("invalid geometry") : text;
}

double TriangleArea(const TCdtTriangle& t)
{
    const TCdtPoint& a = t.m_corners[0];
    const TCdtPoint& b = t.m_corners[1];
    const TCdtPoint& c = t.m_corners[2];
    // Half the cross product of two edges; fabs makes the corner order irrelevant. Corners (0,0),
    // (4,0), (0,3) give |4*3 - 0*0| / 2 = 6.
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5;
}

bool ReadTriangle(const TGeosContext& context, const GEOSGeometry* part, TCdtTriangle& triangle)
{
    if (GEOSGeomTypeId_r(context.Get(), part) != GEOS_POLYGON)
        return false;
    const GEOSGeometry* ring = GEOSGetExteriorRing_r(context.Get(), part);
    const GEOSCoordSequence* sequence = ring ? GEOSGeom_getCoordSeq_r(context.Get(), ring) : nullptr;
    unsigned size = 0;
    // A closed triangle has 4 coordinates, the last repeating the first, so only the first 3 are
    // read below. The ring and sequence belong to part and are not freed here.
    if (!sequence || !GEOSCoordSeq_getSize_r(context.Get(), sequence, &size) || size != 4)
        return false;
    for (unsigned i = 0; i < 3; ++i) {
        TCdtPoint& corner = triangle.m_corners[i];
        if (!GEOSCoordSeq_getXY_r(context.Get(), sequence, i, &corner.x, &corner.y))
            return false;
    }
    return true;
}

} // namespace

CDT::CDT(std::vector<TCdtPoint> outline) : m_outline(std::move(outline)) {}

void CDT::AddHole(std::vector<TCdtPoint> hole)
{
    // Nothing is checked until Triangulate, and triangles already computed stay as they were until
    // then.
    m_holes.push_back(std::move(hole));
}

void CDT::Triangulate()
{
    // Cleared before anything can throw, and filled only by the last statement, so a failure
    // leaves the list empty.
    m_triangles.clear();

    // Plain checks first, with reasons that name the point.
    if (CountDistinct(m_outline) < 3)
        throw TCdtError("the outline has fewer than 3 different points");
    std::vector<const std::vector<TCdtPoint>*> rings{&m_outline};
    // Keeps each ring's original number, since skipped holes shift the indices: if hole 1 has two
    // points, hole 2 sits at index 1 but is still reported as hole 2.
    std::vector<size_t> ringNumbers{0};
    for (size_t h = 0; h < m_holes.size(); ++h) {
        if (CountDistinct(m_holes[h]) >= 3) {
            rings.push_back(&m_holes[h]);
            ringNumbers.push_back(h + 1);
        }
    }
    for (size_t r = 0; r < rings.size(); ++r) {
        for (const TCdtPoint& p : *rings[r])
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                throw TCdtError(RingName(ringNumbers[r]) + " has a coordinate that is not a finite number");
        TCdtPoint repeated;
        if (FindRepeatedPoint(*rings[r], repeated))
            throw TCdtError(RingName(ringNumbers[r]) + " repeats the point " + PointText(repeated));
    }

    TGeosContext context;
    if (!context.Get())
        throw TCdtError("the geometry library could not be started");

    // Each outline alone must be simple.
    std::vector<TGeometryPtr> single;
    for (size_t r = 0; r < rings.size(); ++r) {
        TGeometryPtr polygon = MakePolygon(context, *rings[r], {});
        if (!polygon)
            throw TCdtError(RingName(ringNumbers[r]) + " cannot be built: " + context.GetLastError());
        const std::string reason = InvalidReason(context, polygon.get());
        if (!reason.empty())
            throw TCdtError(RingName(ringNumbers[r]) + " crosses itself: " + reason);
        single.push_back(std::move(polygon));
    }

    // A hole inside another hole cuts out nothing more: its inside stays outside the ground.
    std::vector<bool> dropped(rings.size(), false);
    for (size_t k = 1; k < rings.size(); ++k) {
        for (size_t j = 1; j < rings.size(); ++j) {
            // Skipping dropped holes keeps one of two identical ones: each contains the other, so
            // the first is dropped and the second then finds no container left. Deeper nesting
            // still works, because the outermost hole contains all the inner ones.
            if (j == k || dropped[j])
                continue;
            if (GEOSContains_r(context.Get(), single[j].get(), single[k].get()) == 1) {
                dropped[k] = true;
                break;
            }
        }
    }
    std::vector<const std::vector<TCdtPoint>*> holes;
    for (size_t r = 1; r < rings.size(); ++r)
        if (!dropped[r])
            holes.push_back(rings[r]);

    TGeometryPtr polygon = MakePolygon(context, m_outline, holes);
    if (!polygon)
        throw TCdtError("the outline with its holes cannot be built: " + context.GetLastError());
    // Rings that are valid alone can still conflict; this catches holes that overlap each other or
    // reach outside the outline.
    const std::string reason = InvalidReason(context, polygon.get());
    if (!reason.empty())
        throw TCdtError("the outline and its holes cross: " + reason);

    TGeometryPtr triangles(GEOSConstrainedDelaunayTriangulation_r(context.Get(), polygon.get()),
                           TGeometryDeleter{context.Get()});
    if (!triangles)
        throw TCdtError("the triangulation failed: " + context.GetLastError());

    std::vector<TCdtTriangle> result;
    double covered = 0.0;
    const int count = GEOSGetNumGeometries_r(context.Get(), triangles.get());
    for (int i = 0; i < count; ++i) {
        TCdtTriangle triangle;
        // The part belongs to the collection, so it is not wrapped in an owning pointer.
        const GEOSGeometry* part = GEOSGetGeometryN_r(context.Get(), triangles.get(), i);
        if (!part || !ReadTriangle(context, part, triangle))
            throw TCdtError("the triangulation gave a part that is not a triangle");
        covered += TriangleArea(triangle);
        result.push_back(triangle);
    }

    // The library's result is checked, not trusted: the triangles must cover the area exactly.
    double area = 0.0;
    if (!GEOSArea_r(context.Get(), polygon.get(), &area))
        throw TCdtError("the area of the outline cannot be measured: " + context.GetLastError());
    // The tolerance is relative for areas above 1 and absolute below: an area of 5000 allows a
    // difference of 0.005, an area of 0.1 allows 0.000001.
    if (std::fabs(covered - area) > 1e-6 * std::max(1.0, area))
        throw TCdtError("the triangles do not cover the outline");
    m_triangles = std::move(result);
}
