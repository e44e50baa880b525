// Styled faces and clipping drawn by the OpenGL renderer into a real window (Xvfb
// with Mesa's software renderer), read back pixel by pixel.
#include "guilib/cssFace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "guilib/baseContainer.h"
#include "support/glrendering.h"
#include "support/glwindow.h"
#include "support/guiskins.h"

namespace
{

constexpr int kStyledWidth = 200;
constexpr int kStyledHeight = 120;

// Faces are painted straight into the open frame and read back from it. No global style sheet is
// needed, since each face comes from a sheet of its own.
class GLStyled : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_renderer = MakeWindowRenderer(m_window, kStyledWidth, kStyledHeight);
        ASSERT_NE(m_renderer, nullptr);
        m_renderer->SetClearColor(0x000000);
        m_renderer->BeginDraw(true, 0);
    }
    void TearDown() override
    {
        // The global interface is cleared before the renderer goes, so nothing can draw through a
        // dead pointer.
        SetGraphicsInterface(nullptr);
        m_renderer.reset();
    }
    /// The pixel is the colour within a few steps per channel.
    ::testing::AssertionResult Near(int x, int y, std::array<int, 3> expected)
    {
        return RenderTargetPixelNear(*m_renderer->GetSubSystem(), x, y, kStyledHeight, expected);
    }
    static std::unique_ptr<CssFace> Face(const std::string& text)
    {
        CssStyleSheet sheet;
        sheet.Parse(text);
        return MakeCssFace(sheet.Query({CssSelector{"x", eCssStateNone}}));
    }

    TTestGLWindow m_window{kStyledWidth, kStyledHeight};
    std::unique_ptr<TGraphicsOGL> m_renderer;
};

/// A w x h picture with 4 x 4 red corners on blue.
std::string WriteCornerMarked()
{
    TRGBImage image;
    image.width = image.height = 32;
    image.pixels.resize(32 * 32 * 3);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Columns and rows 0 to 3 and 28 to 31 form the marks, which matches the ninerect of 4
            // used with this picture.
            const bool corner = (x < 4 || x >= 28) && (y < 4 || y >= 28);
            uint8_t* p = &image.pixels[size_t(y * 32 + x) * 3];
            p[0] = corner ? 255 : 0, p[1] = 0, p[2] = corner ? 0 : 255;
        }
    const std::string path = (TGuiSkins::Get().Root() / "corners.png").string();
    WritePngRGB(path, image);
    return path;
}

} // namespace

TEST_F(GLStyled, NineRectMarksLandInTheCornerCells)
{
    const auto face = Face("x { background-image: url(" + WriteCornerMarked() + "); ninerect: 4; }");
    face->Paint({10, 10, 100, 20});
    // The box covers 10 to 109 across and 10 to 29 down, so its corner cells span 10 to 13 and 106
    // to 109, and 10 to 13 and 26 to 29. Each sample lies inside one of them.
    for (auto [x, y] : {std::pair{12, 12}, {107, 12}, {12, 27}, {107, 27}})
        EXPECT_TRUE(Near(x, y, {255, 0, 0}));
    EXPECT_TRUE(Near(60, 20, {0, 0, 255}));
    EXPECT_TRUE(Near(60, 12, {0, 0, 255})) << "the top edge between the corners";
}

TEST_F(GLStyled, TiledPictureRepeatsEveryHalfItsSize)
{
    TRGBImage image;
    image.width = image.height = 16;
    image.pixels.resize(16 * 16 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &image.pixels[size_t(y * 16 + x) * 3];
            // The left half is red and the right half green, so one repeat of the picture shows as
            // one pair of bands.
            p[0] = x < 8 ? 255 : 0, p[1] = x < 8 ? 0 : 255, p[2] = 0;
        }
    const std::string path = (TGuiSkins::Get().Root() / "stripes.png").string();
    WritePngRGB(path, image);
    const auto face = Face("x { background: url(" + path + ") repeat; }");
    face->Paint({0, 0, 64, 32});
    // The 64 pixels of the box sample 128 of the picture, so the 16 wide picture repeats every 8
    // pixels, with 4 red and 4 green. Offsets 1 and 5 stay off the band edges, where filtering may
    // mix the colours.
    for (int period = 0; period < 8; ++period) {
        EXPECT_TRUE(Near(period * 8 + 1, 16, {255, 0, 0})) << period;
        EXPECT_TRUE(Near(period * 8 + 5, 16, {0, 255, 0})) << period;
    }
}

TEST_F(GLStyled, AChildClippedToItsBoundsFillsOnlyThem)
{
    BaseContainer root;
    root.SetSize(kStyledWidth, kStyledHeight);
    auto* child = new Component("child");
    child->SetBounds({20, 20, 50, 30});
    root.AdoptChild(child);
    // The clip stays in force until the root pops it, so the fill that follows is cut although it
    // goes straight to the renderer.
    child->ClipToBounds();
    m_renderer->FillRect(wxRect(0, 0, 200, 200), 0x0000FF, 1.0f);
    root.PopClipRect();
    // The far edges are exclusive: from 20 with a size of 50 x 30, the last pixel inside is 69,
    // 49, and both 70 across and 50 down are already outside.
    EXPECT_TRUE(Near(20, 20, {255, 0, 0}));
    EXPECT_TRUE(Near(69, 49, {255, 0, 0}));
    EXPECT_TRUE(Near(19, 20, {0, 0, 0}));
    EXPECT_TRUE(Near(20, 19, {0, 0, 0}));
    EXPECT_TRUE(Near(70, 49, {0, 0, 0}));
    EXPECT_TRUE(Near(69, 50, {0, 0, 0}));
}
