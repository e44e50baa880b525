// Renderer benchmarks in a real window (run under Xvfb with Mesa's software
// renderer: `xvfb-run -a` with SDL_VIDEODRIVER=x11): picture uploads against a
// bare glTexSubImage2D of the same bytes, and sprite draws, alone and batched,
// against the same quads drawn straight through the back end.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "graphicslib/glFunctions.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/subsystemGL.h"
#include "support/benchtable.h"
#include "support/glwindow.h"

namespace
{

using namespace qjbench;

// Times uploads and quad draws on one renderer that Bench() creates on first use and all
// benchmarks share. Each benchmark first checks that this renderer exists and otherwise skips with
// an error, so a machine without a usable window reports that instead of crashing. The argument
// attached in RegisterAll selects the case: the picture side for uploads, and 0 or 1 for single or
// combined draws. Each timed iteration calls glFinish, so work that OpenGL has only queued is
// counted too.
constexpr int kWindow = 256;
constexpr int kQuads = 2000;

// Holds the window, the renderer and two pictures. A null renderer is the one sign of failure,
// whether the window was not ready or Init failed.
struct TBenchRenderer
{
    TBenchRenderer()
    {
        if (!window.IsReady())
            return;
        renderer = std::make_unique<TGraphicsOGL>(new TGraphicsSubSystemGL(window.Get()), TGraphicsOGLSettings{},
                                                  window.Get());
        wxSize render(kWindow, kWindow);
        wxRect view;
        if (!renderer->Init(wxSize(kWindow, kWindow), render, view)) {
            renderer.reset();
            return;
        }
        // A picture that keeps the page alive, as pages are in a running game.
        std::vector<uint8_t> pixels(16 * 16 * 4, 255);
        renderer->CreateTexture(keeper, pixels.data(), 16, 16, 4, 16 * 4, true);
        // 32 x 32 RGBA, the same size as the source and destination rectangles in QuadDraw, so
        // sprites are drawn without scaling.
        std::vector<uint8_t> sprite(32 * 32 * 4, 200);
        renderer->CreateTexture(quadSprite, sprite.data(), 32, 32, 4, 32 * 4, true);
    }
    ~TBenchRenderer()
    {
        // The pictures go back while the renderer and window still exist, because members are
        // destroyed only after this body has run.
        if (renderer) {
            renderer->FreeTexture(keeper);
            renderer->FreeTexture(quadSprite);
        }
    }
    // Declared before the renderer, so it is destroyed after it: members go in reverse order, and
    // the renderer was made from this window.
    TTestGLWindow window{kWindow, kWindow};
    std::unique_ptr<TGraphicsOGL> renderer;
    TRenderSprite* keeper = nullptr;
    TRenderSprite* quadSprite = nullptr;
};

TBenchRenderer& Bench()
{
    static TBenchRenderer s_bench;
    return s_bench;
}

const std::vector<uint8_t>& Pixels(int side)
{
    static std::vector<uint8_t> s_pixels[2];
    // One slot serves sides up to 256 and the other anything larger. A slot keeps the size of its
    // first call, so each may be used with one side only, as with 256 and 1024 here.
    std::vector<uint8_t>& pixels = s_pixels[side > 256 ? 1 : 0];
    if (pixels.empty()) {
        pixels.resize(size_t(side) * size_t(side) * 4);
        // Setting the lowest bit makes each byte odd and so never zero, alpha included: for i = 1
        // the value 8 becomes 9.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7 + 1) | 1; // no transparent border to trim
    }
    return pixels;
}

void BM_CreateTexture(benchmark::State& state)
{
    TGraphicsOGL* renderer = Bench().renderer.get();
    if (!renderer) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    const int side = int(state.range(0));
    const uint8_t* pixels = Pixels(side).data();
    for (auto _ : state) {
        // Starts from null each time and is freed before the next upload, so pictures do not pile
        // up and the time covers both placing and freeing.
        TRenderSprite* sprite = nullptr;
        if (!renderer->CreateTexture(sprite, pixels, side, side, 4, side * 4, true)) {
            state.SkipWithError("placement");
            break;
        }
        renderer->FreeTexture(sprite);
        GL().glFinish();
    }
    // Multiplication starts from a 64-bit count. At side 1024 an iteration moves 4,194,304 bytes,
    // which would overflow a 32-bit int from 512 iterations on.
    state.SetBytesProcessed(int64_t(state.iterations()) * side * side * 4);
}

void BM_TexSubImage(benchmark::State& state)
{
    if (!Bench().renderer) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    const int side = int(state.range(0));
    const uint8_t* pixels = Pixels(side).data();
    // Into a texture of the renderer's page size, off its corner, as pictures land in shared
    // pages: a driver copies rows into a wide texture more slowly than into one of the
    // picture's own size, and that cost is the driver's on both sides.
    const int page = std::max(Bench().renderer->GetTexturePageSize(), side + 1);
    std::unique_ptr<TTexture> texture(Bench().renderer->GetSubSystem()->CreateTexture());
    texture->Create(false, false, false, false, 4, page, page);
    // glTexSubImage2D writes into the texture bound at that moment, so this has to come before the
    // loop.
    texture->Bind(0);
    GL().glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state) {
        // The offset of 1 in both directions is why the page is at least side + 1 wide and high:
        // texels 1 to side must fit.
        GL().glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 1, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        GL().glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * side * side * 4);
}

// Lays quads out in rows of 200, one pixel apart, with rows 20 pixels apart. Quad 437 lands at x =
// 37, y = 40. The 2,000 quads fill ten rows and reach at most 231 x 212, so they overlap heavily
// but stay inside the window.
TSpriteDraw QuadDraw(int i)
{
    TSpriteDraw draw;
    draw.source = wxRect(0, 0, 32, 32);
    draw.destination = {float(i % 200), float((i / 200) * 20), 32, 32};
    draw.colour = 0xFFFFFF;
    return draw;
}

/// The 16 floats DrawSprite makes for QuadDraw(i).
void RawQuad(int i, float* quad)
{
    const TSpriteDraw d = QuadDraw(i);
    const float x0 = d.destination.x, y0 = d.destination.y, x1 = x0 + 32, y1 = y0 + 32;
    // Four corners of x, y, u, v each. The added 32 repeats the size set in QuadDraw and must
    // change with it.
    const float q[16] = {x0, y0, 0, 0, x1, y0, 1, 0, x1, y1, 1, 1, x0, y1, 0, 1};
    std::copy(q, q + 16, quad);
}

void BM_DrawSprites(benchmark::State& state)
{
    TBenchRenderer& bench = Bench();
    if (!bench.renderer) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    const bool batched = state.range(0) != 0;
    for (auto _ : state) {
        bench.renderer->BeginDraw(true, 0);
        if (batched)
            bench.renderer->BeginBatch();
        // QuadDraw is evaluated inside the timed loop here, while BM_RawDraws prepares its floats
        // before timing starts.
        for (int i = 0; i < kQuads; ++i)
            bench.renderer->DrawSprite(bench.quadSprite, QuadDraw(i));
        if (batched)
            bench.renderer->EndBatch();
        GL().glFinish();
        bench.renderer->EndDraw();
    }
}

void BM_RawDraws(benchmark::State& state)
{
    TBenchRenderer& bench = Bench();
    if (!bench.renderer) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    const bool oneDraw = state.range(0) != 0;
    TGraphicsOGL& r = *bench.renderer;
    TGraphicsSubSystem& gl = *r.GetSubSystem();
    TShader* program = r.GetProgram(TGraphicsOGL::eProgramTextured);
    TTexture* texture = r.GetDeviceTexture(bench.quadSprite);
    std::vector<float> quads(size_t(kQuads) * 16);
    for (int i = 0; i < kQuads; ++i)
        RawQuad(i, &quads[size_t(i) * 16]);
    for (auto _ : state) {
        r.BeginDraw(true, 0);
        program->Use();
        program->SetVec4("color", 1, 1, 1, 1);
        program->SetInt("texel", 0);
        texture->Bind(0);
        if (oneDraw) {
            TBuffer* buffer = r.NextVertexBuffer();
            buffer->Upload(int(quads.size() * 4), quads.data());
            // A vertex is 16 bytes: position in the first 8, texture coordinates in the next 8.
            gl.SetVertexAttribute(program->GetAttributeLocation("position"), 2, 16, 0, 4);
            gl.SetVertexAttribute(program->GetAttributeLocation("uv"), 2, 16, 8, 4);
            r.EnsureQuadIndices(kQuads);
            // Six indices make the two triangles of a quad, so this one call draws 12,000 indices.
            gl.DrawIndexedTriangles(0, kQuads * 6);
        } else {
            for (int i = 0; i < kQuads; ++i) {
                TBuffer* buffer = r.NextVertexBuffer();
                // One quad is 4 vertices of 16 bytes, or 64 bytes. The attributes are set again
                // for each quad because OpenGL ties them to the vertex buffer bound when they are
                // set.
                buffer->Upload(64, &quads[size_t(i) * 16]);
                r.EnsureQuadIndices(1);
                gl.SetVertexAttribute(program->GetAttributeLocation("position"), 2, 16, 0, 4);
                gl.SetVertexAttribute(program->GetAttributeLocation("uv"), 2, 16, 8, 4);
                gl.DrawIndexedTriangles(0, 6);
            }
        }
        GL().glFinish();
        r.EndDraw();
    }
}

void RegisterAll()
{
    for (int side : {256, 1024}) {
        const std::string size = std::to_string(side);
        TPair pair = Compare("create_texture_" + size, "picture upload (`CreateTexture`, freed each time)",
                             size + "x" + size + " RGBA", "glTexSubImage2D of the bytes into a page-sized texture",
                             SpeedAtLeast(0.8),
                             BM_CreateTexture, BM_TexSubImage);
        // Both sides of a pair must get the same argument, or they would be timed on different
        // amounts of work.
        pair.m_pMeasured->Arg(side);
        pair.m_pBaseline->Arg(side);
    }
    TPair single = Compare("draw_sprites", "sprite draws (`DrawSprite`)", "2,000 quads of 32x32",
                           "the same quads as raw back-end draws", TimeAtMost(1.5), BM_DrawSprites, BM_RawDraws);
    single.m_pMeasured->Arg(0);
    single.m_pBaseline->Arg(0);
    // Uses the same two functions as the pair above; argument 1 turns on the batch in
    // BM_DrawSprites and the single large draw in BM_RawDraws.
    TPair batched = Compare("draw_batch", "batched sprite draws (`BeginBatch`/`EndBatch`)", "2,000 quads of 32x32",
                            "one raw draw of the same quads", TimeAtMost(1.5), BM_DrawSprites, BM_RawDraws);
    batched.m_pMeasured->Arg(1);
    batched.m_pBaseline->Arg(1);
}

} // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    return RunComparisons(argc, argv);
}
