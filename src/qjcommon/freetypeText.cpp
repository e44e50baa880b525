// Text drawing with FreeType fonts: the drawing resources shared by all fonts.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "qjcommon/freetypeFont.h"

#include "graphicslib/graphicsOGL.h"

namespace
{

// DrawText tests this before its first upload. ReleaseFreetypeDrawingResources clears it, so the
// next text drawn builds the ring and the staging block again.
bool s_bDrawingCreated = false;
/// Where one draw's vertices are assembled before upload.
std::unique_ptr<uint8_t[]> s_pStaging;
// Upload targets used in turn, so a buffer is overwritten only after the others have had their
// turn.
std::unique_ptr<TBuffer> s_ring[kTextRingBuffers];
int s_nRingIndex = 0;


/// Creates the ring and the staging block; the first buffer is bound.
void CreateDrawingResources(TGraphicsSubSystem* backEnd)
{
    for (auto& buffer : s_ring)
        buffer.reset(backEnd->CreateBuffer(0, true, kTextRingBufferBytes));
    s_ring[0]->Bind();
    s_nRingIndex = 0;
    s_pStaging = std::make_unique<uint8_t[]>(kTextStagingBytes);
    // Set last: if an allocation above throws, the flag stays false and the next draw tries again.
    s_bDrawingCreated = true;
}

TBuffer* NextRingBuffer()
{
    // The index moves before the buffer is returned, so the first call after creation gives buffer
    // 1 and buffer 0 comes after the wrap. With three buffers the order is 1, 2, 0. The resources
    // must exist, since the slots hold null before creation and after release.
    s_nRingIndex = (s_nRingIndex + 1) % kTextRingBuffers;
    return s_ring[s_nRingIndex].get();
}

} // namespace

bool AreFreetypeDrawingResourcesCreated()
{
    return s_bDrawingCreated;
}

// Frees the ring and the staging block but leaves buffers held by a TFreetypeTextCache alone. The
// ring index needs no reset here because creation sets it to 0.
void ReleaseFreetypeDrawingResources()
{
    for (auto& buffer : s_ring)
        buffer.reset();
    s_pStaging.reset();
    s_bDrawingCreated = false;
}

namespace
{

// Scratch lists shared by all fonts, eight floats per quad. Each layout that produces quads
// overwrites them from index 0, so their contents hold only until the next LayoutText call.
std::vector<float> s_positions;
std::vector<float> s_shadowPositions;
std::vector<float> s_texCoords;

// The lists grow but never shrink, which saves reallocation. Their size therefore says nothing
// about the current text: floats beyond layout.quads are left over from longer ones.
void GrowTo(std::vector<float>& list, size_t size)
{
    if (list.size() < size)
        list.resize(size);
}

// LayoutText and ComputeColorSections both use this test, so quad numbers in the colour sections
// match the quads laid out. If the two disagreed, colours would slide along the text.
bool HasQuad(int code)
{
    return code != ' ' && code != '\t' && code != '\r' && code != '\n';
}

} // namespace

const std::vector<float>& GetTextPositions()
{
    return s_positions;
}

const std::vector<float>& GetTextShadowPositions()
{
    return s_shadowPositions;
}

const std::vector<float>& GetTextTexCoords()
{
    return s_texCoords;
}

// Walks the text with a pen that starts at (0, 0) on the first baseline and writes corners
// relative to it. The origin goes back separately in x0 and baseline, which is what lets DrawText
// reuse cached corners at another place on the screen.
TTextLayout TFreetypeFont::LayoutText(float x, float y, const char* begin, const char* end, float scale,
                                      bool ignoreLineBreaks)
{
    TTextLayout layout;
    // floor rather than a cast, so negative positions also move left: 10.7 becomes 10 and -0.5
    // becomes -1.
    layout.x0 = static_cast<float>(std::floor(static_cast<double>(x)));
    const auto y0 = static_cast<float>(std::floor(static_cast<double>(y)));
    // y is the top of the first line and the baseline lies one scaled ascent below it. With y
    // 20.6, ascent 12 and scale 1.5 it is 18 + 20 = 38.
    layout.baseline = scale * static_cast<float>(m_nMaxAscent) + y0;
    if (!m_bLoaded || begin >= end)
        return layout;
    // A character takes at least one byte and gives at most one quad, so eight floats per byte is
    // an upper bound. Three bytes reserve 24 floats, even if they encode a single character.
    const size_t floats = 8 * static_cast<size_t>(end - begin);
    GrowTo(s_positions, floats);
    GrowTo(s_shadowPositions, floats);
    GrowTo(s_texCoords, floats);

    const float pageWidth = static_cast<float>(m_nPageWidth);
    const float pageHeight = static_cast<float>(m_nPageHeight);
    float penX = 0.0f, penY = 0.0f;
    int n = 0;
    while (begin < end) {
        const int code = NextUtf8CodePoint(begin, end);
        // Either character starts a line by itself. With ignoreLineBreaks it is dropped without
        // any advance, so in "a\nb" the b follows directly after the a.
        if (code == '\n' || code == '\r') {
            if (!ignoreLineBreaks) {
                penX = 0.0f;
                penY += static_cast<float>(m_nLineHeight) * scale;
            }
            continue;
        }
        // Fetched for spaces and tabs too, because their advance still moves the pen.
        const TFreetypeGlyph& g = GetGlyph(code);
        if (HasQuad(code)) {
            const auto w = static_cast<float>(g.right - g.left);
            const auto h = static_cast<float>(g.bottom - g.top);
            const float left = penX + static_cast<float>(g.bearingX) * scale;
            const float right = left + w * scale;
            // y grows downwards and bearingY measures up from the baseline. With scale 1, bearingY
            // 9 and height 11, the glyph reaches from -9 to 2, so two units hang below the line.
            const float top = penY - static_cast<float>(g.bearingY) * scale;
            const float bottom = top + h * scale;
            // Page pixels become fractions of the page: on a page 256 wide, left 64 and width 16
            // give u from 0.25 to 0.3125. The scale plays no part here.
            const float uL = static_cast<float>(g.left) / pageWidth, uR = uL + w / pageWidth;
            const float vL = static_cast<float>(g.top) / pageHeight, vH = vL + h / pageHeight;
            // Indexed by quad, not by character, so spaces leave no gaps. The corners run top
            // left, top right, bottom right, bottom left, and the texture coordinates below must
            // keep the same order.
            float* p = &s_positions[8 * static_cast<size_t>(n)];
            const float corners[8] = {left, top, right, top, right, bottom, left, bottom};
            std::copy(corners, corners + 8, p);
            // Images are stored bottom-up, so the top corners take the higher v.
            const float uv[8] = {uL, vH, uR, vH, uR, vL, uL, vL};
            std::copy(uv, uv + 8, &s_texCoords[8 * static_cast<size_t>(n)]);
            // Shadow quads are the same corners moved by the scaled offset. They have no texture
            // coordinates of their own and share s_texCoords.
            if (m_bShadow) {
                float* s = &s_shadowPositions[8 * static_cast<size_t>(n)];
                for (int i = 0; i < 8; i += 2) {
                    s[i] = corners[i] + static_cast<float>(m_shadowOffset.x) * scale;
                    s[i + 1] = corners[i + 1] + static_cast<float>(m_shadowOffset.y) * scale;
                }
            }
            ++n;
        }
        penX += static_cast<float>(g.advance) * scale + static_cast<float>(m_nLetterSpacing) * scale;
    }
    layout.quads = n;
    return layout;
}

// Turns colour ranges, which count characters of a longer text, into sections that count quads of
// this piece. rangeBase is the number of the piece's first character. The ranges must be in
// ascending order, since they are passed through once. The sections come out adjoining and
// together cover each quad once. For "abcd" with base 0 and a range from 2 to 4, the result is
// quads 0 and 1 in the default colour, then quads 2 and 3 in the range's.
void ComputeColorSections(const char* begin, const char* end, const std::vector<TTextColorRange>& ranges,
                          int rangeBase, uint32_t defaultColour, std::vector<TTextColorSection>& sections)
{
    sections.clear();
    const auto base = static_cast<uint32_t>(rangeBase);
    size_t current = 0;
    // Skips ranges that ended before this piece: with base 10 a range 2 to 8 goes, while 5 to 12
    // stays.
    while (current < ranges.size() && static_cast<uint32_t>(ranges[current].end) < base)
        ++current;
    // pending means that default-coloured text may precede the current range. For a range begun
    // before this piece, start - base wraps to a huge unsigned value (5 - 10 gives 4294967291), so
    // that gap is never emitted and the first quads take the range's colour.
    bool pending = current < ranges.size() && ranges[current].start != rangeBase;
    int drawn = 0, counted = 0;
    uint32_t k = 0;
    // Closes the run of quads since the last call. A run without quads, such as one of spaces
    // only, adds no section.
    const auto emit = [&](uint32_t colour, bool isDefault) {
        if (counted > drawn)
            sections.push_back({drawn, counted - drawn, colour, isDefault});
        drawn = counted;
    };
    while (begin < end) {
        const int code = NextUtf8CodePoint(begin, end);
        if (current < ranges.size()) {
            // Both tests run before character k is counted, so k itself falls into the section
            // that follows. This makes a range's end exclusive.
            if (pending && static_cast<uint32_t>(ranges[current].start) - base <= k) {
                emit(defaultColour, true);
                pending = false;
            }
            if (static_cast<uint32_t>(ranges[current].end) - base <= k) {
                emit(ranges[current].colour, false);
                ++current;
                if (current < ranges.size())
                    pending = static_cast<uint32_t>(ranges[current].start) - base > k;
            }
        }
        // k counts every character, counted only those with a quad: in "a b" the b is character 2
        // but quad 1.
        ++k;
        if (HasQuad(code))
            ++counted;
    }
    const auto kk = static_cast<int64_t>(k);
    // A range reaching the end of the text or beyond is still open here, because the loop tests
    // only before each character. The arithmetic is signed this time, so a range begun before the
    // piece has a negative start and passes the first test.
    if (current < ranges.size() && ranges[current].start - static_cast<int64_t>(rangeBase) <= kk &&
        kk <= ranges[current].end - static_cast<int64_t>(rangeBase))
        emit(ranges[current].colour, false);
    else
        emit(defaultColour, true);
}

// Packs quads into interleaved vertices and returns the bytes written: 64 per quad, or 80 with the
// glyph value. dest must have room for them. Texture coordinates come from s_texCoords, so
// positions must stem from the latest layout.
size_t WriteTextVertices(uint8_t* dest, const std::vector<float>& positions, int first, int count,
                         bool glyphValue)
{
    const std::vector<int>& values = GetFreetypeGlyphValues();
    const size_t floatsPerVertex = glyphValue ? 5 : 4;
    const size_t vertexBytes = floatsPerVertex * sizeof(float);
    for (int q = first; q < first + count; ++q) {
        float value = 0.0f;
        // When there are fewer values than quads, the last one repeats: with two values, quads 0,
        // 1 and 2 get the first, second and second. An empty list gives 0.
        if (glyphValue && !values.empty())
            value = static_cast<float>(values[std::min(static_cast<size_t>(q), values.size() - 1)]);
        const float* p = &positions[8 * static_cast<size_t>(q)];
        const float* uv = &s_texCoords[8 * static_cast<size_t>(q)];
        for (int corner = 0; corner < 4; ++corner) {
            const float vertex[5] = {p[2 * corner], p[2 * corner + 1], uv[2 * corner], uv[2 * corner + 1],
                                     value};
            // The array always has five floats, but without a glyph value only the first four are
            // copied.
            std::memcpy(dest, vertex, vertexBytes);
            dest += vertexBytes;
        }
    }
    return static_cast<size_t>(count) * 4 * floatsPerVertex * sizeof(float);
}

namespace
{

/// Quads that fit one upload: the staging block and a ring buffer both bound it.
int QuadsPerPart(int stride)
{
    // Four vertices per quad, rounded down so that a quad is never split: 1000 bytes at stride 16
    // would hold 15.
    return std::min(kTextStagingBytes, kTextRingBufferBytes) / (4 * stride);
}

// The lowest byte is red. The channels are multiplied by alpha to suit the eBlendOne source factor
// in DrawText: 0x0000FF at alpha 0.5 gives (0.5, 0, 0, 0.5).
void SetProgramColor(TShader* program, uint32_t colour, float alpha)
{
    program->SetVec4("color", alpha * static_cast<float>(colour & 0xFF) / 255.0f,
                     alpha * static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                     alpha * static_cast<float>((colour >> 16) & 0xFF) / 255.0f, alpha);
}

// Strides and offsets must mirror the layout WriteTextVertices produces: position at 0, texture
// coordinates at 8, glyph value at 16. Callers bind the vertex buffer first.
void SetStreams(TGraphicsSubSystem* backEnd, TShader* program, bool glyphValue)
{
    const int stride = glyphValue ? 20 : 16;
    const TVertexAttrib position{program->GetAttributeLocation("position"), 0, stride, 2, 4, false};
    const TVertexAttrib uv{program->GetAttributeLocation("uv"), 8, stride, 2, 4, false};
    if (glyphValue)
        backEnd->SetVertexStreams3(position, uv, {program->GetAttributeLocation("vertexId"), 16, stride, 1, 4, false});
    else
        backEnd->SetVertexStreams2(position, uv);
}

/// Draws the sections' quads that lie in [first, first + count), with the buffer holding
/// exactly those quads from index 0.
void DrawSections(TGraphicsSubSystem* backEnd, TShader* program,
                  const std::vector<TTextColorSection>& sections, int first, int count, float alpha,
                  bool coloured)
{
    for (const TTextColorSection& section : sections) {
        // Clips the section to the uploaded part. Quads 10 to 29 against a part holding 16 to 31
        // leave a = 16 and b = 30: 84 indices, starting at index 0 of the buffer.
        const int a = std::max(section.first, first);
        const int b = std::min(section.first + section.count, first + count);
        if (a >= b)
            continue;
        if (coloured)
            SetProgramColor(program, section.colour, alpha);
        backEnd->DrawIndexedTriangles(6 * (a - first), 6 * (b - a));
    }
}

} // namespace

// Prepares page and program, takes the corners from the cache or a new layout, then draws the
// shadow and the coloured sections. Only the page generation is checked for a cache, so the caller
// must set its count to 0 when the text or scale changes. Colours are not cached: begin, end and
// ranges must still describe the cached text.
void TFreetypeFont::DrawText(float x, float y, const char* begin, const char* end, float scale,
                             const std::vector<TTextColorRange>* ranges, int rangeBase,
                             TFreetypeTextCache* cache, bool ignoreLineBreaks)
{
    auto* renderer = dynamic_cast<TGraphicsOGL*>(GetGraphicsInterface());
    TGraphicsSubSystem* backEnd = renderer ? renderer->GetSubSystem() : nullptr;
    TShader* textured = renderer ? renderer->GetProgram(TGraphicsOGL::eProgramTextured) : nullptr;
    if (!backEnd || !textured)
        return;

    // A page whose device texture is gone (a lost device) is made again, and its glyphs with it.
    const TTexturePage* page = m_page.GetPage();
    if (!page || !page->lpTexture ||
        (page->lpTexture->m_pTexture && !page->lpTexture->m_pTexture->IsValid())) {
        // Must precede both the generation check and the layout, which rely on the page as it is
        // now. The page pointer is fetched again afterwards because the old one may no longer
        // apply.
        m_page.Create(m_nPageWidth, m_nPageHeight);
        ResetPage();
        page = m_page.GetPage();
    }
    backEnd->SetBlendFunc(eBlendOne, eBlendInvSrcAlpha, eBlendOne, eBlendInvSrcAlpha);
    if (page && page->lpTexture && page->lpTexture->m_pTexture)
        page->lpTexture->m_pTexture->Bind(0);
    textured->Use();

    // Texture coordinates of a page that has started over since are stale.
    if (cache && cache->count > 0 && cache->pageGeneration != m_nPageGeneration)
        cache->count = 0;
    const bool fromCache = cache && cache->count > 0;
    TTextLayout layout;
    if (fromCache) {
        layout.x0 = static_cast<float>(std::floor(static_cast<double>(x)));
        layout.baseline =
            scale * static_cast<float>(m_nMaxAscent) + static_cast<float>(std::floor(static_cast<double>(y)));
        // The cache counts floats, eight per quad, so 24 means three quads.
        layout.quads = cache->count / 8;
    } else {
        layout = LayoutText(x, y, begin, end, scale, ignoreLineBreaks);
    }
    const int n = layout.quads;
    // Text made only of spaces or line breaks ends here, before any buffers are created.
    if (n == 0)
        return;
    if (!s_bDrawingCreated)
        CreateDrawingResources(backEnd);

    TShader* program = textured;
    bool glyphValue = false;
    TShader* textProgram = renderer->GetProgram(TGraphicsOGL::eProgramText);
    // This branch places the text with the "offset" uniform, on a whole-pixel baseline, while the
    // other one uses the view offset. The reset at the end repeats this condition, so change both
    // together.
    if (m_bSubpixel && textProgram) {
        program = textProgram;
        program->Use();
        program->SetVec4("bg", static_cast<float>(m_subpixelBackground & 0xFF) / 255.0f,
                         static_cast<float>((m_subpixelBackground >> 8) & 0xFF) / 255.0f,
                         static_cast<float>((m_subpixelBackground >> 16) & 0xFF) / 255.0f, 1.0f);
        program->SetVec2("offset", layout.x0, std::floor(layout.baseline));
    } else {
        renderer->SetViewOffset(layout.x0, layout.baseline);
        textured->Use();
        if (TShader* script = renderer->GetScriptShader(GetFreetypeTextShader())) {
            program = script;
            program->SetMatrix4("mvp_mat", renderer->GetProjection());
            glyphValue = true;
        }
    }
    const int stride = glyphValue ? 20 : 16;
    const int partQuads = QuadsPerPart(stride);
    const int cacheQuads = kTextCacheBufferBytes / (4 * stride);
    renderer->EnsureQuadIndices(fromCache ? n : std::min(n, partQuads));

    // The shadow pass: cached texts have no shadow corners of their own.
    if (m_bShadow && !fromCache) {
        // Drawn before the text so that the text blends over it. Its vertices have no glyph value
        // whatever program the text uses, hence the fixed stride of 16.
        textured->Use();
        textured->SetInt("texel", 0);
        textured->SetVec4("color", 0.0f, 0.0f, 0.0f, m_fAlpha);
        for (int first = 0; first < n; first += QuadsPerPart(16)) {
            const int count = std::min(QuadsPerPart(16), n - first);
            TBuffer* buffer = NextRingBuffer();
            buffer->Bind();
            const size_t bytes = WriteTextVertices(s_pStaging.get(), s_shadowPositions, first, count, false);
            buffer->Upload(static_cast<int>(bytes), static_cast<const void*>(s_pStaging.get()));
            SetStreams(backEnd, textured, false);
            backEnd->DrawIndexedTriangles(0, 6 * count);
        }
    }

    std::vector<TTextColorSection> sections;
    const bool coloured = ranges && !ranges->empty();
    if (coloured)
        ComputeColorSections(begin, end, *ranges, rangeBase, m_colour, sections);
    else
        sections.push_back({0, n, m_colour, true});

    // A text too long for the cache buffer goes through the ring on each draw, and its cache count
    // stays 0.
    const bool intoCache = cache && !fromCache && n <= cacheQuads;
    TBuffer* ringBuffer = nullptr;
    if (!cache || (!fromCache && !intoCache)) {
        ringBuffer = NextRingBuffer();
        ringBuffer->Bind();
    }
    // The shadow pass may have left the textured program in use, and the uniforms below belong to
    // this one.
    program->Use();
    program->SetInt("texel", 0);
    SetProgramColor(program, m_colour, m_fAlpha);
    program->BindTextures();

    if (fromCache || intoCache) {
        if (intoCache) {
            if (!cache->buffer)
                cache->buffer = backEnd->CreateBuffer(0, true, kTextCacheBufferBytes);
            cache->buffer->Bind();
            // These two fields are what lets the next draw skip layout and upload.
            cache->count = 8 * n;
            cache->pageGeneration = m_nPageGeneration;
            const size_t bytes = WriteTextVertices(s_pStaging.get(), s_positions, 0, n, glyphValue);
            cache->buffer->Upload(static_cast<int>(bytes), static_cast<const void*>(s_pStaging.get()));
        }
        cache->buffer->Bind();
        SetStreams(backEnd, program, glyphValue);
        DrawSections(backEnd, program, sections, 0, n, m_fAlpha, coloured);
    } else {
        // Longer texts go up in parts, each within the staging block and one ring buffer.
        for (int first = 0; first < n; first += partQuads) {
            const int count = std::min(partQuads, n - first);
            if (!ringBuffer) {
                ringBuffer = NextRingBuffer();
                ringBuffer->Bind();
            }
            const size_t bytes = WriteTextVertices(s_pStaging.get(), s_positions, first, count, glyphValue);
            ringBuffer->Upload(static_cast<int>(bytes), static_cast<const void*>(s_pStaging.get()));
            SetStreams(backEnd, program, glyphValue);
            DrawSections(backEnd, program, sections, first, count, m_fAlpha, coloured);
            // Makes the next part take a fresh ring buffer instead of overwriting the one just
            // drawn from. The first part uses the buffer bound before the loop.
            ringBuffer = nullptr;
        }
    }

    backEnd->SetBlendFunc(eBlendOne, eBlendInvSrcAlpha, eBlendOne, eBlendInvSrcAlpha);
    if (!(m_bSubpixel && textProgram))
        renderer->SetViewOffset(0.0f, 0.0f);
}

// Draws the whole string in the font's own colour, as no ranges are passed.
void TFreetypeFont::DrawTextString(float x, float y, const std::string& text, float scale,
                                   TFreetypeTextCache* cache, bool ignoreLineBreaks)
{
    if (!m_bLoaded)
        return;
    DrawText(x, y, text.data(), text.data() + text.size(), scale, nullptr, 0, cache, ignoreLineBreaks);
}
