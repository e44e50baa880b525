// The style-sheet dialect: rules and chains, the value parser, shorthand expansion,
// the cascade and the selector-text query.
#include "guilib/cssStyleSheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/logcapture.h"

namespace
{

// Builds the path from the outermost element to the queried one. The state goes to the last
// element alone, and an empty list is returned as it is, because back() needs an element.
std::vector<CssSelector> Path(std::initializer_list<const char*> names, CssState lastState = eCssStateNone)
{
    std::vector<CssSelector> path;
    for (const char* n : names)
        path.push_back({n, eCssStateNone});
    if (!path.empty())
        path.back().m_state = lastState;
    return path;
}

// Answers the first match or null. The pointer leads into the given list, so a list held in a
// temporary allows no more than use within the same statement.
const CssDeclaration* Find(const std::vector<CssDeclaration>& list, CssAttribute attribute)
{
    for (const CssDeclaration& d : list)
        if (d.m_attribute == attribute)
            return &d;
    return nullptr;
}

// Parses into a sheet of its own, so nothing carries over between calls, and returns the matching
// declarations by value.
std::vector<CssDeclaration> QueryText(const std::string& sheetText, std::initializer_list<const char*> names,
                                      CssState state = eCssStateNone)
{
    CssStyleSheet sheet;
    sheet.Parse(sheetText);
    return sheet.Query(Path(names, state));
}

} // namespace

TEST(CssValues, ColoursNumbersAndKeywords)
{
    struct TCase {
        const char* text;
        // An empty list means that the text gives no value at all.
        std::vector<CssValueKind> kinds;
        double number;   ///< of the first value, when a number
        uint32_t colour; ///< of the first value, when a colour
    };
    // Red ends up in the lowest byte: #abc doubles its digits to aa, bb, cc and reads 0x00CCBBAA,
    // while a fourth pair lands in the top byte. Five digits give nothing. An unknown unit as in
    // 5x still gives a number, but 0. An unknown word ends the reading, so the 3 in "2 bold 3" is
    // not a value of its own.
    const TCase cases[] = {
        {"#abc", {eCssColour}, 0, 0x00CCBBAA},
        {"#a1b2c3d4", {eCssColour}, 0, 0xD4C3B2A1},
        {"#ff0000", {eCssColour}, 0, 0x000000FF},
        {"#12345", {}, 0, 0},
        {"12px", {eCssNumber}, 12, 0},
        {"12", {eCssNumber}, 12, 0},
        {"12pt", {eCssNumber}, 12, 0},
        {"-3", {eCssNumber}, -3, 0},
        {"5x", {eCssNumber}, 0, 0},
        {".5", {eCssText}, 0, 0},
        {"1px solid #00ff00", {eCssNumber, eCssSolid, eCssColour}, 1, 0},
        {"no-repeat repeat-x repeat-y repeat none transparent",
         {eCssNoRepeat, eCssRepeatX, eCssRepeatY, eCssRepeat, eCssNone, eCssTransparent}, 0, 0},
        {"Times New Roman", {eCssText}, 0, 0},
        {"2 bold 3", {eCssNumber, eCssText}, 2, 0},
    };
    for (const TCase& c : cases) {
        const std::vector<CssValue> values = CssStyleSheet::ParseValues(c.text);
        // Fatal on purpose, since the loop below indexes both lists.
        ASSERT_EQ(values.size(), c.kinds.size()) << c.text;
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(values[i].m_kind, c.kinds[i]) << c.text << " #" << i;
        if (!values.empty() && values[0].m_kind == eCssNumber)
            EXPECT_EQ(values[0].m_number, c.number) << c.text;
        if (!values.empty() && values[0].m_kind == eCssColour)
            EXPECT_EQ(values[0].m_colour, c.colour) << c.text;
        // A text value holds the complete declaration, so "2 bold 3" is expected here and not just
        // "bold".
        if (!values.empty() && values.back().m_kind == eCssText)
            EXPECT_EQ(values.back().m_text, c.text) << "the whole declaration text";
    }
}

TEST(CssValues, UrlAndGradientCarryTheirParts)
{
    const std::vector<CssValue> url = CssStyleSheet::ParseValues("url(\"bg.png\") #000");
    ASSERT_EQ(url.size(), 2u);
    EXPECT_EQ(url[0].m_kind, eCssUrl);
    // The quotation marks stay in the text, so whoever loads the picture has to deal with them.
    EXPECT_EQ(url[0].m_text, "\"bg.png\"");
    EXPECT_EQ(url[1].m_kind, eCssColour);

    const std::vector<CssValue> gradient = CssStyleSheet::ParseValues("linear-gradient(#ffffff, #000000) 4");
    // The colours in the brackets are arguments of the gradient and not values beside it, which
    // leaves two values: the gradient and the 4.
    ASSERT_EQ(gradient.size(), 2u);
    EXPECT_EQ(gradient[0].m_kind, eCssLinearGradient);
    ASSERT_EQ(gradient[0].m_arguments.size(), 2u);
    EXPECT_EQ(gradient[0].m_arguments[0].m_colour, 0x00FFFFFFu);
    EXPECT_EQ(gradient[0].m_arguments[1].m_colour, 0u);
    EXPECT_EQ(gradient[1].m_kind, eCssNumber);
}

TEST(CssParse, RulesChainsAndStates)
{
    CssStyleSheet sheet;
    // A comma starts a new chain and blanks separate the elements of one, with two blanks counting
    // as one. The last declaration ends at the brace without a semicolon.
    sheet.Parse("/* a comment */ button:hover, dialog  label:Down { color: #ff0000; }\n* { opacity: 1 }");
    ASSERT_EQ(sheet.GetRules().size(), 2u);
    const CssRule& rule = sheet.GetRules()[0];
    ASSERT_EQ(rule.m_chains.size(), 2u);
    ASSERT_EQ(rule.m_chains[0].size(), 1u);
    EXPECT_EQ(rule.m_chains[0][0].m_name, "button");
    EXPECT_EQ(rule.m_chains[0][0].m_state, eCssStateHover);
    ASSERT_EQ(rule.m_chains[1].size(), 2u);
    EXPECT_EQ(rule.m_chains[1][1].m_name, "label");
    EXPECT_EQ(rule.m_chains[1][1].m_state, eCssStateDown);
    EXPECT_EQ(sheet.GetRules()[1].m_chains[0][0].m_name, "*");
}

// The first letter may have either case, the rest must be lower case. An unknown or empty name
// gives eCssStateNone instead of an error, so a misspelt state looks like no state.
TEST(CssParse, StateNamesAreCaseSensitiveBeyondTheFirstLetter)
{
    EXPECT_EQ(CssStateFromName("hover"), eCssStateHover);
    EXPECT_EQ(CssStateFromName("Hover"), eCssStateHover);
    EXPECT_EQ(CssStateFromName("HOVER"), eCssStateNone);
    EXPECT_EQ(CssStateFromName("checked"), eCssStateChecked);
    EXPECT_EQ(CssStateFromName("disabled"), eCssStateDisabled);
    EXPECT_EQ(CssStateFromName(""), eCssStateNone);
}

TEST(CssParse, AttributeNamesTakeDashesForTheFirstTwoUnderscores)
{
    TLogCapture log(eLogInfo);
    EXPECT_EQ(CssStyleSheet::AttributeFromName("text-background-color"), eCssTextBackgroundColor);
    EXPECT_EQ(CssStyleSheet::AttributeFromName("background-color"), eCssBackgroundColor);
    EXPECT_EQ(CssStyleSheet::AttributeFromName("ninerect"), eCssNinerect);
    // Checked before the failing lookup below, because the capture keeps what it has logged.
    EXPECT_FALSE(log.Contains("unknown css attrib"));
    // Attribute names, unlike states, do not accept a capital first letter.
    EXPECT_EQ(CssStyleSheet::AttributeFromName("Color"), eCssUnknown);
    EXPECT_TRUE(log.Contains("unknown css attrib Color"));
}

TEST(CssParse, UnusableCharactersWhereANameBelongsAreSkipped)
{
    // Each of these would stall a reader that waits for a name.
    for (const char* text : {"#id { color: #fff; }", "a > b { color: #fff; }", "\"q\" { x\" : 1; }", "a * b {}",
                             "{ color: #fff; }", ": x; }", "a { ; : #fff }"}) {
        CssStyleSheet sheet;
        sheet.Parse(text);
        SUCCEED() << text;
    }
    CssStyleSheet sheet;
    sheet.Parse("#id { color: #ffffff; }");
    ASSERT_EQ(sheet.GetRules().size(), 1u);
    // The # is skipped like other unusable characters, so "#id" names an element called id.
    EXPECT_EQ(sheet.GetRules()[0].m_chains[0][0].m_name, "id");
}

TEST(CssParse, AMissingSemicolonTakesTheTextUpToTheNextOne)
{
    CssStyleSheet sheet;
    // The value runs to the next semicolon, here the one inside the second rule. The brace and the
    // rest turn into one text value after the colour, so no rule for b is left.
    sheet.Parse("a { color: #ffffff } b { color: #000000; }");
    ASSERT_EQ(sheet.GetRules().size(), 1u);
    const std::vector<CssDeclaration>& d = sheet.GetRules()[0].m_declarations;
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(d[0].m_values.size(), 2u);
    EXPECT_EQ(d[0].m_values[0].m_colour, 0x00FFFFFFu);
    EXPECT_EQ(d[0].m_values[1].m_kind, eCssText);
}

TEST(CssShorthands, BackgroundOrderDecidesTheColour)
{
    // With the colour first, the picture also sets a background colour from its own values, but
    // that declaration stands before the real one. Later declarations win, so the red stays.
    const auto first = QueryText("x { background: #ff0000 url(bg.png); }", {"x"});
    const CssDeclaration* colour = Find(first, eCssBackgroundColor);
    const CssDeclaration* image = Find(first, eCssBackgroundImage);
    ASSERT_TRUE(colour && image);
    EXPECT_EQ(colour->m_values[0].m_kind, eCssColour);
    EXPECT_EQ(colour->m_values[0].m_colour, 0x000000FFu);
    EXPECT_EQ(image->m_values[0].m_text, "bg.png");
    EXPECT_EQ(Find(first, eCssBackground), nullptr);

    // With the picture first, the order is reversed and the picture's declaration wins. Its two
    // values are the url and the colour, and as the url comes first a reader of the first value
    // finds no colour.
    const auto second = QueryText("x { background: url(bg.png) #ff0000; }", {"x"});
    colour = Find(second, eCssBackgroundColor);
    ASSERT_TRUE(colour && Find(second, eCssBackgroundImage));
    ASSERT_EQ(colour->m_values.size(), 2u);
    EXPECT_EQ(colour->m_values[0].m_kind, eCssUrl) << "no colour";
}

TEST(CssShorthands, TransparentCancelsAnEarlierBackground)
{
    // The single word sets both the colour and the picture, so nothing of the earlier rule shows
    // through.
    const auto list = QueryText("x { background: #ff0000 url(a.png); } x { background: transparent; }", {"x"});
    EXPECT_EQ(Find(list, eCssBackgroundColor)->m_values[0].m_kind, eCssTransparent);
    EXPECT_EQ(Find(list, eCssBackgroundImage)->m_values[0].m_kind, eCssTransparent);
}

TEST(CssShorthands, SidesAllTakeEveryValue)
{
    // The values are not shared out among the sides: each side gets the full list, so the first of
    // the four margin values, 1, is what each of them starts with.
    const auto list = QueryText("x { margin: 1 2 3 4; padding: 7; border: 1px solid #00ff00; }", {"x"});
    for (CssAttribute side : {eCssMarginLeft, eCssMarginRight, eCssMarginTop, eCssMarginBottom}) {
        const CssDeclaration* d = Find(list, side);
        ASSERT_NE(d, nullptr) << side;
        ASSERT_EQ(d->m_values.size(), 4u);
        EXPECT_EQ(d->m_values[0].m_number, 1.0) << side;
    }
    for (CssAttribute side : {eCssPaddingLeft, eCssPaddingRight, eCssPaddingTop, eCssPaddingBottom})
        EXPECT_EQ(Find(list, side)->m_values[0].m_number, 7.0) << side;
    for (CssAttribute side : {eCssBorderLeft, eCssBorderRight, eCssBorderTop, eCssBorderBottom}) {
        const CssDeclaration* d = Find(list, side);
        ASSERT_EQ(d->m_values.size(), 3u);
        // Index 2 is the colour, after the width and the line style.
        EXPECT_EQ(d->m_values[2].m_colour, 0x0000FF00u) << side;
    }
    EXPECT_EQ(Find(list, eCssMargin), nullptr);
    EXPECT_EQ(Find(list, eCssBorder), nullptr);
}

// A chain element takes the first path element it fits, without going back, and the chain must end
// on the last path element. For "a b" against a, b, a, b the chain is used up at the second
// element, so it fails; against a, c, b the c is skipped and it matches.
TEST(CssQuery, PathsMatchChainsInOrderGreedily)
{
    struct TCase {
        const char* chain;
        std::vector<const char*> path;
        bool matches;
    };
    const TCase cases[] = {
        {"dialog button", {"basecontainer", "dialog", "button"}, true},
        {"button", {"basecontainer", "dialog", "button"}, true},
        {"dialog", {"basecontainer", "dialog", "button"}, false},
        {"a b", {"a", "b", "a", "b"}, false},
        {"a b", {"a", "c", "b"}, true},
        {"* ", {"anything"}, true},
        {"Button", {"button"}, false},
    };
    for (const TCase& c : cases) {
        CssStyleSheet sheet;
        // The width is a marker: finding it in the answer means that the chain matched.
        sheet.Parse(std::string(c.chain) + " { width: 5; }");
        std::vector<CssSelector> path;
        for (const char* n : c.path)
            path.push_back({n, eCssStateNone});
        EXPECT_EQ(Find(sheet.Query(path), eCssWidth) != nullptr, c.matches) << c.chain;
    }
}

TEST(CssQuery, StatesOnTheChainMustMatchTheLastElement)
{
    const std::string text = "button:hover { color: #ff0000; }";
    EXPECT_NE(Find(QueryText(text, {"button"}, eCssStateHover), eCssColor), nullptr);
    EXPECT_EQ(Find(QueryText(text, {"button"}, eCssStateDown), eCssColor), nullptr);
    EXPECT_EQ(Find(QueryText(text, {"button"}), eCssColor), nullptr);
    // A chain without a state matches any state.
    EXPECT_NE(Find(QueryText("button { color: #ff0000; }", {"button"}, eCssStateDown), eCssColor), nullptr);
}

// A repeated known attribute keeps its first place and takes the latest value, so the colour stays
// at index 0 and #000003 reads 0x00030000. Unknown attributes cannot be told apart by their kind,
// so both foo declarations remain.
TEST(CssQuery, LaterDeclarationsWinInPlaceAndUnknownOnesAreAllKept)
{
    TLogCapture log(eLogError);
    const auto list = QueryText("x { color: #000001; width: 3; foo: 1; } x { color: #000002; foo: 2; } "
                                "x { color: #000003 }",
                                {"x"});
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].m_attribute, eCssColor);
    EXPECT_EQ(list[0].m_values[0].m_colour, 0x00030000u);
    EXPECT_EQ(list[1].m_attribute, eCssWidth);
    EXPECT_EQ(list[2].m_attribute, eCssUnknown);
    EXPECT_EQ(list[3].m_attribute, eCssUnknown);
    // An unknown declaration carries its name as the first value, which moves its real values one
    // place up.
    EXPECT_EQ(list[2].m_values[0].m_text, "foo");
    EXPECT_EQ(list[3].m_values[1].m_number, 2.0);
}

TEST(CssQuery, SelectorTextNeedsAnEqualChain)
{
    CssStyleSheet sheet;
    sheet.Parse("dialog button { width: 1; foo: 1; } button { width: 2; } button:hover { width: 3; foo: 3; }");
    const auto exact = sheet.QuerySelector("dialog button");
    ASSERT_NE(Find(exact, eCssWidth), nullptr);
    // The rule for button alone would set 2. It is left out, because here a chain must equal the
    // selector and not merely match its end.
    EXPECT_EQ(Find(exact, eCssWidth)->m_values[0].m_number, 1.0);

    const auto hover = sheet.QuerySelector("button:hover");
    EXPECT_EQ(Find(hover, eCssWidth)->m_values[0].m_number, 3.0);
    // The button rule without a state applies to any state, and the one for hover does not, so its
    // width is the one declaration left.
    EXPECT_EQ(sheet.QuerySelector("button:down").size(), 1u);

    // The second selector overrides the first, so the width goes from 1 to 3. Between the two, an
    // unknown declaration replaces the earlier one, whereas Query keeps both.
    const auto merged = sheet.QuerySelector("dialog button", "button:hover");
    EXPECT_EQ(Find(merged, eCssWidth)->m_values[0].m_number, 3.0);
    ASSERT_NE(Find(merged, eCssUnknown), nullptr);
    EXPECT_EQ(Find(merged, eCssUnknown)->m_values[1].m_number, 3.0) << "unknown attributes replace each other";
    size_t unknown = 0;
    for (const CssDeclaration& d : merged)
        unknown += d.m_attribute == eCssUnknown;
    EXPECT_EQ(unknown, 1u);
}

TEST(CssStyleSheetGlobal, ParseAppendsAndClearEmpties)
{
    CssStyleSheet& sheet = GetStyleSheet();
    // The sheet is shared by the whole process, so rules from other tests are dropped first and
    // those added here are dropped at the end.
    sheet.Clear();
    sheet.Parse("a { width: 1; }");
    sheet.Parse("b { width: 2; }");
    EXPECT_EQ(sheet.GetRules().size(), 2u);
    sheet.Clear();
    EXPECT_TRUE(sheet.GetRules().empty());
}

TEST(CssShorthands, EachShorthandIsReplacedWhereItStandsLastInsertedFirst)
{
    CssStyleSheet sheet;
    sheet.Parse("x { color: #111111; background: #ff0000 url(a.png) repeat; margin: 1; width: 4; "
                "border: 2px solid; padding: 3; height: 5; }");
    ASSERT_EQ(sheet.GetRules().size(), 1u);
    std::vector<CssAttribute> order;
    for (const CssDeclaration& d : sheet.GetRules()[0].m_declarations)
        order.push_back(d.m_attribute);
    // The parts of a shorthand are each inserted at the place where it stood, which turns their
    // order round: the sides go in as left, right, top, bottom and are read back from bottom to
    // left. The picture adds a background colour as well, so that attribute appears twice.
    const std::vector<CssAttribute> expected{
        eCssColor,        eCssBackgroundRepeat, eCssBackgroundColor, eCssBackgroundImage, eCssBackgroundColor,
        eCssMarginBottom, eCssMarginTop,        eCssMarginRight,     eCssMarginLeft,      eCssWidth,
        eCssBorderBottom, eCssBorderTop,        eCssBorderRight,     eCssBorderLeft,      eCssPaddingBottom,
        eCssPaddingTop,   eCssPaddingRight,     eCssPaddingLeft,     eCssHeight};
    EXPECT_EQ(order, expected);
    const std::vector<CssDeclaration>& list = sheet.GetRules()[0].m_declarations;
    // This one comes from the url and holds the values from there on, the url and repeat. The red
    // at index 4 stands later and therefore wins in a query.
    EXPECT_EQ(list[2].m_values.size(), 2u) << "the picture's colour, given twice";
    EXPECT_EQ(list[4].m_values[0].m_kind, eCssColour);
    sheet.Parse("y { margin: 2; }");
    // The rules are fetched again instead of using the reference above, because adding a rule may
    // move the ones already stored.
    EXPECT_EQ(sheet.GetRules()[0].m_declarations.size(), expected.size()) << "a later parse expands nothing again";
}

TEST(CssValues, DeeplyNestedGradientsStopAtTheNestingCap)
{
    // Deep enough that a reader calling itself for each level without a limit would run out of
    // stack.
    const int depth = 200000;
    std::string text = "x { background: ";
    for (int i = 0; i < depth; ++i)
        text += "linear-gradient(";
    text += "#ff0000";
    text.append(size_t(depth), ')');
    text += "; color: #00ff00; }";
    CssStyleSheet sheet;
    sheet.Parse(text);
    const auto list = sheet.Query(Path({"x"}));
    const CssDeclaration* image = Find(list, eCssBackgroundImage);
    ASSERT_NE(image, nullptr);
    const CssValue* value = &image->m_values[0];
    int levels = 0;
    // Goes down through the first argument of each gradient until something else turns up,
    // counting the levels on the way.
    while (value->m_kind == eCssLinearGradient && !value->m_arguments.empty()) {
        ++levels;
        value = &value->m_arguments[0];
    }
    EXPECT_EQ(levels, 32);
    EXPECT_EQ(value->m_kind, eCssText) << "the gradient too deep is read as an unknown word";
    // The text is again the complete declaration, from the first "linear" up to the first
    // semicolon, which ends the background.
    EXPECT_EQ(value->m_text.size(), text.find(';') - text.find("linear"));
    const CssDeclaration* colour = Find(list, eCssColor);
    ASSERT_NE(colour, nullptr);
    // The declaration after the nested one has to survive, so stopping at the cap must not upset
    // the reading of the rest of the rule.
    EXPECT_EQ(colour->m_values[0].m_colour, 0x0000FF00u);
}
