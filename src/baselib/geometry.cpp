/*
 * Does the integer arithmetic behind points, rectangles and colours. Intermediate values are 64
 * bits wide and are narrowed in one of two ways: point sums and rectangle fields wrap, while
 * scaling and OffsetPoint clamp. Right and Bottom hand out edges that are not yet narrowed, so the
 * rectangle tests compare true positions even near the ends of the int range.
 */
#include "baselib/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Sums are taken in 64 bits and brought back modulo 2^32, so out-of-range data
// wraps as the machine would instead of being undefined.
int Wrap(int64_t value)
{
    // 2147483647 + 1 comes out as -2147483648.
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

int ScaleClamped(int value, float factor)
{
    // A double holds every int exactly, while a float would already lose units above 16777216.
    return TruncateToInt(static_cast<double>(value) * static_cast<double>(factor));
}

int64_t Right(const wxRect& r)
{
    return static_cast<int64_t>(r.x) + r.width - 1;
}

int64_t Bottom(const wxRect& r)
{
    return static_cast<int64_t>(r.y) + r.height - 1;
}

} // namespace

int TruncateToInt(double value)
{
    // NaN fails both comparisons below, and casting it or an out-of-range double to int is
    // undefined, so all three checks must precede the cast.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

int ClampToInt(int64_t value)
{
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

wxPoint OffsetPoint(const wxPoint& p, int64_t dx, int64_t dy)
{
    return wxPoint(ClampToInt(p.x + dx), ClampToInt(p.y + dy));
}

wxPoint& wxPoint::operator+=(const wxPoint& other)
{
    *this = *this + other;
    return *this;
}

wxPoint& wxPoint::operator-=(const wxPoint& other)
{
    *this = *this - other;
    return *this;
}

wxPoint operator+(const wxPoint& a, const wxPoint& b)
{
    return {Wrap(static_cast<int64_t>(a.x) + b.x), Wrap(static_cast<int64_t>(a.y) + b.y)};
}

wxPoint operator-(const wxPoint& a, const wxPoint& b)
{
    return {Wrap(static_cast<int64_t>(a.x) - b.x), Wrap(static_cast<int64_t>(a.y) - b.y)};
}

wxPoint operator-(const wxPoint& p)
{
    // Widening first matters for the smallest int, whose negation does not fit; it wraps back to
    // itself.
    return {Wrap(-static_cast<int64_t>(p.x)), Wrap(-static_cast<int64_t>(p.y))};
}

wxPoint operator*(const wxPoint& p, float factor)
{
    return {ScaleClamped(p.x, factor), ScaleClamped(p.y, factor)};
}

int wxRect::GetRight() const
{
    return Wrap(Right(*this));
}

int wxRect::GetBottom() const
{
    return Wrap(Bottom(*this));
}

void wxRect::SetRight(int right)
{
    // With x 10, a right edge of 14 gives width 5, and 9 gives width 0.
    width = Wrap(static_cast<int64_t>(right) - x + 1);
}

void wxRect::SetBottom(int bottom)
{
    height = Wrap(static_cast<int64_t>(bottom) - y + 1);
}

void wxRect::Offset(int dx, int dy)
{
    x = Wrap(static_cast<int64_t>(x) + dx);
    y = Wrap(static_cast<int64_t>(y) + dy);
}

bool wxRect::Contains(int px, int py) const
{
    // A rectangle of zero size still contains its own position.
    return x <= px && px <= static_cast<int64_t>(x) + width && y <= py &&
           py <= static_cast<int64_t>(y) + height;
}

bool wxRect::Intersects(const wxRect& other) const
{
    return other.x < static_cast<int64_t>(x) + width && x < static_cast<int64_t>(other.x) + other.width &&
           other.y < static_cast<int64_t>(y) + height && y < static_cast<int64_t>(other.y) + other.height;
}

wxRect& wxRect::Intersect(const wxRect& other)
{
    // Both far edges must be computed before x and y change, since they are derived from them. For
    // (0, 0, 10, 10) and (6, 4, 10, 10) both are 9, which leaves (6, 4, 4, 6).
    const int64_t right = std::min(Right(*this), Right(other));
    const int64_t bottom = std::min(Bottom(*this), Bottom(other));
    x = std::max(x, other.x);
    y = std::max(y, other.y);
    const int64_t w = right - x + 1;
    const int64_t h = bottom - y + 1;
    if (w <= 0 || h <= 0) {
        width = 0;
        height = 0;
    } else {
        width = Wrap(w);
        height = Wrap(h);
    }
    return *this;
}

bool wxRect::IsWithinDistance(const wxRect& other, int distance) const
{
    // Edges are inclusive, so directly adjacent rectangles are 1 apart: a right edge of 9 against
    // an x of 10. Distance 0 therefore demands a shared column or row, and overlap gives negative
    // gaps.
    return other.x - Right(*this) <= distance && x - Right(other) <= distance &&
           other.y - Bottom(*this) <= distance && y - Bottom(other) <= distance;
}

bool CombineRects(const wxRect& a, const wxRect& b, int distance, bool strict, wxRect& result,
                  wxString* errorText)
{
    if (!a.IsWithinDistance(b, distance)) {
        if (errorText)
            *errorText =
                u"combined(a,b): a and b don't satisfy adjacency requirements (are the coords normalized?)";
        return false;
    }
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int64_t width = std::max(Right(a), Right(b)) - left + 1;
    const int64_t height = std::max(Bottom(a), Bottom(b)) - top + 1;
    // Two 10 by 10 squares side by side would need width 20 and are refused, while a 10 by 2 bar
    // crossing a 2 by 10 bar inside the same 10 by 10 area passes.
    if (strict && (height > std::max(a.height, b.height) || width > std::max(a.width, b.width))) {
        if (errorText)
            *errorText = u"combined(a,b): strict combination not available";
        return false;
    }
    // Written last, from locals, so result may be the same object as a or b.
    result = wxRect(left, top, Wrap(width), Wrap(height));
    return true;
}

void wxColour::Set(int red, int green, int blue, int alpha)
{
    // The casts keep the low byte and do not clamp: 256 becomes 0 and -1 becomes 255.
    m_red = static_cast<uint8_t>(red);
    m_green = static_cast<uint8_t>(green);
    m_blue = static_cast<uint8_t>(blue);
    m_alpha = static_cast<uint8_t>(alpha);
}
