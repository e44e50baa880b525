// Script editors: the command queue and the analysis thread (driven by the stand-in
// analysis script copied next to the test program), the editor's script interface
// with its checked arguments, styling passes and rule colouring in the skin's
// colours, the outline, events, gutter and markers, and the recorded fills of the
// code view.
#include "guilib/scriptEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "guilib/baseContainer.h"
#include "guilib/listBox.h"
#include "guilib/scrollPane.h"
#include "guilib/skin.h"
#include "qjcommon/freetypeFont.h"
#include "support/logcapture.h"
#include "support/recordingrenderer.h"
#include "support/watchdog.h"

namespace
{

// The layout tests compute x positions as whole multiples of the width of one "a", so the font has
// to be monospaced. The path is absolute, so the machine that runs the tests must have the font
// there.
const char* const kEditorTestMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Runs the chunk through RunCommandForResult, not through the command queue, so it also works
// while TAnalysisPause is alive. Many tests call it only for its side effects and drop the result.
// A chunk that raises an error shows up in the log, not as a C++ failure here.
std::string EditorResult(const std::string& chunk)
{
    return RunCommandForResult(FromUTF8(chunk));
}

/// Waits until every command queued so far has run (a marker command queued on an empty
/// queue runs after whatever the thread took before it).
bool DrainEditorCommands()
{
    // The counter rises for the whole run of the program, so a token noted by an earlier drain
    // can't be mistaken for this one. A search for "drained1" would also match "drained10", but
    // the smaller number is looked for first.
    static int s_marker = 0;
    // One deadline of 20 seconds covers both loops. A stuck analysis thread then gives false,
    // which the callers assert on, instead of hanging the test program.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The queue runs newest first, so a marker added while older commands still wait would
    // overtake them and prove nothing. An empty queue alone isn't enough either, because the
    // command taken last may still be running.
    while (!GetQueuedCommands().empty()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::string token = "drained" + std::to_string(++s_marker);
    QueueCommand("note('" + token + "')");
    while (EditorResult("return receivedText()").find(token) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// Waits until the stand-in script has received text.
bool EditorReceived(const std::string& text)
{
    // This is a substring search over everything received since the last clearReceived(). Text
    // left by an earlier command satisfies it at once, so a caller that repeats a command has to
    // clear first.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (EditorResult("return receivedText()").find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// Keeps the analysis thread from taking commands while it lives.
class TAnalysisPause
{
  public:
    // Tests hold a pause while they read GetQueuedCommands(), since otherwise the thread could
    // take commands between queueing and reading. DrainEditorCommands must not be called while a
    // pause lives: its queue would never empty and it would give up after 20 seconds.
    TAnalysisPause() { PauseScriptAnalysis(true); }
    ~TAnalysisPause() { PauseScriptAnalysis(false); }
    // A copy would resume the thread when destroyed, while the original still counts on it being
    // paused.
    TAnalysisPause(const TAnalysisPause&) = delete;
    TAnalysisPause& operator=(const TAnalysisPause&) = delete;
};

// The Lua state, the command queue, the style sheet and the editor font outlive a single test, so
// SetUp and TearDown put the shared parts into a known state. The editors hang below m_root, which
// is destroyed after TearDown has run, so leftover commands are discarded and drained while an
// editor they may refer to still exists.
class ScriptEditorTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitFreetype()); }
    void SetUp() override
    {
        GetStyleSheet().Clear();
        SetEditorFontPath(kEditorTestMono);
        Skin* skin = m_root.GetSkin();
        // The colours differ from one another, so an expected value in a test tells which skin
        // entry was used. For example, 0x00FF00 means the comment colour and 0x123456 the scope
        // colour.
        skin->SetScriptColour("background", 0x202020);
        skin->SetScriptColour("foreground", 0xEEEEEE);
        skin->SetScriptColour("comment", 0x00FF00);
        skin->SetScriptColour("string", 0x0000FF);
        skin->SetScriptColour("keyword", 0xFF0000);
        skin->SetScriptColour("error", 0x0000AA);
        skin->SetScriptColour("warning", 0x00AAAA);
        skin->SetScriptColour("scope", 0x123456);
        m_root.SetSize(400, 300);
        // Tests that only use Editor(false) need the state too, because TearDown runs Lua chunks
        // and drains the queue. The temporary editor dies at the end of this statement, and later
        // tests find the state and skip it.
        if (!GetEditorLuaState())
            ScriptEditor first(true); // the analysis state and its thread live from here on
    }
    void TearDown() override
    {
        // The order matters. Styling on update is switched off, then waiting commands are dropped,
        // then the drain waits for the one that may still be running. The received text is cleared
        // last because the drain itself leaves a "drained" note in it.
        EditorResult("styleOnUpdate = false");
        DiscardQueuedCommands();
        ASSERT_TRUE(DrainEditorCommands());
        EditorResult("clearReceived()");
    }

    /// A new editor owned by the root, laid out at 300 x 200.
    ScriptEditor* Editor(bool analyse, const std::string& text = std::string())
    {
        // SetText is called only for a non-empty text, so an editor made without one has seen
        // nothing but its construction and layout. Callers keep a plain pointer, as the root owns
        // the editor after AdoptChild.
        auto* editor = new ScriptEditor(analyse);
        editor->SetBounds({0, 0, 300, 200});
        m_root.AdoptChild(editor);
        if (!text.empty())
            editor->SetText(text);
        return editor;
    }
    // Sends one UTF-16 unit as a text input event. A character above U+FFFF therefore takes two
    // calls, first the high surrogate and then the low one.
    static void TypeInto(ScriptEditor& editor, char16_t unit)
    {
        Event event(eTextInput);
        event.m_key = unit;
        editor.HandleEvent(&event);
    }

    BaseContainer m_root;
};

} // namespace

TEST_F(ScriptEditorTest, CommandsQueuedBeforeTheThreadWakesRunNewestFirst)
{
    Editor(true, "x = 1");
    // Lets the commands queued by the construction and SetText finish first, so that only the two
    // commands below are in the received text.
    ASSERT_TRUE(DrainEditorCommands());
    EditorResult("clearReceived()");
    {
        TAnalysisPause pause;
        QueueCommand("M.OnStyle(editor)");
        QueueCommand("M.list_warnings()");
    }
    // OnStyle was queued first and so runs last. Once it has been received, list_warnings has been
    // recorded as well and the full string can be compared.
    ASSERT_TRUE(EditorReceived("OnStyle"));
    EXPECT_EQ(EditorResult("return receivedText()"), "list_warnings|OnStyle");
}

TEST_F(ScriptEditorTest, ConstructionAndSetTextBindTheEditorAndQueueCleanUpThenTheAnalysis)
{
    DiscardQueuedCommands();
    ASSERT_TRUE(DrainEditorCommands());
    std::vector<std::string> queued;
    {
        TAnalysisPause pause;
        ScriptEditor* editor = Editor(true);
        queued = GetQueuedCommands();
        editor->SetText("local a = 1");
        const std::vector<std::string> after = GetQueuedCommands();
        // Under the pause the queue only grows, so the second reading repeats the commands of the
        // first. Only the part beyond them is appended.
        queued.insert(queued.end(), after.begin() + std::ptrdiff_t(queued.size()), after.end());
        DiscardQueuedCommands();
    }
    // This is the order of queueing, oldest first, not the order in which the thread would run the
    // commands.
    const std::vector<std::string> expected{"cleanUp()", "M.OnStyle(editor)", "M.list_warnings()",
                                            "cleanUp()", "M.OnStyle(editor)", "M.list_warnings()"};
    EXPECT_EQ(queued, expected);
    // The queued commands were discarded, so the script's `editor` can't have been set by one of
    // them. Construction and SetText bind it directly.
    EXPECT_EQ(EditorResult("return editor:GetText()"), "local a = 1");
}

TEST_F(ScriptEditorTest, TypedCharactersReachTheScriptAsThemselves)
{
    ScriptEditor* editor = Editor(true, "");
    ASSERT_TRUE(DrainEditorCommands());
    struct Case {
        char16_t unit;
        const char* command;
        const char* received;
    };
    // The command is Lua source, so a quote and a backslash have to arrive escaped, or the string
    // literal would end early or swallow its closing quote. Bytes outside ASCII are written as
    // decimal escapes: U+00E9 is C3 A9 in UTF-8, which gives \195\169.
    const Case cases[] = {
        {u'\'', "M.OnChar('\\'')", "OnChar:'|"},
        {u'\\', "M.OnChar('\\\\')", "OnChar:\\|"},
        {u'a', "M.OnChar('a')", "OnChar:a|"},
        {u'\u00e9', "M.OnChar('\\195\\169')", "OnChar:\xc3\xa9|"},
    };
    for (const Case& c : cases) {
        EditorResult("clearReceived()");
        std::vector<std::string> queued;
        {
            TAnalysisPause pause;
            DiscardQueuedCommands();
            TypeInto(*editor, c.unit);
            queued = GetQueuedCommands();
        }
        ASSERT_FALSE(queued.empty());
        EXPECT_EQ(queued.back(), c.command) << "queued last, after the relayout's analysis, so it runs first";
        // The received entries are joined with '|' but the last one has no separator after it, so
        // the wait drops the final '|' of the expected text. The check below appends one to the
        // answer, so "OnChar:a|" matches a whole entry and not just the start of a longer one.
        ASSERT_TRUE(EditorReceived(std::string(c.received).substr(0, std::string(c.received).size() - 1)))
            << c.command;
        EXPECT_NE((EditorResult("return receivedText()") + "|").find(c.received), std::string::npos);
    }
}

TEST_F(ScriptEditorTest, AnEditorWithoutAnalysisQueuesNothingAndIsNeverBound)
{
    {
        // Creating and destroying an analysing editor leaves the script's `editor` at nil. That is
        // the known starting point against which the plain editor is checked.
        ScriptEditor* analysing = Editor(true);
        m_root.RemoveChild(analysing);
        delete analysing;
    }
    EXPECT_EQ(EditorResult("return tostring(editor)"), "nil");
    // The pause lasts to the end of the test, so a command queued by any of the events below would
    // still be in the queue when it is checked.
    TAnalysisPause pause;
    DiscardQueuedCommands();
    ScriptEditor* plain = Editor(false, "function f() end\n");
    TypeInto(*plain, u'x');
    Event release(eMouseReleased);
    plain->HandleEvent(&release);
    plain->Relayout();
    EXPECT_TRUE(GetQueuedCommands().empty());
    EXPECT_EQ(EditorResult("return tostring(editor)"), "nil");
    EXPECT_GT(plain->GetGutterWidth(), 30);
    EXPECT_TRUE(plain->GetOutline()->m_entries.empty());
}

TEST_F(ScriptEditorTest, DestroyingAnyAnalysingEditorUnbindsTheScriptsEditor)
{
    ScriptEditor* first = Editor(true, "a");
    ScriptEditor* second = Editor(true, "b");
    EXPECT_EQ(EditorResult("return editor:GetText()"), "b");
    // The script is bound to the second editor, yet destroying the first one clears the binding.
    // The survivor is bound again only by its next SetText, as the last two lines show.
    m_root.RemoveChild(first);
    delete first;
    EXPECT_EQ(EditorResult("return tostring(editor)"), "nil");
    second->SetText("c");
    EXPECT_EQ(EditorResult("return editor:GetText()"), "c");
}

TEST_F(ScriptEditorTest, AStylingPassColoursItsRunsFromTheSkin)
{
    ScriptEditor* editor = Editor(true, std::string(30, 'x'));
    // Ten steps in state 4 give the run 0..10, which the change to state 5 closes. The second
    // SetState(5) happens at the same position and must not add an empty run. EndStyling closes
    // 10..20, and the last ten characters stay without a run.
    EditorResult(
        "editor:StartStyling(0, 30) editor:SetState(4) for i = 1, 10 do editor:Forward() end "
        "editor:SetState(5) editor:SetState(5) for i = 1, 10 do editor:Forward() end editor:EndStyling()");
    ASSERT_EQ(editor->m_styleRuns.size(), 2u);
    EXPECT_EQ(editor->m_styleRuns[0].start, 0u);
    EXPECT_EQ(editor->m_styleRuns[0].end, 10u);
    EXPECT_EQ(editor->m_styleRuns[0].colour, 0x00FF00u);
    EXPECT_EQ(editor->m_styleRuns[1].start, 10u);
    EXPECT_EQ(editor->m_styleRuns[1].end, 20u);
    EXPECT_EQ(editor->m_styleRuns[1].colour, 0x0000FFu);

    EditorResult("editor:StartStyling(0, 30) editor:EndStyling()");
    EXPECT_TRUE(editor->m_styleRuns.empty()) << "no run when the pass did not move";
    EXPECT_EQ(EditorResult("editor:StartStyling(0, 2) local a = editor:More() editor:Forward() "
                           "local b = editor:More() editor:Forward() editor:EndStyling() "
                           "return tostring(a) .. tostring(b)"),
              "truefalse")
        << "More stops one short of the end";
    // Position 30 is the end of the 30-character text, so there is no current character and the
    // script gets nil.
    EXPECT_EQ(EditorResult("editor:StartStyling(30, 31) local c = editor:Current() editor:EndStyling() "
                           "return tostring(c)"),
              "nil");
}

TEST_F(ScriptEditorTest, AStylingPassStartedAtTheLargestIntStaysThere)
{
    ScriptEditor* editor = Editor(true, "abc");
    // 2147483647 is the largest 32-bit int. A Forward that simply added one would overflow, which
    // is undefined for signed numbers in C++ and often ends up negative. The pass has to stay
    // where it is, report that there is no more, and add no run for either state.
    EXPECT_EQ(
        EditorResult("editor:StartStyling(2147483647, 2147483647) editor:SetState(4) editor:Forward() "
                     "editor:Forward() local more = editor:More() editor:SetState(5) editor:EndStyling() "
                     "return tostring(more)"),
        "false");
    EXPECT_TRUE(editor->m_styleRuns.empty());
}

TEST_F(ScriptEditorTest, APassTheCommandLeavesOpenGivesTheDataLockBack)
{
    ScriptEditor* editor = Editor(true, "abc");
    // The chunk ends without EndStyling. The lock that the pass holds has to be released when the
    // command ends, otherwise the other users of the editor data would block from then on.
    EditorResult("editor:StartStyling(0, 3) editor:SetState(14) editor:Forward()");
    bool taken = false;
    // The attempt comes from a second thread, so the answer doesn't depend on what this thread may
    // hold itself. The join before the check makes it safe to read `taken`.
    std::thread other([&] {
        taken = GetEditorDataLock().TryLock();
        if (taken)
            GetEditorDataLock().Unlock();
    });
    other.join();
    EXPECT_TRUE(taken);
    EXPECT_TRUE(editor->m_styleRuns.empty()) << "the unfinished run is not appended";
}

TEST_F(ScriptEditorTest, ALongRunOfDottedNamesEndsTheOutlineSearchInsteadOfStallingIt)
{
    // The run is 80,000 characters long and ends in a dot, so it isn't a complete name in front of
    // "= function()". A backtracking search can try very many ways to split it before it fails.
    // CollectOutline has to stop, log that, and keep the entries found so far.
    std::string text = "function first() end\n";
    for (int i = 0; i < 40000; ++i)
        text += "a.";
    text += " = function()";
    TLogCapture log;
    const auto started = std::chrono::steady_clock::now();
    const std::vector<OutlineEntry> entries = CollectOutline(text);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(5));
    ASSERT_EQ(entries.size(), 1u) << "the definition before the run is still found";
    EXPECT_EQ(entries[0].text, "first()");
    EXPECT_TRUE(log.Contains("gave up after too much backtracking"));
}

TEST_F(ScriptEditorTest, TheOutlineListsBothDefinitionFormsAndJumps)
{
    // The two forms are listed differently. "function M.run" loses its qualifier and points at
    // "run", position 11, while "M.go = function" keeps the full name and points at the M,
    // position 25.
    const std::string text = "function M.run(a, b) end\nM.go = function (x) end";
    ScriptEditor* editor = Editor(true, text);
    const std::vector<OutlineEntry>& entries = editor->GetOutline()->m_entries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "run(a, b)");
    EXPECT_EQ(entries[0].position, int(text.find("run")));
    EXPECT_EQ(entries[1].text, "M.go(x)");
    EXPECT_EQ(entries[1].position, int(text.find("M.go")));

    // The entries aren't sorted by position: the "function f" form is listed before the assignment
    // form, although it comes second in this text.
    const std::vector<OutlineEntry> reversed = CollectOutline("M.run = function(a, b) end\nfunction f() end");
    ASSERT_EQ(reversed.size(), 2u);
    EXPECT_EQ(reversed[0].text, "f()");
    EXPECT_EQ(reversed[1].text, "M.run(a, b)");
    EXPECT_TRUE(CollectOutline("\xff\xfe function f() end").empty()) << "text that is not UTF-8";

    std::vector<std::string> queued;
    {
        TAnalysisPause pause;
        DiscardQueuedCommands();
        // Selecting row 1 moves the caret to 25 with an empty selection and gives the editor the
        // focus. Only the update command is queued, because a jump doesn't change the text.
        editor->GetOutline()->OnSelectionChanged({1});
        queued = GetQueuedCommands();
    }
    const Caret& caret = editor->m_carets.front();
    EXPECT_EQ(caret.position, entries[1].position);
    EXPECT_EQ(caret.selectionStart, entries[1].position);
    EXPECT_EQ(caret.selectionEnd, entries[1].position);
    EXPECT_EQ(queued, std::vector<std::string>{"M.OnUpdateUI()"});
    EXPECT_TRUE(editor->HasFocus());
}

TEST_F(ScriptEditorTest, TheInterfaceAnswersTheScript)
{
    ScriptEditor* editor = Editor(true, "ab\ncd");
    // Puts the caret between 'c' and 'd' with an empty selection, which is why Anchor and
    // CurrentPos agree and both are 4.
    editor->m_carets.front() = {4, 4, 4, 0};
    struct Case {
        const char* chunk;
        const char* expected;
    };
    const Case cases[] = {
        {"return tostring(editor.Anchor == editor.CurrentPos)", "true"},
        {"return editor.CurrentPos", "4"},
        {"return editor.Length .. ',' .. editor.LineCount", "5,2"},
        {"return '[' .. editor:CharAt(5) .. ']'", "[ ]"},
        {"return editor:CharAt(1)", "b"},
        {"return editor:LineFromPosition(5)", "2"},
        {"return editor:LineFromPosition(3)", "2"},
        {"return editor:LineFromPosition(0)", "1"},
        {"return editor:PositionFromLine(1)", "3"},
        {"return editor:PositionFromLine(7)", "3"},
        {"return editor:textrange(1, 4)", "b\nc"},
        {"return editor:textrange(-3, 1)", "a"},
        {"return editor:textrange(3, 1)", "cd"},
        {"return editor:WordStartPosition(2)", "0"},
        {"return tostring(editor:AutoCActive())", "true"},
        {"return tostring(editor.NoSuchField)", "nil"},
        {"local t = editor.IndicStyle t[1] = 5 return tostring(editor.IndicStyle[1])", "nil"},
        {"return tostring(editor[1])", "nil"},
        {"return exercise(editor)", "39"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditorResult(c.chunk), c.expected) << c.chunk;
}

TEST_F(ScriptEditorTest, IndicatorsTakeTheCurrentStyleAndTheirTextOnce)
{
    ScriptEditor* editor = Editor(true, "line one\nline two\n");
    editor->m_indicators.clear();
    // The arguments are start and length, so (5, 3) covers 5..8. That first fill uses up 'hover',
    // and the next ones carry no text. The list is ordered by start, not by time of insertion, so
    // the range made first ends up as entry 2.
    EditorResult(
        "editor.IndicatorCurrent = 1 editor.IndicatorText = 'hover' editor:IndicatorFillRange(5, 3) "
        "editor:IndicatorFillRange(0, 2) editor.IndicatorCurrent = 6 editor:IndicatorFillRange(0, 4)");
    ASSERT_EQ(editor->m_indicators.size(), 3u);
    EXPECT_EQ(editor->m_indicators[0].start, 0u);
    EXPECT_EQ(editor->m_indicators[0].text, "");
    EXPECT_EQ(editor->m_indicators[0].colour, 0x123456u);
    EXPECT_EQ(editor->m_indicators[0].underline, 0u);
    EXPECT_EQ(editor->m_indicators[1].colour, 0x00AAAAu) << "same start: the newer comes after";
    EXPECT_EQ(editor->m_indicators[1].underline, 1u);
    EXPECT_EQ(editor->m_indicators[2].start, 5u);
    EXPECT_EQ(editor->m_indicators[2].end, 8u);
    EXPECT_EQ(editor->m_indicators[2].text, "hover");
    // The end of a range counts as inside for this query: 8 is the end of 5..8 and still gives 1,
    // while 9 gives 0.
    EXPECT_EQ(EditorResult("return editor:IndicatorValueAt(1, 8)"), "1");
    EXPECT_EQ(EditorResult("return editor:IndicatorValueAt(1, 9)"), "0");

    EditorResult("editor.IndicatorCurrent = 1 editor:IndicatorClearRange(0, 8)");
    ASSERT_EQ(editor->m_indicators.size(), 1u) << "only the current colour inside the range goes";
    EXPECT_EQ(editor->m_indicators[0].colour, 0x00AAAAu);

    EditorResult("editor:AnnotationSetText(1, 'bad line') editor:AnnotationSetText(9, 'past the end')");
    ASSERT_EQ(editor->m_indicators.size(), 2u);
    EXPECT_EQ(editor->m_indicators[1].start, 9u);
    EXPECT_EQ(editor->m_indicators[1].end, 18u);
    EXPECT_EQ(editor->m_indicators[1].colour, 0x0000AAu);
    EXPECT_EQ(editor->m_indicators[1].text, "bad line");
    // The new range 0..1 sorts behind the warning that also starts at 0 and ahead of the
    // annotation at 9. Entry 1 is therefore the new range and no longer the annotation.
    EditorResult("editor:IndicatorFillRange(0, 1)");
    EXPECT_EQ(editor->m_indicators[1].colour, 0x0000AAu) << "the error style stayed current";

    editor->m_carets.front() = {0, 0, 0, 0};
    const int lh = GetEditorFont().GetLineHeight();
    // One pixel past the gutter and one pixel below the first line lies the first character of
    // "line two", which the annotation covers.
    EXPECT_EQ(editor->GetIndicatorTextAt(float(editor->GetGutterWidth() + 1), float(lh + 1)), "bad line");
}

TEST_F(ScriptEditorTest, AnIndicatorNumberThatIsNotANumberIsAnUnknownIndicator)
{
    ScriptEditor* editor = Editor(true, "line one\n");
    editor->m_indicators.clear();
    // 0/0 is NaN, and converting that to an int is undefined in C++, so it has to be caught before
    // the conversion. Indicator 1 is set first to show that its scope colour isn't kept: the range
    // gets colour 0 and no underline.
    EditorResult("editor.IndicatorCurrent = 1 editor.IndicatorCurrent = 0/0 editor:IndicatorFillRange(0, 4)");
    ASSERT_EQ(editor->m_indicators.size(), 1u);
    EXPECT_EQ(editor->m_indicators[0].colour, 0u);
    EXPECT_EQ(editor->m_indicators[0].underline, 0u);
}

TEST_F(ScriptEditorTest, BadArgumentsRaiseLoggedErrorsAndChangeNothing)
{
    ScriptEditor* editor = Editor(true, "abc");
    // The text has three characters, so 4 is the first position past the permitted end. 2^40
    // doesn't fit into a 32-bit int, and -2147483648 has no positive counterpart there. Calls with
    // a dot pass their own first argument, once nil and once a userdata of another type, neither
    // of which may be taken for an editor.
    const char* const chunks[] = {
        "editor:textrange(0, 4)",        "editor:textrange(5, 1)",      "editor:InsertText(4, 'x')",
        "editor:InsertText(-1, 'x')",    "editor:WordStartPosition(4)", "editor:PositionFromLine(-1)",
        "editor:AutoCShow(0, {'a', 2})", "editor:AutoCShow(0, 'a')",    "editor:GotoPos(2^40)",
        "editor:Replace(9, 1, 'x')",     "editor.GetText(nil)",         "editor.GetText(io.stdout)",
        "editor:GotoPos(-1)",            "editor:GotoPos(4)",           "editor:GotoPos(-2147483648)",
    };
    const int caret = editor->m_carets.front().position;
    for (const char* chunk : chunks) {
        // A new capture for each chunk, so the message of an earlier chunk can't make a later one
        // pass.
        TLogCapture log;
        EditorResult(chunk);
        EXPECT_TRUE(log.Contains("Failed to run string in Lua: ")) << chunk;
        EXPECT_TRUE(log.Contains(std::string("String content: ") + chunk)) << chunk;
    }
    EXPECT_EQ(editor->GetText(), "abc");
    ASSERT_EQ(editor->m_carets.size(), 1u);
    EXPECT_EQ(editor->m_carets.front().position, caret);

    // The Lua variable outlives the C++ editor. A later call through it must be refused as an
    // invalid object instead of reaching freed memory. Under pcall the error comes back as a
    // message; without it the failure is logged.
    EditorResult("kept = editor");
    m_root.RemoveChild(editor);
    delete editor;
    TLogCapture log;
    EXPECT_EQ(EditorResult("local ok, message = pcall(kept.GetText, kept) return message"),
              "bad argument #1 to '?' (invalid object)");
    EditorResult("kept:GetText()");
    EXPECT_TRUE(log.Contains("Failed to run string in Lua: "));
}

TEST_F(ScriptEditorTest, ScriptEditsMoveRunsAndRelayoutOnTheMainThread)
{
    ScriptEditor* editor = Editor(true, "ab\ncd");
    editor->m_styleRuns = {{0, 2, 1}, {3, 5, 2}};
    editor->m_indicators = {{3, 4, 1, 1, ""}};
    // Three bytes go in at position 1. The run 0..2 contains that position and grows to 0..5. The
    // run starting at 3 and the indicator ending at 4 lie behind it and move by three, to 6 and 7.
    EditorResult("editor:InsertText(1, 'xy\\n')");
    EXPECT_EQ(editor->GetText(), "axy\nb\ncd");
    EXPECT_EQ(editor->m_styleRuns[0].end, 5u);
    EXPECT_EQ(editor->m_styleRuns[1].start, 6u);
    EXPECT_EQ(editor->m_indicators[0].end, 7u);
    EXPECT_EQ(editor->GetLines().size(), 3u) << "the line tables follow the edit at once";
    editor->ApplyScriptEdits();
    EXPECT_EQ(editor->GetLines().size(), 3u);

    EditorResult("editor:Replace(0, 4, 'Q')");
    editor->ApplyScriptEdits();
    EditorResult("editor:GotoLine(1) editor:CallTipShow(0, 'f(a,\\nb)')");
    EXPECT_EQ(editor->GetText(), "Qb\ncd");
    EXPECT_EQ(editor->m_carets.front().position, 3);
    EXPECT_EQ(editor->m_callTip, "f(a,b)");
    // A length that runs past the end is cut there, so only the 'd' at position 4 is replaced. A
    // start past the end raises an error instead, as the test of bad arguments shows.
    EditorResult("editor:Replace(4, 50, '!') editor.AutoCTyped = 'ab' editor:AutoCShow(0, {'x', 'y'})");
    editor->ApplyScriptEdits();
    EXPECT_EQ(editor->GetText(), "Qb\nc!");
    EXPECT_EQ(editor->m_autoCompleteTyped, "ab");
    EXPECT_EQ(editor->m_autoCompleteList, (std::vector<std::string>{"x", "y"}));
}

// The rest of a command that edits the text reads the edited text's lines; the main thread's
// relayout later (with the wrapping) comes to the same tables for lines too short to wrap.
TEST_F(ScriptEditorTest, LineFunctionsAfterAnEditInTheSameCommandReadTheNewLines)
{
    const std::string wrapped = "local a = 1 local b = 2 local c = 3 local d = 4 local e = 5 local f = 6\n";
    struct Case {
        std::string text;
        const char* chunk;
        const char* expected;
    };
    const Case cases[] = {
        {"first line\nsecond\nthird",
         "editor:Replace(0, editor.Length, 'a\\nbb\\nccc') editor:GotoLine(2) "
         "return editor.CurrentPos .. ',' .. editor:PositionFromLine(1) .. ',' .. "
         "editor:LineFromPosition(5) .. ',' .. editor.LineCount",
         "5,2,3,3"},
        {"first line\nsecond\nthird",
         "editor:Replace(0, editor.Length, '') editor:GotoLine(1) return editor.CurrentPos", "0"},
        {"ab\ncd",
         "editor:InsertText(0, 'x\\ny\\n') "
         "return editor:PositionFromLine(2) .. ',' .. editor:LineFromPosition(4) .. ',' .. editor.LineCount",
         "4,3,4"},
        {"ab\ncd\n", "editor:Replace(3, 3, '') return editor:PositionFromLine(5) .. ',' .. editor.LineCount",
         "2,2"},
        {"ab\ncd\nef",
         "editor:Replace(2, 1, '') editor:AnnotationSetText(1, 'bad') "
         "return editor:PositionFromLine(1) .. ',' .. editor:LineFromPosition(6) .. ',' .. "
         "editor:IndicatorValueAt(0, 7) .. ',' .. editor:IndicatorValueAt(0, 4)",
         "5,2,1,0"},
        // A first line the editor wraps keeps its visual lines: an edit below it counts them.
        {wrapped + "x = 1\ny = 2",
         "editor:InsertText(editor:PositionFromLine(1), 'z = 0\\n') "
         "return editor:LineFromPosition(editor:PositionFromLine(2)) - "
         "editor:LineFromPosition(editor:PositionFromLine(1)) .. ',' .. editor.LineCount",
         "1,4"},
    };
    for (const Case& c : cases) {
        ScriptEditor* editor = Editor(true, c.text);
        // The caret starts at the end of the old text, for example at 23 in the first case. An
        // edit that shortens the text leaves that position outside it unless the caret is moved
        // along.
        editor->m_carets.front() = {int(c.text.size()), int(c.text.size()), int(c.text.size()), 0};
        EXPECT_EQ(EditorResult(c.chunk), c.expected) << c.chunk;
        // The tables of the command equal those of a whole relayout.
        std::vector<std::pair<int, int>> lines, visual;
        // The tables are copied before ApplyScriptEdits rebuilds them, as start and length pairs
        // that can be compared directly.
        for (const TextLine& line : editor->GetLines())
            lines.emplace_back(line.start, line.length);
        for (const VisualLine& line : editor->GetVisualLines())
            visual.emplace_back(line.start, line.length);
        editor->ApplyScriptEdits();
        std::vector<std::pair<int, int>> linesAfter, visualAfter;
        for (const TextLine& line : editor->GetLines())
            linesAfter.emplace_back(line.start, line.length);
        for (const VisualLine& line : editor->GetVisualLines())
            visualAfter.emplace_back(line.start, line.length);
        EXPECT_EQ(lines, linesAfter) << c.chunk;
        EXPECT_EQ(visual, visualAfter) << c.chunk;
        // Checks that the sample line really wraps at this width and font. If it didn't, the last
        // case would no longer exercise wrapping.
        if (c.text.starts_with(wrapped))
            EXPECT_GT(visual.size(), lines.size()) << "the first line is wrapped";
        delete editor;
    }
}

TEST_F(ScriptEditorTest, HighlightRulesKeepTheEarlierRuleAndSurviveEmptyMatches)
{
    ScriptEditor* editor = Editor(false);
    // The rules have to be in place before SetText, which applies them. "lo\w+" finds the same
    // word as the first rule and must not recolour it. The third pattern has an unclosed group and
    // must add nothing without disturbing the other two.
    editor->m_highlightRules = {{"local", "keyword"}, {"lo\\w+", "comment"}, {"(", "string"}};
    editor->SetText("local y = 1 -- local");
    ASSERT_EQ(editor->m_styleRuns.size(), 2u);
    EXPECT_EQ(editor->m_styleRuns[0].start, 0u);
    EXPECT_EQ(editor->m_styleRuns[0].end, 5u);
    EXPECT_EQ(editor->m_styleRuns[0].colour, 0xFF0000u);
    EXPECT_EQ(editor->m_styleRuns[1].start, 15u);
    EXPECT_EQ(editor->m_styleRuns[1].colour, 0xFF0000u);

    std::vector<StyleRun> runs;
    // An empty match doesn't move the search forward by itself, so the search has to step on or it
    // would never end. The step must be a whole character: the é takes two bytes, and a search
    // starting at its second byte would begin inside it.
    ApplyHighlightRule({"x*", "string"}, "a\xc3\xa9x", runs, 7);
    EXPECT_GE(runs.size(), 3u) << "one empty match per character, then the x";
    runs.clear();
    ApplyHighlightRule({"a", "string"}, "a\xff", runs, 7);
    EXPECT_TRUE(runs.empty()) << "text that is not UTF-8 is not searched";
}

TEST_F(ScriptEditorTest, RulesWithManyMatchesColourALongScriptInTimeProportionalToTheRuns)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "local x" + std::to_string(i) + " = y\n";
    std::vector<StyleRun> runs;
    const auto started = std::chrono::steady_clock::now();
    // The second rule's matches fall between the runs of the first. Shifting the rest of the list
    // for each of almost 89,000 digits would take time that grows with the square of the run
    // count, which the limit of three seconds is meant to show.
    ApplyHighlightRule(HighlightRule{"[a-z]+", "keyword"}, text, runs, 1);
    ApplyHighlightRule(HighlightRule{"[0-9]", "string"}, text, runs, 2);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    // Each line has three words: "local", "x" and "y", which makes 60,000. The numbers 0 to 19999
    // have 10 + 180 + 2,700 + 36,000 + 50,000 = 88,890 digits, and each digit is a run of its own.
    EXPECT_EQ(runs.size(), 148890u);
    EXPECT_TRUE(std::is_sorted(runs.begin(), runs.end(),
                               [](const StyleRun& a, const StyleRun& b) { return a.start < b.start; }));
    EXPECT_EQ(runs[1].start, 6u) << "the x of the first line";
    EXPECT_EQ(runs[2].start, 7u) << "its digit, after it";
    EXPECT_EQ(runs[2].colour, 2u);
}

TEST_F(ScriptEditorTest, CtrlWheelChangesTheFontSizeWithinItsBounds)
{
    ScriptEditor* editor = Editor(false, "x");
    std::vector<int> sizes;
    editor->m_onFontSizeChanged = [&](int size) { sizes.push_back(size); };
    Event up(eWheelUp);
    up.m_ctrl = true;
    editor->HandleEvent(&up);
    EXPECT_EQ(editor->GetFontSize(), 17);
    EXPECT_EQ(GetEditorFont().GetSize(), 17);
    Event plain(eWheelDown);
    editor->HandleEvent(&plain);
    EXPECT_EQ(editor->GetFontSize(), 17) << "without Ctrl the wheel scrolls";
    for (int i = 0; i < 100; ++i)
        editor->HandleEvent(&up);
    EXPECT_EQ(editor->GetFontSize(), 100);
    // Both flags are cleared, so the repaint seen below must have been asked for by the wheel
    // event at the upper bound, where the size no longer changes.
    m_root.m_needsRepaint = false;
    editor->m_needsRepaint = false;
    editor->HandleEvent(&up);
    EXPECT_EQ(editor->GetFontSize(), 100);
    EXPECT_TRUE(editor->NeedsRepaint());
    // The size went from 16 to 100, one callback for each of the 84 steps. Events at the bound
    // don't call the listener.
    EXPECT_EQ(sizes.size(), 84u);
    Event down(eWheelDown);
    down.m_ctrl = true;
    for (int i = 0; i < 200; ++i)
        editor->HandleEvent(&down);
    EXPECT_EQ(editor->GetFontSize(), 6);
    // Ten steps up from the lower bound of 6 bring the size back to 16, where it began.
    for (int i = 0; i < 10; ++i)
        editor->HandleEvent(&up);
    EXPECT_EQ(editor->GetFontSize(), 16);
    EXPECT_EQ(editor->GetText(), "x");
}

TEST_F(ScriptEditorTest, TheGutterGrowsWithTheLineCountAndMarkersShareLines)
{
    ScriptEditor* editor = Editor(false, "a\nb");
    TFreetypeFont& font = GetEditorFont();
    // The gutter has room for one digit more than the line count has, plus 30 fixed pixels. Two
    // lines give "00". The 150 line breaks below make 151 lines, so "0000".
    EXPECT_EQ(editor->GetGutterWidth(), font.GetTextWidthString("00") + 30);
    std::string many;
    for (int i = 0; i < 150; ++i)
        many += "x\n";
    editor->SetText(many);
    EXPECT_EQ(editor->GetGutterWidth(), font.GetTextWidthString("0000") + 30);

    editor->AddLineMarker(5, "a.png");
    editor->AddLineMarker(2, "b.png");
    editor->AddLineMarker(5, "c.png");
    editor->AddLineMarker(5, "d.png");
    ASSERT_EQ(editor->m_lineMarkers.size(), 3u);
    EXPECT_EQ(editor->m_lineMarkers[0].line, 2);
    EXPECT_EQ(editor->m_lineMarkers[1].first, "a.png");
    EXPECT_EQ(editor->m_lineMarkers[1].second, "c.png");
    EXPECT_EQ(editor->m_lineMarkers[2].first, "d.png");
    editor->RemoveLineMarker("a.png");
    editor->RemoveLineMarker("d.png");
    ASSERT_EQ(editor->m_lineMarkers.size(), 2u);
    EXPECT_EQ(editor->m_lineMarkers[1].second, "c.png");
    editor->RemoveLineMarker("");
    EXPECT_TRUE(editor->m_lineMarkers.empty());

    editor->SetText("aaaa");
    // Occurrences may overlap: "aa" is found at 0, 1 and 2 of "aaaa". A search that continued
    // behind each match would find only two.
    editor->HighlightOccurrences("aa");
    ASSERT_EQ(editor->m_highlights.size(), 3u);
    EXPECT_EQ(editor->m_highlights[2].start, 2);
    EXPECT_EQ(editor->m_highlights[2].colour, 0x00FF00u);
    editor->HighlightOccurrences("");
    EXPECT_TRUE(editor->m_highlights.empty());
}

TEST_F(ScriptEditorTest, AVariableUnderThePointComesFromTheScript)
{
    ScriptEditor* editor = Editor(true, "abc def");
    const int w = GetEditorFont().GetTextWidthString("a");
    // Four glyph widths and one pixel past the gutter lie on the 'd', index 4. The script is asked
    // with positions that count from 1, hence "variable at 5".
    EXPECT_EQ(editor->GetVariableAtPoint(float(editor->GetGutterWidth() + 4 * w + 1), 1.0f), "variable at 5");
}

TEST_F(ScriptEditorTest, ScrollingCentresALineAndNeverGoesBelowTheTop)
{
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "line\n";
    ScriptEditor* editor = Editor(false, many);
    const int h = GetEditorFont().GetLineHeight();
    editor->ScrollToLineCentred(50);
    EXPECT_EQ(editor->m_scrollOffsetY, h * (-50 - int(200 * -0.5f) / h));
    editor->ScrollToLineCentred(0);
    EXPECT_EQ(editor->m_scrollOffsetY, 0);
}

TEST_F(ScriptEditorTest, ThePopupOrdersPrefixMatchesBeforeLaterMatches)
{
    ScriptEditor* editor = Editor(false, "ab");
    // The comparison ignores case, so "Abc" counts as a prefix match for "ab". Within each group
    // the order of the list stays, and the empty entry isn't offered.
    editor->m_autoCompleteList = {"xab", "Abc", "ab", ""};
    editor->m_autoCompleteTyped = "ab";
    std::vector<std::string> shown;
    for (const std::string* entry : editor->ChooseCompletions())
        shown.push_back(*entry);
    EXPECT_EQ(shown, (std::vector<std::string>{"Abc", "ab", "xab"}));
    // None of the six entries contains the dot, yet they are offered after it, and the popup stops
    // at five.
    editor->m_autoCompleteList = {"q", "r", "s", "t", "u", "v"};
    editor->m_autoCompleteTyped = ".";
    EXPECT_EQ(editor->ChooseCompletions().size(), 5u);

    // The recorder has to exist before Paint, which draws into it. The popup is recognised by its
    // rectangle: it starts at the x of the caret after "ab", one line down, 310 pixels wide and as
    // tall as its three entries.
    TRecordingRenderer renderer;
    editor->m_autoCompleteList = {"xab", "Abc", "ab"};
    editor->m_autoCompleteTyped = "ab";
    editor->m_carets.front() = {2, 2, 2, 0};
    GetActiveSkin();
    g_origin = {0, 0};
    editor->Paint();
    const int h = GetEditorFont().GetLineHeight();
    const int x = editor->GetGutterWidth() + GetEditorFont().GetTextWidthString("ab");
    bool popup = false;
    for (const auto& fill : renderer.fills)
        if (fill.rect.x == x && fill.rect.y == h && fill.rect.width == 310 && fill.rect.height == 3 * h)
            popup = true;
    EXPECT_TRUE(popup) << "three entries below the caret line";
}

TEST_F(ScriptEditorTest, TheCodeViewFillsLineColoursIndicatorsAndHighlights)
{
    TRecordingRenderer renderer;
    ScriptEditor* editor = Editor(false, "abcd\nefgh\n" + std::string(200, 'w'));
    ASSERT_GT(editor->GetVisualLines().size(), 3u) << "the long line wraps";
    editor->SetLineColour(1, 0x0000FF);
    const uint32_t wrappedStart = uint32_t(editor->GetVisualLines()[2].start);
    // The first mark isn't underlined and fills a whole cell. The second covers "fg" on the second
    // line, since the 'e' is at position 5, and becomes a strip four pixels high. The third is
    // longer than one visual line of the wrapped text, and drawing the indicators stops there, so
    // the fourth is missing as well.
    editor->m_indicators = {{1, 2, 0xAA0001, 0, ""},
                            {6, 8, 0xAA0002, 1, ""},
                            {wrappedStart, wrappedStart + 150, 0xAA0003, 1, ""},
                            {wrappedStart + 180, wrappedStart + 181, 0xAA0004, 1, ""}};
    editor->m_highlights = {{1, 3, 0x00FF00}};
    // An origin other than zero shows whether each rectangle is shifted by it. It is a global, so
    // it is reset right after the paint.
    g_origin = {10, 20};
    editor->Paint();
    g_origin = {0, 0};
    TFreetypeFont& font = GetEditorFont();
    const int h = font.GetLineHeight(), gutter = editor->GetGutterWidth();
    const int w = font.GetTextWidthString("a");
    ASSERT_GE(renderer.fills.size(), 1u);
    EXPECT_EQ(renderer.fills[0].rect, wxRect(10, 20, 300, 200));
    EXPECT_EQ(renderer.fills[0].colour, 0x202020u);
    ASSERT_EQ(renderer.outlines.size(), 1u);
    EXPECT_EQ(renderer.outlines[0].colour, 0x111111u);
    // Slot 0 collects the colour of the line, slots 1 to 4 the indicators, by the last digit of
    // their colour.
    std::vector<wxRect> byColour[5];
    for (const auto& fill : renderer.fills) {
        if (fill.colour == 0x0000FF)
            byColour[0].push_back(fill.rect);
        for (int k = 1; k <= 4; ++k)
            if (fill.colour == 0xAA0000u + uint32_t(k))
                byColour[k].push_back(fill.rect);
    }
    EXPECT_EQ(byColour[0], std::vector<wxRect>{wxRect(10 + gutter, 20 + 2 + h, 300 - gutter, h)});
    EXPECT_EQ(byColour[1], std::vector<wxRect>{wxRect(10 + gutter + w, 20 + 2, w, h)});
    EXPECT_EQ(byColour[2], std::vector<wxRect>{wxRect(10 + gutter + w, 20 + 2 + h + h - 4, 2 * w, 4)});
    EXPECT_TRUE(byColour[3].empty()) << "an indicator across a wrapped line is not drawn";
    EXPECT_TRUE(byColour[4].empty()) << "nor any indicator after it";
    bool highlight = false;
    // The highlight sits at y = 20, without the two pixels by which the line colour and the
    // indicators are moved down, and is drawn partly transparent.
    for (const auto& fill : renderer.fills)
        if (fill.colour == 0x00FF00 && fill.alpha == 0.6f &&
            fill.rect == wxRect(10 + gutter + w, 20, 2 * w, h))
            highlight = true;
    EXPECT_TRUE(highlight);
}

TEST_F(ScriptEditorTest, AThousandKeystrokesWhileTheScriptAnalyses)
{
    TRecordingRenderer renderer;
    ScriptEditor* editor = Editor(true, "");
    EditorResult("styleOnUpdate = true");
    const std::string typed = "local value = 12 -- note\n";
    // The sample has 25 characters, so the loop types it 40 times. Every 50th key also paints and
    // then sleeps for a moment, which gives the analysis thread time to style while the text keeps
    // changing.
    for (int i = 0; i < 1000; ++i) {
        TypeInto(*editor, char16_t(typed[size_t(i) % typed.size()]));
        if (i % 50 == 0) {
            g_origin = {0, 0};
            editor->Paint();
            std::this_thread::sleep_for(std::chrono::milliseconds(6));
        }
    }
    EXPECT_EQ(editor->GetText().size(), 1000u);
    // Drops the commands that have piled up and runs a single styling pass on the finished text.
    // Without the drain, the checks could see runs from a pass over a shorter text.
    DiscardQueuedCommands();
    QueueCommand("M.OnStyle(editor)");
    ASSERT_TRUE(DrainEditorCommands());
    editor->Paint();
    ASSERT_FALSE(editor->m_styleRuns.empty());
    EXPECT_EQ(editor->m_styleRuns.front().colour, 0xFF0000u) << "the letters of 'local'";
    EXPECT_EQ(editor->m_styleRuns.back().end, 1000u);
    EXPECT_FALSE(editor->m_indicators.empty());
}

TEST_F(ScriptEditorTest, EventsQueueTheirCommandsAndClearTheCompletions)
{
    ScriptEditor* editor = Editor(true, "abc");
    struct Case {
        EventType type;
        int key;
        bool clearsCompletions;
        std::vector<std::string> queued;
    };
    // Shift alone leaves the completions open, since it is held down while typing capitals.
    // Pressing Home or releasing the mouse closes them. Releasing a key doesn't, and of the two
    // released keys only F11 queues a command.
    const Case cases[] = {
        {eKeyPressed, eKeyLShift, false, {}}, {eKeyPressed, eKeyRShift, false, {}},
        {eKeyPressed, eKeyHome, true, {}},    {eKeyReleased, eKeyF11, false, {"M.goto_definition()"}},
        {eKeyReleased, eKeyHome, false, {}},  {eMouseReleased, 0, true, {"M.OnUpdateUI()"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> queued;
        {
            TAnalysisPause pause;
            DiscardQueuedCommands();
            editor->m_autoCompleteList = {"one"};
            Event event(c.type);
            event.m_key = c.key;
            EXPECT_TRUE(editor->HandleEvent(&event));
            queued = GetQueuedCommands();
        }
        EXPECT_EQ(editor->m_autoCompleteList.empty(), c.clearsCompletions) << int(c.type) << " " << c.key;
        EXPECT_EQ(queued, c.queued) << int(c.type) << " " << c.key;
    }
    Event enter(eMouseEnter), leave(eMouseLeave);
    editor->HandleEvent(&leave);
    EXPECT_EQ(editor->m_cursor, eCursorDefault);
    editor->HandleEvent(&enter);
    EXPECT_EQ(editor->m_cursor, eCursorIBeam);
    // Scrolled positions are negative, so 40 would leave a gap above the first line. The enter
    // event brings the offset back to 0.
    editor->m_scrollOffsetY = 40;
    editor->HandleEvent(&enter);
    EXPECT_EQ(editor->m_scrollOffsetY, 0) << "never scrolled below the top";
}

namespace
{

/// Waits until the analysis thread runs the command just queued (it then holds the Lua lock).
bool CommandHoldsTheLuaLock()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (GetQueuedCommands().empty()) {
            if (!GetEditorLuaLock().TryLock())
                return true;
            GetEditorLuaLock().Unlock();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

/// True when another thread can take the data lock, that is when no thread holds it.
bool DataLockIsFree()
{
    // The launch policy forces a new thread. Without it the call might be deferred and run in
    // get() on the calling thread, which may be the very one that holds the lock.
    return std::async(std::launch::async,
                      [] {
                          if (!GetEditorDataLock().TryLock())
                              return false;
                          GetEditorDataLock().Unlock();
                          return true;
                      })
        .get();
}

/// True when every caret position and selection end of the editor lies on a character boundary.
bool OnCharacterBoundaries(const ScriptEditor& editor)
{
    // The analysis thread may edit the text and move the carets at the same time, so both are read
    // under one lock. Otherwise a position could be compared with a text it doesn't belong to.
    wxMutexLocker hold(GetEditorDataLock());
    const std::string& text = editor.GetText();
    // A UTF-8 continuation byte has the top bits 10. In "é", C3 A9, position 1 points at A9 and
    // fails, while 0 and 2 pass. The end of the text is a valid position and has no byte to look
    // at.
    for (const Caret& caret : editor.m_carets)
        for (int at : {caret.position, caret.selectionStart, caret.selectionEnd})
            if (at < 0 || size_t(at) > text.size() ||
                (size_t(at) < text.size() && (static_cast<unsigned char>(text[size_t(at)]) & 0xC0) == 0x80))
                return false;
    return true;
}

} // namespace

TEST_F(ScriptEditorTest, PositionsInsideARemovedRangeGoToItsStartAndThePaintStaysInTheText)
{
    TRecordingRenderer renderer;
    // The user deletes a selection that covers the start of an indicator and of a style run.
    ScriptEditor* editor = Editor(false, "abcdefghijklmnop");
    editor->m_indicators = {{5, 10, 0xAA0001, 1, ""}};
    editor->m_styleRuns = {{5, 10, 0xAA0002}, {12, 14, 0xAA0003}};
    editor->m_highlights = {{1, 6, 0x00FF00}};
    // The selection 2..8 is removed, six characters. The indicator 5..10 begins inside it, so its
    // start goes to 2 and its end to 10 - 6 = 4. The run at 12 lies behind it and moves to 6. The
    // highlight 1..6 ends inside it, so its end becomes 2.
    editor->m_carets.front() = {8, 2, 8, 0};
    Event backspace(eKeyPressed);
    backspace.m_key = eKeyBackSpace;
    editor->HandleEvent(&backspace);
    ASSERT_EQ(editor->GetText(), "abijklmnop");
    EXPECT_EQ(editor->m_indicators[0].start, 2u);
    EXPECT_EQ(editor->m_indicators[0].end, 4u);
    EXPECT_EQ(editor->m_styleRuns[0].start, 2u);
    EXPECT_EQ(editor->m_styleRuns[0].end, 4u);
    EXPECT_EQ(editor->m_styleRuns[1].start, 6u);
    EXPECT_EQ(editor->m_highlights[0].start, 1) << "a highlight starting before the range keeps its start";
    EXPECT_EQ(editor->m_highlights[0].end, 2);
    g_origin = {0, 0};
    editor->Paint();

    // The script marks 12..25, the user deletes 0..14, and a frame is drawn before the next analysis.
    ScriptEditor* analysed = Editor(true, std::string(30, 'x'));
    // Start 12 and length 13 give 12..25. Removing the first 14 characters moves the start to 0
    // and the end to 11, within the 16 that remain. An end left at 25 would make the paint read
    // past the text.
    EditorResult("editor.IndicatorCurrent = 6 editor:IndicatorFillRange(12, 13)");
    ASSERT_EQ(analysed->m_indicators.size(), 1u);
    analysed->m_carets.front() = {14, 0, 14, 0};
    analysed->HandleEvent(&backspace);
    ASSERT_EQ(analysed->GetText().size(), 16u);
    EXPECT_EQ(analysed->m_indicators[0].start, 0u);
    EXPECT_EQ(analysed->m_indicators[0].end, 11u);
    analysed->Paint();
}

TEST_F(ScriptEditorTest, AListenerThatAsksTheScriptDuringAnEventReturns)
{
    ScriptEditor* editor = Editor(true, "local x = 1");
    const float x = float(editor->GetGutterWidth() + 1);
    std::vector<std::string> answers;
    // One listener of the component and one edit handler; each waits for the Lua lock.
    editor->AddListener(eMouseMove, [&](Event*) {
        answers.push_back(editor->GetVariableAtPoint(x, 1.0f));
        return false;
    });
    editor->m_edited.Connect([&](int) { answers.push_back(editor->GetVariableAtPoint(x, 1.0f)); });
    Event move(eMouseMove);
    move.m_x = int(x);
    Event typed(eTextInput);
    typed.m_key = 'y';
    for (Event* event : {&move, &typed}) {
        // Each event needs its own holding command, started on an idle thread. The move reaches
        // only the listener and the typed character only the edit handler, which makes two answers
        // in all.
        ASSERT_TRUE(DrainEditorCommands());
        // The running command holds the Lua lock and then wants the data lock.
        QueueCommand("holdThenRead(0.3)");
        ASSERT_TRUE(CommandHoldsTheLuaLock());
        TWatchdog watchdog("deadlock: a listener of the script editor waits for the script");
        editor->HandleEvent(event);
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"variable at 1", "variable at 1"}));
    EXPECT_TRUE(EditorReceived("held|"));
}

TEST_F(ScriptEditorTest, CtrlWheelWhileTheScriptInsertsKeepsEveryInsertion)
{
    ScriptEditor* editor = Editor(true, "x");
    ASSERT_TRUE(DrainEditorCommands());
    // The zooming starts only once the command is running, so the relayouts for each font size
    // overlap with the insertions.
    QueueCommand("insertMany(400, 'ab', 0.0005)");
    ASSERT_TRUE(CommandHoldsTheLuaLock());
    Event up(eWheelUp), down(eWheelDown);
    up.m_ctrl = down.m_ctrl = true;
    for (int i = 0; i < 10; ++i) {
        editor->HandleEvent(&up);
        editor->HandleEvent(&down);
    }
    ASSERT_TRUE(EditorReceived("inserted"));
    editor->ApplyScriptEdits();
    // One character at the start plus 400 insertions of two bytes. A relayout that wrote back an
    // older text would lose some of them.
    EXPECT_EQ(editor->GetText().size(), 801u);
    EXPECT_EQ(editor->GetFontSize(), 16);
}

TEST_F(ScriptEditorTest, TheScriptEditsWhileTheUserTypesAndPaints)
{
    TRecordingRenderer renderer;
    ScriptEditor* editor = Editor(true, "");
    ASSERT_TRUE(DrainEditorCommands());
    // The inserted character takes two bytes, so a caret that isn't moved along correctly can land
    // between them, which OnCharacterBoundaries detects. With a one-byte letter such an error
    // wouldn't show there.
    const std::string e = "\xC3\xA9";
    QueueCommand("insertMany(300, '" + e + "', 0.0005)");
    std::string typed;
    for (int i = 0; i < 200; ++i) {
        const char letter = char('a' + i % 26);
        TypeInto(*editor, char16_t(letter));
        typed += letter;
        ASSERT_TRUE(OnCharacterBoundaries(*editor)) << i;
        if (i % 20 == 0) {
            g_origin = {0, 0};
            editor->Paint();
        }
    }
    ASSERT_TRUE(EditorReceived("inserted"));
    editor->Paint();
    std::string expected;
    for (int i = 0; i < 300; ++i)
        expected += e;
    EXPECT_EQ(editor->GetText(), expected + typed) << "the script inserts in front, the user types at the caret";
    EXPECT_TRUE(OnCharacterBoundaries(*editor));
}

TEST_F(ScriptEditorTest, TheScriptGetsATypedCharacterOnceAndWholeOrNothing)
{
    ScriptEditor* editor = Editor(true, "ab");
    ASSERT_TRUE(DrainEditorCommands());
    // Typing also queues other commands, such as the analysis after the relayout, so only the
    // character commands are picked out.
    const auto onCharCommands = [] {
        std::vector<std::string> found;
        for (const std::string& command : GetQueuedCommands())
            if (command.rfind("M.OnChar", 0) == 0)
                found.push_back(command);
        return found;
    };
    TAnalysisPause pause;
    DiscardQueuedCommands();
    // The two units are the halves of U+1F600, in UTF-8 F0 9F 98 80, or 240, 159, 152, 128 in
    // decimal. The first half alone must not send anything, so there is one command with all four
    // bytes.
    TypeInto(*editor, 0xD83D);
    TypeInto(*editor, 0xDE00);
    EXPECT_EQ(onCharCommands(), std::vector<std::string>{"M.OnChar('\\240\\159\\152\\128')"});
    DiscardQueuedCommands();
    TypeInto(*editor, 0xD83D);
    Event key(eKeyPressed);
    key.m_key = eKeyLeft;
    // The key press between the halves drops the waiting high surrogate, and the low one that
    // follows has no partner. Neither reaches the text, which keeps only the first, complete
    // character.
    editor->HandleEvent(&key);
    TypeInto(*editor, 0xDE00);
    EXPECT_TRUE(onCharCommands().empty()) << "a dropped half sends nothing";
    EXPECT_EQ(editor->GetText(), "\xF0\x9F\x98\x80" "ab");
}

TEST_F(ScriptEditorTest, EditHandlersRunWithoutTheDataLockAlsoWhenAScrollPaneScrolls)
{
    auto* editor = new ScriptEditor(false);
    ScrollPane pane(editor);
    editor->SetScrollPane(&pane);
    pane.SetBounds({0, 0, 300, 60});
    pane.Layout();
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "line\n";
    editor->SetText(text);
    // Each line has five bytes, so this is the start of the last "line", position 145 of 150. It
    // lies far below the 60 pixels that the pane shows, so typing there makes the pane scroll.
    const int lastLine = int(text.size()) - 5;
    editor->m_carets.front() = {lastLine, lastLine, lastLine, 0};
    int layouts = 0;
    editor->AddListener(eLayout, [&](Event*) {
        ++layouts;
        return false;
    });
    std::vector<bool> freeInHandlers;
    editor->m_edited.Connect([&](int) { freeInHandlers.push_back(DataLockIsFree()); });
    editor->m_changed.Connect([&](TextChange) { freeInHandlers.push_back(DataLockIsFree()); });
    TypeInto(*editor, 'x');
    TypeInto(*editor, 'y');
    EXPECT_GT(layouts, 0) << "the pane scrolled the editor from inside the event";
    // Two typed characters, each with one call of m_edited and one of m_changed.
    EXPECT_EQ(freeInHandlers, (std::vector<bool>{true, true, true, true}));
    // Here a layout comes between the two halves, caused by the editor's own scrolling. Unlike a
    // key press, it must leave the waiting high surrogate alone.
    TypeInto(*editor, 0xD83D);
    TypeInto(*editor, 0xDE00);
    EXPECT_EQ(editor->GetText(), text.substr(0, size_t(lastLine)) + "xy\xF0\x9F\x98\x80line\n")
        << "the layout that scrolls after the high surrogate does not drop it";
}

TEST_F(ScriptEditorTest, LayoutListenersRunWithoutTheDataLockWhenTheEditorScrollsItself)
{
    auto* editor = new ScriptEditor(true);
    ScrollPane pane(editor);
    editor->SetScrollPane(&pane);
    pane.SetBounds({0, 0, 300, 60});
    pane.Layout();
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "line\n";
    editor->SetText(text);
    const int lastLine = int(text.size()) - 5;
    editor->m_carets.front() = {lastLine, lastLine, lastLine, 0};
    // The listener asks the script, as a tooltip would: it waits for the Lua lock.
    std::vector<bool> lockFree;
    std::vector<std::string> answers;
    editor->AddListener(eLayout, [&](Event*) {
        lockFree.push_back(DataLockIsFree());
        answers.push_back(editor->GetVariableAtPoint(float(editor->GetGutterWidth() + 1), 1.0f));
        return false;
    });
    struct Scroll {
        const char* name;
        std::function<void()> run;
    };
    // Three ways in which the editor scrolls itself. The second jump target, 135, is the start of
    // a line two above the last one and comes before the typed 'x', so the insertion doesn't shift
    // it.
    const Scroll scrolls[] = {
        {"typing scrolls to the caret", [&] { TypeInto(*editor, 'x'); }},
        {"a jump to a definition near the end", [&] { editor->JumpToDefinition(lastLine - 10); }},
        {"a jump back to the start", [&] { editor->JumpToDefinition(0); }},
    };
    for (const Scroll& scroll : scrolls) {
        SCOPED_TRACE(scroll.name);
        ASSERT_TRUE(DrainEditorCommands());
        // Cleared after the drain, so that only layouts caused by this scroll are counted.
        lockFree.clear();
        answers.clear();
        // The running command holds the Lua lock and then wants the data lock.
        QueueCommand("holdThenRead(0.3)");
        ASSERT_TRUE(CommandHoldsTheLuaLock());
        {
            TWatchdog watchdog("deadlock: a layout listener of the script editor waits for the script");
            scroll.run();
        }
        // Needed because the comparison below builds its expected value from the recorded length
        // and would also pass if no layout event had come.
        EXPECT_FALSE(lockFree.empty()) << "the editor scrolled and sent a layout event";
        EXPECT_EQ(lockFree, std::vector<bool>(lockFree.size(), true));
        // Only the start of the answer is fixed, because the character under the tested point
        // depends on how far the editor has scrolled.
        for (const std::string& answer : answers)
            EXPECT_EQ(answer.rfind("variable at ", 0), 0u) << answer;
    }
    EXPECT_EQ(editor->GetText(), text.substr(0, size_t(lastLine)) + "xline\n");
    EXPECT_EQ(editor->m_carets.front().position, 0);
    EXPECT_EQ(editor->m_scrollOffsetY, 0) << "back at the top";
    EXPECT_TRUE(EditorReceived("held|"));
}
