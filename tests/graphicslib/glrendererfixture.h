#pragma once
// Fixture of the renderer's window tests: a square window with a current context and
// the renderer over the OpenGL back end, initialised for the window's size. Suites
// using it start with "GL" (run-with-xvfb.sh gives them a display).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "graphicslib/glFunctions.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/subsystemGL.h"
#include "support/glrendering.h"
#include "support/glwindow.h"
#include "support/pngimage.h"

template <int kSide> class TGLRendererFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_renderer = std::make_unique<TGraphicsOGL>(new TGraphicsSubSystemGL(m_window.Get()), Settings(),
                                                    m_window.Get());
        wxSize render(kSide, kSide);
        wxRect view;
        ASSERT_TRUE(m_renderer->Init(wxSize(kSide, kSide), render, view));
        ASSERT_EQ(view, wxRect(0, 0, kSide, kSide));
    }
    void TearDown() override { m_renderer.reset(); }
    virtual TGraphicsOGLSettings Settings() const { return {}; }

    /// The bound render target, top row first.
    TRGBImage Read() { return ReadRenderTarget(*m_renderer->GetSubSystem(), kSide, kSide); }

    TTestGLWindow m_window{kSide, kSide};
    std::unique_ptr<TGraphicsOGL> m_renderer;
};
