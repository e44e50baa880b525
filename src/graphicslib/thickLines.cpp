/*
 * Turns lines with a colour and a weight per point into triangles: an opaque core with a strip on
 * either side that fades to transparent, which smooths the edges without multisampling. A polyline
 * is cut at the midpoints of its inner segments into anchors of three points, and each anchor is
 * built as two halves, a joint fill and the caps at the line's real ends. Two-point lines and thin
 * anchors are drawn as plain segments instead. Both ways collect vertices in a TriangleBatch,
 * whose Draw uploads them and issues the draw call. Caps are built before the line body, because a
 * cap decides where the body ends.
 */
#include "graphicslib/thickLines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "graphicslib/graphicsOGL.h"

namespace
{

constexpr double kTiny = 1e-11;
/// Below this weight at all three points an anchor is two plain segments.
constexpr double kThinAnchorWeight = 1.6;
/// Thin lines are widened by this factor (weights between 0 and 1.6).
constexpr double kThinWidening = 1.1660416666666666;
/// Sharper turns than about 11.65 degrees get a bevel instead of a miter.
constexpr double kSharpMiterCosine = 0.979386;
// Append accepts data only while the total stays below this: 500 vertices and 6 more fit, 500 and
// 9 more do not.
constexpr int kAppendLimit = 508;
// AddArc writes two vertices per angle, so one arc is at most 204 vertices long.
constexpr int kMaxArcAngles = 102;

TLinePoint operator+(TLinePoint a, TLinePoint b)
{
    return {a.x + b.x, a.y + b.y};
}
TLinePoint operator-(TLinePoint a, TLinePoint b)
{
    return {a.x - b.x, a.y - b.y};
}
TLinePoint operator*(TLinePoint a, double s)
{
    return {a.x * s, a.y * s};
}
TLinePoint operator-(TLinePoint a)
{
    return {-a.x, -a.y};
}
double Dot(TLinePoint a, TLinePoint b)
{
    return a.x * b.x + a.y * b.y;
}
double Cross(TLinePoint a, TLinePoint b)
{
    return a.x * b.y - a.y * b.x;
}
TLinePoint Midpoint(TLinePoint a, TLinePoint b)
{
    return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
}
TLineColour Average(const TLineColour& a, const TLineColour& b)
{
    return {(a.r + b.r) * 0.5f, (a.g + b.g) * 0.5f, (a.b + b.b) * 0.5f, (a.a + b.a) * 0.5f};
}

/// d / |d|, or d itself when it is (nearly) zero.
TLinePoint UnitDirection(TLinePoint d)
{
    const double length = std::sqrt(Dot(d, d));
    // Coincident points give a (nearly) zero direction instead of a division by zero; offsets
    // built from it then collapse onto the point.
    return length > kTiny ? d * (1.0 / length) : d;
}
TLinePoint Normal(TLinePoint unit)
{
    return {-unit.y, unit.x};
}

// The default options live in a function static, so the returned reference stays valid after the
// call.
const ThickPolylineOptions& OptionsOrZero(const ThickPolylineOptions* options)
{
    static const ThickPolylineOptions kZero;
    return options ? *options : kZero;
}

// Also decides in DrawThickSegment whether hairlines get their fixed widths, which would otherwise
// overwrite the scaled fade.
bool FadeScaled(const ThickPolylineOptions& o)
{
    return o.scaleFade && !o.keepCoreFade && o.fadeScale != 1.0;
}

/// Length of the end fade of butt and square caps.
double CapFadeLength(const ThickPolylineOptions& o)
{
    return o.scaleFade && !o.keepCapFade ? o.fadeScale : 1.0;
}

/// Thin lines fade by their weight.
TLineColour ThinColour(TLineColour colour, double weight)
{
    // A weight of 0.5 halves alpha and 0 makes the line invisible. Negative and NaN weights fail
    // the test and keep the colour.
    if (weight >= 0.0 && weight < 1.0)
        colour.a = static_cast<float>(colour.a * weight);
    return colour;
}

// t is half the width of the opaque core, r the width of the fade beyond it on each side. The
// defaults matter: ComputeLineWidths leaves them in place for a weight it rejects.
struct TWidths {
    double t = 1.0;
    double r = 0.0;
};

TWidths WidthsOf(double weight, const ThickPolylineOptions& o)
{
    TWidths w;
    ComputeLineWidths(weight, w.t, w.r);
    if (FadeScaled(o))
        w.r *= o.fadeScale;
    return w;
}

// --- triangle emission into a list batch ---

struct TCorner {
    TLinePoint p;
    // Borrowed, as in TSection: the colour has to outlive every corner or section that points to
    // it, so don't pass a temporary.
    const TLineColour* colour;
    bool transparent;
};

void Triangle(TriangleBatch& batch, const TCorner& a, const TCorner& b, const TCorner& c)
{
    for (const TCorner* corner : {&a, &b, &c})
        batch.AddVertex(corner->p, *corner->colour, corner->transparent);
}

// The corners must follow one another around the outline, since the quad is split along the
// diagonal from a to c.
void Quad(TriangleBatch& batch, const TCorner& a, const TCorner& b, const TCorner& c, const TCorner& d)
{
    Triangle(batch, a, b, c);
    Triangle(batch, a, c, d);
}

/// Where a piece of line crosses at one of its ends: outer fade edge, outer core edge, inner
/// core edge and inner fade edge, in one colour.
struct TSection {
    TLinePoint outerFade, outerCore, innerCore, innerFade;
    const TLineColour* colour;
};

TSection StraightSection(TLinePoint p, TLinePoint outward, double t, double r, const TLineColour& colour)
{
    return {p + outward * (t + r), p + outward * t, p - outward * t, p - outward * (t + r), &colour};
}

/// The core and both side fades between two sections.
void Piece(TriangleBatch& batch, const TSection& s, const TSection& e)
{
    // Three quads, 18 list vertices in all. Both sections must name the same side outer, or the
    // quads would cross over themselves.
    Quad(batch, {s.outerCore, s.colour, false}, {e.outerCore, e.colour, false},
         {e.innerCore, e.colour, false}, {s.innerCore, s.colour, false});
    Quad(batch, {s.outerCore, s.colour, false}, {e.outerCore, e.colour, false}, {e.outerFade, e.colour, true},
         {s.outerFade, s.colour, true});
    Quad(batch, {s.innerCore, s.colour, false}, {e.innerCore, e.colour, false}, {e.innerFade, e.colour, true},
         {s.innerFade, s.colour, true});
}

/// An arc built as a strip, appended to the list batch.
void ArcInto(TriangleBatch& batch, TGraphicsOGL* renderer, const TLinePoint& centre,
             const TLineColour& colour, bool rimTransparent, float step, float a1, float a2, double rimRadius,
             double innerRadius, const TLinePoint* innerPoint)
{
    // AddArc alternates rim and inner vertices, which form triangles only in strip order. A local
    // strip takes them, and Append then unrolls it into the list.
    TriangleBatch strip(renderer, TriangleBatch::eStrip);
    AddArc(strip, centre, colour, rimTransparent, colour, step, a1, a2, rimRadius, innerRadius, false,
           innerPoint);
    batch.Append(strip);
}

/// A cap at end point p of a piece whose straight end section lies at p - u × length (u points
/// out of the line, outward is the side normal). Returns the section the line body ends at.
TSection Cap(TriangleBatch& batch, TGraphicsOGL* renderer, int kind, TLinePoint p, TLinePoint u,
             TLinePoint outward, double t, double r, const TLineColour& colour, const ThickPolylineOptions& o)
{
    if (kind == eCapRound) {
        const float step = RoundJoinStep(float(t), float(r));
        const float aOut = DirectionAngle(outward.x, outward.y), aEnd = DirectionAngle(u.x, u.y);
        const float aIn = DirectionAngle(-outward.x, -outward.y);
        // The half circle is drawn as two quarters by way of u. AddArc takes the shorter way
        // between two angles, and for a half turn both ways are equally long, so it could bulge
        // back into the line.
        for (auto [from, to] : {std::pair{aOut, aEnd}, std::pair{aEnd, aIn}}) {
            // First the opaque core as a fan around p, then the fade as a ring from radius t to t
            // + r.
            ArcInto(batch, renderer, p, colour, false, step, from, to, t, 0.0, &p);
            ArcInto(batch, renderer, p, colour, true, step, from, to, t + r, t, nullptr);
        }
        return StraightSection(p, outward, t, r, colour);
    }
    // Butt and square: the core stops short of the end by the fade length and fades out there.
    const double length = CapFadeLength(o);
    // A butt end thus fades inside the line's own length. For a square end the caller has already
    // moved p outwards.
    const TLinePoint inner = p - u * length;
    const TSection in = StraightSection(inner, outward, t, r, colour);
    const TSection out = StraightSection(p, outward, t, r, colour);
    Quad(batch, {in.outerCore, &colour, false}, {in.innerCore, &colour, false},
         {out.innerCore, &colour, true}, {out.outerCore, &colour, true});
    // The two corner quads are opaque only at the end of the shortened core, so the end fade and
    // the side fade run into each other without a hard edge.
    Quad(batch, {in.outerCore, &colour, false}, {in.outerFade, &colour, true}, {out.outerFade, &colour, true},
         {out.outerCore, &colour, true});
    Quad(batch, {in.innerCore, &colour, false}, {in.innerFade, &colour, true}, {out.innerFade, &colour, true},
         {out.innerCore, &colour, true});
    return in;
}

struct TSegmentEnd {
    TLinePoint p;
    TLineColour colour;
    TWidths w;
};

/// A straight piece from a to b with the caps asked for, into batch.
void EmitSegment(TriangleBatch& batch, TGraphicsOGL* renderer, TSegmentEnd a, TSegmentEnd b, int startCap,
                 int endCap, const ThickPolylineOptions& o)
{
    const TLinePoint d = UnitDirection(b.p - a.p);
    const TLinePoint n = Normal(d);
    // A square cap lengthens the line by half its full width, fade included. This has to happen
    // before the sections are built from the points.
    if (startCap == eCapSquare)
        a.p = a.p - d * (a.w.t + a.w.r);
    if (endCap == eCapSquare)
        b.p = b.p + d * (b.w.t + b.w.r);
    TSection s = StraightSection(a.p, n, a.w.t, a.w.r, a.colour);
    TSection e = StraightSection(b.p, n, b.w.t, b.w.r, b.colour);
    // The start cap points along -d but keeps the same normal n, so the outer side of s still
    // matches that of e in Piece. A cap also replaces the section, as the body may have to stop
    // short of the point.
    if (startCap >= 0)
        s = Cap(batch, renderer, startCap, a.p, -d, n, a.w.t, a.w.r, a.colour, o);
    if (endCap >= 0)
        e = Cap(batch, renderer, endCap, b.p, d, n, b.w.t, b.w.r, b.colour, o);
    Piece(batch, s, e);
}

/// The cap drawn at an end: its kind, or -1 for none.
int CapAt(bool capped, int kind)
{
    // The cap kinds are compared with >= 0, so -1 leaves the section straight and draws nothing.
    return capped ? kind : -1;
}

/// The three points of one anchor with its caps, as the polyline gives them.
struct TAnchor {
    TLinePoint p[3];
    TLineColour colour[3];
    double weight[3];
    bool startCap = false;
    bool endCap = false;
};

int DrawAnchor(TGraphicsOGL& renderer, TAnchor a, const ThickPolylineOptions& o)
{
    const int jointCap = o.jointKind == eJointRound ? eCapRound : eCapButt;
    // DrawThickSegment takes the start cap's kind from the options and can be told only the end
    // cap's kind. A half that starts at the joint therefore needs a copy of the options with the
    // joint's kind.
    ThickPolylineOptions second = o;
    second.capKind = static_cast<uint8_t>(jointCap);
    if (a.weight[0] < kThinAnchorWeight && a.weight[1] < kThinAnchorWeight &&
        a.weight[2] < kThinAnchorWeight) {
        // A round joint is the first half's round end at the shared point, drawn once: any other
        // end rounded as well would overlap the next half or anchor, which shows on a
        // translucent line.
        DrawThickSegment(renderer, a.p[0], a.p[1], a.colour[0], a.colour[1], a.weight[0], a.weight[1], &o,
                         a.startCap, jointCap == eCapRound, jointCap);
        return DrawThickSegment(renderer, a.p[1], a.p[2], a.colour[1], a.colour[2], a.weight[1], a.weight[2],
                                &second, false, a.endCap, o.capKind);
    }
    const TLinePoint d1 = UnitDirection(a.p[1] - a.p[0]), d2 = UnitDirection(a.p[2] - a.p[1]);
    // Cosine of the angle between the two halves at the middle point: -1 is straight on, 0 a right
    // angle, 1 a full reversal. Points (0, 0), (10, 0), (10, 10) give 0.
    const double c = -Dot(d1, d2);
    if (std::abs(c - 1.0) <= kTiny) {
        // The path turns back on itself: the longer half covers the other.
        if (Dot(a.p[1] - a.p[0], a.p[1] - a.p[0]) >= Dot(a.p[2] - a.p[1], a.p[2] - a.p[1]))
            return DrawThickSegment(renderer, a.p[0], a.p[1], a.colour[0], a.colour[1], a.weight[0],
                                    a.weight[1], &o, true, a.endCap, jointCap);
        return DrawThickSegment(renderer, a.p[1], a.p[2], a.colour[1], a.colour[2], a.weight[1], a.weight[2],
                                &second, true, a.endCap, o.capKind);
    }

    TLineColour colour[3];
    TSegmentEnd end[3];
    for (int i = 0; i < 3; ++i) {
        colour[i] = ThinColour(a.colour[i], a.weight[i]);
        end[i] = {a.p[i], colour[i], WidthsOf(a.weight[i], o)};
    }
    // Normals point to the outer side of the turn.
    const double side = Dot(d2, Normal(d1)) > 0.0 ? -1.0 : 1.0;
    // For (0, 0), (10, 0), (10, 10) the path turns towards Normal(d1) = (0, 1), so side is -1 and
    // the normals become n1 = (0, -1) and n2 = (1, 0), both away from the inside of the corner.
    const TLinePoint n1 = Normal(d1) * side, n2 = Normal(d2) * side;
    const TLinePoint p1 = a.p[1];
    const double t1 = end[1].w.t, r1 = end[1].w.r;

    TriangleBatch batch(&renderer, TriangleBatch::eList);
    // Square ends move before any edge is intersected, so the inner crossing, the body and the
    // caps all work from the same lengthened halves.
    if (a.startCap && o.capKind == eCapSquare)
        end[0].p = end[0].p - d1 * (end[0].w.t + end[0].w.r);
    if (a.endCap && o.capKind == eCapSquare)
        end[2].p = end[2].p + d2 * (end[2].w.t + end[2].w.r);
    const TLinePoint p0 = end[0].p, p2 = end[2].p;
    const double t0 = end[0].w.t, r0 = end[0].w.r, t2 = end[2].w.t, r2 = end[2].w.r;

    // Inner side: the core edges (and fade edges) meet where they cross within both halves;
    // otherwise each half keeps its square end and the halves overlap there.
    TLinePoint joint = p1;
    TSection at1 = StraightSection(p1, n1, t1, r1, colour[1]);
    TSection at2 = StraightSection(p1, n2, t1, r1, colour[1]);
    TLinePoint cross;
    double ua = 0, ub = 0;
    bool overlapping = false;
    // Result 1 means the crossing lies within both edges. In the right angle above with t1 = 1.9
    // the inner core edges meet at (8.1, 1.9); with r1 = 1.08 the fade edges meet at (7.02, 2.98).
    if (IntersectLines(p0 - n1 * t0, p1 - n1 * t1, p1 - n2 * t1, p2 - n2 * t2, cross, ua, ub) == 1) {
        overlapping = true;
        // joint keeps the core crossing because the next IntersectLines call overwrites cross
        // whatever it returns. The joint fill starts from joint, so it closes the gap left by the
        // shared inner corner.
        joint = cross;
        at1.innerCore = at2.innerCore = cross;
        if (IntersectLines(p0 - n1 * (t0 + r0), p1 - n1 * (t1 + r1), p1 - n2 * (t1 + r1), p2 - n2 * (t2 + r2),
                           cross, ua, ub) == 1) {
            at1.innerFade = at2.innerFade = cross;
        } else {
            // The cores cross but the fades do not, as on a short half: each half keeps a fade of
            // width r1 square to its own direction, measured from the shared core corner.
            at1.innerFade = joint - n1 * r1;
            at2.innerFade = joint - n2 * r1;
        }
    }

    TSection s = StraightSection(p0, n1, t0, r0, colour[0]);
    TSection e = StraightSection(p2, n2, t2, r2, colour[2]);
    // Where the halves meet inside the turn, a cap stays on its own half of the line from the
    // middle point through that crossing: on a sharp turn it would reach over the other half.
    const auto capInto = [&](TLinePoint end, TLinePoint out, TLinePoint outward, TSegmentEnd& at) {
        // The cap gets a batch of its own so that clipping cuts only the cap and not triangles
        // already collected.
        TriangleBatch cap(&renderer, TriangleBatch::eList);
        const TSection section =
            Cap(cap, &renderer, o.capKind, end, out, outward, at.w.t, at.w.r, at.colour, o);
        // The sign tells on which side of the line from p1 to joint this end lies. In the right
        // angle above the start gives 19 and the end -19, so each cap is kept on its own side. At
        // 0 there is no side to choose and nothing is clipped.
        const double keep = Cross(joint - p1, end - p1);
        if (overlapping && keep != 0.0)
            ClipTrianglesByLine(cap, p1, joint, keep > 0.0 ? 1 : -1);
        batch.Append(cap);
        return section;
    };
    if (a.startCap)
        s = capInto(p0, -d1, n1, end[0]);
    if (a.endCap)
        e = capInto(p2, d2, n2, end[2]);
    Piece(batch, s, at1);
    Piece(batch, at2, e);

    // Outer side: the joint fill.
    int kind = o.jointKind;
    if (kind == eJointMiter && c >= kSharpMiterCosine)
        kind = eJointBevel;
    // Filled by the IntersectLines calls inside the condition below. If the condition stops early,
    // kind becomes a bevel and neither point is read.
    TLinePoint miter, miterFade;
    if (kind == eJointMiter &&
        (c < -0.9999 ||
         IntersectLines(p0 + n1 * t0, p1 + n1 * t1, p1 + n2 * t1, p2 + n2 * t2, miter, ua, ub) == 0 ||
         IntersectLines(p0 + n1 * (t0 + r0), p1 + n1 * (t1 + r1), p1 + n2 * (t1 + r1), p2 + n2 * (t2 + r2),
                        miterFade, ua, ub) == 0))
        kind = eJointBevel; // (nearly) straight: only a sliver to close
    // The outer edges normally cross beyond their ends, so any result but 0 (parallel) is accepted
    // for a miter. In the right angle above the core edges meet at (11.9, -1.9), past both
    // segments.
    const TLinePoint o1 = at1.outerCore, o2 = at2.outerCore;
    const TLineColour* c1 = &colour[1];
    if (kind == eJointRound) {
        const float step = RoundJoinStep(float(t1), float(r1));
        const float from = DirectionAngle(n1.x, n1.y), to = DirectionAngle(n2.x, n2.y);
        // The fan spreads from joint rather than p1, so it covers the area between the inner
        // crossing and the rim. The fade ring below stays centred on p1.
        ArcInto(batch, &renderer, p1, colour[1], false, step, from, to, t1, 0.0, &joint);
        ArcInto(batch, &renderer, p1, colour[1], true, step, from, to, t1 + r1, t1, nullptr);
    } else if (kind == eJointMiter) {
        Triangle(batch, {joint, c1, false}, {o1, c1, false}, {miter, c1, false});
        Triangle(batch, {joint, c1, false}, {miter, c1, false}, {o2, c1, false});
        Quad(batch, {o1, c1, false}, {miter, c1, false}, {miterFade, c1, true}, {at1.outerFade, c1, true});
        Quad(batch, {miter, c1, false}, {o2, c1, false}, {at2.outerFade, c1, true}, {miterFade, c1, true});
    } else {
        // The sum of the normals points straight out of the bevel edge, so its fade runs square to
        // that edge.
        const TLinePoint bevel = UnitDirection(n1 + n2);
        Triangle(batch, {joint, c1, false}, {o1, c1, false}, {o2, c1, false});
        Quad(batch, {o1, c1, false}, {o2, c1, false}, {o2 + bevel * r1, c1, true},
             {o1 + bevel * r1, c1, true});
        // The fades of the halves and of the bevel leave o1 and o2 in different directions; one
        // triangle at each point closes the wedge between them.
        Triangle(batch, {o1, c1, false}, {at1.outerFade, c1, true}, {o1 + bevel * r1, c1, true});
        Triangle(batch, {o2, c1, false}, {o2 + bevel * r1, c1, true}, {at2.outerFade, c1, true});
    }
    return batch.Draw();
}

} // namespace

// ---------------------------------------------------------------------------
// Batches

int TriangleBatch::AddVertex(const TLinePoint& point, const TLineColour& colour, bool transparent)
{
    // Written so that a colour that is not a number gives 0.
    const auto channel = [](float c) {
        return static_cast<uint8_t>((c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f) * 255.0f);
    };
    const TVertex vertex{static_cast<float>(point.x),
                         static_cast<float>(point.y),
                         {channel(colour.r), channel(colour.g), channel(colour.b),
                          transparent ? uint8_t(0) : channel(colour.a)}};
    // After Jump the next vertex is stored twice, completing the zero-area link between two
    // strips.
    const int copies = jump ? 2 : 1;
    jump = false;
    int index = 0;
    for (int i = 0; i < copies; ++i) {
        // Draw keeps the vertices that an unfinished shape still needs, so the shape simply goes
        // on in the buffer. Indices returned earlier no longer hold after such a flush.
        if (count >= kFlushAt)
            Draw();
        index = count;
        vertices[count++] = vertex;
    }
    return index;
}

void TriangleBatch::Jump()
{
    if (count == 0)
        return;
    // Copied before Draw, which moves vertices and changes count. The strip A B C, a jump, then D
    // E F is stored as A B C C D D E F: the four triangles between ABC and DEF have no area and
    // draw nothing.
    const TVertex last = vertices[count - 1];
    if (count >= kFlushAt)
        Draw();
    vertices[count++] = last;
    jump = true;
}

// Never flushes. What does not fit is left out as a whole, and mode pairs other than equal modes
// or a strip into a list add nothing.
void TriangleBatch::Append(const TriangleBatch& other)
{
    if (other.mode == mode) {
        if (count + other.count < kAppendLimit) {
            std::memcpy(&vertices[count], other.vertices, sizeof(TVertex) * size_t(other.count));
            count += other.count;
        }
        return;
    }
    if (other.mode != eStrip || mode != eList || other.count < 3)
        return;
    // A strip of 5 vertices holds 3 triangles and becomes 9 list vertices: 0 1 2, 1 2 3, 2 3 4.
    const int triangles = other.count - 2;
    if (count + 3 * triangles >= kAppendLimit)
        return;
    for (int k = 0; k < triangles; ++k)
        for (int i = 0; i < 3; ++i)
            vertices[count++] = other.vertices[k + i];
}

int TriangleBatch::Draw()
{
    if (count == 0)
        return 0;
    // Without a renderer nothing reaches the device, but the vertex count is still reset or
    // reduced below.
    if (m_pRenderer) {
        TGraphicsSubSystem* device = m_pRenderer->GetSubSystem();
        TShader* program = m_pRenderer->GetProgram(TGraphicsOGL::eProgramVertexColour);
        device->SetBlendFunc(eBlendSrcAlpha, eBlendInvSrcAlpha, eBlendAlphaAsColor, eBlendAlphaAsColor);
        if (program)
            program->Use();
        // Strips are drawn as indexed triangles, so the index buffer must cover count - 2
        // triangles before the draw call.
        if (mode == eStrip && count >= 3)
            m_pRenderer->EnsureStripIndices(count - 2);
        if (TBuffer* buffer = m_pRenderer->NextVertexBuffer())
            buffer->Upload(count * int(sizeof(TVertex)), static_cast<const void*>(vertices));
        TVertexAttrib position, colour;
        position.index = program ? program->GetAttributeLocation("position") : 0;
        position.stride = int(sizeof(TVertex));
        position.components = 2;
        position.componentBytes = 4;
        colour.index = program ? program->GetAttributeLocation("color") : 1;
        // The colour bytes follow x and y, two floats of 4 bytes each.
        colour.offset = 8;
        colour.stride = int(sizeof(TVertex));
        colour.components = 4;
        colour.componentBytes = 1;
        device->SetVertexStreams2(position, colour);
        if (mode == eList)
            device->DrawTriangles(0, count);
        else if (mode == eStrip && count >= 3)
            device->DrawIndexedTriangles(0, 3 * (count - 2));
        else if (mode == eLines)
            device->DrawLines(0, count);
        else if (mode == eLineLoop)
            device->DrawLineLoop(0, count);
    }
    // A full buffer is taken as a flush in the middle of a shape, so the unfinished part is
    // carried over; below the limit the batch is done and starts empty.
    if (count >= kFlushAt)
        KeepUnfinished();
    else
        count = 0;
    return 0;
}

void TriangleBatch::KeepUnfinished()
{
    int first = count, keep = 0;
    switch (mode) {
    case eList:
        // With 100 vertices, 33 triangles are complete and vertex 99 moves to the front.
        keep = count % 3;
        first = count - keep;
        break;
    case eStrip:
        // The next strip vertex forms a triangle with the last two, so both have to stay.
        keep = 2;
        first = count - 2;
        break;
    case eFan:
        // Vertex 0, the fan's centre, stays where it is; the last rim vertex moves next to it.
        vertices[1] = vertices[count - 1];
        count = 2;
        return;
    case eLines:
        keep = count % 2;
        first = count - keep;
        break;
    case eLineLoop:
    case eLineStrip:
        keep = 1;
        first = count - 1;
        break;
    default:
        break;
    }
    // memmove, because the kept vertices may overlap their new place.
    std::memmove(vertices, &vertices[first], sizeof(TVertex) * size_t(keep));
    count = keep;
}

// ---------------------------------------------------------------------------
// Geometry

void ComputeLineWidths(double weight, double& t, double& r)
{
    // t and r keep the caller's values here, which WidthsOf relies on for its defaults.
    if (!(weight >= 0.0))
        return; // negative, or not a number
    // Per whole weight below 6: t and r at its start and their growth over the fraction.
    struct TRow {
        // Each row ends where the next begins, so widths grow without a jump: 0.38 + 0.58 = 0.96,
        // and the last row ends at 1.9 + 0.6 = 2.5, the start of the formula for 6 and more. Keep
        // this when changing a value.
        double t, dt, r, dr;
    };
    static constexpr TRow kRows[6] = {
        {0.05, 0.0, 0.768, 0.0}, {0.05, 0.33, 0.768, 0.312}, {0.38, 0.58, 1.08, 0.0},
        {0.96, 0.48, 1.08, 0.0}, {1.44, 0.46, 1.08, 0.0},    {1.9, 0.6, 1.08, 0.0},
    };
    if (weight >= 6.0) {
        t = 2.5 + 0.5 * (weight - 6.0);
        r = 1.08;
    } else {
        // Weight 2.5 takes row 2 with f = 0.5: t = 0.38 + 0.29 = 0.67 and r = 1.08. The branch
        // above keeps the index at 5 or less.
        const double f = weight - std::trunc(weight);
        const TRow& row = kRows[static_cast<int>(weight)];
        t = row.t + row.dt * f;
        r = row.r + row.dr * f;
    }
    if (weight > 0.0 && weight < kThinAnchorWeight) {
        t *= kThinWidening;
        r *= kThinWidening;
    }
}

// The angle shrinks as the outer radius grows, so chords keep a similar length on wide lines.
// Weight 5 has t + r = 2.98 and a step of 2.8 / 2.98, about 0.94 radians.
float RoundJoinStep(float t, float r)
{
    const float s = t + r;
    if (s <= 2.52f)
        return 0.6f / s;
    if (s <= 4.33f)
        return 2.8f / s;
    return 4.2f / s;
}

float DirectionAngle(double x, double y)
{
    // Expects a unit vector. Rounding can push x slightly past 1, where acos would give NaN, hence
    // the clamp.
    const double c = std::clamp(x, -0.99999999999, 0.99999999999);
    const float angle = static_cast<float>(std::acos(c));
    // Angles run with y pointing down, matching the minus sign in AddArc: (0, -1) gives a quarter
    // turn and (0, 1) three quarters.
    return y > 0.0 ? 2.0f * std::numbers::pi_v<float> - angle : angle;
}

void AddArc(TriangleBatch& batch, const TLinePoint& centre, const TLineColour& rimColour, bool rimTransparent,
            const TLineColour& innerColour, float step, float a1, float a2, double rimRadius,
            double innerRadius, bool skipEnds, const TLinePoint* innerPoint)
{
    constexpr float kPi = std::numbers::pi_v<float>;
    // Shifts one angle by a full turn so that the arc takes the shorter way: from 0 to three
    // quarters of a turn becomes 0 to minus one quarter, drawn backwards.
    if (a1 < a2 && a2 - a1 > kPi)
        a2 -= 2.0f * kPi;
    else if (a1 >= a2 && a1 - a2 > kPi)
        a1 -= 2.0f * kPi;
    if (!(step > 0.0f))
        step = kPi; // a zero-width line: one step does
    const float direction = a1 > a2 ? -1.0f : 1.0f;
    const auto at = [&](float angle, double radius) {
        return TLinePoint{centre.x + radius * std::cos(angle), centre.y - radius * std::sin(angle)};
    };
    const auto emit = [&](float angle) {
        batch.AddVertex(at(angle, rimRadius), rimColour, rimTransparent);
        batch.AddVertex(innerPoint ? *innerPoint : at(angle, innerRadius), innerColour, false);
    };
    // With skipEnds both end angles are left out: the arc starts one step in and the final emit
    // below is skipped.
    float angle = skipEnds ? a1 + direction * step : a1;
    for (int taken = 0; taken < kMaxArcAngles; ++taken) {
        // The last step is replaced by a2 itself so that the arc meets its neighbour exactly. From
        // 0 to 1.57 with step 0.94 the angles are 0, 0.94 and 1.57, not 1.88.
        const bool reached = direction > 0 ? angle >= a2 : angle <= a2;
        if (reached) {
            if (!skipEnds)
                emit(a2);
            return;
        }
        emit(angle);
        angle += direction * step;
    }
}

// Returns 1 when the crossing lies within both segments, 3 only within b, 4 only within a, 5
// within neither, 0 for parallel lines and 2 for lines that coincide. ua and ub are the crossing's
// positions along a and b, 0 to 1 inside; results 0 and 2 leave them untouched.
int IntersectLines(const TLinePoint& a1, const TLinePoint& a2, const TLinePoint& b1, const TLinePoint& b2,
                   TLinePoint& point, double& ua, double& ub)
{
    const double denominator = (b2.y - b1.y) * (a2.x - a1.x) - (b2.x - b1.x) * (a2.y - a1.y);
    const double numeratorA = (b2.x - b1.x) * (a1.y - b1.y) - (b2.y - b1.y) * (a1.x - b1.x);
    const double numeratorB = (a2.x - a1.x) * (a1.y - b1.y) - (a2.y - a1.y) * (a1.x - b1.x);
    if (std::abs(denominator) <= kTiny) {
        if (std::abs(numeratorA) <= kTiny && std::abs(numeratorB) <= kTiny) {
            // Coinciding lines have no single crossing, so the middle of a stands in for it,
            // whether or not the segments overlap.
            point = Midpoint(a1, a2);
            return 2;
        }
        point = {};
        return 0;
    }
    ua = numeratorA / denominator;
    ub = numeratorB / denominator;
    point = a1 + (a2 - a1) * ua;
    const bool aInside = ua >= 0.0 && ua <= 1.0, bInside = ub >= 0.0 && ub <= 1.0;
    if (aInside && bInside)
        return 1;
    if (bInside)
        return 3;
    if (aInside)
        return 4;
    return 5;
}

// Cuts every triangle at the line through p and q and keeps the part on the given side. The batch
// must be in list mode, as vertices are read in threes.
void ClipTrianglesByLine(TriangleBatch& batch, const TLinePoint& p, const TLinePoint& q, int side)
{
    using TVertex = TriangleBatch::TVertex;
    const TLinePoint along = q - p;
    const double sign = side > 0 ? 1.0 : -1.0;
    // The value is scaled by the length of p to q, which does no harm: only its sign and the ratio
    // of two values are used. If p equals q every value is 0 and all triangles stay.
    const auto distance = [&](const TVertex& v) { return sign * Cross(along, TLinePoint{v.x, v.y} - p); };
    const auto between = [](const TVertex& a, const TVertex& b, double da, double db) {
        // Called only for ends on different sides, so the divisor is not 0. With da = 3 and db =
        // -1 the cut lies at 0.75 of the way; colour and alpha are mixed by the same factor, which
        // preserves the fades.
        const double f = da / (da - db);
        TVertex v;
        v.x = static_cast<float>(a.x + (b.x - a.x) * f);
        v.y = static_cast<float>(a.y + (b.y - a.y) * f);
        for (int c = 0; c < 4; ++c)
            v.rgba[c] = static_cast<uint8_t>(std::lround(a.rgba[c] + (b.rgba[c] - a.rgba[c]) * f));
        return v;
    };
    // A separate array is needed because one cut triangle can become two, and writing in place
    // would overwrite vertices not yet read.
    TVertex kept[TriangleBatch::kCapacity];
    int keptCount = 0;
    const auto put = [&](const TVertex& a, const TVertex& b, const TVertex& c) {
        if (keptCount + 3 > TriangleBatch::kCapacity)
            return;
        kept[keptCount++] = a;
        kept[keptCount++] = b;
        kept[keptCount++] = c;
    };
    for (int i = 0; i + 2 < batch.count; i += 3) {
        const TVertex* v = &batch.vertices[i];
        const double d[3] = {distance(v[0]), distance(v[1]), distance(v[2])};
        // A line cuts at most one corner off a triangle, so four points are enough: one corner
        // inside leaves a triangle, two leave a quad. Points on the line count as inside.
        TVertex polygon[4];
        int n = 0;
        for (int k = 0; k < 3; ++k) {
            const int next = (k + 1) % 3;
            if (d[k] >= 0.0)
                polygon[n++] = v[k];
            if ((d[k] >= 0.0) != (d[next] >= 0.0))
                polygon[n++] = between(v[k], v[next], d[k], d[next]);
        }
        if (n >= 3)
            put(polygon[0], polygon[1], polygon[2]);
        if (n == 4)
            put(polygon[0], polygon[2], polygon[3]);
    }
    std::memcpy(batch.vertices, kept, sizeof(TVertex) * size_t(keptCount));
    batch.count = keptCount;
}

// ---------------------------------------------------------------------------
// Drawing

int DrawThickSegment(TGraphicsOGL& renderer, TLinePoint a, TLinePoint b, TLineColour colourA,
                     TLineColour colourB, double weightA, double weightB, const ThickPolylineOptions* options,
                     bool capStart, bool capEnd, int endCapKind)
{
    const ThickPolylineOptions& o = OptionsOrZero(options);
    TSegmentEnd start{a, ThinColour(colourA, weightA), WidthsOf(weightA, o)};
    TSegmentEnd end{b, ThinColour(colourB, weightB), WidthsOf(weightB, o)};
    // Axis-parallel hairlines stay crisp.
    const bool axisParallel = std::abs(b.x - a.x) < kTiny || std::abs(b.y - a.y) < kTiny;
    // Hairlines parallel to an axis get a narrower fade: weight 1 would otherwise have t of about
    // 0.058 and r of about 0.896. Each end is judged by its own weight.
    if (!FadeScaled(o) && axisParallel) {
        for (auto [weight, widths] : {std::pair{weightA, &start.w}, std::pair{weightB, &end.w}})
            if (weight > 0.0 && weight <= 1.0)
                *widths = {0.05, 0.5};
    }
    TriangleBatch batch(&renderer, TriangleBatch::eList);
    // A negative endCapKind means that the end takes the same cap as the start.
    EmitSegment(batch, &renderer, start, end, CapAt(capStart, o.capKind),
                CapAt(capEnd, endCapKind < 0 ? o.capKind : endCapKind), o);
    return batch.Draw();
}

int DrawThickPolyline(TGraphicsOGL& renderer, const TLinePoint* points, const TLineColour* colours,
                      const double* weights, int count, const ThickPolylineOptions* options)
{
    if (count < 2 || !points || !colours || !weights)
        return 0;
    const ThickPolylineOptions& o = OptionsOrZero(options);
    // Two points have no inner point, so the anchor loop below would draw nothing.
    if (count == 2)
        return DrawThickSegment(renderer, points[0], points[1], colours[0], colours[1], weights[0],
                                weights[1], &o, true, true, -1);
    int result = 0;
    // One anchor per inner point. Five points give P0 P1 M12, M12 P2 M23 and M23 P3 P4, where M is
    // a midpoint; three points give a single anchor that is both first and last.
    for (int i = 1; i <= count - 2; ++i) {
        TAnchor anchor;
        const bool first = i == 1, last = i == count - 2;
        // Neighbouring anchors compute the same midpoint, averaged colour and averaged weight, so
        // their edges meet without a gap or a step in width.
        anchor.p[0] = first ? points[0] : Midpoint(points[i - 1], points[i]);
        anchor.colour[0] = first ? colours[0] : Average(colours[i - 1], colours[i]);
        anchor.weight[0] = first ? weights[0] : (weights[i - 1] + weights[i]) * 0.5;
        anchor.p[1] = points[i];
        anchor.colour[1] = colours[i];
        anchor.weight[1] = weights[i];
        anchor.p[2] = last ? points[count - 1] : Midpoint(points[i], points[i + 1]);
        anchor.colour[2] = last ? colours[count - 1] : Average(colours[i], colours[i + 1]);
        anchor.weight[2] = last ? weights[count - 1] : (weights[i] + weights[i + 1]) * 0.5;
        // Midpoint ends stay without a cap, since the next anchor continues the line there.
        anchor.startCap = first;
        anchor.endCap = last;
        result = DrawAnchor(renderer, anchor, o);
    }
    return result;
}
