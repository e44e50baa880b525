// The glyph atlas page of a FreeType font and the rendering of one glyph onto it:
// grey-scale, sub-pixel (LCD) and bordered glyphs, and the fallback to a system
// font for characters the face lacks.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "platform/systemFonts.h"
#include "qjcommon/freetypeFont.h"

#include "baselib/format.h"
#include "baselib/log.h"
#include "baselib/thread.h"

namespace
{

/// Device-texture work of the page runs under the paint mutex, which the paint around a draw
/// already holds.
template <class F> void WithPaintLocked(F&& work)
{
    wxMutexLocker lock(GetPaintMutex());
    work();
}

// FreeType calls this during one rendering with the covered runs of a scanline. They are appended
// to the vector passed as user, so the list grows over the whole outline. The y axis points up
// here, as in FreeType's outline coordinates.
void CollectGlyphSpans(int y, int count, const FT_Span* spans, void* user)
{
    auto* list = static_cast<std::vector<TGlyphSpan>*>(user);
    for (int i = 0; i < count; ++i)
        list->push_back({spans[i].x, y, spans[i].len, spans[i].coverage});
}

} // namespace

// --- BaseTexture ---

BaseTexture::~BaseTexture()
{
    DeleteTexture();
}

// Gives up this object's reference and clears the pointer, so a second call does nothing. The
// destructor and TSpritePartTexture::Create both go through here.
void BaseTexture::DeleteTexture()
{
    if (!m_pTexture)
        return;
    if (TGraphicsInterface* renderer = GetGraphicsInterface())
        WithPaintLocked([&] {
            // The renderer frees the texture once the count has dropped to zero or below. While
            // others still hold references, it lives on and just this pointer goes away.
            if (m_pTexture->Release() <= 0)
                renderer->FreeTexture(m_pTexture);
        });
    else
        delete m_pTexture;
    m_pTexture = nullptr;
}

// The first piece stands for the whole texture. A negative texture number means the piece has no
// place on a device page, and callers see that as no piece at all.
const TTextureHandle* BaseTexture::GetPiece() const
{
    if (!m_pTexture || m_pTexture->GetPieces().empty())
        return nullptr;
    const TTextureHandle* piece = m_pTexture->GetPieces().front().get();
    return piece->texture >= 0 ? piece : nullptr;
}

// The piece's texture number is an index into the renderer's page list. It is checked against the
// list's current size, so a number past the end gives null.
TTexturePage* BaseTexture::GetPage() const
{
    const TTextureHandle* piece = GetPiece();
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (!piece || !renderer)
        return nullptr;
    const auto& pages = renderer->GetTexturePages();
    if (static_cast<size_t>(piece->texture) >= pages.size())
        return nullptr;
    return pages[static_cast<size_t>(piece->texture)].get();
}

// A page entry can exist while its lpTexture is null, so both are tested. RenderGlyph uses the
// answer to decide whether the page has to be made again.
bool BaseTexture::HasTexture() const
{
    const TTexturePage* page = GetPage();
    return page && page->lpTexture;
}

// --- TSpritePartTexture ---

TSpritePartTexture::~TSpritePartTexture()
{
    m_packer.Clear();
}

// The packer starts over together with the texture, because rectangles given out earlier describe
// an image that is gone. The size is stored even when there is no renderer or creation fails.
// Packing then still works, and RenderGlyph sees a non-zero width and does not size the page again
// while there is no renderer.
void TSpritePartTexture::Create(int width, int height)
{
    m_nUsedArea = 0;
    m_packer.Reset(width, height, false);
    DeleteTexture();
    if (TGraphicsInterface* renderer = GetGraphicsInterface())
        WithPaintLocked([&] {
            TRenderSprite* sprite = nullptr;
            if (renderer->CreateTexture(sprite, nullptr, width, height, 4, width * 4, true))
                m_pTexture = sprite;
        });
    m_nWidth = width;
    m_nHeight = height;
}

// Forgets the packing but keeps the texture and its old pixels. Places handed out earlier can be
// handed out again, so glyph records that point at them must be dropped along with this call.
void TSpritePartTexture::Reset()
{
    m_packer.Reset(m_nWidth, m_nHeight, false);
    m_nUsedArea = 0;
}

// Finds room for a w x h image, uploads it and returns its rectangle in page coordinates, or an
// all-zero rectangle when there is no room. One spare texel to the right and one in height keep
// neighbours apart: a 10 x 12 glyph takes 11 x 13, which adds 143 to the used area, but the
// rectangle returned is 10 x 12.
TFloatRect TSpritePartTexture::Insert(int w, int h, const uint8_t* pixels)
{
    int bestY = 0, bestX = 0;
    const wxRect found = m_packer.FindBottomLeft(w + 1, h + 1, bestY, bestX);
    // A zero width is the packer's answer for no room. Nothing has been changed at this point, and
    // PlaceAndRecord tests the same zero to mark the atlas as full.
    if (found.width == 0)
        return {};
    m_packer.PlaceRect(found);
    const TTextureHandle* base = GetPiece();
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (base && renderer)
        WithPaintLocked([&] {
            // The page is looked up while the lock is held. If it has no device texture, the
            // upload is skipped, yet the place stays taken and the rectangle is still returned.
            TTexturePage* page = GetPage();
            if (!page || !page->lpTexture)
                return;
            TTextureHandle piece;
            piece.srcRight = w;
            piece.srcBottom = h;
            // This texture may itself be a part of a larger device page, so the place found is
            // shifted by the base piece's corner. With a base pageLeft of 2 and found.x of 11, a
            // glyph 10 wide covers 13 to 23.
            piece.pageLeft = base->pageLeft + found.x;
            piece.pageTop = base->pageTop + found.y;
            piece.pageRight = piece.pageLeft + w;
            piece.pageBottom = piece.pageTop + h;
            piece.texture = base->texture;
            renderer->UploadPiece(*page, piece, pixels, w);
        });
    m_nUsedArea += (w + 1) * (h + 1);
    return {static_cast<float>(found.x), static_cast<float>(found.y), static_cast<float>(w),
            static_cast<float>(h)};
}

// --- images ---

int RenderOutlineSpans(const FT_Outline_* outline, std::vector<TGlyphSpan>& spans)
{
    // With the direct flag FreeType fills no bitmap and hands the anti-aliased coverage to the
    // callback instead. Spans are added to what the vector already holds, and the result is
    // FreeType's error code, zero for success.
    FT_Raster_Params params{};
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
    params.gray_spans = CollectGlyphSpans;
    params.user = &spans;
    return FT_Outline_Render(GetFreetypeLibrary(), const_cast<FT_Outline*>(outline), &params);
}

// Turns a FreeType bitmap into four bytes per texel with the bottom row first. True with a size of
// 0 x 0 means a glyph that draws as nothing. False means a pixel mode that does not fit the
// request or a failed conversion, and RenderGlyph then turns to the fallback font.
bool BuildBitmapImage(const FT_Bitmap_& bitmap, bool subpixel, int& width, int& height,
                      std::vector<uint8_t>& pixels)
{
    width = height = 0;
    pixels.clear();
    // A face may give a glyph a size but no pixels: it draws as nothing.
    if (!bitmap.buffer || bitmap.rows == 0 || bitmap.width == 0)
        return true;
    // Bitmap strikes (BDF, PCF, embedded strikes of TrueType fonts) come as mono or 2- and 4-bit
    // grey: they are widened to one byte per texel, and their levels spread over 0..255.
    const FT_Bitmap* source = &bitmap;
    FT_Bitmap converted;
    // The bitmap has to be initialised before use, because FT_Bitmap_Done also runs on it when the
    // conversion fails.
    FT_Bitmap_Init(&converted);
    int levels = 256;
    const unsigned char mode = bitmap.pixel_mode;
    if (subpixel ? mode != FT_PIXEL_MODE_LCD
                 : mode != FT_PIXEL_MODE_GRAY && mode != FT_PIXEL_MODE_MONO && mode != FT_PIXEL_MODE_GRAY2 &&
                       mode != FT_PIXEL_MODE_GRAY4)
        return false;
    if (mode == FT_PIXEL_MODE_GRAY)
        levels = bitmap.num_grays > 1 ? bitmap.num_grays : 256;
    if (mode == FT_PIXEL_MODE_MONO || mode == FT_PIXEL_MODE_GRAY2 || mode == FT_PIXEL_MODE_GRAY4) {
        // An alignment of 1 gives rows without padding, one byte per pixel. The bytes hold raw
        // levels, such as 0 to 15 for 4-bit grey, and the loop below spreads them.
        if (FT_Bitmap_Convert(GetFreetypeLibrary(), &bitmap, &converted, 1) != 0) {
            FT_Bitmap_Done(GetFreetypeLibrary(), &converted);
            return false;
        }
        source = &converted;
        levels = converted.num_grays > 1 ? converted.num_grays : 2;
    }
    // The width of an LCD bitmap counts sub-pixels, three to a pixel, so a width of 30 gives an
    // image 10 wide.
    width = static_cast<int>(subpixel ? source->width / 3 : source->width);
    height = static_cast<int>(source->rows);
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    // Rows are stepped by the pitch and not by the width, since FreeType may pad them.
    const size_t pitch = static_cast<size_t>(std::abs(source->pitch));
    for (int r = 0; r < height; ++r) {
        const uint8_t* from = source->buffer + static_cast<size_t>(r) * pitch;
        // Row 0 of the source goes to the last row of the image: with a height of 3 it lands in
        // row 2. BuildBorderedImage also puts the lowest row first, so both kinds of glyph lie the
        // same way on the page.
        uint8_t* to = pixels.data() + static_cast<size_t>(height - 1 - r) * static_cast<size_t>(width) * 4;
        for (int x = 0; x < width; ++x, to += 4) {
            if (subpixel) {
                const uint8_t* rgb = from + 3 * x;
                to[0] = rgb[0];
                to[1] = rgb[1];
                to[2] = rgb[2];
                // Each colour channel keeps its own coverage, and alpha gets their mean: 30, 60
                // and 90 give 60.
                to[3] = static_cast<uint8_t>((rgb[0] + rgb[1] + rgb[2]) / 3);
            } else {
                // Clamping to the top level keeps the result within a byte. For 4-bit grey with 16
                // levels, level 5 becomes 5 * 255 / 15 = 85. There are at least two levels here,
                // so the divisor is not zero.
                const int level = std::min<int>(from[x], levels - 1);
                to[0] = to[1] = to[2] = to[3] = static_cast<uint8_t>(level * 255 / (levels - 1));
            }
        }
    }
    if (source == &converted)
        FT_Bitmap_Done(GetFreetypeLibrary(), &converted);
    return true;
}

// Paints the border spans first and blends the glyph spans over them, in an image just large
// enough for both. It fails for a glyph without spans and for a box larger than a glyph page, and
// RenderBordered then records an empty glyph.
bool BuildBorderedImage(const std::vector<TGlyphSpan>& glyphSpans, const std::vector<TGlyphSpan>& borderSpans,
                        uint32_t colour, uint32_t borderColour, int& width, int& height,
                        std::vector<uint8_t>& pixels)
{
    if (glyphSpans.empty())
        return false;
    int left = INT_MAX, base = INT_MAX, right = INT_MIN, top = INT_MIN;
    for (const auto* list : {&glyphSpans, &borderSpans})
        for (const TGlyphSpan& s : *list) {
            left = std::min(left, s.x);
            base = std::min(base, s.y);
            // The extra 1 leaves an empty column at the right: a span at x 2 of length 5 ends at
            // 8, so the image is 6 wide. The sum is made in 64 bits and clamped, so extreme
            // coordinates cannot overflow an int.
            const int64_t end = int64_t(s.x) + s.length + 1;
            right = static_cast<int>(std::min<int64_t>(std::max<int64_t>(right, end), INT_MAX));
            top = static_cast<int>(std::min<int64_t>(std::max<int64_t>(top, int64_t(s.y) + 1), INT_MAX));
        }
    // Spans come from any outline: the box is measured wide, and an image no glyph page could
    // hold is not built.
    const int64_t wide = int64_t(right) - left;
    const int64_t tall = int64_t(top) - base;
    width = height = 0;
    pixels.clear();
    // This test has to come before the allocation, as it bounds the memory a broken outline can
    // ask for.
    if (wide > TFreetypeFont::kPageSize || tall > TFreetypeFont::kPageSize)
        return false;
    width = static_cast<int>(wide);
    height = static_cast<int>(tall);
    const int64_t count = wide * tall;
    pixels.assign(static_cast<size_t>(count) * 4, 0);
    // Maps pixel k of a span to its texel, or to null outside the image. With left -1, base -2 and
    // a width of 10, a span at x 3, y 0 and k 1 gives 2 * 10 + 4 + 1 = 25, which is byte 100.
    const auto texel = [&](const TGlyphSpan& s, int k) -> uint8_t* {
        const int64_t index = (int64_t(s.y) - base) * wide + (int64_t(s.x) - left) + k;
        return index >= 0 && index < count ? pixels.data() + static_cast<size_t>(index) * 4 : nullptr;
    };
    for (const TGlyphSpan& s : borderSpans)
        for (int k = 0; k < s.length; ++k)
            if (uint8_t* t = texel(s, k)) {
                // The border colour is written at full strength, lowest byte first, and its
                // coverage goes into alpha alone.
                t[0] = static_cast<uint8_t>(borderColour & 0xFF);
                t[1] = static_cast<uint8_t>((borderColour >> 8) & 0xFF);
                t[2] = static_cast<uint8_t>((borderColour >> 16) & 0xFF);
                t[3] = static_cast<uint8_t>(s.coverage);
            }
    for (const TGlyphSpan& s : glyphSpans)
        for (int k = 0; k < s.length; ++k)
            if (uint8_t* t = texel(s, k)) {
                for (int c = 0; c < 3; ++c) {
                    const int target = static_cast<int>((colour >> (8 * c)) & 0xFF);
                    // Moves each channel from what is there towards the glyph colour by coverage /
                    // 255. From 200 towards 100 at coverage 51 the product is -5100, so the
                    // channel drops by 20 to 180.
                    const int product = (target - t[c]) * s.coverage;
                    t[c] =
                        static_cast<uint8_t>(static_cast<int>(static_cast<float>(product) / 255.0f + t[c]));
                }
                // Coverages add up and stop at 255, so a texel shared by the glyph's edge and the
                // border turns opaque: 200 + 100 gives 255.
                t[3] = static_cast<uint8_t>(std::min(t[3] + s.coverage, 255));
            }
    return true;
}

// --- rendering ---

bool TFreetypeFont::RenderGlyph(int codePoint, TFreetypeFont* owner)
{
    // owner is null when a font draws for itself. When it is set, this font is the fallback of
    // owner: images go onto owner's page, while the records go into this font's own table. A
    // fallback that found no font file ends here with an empty record.
    if (!m_bLoaded) {
        if (owner)
            m_glyphs.Set(codePoint, TFreetypeGlyph{});
        return false;
    }
    // Without a renderer the page is only sized once, so that packing goes on.
    if (!owner && (m_page.GetWidth() == 0 || (!m_page.HasTexture() && GetGraphicsInterface())))
        m_page.Create(m_nPageWidth, m_nPageHeight);

    // The detour over 32 bits keeps a negative code point from being sign-extended where FT_ULong
    // has 64 bits.
    const auto code = static_cast<FT_ULong>(static_cast<uint32_t>(codePoint));
    // Sub-pixel and bordered glyphs are made from outlines, so embedded bitmap strikes are refused
    // for them.
    FT_Error error = FT_Load_Char(m_face, code, m_bSubpixel || m_bBorder ? FT_LOAD_NO_BITMAP : FT_LOAD_DEFAULT);
    // FT_Load_Char succeeds for a character the face lacks and loads the missing-glyph shape, so
    // the index is checked as well to reach the fallback font.
    if (error || FT_Get_Char_Index(m_face, code) == 0)
        return RenderFallback(codePoint, owner);
    // The size is known from the loaded outline: an image that cannot fit the page is never
    // rendered, since a damaged face can ask for gigabytes of it.
    const TFreetypeFont* pageOwner = owner ? owner : this;
    if (!GlyphFitsPage(codePoint, pageOwner->m_nPageWidth, pageOwner->m_nPageHeight)) {
        m_glyphs.Set(codePoint, TFreetypeGlyph{});
        return false;
    }
    // Rendering what the load above left as an outline is what loading with FT_LOAD_RENDER does.
    if ((m_bSubpixel || !m_bBorder) && m_face->glyph->format != FT_GLYPH_FORMAT_BITMAP)
        error = FT_Render_Glyph(m_face->glyph, m_bSubpixel ? FT_RENDER_MODE_LCD : FT_RENDER_MODE_NORMAL);
    // When no rendering was needed, error is still the zero left by the load.
    if (error)
        return RenderFallback(codePoint, owner);
    if (m_bBorder)
        RenderBordered(codePoint, owner);
    else if (!RenderBitmap(codePoint, owner))
        return RenderFallback(codePoint, owner);
    return true;
}

// Measures the glyph that was just loaded into the face's slot, so it must run before rendering
// replaces the outline with a bitmap.
bool TFreetypeFont::GlyphFitsPage(int codePoint, int pageWidth, int pageHeight)
{
    const FT_GlyphSlot slot = m_face->glyph;
    // The smallest image the glyph can have, in whole pixels: the outline's box, grown by the
    // border on every side; sub-pixel images only grow by their filter's margin.
    double width = 0.0, height = 0.0;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        // Outline units are 1/64 pixel. Rounding inwards gives a lower bound, so a glyph is
        // refused only if it surely cannot fit: xMin 10 and xMax 650 give 10 - 1 = 9.
        width = std::floor(static_cast<double>(box.xMax) / 64.0) - std::ceil(static_cast<double>(box.xMin) / 64.0);
        height = std::floor(static_cast<double>(box.yMax) / 64.0) - std::ceil(static_cast<double>(box.yMin) / 64.0);
        if (m_bBorder) {
            const double border = std::max(0.0, std::floor(static_cast<double>(m_fBorderSize)));
            width += 2.0 * border;
            height += 2.0 * border;
        }
    } else if (slot->format == FT_GLYPH_FORMAT_BITMAP) {
        width = slot->bitmap.width;
        height = slot->bitmap.rows;
    }
    // The page keeps one texel of padding beside every image.
    if (width + 1.0 <= pageWidth && height + 1.0 <= pageHeight)
        return true;
    // One warning per font is enough, because a face this large tends to have many such glyphs.
    // The sizes are capped at 1e9 as a larger double would not fit an int.
    if (!m_bOversizeLogged) {
        m_bOversizeLogged = true;
        LogAt(eLogWarning,
              u"Font \"%s\" at %d px has glyphs larger than its glyph page of %d x %d pixels, such as %d "
              u"(%d x %d pixels); they are not drawn",
              FromUTF8(m_face->family_name ? m_face->family_name : ""), m_nSize, pageWidth, pageHeight, codePoint,
              static_cast<int>(std::min(width, 1e9)), static_cast<int>(std::min(height, 1e9)));
    }
    return false;
}

// A font that already draws for an owner records an empty glyph here, which ends the chain after
// one fallback.
bool TFreetypeFont::RenderFallback(int codePoint, TFreetypeFont* owner)
{
    if (owner) {
        m_glyphs.Set(codePoint, TFreetypeGlyph{});
        return false;
    }
    // The fallback is created once, even if no font file is found. It then stays unloaded, and the
    // file search is not repeated for later characters.
    if (!m_pFallback) {
        m_pFallback = std::make_unique<TFreetypeFont>();
        std::string path = FindSystemFontFile("Arial Unicode MS");
        if (path.empty())
            path = FindSystemFontFile("Arial");
        if (!path.empty()) {
            // The fallback takes over this font's size, colours, border and shadow so that its
            // glyphs match the rest of the text.
            m_pFallback->LoadFont(Utf8ToWString(path.c_str()), static_cast<float>(m_nSize), m_colour, m_bBorder,
                                  m_fBorderSize, m_borderColour, m_bShadow, m_shadowOffset);
        }
    }
    return m_pFallback->RenderGlyph(codePoint, this);
}

void TFreetypeFont::RenderBordered(int codePoint, TFreetypeFont* owner)
{
    std::vector<TGlyphSpan> glyphSpans;
    std::vector<TGlyphSpan> borderSpans;
    RenderOutlineSpans(&m_face->glyph->outline, glyphSpans);

    FT_Stroker stroker = nullptr;
    if (FT_Stroker_New(GetFreetypeLibrary(), &stroker) == 0) {
        // The stroker's radius is in 1/64 pixel, so a border of 1.5 becomes 96.
        FT_Stroker_Set(stroker, static_cast<FT_Fixed>(static_cast<int>(m_fBorderSize * 64.0f)),
                       FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
        // FT_Get_Glyph copies the slot's glyph, and stroking replaces that copy with its outer
        // border. Both outlines share one origin, so their spans line up. If a step fails,
        // borderSpans stays empty and the glyph is drawn without a border.
        FT_Glyph glyph = nullptr;
        if (FT_Get_Glyph(m_face->glyph, &glyph) == 0) {
            // On failure the glyph is left as it was and still ours to free.
            if (FT_Glyph_StrokeBorder(&glyph, stroker, false, true) == 0 && glyph &&
                glyph->format == FT_GLYPH_FORMAT_OUTLINE)
                RenderOutlineSpans(&reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, borderSpans);
            if (glyph)
                FT_Done_Glyph(glyph);
        }
        FT_Stroker_Done(stroker);
    }

    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    if (!BuildBorderedImage(glyphSpans, borderSpans, m_colour, m_borderColour, width, height, pixels)) {
        m_glyphs.Set(codePoint, TFreetypeGlyph{});
        return;
    }
    PlaceAndRecord(codePoint, owner, width, height, pixels.data());
}

bool TFreetypeFont::RenderBitmap(int codePoint, TFreetypeFont* owner)
{
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    if (!BuildBitmapImage(m_face->glyph->bitmap, m_bSubpixel, width, height, pixels)) {
        LogAt(eLogWarning, u"Font glyph %d comes in pixel mode %d, which is not drawn; the fallback font draws it",
              codePoint, static_cast<int>(m_face->glyph->bitmap.pixel_mode));
        return false;
    }
    PlaceAndRecord(codePoint, owner, width, height, pixels.data());
    return true;
}

void TFreetypeFont::PlaceAndRecord(int codePoint, TFreetypeFont* owner, int width, int height,
                                   const uint8_t* pixels)
{
    // An image without pixels, such as a space, skips the page and keeps a zero rectangle, but
    // still gets its metrics recorded.
    TFloatRect at;
    if (width > 0 && height > 0) {
        TFreetypeFont* pageOwner = owner ? owner : this;
        at = pageOwner->m_page.Insert(width, height, pixels);
        if (at.width == 0) {
            // The record below is written even so, with its corner at 0, 0. It is the flag that
            // tells the glyph has no place on the page.
            m_bAtlasFull = true;
            // The page's own font must start it over; a fallback has no page to reset.
            pageOwner->m_bAtlasFull = true;
        }
    }
    const FT_Glyph_Metrics& metrics = m_face->glyph->metrics;
    TFreetypeGlyph record;
    record.codePoint = codePoint;
    record.left = static_cast<int>(at.x);
    record.top = static_cast<int>(at.y);
    record.right = static_cast<int>(static_cast<float>(width) + at.x);
    record.bottom = static_cast<int>(static_cast<float>(height) + at.y);
    // Metrics are in 1/64 pixel and the division cuts towards zero: an advance of 650 becomes 10
    // and a bearing of -70 becomes -1.
    record.bearingX = static_cast<int>(metrics.horiBearingX / 64);
    record.bearingY = static_cast<int>(metrics.horiBearingY / 64);
    record.advance = static_cast<int>(metrics.horiAdvance / 64);
    // The ascent and the line height grow with the glyphs seen until the metrics are frozen. After
    // that, a taller glyph no longer moves the lines of text.
    if (!m_bMetricsFrozen)
        m_nMaxAscent = std::max(m_nMaxAscent, record.bearingY);
    m_glyphs.Set(codePoint, record);
    if (!m_bMetricsFrozen && height + 1 > m_nLineHeight)
        m_nLineHeight = height + 1;
}
