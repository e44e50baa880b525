/*
 * Carries out the float vector and matrix arithmetic behind the renderer's transforms, and clips
 * integer rectangles. The templates in the unnamed namespace do the element work for flat N x N
 * arrays, and the 3x3 and 4x4 members forward to them, so a change to one helper reaches both
 * sizes. The setters overwrite the whole matrix instead of composing with it; a chain is built by
 * multiplying. Members work on row vectors, while the static builders near the end fill the same
 * floats for column vectors, so results of the two groups need care when mixed.
 */
#include "graphicslib/matrices.h"

#include <algorithm>
#include <cmath>

namespace {

// Angles go through double precision and are rounded once, so results do not depend
// on the float library's own sine.
float Sin(float a)
{
    return static_cast<float>(std::sin(static_cast<double>(a)));
}

float Cos(float a)
{
    return static_cast<float>(std::cos(static_cast<double>(a)));
}

template <size_t N>
void SetDiagonal(float (&m)[N * N], const float (&diagonal)[N])
{
    std::fill(std::begin(m), std::end(m), 0.0f);
    for (size_t i = 0; i < N; ++i)
        m[i * N + i] = diagonal[i];
}

// N cannot be deduced from an N * N array bound, so callers have to name it.
template <size_t N>
void MultiplyInto(const float (&a)[N * N], const float (&b)[N * N], float (&out)[N * N])
{
    // The product is gathered apart from out because operator*= passes the same array as a and
    // out; writing directly would feed finished elements into later sums.
    float r[N * N];
    for (size_t row = 0; row < N; ++row)
        for (size_t col = 0; col < N; ++col) {
            float sum = 0.0f;
            for (size_t k = 0; k < N; ++k)
                sum += a[row * N + k] * b[k * N + col];
            r[row * N + col] = sum;
        }
    std::copy(std::begin(r), std::end(r), std::begin(out));
}

template <size_t N>
void TransposeInPlace(float (&m)[N * N])
{
    // Only pairs above the diagonal are visited; running col from 0 would swap each pair twice and
    // restore the original.
    for (size_t row = 0; row < N; ++row)
        for (size_t col = row + 1; col < N; ++col)
            std::swap(m[row * N + col], m[col * N + row]);
}

// Writes the 3x3 rotation rows into the upper-left block of an N x N identity.
template <size_t N>
void SetRotation(float (&m)[N * N], const float (&rows)[9])
{
    // For N = 4 the last row and column stay those of the identity, so the rotation brings no
    // translation and leaves w alone.
    float diagonal[N];
    std::fill(std::begin(diagonal), std::end(diagonal), 1.0f);
    SetDiagonal<N>(m, diagonal);
    for (size_t row = 0; row < 3; ++row)
        for (size_t col = 0; col < 3; ++col)
            m[row * N + col] = rows[row * 3 + col];
}

template <size_t N>
void RotationX(float (&m)[N * N], float a)
{
    const float c = Cos(a), s = Sin(a);
    // Under v * M a quarter turn takes (0, 1, 0) to the second row, (0, 0, 1).
    SetRotation<N>(m, {1, 0, 0, 0, c, s, 0, -s, c});
}

template <size_t N>
void RotationY(float (&m)[N * N], float a)
{
    const float c = Cos(a), s = Sin(a);
    SetRotation<N>(m, {c, 0, -s, 0, 1, 0, s, 0, c});
}

template <size_t N>
void RotationZ(float (&m)[N * N], float a)
{
    const float c = Cos(a), s = Sin(a);
    SetRotation<N>(m, {c, s, 0, -s, c, 0, 0, 0, 1});
}

template <class M, class F>
M ElementWise(const M& a, const M& b, F op)
{
    M r;
    for (size_t i = 0; i < std::size(r.m); ++i)
        r.m[i] = op(a.m[i], b.m[i]);
    return r;
}

template <class M>
M Scaled(const M& a, float f)
{
    M r;
    for (size_t i = 0; i < std::size(r.m); ++i)
        r.m[i] = a.m[i] * f;
    return r;
}

template <class M>
bool SameElements(const M& a, const M& b)
{
    // Exact float comparison without tolerance: 0 equals -0, and a matrix holding a NaN differs
    // even from itself.
    return std::equal(std::begin(a.m), std::end(a.m), std::begin(b.m));
}

} // namespace

float TVector3::Length() const
{
    return std::sqrt(Dot(*this));
}

void TVector3::Normalize()
{
    *this /= Length();
}

TVector3 TVector3::Project(const TVector3& other) const
{
    // Dividing by the squared length means this vector need not be a unit one: (2, 0, 0) with
    // other (3, 4, 0) gives a factor of 6 / 4 and the result (3, 0, 0). A zero vector gives NaN.
    return *this * (Dot(other) / Dot(*this));
}

void TVector3::MultiplyColumn(const TMatrix3& matrix)
{
    // The right side is built completely before the assignment, so all three sums read the old x,
    // y and z.
    const float* m = matrix.m;
    *this = {m[0] * x + m[1] * y + m[2] * z, m[3] * x + m[4] * y + m[5] * z, m[6] * x + m[7] * y + m[8] * z};
}

void TVector3::RotateX(float a)
{
    const float c = Cos(a), s = Sin(a);
    // The new y waits in ny because the z line still needs the old one. The result equals
    // MultiplyColumn with SetRotationX(a): a quarter turn takes (0, 1, 0) to (0, 0, -1).
    const float ny = y * c + z * s;
    z = z * c - y * s;
    y = ny;
}

void TVector3::RotateY(float a)
{
    const float c = Cos(a), s = Sin(a);
    // Also the M * v product, here with SetRotationY(a): a quarter turn takes (1, 0, 0) to (0, 0,
    // 1).
    const float nx = x * c - z * s;
    z = x * s + z * c;
    x = nx;
}

void TVector3::RotateZ(float a)
{
    const float c = Cos(a), s = Sin(a);
    // This one equals v * M with SetRotationZ(a): a quarter turn takes (1, 0, 0) to (0, 1, 0).
    const float nx = x * c - y * s;
    y = x * s + y * c;
    x = nx;
}

TVector3 operator*(const TVector3& v, const TMatrix3& matrix)
{
    const float* m = matrix.m;
    // Each result component is v dotted with a column of the matrix, hence the index step of 3.
    return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
            m[2] * v.x + m[5] * v.y + m[8] * v.z};
}

float TVector4::Length() const
{
    return std::sqrt(Dot(*this));
}

void TVector4::Normalize()
{
    *this /= Length();
}

TVector4 TVector4::Project(const TVector4& other) const
{
    return *this * (Dot(other) / Dot(*this));
}

void TMatrix3::SetIdentity()
{
    SetDiagonal<3>(m, {1, 1, 1});
}

bool TMatrix3::operator==(const TMatrix3& o) const
{
    return SameElements(*this, o);
}

TMatrix3 TMatrix3::operator+(const TMatrix3& o) const
{
    return ElementWise(*this, o, [](float a, float b) { return a + b; });
}

TMatrix3 TMatrix3::operator-(const TMatrix3& o) const
{
    return ElementWise(*this, o, [](float a, float b) { return a - b; });
}

TMatrix3& TMatrix3::operator+=(const TMatrix3& o)
{
    return *this = *this + o;
}

TMatrix3& TMatrix3::operator-=(const TMatrix3& o)
{
    return *this = *this - o;
}

TMatrix3 TMatrix3::operator*(float f) const
{
    return Scaled(*this, f);
}

TMatrix3& TMatrix3::operator*=(float f)
{
    return *this = *this * f;
}

TMatrix3 TMatrix3::operator*(const TMatrix3& other) const
{
    TMatrix3 r;
    MultiplyInto<3>(m, other.m, r.m);
    return r;
}

TMatrix3& TMatrix3::operator*=(const TMatrix3& other)
{
    MultiplyInto<3>(m, other.m, m);
    return *this;
}

TVector3 TMatrix3::Transform(const TVector3& v) const
{
    return v * *this;
}

void TMatrix3::Transpose()
{
    TransposeInPlace<3>(m);
}

void TMatrix3::SetRotationX(float a)
{
    RotationX<3>(m, a);
}

void TMatrix3::SetRotationY(float a)
{
    RotationY<3>(m, a);
}

void TMatrix3::SetRotationZ(float a)
{
    RotationZ<3>(m, a);
}

void TMatrix4::SetIdentity()
{
    SetDiagonal<4>(m, {1, 1, 1, 1});
}

bool TMatrix4::operator==(const TMatrix4& o) const
{
    return SameElements(*this, o);
}

TMatrix4 TMatrix4::operator+(const TMatrix4& o) const
{
    return ElementWise(*this, o, [](float a, float b) { return a + b; });
}

TMatrix4 TMatrix4::operator-(const TMatrix4& o) const
{
    return ElementWise(*this, o, [](float a, float b) { return a - b; });
}

TMatrix4& TMatrix4::operator+=(const TMatrix4& o)
{
    return *this = *this + o;
}

TMatrix4& TMatrix4::operator-=(const TMatrix4& o)
{
    return *this = *this - o;
}

TMatrix4 TMatrix4::operator*(float f) const
{
    return Scaled(*this, f);
}

TMatrix4& TMatrix4::operator*=(float f)
{
    return *this = *this * f;
}

void TMatrix4::Multiply(const TMatrix4& other, TMatrix4& result) const
{
    MultiplyInto<4>(m, other.m, result.m);
}

TMatrix4 TMatrix4::operator*(const TMatrix4& other) const
{
    TMatrix4 r;
    Multiply(other, r);
    return r;
}

TMatrix4& TMatrix4::operator*=(const TMatrix4& other)
{
    Multiply(other, *this);
    return *this;
}

TVector4 TMatrix4::Transform(const TVector4& v) const
{
    // The last row is weighted by w: a point with w = 1 is translated, a direction with w = 0 is
    // not.
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

void TMatrix4::Transpose()
{
    TransposeInPlace<4>(m);
}

void TMatrix4::SetRotationX(float a)
{
    RotationX<4>(m, a);
}

void TMatrix4::SetRotationY(float a)
{
    RotationY<4>(m, a);
}

void TMatrix4::SetRotationZ(float a)
{
    RotationZ<4>(m, a);
}

void TMatrix4::SetScale(float x, float y, float z)
{
    SetDiagonal<4>(m, {x, y, z, 1});
}

void TMatrix4::SetTranslation(float x, float y, float z)
{
    // Must come first, since it clears all sixteen elements.
    SetIdentity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

void TMatrix4::SetLookAt(const TVector3& forward, const TVector3& upHint)
{
    // Takes away the hint's share along forward, which is exact only for a unit forward. With
    // forward (0, 0, 1) and hint (0, 1, 1) up becomes (0, 1, 0) and side (1, 0, 0). The hint must
    // not be parallel to forward, or no length is left to divide by.
    TVector3 up = upHint - forward * forward.Dot(upHint);
    up /= up.Length();
    const TVector3 side = up.Cross(forward);
    const TVector3 columns[3] = {side, up, forward};
    std::fill(std::begin(m), std::end(m), 0.0f);
    for (int c = 0; c < 3; ++c) {
        // With the axes as columns, v * M yields v's dot products with side, up and forward, that
        // is, its coordinates in the frame.
        m[0 * 4 + c] = columns[c].x;
        m[1 * 4 + c] = columns[c].y;
        m[2 * 4 + c] = columns[c].z;
    }
    m[15] = 1.0f;
}

void TMatrix4::SetLookAt(float azimuth, float polar, const TVector3& upHint)
{
    // polar is measured from +z and azimuth from +x in the xy plane; the length is 1 up to
    // rounding, as the other overload requires.
    const TVector3 forward(Cos(azimuth) * Sin(polar), Sin(azimuth) * Sin(polar), Cos(polar));
    SetLookAt(forward, upHint);
}

void TMatrix4::SetPerspective(float nearZ, float farZ, float halfExtent)
{
    SetPerspective(nearZ, farZ, 2.0f * halfExtent, 2.0f * halfExtent);
    // The same scale as 2 * nearZ / (2 * halfExtent), written straight from the half size.
    m[0] = m[5] = nearZ / halfExtent;
}

void TMatrix4::SetPerspective(float nearZ, float farZ, float width, float height)
{
    std::fill(std::begin(m), std::end(m), 0.0f);
    m[0] = 2.0f * nearZ / width;
    m[5] = 2.0f * nearZ / height;
    // After division by w' = z, depth runs from 0 at nearZ to 1 at farZ. With 1 and 5, m[10] =
    // 1.25 and m[14] = -1.25: z = 5 gives 5 / 5 = 1.
    m[10] = farZ / (farZ - nearZ);
    m[11] = 1.0f;
    m[14] = -nearZ * farZ / (farZ - nearZ);
}

bool IntersectEdgeRects(TEdgeRect& out, const TEdgeRect& a, const TEdgeRect& b)
{
    // out may be a but not b, which this copy would overwrite before it is read.
    out = a;
    out.left = std::max(out.left, b.left);
    out.top = std::max(out.top, b.top);
    out.right = std::min(out.right, b.right);
    out.bottom = std::min(out.bottom, b.bottom);
    // Edges that merely touch leave a difference of 0 and count as empty.
    if (static_cast<long>(out.right) - out.left > 0 && static_cast<long>(out.bottom) - out.top > 0)
        return true;
    out = {0, 0, -1, -1};
    return false;
}

// ---------------------------------------------------------------------------
// Column-major reading (the 3D models' view and projection matrices)

void TMatrix4::Multiply(TMatrix4& out, const TMatrix4& a, const TMatrix4& b)
{
    const auto column = [&a](int c) { return TVector4(a.m[4 * c], a.m[4 * c + 1], a.m[4 * c + 2], a.m[4 * c + 3]); };
    TMatrix4 r;
    for (int j = 0; j < 4; ++j) {
        const float* w = &b.m[4 * j];
        // The columns are added in pairs, (0 + 1) + (2 + 3); another grouping can change the last
        // bits of the floats.
        const TVector4 sum = TVector4::Add(TVector4::Add(TVector4::Scale(column(0), w[0]), TVector4::Scale(column(1), w[1])),
                                           TVector4::Add(TVector4::Scale(column(2), w[2]), TVector4::Scale(column(3), w[3])));
        r.m[4 * j] = sum.x;
        r.m[4 * j + 1] = sum.y;
        r.m[4 * j + 2] = sum.z;
        r.m[4 * j + 3] = sum.w;
    }
    out = r;
}

TMatrix4 TMatrix4::Ortho(float left, float right, float bottom, float top)
{
    TMatrix4 r(1.0f);
    r.m[0] = 2.0f / (right - left);
    r.m[5] = 2.0f / (top - bottom);
    r.m[10] = -1.0f;
    // Moves the centre of the range to 0: for left 0 and right 800 the scale is 0.0025 and the
    // offset -1, so x = 800 lands on 1.
    r.m[12] = -(right + left) / (right - left);
    r.m[13] = -(top + bottom) / (top - bottom);
    return r;
}

TMatrix4 TMatrix4::Perspective(float fovy, float aspect, float nearZ, float farZ)
{
    const float t = std::tan(fovy / 2.0f);
    TMatrix4 r;
    r.m[0] = 1.0f / (aspect * t);
    r.m[5] = 1.0f / t;
    // The view looks down -z and w' = -z. With near 1 and far 3, m[10] = -2 and m[14] = -3, so z =
    // -1 maps to depth -1 and z = -3 to 1.
    r.m[10] = -(farZ + nearZ) / (farZ - nearZ);
    r.m[11] = -1.0f;
    r.m[14] = -(2.0f * farZ * nearZ) / (farZ - nearZ);
    return r;
}

TMatrix4 TMatrix4::LookAt(const TVector3& eye, const TVector3& centre, const TVector3& up)
{
    const TVector3 f = TVector3::Normalize(TVector3::Subtract(centre, eye));
    // Normalized because the cross product shortens when up is not perpendicular to f; u needs no
    // such step, being the product of two perpendicular unit vectors.
    const TVector3 s = TVector3::Normalize(TVector3::Cross(f, up));
    const TVector3 u = TVector3::Cross(s, f);
    TMatrix4 r(1.0f);
    r.m[0] = s.x;
    r.m[4] = s.y;
    r.m[8] = s.z;
    r.m[1] = u.x;
    r.m[5] = u.y;
    r.m[9] = u.z;
    r.m[2] = -f.x;
    r.m[6] = -f.y;
    r.m[10] = -f.z;
    // The offsets carry eye to the origin: from (0, 0, 5) looking at (0, 0, 0), f is (0, 0, -1)
    // and m[14] = -5, which puts the centre 5 units ahead.
    r.m[12] = -TVector3::Dot(s, eye);
    r.m[13] = -TVector3::Dot(u, eye);
    r.m[14] = TVector3::Dot(f, eye);
    return r;
}

bool IntersectRects(wxRect& out, const wxRect& a, const wxRect& b)
{
    // out is written even when the result is false, and a and b are read after it, so it must be a
    // separate object.
    out = a;
    out.Intersect(b);
    return a.Intersects(b);
}

bool TryIntersectEdgeRects(TEdgeRect& out, const TEdgeRect& a, const TEdgeRect& b)
{
    // The wxRect::Intersects rule on exclusive edges: a strict overlap on both axes.
    if (!(b.left < a.right && a.left < b.right && b.top < a.bottom && a.top < b.bottom))
        return false;
    out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return true;
}

bool TryIntersectRects(wxRect& out, const wxRect& a, const wxRect& b)
{
    if (!a.Intersects(b))
        return false;
    // x and y go before the far edges, as SetRight and SetBottom derive the size from them; out
    // must not be a or b.
    out.SetX(std::max(a.GetX(), b.GetX()));
    out.SetY(std::max(a.GetY(), b.GetY()));
    out.SetRight(std::min(a.GetRight(), b.GetRight()));
    out.SetBottom(std::min(a.GetBottom(), b.GetBottom()));
    return true;
}
