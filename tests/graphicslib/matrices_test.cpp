// Row-major vectors and matrices, and the integer rectangle intersections.

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "graphicslib/matrices.h"

namespace {

// Compares per component with a non-fatal check, so one failure still reports the other two
// components. A NaN fails too, since its difference is never within the tolerance.
void ExpectNear(const TVector3& v, const TVector3& expected, float tolerance)
{
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

// Rounded to float, this is not exactly pi/2: its cosine is about -4.4e-8, not 0. Results of turns
// by it are therefore compared with a tolerance.
constexpr float kHalfPi = static_cast<float>(std::numbers::pi / 2);

} // namespace

// Pins the sense of each in-place turn for a positive angle: X takes +y to -z, Z takes +x to +y, Y
// takes +x to +z.
TEST(TVector3, Rotations)
{
    TVector3 v(0, 1, 0);
    v.RotateX(kHalfPi);
    ExpectNear(v, TVector3(0, 0, -1), 1e-6f);
    TVector3 w(1, 0, 0);
    w.RotateZ(kHalfPi);
    ExpectNear(w, TVector3(0, 1, 0), 1e-6f);
    TVector3 u(1, 0, 0);
    u.RotateY(kHalfPi);
    ExpectNear(u, TVector3(0, 0, 1), 1e-6f);
}

TEST(TVector3, Arithmetic)
{
    const TVector3 a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(a + b, TVector3(5, 7, 9));
    EXPECT_EQ(b - a, TVector3(3, 3, 3));
    EXPECT_EQ(2.0f * a, TVector3(2, 4, 6));
    EXPECT_EQ(b / 2.0f, TVector3(2, 2.5f, 3));
    EXPECT_EQ(a.Dot(b), 32.0f);
    EXPECT_EQ(TVector3(1, 0, 0).Cross(TVector3(0, 1, 0)), TVector3(0, 0, 1));
    EXPECT_EQ(TVector3(3, 4, 0).Length(), 5.0f);
    TVector3 n(0, 3, 4);
    n.Normalize();
    EXPECT_EQ(n, TVector3(0, 0.6f, 0.8f));
    // The receiver is the axis and the argument is the vector projected. The axis need not be unit
    // length: the dot product 10 over the squared length 4 gives 2.5, and 2.5 * (2, 0, 0) = (5, 0,
    // 0).
    EXPECT_EQ(TVector3(2, 0, 0).Project(TVector3(5, 7, 0)), TVector3(5, 0, 0));
}

// Neither call guards against a zero length: 0/0 yields NaN in the components instead of leaving
// the vector at zero. Callers that may hold a zero vector have to test for it beforehand.
TEST(TVector3, ZeroVectorGivesNaNs)
{
    TVector3 zero;
    zero.Normalize();
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));
    // NaN is unequal even to itself, so comparing the result with a known vector could not detect
    // this state; hence the isnan checks.
    EXPECT_FALSE(zero == zero);
    const TVector3 p = TVector3().Project(TVector3(1, 2, 3));
    EXPECT_TRUE(std::isnan(p.x));
}

TEST(TMatrix3, RowVectorsAndColumns)
{
    TMatrix3 m;
    for (int i = 0; i < 9; ++i)
        m.m[i] = float(i + 1);
    // Powers of ten keep the three terms of each sum apart: x' = 1 + 40 + 700 = 741 as a row
    // vector, but 1 + 20 + 300 = 321 as a column, so mixing up the conventions cannot pass.
    const TVector3 v(1, 10, 100);
    // Row vector: x' = m0 + 10 m3 + 100 m6.
    EXPECT_EQ(v * m, TVector3(1 + 40 + 700, 2 + 50 + 800, 3 + 60 + 900));
    EXPECT_EQ(m.Transform(v), v * m);
    TVector3 c = v;
    c.MultiplyColumn(m);
    EXPECT_EQ(c, TVector3(1 + 20 + 300, 4 + 50 + 600, 7 + 80 + 900));
    TMatrix3 t = m;
    t.Transpose();
    EXPECT_EQ(v * t, c);
    // A 2D translation sits in elements 6 and 7.
    TMatrix3 move;
    move.SetIdentity();
    move.m[6] = 5;
    move.m[7] = -2;
    // The third component must be 1 for the move to take effect, as it multiplies elements 6 and
    // 7: x = 1 + 5, y = 1 - 2.
    EXPECT_EQ(TVector3(1, 1, 1) * move, TVector3(6, -1, 1));
}

// The operands are a turn and a shear (y gains 2x) with a shift by 4, which do not commute, so a
// swapped product order would show.
TEST(TMatrix3, ProductAppliesTheLeftFirst)
{
    TMatrix3 a, b;
    a.SetRotationZ(0.3f);
    b.SetIdentity();
    b.m[6] = 4;
    b.m[1] = 2;
    const TVector3 v(1.5f, -2, 1);
    // The two groupings round differently, which is why this check has a tolerance.
    ExpectNear(v * (a * b), (v * a) * b, 1e-5f);
    TMatrix3 c = a;
    c *= b;
    EXPECT_EQ(c, a * b);
    EXPECT_EQ(a + a, 2.0f * a);
    EXPECT_EQ((b + b) - b, b);
}

TEST(TMatrix4, TranslationAndProducts)
{
    TMatrix4 t;
    t.SetTranslation(5, 6, 7);
    EXPECT_EQ(t.Transform(TVector4(1, 2, 3, 1)), TVector4(6, 8, 10, 1));
    TMatrix4 r, s, product;
    r.SetRotationX(0.7f);
    s.SetScale(2, 3, 4);
    // Writes r * s into the second argument; for row vectors that means r acts first, then s.
    r.Multiply(s, product);
    const TVector4 v(1, -1, 2, 1);
    const TVector4 expected = s.Transform(r.Transform(v));
    const TVector4 got = product.Transform(v);
    EXPECT_NEAR(got.x, expected.x, 1e-5f);
    EXPECT_NEAR(got.y, expected.y, 1e-5f);
    EXPECT_NEAR(got.z, expected.z, 1e-5f);
    EXPECT_EQ(got.w, 1.0f);
    // In place into one of the operands.
    TMatrix4 inPlace = r;
    // The destination is also the left operand here, so the result must not depend on elements
    // already overwritten.
    inPlace *= s;
    EXPECT_EQ(inPlace, product);
    TMatrix4 transposed = t;
    transposed.Transpose();
    EXPECT_EQ(transposed.m[3], 5.0f);
    EXPECT_EQ(transposed.m[12], 0.0f);
}

// The matrix turns +x to -z, the opposite of TVector3::RotateY with the same angle, so one cannot
// replace the other without negating the angle.
TEST(TMatrix4, RotationRows)
{
    TMatrix4 y;
    y.SetRotationY(kHalfPi);
    const TVector4 v = y.Transform(TVector4(1, 0, 0, 1));
    EXPECT_NEAR(v.x, 0, 1e-6f);
    EXPECT_NEAR(v.z, -1, 1e-6f);
    EXPECT_EQ(y.m[15], 1.0f);
    EXPECT_EQ(y.m[5], 1.0f);
}

// Depth runs from 0 to 1 with w = z. For near 1 and far 101, m[10] = 101/100; z = 1 gives 1.01 -
// 1.01 = 0, and z = 101 gives (102.01 - 1.01)/101 = 1.
TEST(TMatrix4, Perspective)
{
    TMatrix4 p;
    p.SetPerspective(1, 101, 1);
    EXPECT_FLOAT_EQ(p.m[0], 1);
    EXPECT_FLOAT_EQ(p.m[5], 1);
    EXPECT_FLOAT_EQ(p.m[10], 1.01f);
    EXPECT_EQ(p.m[11], 1.0f);
    EXPECT_FLOAT_EQ(p.m[14], -1.01f);
    EXPECT_EQ(p.m[15], 0.0f);
    TMatrix4 q;
    // With near 2, the scales fit 2 * 2 / 8 = 0.5 across and 2 * 2 / 4 = 1 down, and m[10] = 10 /
    // (10 - 2).
    q.SetPerspective(2, 10, 8, 4);
    EXPECT_FLOAT_EQ(q.m[0], 0.5f);
    EXPECT_FLOAT_EQ(q.m[5], 1.0f);
    EXPECT_FLOAT_EQ(q.m[10], 1.25f);
}

TEST(TMatrix4, LookAtIsAnOrthonormalFrame)
{
    TMatrix4 m;
    // The up vector is deliberately not perpendicular to the forward one: removing its part along
    // forward turns (0, 1, 0.5) into (0, 1, 0).
    m.SetLookAt(TVector3(0, 0, 1), TVector3(0, 1, 0.5f));
    // Columns: up x forward, up, forward.
    EXPECT_EQ(TVector3(m.m[2], m.m[6], m.m[10]), TVector3(0, 0, 1));
    EXPECT_EQ(TVector3(m.m[1], m.m[5], m.m[9]), TVector3(0, 1, 0));
    EXPECT_EQ(TVector3(m.m[0], m.m[4], m.m[8]), TVector3(1, 0, 0));
    EXPECT_EQ(m.m[15], 1.0f);
    EXPECT_EQ(m.m[12], 0.0f);
    TMatrix4 spherical;
    // The overload taking two angles: both zero look along +z.
    spherical.SetLookAt(0.0f, 0.0f, TVector3(0, 1, 0));
    EXPECT_NEAR(spherical.m[10], 1.0f, 1e-6f);
}

TEST(IntersectRects, EdgeRects)
{
    TEdgeRect out;
    EXPECT_TRUE(IntersectEdgeRects(out, {0, 0, 10, 10}, {5, 5, 20, 20}));
    EXPECT_EQ(out, (TEdgeRect{5, 5, 10, 10}));
    // Right and bottom edges are exclusive, so rectangles sharing only x = 10 do not intersect.
    // The output is overwritten even then, with an inverted rectangle.
    EXPECT_FALSE(IntersectEdgeRects(out, {0, 0, 10, 10}, {10, 0, 20, 10}));
    EXPECT_EQ(out, (TEdgeRect{0, 0, -1, -1}));
}

TEST(IntersectRects, WxRects)
{
    wxRect out;
    EXPECT_TRUE(IntersectRects(out, {0, 0, 10, 10}, {5, 5, 10, 10}));
    EXPECT_EQ(out, wxRect(5, 5, 5, 5));
    EXPECT_FALSE(IntersectRects(out, {0, 0, 10, 10}, {10, 0, 10, 10}));
    // On a miss both sizes are zeroed, although the rectangles share 10 rows; only the position is
    // still the larger left and top.
    EXPECT_EQ(out, wxRect(10, 0, 0, 0));
}

// Unlike the forms above, the Try forms leave the output alone when they refuse. Touching sides,
// separate rectangles and a zero-width one all count as refusals.
TEST(IntersectRects, TryFormsAcceptOnlyStrictOverlaps)
{
    const struct
    {
        wxRect a, b;
        bool accepted;
        wxRect result;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, true, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {2, 3, 4, 4}, true, {2, 3, 4, 4}},
        {{0, 0, 10, 10}, {10, 0, 10, 10}, false, {}},
        {{0, 0, 10, 10}, {0, 10, 10, 10}, false, {}},
        {{0, 0, 10, 10}, {20, 20, 5, 5}, false, {}},
        {{0, 0, 0, 10}, {0, 0, 10, 10}, false, {}},
    };
    for (const auto& c : cases) {
        // A sentinel that no case produces, so any write on refusal is noticed.
        const wxRect untouched(-7, -7, -7, -7);
        wxRect out = untouched;
        EXPECT_EQ(TryIntersectRects(out, c.a, c.b), c.accepted);
        EXPECT_EQ(out, c.accepted ? c.result : untouched);
        // The same table drives the edge form, with position plus size as the far edge: {5, 5, 10,
        // 10} becomes edges 5, 5, 15, 15.
        const TEdgeRect ea{c.a.x, c.a.y, c.a.x + c.a.width, c.a.y + c.a.height};
        const TEdgeRect eb{c.b.x, c.b.y, c.b.x + c.b.width, c.b.y + c.b.height};
        const TEdgeRect eUntouched{-7, -7, -7, -7};
        TEdgeRect eout = eUntouched;
        EXPECT_EQ(TryIntersectEdgeRects(eout, ea, eb), c.accepted);
        const TEdgeRect eExpected{c.result.x, c.result.y, c.result.x + c.result.width,
                                  c.result.y + c.result.height};
        EXPECT_EQ(eout, c.accepted ? eExpected : eUntouched);
    }
}

// --- column-major reading of the model and view matrices ---

namespace {

/// Column-major M (element (r, c) at 4c + r) times the column (x, y, z, w).
TVector4 ApplyColumnMajor(const TMatrix4& m, const TVector4& v)
{
    // Spelled out here so that the expectations do not rest on the library's own products. The
    // sums equal those of a row vector times the same memory read row-major.
    TVector4 r;
    float* out[4] = {&r.x, &r.y, &r.z, &r.w};
    for (int row = 0; row < 4; ++row)
        *out[row] = m.m[row] * v.x + m.m[4 + row] * v.y + m.m[8 + row] * v.z + m.m[12 + row] * v.w;
    return r;
}

} // namespace

TEST(ColumnMajorMatrix, ConstructorsAndIdentityProducts)
{
    const TMatrix4 identity(1.0f);
    TMatrix4 expected;
    expected.SetIdentity();
    EXPECT_EQ(identity, expected);
    const TMatrix4 diagonal(2.5f);
    EXPECT_EQ(diagonal.m[0], 2.5f);
    EXPECT_EQ(diagonal.m[15], 2.5f);
    EXPECT_EQ(diagonal.m[1], 0.0f);

    // Sixteen distinct small integers, -7 to 38, so a misplaced element shows and the products
    // stay exact in float.
    TMatrix4 a;
    for (int i = 0; i < 16; ++i)
        a.m[i] = float(i * 3 - 7);
    TMatrix4 out;
    TMatrix4::Multiply(out, identity, a);
    EXPECT_EQ(out, a);
    TMatrix4::Multiply(out, a, identity);
    EXPECT_EQ(out, a);
}

TEST(ColumnMajorMatrix, ProductAppliesTheRightOperandFirst)
{
    TMatrix4 translate(1.0f), scale(1.0f);
    translate.m[12] = 10.0f; // column-major translation
    scale.m[0] = 2.0f;
    TMatrix4 both;
    TMatrix4::Multiply(both, translate, scale); // scale first, then move
    // x = 1 is doubled to 2, then moved to 12; in the other order below it is moved to 11, then
    // doubled to 22.
    EXPECT_EQ(ApplyColumnMajor(both, {1, 0, 0, 1}), TVector4(12, 0, 0, 1));
    TMatrix4::Multiply(both, scale, translate); // move first, then scale
    EXPECT_EQ(ApplyColumnMajor(both, {1, 0, 0, 1}), TVector4(22, 0, 0, 1));
    // The same memory read row-major: b * a.
    EXPECT_EQ(both, translate * scale);
    // Either operand may be the output.
    TMatrix4 inPlace = scale;
    TMatrix4::Multiply(inPlace, inPlace, translate);
    EXPECT_EQ(inPlace, both);
}

// The static LookAt takes eye, target and up, and puts the view direction on -z, whereas SetLookAt
// above puts it on +z and stores no position.
TEST(ColumnMajorMatrix, LookAtDownMinusZIsTheIdentity)
{
    const TMatrix4 view = TMatrix4::LookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    EXPECT_EQ(view, TMatrix4(1.0f));
    // From (0, 0, 5) towards the origin: the origin ends 5 in front (z = -5).
    const TMatrix4 moved = TMatrix4::LookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(ApplyColumnMajor(moved, {0, 0, 0, 1}), TVector4(0, 0, -5, 1));
}

// The bounds are left, right, bottom, top: x = 2 lands on 1 and y = 0 on -1. Depth is merely
// negated.
TEST(ColumnMajorMatrix, OrthoMapsTheCentreAndFlipsDepth)
{
    const TMatrix4 ortho = TMatrix4::Ortho(0, 2, 0, 2);
    EXPECT_EQ(ApplyColumnMajor(ortho, {1, 1, 0, 1}), TVector4(0, 0, 0, 1));
    EXPECT_EQ(ApplyColumnMajor(ortho, {2, 0, 1, 1}), TVector4(1, -1, -1, 1));
    EXPECT_EQ(ortho.m[10], -1.0f);
}

TEST(ColumnMajorMatrix, PerspectiveOfNinetyDegrees)
{
    const TMatrix4 p = TMatrix4::Perspective(float(M_PI / 2), 2.0f, 1.0f, 3.0f);
    EXPECT_NEAR(p.m[0], 0.5f, 1e-6f);
    EXPECT_NEAR(p.m[5], 1.0f, 1e-6f);
    // From near 1 and far 3: -(3 + 1)/(3 - 1) = -2 here, and -2 * 3 * 1/(3 - 1) = -3 in m[14].
    EXPECT_EQ(p.m[10], -2.0f);
    EXPECT_EQ(p.m[11], -1.0f);
    EXPECT_EQ(p.m[14], -3.0f);
    EXPECT_EQ(p.m[15], 0.0f);
    // The near plane maps to depth -1, the far plane to +1.
    const TVector4 nearPoint = ApplyColumnMajor(p, {0, 0, -1, 1});
    // z = -3 gives 6 - 3 = 3 with w = 3, so the depth is 1 only after the division by w.
    const TVector4 farPoint = ApplyColumnMajor(p, {0, 0, -3, 1});
    EXPECT_FLOAT_EQ(nearPoint.z / nearPoint.w, -1.0f);
    EXPECT_FLOAT_EQ(farPoint.z / farPoint.w, 1.0f);
}

// The static helpers return new values and leave their arguments alone, unlike the in-place
// Normalize member. Multiply works per component, and the TVector4 forms include w.
TEST(ColumnMajorMatrix, VectorHelpers)
{
    const TVector3 a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(TVector3::Multiply(a, b), TVector3(4, 10, 18));
    EXPECT_EQ(TVector3::Scale(a, 2), TVector3(2, 4, 6));
    EXPECT_EQ(TVector3::Subtract(b, a), TVector3(3, 3, 3));
    EXPECT_EQ(TVector3::Cross(a, b), TVector3(-3, 6, -3));
    EXPECT_EQ(TVector3::Dot(a, b), 32.0f);
    EXPECT_EQ(TVector3::Normalize({0, 3, 4}), TVector3(0, 0.6f, 0.8f));
    EXPECT_EQ(TVector4::Scale({1, 2, 3, 4}, 0.5f), TVector4(0.5f, 1, 1.5f, 2));
    EXPECT_EQ(TVector4::Add({1, 2, 3, 4}, {4, 3, 2, 1}), TVector4(5, 5, 5, 5));
}
