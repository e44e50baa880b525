// A script editor's code view drawn by the OpenGL renderer into a real window (Xvfb
// with Mesa's software renderer), read back and compared with its stored picture:
// numbered gutter, a line background colour and a style run after a two-byte
// character.
#include "guilib/scriptEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "guilib/baseContainer.h"
#include "guilib/skin.h"
#include "qjcommon/freetypeFont.h"
#include "support/glrendering.h"
#include "support/glwindow.h"
#include "support/pngimage.h"

namespace
{

// Paints a ten-line script editor into a window and checks the pixels: gutter numbers, one line's
// background and one coloured character, then the whole picture against a stored one. The fixture
// prepares the window, renderer, style sheet and editor font; the test calls Paint itself and
// reads the frame back into an RGB image. Two helpers search rectangles of that image, so the
// checks need not know the exact pixels of a glyph. Colours given to the editor are 0xBBGGRR,
// while pixels read back run red, green, blue.
constexpr int kCodeViewWidth = 240;
constexpr int kCodeViewHeight = 230;
const char* const kCodeViewMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

class GLScriptEditor : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitFreetype()); }
    void SetUp() override
    {
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_renderer = MakeWindowRenderer(m_window, kCodeViewWidth, kCodeViewHeight);
        ASSERT_NE(m_renderer, nullptr);
        m_renderer->SetClearColor(0x000000);
        m_renderer->BeginDraw(true, 0);
        GetStyleSheet().Clear();
        GetEditorFont().ReleaseResources();
        SetEditorFontPath(kCodeViewMono);
    }
    void TearDown() override
    {
        // The font lets go of its resources while the renderer still exists; the global interface
        // is cleared next, so that it does not outlive the renderer destroyed last.
        GetEditorFont().ReleaseResources();
        SetGraphicsInterface(nullptr);
        m_renderer.reset();
    }

    // Declared before the renderer, so it is built first and destroyed after it.
    TTestGLWindow m_window{kCodeViewWidth, kCodeViewHeight};
    std::unique_ptr<TGraphicsOGL> m_renderer;
};

/// The strongest pixel of a rectangle by one channel.
std::array<int, 3> StrongestIn(const TRGBImage& image, int x0, int y0, int x1, int y1, int channel)
{
    // Black scores 0 and a pixel must beat the best score, so a rectangle of pure greys comes back
    // as black. For channel 1, (0, 255, 0) scores 510 and (224, 224, 224) scores 0.
    std::array<int, 3> best{0, 0, 0};
    for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x) {
            const uint8_t* p = &image.pixels[size_t(y * image.width + x) * 3];
            const int score = int(p[channel]) * 2 - int(p[(channel + 1) % 3]) - int(p[(channel + 2) % 3]);
            const int bestScore =
                best[size_t(channel)] * 2 - best[size_t((channel + 1) % 3)] - best[size_t((channel + 2) % 3)];
            if (score > bestScore)
                best = {p[0], p[1], p[2]};
        }
    return best;
}

/// The largest of the smallest channel of each pixel of a rectangle: how bright its greys get.
int GreyestIn(const TRGBImage& image, int x0, int y0, int x1, int y1)
{
    int best = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x) {
            const uint8_t* p = &image.pixels[size_t(y * image.width + x) * 3];
            // A strong colour counts as dark here: (255, 0, 0) gives 0, while light grey (224,
            // 224, 224) gives 224.
            best = std::max(best, int(std::min({p[0], p[1], p[2]})));
        }
    return best;
}

} // namespace

TEST_F(GLScriptEditor, TenLinesWithALineColourAndAStyleRunMatchTheirPicture)
{
    BaseContainer root;
    root.SetSize(kCodeViewWidth, kCodeViewHeight);
    Skin* skin = root.GetSkin();
    skin->SetScriptColour("background", 0x302020);
    skin->SetScriptColour("foreground", 0xE0E0E0);
    auto* editor = new ScriptEditor(false);
    editor->SetBounds({0, 0, float(kCodeViewWidth), float(kCodeViewHeight)});
    root.AdoptChild(editor);
    std::string text = "\xc3\xa9 = 1\n";
    // The tenth line gets no newline, which keeps the text at exactly ten lines.
    for (int i = 2; i <= 10; ++i)
        text += "x" + std::to_string(i) + (i < 10 ? "\n" : "");
    editor->SetText(text);
    ASSERT_EQ(editor->GetLines().size(), 10u);
    editor->SetLineColour(1, 0x0000FF);
    // Run positions count bytes: the accented letter takes bytes 0 and 1, so the 1 stands at byte
    // 5 although its character index is 4.
    editor->m_styleRuns = {{5, 6, 0x00FF00}};
    g_origin = {0, 0};
    editor->Paint();
    const TRGBImage shown = ReadRenderTarget(*m_renderer->GetSubSystem(), kCodeViewWidth, kCodeViewHeight);

    TFreetypeFont& font = GetEditorFont();
    const int h = font.GetLineHeight();
    const int gutter = editor->GetGutterWidth();
    ASSERT_GT(h, 0);
    const int oneX = gutter + font.GetTextWidthString("\xc3\xa9 = ");
    const int oneW = font.GetTextWidthString("1");
    // Text starts 2 pixels down, so line n, counted from 0, covers rows 2 + n * h up to 2 + (n +
    // 1) * h.
    const std::array<int, 3> one = StrongestIn(shown, oneX, 2, oneX + oneW, 2 + h, 1);
    EXPECT_GT(one[1], 150) << "the 1 takes the run's green";
    EXPECT_LT(one[0], 100);
    const std::array<int, 3> before = StrongestIn(shown, gutter, 2, oneX - 1, 2 + h, 1);
    EXPECT_LT(before[1] - before[0], 40) << "the text before the run keeps the text colour";
    // Line index 1 is the second line. The rows lie just inside its top, at its middle and just
    // inside its bottom, near the right edge and clear of the short text.
    for (int y : {2 + h + 1, 2 + h + h / 2, 2 + 2 * h - 2})
        EXPECT_TRUE(RenderTargetPixelNear(*m_renderer->GetSubSystem(), kCodeViewWidth - 4, y, kCodeViewHeight,
                                          {255, 0, 0}))
            << y;
    EXPECT_TRUE(RenderTargetPixelNear(*m_renderer->GetSubSystem(), kCodeViewWidth - 4, 2 + h / 2,
                                      kCodeViewHeight, {0x20, 0x20, 0x30}));
    for (int line = 0; line < 10; ++line) {
        EXPECT_GT(GreyestIn(shown, 0, 2 + line * h, gutter, 2 + (line + 1) * h), 120)
            << "a number in the gutter of line " << line + 1;
    }
    const int difference = CompareWithReference(shown, "guilib", "script_editor.png");
    // A negative result has to stop the test here, since it would pass the upper limit below.
    ASSERT_GE(difference, 0);
    EXPECT_LE(difference, 24);
    // The background's smallest channel is 0x20, or 32, so 60 leaves room for it but not for a
    // digit.
    EXPECT_LT(GreyestIn(shown, 0, 2 + 10 * h + 1, gutter, kCodeViewHeight - 1), 60) << "no eleventh number";
}
