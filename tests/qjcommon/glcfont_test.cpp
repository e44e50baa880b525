// A bitmap font text drawn by the OpenGL renderer into a real window (Xvfb with Mesa's
// software renderer) from its glyph atlas, compared with the same letters drawn from the
// untrimmed font picture and with a stored image.
#include <gtest/gtest.h>

#include <string>

#include "support/fontrows.h"
#include "support/glrendering.h"
#include "support/glwindow.h"
#include "support/pngimage.h"

namespace
{

// Draws one short string twice at the same place, first through the font manager and then cell by
// cell from a plain picture, and requires the two readbacks to agree. The fixture brings up the
// window, the renderer and the current paint control in that order; TearDown frees the fonts and
// the picture while the renderer still exists. The first result is read before the second drawing
// starts, because both use the same target.
constexpr int kBitmapWidth = 112;
constexpr int kBitmapHeight = 40;

class GLBitmapFont : public ::testing::Test
{
  protected:
    GLBitmapFont()
    {
        // Player mode is global, so the earlier value is kept for the destructor, which puts it
        // back even when an assertion in SetUp fails.
        m_bPlayerMode = IsPlayerMode();
        SetPlayerMode(true);
    }
    ~GLBitmapFont() override { SetPlayerMode(m_bPlayerMode); }
    void SetUp() override
    {
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_renderer = MakeWindowRenderer(m_window, kBitmapWidth, kBitmapHeight);
        ASSERT_NE(m_renderer, nullptr);
        m_control.Init(kBitmapWidth, kBitmapHeight);
        TPaintControl::SetCurrent(&m_control);
    }
    void TearDown() override
    {
        m_manager.Clear();
        m_plain.reset();
        TPaintControl::SetCurrent(nullptr);
        SetGraphicsInterface(nullptr);
        m_renderer.reset();
    }

    /// The bound render target, top row first.
    TRGBImage Read() { return ReadRenderTarget(*m_renderer->GetSubSystem(), kBitmapWidth, kBitmapHeight); }

    TTestGLWindow m_window{kBitmapWidth, kBitmapHeight};
    std::unique_ptr<TGraphicsOGL> m_renderer;
    TPaintControl m_control;
    TTempDir m_folder;
    TGloamcrestGame m_game;
    TFontManager m_manager;
    std::unique_ptr<TPictureIO> m_plain;
    bool m_bPlayerMode = false;
};

} // namespace

TEST_F(GLBitmapFont, AtlasTextMatchesTheUntrimmedPicture)
{
    const std::u16string alphabet = u"abcd";
    const std::string path = m_folder / "letters.png";
    ASSERT_TRUE(
        WriteFontPicture(path, 4, 16, 20, wxPoint(3, 4), 10, 14, {0x0000FF, 0x00FF00, 0xFF0000}, true));
    TZorObjRef row = MakeBitmapFontRow(m_game, "letters", alphabet, 4, 16, 20);
    row.SetSprite(XmlId::FontSprite, PictureSprite(path), 2);
    row.SetInt(XmlId::FontLetterSpacing, 2, 2);
    TZorObjList list;
    list.AddRef(row);
    m_manager.AddFonts(list);
    m_manager.SelectFont(row);

    const std::u16string text = u"abcda";
    m_renderer->SetClearColor(0x202020);
    m_renderer->BeginDraw(true, 0);
    m_manager.DrawText(text, eAlignLeft, wxPoint(4, 10), 1.0f);
    const TRGBImage atlas = Read();
    ASSERT_NE(m_manager.GetCurrentFont()->GetPicture().GetSprite(), nullptr);
    // The font picture is only 4 * 16 = 64 wide, so a width of 512 shows that the text came from
    // the atlas.
    EXPECT_EQ(m_manager.GetCurrentFont()->GetPicture().GetWidth(), 512);

    // The same letters cut from the whole picture at the untrimmed places.
    m_plain = std::make_unique<TPictureIO>(PictureSprite(path), false);
    ASSERT_TRUE(m_plain->LoadWithoutTrim(m_plain->GetPath()));
    m_renderer->BeginDraw(true, 0);
    int x = 4;
    // The pitch is 16 + 2 = 18, which puts the letters at x = 4, 22, 40, 58 and 76; the last cell
    // ends at 92, inside the 112 wide target.
    for (const char16_t c : text) {
        const int cell = int(alphabet.find(c));
        m_plain->SetPosition(wxPoint(x, 10), -1.0f);
        m_plain->DrawClipped(wxRect(cell * 16, 0, 16, 20), 1.0f, 0xFFFFFFFFu);
        x += 16 + 2;
    }
    const TRGBImage plain = Read();

    int coloured = 0;
    for (size_t i = 0; i < atlas.pixels.size(); i += 3)
        coloured += atlas.pixels[i] > 100 || atlas.pixels[i + 1] > 100 || atlas.pixels[i + 2] > 100;
    // Half the area of five 10 x 14 letters, 350 pixels; two blank pictures would otherwise agree
    // with each other.
    EXPECT_GT(coloured, 5 * 10 * 14 / 2);
    EXPECT_LE(MaxChannelDifference(atlas, plain), 2);
    const int difference = CompareWithReference(atlas, "qjcommon", "bitmap_font_text.png");
    ASSERT_GE(difference, 0);
    EXPECT_LE(difference, 3);
}
