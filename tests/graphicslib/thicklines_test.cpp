/*
 * Checks how thick lines turn into triangles, first the geometry helpers alone and then whole
 * polylines drawn through a renderer whose back end records instead of drawing. The helper tests
 * use batches without a renderer and read the vertices straight from them. The fixture opens a
 * frame, clears what that recorded, and lets each test draw and then look at the draw counts, the
 * uploaded bytes and the vertex layout. The log grows with each call, so a test that draws more
 * than once clears the counts in between or looks at the last upload alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphicslib/graphicsOGL.h"
#include "graphicslib/thickLines.h"
#include "support/recordingbackend.h"

namespace
{

// Factor on both core and fade in the expected widths for weights 0.5, 1 and 1.5; the expected
// values for weight 0 and from 2.5 up do without it.
constexpr double kWiden = 1.1660416666666666;

/// The recording back end that also keeps plain triangle draws.
class TLineBackEnd : public TRecordingBackEnd
{
  public:
    void DrawTriangles(int first, int count) override
    {
        // The count is logged in vertices, not triangles. Strips do not arrive here: they are
        // drawn with indices and show up in indexedDraws.
        calls.push_back("draw " + std::to_string(first) + " " + std::to_string(count));
        triangleDraws.push_back(count);
    }
    std::vector<int> triangleDraws;
};

struct ThickLines : ::testing::Test {
    void SetUp() override
    {
        // MakeRecordedRenderer sets backEnd as well. The fixture keeps it as a plain pointer for
        // looking into the log and does not delete it.
        renderer = MakeRecordedRenderer(backEnd, 256, 256, false);
        ASSERT_TRUE(renderer);
        renderer->BeginDraw(true, 0);
        // Beginning the frame makes calls of its own, so the log is emptied after BeginDraw;
        // otherwise they would mix with those of the lines.
        backEnd->calls.clear();
        backEnd->byteUploads.clear();
        backEnd->streams.clear();
    }
    void TearDown() override { renderer->EndDraw(); }

    /// Draws the polyline with one colour and weight at every point.
    void Polyline(std::vector<TLinePoint> points, double weight,
                  const ThickPolylineOptions* options = nullptr,
                  TLineColour colour = {0.7f, 0.7f, 0.7f, 1.0f})
    {
        // The drawing function takes one colour and one weight for each point, so both arrays must
        // be as long as the points. An empty list gives a count of 0.
        const std::vector<TLineColour> colours(points.size(), colour);
        const std::vector<double> weights(points.size(), weight);
        DrawThickPolyline(*renderer, points.data(), colours.data(), weights.data(), int(points.size()),
                          options);
    }

    /// The vertices of the last upload of 12-byte vertices.
    std::vector<TriangleBatch::TVertex> LastVertices() const
    {
        std::vector<TriangleBatch::TVertex> vertices;
        if (backEnd->byteUploads.empty())
            return vertices;
        const auto& content = backEnd->byteUploads.back().first->content;
        // A vertex is two floats and four colour bytes, 8 + 4 = 12. The copy needs TVertex to have
        // exactly this layout without padding.
        vertices.resize(content.size() / 12);
        std::memcpy(vertices.data(), content.data(), vertices.size() * 12);
        return vertices;
    }

    TLineBackEnd* backEnd = nullptr;
    std::unique_ptr<TGraphicsOGL> renderer;
};

// The limits start inside out, so the first vertex replaces all four. Without vertices left stays
// above right, and a comparison with real positions fails. Y grows downwards, so top is the
// smallest y.
struct TBounds {
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
};

TBounds BoundsOf(const std::vector<TriangleBatch::TVertex>& vertices)
{
    TBounds b;
    for (const auto& v : vertices) {
        b.left = std::min(b.left, v.x);
        b.right = std::max(b.right, v.x);
        b.top = std::min(b.top, v.y);
        b.bottom = std::max(b.bottom, v.y);
    }
    return b;
}

} // namespace

TEST(ThickLineGeometry, WidthTable)
{
    struct Case {
        double weight, t, r;
    };
    // Between whole weights the core is interpolated: 2.5 gives 0.38 + 0.29 = 0.67 and 3.25 gives
    // 0.96 + 0.12 = 1.08. The steps join up, as 0.38 + 0.58 = 0.96, 0.96 + 0.48 = 1.44 and 1.44 +
    // 0.46 = 1.9, the value for weight 5.
    const Case cases[] = {
        {5.0, 1.9, 1.08},
        {0.5, 0.05 * kWiden, 0.768 * kWiden},
        {1.5, (0.05 + 0.33 * 0.5) * kWiden, (0.768 + 0.312 * 0.5) * kWiden},
        {2.5, 0.38 + 0.58 * 0.5, 1.08},
        {3.25, 0.96 + 0.48 * 0.25, 1.08},
        {4.5, 1.44 + 0.46 * 0.5, 1.08},
        {8.0, 3.5, 1.08},
        {0.0, 0.05, 0.768},
    };
    for (const Case& c : cases) {
        double t = 1, r = 0;
        ComputeLineWidths(c.weight, t, r);
        EXPECT_NEAR(t, c.t, 1e-12) << c.weight;
        EXPECT_NEAR(r, c.r, 1e-12) << c.weight;
    }
    double t = 1, r = 0;
    // NaN fails every ordered comparison, so it could slip past a plain range test; it has to end
    // with the same fixed pair as a negative weight.
    for (double weight : {-2.0, std::nan("")}) {
        ComputeLineWidths(weight, t, r);
        EXPECT_EQ(t, 1.0);
        EXPECT_EQ(r, 0.0);
    }
    EXPECT_NEAR(RoundJoinStep(1.9f, 1.08f), 0.9396, 1e-4);
    EXPECT_NEAR(RoundJoinStep(1.0f, 1.0f), 0.3, 1e-6);
    // Times the outer radius t + r, the expected angles are lengths along the rim: 0.9396 x 2.98 =
    // 2.8, 0.3 x 2 = 0.6, and 4.2 here.
    EXPECT_NEAR(RoundJoinStep(4.0f, 1.08f), 4.2f / 5.08f, 1e-6);
}

TEST(ThickLineGeometry, IntersectLinesCodes)
{
    struct Case {
        TLinePoint a1, a2, b1, b2;
        int code;
        TLinePoint point;
    };
    // The point is reported even when it lies outside the segments. With A ending at x = 4 the
    // crossing at x = 5 is 5/4 along A, past its end; with B running from y = 1 to 5 the crossing
    // at y = 0 is 1/4 of its length before its start.
    const Case cases[] = {
        {{0, 0}, {10, 0}, {0, 5}, {10, 5}, 0, {0, 0}}, // parallel
        {{0, 0}, {10, 0}, {0, 0}, {10, 0}, 2, {5, 0}}, // the same line: middle of A
        {{0, 0}, {10, 0}, {5, -5}, {5, 5}, 1, {5, 0}}, // crossing inside both
        {{0, 0}, {4, 0}, {5, -5}, {5, 5}, 3, {5, 0}},  // beyond A's end
        {{0, 0}, {10, 0}, {5, 1}, {5, 5}, 4, {5, 0}},  // before B's start
        {{0, 0}, {4, 0}, {5, 1}, {5, 5}, 5, {5, 0}},   // outside both
    };
    for (const Case& c : cases) {
        // The start value differs from every expected point, so the parallel case shows that (0,
        // 0) is really written.
        TLinePoint p{-1, -1};
        double ua = 0, ub = 0;
        EXPECT_EQ(IntersectLines(c.a1, c.a2, c.b1, c.b2, p, ua, ub), c.code);
        EXPECT_NEAR(p.x, c.point.x, 1e-12);
        EXPECT_NEAR(p.y, c.point.y, 1e-12);
    }
}

TEST(ThickLineGeometry, ArcWalksTheShortWayAndKeepsItsEnds)
{
    // Without a renderer the batch just gathers vertices, which the test can then read; the vertex
    // counts have to stay below the point where a batch draws itself.
    TriangleBatch strip(nullptr, TriangleBatch::eStrip);
    const TLineColour white{1, 1, 1, 1};
    // From 0.1 to 6.0 the short way goes down through 0: 0.1, -0.2, then -0.28 (the end).
    AddArc(strip, {0, 0}, white, true, white, 0.3f, 0.1f, 6.0f, 10.0, 0.0, false, nullptr);
    // Each angle adds two vertices, the rim first and the centre second, so three angles give six.
    // The last step would go from -0.2 to -0.5 and is cut to the end angle, 6.0 - 2 pi = -0.283.
    ASSERT_EQ(strip.count, 6);
    EXPECT_NEAR(strip.vertices[0].x, 10 * std::cos(0.1), 1e-4);
    EXPECT_NEAR(strip.vertices[0].y, -10 * std::sin(0.1), 1e-4);
    EXPECT_EQ(strip.vertices[0].rgba[3], 0); // rim transparent
    EXPECT_EQ(strip.vertices[1].rgba[3], 255);
    const float end = 6.0f - 2.0f * 3.14159265f;
    EXPECT_NEAR(strip.vertices[2].y, -10 * std::sin(-0.2), 1e-4);
    EXPECT_NEAR(strip.vertices[4].x, 10 * std::cos(end), 1e-4);
    EXPECT_NEAR(strip.vertices[4].y, -10 * std::sin(end), 1e-4);

    // Skipping the ends leaves out both end angles; a long arc stops at 102 angles.
    TriangleBatch skipped(nullptr, TriangleBatch::eStrip);
    AddArc(skipped, {0, 0}, white, false, white, 0.25f, 0.0f, 1.0f, 5.0, 1.0, true, nullptr);
    EXPECT_EQ(skipped.count, 2 * 3); // 0.25, 0.5, 0.75
    TriangleBatch capped(nullptr, TriangleBatch::eStrip);
    AddArc(capped, {0, 0}, white, false, white, 0.001f, 0.0f, 3.0f, 5.0, 1.0, false, nullptr);
    // Steps of 0.001 over an arc of 3 would need about 3000 angles; the cap keeps it to 204
    // vertices.
    EXPECT_EQ(capped.count, 2 * 102);
    // The angle of a direction, y down.
    EXPECT_NEAR(DirectionAngle(0, -1), 3.14159265f / 2, 1e-6);
    // Straight down on the screen is 3/2 pi and not -1/2 pi: the angle is counted from 0 upwards.
    EXPECT_NEAR(DirectionAngle(0, 1), 3 * 3.14159265f / 2, 1e-5);
}

TEST(ThickLineGeometry, ClippingKeepsOneSideOfEachTriangle)
{
    TriangleBatch batch(nullptr, TriangleBatch::eList);
    const TLineColour red{1, 0, 0, 1};
    // Straddling x = 5 with one vertex left: one triangle; with two left: two; none: dropped.
    for (TLinePoint p : {TLinePoint{0, 0}, TLinePoint{10, 0}, TLinePoint{10, 10}})
        batch.AddVertex(p, red, false);
    for (TLinePoint p : {TLinePoint{0, 0}, TLinePoint{10, 10}, TLinePoint{0, 10}})
        batch.AddVertex(p, red, false);
    for (TLinePoint p : {TLinePoint{6, 0}, TLinePoint{9, 0}, TLinePoint{9, 9}})
        batch.AddVertex(p, red, true);
    // Keep x <= 5: the side of negative cross products for the line from (5, 10) up to (5, 0).
    ClipTrianglesByLine(batch, {5, 10}, {5, 0}, -1);
    // The batch is rewritten in place. The triangle with one vertex on the kept side leaves 3
    // vertices, the one with two leaves a four-sided rest of two triangles, 6 vertices, and the
    // third nothing: 3 + 6 + 0 = 9.
    ASSERT_EQ(batch.count, 9);
    for (int i = 0; i < batch.count; ++i)
        EXPECT_LE(batch.vertices[i].x, 5.0f + 1e-5f) << i;
    // The other side keeps the right parts, the third triangle whole.
    TriangleBatch other(nullptr, TriangleBatch::eList);
    for (TLinePoint p : {TLinePoint{6, 0}, TLinePoint{9, 0}, TLinePoint{9, 9}})
        other.AddVertex(p, red, false);
    // For the direction (0, -10) the cross product at (6, 0) is 10 x 1 = 10, positive, so side 1
    // keeps the right; at (0, 0) it is 10 x -5 = -50.
    ClipTrianglesByLine(other, {5, 10}, {5, 0}, 1);
    EXPECT_EQ(other.count, 3);
}

TEST_F(ThickLines, TwoPointsAreOneSegmentWithBothCaps)
{
    ThickPolylineOptions options;
    options.capKind = eCapRound;
    Polyline({{50, 50}, {100, 50}}, 5.0, &options);
    ASSERT_EQ(backEnd->triangleDraws.size(), 1u);
    const TBounds b = BoundsOf(LastVertices());
    // Round caps reach t + r = 2.98 past both ends; the fade makes the side edges the same.
    EXPECT_NEAR(b.left, 50 - 2.98f, 1e-3);
    EXPECT_NEAR(b.right, 100 + 2.98f, 1e-3);
    EXPECT_NEAR(b.top, 50 - 2.98f, 1e-3);
    EXPECT_NEAR(b.bottom, 50 + 2.98f, 1e-3);

    // A single point or an empty list has no segment, so nothing may be drawn, not even a cap. The
    // earlier draw is cleared first so that it does not count.
    backEnd->triangleDraws.clear();
    Polyline({{50, 50}}, 5.0);
    Polyline({}, 5.0);
    EXPECT_TRUE(backEnd->triangleDraws.empty());
}

TEST_F(ThickLines, AClosedSquareDrawsThreeAnchorsThroughTheVertexColourProgram)
{
    ThickPolylineOptions options;
    options.jointKind = eJointBevel;
    options.capKind = eCapRound;
    Polyline({{20, 20}, {80, 20}, {80, 80}, {20, 80}, {20, 20}}, 5.0, &options);
    // Five points, the last equal to the first, have three inner points. Each inner point is drawn
    // as one batch that also takes in its share of the segments on both sides.
    ASSERT_EQ(backEnd->triangleDraws.size(), 3u);
    int blends = 0, uses = 0;
    for (const auto& call : backEnd->calls) {
        blends += call == "blend 5 6 18 18";
        uses += call == "use color2.bin";
    }
    EXPECT_EQ(blends, 3);
    EXPECT_EQ(uses, 3);
    ASSERT_EQ(backEnd->byteUploads.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The upload holds exactly the vertices drawn, 12 bytes each, and the count is a multiple
        // of 3 because the draw is a list of whole triangles.
        EXPECT_EQ(backEnd->byteUploads[i].second, backEnd->triangleDraws[i] * 12);
        EXPECT_EQ(backEnd->triangleDraws[i] % 3, 0);
    }
    ASSERT_EQ(backEnd->streams.size(), 3u);
    for (const auto& streams : backEnd->streams) {
        // Two streams read the same 12-byte vertices: the position takes 2 x 4 = 8 bytes, so the
        // colour starts at offset 8 with its four single bytes.
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0].offset, 0);
        EXPECT_EQ(streams[0].stride, 12);
        EXPECT_EQ(streams[0].components, 2);
        EXPECT_EQ(streams[0].componentBytes, 4);
        EXPECT_EQ(streams[1].offset, 8);
        EXPECT_EQ(streams[1].stride, 12);
        EXPECT_EQ(streams[1].components, 4);
        EXPECT_EQ(streams[1].componentBytes, 1);
    }
    // The core is the grey (0.7 x 255 truncated), opaque; the fade reaches alpha 0.
    bool opaque = false, clear = false;
    for (const auto& v : LastVertices()) {
        EXPECT_EQ(v.rgba[0], 178);
        opaque |= v.rgba[3] == 255;
        clear |= v.rgba[3] == 0;
    }
    EXPECT_TRUE(opaque);
    EXPECT_TRUE(clear);
}

TEST_F(ThickLines, ThinAnchorsAreTwoSegmentsAndATurnBackOneHalf)
{
    Polyline({{10, 10}, {60, 10}, {60, 60}}, 1.0);
    // At weight 1 a corner is not joined: each of the two segments is drawn by itself.
    EXPECT_EQ(backEnd->triangleDraws.size(), 2u);

    backEnd->triangleDraws.clear();
    ThickPolylineOptions options;
    options.capKind = eCapRound;
    options.jointKind = eJointRound;
    Polyline({{10, 30}, {60, 30}, {30, 30}}, 5.0, &options);
    // The line runs to x = 60 and straight back to 30, so the second half lies on top of the
    // first. Drawing the first alone covers both, from 10 - 2.98 = 7.02 to 60 + 2.98 = 62.98.
    ASSERT_EQ(backEnd->triangleDraws.size(), 1u);
    // The first half, with caps at both of its ends.
    const TBounds b = BoundsOf(LastVertices());
    EXPECT_NEAR(b.left, 10 - 2.98f, 1e-3);
    EXPECT_NEAR(b.right, 60 + 2.98f, 1e-3);
}

TEST_F(ThickLines, ThinWeightsHalveAlphaAndAxisHairlinesStayNarrow)
{
    // Weight 0.5: alpha halved; a horizontal weight-1 segment: t 0.05, r 0.5.
    Polyline({{10, 10}, {60, 10}}, 0.5, nullptr, {1, 1, 1, 1});
    // The fade's outer vertices have alpha 0, so the largest alpha is that of the core: 255 / 2 =
    // 127.5, cut to 127.
    uint8_t most = 0;
    for (const auto& v : LastVertices())
        most = std::max(most, v.rgba[3]);
    EXPECT_EQ(most, 127);

    Polyline({{10, 20}, {60, 20}}, 1.0);
    TBounds b = BoundsOf(LastVertices());
    EXPECT_NEAR(b.top, 20 - 0.55f, 1e-5);
    EXPECT_NEAR(b.bottom, 20 + 0.55f, 1e-5);
    // With fade scaling the table applies, the fade scaled.
    ThickPolylineOptions scaled;
    scaled.scaleFade = true;
    scaled.fadeScale = 2.0;
    Polyline({{10, 30}, {60, 30}}, 1.0, &scaled);
    b = BoundsOf(LastVertices());
    // The scale of 2 applies to the fade alone and the core keeps its 0.05: (0.05 + 1.536) x
    // 1.16604 = 1.849 below the line.
    EXPECT_NEAR(b.bottom, 30 + (0.05 + 0.768 * 2) * kWiden, 1e-5);
    // A slanted weight-1 segment takes the table.
    Polyline({{10, 40}, {60, 90}}, 1.0);
    b = BoundsOf(LastVertices());
    // By the table the edge is (0.05 + 0.768) x 1.166 = 0.954 from the line, 0.67 sideways at 45
    // degrees. The narrow hairline width of 0.55 would give just 0.39.
    EXPECT_GT(b.right - 60, 0.6);
}

TEST_F(ThickLines, FullBatchesDrawAndKeepTheirUnfinishedPrimitive)
{
    const TLineColour white{1, 1, 1, 1};
    TriangleBatch list(renderer.get(), TriangleBatch::eList);
    // 511 is 170 triangles and one vertex over, so vertex 510 begins a triangle that is not
    // finished yet.
    for (int i = 0; i < 511; ++i)
        list.AddVertex({double(i), 0}, white, false);
    EXPECT_TRUE(backEnd->triangleDraws.empty());
    list.AddVertex({1000, 0}, white, false);
    // The draw happens when the next vertex comes in, not when the batch fills up. All 511
    // vertices are passed; the spare one forms no triangle and is carried over to the next batch.
    ASSERT_EQ(backEnd->triangleDraws, (std::vector<int>{511}));
    ASSERT_EQ(list.count, 2); // vertex 510 kept, then the new one
    EXPECT_EQ(list.vertices[0].x, 510.0f);
    EXPECT_EQ(list.vertices[1].x, 1000.0f);

    TriangleBatch strip(renderer.get(), TriangleBatch::eStrip);
    for (int i = 0; i < 512; ++i)
        strip.AddVertex({double(i), 0}, white, false);
    ASSERT_EQ(backEnd->indexedDraws.size(), 1u);
    // 511 strip vertices make 511 - 2 = 509 triangles of three indices each. The last two vertices
    // are kept, as the next triangle of the strip shares them.
    EXPECT_EQ(backEnd->indexedDraws[0].second, 3 * 509);
    ASSERT_EQ(strip.count, 3);
    EXPECT_EQ(strip.vertices[0].x, 509.0f);
    EXPECT_EQ(strip.vertices[1].x, 510.0f);

    // A strip appended to a list becomes its triangles; too many vertices are not appended.
    TriangleBatch small(nullptr, TriangleBatch::eStrip), into(nullptr, TriangleBatch::eList);
    for (int i = 0; i < 4; ++i)
        small.AddVertex({double(i), 0}, white, false);
    into.Append(small);
    // Four strip vertices are two triangles, so six list vertices; the second triangle takes
    // vertices 1 to 3 of the strip.
    ASSERT_EQ(into.count, 6);
    EXPECT_EQ(into.vertices[3].x, 1.0f);
    EXPECT_EQ(into.vertices[5].x, 3.0f);
    // The count is set by hand to get near the limit: 501 + 6 = 507 still fits, while 507 + 6 =
    // 513 does not. The strip is then left out as a whole, so no partial triangle remains.
    into.count = 501;
    into.Append(small);
    EXPECT_EQ(into.count, 507);
    into.Append(small);
    EXPECT_EQ(into.count, 507);
}

TEST_F(ThickLines, DegeneratePathsStayWithinTheirBatches)
{
    ThickPolylineOptions options;
    options.jointKind = eJointRound;
    options.capKind = eCapRound;
    const double nan = std::nan("");
    const std::vector<std::vector<TLinePoint>> paths = {
        {{10, 10}, {10, 10}, {10, 10}},           // one point three times
        {{10, 10}, {10, 10}, {40, 10}, {40, 10}}, // repeated points
        {{10, 10}, {40, 10}, {10, 10.0000001}},   // nearly back onto itself
        {{0, 0}, {1e9, 1e9}, {-1e9, 1e9}},        // far away
        {{nan, 0}, {10, nan}, {20, 20}},          // not numbers
    };
    // Each path is drawn with each weight, including zero, a negative one and NaN, and with a
    // colour that has NaN and a value above 1.
    for (double weight : {0.0, 0.5, 5.0, 300.0, -1.0, nan})
        for (const auto& path : paths) {
            backEnd->triangleDraws.clear();
            Polyline(path, weight, &options, {float(nan), 0.5f, 2.0f, 1.0f});
            // What such input looks like is left open; the rules are that a draw stays within the
            // batch limit and consists of whole triangles. Drawing nothing is allowed too.
            for (int count : backEnd->triangleDraws) {
                EXPECT_LE(count, TriangleBatch::kFlushAt);
                EXPECT_EQ(count % 3, 0);
            }
        }
}

TEST_F(ThickLines, CapsOfASharpTurnStayOnTheirOwnHalf)
{
    // A hairpin: the round start cap at P0 would reach below the line that splits the turn.
    ThickPolylineOptions options;
    options.jointKind = eJointBevel;
    options.capKind = eCapRound;
    const TLinePoint p0{10, 10}, p1{40, 10}, p2{12, 14};
    Polyline({p0, p1, p2}, 5.0, &options);
    ASSERT_EQ(backEnd->triangleDraws.size(), 1u);
    // The halves meet on the bisector of the turn at P1.
    const auto unit = [](double x, double y) {
        const double l = std::hypot(x, y);
        return TLinePoint{x / l, y / l};
    };
    const TLinePoint a = unit(p0.x - p1.x, p0.y - p1.y), b = unit(p2.x - p1.x, p2.y - p1.y);
    // The sum of two unit vectors halves the angle between them. Here it is about (-1.99, 0.14),
    // so at x = 10 the dividing line is at y = 10 + 30 x 0.14 / 1.99 = 12.13, while an uncut cap
    // would reach y = 12.98.
    const TLinePoint bisector{a.x + b.x, a.y + b.y};
    // The sign of this cross product tells on which side of the bisector a point lies; P0 itself
    // gives about 4.24, so its side is the positive one.
    const auto side = [&](double x, double y) { return bisector.x * (y - p1.y) - bisector.y * (x - p1.x); };
    const double own = side(p0.x, p0.y);
    int capVertices = 0;
    for (const auto& v : LastVertices()) {
        // Behind P0 only its cap lies.
        if (v.x > 9.99f || std::hypot(v.x - 10.0, v.y - 10.0) > 3.0)
            continue;
        ++capVertices;
        // Multiplying by the sign for P0 makes its own side positive whichever way the turn goes.
        // The small allowance is for vertices cut exactly on the line and rounded to float.
        EXPECT_GE(side(v.x, v.y) * (own > 0 ? 1 : -1), -1e-3) << v.x << "," << v.y;
    }
    // Without cap vertices the loop would check nothing and still pass, so a minimum number is
    // required.
    EXPECT_GT(capVertices, 4);
}
