// The player's start-up: command line, config.ini, the volume writer, the shutdown, the single
// instance (the real program as a child process) and the crash report (a forked child).

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "baselib/process.h"
#include "baselib/stdpaths.h"
#include "baselib/thread.h"
#include "baselib/wxfile.h"
#include "mmedialib/movie/movie_ffmpeg.h"
#include "mmedialib/soundBase.h"
#include "platform/crashdump.h"
#include "platform/process.h"
#include "qjcommon/quitRequest.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/main/initPlayer.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/main/shutdown.h"
#include "qjplayer/main/startupSettings.h"
#include "qjtables/tables.h"
#include "support/fakegamecontrol.h"
#include "support/logcapture.h"
#include "support/playerrun.h"
#include "support/tempdir.h"

namespace
{

// Follows the player from its arguments to its end: a parser takes the argument list,
// ApplyCommandLine or the gathering functions turn it and the config.ini files into
// TStartupSettings, and further tests cover the window, the game file, the start scene, the
// shutdown and the crash report. Messages are mostly compared as whole lines, so their wording is
// part of what is tested. Files are written to scratch folders. Work that ends a process, raises
// signals or clears process-wide state runs in a child, whose exit status carries the result back.
std::string ReadWhole(const std::string& path)
{
    // Binary mode keeps line ends and zero bytes as they are in the file. A file that cannot be
    // opened reads as an empty string, so a comparison fails on the text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteWhole(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the caller goes on.
    std::ofstream(path, std::ios::binary) << text;
}

/// Parses the arguments (the program name is added) into settings.
TStartupSettings SettingsFrom(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "qjplayer");
    wxCmdLineParser parser;
    // True is expected even for unknown options such as --window, refused values such as -r x768
    // and an option left without its value: tests pass all three through here. Problems of that
    // kind are reported elsewhere, not by this result.
    EXPECT_TRUE(ParseCommandLine(static_cast<int>(arguments.size()), arguments.data(), parser));
    TStartupSettings settings;
    ApplyCommandLine(parser, settings);
    return settings;
}

TEST(StartupCommandLine, WindowResolutionAndGameFile)
{
    const TStartupSettings settings = SettingsFrom({"-w", "-r", "1024x768", "g.dat"});
    EXPECT_FALSE(settings.m_bFullscreen);
    // The fixed flag goes with -w, so that a Fullscreen line in a config file cannot undo it.
    EXPECT_TRUE(settings.m_bFixedFullscreen);
    EXPECT_EQ(settings.m_iResolutionMode, eResolutionCustom);
    EXPECT_EQ(settings.m_windowSize, wxSize(1024, 768));
    EXPECT_EQ(settings.m_gameFile, NormalizedPath(GetCwd() + u"/g.dat")) << "against the working folder";
    EXPECT_TRUE(settings.m_bFixedGameFile);
}

TEST(StartupCommandLine, RelativeGameFilesAreTakenAgainstTheWorkingFolder)
{
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        const char* argument;
        std::string expected; ///< native form
    };
    // A relative path is just put behind the working folder: from /a/b, ../sample.zor becomes
    // /a/b/../sample.zor, with the dots kept. An absolute path passes unchanged.
    const Case cases[] = {
        {"sample.zor", cwd + "/sample.zor"},
        {"games/sample/sample.zor", cwd + "/games/sample/sample.zor"},
        {"../sample.zor", cwd + "/../sample.zor"},
        {"/opt/games/sample.zor", "/opt/games/sample.zor"},
    };
    for (const Case& c : cases) {
        const TStartupSettings settings = SettingsFrom({c.argument});
        EXPECT_EQ(ToSystemPath(settings.m_gameFile), c.expected) << c.argument;
        EXPECT_TRUE(settings.m_bFixedGameFile);
    }
}

TEST(StartupCommandLine, MalformedResolutionsWarnAndChangeNothing)
{
    // Each value breaks the form in another way: a capital X, no height, no width, a third number,
    // and a known word with something after it.
    for (const char* value : {"1024X768", "1024x", "x768", "12x34x5", "auto1"}) {
        TLogCapture log;
        const TStartupSettings settings = SettingsFrom({"-r", value});
        // Comparing the whole list also catches a second line, not just a missing or changed one.
        EXPECT_EQ(log.Texts(),
                  std::vector<std::string>{"Invalid value for command line parameter 'resolution'. '" +
                                           std::string(value) +
                                           "' is not Desktop, Game, Auto or <width>x<height>: it "
                                           "stays Auto."})
            << value;
        EXPECT_EQ(settings.m_iResolutionMode, eResolutionAuto) << value;
        EXPECT_EQ(settings.m_windowSize, wxSize(0, 0)) << value;
        EXPECT_FALSE(settings.m_bResolutionModeGiven) << "no mode to refuse in a window: " << value;
    }
    TLogCapture log(eLogError);
    SettingsFrom({"-r", "x768"});
    EXPECT_FALSE(log.Contains("resolution")) << "the warning is logged at level Warning";
}

TEST(StartupCommandLine, EveryRefusedValueSaysWhatItStays)
{
    struct Case {
        std::vector<const char*> arguments;
        std::string line;
    };
    // The end of each line names the default that stays in force. The two switches with a value
    // take the words true and false, so neither yes nor 0 counts.
    const Case cases[] = {
        {{"-ll", "loud"},
         "Invalid value for command line parameter 'loglevel'. 'loud' is not Error, Warning, Info or Max: it "
         "stays "
         "Info."},
        {{"-dev", "vulkan"},
         "Invalid value for command line parameter 'device'. 'vulkan' is not dx9, dx11 or gl: it stays "
         "automatic."},
        {{"-uld", "yes"},
         "Invalid value for command line parameter 'uselocaldir'. 'yes' is not true or false: it stays "
         "true."},
        {{"-utw", "0"},
         "Invalid value for command line parameter 'usetexforwidescreen'. '0' is not true or false: it stays "
         "true."},
    };
    for (const Case& c : cases) {
        TLogCapture log;
        SettingsFrom(c.arguments);
        EXPECT_EQ(log.Texts(), std::vector<std::string>{c.line});
    }
}

TEST(StartupCommandLine, ValuesAfterEqualsSignsCountAsTheNextArgumentDoes)
{
    const TStartupSettings settings =
        SettingsFrom({"-l=Deutsch", "-r=800x450", "-w", "-s=2", "-deb=127.0.0.1:9"});
    EXPECT_EQ(settings.m_language, wxString(u"Deutsch"));
    EXPECT_TRUE(settings.m_bFixedLanguage);
    EXPECT_EQ(settings.m_iResolutionMode, eResolutionCustom);
    EXPECT_EQ(settings.m_windowSize, wxSize(800, 450));
    EXPECT_EQ(settings.m_iSavegame, 2);
    EXPECT_EQ(settings.m_debuggerHost, "127.0.0.1");
    EXPECT_EQ(settings.m_iDebuggerPort, 9);
    // A mode given by name sets m_bResolutionModeGiven, which a malformed value leaves false.
    const TStartupSettings mode = SettingsFrom({"-r=game"});
    EXPECT_EQ(mode.m_iResolutionMode, eResolutionGame);
    EXPECT_TRUE(mode.m_bResolutionModeGiven);
}

TEST(StartupCommandLine, EachArgumentNotTakenGetsOneLine)
{
    // One argument for each kind of problem: two unknown options, a number option followed by a
    // word, a switch with a value, and an option at the end without one. The expected lines come
    // in the order of the arguments.
    const char* arguments[] = {"qjplayer", "-x", "--window", "-s", "game.zor", "-w=1", "-l"};
    wxCmdLineParser parser;
    ParseCommandLine(7, arguments, parser);
    const std::vector<wxString> lines = DescribeCommandLineProblems(parser);
    const std::vector<wxString> expected = {
        u"Unknown command line option '-x': it is ignored (qjplayer --help lists the options).",
        u"Unknown command line option '--window': it is ignored (qjplayer --help lists the options).",
        u"The command line option '-s' needs a number, and 'game.zor' is not one: the option is ignored and "
        u"'game.zor' is read as an argument of its own.",
        u"The command line option '-w' takes no value: '1' is ignored and the option counts.",
        u"The command line option '-l' is missing its value (-l <language>): it is ignored.",
    };
    EXPECT_EQ(lines, expected);
    TStartupSettings settings;
    ApplyCommandLine(parser, settings);
    // -1 means that no savegame was asked for. The refused game.zor was not used up by -s, so it
    // can still become the game file.
    EXPECT_EQ(settings.m_iSavegame, -1);
    EXPECT_EQ(settings.m_gameFile, NormalizedPath(GetCwd() + u"/game.zor")) << "-s leaves the game file";
}

TEST(StartupCommandLine, AGameFileTakenForAnOptionsValueNamesTheOptionAsMissingIt)
{
    TTempDir dir;
    // The file has to exist on disk, since what tells a swallowed game file from an ordinary value
    // such as Deutsch is whether it names a file.
    const std::string game = dir / "game.zor";
    std::ofstream(game) << "x";
    const std::string folder = dir / "games";
    std::filesystem::create_directories(folder);
    // The strings game, folder and afterEquals are named variables because the cases hold bare
    // pointers into them, which must stay valid until the loop ends.
    const std::string afterEquals = "-l=" + game;
    struct Case {
        std::vector<const char*> arguments;
        std::string line;
    };
    // The option named is the one whose value is the file: in -l de -sc game.zor that is -sc, as
    // de is a proper value for -l. An empty line means there is nothing to report.
    const Case cases[] = {
        {{"-w", "-l", game.c_str()},
         "No game file given: the option -l is missing its value (-l <language>) and took the game file '" +
             game + "' for it."},
        {{"-r", game.c_str()},
         "No game file given: the option -r is missing its value (-r game|auto|desktop|<width>x<height>) and "
         "took the game file '" +
             game + "' for it."},
        {{"-l", "de", "-sc", game.c_str()},
         "No game file given: the option -sc is missing its value (-sc <scene>) and took the game file '" +
             game + "' for it."},
        // A value that names no file is a value; the log file is a file by right.
        {{"-w", "-l", "Deutsch"}, ""},
        {{"-w", "-l", folder.c_str()}, ""},
        {{"-lf", game.c_str()}, ""},
        // With a game file, or the value after "=", nothing was taken.
        {{"-l", game.c_str(), game.c_str()}, ""},
        {{"-w", afterEquals.c_str()}, ""},
        {{"-w", "-l"}, ""},
    };
    for (const Case& c : cases) {
        // The case is const, so the program name goes into a copy.
        std::vector<const char*> arguments = c.arguments;
        arguments.insert(arguments.begin(), "qjplayer");
        SCOPED_TRACE(arguments[1] + std::string(" ") + arguments.back());
        wxCmdLineParser parser;
        ParseCommandLine(static_cast<int>(arguments.size()), arguments.data(), parser);
        EXPECT_EQ(DescribeGameFileTakenAsValue(parser).ToUTF8(), c.line);
    }
}

TEST(StartupCommandLine, AnOptionGivenLastIsNamedWithItsValueAsTheUsageWritesIt)
{
    struct Case {
        const char* option;
        const char16_t* line;
    };
    const Case cases[] = {
        {"-l", u"The command line option '-l' is missing its value (-l <language>): it is ignored."},
        {"-r",
         u"The command line option '-r' is missing its value (-r game|auto|desktop|<width>x<height>): it is "
         u"ignored."},
        {"-s", u"The command line option '-s' is missing its value (-s <number>): it is ignored."},
        {"-deb", u"The command line option '-deb' is missing its value (-deb <host>:<port>): it is ignored."},
    };
    for (const Case& c : cases) {
        // The option comes last, after a valid -w, so nothing follows that could be its value, and
        // exactly one line is expected.
        const char* arguments[] = {"qjplayer", "-w", c.option};
        wxCmdLineParser parser;
        ParseCommandLine(3, arguments, parser);
        EXPECT_EQ(DescribeCommandLineProblems(parser), std::vector<wxString>{c.line}) << c.option;
    }
}

/// The arguments run.sh gives the player for its own (the sample game's path "S").
std::vector<std::string> RunScriptArguments(const std::vector<std::string>& arguments)
{
    // The path is built from the README's folder, so the test does not depend on the working
    // folder it is started in.
    const std::string script =
        (std::filesystem::path(QJ_README).parent_path() / "tools/player-arguments.sh").string();
    // After -c and its command, bash takes the next word as $0 and the rest as $1 onwards. The
    // script's path therefore arrives as $0 and the arguments need no quoting: "a b" stays one
    // argument.
    std::vector<std::string> argv = {"bash", "-c", "source \"$0\" && player_arguments S \"$@\"", script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output;
    int status = -1;
    EXPECT_EQ(PlatformRunCapture(argv, output, 1 << 16, &status), ePlatformRunOk);
    EXPECT_EQ(status, 0) << output;
    std::vector<std::string> given;
    // Each argument comes back ended by a zero byte, so spaces inside one survive: "-w", zero,
    // "S", zero gives the two entries -w and S. Text after the last zero byte would be dropped.
    for (size_t start = 0, end; (end = output.find('\0', start)) != std::string::npos; start = end + 1)
        given.push_back(output.substr(start, end - start));
    return given;
}

// run.sh adds the sample game when no game file is given; an option left without its value does
// not take the sample's path for it, and one that took a file names the file the game file.
TEST(StartupRunScript, TheSampleGoesBeforeAnOptionGivenLastAndNeverBecomesAValue)
{
    TTempDir dir;
    const std::string game = dir / "game.zor";
    std::ofstream(game) << "x";
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> player;
    };
    // S goes at the end, or before a last option that still lacks its value: -w -l becomes -w S
    // -l. It is left out when a word already stands for the game file, as abc does after -s, which
    // wants a number. The file after -lf is the log, so S is still added there.
    const Case cases[] = {
        {{}, {"S"}},
        {{"-w"}, {"-w", "S"}},
        {{"-w", "-l"}, {"-w", "S", "-l"}},
        {{"-w", "-r"}, {"-w", "S", "-r"}},
        {{"-w", "-r", "800x450", "-sc"}, {"-w", "-r", "800x450", "S", "-sc"}},
        {{"-w", "-l", "Deutsch"}, {"-w", "-l", "Deutsch", "S"}},
        {{"-w", "-l", game}, {"-w", "-l", game}},
        {{"-w", game}, {"-w", game}},
        {{"-lf", game}, {"-lf", game, "S"}},
        {{"-s", "abc"}, {"-s", "abc"}},
        {{"-s", "2"}, {"-s", "2", "S"}},
        {{"-x", "-h"}, {"-x", "-h", "S"}},
        {{"-l=Deutsch"}, {"-l=Deutsch", "S"}},
        {{"-w", "-l", "a b"}, {"-w", "-l", "a b", "S"}},
    };
    for (const Case& c : cases) {
        std::string given;
        for (const std::string& argument : c.arguments)
            given += argument + " ";
        EXPECT_EQ(RunScriptArguments(c.arguments), c.player) << given;
    }
}

TEST(StartupCommandLine, EveryGameFileAfterTheFirstIsNamedAsIgnored)
{
    struct Case {
        std::vector<const char*> arguments;
        std::vector<wxString> lines;
        const char16_t* gameFile;
    };
    // The first word that no option takes is the game file. In the second case that is abc,
    // because -s refuses it, and so the real sample.zor becomes the second one and is reported as
    // ignored.
    const Case cases[] = {
        {{"qjplayer", "-w", "sample.zor", "games/nothere.zor"},
         {u"The argument 'games/nothere.zor' is a second game file: it is ignored ('sample.zor' is the game "
          u"file)."},
         u"/sample.zor"},
        {{"qjplayer", "-s", "abc", "sample.zor"},
         {u"The command line option '-s' needs a number, and 'abc' is not one: the option is ignored and 'abc' "
          u"is read as an argument of its own.",
          u"The argument 'sample.zor' is a second game file: it is ignored ('abc' is the game file)."},
         u"/abc"},
        {{"qjplayer", "a.zor", "b.zor", "c.zor"},
         {u"The argument 'b.zor' is a second game file: it is ignored ('a.zor' is the game file).",
          u"The argument 'c.zor' is a second game file: it is ignored ('a.zor' is the game file)."},
         u"/a.zor"},
        {{"qjplayer", "-w", "sample.zor"}, {}, u"/sample.zor"},
    };
    for (const Case& c : cases) {
        wxCmdLineParser parser;
        ParseCommandLine(static_cast<int>(c.arguments.size()), c.arguments.data(), parser);
        // The failure message reads the third argument, so each case needs at least three entries,
        // the program name included.
        EXPECT_EQ(DescribeCommandLineProblems(parser), c.lines) << c.arguments[2];
        TStartupSettings settings;
        ApplyCommandLine(parser, settings);
        EXPECT_EQ(settings.m_gameFile, NormalizedPath(GetCwd() + c.gameFile)) << c.arguments[2];
    }
}

TEST(StartupUsage, HelpIsAskedByDashHAndDoubleDashHelp)
{
    // The result of ParseCommandLine is not looked at: whether help is wanted is asked of the
    // parser, and it also holds when other options or a game file are given.
    const auto wants = [](std::vector<const char*> arguments) {
        arguments.insert(arguments.begin(), "qjplayer");
        wxCmdLineParser parser;
        ParseCommandLine(static_cast<int>(arguments.size()), arguments.data(), parser);
        return WantsHelp(parser);
    };
    EXPECT_TRUE(wants({"-h"}));
    EXPECT_TRUE(wants({"--help", "game.zor"}));
    EXPECT_TRUE(wants({"-w", "-h"}));
    EXPECT_FALSE(wants({"-w", "game.zor"}));
    // With a single dash, -help is neither of the two accepted forms.
    EXPECT_FALSE(wants({"-help"}));
}

/// The options the README's table lists, as written in its first column ("-w", ...).
std::vector<std::string> ReadmeOptions()
{
    std::vector<std::string> options;
    std::istringstream readme(ReadWhole(QJ_README));
    std::string line;
    bool inTable = false;
    while (std::getline(readme, line)) {
        // The exact header text opens the table. Rows whose first cell starts with a backtick are
        // collected, the dashed rule under the header is passed over, and the next other line
        // closes the table.
        if (line.rfind("| option | value | meaning |", 0) == 0)
            inTable = true;
        else if (inTable && line.rfind("| `", 0) == 0)
            options.push_back(line.substr(3, line.find('`', 3) - 3));
        else if (inTable && line.rfind("|---", 0) != 0)
            inTable = false;
    }
    return options;
}

TEST(StartupUsage, ListsEveryOptionTheProgramReadsAndTheReadmeTableListsThemToo)
{
    const std::string usage = MakeUsageText(u"qjplayer").ToUTF8();
    const std::vector<std::string> readme = ReadmeOptions();
    // If the header's wording changed, the list would be empty. Stopping here names the table as
    // the cause, instead of one failure for each option.
    ASSERT_GE(readme.size(), 17u) << "the README's options table";
    std::vector<std::string> read;
    // The program's own table is the source, so an option added there must also reach the usage
    // text and the README. Entries of other kinds are passed over, having no option name to look
    // for.
    for (const wxCmdLineEntryDesc& entry : GetPlayerOptionTable())
        if (entry.kind == eCmdLineSwitch || entry.kind == eCmdLineOption)
            read.push_back(std::string("-") + entry.shortName);
    for (const std::string& option : read) {
        // The line start, the two spaces and the space or comma after the name make this a match
        // for the whole option: -s is not found in the line of -sc.
        EXPECT_TRUE(Has(usage, "\n  " + option + " ") || Has(usage, "\n  " + option + ",")) << option << "\n"
                                                                                            << usage;
        // -g and -dbo are named below the table.
        if (option != "-g" && option != "-dbo")
            EXPECT_NE(std::find(readme.begin(), readme.end(), option), readme.end()) << option;
    }
    // A README cell may hold two names, as in -h, --help, and the part before the comma is looked
    // up. Without a comma find gives npos, and substr then keeps the whole text.
    for (const std::string& option : readme)
        EXPECT_NE(std::find(read.begin(), read.end(), option.substr(0, option.find(','))), read.end())
            << "the README lists " << option << ", which the program does not read";
    EXPECT_TRUE(Has(usage, "Usage: qjplayer [options] [game file]")) << usage;
    EXPECT_TRUE(Has(usage, "-l=Deutsch")) << usage;
    EXPECT_TRUE(Has(usage, "-h, --help")) << usage;
}

TEST(StartupWindow, AGivenWindowSizeIsAtLeastHalfTheGameAndAtMostTheDisplay)
{
    struct Case {
        wxSize wanted;
        wxSize display;
        wxSize bounded;
        std::string line;
    };
    // Half of this game size, 320x180, is the lower bound in the cases below.
    const wxSize game(640, 360);
    const wxSize screen(1280, 800);
    // A display of 0x0 stands for unknown bounds and sets no upper limit, so 12800x8000 passes
    // unchanged.
    const wxSize unknown(0, 0);
    // Each side is bounded by itself: 100x3000 on the 1280x800 screen has its width raised to 320
    // and its height cut to 800. One line covers both changes and then names the display. Sizes
    // exactly on a bound, such as 320x180 and 1280x800, give no line.
    const Case cases[] = {
        {{800, 450}, screen, {800, 450}, ""},
        {{320, 180}, screen, {320, 180}, ""},
        {{1280, 800}, screen, {1280, 800}, ""},
        {{0, 0},
         screen,
         {320, 180},
         "The window size 0x0 is below the game's smallest sensible size 320x180: the window is 320x180."},
        {{100, 3000},
         unknown,
         {320, 3000},
         "The window size 100x3000 is below the game's smallest sensible size 320x180: the window is "
         "320x3000."},
        // A typo's zero: the display bounds the window as it bounds a script's size.
        {{12800, 8000},
         screen,
         {1280, 800},
         "The window size 12800x8000 does not fit the display (1280x800): the window is 1280x800."},
        {{40000, 40000},
         screen,
         {1280, 800},
         "The window size 40000x40000 does not fit the display (1280x800): the window is 1280x800."},
        {{100, 3000},
         screen,
         {320, 800},
         "The window size 100x3000 does not fit the display (1280x800): the window is 320x800."},
        {{12800, 8000}, unknown, {12800, 8000}, ""},
    };
    for (const Case& c : cases) {
        wxSize bounded;
        // The corrected size comes back through the last parameter, the line to log as the result.
        EXPECT_EQ(BoundWindowSize(c.wanted, game, c.display, bounded).ToUTF8(), c.line);
        EXPECT_EQ(bounded, c.bounded) << c.line;
    }
}

// A window past the largest SDL makes (a size on a display whose bounds are unknown) is refused by
// SDL; the line, which the failure box shows, names the size, not the screen's colour depth.
TEST(StartupWindow, AWindowSdlRefusesAsTooLargeIsNamedSo)
{
    // SDL can judge a window size only with its video part running.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    TMainState& state = GetMainState();
    // The main state is shared by the whole process, so its window flags are kept here and put
    // back at the end of the test.
    const uint32_t flags = state.m_windowFlags;
    state.m_windowFlags = SDL_WINDOW_HIDDEN;
    struct Case {
        wxSize size;
        std::string line;
    };
    // 16385 is one more than the limit of 16384, and one side over it is enough.
    const Case cases[] = {
        {{30000, 30000},
         "The window size 30000x30000 is too large: a window has at most 16384 pixels a side (SDL: Window is "
         "too large.)."},
        {{640, 16385},
         "The window size 640x16385 is too large: a window has at most 16384 pixels a side (SDL: Window is "
         "too large.)."},
    };
    for (const Case& c : cases) {
        TLogCapture log(eLogError);
        EXPECT_FALSE(CreateGameWindow(c.size, wxSize(640, 360), 100));
        EXPECT_EQ(log.Texts(), std::vector<std::string>{c.line});
        // A refused window must leave no pointer behind in the shared state, where later code
        // would take it for an open window.
        EXPECT_EQ(state.m_pWindow, nullptr);
    }
    // Any other failure keeps its advice.
    EXPECT_EQ(
        DescribeWindowFailure(wxSize(800, 600), u"No matching GL pixel format available").ToUTF8(),
        "problem with SDL_SetVideoMode (800, 600): No matching GL pixel format available. Make sure your "
        "screen color depth is set to 32 bit.");
    state.m_windowFlags = flags;
    // Balances the SDL_InitSubSystem above; SDL counts these calls.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(StartupGameFile, FoldersAndMissingFilesAreNamedWithTheSystemsReason)
{
    TTempDir dir;
    WriteWhole(dir / "game.zor", "x");
    // Turns the native path into the program's string type and the answer back into UTF-8, where
    // empty text means the file can be used.
    const auto check = [](const std::string& path) { return CheckGameFile(FromSystemPath(path)).ToUTF8(); };
    EXPECT_EQ(check(dir / "game.zor"), "");
    EXPECT_EQ(check(dir.Path().string()),
              "The game file '" + dir.Path().string() + "' is a folder, not a game file.");
    EXPECT_EQ(check(dir / "gone.zor"),
              "The game file '" + (dir / "gone.zor") + "' cannot be opened: No such file or directory.");
    // Here a file stands where a folder is needed, so the system's reason differs from that for a
    // missing name.
    EXPECT_EQ(check(dir / "game.zor/inner.zor"),
              "The game file '" + (dir / "game.zor/inner.zor") + "' cannot be opened: Not a directory.");
    EXPECT_EQ(CheckGameFile(wxString()).ToUTF8(),
              "No game file given: name one on the command line (qjplayer [options] <game file>).");
}

TEST(StartupFailure, TheBoxNamesTheCauseAndTheLogFile)
{
    const wxString log = FromSystemPath("/home/u/.local/share/GloamcrestStudio/messages.log");
    // The middle entry, the bare word problem, does not appear in the box, while the other two
    // causes keep their order, each on its own line.
    EXPECT_EQ(MakeStartFailureMessage(
                  {u"No D3D9 module found - aborting!", u"problem", u"Unable to open screen surface."}, log)
                  .ToUTF8(),
              "Init failed, could not load game.\nNo D3D9 module found - aborting!\nUnable to open screen "
              "surface.\n"
              "For more info view /home/u/.local/share/GloamcrestStudio/messages.log.");
    EXPECT_EQ(MakeStartFailureMessage({u"The game file '/g' is a folder, not a game file."}, log).ToUTF8(),
              "Init failed, could not load game.\nThe game file '/g' is a folder, not a game file.\n"
              "For more info view /home/u/.local/share/GloamcrestStudio/messages.log.");
    // Without a cause the box says so in a line of its own, so the message keeps its three parts.
    EXPECT_EQ(MakeStartFailureMessage({}, log).ToUTF8(),
              "Init failed, could not load game.\nThe log names no reason.\n"
              "For more info view /home/u/.local/share/GloamcrestStudio/messages.log.");
}

// The box's lines break between words, and a path between its folders (the separator ending its
// line); only a word without either that is wider than the box is cut.
TEST(StartupFailure, TheBoxBreaksLongLinesBetweenWordsAndAPathBetweenItsFolders)
{
    // In the second case /home/a-user/.local/ is exactly 20 characters and fills its line. Then
    // share/ stands alone, as the 17 characters of the next folder would make 23. In the last case
    // the word of 21 characters is cut after 10 and after 20, and the remaining d shares its line
    // with end.
    const struct {
        const char16_t* text;
        size_t columns;
        const char* wrapped;
    } cases[] = {
        {u"For more info view /home/u/.local/share/The Lighthouse Moth/messages.log.", 30,
         "For more info view /home/u/\n.local/share/The Lighthouse\nMoth/messages.log."},
        {u"/home/a-user/.local/share/GloamcrestStudio/messages.log.", 20,
         "/home/a-user/.local/\nshare/\nGloamcrestStudio/\nmessages.log."},
        {u"C:\\Games\\Moth\\messages.log", 12, "C:\\Games\\\nMoth\\\nmessages.log"},
        {u"short line\nsecond line", 12, "short line\nsecond line"},
        {u"averyveryverylongword end", 10, "averyveryv\nerylongwor\nd end"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapMessageLines(c.text, c.columns).ToUTF8(), c.wrapped) << ToUTF8(c.text);
}

TEST(StartupFailure, InterruptAndTerminateEndTheChildProcessWaitedFor)
{
    // Both signals must give the same result, each with a fresh child and pipe.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        // The pipe tells the test when the child has its signal handling in place and its own
        // child started. A signal sent earlier could end the child by the default action.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            // A group of its own, so that the test can end the box whatever happens.
            setpgid(0, 0);
            // As SDL's message box: a child process waited for, the wait resumed after a signal.
            TChildrenEndOnSignal ending;
            // The inner process waits in pause and never ends by itself, so the child's wait can
            // finish only when the signal has ended this process too.
            const pid_t box = fork();
            if (box == 0) {
                for (;;)
                    pause();
            }
            const char byte = 1;
            if (write(ready[1], &byte, 1) != 1)
                _exit(5);
            int status = 0;
            // A signal that interrupts the wait gives EINTR and the loop waits again, so catching
            // the signal in the child alone would not be enough to get past this point.
            while (waitpid(box, &status, 0) < 0 && errno == EINTR) {
            }
            // The exit code tells the cases apart: 3 when the expected signal was recorded, 4 when
            // it was not, 5 above when the pipe failed. _exit leaves without running the test
            // program's exit handlers in the fork.
            _exit(ending.Signalled() == signal ? 3 : 4);
        }
        // With the parent's copy of the write end closed, a child that dies before it starts its
        // own gives end of file, not a read that waits for ever.
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        // The signal goes to the child alone, not to its group, so the inner process can end only
        // through the child's doing.
        kill(child, signal);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // WNOHANG makes this a poll, so a child that never ends costs ten seconds instead of
        // hanging the test run.
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                // The negative id addresses the group the child made for itself, and so the inner
                // process as well.
                kill(-child, SIGKILL);
                kill(child, SIGKILL);
                // After the kill the child is still collected, so no zombie is left, and its
                // status fails the expectation below.
                waitpid(child, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3)
            << "the wait did not end by the signal: status " << status;
    }
}

TEST(StartupFailure, AMissingDisplayIsNamed)
{
    // The arguments are the values of DISPLAY and WAYLAND_DISPLAY and the reason. An empty or null
    // value counts as not set, so the empty DISPLAY in the second call leaves the Wayland name to
    // be reported, and an empty reason is put into words.
    EXPECT_EQ(DescribeMissingDisplay(":99", nullptr, u"No available video device").ToUTF8(),
              "The display \":99\" (DISPLAY) could not be opened: No available video device.");
    EXPECT_EQ(DescribeMissingDisplay("", "wayland-1", u"").ToUTF8(),
              "The display \"wayland-1\" (WAYLAND_DISPLAY) could not be opened: no reason given.");
    EXPECT_TRUE(Has(DescribeMissingDisplay(nullptr, "", u"x").ToUTF8(),
                    "No display to open the game window on: neither DISPLAY nor WAYLAND_DISPLAY names one."));
}

// The pending state is read four times: before the signal, after SIGTERM, which SDL turns into a
// quit event, after that event is flushed, and after m_bRunning is cleared. They should be false,
// true, false, true. Any other mix goes into the exit code: if only the signal were missed, it
// would be 20 + 1 = 21.
TEST(StartupFailure, ASignalOrAnEndedLoopIsAPendingQuitForLongWorkBeforeAFrame)
{
    // In a child: SIGTERM ends a process whose events SDL does not watch.
    EXPECT_EXIT(
        {
            if (SDL_Init(SDL_INIT_EVENTS) != 0)
                std::_Exit(10);
            SetQuitPendingCheck(&PlayerQuitPending);
            const bool before = IsQuitPending();
            std::raise(SIGTERM);
            const bool signalled = IsQuitPending();
            SDL_FlushEvent(SDL_QUIT);
            const bool taken = IsQuitPending();
            GetMainState().m_bRunning = false;
            const bool ended = IsQuitPending();
            std::_Exit(!before && signalled && !taken && ended
                           ? 0
                           : 20 + 8 * before + 4 * signalled + 2 * taken + ended);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(StartupCommandLine, LongNamesAndUnknownOptionsDoNothing)
{
    // Near misses of -w: two dashes, the long name, and a capital letter. None may count as the
    // option or be taken for a game file.
    for (const char* argument : {"--window", "-window", "--w", "-W"}) {
        const TStartupSettings settings = SettingsFrom({argument});
        EXPECT_TRUE(settings.m_bFullscreen) << argument;
        EXPECT_FALSE(settings.m_bFixedFullscreen) << argument;
        EXPECT_TRUE(settings.m_gameFile.empty()) << argument;
    }
}

TEST(StartupCommandLine, OptionValues)
{
    // Names of values ignore case, as DX11 and FALSE show. The port is read up to the first
    // character that is no digit, so 8172x gives 8172. The x after -g belongs to that option,
    // which leaves game.dat as the first free word and thus the game file.
    const TStartupSettings settings =
        SettingsFrom({"-s",   "2",     "-l",   "de",    "-ll",      "warning",         "-dev",  "DX11",
                      "-uld", "false", "-utw", "FALSE", "-deb",     "localhost:8172x", "-prof", "frame",
                      "-sc",  "Hall",  "-g",   "x",     "game.dat", "other.dat"});
    EXPECT_EQ(settings.m_iSavegame, 2);
    EXPECT_EQ(settings.m_language, wxString(u"de"));
    EXPECT_EQ(settings.m_iLogLevel, 1);
    EXPECT_EQ(settings.m_iDevice, eDeviceDirect3D11);
    EXPECT_FALSE(settings.m_bUseLocalFolder);
    EXPECT_FALSE(settings.m_bTextureForWidescreen);
    EXPECT_EQ(settings.m_debuggerHost, "localhost");
    EXPECT_EQ(settings.m_iDebuggerPort, 8172);
    EXPECT_TRUE(settings.m_bProfileFrame);
    EXPECT_FALSE(settings.m_bProfileLua);
    EXPECT_EQ(settings.m_startScene, wxString(u"Hall"));
    EXPECT_EQ(settings.m_gameFile, NormalizedPath(GetCwd() + u"/game.dat"));

    // Without a port the host is dropped too, so the debugger settings are either both given or
    // both unset.
    const TStartupSettings noDebugger = SettingsFrom({"-deb", "localhost", "-prof", "lua"});
    EXPECT_TRUE(noDebugger.m_debuggerHost.empty());
    EXPECT_EQ(noDebugger.m_iDebuggerPort, -1);
    EXPECT_FALSE(noDebugger.m_bProfileLua);

    // An option without its value does not fix the resolution, so a config file can still set it.
    const TStartupSettings lastOption = SettingsFrom({"g.dat", "-r"});
    EXPECT_EQ(lastOption.m_iResolutionMode, eResolutionAuto);
    EXPECT_FALSE(lastOption.m_bFixedResolution);
}

TEST(StartupConfig, KeysValuesAndQuotes)
{
    TTempDir dir;
    // The values test the reading rules: "no more" counts as no by its first word, and 40% gives
    // 40. 101 and -5 both end at 100, while a word gives 0. Keys match in any case, spaces around
    // the equals sign do not matter, and quotes keep the space inside a path.
    WriteWhole(dir / "config.ini", "# comment\r\n"
                                   "fullscreen   =   no more\r\n"
                                   "File = \"C:\\My Games\\x.dat\"\r\n"
                                   "MusicVolume = 40%\r\n"
                                   "SoundVolume = 101\r\n"
                                   "SpeechVolume = -5\r\n"
                                   "MovieVolume = loud\r\n"
                                   "resolution=800x600\r\n"
                                   "Device = ogl\r\n"
                                   "no equals here\r\n");
    TStartupSettings settings;
    // One unknown line makes the result false, but the other lines are still applied, as the
    // checks below show.
    EXPECT_FALSE(ReadConfigFile(FromUTF8(dir / "config.ini"), MakeConfigTargets(settings, true)))
        << "a line without '=' counts as unknown";
    EXPECT_FALSE(settings.m_bFullscreen);
    EXPECT_EQ(settings.m_gameFile, wxString(u"C:\\My Games\\x.dat"));
    EXPECT_EQ(settings.m_iMusicVolume, 40);
    EXPECT_EQ(settings.m_iSoundVolume, 100);
    EXPECT_EQ(settings.m_iSpeechVolume, 100);
    EXPECT_EQ(settings.m_iMovieVolume, 0);
    EXPECT_EQ(settings.m_iResolutionMode, eResolutionCustom);
    EXPECT_EQ(settings.m_windowSize, wxSize(800, 600));
    EXPECT_EQ(settings.m_iDevice, eDeviceOpenGL);

    WriteWhole(dir / "config.ini", "File = C:\\My Games\\x.dat\nPassword = secret\n");
    TStartupSettings unquoted;
    EXPECT_TRUE(ReadConfigFile(FromUTF8(dir / "config.ini"), MakeConfigTargets(unquoted, true)));
    // Without quotes a value ends at its first space, so C:\My Games\x.dat is cut to C:\My.
    EXPECT_EQ(unquoted.m_gameFile, wxString(u"C:\\My"));
    EXPECT_EQ(unquoted.m_password, wxString(u"secret"));

    TStartupSettings userFile;
    // The same file is read with the flag false, the way a user's file is, and its File and
    // Password lines then have no effect.
    ReadConfigFile(FromUTF8(dir / "config.ini"), MakeConfigTargets(userFile, false));
    EXPECT_TRUE(userFile.m_gameFile.empty()) << "the user's file never names the game";
    EXPECT_TRUE(userFile.m_password.empty());
}

TEST(StartupConfig, CommandLineWinsAndMissingFileIsLogged)
{
    TTempDir dir;
    std::filesystem::create_directories(dir.Path() / "program");
    std::filesystem::create_directories(dir.Path() / "user");
    // The two files and the arguments overlap on purpose: Fullscreen, Device and Language are each
    // set in two places, so the result shows which source wins.
    WriteWhole(dir / "program/config.ini", "Fullscreen=Yes\nResolution=Game\nDevice=DX9\nLanguage=fr\n");
    WriteWhole(dir / "user/config.ini", "Language=it\nLogLevel=Loud\n");
    const char* arguments[] = {"qjplayer", "-w", "-dev", "gl", "-ll", "Error"};
    wxCmdLineParser parser;
    ParseCommandLine(6, arguments, parser);
    TLogCapture log;
    TStartupSettings settings;
    // The program's file is applied before the user's, so it wins over fr. Keys fixed on the
    // command line, here Fullscreen and LogLevel, are skipped in both files, and the unusable
    // value Loud is not even complained about.
    GatherStartupSettings(parser, true, FromUTF8(dir / "program"), FromUTF8(dir / "user"), settings);
    EXPECT_FALSE(settings.m_bFullscreen) << "-w fixes it";
    EXPECT_EQ(settings.m_iResolutionMode, eResolutionGame);
    EXPECT_EQ(settings.m_iDevice, eDeviceDirect3D9) << "a file's Device overrides -dev";
    EXPECT_EQ(settings.m_language, wxString(u"it")) << "the user's file comes last";
    EXPECT_EQ(settings.m_iLogLevel, 0);
    EXPECT_FALSE(log.Contains("LogLevel")) << "a fixed key is skipped";
    EXPECT_TRUE(log.Contains("Loading from"));

    TTempDir empty;
    TLogCapture missing;
    TStartupSettings defaults;
    // Neither folder has a config.ini: that is logged, and the defaults stay, with fullscreen on.
    GatherStartupSettings(wxCmdLineParser(), false, FromUTF8(empty.Path().string()),
                          FromUTF8(empty.Path().string()), defaults);
    EXPECT_TRUE(missing.Contains("No config.ini in "));
    EXPECT_TRUE(defaults.m_bFullscreen);
}

// The five volumes as the writer puts them out, in its order and with its line ends. They match
// the arguments 10, 20, 30, 40 and 50 that the tests pass.
constexpr const char* kVolumeLines = "MusicVolume = 10\r\nSoundVolume = 20\r\nSpeechVolume = 30\r\n"
                                     "MovieVolume = 40\r\nGlobalVolume = 50\r\n";

TEST(StartupConfig, VolumeWriterKeepsOtherLines)
{
    TTempDir dir;
    const wxString folder = FromUTF8(dir.Path().string() + "/");
    // The old volume keys differ in case and spacing, and the line ends are mixed. The writer must
    // still recognise both volume lines, take them out where they stand, and add its five at the
    // end; the other lines come out with \r\n.
    WriteWhole(dir / "config.ini",
               "# mine\nmusicvolume=3\nLanguage = de\r\nGLOBALVOLUME = 1\nFullscreen = No\n");
    EXPECT_TRUE(WriteConfigVolumesTo(folder, 10, 20, 30, 40, 50));
    EXPECT_EQ(ReadWhole(dir / "config.ini"),
              std::string("# mine\r\nLanguage = de\r\nFullscreen = No\r\n") + kVolumeLines);
    // The new text is first written to config.tmp, which then takes the place of config.ini, so
    // nothing of that name may be left after a success.
    EXPECT_FALSE(std::filesystem::exists(dir / "config.tmp"));

    TTempDir fresh;
    // Neither a nor b exists yet: the writer makes the missing folders.
    const std::string nested = fresh.Path().string() + "/a/b/";
    EXPECT_TRUE(WriteConfigVolumesTo(FromUTF8(nested), 10, 20, 30, 40, 50));
    EXPECT_EQ(ReadWhole(nested + "config.ini"), kVolumeLines);
}

// A zero byte in config.ini ends no setting: the lines after it are read, and the quit's write-back
// keeps them, as it keeps every byte of the lines the player does not own (a comment in Latin-1).
TEST(StartupConfig, LinesAfterAZeroByteAndBytesThatAreNoUtf8AreTheUsers)
{
    TTempDir dir;
    // A zero inside a plain literal would end the text there when it is turned into a string, so
    // this one is made by its length.
    const std::string zero(1, '\0');
    // The literal is split after \xFC because the letters b and e that follow are hex digits and
    // would be read as part of the escape.
    const std::string kept = "# caf\xE9 \xFC" "ber alles\r\nFullscreen = No\r\n# a" + zero + "b\r\n" +
                             "Language = it\r\n\xA7 = \xFF\r\nResolution = 800x600\r\n";
    // The volume line goes into the middle of the text, just before Language. Taking it out again
    // must give back kept byte for byte, with the new volumes after it.
    WriteWhole(dir / "config.ini", std::string(kept).insert(kept.find("Language"), "SoundVolume = 3\r\n"));
    TStartupSettings settings;
    ReadConfigFile(FromUTF8(dir / "config.ini"), MakeConfigTargets(settings, false));
    EXPECT_FALSE(settings.m_bFullscreen);
    EXPECT_EQ(settings.m_language, wxString(u"it")) << "the line after the zero byte";
    EXPECT_EQ(settings.m_iSoundVolume, 3);
    EXPECT_EQ(settings.m_windowSize, wxSize(800, 600));

    EXPECT_TRUE(WriteConfigVolumesTo(FromUTF8(dir.Path().string() + "/"), 10, 20, 30, 40, 50));
    EXPECT_EQ(ReadWhole(dir / "config.ini"), kept + kVolumeLines);
}

TEST(StartupConfig, FailedWriteLeavesTheFileAloneAndSaysWhy)
{
    TTempDir dir;
    // These line ends are bare \n, which a successful write would change, so an equal file shows
    // that it was not touched at all.
    const std::string original = "Language = de\nMusicVolume = 7\n";
    WriteWhole(dir / "config.ini", original);
    // A folder of this name keeps the writer from creating its temporary file, so it fails before
    // config.ini is reached.
    std::filesystem::create_directory(dir.Path() / "config.tmp");
    TLogCapture log;
    EXPECT_FALSE(WriteConfigVolumesTo(FromUTF8(dir.Path().string() + "/"), 1, 2, 3, 4, 5));
    EXPECT_EQ(ReadWhole(dir / "config.ini"), original);
    EXPECT_EQ(log.Texts(),
              std::vector<std::string>{(dir / "config.ini") +
                                       " cannot be written (Is a directory): the volumes of this run "
                                       "are not kept."});

    // A folder where config.ini should be: one line, with the system's reason.
    TTempDir blocked;
    std::filesystem::create_directory(blocked.Path() / "config.ini");
    // The earlier message is cleared, so the comparison below sees just the lines of this attempt.
    log.Clear();
    EXPECT_FALSE(WriteConfigVolumesTo(FromUTF8(blocked.Path().string() + "/"), 1, 2, 3, 4, 5));
    EXPECT_TRUE(std::filesystem::is_directory(blocked.Path() / "config.ini"));
    // Here the temporary file was written and just the replacing failed. It must be removed again,
    // or it would lie beside the user's settings.
    EXPECT_FALSE(std::filesystem::exists(blocked.Path() / "config.tmp"));
    EXPECT_EQ(log.Texts(), std::vector<std::string>{(blocked / "config.ini") +
                                                    " cannot be written (the new file could not replace the "
                                                    "old one: Is a directory): the volumes of this run are "
                                                    "not kept."});

    // No folder can be made below a file.
    WriteWhole(dir / "blocker", "x");
    log.Clear();
    // The message names blocker, the part of the path that stands in the way, and not just the
    // folder that was wanted.
    EXPECT_FALSE(WriteConfigVolumesTo(FromUTF8(dir / "blocker/sub/"), 1, 2, 3, 4, 5));
    EXPECT_EQ(log.Texts(), std::vector<std::string>{
                               (dir / "blocker/sub/config.ini") +
                               " cannot be written (its folder cannot be made: " + (dir / "blocker") +
                               ": a file, not a folder, is there): the volumes of this run are not kept."});
}

/// A sound system without a device: only its volumes matter here.
class TSilentSound : public TSoundBase
{
  public:
    // -1 is the answer for a sound that was not started.
    int PlayFile(const wxString&, int, int, bool, bool, bool, int, int) override { return -1; }
    void Update() override {}
    bool IsDeviceOpen() override { return false; }
    // There is no device to pass the volumes on to. SetVolumes is inherited from TSoundBase, and
    // the shutdown tests read its numbers back from the file.
    void ApplyVolumes(int, int, int, int, int) override {}
    bool SetItemProperties(TSoundItem*, int, int, int, bool, int) override { return false; }
};

/// The user's folders below a scratch folder, for one test.
class StartupShutdown : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* previous = std::getenv("XDG_DATA_HOME");
        // The text is copied, because the pointer from getenv need not stay valid once setenv has
        // changed the variable.
        m_previous = previous ? previous : "";
        // Tells a variable that was not set from one set to an empty text, so that TearDown can
        // restore either state.
        m_bHadPrevious = previous != nullptr;
        setenv("XDG_DATA_HOME", m_dir.Path().c_str(), 1);
        SetAppIdentity(u"", u"", u"shutdowntest");
        // The folder is asked for after both the variable and the identity are set, as the path
        // depends on them. Asked earlier, it could lie in the real user's folders.
        m_userConfig = TStandardPaths().GetUserConfigDir();
    }
    void TearDown() override
    {
        if (m_bHadPrevious)
            setenv("XDG_DATA_HOME", m_previous.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        // The identity belongs to the whole process, so it is emptied for the tests that follow.
        SetAppIdentity(u"", u"", u"");
    }
    // The name is added without a separator, so the folder has to end with one.
    std::string ConfigPath() const { return ToSystemPath(m_userConfig + u"config.ini"); }

    /// A heap game control with a game and a sound system at the given volumes; the shutdown
    /// deletes all three.
    void MakeGameControl()
    {
        auto sound = std::make_unique<TSilentSound>();
        // Five different numbers, so that two volumes swapped on the way to the file would be
        // noticed.
        sound->SetVolumes(11, 22, 33, 44, 55);
        TMasterControlParts parts;
        parts.m_pSoundInterface = std::move(sound);
        // The pointer is not kept: the shutdown finds the control through GetGameControl and
        // deletes it, so a test that calls this must also call ShutdownPlayer.
        new TFakeGameControl(new TGloamcrestGame(), std::move(parts));
    }

    TTempDir m_dir;
    std::string m_previous;
    bool m_bHadPrevious = false;
    wxString m_userConfig;
};

TEST_F(StartupShutdown, QuitWritesTheVolumes)
{
    WriteWhole(ConfigPath(), "Language = de\nSoundVolume = 1\n");
    // The shutdown clears the process's name registry: it runs in a child.
    EXPECT_EXIT(
        {
            MakeGameControl();
            ShutdownPlayer(true);
            _exit(GetGameControl() == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The child's memory is gone, but its file remains and is read here. The old SoundVolume = 1
    // is replaced by 22, while Language stays.
    EXPECT_EQ(ReadWhole(ConfigPath()), "Language = de\r\nMusicVolume = 11\r\nSoundVolume = 22\r\n"
                                       "SpeechVolume = 33\r\nMovieVolume = 44\r\nGlobalVolume = 55\r\n");
}

// With false passed to ShutdownPlayer the control is still deleted, but the volumes of a start
// that failed are not written over the user's.
TEST_F(StartupShutdown, FailedStartLeavesTheConfigAlone)
{
    const std::string original = "Language = de\nSoundVolume = 1\n";
    WriteWhole(ConfigPath(), original);
    EXPECT_EXIT(
        {
            MakeGameControl();
            ShutdownPlayer(false);
            _exit(GetGameControl() == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadWhole(ConfigPath()), original);
}

/// A silent sound system that ends the process with 2 when a movie is still open as it is
/// deleted: that movie's sound thread would go on calling it.
class TSoundBeforeNoOpenMovie : public TSilentSound
{
  public:
    // The check runs inside the shutdown, at the moment the sound system goes. Leaving at once
    // with 2 keeps later steps from closing the movie and hiding the wrong order.
    ~TSoundBeforeNoOpenMovie() override
    {
        for (const TMovie* movie : TMovie::GetRegistry())
            if (movie->IsOpen())
                _exit(2);
    }
};

// Three exit codes tell what happened: 0 when the movie was closed in time, 1 when it is still
// open after the shutdown, and 2 from the sound system's destructor. The movie object itself
// outlives the shutdown, which closes it but does not delete it, so the child deletes it.
TEST_F(StartupShutdown, QuitClosesTheScriptsMoviesBeforeTheSoundInterfaceGoes)
{
    EXPECT_EXIT(
        {
            TMasterControlParts parts;
            parts.m_pSoundInterface = std::make_unique<TSoundBeforeNoOpenMovie>();
            new TFakeGameControl(new TGloamcrestGame(), std::move(parts));
            // A script's movie, playing when the quit comes: the scripts hold it until their
            // own shutdown, which comes after the game control's.
            auto* movie = new TMovie();
            movie->Init();
            TMovieOpenRecord record;
            record.m_sPath = FromUTF8(m_dir / "intro.mp4");
            movie->Open(record);
            ShutdownPlayer(false);
            const bool closed = !movie->IsOpen();
            delete movie;
            _exit(closed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(StartupInstance, LockName)
{
    // The colon and each backslash become a dash, so C:\Games turns into C--Games. User and
    // program path are both part of the name, which keeps other users and other copies apart.
    EXPECT_EQ(MakeInstanceLockName(u"bob", u"C:\\Games\\a.exe"),
              wxString(u"Gloamcrest Player-bob-C--Games-a.exe"));
}

/// Runs the player program with arguments in a private environment; the exit code and its log.
struct TProgramRun {
    int m_iExitCode = 0;
    std::string m_log;
};

TProgramRun RunProgram(const std::string& program, const TTempDir& dir, const std::string& logName)
{
    // Each run gets a log name of its own, so the lines of one run cannot be mistaken for those of
    // another.
    const std::string log = dir / logName;
    // Started through env, the program gets these variables without a change to the test's own
    // environment. The dummy drivers let SDL run without a screen or sound card, and the data
    // folder is the scratch one.
    std::vector<std::string> argv = {"env",
                                     "QJ_HEADLESS=1",
                                     "SDL_VIDEODRIVER=dummy",
                                     "SDL_AUDIODRIVER=dummy",
                                     "XDG_DATA_HOME=" + dir.Path().string(),
                                     "ASAN_OPTIONS=detect_leaks=0",
                                     program,
                                     "-w",
                                     "-lf",
                                     log,
                                     "g.dat"};
    std::string output;
    TProgramRun run;
    EXPECT_EQ(PlatformRunCapture(argv, output, 1 << 16, &run.m_iExitCode), ePlatformRunOk);
    // Read after the program has ended, when its log is complete.
    run.m_log = ReadWhole(log);
    return run;
}

TEST(StartupInstance, SecondStartIsRefusedBeforeSdl)
{
    TTempDir dir;
    const std::string program = QJ_PLAYER_PROGRAM;
    // The test plays the first instance by holding the lock itself, under the name the program
    // would build for this user and path. It must stay alive through both runs.
    const wxNamedMutex running(MakeInstanceLockName(GetCurrentUserName(), FromUTF8(program)));
    // If a player is already running from this path, the test stops here, as the refusal would
    // then prove nothing.
    ASSERT_FALSE(running.AlreadyExists());

    const TProgramRun refused = RunProgram(program, dir, "refused.log");
    // Both runs end with 255, so it is the text of the log that tells a refusal from a failed
    // start.
    EXPECT_EQ(refused.m_iExitCode, 255);
    EXPECT_NE(refused.m_log.find("Message box 'Gloamcrest Player': The application is already running.\n"),
              std::string::npos)
        << refused.m_log;
    EXPECT_EQ(refused.m_log.find("Application is already running!"), std::string::npos) << refused.m_log;
    EXPECT_EQ(refused.m_log.find("SDL"), std::string::npos) << "refused before SDL starts";
    EXPECT_EQ(refused.m_log.find("Init failed"), std::string::npos);

    // A copy elsewhere is another program: it passes the lock and fails only for want of a game.
    const std::string copy = dir / "qjplayer-copy";
    // The copy has another path and therefore another lock name, although the first lock is still
    // held.
    std::filesystem::copy_file(program, copy);
    const TProgramRun other = RunProgram(copy, dir, "copy.log");
    EXPECT_EQ(other.m_iExitCode, 255);
    EXPECT_EQ(other.m_log.find("already running"), std::string::npos) << other.m_log;
    EXPECT_NE(other.m_log.find("Init failed, could not load game"), std::string::npos) << other.m_log;
}

TEST(StartupCrash, SegmentationFaultLeavesAReportAndDiesBySignal)
{
    TTempDir dir;
    const std::string folder = dir.Path().string() + "/";
    const std::string logPath = dir / "messages.log";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The log is opened before the crash, and the handler is given the open descriptor, so it
        // need not open that file while the process is failing.
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        InstallCrashHandler("qjplayer", "Gloamcrest 5.0.1 (Build date: Jun 23 2017, Build 1189)");
        SetCrashDumpFolder(folder);
        SetCrashLogDescriptor(log);
        // The handler must write its report and still let the signal end the process. If it
        // returned and the child went on, the _exit(0) after it would make the check for a signal
        // fail.
        raise(SIGSEGV);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WTERMSIG has a meaning only for a process that a signal ended, so this is settled first.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    // The dump's name is the first argument of InstallCrashHandler with .dmp added, in the folder
    // set after it.
    const std::string dump = ReadWhole(dir / "qjplayer.dmp");
    EXPECT_NE(dump.find("Fatal signal 11 (SEGV)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Backtrace:\n"), std::string::npos) << dump;
    // Four lines of the report are checked by name here, so more than four line ends means that at
    // least one frame is listed too.
    EXPECT_GT(std::count(dump.begin(), dump.end(), '\n'), 4) << "frames follow the backtrace line";
    EXPECT_NE(dump.find("Abnormal program termination. Saved dump file to '" + folder + "qjplayer.dmp'\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("Executable: Gloamcrest 5.0.1 (Build date: Jun 23 2017, Build 1189)\n"),
              std::string::npos);
    EXPECT_EQ(ReadWhole(logPath), dump) << "the open log gets the same report";
}

} // namespace

TEST(StartupConfig, GameFileOnTheCommandLineLeavesTheProgramFileUnread)
{
    TTempDir dir;
    WriteWhole(dir / "config.ini", "File=other.dat\nPassword=fromfile\nLanguage=fr\n");
    const char* withGame[] = {"qjplayer", "mine.dat"};
    wxCmdLineParser parser;
    ParseCommandLine(2, withGame, parser);
    TStartupSettings settings;
    // Set before the gathering, this shows whether the file's Password was read: it would become
    // fromfile.
    settings.m_password = u"built-in";
    GatherProgramSettings(parser, true, FromUTF8(dir.Path().string()), settings);
    EXPECT_EQ(settings.m_gameFile, NormalizedPath(GetCwd() + u"/mine.dat"));
    EXPECT_EQ(settings.m_password, wxString(u"built-in"));
    EXPECT_TRUE(settings.m_language.empty()) << "no key of the file is read";

    // The same file is now read without a game on the command line, and all three keys apply. The
    // game file stays other.dat as written, not joined to the working folder as an argument would
    // be.
    const char* withoutGame[] = {"qjplayer", "-w"};
    wxCmdLineParser other;
    ParseCommandLine(2, withoutGame, other);
    TStartupSettings fromFile;
    GatherProgramSettings(other, true, FromUTF8(dir.Path().string()), fromFile);
    EXPECT_EQ(fromFile.m_gameFile, wxString(u"other.dat"));
    EXPECT_EQ(fromFile.m_password, wxString(u"fromfile"));
    EXPECT_EQ(fromFile.m_language, wxString(u"fr"));
}

namespace
{

// Gives each test an empty game and a fake control that records which scenes and objects it is
// told to change to. Tests build scenes with MakeScene, call ChangeToStartScene and read the
// record in sceneControl.
class StartScene : public ::testing::Test
{
  protected:
    StartScene() : m_control(&m_game)
    {
        // Player mode holds for the whole process, so the old value is kept and the destructor
        // puts it back, even after a failed test.
        m_bPlayerMode = IsPlayerMode();
        SetPlayerMode(true);
    }
    ~StartScene() override { SetPlayerMode(m_bPlayerMode); }
    /// A scene of that name with one object at each position, in list order.
    TZorObjRef MakeScene(const char* name, const std::vector<wxPoint>& positions)
    {
        // The scene is linked to the game's main object and its objects to the scene. These links
        // are where a start scene and its objects are looked for.
        TZorObjRef scene = m_game.CreateObject(eScenes, m_game.GetMainObject(), XmlId::GameSceneLinks);
        scene.SetName(TUTF8String(name));
        for (const wxPoint& position : positions) {
            TZorObjRef object = m_game.CreateObject(eObjects, scene, XmlId::SceneObjects);
            object.SetPoint(XmlId::ObjectPosition, position, 0);
        }
        return scene;
    }

    // The game is declared before the control, which holds a pointer to it: it is thus built first
    // and destroyed last.
    TGloamcrestGame m_game;
    TFakeGameControl m_control;
    bool m_bPlayerMode = false;
};

} // namespace

TEST_F(StartScene, ObjectsOnTheEdgesEnterWithoutPlacingTheCharacter)
{
    // Each position has a coordinate that is zero or negative: x is 0, y is 0, x is -3. None
    // counts as inside, so the scene is entered without an object.
    const TZorObjRef edges = MakeScene("Edges", {{0, 40}, {25, 0}, {-3, 9}});
    ChangeToStartScene(m_control, u"Edges");
    EXPECT_EQ(m_control.sceneControl.changedTo, std::vector<TZorObjRef>{edges});
    EXPECT_TRUE(m_control.sceneControl.objectsChangedTo.empty());
}

TEST_F(StartScene, TheFirstObjectInsideTheScenePlacesTheCharacter)
{
    // The first position lies on the edge and is passed over. (12, 30) is the first inside, and
    // the later (50, 60) must not be chosen although it is inside as well.
    const TZorObjRef hall = MakeScene("Hall", {{0, 40}, {12, 30}, {50, 60}});
    TZorObjList objects;
    // The objects are read back in link order, which makes objects[1] the one at (12, 30).
    hall.GetLinksSorted(XmlId::SceneObjects, objects);
    ASSERT_EQ(objects.size(), 3u);
    ChangeToStartScene(m_control, u"Hall");
    EXPECT_EQ(m_control.sceneControl.objectsChangedTo, std::vector<TZorObjRef>{TZorObjRef(objects[1])});
    EXPECT_EQ(m_control.sceneControl.changedTo, std::vector<TZorObjRef>{hall});
}

using StartSceneAfterActions = ActionGameTest;

// The game's start action that shows a text or pauses longer than the start scene waits is the
// game's own doing: the scene comes after the wait with one line at Info, nothing that reads as a
// fault.
TEST_F(StartSceneAfterActions, AnActionStillRunningAfterTheWaitIsNoFault)
{
    TZorObjRef cellar = m_game.CreateObject(eScenes, m_game.GetMainObject(), XmlId::GameSceneLinks);
    cellar.SetName(TUTF8String("Cellar"));
    TZorObjRef stairs = m_game.CreateObject(eObjects, cellar, XmlId::SceneObjects);
    stairs.SetPoint(XmlId::ObjectPosition, wxPoint(40, 60), 0);
    // The manual clock stands still: the pause outlasts the wait.
    ASSERT_NE(Start(MakeAction("Start", {Part(ActionCommand::PAUSE, 5000), Add(1)})), nullptr);
    {
        // The first change is watched at Warning, where nothing may appear. The same change is
        // made again below with a capture that also takes Info, to compare the one line expected
        // there.
        TLogCapture warnings(eLogWarning);
        ChangeToStartScene(m_control, u"Cellar");
        EXPECT_EQ(warnings.Texts(), std::vector<std::string>{}) << "nothing at Warning or Error";
    }
    TLogCapture log;
    ChangeToStartScene(m_control, u"Cellar");
    // The object appears twice because the scene was changed to twice, once under each capture.
    EXPECT_EQ(m_control.sceneControl.objectsChangedTo, (std::vector<TZorObjRef>{stairs, stairs}));
    EXPECT_EQ(log.Texts(),
              std::vector<std::string>{"The action 'Start' still runs after the 2 s the start scene "
                                       "waits for it: the scene 'Cellar' comes with it running."});
    EXPECT_EQ(GetRunningActionList().size(), 1u) << "the action runs on";
    // The Add part comes after the pause, so a counter of 0 shows that the action was neither
    // hurried on nor cut short.
    EXPECT_EQ(Counter(), 0);
}

TEST_F(StartScene, AnUnknownNameChangesNothingAndSaysSo)
{
    // The game does have a scene, so taking just any scene in place of the unknown one would show
    // in the record.
    MakeScene("Hall", {{12, 30}});
    TLogCapture log;
    ChangeToStartScene(m_control, u"Cellar");
    EXPECT_TRUE(m_control.sceneControl.changedTo.empty());
    EXPECT_EQ(log.Texts(),
              std::vector<std::string>{"The start scene 'Cellar' is not a scene of the game: the "
                                       "game goes on where it starts."});
}
