// The renderer's untextured primitives and the legacy particle systems.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "baselib/log.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/particles.h"

namespace
{

/// Opacities reach the vertex colours as bytes; scripts pass them unchecked: above 1 is 1, below
/// 0 and NaN are 0.
float UnitOpacity(float alpha) { return alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f; }

} // namespace

namespace {

// Colours hold red in the lowest byte, so shifts 0, 8 and 16 give red, green and blue. For
// 0xFF8000, shift 8 yields 0x80, which is 128 / 255 or about 0.5.
float Channel(uint32_t colour, int shift)
{
    return float((colour >> shift) & 0xFF) / 255.0f;
}

/// Vertex of the vertex-colour program: x, y and the bytes R, G, B, A.
struct TColourVertex
{
    float x;
    float y;
    uint32_t colour;
};
// The attribute declarations below spell out stride 12 and colour offset 8 as plain numbers, so
// padding or a new field would make the device read wrong bytes.
static_assert(sizeof(TColourVertex) == 12);

/// Vertex of the particle program: x, y, z, u, v and the bytes R, G, B, A.
struct TParticleVertex
{
    float x, y, z;
    float u, v;
    uint32_t colour;
};
// Stride 24 and the offsets 0, 12 and 20 are literals in DrawParticleSystem; change them together
// with this layout.
static_assert(sizeof(TParticleVertex) == 24);

} // namespace

// ---------------------------------------------------------------------------
// Primitives

TShader* TGraphicsOGL::UseColourProgram(float r, float g, float b, float a)
{
    // A null result means the program is not there and nothing was bound; callers must then skip
    // their draw. Otherwise the program is left in use with its uniforms set.
    TShader* program = m_programs[eProgramColour].get();
    if (!program)
        return nullptr;
    program->Use();
    program->SetVec4("color", r, g, b, a);
    program->SetFloat("depth", 0.0f);
    return program;
}

void TGraphicsOGL::FillQuad(float x, float y, float width, float height, float r, float g, float b, float a)
{
    if (!UseColourProgram(r, g, b, a))
        return;
    // The corners run around the rectangle from (x, y), two floats each, which is the 8-byte
    // stride declared below. The six indices of the shared quad buffer turn these four vertices
    // into two triangles.
    const float corners[8] = {x, y, x + width, y, x + width, y + height, x, y + height};
    NextVertexBuffer()->Upload(int(sizeof(corners)), corners);
    m_pSubSystem->SetVertexAttribute(0, 2, 8, 0, 4);
    m_pQuadIndexBuffer->Bind();
    m_pSubSystem->DrawIndexedTriangles(0, 6);
}

// Hands out the index buffers in rotation and leaves the chosen one bound, so a following indexed
// draw reads from it. An empty ring gives null.
TBuffer* TGraphicsOGL::NextIndexBuffer()
{
    if (m_indexRing.empty())
        return nullptr;
    m_nIndexRing = (m_nIndexRing + 1) % kIndexRingBuffers;
    TBuffer* buffer = m_indexRing[size_t(m_nIndexRing)].get();
    buffer->Bind();
    return buffer;
}

// The setting stays until the next call. While it is on, DrawRect and DrawLine ignore their own
// colour argument and use these two colours, but still apply their alpha.
void TGraphicsOGL::SetStipple(bool on, uint32_t colour1, uint32_t colour2)
{
    m_bStipple = on;
    m_stippleColour1 = colour1;
    m_stippleColour2 = colour2;
}

// Puts one colour on the two top corners and another on the two bottom ones; the interpolation
// between vertices makes the gradient.
void TGraphicsOGL::FillRectGradient(const wxRect& rect, uint32_t top, uint32_t bottom, float alphaTop, float alphaBottom)
{
    alphaTop = UnitOpacity(alphaTop);
    alphaBottom = UnitOpacity(alphaBottom);
    QJ_ASSERT(m_drawValid);
    TShader* program = m_programs[eProgramVertexColour].get();
    if (!program)
        return;
    program->Use();
    // The colours go unmultiplied, as the gradients of the console and the transitions expect.
    const uint32_t t = (uint32_t(alphaTop * 255.0f) << 24) | (top & 0xFFFFFF);
    // Masking drops whatever the caller has in the top byte, because the opacity goes there: 0.5
    // becomes 127, or 0x7F. The clamping above keeps the conversion to a byte in range.
    const uint32_t b = (uint32_t(alphaBottom * 255.0f) << 24) | (bottom & 0xFFFFFF);
    const float x = float(rect.x), y = float(rect.y);
    // Position and size are added in 64 bits, since an int sum could overflow before it becomes a
    // float.
    const float r = float(int64_t(rect.x) + rect.width), d = float(int64_t(rect.y) + rect.height);
    const TColourVertex vertices[4] = {{x, y, t}, {r, y, t}, {r, d, b}, {x, d, b}};
    NextVertexBuffer()->Upload(int(sizeof(vertices)), static_cast<const void*>(vertices));
    m_pSubSystem->SetVertexAttribute(program->GetAttributeLocation("color"), 4, 12, 8, 1);
    m_pSubSystem->SetVertexAttribute(program->GetAttributeLocation("position"), 2, 12, 0, 4);
    m_pQuadIndexBuffer->Bind();
    m_pSubSystem->DrawIndexedTriangles(0, 6);
}

// Outlines the rectangle with four separate one-pixel segments, drawn at once even while a line
// batch is open.
void TGraphicsOGL::DrawRect(const wxRect& rect, uint32_t colour, float alpha)
{
    QJ_ASSERT(m_drawValid);
    TShader* program = nullptr;
    if (m_bStipple) {
        program = m_programs[eProgramStipple].get();
        if (!program)
            return;
        program->Use();
        program->SetVec4("color1", Channel(m_stippleColour1, 0), Channel(m_stippleColour1, 8),
                         Channel(m_stippleColour1, 16), alpha);
        program->SetVec4("color2", Channel(m_stippleColour2, 0), Channel(m_stippleColour2, 8),
                         Channel(m_stippleColour2, 16), alpha);
    } else {
        program = UseColourProgram(Channel(colour, 0), Channel(colour, 8), Channel(colour, 16), alpha);
        if (!program)
            return;
    }
    // Pixel centres, so that the one-pixel outline covers the rectangle's own edge pixels.
    // The far edges are summed wide: a rectangle reaching past the int range is still drawn.
    const float left = float(rect.x) + 0.5f, top = float(rect.y) + 0.5f;
    // The last pixel is at x + width - 1: with x 10 and width 5 the line runs from 10.5 to 14.5,
    // covering pixels 10 to 14.
    const float right = float(int64_t(rect.x) + rect.width - 1) + 0.5f;
    const float bottom = float(int64_t(rect.y) + rect.height - 1) + 0.5f;
    const float lines[16] = {left, top, right, top, right, top, right, bottom,
                             right, bottom, left, bottom, left, bottom, left, top};
    NextVertexBuffer()->Upload(int(sizeof(lines)), lines);
    SetLineStreams(program, false);
    m_pSubSystem->DrawLines(0, 8);
}

// Takes one of three ways: stippled lines are drawn at once, lines in an open batch are only
// collected, and the others are drawn singly with their colour in the vertices.
void TGraphicsOGL::DrawLine(const wxPoint& from, const wxPoint& to, uint32_t colour, float alpha)
{
    alpha = UnitOpacity(alpha);
    QJ_ASSERT(m_drawValid);
    if (m_bStipple) {
        TShader* program = m_programs[eProgramStipple].get();
        if (!program)
            return;
        program->Use();
        // Unlike in DrawRect, the colours are multiplied by alpha here, as blending with a source
        // factor of one expects.
        program->SetVec4("color1", Channel(m_stippleColour1, 0) * alpha, Channel(m_stippleColour1, 8) * alpha,
                         Channel(m_stippleColour1, 16) * alpha, alpha);
        program->SetVec4("color2", Channel(m_stippleColour2, 0) * alpha, Channel(m_stippleColour2, 8) * alpha,
                         Channel(m_stippleColour2, 16) * alpha, alpha);
        const float points[4] = {float(from.x), float(from.y), float(to.x), float(to.y)};
        NextVertexBuffer()->Upload(int(sizeof(points)), points);
        SetLineStreams(program, false);
        m_pSubSystem->DrawLines(0, 2);
        return;
    }
    TShader* program = m_programs[eProgramVertexColour].get();
    if (!program)
        return;
    // Each channel is multiplied by alpha and truncated. Pure red, 0x0000FF, at alpha 0.5 becomes
    // 0x7F00007F. Alpha is at most 1 here, so no channel can spill into its neighbour.
    const auto scaled = [alpha](uint32_t c) { return uint32_t(float(c) * alpha); };
    const uint32_t bytes = scaled(colour & 0xFF) | (scaled((colour >> 8) & 0xFF) << 8) |
                           (scaled((colour >> 16) & 0xFF) << 16) | (uint32_t(alpha * 255.0f) << 24);
    const TColourVertex vertices[2] = {{float(from.x), float(from.y), bytes}, {float(to.x), float(to.y), bytes}};
    if (m_bBatchOpen) {
        // The first line of a batch selects the program and the vertex buffer; later lines rely on
        // that state and only append their vertices.
        if (m_bBatchFirst) {
            program->Use();
            m_pBatchBuffer = NextVertexBuffer();
            m_pSubSystem->SetVertexAttribute(program->GetAttributeLocation("color"), 4, 12, 8, 1);
            m_pSubSystem->SetVertexAttribute(program->GetAttributeLocation("position"), 2, 12, 0, 4);
            m_nBatchKind = 0;
            m_bBatchFirst = false;
        }
        // This counts vertices, not floats: a line adds two here but six floats to m_batch. The
        // colour travels as the bit pattern of a float and must not be converted or computed with.
        m_nBatchCount += 2;
        for (const TColourVertex& v : vertices)
            m_batch.insert(m_batch.end(), {v.x, v.y, std::bit_cast<float>(v.colour)});
        return;
    }
    program->Use();
    NextVertexBuffer()->Upload(int(sizeof(vertices)), static_cast<const void*>(vertices));
    SetLineStreams(program, true);
    m_pSubSystem->DrawLines(0, 2);
}

// Call it after the upload, as the offsets refer to the bound vertex buffer. Without colour a
// vertex is two floats, 8 bytes; with colour it is a TColourVertex of 12 bytes.
void TGraphicsOGL::SetLineStreams(TShader* program, bool withColour)
{
    // The back end's line draws take no pending declarations: the streams take effect at once.
    const TVertexAttrib position{program->GetAttributeLocation("position"), 0, withColour ? 12 : 8, 2, 4, false};
    if (withColour)
        m_pSubSystem->SetVertexStreams2(position, {program->GetAttributeLocation("color"), 8, 12, 4, 1, false});
    else
        m_pSubSystem->SetVertexStream(position);
}

// Joins neighbouring points and leaves the line open: four points give three segments, while an
// empty list or a single point draws nothing. Stippling and batching apply as in DrawLine.
void TGraphicsOGL::DrawPolyline(const std::vector<wxPoint>& points, uint32_t colour, float alpha)
{
    QJ_ASSERT(m_drawValid);
    for (size_t i = 1; i < points.size(); ++i)
        DrawLine(points[i - 1], points[i], colour, alpha);
}

// The colour is multiplied by alpha before it reaches the program. The three corners are drawn
// without an index buffer.
void TGraphicsOGL::FillTriangle(const wxPoint& a, const wxPoint& b, const wxPoint& c, uint32_t colour, float alpha)
{
    if (!UseColourProgram(Channel(colour, 0) * alpha, Channel(colour, 8) * alpha, Channel(colour, 16) * alpha, alpha))
        return;
    const float corners[6] = {float(a.x), float(a.y), float(b.x), float(b.y), float(c.x), float(c.y)};
    NextVertexBuffer()->Upload(int(sizeof(corners)), corners);
    m_pSubSystem->SetVertexAttribute(0, 2, 8, 0, 4);
    m_pSubSystem->DrawTriangles(0, 3);
}

// ---------------------------------------------------------------------------
// Legacy particle systems

bool TGraphicsOGL::DrawParticleSystems(TParticleSystem& system, int argument)
{
    QJ_ASSERT(m_drawValid);
    // Makes the first emitter that draws set the view matrices again, so a changed render size is
    // picked up on each call; the remaining emitters reuse them.
    m_bParticleViewSet = false;
    TParticleView view;
    view.offsetX = system.m_fScrollX;
    view.offsetY = system.m_fScrollY;
    system.GetViewSize(view.width, view.height);
    for (size_t i = 0; i < system.m_emitters.size(); ++i) {
        // There may be fewer pictures than emitters; an emitter without one is passed a null
        // sprite.
        TPictureIO* picture = i < system.m_pictures.size() ? system.m_pictures[i].get() : nullptr;
        TRenderSprite* sprite = picture ? picture->GetSprite() : nullptr;
        // The first failure ends the loop, so the emitters after it are not drawn.
        if (!DrawParticleSystem(*system.m_emitters[i], sprite, argument, view))
            return false;
    }
    return true;
}

bool TGraphicsOGL::DrawParticleSystem(TParticleEmitter& emitter, TRenderSprite* sprite, int /*argument*/,
                                      const TParticleView& view)
{
    QJ_ASSERT(m_drawValid);
    const int count = emitter.m_iCount;
    // An emitter with nothing to show counts as success, which lets the caller go on to the next
    // one.
    if (count <= 0 || !emitter.m_pDrawBuffer)
        return true;
    TShader* program = m_programs[eProgramParticles].get();
    if (!program)
        return false;
    program->Use();
    if (!m_bParticleViewSet) {
        // A perspective of near plane 1 and far plane 1000 seen from 3 units away, its
        // horizontal scale corrected by the render screen's aspect.
        const float width = float(GetRenderWidth()), height = float(GetRenderHeight());
        const float p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 3, 0, 0, 0, 1};
        // The depth terms are far / (far - near) and -far * near / (far - near). A 1600 by 800
        // screen gets a horizontal scale of 1.5 * 0.5 = 0.75, so that squares stay square.
        const float mv[16] = {1.5f * height / width, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, 1000.0f / 999.0f, -1000.0f / 999.0f,
                              0, 0, 1, 0};
        program->SetMatrix4Values("p_mat", p);
        program->SetMatrix4Values("mv_mat", mv);
        m_bParticleViewSet = true;
    }
    const float scale = emitter.m_fDrawScale, factor = emitter.m_fWorldScale;
    // Moves the origin from the view's centre to its top left corner, less the scroll. A view of
    // 800 by 600 with no scroll and factor 0.01 gives tx = -4 and ty = 3, y pointing up.
    const float tx = -((view.width * 0.5f + view.offsetX) * factor);
    const float ty = -((view.offsetY - view.height * 0.5f) * factor);
    const float t[16] = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, tx, ty, 0, 1};
    program->SetMatrix4Values("t_mat", t);
    program->SetInt("texel", 0);

    const int mode = emitter.m_iParticleType;
    const bool textured = sprite && !sprite->GetPieces().empty() && mode != eParticleLines;
    if (!sprite && mode == eParticleBlendedTiles)
        return false;
    if (textured) {
        if (TTexture* texture = GetDeviceTexture(sprite)) {
            texture->Bind(0);
            if (mode == eParticleBlendedTiles)
                texture->Bind(1);
        }
    }
    // Mode 1 adds the colours. Mode 2 adds the source scaled by the inverse of what is there, so
    // 0.5 over 0.5 gives 0.75 and never passes 1. Any other value covers by source alpha, with
    // premultiplied colours.
    switch (emitter.m_iMaterialMode) {
    case 1:
        m_pSubSystem->SetBlendFunc(eBlendOne, eBlendOne, eBlendOne, eBlendOne);
        break;
    case 2:
        m_pSubSystem->SetBlendFunc(eBlendInvDestColor, eBlendOne, eBlendOne, eBlendOne);
        break;
    default:
        m_pSubSystem->SetBlendFunc(eBlendOne, eBlendInvSrcAlpha, eBlendOne, eBlendOne);
        break;
    }

    float aspect = 1.0f;
    if (sprite && mode != eParticleLines) {
        if (sprite->GetPieces().empty()) {
            QJ_ASSERT(false);
            aspect = 0.0f;
        } else {
            const TTextureHandle& piece = *sprite->GetPieces().front();
            float pw = 0, ph = 0;
            if (piece.texture >= 0 && size_t(piece.texture) < GetTexturePages().size()) {
                pw = GetTexturePages()[size_t(piece.texture)]->width;
                ph = GetTexturePages()[size_t(piece.texture)]->height;
            } else if (piece.renderTexture) {
                pw = float(piece.renderTexture->m_nWidth);
                ph = float(piece.renderTexture->m_nHeight);
            }
            const float columns = float(std::max(emitter.m_iTilesX, 1)), rows = float(std::max(emitter.m_iTilesY, 1));
            // This is the width to height ratio of one tile, not of the page: 512 by 128 in 4
            // columns and 2 rows gives 128 / 64 = 2. Zero stands for an unknown size and
            // suppresses the drawing below.
            aspect = ph > 0 ? (pw / columns) / (ph / rows) : 0.0f;
        }
    }

    if (mode == eParticleTiles && aspect != 0.0f) {
        // Blend mode 0 needs back to front; the additive modes do not care about order.
        const uint32_t* order = nullptr;
        // These are exactly the values that reach the default branch of the blend switch above;
        // keep the two in step.
        if (emitter.m_iMaterialMode == 0 || emitter.m_iMaterialMode > 2 || emitter.m_iMaterialMode < 0) {
            order = emitter.GetDepthOrder();
            if (!order) {
                m_pSubSystem->SetBlendFunc(eBlendOne, eBlendInvSrcAlpha, eBlendOne, eBlendOne);
                return true;
            }
        }
        const int stride = emitter.m_iDrawStride;
        const float columns = float(std::max(emitter.m_iTilesX, 1)), rows = float(std::max(emitter.m_iTilesY, 1));
        // The vertex store is sized in bytes, the index store in elements: 100 particles need 9600
        // bytes and 600 indices.
        m_particleVertices.resize(size_t(count) * 4 * sizeof(TParticleVertex));
        m_particleIndices.resize(size_t(count) * 6);
        auto* out = reinterpret_cast<TParticleVertex*>(m_particleVertices.data());
        for (int q = 0; q < count; ++q) {
            // Entries of the depth order are float offsets into the draw buffer, not particle
            // numbers, and are read from the end. Without an order, particle q starts at q *
            // stride.
            const size_t offset = order ? order[count - 1 - q] : size_t(q) * size_t(stride);
            const float* p = emitter.m_pDrawBuffer.get() + offset;
            const float x = p[0], y = p[1], z = p[2], s = p[3];
            // The colour is stored as the bits of a float. Its alpha byte is forced to 255.
            const uint32_t colour = std::bit_cast<uint32_t>(p[4]) | 0xFF000000u;
            // Tile column and row are optional; a shorter stride means the first tile.
            const float column = stride > 5 ? p[5] : 0.0f, row = stride > 6 ? p[6] : 0.0f;
            const float u0 = column / columns, u1 = u0 + 1.0f / columns;
            // Rows count down from v = 1. With 4 columns and 2 rows, column 1 of row 0 spans u
            // 0.25 to 0.5 and v 1 to 0.5.
            const float v0 = 1.0f - row / rows, v1 = v0 - 1.0f / rows;
            // s is half the width, so a tile twice as wide as high gets half of s as its half
            // height.
            const float dy = s / aspect;
            out[4 * q + 0] = {x - s, y + dy, z, u0, v0, colour};
            out[4 * q + 1] = {x + s, y + dy, z, u1, v0, colour};
            out[4 * q + 2] = {x + s, y - dy, z, u1, v1, colour};
            out[4 * q + 3] = {x - s, y - dy, z, u0, v1, colour};
            const uint32_t b = uint32_t(4 * q);
            const uint32_t indices[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
            std::memcpy(&m_particleIndices[size_t(q) * 6], indices, sizeof(indices));
        }
        NextVertexBuffer()->Upload(int(m_particleVertices.size()), static_cast<const void*>(m_particleVertices.data()));
        if (TBuffer* indices = NextIndexBuffer())
            indices->Upload(int(m_particleIndices.size() * 4), m_particleIndices.data());
        m_pSubSystem->SetVertexAttribute(program->GetAttributeLocation("position"), 3, 24, 0, 4);
        if (textured)
            m_pSubSystem->SetVertexAttribute(program->GetAttributeLocation("uv"), 2, 24, 12, 4);
        m_pSubSystem->SetVertexAttribute(program->GetAttributeLocation("color"), 4, 24, 20, 1);
        m_pSubSystem->DrawIndexedTriangles(0, count * 6);
    }
    // The blend function stays until changed, so the premultiplied default is put back for
    // whatever is drawn next.
    m_pSubSystem->SetBlendFunc(eBlendOne, eBlendInvSrcAlpha, eBlendOne, eBlendOne);
    return true;
}

// Does one of two jobs: given a light map with pieces it only binds that map and ignores the
// sprite; otherwise it draws the sprite.
void TGraphicsOGL::DrawLightmap(TRenderSprite* sprite, const wxRect& source, const TFloatRect& destination,
                                float alpha, bool mirrored, uint32_t colour, TRenderSprite* lightMap,
                                const wxPoint& point)
{
    // The light-map program has a fixed tint and offset of its own.
    (void)colour, (void)point;
    TShader* program = GetLightmapProgram();
    if (!program)
        return;
    program->Use();
    if (lightMap && !lightMap->GetPieces().empty()) {
        // Binding the light map is all: the pictures drawn next are lit through it.
        if (TTexture* texture = GetDeviceTexture(lightMap))
            texture->Bind(1);
        return;
    }
    if (!sprite)
        return;
    DrawSprite(sprite, TSpriteDraw{.source = source,
                                   .destination = destination,
                                   .alpha = alpha,
                                   .mirrored = mirrored,
                                   .colour = 0xFF0000,
                                   .shader = 0});
}
