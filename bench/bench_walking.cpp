// Walking benchmarks: the way-point path request against Dijkstra's algorithm
// over the same graph, the nearest walkable point and the two point-in-polygon
// rules against a plain even-odd test, each pair measured in the same run. The
// growth of the exhaustive depth-first way-point search is reported as notes.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "baselib/random.h"
#include "qjcommon/geometry.h"
#include "qjplayer/runtime/waySystem.h"
#include "support/benchtable.h"
#include "support/waysearchreference.h"

namespace
{

using namespace qjbench;

// ---------------------------------------------------------------------------
// Way-point graphs

constexpr int kQueries = 16;
// Calls after which one exhaustive search stops, so that a run stays bounded.
constexpr long kExhaustiveCap = 2000000;

// Start and goal as indices into TGraph::m_points, which also serve as way-point handles.
struct TQuery {
    int m_iFrom = 0;
    int m_iTo = 0;
};

/// Way points at random in a 1600 x 900 scene, each linked both ways with its 3 or 4
/// nearest neighbours, and 16 start/goal pairs that are connected.
struct TGraph {
    // Added to m_data in this order, so one index means the same point here, in m_data and in
    // m_legs.
    std::vector<wxPoint> m_points;
    TWaySystemData m_data;
    // For each point, its linked neighbours paired with the leg length, worked out beforehand so
    // that Dijkstra's loop doesn't compute square roots.
    std::vector<std::vector<std::pair<int, long long>>> m_legs; // for the baseline
    // Runs parallel to m_waySystems: query q must be asked of way system q, whose border surrounds
    // that query's start.
    std::vector<TQuery> m_queries;
    /// One way system per query: a small border box keeps the start seeing only its own point.
    std::vector<std::unique_ptr<TWaySystem>> m_waySystems;
};

// The distance is cut to a whole number: an offset of (30, 40) gives 50, one of (10, 10) gives 14.
// Working in double keeps the squares from overflowing an int.
long long LegLength(const wxPoint& a, const wxPoint& b)
{
    const double dx = double(a.x) - b.x;
    const double dy = double(a.y) - b.y;
    return static_cast<long long>(std::sqrt(dx * dx + dy * dy));
}

// Builds the graph for a point count on first use and returns the cached one after that. The
// callers fetch it before their timed loops, so building it isn't measured. The count must be at
// least 5, as a point may be linked with its four nearest neighbours.
const TGraph& Graph(int count)
{
    static std::map<int, std::unique_ptr<TGraph>> s_graphs;
    std::unique_ptr<TGraph>& graph = s_graphs[count];
    if (graph)
        return *graph;
    graph = std::make_unique<TGraph>();
    // The seed depends only on the count, so a given size starts from the same random sequence.
    // Adding, removing or reordering GameRand calls below changes the graph and its queries.
    GameSrand(static_cast<unsigned>(count));
    std::vector<wxPoint>& points = graph->m_points;
    while (static_cast<int>(points.size()) < count) {
        const wxPoint p(GameRand() % 1600, GameRand() % 900);
        bool spaced = true;
        // A candidate is kept only if |dx| + |dy| to each earlier point exceeds 20; (110, 110) is
        // refused beside (100, 100), where the sum is exactly 20. The loop ends only if the scene
        // has room for count such points, so much larger counts need a look at this spacing.
        for (const wxPoint& q : points)
            spaced = spaced && std::abs(p.x - q.x) + std::abs(p.y - q.y) > 20;
        if (spaced)
            points.push_back(p);
    }
    for (const wxPoint& p : points)
        graph->m_data.AddPoint(p);
    // Looks in one direction only, from a to b, which is why both directions are checked before
    // linking below.
    auto linked = [&](int a, int b) {
        const auto& relations = graph->m_data.m_points[a].m_relations;
        return std::find(relations.begin(), relations.end(), b) != relations.end();
    };
    for (int i = 0; i < count; ++i) {
        std::vector<int> order(count);
        for (int j = 0; j < count; ++j)
            order[j] = j;
        // After sorting, order[0] is the point itself at distance 0, because the spacing keeps
        // every other point at least 14 away. The linking loop therefore starts at 1.
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return LegLength(points[i], points[a]) < LegLength(points[i], points[b]);
        });
        const int neighbours = 3 + GameRand() % 2;
        for (int k = 1; k <= neighbours; ++k) {
            // The checks prevent duplicate links when the neighbour has already chosen this point.
            // A point can end up with more than four links, since others may pick it as well.
            if (!linked(i, order[k]))
                graph->m_data.Link(i, order[k], false);
            if (!linked(order[k], i))
                graph->m_data.Link(order[k], i, false);
        }
    }
    // Done after all linking, so the baseline searches exactly the links that the way system has.
    graph->m_legs.resize(count);
    for (int i = 0; i < count; ++i)
        for (TWayPointHandle j : graph->m_data.m_points[i].m_relations)
            graph->m_legs[i].push_back({j, LegLength(points[i], points[j])});

    // Draws pairs until 16 are usable. The connection can be asked only of a finished way system,
    // so each try builds one, and an unsuitable pair discards it.
    while (static_cast<int>(graph->m_queries.size()) < kQueries) {
        const TQuery query{GameRand() % count, GameRand() % count};
        // A fresh copy for every try, because Triangulate takes the data over and each query needs
        // a border of its own.
        auto data = std::make_unique<TWaySystemData>(graph->m_data);
        const wxPoint& from = points[query.m_iFrom];
        // A square reaching 3 pixels to each side of the start point. Any other way point is more
        // than 20 away in |dx| + |dy|, while a corner of the square is only 6 away, so no second
        // point can lie inside.
        data->m_border = {{from.x - 3, from.y - 3},
                          {from.x + 3, from.y - 3},
                          {from.x + 3, from.y + 3},
                          {from.x - 3, from.y + 3}};
        auto waySystem = std::make_unique<TWaySystem>();
        waySystem->Triangulate(std::move(data));
        if (query.m_iFrom == query.m_iTo || !waySystem->IsConnected(query.m_iFrom, query.m_iTo))
            continue;
        graph->m_queries.push_back(query);
        graph->m_waySystems.push_back(std::move(waySystem));
    }
    return *graph;
}

wxPoint StartOf(const TGraph& graph, const TQuery& query)
{
    // One pixel to the right of the way point: still within the 3-pixel border, but not on the
    // point itself.
    return {graph.m_points[query.m_iFrom].x + 1, graph.m_points[query.m_iFrom].y};
}

void RequestPaths(benchmark::State& state, int count)
{
    const TGraph& graph = Graph(count);
    size_t q = 0;
    long steps = 0;
    for (auto _ : state) {
        const TQuery& query = graph.m_queries[q];
        // The graph is const, but constness doesn't pass through unique_ptr, so the way system can
        // be changed. RequestPath needs that, as the route and visit count are read from the same
        // object afterwards.
        TWaySystem& waySystem = *graph.m_waySystems[q];
        // Every stored pair passed IsConnected when the graph was built, so a refusal here is
        // reported as an error instead of being timed.
        if (!waySystem.RequestPath(query.m_iTo, StartOf(graph, query), {-1, -1})) {
            state.SkipWithError("no route");
            break;
        }
        steps += waySystem.GetLastSearchVisits();
        benchmark::DoNotOptimize(waySystem.GetRoute().data());
        // Goes round the 16 queries, as DijkstraPaths does, so both sides work through the same
        // mix of short and long routes.
        q = (q + 1) % graph.m_queries.size();
    }
    // kAvgIterations divides the sum by the iteration count, so the column shows the mean visits
    // per request.
    state.counters["steps"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}

void DijkstraPaths(benchmark::State& state, int count)
{
    const TGraph& graph = Graph(count);
    size_t q = 0;
    std::vector<long long> distance;
    std::vector<int> previous;
    std::vector<wxPoint> route;
    for (auto _ : state) {
        const TQuery& query = graph.m_queries[q];
        // In distance, -1 means "not settled yet"; in previous, it means "no predecessor". Neither
        // clashes with a real value, as lengths and indices are never negative.
        distance.assign(count, -1);
        previous.assign(count, -1);
        using TQueued = std::pair<long long, int>;
        // std::greater turns the queue into a min-heap on the distance; equal distances come out
        // by lower point index.
        std::priority_queue<TQueued, std::vector<TQueued>, std::greater<>> queue;
        std::vector<long long> tentative(count, -1);
        tentative[query.m_iFrom] = 0;
        queue.push({0, query.m_iFrom});
        while (!queue.empty()) {
            const auto [d, at] = queue.top();
            queue.pop();
            // Points are queued again when a shorter way turns up, and the old entry stays in the
            // queue. If a point was queued at 50 and then at 40, the 40 settles it and the 50 is
            // skipped here.
            if (distance[at] != -1)
                continue;
            distance[at] = d;
            // Leg lengths aren't negative, so the first time the goal leaves the queue its
            // distance is final and the rest of the graph can be ignored.
            if (at == query.m_iTo)
                break;
            for (const auto& [next, length] : graph.m_legs[at]) {
                // Only unsettled points are updated, and only by a strictly shorter way. Among
                // equal ways, the first one found keeps its predecessor.
                if (distance[next] == -1 && (tentative[next] == -1 || d + length < tentative[next])) {
                    tentative[next] = d + length;
                    previous[next] = at;
                    queue.push({d + length, next});
                }
            }
        }
        route.clear();
        // Follows the predecessors from goal to start, then reverses the list. The walk ends at
        // the start because that point is settled first and so never gets a predecessor.
        for (int at = query.m_iTo; at != -1; at = previous[at])
            route.push_back(graph.m_points[at]);
        std::reverse(route.begin(), route.end());
        benchmark::DoNotOptimize(route.data());
        q = (q + 1) % graph.m_queries.size();
    }
}

/// Notes on how the exhaustive search grows: its calls and time per query, capped, beside
/// the same queries through the runtime's search (which must give the same routes).
void NoteExhaustiveGrowth(int count, long visitCap)
{
    const TGraph& graph = Graph(count);
    long long visits = 0;
    long worst = 0;
    int capped = 0;
    int different = 0;
    double seconds = 0.0;
    for (size_t q = 0; q < graph.m_queries.size(); ++q) {
        const TQuery& query = graph.m_queries[q];
        TReferenceWaySearch search(graph.m_data, query.m_iTo, visitCap);
        // Only the exhaustive search is timed; setting it up and the runtime's own request stay
        // outside the measured span.
        const auto begin = std::chrono::steady_clock::now();
        search.Run(query.m_iFrom);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        visits += search.GetVisits();
        worst = std::max(worst, search.GetVisits());
        capped += search.WasCapped() ? 1 : 0;
        TWaySystem& waySystem = *graph.m_waySystems[q];
        // A capped search didn't finish, so its route proves nothing and isn't compared. Otherwise
        // RequestPath must run before GetRoute, which the order of the || ensures; a refused
        // request also counts as different.
        if (!search.WasCapped() && (!waySystem.RequestPath(query.m_iTo, StartOf(graph, query), {-1, -1}) ||
                                    waySystem.GetRoute() != search.GetRoute()))
            ++different;
    }
    char line[256];
    // The averages divide by all queries, including capped ones. When any were stopped at the cap,
    // the true cost of the full search is higher than the figures shown.
    std::snprintf(line, sizeof line,
                  "exhaustive way-point search, %d points: %.0f calls per query on average, worst %ld, "
                  "%d of %d queries stopped at the cap of %ld calls, %.3f ms per query; "
                  "%d routes differ from the runtime's",
                  count, double(visits) / graph.m_queries.size(), worst, capped,
                  static_cast<int>(graph.m_queries.size()), visitCap,
                  seconds * 1000.0 / graph.m_queries.size(), different);
    AddNote(line);
}

// ---------------------------------------------------------------------------
// Walkable ground

/// A wavy outline of about corners - 16 points around (800, 450) with four square holes.
struct TGround {
    // The outline first, then the holes, kept as separate polygons for the point-in-polygon tests.
    // The way system gets the same ground as one joined list.
    TPolygonList m_borders;
    TWaySystem m_waySystem;
    std::vector<wxPoint> m_queries;
};

// Builds the ground once for each corner count and caches it. The count includes the 16 corners of
// the four holes, so 100 leaves 84 for the outline; it must be well above 16 for an outline to
// remain.
const TGround& Ground(int corners)
{
    static std::map<int, std::unique_ptr<TGround>> s_grounds;
    std::unique_ptr<TGround>& ground = s_grounds[corners];
    if (ground)
        return *ground;
    ground = std::make_unique<TGround>();
    GameSrand(static_cast<unsigned>(1000 + corners));
    TPolygon outline;
    const int outer = corners - 16;
    for (int i = 0; i < outer; ++i) {
        const double angle = 2.0 * M_PI * i / outer;
        // The radius lies between 380 and 439, and x is stretched by 1.8. Points stay within about
        // 790 of x = 800 and 439 of y = 450, so the outline fits the 1600 x 900 scene.
        const double radius = 380.0 + (GameRand() % 60);
        outline.emplace_back(static_cast<int>(800 + 1.8 * radius * std::cos(angle)),
                             static_cast<int>(450 + radius * std::sin(angle)));
    }
    ground->m_borders.push_back(outline);
    for (int h = 0; h < 4; ++h) {
        // The holes start at x = 560, 680, 800 and 920 and are 60 wide, which leaves gaps of 60
        // between them. They must stay apart and within the outline for the ground to keep its
        // shape.
        const int left = 560 + h * 120;
        ground->m_borders.push_back({{left, 400}, {left + 60, 400}, {left + 60, 460}, {left, 460}});
    }
    std::vector<wxPoint> flat;
    // TWaySystemData has a single border list, so the outline and holes are joined into one
    // sequence of points first.
    JoinPolygons(ground->m_borders, flat);
    auto data = std::make_unique<TWaySystemData>();
    data->m_border = flat;
    ground->m_waySystem.Triangulate(std::move(data));
    for (int i = 0; i < 1024; ++i)
        ground->m_queries.emplace_back(GameRand() % 1600, GameRand() % 900);
    return *ground;
}

/// The classic even-odd crossing test over every edge of every polygon.
bool EvenOdd(const wxPoint& p, const TPolygonList& polygons)
{
    // Starts outside and flips at each edge crossed to the right of the point. A point in a hole
    // crosses the outline an odd number of times and the hole once, so it ends up outside again.
    bool inside = false;
    for (const TPolygon& polygon : polygons) {
        const size_t n = polygon.size();
        // j trails i by one and starts at the last corner, so the closing edge is included. For an
        // empty polygon n - 1 wraps round, but the loop body never runs.
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const wxPoint& a = polygon[i];
            const wxPoint& b = polygon[j];
            // An edge counts only if its ends lie on different sides of the point's height, with
            // an equal height counted as not above. Horizontal edges therefore drop out before the
            // division, and a corner at that height isn't counted twice. For (590, 430) and the
            // hole from x = 560 to 620, the left edge fails 590 < 560 and the right one passes 590
            // < 620: one flip.
            if ((a.y > p.y) != (b.y > p.y) &&
                p.x < (double(b.x) - a.x) * (double(p.y) - a.y) / (double(b.y) - a.y) + a.x)
                inside = !inside;
        }
    }
    return inside;
}

// Runs one test per iteration, going round the 1024 points of the ground. The test is a template
// parameter, so the compiler can inline it and no indirect call adds to the short times measured.
template <class TTest> void HitTests(benchmark::State& state, int corners, TTest test)
{
    const TGround& ground = Ground(corners);
    size_t q = 0;
    int inside = 0;
    for (auto _ : state) {
        inside += test(ground, ground.m_queries[q]) ? 1 : 0;
        q = (q + 1) % ground.m_queries.size();
    }
    benchmark::DoNotOptimize(inside);
    // Set for the even-odd baseline too, although only the nearest-point test works with the
    // triangles.
    state.counters["triangles"] = static_cast<double>(ground.m_waySystem.GetTriangles().size());
}

void RegisterAll()
{
    // The lambdas below capture the count by value, so each keeps its own size after the loop has
    // moved on.
    for (int count : {25, 50, 100, 200}) {
        const std::string points = std::to_string(count);
        Compare(
            "path_" + points, "way-point path request (`TWaySystem::RequestPath`)",
            points + " random points, 3-4 links each, 16 queries", "Dijkstra, std::priority_queue",
            TimeAtMost(20.0), [count](benchmark::State& state) { RequestPaths(state, count); },
            [count](benchmark::State& state) { DijkstraPaths(state, count); });
    }
    for (int corners : {100, 200, 400}) {
        const std::string size = std::to_string(corners);
        const std::string workload = size + "-point border with 4 holes, 1024 points";
        Compare(
            "nearest_" + size, "nearest walkable point (`TWaySystem::GetNearestWalkablePoint`)", workload,
            "even-odd test", TimeAtMost(4.0),
            [corners](benchmark::State& state) {
                // A point is walkable exactly when the nearest walkable point is the point itself.
                // This turns the query into a yes or no like the baseline's, while points off the
                // ground still pay for the full search.
                HitTests(state, corners, [](const TGround& g, const wxPoint& p) {
                    return g.m_waySystem.GetNearestWalkablePoint(p) == p;
                });
            },
            [corners](benchmark::State& state) {
                HitTests(state, corners,
                         [](const TGround& g, const wxPoint& p) { return EvenOdd(p, g.m_borders); });
            });
        Compare(
            "crossing_" + size, "point in polygons, crossing list (`IsPointInPolygons`)", workload,
            "even-odd test", TimeAtMost(4.0),
            [corners](benchmark::State& state) {
                // Works on the separate polygons, as EvenOdd does, not on the joined border that
                // the way system received.
                HitTests(state, corners, [](const TGround& g, const wxPoint& p) {
                    return IsPointInPolygons(p, g.m_borders);
                });
            },
            [corners](benchmark::State& state) {
                HitTests(state, corners,
                         [](const TGround& g, const wxPoint& p) { return EvenOdd(p, g.m_borders); });
            });
        Compare(
            "ray_" + size, "point in polygons, ray rule (`IsPointInPolygonsByRay`)", workload,
            "even-odd test", TimeAtMost(3.0),
            [corners](benchmark::State& state) {
                HitTests(state, corners, [](const TGround& g, const wxPoint& p) {
                    return IsPointInPolygonsByRay(p.x, p.y, g.m_borders);
                });
            },
            [corners](benchmark::State& state) {
                HitTests(state, corners,
                         [](const TGround& g, const wxPoint& p) { return EvenOdd(p, g.m_borders); });
            });
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A few seconds of exhaustive searches; QJ_BENCH_NO_NOTES skips them (for profiling).
    if (!std::getenv("QJ_BENCH_NO_NOTES"))
        for (int count : {25, 50, 100, 200})
            NoteExhaustiveGrowth(count, kExhaustiveCap);
    // Graphs built for the notes stay cached, so the path benchmarks use the same graphs and way
    // systems. With the notes skipped, each one is built when a benchmark first asks for it, ahead
    // of its timed loop.
    RegisterAll();
    return RunComparisons(argc, argv);
}
