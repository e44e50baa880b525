/*
 * Turns style declarations into a drawable face and paints it. MakeCssFace copies the values into
 * plain fields, where sentinels mark what the sheet left out, and Paint reads those sentinels to
 * decide which layers to draw. The layers go from back to front: gradient or solid fill, border
 * lines, then the picture. The picture is loaded by the first Paint that needs it, and that Paint
 * may also fill in the face's size, so PlaceRect can answer differently before and after it.
 */
#include "guilib/cssFace.h"

#include <algorithm>

#include "baselib/wxfile.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/picture.h"
#include "qjcommon/geometry.h"

namespace
{

/// The colour of the first Colour value, or none.
int64_t FirstCssColour(const std::vector<CssValue>& values)
{
    // A border value may hold a width and a style beside its colour; those are passed over. The
    // result is 64 bits wide so that -1 for none cannot be mistaken for a 32-bit colour.
    for (const CssValue& v : values)
        if (v.m_kind == eCssColour)
            return v.m_colour;
    return kCssNoColour;
}

// Does nothing when there is no renderer. The source is in picture pixels, the destination in
// drawing coordinates.
void DrawCssSprite(TPictureIO& picture, const wxRect& source, const TFloatRect& destination, float alpha,
                   uint32_t colour)
{
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (!renderer)
        return;
    TSpriteDraw draw;
    draw.source = source;
    draw.destination = destination;
    draw.alpha = alpha;
    draw.colour = colour;
    renderer->DrawSprite(picture.GetSprite(), draw);
}

} // namespace

CssFace::CssFace() = default;
CssFace::~CssFace() = default;

// Attributes the list does not mention keep the defaults of the class, and unknown ones are
// ignored. For single-value fields a later declaration overwrites an earlier one.
std::unique_ptr<CssFace> MakeCssFace(const std::vector<CssDeclaration>& declarations)
{
    auto face = std::make_unique<CssFace>();
    for (const CssDeclaration& d : declarations) {
        // Guards the m_values[0] read below; a declaration without values changes nothing.
        if (d.m_values.empty())
            continue;
        const CssValue& first = d.m_values[0];
        switch (d.m_attribute) {
        case eCssBackgroundImage:
            if (first.m_kind == eCssLinearGradient) {
                // Fewer than two arguments: the one colour (or nothing) fills solid.
                if (first.m_arguments.size() >= 2) {
                    // The colours sit at the two ends, 0 and 1. Paint needs both stops before it
                    // draws a gradient.
                    face->m_stops.push_back({first.m_arguments[0].m_colour, 0.0f});
                    face->m_stops.push_back({first.m_arguments[1].m_colour, 1.0f});
                } else if (first.m_arguments.size() == 1 && first.m_arguments[0].m_kind == eCssColour) {
                    face->m_backgroundColour = first.m_arguments[0].m_colour;
                }
            } else {
                face->m_picturePath = first.m_text;
            }
            break;
        case eCssBackgroundRepeat:
            // Anything other than eCssNoRepeat as the first value turns tiling on.
            face->m_tiled = first.m_kind != eCssNoRepeat;
            break;
        case eCssBackgroundColor:
            // A value that is not a colour leaves the earlier background in place, whereas a
            // border declaration without a colour resets its border to none.
            if (first.m_kind == eCssColour)
                face->m_backgroundColour = first.m_colour;
            break;
        case eCssBorderTop:
            face->m_borderTop = FirstCssColour(d.m_values);
            break;
        case eCssBorderLeft:
            face->m_borderLeft = FirstCssColour(d.m_values);
            break;
        case eCssBorderBottom:
            face->m_borderBottom = FirstCssColour(d.m_values);
            break;
        case eCssBorderRight:
            face->m_borderRight = FirstCssColour(d.m_values);
            break;
        case eCssRight:
            // Fractions are cut off, so 12.7 becomes 12. The offsets share their range with
            // kCssNoOffset, and the width and height with -1, so those numbers read as not given.
            face->m_right = TruncateToInt(first.m_number);
            break;
        case eCssTop:
            face->m_top = TruncateToInt(first.m_number);
            break;
        case eCssLeft:
            face->m_left = TruncateToInt(first.m_number);
            break;
        case eCssBottom:
            face->m_bottom = TruncateToInt(first.m_number);
            break;
        case eCssWidth:
            face->m_width = TruncateToInt(first.m_number);
            break;
        case eCssHeight:
            face->m_height = TruncateToInt(first.m_number);
            break;
        case eCssColor:
            if (first.m_kind == eCssColour)
                face->m_textColour = first.m_colour;
            break;
        case eCssFontFamily:
            face->m_fontFamily = first.m_text;
            break;
        case eCssFontSize:
            face->m_fontSize = first.m_number;
            break;
        case eCssOpacity:
            face->m_opacity = static_cast<float>(first.m_number);
            break;
        case eCssNinerect: {
            const std::vector<CssValue>& v = d.m_values;
            // Reads without a bounds check, so it may be called only after the matching size test
            // below.
            auto n = [&v](size_t i) { return static_cast<float>(v[i].m_number); };
            // One value serves all four edges. With two, 8 and 4 give 8 for left and right and 4
            // for top and bottom. Four are taken as left, top, right, bottom, which is not the
            // order of the usual CSS shorthands. Any other count leaves the edges as they were.
            if (v.size() == 1)
                face->m_nineLeft = face->m_nineTop = face->m_nineRight = face->m_nineBottom = n(0);
            else if (v.size() == 2)
                face->m_nineLeft = face->m_nineRight = n(0), face->m_nineTop = face->m_nineBottom = n(1);
            else if (v.size() == 4)
                face->m_nineLeft = n(0), face->m_nineTop = n(1), face->m_nineRight = n(2), face->m_nineBottom = n(3);
            break;
        }
        case eCssTextBackgroundColor:
            face->m_textBackgroundColour = FirstCssColour(d.m_values);
            break;
        default:
            break;
        }
    }
    return face;
}

// Right and bottom measure from the far edge and need the face's own size. For a box at x 100 and
// 200 wide, right 10 and width 16 give x = 100 + 200 - 10 - 16 = 274. Left is then added to that
// result, and bottom likewise builds on top, so opposite offsets add up instead of stretching the
// face.
Rect CssFace::PlaceRect(const Rect& rect) const
{
    const float width = static_cast<float>(m_width), height = static_cast<float>(m_height);
    float x = m_right != kCssNoOffset ? rect.x + rect.width - static_cast<float>(m_right) - width : rect.x;
    float y = m_top != kCssNoOffset ? rect.y + static_cast<float>(m_top) : rect.y;
    if (m_bottom != kCssNoOffset)
        y = y + rect.height - static_cast<float>(m_bottom) - height;
    if (m_left != kCssNoOffset)
        x += static_cast<float>(m_left);
    return {x, y, m_width != -1 ? width : rect.width, m_height != -1 ? height : rect.height};
}

// Runs once per face: m_picture is set before loading starts, so a picture that fails to load is
// not tried again on each Paint.
void CssFace::LoadPicture()
{
    m_picture = std::make_unique<TPictureIO>();
    const wxString path = NormalizedPath(FromUTF8(m_picturePath));
    // Repeating addressing tiles only a picture alone on a page of its own size.
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (m_tiled && renderer) {
        // The setting belongs to the shared renderer, so its old value is put back for the
        // pictures loaded after this one.
        const bool perPiece = renderer->IsTexturePerPiece();
        renderer->SetTexturePerPiece(true);
        m_picture->LoadWithoutTrim(path);
        renderer->SetTexturePerPiece(perPiece);
    } else {
        m_picture->Load(path, 0);
    }
    // The sprite is used just below and the size right after in Paint, so the load has to be
    // finished here.
    m_picture->WaitForPreload(false);
    if (m_tiled && m_picture->GetSprite())
        if (auto* ogl = dynamic_cast<TGraphicsOGL*>(renderer))
            if (TTexture* texture = ogl->GetDeviceTexture(m_picture->GetSprite()))
                texture->SetRepeat();
}

void CssFace::Paint(const Rect& rect)
{
    if (!m_picturePath.empty() && !m_picture)
        LoadPicture();
    const bool offset = m_right != kCssNoOffset || m_left != kCssNoOffset || m_top != kCssNoOffset ||
                        m_bottom != kCssNoOffset;
    // An offset without a size places the picture at its natural size; without an offset the
    // picture stretches over the whole box. The size is stored in the face, so this happens once
    // and PlaceRect below already uses it.
    if (offset && m_width == -1 && m_height == -1 && m_picture) {
        m_width = m_picture->GetWidth();
        m_height = m_picture->GetHeight();
    }
    const Rect placed = PlaceRect(rect);
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (!renderer)
        return;
    // The offsets and sizes come from the skin file: the placed box may lie beyond int's range.
    const int x = TruncateToInt(placed.x), y = TruncateToInt(placed.y);
    const int w = TruncateToInt(placed.width), h = TruncateToInt(placed.height);
    // A gradient takes precedence over the solid colour. The sentinel is tested before the cast,
    // since -1 would turn into a real 32-bit colour.
    if (m_stops.size() >= 2)
        renderer->FillRectGradient(wxRect(x, y, w, h), m_stops[0].colour, m_stops[1].colour, 1.0f, 1.0f);
    else if (m_backgroundColour != kCssNoColour)
        renderer->FillRect(wxRect(x, y, w, h), uint32_t(m_backgroundColour), 1.0f);
    // The far edges come from the unrounded sum, not from x + w, which could overflow int. For x
    // 10.6 and width 20.6 this gives 31, where the truncated parts would add up to 30.
    const int right = TruncateToInt(double(placed.x) + double(placed.width));
    const int bottom = TruncateToInt(double(placed.y) + double(placed.height));
    if (m_borderTop != kCssNoColour)
        renderer->DrawLine(wxPoint(x, y), wxPoint(right, y), uint32_t(m_borderTop), 1.0f);
    if (m_borderBottom != kCssNoColour)
        renderer->DrawLine(wxPoint(x, bottom), wxPoint(right, bottom), uint32_t(m_borderBottom), 1.0f);
    if (m_borderLeft != kCssNoColour)
        renderer->DrawLine(wxPoint(x, y), wxPoint(x, bottom), uint32_t(m_borderLeft), 1.0f);
    if (m_borderRight != kCssNoColour)
        renderer->DrawLine(wxPoint(right, y), wxPoint(right, bottom), uint32_t(m_borderRight), 1.0f);
    if (!m_picture)
        return;
    const TFloatRect destination{placed.x, placed.y, placed.width, placed.height};
    // The source is twice the box and so usually larger than the picture; the repeating texture
    // fills the rest. A box 100 wide reads 200 picture pixels, so a picture 64 wide appears about
    // three times, at half its size. No-clip is shared renderer state and is put back after the
    // draw.
    if (m_tiled) {
        const bool wasNoClip = renderer->GetNoClip();
        renderer->SetNoClip(true);
        DrawCssSprite(*m_picture, wxRect(0, 0, TruncateToInt(2.0 * placed.width), TruncateToInt(2.0 * placed.height)), destination,
                      m_opacity, 0xFFFFFF);
        renderer->SetNoClip(wasNoClip);
    } else if (m_nineLeft > 0.0f) {
        DrawNineRect(placed);
    } else {
        DrawCssSprite(*m_picture, wxRect(0, 0, m_picture->GetWidth(), m_picture->GetHeight()), destination, m_opacity,
                      0xFFFFFF);
    }
}

// Needs a loaded picture, which Paint checks first. The corners keep their size, the edges stretch
// one way and the centre both ways.
void CssFace::DrawNineRect(const Rect& placed)
{
    const float pw = float(m_picture->GetWidth()), ph = float(m_picture->GetHeight());
    const float L = m_nineLeft, T = m_nineTop, R = m_nineRight, B = m_nineBottom;
    // The nine values and the placed box come from the skin file: every edge is clamped to int's
    // range and the pieces' sizes are differences taken in double, so no value can overflow.
    const double x = placed.x, y = placed.y;
    // Four edges bound three columns. A picture 30 wide with edges of 10 is cut at 0, 10, 20 and
    // 30.
    const int sx[4] = {0, TruncateToInt(L), TruncateToInt(pw - R), TruncateToInt(pw)};
    const int sy[4] = {0, TruncateToInt(T), TruncateToInt(ph - B), TruncateToInt(ph)};
    // At x 100 and width 200, edges of 10 give 100, 110, 290 and 300. The max keeps the middle
    // from turning negative: at width 15 the edges are 100, 110, 110 and 115, so the centre
    // vanishes and the right column shrinks to 5.
    const int dx[4] = {TruncateToInt(x), TruncateToInt(x + L),
                       TruncateToInt(x + L + std::max(0, TruncateToInt(placed.width - (L + R)))),
                       TruncateToInt(x + placed.width)};
    const int dy[4] = {TruncateToInt(y), TruncateToInt(y + T),
                       TruncateToInt(y + T + std::max(0, TruncateToInt(placed.height - (T + B)))),
                       TruncateToInt(y + placed.height)};
    const auto span = [](const int* edges, int i) { return double(edges[i + 1]) - double(edges[i]); };
    // The text colour tints the pieces. When unset, -1 converts to 0xFFFFFFFF, whose low three
    // bytes equal the 0xFFFFFF used for the other pictures.
    const uint32_t tint = uint32_t(m_textColour);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            DrawCssSprite(*m_picture, wxRect(sx[i], sy[j], TruncateToInt(span(sx, i)), TruncateToInt(span(sy, j))),
                          {float(dx[i]), float(dy[j]), float(span(dx, i)), float(span(dy, j))}, m_opacity, tint);
}
