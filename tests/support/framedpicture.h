#pragma once
// A square RGBA picture framed by rows and columns of opaque red round an opaque blue inside:
// the renderer keeps its flat top and left bands as filled rectangles, not as texture.

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> FramedPicturePixels(int side, int border)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * static_cast<size_t>(side) * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool frame = x < border || y < border || x >= side - border || y >= side - border;
            uint8_t* p =
                &pixels[(static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)) * 4];
            p[0] = frame ? 255 : 0;
            p[2] = frame ? 0 : 255;
            p[3] = 255;
        }
    return pixels;
}
