#pragma once
// Small value types for positions, sizes, rectangles and colours. A rectangle's
// right and bottom edges are inclusive (x + width - 1), its Contains test reaches
// one unit further (x + width), and Intersects does not count touching edges;
// scenes, drawing and pictures depend on exactly these rules.

#include <cstdint>

#include "baselib/wxstring.h"

/// Truncates toward zero; NaN gives 0 and values beyond the int range are clamped.
int TruncateToInt(double value);
/// The value clamped to the int range: sums of coordinates are taken in 64 bits and end here.
int ClampToInt(int64_t value);

class wxPoint {
public:
    int x = 0;
    int y = 0;

    wxPoint() = default;
    wxPoint(int px, int py) : x(px), y(py) {}

    void Set(int px, int py)
    {
        x = px;
        y = py;
    }
    bool operator==(const wxPoint& other) const { return x == other.x && y == other.y; }
    bool operator!=(const wxPoint& other) const { return !(*this == other); }
    wxPoint& operator+=(const wxPoint& other);
    wxPoint& operator-=(const wxPoint& other);
};

/// Coordinate-wise sum, difference and negation (wrapping like the machine's integers).
wxPoint operator+(const wxPoint& a, const wxPoint& b);
wxPoint operator-(const wxPoint& a, const wxPoint& b);
wxPoint operator-(const wxPoint& p);
/// Each coordinate times factor, truncated toward zero and clamped to the int range.
wxPoint operator*(const wxPoint& p, float factor);
/// p moved by (dx, dy), each sum taken in 64 bits and clamped to the int range: for places that
/// follow a game's or a script's numbers, where the wrapping sum would jump to the other end.
wxPoint OffsetPoint(const wxPoint& p, int64_t dx, int64_t dy);

class wxSize {
public:
    int x = 0; ///< width
    int y = 0; ///< height

    wxSize() = default;
    wxSize(int width, int height) : x(width), y(height) {}

    int GetWidth() const { return x; }
    int GetHeight() const { return y; }
    void SetWidth(int width) { x = width; }
    void SetHeight(int height) { y = height; }
    void Set(int width, int height)
    {
        x = width;
        y = height;
    }
    bool operator==(const wxSize& other) const { return x == other.x && y == other.y; }
    bool operator!=(const wxSize& other) const { return !(*this == other); }
};

class wxRect {
public:
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    wxRect() = default;
    wxRect(int px, int py, int w, int h) : x(px), y(py), width(w), height(h) {}
    wxRect(const wxPoint& position, const wxSize& size)
        : x(position.x), y(position.y), width(size.x), height(size.y)
    {
    }

    int GetX() const { return x; }
    int GetY() const { return y; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetLeft() const { return x; }
    int GetTop() const { return y; }
    void SetX(int px) { x = px; }
    void SetY(int py) { y = py; }
    void SetWidth(int w) { width = w; }
    void SetHeight(int h) { height = h; }

    /// x + width - 1: the last column inside.
    int GetRight() const;
    /// y + height - 1: the last row inside.
    int GetBottom() const;
    /// width = right - x + 1, keeping x.
    void SetRight(int right);
    /// height = bottom - y + 1, keeping y.
    void SetBottom(int bottom);

    wxPoint GetPosition() const { return {x, y}; }
    void SetPosition(const wxPoint& p)
    {
        x = p.x;
        y = p.y;
    }
    wxSize GetSize() const { return {width, height}; }
    void SetSize(const wxSize& s)
    {
        width = s.x;
        height = s.y;
    }

    void Offset(int dx, int dy);
    void Offset(const wxPoint& d) { Offset(d.x, d.y); }

    bool operator==(const wxRect& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
    bool operator!=(const wxRect& other) const { return !(*this == other); }

    /// All four fields 0 (a zero-width rectangle elsewhere is not empty).
    bool IsEmpty() const { return x == 0 && y == 0 && width == 0 && height == 0; }
    /// x <= px <= x + width and y <= py <= y + height: one unit past the right and bottom edges counts.
    bool Contains(const wxPoint& p) const { return Contains(p.x, p.y); }
    bool Contains(int px, int py) const;
    /// Overlap of at least one unit in both directions; touching edges do not intersect.
    bool Intersects(const wxRect& other) const;
    /// In place: the overlap; when there is none, width and height become 0 and x, y
    /// keep the larger of the two starts.
    wxRect& Intersect(const wxRect& other);
    /// Each side's gap to other is at most distance (other.x - right <= distance, and so on).
    bool IsWithinDistance(const wxRect& other, int distance) const;
};

/// The bounding rectangle of a and b when they lie within distance of each other and,
/// with strict, when it is no wider and no taller than the larger of the two. On
/// failure result is unchanged and errorText (when given) receives the reason.
bool CombineRects(const wxRect& a, const wxRect& b, int distance, bool strict, wxRect& result,
                  wxString* errorText = nullptr);

class wxColour {
public:
    wxColour() = default;
    wxColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
        : m_red(red), m_green(green), m_blue(blue), m_alpha(alpha)
    {
    }

    /// Stores the low byte of each value, in this order.
    void Set(int red, int green, int blue, int alpha);
    uint8_t Red() const { return m_red; }
    uint8_t Green() const { return m_green; }
    uint8_t Blue() const { return m_blue; }
    uint8_t Alpha() const { return m_alpha; }
    bool operator==(const wxColour& other) const
    {
        return m_red == other.m_red && m_green == other.m_green && m_blue == other.m_blue &&
               m_alpha == other.m_alpha;
    }
    bool operator!=(const wxColour& other) const { return !(*this == other); }

private:
    uint8_t m_red = 0;
    uint8_t m_green = 0;
    uint8_t m_blue = 0;
    uint8_t m_alpha = 0;
};
