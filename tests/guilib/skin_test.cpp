// Skins: the style sheet of a numbered folder, the script, action-part and global
// rules, the default font, the XML description with its skin and part elements,
// colours and faces, and the faces as they draw.
#include "guilib/skin.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "baselib/wxfile.h"
#include "guilib/cssStyleSheet.h"
#include "guilib/textCache.h"
#include "platform/systemFonts.h"
#include "qjcommon/freetypeFont.h"
#include "support/guiskins.h"
#include "support/logcapture.h"
#include "support/recordingrenderer.h"

namespace
{

// Exercises loading a skin from files on disk and drawing with it. Style sheets, a font, a picture
// and an XML description are written before the first test; a test then builds a Skin, loads it
// and reads back colours, faces, the default font or recorded draws. Two numbers matter: the one
// stored with SetSkinNumber picks the skin element of the XML, and the one given to Load picks the
// style sheet folder. The default font and the style sheet are reached through global getters, so
// what a load leaves there is visible to later code.
const char* const kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

class SkinTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(InitFreetype());
        const TGuiSkins& skins = TGuiSkins::Get();
        // Colours are written red first but come back with red in the low byte: #0000ff is read as
        // 0x00FF0000. The plain entry carries a weight and no colour, so its colour lookup gives
        // 0.
        skins.Write("skins/3/skin.css",
                    "script { keyword: #0000ff; comment: #00ff00 bold; plain: bold; background: #ffffff; }\n"
                    "actionparts { walk: #102030; }\n"
                    "button { background: url(button.png); }\n");
        skins.Write("skins/4/skin.css", "global { font_family: myfont.ttf; font_size: 16; }");
        skins.Copy(kMono, "skins/4/myfont.ttf");
        skins.Write("skins/5/skin.css", "global { font_family: missing.ttf; }");
        skins.WritePng("sheet.png", 32, 32, 200, 100, 50);
        // Element order matters here. The first common part stands before the skin that names it
        // and the last one after it, ids 31 and 0 are there for the matching rule, and the faces
        // onlyname and odd are there to be refused. The literal is cut in two so that the full
        // path of the sheet can go into src.
        s_xml = skins.Write("skin.xml", R"(<plist>
  <part name="common"><color name="early">#010101</color></part>
  <skin id="3" part="common">
    <color name="dark">#222</color>
    <color name="text">dark</color>
    <color name="five">#12345</color>
    <color name="blank"> #123</color>
    <face name="panel" solid="#303030" outline="#000000"/>
    <face name="lined" solid="dark" topline="#ff0000" bottomline="#0000ff" shine="1"/>
    <face name="onlyname"/>
    <face name="odd" outline="#ffffff"/>
    <face name="grad" gradient="#ffffff,#000000"/>
    <face name="grad2" gradient="#ffffff, #000000"/>
    <sprite src=")" + (skins.Root() / "sheet.png").string() + R"(">
      <face name="knob" x="0" y="0" w="32" h="32"><innerrect x="4" y="4" w="-4" h="-4"/></face>
      <face name="whole" x="0" y="0" w="16" h="16"/>
    </sprite>
  </skin>
  <skin id="31"><color name="thirtyone">#000001</color></skin>
  <skin id="0"><color name="zero">#000002</color></skin>
  <part name="common"><color name="late">#00ff00</color></part>
</plist>)");
    }
    // The default font is global and outlives a test, so its resources go back here; otherwise a
    // font loaded by one test could still be there for the next.
    void TearDown() override { GetGuiDefaultFont().ReleaseResources(); }

    static const SkinFace* Face(const Skin& skin, const std::string& name)
    {
        for (const auto& face : skin.GetFaces())
            if (face->m_name == name)
                return face.get();
        return nullptr;
    }

    TRecordingRenderer m_renderer;
    static std::string s_xml;
};
std::string SkinTest::s_xml;

} // namespace

TEST_F(SkinTest, NamedColoursFromTheDescription)
{
    Skin skin;
    // Must come before Load: the stored number decides which skin element is used while the XML is
    // read.
    skin.SetSkinNumber(3);
    TGuiSkins::Get().Load(skin, s_xml, 3);
    EXPECT_EQ(GetActiveSkin(), &skin);
    EXPECT_EQ(skin.GetNamedColour("dark"), 0x00222222u);
    EXPECT_EQ(skin.GetNamedColour("text"), 0x00222222u);
    EXPECT_EQ(skin.GetNamedColour("five"), 0u);
    EXPECT_EQ(skin.GetNamedColour("blank"), 0u);
    // Element 31 is read along with 3 because its id starts with 3, while id 0 is left out;
    // #000001 comes back as 0x00010000.
    EXPECT_EQ(skin.GetNamedColour("thirtyone"), 0x00010000u) << "ids that begin with the number qualify";
    EXPECT_EQ(skin.GetNamedColour("zero"), 0u);
    EXPECT_EQ(skin.GetNamedColour("late"), 0x0000FF00u) << "a part after the element that names it";
    EXPECT_EQ(skin.GetNamedColour("early"), 0u) << "a part before it";
    EXPECT_EQ(skin.GetNamedColour("walk"), 0x00302010u);
}

TEST_F(SkinTest, TheStoredNumberChoosesTheSkinElement)
{
    Skin skin;
    // No number was stored, so the element with id 0 is taken; the 3 given here picks only the
    // folder skins/3.
    TGuiSkins::Get().Load(skin, s_xml, 3);
    EXPECT_EQ(skin.GetNamedColour("zero"), 0x00020000u);
    EXPECT_EQ(skin.GetNamedColour("dark"), 0u);
    EXPECT_EQ(skin.GetScriptColour("comment"), 0x0000FF00u) << "the style sheet of skin 3 all the same";
}

TEST_F(SkinTest, ScriptColoursAndPicturePaths)
{
    Skin skin;
    TGuiSkins::Get().Load(skin, "", 3);
    EXPECT_EQ(skin.GetScriptColour("comment"), 0x0000FF00u);
    EXPECT_EQ(skin.GetScriptColour("keyword"), 0x00FF0000u);
    EXPECT_EQ(skin.GetScriptColour("plain"), 0u);
    EXPECT_EQ(skin.GetScriptColour("background"), 0x00FFFFFFu);
    skin.SetScriptColour("plain", 7);
    EXPECT_EQ(skin.GetScriptColour("plain"), 7u);

    const auto button = GetStyleSheet().Query({CssSelector{"button", eCssStateNone}});
    ASSERT_FALSE(button.empty());
    // A relative url in the sheet is made absolute against the skin folder. The expected path goes
    // through the same normalising and UTF-8 conversion, so that both sides spell separators
    // alike.
    const std::string expected =
        ToUTF8(NormalizedPath(FromSystemPath(TGuiSkins::Get().Root().string()) + u"/skins/3/button.png"));
    // Without this flag the loop would pass when no background image was declared.
    bool found = false;
    for (const CssDeclaration& d : button)
        if (d.m_attribute == eCssBackgroundImage) {
            EXPECT_EQ(d.m_values[0].m_text, expected);
            found = true;
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(skin.GetFolder(), ToUTF8(NormalizedPath(FromSystemPath(TGuiSkins::Get().Root().string()) +
                                                      u"/skins/3/")));
}

TEST_F(SkinTest, FacesAreReadInOrderAndBadOnesLogged)
{
    TLogCapture log(eLogInfo);
    Skin skin;
    skin.SetSkinNumber(3);
    TGuiSkins::Get().Load(skin, s_xml, 3);
    EXPECT_TRUE(log.Contains("skinxml: malformed face node"));
    EXPECT_TRUE(log.Contains("outline face type unrecognized"));
    // Only lined has a shine attribute; the message is logged but the face is kept, as the list
    // below shows.
    EXPECT_TRUE(log.Contains("shine unrecognized"));
    std::vector<std::string> names;
    for (const auto& face : skin.GetFaces())
        names.push_back(face->m_name);
    // onlyname and odd are missing, and the sprite's faces follow the earlier ones in document
    // order.
    EXPECT_EQ(names, (std::vector<std::string>{"panel", "lined", "grad", "grad2", "knob", "whole"}));

    const auto* panel = dynamic_cast<const SkinFaceGradient*>(Face(skin, "panel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->m_solid && panel->m_outline);
    EXPECT_EQ(panel->GetColour(), 0x00303030);
    const auto* lined = dynamic_cast<const SkinFaceGradient*>(Face(skin, "lined"));
    EXPECT_EQ(lined->m_solidColour, 0x00222222u) << "a named colour";
    const auto* grad = dynamic_cast<const SkinFaceGradient*>(Face(skin, "grad"));
    EXPECT_EQ(grad->m_gradientColours, (std::vector<uint32_t>{0xFFFFFF, 0}));
    EXPECT_EQ(grad->GetColour(), 0x00FFFFFF);
    // The list is split at the comma with the blank left on, so the second piece does not parse as
    // a colour and falls back to 0, the same number black has.
    const auto* grad2 = dynamic_cast<const SkinFaceGradient*>(Face(skin, "grad2"));
    EXPECT_EQ(grad2->m_gradientColours, (std::vector<uint32_t>{0xFFFFFF, 0})) << "a blank makes the default";
    EXPECT_EQ(Face(skin, "knob")->GetColour(), -1);
}

TEST_F(SkinTest, GradientFacesPaintFillThenLines)
{
    Skin skin;
    skin.SetSkinNumber(3);
    TGuiSkins::Get().Load(skin, s_xml, 3);
    // Coordinates lose their fraction instead of being rounded: 10.5 and 20.9 become 10 and 20.
    // The cast is needed because Face returns a pointer to const.
    const_cast<SkinFace*>(Face(skin, "lined"))->Paint({10.5f, 20.9f, 100.0f, 50.0f});
    ASSERT_EQ(m_renderer.fills.size(), 1u);
    EXPECT_EQ(m_renderer.fills[0].rect, wxRect(10, 20, 100, 50));
    ASSERT_EQ(m_renderer.lines.size(), 2u);
    // The top line ends at 10 + 100 = 110, and the bottom line lies on the last row inside the
    // face, 20 + 50 - 1 = 69.
    EXPECT_EQ(m_renderer.lines[0].from, wxPoint(10, 20));
    EXPECT_EQ(m_renderer.lines[0].to, wxPoint(110, 20));
    EXPECT_EQ(m_renderer.lines[0].colour, 0x000000FFu);
    EXPECT_EQ(m_renderer.lines[1].from, wxPoint(10, 69));

    const_cast<SkinFace*>(Face(skin, "grad"))->Paint({0, 0, 10, 10});
    ASSERT_EQ(m_renderer.gradients.size(), 1u);
    EXPECT_EQ(m_renderer.gradients[0].top, 0x00FFFFFFu);
    EXPECT_EQ(m_renderer.gradients[0].bottom, 0u);

    SkinFaceGradient one;
    one.m_gradient = true;
    one.m_gradientColours = {0x123456};
    one.Paint({0, 0, 4, 4});
    EXPECT_EQ(m_renderer.fills.back().colour, 0x123456u) << "one colour fills solid";
    // An empty colour list draws nothing; the count of fills is taken first because earlier faces
    // have already added some.
    SkinFaceGradient none;
    none.m_gradient = true;
    const size_t fills = m_renderer.fills.size();
    none.Paint({0, 0, 4, 4});
    EXPECT_EQ(m_renderer.fills.size(), fills);
    EXPECT_EQ(m_renderer.gradients.size(), 1u);
}

TEST_F(SkinTest, SpriteFacesCutNinePieces)
{
    Skin skin;
    skin.SetSkinNumber(3);
    TGuiSkins::Get().Load(skin, s_xml, 3);
    auto* knob = const_cast<SkinFaceSprite*>(dynamic_cast<const SkinFaceSprite*>(Face(skin, "knob")));
    ASSERT_NE(knob, nullptr);
    m_renderer.draws.clear();
    knob->Paint({0, 0, 100, 50});
    // A negative size of the inner rectangle is measured from the far edge: 32 - 4 - 4 = 24.
    EXPECT_EQ(knob->m_inner.width, 24.0f);
    EXPECT_EQ(knob->m_inner.height, 24.0f);
    ASSERT_EQ(m_renderer.draws.size(), 9u);
    // Corners keep their 4 pixels and the middle takes the rest: 100 - 8 = 92 across and 50 - 8 =
    // 42 down, stretched from a source middle of 24.
    const float widths[3] = {4, 92, 4}, heights[3] = {4, 42, 4};
    const int sourceWidths[3] = {4, 24, 4};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            // Pieces come row by row from the top left, so index 4 is the centre and 8 the bottom
            // right corner, at 100 - 4 = 96 and 50 - 4 = 46.
            const TSpriteDraw& d = m_renderer.draws[size_t(j * 3 + i)];
            EXPECT_EQ(d.destination.width, widths[i]) << i << "," << j;
            EXPECT_EQ(d.destination.height, heights[j]) << i << "," << j;
            EXPECT_EQ(d.source.width, sourceWidths[i]) << i << "," << j;
            EXPECT_EQ(d.colour, 0x00FFFFFFu);
        }
    EXPECT_EQ(m_renderer.draws[4].destination.x, 4.0f);
    EXPECT_EQ(m_renderer.draws[8].destination.x, 96.0f);
    EXPECT_EQ(m_renderer.draws[8].destination.y, 46.0f);
    ASSERT_NE(m_renderer.drawnSprites[0], nullptr) << "the picture was loaded";

    m_renderer.draws.clear();
    auto* whole = const_cast<SkinFace*>(Face(skin, "whole"));
    whole->Paint({5, 6, 40, 30});
    ASSERT_EQ(m_renderer.draws.size(), 1u) << "without an inner rectangle the face stretches whole";
    EXPECT_EQ(m_renderer.draws[0].destination, (TFloatRect{5, 6, 40, 30}));
    EXPECT_EQ(m_renderer.draws[0].source, wxRect(0, 0, 16, 16));
    // DrawAt takes a position only; the size comes from the face's 16 by 16 source.
    whole->DrawAt({3, 4});
    EXPECT_EQ(m_renderer.draws[1].destination, (TFloatRect{3, 4, 16, 16}));
}

TEST_F(SkinTest, DrawPictureDrawsAtNaturalSizeFromTheFolder)
{
    Skin skin;
    TGuiSkins::Get().WritePng("skins/3/icon.png", 8, 6, 0, 255, 0);
    TGuiSkins::Get().Load(skin, "", 3);
    m_renderer.draws.clear();
    skin.DrawPicture({20, 30}, "icon.png", 0x808080);
    ASSERT_EQ(m_renderer.draws.size(), 1u);
    EXPECT_EQ(m_renderer.draws[0].destination, (TFloatRect{20, 30, 8, 6}));
    EXPECT_EQ(m_renderer.draws[0].colour, 0x808080u);
    skin.DrawPicture({0, 0}, "absent.png", 0xFFFFFF);
    EXPECT_EQ(m_renderer.draws.size(), 1u);
}

TEST_F(SkinTest, ColourTextForms)
{
    Skin skin;
    struct TCase {
        const char* text;
        uint32_t expected;
    };
    // 77 is the fallback passed in, a number that none of these texts spells. #abc doubles to
    // #aabbcc and, with red lowest, gives 0x00CCBBAA; five or seven digits, a leading blank and an
    // unknown name return the fallback.
    const TCase cases[] = {{"#abc", 0x00CCBBAA}, {"#102030", 0x00302010}, {"#12345", 77}, {" #123", 77},
                           {"#1234567", 77},   {"nothing", 77}};
    for (const TCase& c : cases)
        EXPECT_EQ(skin.ParseColour(c.text, 77), c.expected) << c.text;
    EXPECT_EQ(Skin::ReadRect(nullptr), (Rect{}));
}

TEST_F(SkinTest, WithoutAFamilyTheDefaultFontIsTheSystemsArial)
{
    Skin skin;
    TGuiSkins::Get().Load(skin, "", 3);
    TFreetypeFont& font = GetGuiDefaultFont();
    ASSERT_TRUE(font.IsLoaded());
    // A second font loaded straight from the system file serves as the measure: narrow, wide and
    // mixed texts must come out equally wide in both.
    TFreetypeFont reference;
    const std::string arial = FindSystemFontFile("Arial");
    ASSERT_FALSE(arial.empty());
    ASSERT_TRUE(reference.LoadFont(FromUTF8(arial), 12.0f, 0xFFFFFF, false, 0, 0, false, wxPoint()));
    for (const char* text : {"Hello World", "iiii", "WWWW", "a b"})
        EXPECT_EQ(font.GetTextWidthString(text), reference.GetTextWidthString(text)) << text;
    EXPECT_EQ(font.GetSize(), 12);
    EXPECT_NE(font.FindOwnGlyph(0xDF), nullptr) << "the glyph set is measured into the atlas";
    EXPECT_NE(font.FindOwnGlyph(0xA7), nullptr);
    // The fixture releases the default font only, so a local one has to be released here.
    reference.ReleaseResources();
}

TEST_F(SkinTest, ATtfFamilyComesFromTheSkinFolder)
{
    Skin skin;
    // Folder 4 names myfont.ttf, a copy of the fixed-width font, and size 16, which replaces the
    // 12 used without a global rule.
    TGuiSkins::Get().Load(skin, "", 4);
    TFreetypeFont& font = GetGuiDefaultFont();
    ASSERT_TRUE(font.IsLoaded());
    EXPECT_EQ(font.GetSize(), 16);
    // A fixed-width face: every character is as wide as the next.
    EXPECT_EQ(font.GetTextWidthString("iiii"), font.GetTextWidthString("WWWW"));
    TFreetypeFont reference;
    ASSERT_TRUE(reference.LoadFont(FromUTF8(kMono), 16.0f, 0xFFFFFF, false, 0, 0, false, wxPoint()));
    EXPECT_EQ(font.GetTextWidthString("iiii"), reference.GetTextWidthString("iiii"));
    reference.ReleaseResources();
}

TEST_F(SkinTest, AMissingFontFileLeavesTheFontUnloadedAndLoadingGoesOn)
{
    Skin skin;
    skin.SetSkinNumber(3);
    // Folder 5 asks for a font file that does not exist. The failure is confined to the font:
    // reading goes on to the XML.
    TGuiSkins::Get().Load(skin, s_xml, 5);
    EXPECT_FALSE(GetGuiDefaultFont().IsLoaded());
    EXPECT_EQ(skin.GetNamedColour("dark"), 0x00222222u) << "the description is still applied";
}

TEST_F(SkinTest, LoadingMarksTextCachesStaleAndKeepsTheFirstDocument)
{
    Skin skin;
    skin.SetSkinNumber(3);
    TGuiSkins::Get().Load(skin, s_xml, 3);
    // Made after the first load, so staleness can come only from the second one.
    TextCache cache;
    cache.Get()->count = 16;
    const std::string other = TGuiSkins::Get().Write("other.xml", "<plist><skin id=\"3\"><color name=\"dark\">#ffffff"
                                                                  "</color></skin></plist>");
    // This description gives dark as #ffffff, yet the value from the first one stays: a skin that
    // has read a description keeps it.
    TGuiSkins::Get().Load(skin, other, 3);
    EXPECT_TRUE(cache.IsStale());
    EXPECT_EQ(skin.GetNamedColour("dark"), 0x00222222u);
}

TEST_F(SkinTest, ADescriptionWhoseRootIsNotPlistIsIgnored)
{
    // The id 0 would match a skin without a stored number, so the root's name is what keeps the
    // colour out.
    const std::string xml =
        TGuiSkins::Get().Write("notplist.xml", "<skins><skin id=\"0\"><color name=\"c\">#fff</color></skin></skins>");
    Skin skin;
    TGuiSkins::Get().Load(skin, xml, 3);
    EXPECT_EQ(skin.GetNamedColour("c"), 0u);
    EXPECT_EQ(skin.GetScriptColour("comment"), 0x0000FF00u);
}

TEST_F(SkinTest, ADescriptionNestedWithoutEndIsRefusedAndTheStyleSheetStays)
{
    // A valid colour comes first, then a million opening tags that are not closed. A reader that
    // went one call deeper per element would need a million nested calls. The document is refused
    // as a whole, so even dark stays at 0.
    std::string deep = "<plist><skin id=\"3\"><color name=\"dark\">#222</color>";
    for (int i = 0; i < 1000000; ++i)
        deep += "<a>";
    const std::string xml = TGuiSkins::Get().Write("deep.xml", deep);
    Skin skin;
    skin.SetSkinNumber(3);
    TLogCapture log(eLogError);
    TGuiSkins::Get().Load(skin, xml, 3);
    EXPECT_TRUE(log.Contains("skinxml:"));
    EXPECT_TRUE(log.Contains("deep.xml"));
    EXPECT_EQ(skin.GetNamedColour("dark"), 0u);
    EXPECT_EQ(skin.GetScriptColour("comment"), 0x0000FF00u) << "the style sheet still applies";
}

TEST_F(SkinTest, SpriteFacesWithEdgesAtTheIntLimitsDrawWithoutOverflow)
{
    const TGuiSkins& skins = TGuiSkins::Get();
    // Positions and sizes sit at the ends of int, so sums such as x + w = 2147483647 + 2147483647
    // do not fit. The faces must still be cut: nine pieces with an inner rectangle, one without.
    const std::string xml = skins.Write("limits.xml", R"(<plist><skin id="3"><sprite src=")" +
                                                          (skins.Root() / "sheet.png").string() + R"(">
      <face name="far" x="2147483647" y="0" w="2147483647" h="32"><innerrect x="4" y="4" w="-4" h="-4"/></face>
      <face name="wide" x="-2147483648" y="-2147483648" w="2147483647" h="2147483647"><innerrect x="2147483647" y="4" w="2147483647" h="4"/></face>
      <face name="whole" x="2147483647" y="2147483647" w="2147483647" h="2147483647"/>
    </sprite></skin></plist>)");
    Skin skin;
    skin.SetSkinNumber(3);
    TGuiSkins::Get().Load(skin, xml, 3);
    ASSERT_EQ(skin.GetFaces().size(), 3u);
    const size_t pieces[] = {9, 9, 1};
    for (size_t k = 0; k < 3; ++k) {
        // Clearing per face keeps the DrawAt of the previous one out of the count; DrawAt comes
        // after the check for the same reason.
        m_renderer.draws.clear();
        skin.GetFaces()[k]->Paint({0, 0, 100, 50});
        EXPECT_EQ(m_renderer.draws.size(), pieces[k]) << k;
        skin.GetFaces()[k]->DrawAt({0, 0});
    }
    EXPECT_EQ(m_renderer.draws.back().source.x, INT_MAX) << "the far edge clamps to the largest int";
}
