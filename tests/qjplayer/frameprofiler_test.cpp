// The frame profiler's sections and report, the remote console's inputs and the link's
// per-frame poll, all against a scripted host.

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/profiler.h"
#include "qjplayer/console/debugProtocol.h"
#include "qjplayer/console/frameProfiler.h"
#include "qjplayer/console/remoteConsole.h"
#include "qjplayer/console/remoteDebugger.h"
#include "support/scripteddebugchannel.h"

namespace
{

// One section as it is read back from a report. The fields stand in the order in which the payload
// lists them, and the children repeat the same layout one level down, so a whole report becomes a
// tree of these.
struct TReportSection {
    long long category = 0;
    double duration = 0.0, start = 0.0;
    std::string name;
    std::vector<TReportSection> children;
};

// Reads one level of the tree: a count, then that many sections, each followed at once by the list
// of its own children, which the recursion takes. A leaf is a section whose child list is just the
// count 0. The order of the reads is the format, so swapping two of them would shift everything
// after. A failed reader ends the loop, so a broken count cannot keep it running.
std::vector<TReportSection> ReadSectionTree(TPayloadReader& reader)
{
    std::vector<TReportSection> sections;
    const long long count = reader.Int();
    for (long long i = 0; i < count && !reader.Failed(); ++i) {
        TReportSection section;
        section.category = reader.Int();
        section.duration = reader.Number();
        section.start = reader.Number();
        section.name = reader.Text();
        section.children = ReadSectionTree(reader);
        sections.push_back(section);
    }
    return sections;
}

void Wait(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

// The empty report shows the frame layout: the total time, the count of main sections and the
// count of thread sections, each closed by a semicolon. An enabled profiler sends it even when
// nothing was measured.
TEST(FrameProfiler, AFrameWithoutSectionsReportsZeroes)
{
    TFrameProfiler profiler;
    profiler.SetEnabled(true);
    TScriptedDebugChannel channel;
    profiler.ReportFrame(&channel);
    EXPECT_EQ(channel.Sent(kDebugFrameProfile), std::vector<std::string>{"0.000000;0;0;"});
}

// The thread argument -1 puts a section into the tree, where whatever is begun before the parent
// ends becomes its child. The waits set lower bounds only, because a sleep may last longer than
// asked.
TEST(FrameProfiler, NestedSectionsAreListedUnderTheirParentWithStartsFromTheEpoch)
{
    TFrameProfiler profiler;
    profiler.SetEnabled(true);
    TScriptedDebugChannel channel;
    profiler.ReportFrame(&channel); // a new epoch
    // Puts at least 2 ms between the report above and the first section, which the check of the
    // first root's start relies on.
    Wait(2);
    profiler.BeginSection(3, "", -1);
    // Sets the child's start at least 3 ms after its parent's. Counted from the epoch the child
    // starts at 5 ms or later; counted from the parent it could read as little as 3.
    Wait(3);
    profiler.BeginSection(4, "Texts", -1);
    Wait(1);
    profiler.EndSection(4, -1);
    profiler.EndSection(3, -1);
    profiler.BeginSection(3, "short", -1);
    profiler.EndSection(3, -1);
    profiler.ReportFrame(&channel);
    const std::vector<std::string> reports = channel.Sent(kDebugFrameProfile);
    ASSERT_EQ(reports.size(), 2u);
    // The first report only began the epoch and is empty; the sections are in the second.
    TPayloadReader reader(reports[1]);
    const double total = reader.Number();
    const std::vector<TReportSection> roots = ReadSectionTree(reader);
    EXPECT_EQ(reader.Int(), 0) << "no thread sections";
    EXPECT_TRUE(reader.AtEnd());
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].name, "") << "longest first";
    EXPECT_EQ(roots[1].name, "short");
    // The total adds up the roots only, since a child's time already lies within its parent's. The
    // tolerance leaves room for the rounding of the numbers in the text.
    EXPECT_NEAR(total, roots[0].duration + roots[1].duration, 1e-5);
    ASSERT_EQ(roots[0].children.size(), 1u);
    const TReportSection& child = roots[0].children[0];
    EXPECT_EQ(child.name, "Texts");
    EXPECT_EQ(child.category, 4);
    EXPECT_GE(roots[0].start, 2.0) << "counted from the previous report";
    EXPECT_GE(child.start, roots[0].start + 3.0) << "counted from the epoch, not the parent";
    EXPECT_GE(roots[0].duration, child.duration);
}

// Sections with a thread number other than -1 go into a flat list after the tree, in the order in
// which they began.
TEST(FrameProfiler, ThreadSectionsAreFlatAndTheFirstEndClosesTheNewest)
{
    TFrameProfiler profiler;
    profiler.SetEnabled(true);
    std::thread loader([&profiler] {
        profiler.BeginSection(1, "old", 7);
        profiler.BeginSection(1, "new", 7);
        Wait(2);
        // Both open sections have category 1 and thread 7, so the end fits either. It closes
        // "new", which was begun last, and "old" keeps its duration of 0.
        profiler.EndSection(1, 7);
        profiler.BeginSection(1, "open", 3);
    });
    // Joined before the report is made, so that the three sections are in the list by then.
    loader.join();
    TScriptedDebugChannel channel;
    profiler.ReportFrame(&channel);
    TPayloadReader reader(channel.Sent(kDebugFrameProfile).at(0));
    // The total is read past, and the tree must be empty: time spent on a thread does not show up
    // among the main sections.
    reader.Number();
    EXPECT_TRUE(ReadSectionTree(reader).empty());
    ASSERT_EQ(reader.Int(), 3);
    std::vector<double> durations;
    // A thread section lists its category, a second integer, the duration, the start and the name.
    // The values that are not checked must still be read, or the next ones would come from the
    // wrong place.
    for (const char* name : {"old", "new", "open"}) {
        EXPECT_EQ(reader.Int(), 1);
        reader.Int();
        durations.push_back(reader.Number());
        reader.Number();
        EXPECT_EQ(reader.Text(), name);
    }
    EXPECT_EQ(durations[0], 0.0);
    EXPECT_GT(durations[1], 0.0);
    EXPECT_EQ(durations[2], 0.0) << "not ended by the report";
    profiler.EndSection(1, 3); // reported already: changes nothing
    profiler.ReportFrame(&channel);
    EXPECT_EQ(channel.Sent(kDebugFrameProfile).at(1), "0.000000;0;0;");
}

// A frame may end in the middle of nested sections. The report closes them itself, keeps "inner"
// under "outer", and leaves nothing open that the next frame's sections could be hung under.
TEST(FrameProfiler, SectionsStillOpenAtTheReportAreClosedFirst)
{
    TFrameProfiler profiler;
    profiler.SetEnabled(true);
    TScriptedDebugChannel channel;
    profiler.BeginSection(3, "outer", -1);
    profiler.BeginSection(4, "inner", -1);
    profiler.ReportFrame(&channel);
    // Ends meant for the freed sections find nothing; the next frame is clean.
    profiler.EndSection(4, -1);
    profiler.BeginSection(3, "next", -1);
    profiler.EndSection(3, -1);
    profiler.ReportFrame(&channel);
    const std::vector<std::string> reports = channel.Sent(kDebugFrameProfile);
    ASSERT_EQ(reports.size(), 2u);
    TPayloadReader first(reports[0]);
    first.Number();
    const std::vector<TReportSection> roots = ReadSectionTree(first);
    ASSERT_EQ(roots.size(), 1u);
    ASSERT_EQ(roots[0].children.size(), 1u);
    EXPECT_EQ(roots[0].children[0].name, "inner");
    TPayloadReader second(reports[1]);
    second.Number();
    const std::vector<TReportSection> next = ReadSectionTree(second);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].name, "next");
}

// Until it is enabled the profiler takes no sections and sends nothing, not even the empty report.
TEST(FrameProfiler, OffMeasuresNothingAndWithoutAHostStillFrees)
{
    TFrameProfiler profiler;
    profiler.BeginSection(3, "x", -1);
    TScriptedDebugChannel channel;
    profiler.ReportFrame(&channel);
    EXPECT_TRUE(channel.AllSent().empty());
    profiler.SetEnabled(true);
    profiler.BeginSection(3, "y", -1);
    profiler.EndSection(3, -1);
    // Without a channel the report goes nowhere, but the section is still dropped: the report
    // built next is empty.
    profiler.ReportFrame(nullptr);
    EXPECT_EQ(profiler.BuildReport(), "0.000000;0;0;");
}

TEST(FrameProfiler, TheBaseLibrarySeamReachesTheInstalledProfiler)
{
    TFrameProfiler profiler;
    profiler.SetEnabled(true);
    TScriptedDebugChannel channel;
    // The free functions of the base library know no profiler object; they reach the installed one
    // and its channel. Installing null takes both away again, so the second report adds nothing to
    // the channel. It also has to happen before the local objects go.
    TFrameProfiler::Install(&profiler, &channel);
    ProfilerBeginSection(2, "chunk", -1);
    ProfilerEndSection(2, -1);
    ProfilerReportFrame();
    TFrameProfiler::Install(nullptr, nullptr);
    ProfilerReportFrame();
    const std::vector<std::string> reports = channel.Sent(kDebugFrameProfile);
    ASSERT_EQ(reports.size(), 1u);
    // A text is written with its length in front, here 5 for "chunk".
    EXPECT_NE(reports[0].find("5;chunk;"), std::string::npos);
}

namespace
{

// Writes down what the remote console asks for. A key event becomes kind|text|key|modifiers, so
// one string compares all four values.
class TRecordingConsole final : public TRemoteConsoleTarget
{
  public:
    void HandleKeyEvent(int kind, const wxString& text, int key, int modifiers) override
    {
        events.push_back(std::to_string(kind) + "|" + text.ToUTF8() + "|" + std::to_string(key) + "|" +
                         std::to_string(modifiers));
    }
    void SetOpen(bool value) override { opened.push_back(value); }
    void SetDiagnosticsVisible(bool value) override { diagnostics.push_back(value); }
    std::vector<std::string> events;
    std::vector<bool> opened, diagnostics;
};

} // namespace

TEST(RemoteConsole, InputsReachTheConsoleAsItsOwnKeyEvents)
{
    TRecordingConsole console;
    TDebugModes modes;
    // "Down" carries a key and its modifiers, "Char" a text, and both arrive as events of kind 1.
    // For "Diag" only 1 means on, so 2 and an empty value switch off. An unknown word, the
    // lower-case "down" and an empty payload leave no trace.
    for (const char* payload : {"Down;27;64", "Char;abc", "Char;\xC3\xA4x", "Diag;1", "Diag;2", "Diag;",
                                "Console;1", "Other;1", "down;13;0", ""})
        HandleRemoteConsoleInput(payload, &console, modes);
    EXPECT_EQ(console.events, (std::vector<std::string>{"1||27|64", "1|abc|0|0", "1|\xC3\xA4x|0|0"}));
    EXPECT_EQ(console.diagnostics, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(console.opened, std::vector<bool>{true});
    EXPECT_TRUE(modes.m_bRemoteConsoleOpen);
    HandleRemoteConsoleInput("Console;0", &console, modes);
    EXPECT_EQ(console.opened, (std::vector<bool>{true, false}));
    EXPECT_FALSE(modes.m_bRemoteConsoleOpen);
    HandleRemoteConsoleInput("Console;1", nullptr, modes);
    EXPECT_TRUE(modes.m_bRemoteConsoleOpen) << "the flag follows the host without a console too";
}

// One poll empties the queue in order: breakpoints a and b are set, a is deleted, and b remains.
// Each message is read with its own payload, so the console's text in between does not disturb the
// list.
TEST(RemoteDebuggerPoll, EveryWholeMessageIsHandledInOnePoll)
{
    TScriptedDebugChannel channel;
    TRemoteDebugger remote(&channel);
    int quits = 0;
    remote.SetQuit([&quits] { ++quits; });
    TRecordingConsole console;
    SetRemoteConsoleTarget(&console);
    ASSERT_TRUE(remote.Start(nullptr, "127.0.0.1", 0, false, false));
    channel.Queue(kDebugSetBreakpoints, "a.lua;1;");
    channel.Queue(kDebugSetBreakpoints, "b.lua;2;");
    channel.Queue(kDebugDeleteBreakpoints, "a.lua;1;");
    channel.Queue(kDebugConsole, "Char;x");
    channel.Queue(kDebugSetBreakpoints); // no payload: an empty list, nothing added
    channel.Queue(kDebugContinue);       // meaningless while running
    channel.Queue(kDebugExit);
    remote.DebugPoll();
    // The target is a plain pointer to a local object, so it is taken back before that object
    // goes.
    SetRemoteConsoleTarget(nullptr);
    EXPECT_EQ(channel.Pending(), 0u);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(console.events, std::vector<std::string>{"1|x|0|0"});
    const std::vector<TBreakpoint>& breakpoints = remote.GetDebugger().GetBreakpoints();
    ASSERT_EQ(breakpoints.size(), 1u) << "the console's payload is not read again as a breakpoint list";
    EXPECT_EQ(breakpoints[0].m_strSource, "b.lua");
    remote.Uninstall(nullptr);
}
