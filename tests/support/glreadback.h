#pragma once
// Reads the bound render target of a window test back as an RGB image, top row first,
// for comparison with stored images (pngimage.h).

#include <cstring>
#include <vector>

#include "graphicslib/glFunctions.h"
#include "graphicslib/graphicsSubSystem.h"
#include "support/pngimage.h"

inline TRGBImage ReadRenderTarget(TGraphicsSubSystem& backEnd, int width, int height)
{
    GL().glFinish();
    TRGBImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * size_t(height) * 3);
    std::vector<uint8_t> bottomUp(image.pixels.size());
    backEnd.ReadPixels(0, 0, width, height, bottomUp.data());
    const size_t row = size_t(width) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(&image.pixels[size_t(y) * row], &bottomUp[size_t(height - 1 - y) * row], row);
    return image;
}
