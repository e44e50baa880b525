#include "graphicslib/picture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "baselib/encoding.h"
#include "baselib/log.h"
#include "graphicslib/graphicsInterface.h"

namespace {

constexpr int kMaxPictureSide = 100000;

} // namespace

TPictureMEM::~TPictureMEM()
{
    FreePixels();
}

void TPictureMEM::FreePixels()
{
    if (!m_pMemoryBlock)
        delete[] m_pData;
    m_pData = nullptr;
    m_nBytesPerPixel = 0;
    m_nStride = 0;
}

bool TPictureMEM::Reserve(bool alpha)
{
    FreePixels();
    const int w = GetWidth();
    const int h = GetHeight();
    if (w < 0 || h < 0 || w > kMaxPictureSide || h > kMaxPictureSide) {
        LogAt(eLogWarning, u"Image size of %s is invalid", GetPath());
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
        if (needed <= left && m_pMemoryBlock->m_pBase) {
            m_pData = m_pMemoryBlock->m_pBase + m_pMemoryBlock->m_nUsed;
        } else {
            LogAt(eLogError,
                  u"Could not reserve memory (%d KB) for image '%s'. Largest available memory block is %d KB. "
                  u"Please increase the memory size in the project settings (fields "
                  u"GamePreloadedPicBufferSize/GamePicBufferSize for max. image size of a preloaded animation or "
                  u"any other image respectively).",
                  needed / 1024, GetPath(), left / 1024);
        }
    } else {
        m_pData = new (std::nothrow) uint8_t[static_cast<size_t>(needed)];
        if (!m_pData) {
            const uint64_t largest = GetLargestFreeMemoryBlock() / 1024;
            LogAt(eLogError,
                  u"Could not reserve memory (%d KB) for image '%s'. Largest available memory block is %s KB.",
                  needed / 1024, GetPath(), wxString::Format(u"%d", largest));
        }
    }
    if (!m_pData) {
        m_nBytesPerPixel = 0;
        m_nStride = 0;
    }
    GetRendererPixelOrder(m_bRGBOrder, m_bBottomUp);
    return m_pData != nullptr;
}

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
    return const_cast<uint8_t*>(static_cast<const TPictureMEM*>(this)->GetRow(row));
}

const uint8_t* TPictureMEM::GetRow(int row) const
{
    if (!m_pData || row < 0 || row >= m_nHeight)
        return nullptr;
    const int stored = m_bBottomUp ? m_nHeight - 1 - row : row;
    return m_pData + static_cast<int64_t>(stored) * m_nStride;
}

const uint8_t* TPictureMEM::ReadPixel(const uint8_t* p, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const
{
    r = m_bRGBOrder ? p[0] : p[2];
    g = p[1];
    b = m_bRGBOrder ? p[2] : p[0];
    if (m_nBytesPerPixel == 4)
        a = p[3];
    return p + m_nBytesPerPixel;
}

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

uint32_t TPictureMEM::GetColourAt(const wxPoint& p, float factor) const
{
    if (!m_pData || p.x < 0 || p.x >= m_nWidth)
        return 0xFFFFFF;
    const uint8_t* row = GetRow(p.y);
    if (!row)
        return 0xFFFFFF;
    uint8_t r, g, b, a = 0;
    ReadPixel(row + static_cast<int64_t>(p.x) * m_nBytesPerPixel, r, g, b, a);
    if (factor < 1.0f) {
        r = static_cast<uint8_t>(static_cast<float>(r) * factor);
        g = static_cast<uint8_t>(static_cast<float>(g) * factor);
        b = static_cast<uint8_t>(static_cast<float>(b) * factor);
    }
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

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
    m_bBottomUp = bottomUp;
    m_bRGBOrder = source.m_bRGBOrder;
    SetAlphaChannel(true);
    SetTransparency(source.GetTransparency(), source.GetTranspColor());

    const AVPixelFormat format = alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    SwsContext* context = nullptr;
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

int64_t TPictureMEM::GetDataSize() const
{
    return m_pData ? static_cast<int64_t>(m_nStride) * m_nHeight : 0;
}

uint8_t TPictureMEM::GetAlphaAt(const wxPoint& p) const
{
    if (!m_pData || m_nBytesPerPixel != 4 || p.x < 0 || p.y < 0 || p.x >= m_nWidth || p.y >= m_nHeight)
        return 0;
    return m_pData[static_cast<int64_t>(p.y) * m_nStride + static_cast<int64_t>(p.x) * 4 + 3];
}

void TPictureMEM::MirrorHorizontally()
{
    if (!m_pData || m_nStride <= 0 || m_nWidth <= 0)
        return;
    const int bpp = m_nBytesPerPixel;
    std::vector<uint8_t> scratch(static_cast<size_t>(m_nStride));
    for (int y = 0; y < m_nHeight; ++y) {
        uint8_t* row = m_pData + static_cast<int64_t>(y) * m_nStride;
        std::memcpy(scratch.data(), row, scratch.size());
        for (int x = 0; x < m_nWidth; ++x)
            std::memcpy(row + static_cast<int64_t>(x) * bpp,
                        scratch.data() + static_cast<int64_t>(m_nWidth - 1 - x) * bpp, static_cast<size_t>(bpp));
    }
}

bool TPictureMEM::CopyRect(const TPictureMEM& source, wxRect r, const wxPoint& at)
{
    if (r.width == 0 && r.height == 0 && ((r.x == 0 && r.y == 0) || (r.x == -1 && r.y == -1)))
        r = wxRect(0, 0, source.GetWidth(), source.GetHeight());
    // Clip to the source buffer, keeping the right and bottom edges of a negative corner.
    if (r.x < 0) {
        const int right = r.GetRight();
        r.x = 0;
        r.SetRight(right);
    }
    if (r.y < 0) {
        const int bottom = r.GetBottom();
        r.y = 0;
        r.SetBottom(bottom);
    }
    if (r.GetRight() >= source.m_nWidth)
        r.SetRight(source.m_nWidth - 1);
    if (r.GetBottom() >= source.m_nHeight)
        r.SetBottom(source.m_nHeight - 1);
    if (!m_pData || !source.m_pData)
        return false;
    if (static_cast<int64_t>(at.x) + r.width > m_nWidth)
        r.width = m_nWidth - at.x;
    if (static_cast<int64_t>(at.y) + r.height > m_nHeight)
        r.height = m_nHeight - at.y;
    if (r.width <= 0 || r.height <= 0 || at.x < 0 || at.y < 0 || at.x >= m_nWidth || at.y >= m_nHeight)
        return true;

    const bool colourKey = GetTransparency() == eTransparencyColorKey;
    const uint32_t key = static_cast<uint32_t>(GetTranspColor());
    const uint8_t keyR = key & 0xFF, keyG = (key >> 8) & 0xFF, keyB = (key >> 16) & 0xFF;
    const int sourceBpp = source.m_nBytesPerPixel;
    const int targetBpp = m_nBytesPerPixel;
    const bool sameLayout = source.m_bRGBOrder == m_bRGBOrder && sourceBpp == targetBpp && !colourKey;

    for (int k = 0; k < r.height; ++k) {
        const uint8_t* from = source.GetRow(r.y + k) + static_cast<int64_t>(r.x) * sourceBpp;
        uint8_t* to = GetRow(at.y + k) + static_cast<int64_t>(at.x) * targetBpp;
        if (sameLayout) {
            std::memcpy(to, from, static_cast<size_t>(r.width) * static_cast<size_t>(targetBpp));
            continue;
        }
        for (int i = 0; i < r.width; ++i) {
            uint8_t cr, cg, cb, ca = 255;
            from = source.ReadPixel(from, cr, cg, cb, ca);
            if (colourKey)
                ca = (cr == keyR && cg == keyG && cb == keyB) ? 0 : 255;
            else if (sourceBpp != 4)
                ca = 255;
            to = WritePixel(to, cr, cg, cb, ca);
        }
    }
    return true;
}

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
    for (int y = 0; y < m_nHeight; ++y) {
        uint8_t* p = m_pData + static_cast<int64_t>(y) * m_nStride;
        for (int x = 0; x < m_nWidth; ++x)
            p = WritePixel(p, colour[0], colour[1], colour[2], 0);
    }
    return CopyRect(source, r, at);
}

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
