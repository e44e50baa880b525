#include "graphicslib/pictureFormat.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void PremultiplyRow(uint8_t* rgba, int width)
{
    int x = 0;
#if defined(__SSE2__)
    // Four pixels a load, two per register of 16-bit lanes: each lane times its pixel's alpha
    // (the alpha lane times 255, which gives the alpha back), then the channel function's
    // rounding, ((v + 1) * 257) >> 16, as an unsigned high multiply.
    const __m128i zero = _mm_setzero_si128();
    const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alphaLanes = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i k257 = _mm_set1_epi16(257);
    const auto premultiply = [&](__m128i pixels) {
        __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, 0xFF), 0xFF);
        alpha = _mm_or_si128(_mm_and_si128(alpha, colourLanes), alphaLanes);
        return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(pixels, alpha), one), k257);
    };
    for (; x + 4 <= width; x += 4) {
        auto* at = reinterpret_cast<__m128i*>(rgba + 4 * static_cast<size_t>(x));
        const __m128i pixels = _mm_loadu_si128(at);
        _mm_storeu_si128(at, _mm_packus_epi16(premultiply(_mm_unpacklo_epi8(pixels, zero)),
                                              premultiply(_mm_unpackhi_epi8(pixels, zero))));
    }
#endif
    for (uint8_t* p = rgba + 4 * static_cast<size_t>(x); x < width; ++x, p += 4) {
        const unsigned a = p[3];
        p[0] = PremultiplyChannel(p[0], a);
        p[1] = PremultiplyChannel(p[1], a);
        p[2] = PremultiplyChannel(p[2], a);
    }
}

bool TPictureFormat::ReadHeaderFromMemory(const uint8_t*, int, int&, int&)
{
    return false;
}

bool TPictureFormat::DecodeFromMemory(TPictureMEM&)
{
    return false;
}

bool TPictureFormat::Save(const wxString&, TPictureMEM&, int, int, int, bool)
{
    return false;
}
