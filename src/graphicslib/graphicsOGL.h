#pragma once
// The renderer: drives the chosen render back end (OpenGL here, whatever its
// name says). It owns the back end, the built-in shader programs, a ring of
// vertex buffers that immediate draws rotate through, the shared quad indices,
// the scene render target with the pass targets, the letterboxing of the render
// screen inside the window and the orthographic projection.

#include <array>
#include <memory>
#include <vector>

#include "graphicslib/graphicsInterface.h"
#include "graphicslib/graphicsSubSystem.h"
#include "graphicslib/preloadedPicManager.h"

struct SDL_Window;

/// Construction settings, in the order start-up has them.
struct TGraphicsOGLSettings
{
    bool textureForWidescreen = false;
    bool nearestTargets = false;
    int textureMemoryKB = 0;
    int preloadThreads = 1;   ///< at least one thread runs
    int preloadBufferKB = 0;  ///< per thread; 16384 KB below 1
    bool fullscreen = false;
    bool resizable = false;
    bool textureCompression = false;
    wxSize startResolution;
    wxSize windowedSize;
};

class TGraphicsOGL : public TGraphicsInterface
{
  public:
    static constexpr int kRingBuffers = 50;
    static constexpr int kIndexRingBuffers = 10;
    static constexpr int kBufferBytes = 200000;
    static constexpr int kPassTargets = 8;

    /// Built-in programs, in the rows of their files.
    enum eProgram : int {
        eProgramTextured,
        eProgramColour,
        eProgramVertexColour,
        eProgramStipple,
        eProgramParticles,
        eProgramText,
        eProgramShift,
        eProgramCount
    };

    /// Takes ownership of backEnd (installed as the process's back end while the renderer lives).
    TGraphicsOGL(TGraphicsSubSystem* backEnd, const TGraphicsOGLSettings& settings, SDL_Window* window = nullptr);
    ~TGraphicsOGL() override;

    bool Init(const wxSize& surface, wxSize& render, wxRect& view) override;
    bool InitSubSystem() override;
    void SetClearColor(uint32_t colour) override;
    void SetSurfaceSize(const wxSize& surface, wxSize& render, wxRect& view) override;
    void BeginDraw(bool clear, int target) override;
    void EndDraw() override;
    void SetViewOffset(float dx, float dy) override;
    void UseWindowProjection() override;
    void ToggleFullscreen() override;
    bool SetWindowSize(int width, int height) override;
    bool IsFullscreen() const override;
    int GetTextureSizeCap() const override { return m_nTextureSizeCap; }

    bool CreateRenderTexture(int width, int height, int bytesPerTexel, TTexturePage& page) override;
    void DestroyRenderTexture(TTexturePage& page) override;
    void UploadPiece(TTexturePage& page, const TTextureHandle& piece, const uint8_t* pixels, int rowLength) override;
    void DrawSprite(TRenderSprite* sprite, const TSpriteDraw& draw) override;
    void DrawLightmap(TRenderSprite*, const wxRect&, const TFloatRect&, float, bool, uint32_t, const wxPoint&) override
    {
    }
    void FillRect(const wxRect& rect, uint32_t colour, float alpha) override;
    void BeginBatch() override;
    void EndBatch() override;

    /// The device texture of the page holding the sprite's first piece; null without pieces.
    TTexture* GetDeviceTexture(TRenderSprite* sprite);
    /// A rectangle in colour with alpha, the colour not multiplied (margins of trimmed pictures).
    void FillRectF(float x, float y, float width, float height, uint32_t colour, float alpha);
    /// Per channel a x b / 255, truncated.
    static uint32_t ModulateColor(uint32_t a, uint32_t b);
    /// Column-vector orthographic projection.
    static TMatrix4 MakeOrtho(float left, float right, float bottom, float top);
    /// The next vertex buffer of the ring, bound.
    TBuffer* NextVertexBuffer();
    /// The shared quad index list holds at least quads quads; bound.
    void EnsureQuadIndices(int quads);
    TShader* GetProgram(eProgram program) { return m_programs[program].get(); }
    TFramebuffer* GetSceneFramebuffer() { return m_framebuffers[0].get(); }
    TGraphicsSubSystem* GetSubSystem() { return m_pSubSystem.get(); }
    /// The window the renderer and an OpenGL back end present to (start-up makes it after them).
    void SetWindow(SDL_Window* window);
    const TMatrix4& GetProjection() const { return m_projection; }
    bool IsDrawing() const { return m_drawValid; }

    /// Script transform of the world layer (nine numbers); empty when none.
    void SetScriptTransform(const std::vector<float>& matrix) { m_scriptTransform = matrix; }
    void SetWorldLayer(bool on) { m_bWorldLayer = on; }

  private:
    /// Draws one quad of 16 floats (x, y, u, v per corner) with the current program.
    void DrawQuad(const float* quad);
    void SetProjectionOnPrograms(bool withStippleAndParticles);

    std::unique_ptr<TGraphicsSubSystem> m_pSubSystem;
    std::unique_ptr<TPreloadedPicManager> m_pPreloaderPool;
    SDL_Window* m_pWindow;
    TGraphicsOGLSettings m_settings;
    bool m_bInitialised = false;
    bool m_drawValid = false;
    bool m_bUseRenderTarget = false;
    bool m_bBoundExtraTarget = false;
    bool m_bWindowProjection = false;
    float m_clearColour[3] = {0, 0, 0};
    int m_nMaxTextureSize = 16348;
    int m_nTextureSizeCap = 5000;
    wxSize m_targetSize;
    int m_nPassTargetsInUse = 0;
    std::array<std::unique_ptr<TFramebuffer>, 1 + kPassTargets> m_framebuffers;
    std::array<std::unique_ptr<TShader>, eProgramCount> m_programs;
    std::vector<std::unique_ptr<TBuffer>> m_ring;
    std::vector<std::unique_ptr<TBuffer>> m_indexRing;
    int m_nRing = 0;
    std::unique_ptr<TBuffer> m_pQuadIndexBuffer;
    std::unique_ptr<TBuffer> m_pQuadList;
    std::vector<uint32_t> m_quadIndices;
    std::vector<uint8_t> m_scratch;
    TMatrix4 m_projection;
    std::vector<float> m_scriptTransform;
    bool m_bWorldLayer = false;
    // batch
    bool m_bBatchOpen = false;
    bool m_bBatchFirst = false;
    int m_nBatchCount = 0;
    int m_nBatchKind = 1;
    TBuffer* m_pBatchBuffer = nullptr;
    std::vector<float> m_batch;
};
