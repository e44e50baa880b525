/*
 * Checks the command line parser against one shared description table: which options and
 * parameters it finds, how it converts values and which problems it records. ParseArgs turns a
 * list of arguments into a parsed parser, and the case tables go through it; the last two tests
 * drive the constructor themselves. The helper expects Parse to return 0, so unknown names,
 * missing values and refused numbers still count as a completed parse and show up in the problem
 * list instead.
 */
#include "baselib/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A table shaped like the application's: switches, options, a usage record the
// parser must skip, one parameter and the end record.
const wxCmdLineEntryDesc kDesc[] = {
    {eCmdLineSwitch, "w", "window", "windowed mode", 0, 0},
    {eCmdLineOption, "r", "resolution", "screen size", 0, 0},
    {eCmdLineUsageText, "q", nullptr, nullptr, 0, 0},
    {eCmdLineOption, "s", "savegame", "savegame slot", 1, 0},
    {eCmdLineOption, "ll", "loglevel", "log level", 1, 0},
    {eCmdLineSwitch, "-", nullptr, nullptr, 0, 0},
    {eCmdLineParam, nullptr, nullptr, "game file", 0, 0},
    {eCmdLineNone, nullptr, nullptr, nullptr, 0, 0},
    // Past the end record: never copied.
    {eCmdLineSwitch, "late", nullptr, nullptr, 0, 0},
};

// Puts a program name in front, since the first argument is not parsed: {"-w"} becomes an argc of
// 2. The argv array is gone once this returns, so the callers' queries depend on the parser
// holding copies of its own.
wxCmdLineParser ParseArgs(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"player"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    wxCmdLineParser parser;
    parser.SetCmdLine(static_cast<int>(argv.size()), argv.data());
    parser.SetDesc(kDesc);
    EXPECT_EQ(parser.Parse(), 0);
    return parser;
}

// One argument list with its expected outcome. An empty value in found means present without text,
// as for the switch "-w" or the option "-r=".
struct TParseCase {
    const char* label;
    std::vector<std::string> args;
    std::vector<std::pair<std::u16string, std::u16string>> found;  // name, first value
    std::vector<std::u16string> absent;
    size_t paramCount;
    std::u16string firstParam;
};

// An option without number type takes the next argument whatever it looks like: "-r -w" gives r
// the value "-w" and leaves w absent. The number option s is stricter: "-s game.zor" leaves s
// absent and game.zor a parameter, while "-s -3" is taken because -3 is a number.
const TParseCase kCases[] = {
    {"switch, option and parameter", {"-w", "-r", "800x600", "mygame"}, {{u"w", u""}, {u"r", u"800x600"}}, {u"s"}, 1,
     u"mygame"},
    {"trailing option without value", {"mygame", "-r"}, {}, {u"r"}, 1, u"mygame"},
    {"double-dash long name ignored", {"--window"}, {}, {u"w", u"-window", u"window"}, 0, u""},
    {"single dash is a parameter", {"-"}, {}, {u""}, 1, u"-"},
    {"unknown name dropped", {"-x", "game"}, {}, {u"x"}, 1, u"game"},
    {"names are case-sensitive", {"-W"}, {}, {u"w", u"W"}, 0, u""},
    {"value taken even with a dash", {"-r", "-w"}, {{u"r", u"-w"}}, {u"w"}, 0, u""},
    {"repeated option: first wins", {"-r", "640x480", "-r", "1024x768"}, {{u"r", u"640x480"}}, {}, 0, u""},
    {"two dashes alone look up '-'", {"--"}, {{u"-", u""}}, {}, 0, u""},
    {"usage and param records never match", {"-q"}, {}, {u"q"}, 0, u""},
    {"records after the end are not copied", {"-late"}, {}, {u"late"}, 0, u""},
    {"several parameters, GetParam gives the first", {"a.kro", "-w", "b.kro"}, {{u"w", u""}}, {}, 2, u"a.kro"},
    {"UTF-8 argument converted", {"\xc3\xa4pfel"}, {}, {}, 1, u"\u00e4pfel"},
    {"value after '='", {"-r=800x450", "game"}, {{u"r", u"800x450"}}, {u"r=800x450"}, 1, u"game"},
    {"value after '=' may hold '='", {"-r=a=b"}, {{u"r", u"a=b"}}, {}, 0, u""},
    {"empty value after '='", {"-r="}, {{u"r", u""}}, {}, 0, u""},
    {"switch with '=' still counts", {"-w=1", "game"}, {{u"w", u""}}, {u"w=1"}, 1, u"game"},
    {"number option leaves a non-number to be a parameter", {"-s", "game.zor"}, {}, {u"s"}, 1, u"game.zor"},
    {"number option takes a signed number", {"-s", "-3", "game"}, {{u"s", u"-3"}}, {}, 1, u"game"},
    {"number option refuses a non-number after '='", {"-s=x"}, {}, {u"s"}, 0, u""},
};

TEST(CmdLineParser, CaseTable)
{
    for (const TParseCase& c : kCases) {
        SCOPED_TRACE(c.label);
        const wxCmdLineParser parser = ParseArgs(c.args);
        for (const auto& [name, value] : c.found) {
            // The marker shows that a successful lookup writes its output, even when the value is
            // the empty string of a switch.
            wxString got = u"untouched";
            EXPECT_TRUE(parser.Found(wxString(name)));
            EXPECT_TRUE(parser.Found(wxString(name), &got));
            EXPECT_EQ(got, value);
        }
        for (const std::u16string& name : c.absent) {
            // Here the marker has to survive: a failed lookup leaves the caller's string alone.
            wxString got = u"untouched";
            EXPECT_FALSE(parser.Found(wxString(name)));
            EXPECT_FALSE(parser.Found(wxString(name), &got));
            EXPECT_EQ(got, u"untouched");
        }
        EXPECT_EQ(parser.GetParamCount(), c.paramCount);
        // Rows without parameters expect an empty string here, so GetParam must cope with an empty
        // list.
        EXPECT_EQ(parser.GetParam(), c.firstParam);
    }
}

// One text given to option s, with its result as integer and as double. Only the integer is
// clamped: 99999999999 becomes 2147483647 but stays 99999999999.0 as double.
struct TNumberCase {
    const char* value;
    long asLong;
    double asDouble;
};

// Lenient conversions: leading digits count, junk gives 0, and the range is a
// 32-bit program's even though long is wider here.
const TNumberCase kNumbers[] = {
    {"3", 3, 3.0},
    {"12abc", 12, 12.0},
    {"-7", -7, -7.0},
    {"2.5", 2, 2.5},
    {"99999999999", 2147483647L, 99999999999.0},
    {"-99999999999", -2147483648L, -99999999999.0},
};

TEST(CmdLineParser, NumericQueriesAreLenient)
{
    for (const TNumberCase& c : kNumbers) {
        SCOPED_TRACE(c.value);
        // The values must first get past the number option's own check. "12abc" does although it
        // ends in letters, while "game.zor" in the case table does not.
        const wxCmdLineParser parser = ParseArgs({"-s", c.value});
        // No row expects -1, so a query that reports success without writing its output is
        // noticed.
        long asLong = -1;
        double asDouble = -1.0;
        EXPECT_TRUE(parser.Found(u"s", &asLong));
        EXPECT_EQ(asLong, c.asLong);
        EXPECT_TRUE(parser.Found(u"s", &asDouble));
        EXPECT_DOUBLE_EQ(asDouble, c.asDouble);
    }
}

// The problems are expected in command line order. For "-s=two" the argument is the text as typed,
// the name is "s" without dash and the value is "two".
struct TProblemCase {
    const char* label;
    std::vector<std::string> args;
    std::vector<wxCmdLineProblem> problems;
};

TEST(CmdLineParser, ProblemsAreKeptInOrder)
{
    using P = wxCmdLineProblem;
    // A value behind an unknown name is not split off into the value field: "-x=1" reports name x
    // and an empty value. The switch in "-w=yes" does report yes, and "-s game.zor" reports the
    // text it refused.
    const TProblemCase cases[] = {
        {"nothing wrong", {"-w", "-r", "1x1", "-s=2", "game"}, {}},
        {"unknown short and long names",
         {"-x", "--help", "-W", "game"},
         {{P::eUnknownOption, u"-x", u"x", u""},
          {P::eUnknownOption, u"--help", u"help", u""},
          {P::eUnknownOption, u"-W", u"W", u""}}},
        {"unknown name with a value", {"-x=1"}, {{P::eUnknownOption, u"-x=1", u"x", u""}}},
        {"option given last", {"game", "-r"}, {{P::eMissingValue, u"-r", u"r", u""}}},
        {"number option before the game file", {"-s", "game.zor"}, {{P::eNotANumber, u"-s", u"s", u"game.zor"}}},
        {"number option given last", {"-s"}, {{P::eMissingValue, u"-s", u"s", u""}}},
        {"number option with '='", {"-s=two"}, {{P::eNotANumber, u"-s=two", u"s", u"two"}}},
        {"switch with a value", {"-w=yes"}, {{P::eValueOfSwitch, u"-w=yes", u"w", u"yes"}}},
    };
    for (const TProblemCase& c : cases) {
        SCOPED_TRACE(c.label);
        const wxCmdLineParser parser = ParseArgs(c.args);
        // Must be an ASSERT: the loop indexes the parser's list by the expected count and would
        // read past the end of a shorter one.
        ASSERT_EQ(parser.GetProblems().size(), c.problems.size());
        for (size_t i = 0; i < c.problems.size(); ++i) {
            EXPECT_EQ(parser.GetProblems()[i].kind, c.problems[i].kind) << i;
            EXPECT_EQ(parser.GetProblems()[i].argument, c.problems[i].argument) << i;
            EXPECT_EQ(parser.GetProblems()[i].name, c.problems[i].name) << i;
            EXPECT_EQ(parser.GetProblems()[i].value, c.problems[i].value) << i;
        }
    }
    // HasArgument compares whole arguments as typed, dashes included, and also finds names the
    // description table lacks; "--helper" is therefore no match for "--help".
    EXPECT_TRUE(ParseArgs({"-w", "--help"}).HasArgument(u"--help"));
    EXPECT_FALSE(ParseArgs({"-w", "--helper"}).HasArgument(u"--help"));
}

// The answer is true just when the last argument was consumed as the separate value of an option:
// "-w -r game.zor" names r and game.zor. A value joined by '=', as in "-r=game.zor", does not
// count, nor does one that the number option refused.
TEST(CmdLineParser, TheOptionThatTookTheLastArgumentAsItsValueIsNamed)
{
    struct TCase {
        const char* label;
        std::vector<std::string> args;
        std::u16string option;  // empty: none took the last argument
        std::u16string value;
    };
    const TCase cases[] = {
        {"value forgotten before the game file", {"-w", "-r", "game.zor"}, u"r", u"game.zor"},
        {"the second of two options", {"-r", "1x1", "-r", "game.zor"}, u"r", u"game.zor"},
        {"value taken even with a dash", {"-r", "-w"}, u"r", u"-w"},
        {"a parameter last", {"-r", "1x1", "game.zor"}, u"", u""},
        {"value after '=' last", {"-w", "-r=game.zor"}, u"", u""},
        {"option given last", {"game.zor", "-r"}, u"", u""},
        {"number option refuses the last argument", {"-s", "game.zor"}, u"", u""},
        {"switch last", {"-r", "1x1", "-w"}, u"", u""},
        {"nothing given", {}, u"", u""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        const wxCmdLineParser parser = ParseArgs(c.args);
        // Both strings start with a marker because an answer of false must leave them as they
        // were.
        wxString option = u"kept", value = u"kept";
        EXPECT_EQ(parser.LastArgumentIsAValue(option, value), !c.option.empty());
        EXPECT_EQ(option, c.option.empty() ? wxString(u"kept") : wxString(c.option));
        EXPECT_EQ(value, c.option.empty() ? wxString(u"kept") : wxString(c.value));
    }
    // A parse anew forgets the last one's.
    wxCmdLineParser parser = ParseArgs({"-r", "game.zor"});
    // The temporary vector dies at the end of this statement, so Parse can't go back to the array.
    // The description table set by ParseArgs still applies.
    parser.SetCmdLine(2, std::vector<const char*>{"player", "x.zor"}.data());
    parser.Parse();
    wxString option, value;
    EXPECT_FALSE(parser.LastArgumentIsAValue(option, value));
}

TEST(CmdLineParser, NumericQueryOfAbsentOptionLeavesOutput)
{
    // The option ll is described but not given. Presets such as 42 and 4.5 survive the query, so a
    // caller can put its default there beforehand.
    const wxCmdLineParser parser = ParseArgs({"-w"});
    long asLong = 42;
    double asDouble = 4.5;
    EXPECT_FALSE(parser.Found(u"ll", &asLong));
    EXPECT_FALSE(parser.Found(u"ll", &asDouble));
    EXPECT_EQ(asLong, 42);
    EXPECT_EQ(asDouble, 4.5);
}

TEST(CmdLineParser, ConstructorTakesArgumentsAndCopyKeepsLists)
{
    const char* argv[] = {"player", "-ll", "2", "game.kro"};
    // The constructor stands in for SetCmdLine; the description table is still set separately
    // before Parse.
    wxCmdLineParser parser(4, argv);
    parser.SetDesc(kDesc);
    parser.Parse();
    // Copied after parsing, so the results themselves have to come along, not just the arguments.
    const wxCmdLineParser copy(parser);
    long level = 0;
    EXPECT_TRUE(copy.Found(u"ll", &level));
    EXPECT_EQ(level, 2);
    EXPECT_EQ(copy.GetParam(), u"game.kro");
    // Parsing again rebuilds the lists instead of doubling them.
    parser.Parse();
    EXPECT_EQ(parser.GetParamCount(), 1u);
}

TEST(CmdLineParser, ProgramNameOnlyGivesNothing)
{
    // An argc of 1 covers the program name alone, which must not turn up as a parameter.
    const char* argv[] = {"player"};
    wxCmdLineParser parser(1, argv);
    parser.SetDesc(kDesc);
    EXPECT_EQ(parser.Parse(), 0);
    EXPECT_EQ(parser.GetParamCount(), 0u);
    EXPECT_EQ(parser.GetParam(), u"");
    EXPECT_FALSE(parser.Found(u"w"));
}

}  // namespace
