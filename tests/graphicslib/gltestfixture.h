#pragma once
// Fixture of the window tests: a 64 x 64 window with a current context and an
// initialised OpenGL back end, plus drawing helpers. Suites using it start with
// "GL" so that their runs get the X11 driver and a display (run-with-xvfb.sh).

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "graphicslib/glFunctions.h"
#include "graphicslib/matrices.h"
#include "graphicslib/subsystemGL.h"
#include "support/glwindow.h"
#include "support/pngimage.h"

constexpr int kGLTestSize = 64;


class GLFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_gl.width = kGLTestSize;
        m_gl.height = kGLTestSize;
        ASSERT_TRUE(m_gl.Init());
    }
    void TearDown() override { SetGLCallLog(nullptr); }

    /// A texture of w x h RGBA pixels, nearest filtering.
    std::unique_ptr<TTexture> MakeTexture(int w, int h, const std::vector<uint8_t>& rgba)
    {
        std::unique_ptr<TTexture> texture(m_gl.CreateTexture());
        texture->Create(true, true, false, false, 4, w, h);
        texture->Upload(rgba.data());
        return texture;
    }

    /// The whole surface, top row first.
    TRGBImage ReadSurface()
    {
        GL().glFinish();
        TRGBImage image;
        image.width = image.height = kGLTestSize;
        image.pixels.resize(kGLTestSize * kGLTestSize * 3);
        std::vector<uint8_t> bottomUp(image.pixels.size());
        m_gl.ReadPixels(0, 0, kGLTestSize, kGLTestSize, bottomUp.data());
        const size_t row = kGLTestSize * 3;
        for (int y = 0; y < kGLTestSize; ++y)
            std::memcpy(&image.pixels[y * row], &bottomUp[(kGLTestSize - 1 - y) * row], row);
        return image;
    }

    TTestGLWindow m_window{kGLTestSize, kGLTestSize};
    TGraphicsSubSystemGL m_gl{m_window.Get()};
};

/// Projection from render-screen pixels (top-down) to clip space, for row vectors.
inline TMatrix4 PixelProjection(float width = kGLTestSize, float height = kGLTestSize)
{
    TMatrix4 projection;
    projection.SetScale(2 / width, -2 / height, 1);
    projection.m[12] = -1;
    projection.m[13] = 1;
    return projection;
}
