#pragma once
// The OpenGL renderer on a test window (glwindow.h), installed as the process's renderer,
// and the read-back of its bound render target as an RGB image, top row first, for
// comparison with stored images (pngimage.h).

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "graphicslib/glFunctions.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/graphicsSubSystem.h"
#include "graphicslib/subsystemGL.h"
#include "support/glwindow.h"
#include "support/pngimage.h"
#include "support/testrenderer.h"

/// A renderer on the window, initialised for a render size of the window's size and
/// installed; null when it cannot be initialised.
inline std::unique_ptr<TGraphicsOGL> MakeWindowRenderer(TTestGLWindow& window, int width, int height)
{
    return InstallTestRenderer(std::make_unique<TGraphicsOGL>(new TGraphicsSubSystemGL(window.Get()),
                                                              TGraphicsOGLSettings{}, window.Get()),
                               width, height);
}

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

/// The pixel (x, y) of the bound render target of that height, top-down coordinates.
inline std::array<int, 3> ReadRenderTargetPixel(TGraphicsSubSystem& backEnd, int x, int y, int height)
{
    GL().glFinish();
    uint8_t rgb[3] = {};
    backEnd.ReadPixels(x, height - 1 - y, 1, 1, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

/// The pixel (x, y) of the bound render target is the colour within a few steps per channel.
inline ::testing::AssertionResult RenderTargetPixelNear(TGraphicsSubSystem& backEnd, int x, int y, int height,
                                                        std::array<int, 3> expected, int tolerance = 8)
{
    const std::array<int, 3> got = ReadRenderTargetPixel(backEnd, x, y, height);
    for (int c = 0; c < 3; ++c)
        if (std::abs(got[size_t(c)] - expected[size_t(c)]) > tolerance)
            return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << got[0] << " " << got[1] << " "
                                                 << got[2];
    return ::testing::AssertionSuccess();
}
