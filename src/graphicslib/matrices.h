#pragma once
// Row-major float vectors and matrices of the 2D renderer, the text matrix and the
// legacy particles: vectors are rows multiplied on the left (v' = v * M), so in
// A * B, A applies first, and a translation sits in the last row. The same floats
// go to shader programs unchanged. Plus the integer rectangle intersections the
// sprite drawing clips its pieces with. Plain values: no allocation, no errors.

#include <cmath>

#include "baselib/geometry.h"

class TMatrix3;
class TMatrix4;

struct TVector3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    TVector3() = default;
    TVector3(float px, float py, float pz) : x(px), y(py), z(pz) {}

    /// Component-wise; a NaN component never compares equal.
    bool operator==(const TVector3& o) const { return x == o.x && y == o.y && z == o.z; }
    TVector3 operator+(const TVector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    TVector3 operator-(const TVector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    TVector3& operator+=(const TVector3& o) { return *this = *this + o; }
    TVector3& operator-=(const TVector3& o) { return *this = *this - o; }
    TVector3 operator*(float f) const { return {x * f, y * f, z * f}; }
    TVector3 operator/(float f) const { return {x / f, y / f, z / f}; }
    TVector3& operator*=(float f) { return *this = *this * f; }
    TVector3& operator/=(float f) { return *this = *this / f; }

    float Dot(const TVector3& o) const { return x * o.x + y * o.y + z * o.z; }
    TVector3 Cross(const TVector3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float Length() const;
    /// Divides by the length in place; a zero vector becomes NaN.
    void Normalize();
    /// The part of other along this vector.
    TVector3 Project(const TVector3& other) const;
    /// In place: the vector read as a column and multiplied from the left (M * v).
    void MultiplyColumn(const TMatrix3& m);
    /// In place rotations by radians.
    void RotateX(float a);
    void RotateY(float a);
    void RotateZ(float a);

    // The same operations as free-standing values, for the model and view matrices.
    static TVector3 Multiply(const TVector3& a, const TVector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static TVector3 Scale(const TVector3& v, float s) { return v * s; }
    static TVector3 Subtract(const TVector3& a, const TVector3& b) { return a - b; }
    static TVector3 Cross(const TVector3& a, const TVector3& b) { return a.Cross(b); }
    static float Dot(const TVector3& a, const TVector3& b) { return a.Dot(b); }
    /// v / sqrt(v.v); a zero vector gives NaN.
    static TVector3 Normalize(const TVector3& v) { return v / std::sqrt(v.Dot(v)); }
};

inline TVector3 operator*(float f, const TVector3& v)
{
    return v * f;
}
/// Row-vector product v * M.
TVector3 operator*(const TVector3& v, const TMatrix3& m);

struct TVector4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    TVector4() = default;
    TVector4(float px, float py, float pz, float pw) : x(px), y(py), z(pz), w(pw) {}

    void Set(float px, float py, float pz, float pw) { *this = TVector4(px, py, pz, pw); }
    bool operator==(const TVector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    TVector4 operator+(const TVector4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    TVector4 operator-(const TVector4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    TVector4& operator+=(const TVector4& o) { return *this = *this + o; }
    TVector4& operator-=(const TVector4& o) { return *this = *this - o; }
    TVector4 operator*(float f) const { return {x * f, y * f, z * f, w * f}; }
    TVector4 operator/(float f) const { return {x / f, y / f, z / f, w / f}; }
    TVector4& operator*=(float f) { return *this = *this * f; }
    TVector4& operator/=(float f) { return *this = *this / f; }

    float Dot(const TVector4& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    float Length() const;
    void Normalize();
    TVector4 Project(const TVector4& other) const;

    static TVector4 Scale(const TVector4& v, float s) { return v * s; }
    static TVector4 Add(const TVector4& a, const TVector4& b) { return a + b; }
};

inline TVector4 operator*(float f, const TVector4& v)
{
    return v * f;
}

/// Row-major 3x3: element (r, c) at m[3r + c]; a 2D point (x, y, 1) is translated by m[6], m[7].
class TMatrix3
{
  public:
    float m[9] = {};

    void SetIdentity();
    bool operator==(const TMatrix3& o) const;
    TMatrix3 operator+(const TMatrix3& o) const;
    TMatrix3 operator-(const TMatrix3& o) const;
    TMatrix3& operator+=(const TMatrix3& o);
    TMatrix3& operator-=(const TMatrix3& o);
    TMatrix3 operator*(float f) const;
    TMatrix3& operator*=(float f);
    /// this * other: this applies first.
    TMatrix3 operator*(const TMatrix3& other) const;
    TMatrix3& operator*=(const TMatrix3& other);
    /// v * M.
    TVector3 Transform(const TVector3& v) const;
    void Transpose();
    void SetRotationX(float a);
    void SetRotationY(float a);
    void SetRotationZ(float a);
};

inline TMatrix3 operator*(float f, const TMatrix3& m)
{
    return m * f;
}

/// Row-major 4x4: element (r, c) at m[4r + c]; a translation sits in m[12], m[13], m[14].
///
/// The same sixteen floats also serve the view and projection code of the 3D models, which
/// reads them as column-major matrices acting on column vectors (element (r, c) at m[4c + r]):
/// that memory is the row-major matrix's transpose, so the builders below (Ortho, Perspective,
/// LookAt) and the static Multiply are written in that reading. Column-major a x b is the
/// row-major b * a: in both, b applies first.
class TMatrix4
{
  public:
    float m[16] = {};

    /// All zero (SetIdentity or the diagonal constructor give the identity).
    TMatrix4() = default;
    /// The value on the diagonal, 0 elsewhere.
    explicit TMatrix4(float diagonal) { m[0] = m[5] = m[10] = m[15] = diagonal; }

    /// out = a x b in the column-major reading: column j of out = the columns of a weighted by
    /// b[4j .. 4j+3]. out may be either operand.
    static void Multiply(TMatrix4& out, const TMatrix4& a, const TMatrix4& b);
    /// Right-handed orthographic projection with clip depth -1..1 (m10 = -1).
    static TMatrix4 Ortho(float left, float right, float bottom, float top);
    /// Right-handed perspective projection; fovy in radians.
    static TMatrix4 Perspective(float fovy, float aspect, float nearZ, float farZ);
    /// Right-handed view matrix looking from eye towards centre.
    static TMatrix4 LookAt(const TVector3& eye, const TVector3& centre, const TVector3& up);

    void SetIdentity();
    bool operator==(const TMatrix4& o) const;
    TMatrix4 operator+(const TMatrix4& o) const;
    TMatrix4 operator-(const TMatrix4& o) const;
    TMatrix4& operator+=(const TMatrix4& o);
    TMatrix4& operator-=(const TMatrix4& o);
    TMatrix4 operator*(float f) const;
    TMatrix4& operator*=(float f);
    /// result = this * other (this applies first); result may be either operand.
    void Multiply(const TMatrix4& other, TMatrix4& result) const;
    TMatrix4 operator*(const TMatrix4& other) const;
    TMatrix4& operator*=(const TMatrix4& other);
    /// v * M.
    TVector4 Transform(const TVector4& v) const;
    void Transpose();
    void SetRotationX(float a);
    void SetRotationY(float a);
    void SetRotationZ(float a);
    /// Diagonal (x, y, z, 1).
    void SetScale(float x, float y, float z);
    /// Identity with m[12..14] = x, y, z.
    void SetTranslation(float x, float y, float z);
    /// Orthonormal frame with forward (a unit vector) as third column and the up hint made
    /// orthogonal to it as second.
    void SetLookAt(const TVector3& forward, const TVector3& upHint);
    /// The same with forward given by its spherical angles.
    void SetLookAt(float azimuth, float polar, const TVector3& upHint);
    /// Projection with w' = z (m11 = 1) and depth mapped by near and far.
    void SetPerspective(float nearZ, float farZ, float halfExtent);
    void SetPerspective(float nearZ, float farZ, float width, float height);
};

inline TMatrix4 operator*(float f, const TMatrix4& m)
{
    return m * f;
}

/// Integer rectangle with exclusive right and bottom edges.
struct TEdgeRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const TEdgeRect& o) const = default;
};

/// out := a clipped to b; true when something is left, else out = (0, 0, -1, -1).
bool IntersectEdgeRects(TEdgeRect& out, const TEdgeRect& a, const TEdgeRect& b);
/// out := a intersected with b (wxRect rules); true only when a and b overlap strictly.
bool IntersectRects(wxRect& out, const wxRect& a, const wxRect& b);
/// When a and b overlap strictly, out := their common part and true; otherwise out stays.
bool TryIntersectEdgeRects(TEdgeRect& out, const TEdgeRect& a, const TEdgeRect& b);
bool TryIntersectRects(wxRect& out, const wxRect& a, const wxRect& b);
