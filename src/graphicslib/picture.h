#pragma once
// Pictures as raw pixels: a sprite value with a pixel buffer that lives on the heap
// or inside a preallocated memory block shared with other pictures. Codecs decode
// into it, textures are built from it, screen captures arrive in it. Loading files
// and making textures are the loadable picture's and the renderer's work.

#include <atomic>
#include <cstdint>
#include <memory>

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

    /// One bit per 4 x 4 block (sampled at its top-left pixel, least significant bit first),
    /// set where the block is transparent: alpha below 128 in alpha mode (4 bytes per pixel
    /// only), the key's colour in colour-key mode. Null for other modes or without pixels.
    std::unique_ptr<uint8_t[]> BuildHitMask(uint32_t colourKey, int mode, int& rowBytes) const;

  protected:
    /// Forgets the buffer without freeing it (it lies in a block or belongs to a caller).
    void ForgetPixels();
    /// Uses the caller's buffer (not owned) as the pixels for the moment, sprite size included.
    void BorrowPixels(uint8_t* data, int width, int height, int bytesPerPixel);
    /// The buffer size of a picture whose pixels live elsewhere (a render target).
    void SetBufferSize(int width, int height, int bytesPerPixel);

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

// ---------------------------------------------------------------------------
// Loadable pictures: a picture that knows its file, decodes it through a codec
// into the renderer's texture memory block and turns it into a shared, counted
// render sprite cached by key; it builds the hit-test mask and is drawn relative
// to the current paint control.

class TFile;
class TPictureFormat;
class TPicturePreloader;
class TPreloadedPicManager;
class TRenderSprite;
class TRenderTexture;
struct TFloatRect;

/// Preload states of a picture (the preloader moves a picture through them).
enum ePreloadState : int {
    ePreloadNone = 0,
    ePreloadQueued = 1,
    ePreloadDecoding = 2,
    ePreloadDecoded = 3,
    ePreloadTaken = 4,
    ePreloadDone = 5,
};

class TPictureIO : public TPictureMEM
{
  public:
    TPictureIO();
    TPictureIO(const TSprite& sprite, bool hitMask);
    ~TPictureIO() override;
    TPictureIO(const TPictureIO&) = delete;
    /// Asserts (pictures are not meant to be assigned) and then assigns the sprite value.
    TPictureIO& operator=(const TPictureIO& other);
    TPictureIO& operator=(const TSprite& other);
    /// A different sprite value drops texture, pixels, size and the failed mark first.
    void Assign(const TSprite& other) override;

    /// Mode 0: a texture, through the sprite cache; 1: a texture, keeping the pixels;
    /// other modes: only the pixels. False (and not tried again) when the file fails.
    bool Load(const wxString& path, int mode);
    /// Loads in mode 0 without trimming borders.
    bool LoadWithoutTrim(const wxString& path);
    /// Makes sure the picture has a texture; true when it has one afterwards.
    bool WaitForPreload(bool keepPixels);
    /// Reads the size from the file header when it is not known yet; always true.
    bool EnsureSize();
    /// Turns the decoded pixels into the render sprite.
    bool CreateTexture(bool keepPixels);
    /// A texture from the caller's pixels (not kept); the result of CreateTexture.
    bool CreateTextureFromPixels(uint8_t* pixels, int width, int height, int bytesPerPixel);
    /// A texture of that size without pixels.
    void CreateBlankTexture(int width, int height, int bytesPerPixel);
    /// Gives other the size of the file it names (and the alpha mode when undefined).
    bool ReadSizeInto(TSprite& other);
    bool FindInCache();
    /// "path_mask_mode_key_noTrim" (mask 1 when the sprite carries a hit mask), with the file time
    /// appended when SetKeyWithFileTime is on.
    wxString GetCacheKey() const;
    /// Opens the picture's file and reads its header through the codec that fits.
    bool OpenAndReadHeader(TFile& file, std::unique_ptr<TPictureFormat>& format);
    /// The codec by the file's first bytes, else by the first three letters of extension.
    bool CreateFormat(TFile& file, std::unique_ptr<TPictureFormat>& format, const wxString& extension);
    bool LoadFromFile();
    /// Shows a render texture (not owned) as this picture, which must hold no sprite yet.
    bool AttachTexture(TRenderTexture* texture);

    /// Drops the render sprite reference (freeing the sprite with the last one).
    void ReleaseTexture();
    /// ReleaseTexture, and forgets pixels, size and the failed mark.
    void Unload();

    TRenderSprite* GetSprite() const { return m_pSprite; }
    int GetTextureBytes() const;
    /// The hit-mask bit at p; positions outside the picture count as transparent.
    bool IsTransparentAt(const wxPoint& p) const;
    /// Saves through the caller's codec (not closed).
    bool SaveWithFormat(TPictureFormat& format, const wxString& path);
    /// Writes the pixels as PNG (WebP when webp).
    bool SaveToFile(const wxString& path, bool webp);
    /// Adds the file's modification time to every picture's cache key.
    static void SetKeyWithFileTime(bool on);

    // Preloader handshake (on a preloader thread, for a picture in ePreloadDecoding).
    /// Opens the file and reads its header; the size, or (-1, -1) when that fails.
    wxSize PrepareForPreload(const wxString& path);
    /// Decodes the prepared file into the thread's block (set by the preloader); closes it.
    bool DecodePreloaded(int threadKey);
    void ClosePreloadFile();

    int GetPreloadState() const;
    void SetPreloadState(int state);
    /// The thread that took the picture for decoding, or null.
    TPicturePreloader* GetPreloader() const { return m_pPreloader; }
    void SetPreloader(TPicturePreloader* preloader) { m_pPreloader = preloader; }
    /// Lower values are decoded first; the main thread may change it while queued.
    int GetPreloadPriority() const { return m_nPreloadPriority; }
    void SetPreloadPriority(int priority) { m_nPreloadPriority = priority; }
    /// Set when the picture is withdrawn while a thread holds it; cleared by queuing.
    bool IsPreloadCancelled() const { return m_bCancelPreload; }
    void SetPreloadCancelled(bool cancelled) { m_bCancelPreload = cancelled; }
    bool IsLoadFailed() const { return m_bLoadFailed; }
    bool IsNoTrim() const { return m_bNoTrim; }
    void SetNoTrim(bool noTrim) { m_bNoTrim = noTrim; }
    bool HasHitMask() const { return m_bHitMask; }

    // Drawing relative to the current paint control.
    /// Source rectangle in picture pixels and destination on the render surface; sets the visible rectangle.
    void GetDrawRects(wxRect& source, TFloatRect& destination);
    void Draw(float alpha, uint32_t colour);
    /// The whole picture stretched into target, without position, scroll, scale or drawing parameters.
    void DrawInRect(const wxRect& target, float alpha, uint32_t colour);
    /// The part clip (picture pixels) where it would appear.
    void DrawClipped(const wxRect& clip, float alpha, uint32_t colour);
    void UseAsLightMap(float alpha, uint32_t colour);
    /// Where the picture was last drawn, in scene coordinates.
    const wxRect& GetVisibleRect() const { return m_visibleRect; }
    /// Parallax in percent: 0 moves with the scene, -100 stays on the screen.
    void SetScrollFactor(int x, int y)
    {
        m_nScrollFactorX = x;
        m_nScrollFactorY = y;
    }

    float m_fRotation = 0.0f;
    wxPoint m_rotationCentre{-1, -1};
    int m_nShader = -1;
    bool m_bTransformable = true;
    float m_fScaleX = 1.0f;
    float m_fScaleY = 1.0f;

  private:
    /// Holds sprite (a reference already taken), releasing the one held before.
    void HoldSprite(TRenderSprite* sprite);
    void AddToLoadedPictures();
    /// Whether this picture's sprite carries a hit mask: the hit-mask switch and a transparent mode.
    bool TakesHitMask() const;
    /// When TakesHitMask: the mask of the pixels into sprite.
    void AttachHitMask(TRenderSprite* sprite) const;
    /// Waits for the texture and computes the rectangles; false when there is no texture.
    bool PrepareDraw(wxRect& source, TFloatRect& destination);
    void DrawWith(const wxRect& source, const TFloatRect& destination, float alpha, uint32_t colour, bool plain);

    std::unique_ptr<TFile> m_preloadFile;
    std::unique_ptr<TPictureFormat> m_preloadFormat;
    TRenderSprite* m_pSprite = nullptr;
    std::atomic<bool> m_bLoadFailed{false}; ///< a thread may set it while the main thread resets it
    wxRect m_visibleRect;
    bool m_bHitMask = false;
    int m_nScrollFactorX = 0;
    int m_nScrollFactorY = 0;
    std::atomic<int> m_nPreloadPriority{-1}; ///< read by preloader threads without a lock
    int m_ePreloadState = ePreloadNone;
    TPicturePreloader* m_pPreloader = nullptr;
    bool m_bNoTrim = false;
    std::atomic<bool> m_bCancelPreload{false};

    friend void ResetLoadedPictures();
};

/// Lets every picture that failed to load try again (the container set changed).
/// Installed as the container-recovered callback by the application.
void ResetLoadedPictures();

