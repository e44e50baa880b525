// Command syntaxes: mandatory arguments before optional ones, argument docs,
// flag names and their checks, the two flag maps and their bucket order, the
// syntax dump and the HTML line of the documentation.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "baselib/composedbuilder.h"
#include "baselib/log.h"
#include "baselib/wxfile.h"
#include "qjcommon/scripting/argument.h"
#include "qjcommon/scripting/argumentSyntax.h"
#include "support/filebytes.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace
{

/// The HTML line of syntax for name, as written to a file.
std::string HtmlOf(const TArgSyntax& syntax, const wxString& name)
{
    TTempDir dir;
    const std::string path = dir / "syntax.html";
    {
        // The inner block ends the file object's life before the read below, so the test doesn't
        // read a file that is still open for writing.
        wxFile file;
        EXPECT_TRUE(file.Open(FromUTF8(path), "w"));
        syntax.WriteHtmlSyntax(name, file);
    }
    return ReadFileText(path);
}

// Mandatory arguments form a leading run, so a single count is enough to describe them. Here int
// is mandatory, string is optional, and float asks to be mandatory but is demoted. The call still
// returns true, and the count stays at 1.
TEST(ArgSyntax, MandatoryArgumentAfterAnOptionalOneStaysOptional)
{
    TLogCapture log;
    TArgSyntax syntax;
    EXPECT_TRUE(syntax.AddArgument(A_INT, true));
    EXPECT_TRUE(syntax.AddArgument(A_STRING, false));
    EXPECT_TRUE(syntax.AddArgument(A_FLOAT, true));
    EXPECT_EQ(syntax.GetArgumentTypes(), (std::vector<int>{A_INT, A_STRING, A_FLOAT}));
    EXPECT_EQ(syntax.GetMandatoryCount(), 1);
    // Stops the test here when nothing was logged, because the next line indexes the first
    // message.
    ASSERT_EQ(log.Texts().size(), 1u);
    EXPECT_EQ(log.Texts()[0], "Can't add mandatory argument after optional argument (argument added as optional).");

    log.Clear();
    // An argument of type A_NONE fails a logged check but is still appended, so the type list
    // grows from three to four. Callers can't rely on the check to keep such an argument out.
    syntax.AddArgument(A_NONE, false);
    EXPECT_EQ(syntax.GetArgumentTypes().size(), 4u) << "added all the same";
    EXPECT_TRUE(log.Contains("arg != A_NONE"));
}

// Docs have no index: each call documents the next argument without one. With two arguments, "a"
// and "b" take the first two places and "c" finds none left, so it is dropped with a message.
TEST(ArgSyntax, SurplusArgumentDocIsDroppedAtWarningLevel)
{
    TArgSyntax syntax;
    syntax.AddArgument(A_INT, true);
    syntax.AddArgument(A_INT, false);
    TLogCapture log(eLogWarning);
    syntax.AddArgumentDoc(u"a", u"first");
    syntax.AddArgumentDoc(u"b", u"second");
    syntax.AddArgumentDoc(u"c", u"third");
    ASSERT_EQ(syntax.GetArgumentDocs().size(), 2u);
    EXPECT_EQ(syntax.GetArgumentDocs()[1].first, wxString(u"b"));
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"Can't add doc, no undocumented arguments present"});

    // The same surplus call is repeated while capturing from error level up. An empty capture
    // shows that the message ranks below an error.
    TLogCapture quiet(eLogError);
    syntax.AddArgumentDoc(u"d", u"fourth");
    EXPECT_TRUE(quiet.Lines().empty()) << "a Warning line";
}

// A flag needs both names, the short one with at most 3 characters and the long one with at least
// 4. The row with "vol" twice therefore fails on the long name, although its short name is fine.
TEST(ArgSyntax, FlagNamesAreChecked)
{
    const std::string lengthMessage =
        "TArgSyntax::AddFlag Der Kurzname darf max. 3 Zeichen, der Langname muss mind. 4 Zeichen lang sein.";
    struct Case {
        const char16_t* shortName;
        const char16_t* longName;
        bool added;
        std::string message;
    };
    const Case cases[] = {
        {u"vol", u"volume", true, ""},
        {u"volu", u"volume", false, lengthMessage},
        {u"vol", u"vol", false, lengthMessage},
        {u"", u"volume", false, "TArgSyntax::AddFlag You must specify both short and long name for the flag."},
        {u"v", u"", false, "TArgSyntax::AddFlag You must specify both short and long name for the flag."},
    };
    for (const Case& c : cases) {
        // A fresh syntax for each row keeps the repeated names "vol" and "volume" from meeting the
        // duplicate check, which would hide the result of the length check.
        TArgSyntax syntax;
        TLogCapture log;
        EXPECT_EQ(syntax.AddFlag(c.shortName, c.longName, A_INT, false), c.added) << ToUTF8(c.shortName);
        // An empty message in the table means that nothing at all may be logged, so an accepted
        // flag must also be a silent one.
        EXPECT_EQ(log.Texts(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
            << ToUTF8(c.shortName);
        // A refused flag must leave no trace in the order list, because the documentation is
        // written from that order.
        EXPECT_EQ(syntax.GetFlagOrder().size(), c.added ? 1u : 0u);
    }

    TArgSyntax syntax;
    TLogCapture log;
    EXPECT_TRUE(syntax.AddFlag(u"vol", u"volume", A_INT, false));
    // Repeating the same pair of names is refused and reported under the long name. Reusing the
    // long name with another short name is a different case, covered by the next test.
    EXPECT_FALSE(syntax.AddFlag(u"vol", u"volume", A_INT, false));
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"The flag \"volume\" already exists."});
    log.Clear();
    syntax.AddFlag(u"nt", u"notype", A_NONE, false);
    EXPECT_TRUE(log.Contains("argType != A_NONE"));
}

// The long map holds one flag per long name, and the latest wins. The short map and the order list
// keep both flags, so after adding vol/volume and vl/volume there are two short entries but one
// long entry.
TEST(ArgSyntax, ALongNameTakenAgainMovesToTheNewFlag)
{
    TArgSyntax syntax;
    EXPECT_TRUE(syntax.AddFlag(u"vol", u"volume", A_INT, false));
    EXPECT_TRUE(syntax.AddFlag(u"vl", u"volume", A_FLOAT, true));
    EXPECT_EQ(syntax.GetFlagOrder(), (std::vector<wxString>{u"vol", u"vl"}));
    ASSERT_NE(syntax.FindLongFlag(u"volume"), nullptr);
    EXPECT_EQ(syntax.FindLongFlag(u"volume")->m_shortName, wxString(u"vl"));
    EXPECT_EQ(syntax.GetLongFlags().GetCount(), 1u);
    EXPECT_EQ(syntax.GetShortFlags().GetCount(), 2u);

    wxString name = u"vol";
    // Both lookups rewrite their argument in place. The older short name still leads to "volume",
    // but "volume" now leads to "vl", so translating there and back doesn't return the name it
    // began with.
    EXPECT_TRUE(syntax.GetLongFlagName(name));
    EXPECT_EQ(name, wxString(u"volume"));
    name = u"volume";
    EXPECT_FALSE(syntax.GetLongFlagName(name)) << "volume is no short name";
    // A failed lookup leaves the string as it was, so a caller can go on using it.
    EXPECT_EQ(name, wxString(u"volume"));
    EXPECT_TRUE(syntax.GetShortFlagName(name));
    EXPECT_EQ(name, wxString(u"vl"));
}

// The first flag is documented through its short name and the second through its long name. Both
// must reach the right flag and receive a display name of the form short/long.
TEST(ArgSyntax, FlagDocsFindTheFlagByEitherName)
{
    TArgSyntax syntax;
    syntax.AddFlag(u"vol", u"volume", A_INT, false);
    syntax.AddFlagDoc(u"vol", u"the volume", u"0..100", u"100");
    syntax.AddFlag(u"clr", u"clear", A_BOOL, false);
    syntax.AddFlagDoc(u"clear", u"clears first");
    const TArgFlag* volume = syntax.FindLongFlag(u"volume");
    const TArgFlag* clear = syntax.FindLongFlag(u"clear");
    // Both pointers are dereferenced below, so a missing flag has to end the test here.
    ASSERT_TRUE(volume && clear);
    EXPECT_EQ(volume->m_displayName, wxString(u"vol/volume"));
    EXPECT_EQ(volume->m_valueText, wxString(u"0..100"));
    EXPECT_EQ(volume->m_defaultText, wxString(u"100"));
    EXPECT_EQ(clear->m_displayName, wxString(u"clr/clear"));
    EXPECT_EQ(clear->m_description, wxString(u"clears first"));
}

TEST(ArgSyntax, DumpListsFlagsInBucketOrderThenArguments)
{
    const std::vector<std::pair<std::u16string, std::u16string>> flags = {
        {u"a", u"alpha"}, {u"bc", u"bravo"}, {u"xyz", u"xylophone"}, {u"q", u"quiet"}, {u"clr", u"clear"}};
    TArgSyntax syntax;
    // The order of adding matters here, since it decides between flags that fall into the same
    // bucket.
    for (const auto& [shortName, longName] : flags)
        syntax.AddFlag(shortName, longName, A_BOOL, false);
    syntax.AddArgument(A_OBJECT, true);
    syntax.AddArgument(A_TEXTLIST, false);

    // Buckets 0 to 15 of the one-at-a-time hash, and within a bucket the order of adding.
    std::vector<std::pair<std::u16string, std::u16string>> ordered = flags;
    // The sort has to be stable: flags with equal bucket numbers must keep their order of adding,
    // which std::sort does not guarantee.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return HashWideString(a.first, 16) < HashWideString(b.first, 16);
    });
    std::vector<std::string> expected{"command-syntax:"};
    for (const auto& [shortName, longName] : ordered)
        expected.push_back(" Flag: " + ToUTF8(shortName) + "\t" + ToUTF8(longName) + "\ttype: bool");
    expected.push_back(" Arg[0]: zorobject");
    expected.push_back(" Arg[1]: textlist");

    TLogCapture log(eLogInfo);
    syntax.LogSyntax();
    EXPECT_EQ(log.Texts(), expected);

    // At warning level the dump must produce nothing, which places its lines at info level.
    TLogCapture quiet(eLogWarning);
    syntax.LogSyntax();
    EXPECT_TRUE(quiet.Lines().empty());
}

TEST(ArgSyntax, HtmlLineOfTheDocumentation)
{
    TArgSyntax screenshot;
    screenshot.AddArgument(A_PATH, false);
    screenshot.AddArgumentDoc(u"saveTo", u"where to");
    screenshot.AddFlag(u"clr", u"clear", A_BOOL, false);
    screenshot.AddFlagDoc(u"clr", u"clear first");
    // An optional first argument gets brackets without a comma, and the flag table follows as one
    // more argument. Inside the table, "flags=1" comes first and each flag goes on its own line
    // with its notation, here true|false for a bool.
    EXPECT_EQ(HtmlOf(screenshot, u"createScreenshot"),
              "<pre class=\"command-syntax\">createScreenshot( [saveTo], {flags=1, \n    clear = true|false})</pre>\n"
              "\r\n");

    struct Case {
        std::vector<bool> mandatory;
        const char* html;
    };
    // The comma belongs inside the bracket of an optional argument: (mandatory, optional) gives "a
    // [, b]", while a lone optional one gives " [a]" with its leading space and no comma.
    const Case cases[] = {
        {{true, true}, "name(a, b)"},
        {{true, false}, "name(a [, b])"},
        {{}, "name()"},
        {{false}, "name( [a])"},
    };
    for (const Case& c : cases) {
        TArgSyntax syntax;
        const char16_t* names[] = {u"a", u"b"};
        for (size_t i = 0; i < c.mandatory.size(); ++i) {
            syntax.AddArgument(A_INT, c.mandatory[i]);
            syntax.AddArgumentDoc(names[i], u"");
        }
        EXPECT_EQ(HtmlOf(syntax, u"name"),
                  std::string("<pre class=\"command-syntax\">") + c.html + "</pre>\n\r\n");
    }

    // A value text replaces the notation; flags follow the order they were added in.
    TArgSyntax flagsOnly;
    // Without arguments the flag table stands first, so no comma precedes it. The int flag shows
    // its text 0..100, while the point flag has no value text and falls back to the notation of
    // its type.
    flagsOnly.AddFlag(u"vol", u"volume", A_INT, false);
    flagsOnly.AddFlagDoc(u"vol", u"", u"0..100");
    flagsOnly.AddFlag(u"pos", u"position", A_POINT, false);
    flagsOnly.AddFlagDoc(u"pos", u"");
    EXPECT_EQ(HtmlOf(flagsOnly, u"f"), "<pre class=\"command-syntax\">f({flags=1, \n    volume = 0..100, \n    "
                                       "position = {x=int,y=int}})</pre>\n\r\n");
}

TEST(ArgSyntax, TypeNotations)
{
    EXPECT_EQ(TArgSyntax::GetTypeNotation(A_PATH), wxString(u"\"string\" (string should contain 'zorpath:' prefix)"));
    EXPECT_EQ(TArgSyntax::GetTypeNotation(A_PATHLIST), TArgSyntax::GetTypeNotation(A_STRINGLIST));
    EXPECT_EQ(TArgSyntax::GetTypeNotation(A_OBJECT), wxString(u"\"object path\"|\"object id\"|object"));
    EXPECT_EQ(TArgSyntax::GetTypeNotation(A_VARIANT), wxString(u"VARIANT"));
    // A type without a notation and a number outside the types both give an empty string, so the
    // caller must be ready for empty text.
    EXPECT_EQ(TArgSyntax::GetTypeNotation(A_TABLE), wxString());
    EXPECT_EQ(TArgSyntax::GetTypeNotation(-1), wxString());
}

// Clear empties what a call is checked against, namely the argument types, the mandatory count and
// the flag maps. The documentation side survives, including results, examples, description and
// version.
TEST(ArgSyntax, ClearKeepsOrderAndDocumentation)
{
    TArgSyntax syntax;
    syntax.SetDescription(u"does things");
    syntax.SetVersion(u"4.0");
    syntax.AddArgument(A_INT, true);
    syntax.AddArgumentDoc(u"n", u"");
    syntax.AddResult(u"r", u"");
    syntax.AddBoolResult(u"yes", u"no");
    syntax.AddExample(u"", u"f(1)");
    syntax.AddFlag(u"vol", u"volume", A_INT, true);
    syntax.Clear();
    EXPECT_TRUE(syntax.GetArgumentTypes().empty());
    EXPECT_EQ(syntax.GetMandatoryCount(), 0);
    EXPECT_EQ(syntax.GetShortFlags().GetCount(), 0u);
    // The order list still names "vol" although the flag maps are empty now, so an entry in the
    // order does not prove that its flag exists.
    EXPECT_EQ(syntax.GetFlagOrder().size(), 1u);
    // One plain result plus the two that AddBoolResult adds, one for true and one for false. The
    // true entry therefore sits at index 1.
    EXPECT_EQ(syntax.GetResultDocs().size(), 3u);
    EXPECT_EQ(syntax.GetResultDocs()[1].first, wxString(u"true"));
    EXPECT_EQ(syntax.GetExamples().size(), 1u);
    EXPECT_EQ(syntax.GetDescription(), wxString(u"does things"));
    EXPECT_EQ(syntax.GetVersion(), wxString(u"4.0"));
}

} // namespace
