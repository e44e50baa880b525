// Widgets drawn by the OpenGL renderer into a real window (Xvfb with Mesa's software
// renderer): the grey form of a disabled bitmap, a static box's title and a modal
// message dialog compared with its stored picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "guilib/baseContainer.h"
#include "guilib/bitmap.h"
#include "guilib/button.h"
#include "guilib/messageDialog.h"
#include "guilib/staticBox.h"
#include "qjcommon/freetypeFont.h"
#include "support/glrendering.h"
#include "support/glwindow.h"
#include "support/guiskins.h"

namespace
{

// Draws a disabled bitmap, a static box and a modal dialog through the real OpenGL renderer and
// checks them by pixels, by the sprite draws requested and, for the dialog, against a stored
// picture. The fixture's renderer notes each sprite draw before passing it on, so a test can see
// the shader and alpha asked for as well as the result. Tests that paint a widget directly set the
// global origin to its window position first and put it back afterwards. The dialog test paints
// and sends pointer events through the root instead.
constexpr int kWidgetsWidth = 640;
constexpr int kWidgetsHeight = 360;
const char* const kWidgetsSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// The window renderer, keeping the sprite draws it is asked for.
class TDrawNotingOGL : public TGraphicsOGL
{
  public:
    using TGraphicsOGL::TGraphicsOGL;
    void DrawSprite(TRenderSprite* sprite, const TSpriteDraw& draw) override
    {
        // Noted before the base class draws, with the values exactly as the widget passed them.
        draws.push_back(draw);
        TGraphicsOGL::DrawSprite(sprite, draw);
    }
    std::vector<TSpriteDraw> draws;
};

class GLWidgets : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitFreetype()); }
    void SetUp() override
    {
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        auto renderer = InstallTestRenderer(std::make_unique<TDrawNotingOGL>(new TGraphicsSubSystemGL(m_window.Get()),
                                                                             TGraphicsOGLSettings{}, m_window.Get()),
                                            kWidgetsWidth, kWidgetsHeight);
        ASSERT_NE(renderer, nullptr);
        // The renderer comes back as a base class pointer; the object behind it is the
        // TDrawNotingOGL made above, so the static cast holds. Ownership passes from one unique
        // pointer to the other.
        m_renderer.reset(static_cast<TDrawNotingOGL*>(renderer.release()));
        m_renderer->SetClearColor(0x000000);
        m_renderer->BeginDraw(true, 0);
    }
    void TearDown() override
    {
        // The renderer is null when SetUp stopped at one of its assertions, and TearDown runs all
        // the same. Otherwise this closes the frame SetUp began.
        if (m_renderer)
            m_renderer->EndDraw();
        // Released while the renderer is still there; the global interface is cleared before the
        // renderer itself is destroyed.
        GetGuiDefaultFont().ReleaseResources();
        SetGraphicsInterface(nullptr);
        m_renderer.reset();
    }
    TRGBImage Read() { return ReadRenderTarget(*m_renderer->GetSubSystem(), kWidgetsWidth, kWidgetsHeight); }
    static int BrightIn(const TRGBImage& image, int top, int bottom)
    {
        int count = 0;
        for (int y = std::max(0, top); y < std::min(bottom, image.height); ++y)
            for (int x = 0; x < image.width; ++x) {
                const uint8_t* p = &image.pixels[size_t(y * image.width + x) * 3];
                // One channel above 100 is enough: (0, 0, 160) counts, (100, 100, 100) does not.
                // Rows run from top up to but not including bottom, across the whole width.
                count += p[0] > 100 || p[1] > 100 || p[2] > 100;
            }
        return count;
    }

    TTestGLWindow m_window{kWidgetsWidth, kWidgetsHeight};
    std::unique_ptr<TDrawNotingOGL> m_renderer;
};

} // namespace

TEST_F(GLWidgets, ADisabledBitmapWithoutItsOwnPictureDrawsGreyAtHalfOpacity)
{
    // Red, but for the top-left texel: the renderer draws a uniform top or left margin of a
    // picture as a plain fill, which no shader changes.
    TRGBImage image;
    image.width = image.height = 32;
    image.pixels.assign(32 * 32 * 3, 0);
    for (size_t i = 0; i < image.pixels.size(); i += 3)
        image.pixels[i] = 255;
    image.pixels[0] = 254;
    const std::string red = (TGuiSkins::Get().Root() / "glwidgets-red.png").string();
    ASSERT_TRUE(WritePngRGB(red, image));
    Container panel("panel");
    auto* bitmap = new Bitmap(red, "");
    panel.AdoptChild(bitmap);
    bitmap->SetBounds({0, 0, 32, 32});
    bitmap->m_opacity = 0.8f;
    // The panel is disabled, not the bitmap, so the bitmap has to take the state from its parent.
    panel.SetEnabled(false);
    // The shader is made on the first disabled paint, so the count is taken before it. Shader
    // numbers start at 1: the one appended after this many has the number before + 1.
    const int before = m_renderer->GetScriptShaderCount();
    g_origin = {10, 10};
    bitmap->Paint();
    ASSERT_EQ(m_renderer->draws.size(), 1u);
    EXPECT_EQ(m_renderer->GetScriptShaderCount(), before + 1);
    EXPECT_EQ(m_renderer->draws[0].shader, before + 1) << "the position it was appended at";
    EXPECT_EQ(Bitmap::GetGrayscaleShaderIndex(), before + 1);
    // The bitmap's own opacity of 0.8 is halved, not replaced: 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(m_renderer->draws[0].alpha, 0.4f);
    bitmap->Paint();
    EXPECT_EQ(m_renderer->GetScriptShaderCount(), before + 1) << "made once";
    EXPECT_EQ(m_renderer->draws[1].shader, before + 1);
    // The origin is global and would shift what is painted next.
    g_origin = {0, 0};

    // At origin (10, 10) the 32-pixel picture covers 10 to 41 both ways, so (26, 26) is its middle
    // and x = 50 lies outside. Red turned grey has three nearly equal channels.
    const std::array<int, 3> grey = ReadRenderTargetPixel(*m_renderer->GetSubSystem(), 26, 26, kWidgetsHeight);
    EXPECT_GT(grey[0], 10);
    EXPECT_NEAR(grey[0], grey[1], 2);
    EXPECT_NEAR(grey[0], grey[2], 2);
    const std::array<int, 3> outside = ReadRenderTargetPixel(*m_renderer->GetSubSystem(), 50, 26, kWidgetsHeight);
    EXPECT_EQ(outside, (std::array<int, 3>{0, 0, 0}));
}

TEST_F(GLWidgets, AStaticBoxDrawsItsTitleAboveItsTopEdge)
{
    // Loaded here and not in SetUp, because the dialog test gets its font from a skin.
    ASSERT_TRUE(GetGuiDefaultFont().LoadFont(FromUTF8(kWidgetsSans), 14.0f, 0xFFFFFF, false, 0, 0, false, wxPoint()));
    const int lineHeight = GetGuiDefaultFont().GetLineHeight();
    GetGuiDefaultFont().GetTextWidthString("Settings"); // the ascent that places the baseline
    StaticBox box("Settings");
    box.SetBounds({20, 100, 200, 80});
    box.UpdateSize();
    g_origin = {20, 100};
    box.Paint();
    g_origin = {0, 0};
    const TRGBImage image = Read();
    // The title fills the band above the box that ends at its top edge, row 100. With a line
    // height of 17 that is rows 81 to 99; the next two checks find nothing bright below or above
    // it.
    EXPECT_GT(BrightIn(image, 100 - 2 - lineHeight, 100), 20);
    EXPECT_EQ(BrightIn(image, 100, kWidgetsHeight), 0) << "nothing inside the empty box";
    EXPECT_EQ(BrightIn(image, 0, 100 - 2 - lineHeight), 0);
    // In other words, the top margin must be at least the line height plus 2, or the title would
    // reach beyond the space kept for it.
    EXPECT_GE(float(100 - lineHeight - 2), 100.0f - box.m_marginTop) << "within the reserved top margin";
}

TEST_F(GLWidgets, AModalYesNoDialogMatchesItsPictureAndGoesAfterNo)
{
    const TGuiSkins& skins = TGuiSkins::Get();
    // The style sheet below names the font by file name, so the font is copied into the skin's own
    // folder.
    skins.Copy(kWidgetsSans, "skins/76/widgets.ttf");
    skins.Write("skins/76/skin.css", "global { font_family: widgets.ttf; font_size: 13; }\n"
                                     "dialog { background: #283040; border: 1px solid #a0a0b0; padding: 4; }\n"
                                     "dialogtitle { background: #3050a0; height: 24; color: #ffffff; }\n"
                                     "close { background: #c03030; width: 14; height: 14; right: 9; top: 9; }\n"
                                     "label { color: #e0e0e0; padding: 6; }\n"
                                     "button { background: #505868; color: #ffffff; padding: 6; "
                                     "border: 1px solid #c0c0c0; }\n"
                                     "button:hover { background: #7080a0; }\n");
    // Starts as true, so that false can only have come from the callback.
    bool answered = true;
    int calls = 0;
    {
        // The block destroys the root while the renderer and font still exist, and before the two
        // variables the callback refers to.
        BaseContainer root;
        skins.Load(*root.GetSkin(), "", 76);
        root.SetSize(kWidgetsWidth, kWidgetsHeight);
        auto* dialog = new MessageDialog("Leave the game now? Everything since the last save will be lost.",
                                         "Question", true);
        dialog->ShowModal(&root, [&](bool result) {
            answered = result;
            ++calls;
        });
        Button* no = nullptr;
        for (Component* child : dialog->GetContent()->GetChildren())
            if (auto* button = dynamic_cast<Button*>(child); button && button->GetText() == "No")
                no = button;
        ASSERT_NE(no, nullptr);
        // Painted before the button's size and position are read for the clicks below.
        root.Paint();
        const TRGBImage shown = Read();
        const int difference = CompareWithReference(shown, "guilib", "message_dialog.png");
        ASSERT_GE(difference, 0);
        EXPECT_LE(difference, 24);
        EXPECT_GT(BrightIn(shown, 0, kWidgetsHeight), 1000);

        // The middle of the button in its own coordinates, which LocalToScreen turns into window
        // coordinates in place.
        int x = int(no->m_width) / 2, y = int(no->m_height) / 2;
        no->LocalToScreen(x, y, false);
        const bool left[5] = {true, false, false, false, false};
        const bool none[5] = {};
        Event move(eMouseMove, x, y, none, 0, false, false, false, false);
        Event press(eMousePressed, x, y, left, 0, false, false, false, false);
        Event release(eMouseReleased, x, y, none, 0, false, false, false, false);
        // The move comes first so that the root knows the button is under the pointer before the
        // press; the answer is expected once the release has been handled.
        root.HandleEvent(&move);
        root.HandleEvent(&press);
        root.HandleEvent(&release);
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(answered);
        // The popup list is checked after one more event, so the dialog need not be gone from it
        // while the click that closes it is still being handled.
        Event next(eMouseMove, 1, 1, none, 0, false, false, false, false);
        root.HandleEvent(&next);
        EXPECT_TRUE(root.GetPopups().empty());
        // A new frame clears the old picture; without it the dialog's pixels would still be there
        // to count.
        m_renderer->BeginDraw(true, 0);
        root.Paint();
        EXPECT_EQ(BrightIn(Read(), 0, kWidgetsHeight), 0) << "the root paints without the dialog";
    }
}
