/*
 * Holds picture pixels in memory and turns image files into textures that can be drawn. The memory
 * class keeps one pixel buffer, on the heap or inside a memory block, with flags for channel and
 * row order that its row and pixel accessors resolve for copying, scaling and hit masks. The
 * loadable class reads a header to learn the size, reserves pixels, decodes into them, makes a
 * sprite and shares it through the renderer's cache. With preloader threads, header and decoding
 * run as separate steps, and the waiting caller makes the texture. Loaded pictures are listed
 * under one mutex and preload states are guarded by a second, taken after the first.
 */
#include "graphicslib/picture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "baselib/encoding.h"
#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/profiler.h"
#include "baselib/stopwatch.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/graphicsSubSystem.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/pictureGIF.h"
#include "graphicslib/pictureJPG.h"
#include "graphicslib/picturePCX.h"
#include "graphicslib/picturePNG.h"
#include "graphicslib/pictureWebP.h"
#include "baselib/process.h"
#include "graphicslib/preloadedPicManager.h"

namespace {

// Largest width or height Reserve accepts. A row of four-byte pixels then takes at most 400000
// bytes, so the stride fits an int.
constexpr int kMaxPictureSide = 100000;

} // namespace

TPictureMEM::~TPictureMEM()
{
    FreePixels();
}

// Whether a memory block is set decides who owns the pixels: block pixels stay with the block,
// others are deleted as a new[] array. The block must therefore not be exchanged while pixels are
// held.
void TPictureMEM::FreePixels()
{
    if (!m_pMemoryBlock)
        delete[] m_pData;
    m_pData = nullptr;
    m_nBytesPerPixel = 0;
    m_nStride = 0;
}

// Takes the dimensions from GetWidth and GetHeight, so SetSize has to come first. It does not
// raise the block's m_nUsed: a second picture reserving from the same block gets the same bytes
// unless that count is moved in between.
bool TPictureMEM::Reserve(bool alpha)
{
    // Leaves m_pData null, which the failure test further down relies on, and returns the old heap
    // buffer before a new one is requested.
    FreePixels();
    const int w = GetWidth();
    const int h = GetHeight();
    if (w < 0 || h < 0 || w > kMaxPictureSide || h > kMaxPictureSide) {
        LogAt(eLogWarning, u"Image size of %s is invalid", DisplayVirtualPath(GetPath()));
        return false;
    }
    m_nHeight = h;
    m_nWidth = w;
    m_nBytesPerPixel = alpha ? 4 : 3;
    m_nStride = w * m_nBytesPerPixel;
    // Up to 100000 x 100000 x 4 bytes: only 64 bits hold the count.
    const int64_t needed = static_cast<int64_t>(m_nStride) * h;

    if (m_pMemoryBlock) {
        // The request must fit behind what earlier pictures of the block already hold.
        const int64_t left = std::max<int64_t>(0, m_pMemoryBlock->m_nSize - std::max<int64_t>(0, m_pMemoryBlock->m_nUsed));
        // With a block of 1000 bytes of which 400 are used, 600 are left: a 10 x 20 picture just
        // fits with three bytes per pixel (600) and is refused with four (800).
        if (needed <= left && m_pMemoryBlock->m_pBase) {
            m_pData = m_pMemoryBlock->m_pBase + m_pMemoryBlock->m_nUsed;
        } else {
            LogAt(eLogError,
                  u"Could not reserve memory (%d KB) for image '%s'. Largest available memory block is %d KB. "
                  u"Please increase the memory size in the project settings (fields "
                  u"GamePreloadedPicBufferSize/GamePicBufferSize for max. image size of a preloaded animation or "
                  u"any other image respectively).",
                  needed / 1024, DisplayVirtualPath(GetPath()), left / 1024);
        }
    } else {
        m_pData = new (std::nothrow) uint8_t[static_cast<size_t>(needed)];
        if (!m_pData) {
            const uint64_t largest = GetLargestFreeMemoryBlock() / 1024;
            LogAt(eLogError,
                  u"Could not reserve memory (%d KB) for image '%s'. Largest available memory block is %s KB.",
                  needed / 1024, DisplayVirtualPath(GetPath()), wxString::Format(u"%d", largest));
        }
    }
    // On failure the buffer width and height stay set, so code that reads pixels has to test
    // m_pData rather than the size.
    if (!m_pData) {
        m_nBytesPerPixel = 0;
        m_nStride = 0;
    }
    // Overwrites both order flags, so a caller that wants another layout sets them after Reserve,
    // as ScaleFrom does.
    GetRendererPixelOrder(m_bRGBOrder, m_bBottomUp);
    return m_pData != nullptr;
}

// Adopts pixels that already exist. Without a memory block a later FreePixels deletes data, so it
// must come from new[] or be dropped with ForgetPixels first. A buffer held before the call is not
// freed here.
void TPictureMEM::SetData(uint8_t* data, int width, int height, bool alpha, bool rgbOrder, bool bottomUp)
{
    SetSize(width, height);
    m_nWidth = width;
    m_nHeight = height;
    m_pData = data;
    m_nBytesPerPixel = data ? (alpha ? 4 : 3) : 0;
    m_nStride = width * m_nBytesPerPixel;
    SetTransparency(alpha ? eTransparencyAlpha : eTransparencyNone, 0);
    m_bRGBOrder = rgbOrder;
    m_bBottomUp = bottomUp;
}

uint8_t* TPictureMEM::GetRow(int row)
{
    // The row arithmetic lives in the const overload; the cast restores the write access this
    // non-const object already grants.
    return const_cast<uint8_t*>(static_cast<const TPictureMEM*>(this)->GetRow(row));
}

// Rows count from the top of the image whatever the storage order: in a bottom-up buffer 10 rows
// high, row 0 is stored row 9. A row outside the buffer, or a picture without pixels, gives null.
const uint8_t* TPictureMEM::GetRow(int row) const
{
    if (!m_pData || row < 0 || row >= m_nHeight)
        return nullptr;
    const int stored = m_bBottomUp ? m_nHeight - 1 - row : row;
    return m_pData + static_cast<int64_t>(stored) * m_nStride;
}

// Leaves a untouched for three-byte pixels, so the caller sets a default beforehand. Returns the
// address of the next pixel, which lets loops walk a row without knowing the pixel size.
const uint8_t* TPictureMEM::ReadPixel(const uint8_t* p, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const
{
    r = m_bRGBOrder ? p[0] : p[2];
    g = p[1];
    b = m_bRGBOrder ? p[2] : p[0];
    if (m_nBytesPerPixel == 4)
        a = p[3];
    return p + m_nBytesPerPixel;
}

// The counterpart of ReadPixel: alpha is dropped for three-byte pixels, and a null position comes
// back as null.
uint8_t* TPictureMEM::WritePixel(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a) const
{
    if (!p)
        return nullptr;
    p[0] = m_bRGBOrder ? r : b;
    p[1] = g;
    p[2] = m_bRGBOrder ? b : r;
    if (m_nBytesPerPixel == 4)
        p[3] = a;
    return p + m_nBytesPerPixel;
}

// Returns red in the lowest byte whatever the buffer's channel order, and white for a point
// outside. With factor 0.5 the pixel 200, 100, 50 becomes 100, 50, 25, which is 0x193264. Factors
// of 1 and above change nothing.
uint32_t TPictureMEM::GetColourAt(const wxPoint& p, float factor) const
{
    // Just the column is tested here; GetRow refuses a row outside the buffer.
    if (!m_pData || p.x < 0 || p.x >= m_nWidth)
        return 0xFFFFFF;
    const uint8_t* row = GetRow(p.y);
    if (!row)
        return 0xFFFFFF;
    uint8_t r, g, b, a = 0;
    ReadPixel(row + static_cast<int64_t>(p.x) * m_nBytesPerPixel, r, g, b, a);
    if (factor < 1.0f) {
        // A negative factor (a scene's unset brightness) darkens to black: a negative
        // channel has no byte value.
        factor = std::max(factor, 0.0f);
        r = static_cast<uint8_t>(static_cast<float>(r) * factor);
        g = static_cast<uint8_t>(static_cast<float>(g) * factor);
        b = static_cast<uint8_t>(static_cast<float>(b) * factor);
    }
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

// Scales the rows in their stored order and labels the result with bottomUp, without looking at
// the source's own flag. A value unlike the source's therefore turns the image upside down.
bool TPictureMEM::ScaleFrom(const TPictureMEM& source, const wxSize& newSize, bool bottomUp)
{
    if (!source.m_pData) {
        QJ_ASSERT(source.m_pData);
        return false;
    }
    SetSize(newSize.x, newSize.y);
    const bool alpha = source.m_nBytesPerPixel == 4;
    if (!Reserve(alpha))
        return false;
    // Set after Reserve, which has just replaced both flags with the renderer's order. The channel
    // order must be the source's, because scaling keeps the bytes of a pixel in sequence.
    m_bBottomUp = bottomUp;
    m_bRGBOrder = source.m_bRGBOrder;
    SetAlphaChannel(true);
    SetTransparency(source.GetTransparency(), source.GetTranspColor());

    // The same format is named for input and output, so the scaler converts no channels and a
    // blue-first buffer passes through unharmed under the RGB name.
    const AVPixelFormat format = alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    SwsContext* context = nullptr;
    // Bilinear is the fallback for sizes or formats for which no Lanczos context can be made.
    for (const int filter : {SWS_LANCZOS, SWS_BILINEAR}) {
        context = sws_getContext(source.m_nWidth, source.m_nHeight, format, m_nWidth, m_nHeight, format, filter,
                                 nullptr, nullptr, nullptr);
        if (context)
            break;
    }
    if (!context) {
        LogAt(eLogError, u"Cannot initialize the conversion context");
        return false;
    }
    const uint8_t* const sourceSlices[1] = {source.m_pData};
    const int sourceStrides[1] = {source.m_nBytesPerPixel * source.m_nWidth};
    uint8_t* const targetSlices[1] = {m_pData};
    const int targetStrides[1] = {m_nBytesPerPixel * m_nWidth};
    sws_scale(context, sourceSlices, sourceStrides, 0, source.m_nHeight, targetSlices, targetStrides);
    sws_freeContext(context);
    return true;
}

// The product needs 64 bits: 100000 rows of 400000 bytes are far beyond the int range.
int64_t TPictureMEM::GetDataSize() const
{
    return m_pData ? static_cast<int64_t>(m_nStride) * m_nHeight : 0;
}

// The result 0 stands for a fully transparent pixel as well as for a point outside the buffer or a
// picture without an alpha channel.
uint8_t TPictureMEM::GetAlphaAt(const wxPoint& p) const
{
    if (!m_pData || m_nBytesPerPixel != 4 || p.x < 0 || p.y < 0 || p.x >= m_nWidth || p.y >= m_nHeight)
        return 0;
    return m_pData[static_cast<int64_t>(p.y) * m_nStride + static_cast<int64_t>(p.x) * 4 + 3];
}

// Reverses whole pixels and not bytes, so the channel order within a pixel survives: a row A B C
// becomes C B A.
void TPictureMEM::MirrorHorizontally()
{
    if (!m_pData || m_nStride <= 0 || m_nWidth <= 0)
        return;
    const int bpp = m_nBytesPerPixel;
    // One row of scratch serves the whole picture. Reading from the copy is what allows the row to
    // be overwritten from its left end.
    std::vector<uint8_t> scratch(static_cast<size_t>(m_nStride));
    for (int y = 0; y < m_nHeight; ++y) {
        uint8_t* row = m_pData + static_cast<int64_t>(y) * m_nStride;
        std::memcpy(scratch.data(), row, scratch.size());
        for (int x = 0; x < m_nWidth; ++x)
            std::memcpy(row + static_cast<int64_t>(x) * bpp,
                        scratch.data() + static_cast<int64_t>(m_nWidth - 1 - x) * bpp, static_cast<size_t>(bpp));
    }
}

// Copies the part r of source to the position at, converting channel order, row order and pixel
// size as needed. False means that one side has no pixels; a rectangle that clips away to nothing
// is a success.
bool TPictureMEM::CopyRect(const TPictureMEM& source, wxRect r, const wxPoint& at)
{
    // An empty rectangle at 0,0 or at -1,-1 stands for the whole source.
    if (r.width == 0 && r.height == 0 && ((r.x == 0 && r.y == 0) || (r.x == -1 && r.y == -1)))
        r = wxRect(0, 0, source.GetWidth(), source.GetHeight());
    // Clip to the source buffer, keeping the right and bottom edges of a negative corner. The
    // edges are reckoned in 64 bits: a corner or size near the int range's end must not wrap
    // around to an edge inside the buffer.
    int64_t left = r.x, top = r.y;
    // Right and bottom are inclusive. For x = -5 and width 20 the right edge is 14; after clipping
    // the left edge to 0, the width is 15. These pixels still start at at.x and are not shifted by
    // the five lost columns.
    int64_t right = left + r.width - 1, bottom = top + r.height - 1;
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, int64_t{source.m_nWidth} - 1);
    bottom = std::min<int64_t>(bottom, int64_t{source.m_nHeight} - 1);
    // An empty remainder copies nothing (width or height 0).
    r = wxRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(std::max<int64_t>(right - left + 1, 0)),
               static_cast<int>(std::max<int64_t>(bottom - top + 1, 0)));
    if (!m_pData || !source.m_pData)
        return false;
    // Trims to the target: 20 columns placed at 90 in a buffer 100 wide become 10. A start beyond
    // the right edge makes the width negative, which the test below catches.
    if (static_cast<int64_t>(at.x) + r.width > m_nWidth)
        r.width = m_nWidth - at.x;
    if (static_cast<int64_t>(at.y) + r.height > m_nHeight)
        r.height = m_nHeight - at.y;
    // A negative target position is not clipped like a negative source corner: nothing is copied
    // at all.
    if (r.width <= 0 || r.height <= 0 || at.x < 0 || at.y < 0 || at.x >= m_nWidth || at.y >= m_nHeight)
        return true;

    // The key belongs to this picture, not to the source, and has red in its lowest byte, as in
    // GetColourAt.
    const bool colourKey = GetTransparency() == eTransparencyColorKey;
    const uint32_t key = static_cast<uint32_t>(GetTranspColor());
    const uint8_t keyR = key & 0xFF, keyG = (key >> 8) & 0xFF, keyB = (key >> 16) & 0xFF;
    const int sourceBpp = source.m_nBytesPerPixel;
    const int targetBpp = m_nBytesPerPixel;
    // A colour key rules out the plain row copy even for equal layouts, because alpha has to be
    // worked out from the colour of each pixel.
    const bool sameLayout = source.m_bRGBOrder == m_bRGBOrder && sourceBpp == targetBpp && !colourKey;

    for (int k = 0; k < r.height; ++k) {
        // GetRow is asked on both sides for each line, so buffers with opposite row orders copy
        // correctly, by memcpy too.
        const uint8_t* from = source.GetRow(r.y + k) + static_cast<int64_t>(r.x) * sourceBpp;
        uint8_t* to = GetRow(at.y + k) + static_cast<int64_t>(at.x) * targetBpp;
        if (sameLayout) {
            std::memcpy(to, from, static_cast<size_t>(r.width) * static_cast<size_t>(targetBpp));
            continue;
        }
        for (int i = 0; i < r.width; ++i) {
            uint8_t cr, cg, cb, ca = 255;
            from = source.ReadPixel(from, cr, cg, cb, ca);
            // With a key the source's own alpha is ignored: an exact match gives 0 and other
            // colours give 255. Without one, a four-byte source keeps its alpha and a three-byte
            // source counts as opaque.
            if (colourKey)
                ca = (cr == keyR && cg == keyG && cb == keyB) ? 0 : 255;
            else if (sourceBpp != 4)
                ca = 255;
            to = WritePixel(to, cr, cg, cb, ca);
        }
    }
    return true;
}

// Reserves a buffer of the size set beforehand; r picks the part of the source and does not set
// the size. Colour key mode needs the alpha channel even for a source without one, because
// CopyRect marks the keyed pixels there.
bool TPictureMEM::CopyFrom(const TPictureMEM& source, const wxRect& r)
{
    const int mode = GetTransparency();
    const bool alpha = (source.HasAlphaChannel() && mode == eTransparencyAlpha) || mode == eTransparencyColorKey;
    if (!Reserve(alpha))
        return false;
    SetAlphaChannel(true);
    return CopyRect(source, r, wxPoint(0, 0));
}

bool TPictureMEM::CopyFromOnColour(const TPictureMEM& source, const wxRect& r, const wxSize& newSize,
                                   const wxPoint& at, const uint8_t colour[3])
{
    SetSize(newSize.x, newSize.y);
    const bool alpha = source.HasAlphaChannel() || source.GetTransparency() == eTransparencyColorKey;
    if (!Reserve(alpha))
        return false;
    SetAlphaChannel(true);
    // Fills the background first, with alpha 0, so where the buffer has an alpha channel the
    // margin carries the colour but is transparent. The copy then overwrites the part it covers.
    for (int y = 0; y < m_nHeight; ++y) {
        uint8_t* p = m_pData + static_cast<int64_t>(y) * m_nStride;
        for (int x = 0; x < m_nWidth; ++x)
            p = WritePixel(p, colour[0], colour[1], colour[2], 0);
    }
    return CopyRect(source, r, at);
}

// The cubic B-spline as a sum of truncated cubes, zero from 2 outwards on both sides. At x = 0 it
// is (8 - 4) / 6 = 2/3, at x = 1 it is (27 - 32 + 6) / 6 = 1/6, and at x = 2 the terms 64 - 108 +
// 48 - 4 cancel.
double CubicBSplineWeight(double x)
{
    const auto cube = [](double t) { return t * t * t; };
    // Each term's argument is one less than the one before: once one is not positive,
    // the rest are not either.
    const double args[4] = {x + 2.0, x + 1.0, x, x - 1.0};
    const double factors[4] = {1.0, -4.0, 6.0, -4.0};
    double sum = 0.0;
    for (int i = 0; i < 4 && args[i] > 0.0; ++i)
        sum += factors[i] * cube(args[i]);
    return sum / 6.0;
}

// Drops the pointer without freeing it, for pixels that belong to a block or to a caller. Heap
// pixels owned by this picture go through FreePixels instead.
void TPictureMEM::ForgetPixels()
{
    m_pData = nullptr;
    m_nBytesPerPixel = 0;
    m_nStride = 0;
}

// Points the picture at foreign pixels without taking them over. The order flags and the memory
// block keep their values, an earlier buffer is not released, and ForgetPixels has to end the loan
// before anything calls FreePixels.
void TPictureMEM::BorrowPixels(uint8_t* data, int width, int height, int bytesPerPixel)
{
    SetSize(width, height);
    m_pData = data;
    m_nWidth = width;
    m_nHeight = height;
    m_nBytesPerPixel = static_cast<uint8_t>(bytesPerPixel);
    m_nStride = width * bytesPerPixel;
}

// Records dimensions without touching pixels or stride, for a picture whose content exists as a
// texture, as in AttachTexture.
void TPictureMEM::SetBufferSize(int width, int height, int bytesPerPixel)
{
    m_nWidth = width;
    m_nHeight = height;
    m_nBytesPerPixel = static_cast<uint8_t>(bytesPerPixel);
}

// Builds one bit per 4 x 4 block, set when the block's top left pixel is transparent. A 10 x 6
// picture has 3 x 2 blocks and takes 2 rows of 1 byte. Null with rowBytes 0 means that no mask
// applies: no pixels, a mode without transparency, or alpha mode without an alpha channel.
std::unique_ptr<uint8_t[]> TPictureMEM::BuildHitMask(uint32_t colourKey, int mode, int& rowBytes) const
{
    rowBytes = 0;
    if (!m_pData || m_nWidth <= 0 || m_nHeight <= 0 || (mode == eTransparencyAlpha && m_nBytesPerPixel != 4) ||
        (mode != eTransparencyAlpha && mode != eTransparencyColorKey))
        return nullptr;
    const int blockColumns = (m_nWidth + 3) / 4;
    const int blockRows = (m_nHeight + 3) / 4;
    rowBytes = (blockColumns + 7) / 8;
    auto mask = std::make_unique<uint8_t[]>(static_cast<size_t>(rowBytes) * static_cast<size_t>(blockRows));
    const uint8_t keyR = colourKey & 0xFF, keyG = (colourKey >> 8) & 0xFF, keyB = (colourKey >> 16) & 0xFF;
    for (int by = 0; by < blockRows; ++by) {
        // GetRow makes the mask run from top to bottom whatever the pixel storage, which is how
        // IsTransparentAt reads it.
        const uint8_t* row = GetRow(by * 4);
        for (int bx = 0; bx < blockColumns; ++bx) {
            uint8_t r, g, b, a = 255;
            ReadPixel(row + static_cast<int64_t>(bx) * 4 * m_nBytesPerPixel, r, g, b, a);
            // Alpha counts as transparent below 128; a colour key must match exactly.
            const bool transparent = mode == eTransparencyAlpha ? a < 128 : (r == keyR && g == keyG && b == keyB);
            // Bits fill each byte from the lowest upwards: block column 9 is bit 1 of byte 1.
            // IsTransparentAt has to use the same layout.
            if (transparent)
                mask[static_cast<size_t>(by) * static_cast<size_t>(rowBytes) + static_cast<size_t>(bx / 8)] |=
                    static_cast<uint8_t>(1u << (bx % 8));
        }
    }
    return mask;
}

// ---------------------------------------------------------------------------
// Loadable pictures

namespace {

std::mutex s_loadedPicturesMutex;
std::vector<TPictureIO*> s_loadedPictures; ///< guarded by s_loadedPicturesMutex
std::mutex s_pictureStateMutex;            ///< guards every picture's preload state; taken last
// When set, cache keys include the file's modification time, so a file changed on disk no longer
// finds the sprite made from its earlier content.
bool s_bKeyWithFileTime = false;

constexpr int kProfilerPictures = 1;
constexpr int kMainThreadKey = -1;

constexpr int kWaitPollMs = 5;

/// Whether a screen coordinate can become an int: scripts scroll without a bound, NaN included.
bool FitsScreenInt(float value)
{
    // The limit is 2^31 - 128, the largest float below 2^31; the next one up no longer fits an
    // int. NaN fails both comparisons and is refused.
    return value >= -2147483520.0f && value <= 2147483520.0f;
}

/// The preloader pictures hand back to, when the renderer has one.
TPreloadedPicManager* GetPool()
{
    TGraphicsInterface* renderer = GetGraphicsInterface();
    return renderer && renderer->HasPreloaderThreads() ? renderer->GetPreloader() : nullptr;
}

void FreeSprite(TRenderSprite* sprite)
{
    if (TGraphicsInterface* renderer = GetGraphicsInterface())
        renderer->FreeTexture(sprite);
    else
        delete sprite;
}

} // namespace

TPictureIO::TPictureIO() = default;

TPictureIO::TPictureIO(const TSprite& sprite, bool hitMask) : m_bHitMask(hitMask)
{
    Assign(sprite);
}

TPictureIO::~TPictureIO()
{
    // The preloader first: a thread whose header read fails lists the picture for the
    // reset before it hands it back, so it leaves the list only after that.
    ReleaseTexture();
    ClosePreloadFile();
    // Locked only after ReleaseTexture, because a preloader thread may still need this mutex in
    // AddToLoadedPictures before it hands the picture back.
    std::lock_guard<std::mutex> lock(s_loadedPicturesMutex);
    const auto it = std::find(s_loadedPictures.begin(), s_loadedPictures.end(), this);
    if (it != s_loadedPictures.end())
        s_loadedPictures.erase(it);
}

TPictureIO& TPictureIO::operator=(const TPictureIO& other)
{
    return *this = static_cast<const TSprite&>(other);
}

TPictureIO& TPictureIO::operator=(const TSprite& other)
{
    // The assertion marks assignment as something not expected to happen. Where it lets control
    // pass, Assign takes over the sprite settings, not the texture or the pixels.
    QJ_ASSERT(false);
    Assign(other);
    return *this;
}

void TPictureIO::Assign(const TSprite& other)
{
    // An equal sprite keeps its texture, its pixels and a remembered load failure.
    if (static_cast<const TSprite&>(*this) == other)
        return;
    // The pool has to let go of the picture before its pixels are dropped. TSprite::Assign comes
    // last, so the resets act on the old state and not on what is taken from other.
    ReleaseTexture();
    m_bLoadFailed = false;
    m_bNoTrim = false;
    SetSize(0, 0);
    FreePixels();
    TSprite::Assign(other);
}

int TPictureIO::GetPreloadState() const
{
    std::lock_guard<std::mutex> lock(s_pictureStateMutex);
    return m_ePreloadState;
}

void TPictureIO::SetPreloadState(int state)
{
    std::lock_guard<std::mutex> lock(s_pictureStateMutex);
    m_ePreloadState = state;
}

void TPictureIO::SetKeyWithFileTime(bool on)
{
    s_bKeyWithFileTime = on;
}

void TPictureIO::AddToLoadedPictures()
{
    std::lock_guard<std::mutex> lock(s_loadedPicturesMutex);
    // Keeps the list free of duplicates: the destructor removes a single entry, so a second one
    // would be left pointing at a destroyed picture.
    if (std::find(s_loadedPictures.begin(), s_loadedPictures.end(), this) == s_loadedPictures.end())
        s_loadedPictures.push_back(this);
}

// Stores the sprite without adding a reference: for a cached one the caller calls AddRef first, as
// FindInCache does. The previous sprite is released and freed when its count reaches zero; passing
// null just lets go, and passing the same sprite changes nothing.
void TPictureIO::HoldSprite(TRenderSprite* sprite)
{
    if (m_pSprite && m_pSprite != sprite && m_pSprite->Release() <= 0)
        FreeSprite(m_pSprite);
    m_pSprite = sprite;
}

wxString TPictureIO::GetCacheKey() const
{
    const wxString path = GetPathData().ToString();
    const int mode = GetTransparency();
    // The colour counts in key mode alone, so a leftover key colour does not split otherwise equal
    // pictures into separate cache entries.
    const int key = mode == eTransparencyColorKey ? GetTranspColor() : 0;
    const int noTrim = m_bNoTrim ? 1 : 0;
    // A sprite with a hit mask is cached apart: a picture that hit-tests must never share the
    // maskless sprite of a picture that does not, whichever of them loaded the file first.
    const int mask = TakesHitMask() ? 1 : 0;
    if (!s_bKeyWithFileTime)
        return wxString::Format(u"%s_%d_%d_%d_%d", path, mask, mode, key, noTrim);
    const auto time = static_cast<int32_t>(static_cast<uint32_t>(GetFileModificationTime(GetPath())));
    return wxString::Format(u"%s_%d_%d_%d_%d_%d", path, mask, mode, key, noTrim, time);
}

bool TPictureIO::FindInCache()
{
    TGraphicsInterface* renderer = GetGraphicsInterface();
    TRenderSprite* sprite = renderer ? renderer->FindCachedSprite(GetCacheKey()) : nullptr;
    if (!sprite)
        return false;
    // When the picture already holds this sprite, its reference is counted; another AddRef would
    // keep the sprite from being freed.
    if (sprite != m_pSprite) {
        sprite->AddRef();
        HoldSprite(sprite);
    }
    m_bLoadFailed = false;
    ForgetPixels();
    // The size comes from the sprite, so a cache hit needs neither the file nor its header.
    SetSize(sprite->m_nWidth, sprite->m_nHeight);
    return true;
}

// The content decides before the name: a PNG signature in a file called x.jpg gives the PNG
// decoder. The extension is consulted when neither signature matches or the file has four bytes or
// fewer.
bool TPictureIO::CreateFormat(TFile& file, std::unique_ptr<TPictureFormat>& format, const wxString& extension)
{
    format.reset();
    file.Seek(0, 0);
    uint8_t head[4] = {};
    if (file.GetLength() > 4 && file.Read(head, 4) == 4) {
        if (head[0] == 'R' && head[1] == 'I' && head[2] == 'F' && head[3] == 'F') {
            format = std::make_unique<TPictureWebP>();
            return true;
        }
        if (head[1] == 'P' && head[2] == 'N' && head[3] == 'G') {
            format = std::make_unique<TPicturePNG>();
            return true;
        }
    }
    // Three letters are compared, which lets "webp" match "WEB".
    const wxString kind = extension.substr(0, 3);
    if (kind.CmpNoCase(u"PNG") == 0)
        format = std::make_unique<TPicturePNG>();
    else if (kind.CmpNoCase(u"WEB") == 0)
        format = std::make_unique<TPictureWebP>();
    else if (kind.CmpNoCase(u"JPG") == 0)
        format = std::make_unique<TPictureJPG>();
    else if (kind.CmpNoCase(u"GIF") == 0)
        format = std::make_unique<TPictureGIF>();
    else if (kind.CmpNoCase(u"PCX") == 0)
        format = std::make_unique<TPicturePCX>();
    return format != nullptr;
}

// May fail with format already set, so callers close it in either case. On success file and format
// are ready for Decode, and the size is set for Reserve.
bool TPictureIO::OpenAndReadHeader(TFile& file, std::unique_ptr<TPictureFormat>& format)
{
    const wxString path = GetPath();
    if (!OpenFile(file, path))
        return false;
    if (!CreateFormat(file, format, wxFileName(path).GetExt()))
        return false;
    int width = 0, height = 0;
    if (!format->ReadHeader(file, width, height))
        return false;
    SetAlphaChannel(true);
    // This can change the cache key, which contains the mode; CreateTexture therefore looks in the
    // cache once more after the header is known.
    if (GetTransparency() == eTransparencyUndefined)
        SetTransparency(eTransparencyAlpha, 0);
    SetSize(width, height);
    return true;
}

bool TPictureIO::LoadFromFile()
{
    const wxString path = GetPath();
    if (!path.empty())
        LogAt(eLogAssert, u"loading image '%s'", DisplayVirtualPath(path));
    TFile file;
    std::unique_ptr<TPictureFormat> format;
    bool ok = OpenAndReadHeader(file, format);
    if (!ok) {
        LogAt(eLogWarning, u"Error reading header from image %s", DisplayVirtualPath(path));
    } else if (!Reserve(true)) {
        // No message here, because Reserve has logged the reason itself.
        ok = false;
    } else if (!format->Decode(file, *this)) {
        format->Close();
        LogAt(eLogWarning, u"Error reading data from image %s", DisplayVirtualPath(path));
        ok = false;
    }
    // After a failed Decode this is the second Close, so a format has to tolerate being closed
    // twice.
    if (format)
        format->Close();
    return ok;
}

// Mode 0 uses the cache and gives up the pixels once the texture exists, mode 1 skips the cache
// lookup and keeps them, and other modes read the pixels without making a texture.
bool TPictureIO::Load(const wxString& path, int mode)
{
    TStopWatch watch;
    watch.Start();
    SetPath(TUTF8String(path));
    // A failed picture is not tried again, so a missing file does not cost a read at every draw.
    // Assign, Unload and ResetLoadedPictures clear the flag.
    if (m_bLoadFailed || path.empty())
        return false;
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (!GetMemoryBlock() && renderer)
        SetMemoryBlock(renderer->GetTextureMemory());
    if (mode == 0 && FindInCache())
        return true;
    bool result = LoadFromFile();
    int readTime = 0;
    if (result && (mode == 0 || mode == 1)) {
        readTime = watch.Time();
        // Restarted, so that the log line shows texture time and read time apart.
        watch.Start();
        result = CreateTexture(mode == 1);
    } else if (!result) {
        // Pixels in a block stay where they are; heap pixels go.
        if (GetMemoryBlock())
            ForgetPixels();
        else
            FreePixels();
    }
    LogAt(eLogAssert, u"%dms for %s %dms to read", watch.Time(), DisplayVirtualPath(path), readTime);
    m_bLoadFailed = !result;
    AddToLoadedPictures();
    return result;
}

bool TPictureIO::LoadWithoutTrim(const wxString& path)
{
    // Set before Load, because the flag is part of the cache key and is handed to the renderer
    // with the pixels.
    m_bNoTrim = true;
    return Load(NormalizedPath(path), 0);
}

// Makes the sprite from the pixels held, or finds one in the cache unless the pixels are to be
// kept. Without keepPixels they are given up even when the texture could not be made.
bool TPictureIO::CreateTexture(bool keepPixels)
{
    bool result = false;
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (GetData()) {
        // A sprite may be found here although Load found none: the header may have changed the
        // transparency mode in the key, and preloaded pictures arrive without an earlier lookup.
        if (!keepPixels && FindInCache()) {
            result = true;
        } else if (renderer) {
            // A colour key leaves its pixels' colours in the picture, with alpha 0; drawn with
            // premultiplied alpha they would add the key colour to whatever lies beneath. The
            // texture gets them black, from a copy: the hit mask and the kept pixels read the
            // picture's own colours.
            std::vector<uint8_t> copy;
            const uint8_t* pixels = GetData();
            if (GetTransparency() == eTransparencyColorKey && GetBytesPerPixel() == 4) {
                const size_t stride = static_cast<size_t>(GetStride());
                copy.assign(pixels, pixels + stride * static_cast<size_t>(GetBufferHeight()));
                for (int y = 0; y < GetBufferHeight(); ++y)
                    for (int x = 0; x < GetBufferWidth(); ++x) {
                        uint8_t* pixel = copy.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
                        if (pixel[3] == 0)
                            pixel[0] = pixel[1] = pixel[2] = 0;
                    }
                pixels = copy.data();
            }
            TRenderSprite* sprite = nullptr;
            result = renderer->CreateTexture(sprite, pixels, GetBufferWidth(), GetBufferHeight(), GetBytesPerPixel(),
                                             GetStride(), m_bNoTrim);
            if (result) {
                Assert(sprite != nullptr, "m_pSprite != NULL", __FILE__, __LINE__);
                HoldSprite(sprite);
                // The mask is attached before the sprite enters the cache, so a picture that finds
                // it there gets both.
                AttachHitMask(sprite);
                renderer->AddCachedSprite(GetCacheKey(), sprite);
            }
        }
        if (!keepPixels) {
            // Freed before the block is unset: the other way round, block pixels would pass for
            // heap pixels and be deleted.
            FreePixels();
            SetMemoryBlock(nullptr);
        }
    }
    // Reported for a failed texture as well, because WaitForPreload loops until the state is
    // ePreloadDone.
    if (TPreloadedPicManager* pool = GetPool(); pool && GetPreloadState() != ePreloadNone)
        pool->MarkDone(this);
    return result;
}

bool TPictureIO::CreateTextureFromPixels(uint8_t* pixels, int width, int height, int bytesPerPixel)
{
    FreePixels();
    TMemoryBlock* block = GetMemoryBlock();
    BorrowPixels(pixels, width, height, bytesPerPixel);
    // keepPixels is set so that CreateTexture neither frees the caller's pixels nor accepts a
    // cached sprite in place of the new content.
    const bool result = CreateTexture(true);
    ForgetPixels();
    SetMemoryBlock(block);
    return result;
}

void TPictureIO::CreateBlankTexture(int width, int height, int bytesPerPixel)
{
    TGraphicsInterface* renderer = GetGraphicsInterface();
    TRenderSprite* sprite = nullptr;
    if (!renderer || !renderer->CreateTexture(sprite, nullptr, width, height, bytesPerPixel, width * bytesPerPixel, true))
        return;
    Assert(sprite != nullptr, "m_pSprite != NULL", __FILE__, __LINE__);
    // The sprite is not added to the cache, so other pictures with the same path do not pick it
    // up.
    HoldSprite(sprite);
    SetSize(width, height);
    if (GetData())
        AttachHitMask(sprite);
}

bool TPictureIO::TakesHitMask() const
{
    const int mode = GetTransparency();
    return m_bHitMask && (mode == eTransparencyColorKey || mode == eTransparencyAlpha);
}

void TPictureIO::AttachHitMask(TRenderSprite* sprite) const
{
    if (!TakesHitMask())
        return;
    int rowBytes = 0;
    auto mask = BuildHitMask(static_cast<uint32_t>(GetTranspColor()), GetTransparency(), rowBytes);
    sprite->SetHitMask(std::move(mask), rowBytes);
}

// Uses this picture as a scratch reader for other's file and therefore changes its own path and
// size. A transparency mode already chosen in other is left alone.
bool TPictureIO::ReadSizeInto(TSprite& other)
{
    SetPath(TUTF8String(other.GetPath()));
    TFile file;
    std::unique_ptr<TPictureFormat> format;
    const bool ok = OpenAndReadHeader(file, format);
    if (ok) {
        if (other.GetTransparency() == eTransparencyUndefined)
            other.SetTransparency(GetTransparency(), 0);
        other.SetSize(GetWidth(), GetHeight());
    }
    file.Close();
    if (format)
        format->Close();
    return ok;
}

// Reads just the header, and only while the width is 0. The result is true even when the file is
// unreadable, so callers look at the size.
bool TPictureIO::EnsureSize()
{
    if (GetWidth() != 0 || IsEmpty() || m_bLoadFailed)
        return true;
    TStopWatch watch;
    watch.Start();
    TFile file;
    std::unique_ptr<TPictureFormat> format;
    OpenAndReadHeader(file, format);
    if (format)
        format->Close();
    // Remembering the failure keeps later calls from opening the same bad file again.
    if (GetWidth() == 0)
        m_bLoadFailed = true;
    LogAt(eLogAssert, u"size valid '%s', %dms", DisplayVirtualPath(GetPath()), watch.Time());
    return true;
}

// Ends with the sprite ready or with false. A picture still in the queue is taken off it and
// loaded here; one that a thread holds is waited for. keepPixels matters for the direct load
// alone.
bool TPictureIO::WaitForPreload(bool keepPixels)
{
    if (m_pSprite)
        return true;
    const wxString path = GetPathData().ToString();
    TPreloadedPicManager* pool = GetPool();
    if (pool && !path.empty() && GetPreloadState() != ePreloadNone && !pool->TakeFromQueue(this)) {
        // A thread holds it (or is through with it): make the textures of everything
        // finished meanwhile until this one is done.
        ProfilerBeginSection(kProfilerPictures, ("wait for thread:" + std::string(GetPathData().c_str())).c_str(),
                             kMainThreadKey);
        pool->MoveToFront(this);
        while (GetPreloadState() != ePreloadDone) {
            // Collected but not finished yet (a caller between collecting and finishing).
            if (GetPreloadState() == ePreloadTaken)
                CreateTexture(false);
            // Textures are made by this caller, not by the decoding threads, so the wait also
            // finishes other pictures and may reach its own that way.
            for (TPictureIO* picture : pool->TakeDecoded())
                picture->CreateTexture(false);
            if (GetPreloadState() != ePreloadDone)
                MilliSleep(kWaitPollMs);
        }
        ProfilerEndSection(kProfilerPictures, kMainThreadKey);
        // Done does not mean success: a picture whose file could not be decoded arrives here
        // without a sprite.
        return m_pSprite != nullptr;
    }
    if (!m_bLoadFailed && !path.empty()) {
        // Cleared before Load, so that CreateTexture does not report this picture to the pool as
        // done.
        SetPreloadState(ePreloadNone);
        if (m_pPreloader) {
            // Pixels a thread left here lie in its block, which it fills again: a load on
            // this thread goes into the renderer's memory instead.
            ForgetPixels();
            SetMemoryBlock(nullptr);
        }
        ProfilerBeginSection(kProfilerPictures, path.ToUTF8().c_str(), kMainThreadKey);
        Load(path, keepPixels ? 1 : 0);
        ProfilerEndSection(kProfilerPictures, kMainThreadKey);
    }
    return m_pSprite != nullptr;
}

// Wraps an existing render texture in a sprite with one piece covering its full area, so it can be
// drawn like a loaded picture. The picture must hold no sprite yet.
bool TPictureIO::AttachTexture(TRenderTexture* texture)
{
    QJ_ASSERT(!m_pSprite);
    if (!texture)
        return false;
    auto* sprite = new TRenderSprite;
    sprite->m_nWidth = texture->m_nWidth;
    sprite->m_nHeight = texture->m_nHeight;
    TTextureHandle piece;
    piece.srcRight = piece.pageRight = texture->m_nWidth;
    piece.srcBottom = piece.pageBottom = texture->m_nHeight;
    piece.texture = -1;
    piece.renderTexture = texture;
    sprite->AddPiece(piece);
    HoldSprite(sprite);
    SetSize(texture->m_nWidth, texture->m_nHeight);
    SetBufferSize(texture->m_nWidth, texture->m_nHeight, 4);
    return true;
}

void TPictureIO::ReleaseTexture()
{
    // Taken out of the pool first, so the sprite and state are reset after the preloader has let
    // go. Pixels are left to the caller.
    if (TPreloadedPicManager* pool = GetPool())
        pool->Remove(this);
    HoldSprite(nullptr);
    SetPreloadState(ePreloadNone);
}

// Drops everything loaded but keeps the path and the transparency, so the next draw loads the
// picture again.
void TPictureIO::Unload()
{
    ReleaseTexture();
    m_bLoadFailed = false;
    m_bNoTrim = false;
    SetSize(0, 0);
    FreePixels();
}

int TPictureIO::GetTextureBytes() const
{
    return m_pSprite ? m_pSprite->GetTextureBytes() : 0;
}

// p is in unscaled picture pixels. Without a mask nothing counts as transparent, not even a point
// outside the picture.
bool TPictureIO::IsTransparentAt(const wxPoint& p) const
{
    if (!m_pSprite || !m_pSprite->GetHitMask())
        return false;
    const int width = m_pSprite->m_nWidth;
    const int height = m_pSprite->m_nHeight;
    // Nothing outside the picture is hit, and nothing outside the mask is read.
    if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height)
        return true;
    // The mask is stored unmirrored, so the point is mirrored instead: in a picture 40 wide,
    // column 37 reads column 2.
    const int x = IsMirrored() ? width - 1 - p.x : p.x;
    const uint8_t* row = m_pSprite->GetHitMask() + static_cast<int64_t>(p.y / 4) * m_pSprite->GetHitMaskRowBytes();
    // For p = (37, 9) unmirrored, the block is column 9 of row 2, found in bit 1 of that row's
    // byte 1.
    return (row[x / 4 / 8] >> ((x / 4) % 8)) & 1;
}

bool TPictureIO::SaveWithFormat(TPictureFormat& format, const wxString& path)
{
    return format.Save(path, *this, GetBufferWidth(), GetBufferHeight(), GetBytesPerPixel(), HasAlphaChannel());
}

bool TPictureIO::SaveToFile(const wxString& path, bool webp)
{
    std::unique_ptr<TPictureFormat> codec;
    // The flag alone picks the format; the extension of path is not looked at.
    if (webp)
        codec = std::make_unique<TPictureWebP>();
    else
        codec = std::make_unique<TPicturePNG>();
    const bool ok = SaveWithFormat(*codec, path);
    codec->Close();
    return ok;
}

// First half of a preload: opens the file, reads the header and returns the size, or -1, -1 on
// failure. File and decoder stay open for DecodePreloaded.
wxSize TPictureIO::PrepareForPreload(const wxString& path)
{
    // The main thread may read the path meanwhile (it names what it waits for): the
    // stored string is replaced only when the path is really another one.
    if (!(GetPathData() == path))
        SetPath(TUTF8String(path));
    if (m_bLoadFailed || path.empty())
        return {-1, -1};
    // A repeated call finds the file still open and answers with the known size without reading
    // again.
    if (m_preloadFile && m_preloadFile->IsOpened())
        return {GetWidth(), GetHeight()};
    m_preloadFile = std::make_unique<TFile>();
    LogAt(eLogAssert, u"loading image '%s'", DisplayVirtualPath(GetPath()));
    if (OpenAndReadHeader(*m_preloadFile, m_preloadFormat)) {
        Assert(m_preloadFormat != nullptr, "m_preloadFormat != NULL", __FILE__, __LINE__);
        return {GetWidth(), GetHeight()};
    }
    ClosePreloadFile();
    m_bLoadFailed = true;
    // Listed so that ResetLoadedPictures can clear the failure and allow another attempt.
    AddToLoadedPictures();
    return {-1, -1};
}

// Second half of a preload: fills the pixels and leaves the texture to CreateTexture, which
// WaitForPreload calls. The file is closed whatever the outcome, so another attempt starts with
// PrepareForPreload.
bool TPictureIO::DecodePreloaded(int threadKey)
{
    ProfilerBeginSection(kProfilerPictures, GetPathData().c_str(), threadKey);
    bool ok = false;
    if (m_preloadFormat && m_preloadFile && Reserve(true)) {
        ok = m_preloadFormat->Decode(*m_preloadFile, *this);
        if (!ok) {
            m_preloadFormat->Close();
            LogAt(eLogWarning, u"Error reading data from image %s", DisplayVirtualPath(GetPath()));
            ForgetPixels();
            m_bLoadFailed = true;
        }
    }
    ProfilerEndSection(kProfilerPictures, threadKey);
    ClosePreloadFile();
    return ok;
}

void TPictureIO::ClosePreloadFile()
{
    // The decoder is closed and destroyed before the file it was reading from. Null members are
    // skipped, so the call may be repeated.
    if (m_preloadFormat)
        m_preloadFormat->Close();
    m_preloadFormat.reset();
    m_preloadFile.reset();
}

// Gives failed pictures another chance and returns finished preloads to the idle state, so they
// can be preloaded again.
void ResetLoadedPictures()
{
    TGraphicsInterface* renderer = GetGraphicsInterface();
    const bool preloading = !renderer || renderer->HasPreloaderThreads();
    std::lock_guard<std::mutex> lock(s_loadedPicturesMutex);
    for (TPictureIO* picture : s_loadedPictures) {
        picture->m_bLoadFailed = false;
        if (!preloading)
            continue;
        // The state is accessed directly under this lock: SetPreloadState would lock the same
        // non-recursive mutex again and hang.
        std::lock_guard<std::mutex> stateLock(s_pictureStateMutex);
        if (picture->m_ePreloadState == ePreloadDone) {
            picture->m_ePreloadState = ePreloadNone;
            // Kept pixels lie in that block: without it they would pass for heap pixels.
            if (picture->GetMemoryBlock())
                picture->ForgetPixels();
            picture->SetMemoryBlock(nullptr);
        }
    }
    // Pictures enter the list again with their next load.
    s_loadedPictures.clear();
}

// ---------------------------------------------------------------------------
// Drawing

void TPictureIO::GetDrawRects(wxRect& source, TFloatRect& destination)
{
    const TPaintControl* control = TPaintControl::GetCurrent();
    Assert(control != nullptr, "s_pPaintControl != NULL", __FILE__, __LINE__);
    const wxPoint origin = control ? control->GetPosition() : wxPoint();
    const float scrollX = control ? control->GetScrollX() : 0.0f;
    const float scrollY = control ? control->GetScrollY() : 0.0f;
    // A picture's position may lie at an end of the int range: the sum is worked out in 64 bits.
    const float x = static_cast<float>(int64_t{origin.x} + GetPosition().x) -
                    static_cast<float>(m_nScrollFactorX) * scrollX / 100.0f;
    // Scrolling is applied in two steps, here weighted by the factor in percent and below in full.
    // With origin 0, position 200, scroll 50 and factor 20, the visible rectangle starts at 190
    // and the destination at 140.
    const float y = static_cast<float>(int64_t{origin.y} + GetPosition().y) -
                    static_cast<float>(m_nScrollFactorY) * scrollY / 100.0f;
    const float width = static_cast<float>(GetWidth()) * GetScale() / 100.0f;
    const float height = static_cast<float>(GetHeight()) * GetScale() / 100.0f;
    // Tested before the casts, because converting a float beyond the int range is undefined in
    // C++.
    if (FitsScreenInt(x) && FitsScreenInt(y) && FitsScreenInt(width) && FitsScreenInt(height))
        m_visibleRect = wxRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height));
    else
        m_visibleRect = wxRect(); // nowhere on any screen
    source = wxRect(0, 0, GetWidth(), GetHeight());
    if (IsMirrored())
        source.x = GetWidth() - source.width - source.x;
    destination = {x - scrollX, y - scrollY, width, height};
}

void TPictureIO::DrawWith(const wxRect& source, const TFloatRect& destination, float alpha, uint32_t colour, bool plain)
{
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (!renderer)
        return;
    TSpriteDraw draw;
    draw.source = source;
    draw.destination = destination;
    draw.alpha = alpha;
    draw.mirrored = IsMirrored();
    draw.colour = colour;
    // A plain draw leaves shader, rotation and the per-axis scales at the defaults of TSpriteDraw;
    // mirroring still applies.
    if (!plain) {
        draw.shader = m_nShader;
        draw.rotation = m_fRotation;
        draw.rotationCentre = m_rotationCentre;
        draw.scaleX = m_fScaleX;
        draw.scaleY = m_fScaleY;
        draw.transformable = m_bTransformable;
    }
    renderer->DrawSprite(m_pSprite, draw);
}

bool TPictureIO::PrepareDraw(wxRect& source, TFloatRect& destination)
{
    // Loading comes first, because the rectangles are computed from a size that may not be known
    // until then.
    if (!WaitForPreload(false))
        return false;
    GetDrawRects(source, destination);
    // A place no int can name is off every screen; the renderer's pivots are ints too.
    return FitsScreenInt(destination.x) && FitsScreenInt(destination.y) && FitsScreenInt(destination.width) &&
           FitsScreenInt(destination.height);
}

void TPictureIO::Draw(float alpha, uint32_t colour)
{
    wxRect source;
    TFloatRect destination;
    if (PrepareDraw(source, destination))
        DrawWith(source, destination, alpha, colour, false);
}

// Stretches the whole picture over target and ignores its own position, scale and scroll; the
// visible rectangle is not updated.
void TPictureIO::DrawInRect(const wxRect& target, float alpha, uint32_t colour)
{
    if (!WaitForPreload(false))
        return;
    const TFloatRect destination{static_cast<float>(target.x), static_cast<float>(target.y),
                                 static_cast<float>(target.width), static_cast<float>(target.height)};
    DrawWith(wxRect(0, 0, GetWidth(), GetHeight()), destination, alpha, colour, true);
}

void TPictureIO::DrawClipped(const wxRect& clip, float alpha, uint32_t colour)
{
    if (!WaitForPreload(false))
        return;
    const int width = GetWidth(), height = GetHeight();
    // The size is swapped for the clip's while the rectangles are computed, then restored. A clip
    // of 40 x 30 at 10,5 with scale 200 is drawn 80 x 60 at the picture's own position, not moved
    // by 10,5.
    SetSize(clip.width, clip.height);
    wxRect source;
    TFloatRect destination;
    GetDrawRects(source, destination);
    SetSize(width, height);
    source.Offset(clip.x, clip.y);
    DrawWith(source, destination, alpha, colour, true);
}

void TPictureIO::UseAsLightMap(float alpha, uint32_t colour)
{
    wxRect source;
    TFloatRect destination;
    // Loads and places the picture as Draw does, but shader, rotation and per-axis scales are not
    // passed on.
    if (!PrepareDraw(source, destination))
        return;
    if (TGraphicsInterface* renderer = GetGraphicsInterface())
        renderer->DrawLightmap(m_pSprite, source, destination, alpha, IsMirrored(), colour, m_pSprite, wxPoint(0, 0));
}
