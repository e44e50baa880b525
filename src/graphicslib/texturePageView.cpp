// The console's view of one texture page and the video-memory estimate of the diagnostics
// overlay; both read the renderer's texture pages.

#include <cmath>

#include "baselib/format.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/texture.h"

namespace {

/// Draw buffers of the back end and one 1920 x 1080 frame buffer of 4 bytes per pixel.
constexpr int64_t kDrawBufferBytes = 10000000;
constexpr int64_t kFrameBufferBytes = 1920 * 1080 * 4;

constexpr uint32_t kPieceOutline = 0x00FF00;
constexpr uint32_t kPieceUnderMouse = 0x00FFFF;

} // namespace

// Fills the background, draws the page over it through a temporary sprite, then outlines each
// piece that lies in the page. zoom divides: at 2 a page 1024 texels wide takes 512 pixels. When
// it returns false, position and info are unchanged.
bool TGraphicsInterface::DrawTexturePageDebug(int index, wxPoint& position, uint32_t background, float backgroundAlpha,
                                         wxString& info, float zoom, const wxPoint& mouse)
{
    if (index < 0 || index >= GetTexturePageCount())
        return false;
    const TTexturePage& page = *m_pages[size_t(index)];
    if (!page.lpTexture || page.width <= 0 || page.height <= 0 || page.used <= 0)
        return false;
    // The negated test sends 0, negative values and NaN alike to 1, so the divisions below never
    // see them.
    if (!(zoom > 0.0f))
        zoom = 1.0f;
    const int width = static_cast<int>(page.width / zoom);
    const int height = static_cast<int>(page.height / zoom);
    FillRect(wxRect(position.x, position.y, width, height), background, backgroundAlpha);

    {
        // The whole page as one piece of a picture as large as the page.
        TRenderSprite view;
        TTextureHandle whole;
        whole.srcRight = whole.pageRight = static_cast<int>(page.width);
        whole.srcBottom = whole.pageBottom = static_cast<int>(page.height);
        whole.texture = index;
        view.AddPiece(whole);
        view.m_nWidth = whole.srcRight;
        view.m_nHeight = whole.srcBottom;
        TSpriteDraw draw;
        draw.source = wxRect(0, 0, whole.srcRight, whole.srcBottom);
        draw.destination = {float(position.x), float(position.y), float(width), float(height)};
        draw.colour = 0xFFFFFF;
        draw.transformable = false;
        DrawSprite(&view, draw);
    }

    // The block above has to end before this walk: a sprite is listed while it exists, and the
    // temporary one has a piece with this page index, so it would be outlined too.
    for (const TRenderSprite* sprite : GetRenderSprites())
        for (const auto& piece : sprite->GetPieces()) {
            if (piece->texture != index)
                continue;
            // Offset and size are cut to whole pixels separately: at zoom 3 a piece from texel 5
            // to 10 starts at 1 and is 1 wide, while a neighbour starting at texel 10 is drawn at
            // 3.
            const wxRect outline(position.x + static_cast<int>(float(piece->pageLeft) / zoom),
                                 position.y + static_cast<int>(float(piece->pageTop) / zoom),
                                 static_cast<int>(float(piece->pageRight - piece->pageLeft) / zoom),
                                 static_cast<int>(float(piece->pageBottom - piece->pageTop) / zoom));
            const bool underMouse = mouse.x >= outline.x && mouse.x < outline.x + outline.width &&
                                    mouse.y >= outline.y && mouse.y < outline.y + outline.height;
            DrawRect(outline, underMouse ? kPieceUnderMouse : kPieceOutline, 1.0f);
        }

    const int64_t bytes = static_cast<int64_t>(page.width) * static_cast<int64_t>(page.height) * page.bytesPerTexel;
    info = u"Ratio: ";
    AppendInt(info, static_cast<int>(page.FillRatio() * 100.0f));
    info += u"%, Memory Size: ";
    info += Int64ToString(bytes);
    info += u", Byte/Texel: ";
    AppendInt(info, page.bytesPerTexel);
    // Leaves position just below the picture, so passing the same point to the next call stacks
    // the pages.
    position.y += height;
    return true;
}

int64_t EstimateVideoMemory()
{
    int64_t bytes = kDrawBufferBytes + kFrameBufferBytes;
    const TGraphicsInterface* renderer = GetGraphicsInterface();
    // Without a renderer the result is the fixed part alone: 10,000,000 + 8,294,400 = 18,294,400
    // bytes.
    if (!renderer)
        return bytes;
    for (const auto& page : renderer->GetTexturePages()) {
        // The size tests must come before FillRatio, which divides by width x height. Pages with
        // nothing booked add nothing.
        if (!page || page->width <= 0 || page->height <= 0 || page->FillRatio() == 0.0f)
            continue;
        // Each counted page adds its texels and 256 bytes more: 1024 x 1024 at 4 bytes gives
        // 4,194,560.
        bytes += static_cast<int64_t>(std::trunc(page->width * page->height * float(page->bytesPerTexel) + 256.0f));
    }
    return bytes;
}
