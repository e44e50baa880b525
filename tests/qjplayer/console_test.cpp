// The developer console over a small test game: its command language as a table of lines and
// their answers, the completion pop-up while typing, the editing and history keys, and the
// memory report, frame records and frame-time average of the diagnostics overlay.

#include <gtest/gtest.h>

#include <SDL.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "baselib/format.h"
#include "baselib/frameTimers.h"
#include "baselib/profiler.h"
#include "baselib/stopwatch.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/console/console.h"
#include "qjplayer/console/diagnostics.h"
#include "qjplayer/console/luaDebugger.h"
#include "qjplayer/console/remoteConsole.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/runtime/traceFlags.h"
#include "qjtables/condition.h"
#include "support/tempdir.h"

namespace
{

// Plays scripted key events into a console built on the action test game and compares its output,
// pop-up, cursor, history and the calls it makes on the game's control. Text goes in as event kind
// 3 and key presses as kind 1, so lines pass through the same entry point as single editing keys.
// The later fixture and plain tests put a settable byte counter and clock behind the memory and
// frame records, which makes the expected figures exact. Log path, trace flags, memory records and
// frame timers outlive a single console, so the tests that touch them set, reset or restore them.
class ConsoleTest : public ActionGameTest
{
  protected:
    // The control belongs to the base fixture, so it is constructed before the console that is
    // given it and destroyed after it.
    ConsoleTest() : m_console(m_control) {}

    // Makes a row without a parent: an empty reference and -1 stand where a child row passes its
    // parent and the parent's field, as the scene objects further down do.
    TZorObjRef MakeRow(int table, const char* name)
    {
        TZorObjRef row = m_game.CreateObject(table, TZorObjRef(), -1);
        row.SetName(TUTF8String(name));
        return row;
    }
    /// Types the line as text events and presses Return; the output.
    std::vector<wxString> Run(const wxString& line)
    {
        // Opening also empties the input, even when the console is already open. The
        // quoted-argument table depends on this: it never submits a line, yet finds only the
        // newest one in GetInput().
        m_console.SetOpen(true);
        Type(line);
        // A shown pop-up would take Return for itself.
        if (!m_console.GetShownCandidates().empty())
            Key(SDLK_ESCAPE);
        Key(SDLK_RETURN);
        // The output holds the answer to the last line alone: a second HELP gives the same 49
        // lines, not 98. The copy lets a caller keep one answer and compare it with a later one.
        return m_console.GetOutput();
    }
    void Type(const wxString& text)
    {
        // One event per UTF-16 unit, so the pop-up is brought up to date after each letter. A
        // character beyond 16 bits would arrive here as two halves; the editing test therefore
        // sends one directly as a single event.
        for (char16_t c : text)
            m_console.HandleKeyEvent(3, wxString(1, c), 0, 0);
    }
    void Key(int key, int modifiers = 0) { m_console.HandleKeyEvent(1, wxString(), key, modifiers); }
    std::vector<std::string> Shown() const
    {
        // Converted to UTF-8 so that expectations can be plain literals and a failed comparison
        // prints readable words.
        std::vector<std::string> out;
        for (const wxString& candidate : m_console.GetShownCandidates())
            out.push_back(candidate.ToUTF8());
        return out;
    }

    TConsole m_console;
};

std::vector<wxString> Lines(std::initializer_list<const char16_t*> lines)
{
    std::vector<wxString> out;
    for (const char16_t* line : lines)
        out.emplace_back(line);
    return out;
}

TEST_F(ConsoleTest, HelpAnswersWithEveryLineInEitherCaseAndRefusesAnArgument)
{
    const std::vector<wxString> help = Run(u"help");
    // Must stop the test on a mismatch, since the fixed indexes below would otherwise read past
    // the end.
    ASSERT_EQ(help.size(), 49u);
    EXPECT_EQ(help[0], u"ADD ITEM item");
    EXPECT_EQ(help[1], u"");
    EXPECT_EQ(help[28], u"SET CURRENTCHARACTER character");
    EXPECT_EQ(help.back(), u"");
    EXPECT_EQ(Run(u"Help"), help);
    EXPECT_EQ(Run(u"HELP x"), Lines({u"Too Many Arguments"}));
}

TEST_F(ConsoleTest, CommandLinesGiveTheirAnswers)
{
    MakeRow(eConditions, "door").SetBool(XmlId::ConditionIsVariable, true, 0);
    struct TCase {
        const char16_t* line;
        std::vector<wxString> output;
    };
    // The rows share one console and one game, so their order counts: the first "door" row makes
    // the condition true, and the lower-case repeat then finds nothing to change. "SET VALUE
    // counter 0" likewise relies on the counter still being 0. An empty list means the line gives
    // no answer at all.
    const TCase cases[] = {
        {u"SET CONDITION c MAYBE", Lines({u"Invalid Command Argument"})},
        {u"SET CONDITION door TRUE", Lines({u"Condition Changed"})},
        {u"set condition door true", Lines({u"Condition Not Changed"})},
        {u"SET CONSOLEALPHA 5", Lines({u"Invalid Command Value"})},
        {u"SET CONSOLEALPHA 100", {}},
        {u"SET CONSOLEBGALPHA 101", Lines({u"Invalid Command Value"})},
        {u"SET VALUE nothing 3", Lines({u"Object nothing Not Found"})},
        {u"SET VALUE \"two words\" 3", Lines({u"Object two words Not Found"})},
        {u"SET VALUE counter 0", Lines({u"Value Not Changed"})},
        {u"SET TRACE MOST ON", Lines({u"Invalid Command Argument"})},
        {u"SET TRACE ACTION MAYBE", Lines({u"Invalid Command Argument"})},
        {u"SET CONSOLETEXTWRAP MAYBE", Lines({u"Invalid Command Argument"})},
        {u"SET CONSOLEFONT 1", Lines({u"Invalid Command Value"})},
        {u"SET CURRENTCHARACTER hero", Lines({u"Invalid Command Argument"})},
        {u"SHOW TEXTURES MAYBE", Lines({u"Invalid Command Value"})},
        {u"JUMP", Lines({u"Invalid Command"})},
        {u"JUMP high", Lines({u"Too Many Arguments"})},
        {u"ADD NOTHING", {}},
        {u"PRINT NOTHING", Lines({u"Invalid Command Argument"})},
        {u"CHANGE SCENE nowhere", Lines({u"Object nowhere Not Found"})},
        {u"EXEC", Lines({u"Success Executing Script"})},
    };
    // The EXEC row needs a running Lua state; with no code after it, it loads an empty chunk,
    // which is valid Lua and succeeds. Scripting is shut down after the whole table, not per row.
    StartGameScripting();
    for (const TCase& entry : cases)
        EXPECT_EQ(Run(entry.line), entry.output) << ToUTF8(entry.line);
    ShutdownScripting();
}

TEST_F(ConsoleTest, ValuesTakeDecimalTextAndTextThatIsNoNumberAsZero)
{
    // Starting from 5 makes both lines real changes: 5 to 12, then 12 to the 0 that "abc" is read
    // as. From 0, the second line would answer "Value Not Changed".
    m_counter.SetInt(XmlId::ValueInt, 5, 0);
    EXPECT_EQ(Run(u"SET VALUE counter 12"), Lines({u"Value Changed"}));
    EXPECT_EQ(Counter(), 12);
    EXPECT_EQ(Run(u"SET VALUE counter abc"), Lines({u"Value Changed"}));
    EXPECT_EQ(Counter(), 0);
}

TEST_F(ConsoleTest, BackgroundColoursTakeNamesOrRedGreenBlueNumbers)
{
    // Typed colours are red, green, blue, but the stored number has red in its lowest byte: FF0000
    // becomes 0x0000FF, and 123456 becomes 0x563412. Going back to black before each form keeps
    // the second from passing on the colour the first one left.
    for (const char16_t* line : {u"SET CONSOLEBGCOLOR FF0000", u"SET CONSOLEBGCOLOR red"}) {
        Run(u"SET CONSOLEBGCOLOR black");
        ASSERT_EQ(m_console.GetBgColour(), 0);
        EXPECT_TRUE(Run(line).empty());
        EXPECT_EQ(m_console.GetBgColour(), 0x0000FF) << ToUTF8(line);
    }
    Run(u"SET CONSOLECOMMANDBGCOLOR 123456");
    EXPECT_EQ(m_console.GetCommandBgColour(), 0x563412);
    Run(u"SET CONSOLEBGALPHA 0");
    EXPECT_EQ(m_console.GetBgAlpha(), 0.0f);
}

TEST_F(ConsoleTest, TraceKindsSetAndClearTheirBits)
{
    // The flags are global, so the test starts from none and ends with none. The three kinds fill
    // the bits of 7, and clearing ANIMATION has to leave exactly the action and picture bits. Kind
    // and state are accepted in lower case too.
    SetTraceFlags(0);
    EXPECT_EQ(Run(u"SET TRACE ACTION ON"), Lines({u"Trace Added"}));
    EXPECT_EQ(GetTraceFlags(), kTraceAction);
    Run(u"SET TRACE all on");
    EXPECT_EQ(GetTraceFlags(), 7);
    EXPECT_EQ(Run(u"CLEAR TRACE ANIMATION"), Lines({u"Trace Cleared"}));
    EXPECT_EQ(GetTraceFlags(), kTraceAction | kTracePicture);
    Run(u"SET TRACE ALL OFF");
    EXPECT_EQ(GetTraceFlags(), 0);
}

TEST_F(ConsoleTest, BookmarksLoadAndSaveOnlyFromThreeUnits)
{
    Run(u"LOAD B07");
    Run(u"LOAD B5");
    Run(u"SAVE S01");
    Run(u"SAVE b12");
    Run(u"LOAD s04");
    // Five lines give three calls. "B5" has two units and is dropped, while "B07" reaches the
    // control as the number 7. An S bookmark can be loaded but not saved, so "SAVE S01" makes no
    // call. The letter may be in either case.
    EXPECT_EQ(m_control.calls,
              (std::vector<std::string>{"LoadSavegame 7", "SaveGame 12", "LoadGameFromSlot 4"}));
    EXPECT_TRUE(m_console.GetOutput().empty());
}

TEST_F(ConsoleTest, ExecRunsLuaAndLeavesTheStackAsItWas)
{
    lua_State* L = StartGameScripting();
    ASSERT_NE(L, nullptr);
    // A value of the test's own lies on the stack, so the later checks compare with a non-empty
    // stack. A console that emptied the stack instead of restoring it would be noticed.
    lua_pushinteger(L, 42);
    const int top = lua_gettop(L);
    EXPECT_EQ(Run(u"EXEC shown = 1 + 2"), Lines({u"Success Executing Script"}));
    lua_getglobal(L, "shown");
    EXPECT_EQ(lua_tointeger(L, -1), 3);
    lua_pop(L, 1);
    const std::vector<wxString> failed = Run(u"EXEC error('broken lamp')");
    ASSERT_EQ(failed.size(), 1u);
    // Find gives the position, so 0 means the answer starts with this text and -1 means the text
    // is absent. Lua may put its own position details between the prefix and the message.
    EXPECT_EQ(failed[0].Find(u"Script Execution Failed:"), 0);
    EXPECT_NE(failed[0].Find(u"broken lamp"), -1);
    EXPECT_EQ(lua_gettop(L), top);
    // This line fails while being compiled, the one before while running; both paths must take
    // their error value off the stack again.
    Run(u"EXEC this is no lua");
    EXPECT_EQ(lua_gettop(L), top);
    // A zero byte inside the line: the whole line is loaded, so nothing of it runs.
    const std::vector<wxString> cut = Run(u"EXEC w4b=1" + wxString(1, u'\0') + u" error('rest')");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].Find(u"Script Execution Failed:"), 0) << cut[0].ToUTF8();
    // Had the line been cut at the zero byte, "w4b=1" alone would have run and set this global.
    // Nil shows that the chunk was rejected as a whole.
    lua_getglobal(L, "w4b");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), top);
    lua_settop(L, 0);
    ShutdownScripting();
}

TEST_F(ConsoleTest, PrintLogListsTheLinesOfTheLogFileEvenWhenItIsEmpty)
{
    TTempDir folder;
    const wxString path = FromUTF8(folder / "messages.log");
    // The log path is part of the global main state and has to be put back for the tests that
    // follow.
    const wxString kept = GetMainState().m_logFilePath;
    GetMainState().m_logFilePath = path;
    std::ofstream(folder / "messages.log").close();
    EXPECT_EQ(Run(u"PRINT LOG"), Lines({u"Log Output:", u"End Of Log"}));
    // The temporary stream is destroyed at the end of the statement, which writes the text out
    // before PRINT LOG reads the file. The final line break adds no empty third line to the
    // listing.
    std::ofstream(folder / "messages.log") << "first\nsecond\n";
    EXPECT_EQ(Run(u"PRINT LOG"), Lines({u"Log Output:", u"first", u"second", u"End Of Log"}));
    EXPECT_EQ(Run(u"CLEAR LOG"), Lines({u"Log Cleared"}));
    EXPECT_EQ(Run(u"PRINT LOG"), Lines({u"Log Output:", u"End Of Log"}));
    // The path now names a file in a folder that does not exist, so neither reading nor clearing
    // can open it.
    GetMainState().m_logFilePath = path + u".missing/x";
    EXPECT_EQ(Run(u"PRINT LOG"), Lines({u"Failed To Open Log"}));
    EXPECT_EQ(Run(u"CLEAR LOG"), Lines({u"Failed To Clear Log"}));
    GetMainState().m_logFilePath = kept;
}

TEST_F(ConsoleTest, LinesLoggedAfterClearLogStartTheFileAgain)
{
    TTempDir folder;
    const wxString kept = GetMainState().m_logFilePath;
    // Unlike the test above, the log is held open by the logger while CLEAR LOG empties it, so the
    // next message must go to the start of the file and not to the old position.
    ASSERT_TRUE(OpenLogFile(FromUTF8(folder / "messages.log")));
    LogMessage(u"%s", u"before the clear");
    EXPECT_EQ(Run(u"CLEAR LOG"), Lines({u"Log Cleared"}));
    LogMessage(u"%s", u"after the clear");
    const std::vector<wxString> log = Run(u"PRINT LOG");
    // The file is closed and the path restored before the ASSERT below, because a failing ASSERT
    // leaves the test at once.
    CloseLogFile();
    GetMainState().m_logFilePath = kept;
    // Heading, one message and the closing line. The message is searched for, not compared whole,
    // so anything the logger adds around it does not matter.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[1].Find(u"after the clear"), -1);
    EXPECT_EQ(log[1].Find(u"before"), -1);
}

TEST_F(ConsoleTest, QuotedArgumentsKeepTheirBlanks)
{
    struct TCase {
        const char16_t* line;
        const char16_t* first;
        const char16_t* second;
        bool tooMany;
    };
    // Runs of blanks separate arguments without making empty ones, and a quote that is never
    // closed reaches to the end of the line. With three arguments the first two are kept and the
    // excess is only flagged.
    const TCase cases[] = {
        {u"CHANGE SCENE \"Lighthouse floor\" \"old lamp\"", u"Lighthouse floor", u"old lamp", false},
        {u"change scene  cellar   door ", u"cellar", u"door", false},
        {u"CHANGE SCENE \"no end", u"no end", u"", false},
        {u"CHANGE SCENE a b c", u"a", u"b", true},
    };
    for (const TCase& entry : cases) {
        m_console.SetOpen(true);
        Type(entry.line);
        // Parsed directly instead of by Return, so no scene change runs and the typed line can be
        // checked to be unaltered afterwards.
        m_console.ParseCommand();
        EXPECT_EQ(m_console.GetCommand(), eConsoleChange);
        EXPECT_EQ(m_console.GetObject(), eConsoleScene);
        EXPECT_EQ(m_console.GetArgument(0), entry.first) << ToUTF8(entry.line);
        EXPECT_EQ(m_console.GetArgument(1), entry.second) << ToUTF8(entry.line);
        EXPECT_EQ(m_console.HasTooManyArguments(), entry.tooMany) << ToUTF8(entry.line);
        EXPECT_EQ(m_console.GetInput(), entry.line);
    }
}

TEST_F(ConsoleTest, TypingNarrowsTheCommandWordsAndTheWholeWordHidesThePopup)
{
    m_console.SetOpen(true);
    EXPECT_EQ(Shown().size(), 11u);
    Type(u"s");
    // The matches come in the command table's own order, not alphabetically: SAVE stands last.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"SET", "SHOW", "SAVE"}));
    Type(u"h");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"SHOW"}));
    Type(u"ow");
    EXPECT_TRUE(Shown().empty());
    // Three steps back from "show" leave "s", so the list must widen again to the same three
    // words.
    Key(SDLK_BACKSPACE);
    Key(SDLK_BACKSPACE);
    Key(SDLK_BACKSPACE);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"SET", "SHOW", "SAVE"}));
    Key(SDLK_BACKSPACE);
    EXPECT_EQ(Shown().size(), 11u) << "an empty line rebuilds the command words";
}

TEST_F(ConsoleTest, ColourNamesFollowTheBackgroundColourAndNothingTheFont)
{
    m_console.SetOpen(true);
    Type(u"SET CONSOLEBGCOLOR ");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"BLACK", "BLUE", "CYAN", "GRAY", "GREEN", "DARKBLUE", "DARKGREEN",
                                                 "DARKRED", "PURPLE", "RED", "WHITE", "YELLOW"}));
    // Starts a new empty line; without it the next command would be appended to the previous one.
    m_console.SetOpen(true);
    Type(u"SET CONSOLEFONT ");
    EXPECT_TRUE(Shown().empty());
    m_console.SetOpen(true);
    Type(u"SET CONSOLEALPHA ");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"0", "20", "40", "60", "80", "100"}));
}

TEST_F(ConsoleTest, ATwoWordSceneIsInsertedInQuotesAndItsObjectsFollow)
{
    const TZorObjRef floor = MakeRow(eScenes, "Lighthouse floor");
    MakeRow(eScenes, "Cellar");
    // The lamp is created before the door but expected after it, and "Cellar" before the older
    // "Lighthouse floor": names are listed in sorted order. Both objects hang under the scene,
    // which is how they become the candidates for its second argument.
    TZorObjRef lamp = m_game.CreateObject(eObjects, floor, XmlId::SceneObjects);
    lamp.SetName(TUTF8String("old lamp"));
    TZorObjRef door = m_game.CreateObject(eObjects, floor, XmlId::SceneObjects);
    door.SetName(TUTF8String("door"));

    m_console.SetMaxRows(10);
    m_console.SetOpen(true);
    Type(u"CHANGE SCENE ");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Cellar", "Lighthouse floor"}));
    Type(u"li");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Lighthouse floor"}));
    // Taking the candidate replaces the typed "li" with the full name, adds the quotes its blank
    // requires and leaves the cursor at the end, ready for the next argument.
    Key(SDLK_TAB);
    EXPECT_EQ(m_console.GetInput(), u"CHANGE SCENE \"Lighthouse floor\"");
    EXPECT_EQ(m_console.GetCursor(), static_cast<int>(m_console.GetInput().size()));
    EXPECT_TRUE(m_console.IsOpen()) << "Tab took the candidate, it did not close the console";
    Type(u" ");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"door", "old lamp"}));
    Key(SDLK_DOWN);
    // With the pop-up shown, Return inserts the selected second row, "old lamp". That closes the
    // pop-up, so the next Return runs the line.
    Key(SDLK_RETURN);
    EXPECT_EQ(m_console.GetInput(), u"CHANGE SCENE \"Lighthouse floor\" \"old lamp\"");
    Key(SDLK_RETURN);
    ASSERT_EQ(m_control.sceneControl.objectsChangedTo.size(), 1u);
    EXPECT_EQ(m_control.sceneControl.objectsChangedTo[0], lamp);
}

TEST_F(ConsoleTest, MoreCandidatesThanRowsStopTheSelectionAtTheLastFullRow)
{
    m_console.SetMaxRows(3);
    m_console.SetOpen(true);
    // All 11 command words are candidates but three rows are shown, so six presses stop at row
    // index 2 instead of moving into the hidden ones. A requested row count of 0 is raised to 1.
    for (int i = 0; i < 6; ++i)
        Key(SDLK_DOWN);
    EXPECT_EQ(m_console.GetSelectedRow(), 2);
    Key(SDLK_UP);
    EXPECT_EQ(m_console.GetSelectedRow(), 1);
    m_console.SetMaxRows(0);
    EXPECT_EQ(m_console.GetMaxRows(), 1);
}

TEST_F(ConsoleTest, LeftAndRightHideThePopupUntilTheNextBlank)
{
    m_console.SetOpen(true);
    Type(u"SET");
    Key(SDLK_LEFT);
    EXPECT_TRUE(Shown().empty());
    // Brings the cursor back to the end; otherwise the blank would land inside the word as "SE T"
    // and no SET objects would be offered.
    Key(SDLK_RIGHT);
    Type(u" ");
    EXPECT_EQ(Shown().size(), 14u);
    EXPECT_EQ(Shown()[0], "CHARACTERTOOBJECT");
}

TEST_F(ConsoleTest, TheHistoryKeepsTheTwentyFiveNewestLines)
{
    m_console.SetOpen(true);
    // One line more than the history holds: the first is dropped, so the oldest left is "x = 2".
    // Return also empties the input, or the lines would run together.
    for (int i = 1; i <= 26; ++i) {
        Type(wxString::Format(u"EXEC x = %d", i));
        Key(SDLK_RETURN);
    }
    ASSERT_EQ(m_console.GetHistory().size(), 25u);
    EXPECT_EQ(m_console.GetHistory().front(), u"EXEC x = 2");
    // With Alt the arrows walk the history instead of the pop-up. The walk is a ring: Up gives the
    // newest, 26, Down from there wraps to the oldest, 2, and two more Ups give 26 and 25. The
    // cursor lands behind the recalled text, 11 units for "EXEC x = 26".
    Key(SDLK_UP, KMOD_LALT);
    EXPECT_EQ(m_console.GetInput(), u"EXEC x = 26");
    EXPECT_EQ(m_console.GetCursor(), 11);
    Key(SDLK_DOWN, KMOD_LALT);
    EXPECT_EQ(m_console.GetInput(), u"EXEC x = 2");
    Key(SDLK_UP, KMOD_LALT);
    EXPECT_EQ(m_console.GetInput(), u"EXEC x = 26") << "from the oldest, Up wraps to the newest";
    Key(SDLK_UP, KMOD_LALT);
    EXPECT_EQ(m_console.GetInput(), u"EXEC x = 25");
}

TEST_F(ConsoleTest, EditingKeysStayInsideTheLineAndTextMovesTheCursorPastItsUnits)
{
    m_console.SetOpen(true);
    Key(SDLK_BACKSPACE);
    Key(SDLK_DELETE);
    EXPECT_EQ(m_console.GetInput(), u"");
    Type(u"ab");
    Key(SDLK_DELETE);
    EXPECT_EQ(m_console.GetInput(), u"ab");
    EXPECT_EQ(m_console.GetCursor(), 2);
    Key(SDLK_HOME);
    Key(SDLK_BACKSPACE);
    EXPECT_EQ(m_console.GetInput(), u"ab");
    EXPECT_EQ(m_console.GetCursor(), 0);
    // One character of two UTF-16 units, inserted at the start: the cursor goes from 0 to 2, not
    // 1, and End then stands at 4 with "ab" behind it.
    m_console.HandleKeyEvent(3, u"\U0001F56F", 0, 0);
    EXPECT_EQ(m_console.GetCursor(), 2);
    EXPECT_EQ(m_console.GetInput(), u"\U0001F56Fab");
    Key(SDLK_END);
    EXPECT_EQ(m_console.GetCursor(), 4);
}

TEST_F(ConsoleTest, ClosedConsoleTakesOnlyTabAndOpenConsoleTakesEverything)
{
    EXPECT_FALSE(m_console.HandleKeyEvent(1, wxString(), SDLK_a, 0));
    EXPECT_FALSE(m_console.HandleKeyEvent(2, wxString(), SDLK_TAB, 0));
    EXPECT_FALSE(m_console.HandleKeyEvent(3, u"a", 0, 0));
    // The starting state is read, not assumed. Home toggles the overlay yet returns false, so the
    // closed console acts on the key without keeping it from the game.
    const bool overlay = m_console.IsDiagnosticsVisible();
    EXPECT_FALSE(m_console.HandleKeyEvent(1, wxString(), SDLK_HOME, 0));
    EXPECT_NE(m_console.IsDiagnosticsVisible(), overlay);
    EXPECT_TRUE(m_console.HandleKeyEvent(1, wxString(), SDLK_TAB, 0));
    EXPECT_TRUE(m_console.IsOpen());
    EXPECT_TRUE(m_console.HandleKeyEvent(2, wxString(), SDLK_a, 0));
    EXPECT_FALSE(m_console.HandleKeyEvent(4, wxString(), 1, 0)) << "gamepad buttons always reach the game";
    EXPECT_TRUE(m_console.HandleKeyEvent(7, wxString(), 0, 0));
    Key(SDLK_ESCAPE); // hides the pop-up
    // Tab closes the console only now that no pop-up is shown; before, it would have taken a
    // candidate.
    Key(SDLK_TAB);
    EXPECT_FALSE(m_console.IsOpen());
}

TEST_F(ConsoleTest, TheHostsInputReachesTheInstalledConsole)
{
    // Only the address is installed, and it is taken out again at the end, before the fixture
    // destroys the console.
    SetRemoteConsole(&m_console);
    TRemoteConsoleTarget* target = GetRemoteConsoleTarget();
    ASSERT_NE(target, nullptr);
    TDebugModes modes;
    // Closed, the console takes typed text as it takes a local key press: not at all.
    HandleRemoteConsoleInput("Char;x", target, modes);
    EXPECT_EQ(m_console.GetInput(), u"");
    HandleRemoteConsoleInput("Console;1", target, modes);
    EXPECT_TRUE(m_console.IsOpen());
    EXPECT_TRUE(modes.m_bRemoteConsoleOpen);
    HandleRemoteConsoleInput("Char;abc", target, modes);
    EXPECT_EQ(m_console.GetInput(), u"abc");
    EXPECT_EQ(m_console.GetCursor(), 3) << "the text arrives as one event";
    // The message carries the key code and the modifiers, here "Down;8;0", and acts like a local
    // key press on the text already typed.
    HandleRemoteConsoleInput("Down;" + std::to_string(SDLK_BACKSPACE) + ";0", target, modes);
    EXPECT_EQ(m_console.GetInput(), u"ab");
    HandleRemoteConsoleInput("Diag;1", target, modes);
    EXPECT_TRUE(m_console.IsDiagnosticsVisible());
    HandleRemoteConsoleInput("Diag;2", target, modes);
    EXPECT_FALSE(m_console.IsDiagnosticsVisible());
    HandleRemoteConsoleInput("Console;0", target, modes);
    EXPECT_FALSE(m_console.IsOpen());
    EXPECT_FALSE(modes.m_bRemoteConsoleOpen);
    SetRemoteConsole(nullptr);
    EXPECT_EQ(GetRemoteConsoleTarget(), nullptr);
}

TEST_F(ConsoleTest, ZoomKeysRescaleThePanAndKeepTheZoomAboveZero)
{
    m_console.SetOpen(true);
    Key(SDLK_KP_8);
    Key(SDLK_KP_4);
    // Each pan key moves by 30, so two presses to the side and one vertical give (60, 30).
    Key(SDLK_KP_4);
    EXPECT_EQ(m_console.GetTexturePan(), wxPoint(60, 30));
    Key(SDLK_KP_7);
    EXPECT_FLOAT_EQ(m_console.GetTextureZoom(), 2.6f);
    // No pan key was pressed in between: changing the zoom rescales the pan with it, in whole
    // pixels.
    EXPECT_EQ(m_console.GetTexturePan(), wxPoint(57, 28));
    for (int i = 0; i < 40; ++i)
        Key(SDLK_KP_9);
    EXPECT_GT(m_console.GetTextureZoom(), 0.0f);
}

TEST_F(ConsoleTest, TheTextureViewLeavesOnlyShowAmongTheCommandWords)
{
    Run(u"SHOW TEXTURES ON");
    EXPECT_EQ(m_console.GetView(), eConsoleViewTextures);
    // In the normal view "s" offers SET, SHOW and SAVE. Run submitted its line, so this typing
    // starts on an empty one.
    Type(u"s");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"SHOW"}));
    Type(u"how ");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"ANIMATIONDETAILS", "TEXTURES"}));
}

// --- the diagnostics overlay's figures ---

int64_t s_fakePrivateBytes = 0;
// A plain function, since the source is installed as a function pointer; that is why its value
// lives outside the fixture.
int64_t FakePrivateBytes()
{
    return s_fakePrivateBytes;
}

class MemoryStatsTest : public ::testing::Test
{
  protected:
    MemoryStatsTest()
    {
        ResetMemoryStats();
        SetPrivateBytesSource(&FakePrivateBytes);
        // Three GiB lies beyond what a signed 32-bit number can hold, so each total read in these
        // tests needs the 64-bit type.
        s_fakePrivateBytes = int64_t(3) << 30;
    }
    ~MemoryStatsTest() override
    {
        // Removes the hooks that some of these tests install, so later checkpoints in the same
        // process do not reach these records.
        SetMemoryCheckpointHooks({});
        SetPrivateBytesSource(nullptr);
        ResetMemoryStats();
    }
};

TEST_F(MemoryStatsTest, OnlyAGrowthOfOneMebibyteOrMoreIsRecorded)
{
    OpenMemoryCheckpoint(u"A");
    // One byte below the limit, so A leaves no entry. Closing it opens "After A" by itself and
    // takes a new starting figure: the next entry is exactly 1048576, without these bytes added.
    s_fakePrivateBytes += 1048575;
    CloseOpenMemoryCheckpoint();
    EXPECT_TRUE(GetMemoryStats().empty());
    EXPECT_EQ(GetOpenMemoryCheckpoint(), u"After A");
    s_fakePrivateBytes += 1048576;
    OpenMemoryCheckpoint(u"B");
    ASSERT_EQ(GetMemoryStats().size(), 1u);
    EXPECT_EQ(GetMemoryStats()[0].name, u"After A");
    EXPECT_EQ(GetMemoryStats()[0].bytes, 1048576);
    // A drop of 1.5 GiB is recorded as well, with a minus sign.
    s_fakePrivateBytes -= int64_t(3) << 29;
    CloseOpenMemoryCheckpoint();
    ASSERT_EQ(GetMemoryStats().size(), 2u);
    EXPECT_EQ(GetMemoryStats()[1].name, u"B");
    EXPECT_EQ(GetMemoryStats()[1].bytes, -(int64_t(3) << 29)) << "64-bit: past 2 GiB an int would overflow";
}

TEST_F(MemoryStatsTest, CheckpointsArriveThroughTheBaseLibrarysSeam)
{
    InstallMemoryStatistics();
    // Nothing grows while this checkpoint is open, so its entry of 16777216 comes from the
    // announced size. Opening the next checkpoint is what closes it.
    SetMemoryCheckpoint("Texture Memory", 16777216);
    SetMemoryCheckpoint("Struktur");
    s_fakePrivateBytes += 5 * 1048576;
    CloseMemoryCheckpoint();
    ASSERT_EQ(GetMemoryStats().size(), 2u);
    EXPECT_EQ(GetMemoryStats()[0].name, u"Texture Memory");
    EXPECT_EQ(GetMemoryStats()[0].bytes, 16777216);
    EXPECT_EQ(GetMemoryStats()[1].name, u"Struktur");
    EXPECT_EQ(GetOpenMemoryCheckpoint(), u"After Struktur");
}

TEST_F(MemoryStatsTest, ASizedCheckpointOpensUnderItsNameAndNotesItsSize)
{
    InstallMemoryStatistics();
    CloseMemoryCheckpoint();
    EXPECT_TRUE(GetMemoryStats().empty()) << "nothing open, nothing to close";

    // The renderer's blocks as start-up reserves them: announced, barely written yet.
    SetMemoryCheckpoint("Light Map Block", 16 * 1048576);
    // Half a MiB alone would stay below the recording limit; the entry appears because the larger
    // of announced size and measured growth counts, here 16 MiB.
    s_fakePrivateBytes += 1048576 / 2;
    CloseMemoryCheckpoint();
    EXPECT_EQ(GetOpenMemoryCheckpoint(), u"After Light Map Block");
    s_fakePrivateBytes += 72 * 1048576;
    SetMemoryCheckpoint("Preloader Block 1", 32 * 1048576);
    s_fakePrivateBytes += 40 * 1048576;
    CloseMemoryCheckpoint();
    EXPECT_EQ(GetOpenMemoryCheckpoint(), u"After Preloader Block 1");

    struct TEntry {
        const char16_t* name;
        int64_t bytes;
    };
    const TEntry expected[] = {
        {u"Light Map Block", 16 * 1048576},      // the announced size over the small growth
        {u"After Light Map Block", 72 * 1048576}, // what came between the blocks
        {u"Preloader Block 1", 40 * 1048576},    // the growth over a smaller announced size
    };
    const std::vector<TMemoryStat>& stats = GetMemoryStats();
    // Stops on a wrong count, because the loop indexes both lists by the same number.
    ASSERT_EQ(stats.size(), std::size(expected));
    for (size_t i = 0; i < stats.size(); ++i) {
        EXPECT_EQ(stats[i].name, expected[i].name) << "entry " << i;
        EXPECT_EQ(stats[i].bytes, expected[i].bytes) << "entry " << i;
    }
}

TEST(FrameTimersTest, FullRecordsKeepTheNewestQuarterAtTheFront)
{
    ResetFrameTimers();
    // Writing the frame-time slot completes a record and moves to the next, so 1199 writes leave
    // the index at 1199. The 1200th fills the store: the newest 300 records, 900 to 1199, move to
    // the front, the rest are zeroed and the index goes on from 300.
    for (int i = 0; i < 1199; ++i)
        SetFrameTimerValue(kFrameTimeSlot, i);
    EXPECT_EQ(GetFrameRecordIndex(), 1199);
    SetFrameTimerValue(kFrameTimeSlot, 1199);
    EXPECT_EQ(GetFrameRecordIndex(), 300);
    EXPECT_EQ(GetFrameTimerValue(0, kFrameTimeSlot), 900);
    EXPECT_EQ(GetFrameTimerValue(299, kFrameTimeSlot), 1199);
    EXPECT_EQ(GetFrameTimerValue(300, kFrameTimeSlot), 0);
    EXPECT_EQ(GetFrameTimerValue(1199, kFrameTimeSlot), 0);
    // Other slots write into the current record without advancing, so the 7 lands in record 300;
    // the frame time after it completes that record.
    SetFrameTimerValue(2, 7);
    SetFrameTimerValue(kFrameTimeSlot, 5);
    EXPECT_EQ(GetFrameTimerValue(300, 2), 7);
    EXPECT_EQ(GetFrameTimerValue(301, 2), 0) << "a new record starts with slot 2 cleared";
    ResetFrameTimers();
}

int64_t s_fakeNow = 0;
int64_t FakeNow()
{
    return s_fakeNow;
}

TEST(FrameTimersTest, TheAverageAppearsOnlyAfterMoreThanHalfASecond)
{
    ResetFrameTimers();
    const TStopWatchClock previous = SetStopWatchClock(&FakeNow);
    SetPrivateBytesSource(&FakePrivateBytes);
    s_fakeNow = 1000;
    // The first call has no earlier frame to measure from, but it counts as a call in the average
    // below.
    MeasureFrameTime();
    for (int i = 0; i < 10; ++i) {
        s_fakeNow += 50;
        MeasureFrameTime();
    }
    EXPECT_EQ(GetMeasuredFrameTime(), 50);
    // Ten steps of 50 make exactly 500 ms, which is not yet more than half a second, so the
    // average still reads 0.0.
    EXPECT_EQ(FormatDiagnosticsSummary().substr(0, 7), u"0.0 ms ");
    s_fakeNow += 20;
    MeasureFrameTime();
    // Now 520 ms have passed over 12 calls: the first, ten in the loop and this one. 520 / 12 is
    // 43.33, shown as 43.3.
    EXPECT_FLOAT_EQ(GetAverageFrameTime(), 520.0f / 12.0f);
    EXPECT_EQ(FormatDiagnosticsSummary().substr(0, 8), u"43.3 ms ");
    // The clock, byte source and timers are global; leaving the fake clock in place would freeze
    // time for later tests.
    SetStopWatchClock(previous);
    SetPrivateBytesSource(nullptr);
    ResetFrameTimers();
}

TEST(DiagnosticsTest, MemoryBarPaletteCyclesAndAppendIntWritesTheSign)
{
    EXPECT_EQ(MemoryBarColour(0), 0xFF0000u);
    // The palette has six colours and repeats, so index 6 equals 0 and 11 equals 5.
    EXPECT_EQ(MemoryBarColour(6), MemoryBarColour(0));
    EXPECT_EQ(MemoryBarColour(11), MemoryBarColour(5));
    wxString text = u"x";
    // The text is changed in place and also returned, so both the result and the variable are
    // checked.
    EXPECT_EQ(AppendInt(text, -5), u"x-5");
    EXPECT_EQ(text, u"x-5");
}

} // namespace
