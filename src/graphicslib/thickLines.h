#pragma once
// Thick anti-aliased polylines: each point carries a width and an RGBA colour; the
// line becomes an opaque core whose sides fade to transparency, with joints between
// segments and caps at the ends. Triangles are collected in small batches on the
// stack and drawn through the renderer's per-vertex-colour program. Geometry is in
// doubles in render pixels (origin top-left, y down); angles and colours in floats.

#include <cstdint>

class TGraphicsOGL;

struct TLinePoint {
    double x = 0.0;
    double y = 0.0;
};

struct TLineColour {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

struct ThickPolylineOptions {
    uint8_t jointKind = 0; ///< 0 miter, 1 bevel, 2 round
    uint8_t capKind = 0;   ///< 0 butt, 1 round, 2 square
    bool scaleFade = false;
    double fadeScale = 0.0; ///< factor of fade widths and cap fades when scaleFade is set
    bool keepCapFade = false;
    bool keepCoreFade = false;
};

enum eLineJoint : uint8_t { eJointMiter = 0, eJointBevel = 1, eJointRound = 2 };
enum eLineCap : uint8_t { eCapButt = 0, eCapRound = 1, eCapSquare = 2 };

/// Vertices of one draw, in the numbering of the OpenGL primitives.
struct TriangleBatch {
    static constexpr int kCapacity = 512;
    static constexpr int kFlushAt = 511;
    enum eMode : int { ePoints = 0, eLines, eLineLoop, eLineStrip, eList, eStrip, eFan };

    struct TVertex {
        float x;
        float y;
        uint8_t rgba[4];
    };
    static_assert(sizeof(TVertex) == 12);

    /// renderer: where full batches are drawn (null: full batches are only emptied).
    explicit TriangleBatch(TGraphicsOGL* renderer, int batchMode = eList)
        : mode(batchMode), m_pRenderer(renderer)
    {
    }

    /// Adds one vertex (alpha 0 when transparent), drawing a full batch first; the index it took.
    int AddVertex(const TLinePoint& point, const TLineColour& colour, bool transparent);
    /// Appends another batch: the same mode copies, a strip into a list becomes its triangles;
    /// nothing when the result would reach 508 vertices.
    void Append(const TriangleBatch& other);
    /// Draws the held vertices (nothing when empty); the last draw's result, 0.
    int Draw();
    /// Strip joining: the last vertex is repeated and the next one is added twice.
    void Jump();

    int count = 0;
    int mode = eList;
    bool jump = false;
    TVertex vertices[kCapacity];

  private:
    /// After drawing a full batch: keeps the vertices of its unfinished primitive.
    void KeepUnfinished();
    TGraphicsOGL* m_pRenderer;
};

/// Tessellates and draws the polyline of count points (null options: all zero).
int DrawThickPolyline(TGraphicsOGL& renderer, const TLinePoint* points, const TLineColour* colours,
                      const double* weights, int count, const ThickPolylineOptions* options);
/// One segment with optional caps; endCapKind -1 takes the options' cap kind.
int DrawThickSegment(TGraphicsOGL& renderer, TLinePoint a, TLinePoint b, TLineColour colourA,
                     TLineColour colourB, double weightA, double weightB, const ThickPolylineOptions* options,
                     bool capStart, bool capEnd, int endCapKind);
/// Core half-width t and fade width r of a weight; both unchanged for a negative weight.
void ComputeLineWidths(double weight, double& t, double& r);
/// Angle step (radians) of round joints and caps.
float RoundJoinStep(float t, float r);
/// Adds an arc from angle a1 to a2 (the short way) as strip vertex pairs: rim, then the inner
/// point (or the point at innerRadius); at most 102 angles.
void AddArc(TriangleBatch& batch, const TLinePoint& centre, const TLineColour& rimColour, bool rimTransparent,
            const TLineColour& innerColour, float step, float a1, float a2, double rimRadius,
            double innerRadius, bool skipEnds, const TLinePoint* innerPoint);
/// Crossing of line A (a1, a2) with line B (b1, b2): 0 parallel, 2 the same line (the point is
/// the middle of a1, a2), 1 both parameters in [0, 1], 3 only ua outside, 4 only ub outside, 5 both.
int IntersectLines(const TLinePoint& a1, const TLinePoint& a2, const TLinePoint& b1, const TLinePoint& b2,
                   TLinePoint& point, double& ua, double& ub);
/// Replaces each triangle of a list batch by its part on the kept side of the line through p
/// and q (side > 0: where the cross product (q - p) x (v - p) is positive; else negative).
void ClipTrianglesByLine(TriangleBatch& batch, const TLinePoint& p, const TLinePoint& q, int side);
/// The angle of a unit direction, in [0, 2π) with y down.
float DirectionAngle(double x, double y);
