#pragma once
// Pictures as raw pixels: a sprite value with a pixel buffer that lives on the heap
// or inside a preallocated memory block shared with other pictures. Codecs decode
// into it, textures are built from it, screen captures arrive in it. Loading files
// and making textures are the loadable picture's and the renderer's work.

#include <cstdint>

#include "baselib/geometry.h"
#include "baselib/sprite.h"

/// A preallocated block that pictures place their pixels in; its owner allocates and
/// frees the memory and resets m_nUsed. No lock: one thread per block.
struct TMemoryBlock
{
    uint8_t* m_pBase = nullptr;
    int64_t m_nSize = 0; ///< capacity in bytes
    int64_t m_nUsed = 0; ///< bytes handed out; the next picture starts here
};

class TPictureMEM : public TSprite
{
  public:
    /// Empty picture: no buffer, premultiplied decoding, R, G, B(, A) order, top-down rows.
    TPictureMEM() = default;
    /// Empty picture on a copy of sprite (its size starts at 0 x 0).
    explicit TPictureMEM(const TSprite& sprite) : TSprite(sprite) {}
    ~TPictureMEM() override;
    TPictureMEM(const TPictureMEM&) = delete;
    TPictureMEM& operator=(const TPictureMEM&) = delete;

    /// A buffer for the sprite size, 4 bytes per pixel with alpha else 3, in the memory block
    /// when one is set (from its used mark on), else on the heap. Takes the renderer's pixel
    /// order. Logs and returns false for an invalid size or when the memory is not there.
    bool Reserve(bool alpha);
    /// Frees a heap buffer (a block's memory stays untouched); the block pointer stays.
    void FreePixels();
    void SetMemoryBlock(TMemoryBlock* block) { m_pMemoryBlock = block; }
    TMemoryBlock* GetMemoryBlock() const { return m_pMemoryBlock; }

    uint8_t* GetData() { return m_pData; }
    const uint8_t* GetData() const { return m_pData; }
    /// Adopts data (from new uint8_t[] or a block) without copying as a width x height buffer;
    /// the previous buffer is not freed. Sets the sprite size and the transparency mode.
    void SetData(uint8_t* data, int width, int height, bool alpha, bool rgbOrder, bool bottomUp);
    /// Logical row (honouring bottom-up storage); null without buffer or outside.
    uint8_t* GetRow(int row);
    const uint8_t* GetRow(int row) const;
    /// Reads one pixel in the picture's byte order (a only with 4 bytes); returns the next pixel.
    const uint8_t* ReadPixel(const uint8_t* p, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const;
    /// Writes one pixel in the picture's byte order (alpha only with 4 bytes); null stays null.
    uint8_t* WritePixel(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a) const;
    /// 0x00BBGGRR of the pixel, each channel times factor (truncated) when factor < 1;
    /// 0xFFFFFF without buffer or outside it.
    uint32_t GetColourAt(const wxPoint& p, float factor) const;
    /// Makes this a scaled copy of source (Lanczos, bilinear when that cannot be set up).
    bool ScaleFrom(const TPictureMEM& source, const wxSize& newSize, bool bottomUp);
    /// Stride x height with a buffer, else 0.
    int64_t GetDataSize() const;
    /// Alpha of the stored row p.y (bottom-up storage is not applied); 0 without alpha or outside.
    uint8_t GetAlphaAt(const wxPoint& p) const;
    /// Reverses the pixels of every row in place.
    void MirrorHorizontally();
    /// Copies r of source to at, converting byte order and pixel size and turning this
    /// picture's colour key into transparency. (0, 0, 0, 0) means the whole source.
    /// False only when either picture has no buffer.
    bool CopyRect(const TPictureMEM& source, wxRect r, const wxPoint& at);
    /// Reserves for the current sprite size and copies r of source to (0, 0).
    bool CopyFrom(const TPictureMEM& source, const wxRect& r);
    /// Resizes to newSize, fills with colour (R, G, B bytes) at alpha 0 and copies r of source to at.
    bool CopyFromOnColour(const TPictureMEM& source, const wxRect& r, const wxSize& newSize, const wxPoint& at,
                          const uint8_t colour[3]);

    int GetBufferWidth() const { return m_nWidth; }
    int GetBufferHeight() const { return m_nHeight; }
    int GetBytesPerPixel() const { return m_nBytesPerPixel; }
    int GetStride() const { return m_nStride; }
    bool GetPremultiply() const { return m_bPremultiply; }
    void SetPremultiply(bool premultiply) { m_bPremultiply = premultiply; }
    bool IsBottomUp() const { return m_bBottomUp; }
    void SetBottomUp(bool bottomUp) { m_bBottomUp = bottomUp; }
    bool IsRGBOrder() const { return m_bRGBOrder; }
    void SetRGBOrder(bool rgbOrder) { m_bRGBOrder = rgbOrder; }

  private:
    TMemoryBlock* m_pMemoryBlock = nullptr;
    uint8_t* m_pData = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    uint8_t m_nBytesPerPixel = 0;
    int m_nStride = 0;
    bool m_bPremultiply = true;
    bool m_bBottomUp = false;
    bool m_bRGBOrder = true;
};

/// Weight of the cubic B-spline at distance x.
double CubicBSplineWeight(double x);
