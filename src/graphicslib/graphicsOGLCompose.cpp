// The renderer's frame composition (the scene target through the scripts' passes onto
// the window, and the two-scene transition blends), screen capture and movie frames.

#include <algorithm>
#include <cstring>

#include "baselib/log.h"
#include "graphicslib/graphicsOGL.h"

namespace {

/// Texture coordinates of a render target: v runs from 1 at the top to 0 at the bottom,
/// exchanged on back ends whose targets hold their first row at the top.
void TargetQuad(float* quad, float x0, float y0, float x1, float y1, bool upsideDown)
{
    // `upsideDown` swaps the two v values: normally the upper edge has v 1 and the lower edge 0,
    // with it set 0 and 1.
    const float top = upsideDown ? 0.0f : 1.0f;
    const float bottom = 1.0f - top;
    // Four corners from the top left, round by the right, each as x, y, u, v: 16 bytes to a
    // vertex, position at byte 0 and uv at byte 8, the layout the attribute calls rely on.
    const float values[16] = {x0, y0, 0, top, x1, y0, 1, top, x1, y1, 1, bottom, x0, y1, 0, bottom};
    std::memcpy(quad, values, sizeof(values));
}

} // namespace

// The count covers targets 1 to `kPassTargets`; index 0 is the scene target and is not counted.
// The clamp keeps the loops and lookups in `ComposeFrame` within that range, so -3 is stored as 0.
// Nothing is created here: a target that is not yet valid gets its storage when a frame is next
// composed.
void TGraphicsOGL::SetPassTargetsInUse(int count)
{
    m_nPassTargetsInUse = std::clamp(count, 0, kPassTargets);
}

// Supplies the geometry only. The caller must already have `program` in use with its matrix and
// other uniforms set, and the textures and destination bound. The corners are in the units of the
// caller's projection, so the same method serves render targets and the window.
void TGraphicsOGL::DrawCompositionQuad(TShader* program, float x0, float y0, float x1, float y1)
{
    float quad[16];
    TargetQuad(quad, x0, y0, x1, y1, m_pSubSystem->upsideDown);
    m_pExtraBuffer->Upload(int(sizeof(quad)), quad);
    m_pQuadIndexBuffer->Bind();
    // The locations are asked of the program given, since a script's shader may place its
    // attributes differently from the built-in one. Two floats each, 16 bytes apart, uv after the
    // 8 bytes of position.
    m_pSubSystem->SetVertexAttribute(program->GetAttributeLocation("uv"), 2, 16, 8, 4);
    m_pSubSystem->SetVertexAttribute(program->GetAttributeLocation("position"), 2, 16, 0, 4);
    m_pSubSystem->DrawIndexedTriangles(0, 6);
}

// Works in two stages. If a transition left two scenes in targets 1 and 2, they are blended first
// by the method `m_nTransitionKind` selects. Then the scene target goes through the passes of
// configuration 0, or through one plain copy when `apply` is false. Without `apply` the blend is
// drawn straight to the window, so the second stage is skipped. `present` decides whether the
// frame is also ended here.
void TGraphicsOGL::ComposeFrame(bool present, bool apply)
{
    // Composed for a window that is gone, a frame costs a software renderer most of a second:
    // the window is asked for first (a destroy says so only to a request on the window).
    if (!m_bInitialised || !m_pExtraBuffer || !DrawingWindowStillThere()) {
        // The scenes a change drew apart are not blended into a later frame either.
        m_bBoundExtraTarget = false;
        return;
    }
    m_bWindowProjection = false;
    PrepareDraw();
    TShader* textured = m_programs[eProgramTextured].get();
    textured->Use();
    textured->SetFloat("depth", 0.0f);
    m_pQuadIndexBuffer->Bind();
    const float rw = float(m_renderSize.x), rh = float(m_renderSize.y);
    const float ww = float(m_surfaceSize.x), wh = float(m_surfaceSize.y);
    // The view rectangle in window pixels (right and bottom inclusive, hence + 1 - 1).
    const float vx0 = float(m_viewRect.x), vy0 = float(m_viewRect.y);
    const float vx1 = float(m_viewRect.x + m_viewRect.width), vy1 = float(m_viewRect.y + m_viewRect.height);
    // A null result has two meanings: as a pass's destination it stands for the window, as its
    // source for the scene target 0. Index 0, and indices above the count in use, therefore fall
    // back to these and do not read outside the array.
    auto passTarget = [&](int index) -> TFramebuffer* {
        return index >= 1 && index <= m_nPassTargetsInUse ? m_framebuffers[size_t(index)].get() : nullptr;
    };

    if (m_bBoundExtraTarget) {
        if (apply)
            m_framebuffers[0]->BindTexture(0);
        else
            m_pSubSystem->BindDefaultFramebuffer();
        // With `apply` the quad and its projection span the render size; without it they are in
        // window pixels and the quad covers just the view rectangle.
        const TMatrix4 a = apply ? MakeOrtho(0, rw, rh, 0) : MakeOrtho(0, ww, wh, 0);
        float qx0 = 0, qy0 = 0, qx1 = rw, qy1 = rh;
        if (!apply) {
            qx0 = vx0;
            qy0 = vy0;
            qx1 = vx1;
            qy1 = vy1;
        }
        TFramebuffer* first = m_framebuffers[1].get();
        TFramebuffer* second = m_framebuffers[2].get();
        // The script's shader gets the first scene on unit 0 and the second on unit 1, matching
        // the `composite` and `tex2` uniforms. A shader that is absent or invalid draws no blend.
        if (m_nTransitionKind == 11) {
            first->BindTexture(0);
            second->BindTexture(1);
            TShader* shader = GetScriptShader(m_nTransitionShader);
            if (shader && shader->IsValid()) {
                shader->Use();
                shader->SetInt("composite", 0);
                shader->SetInt("tex2", 1);
                shader->SetFloat("progress", m_fTransitionProgress);
                shader->SetMatrix4("mvp_mat", a);
                shader->BindTextures();
                DrawCompositionQuad(shader, qx0, qy0, qx1, qy1);
            }
        } else if (m_nTransitionKind == 4) {
            textured->SetMatrix4("mvp_mat", a);
            textured->SetVec4("color", 1, 1, 1, 1);
            first->BindTexture(0);
            DrawCompositionQuad(textured, qx0, qy0, qx1, qy1);
            // A cross-fade: the first scene is already drawn at full strength, and the second goes
            // over it weighted by its alpha. For opaque scenes a progress of 0.25 gives a quarter
            // of the second and three quarters of the first. This blend function stays set until a
            // later pass or the end of the method replaces it.
            m_pSubSystem->SetBlendFunc(eBlendSrcAlpha, eBlendInvSrcAlpha, eBlendSrcAlpha, eBlendInvSrcAlpha);
            textured->SetVec4("color", 1, 1, 1, m_fTransitionProgress);
            second->BindTexture(0);
            DrawCompositionQuad(textured, qx0, qy0, qx1, qy1);
        } else if (m_nTransitionKind == 5 || m_nTransitionKind == 6) {
            TShader* shift = m_programs[eProgramShift].get();
            // Loaded on demand, when a transition first needs it.
            if (!shift->IsValid())
                shift->Load("commitShift.bin");
            shift->Use();
            shift->SetMatrix4("mvp_mat", a);
            shift->SetInt("texel", 0);
            shift->SetInt("texel2", 1);
            shift->SetVec4("color", 1, 1, 1, 1);
            // Kind 6 is kind 5 run backwards: the scenes change units and progress is mirrored. At
            // 0.25, kind 6 draws what kind 5 would at 0.75 with the two scenes exchanged, so one
            // shader serves both directions.
            shift->SetFloat("progress",
                            m_nTransitionKind == 5 ? m_fTransitionProgress : 1.0f - m_fTransitionProgress);
            (m_nTransitionKind == 5 ? first : second)->BindTexture(0);
            (m_nTransitionKind == 5 ? second : first)->BindTexture(1);
            DrawCompositionQuad(shift, qx0, qy0, qx1, qy1);
        }
    }

    if (apply)
        m_bShadedComposed = true;
    QJ_ASSERT(m_drawValid);

    // A blend drawn without `apply` is already on the window; copying the scene target now would
    // cover it.
    if (m_bUseRenderTarget && (!m_bBoundExtraTarget || apply)) {
        const TMatrix4 w = MakeOrtho(0, ww, wh, 0);
        textured->Use();
        textured->SetMatrix4("mvp_mat", w);
        textured->SetVec4("color", 1, 1, 1, 1);
        textured->SetInt("texel", 0);
        // Pass targets are created at the target size when a frame first needs them. Slots holding
        // no object are passed over.
        for (int i = 1; i <= m_nPassTargetsInUse; ++i)
            if (m_framebuffers[size_t(i)] && !m_framebuffers[size_t(i)]->IsValid())
                m_framebuffers[size_t(i)]->Create(m_settings.nearestTargets, false, false, m_targetSize.x, m_targetSize.y);
        // `front()` below needs at least one configuration. The one added holds a single default
        // pass.
        if (m_renderPassConfigurations.empty())
            m_renderPassConfigurations.emplace_back(1);
        // A configuration 0 that a script left without passes would show no scene at all: it is
        // composed by the plain copy, and kept as the script left it, like every other list.
        const std::vector<RenderPass>& passes = m_renderPassConfigurations.front();
        const bool ownPasses = apply && !passes.empty();
        const size_t count = ownPasses ? passes.size() : 1;
        const RenderPass defaultPass;
        for (size_t i = 0; i < count; ++i) {
            // Without apply only the plain copy runs: the rest of the frame lands over the shaded part.
            const RenderPass& pass = ownPasses ? passes[i] : defaultPass;
            TFramebuffer* target = passTarget(pass.target);
            const TMatrix4 matrix = target ? MakeOrtho(0, rw, rh, 0) : w;
            TShader* program = textured;
            // A pass whose shader is missing or invalid still runs, with the built-in textured
            // program, so the chain of targets is not broken.
            if (TShader* script = GetScriptShader(pass.shader); script && script->IsValid()) {
                program = script;
                program->Use();
                program->SetInt("composite", 0);
                // The index lets one script shader serve several passes and tell them apart.
                program->SetInt("renderpass", int(i));
                program->BindTextures();
            } else {
                // An earlier pass may have left a script's program in use. The colour and sampler
                // set before the loop stay with the textured program, so only the matrix has to be
                // set anew.
                textured->Use();
            }
            program->SetMatrix4("mvp_mat", matrix);
            if (target)
                target->BindAsTarget();
            else
                m_pSubSystem->BindDefaultFramebuffer();
            TFramebuffer* source = passTarget(pass.source);
            if (!source)
                source = m_framebuffers[0].get();
            // The plain copy onto the window at one texel per pixel samples texel centres, where
            // every filter gives the texel itself: sampled nearest, it costs a software
            // rasteriser less in every frame.
            const bool texelPerPixel = !target && program == textured && m_viewRect.width == source->width &&
                                       m_viewRect.height == source->height;
            if (texelPerPixel)
                source->BindTextureNearest(0, true);
            else
                source->BindTexture(0);
            // Clearing depends on `apply` because a plain copy made later in the frame must leave
            // the shaded picture on the window. Pass targets are cleared to transparent black, the
            // window to the clear colour.
            if (pass.clear == 1 && apply) {
                if (target)
                    m_pSubSystem->SetClearColor(0, 0, 0, 0);
                else
                    m_pSubSystem->SetClearColor(m_clearColour[0], m_clearColour[1], m_clearColour[2], 0);
                m_pSubSystem->Clear(false);
            }
            // Set for each pass, as every entry carries its own factors; colour and alpha share
            // them.
            m_pSubSystem->SetBlendFunc(pass.blendSource, pass.blendDestination, pass.blendSource,
                                       pass.blendDestination);
            if (target)
                DrawCompositionQuad(program, 0, 0, rw, rh);
            else
                DrawCompositionQuad(program, vx0, vy0, vx1, vy1);
        }
    }

    // The two scenes count for one frame only; a new transition frame has to set this again.
    m_bBoundExtraTarget = false;
    // Back to blending for premultiplied colours, whatever the last pass or the cross-fade had
    // set.
    m_pSubSystem->SetBlendFunc(eBlendOne, eBlendInvSrcAlpha, eBlendOne, eBlendInvSrcAlpha);
    if (present)
        EndDraw();
}

// ---------------------------------------------------------------------------
// Screen capture

bool TGraphicsOGL::ReadView(std::vector<uint8_t>& block)
{
    // The block must have been sized for the view beforehand: `ReadPixels` gets a bare pointer and
    // no length. An empty block means there is no capture memory yet.
    if (block.empty())
        return false;
    // With the window gone there is nothing to read. The block is blacked out so that a caller
    // using it anyway does not show an older frame.
    if (IsDrawingWindowGone() || (m_windowCheck && !m_windowCheck())) {
        std::fill(block.begin(), block.end(), uint8_t(0));
        return false;
    }
    return m_pSubSystem->ReadPixels(m_viewRect.x, m_viewRect.y, m_viewRect.width, m_viewRect.height, block.data());
}

// A kept capture is protected: calls with `keep` false return at once and leave it as it is, while
// one with `keep` true replaces it. The protection lasts until `ReleaseScreenCapture(true)`.
void TGraphicsOGL::CaptureScreen(bool keep)
{
    if (m_bScreenKept && !keep)
        return;
    ReleaseScreenCapture(false);
    std::vector<uint8_t>& block = m_captureBlocks[0];
    if (block.empty()) {
        QJ_ASSERT(false);
        return;
    }
    ReadView(block);
    // Lowest row first, as read; the capture block stays the renderer's memory.
    m_screenPicture.SetData(block.data(), m_viewRect.width, m_viewRect.height, false, true, true);
    // Swapping with an empty vector gives the memory back, which `clear()` would not do. It comes
    // after `SetData`, when the picture no longer points at these pixels.
    std::vector<uint8_t>().swap(m_screenPixels);
    if (keep)
        m_bScreenKept = true;
}

// Moves the screen picture off capture block 0 into `m_screenPixels`, with size and row order
// unchanged. It has to run before that block is resized or freed, or the picture would point at
// dead memory.
void TGraphicsOGL::DetachScreenPicture()
{
    const uint8_t* data = m_screenPicture.GetData();
    const std::vector<uint8_t>& block = m_captureBlocks[0];
    // Nothing to do for an empty picture or one already detached, so a second call is harmless.
    if (!data || data != block.data())
        return;
    const size_t bytes = size_t(m_screenPicture.GetDataSize());
    // Copies no more than the block holds, even if the picture reports a larger size.
    m_screenPixels.assign(block.begin(), block.begin() + std::ptrdiff_t(std::min(bytes, block.size())));
    m_screenPicture.SetData(m_screenPixels.data(), m_screenPicture.GetBufferWidth(),
                            m_screenPicture.GetBufferHeight(), false, m_screenPicture.IsRGBOrder(),
                            m_screenPicture.IsBottomUp());
}

void TGraphicsOGL::ReleaseScreenCapture(bool force)
{
    if (!m_bScreenKept || force) {
        // The picture lets go of its data before the vector behind it is freed, so it never points
        // at released pixels. Without `force` a kept capture is left alone.
        m_screenPicture.SetData(nullptr, 0, 0, false, true, true);
        std::vector<uint8_t>().swap(m_screenPixels);
    }
    if (force)
        m_bScreenKept = false;
}

bool TGraphicsOGL::CaptureScreenToPicture(TPictureMEM& picture)
{
    // Block 1 is the scratch block for one-off captures; block 0 may still be in use by the screen
    // picture.
    std::vector<uint8_t>& block = m_captureBlocks[1];
    if (block.empty()) {
        QJ_ASSERT(false);
        return false;
    }
    ReadView(block);
    // The picture gets its own copy: it may free its pixels, and the block changes with the size.
    auto* copy = new uint8_t[block.size()];
    std::memcpy(copy, block.data(), block.size());
    picture.FreePixels();
    picture.SetMemoryBlock(nullptr);
    picture.SetData(copy, m_viewRect.width, m_viewRect.height, false, true, true);
    return true;
}

bool TGraphicsOGL::CaptureScreenToTexture(TRenderSprite*& sprite)
{
    std::vector<uint8_t>& block = m_captureBlocks[1];
    if (block.empty() || m_rowBuffer.empty()) {
        QJ_ASSERT(false);
        return false;
    }
    ReadView(block);
    const int width = m_viewRect.width, height = m_viewRect.height;
    const size_t row = size_t(width) * 3;
    // The read gives the lowest row first, so rows are swapped in place to put the top one first.
    // For a height of 5, rows 0 and 4 then 1 and 3 change places and row 2 stays. `m_rowBuffer`
    // must hold at least one row, three bytes a pixel.
    for (int i = 0; i < height / 2; ++i) {
        uint8_t* upper = &block[size_t(i) * row];
        uint8_t* lower = &block[size_t(height - 1 - i) * row];
        std::memcpy(m_rowBuffer.data(), upper, row);
        std::memcpy(upper, lower, row);
        std::memcpy(lower, m_rowBuffer.data(), row);
    }
    return CreateTexture(sprite, block.data(), width, height, 3, width * 3, false);
}

// ---------------------------------------------------------------------------
// Movie frames

void TGraphicsOGL::FitMovieSurface(TMovieSurface& surface) const
{
    const float r = float(m_renderSize.x), hr = float(m_renderSize.y);
    const float w = float(surface.width), h = float(surface.height);
    // `r / w * h` is the height the movie takes at full render width. A 640x360 movie on 1024x768
    // needs 576, so it fits, with bars of 96 above and below. A 640x480 movie on 1280x720 would
    // need 960, so the height is filled instead: 960 wide, from x 160 to 1120. Both movie sides
    // must be non-zero, which `CreateMovieSurface` ensures.
    if (hr >= r / w * h) {
        surface.x0 = 0;
        surface.x1 = r;
        surface.y0 = (hr - r / w * h) * 0.5f;
        surface.y1 = hr - surface.y0;
    } else {
        surface.x0 = (r - hr / h * w) * 0.5f;
        surface.x1 = r - surface.x0;
        surface.y0 = 0;
        surface.y1 = hr;
    }
}

// Only the record is allocated here; textures and the render target are made when the first frame
// arrives. The caller hands the surface back through `DestroyMovieSurface`.
TMovieSurface* TGraphicsOGL::CreateMovieSurface(int width, int height, bool fit)
{
    if (width <= 0 || height <= 0) {
        LogAt(eLogError, u"Movie surface of invalid size %dx%d", width, height);
        return nullptr;
    }
    auto* surface = new TMovieSurface;
    surface->width = width;
    surface->height = height;
    surface->sizeLimit = std::min(std::max(width, height), m_nMaxTextureSize);
    if (fit) {
        FitMovieSurface(*surface);
    } else {
        // Each side is halved as an integer, which keeps the corner on a whole pixel: 641 wide on
        // 1024 starts at 512 - 320 = 192. A movie larger than the render size gets a negative
        // corner and overhangs evenly.
        surface->x0 = float((m_renderSize.x >> 1) - (width >> 1));
        surface->x1 = surface->x0 + float(width);
        surface->y0 = float((m_renderSize.y >> 1) - (height >> 1));
        surface->y1 = surface->y0 + float(height);
    }
    return surface;
}

void TGraphicsOGL::DestroyMovieSurface(TMovieSurface* surface)
{
    delete surface; // its device objects go with it
}

void TGraphicsOGL::DrawMovieFrame(TMovieSurface* surface, const uint8_t* pixels, int x, int y, int width,
                                  int height, uint32_t colour)
{
    if (!surface)
        return;
    float x0 = surface->x0, y0 = surface->y0, x1 = surface->x1, y1 = surface->y1;
    // An `x` of -1 keeps the surface's own corner, and `y` is then ignored too.
    if (x != -1) {
        x0 = float(x);
        y0 = float(y);
    }
    // Here -1 means the movie's own size measured from the corner, -2 keeps the surface's stored
    // right and bottom edges, and any other width is taken together with `height` as the size to
    // draw.
    if (width == -1) {
        x1 = x0 + float(surface->width);
        y1 = y0 + float(surface->height);
    } else if (width != -2) {
        x1 = x0 + float(width);
        y1 = y0 + float(height);
    }
    // Null `pixels` draws again what the surface already holds. Otherwise the buffer must have
    // width times height times three bytes with no row padding.
    if (pixels) {
        if (!surface->texture) {
            surface->texture.reset(m_pSubSystem->CreateTexture());
            surface->texture->Create(false, false, false, false, 4, surface->width, surface->height);
        }
        // Packed RGB rows become RGBA texels: the texture has four bytes per texel.
        const size_t count = size_t(surface->width) * size_t(surface->height);
        surface->rgba.resize(count * 4);
        for (size_t i = 0; i < count; ++i) {
            surface->rgba[i * 4] = pixels[i * 3];
            surface->rgba[i * 4 + 1] = pixels[i * 3 + 1];
            surface->rgba[i * 4 + 2] = pixels[i * 3 + 2];
            surface->rgba[i * 4 + 3] = 255;
        }
        surface->texture->Upload(surface->rgba.data());
    }
    // Uploaded RGB frames take precedence; a surface fed only by `DrawYUVFrame` is shown from its
    // target. With neither there is no picture and nothing is drawn.
    if (surface->texture)
        surface->texture->Bind(0);
    else if (surface->target)
        surface->target->BindTexture(0);
    else
        return;
    FitMovieSurface(*surface);
    // The colour is packed with alpha in the top byte, then blue, green and red: 0x80FF0000 is
    // blue at about half alpha.
    const float a = float(colour >> 24) / 255.0f;
    const float r = float(colour & 0xFF) / 255.0f, g = float((colour >> 8) & 0xFF) / 255.0f,
                b = float((colour >> 16) & 0xFF) / 255.0f;
    TShader* program = m_programs[eProgramTextured].get();
    program->Use();
    // Premultiplied by alpha, to suit the one and inverse-alpha blending that `ComposeFrame`
    // leaves set.
    program->SetVec4("color", r * a, g * a, b * a, a);
    program->SetInt("texel", 0);
    // v is 0 at the top because the first row uploaded is the movie's top row.
    const float quad[16] = {x0, y0, 0, 0, x1, y0, 1, 0, x1, y1, 1, 1, x0, y1, 0, 1};
    NextVertexBuffer()->Upload(int(sizeof(quad)), quad);
    m_pQuadIndexBuffer->Bind();
    m_pSubSystem->SetVertexAttribute(program->GetAttributeLocation("position"), 2, 16, 0, 4);
    m_pSubSystem->SetVertexAttribute(program->GetAttributeLocation("uv"), 2, 16, 8, 4);
    m_pSubSystem->DrawIndexedTriangles(0, 6);
}

// Draws a planar frame into the surface's own target; a later `DrawMovieFrame` with null pixels
// can put it on the screen. `planes` holds the full luma plane, then U, then V. For 640x360 that
// is 230400 + 57600 + 57600 bytes.
void TGraphicsOGL::DrawYUVFrame(TMovieSurface* surface, const uint8_t* planes)
{
    if (!surface || !planes)
        return;
    TShader* program = GetYUVProgram();
    // Remembered because this may be called in the middle of drawing to another target, which is
    // bound again at the end.
    TFramebuffer* previous = m_pSubSystem->GetCurrentFramebuffer();
    const int w = surface->width, h = surface->height;
    // The chroma planes are the frame's integer halves, row after row with no padding.
    const int chromaWidth = w / 2, chromaRows = h / 2;
    if (!surface->target) {
        surface->target.reset(m_pSubSystem->CreateFramebuffer());
        surface->target->Create(false, false, false, w, h);
        auto plane = [&](std::unique_ptr<TTexture>& texture, int texelsWide, int rows) {
            texture.reset(m_pSubSystem->CreateTexture());
            texture->Create(true, true, false, false, 4, texelsWide, rows);
        };
        // Four luma or chroma bytes to a texel.
        plane(surface->planeY, (w + 3) / 4, h);
        // Chroma rows are half as wide, hence eight luma pixels to a texel, rounded up. A width of
        // 18 gives 9 chroma bytes in 3 texels, and 18 luma bytes in 5.
        plane(surface->planeU, (w + 7) / 8, h / 2);
        plane(surface->planeV, (w + 7) / 8, h / 2);
    }
    surface->target->BindAsTarget();
    program->Use();
    program->SetInt("texy", 0);
    program->SetInt("texu", 1);
    program->SetInt("texv", 2);
    const size_t lumaBytes = size_t(w) * size_t(h);
    const size_t chromaBytes = size_t(chromaWidth) * size_t(chromaRows);
    // A texel row is wider than its plane row whenever that row is no whole number of texels (a
    // width of 18, the 854 of 480p movies): each plane row starts a texel row of its own, the
    // bytes after it zeroed, so that no row is read from where its neighbour lies.
    auto upload = [&](TTexture& texture, int rows, const uint8_t* bytes, int rowBytes) {
        const size_t texelRowBytes = size_t(texture.width) * 4;
        // For a width of 18 a luma texel row is 20 bytes: row 1 is read from byte 18 and written
        // at byte 20, leaving two zero bytes after row 0.
        surface->rgba.assign(texelRowBytes * size_t(rows), 0);
        for (int row = 0; row < rows; ++row)
            std::memcpy(&surface->rgba[size_t(row) * texelRowBytes], bytes + size_t(row) * size_t(rowBytes),
                        size_t(rowBytes));
        texture.UpdateRect(0, 0, texture.width, rows, surface->rgba.data());
    };
    upload(*surface->planeY, h, planes, w);
    upload(*surface->planeU, chromaRows, planes + lumaBytes, chromaWidth);
    upload(*surface->planeV, chromaRows, planes + lumaBytes + chromaBytes, chromaWidth);
    surface->planeY->Bind(0);
    surface->planeU->Bind(1);
    surface->planeV->Bind(2);
    // Both sizes are in samples, not texels. The textures pack four samples to a texel and may be
    // padded, so their own widths would not give the plane widths.
    program->SetVec2("size", float(w), float(h));
    program->SetVec2("uvSize", float(w / 2), float(h / 2));
    program->SetMatrix4("mvp_mat", MakeOrtho(0, float(w), float(h), 0));
    float quad[16];
    // The planes' first row lies at v 0, and this quad puts it where the target's own v is 0, on
    // either kind of back end. `DrawMovieFrame` can therefore use one set of coordinates for
    // targets and uploaded textures.
    TargetQuad(quad, 0, 0, float(w), float(h), m_pSubSystem->upsideDown);
    NextVertexBuffer()->Upload(int(sizeof(quad)), quad);
    m_pQuadIndexBuffer->Bind();
    m_pSubSystem->SetVertexAttribute(program->GetAttributeLocation("texcoord"), 2, 16, 8, 4);
    m_pSubSystem->SetVertexAttribute(program->GetAttributeLocation("position"), 2, 16, 0, 4);
    m_pSubSystem->DrawIndexedTriangles(0, 6);
    for (int unit = 0; unit < 3; ++unit)
        m_pSubSystem->UnbindTexture(unit);
    if (previous)
        previous->BindAsTarget();
    else
        m_pSubSystem->BindDefaultFramebuffer();
}
