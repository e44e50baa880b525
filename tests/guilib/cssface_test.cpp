// Styled widgets: faces built from the cascade, their placement, nine-rect and
// tiled pictures, the per-state faces and text colours, and the font cache.
#include "guilib/cssSkinnedObject.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <memory>
#include <string>

#include "graphicslib/picture.h"
#include "guilib/baseContainer.h"
#include "guilib/label.h"
#include "guilib/sizer.h"
#include "qjcommon/freetypeFont.h"
#include "support/guiskins.h"
#include "support/recordingrenderer.h"

namespace
{

// Parses the text into a sheet of its own and builds a face from the rules for one name in the
// no-state form, so the global sheet is neither read nor changed. The sheet is gone when this
// returns while the tests go on to paint the face, so a face must not depend on the sheet it came
// from.
std::unique_ptr<CssFace> FaceOf(const std::string& sheetText, const char* name = "x")
{
    CssStyleSheet sheet;
    sheet.Parse(sheetText);
    return MakeCssFace(sheet.Query({CssSelector{name, eCssStateNone}}));
}

/// A styled component that can be placed under a root by hand.
class Styled : public CssSkinnedObject, public Component
{
  public:
    // The name is what selectors match: a rule for "button" reaches a Styled made with "button".
    explicit Styled(const char* name) : Component(name) {}
};

// Paint takes no renderer, yet what it draws turns up in m_renderer's lists, where the tests read
// it. Those lists grow for the length of a test, so a second paint either needs a clear first or a
// count that includes the earlier draws. The style sheet is shared by the whole process and is
// therefore emptied on both sides of each test.
class CssFaceTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitFreetype()); }
    void SetUp() override { GetStyleSheet().Clear(); }
    void TearDown() override { GetStyleSheet().Clear(); }
    TRecordingRenderer m_renderer;
};

} // namespace

TEST_F(CssFaceTest, PlacementByOffsetsAndSize)
{
    struct TCase {
        const char* css;
        Rect expected;
    };
    // Rects are x, y, width, height inside a box of 100 x 30. A right offset counts back from the
    // far edge, 100 - 10 - 16 = 74, and bottom does the same, 30 - 2 - 8 = 20. An offset without a
    // size moves the box but keeps its full extent, so left: 5 still gives a width of 100.
    const TCase cases[] = {
        {"x { right: 10; width: 16; }", {74, 0, 16, 30}},
        {"x { left: 5; }", {5, 0, 100, 30}},
        {"x { top: 3; height: 8; }", {0, 3, 100, 8}},
        {"x { bottom: 2; height: 8; }", {0, 20, 100, 8}},
        {"x { }", {0, 0, 100, 30}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FaceOf(c.css)->PlaceRect({0, 0, 100, 30}), c.expected) << c.css;
}

TEST_F(CssFaceTest, DeclarationsFillTheFace)
{
    const auto face = FaceOf("x { background: #ff0000; border: 1px solid #00ff00; color: #0000ff; opacity: 0.5; "
                             "ninerect: 1 2 3 4; font_family: Arial; font_size: 13; background-repeat: repeat-x; "
                             "text-background-color: #102030; }");
    // The sheet writes colours as red, green, blue, while the face holds red in the lowest byte:
    // #ff0000 becomes 0x000000FF and #102030 becomes 0x00302010.
    EXPECT_EQ(face->m_backgroundColour, 0x000000FF);
    EXPECT_EQ(face->m_borderTop, 0x0000FF00);
    EXPECT_EQ(face->m_borderLeft, 0x0000FF00);
    EXPECT_EQ(face->m_textColour, 0x00FF0000);
    EXPECT_FLOAT_EQ(face->m_opacity, 0.5f);
    EXPECT_EQ(face->m_nineLeft, 1.0f);
    EXPECT_EQ(face->m_nineBottom, 4.0f);
    EXPECT_EQ(face->m_fontFamily, "Arial");
    EXPECT_EQ(face->m_fontSize, 13.0);
    // repeat-x sets the same flag that a plain repeat sets in the tiling test further down.
    EXPECT_TRUE(face->m_tiled);
    EXPECT_EQ(face->m_textBackgroundColour, 0x00302010);
    // The number of values decides how they are spread. A single 6 reaches the right side too, in
    // a pair the second value is the top, and a list of three leaves the left side at 0.
    EXPECT_EQ(FaceOf("x { ninerect: 6; }")->m_nineRight, 6.0f);
    EXPECT_EQ(FaceOf("x { ninerect: 6 7; }")->m_nineTop, 7.0f);
    EXPECT_EQ(FaceOf("x { ninerect: 6 7 8; }")->m_nineLeft, 0.0f);
}

// A skin file is outside input: offsets, sizes and line heights out of int's range (or not a
// number at all) are clamped to it, NaN counts as 0.
TEST_F(CssFaceTest, NumbersOutsideTheIntRangeAreClamped)
{
    struct TCase {
        const char* value;
        int expected;
        int lineHeight; // bounded further: it is added to the font's line height
    };
    // 1e10 lies above INT_MAX, about 2.1e9, and so ends there. Fractions are cut towards zero,
    // which makes -3.5 a -3 and not a -4. The line height has a tighter bound of one million
    // either way.
    const TCase cases[] = {
        {"1e10", INT_MAX, 1000000}, {"-1e30", INT_MIN, -1000000}, {"-nan", 0, 0}, {"12.9", 12, 12}, {"-3.5", -3, -3},
    };
    for (const TCase& c : cases) {
        // The same value goes into all six lengths, so each is checked by a single face. The fill,
        // border and nine-rect values give Paint more coordinates to derive from the extreme box.
        const std::string css = std::string("x { right: ") + c.value + "; top: " + c.value + "; left: " + c.value +
                                "; bottom: " + c.value + "; width: " + c.value + "; height: " + c.value +
                                "; background: #ff0000; border: 1px solid #00ff00; ninerect: 1 2 3 4; }";
        const auto face = FaceOf(css);
        face->Paint({0, 0, 100, 30}); // the placed box lies far outside int's range: clamped too
        EXPECT_EQ(face->m_right, c.expected) << c.value;
        EXPECT_EQ(face->m_top, c.expected) << c.value;
        EXPECT_EQ(face->m_left, c.expected) << c.value;
        EXPECT_EQ(face->m_bottom, c.expected) << c.value;
        EXPECT_EQ(face->m_width, c.expected) << c.value;
        EXPECT_EQ(face->m_height, c.expected) << c.value;

        // Line height is read by ApplyStyle into the widget, not into the face, so this half needs
        // the global sheet and a widget under a root; without a root the widget would stay
        // unstyled.
        GetStyleSheet().Parse(std::string("button { line-height: ") + c.value + "; }");
        BaseContainer root;
        auto* button = new Styled("button");
        root.AdoptChild(button);
        button->ApplyStyle();
        EXPECT_EQ(button->m_lineHeight, c.lineHeight) << c.value;
        GetStyleSheet().Clear();
    }
}

// Paddings, margins and line heights from a skin file take part in the int arithmetic of
// layout: values beyond any screen are bounded when they are read, NaN counts as 0.
TEST_F(CssFaceTest, HugeLengthsLayOutWithoutOverflow)
{
    // 2147483647 is a case of its own: it fits an int, but as a float it rounds up to 2147483648,
    // which no longer does.
    for (const char* value : {"1e30", "-1e30", "2147483647", "-nan"}) {
        const std::string v = value;
        GetStyleSheet().Parse("label { padding: " + v + "; margin: " + v + "; line-height: " + v + "; }");
        BaseContainer root;
        root.SetSize(800, 600);
        auto* box = new Container("box");
        root.AdoptChild(box);
        auto* sizer = new AlignSizer(1);
        box->SetSizer(sizer);
        // Two lines of text bring the line height into the label's measuring.
        auto* label = new Label("two\nlines");
        sizer->Add(label);
        label->ApplyStyle();
        EXPECT_TRUE(std::isfinite(label->m_paddingLeft)) << value;
        EXPECT_TRUE(std::isfinite(label->m_marginTop)) << value;
        // No results are compared from here on. The calls exist to run the layout arithmetic on
        // the bounded values; signed overflow is undefined behaviour, which a build with a
        // sanitizer reports.
        box->SetSize(400, 300);
        label->Layout();
        label->UpdateSize();
        box->Layout();
        GetStyleSheet().Clear();
    }
}

TEST_F(CssFaceTest, GradientsWithFewerThanTwoColours)
{
    // With two stops and a colour in one declaration, only the gradient is drawn, so the fill list
    // must stay empty.
    const auto two = FaceOf("x { background: linear-gradient(#ffffff, #000000) #ff0000; }");
    ASSERT_EQ(two->m_stops.size(), 2u);
    two->Paint({0, 0, 10, 10});
    ASSERT_EQ(m_renderer.gradients.size(), 1u) << "the gradient wins over the colour";
    EXPECT_TRUE(m_renderer.fills.empty());

    // A gradient of one colour leaves no stops behind and is painted as a plain fill of that
    // colour.
    const auto one = FaceOf("x { background-image: linear-gradient(#00ff00); }");
    EXPECT_TRUE(one->m_stops.empty());
    one->Paint({0, 0, 10, 10});
    ASSERT_EQ(m_renderer.fills.size(), 1u);
    EXPECT_EQ(m_renderer.fills[0].colour, 0x0000FF00u);

    // Without colours nothing is drawn at all. Both counts are still 1 from the two faces painted
    // before.
    const auto none = FaceOf("x { background-image: linear-gradient(); }");
    none->Paint({0, 0, 10, 10});
    EXPECT_EQ(m_renderer.fills.size(), 1u);
    EXPECT_EQ(m_renderer.gradients.size(), 1u);
}

TEST_F(CssFaceTest, BordersAreLinesAtTheEdges)
{
    const auto face = FaceOf("x { border-top: #ff0000; border-right: #0000ff; }");
    // Line ends are whole pixels with the fraction cut off: the right edge is 10.5 + 30 = 40.5,
    // drawn at 40, and the bottom is 20.5 + 40 = 60.5, drawn at 60. Sides without a border add no
    // line.
    face->Paint({10.5f, 20.5f, 30, 40});
    ASSERT_EQ(m_renderer.lines.size(), 2u);
    EXPECT_EQ(m_renderer.lines[0].from, wxPoint(10, 20));
    EXPECT_EQ(m_renderer.lines[0].to, wxPoint(40, 20));
    EXPECT_EQ(m_renderer.lines[1].from, wxPoint(40, 20));
    EXPECT_EQ(m_renderer.lines[1].to, wxPoint(40, 60));
}

TEST_F(CssFaceTest, NineRectKeepsTheCornersAndStretchesTheRest)
{
    const std::string png = TGuiSkins::Get().WritePng("nine.png", 32, 32, 10, 20, 30);
    const auto face = FaceOf("x { background-image: url(" + png + "); ninerect: 4; }");
    // Corners of 4 leave 100 - 8 = 92 for the middle column and 20 - 8 = 12 for the middle row.
    face->Paint({0, 0, 100, 20});
    ASSERT_EQ(m_renderer.draws.size(), 9u);
    const float widths[3] = {4, 92, 4}, heights[3] = {4, 12, 4};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            // The cells are drawn row by row, left to right, so cell 8 is the bottom right one. It
            // starts at 100 - 4 = 96 in the box and at 32 - 4 = 28 in the picture.
            const TSpriteDraw& d = m_renderer.draws[size_t(j * 3 + i)];
            EXPECT_EQ(d.destination.width, widths[i]) << i << "," << j;
            EXPECT_EQ(d.destination.height, heights[j]) << i << "," << j;
        }
    EXPECT_EQ(m_renderer.draws[8].destination.x, 96.0f);
    EXPECT_EQ(m_renderer.draws[8].source, wxRect(28, 28, 4, 4));

    m_renderer.draws.clear();
    // Two sides of 20 do not fit a width of 30. The middle column becomes 0 wide instead of -10,
    // and the right column follows straight after the left one at 20. All nine draws are still
    // made.
    const auto narrow = FaceOf("x { background-image: url(" + png + "); ninerect: 20; }");
    narrow->Paint({0, 0, 30, 40});
    ASSERT_EQ(m_renderer.draws.size(), 9u);
    EXPECT_EQ(m_renderer.draws[1].destination.width, 0.0f);
    EXPECT_EQ(m_renderer.draws[2].destination.x, 20.0f);

    // Nine values far beyond int's range, or not numbers: clamped, nothing overflows.
    for (const char* value : {"1e10", "3 1e30 -1e30 -nan", "1e10 -nan", "2147483647 -2147483648"}) {
        m_renderer.draws.clear();
        FaceOf("x { background-image: url(" + png + "); ninerect: " + value + "; }")->Paint({0, 0, 100, 20});
        EXPECT_EQ(m_renderer.draws.size(), 9u) << value;
    }
}

TEST_F(CssFaceTest, AnOffsetTakesThePicturesSizeOnce)
{
    const std::string png = TGuiSkins::Get().WritePng("icon24.png", 24, 24, 1, 2, 3);
    // An offset without width or height makes the picture keep its own size instead of filling the
    // box. Paint writes the 24 x 24 into the face, and the right offset of 0 then places it at 100
    // - 0 - 24 = 76.
    const auto face = FaceOf("x { background-image: url(" + png + "); right: 0; }");
    face->Paint({0, 0, 100, 50});
    EXPECT_EQ(face->m_width, 24);
    EXPECT_EQ(face->m_height, 24);
    ASSERT_EQ(m_renderer.draws.size(), 1u);
    EXPECT_EQ(m_renderer.draws[0].destination, (TFloatRect{76, 0, 24, 24}));
}

TEST_F(CssFaceTest, TiledPicturesSampleTwiceTheirBoxWithoutClipping)
{
    const std::string png = TGuiSkins::Get().WritePng("tile.png", 16, 16, 1, 2, 3);
    const auto face = FaceOf("x { background: url(" + png + ") repeat; }");
    EXPECT_TRUE(face->m_tiled);
    face->Paint({0, 0, 64, 32});
    ASSERT_EQ(m_renderer.draws.size(), 1u);
    // The source is twice the 64 x 32 box and reaches far past the 16 x 16 picture, so the draw
    // relies on the texture repeating and must not be clipped to the picture. That is a renderer
    // flag, which later draws would inherit if it stayed set.
    EXPECT_EQ(m_renderer.draws[0].source, wxRect(0, 0, 128, 64));
    EXPECT_FALSE(m_renderer.GetNoClip()) << "the no-clip flag is restored";
}

TEST_F(CssFaceTest, WidgetsOutsideARootAreNotStyled)
{
    // The star matches every name, so the missing root is the only reason the widget gets no face.
    GetStyleSheet().Parse("* { color: #ff0000; }");
    SetDefaultTextColour(0x123456);
    Styled alone("button");
    alone.ApplyStyle();
    EXPECT_EQ(alone.GetFace(), nullptr);
    // Painting without a face must still work: it draws nothing from the sheet and leaves the text
    // background at kCssNoColour.
    alone.CssSkinnedObject::Paint({0, 0, 10, 10}, true, false, false);
    EXPECT_EQ(alone.m_textBackgroundColour, kCssNoColour);
    EXPECT_EQ(alone.GetTextColour(true, false, false), 0x123456);
    // The default text colour is global and the fixture does not reset it, so the test puts back 0
    // for those that follow.
    SetDefaultTextColour(0);
}

TEST_F(CssFaceTest, StateFacesAndTextColours)
{
    // No widget called glyph is created: the "button glyph" rules give the button itself a second
    // face, with its own checked form.
    GetStyleSheet().Parse("button { color: #000001; padding: 3; margin-left: 2; line-height: 4; }\n"
                          "button:hover { color: #000002; background: #ffffff; }\n"
                          "button:down { color: #000003; background: #000000; }\n"
                          "button:disabled { color: #000004; }\n"
                          "button glyph { background: #00ff00; }\n"
                          "button glyph:checked { background: #0000ff; }");
    BaseContainer root;
    auto* button = new Styled("button");
    root.AdoptChild(button);
    button->ApplyStyle();
    ASSERT_NE(button->GetFace(), nullptr);
    EXPECT_EQ(button->m_paddingTop, 3.0f);
    EXPECT_EQ(button->m_marginLeft, 2.0f);
    EXPECT_EQ(button->m_lineHeight, 4);
    // The flags are enabled, hover and down, in that order. A disabled widget takes the disabled
    // colour whatever the other two say; otherwise hover is asked before down, and the plain
    // colour comes last.
    EXPECT_EQ(button->GetTextColour(true, true, true), 0x00020000) << "hover before down";
    EXPECT_EQ(button->GetTextColour(true, false, true), 0x00030000);
    EXPECT_EQ(button->GetTextColour(false, true, true), 0x00040000);
    EXPECT_EQ(button->GetTextColour(true, false, false), 0x00010000);

    // Painting ranks the states the other way round from the text colour: with both flags set, the
    // down face (black) is filled and not the hover face (white). The glyph's face follows on top.
    button->CssSkinnedObject::Paint({0, 0, 10, 10}, true, true, true);
    ASSERT_EQ(m_renderer.fills.size(), 2u);
    EXPECT_EQ(m_renderer.fills[0].colour, 0u) << "down before hover";
    EXPECT_EQ(m_renderer.fills[1].colour, 0x0000FF00u) << "then the glyph";
    button->PaintCheckedGlyph({0, 0, 10, 10});
    EXPECT_EQ(m_renderer.fills.back().colour, 0x00FF0000u);
}

TEST_F(CssFaceTest, TheTextBackgroundFollowsThePaintedFaceAndAReloadTakesTheNewSheet)
{
    GetStyleSheet().Parse("button { color: #000001; background-image: linear-gradient(#ff0000, #0000fe); }");
    BaseContainer root;
    auto* button = new Styled("button");
    root.AdoptChild(button);
    TFreetypeFont font{16};
    button->m_font = &font;
    button->ApplyStyle();
    // Painting a gradient gives text a single background, the blend of both stops: 0x0000FF and
    // 0xFE0000 halve to 0x00007F and 0x7F0000, together 0x7F007F. The widget's font receives the
    // same value for its subpixel rendering.
    button->CssSkinnedObject::Paint({0, 0, 10, 10}, true, false, false);
    EXPECT_EQ(button->m_textBackgroundColour, 0x7F007F) << "the two stops blended";
    EXPECT_EQ(font.GetSubpixelBackground(), 0x7F007Fu);

    // A new sheet reaches a styled widget only through a reload, which also gives back the default font.
    GetStyleSheet().Clear();
    GetStyleSheet().Parse("button { color: #000002; background: #ffffff; text-background-color: #00ff00; }");
    // A widget that already has its style keeps it here, so the colour is still that of the old
    // sheet.
    button->ApplyStyle();
    EXPECT_EQ(button->GetTextColour(true, false, false), 0x010000);
    root.ReloadStyle();
    EXPECT_EQ(button->GetTextColour(true, false, false), 0x020000);
    EXPECT_EQ(button->m_font, &GetGuiDefaultFont());
    // The reload has put the default font back, so the test's font must be set again to see what
    // Paint passes to it.
    button->m_font = &font;
    button->CssSkinnedObject::Paint({0, 0, 10, 10}, true, false, false);
    EXPECT_EQ(button->m_textBackgroundColour, 0x00FF00) << "the text background wins over the fill";
    EXPECT_EQ(font.GetSubpixelBackground(), 0x00FF00u);
    EXPECT_EQ(m_renderer.fills.back().colour, 0xFFFFFFu);
}

TEST_F(CssFaceTest, FontKeysIgnoreTheLocaleAndFontsAreShared)
{
    // A null locale only asks for the current one. The result is copied because a later setlocale
    // call may overwrite the string it points to.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // Both locales write a decimal comma. setlocale changes nothing when a locale is not
    // installed, so without either of them the keys are checked under the current one.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    // A key is the family, a semicolon and the size with six decimals after a point. With a comma
    // from the locale, one font could end up under two keys.
    EXPECT_EQ(CssFontKey("", 12.0), ";12.000000");
    EXPECT_EQ(CssFontKey("Arial", 12.5), "Arial;12.500000");
    std::setlocale(LC_NUMERIC, saved.c_str());

    GetStyleSheet().Parse("a { font_size: 15; }\nb { font_size: 15; }");
    BaseContainer root;
    auto* a = new Styled("a");
    auto* b = new Styled("b");
    root.AdoptChild(a);
    root.AdoptChild(b);
    a->ApplyStyle();
    b->ApplyStyle();
    // Neither rule names a family, so both widgets ask for the key ";15.000000" and get the same
    // font object.
    EXPECT_NE(a->GetFont(), &GetGuiDefaultFont());
    EXPECT_EQ(a->GetFont(), b->GetFont());
    EXPECT_EQ(GetCssFontCache().count(";15.000000"), 1u);
    EXPECT_EQ(a->GetFont()->GetSize(), 15);

    // A font size from a skin file beyond any use, or not a number, is bounded before the font
    // is made (the font converts it to int pixels and renders the toolkit's glyphs at it).
    const struct {
        const char* value;
        int size;
    } cases[] = {{"1e30", 256}, {"100000", 256}, {"-nan", 12}, {"-5", 12}, {"256", 256}};
    // The sheet is not cleared between rounds: the newest rule for c wins, and a fresh widget is
    // needed because a styled one keeps its face. Sizes over 256 are cut to 256, while NaN and
    // negative ones become 12.
    for (const auto& c : cases) {
        GetStyleSheet().Parse(std::string("c { font_size: ") + c.value + "; }");
        auto* styled = new Styled("c");
        root.AdoptChild(styled);
        styled->ApplyStyle();
        EXPECT_EQ(styled->GetFont()->GetSize(), c.size) << c.value;
    }
}

TEST_F(CssFaceTest, BlendHalvesEachByte)
{
    // Each byte is halved before the sum, so no carry reaches its neighbour, but the lowest bit is
    // lost: 0xFF and 0xFF give 0x7F + 0x7F = 0xFE, and 0x80 and 0x02 give 0x40 + 0x01 = 0x41.
    EXPECT_EQ(BlendColours(0xFFFFFFFF, 0xFFFFFFFF), 0xFEFEFEFEu);
    EXPECT_EQ(BlendColours(0x00000080, 0x00000002), 0x00000041u);
}
