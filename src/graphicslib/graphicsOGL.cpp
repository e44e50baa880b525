/*
 * Draws sprites, primitives and batches through a replaceable graphics back end, and manages what
 * that drawing needs: render targets, programs, buffers and the window's size and mode.
 * InitSubSystem makes the device objects once. SetSurfaceSize then fits the game's resolution into
 * the window and sizes the targets, and each frame runs from BeginDraw to EndDraw. Draws share one
 * projection matrix, a ring of vertex buffers and growing index lists. Script programs are
 * addressed by a position counted from 1. Teardown order matters, because pictures, pages and
 * programs all need the back end while they are released.
 */
#include "graphicslib/graphicsOGL.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "baselib/frameTimers.h"
#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/profiler.h"
#include "baselib/sysinfo.h"
#include "graphicslib/shaderTextureSlot.h"
#include "graphicslib/subsystemGL.h"
#include "graphicslib/thickLines.h"

namespace {

/// Column-vector product a x b of column-major matrices (b applies first).
TMatrix4 Multiply(const TMatrix4& a, const TMatrix4& b)
{
    TMatrix4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            // Element (row, c) of a matrix is stored at m[c * 4 + row], so this walks a row of a
            // against a column of b. Swapping the indices would transpose the result and put
            // translations in the wrong place.
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = sum;
        }
    return r;
}

TMatrix4 Identity()
{
    TMatrix4 r;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

// The offsets go into elements 12 and 13, the fourth column, because matrices here are
// column-major and multiply column vectors.
TMatrix4 Translation(float x, float y)
{
    TMatrix4 r = Identity();
    r.m[12] = x;
    r.m[13] = y;
    return r;
}

// Indexed by eProgram, so the order of the names must follow the enumeration; LoadMissingPrograms
// picks the file by the program's own index.
const char* const kProgramFiles[TGraphicsOGL::eProgramCount] = {
    "textured.bin", "color.bin", "color2.bin", "stipple.bin", "particles.bin", "text.bin", "commitShift.bin",
};

/// The profiler category of painting.
constexpr int kPaintProfilerCategory = 3;

// Compares bytes, not values: 0.0 and -0.0 count as different. DrawSprite then merely sets a
// matrix it could have skipped.
bool SameMatrix(const TMatrix4& a, const TMatrix4& b)
{
    return std::memcmp(a.m, b.m, sizeof(a.m)) == 0;
}

} // namespace

// Takes ownership of backEnd and installs it as the global subsystem before anything else uses it.
// The framebuffers are only objects here; their storage comes with SetSurfaceSize and BeginDraw.
// No device object beyond these is made until InitSubSystem, but the preloader threads already run
// when the constructor returns.
TGraphicsOGL::TGraphicsOGL(TGraphicsSubSystem* backEnd, const TGraphicsOGLSettings& settings, SDL_Window* window)
    : TGraphicsInterface(settings.texturePerPiece, TextureMemoryBytes(settings.textureMemoryKB)),
      m_pSubSystem(backEnd), m_pWindow(window), m_settings(settings)
{
    SetGraphicsSubSystem(backEnd);
    m_bFullscreenOption = settings.fullscreen;
    m_bResizableOption = settings.resizable;
    for (auto& framebuffer : m_framebuffers)
        framebuffer.reset(m_pSubSystem->CreateFramebuffer());
    m_projection = Identity();
    m_pPreloaderPool = std::make_unique<TPreloadedPicManager>();
    // A setting below 1 means 16384 KB, so each thread then gets a block of 16 MiB.
    const int64_t blockKB = settings.preloadBufferKB < 1 ? 16384 : settings.preloadBufferKB;
    // The count is the game file's: every thread takes a block, and threads beyond the cores
    // only wait; thousands of them hold the start for minutes.
    const int threads = PreloaderThreadCount(settings.preloadThreads, blockKB * 1024, GetProcessorCount());
    if (threads < settings.preloadThreads)
        LogAt(eLogWarning, u"The game asks for %d picture preloader threads; %d are started",
              settings.preloadThreads, threads);
    m_pPreloaderPool->StartThreads(threads, blockKB * 1024);
    SetPreloader(m_pPreloaderPool.get());
    InstallSlotPictureLoader();
}

// Limits the wanted thread count by two bounds, the memory budget divided by the block size and
// the core count (raised to a fixed minimum for small machines), and takes the smaller. The bound
// itself is at least 1, so the clamp range stays valid when one block exceeds the whole budget.
// Asking for 0 or a negative number gives 1 thread.
int TGraphicsOGL::PreloaderThreadCount(int asked, int64_t blockBytes, int cores)
{
    const int64_t affordable = kPreloaderBytesBudget / std::max<int64_t>(blockBytes, 1);
    const int64_t perCore = std::max(cores, kPreloaderThreadsAnyMachine);
    const int64_t bound = std::max<int64_t>(std::min(perCore, affordable), 1);
    return static_cast<int>(std::clamp<int64_t>(asked, 1, bound));
}

// The slot picture loader goes first because it captured this renderer. After that, whatever can
// still hand sprites back or ask for textures is stopped before the pages go, and the back end is
// destroyed last, since buffers, programs and framebuffers were created by it.
TGraphicsOGL::~TGraphicsOGL()
{
    SetSlotPictureLoader(nullptr);
    TGraphicsOGL::ReleaseScriptShaders();
    // Pictures in the programs' texture slots give their sprites back while the pages exist.
    for (auto& program : m_programs)
        program.reset();
    // The preloader threads stop first: they hand pictures to the textures below.
    SetPreloader(nullptr);
    m_pPreloaderPool.reset();
    // Sprites and pages go while the device still exists (shutdown has cleared the cache
    // already; what pictures still hold stays theirs).
    ReleaseSpriteCache();
    for (const auto& page : GetTexturePages())
        if (page->lpTexture)
            DestroyRenderTexture(*page);
    m_ring.clear();
    m_indexRing.clear();
    for (auto& program : m_programs)
        program.reset();
    m_pQuadIndexBuffer.reset();
    m_pQuadList.reset();
    m_pStripList.reset();
    m_screenPicture.SetData(nullptr, 0, 0, false, true, true); // capture block memory, not the picture's
    m_pExtraBuffer.reset();
    m_pYUVProgram.reset();
    m_pLightmapProgram.reset();
    for (auto& framebuffer : m_framebuffers)
        framebuffer.reset();
    // The global pointer is cleared only while it still names this renderer's back end, so one
    // installed later by someone else is left in place.
    if (GetGraphicsSubSystem() == m_pSubSystem.get())
        SetGraphicsSubSystem(nullptr);
    m_pSubSystem.reset();
}

// The back end keeps a window pointer of its own, so both must change together; a back end that is
// not the GL one is simply not told.
void TGraphicsOGL::SetWindow(SDL_Window* window)
{
    m_pWindow = window;
    if (auto* gl = dynamic_cast<TGraphicsSubSystemGL*>(m_pSubSystem.get()))
        gl->SetWindow(window);
}

bool TGraphicsOGL::InitSubSystem()
{
    if (m_bInitialised)
        return true;
    // m_bInitialised is set at the very end, so a back end that fails here leaves nothing half
    // made and a later call tries again.
    if (!m_pSubSystem->Init())
        return false;
    const int maxSize = m_pSubSystem->GetMaxTextureSize();
    // The page side is the device's limit but at most 5000: a device offering 16384 gets 5000, one
    // offering 4096 keeps 4096. m_nMaxTextureSize keeps the uncapped value, which SetSurfaceSize
    // checks render targets against.
    m_nTextureSizeCap = std::min(maxSize, 5000);
    SetTexturePageSize(m_nTextureSizeCap);
    m_nRing = 0;
    for (int i = 0; i < kRingBuffers; ++i)
        m_ring.emplace_back(m_pSubSystem->CreateBuffer(0, true, kBufferBytes));
    for (int i = 0; i < kIndexRingBuffers; ++i)
        m_indexRing.emplace_back(m_pSubSystem->CreateBuffer(1, true, kBufferBytes));
    m_nMaxTextureSize = maxSize;
    // The upload scratch buffer grows with the pieces it serves; the checkpoint still names its size.
    SetMemoryCheckpoint("Texture Memory",
                        m_nTextureSizeCap > 4096 ? 0x4000000 : int64_t(m_nTextureSizeCap) * m_nTextureSizeCap * 4);
    SetMemoryCheckpoint("Graphics Init");
    m_pExtraBuffer.reset(m_pSubSystem->CreateBuffer(0, true, kBufferBytes));
    // 24 bytes are the six 4-byte indices of one quad, two triangles sharing the corner pair 0 and
    // 2. DrawQuad binds this buffer for each single sprite.
    m_pQuadIndexBuffer.reset(m_pSubSystem->CreateBuffer(1, false, 24));
    static const uint32_t kQuad[6] = {0, 1, 2, 0, 2, 3};
    m_pQuadIndexBuffer->Upload(24, kQuad);
    // Fills the shared list for 9000 quads up front, 54000 indices, so that batches up to that
    // size need no index upload later.
    EnsureQuadIndices(9000);
    for (int i = 0; i < eProgramCount; ++i)
        m_programs[i].reset(m_pSubSystem->CreateShader());
    m_bInitialised = true;
    return true;
}

bool TGraphicsOGL::Init(const wxSize& surface, wxSize& render, wxRect& view)
{
    if (!InitSubSystem())
        return false;
    LogAt(eLogInfo, u"Initializing graphics interface. Surface size: %dx%d, render size: %dx%d", surface.x, surface.y,
          render.x, render.y);
    SetClearColor(0);
    SetSurfaceSize(surface, render, view);
    return true;
}

// The lowest byte is red: 0x000000FF becomes 1, 0, 0. The values are only stored; BeginDraw hands
// them to the device.
void TGraphicsOGL::SetClearColor(uint32_t colour)
{
    m_clearColour[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    m_clearColour[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    m_clearColour[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
}

// Fits the render size into the window with its proportions kept, and centres the view. For a
// 1920x1080 window and a 1024x768 game the view is 1440x1080 at x 240. With textureForWidescreen
// the render size is widened instead, to 1365x768, and the view fills the window. Both render and
// view are changed for the caller, and m_targetSize follows render.
void TGraphicsOGL::SetSurfaceSize(const wxSize& surface, wxSize& render, wxRect& view)
{
    if (surface.x <= 0 || surface.y <= 0 || render.x <= 0 || render.y <= 0) {
        view = m_viewRect; // a minimised window: nothing to fit, the view stays
        return;
    }
    const double sw = surface.x, sh = surface.y, rw = render.x, rh = render.y;
    int viewWidth = 0, viewHeight = 0;
    if (rh / rw > sh / sw) {
        viewWidth = static_cast<int>(rw * (sh / rh));
        viewHeight = surface.y;
        // The render size is the game file's resolution, any int: the widened side stops at the
        // int range's end (no target is made that large).
        if (m_settings.textureForWidescreen) {
            render.x = TruncateToInt(rh / (sh / sw));
            viewWidth = surface.x;
        }
    } else {
        // The window is relatively taller than the game, so the bars lie above and below. An
        // 800x400 game in a 1600x1200 window gets a view of 1600x800 at y 200, or with
        // textureForWidescreen a render size of 800x600 and the full window.
        viewWidth = surface.x;
        viewHeight = static_cast<int>(rh * (sw / rw));
        if (m_settings.textureForWidescreen) {
            render.y = TruncateToInt(rw * (sh / sw));
            viewHeight = surface.y;
        }
    }
    const int x = static_cast<int>(static_cast<unsigned>(surface.x - viewWidth) / 2u);
    const int y = static_cast<int>(static_cast<unsigned>(surface.y - viewHeight) / 2u);
    TFramebuffer* scene = m_framebuffers[0].get();
    const bool sceneMade = scene && scene->IsValid();
    if (surface == m_surfaceSize && x == view.x && y == view.y && !sceneMade)
        return;
    // The same size again (a restore, a repeated event): targets, capture and view stay as they are.
    const wxRect fitted(x, y, viewWidth, viewHeight);
    // By now render may have been widened above, just as m_renderSize was when it was stored, so a
    // repeated event with the same game resolution compares equal. Only programs that are still
    // not loaded are tried again.
    if (sceneMade && surface == m_surfaceSize && render == m_renderSize && fitted == m_viewRect) {
        view = m_viewRect;
        LoadMissingPrograms();
        return;
    }
    if (!sceneMade) {
        static const uint32_t kQuad[6] = {0, 1, 2, 0, 2, 3};
        if (m_pQuadIndexBuffer)
            m_pQuadIndexBuffer->Upload(24, kQuad);
        // Forgetting the stored size makes the comparison below fail, so the scene target is
        // created even when the render size did not change.
        m_targetSize = wxSize();
    }
    view = wxRect(x, y, viewWidth, viewHeight);
    m_viewRect = view;
    m_renderSize = render;
    m_surfaceSize = surface;
    m_pSubSystem->width = surface.x;
    m_pSubSystem->height = surface.y;
    m_bUseRenderTarget = true;
    const wxSize target = ComputeTargetSize(render);
    if (target != m_targetSize) {
        m_targetSize = target;
        if (target.x <= m_nMaxTextureSize && target.y <= m_nMaxTextureSize) {
            // The bound is inclusive: index 0 is the scene target and 1 up to m_nPassTargetsInUse
            // are the pass targets used so far. The others get storage in BeginDraw when a frame
            // first asks for them.
            for (int i = 0; i <= m_nPassTargetsInUse; ++i)
                if (m_framebuffers[i])
                    m_framebuffers[i]->Create(m_settings.nearestTargets, false, false, target.x, target.y);
        } else {
            LogAt(eLogWarning, u"Maximum texture size (%dx%d) is too low for widescreen support.", m_nMaxTextureSize,
                  m_nMaxTextureSize);
        }
    }
    // Capture blocks of the view's size, for screen captures and movie frames.
    // A menu's screen picture outlives the block it was read into: its savegames still need it.
    DetachScreenPicture();
    // Three bytes per pixel without row padding, so a 1440x1080 view takes 4665600 bytes per
    // block. The products are taken in size_t, as an int could overflow for large views.
    const size_t viewBytes = size_t(std::max(viewWidth, 0)) * size_t(std::max(viewHeight, 0)) * 3;
    m_rowBuffer.assign(size_t(std::max(viewWidth, 0)) * 3, 0);
    for (auto& block : m_captureBlocks)
        block.assign(viewBytes, 0);
    LoadMissingPrograms();
}

// Loads only programs that exist and are not valid yet, so it is cheap to call on each size
// change, and one that failed to load gets another attempt. The shift program is left out here.
void TGraphicsOGL::LoadMissingPrograms()
{
    for (int i = 0; i < eProgramParticles + 2 && i < eProgramCount; ++i)
        if (i != eProgramShift && m_programs[i] && !m_programs[i]->IsValid())
            m_programs[i]->Load(kProgramFiles[i]);
}

wxSize TGraphicsOGL::ComputeTargetSize(const wxSize& render)
{
    return render;
}

// Maps left..right and bottom..top to -1..1. Callers pass the height as bottom and 0 as top, which
// makes y grow downwards: with height 600, y 0 lands on 1 and y 600 on -1. Opposite sides must
// differ, since their distance is a divisor.
TMatrix4 TGraphicsOGL::MakeOrtho(float left, float right, float bottom, float top)
{
    TMatrix4 r;
    r.m[0] = 2.0f / (right - left);
    r.m[5] = 2.0f / (top - bottom);
    r.m[10] = 1.0f;
    r.m[12] = -(left + right) / (right - left);
    r.m[13] = -(bottom + top) / (top - bottom);
    r.m[15] = 1.0f;
    return r;
}

// The particle program names its matrix p_mat, unlike the others. Script programs are not reached
// from here, so DrawSprite gives them the projection itself at each draw.
void TGraphicsOGL::SetProjectionOnPrograms(bool withStippleAndParticles)
{
    for (eProgram p : {eProgramTextured, eProgramColour, eProgramVertexColour, eProgramText})
        if (m_programs[p])
            m_programs[p]->SetMatrix4("mvp_mat", m_projection);
    if (!withStippleAndParticles)
        return;
    if (m_programs[eProgramStipple])
        m_programs[eProgramStipple]->SetMatrix4("mvp_mat", m_projection);
    if (m_programs[eProgramParticles])
        m_programs[eProgramParticles]->SetMatrix4("p_mat", m_projection);
}

// Rebuilds the projection from scratch, which also drops a transform that ApplyScriptTransform
// multiplied in. Clip space is 2 wide, so one pixel is 2 / width: on a target 800 wide, dx 8 moves
// everything by 0.02. dy is subtracted because clip space points up, so a positive dy moves the
// picture down.
void TGraphicsOGL::SetViewOffset(float dx, float dy)
{
    const wxSize size = m_bWindowProjection ? m_surfaceSize : m_targetSize;
    TMatrix4 p = MakeOrtho(0, static_cast<float>(size.x), static_cast<float>(size.y), 0);
    p.m[12] += dx * 2.0f / static_cast<float>(m_targetSize.x);
    p.m[13] -= dy * 2.0f / static_cast<float>(m_targetSize.y);
    m_projection = p;
    SetProjectionOnPrograms(true);
}

void TGraphicsOGL::ApplyScriptTransform()
{
    if (!m_bWorldLayer || !m_bApplyMatrix1 || m_scriptTransform.size() != 9)
        return;
    const float* t = m_scriptTransform.data();
    TMatrix4 transform;
    // Spreads the nine numbers, a column-major 3x3 matrix for x, y and w, over a 4x4 one: the
    // third entry of each column moves to the w row and z passes through unchanged. The
    // translation is t[6], t[7]. The numbers 1,0,0, 0,1,0, 0,0,1 give the identity.
    const float values[16] = {t[0], t[1], 0, t[2], t[3], t[4], 0, t[5], 0, 0, 1, 0, t[6], t[7], 0, t[8]};
    std::memcpy(transform.m, values, sizeof(values));
    // Multiplies into the current projection, so calling this twice applies the transform twice.
    // DrawSprite also multiplies the transform in for each transformable sprite, so SetViewOffset
    // has to restore the plain projection before such sprites are drawn.
    m_projection = Multiply(m_projection, transform);
    SetProjectionOnPrograms(true);
}

// The stipple and particle programs keep their former matrix. The flag makes a later SetViewOffset
// measure in window pixels too, until the next BeginDraw clears it.
void TGraphicsOGL::UseWindowProjection()
{
    m_projection = MakeOrtho(0, static_cast<float>(m_surfaceSize.x), static_cast<float>(m_surfaceSize.y), 0);
    SetProjectionOnPrograms(false);
    m_bWindowProjection = true;
}

// Makes target ready and current, clears it and resets the projection; EndDraw must follow before
// the frame counts as finished. Target numbers outside 0..kPassTargets are clamped.
void TGraphicsOGL::BeginDraw(bool clear, int target)
{
    PrepareDraw();
    m_pSubSystem->BeginScene();
    // Must be cleared before SetViewOffset at the end, which otherwise would build the projection
    // from the window's size instead of the target's.
    m_bWindowProjection = false;
    target = std::clamp(target, 0, kPassTargets);
    // This mark only grows here, so a pass target used once is recreated with each later change of
    // the target size.
    m_nPassTargetsInUse = std::max(m_nPassTargetsInUse, target);
    for (int i = 1; i <= m_nPassTargetsInUse; ++i)
        if (m_framebuffers[i] && !m_framebuffers[i]->IsValid() && m_targetSize.x > 0)
            m_framebuffers[i]->Create(m_settings.nearestTargets, false, false, m_targetSize.x, m_targetSize.y);
    m_drawValid = true;
    // Slot 3 of the frame records times one frame start to the next.
    StopFrameTimer(kFrameTimeSlot);
    StartFrameTimer(kFrameTimeSlot);
    // The frame loop's paint section restarts here, so it times the drawing alone.
    ProfilerEndSection(kPaintProfilerCategory, -1);
    ProfilerBeginSection(kPaintProfilerCategory, "paint", -1);
    if (m_bUseRenderTarget && m_framebuffers[target]) {
        m_framebuffers[target]->BindAsTarget();
        // Only the composition clears the flag: a scene change draws its two scenes into pass
        // targets and goes back to the scene target before the frame is composed, which blends them.
        m_bBoundExtraTarget = m_bBoundExtraTarget || target > 0;
    }
    // The target is cleared either way: clear only chooses between the stored colour and black.
    // Alpha is 0 in both cases, so untouched parts of the target stay transparent.
    if (clear)
        m_pSubSystem->SetClearColor(m_clearColour[0], m_clearColour[1], m_clearColour[2], 0.0f);
    else
        m_pSubSystem->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    m_pSubSystem->Clear(false);
    // Source colours are expected to be multiplied by their alpha already, hence the factor one
    // for them. Alpha values simply add up in the target at the start of the frame.
    m_pSubSystem->SetBlendFunc(eBlendOne, eBlendInvSrcAlpha, eBlendOne, eBlendOne);
    SetViewOffset(0, 0);
}

// The assertion catches an EndDraw without a BeginDraw. Clearing m_drawValid lets the drawing
// methods' own assertions catch draws made between frames.
void TGraphicsOGL::EndDraw()
{
    m_pSubSystem->Present();
    m_bShadedComposed = false;
    QJ_ASSERT(m_drawValid);
    m_drawValid = false;
}

// SDL's desktop fullscreen mode contains this flag bit as well, so both kinds of fullscreen answer
// true.
bool TGraphicsOGL::IsFullscreen() const
{
    return m_pWindow && (SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_FULLSCREEN) != 0;
}

// While fullscreen, the request is accepted but dropped: neither the window nor the stored
// windowed size changes. Otherwise the size is clamped per side, so 5000x400 on a 1920x1080
// display becomes 1920x400, and stored for ToggleFullscreen. Without a window only the stored size
// changes.
bool TGraphicsOGL::SetWindowSize(int width, int height)
{
    if (IsFullscreen())
        return true;
    // A window larger than its display is never seen whole, and every size change allocates the
    // capture blocks of the view: a script's size is kept between 1 and the display's size.
    SDL_Rect display{0, 0, 0, 0};
    // SDL reports a failed display lookup as a negative index, which is turned into display 0.
    // When no bounds can be had, the size is used as asked.
    if (m_pWindow && SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(m_pWindow), 0), &display) == 0 &&
        display.w > 0 && display.h > 0) {
        const int fitWidth = std::clamp(width, 1, display.w);
        const int fitHeight = std::clamp(height, 1, display.h);
        if (fitWidth != width || fitHeight != height)
            LogAt(eLogWarning, u"Window size %dx%d does not fit the display: %dx%d used.", width, height,
                  fitWidth, fitHeight);
        width = fitWidth;
        height = fitHeight;
    }
    m_settings.windowedSize = wxSize(width, height);
    if (m_pWindow) {
        SDL_SetWindowSize(m_pWindow, width, height);
        SDL_SetWindowPosition(m_pWindow, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    return true;
}

void TGraphicsOGL::ToggleFullscreen()
{
    if (!m_pWindow)
        return;
    if (IsFullscreen()) {
        // Fullscreen has to end before the size is set, because SetWindowSize does nothing while
        // the window is fullscreen.
        SDL_SetWindowFullscreen(m_pWindow, 0);
        if (m_windowedPlace.IsEmpty()) {
            // Started fullscreen: the windowed size, centred.
            SetWindowSize(m_settings.windowedSize.x, m_settings.windowedSize.y);
            return;
        }
        SDL_SetWindowSize(m_pWindow, m_windowedPlace.width, m_windowedPlace.height);
        SDL_SetWindowPosition(m_pWindow, m_windowedPlace.x, m_windowedPlace.y);
        return;
    }
    // Place and size are saved before the switch, while SDL still reports the windowed ones. This
    // is what the way back restores, and an empty m_windowedPlace there means this step never ran.
    SDL_GetWindowPosition(m_pWindow, &m_windowedPlace.x, &m_windowedPlace.y);
    SDL_GetWindowSize(m_pWindow, &m_windowedPlace.width, &m_windowedPlace.height);
    // The screen's mode is given as the fullscreen mode, not as the window's size: a window
    // manager would keep that size as the window's own and give it back on the way out.
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0)
        SDL_SetWindowDisplayMode(m_pWindow, &mode);
    SDL_SetWindowFullscreen(m_pWindow, SDL_WINDOW_FULLSCREEN);
}

// ---------------------------------------------------------------------------
// Textures

/// A page's device texture as the renderer keeps it.
class TRendererTexture : public TRenderTexture
{
  public:
    // The record owns the device texture, so resetting a page's lpTexture frees both.
    ~TRendererTexture() override { delete m_pTexture; }
};

// The record is moved into the page only at the end, so on failure the page keeps what it had and
// a partly built record frees itself.
bool TGraphicsOGL::CreateRenderTexture(int width, int height, int bytesPerTexel, TTexturePage& page)
{
    if (bytesPerTexel != 3 && bytesPerTexel != 4) {
        LogMessage(u"Unsupported texture format. Bytes per texel: %d", bytesPerTexel);
        return false;
    }
    auto record = std::make_unique<TRendererTexture>();
    record->m_pTexture = m_pSubSystem->CreateTexture();
    if (!record->m_pTexture)
        return false;
    // Only pages holding a single piece are compressed; pages that several pieces share stay
    // uncompressed.
    record->m_bCompressed = m_settings.textureCompression && page.onePiece;
    record->m_pTexture->Create(m_bMinNearest, m_bMagNearest, false, record->m_bCompressed, bytesPerTexel, width,
                               height);
    // A compressed texture's storage is whole blocks: texture coordinates count in that size.
    record->m_nWidth = record->m_bCompressed ? RoundUpTo4(width) : width;
    record->m_nHeight = record->m_bCompressed ? RoundUpTo4(height) : height;
    record->m_nBytesPerTexel = bytesPerTexel;
    page.lpTexture = std::move(record);
    return true;
}

void TGraphicsOGL::DestroyRenderTexture(TTexturePage& page)
{
    TGraphicsInterface::DestroyRenderTexture(page);
}

// Hands the device tightly packed rows, since UpdateRect takes no row length. Pixels that already
// lie that way go up directly; a part of a larger image or a padded piece is first gathered in
// m_scratch. The right and bottom source edges are exclusive, and an empty piece uploads nothing.
void TGraphicsOGL::UploadPiece(TTexturePage& page, const TTextureHandle& piece, const uint8_t* pixels, int rowLength)
{
    if (!page.lpTexture || !page.lpTexture->m_pTexture)
        return;
    int w = piece.srcRight - piece.srcLeft;
    int h = piece.srcBottom - piece.srcTop;
    if (w <= 0 || h <= 0)
        return;
    const int fullW = w, fullH = h;
    if (page.lpTexture->m_bCompressed) {
        // Compressed pages take whole 4 x 4 blocks, which their storage has room for: the
        // padding stays transparent.
        w = std::min(RoundUpTo4(w), page.lpTexture->m_nWidth - piece.pageLeft);
        // In a 32x20 compressed page, a 30x17 piece at the origin is uploaded as 32x20. Without
        // the limit, padding near the page's edge could reach past its storage.
        h = std::min(RoundUpTo4(h), page.lpTexture->m_nHeight - piece.pageTop);
    }
    const uint8_t* source = pixels + (size_t(piece.srcTop) * size_t(rowLength) + size_t(piece.srcLeft)) * 4;
    const bool whole = piece.srcLeft == 0 && piece.srcTop == 0 && w == rowLength && fullW == w && fullH == h;
    if (!whole) {
        const size_t need = size_t(w) * size_t(h) * 4;
        if (m_scratch.size() < need)
            m_scratch.resize(need);
        // The scratch buffer still holds the last piece's pixels; unless it is cleared, they would
        // show up in the padding.
        std::memset(m_scratch.data(), 0, need);
        for (int y = 0; y < std::min(fullH, h); ++y)
            std::memcpy(&m_scratch[size_t(y) * size_t(w) * 4], source + size_t(y) * size_t(rowLength) * 4,
                        size_t(std::min(fullW, w)) * 4);
        source = m_scratch.data();
    }
    page.lpTexture->m_pTexture->UpdateRect(piece.pageLeft, piece.pageTop, w, h, source);
}

// Looks at the first piece only, so for a sprite split over several pages this is just a part of
// the picture. A negative page index means the piece brings its own render texture. The texture
// stays owned by its page or piece.
TTexture* TGraphicsOGL::GetDeviceTexture(TRenderSprite* sprite)
{
    if (!sprite || sprite->GetPieces().empty()) {
        QJ_ASSERT(false);
        return nullptr;
    }
    const TTextureHandle& piece = *sprite->GetPieces().front();
    if (piece.texture < 0)
        return piece.renderTexture ? piece.renderTexture->m_pTexture : nullptr;
    if (size_t(piece.texture) >= GetTexturePages().size())
        return nullptr;
    const auto& page = GetTexturePages()[size_t(piece.texture)];
    return page->lpTexture ? page->lpTexture->m_pTexture : nullptr;
}

// ---------------------------------------------------------------------------
// Buffers

TBuffer* TGraphicsOGL::NextVertexBuffer()
{
    if (m_ring.empty())
        return nullptr;
    // Each draw takes the next buffer, so an upload does not overwrite vertices that a draw issued
    // just before may still be reading. The buffer is left bound, which the vertex attributes set
    // afterwards rely on. Before InitSubSystem the ring is empty and the result is null.
    m_nRing = (m_nRing + 1) % kRingBuffers;
    TBuffer* buffer = m_ring[size_t(m_nRing)].get();
    buffer->Bind();
    return buffer;
}

// Quad n uses vertices 4n to 4n + 3, so the second one adds 4, 5, 6, 4, 6, 7. Vertices must come
// in the order top left, top right, bottom right, bottom left.
void TGraphicsOGL::EnsureQuadIndices(int quads)
{
    static constexpr uint32_t kQuad[] = {0, 1, 2, 0, 2, 3};
    GrowIndexList(m_pQuadList, m_quadIndices, kQuad, 4, quads);
}

// Appends the pattern for the items still missing, each shifted by step, and uploads the whole
// list again when it grew. It never shrinks. One list must always be grown with the same pattern,
// because the item count is worked out from its length. The buffer ends up bound even when nothing
// was added, so callers can draw at once.
void TGraphicsOGL::GrowIndexList(std::unique_ptr<TBuffer>& buffer, std::vector<uint32_t>& list,
                                 std::span<const uint32_t> pattern, uint32_t step, int items)
{
    const size_t have = list.size() / pattern.size();
    if (!buffer)
        buffer.reset(m_pSubSystem->CreateBuffer(1, true, kBufferBytes));
    if (have < size_t(items)) {
        for (uint32_t item = uint32_t(have); item < uint32_t(items); ++item)
            for (uint32_t i : pattern)
                list.push_back(step * item + i);
        buffer->Upload(static_cast<int>(list.size() * 4), list.data());
    }
    buffer->Bind();
}

// ---------------------------------------------------------------------------
// Sprites

uint32_t TGraphicsOGL::ModulateColor(uint32_t a, uint32_t b)
{
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8)
        r |= ((((a >> shift) & 0xFF) * ((b >> shift) & 0xFF)) / 255) << shift;
    // Each of the four channels is multiplied and divided by 255, rounding down: 0x80 with 0xFF
    // stays 0x80, and 0x80 with 0x80 gives 0x40.
    return r;
}

// Passes the colour without multiplying it by alpha, as the bands of trimmed pictures need;
// FillRect does multiply.
void TGraphicsOGL::FillRectF(float x, float y, float width, float height, uint32_t colour, float alpha)
{
    QJ_ASSERT(m_drawValid);
    FillQuad(x, y, width, height, float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
             float((colour >> 16) & 0xFF) / 255.0f, alpha);
}

void TGraphicsOGL::FillRect(const wxRect& rect, uint32_t colour, float alpha)
{
    QJ_ASSERT(m_drawValid);
    // Premultiplied, unlike the margins of trimmed pictures.
    FillQuad(float(rect.x), float(rect.y), float(rect.width), float(rect.height),
             float(colour & 0xFF) / 255.0f * alpha, float((colour >> 8) & 0xFF) / 255.0f * alpha,
             float((colour >> 16) & 0xFF) / 255.0f * alpha, alpha);
}

// Draws four vertices of x, y, u, v, 16 bytes each. Passing a program does not make it current:
// the caller has already called Use, set its uniforms and bound the texture. The program is needed
// here to look up its attribute locations.
void TGraphicsOGL::DrawQuad(const float* quad, TShader* current)
{
    TShader* program = current ? current : m_programs[eProgramTextured].get();
    TBuffer* buffer = NextVertexBuffer();
    buffer->Upload(64, quad);
    m_pQuadIndexBuffer->Bind();
    m_pSubSystem->SetBlendFunc(eBlendOne, eBlendInvSrcAlpha, eBlendOne, eBlendInvSrcAlpha);
    m_pSubSystem->SetVertexAttribute(program->GetAttributeLocation("position"), 2, 16, 0, 4);
    m_pSubSystem->SetVertexAttribute(program->GetAttributeLocation("uv"), 2, 16, 8, 4);
    m_pSubSystem->DrawIndexedTriangles(0, 6);
}

// Fills the sprite's uniform bands first, then draws each piece that meets the source rectangle,
// either at once or into the open batch. The ratio of destination to source size scales
// everything, so an empty source has to leave before the division.
void TGraphicsOGL::DrawSprite(TRenderSprite* sprite, const TSpriteDraw& draw)
{
    QJ_ASSERT(m_drawValid);
    if (!sprite)
        return;
    const wxRect& s = draw.source;
    const TFloatRect& d = draw.destination;
    if (s.width <= 0 || s.height <= 0)
        return;
    const float sx = d.width / float(s.width);
    const float sy = d.height / float(s.height);

    // Flat top rows and left columns of a trimmed picture are rectangles of their colour: the
    // left band is its first columns of every row, the top band its first rows right of them.
    // Only what the source shows of a band is filled, placed (and mirrored) as the pieces are:
    // a part of the picture (a nine-rect's corner, say) must not paint a band beside itself.
    const int marginLeft = sprite->m_nUniformColumns, marginTop = sprite->m_nUniformRows;
    if (marginLeft > 0 || marginTop > 0) {
        const uint32_t margin = sprite->m_uniformColour;
        const uint32_t c = ModulateColor(draw.colour, margin);
        const float a = float(margin >> 24) / 255.0f * draw.alpha;
        const int64_t sourceRight = int64_t{s.x} + s.width, sourceBottom = int64_t{s.y} + s.height;
        // Clips a band to the source, in 64 bits because source corner plus size may exceed int.
        // Take a source at x 10, 100 wide, drawn 200 wide at 0, with a left margin of 20: source
        // columns 10 to 20 remain and give a rectangle 20 wide, at x 0, or at 180 when mirrored.
        const auto fillBand = [&](int64_t left, int64_t top, int64_t right, int64_t bottom) {
            left = std::max<int64_t>(left, s.x);
            top = std::max<int64_t>(top, s.y);
            right = std::min(right, sourceRight);
            bottom = std::min(bottom, sourceBottom);
            if (right <= left || bottom <= top)
                return;
            const float width = float(right - left) * sx;
            const float x =
                draw.mirrored ? d.x + d.width - float(right - s.x) * sx : d.x + float(left - s.x) * sx;
            FillRectF(x, d.y + float(top - s.y) * sy, width, float(bottom - top) * sy, c, a);
        };
        if (marginLeft > 0)
            fillBand(0, 0, marginLeft, sprite->m_nHeight);
        if (marginTop > 0)
            fillBand(marginLeft, 0, sprite->m_nWidth, marginTop);
    }

    TShader* program = m_programs[eProgramTextured].get();
    // The callback's name is copied: the script behind it may add programs, which moves the list
    // while the remaining pieces are drawn (the programs themselves stay where they are).
    std::string drawCallback;
    // Positions count from 1, so -1, 0 and numbers past the list fall back to the textured
    // program, as does an entry whose program is missing or not valid.
    if (draw.shader > 0 && draw.shader <= GetScriptShaderCount()) {
        const TScriptShader& entry = m_shaderList[size_t(draw.shader - 1)];
        if (entry.program && entry.program->IsValid()) {
            drawCallback = entry.drawCallback;
            program = entry.program.get();
            program->Use();
            program->SetMatrix4("mvp_mat", m_projection);
            program->BindTextures();
        }
    }
    if (!program)
        return;
    // A draw callback runs a script, which may give back the picture being drawn: the draw holds
    // a reference of its own until the last piece, and frees the sprite when it was the last one.
    struct THold
    {
        TGraphicsOGL* renderer;
        TRenderSprite* sprite;
        ~THold()
        {
            if (sprite && sprite->Release() <= 0)
                renderer->FreeTexture(sprite);
        }
    } hold{this, nullptr};
    // The reference is taken only when a callback will really run; a null sprite makes the hold's
    // destructor do nothing.
    if (!drawCallback.empty() && m_shaderDrawCallback) {
        sprite->AddRef();
        hold.sprite = sprite;
    }
    const float r = float(draw.colour & 0xFF) / 255.0f, g = float((draw.colour >> 8) & 0xFF) / 255.0f,
                b = float((draw.colour >> 16) & 0xFF) / 255.0f;
    for (const auto& handle : sprite->GetPieces()) {
        const TTextureHandle& piece = *handle;
        const wxRect p(piece.srcLeft, piece.srcTop, piece.srcRight - piece.srcLeft, piece.srcBottom - piece.srcTop);
        wxRect c = s;
        // Cuts the source down to the part this piece covers and skips pieces outside it. With
        // no-clip set, each piece is drawn with the whole source rectangle instead.
        if (!m_bNoClip) {
            const int left = std::max(p.x, s.x), top = std::max(p.y, s.y);
            const int right = std::min(p.x + p.width, s.x + s.width), bottom = std::min(p.y + p.height, s.y + s.height);
            if (right <= left || bottom <= top)
                continue;
            c = wxRect(left, top, right - left, bottom - top);
        }
        float pw = 0, ph = 0;
        TTexture* texture = nullptr;
        if (piece.texture >= 0) {
            const auto& page = GetTexturePages()[size_t(piece.texture)];
            pw = page->width;
            ph = page->height;
            texture = page->lpTexture ? page->lpTexture->m_pTexture : nullptr;
        } else if (piece.renderTexture) {
            pw = float(piece.renderTexture->m_nWidth);
            ph = float(piece.renderTexture->m_nHeight);
            texture = piece.renderTexture->m_pTexture;
        }
        if (pw <= 0 || ph <= 0)
            continue;
        // Inside sides carry a line of the neighbour piece that is not shown.
        if (piece.borders & ePieceBorderRight)
            --c.width;
        if (piece.borders & ePieceBorderBottom)
            --c.height;
        if (piece.borders & ePieceBorderLeft) {
            ++c.x;
            --c.width;
        }
        if (piece.borders & ePieceBorderTop) {
            ++c.y;
            --c.height;
        }
        // The last column and row are inclusive from here on, which is why 1 is added again
        // wherever an outer edge is computed.
        const int cRight = c.x + c.width - 1, cBottom = c.y + c.height - 1; // inclusive
        float x0 = 0, x1 = 0;
        // Mirroring swaps the screen edges and leaves the texture coordinates alone. For a 100
        // wide source drawn 100 wide at 0, columns 0 to 39 run from x 0 to 40, or mirrored from
        // 100 to 60.
        if (!draw.mirrored) {
            x0 = d.x + float(c.x - s.x) * sx;
            x1 = d.x + float(cRight + 1 - s.x) * sx;
        } else {
            x0 = d.x + d.width - float(c.x - s.x) * sx;
            x1 = d.x + d.width - float(cRight + 1 - s.x) * sx;
        }
        const float y0 = d.y + float(c.y - s.y) * sy;
        const float y1 = d.y + float(cBottom + 1 - s.y) * sy;
        const int lx = c.x - p.x, ly = c.y - p.y, rx = cRight - p.x, by = cBottom - p.y;
        // Texture coordinates are fractions of the page. Columns 0 to 39 of a piece at pageX 2 in
        // a page 256 wide give 2/256 and 42/256.
        const float u0 = (float(lx) + piece.pageX) / pw, u1 = (float(rx) + piece.pageX + 1) / pw;
        const float v0 = (float(ly) + piece.pageY) / ph, v1 = (float(by) + piece.pageY + 1) / ph;
        const float quad[16] = {x0, y0, u0, v0, x1, y0, u1, v0, x1, y1, u1, v1, x0, y1, u0, v1};
        if (texture)
            texture->Bind(0);

        // Only the first piece of a batch sets the program, its colour and the vertex layout;
        // later ones just add vertices. Everything in one batch must therefore share texture,
        // shader, colour and alpha. Rotation, scaling and the script transform are handled further
        // down and do not reach batched sprites.
        if (m_bBatchOpen) {
            if (m_bBatchFirst) {
                program->Use();
                program->SetVec4("color", r * draw.alpha, g * draw.alpha, b * draw.alpha, draw.alpha);
                program->SetInt("texel", 0);
                m_nBatchKind = 1;
                m_pBatchBuffer = NextVertexBuffer();
                m_pSubSystem->SetVertexAttribute(program->GetAttributeLocation("uv"), 2, 16, 8, 4);
                m_pSubSystem->SetVertexAttribute(program->GetAttributeLocation("position"), 2, 16, 0, 4);
                m_bBatchFirst = false;
            }
            // A quad counts as six indices but adds only 16 floats; EndBatch uses both numbers,
            // one for the draw and one for the size of the index list.
            m_nBatchCount += 6;
            m_batch.insert(m_batch.end(), quad, quad + 16);
            continue;
        }

        program->Use();
        // The colour is multiplied by alpha here to match the blend function, whose source factor
        // is one.
        program->SetVec4("color", r * draw.alpha, g * draw.alpha, b * draw.alpha, draw.alpha);
        program->SetInt("texel", 0);
        if (piece.texture >= 0)
            program->SetVec2("resolution", pw, ph);
        TMatrix4 m = m_projection;
        if (m_bWorldLayer && draw.transformable && m_bApplyMatrix1 && m_scriptTransform.size() == 9) {
            const float* t = m_scriptTransform.data();
            TMatrix4 transform;
            const float values[16] = {t[0], t[1], 0, t[2], t[3], t[4], 0, t[5], 0, 0, 1, 0, t[6], t[7], 0, t[8]};
            std::memcpy(transform.m, values, sizeof(values));
            // The script transform is on the right, so it acts on the sprite's coordinates before
            // the projection does.
            m = Multiply(m, transform);
        }
        // A centre coordinate of -1 stands for the middle of this piece's quad on that axis, cut
        // to a whole pixel; other values are positions in the same coordinates as the destination.
        if (draw.rotation != 0.0f || draw.scaleX != 1.0f || draw.scaleY != 1.0f) {
            // The centre is any int a game gives (INT_MIN has no negation in int) and the quad's
            // middle any float: the translations are worked out in floats.
            const float px = draw.rotationCentre.x == -1 ? std::trunc((x0 + x1) * 0.5f) : float(draw.rotationCentre.x);
            const float py = draw.rotationCentre.y == -1 ? std::trunc((y0 + y1) * 0.5f) : float(draw.rotationCentre.y);
            TMatrix4 rotate = Identity();
            const float cs = std::cos(draw.rotation), sn = std::sin(draw.rotation);
            rotate.m[0] = cs;
            rotate.m[1] = sn;
            rotate.m[4] = -sn;
            rotate.m[5] = cs;
            TMatrix4 scale = Identity();
            scale.m[0] = draw.scaleX;
            scale.m[5] = draw.scaleY;
            // Read from the right: move the centre to the origin, scale, rotate, move back. With
            // centre 50, scale 2 and no rotation, x 60 becomes 10, then 20, then 70.
            m = Multiply(Multiply(Multiply(Multiply(m, Translation(px, py)), rotate), scale), Translation(-px, -py));
        }
        // The program's matrix is touched only when this piece needs its own, and put back after
        // the draw. Later pieces and other users of the program count on finding the plain
        // projection there.
        const bool changed = !SameMatrix(m, m_projection);
        if (changed)
            program->SetMatrix4("mvp_mat", m);
        // The callback takes the place of DrawQuad and receives the quad's vertices, so the blend
        // function that DrawQuad would have set is set here first.
        if (!drawCallback.empty() && m_shaderDrawCallback) {
            m_pSubSystem->SetBlendFunc(eBlendOne, eBlendInvSrcAlpha, eBlendOne, eBlendInvSrcAlpha);
            m_shaderDrawCallback(drawCallback, quad);
        } else {
            DrawQuad(quad, program);
        }
        if (changed)
            program->SetMatrix4("mvp_mat", m_projection);
    }
    // Sets the sprite blend again after a draw that named a shader, so a blend changed by a draw
    // callback does not carry over into the next draw.
    if (draw.shader != -1)
        m_pSubSystem->SetBlendFunc(eBlendOne, eBlendInvSrcAlpha, eBlendOne, eBlendInvSrcAlpha);
}

// A batch still open is drawn first, so its vertices never mix with the new ones. Program and
// buffer are chosen only when the first sprite or line arrives.
void TGraphicsOGL::BeginBatch()
{
    if (m_bBatchOpen)
        EndBatch();
    m_bBatchOpen = true;
    m_bBatchFirst = true;
    m_nBatchCount = 0;
}

// Uploads everything collected and draws it with one call. Three quads make 48 floats, 192 bytes,
// and 18 indices. An empty batch draws nothing but is closed all the same, and clearing the
// vertices here is what lets BeginBatch start without doing so.
void TGraphicsOGL::EndBatch()
{
    if (m_nBatchCount > 0 && m_pBatchBuffer) {
        const size_t words = m_batch.size();
        m_pBatchBuffer->Upload(static_cast<int>(words * 4), m_batch.data());
        if (m_nBatchKind == 1) {
            EnsureQuadIndices(static_cast<int>(words / 16));
            m_pSubSystem->DrawIndexedTriangles(0, m_nBatchCount);
        } else {
            if (TShader* program = m_programs[eProgramVertexColour].get())
                SetLineStreams(program, true);
            m_pSubSystem->DrawLines(0, m_nBatchCount);
        }
    }
    m_bBatchOpen = false;
    m_bBatchFirst = false;
    m_batch.clear();
    m_nBatchCount = 0;
}

// ---------------------------------------------------------------------------
// Thick lines

void TGraphicsOGL::EnsureStripIndices(int triangles)
{
    // With a step of 1, triangle n uses vertices n, n + 1 and n + 2: 0, 1, 2, 1, 2, 3, 2, 3, 4. A
    // strip's vertices can so be drawn as separate indexed triangles.
    static constexpr uint32_t kTriangle[] = {0, 1, 2};
    GrowIndexList(m_pStripList, m_stripIndices, kTriangle, 1, triangles);
}

void TGraphicsOGL::DrawPolygonOutline(const std::vector<wxPoint>& points, uint32_t, float)
{
    QJ_ASSERT(m_drawValid);
    if (points.empty())
        return;
    std::vector<TLinePoint> line;
    line.reserve(points.size() + 1);
    for (const wxPoint& p : points)
        line.push_back({double(p.x), double(p.y)});
    // Repeating the first point closes the outline. Colours and weights are sized after this,
    // since the polyline needs one of each for the closing point too.
    line.push_back(line.front());
    const std::vector<TLineColour> colours(line.size(), TLineColour{0.7f, 0.7f, 0.7f, 1.0f});
    const std::vector<double> weights(line.size(), 5.0);
    ThickPolylineOptions options;
    options.jointKind = eJointBevel;
    options.capKind = eCapRound;
    DrawThickPolyline(*this, line.data(), colours.data(), weights.data(), static_cast<int>(line.size()), &options);
}

// ---------------------------------------------------------------------------
// Pictures that shaders sample by path

namespace {

/// A picture loaded for a shader's texture slot; without a texture it binds nothing.
class TPictureSlot : public TSlotPicture
{
  public:
    explicit TPictureSlot(TGraphicsOGL& renderer) : m_renderer(renderer) {}
    bool Load(const std::string& path) { return m_picture.Load(FromUTF8(path), 0); }
    // Serves both kinds of pieces, one with its own render texture and one lying in a shared page.
    // False means nothing was bound and the unit keeps what it had.
    bool BindOn(int unit) override
    {
        const TTextureHandle* piece = FirstPiece();
        TTexture* texture = nullptr;
        if (piece && piece->texture < 0)
            texture = piece->renderTexture ? piece->renderTexture->m_pTexture : nullptr;
        else if (piece)
            texture = GetPageTexture();
        if (!texture)
            return false;
        texture->Bind(unit);
        return true;
    }
    // Null for a piece with a render texture of its own, and for an index outside the pages, so
    // callers must expect null even when a picture is loaded.
    TTexture* GetPageTexture() override
    {
        const TTextureHandle* piece = FirstPiece();
        if (!piece || piece->texture < 0 || size_t(piece->texture) >= m_renderer.GetTexturePages().size())
            return nullptr;
        const auto& page = m_renderer.GetTexturePages()[size_t(piece->texture)];
        return page->lpTexture ? page->lpTexture->m_pTexture : nullptr;
    }

  private:
    const TTextureHandle* FirstPiece() const
    {
        const TRenderSprite* sprite = m_picture.GetSprite();
        return sprite && !sprite->GetPieces().empty() ? sprite->GetPieces().front().get() : nullptr;
    }
    // A slot must not outlive the renderer it refers to; the renderer's destructor therefore drops
    // the programs holding slots while it is still whole.
    TGraphicsOGL& m_renderer;
    TPictureIO m_picture;
};

} // namespace

// The installed function keeps a pointer to this renderer, so it must be taken out again before
// the renderer goes, which the destructor does as its first step.
void TGraphicsOGL::InstallSlotPictureLoader()
{
    // Loaded like any picture (sprite cache first); a failed load still fills the slot.
    SetSlotPictureLoader([this](const std::string& path) -> std::unique_ptr<TSlotPicture> {
        auto picture = std::make_unique<TPictureSlot>(*this);
        picture->Load(path);
        return picture;
    });
}

// ---------------------------------------------------------------------------
// Programs of scripts

int TGraphicsOGL::AddScriptShader(std::unique_ptr<TShader> program, const std::string& drawCallback)
{
    // Growing the list may move its entries, so no reference to an entry may be kept across a
    // call; the programs themselves are held by pointer and do not move.
    m_shaderList.push_back({std::move(program), drawCallback});
    return GetScriptShaderCount();
}

void TGraphicsOGL::ReleaseScriptShaders()
{
    // Positions handed out earlier become invalid; GetScriptShader then answers null for them
    // until new programs are added. Calling this again on an empty list does nothing.
    m_shaderList.clear();
}

TShader* TGraphicsOGL::GetScriptShader(int position) const
{
    if (position < 1 || position > GetScriptShaderCount())
        return nullptr;
    // The program stays owned by the list, so the pointer is good only until ReleaseScriptShaders.
    return m_shaderList[size_t(position - 1)].program.get();
}

bool TGraphicsOGL::SetScriptShaderDrawCallback(int position, const std::string& drawCallback)
{
    if (position < 1 || position > GetScriptShaderCount())
        return false;
    // Takes effect with the next DrawSprite; a draw already running goes on with the name it
    // copied. An empty name lets DrawSprite draw the quad itself.
    m_shaderList[size_t(position - 1)].drawCallback = drawCallback;
    return true;
}

// ---------------------------------------------------------------------------
// Programs made on first use

namespace {

// Creates the program on the first call and loads it as long as it is not valid. A failed load
// still returns the program and is tried again on the next call, so callers must check validity as
// well as null. The owner stays the pointer passed in.
TShader* MadeAndLoaded(std::unique_ptr<TShader>& program, TGraphicsSubSystem& device, const char* file)
{
    if (!program)
        program.reset(device.CreateShader());
    if (program && !program->IsValid())
        program->Load(file);
    return program.get();
}

} // namespace

TShader* TGraphicsOGL::GetYUVProgram()
{
    return MadeAndLoaded(m_pYUVProgram, *m_pSubSystem, "yuv.bin");
}

TShader* TGraphicsOGL::GetLightmapProgram()
{
    return MadeAndLoaded(m_pLightmapProgram, *m_pSubSystem, "lightmap.bin");
}
