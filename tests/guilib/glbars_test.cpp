// A progress bar and a status bar drawn by the OpenGL renderer into a real window
// (Xvfb with Mesa's software renderer), read back pixel by pixel.
#include "guilib/progressBar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "guilib/baseContainer.h"
#include "guilib/statusBar.h"
#include "qjcommon/freetypeFont.h"
#include "support/glrendering.h"
#include "support/glwindow.h"

namespace
{

constexpr int kBarsWidth = 200;
constexpr int kBarsHeight = 60;

// Every test draws into a frame that SetUp opens and reads the pixels back without ending it. The
// bars draw through the global graphics interface, so no renderer is passed to them.
class GLBars : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitFreetype()); }
    void SetUp() override
    {
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_renderer = MakeWindowRenderer(m_window, kBarsWidth, kBarsHeight);
        ASSERT_NE(m_renderer, nullptr);
        m_renderer->SetClearColor(0x000000);
        m_renderer->BeginDraw(true, 0);
        GetStyleSheet().Clear();
    }
    void TearDown() override
    {
        GetStyleSheet().Clear();
        // The default font outlives the test, but its resources belong to this renderer, so they
        // are released while it still exists. The global interface is cleared next, so that it
        // never points to a destroyed renderer.
        GetGuiDefaultFont().ReleaseResources();
        SetGraphicsInterface(nullptr);
        m_renderer.reset();
    }
    std::array<int, 3> Pixel(int x, int y)
    {
        return ReadRenderTargetPixel(*m_renderer->GetSubSystem(), x, y, kBarsHeight);
    }
    ::testing::AssertionResult Near(int x, int y, std::array<int, 3> expected)
    {
        return RenderTargetPixelNear(*m_renderer->GetSubSystem(), x, y, kBarsHeight, expected);
    }

    // The window is declared first and so destroyed last: the renderer needs it for as long as it
    // lives.
    TTestGLWindow m_window{kBarsWidth, kBarsHeight};
    std::unique_ptr<TGraphicsOGL> m_renderer;
};

} // namespace

TEST_F(GLBars, ProgressFillsAQuarterInGreen)
{
    GetStyleSheet().Parse("progressbar { background: #404040; }\nprogressbar glyph:checked { background: #00ff00; }");
    BaseContainer root;
    root.SetSize(kBarsWidth, kBarsHeight);
    auto* bar = new ProgressBar;
    bar->SetMaximum(200);
    // 50 of 200 is a quarter, and a quarter of 120 is 30, so pixels 0 to 29 show the checked
    // glyph's green and the background begins at 30. The samples sit on both sides of that border.
    bar->SetValue(50);
    root.Add(bar);
    bar->SetBounds({0, 0, 120, 20});
    root.Paint();
    for (int x : {0, 15, 29})
        EXPECT_TRUE(Near(x, 10, {0, 255, 0})) << x;
    for (int x : {30, 60, 119})
        EXPECT_TRUE(Near(x, 10, {0x40, 0x40, 0x40})) << x;
    EXPECT_TRUE(Near(125, 10, {0, 0, 0})) << "nothing beyond the bar";
}

TEST_F(GLBars, StatusBarIsBlueWithBlackText)
{
    ASSERT_TRUE(GetGuiDefaultFont().LoadFont(FromUTF8("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"), 14.0f,
                                             0xFFFFFF, false, 0, 0, false, wxPoint()));
    // As a skin load does: the metrics that place the baseline come from measuring.
    GetGuiDefaultFont().GetTextWidthString("HHHH");
    BaseContainer root;
    root.SetSize(kBarsWidth, kBarsHeight);
    auto* status = new StatusBar;
    root.AdoptChild(status);
    status->SetBounds({0, 20, kBarsWidth, 20});
    // Blue is in the high byte, so 0xFF0000 reads back as {0, 0, 255}.
    status->SetColour(0xFF0000);
    status->SetText("HHHH");
    root.Paint();
    EXPECT_TRUE(Near(150, 30, {0, 0, 255})) << "no glyph here";
    EXPECT_TRUE(Near(190, 21, {0, 0, 255}));
    EXPECT_TRUE(Near(5, 45, {0, 0, 0})) << "below the strip";
    // The exact glyph shapes are not compared. The strip covers rows 20 to 39 and is blue, so dark
    // pixels among its first 40 columns can only come from the text.
    int black = 0;
    for (int y = 20; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const std::array<int, 3> p = Pixel(x, y);
            if (p[0] < 30 && p[1] < 30 && p[2] < 30)
                ++black;
        }
    EXPECT_GT(black, 20) << "the letters are drawn black on the blue";
    // Drawing the text leaves its black set on the shared default font.
    EXPECT_EQ(GetGuiDefaultFont().GetColor(), 0u);
}
