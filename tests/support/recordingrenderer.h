/*
 * Takes the place of the process's renderer and holds page textures and draw requests in memory.
 * CreateRenderTexture attaches a pixel array to a page, UploadPiece copies image parts into it,
 * and PageTexture lets a test read the result. Draws go into one list per kind, which keeps the
 * order within a kind but not between kinds. Construction and destruction swap the process-wide
 * renderer pointer, so nested instances must be destroyed in reverse order of creation.
 */
#pragma once
// A renderer for tests: keeps the page textures it is asked for as pixel arrays,
// copies uploads into them, and records every draw instead of drawing. It can be
// told to refuse device textures. Installs itself as the process's renderer while
// it lives.

#include <cstring>
#include <vector>

#include "graphicslib/graphicsInterface.h"

class TRecordingRenderer : public TGraphicsInterface
{
  public:
    /// A page texture that keeps its texels (4 bytes each) for inspection.
    class TRecordedTexture : public TRenderTexture
    {
      public:
        // Row by row, with texel x, y starting at (y * width + x) * 4. Four bytes are used even
        // when the page asked for 3 per texel.
        std::vector<uint8_t> texels;
    };

    // Stored for refused requests too.
    struct TTextureRequest
    {
        int width, height, bytesPerTexel;
    };

    // Holds plain pointers to the sprites, so they must still be alive if a test follows them. The
    // final point argument of the draw is not kept.
    struct TLightmapDraw
    {
        TRenderSprite* sprite;
        wxRect source;
        TFloatRect destination;
        float alpha;
        bool mirrored;
        uint32_t colour;
        TRenderSprite* lightMap;
    };

    // The previous renderer is read in the initialiser list, before the body installs this one.
    explicit TRecordingRenderer(bool texturePerPiece = true, int64_t textureMemoryBytes = 8 * 1024 * 1024)
        : TGraphicsInterface(texturePerPiece, textureMemoryBytes), m_pPrevious(GetGraphicsInterface())
    {
        SetGraphicsInterface(this);
    }
    ~TRecordingRenderer() override
    {
        // Runs while this object is still whole and installed; in the base destructor, virtual
        // calls would no longer reach the overrides here.
        ReleaseSpriteCache();
        SetGraphicsInterface(m_pPrevious);
    }

    bool CreateRenderTexture(int width, int height, int bytesPerTexel, TTexturePage& page) override
    {
        textureRequests.push_back({width, height, bytesPerTexel});
        // A refusal leaves the page and liveTextures unchanged.
        if (refuseTextures || (bytesPerTexel != 3 && bytesPerTexel != 4))
            return false;
        auto texture = std::make_unique<TRecordedTexture>();
        texture->m_nWidth = width;
        texture->m_nHeight = height;
        texture->m_nBytesPerTexel = bytesPerTexel;
        // Starts at zero, so texels that no upload has reached read as 0.
        texture->texels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        page.lpTexture = std::move(texture);
        ++liveTextures;
        return true;
    }
    void DestroyRenderTexture(TTexturePage& page) override
    {
        // Balances the increment in CreateRenderTexture, so it expects one call for each texture
        // created. The base method does the rest with the page.
        --liveTextures;
        TGraphicsInterface::DestroyRenderTexture(page);
    }
    // Copies the source rectangle of the piece to its place on the page. The right and bottom
    // edges are exclusive and rowLength counts pixels, not bytes. With srcLeft 10, srcTop 20 and
    // rowLength 100, the first texel is read at byte (20 * 100 + 10) * 4 = 8040 and lands at
    // pageLeft, pageTop.
    void UploadPiece(TTexturePage& page, const TTextureHandle& piece, const uint8_t* pixels, int rowLength) override
    {
        ++uploads;
        // Relies on the page's texture having been made by CreateRenderTexture of this class.
        auto* texture = static_cast<TRecordedTexture*>(page.lpTexture.get());
        const int w = piece.srcRight - piece.srcLeft;
        const int h = piece.srcBottom - piece.srcTop;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int tx = piece.pageLeft + x, ty = piece.pageTop + y;
                // Skips texels beyond the right or bottom edge; without this, one past the right
                // edge would land in the next row. pageLeft and pageTop must not be negative.
                if (tx >= texture->m_nWidth || ty >= texture->m_nHeight)
                    continue;
                std::memcpy(&texture->texels[(size_t(ty) * size_t(texture->m_nWidth) + size_t(tx)) * 4],
                            pixels + (size_t(piece.srcTop + y) * size_t(rowLength) + size_t(piece.srcLeft + x)) * 4,
                            4);
            }
    }
    void DrawSprite(TRenderSprite* sprite, const TSpriteDraw& draw) override
    {
        // Both lists grow together, so one index gives the sprite and its draw settings.
        drawnSprites.push_back(sprite);
        draws.push_back(draw);
    }
    void DrawLightmap(TRenderSprite* sprite, const wxRect& source, const TFloatRect& destination, float alpha,
                      bool mirrored, uint32_t colour, TRenderSprite* lightMap, const wxPoint&) override
    {
        lightmaps.push_back({sprite, source, destination, alpha, mirrored, colour, lightMap});
    }

    // Serves FillRect and DrawRect alike; the list an entry is in, fills or outlines, tells them
    // apart.
    struct TFill {
        wxRect rect;
        uint32_t colour;
        float alpha;
    };
    void FillRect(const wxRect& rect, uint32_t colour, float alpha) override
    {
        fills.push_back({rect, colour, alpha});
    }
    void DrawRect(const wxRect& rect, uint32_t colour, float alpha) override
    {
        outlines.push_back({rect, colour, alpha});
    }
    struct TLine {
        wxPoint from, to;
        uint32_t colour;
        float alpha;
    };
    void DrawLine(const wxPoint& from, const wxPoint& to, uint32_t colour, float alpha) override
    {
        lines.push_back({from, to, colour, alpha});
    }
    struct TGradient {
        wxRect rect;
        uint32_t top, bottom;
        float alphaTop, alphaBottom;
    };
    void FillRectGradient(const wxRect& rect, uint32_t top, uint32_t bottom, float alphaTop,
                          float alphaBottom) override
    {
        gradients.push_back({rect, top, bottom, alphaTop, alphaBottom});
    }
    void CaptureScreen(bool keepPrevious) override { captures.push_back(keepPrevious); }
    void ReleaseScreenCapture(bool force) override { captureReleases.push_back(force); }
    void SetViewOffset(float dx, float dy) override { viewOffsets.emplace_back(dx, dy); }
    void ApplyScriptTransform() override { ++scriptTransforms; }
    // Reports success and keeps only the address of the system, so its state at the time of the
    // draw is not preserved.
    bool DrawParticleSystems(TParticleSystem& system, int) override
    {
        particleDraws.push_back(&system);
        return true;
    }

    /// The page's texture as recorded.
    const TRecordedTexture* PageTexture(int index) const
    {
        // The index must name an existing page; a page without a texture gives null.
        return static_cast<const TRecordedTexture*>(GetTexturePages()[size_t(index)]->lpTexture.get());
    }

    // May be switched at any time; textures already made stay in place.
    bool refuseTextures = false;
    // Created minus destroyed, so 0 after a release means that none is left.
    int liveTextures = 0;
    int uploads = 0;
    std::vector<TTextureRequest> textureRequests;
    std::vector<TRenderSprite*> drawnSprites;
    std::vector<TSpriteDraw> draws;
    std::vector<TLightmapDraw> lightmaps;
    std::vector<TFill> fills;
    std::vector<TFill> outlines;
    std::vector<TLine> lines;
    std::vector<TGradient> gradients;
    /// The keepPrevious argument of each screen capture.
    std::vector<bool> captures;
    /// The force argument of each release of the screen capture.
    std::vector<bool> captureReleases;
    /// The view offsets set, in order.
    std::vector<std::pair<float, float>> viewOffsets;
    int scriptTransforms = 0;
    std::vector<TParticleSystem*> particleDraws;

  private:
    // Not owned; it must outlive this object, whose destructor installs it again.
    TGraphicsInterface* m_pPrevious;
};
