#pragma once
// The renderer as pictures, fonts and particles see it: one process-wide object,
// installed by the start-up code once the renderer exists. This base holds what
// every renderer shares: the texture pages with their placement and release, the
// sprite cache and the texture memory block. A concrete renderer supplies the
// device textures, the uploads and the drawing. Without an installed renderer the
// pixel-order query answers the order the renderer would want by default.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/thread.h"
#include "baselib/wxstring.h"
#include "graphicslib/picture.h"
#include "graphicslib/sprite_cache.h"
#include "graphicslib/texture.h"

class TParticleEmitter;
class TParticleSystem;
class TSignalSlot;
struct TMovieSurface;

/// Float rectangle of the render surface.
struct TFloatRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    bool operator==(const TFloatRect& o) const = default;
};

/// Everything one sprite draw passes to the renderer.
struct TSpriteDraw
{
    wxRect source;
    TFloatRect destination;
    float alpha = 1.0f;
    bool mirrored = false;
    uint32_t colour = 0;
    int shader = -1;
    float rotation = 0.0f;
    wxPoint rotationCentre{-1, -1};
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    bool transformable = true;
};

/// What a particle system tells the renderer before each emitter: its offset point and the
/// size of its drawing state.
struct TParticleView
{
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

/// Held by a whole paint, a transition frame, a movie frame and texture creation, so that
/// pictures becoming textures during the update never meet a paint. Recursive.
wxMutex& GetPaintMutex();

class TGraphicsInterface
{
  public:
    /// Light-map block of the scenes' light maps (bytes).
    static constexpr int64_t kLightMapBlockBytes = 12288000;
    /// Texture memory block in bytes for a setting in KB (40000 KB below 1).
    static int64_t TextureMemoryBytes(int kilobytes)
    {
        return int64_t(kilobytes < 1 ? kDefaultTextureMemoryKB : kilobytes) * 1024;
    }

    /// Page size of the texture pages until the back end reports its maximum.
    static constexpr int kDefaultPageSize = 2048;
    /// Texture memory block when the game sets none (KB).
    static constexpr int kDefaultTextureMemoryKB = 40000;

    /// texturePerPiece: every piece gets a page of its own (else pieces share pages).
    /// textureMemoryBytes: size of the block pictures decode into on the main thread.
    explicit TGraphicsInterface(bool texturePerPiece = true,
                                int64_t textureMemoryBytes = int64_t(kDefaultTextureMemoryKB) * 1024);
    /// Releases the cached sprites and the page textures.
    virtual ~TGraphicsInterface();
    TGraphicsInterface(const TGraphicsInterface&) = delete;
    TGraphicsInterface& operator=(const TGraphicsInterface&) = delete;

    /// The byte order (R, G, B(, A) when rgbOrder) and row order the back end wants for uploads.
    virtual void GetPixelOrder(bool& rgbOrder, bool& bottomUp) const;
    /// Whether picture preloader threads run (pictures then hand finished ones back).
    virtual bool HasPreloaderThreads() const { return m_pPreloader != nullptr; }
    /// The picture preloader, or null. Not owned: the concrete renderer makes it at start-up.
    TPreloadedPicManager* GetPreloader() const { return m_pPreloader; }
    void SetPreloader(TPreloadedPicManager* preloader) { m_pPreloader = preloader; }

    // --- device side, supplied by the concrete renderer ---
    /// Makes the page's device texture (width x height, 3 or 4 bytes per texel) into lpTexture.
    virtual bool CreateRenderTexture(int width, int height, int bytesPerTexel, TTexturePage& page) = 0;
    /// Releases the page's device texture; lpTexture becomes null.
    virtual void DestroyRenderTexture(TTexturePage& page);
    /// Copies a piece's pixels (rows of rowLength 4-byte pixels, from its source corner) into its page.
    virtual void UploadPiece(TTexturePage& page, const TTextureHandle& piece, const uint8_t* pixels,
                             int rowLength) = 0;
    /// Draws the sprite's pieces (and its uniform rectangles) for the source part into destination.
    virtual void DrawSprite(TRenderSprite* sprite, const TSpriteDraw& draw) = 0;
    /// Makes the light-map program current; binds lightMap's first page as its light map when
    /// it has pieces (drawing nothing), else draws sprite through it.
    virtual void DrawLightmap(TRenderSprite* sprite, const wxRect& source, const TFloatRect& destination,
                              float alpha, bool mirrored, uint32_t colour, TRenderSprite* lightMap,
                              const wxPoint& point) = 0;

    // --- textures of pictures ---
    /// A new render sprite (count 1) in texture pages from pixels (3 or 4 bytes per pixel,
    /// stride in bytes); false when placement fails. Without pixels, books the page area only.
    virtual bool CreateTexture(TRenderSprite*& sprite, const uint8_t* pixels, int width, int height,
                               int bytesPerPixel, int stride, bool noTrim);
    /// Frees a sprite whose count reached 0, with its pieces.
    void FreeTexture(TRenderSprite* sprite) { FreeRenderSprite(sprite); }
    int GetRenderSpriteBytes(const TRenderSprite* sprite) const { return sprite->GetTextureBytes(); }

    /// The sprite cached under key, or null; takes no reference.
    TRenderSprite* FindCachedSprite(const wxString& key) const;
    /// Caches the sprite under key with a reference of the cache's own; a present key keeps
    /// its sprite.
    void AddCachedSprite(const wxString& key, TRenderSprite* sprite);
    /// Frees every cached sprite (used ones too: shutdown) and empties the cache.
    void ClearSpriteCache();
    /// Deletes the shaders scripts made, with the pictures their texture slots hold (shutdown,
    /// before the cache is cleared); a renderer without script shaders has nothing to do.
    virtual void ReleaseScriptShaders() {}
    /// Empties the cache, freeing only the sprites nobody else holds.
    void ReleaseSpriteCache() { m_spriteCacheObject.ReleaseAll(); }

    /// The block pictures decode into on the main thread; its used mark stays 0.
    TMemoryBlock* GetTextureMemory() { return &m_textureMemory; }
    /// The scenes' light-map block.
    TMemoryBlock* GetLightMapBlock() { return &m_lightMapBlock; }

    // --- frames: a renderer without a device accepts these and draws nothing ---
    /// First initialisation of the device and of every size; render size in/out, view out.
    virtual bool Init(const wxSize& /*surface*/, wxSize& /*render*/, wxRect& /*view*/) { return false; }
    /// Creates the device objects once.
    virtual bool InitSubSystem() { return false; }
    /// Clear colour 0x00BBGGRR of later frames.
    virtual void SetClearColor(uint32_t /*colour*/) {}
    /// Window or render size changed: letterboxing, render targets, capture blocks.
    virtual void SetSurfaceSize(const wxSize& /*surface*/, wxSize& /*render*/, wxRect& /*view*/) {}
    /// Starts a frame into render target target (0 the scene target); clear with the clear colour.
    virtual void BeginDraw(bool /*clear*/, int /*target*/) {}
    /// Draws the scene target to the window through the shader passes; presents when asked.
    virtual void ComposeFrame(bool /*present*/, bool /*closeShaded*/) {}
    /// Presents the frame.
    virtual void EndDraw() {}
    virtual void PrepareDraw() {}
    /// Projection of the current target moved by a pixel offset.
    virtual void SetViewOffset(float /*dx*/, float /*dy*/) {}
    /// While the world layer is painted and the scripts' transform holds nine numbers, the
    /// current projection takes the transform in, as sprites do (until the next SetViewOffset).
    virtual void ApplyScriptTransform() {}
    /// Projection in window pixels, for drawing outside the render screen.
    virtual void UseWindowProjection() {}

    // --- primitives; colours 0x00BBGGRR with a separate alpha ---
    virtual void SetStipple(bool /*on*/, uint32_t /*colour1*/, uint32_t /*colour2*/) {}
    virtual void FillRectGradient(const wxRect& /*rect*/, uint32_t /*top*/, uint32_t /*bottom*/, float /*alphaTop*/,
                                  float /*alphaBottom*/)
    {
    }
    virtual void FillRect(const wxRect& /*rect*/, uint32_t /*colour*/, float /*alpha*/) {}
    virtual void DrawRect(const wxRect& /*rect*/, uint32_t /*colour*/, float /*alpha*/) {}
    virtual void DrawLine(const wxPoint& /*from*/, const wxPoint& /*to*/, uint32_t /*colour*/, float /*alpha*/) {}
    virtual void DrawPolyline(const std::vector<wxPoint>& /*points*/, uint32_t /*colour*/, float /*alpha*/) {}
    virtual void DrawPolygonOutline(const std::vector<wxPoint>& /*points*/, uint32_t /*colour*/, float /*alpha*/) {}
    virtual void FillTriangle(const wxPoint& /*a*/, const wxPoint& /*b*/, const wxPoint& /*c*/, uint32_t /*colour*/,
                              float /*alpha*/)
    {
    }

    /// Installs the question whether the window is still there, asked before its pixels are read
    /// (some drivers crash reading a window that was destroyed); without one it counts as there.
    virtual void SetWindowCheck(std::function<bool()> /*check*/) {}
    /// The window check's answer (a round trip to the display); true without a check.
    virtual bool WindowIsThere() { return true; }
    /// Keeps a picture of the frame for a menu's savegames (keepPrevious: only when none is kept).
    virtual void CaptureScreen(bool /*keepPrevious*/) {}
    /// The picture of the last CaptureScreen (no pixels without one).
    virtual TPictureMEM* GetScreenPicture() { return nullptr; }
    /// Forgets the screen picture unless it is kept; force forgets a kept one too.
    virtual void ReleaseScreenCapture(bool /*force*/) {}
    /// The view into picture (its own copy, 3 bytes per pixel, lowest row first); false without memory.
    virtual bool CaptureScreenToPicture(TPictureMEM& /*picture*/) { return false; }
    /// The view, upright, into a new render sprite; false without memory.
    virtual bool CaptureScreenToTexture(TRenderSprite*& /*sprite*/) { return false; }

    // --- movie frames ---
    /// A surface for frames of width x height placed in the render screen (letterboxed with fit).
    virtual TMovieSurface* CreateMovieSurface(int /*width*/, int /*height*/, bool /*fit*/) { return nullptr; }
    virtual void DestroyMovieSurface(TMovieSurface* /*surface*/) {}
    /// Draws a frame (packed RGB rows, or null to draw the last YUV conversion); x -1 keeps the
    /// placement, w -1 the surface size, -2 the stored corner; colour 0xAABBGGRR.
    virtual void DrawMovieFrame(TMovieSurface* /*surface*/, const uint8_t* /*pixels*/, int /*x*/, int /*y*/,
                                int /*width*/, int /*height*/, uint32_t /*colour*/)
    {
    }
    /// Converts a tight planar YUV 4:2:0 frame into the surface's picture; DrawMovieFrame without
    /// pixels then draws it with the caller's blend.
    virtual void DrawYUVFrame(TMovieSurface* /*surface*/, const uint8_t* /*planes*/) {}

    // --- scene transitions ---
    /// The effect kind and progress the composition blends two pass targets with.
    virtual void SetTransitionState(int /*kind*/, float /*progress*/) {}
    /// True once the shaded part of the current frame has been composed.
    virtual bool IsShadedPartComposed() const { return false; }
    /// Runs a scene transition effect of kind over duration ms with its own frames: the game
    /// control gets update and paint signals, the sound system (when given) fade steps; sprites
    /// a and b are freed at the end when given.
    void RunTransition(int kind, int duration, TRenderSprite* a, TRenderSprite* b, TSignalSlot* sound,
                       TSignalSlot* game);

    // --- legacy particle systems ---
    /// Every emitter of the system with its picture, in order; false at the first failing one.
    virtual bool DrawParticleSystems(TParticleSystem& /*system*/, int /*argument*/) { return true; }
    /// One emitter's live particles as quads of its picture (sprite may be null).
    virtual bool DrawParticleSystem(TParticleEmitter& /*emitter*/, TRenderSprite* /*sprite*/, int /*argument*/,
                                    const TParticleView& /*view*/)
    {
        return true;
    }

    /// Collects sprite or line draws into one draw until EndBatch.
    virtual void BeginBatch() {}
    virtual void EndBatch() {}

    // --- window ---
    virtual void ToggleFullscreen() {}
    virtual bool SetWindowSize(int /*width*/, int /*height*/) { return false; }
    virtual bool IsFullscreen() const { return false; }

    /// Destroys the sprite with its piece list and stores null; true.
    virtual bool DeleteRenderSprite(TRenderSprite** sprite);

    // --- sizes and options ---
    int GetRenderWidth() const { return m_renderSize.x; }
    int GetRenderHeight() const { return m_renderSize.y; }
    int GetSurfaceWidth() const { return m_surfaceSize.x; }
    int GetSurfaceHeight() const { return m_surfaceSize.y; }
    const wxRect& GetViewRect() const { return m_viewRect; }
    /// The game's texture filters, handed to every render texture made later.
    void SetTextureFilters(bool minNearest, bool magNearest)
    {
        m_bMinNearest = minNearest;
        m_bMagNearest = magNearest;
    }
    void GetPictureFlags(bool& first, bool& second) const
    {
        first = m_bPictureFlag1;
        second = m_bPictureFlag2;
    }
    bool GetFullscreenOption() const { return m_bFullscreenOption; }
    bool GetResizableOption() const { return m_bResizableOption; }
    /// The matrix switch (set by default): while set, pictures that allow it are drawn through
    /// the scripts' transform of the world layer. Characters and interfaces with matrix id 0
    /// clear it while they draw.
    void SetApplyMatrix1(bool on) { m_bApplyMatrix1 = on; }
    bool GetApplyMatrix1() const { return m_bApplyMatrix1; }
    /// Set while the paint draws the world layer, the part of the frame the scripts' transform
    /// applies to.
    void SetWorldLayer(bool on) { m_bWorldLayer = on; }
    bool IsWorldLayer() const { return m_bWorldLayer; }
    void SetNoClip(bool on) { m_bNoClip = on; }
    bool GetNoClip() const { return m_bNoClip; }
    int GetTexturePageCount() const { return static_cast<int>(m_pages.size()); }
    /// Appends count pages of cap x cap texels ahead of use; nothing below 1.
    void PreallocateTexturePages(int count);
    bool IsPreallocated() const { return m_bPreallocated; }
    /// The texture-page statistics for the console (five lines).
    void ReportTextures(std::vector<wxString>& lines) const;
    /// The console's texture view: draws page index shrunk by zoom (above 0) at position over a
    /// background, outlines its pieces (the one under mouse highlighted), writes the page's fill
    /// ratio, memory size and bytes per texel into info and moves position below the page. False
    /// (nothing drawn) for an index outside the pages or a page without texture or use.
    bool DrawTexturePageDebug(int index, wxPoint& position, uint32_t background, float backgroundAlpha, wxString& info,
                         float zoom, const wxPoint& mouse);
    /// Page side for preallocation (the back end's limit, at most 5000).
    virtual int GetTextureSizeCap() const { return m_nPageSize; }

    // --- sprite cache ---
    TSpriteCache& GetSpriteCache() { return m_spriteCacheObject; }
    bool RemoveCachedSprite(const wxString& key) { return m_spriteCacheObject.Remove(key); }
    void SetSpriteCacheSize(int megabytes) { m_spriteCacheObject.SetSize(megabytes); }
    void ReportSpriteCache(std::vector<wxString>& lines) const { m_spriteCacheObject.Report(lines); }
    void ReportSpriteCacheUsage(int64_t& used, int64_t& unused) const
    {
        used = m_spriteCacheObject.GetUsedBytes();
        unused = m_spriteCacheObject.GetUnusedBytes();
    }

    // --- texture pages ---
    bool PlaceInTexturePages(int width, int height, int bytesPerTexel, TRenderSprite* sprite, bool noTrim,
                             const uint8_t* pixels);
    /// Finds room for a pw x ph piece (gutter included) in a shared page or a new full page;
    /// a partial piece shortens pw or ph and clears the matching on-border flag. Returns the
    /// page index (-1 on failure) and the place.
    int PlaceInSharedPage(int& pw, int& ph, int bytesPerTexel, bool noTrim, bool& rightOnBorder,
                          bool& bottomOnBorder, wxPoint& place);
    /// Books a piece for a texture without pixels; texture -1 on failure.
    TTextureHandle AllocateTexturePiece(int width, int height, int bytesPerTexel, bool ownPage);
    void ReleaseTextureHandle(const TTextureHandle& piece);
    /// Releases every piece, then deletes the sprite.
    void FreeRenderSprite(TRenderSprite* sprite);
    /// Empties every page's packer (no room until the pages are made again).
    void ResetTexturePages();
    const std::vector<std::unique_ptr<TTexturePage>>& GetTexturePages() const { return m_pages; }
    int GetTexturePageSize() const { return m_nPageSize; }
    void SetTexturePageSize(int size) { m_nPageSize = size; }
    bool IsTexturePerPiece() const { return m_bTexturePerPiece; }
    void SetTexturePerPiece(bool on) { m_bTexturePerPiece = on; }
    bool IsPowerOfTwoTextures() const { return m_bPowerOfTwoTextures; }
    void SetPowerOfTwoTextures(bool on) { m_bPowerOfTwoTextures = on; }
    /// Marks that the game's preallocated pages are in use (a new page then warns).
    void SetPreallocated(bool on) { m_bPreallocated = on; }
    std::recursive_mutex& GetTextureLock() { return m_textureLock; }

    /// Offsets of the area of 4-byte pixels (rows of the full width) without transparent borders.
    static void TrimTransparentBorders(int& left, int& top, int& width, int& height, const uint8_t* pixels);
    /// The same inside the rectangle at (x0, y0) of an image with rows of stride pixels.
    static void TrimTransparentBordersInRect(int& left, int& top, int& width, int& height, int stride, int y0,
                                             int x0, const uint8_t* pixels);

    /// Leading rows of 4-byte pixels equal to the first pixel, then leading columns equal to it
    /// in the rows below (all columns when no row remains).
    static void CountUniformBorders(const uint8_t* pixels, int width, int height, int& rows, int& columns);

    /// SDL ticks of the last frame a transition presented.
    uint64_t GetLastFrameTicks() const { return m_lastFrameTicks; }

  protected:
    uint64_t m_lastFrameTicks = 0;
    wxSize m_renderSize;
    wxSize m_surfaceSize;
    wxRect m_viewRect;
    bool m_bMinNearest = false;
    bool m_bMagNearest = false;
    bool m_bPictureFlag1 = true;
    bool m_bPictureFlag2 = false;
    bool m_bFullscreenOption = false;
    bool m_bResizableOption = false;
    bool m_bNoClip = false;
    bool m_bApplyMatrix1 = true;
    bool m_bWorldLayer = false;

  private:
    /// A free slot (or a new one) with a device texture of width x height and a packer of that
    /// size; -1 when the texture cannot be made (the slot stays free). onePiece: see TTexturePage.
    int MakePage(int width, int height, int bytesPerTexel, bool onePiece = false);
    void WarnWhenPreallocated() const;

    std::vector<std::unique_ptr<TTexturePage>> m_pages;
    std::unique_ptr<uint8_t[]> m_textureMemoryBytes;
    TMemoryBlock m_textureMemory;
    std::unique_ptr<uint8_t[]> m_lightMapBytes;
    TMemoryBlock m_lightMapBlock;
    TSpriteCache m_spriteCacheObject{*this};
    std::recursive_mutex m_textureLock;
    TPreloadedPicManager* m_pPreloader = nullptr;
    int m_nPageSize = kDefaultPageSize;
    bool m_bTexturePerPiece = true;
    bool m_bPowerOfTwoTextures = false;
    bool m_bPreallocated = false;
};

/// The installed renderer, or null. Main thread.
TGraphicsInterface* GetGraphicsInterface();
/// Video memory the installed renderer is estimated to hold, in bytes: draw buffers and one full
/// HD frame buffer, plus every texture page in use. Main thread.
int64_t EstimateVideoMemory();
/// Installs the renderer (null removes it); the caller keeps ownership.
void SetGraphicsInterface(TGraphicsInterface* renderer);
/// Marks the window the frames go to as gone (or there again, for a new one). Once it is gone no
/// drawing work is started that nobody would see: a frame's composition, a model's draw (and the
/// shaders it would compile first), a capture; the end that follows comes at once. The shutdown
/// still releases every resource.
void SetDrawingWindowGone(bool gone);
/// True once SetDrawingWindowGone(true) was called; any thread.
bool IsDrawingWindowGone();
/// False once the window is gone, asking the window's display first (the installed renderer's
/// window check, a round trip, at most once in 20 ms): for work whose first run is long (a
/// model's first draw compiles its shaders), so that a window destroyed meanwhile stops it between
/// its steps. Main thread.
bool DrawingWindowStillThere();

/// Clears the installed renderer's matrix-1 switch for its lifetime when asked, so that the
/// scripts' transform of the world layer passes one object by; the old state comes back after.
class TMatrix1Off
{
  public:
    explicit TMatrix1Off(bool off) : m_pRenderer(off ? GetGraphicsInterface() : nullptr)
    {
        if (m_pRenderer) {
            m_bWasOn = m_pRenderer->GetApplyMatrix1();
            m_pRenderer->SetApplyMatrix1(false);
        }
    }
    ~TMatrix1Off()
    {
        if (m_pRenderer)
            m_pRenderer->SetApplyMatrix1(m_bWasOn);
    }
    TMatrix1Off(const TMatrix1Off&) = delete;
    TMatrix1Off& operator=(const TMatrix1Off&) = delete;

  private:
    TGraphicsInterface* m_pRenderer;
    bool m_bWasOn = true;
};

/// The installed renderer's pixel order; R, G, B(, A) and top-down rows without one.
void GetRendererPixelOrder(bool& rgbOrder, bool& bottomUp);
