#pragma once
// The renderer: drives the chosen render back end (OpenGL here, whatever its
// name says). It owns the back end, the built-in shader programs, a ring of
// vertex buffers that immediate draws rotate through, the shared quad indices,
// the scene render target with the pass targets, the letterboxing of the render
// screen inside the window and the orthographic projection.

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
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
    /// Every texture piece gets a device texture of its own; false shares pages among pieces.
    bool texturePerPiece = false;
    wxSize startResolution;
    wxSize windowedSize;
};

/// One step of the frame composition: a copy from a source to a target through a program.
struct RenderPass {
    int32_t source = 0; ///< 0 the scene target, 1..n pass target n
    int32_t target = 0; ///< 0 the screen, 1..n pass target n
    int32_t shader = 0; ///< 1-based script shader; otherwise the textured program
    float downsize = 1.0f;
    int16_t blendSource = eBlendSrcAlpha;
    int16_t blendDestination = eBlendInvSrcAlpha;
    int16_t clear = 1;
};
/// Lists of passes; the frame composition runs configuration 0.
using RenderPassConfigurations = std::vector<std::vector<RenderPass>>;

/// A program made for scripts (or the GUI) with the name of the Lua function that draws its
/// quads instead of the renderer (empty: none).
struct TScriptShader {
    std::unique_ptr<TShader> program;
    std::string drawCallback;
};
/// The renderer's script shaders, numbered from 1 in the order added; only ever appended.
using ShaderList = std::vector<TScriptShader>;

/// A movie's frame texture (or YUV conversion target) and its placement in render pixels.
struct TMovieSurface {
    int width = 0;
    int height = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float maxU = 1.0f, maxV = 1.0f;
    int sizeLimit = 0;
    std::unique_ptr<TTexture> texture;
    std::unique_ptr<TFramebuffer> target;
    std::unique_ptr<TTexture> planeU, planeV, planeY;
    std::vector<uint8_t> rgba; ///< upload scratch of packed RGB frames
};

class TGraphicsOGL : public TGraphicsInterface
{
  public:
    static constexpr int kRingBuffers = 50;
    static constexpr int kIndexRingBuffers = 10;
    static constexpr int kBufferBytes = 200000;
    static constexpr int kPassTargets = 8;
    /// Memory all preloader blocks together may take.
    static constexpr int64_t kPreloaderBytesBudget = int64_t{256} << 20;
    /// Preloader threads any machine starts when asked, whatever its cores: a new game asks
    /// for 3, which must not be cut (and logged) on a small machine.
    static constexpr int kPreloaderThreadsAnyMachine = 4;

    /// Preloader threads started for a count the game asks for: at least one, at most one a
    /// core (or kPreloaderThreadsAnyMachine) and no more than the blocks of blockBytes within
    /// the memory budget.
    static int PreloaderThreadCount(int asked, int64_t blockBytes, int cores);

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
    void ApplyScriptTransform() override;
    void UseWindowProjection() override;
    void ToggleFullscreen() override;
    bool SetWindowSize(int width, int height) override;
    bool IsFullscreen() const override;
    int GetTextureSizeCap() const override { return m_nTextureSizeCap; }

    bool CreateRenderTexture(int width, int height, int bytesPerTexel, TTexturePage& page) override;
    void DestroyRenderTexture(TTexturePage& page) override;
    void UploadPiece(TTexturePage& page, const TTextureHandle& piece, const uint8_t* pixels, int rowLength) override;
    void DrawSprite(TRenderSprite* sprite, const TSpriteDraw& draw) override;
    void DrawLightmap(TRenderSprite* sprite, const wxRect& source, const TFloatRect& destination, float alpha,
                      bool mirrored, uint32_t colour, TRenderSprite* lightMap, const wxPoint& point) override;
    void FillRect(const wxRect& rect, uint32_t colour, float alpha) override;
    void BeginBatch() override;
    void EndBatch() override;

    // Primitives: render-screen pixels, colours 0x00BBGGRR with a separate alpha.
    void SetStipple(bool on, uint32_t colour1, uint32_t colour2) override;
    void FillRectGradient(const wxRect& rect, uint32_t top, uint32_t bottom, float alphaTop,
                          float alphaBottom) override;
    void DrawRect(const wxRect& rect, uint32_t colour, float alpha) override;
    void DrawLine(const wxPoint& from, const wxPoint& to, uint32_t colour, float alpha) override;
    void DrawPolyline(const std::vector<wxPoint>& points, uint32_t colour, float alpha) override;
    void FillTriangle(const wxPoint& a, const wxPoint& b, const wxPoint& c, uint32_t colour, float alpha) override;

    // Legacy particle systems.
    bool DrawParticleSystems(TParticleSystem& system, int argument) override;
    bool DrawParticleSystem(TParticleEmitter& emitter, TRenderSprite* sprite, int argument,
                            const TParticleView& view) override;

    /// The device texture of the page holding the sprite's first piece; null without pieces.
    TTexture* GetDeviceTexture(TRenderSprite* sprite);
    /// A rectangle in colour with alpha, the colour not multiplied (margins of trimmed pictures).
    void FillRectF(float x, float y, float width, float height, uint32_t colour, float alpha);
    /// Per channel a x b / 255, truncated.
    static uint32_t ModulateColor(uint32_t a, uint32_t b);
    /// Column-vector orthographic projection.
    static TMatrix4 MakeOrtho(float left, float right, float bottom, float top);
    /// The size of the scene and pass targets for a render size: the render size itself, since
    /// every device here takes textures of any size.
    static wxSize ComputeTargetSize(const wxSize& render);
    /// The next vertex buffer of the ring, bound.
    TBuffer* NextVertexBuffer();
    /// Sets the position (and colour) streams of a line draw of the program from the bound buffer.
    void SetLineStreams(TShader* program, bool withColour);
    /// The shared quad index list holds at least quads quads; bound.
    void EnsureQuadIndices(int quads);
    TShader* GetProgram(eProgram program) { return m_programs[program].get(); }
    TFramebuffer* GetSceneFramebuffer() { return m_framebuffers[0].get(); }
    TGraphicsSubSystem* GetSubSystem() { return m_pSubSystem.get(); }
    /// The window the renderer and an OpenGL back end present to (start-up makes it after them).
    void SetWindow(SDL_Window* window);
    const TMatrix4& GetProjection() const { return m_projection; }
    bool IsDrawing() const { return m_drawValid; }

    /// Whether the render surface takes the window's aspect ratio instead of the game's.
    void SetTextureForWidescreen(bool on) { m_settings.textureForWidescreen = on; }
    bool IsTextureForWidescreen() const { return m_settings.textureForWidescreen; }
    /// Script transform of the world layer (nine numbers); empty when none.
    void SetScriptTransform(const std::vector<float>& matrix) { m_scriptTransform = matrix; }

    /// The shared strip index list holds the triples (k, k + 1, k + 2) for k below triangles; bound.
    void EnsureStripIndices(int triangles);
    /// Closed thick grey outline (weight 5, bevel joints, round caps); colour and alpha unused.
    void DrawPolygonOutline(const std::vector<wxPoint>& points, uint32_t colour, float alpha) override;
    /// Shaders' texture slots load pictures by path through this renderer's pages (installed
    /// while the renderer lives).
    void InstallSlotPictureLoader();

    /// Receives a script shader's callback name and a quad's 16 floats (x, y, u, v per corner).
    using TShaderDrawCallback = std::function<void(const std::string& name, const float* quad)>;
    /// Appends a program compiled by scripts (owned from now on; position = count) with an
    /// optional draw callback that draws its quads instead of the renderer.
    int AddScriptShader(std::unique_ptr<TShader> program, const std::string& drawCallback = {});
    /// The script shader at 1-based position, or null out of range.
    TShader* GetScriptShader(int position) const;
    int GetScriptShaderCount() const { return static_cast<int>(m_shaderList.size()); }
    const ShaderList& GetShaderList() const { return m_shaderList; }
    void ReleaseScriptShaders() override;
    void SetWindowCheck(std::function<bool()> check) override { m_windowCheck = std::move(check); }
    bool WindowIsThere() override { return !m_windowCheck || m_windowCheck(); }
    /// Names the draw callback of the script shader at 1-based position (empty: none); false
    /// out of range.
    bool SetScriptShaderDrawCallback(int position, const std::string& drawCallback);
    /// Installed by the script host: runs a shader's draw callback.
    void SetShaderDrawCallback(TShaderDrawCallback callback) { m_shaderDrawCallback = std::move(callback); }

    /// The movie-frame program ("yuv.bin"), made and loaded on first use (again while not valid).
    TShader* GetYUVProgram();
    /// The light-map program ("lightmap.bin"), likewise.
    TShader* GetLightmapProgram();
    /// The vertex buffer of full-screen quads (frame composition).
    TBuffer* GetExtraVertexBuffer() { return m_pExtraBuffer.get(); }
    /// Capture block 0 or 1 and the row buffer: view width x height x 3 and view width x 3
    /// bytes, made again with every surface size.
    std::vector<uint8_t>& GetCaptureBlock(int which) { return m_captureBlocks[which & 1]; }
    std::vector<uint8_t>& GetRowBuffer() { return m_rowBuffer; }

    // Frame composition and its script options.
    void ComposeFrame(bool present, bool apply) override;
    void SetTransitionState(int kind, float progress) override
    {
        m_nTransitionKind = kind;
        m_fTransitionProgress = progress;
    }
    bool IsShadedPartComposed() const override { return m_bShadedComposed; }
    /// The pass lists (the composition reads the first); empty restores the default pass.
    void SetRenderPassConfigurations(RenderPassConfigurations lists) { m_renderPassConfigurations = std::move(lists); }
    const RenderPassConfigurations& GetRenderPassConfigurations() const { return m_renderPassConfigurations; }
    void SetPassTargetsInUse(int count);
    int GetPassTargetsInUse() const { return m_nPassTargetsInUse; }
    /// 1-based script shader of the shader transition.
    void SetTransitionShader(int position) { m_nTransitionShader = position; }

    // Screen capture and movie frames.
    void CaptureScreen(bool keep) override;
    /// Every built-in program of the size-change set that is not valid loads its file (again).
    void LoadMissingPrograms();
    /// Moves a held screen picture out of capture block A into its own memory (before the block goes).
    void DetachScreenPicture();
    TPictureMEM* GetScreenPicture() override { return &m_screenPicture; }
    void ReleaseScreenCapture(bool force) override;
    bool CaptureScreenToPicture(TPictureMEM& picture) override;
    bool CaptureScreenToTexture(TRenderSprite*& sprite) override;
    TMovieSurface* CreateMovieSurface(int width, int height, bool fit) override;
    void DestroyMovieSurface(TMovieSurface* surface) override;
    void DrawMovieFrame(TMovieSurface* surface, const uint8_t* pixels, int x, int y, int width, int height,
                        uint32_t colour) override;
    void DrawYUVFrame(TMovieSurface* surface, const uint8_t* planes) override;

  private:
    /// Reads the view rectangle into block (3 bytes per pixel, lowest row first).
    /// The view's pixels into block; a window that is gone gives black and false.
    bool ReadView(std::vector<uint8_t>& block);
    /// The fit placement of a movie surface in the render screen.
    void FitMovieSurface(TMovieSurface& surface) const;
    /// A quad of 16 floats (x, y, u, v per corner) through the extra buffer with program.
    void DrawCompositionQuad(TShader* program, float x0, float y0, float x1, float y1);
    /// The colour program with `color` (r, g, b, a) and depth 0, current.
    TShader* UseColourProgram(float r, float g, float b, float a);
    /// A rectangle with the colour program in the colour (r, g, b, a) as given.
    void FillQuad(float x, float y, float width, float height, float r, float g, float b, float a);
    /// The next index buffer of the index ring, bound.
    TBuffer* NextIndexBuffer();
    /// Draws one quad of 16 floats (x, y, u, v per corner) with the current program.
    void DrawQuad(const float* quad, TShader* current = nullptr);
    void SetProjectionOnPrograms(bool withStippleAndParticles);
    /// Appends pattern + step x item for the missing items of an index list, uploads it when it
    /// grew (the buffer made on first need) and binds it.
    void GrowIndexList(std::unique_ptr<TBuffer>& buffer, std::vector<uint32_t>& list,
                       std::span<const uint32_t> pattern, uint32_t step, int items);

    std::unique_ptr<TGraphicsSubSystem> m_pSubSystem;
    std::unique_ptr<TPreloadedPicManager> m_pPreloaderPool;
    SDL_Window* m_pWindow;
    TGraphicsOGLSettings m_settings;
    /// The window's place and size when it last went fullscreen (empty before): where it goes
    /// back to, also after the user resized or moved it.
    wxRect m_windowedPlace;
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
    // batch
    bool m_bBatchOpen = false;
    bool m_bBatchFirst = false;
    int m_nBatchCount = 0;
    int m_nBatchKind = 1;
    TBuffer* m_pBatchBuffer = nullptr;
    std::vector<float> m_batch;
    // strip indices of the thick lines
    std::unique_ptr<TBuffer> m_pStripList;
    std::vector<uint32_t> m_stripIndices;
    ShaderList m_shaderList;
    TShaderDrawCallback m_shaderDrawCallback;
    // composition, capture and programs made on first use
    std::unique_ptr<TBuffer> m_pExtraBuffer;
    std::unique_ptr<TShader> m_pYUVProgram;
    std::unique_ptr<TShader> m_pLightmapProgram;
    RenderPassConfigurations m_renderPassConfigurations;
    int m_nTransitionShader = 0;
    int m_nTransitionKind = 0;
    float m_fTransitionProgress = 0.0f;
    bool m_bShadedComposed = false;
    TPictureMEM m_screenPicture;
    bool m_bScreenKept = false;
    std::function<bool()> m_windowCheck;
    /// The screen picture's own pixels once a size change replaced the block it was taken into.
    std::vector<uint8_t> m_screenPixels;
    std::array<std::vector<uint8_t>, 2> m_captureBlocks;
    std::vector<uint8_t> m_rowBuffer;
    // primitives and particles
    bool m_bStipple = false;
    uint32_t m_stippleColour1 = 0;
    uint32_t m_stippleColour2 = 0;
    bool m_bParticleViewSet = false;
    int m_nIndexRing = 0;
    std::vector<uint8_t> m_particleVertices;
    std::vector<uint32_t> m_particleIndices;
};
