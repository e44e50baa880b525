// Text drawing with FreeType fonts: the drawing resources shared by all fonts.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "qjcommon/freetypeFont.h"

namespace
{

bool s_bDrawingCreated = false;
/// Where one draw's vertices are assembled before upload.
std::unique_ptr<uint8_t[]> s_pStaging;

} // namespace

bool AreFreetypeDrawingResourcesCreated()
{
    return s_bDrawingCreated;
}

void ReleaseFreetypeDrawingResources()
{
    s_pStaging.reset();
    s_bDrawingCreated = false;
}

namespace
{

std::vector<float> s_positions;
std::vector<float> s_shadowPositions;
std::vector<float> s_texCoords;

void GrowTo(std::vector<float>& list, size_t size)
{
    if (list.size() < size)
        list.resize(size);
}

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

TTextLayout TFreetypeFont::LayoutText(float x, float y, const char* begin, const char* end, float scale,
                                      bool ignoreLineBreaks)
{
    TTextLayout layout;
    layout.x0 = static_cast<float>(std::floor(static_cast<double>(x)));
    const auto y0 = static_cast<float>(std::floor(static_cast<double>(y)));
    layout.baseline = scale * static_cast<float>(m_nMaxAscent) + y0;
    if (!m_bLoaded || begin >= end)
        return layout;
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
        if (code == '\n' || code == '\r') {
            if (!ignoreLineBreaks) {
                penX = 0.0f;
                penY += static_cast<float>(m_nLineHeight) * scale;
            }
            continue;
        }
        const TFreetypeGlyph& g = GetGlyph(code);
        if (HasQuad(code)) {
            const auto w = static_cast<float>(g.right - g.left);
            const auto h = static_cast<float>(g.bottom - g.top);
            const float left = penX + static_cast<float>(g.bearingX) * scale;
            const float right = left + w * scale;
            const float top = penY - static_cast<float>(g.bearingY) * scale;
            const float bottom = top + h * scale;
            const float uL = static_cast<float>(g.left) / pageWidth, uR = uL + w / pageWidth;
            const float vL = static_cast<float>(g.top) / pageHeight, vH = vL + h / pageHeight;
            float* p = &s_positions[8 * static_cast<size_t>(n)];
            const float corners[8] = {left, top, right, top, right, bottom, left, bottom};
            std::copy(corners, corners + 8, p);
            // Images are stored bottom-up, so the top corners take the higher v.
            const float uv[8] = {uL, vH, uR, vH, uR, vL, uL, vL};
            std::copy(uv, uv + 8, &s_texCoords[8 * static_cast<size_t>(n)]);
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

void ComputeColorSections(const char* begin, const char* end, const std::vector<TTextColorRange>& ranges,
                          int rangeBase, uint32_t defaultColour, std::vector<TTextColorSection>& sections)
{
    sections.clear();
    const auto base = static_cast<uint32_t>(rangeBase);
    size_t current = 0;
    while (current < ranges.size() && static_cast<uint32_t>(ranges[current].end) < base)
        ++current;
    bool pending = current < ranges.size() && ranges[current].start != rangeBase;
    int drawn = 0, counted = 0;
    uint32_t k = 0;
    const auto emit = [&](uint32_t colour, bool isDefault) {
        if (counted > drawn)
            sections.push_back({drawn, counted - drawn, colour, isDefault});
        drawn = counted;
    };
    while (begin < end) {
        const int code = NextUtf8CodePoint(begin, end);
        if (current < ranges.size()) {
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
        ++k;
        if (HasQuad(code))
            ++counted;
    }
    const auto kk = static_cast<int64_t>(k);
    if (current < ranges.size() && ranges[current].start - static_cast<int64_t>(rangeBase) <= kk &&
        kk <= ranges[current].end - static_cast<int64_t>(rangeBase))
        emit(ranges[current].colour, false);
    else
        emit(defaultColour, true);
}

size_t WriteTextVertices(uint8_t* dest, const std::vector<float>& positions, int first, int count, bool glyphValue)
{
    const std::vector<int>& values = GetFreetypeGlyphValues();
    const size_t floatsPerVertex = glyphValue ? 5 : 4;
    const size_t vertexBytes = floatsPerVertex * sizeof(float);
    for (int q = first; q < first + count; ++q) {
        float value = 0.0f;
        if (glyphValue && !values.empty())
            value = static_cast<float>(values[std::min(static_cast<size_t>(q), values.size() - 1)]);
        const float* p = &positions[8 * static_cast<size_t>(q)];
        const float* uv = &s_texCoords[8 * static_cast<size_t>(q)];
        for (int corner = 0; corner < 4; ++corner) {
            const float vertex[5] = {p[2 * corner], p[2 * corner + 1], uv[2 * corner], uv[2 * corner + 1], value};
            std::memcpy(dest, vertex, vertexBytes);
            dest += vertexBytes;
        }
    }
    return static_cast<size_t>(count) * 4 * floatsPerVertex * sizeof(float);
}
