#pragma once
// The renderer as pictures, fonts and particles see it: one process-wide object,
// installed by the start-up code once the renderer exists. This base holds what
// every renderer shares: the texture pages with their placement and release, the
// sprite cache and the texture memory block. A concrete renderer supplies the
// device textures, the uploads and the drawing. Without an installed renderer the
// pixel-order query answers the order the renderer would want by default.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/wxstring.h"
#include "graphicslib/picture.h"
#include "graphicslib/texture.h"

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

class TGraphicsInterface
{
  public:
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
    /// Binds the sprite's first page as the light map of the light-map program.
    virtual void DrawLightmap(TRenderSprite* sprite, const wxRect& source, const TFloatRect& destination,
                              float alpha, bool mirrored, uint32_t colour, const wxPoint& point) = 0;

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
    /// Caches the sprite under key with a reference of the cache's own.
    void AddCachedSprite(const wxString& key, TRenderSprite* sprite);
    /// Drops the cache's references (freeing sprites nobody else holds).
    void ClearSpriteCache();

    /// The block pictures decode into on the main thread; its used mark stays 0.
    TMemoryBlock* GetTextureMemory() { return &m_textureMemory; }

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

  private:
    /// A free slot (or a new one) with a device texture of width x height and a packer of that
    /// size; -1 when the texture cannot be made (the slot stays free).
    int MakePage(int width, int height, int bytesPerTexel);
    void WarnWhenPreallocated() const;

    std::vector<std::unique_ptr<TTexturePage>> m_pages;
    std::map<std::u16string, TRenderSprite*> m_spriteCache;
    std::unique_ptr<uint8_t[]> m_textureMemoryBytes;
    TMemoryBlock m_textureMemory;
    std::recursive_mutex m_textureLock;
    TPreloadedPicManager* m_pPreloader = nullptr;
    int m_nPageSize = kDefaultPageSize;
    bool m_bTexturePerPiece = true;
    bool m_bPowerOfTwoTextures = false;
    bool m_bPreallocated = false;
};

/// The installed renderer, or null. Main thread.
TGraphicsInterface* GetGraphicsInterface();
/// Installs the renderer (null removes it); the caller keeps ownership.
void SetGraphicsInterface(TGraphicsInterface* renderer);

/// The installed renderer's pixel order; R, G, B(, A) and top-down rows without one.
void GetRendererPixelOrder(bool& rgbOrder, bool& bottomUp);
