/*
 * Paints skin faces through the shared graphics interface. A flat face lays whichever layers are
 * switched on over one another in a fixed order. A sprite face loads its picture at the first draw
 * and keeps it, then hands one helper either the whole source piece or the nine pieces cut from
 * it. Without a graphics interface nothing reaches the screen.
 */
#include "guilib/skinFace.h"

#include <algorithm>

#include "baselib/wxfile.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "qjcommon/geometry.h"

namespace
{

/// Draws the source part of a picture stretched into the destination at full opacity with a tint.
void DrawSkinSprite(TPictureIO& picture, const wxRect& source, const TFloatRect& destination, uint32_t tint)
{
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (!renderer)
        return;
    TSpriteDraw draw;
    draw.source = source;
    draw.destination = destination;
    draw.alpha = 1.0f;
    draw.colour = tint;
    renderer->DrawSprite(picture.GetSprite(), draw);
}

} // namespace

void SkinFaceGradient::Paint(const Rect& rect)
{
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (!renderer)
        return;
    const wxRect r(static_cast<int>(rect.x), static_cast<int>(rect.y), static_cast<int>(rect.width),
                   static_cast<int>(rect.height));
    if (m_gradient) {
        // Fewer than two colours: the one colour fills solid, none fills nothing.
        if (m_gradientColours.size() >= 2)
            renderer->FillRectGradient(r, m_gradientColours[0], m_gradientColours[1], 1.0f, 1.0f);
        else if (m_gradientColours.size() == 1)
            renderer->FillRect(r, m_gradientColours[0], 1.0f);
    }
    // The solid fill comes after the gradient at full opacity, so it covers the gradient when both
    // are on; the outline and the lines must follow both fills to stay visible.
    if (m_solid)
        renderer->FillRect(r, m_solidColour, 1.0f);
    if (m_outline)
        renderer->DrawRect(r, m_outlineColour, 1.0f);
    if (m_topLine)
        renderer->DrawLine(wxPoint(static_cast<int>(rect.x), static_cast<int>(rect.y)),
                           wxPoint(static_cast<int>(rect.x + rect.width), static_cast<int>(rect.y)), m_topLineColour,
                           1.0f);
    if (m_bottomLine) {
        // The line lies on the last row inside the rectangle: y 10 with height 20 gives row 29, as
        // row 30 is already outside.
        const int y = static_cast<int>(rect.y + rect.height - 1.0f);
        renderer->DrawLine(wxPoint(static_cast<int>(rect.x), y), wxPoint(static_cast<int>(rect.x + rect.width), y),
                           m_bottomLineColour, 1.0f);
    }
}

// The wide return type keeps -1 apart from every 32-bit colour. The gradient's first colour is
// chosen before the solid one.
int64_t SkinFaceGradient::GetColour() const
{
    if (m_gradient)
        return m_gradientColours.empty() ? -1 : int64_t(m_gradientColours[0]);
    if (m_solid)
        return m_solidColour;
    return -1;
}

// Constructor and destructor are defined here because destroying the owned picture needs its
// complete type, which the header only declares.
SkinFaceSprite::SkinFaceSprite() = default;
SkinFaceSprite::~SkinFaceSprite() = default;

bool SkinFaceSprite::PreparePicture()
{
    // The path is read once; changing it after the first draw has no effect on the loaded picture.
    if (!m_picture) {
        m_picture = std::make_unique<TPictureIO>();
        m_picture->Load(NormalizedPath(FromUTF8(m_picturePath)), 0);
        m_picture->WaitForPreload(false);
    }
    return m_picture != nullptr;
}

void SkinFaceSprite::DrawAt(Vec2 point)
{
    if (!PreparePicture())
        return;
    DrawSkinSprite(*m_picture,
                   wxRect(TruncateToInt(m_source.x), TruncateToInt(m_source.y), TruncateToInt(m_source.width),
                          TruncateToInt(m_source.height)),
                   {point.x, point.y, m_source.width, m_source.height}, m_tint);
}

void SkinFaceSprite::Paint(const Rect& rect)
{
    if (!PreparePicture())
        return;
    const float x = m_source.x, y = m_source.y, w = m_source.width, h = m_source.height;
    // Turns far margins into a size and stores it: source width 30, inner x 8 and width -6 become
    // 30 - 6 - 8 = 16. The width alone decides, and the height is converted along with it.
    if (m_inner.width < 0.0f) {
        m_inner.width = w + m_inner.width - m_inner.x;
        m_inner.height = h + m_inner.height - m_inner.y;
    }
    const float ix = m_inner.x, iy = m_inner.y, iw = m_inner.width, ih = m_inner.height;
    if (iw > 0.0f) {
        // The rectangles come from the skin file as any ints: every edge is clamped to int's range and
        // the sums and piece sizes are taken in double, so none of them can overflow.
        const auto edge = [](double value) { return TruncateToInt(value); };
        const int sx[4] = {edge(x), edge(double(x) + ix), edge(double(x) + ix + iw), edge(double(x) + w)};
        const int sy[4] = {edge(y), edge(double(y) + iy), edge(double(y) + iy + ih), edge(double(y) + h)};
        // The outer pieces keep their source size and the middle takes the rest. With source width
        // 30, inner x 8 and inner width 16, a 100 wide target at 0 has edges 0, 8, 94, 100. At 10
        // wide the middle is 0 and the edges are 0, 8, 8, 10.
        const int dx[4] = {edge(rect.x), edge(double(rect.x) + ix),
                           edge(double(edge(double(rect.x) + ix)) +
                                std::max(0, edge(double(rect.width) - (double(w) - iw)))),
                           edge(double(rect.x) + rect.width)};
        const int dy[4] = {edge(rect.y), edge(double(rect.y) + iy),
                           edge(double(edge(double(rect.y) + iy)) +
                                std::max(0, edge(double(rect.height) - (double(h) - ih)))),
                           edge(double(rect.y) + rect.height)};
        const auto span = [](const int* edges, int i) { return double(edges[i + 1]) - double(edges[i]); };
        // Neighbouring pieces share a whole-number edge, so no gap opens between them.
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                DrawSkinSprite(*m_picture,
                               wxRect(sx[i], sy[j], TruncateToInt(span(sx, i)), TruncateToInt(span(sy, j))),
                               {float(dx[i]), float(dy[j]), float(span(dx, i)), float(span(dy, j))}, m_tint);
        return;
    }
    DrawSkinSprite(*m_picture, wxRect(TruncateToInt(x), TruncateToInt(y), TruncateToInt(w), TruncateToInt(h)),
                   {rect.x, rect.y, rect.width, rect.height}, m_tint);
}
