// The debug link against a host on 127.0.0.1:40001: the connection and the start-up wait, whole
// and split frames, the ends of the link (closed, reset, oversized frames, a host that stops
// reading) and the log's lines from several threads. Each host and each test without one keeps
// to a network of its own where the system allows it (no other program's traffic on the port);
// suites DebugPort* also share the port's lock for systems that do not.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "baselib/debuglink.h"
#include "baselib/log.h"
#include "baselib/virtualpath.h"
#include "baselib/wxstring.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjplayer/console/console.h"
#include "qjplayer/console/debugConnection.h"
#include "qjplayer/console/remoteConsole.h"
#include "qjplayer/console/remoteDebugger.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/sceneGame.h"
#include "platform/process.h"
#include "support/debughost.h"
#include "support/filebytes.h"
#include "support/logcapture.h"
#include "support/playerrun.h"
#include "support/privatenetwork.h"
#include "support/scripteddebugchannel.h"
#include "support/tempdir.h"
#include "support/windowplay.h"

namespace
{

using TDebugClock = std::chrono::steady_clock;

/// Calls receive until it gives a frame or two seconds pass.
int64_t ReceiveWithin(TDebugConnection& connection, std::string& payload)
{
    // steady_clock cannot be set back or forward, so a change of the system time neither shortens
    // nor stretches the two seconds.
    const auto deadline = TDebugClock::now() + std::chrono::seconds(2);
    for (;;) {
        const int64_t code = connection.Receive(payload);
        // The deadline is looked at after a receive, so at least one attempt is made. On a timeout
        // the caller gets the last negative code, which its comparison then reports.
        if (code >= 0 || TDebugClock::now() > deadline)
            return code;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Puts both ends of one connection in the test process. The end of the link is recorded in
// m_exitCodes instead of ending the process, so a test can compare both the codes and how often an
// exit was asked for.
class DebugPortLink : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_host.IsListening()) << "port 40001 is taken";
        // Set before a test connects, so an end of the link at any later point lands in the
        // vector.
        m_connection.SetExit([this](int code) { m_exitCodes.push_back(code); });
    }
    void Connect()
    {
        // Connecting before accepting works on one thread: the system completes the handshake for
        // a listening socket, and Accept then picks up the waiting connection.
        ASSERT_TRUE(m_connection.Connect("127.0.0.1", TTestDebugHost::kPort));
        ASSERT_TRUE(m_host.Accept());
    }
    /// Receives until the link ends the process or two seconds pass.
    void ReceiveUntilExit()
    {
        std::string payload;
        const auto deadline = TDebugClock::now() + std::chrono::seconds(2);
        // The loop stops at the first exit. A timeout leaves m_exitCodes empty, so the caller's
        // comparison with one expected code fails rather than the test hanging.
        while (m_exitCodes.empty() && TDebugClock::now() < deadline) {
            m_connection.Receive(payload);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    TTestDebugHost m_host;
    TDebugConnection m_connection;
    std::vector<int> m_exitCodes;
};

/// Hands each log line to the link under test and to the capture that reads the lines.
class TBothLinks final : public TDebugLink
{
  public:
    // Holds references only: both links must outlive this object, and it must be taken out of
    // SetDebugLink before it goes.
    TBothLinks(TDebugLink& link, TDebugLink& capture) : m_link(link), m_capture(capture) {}
    int SendMessage(uint32_t code, const void* payload, size_t length) override
    {
        // The capture gets the line first, so it is recorded even if the link fails on it. The
        // caller sees the link's result alone.
        m_capture.SendMessage(code, payload, length);
        return m_link.SendMessage(code, payload, length);
    }

  private:
    TDebugLink& m_link;
    TDebugLink& m_capture;
};

// Keeps what the remote console commands lead to: the texts of key events as UTF-8 and the number
// of SetOpen calls.
class TRecordingRemoteConsole final : public TRemoteConsoleTarget
{
  public:
    void HandleKeyEvent(int, const wxString& text, int, int) override { texts.push_back(text.ToUTF8()); }
    // Counts calls whatever the value, so a request to close would show up as well.
    void SetOpen(bool) override { ++opens; }
    void SetDiagnosticsVisible(bool) override {}
    std::vector<std::string> texts;
    int opens = 0;
};

} // namespace

TEST_F(DebugPortLink, StartConnectsToPort40001AndWaitsForStartKeepingOnlyBreakpoints)
{
    // Start returns only after the host's STRT, so the host's side of the talk has to run on a
    // thread of its own.
    TRemoteDebugger remote;
    int quits = 0;
    remote.SetQuit([&quits] { ++quits; });
    TRecordingRemoteConsole console;
    SetRemoteConsoleTarget(&console);
    TTestDebugHost::TFrame init;
    std::thread host([this, &init] {
        if (!m_host.Accept())
            return;
        init = m_host.ReadCommand();
        // Two breakpoints, the second without a line: the checks below expect 12 for a.lua and 0
        // for b.lua.
        m_host.Send("LSET", "a.lua;12;b.lua");
        m_host.Send("EXIT");
        m_host.Send("CONS", "Console;1");
        m_host.Send("LPAU");
        m_host.Send("STRT");
        // Sent straight after STRT, so it may already have arrived when Start returns. It must be
        // kept for DebugPoll and not be dropped with the commands of the wait.
        m_host.Send("CONS", "Char;y");
    });
    // The option's port 5000 is not used.
    const bool started = remote.Start(nullptr, "127.0.0.1", 5000, false, false);
    // Joined before any assertion: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the process. The join also makes init readable here without a
    // lock.
    host.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(init.code, TTestDebugHost::Code("INIT"));
    EXPECT_TRUE(init.payload.empty());
    const std::vector<TBreakpoint>& breakpoints = remote.GetDebugger().GetBreakpoints();
    ASSERT_EQ(breakpoints.size(), 2u);
    EXPECT_EQ(breakpoints[0].m_strSource, "a.lua");
    EXPECT_EQ(breakpoints[0].m_iLine, 12);
    EXPECT_EQ(breakpoints[1].m_strSource, "b.lua");
    EXPECT_EQ(breakpoints[1].m_iLine, 0);
    const auto deadline = TDebugClock::now() + std::chrono::seconds(2);
    // The frame may still be on its way, so polling goes on until the text arrives or two seconds
    // pass.
    while (console.texts.empty() && TDebugClock::now() < deadline)
        remote.DebugPoll();
    // The target is a local object, so it is unregistered before it leaves the scope.
    SetRemoteConsoleTarget(nullptr);
    EXPECT_EQ(console.texts, std::vector<std::string>{"y"});
    EXPECT_EQ(console.opens, 0) << "CONS before STRT is dropped";
    EXPECT_EQ(quits, 0) << "EXIT before STRT is dropped";
    EXPECT_FALSE(remote.GetDebugger().GetModes().m_bRemoteConsoleOpen);
    remote.Uninstall(nullptr);
}

TEST_F(DebugPortLink, TwoFramesInOneSegmentAndASplitFrame)
{
    Connect();
    // One send carries both frames, and the pause gives them time to arrive together, so each can
    // be asked for with a single Receive and no retry.
    ASSERT_TRUE(m_host.SendRaw(TTestDebugHost::Frame("LSET", "a.lua;1;") +
                               TTestDebugHost::Frame("LDEL", "b.lua;2;")));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string payload;
    EXPECT_EQ(m_connection.Receive(payload), kDebugSetBreakpoints);
    EXPECT_EQ(payload, "a.lua;1;");
    EXPECT_EQ(m_connection.Receive(payload), kDebugDeleteBreakpoints)
        << "the second frame without another read";
    // The payload is replaced by each frame, not appended to the one before.
    EXPECT_EQ(payload, "b.lua;2;");
    const std::string split = TTestDebugHost::Frame("CONS", "Char;abc");
    // A frame is four letters, four length bytes and the payload, here 16 bytes. The cut at 6
    // falls inside the length, so the receiver knows neither the size nor the text yet.
    ASSERT_TRUE(m_host.SendRaw(split.substr(0, 6)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // An unfinished frame gives -1 and its six bytes stay stored. If they were lost, the rest sent
    // below would be read as a header.
    EXPECT_EQ(m_connection.Receive(payload), -1);
    ASSERT_TRUE(m_host.SendRaw(split.substr(6)));
    EXPECT_EQ(ReceiveWithin(m_connection, payload), kDebugConsole);
    EXPECT_EQ(payload, "Char;abc");
    // Waiting for the rest of a frame is no failure of the link.
    EXPECT_TRUE(m_exitCodes.empty());
}

TEST_F(DebugPortLink, FramesLongerThanOneReadArriveWhole)
{
    Connect();
    const std::string big(20000, 'q');
    ASSERT_TRUE(m_host.Send("LSET", big));
    std::string payload;
    EXPECT_EQ(ReceiveWithin(m_connection, payload), kDebugSetBreakpoints);
    // Comparing the full 20000 bytes shows that the pieces were joined in order with none missing
    // or doubled.
    EXPECT_EQ(payload, big);
}

TEST_F(DebugPortLink, ACodeIsSentWithItsLettersFirstAndTheLengthLittleEndian)
{
    Connect();
    m_connection.SendCode(kDebugSetBreakpoints);
    m_connection.SendMessage(kDebugStack, "0;;");
    // A code without payload is a header of 8 bytes with length zero; the second frame is 8 bytes
    // of header and the 3 of "0;;", 19 in all.
    ASSERT_TRUE(m_host.ReadBytes(8 + 8 + 3));
    // The size is given because the text holds zero bytes, at which a plain C string would end.
    // The literal is split before "0;;" since a digit right after \0 would be read as part of the
    // octal escape.
    EXPECT_EQ(m_host.Buffered(), std::string("LSET\0\0\0\0LSTA\x03\0\0\0"
                                             "0;;",
                                             19));
}

TEST_F(DebugPortLink, AClosedHostLogsClosedAndEndsWithCodeZero)
{
    Connect();
    TLogCapture log(eLogInfo);
    // As in the player, the log's lines go over the link: the closing line must not try the host.
    TBothLinks both(m_connection.GetLink(), log);
    // From here a log line passes through the capture and the link under test, so logging the
    // close could itself cause a send on the dead connection.
    SetDebugLink(&both);
    m_host.Close();
    ReceiveUntilExit();
    // The global pointer goes back to the capture before both leaves the scope; log is declared
    // earlier and so lives longer.
    SetDebugLink(&log);
    // Exactly one exit, with 0: the host's orderly close counts as a normal end.
    EXPECT_EQ(m_exitCodes, std::vector<int>{0});
    EXPECT_TRUE(log.Contains("The debugger host closed the connection: the player ends."));
    for (const std::string& line : log.Lines())
        EXPECT_EQ(line.find("Debugger link closed after a failed send"), std::string::npos) << line;
    EXPECT_FALSE(m_connection.IsConnected());
}

TEST_F(DebugPortLink, AResetConnectionEndsWithANonZeroCode)
{
    Connect();
    TLogCapture log(eLogInfo);
    // The argument makes this close a reset instead of an orderly end, which is what separates
    // code 1 here from code 0 after a plain Close.
    m_host.Close(true);
    ReceiveUntilExit();
    EXPECT_EQ(m_exitCodes, std::vector<int>{1});
    // The message is checked in two pieces, its start and its end, which leaves the rest of the
    // system's error text in the parentheses open.
    EXPECT_TRUE(log.Contains("The connection to the debugger host failed (connection reset"));
    EXPECT_TRUE(log.Contains("): the player ends."));
}

TEST_F(DebugPortLink, AnOversizedLengthEndsWithANonZeroCode)
{
    Connect();
    TLogCapture log(eLogInfo);
    // 2u << 20 is 2097152, twice the limit of 1048576 bytes named in the expected message.
    const uint32_t length = 2u << 20;
    std::string header = "LSET";
    // Lowest byte first: 2097152 is 0x200000, so the four bytes are 00 00 20 00.
    for (int i = 0; i < 4; ++i)
        header += static_cast<char>((length >> (8 * i)) & 0xFF);
    // No payload follows. The link has to refuse on the length alone and not wait for two
    // megabytes.
    ASSERT_TRUE(m_host.SendRaw(header));
    ReceiveUntilExit();
    EXPECT_EQ(m_exitCodes, std::vector<int>{1});
    EXPECT_TRUE(log.Contains("longer than 1048576 bytes"));
}

TEST_F(DebugPortLink, AHostThatStopsReadingNeverReceivesACutFrame)
{
    // A short limit keeps the test quick: a send that cannot go on gives up soon after the buffers
    // are full.
    m_connection.SetSendTimeout(200);
    Connect();
    const std::string payload(65536, 'p');
    int sent = 0;
    // Nobody reads at the other end, so the socket buffers fill until a send fails. The cap of
    // 2000 frames, 125 MiB of payload, ends the loop if the link never closes.
    while (m_connection.IsConnected() && sent < 2000) {
        m_connection.SendMessage(kDebugStack, payload);
        // The frame that fails is counted too, which is why whole has to stay below sent at the
        // end.
        ++sent;
    }
    ASSERT_FALSE(m_connection.IsConnected()) << "the link closes once a frame cannot go out";
    // Only now does the host read: it gets what was buffered before the link closed.
    int whole = 0;
    for (;;) {
        const TTestDebugHost::TFrame frame = m_host.ReadFrame(2000);
        // A negative code means that no further whole frame came, either through the end of the
        // connection or through the timeout; PeerClosed below tells which.
        if (frame.code < 0)
            break;
        EXPECT_EQ(frame.code, TTestDebugHost::Code("LSTA"));
        EXPECT_EQ(frame.payload, payload);
        ++whole;
    }
    EXPECT_TRUE(m_host.PeerClosed());
    // Bytes of a cut frame would remain here, since ReadFrame could not complete them.
    EXPECT_TRUE(m_host.Buffered().empty()) << "no part of a frame after the last whole one";
    EXPECT_GT(whole, 0);
    EXPECT_LT(whole, sent);
}

TEST_F(DebugPortLink, LogLinesFromThreeThreadsArriveWholeInLogOrder)
{
    TTempDir folder;
    const std::string logPath = folder / "messages.log";
    // The log file serves as the reference for the order: each line goes both to the file and over
    // the link.
    ASSERT_TRUE(OpenLogFile(FromUTF8(logPath)));
    Connect();
    // The level and the link are global to the process, so both are saved here and put back once
    // the writers are done.
    const int previousLevel = GetLogLevel();
    SetLogLevel(eLogInfo);
    TDebugLink* previousLink = GetDebugLink();
    SetDebugLink(&m_connection.GetLink());
    std::vector<std::string> received;
    // The host has to read while the threads write. Otherwise the socket buffers would fill and
    // the sends stall, as in the test of a host that stops reading.
    std::thread reader([this, &received] {
        for (;;) {
            const TTestDebugHost::TFrame frame = m_host.ReadFrame(3000);
            // LBRK is the agreed end mark. The negative code covers a lost connection or a
            // silence, so the thread can be joined in any case.
            if (frame.code < 0 || frame.code == TTestDebugHost::Code("LBRK"))
                return;
            if (frame.code == TTestDebugHost::Code("LOGM"))
                received.push_back(frame.payload);
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t)
        writers.emplace_back([t] {
            // 3334 + 3333 + 3333 lines make the 10000 that are expected below.
            for (int i = 0; i < (t == 0 ? 3334 : 3333); ++i)
                LogMessage(u"thread %d line %d", t, i);
        });
    for (std::thread& writer : writers)
        writer.join();
    // The link is restored after the joins, when no writer can still be sending through it.
    SetDebugLink(previousLink);
    SetLogLevel(previousLevel);
    CloseLogFile();
    // Sent after the last log line on the same connection, so it arrives behind them all and the
    // reader stops only when it has seen them.
    m_connection.SendCode(kDebugBreak);
    // The join comes before received is read, since the reader thread fills it without a lock.
    reader.join();
    std::ifstream file(logPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    ASSERT_EQ(received.size(), 10000u);
    // The file may begin with lines written before the link was set, so it may be longer; the
    // comparison takes its last 10000 lines.
    ASSERT_GE(lines.size(), received.size());
    // Equal sequences mean that no line was torn or mixed with another, and that the threads'
    // lines went to the file and to the link in one common order.
    EXPECT_EQ(received, std::vector<std::string>(lines.end() - 10000, lines.end()));
}

TEST(DebugLinkHost, AHostOffThisMachineGetsNoConnectionAttempt)
{
    TLogCapture log(eLogInfo);
    TRemoteDebugger remote;
    const auto begin = TDebugClock::now();
    // The address is from a range reserved for documentation, where no real host answers. The port
    // is the link's own, so the refusal can only rest on the address.
    EXPECT_FALSE(remote.Start(nullptr, "192.0.2.1", 40001, false, false));
    // A real attempt on an unreachable address could wait far longer for an answer, so a quick
    // return points to the address being refused up front.
    EXPECT_LT(TDebugClock::now() - begin, std::chrono::seconds(1));
    EXPECT_TRUE(log.Contains("not on this machine"));
    EXPECT_FALSE(remote.GetConnection().IsConnected());
    EXPECT_EQ(GetScriptDebugHooks(), nullptr) << "nothing installed";
}

namespace
{

/// Starts the player program on the packed sample game with arguments, its output into a file
/// of dir; the child's process id, or -1.
pid_t StartSamplePlayer(const TTempDir& dir, const std::vector<std::string>& arguments)
{
    const std::string program = dir / "qjplayer";
    std::filesystem::create_symlink(QJ_PLAYER_PROGRAM, program);
    std::vector<std::string> command = PlayerEnvironment(dir);
    command.insert(command.end(), {program, "-w", QJ_SAMPLE_GAME});
    command.insert(command.end(), arguments.begin(), arguments.end());
    // argv points into the strings of command, so command must not change from here on. The list
    // is complete before the fork, which leaves the child only system calls to make.
    std::vector<char*> argv;
    for (std::string& argument : command)
        argv.push_back(argument.data());
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const std::string output = dir / "output.txt";
    const pid_t child = fork();
    if (child == 0) {
        // Truncating gives each start an empty file, so text found in it comes from this child.
        const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (file < 0)
            _exit(126);
        // Standard output and standard error share one open file and thus one write position, so
        // neither overwrites the other.
        dup2(file, 1);
        dup2(file, 2);
        execvp(argv[0], argv.data());
        // Reached only if execvp failed. _exit skips the exit handlers and buffers copied from the
        // test process; 127 tells this case from 126, the failed open.
        _exit(127);
    }
    return child;
}

/// Kills and reaps the child at the end of a scope that did not wait for it.
struct TChildEnd {
    // -1 means nothing to do. A test that has waited for its child sets it back, because the
    // system may give a reaped id to another process.
    pid_t m_child = -1;
    ~TChildEnd()
    {
        // The check for a positive id matters: kill with -1 would signal all processes the user
        // may reach. The wait afterwards removes the killed child's entry.
        if (m_child > 0 && kill(m_child, SIGKILL) == 0)
            waitpid(m_child, nullptr, 0);
    }
};

/// The child's exit code once it ends within timeoutMs; -1 (and the child killed) otherwise.
int WaitForChild(pid_t child, int timeoutMs)
{
    const auto deadline = TDebugClock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    // With WNOHANG the result is 0 while the child still runs, so the loop can keep an eye on the
    // deadline.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (TDebugClock::now() > deadline) {
            kill(child, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait ends soon; it reaps the child before
            // -1 is returned.
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Death by a signal gives 128 plus its number, for example 143 for SIGTERM, so it cannot be
    // mistaken for a clean exit with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

namespace
{

/// How many lines of the captured log contain text.
size_t CountLines(const std::vector<std::string>& lines, const std::string& text)
{
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                             [&text](const std::string& line) { return Has(line, text); }));
}

} // namespace

TEST(DebugPortWait, AWaitWithoutHostIsSaidOnceThenRarelyAndAQuitEndsItWithCodeZero)
{
    const TPrivateNetwork network;
    TLogCapture log(eLogInfo);
    TDebugConnection connection;
    std::vector<int> exits;
    connection.SetExit([&exits](int code) { exits.push_back(code); });
    std::vector<int> sleeps;
    // The sleeps are recorded and not slept, so a wait of over two minutes passes at once. The
    // waiting time must therefore be counted from the sleeps, not read from a clock.
    connection.SetSleep([&sleeps](int milliseconds) { sleeps.push_back(milliseconds); });
    // Nothing listens on the link's port: every attempt is refused. The quit comes after 650.
    int checks = 0;
    // The first 650 checks say no and the 651st says yes, which fits the 650 sleeps expected
    // below.
    connection.SetQuitRequested([&checks] { return ++checks > 650; });
    EXPECT_FALSE(connection.Start("127.0.0.1", 1, {}));
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(sleeps.size(), 650u);
    EXPECT_EQ(sleeps.front(), 200);
    const std::vector<std::string> lines = log.Texts();
    EXPECT_EQ(CountLines(lines,
                         "Waiting for a Lua debugger on 127.0.0.1:40001 (the port 1 of the option is not "
                         "used)."),
              1u);
    EXPECT_EQ(CountLines(lines, "No debugger answers on 127.0.0.1:40001 yet ("), 1u);
    // 650 sleeps of 200 milliseconds are 130 seconds, which pass the 60 and the 120 second marks:
    // two lines.
    EXPECT_EQ(CountLines(lines, "Still waiting for a debugger on 127.0.0.1:40001 after "), 2u)
        << "one a minute";
    EXPECT_EQ(CountLines(lines, "The wait for the debugger was ended by a quit request: the player ends."),
              1u);
    // 1 + 1 + 2 + 1 lines. The total also rules out others, such as one for each refused attempt.
    EXPECT_EQ(lines.size(), 5u);
}

// A host that takes the connection and never starts the game: a quit request ends that wait
// too, and a host that goes away is said before the end.
TEST(DebugPortWait, AHostThatStaysSilentIsLeftOnAQuitAndAHostThatGoesIsSaid)
{
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit request" : "host closes");
        TTestDebugHost host;
        ASSERT_TRUE(host.IsListening()) << "port 40001 is taken";
        TLogCapture log(eLogInfo);
        TDebugConnection connection;
        std::vector<int> exits;
        connection.SetExit([&exits](int code) { exits.push_back(code); });
        // A wait that never ends is cut by the host's close after 5000 looks, and then fails.
        int sleeps = 0;
        bool accepted = false;
        // This runs inside Start on the same thread, so the host can act in the middle of the wait
        // without a thread of its own.
        connection.SetSleep([&](int) {
            if (++sleeps == 1)
                accepted = host.Accept(5000) && host.ReadCommand(5000).code == TTestDebugHost::Code("INIT");
            // In the quit pass the close is only the emergency end. In the other pass it comes at
            // the 40th sleep, well after the connection was accepted at the first.
            if (sleeps == (quit ? 5000 : 40))
                host.Close();
        });
        int checks = 0;
        // In the quit pass the fourth check asks for the end; in the other pass none does, so only
        // the host's close can end the wait.
        connection.SetQuitRequested([&checks, quit] { return quit && ++checks > 3; });
        EXPECT_FALSE(connection.Start("127.0.0.1", 40001, {}));
        EXPECT_TRUE(accepted);
        EXPECT_EQ(exits, std::vector<int>{0});
        // Staying under 5000 shows that the quit ended the wait and not the emergency close. The
        // other pass has to notice the close of sleep 40 before sleep 1000.
        EXPECT_LT(sleeps, quit ? 5000 : 1000);
        const std::vector<std::string> lines = log.Texts();
        EXPECT_EQ(CountLines(lines, "Connected to the debugger on 127.0.0.1:40001: waiting for it to start the "
                                    "game."),
                  1u);
        EXPECT_EQ(CountLines(lines, "The wait for the debugger was ended by a quit request: the player ends."),
                  quit ? 1u : 0u);
        EXPECT_EQ(CountLines(lines, "The debugger host closed the connection: the player ends."), quit ? 0u : 1u);
    }
}

TEST(DebugPortWait, InterruptAndTerminateEndAPlayerWaitingForItsHostWithStatusZero)
{
    // Made before the child starts: the test needs a port on which nobody listens, so that the
    // attempts are refused.
    const TPrivateNetwork network;
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        TTempDir dir;
        const pid_t child = StartSamplePlayer(dir, {"-nv", "-deb", "127.0.0.1:1"});
        ASSERT_GT(child, 0);
        std::string output;
        const auto deadline = TDebugClock::now() + std::chrono::seconds(60);
        // The child writes the file on its own, so the text is read again and again until the
        // first refusal shows that the wait has begun.
        while (!Has(output, "connection refused") && TDebugClock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            output = ReadFileText(dir / "output.txt");
        }
        // The assertion below returns from the test at once and no TChildEnd guards this child, so
        // it is killed first.
        if (!Has(output, "connection refused"))
            kill(child, SIGKILL);
        ASSERT_TRUE(Has(output, "connection refused")) << output;
        // A few refused attempts more, which say nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        kill(child, signal);
        // Zero means that the player took the signal as a quit request; the signal's default
        // action would give 143 for SIGTERM or 130 for SIGINT.
        EXPECT_EQ(WaitForChild(child, 20000), 0) << ReadFileText(dir / "output.txt");
        output = ReadFileText(dir / "output.txt");
        EXPECT_TRUE(Has(output,
                        "Waiting for a Lua debugger on 127.0.0.1:40001 (the port 1 of the option is not "
                        "used)."))
            << output;
        // The first and the last place are the same only if the text appears at most once.
        EXPECT_EQ(output.find("No debugger answers"), output.rfind("No debugger answers")) << output;
        EXPECT_FALSE(Has(output, "connection refused\n")) << "refusals are not logged one by one\n" << output;
        EXPECT_TRUE(Has(output, "The wait for the debugger was ended by a quit request")) << output;
    }
}

// A player whose host took the connection and stays silent: SIGTERM and SIGINT end it with
// status 0, and a host that goes is said before the player ends.
TEST(DebugPortWait, APlayerWaitingForASilentHostEndsOnASignalOrWhenTheHostGoes)
{
    // 0 is no signal number and stands for the pass in which the host closes.
    for (const int ending : {SIGTERM, SIGINT, 0}) {
        SCOPED_TRACE(ending ? strsignal(ending) : "the host goes");
        TTestDebugHost host;
        ASSERT_TRUE(host.IsListening()) << "port 40001 is taken";
        TTempDir dir;
        const pid_t child = StartSamplePlayer(dir, {"-nv", "-deb", "127.0.0.1:40001"});
        ASSERT_GT(child, 0);
        // From here on a failed assertion leaves the test early, and the guard then ends the
        // child.
        TChildEnd childEnd{child};
        ASSERT_TRUE(host.Accept(60000));
        ASSERT_EQ(host.ReadCommand(60000).code, TTestDebugHost::Code("INIT"));
        std::string output;
        const auto deadline = TDebugClock::now() + std::chrono::seconds(30);
        // The signal must arrive while the player waits for STRT, so the test first waits for the
        // line that announces this wait.
        while (!Has(output, "waiting for it to start the game.") && TDebugClock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            output = ReadFileText(dir / "output.txt");
        }
        ASSERT_TRUE(Has(output, "Connected to the debugger on 127.0.0.1:40001: waiting for it to start the game."))
            << output;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (ending)
            kill(child, ending);
        else
            host.Close();
        EXPECT_EQ(WaitForChild(child, 10000), 0) << ReadFileText(dir / "output.txt");
        // The child is already reaped, so the guard must not signal its id any more.
        childEnd.m_child = -1;
        output = ReadFileText(dir / "output.txt");
        EXPECT_TRUE(Has(output, ending ? "The wait for the debugger was ended by a quit request: the player ends."
                                       : "The debugger host closed the connection: the player ends."))
            << output;
    }
}

TEST(GLDebugPortSampleGame, ABreakpointInTheGreetingStopsThenTheLogAndExitFollow)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTestDebugHost host;
    ASSERT_TRUE(host.IsListening()) << "port 40001 is taken";
    TTempDir dir;
    const pid_t child = StartSamplePlayer(dir, {"-deb", "127.0.0.1:40001"});
    ASSERT_GT(child, 0);
    // A failed step ends the child here, within this test's bounds.
    TChildEnd childEnd{child};
    ASSERT_TRUE(host.Accept(60000));
    EXPECT_EQ(host.ReadCommand(60000).code, TTestDebugHost::Code("INIT"));
    // The greeting runs as an action's script: its chunk is named by the script's row.
    ASSERT_TRUE(host.Send("LSET", "(30,1);4;"));
    // The breakpoint is sent before STRT, so it is in place when the greeting runs.
    ASSERT_TRUE(host.Send("STRT"));
    const TTestDebugHost::TFrame stack = host.ReadCommand(60000);
    ASSERT_EQ(stack.code, TTestDebugHost::Code("LSTA"));
    // The reader moves on with each call, so the fields have to be taken in the order in which the
    // payload holds them. The source and the line match the breakpoint sent above.
    TPayloadReader reader(stack.payload);
    EXPECT_EQ(reader.Text(), "");
    EXPECT_EQ(reader.Text(), "(30,1)");
    EXPECT_EQ(reader.Text(), "greet");
    EXPECT_EQ(reader.Int(), 4);
    // The stack comes first and the break code after it.
    EXPECT_EQ(host.ReadCommand(10000).code, TTestDebugHost::Code("LBRK"));
    ASSERT_TRUE(host.Send("LCON"));
    bool greeted = false;
    for (TTestDebugHost::TFrame frame = host.ReadFrame(30000); frame.code >= 0 && !greeted;
         frame = host.ReadFrame(30000))
        greeted =
            frame.code == TTestDebugHost::Code("LOGM") && Has(frame.payload, "Good evening, lantern keeper.");
    EXPECT_TRUE(greeted);
    ASSERT_TRUE(host.Send("CONS", "Console;1"));
    ASSERT_TRUE(host.Send("EXIT"));
    // Reading on keeps the player's last log sends from stalling on a full buffer. The loop ends
    // with the connection or after a silence, which PeerClosed then tells apart.
    while (host.ReadFrame(30000).code >= 0) {
    }
    EXPECT_TRUE(host.PeerClosed());
    EXPECT_EQ(WaitForChild(child, 60000), 0);
    childEnd.m_child = -1;
    // The file lies in this test's own folder, so its content shows that the player saved its
    // settings there.
    const std::vector<uint8_t> config =
        ReadFileBytes(dir / "data/Gloamcrest Samples/The Lighthouse Moth/config.ini");
    EXPECT_TRUE(Has(std::string(config.begin(), config.end()), "GlobalVolume = 100"));
}

namespace
{

/// The child's output folder; set only in the child run of the console check.
constexpr const char* kDebugPortChildVariable = "QJ_DEBUG_PORT_CHILD_OUTPUT";

/// The window's pixels, top row first.
TRGBImage ReadDebugPortWindow()
{
    // The cast gives null for a missing or a different renderer, and the caller then gets an image
    // of width 0.
    auto* renderer = dynamic_cast<TGraphicsOGL*>(GetGraphicsInterface());
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (!renderer || !window)
        return {};
    int width = 0, height = 0;
    // The drawable size is in pixels, which can differ from the window's size on displays with a
    // scale factor.
    SDL_GL_GetDrawableSize(window, &width, &height);
    // The picture has to come from the window itself and not from a render target left bound by
    // the frame.
    renderer->GetSubSystem()->BindDefaultFramebuffer();
    return ReadRenderTarget(*renderer->GetSubSystem(), width, height);
}

/// Pixels of the rows from top to bottom and the columns from left to right of image in the
/// scene debug pass's square colours: cyan (a character) or yellow (its destination, drawn over
/// it while it stands).
int CountDebugSquarePixels(const TRGBImage& image, int left, int top, int right, int bottom)
{
    int count = 0;
    // The bounds are inclusive and cut to the image, so a rectangle partly outside it counts only
    // its visible part.
    for (int row = std::max(0, top); row <= std::min(image.height - 1, bottom); ++row)
        for (int column = std::max(0, left); column <= std::min(image.width - 1, right); ++column) {
            // Three bytes a pixel, row after row: in an image 640 wide, row 2 and column 5 start
            // at (1280 + 5) * 3 = 3855.
            const uint8_t* pixel = &image.pixels[(size_t(row) * size_t(image.width) + size_t(column)) * 3];
            // Cyan has little red and much blue, yellow the reverse, and both need strong green.
            // White fails both tests, as its red and its blue are high.
            const bool cyan = pixel[0] < 60 && pixel[2] > 200;
            const bool yellow = pixel[0] > 200 && pixel[2] < 60;
            count += pixel[1] > 200 && (cyan || yellow);
        }
    return count;
}

/// Pixels below the console's rows whose red rose and whose green and blue fell between the
/// images: the way system's tinted triangles.
int CountReddened(const TRGBImage& before, const TRGBImage& after, int fromRow)
{
    // Images of different sizes cannot be compared pixel by pixel; -1 fails the parent's check for
    // more than 1000.
    if (before.width != after.width || before.height != after.height)
        return -1;
    int count = 0;
    for (int row = fromRow; row < after.height; ++row)
        for (int column = 0; column < after.width; ++column) {
            const size_t at = (size_t(row) * size_t(after.width) + size_t(column)) * 3;
            // Red must rise by more than 20, while any fall of green and blue is enough:
            // (100,100,100) to (150,80,80) counts, to (115,80,80) does not. The sum is an int, so
            // 250 + 20 does not wrap round.
            count += after.pixels[at] > before.pixels[at] + 20 && after.pixels[at + 1] < before.pixels[at + 1] &&
                     after.pixels[at + 2] < before.pixels[at + 2];
        }
    return count;
}

/// The child: the player on the packed sample game with this process as its debugger host. The
/// host starts the game, a local Tab is tried, the host opens the console, and what the window
/// shows before and after goes into notes.txt of output. 0 when it ran to the end.
int RunDebugPortChild(const std::string& output)
{
    // The stream is closed when this function returns. That has to happen before the caller's
    // _exit, which would drop text still in its buffer.
    std::ofstream notes(output + "/notes.txt");
    TTestDebugHost host;
    // The codes 20, 21 and 22 mark the steps that can fail here; the parent sees them as the
    // child's exit code.
    if (!host.IsListening())
        return 20;
    TManualClock clock;
    // The player's start waits for STRT on the main thread, so the host's answer has to come from
    // another one.
    std::thread starter([&host] {
        if (host.Accept(60000) && host.ReadCommand(60000).code == TTestDebugHost::Code("INIT"))
            host.Send("STRT");
    });
    const int started = StartPlayerInChild({"qjplayer", "-w", "-deb", "127.0.0.1:40001", QJ_SAMPLE_GAME});
    // Joined before the result is looked at; afterwards only this thread uses the host.
    starter.join();
    if (started)
        return started;
    // Player and host share this thread now. Frames left unread would fill the socket until the
    // player's own sends stalled.
    const auto drain = [&host] {
        while (host.ReadFrame(1).code >= 0) {
        }
    };
    // Each round moves the manual clock by 20, runs one frame and empties the link. It ends early
    // once the player stops running.
    const auto run = [&](int frames) {
        for (int i = 0; i < frames && GetMainState().m_bRunning; ++i) {
            clock.Advance(20);
            RunFrame();
            drain();
        }
    };
    TGameControl* control = GetGameControl();
    if (!control)
        return 21;
    TConsole& console = control->GetConsole();
    run(50);
    notes << "containers " << (ContainersActive() ? "yes" : "no") << "\n";
    // Press and release get a frame each, so the key is seen as a complete stroke. The parent
    // expects the console to stay shut.
    TWindowPlay::PushKey(SDLK_TAB, true);
    run(1);
    TWindowPlay::PushKey(SDLK_TAB, false);
    run(1);
    notes << "local tab opens " << (console.IsOpen() ? "yes" : "no") << "\n";
    // The picture before the host's command is the baseline for both pixel counts.
    const TRGBImage closed = SettleWindow(ReadDebugPortWindow);
    drain();

    host.Send("CONS", "Console;1");
    // One frame is enough: the command is taken from the link and carried out within it.
    run(1);
    notes << "host opens " << (console.IsOpen() ? "yes" : "no") << "\n";
    const TRGBImage open = SettleWindow(ReadDebugPortWindow);
    drain();

    // The keeper's square in window pixels: the game's picture is scaled into the window.
    auto* scene = dynamic_cast<TGScene*>(control->GetSceneControl().GetCurrentScene());
    // An empty image means that the window could not be read, and its zero size would make the
    // scale below useless.
    if (!scene || scene->GetCharacters().empty() || open.width <= 0)
        return 22;
    const wxPoint scroll = control->GetScrollPosition();
    const wxPoint keeper = scene->GetCharacters().front()->GetPosition();
    const TMainState& state = GetMainState();
    // The smaller ratio fits the whole picture into the window, with the rest as equal borders. A
    // 640x480 game in 1280x720 gives min(2, 1.5) = 1.5 and a left border of (1280 - 960) / 2 =
    // 160; a keeper 80 right of the scroll position is then at 160 + 120 = 280.
    const double scale = std::min(double(open.width) / state.m_iGameWidth, double(open.height) / state.m_iGameHeight);
    const int x = int((open.width - state.m_iGameWidth * scale) / 2 + (keeper.x - scroll.x) * scale);
    const int y = int((open.height - state.m_iGameHeight * scale) / 2 + (keeper.y - scroll.y) * scale);
    // The square's bottom edge, under the keeper's feet: ground before, the square's colours after.
    const int left = x - int(6 * scale), right = x + int(6 * scale);
    // The strip lies 3 to 6 game pixels below the position. At scale 1.5 it runs from y + 4 to y +
    // 10 and from x - 9 to x + 9.
    const int top = y + int(3 * scale), bottom = y + int(6 * scale) + 1;
    notes << "square below the keeper closed " << CountDebugSquarePixels(closed, left, top, right, bottom) << "\n";
    notes << "square below the keeper open " << CountDebugSquarePixels(open, left, top, right, bottom) << "\n";
    // Counting starts a third of the way down, so that the console's own rows do not add to the
    // number.
    notes << "reddened " << CountReddened(closed, open, open.height / 3) << "\n";

    host.Send("CONS", "Console;0");
    run(1);
    // The words are turned round here: yes means that the console is closed.
    notes << "host closes " << (console.IsOpen() ? "no" : "yes") << "\n";
    host.Send("EXIT");
    // Up to five frames for the exit to take effect; run returns as soon as the player is no
    // longer running.
    run(5);
    notes << "running after exit " << (GetMainState().m_bRunning ? "yes" : "no") << "\n";
    return 0;
}

} // namespace

// The child half: runs only when the parent test started this program with the output folder.
TEST(GLDebugPortSampleGameChild, TheHostOpensTheConsoleOverTheScene)
{
    // In an ordinary run of all tests the variable is not set and the child half is skipped.
    const char* output = std::getenv(kDebugPortChildVariable);
    if (!output)
        GTEST_SKIP() << "run by GLDebugPortSampleGame in a child process";
    const int code = RunDebugPortChild(output);
    // _exit does not write out the C streams, so output still buffered for the parent is flushed
    // here.
    std::fflush(nullptr);
    // Without the shutdown: the process ends here, its registries with it.
    _exit(code);
}

TEST(GLDebugPortSampleGame, TheHostOpensTheConsoleInTheContainerGameAndTheSceneDebugPassShows)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    // The link leads to the running test program, which is started again as the child.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<std::string> argv = PlayerEnvironment(dir);
    // The variable stands before the program, among the environment settings, and the filter
    // limits the second run to the child suite, so this test does not start itself again.
    argv.insert(argv.end(), {std::string(kDebugPortChildVariable) + "=" + dir.Path().string(), self,
                             "--gtest_filter=GLDebugPortSampleGameChild.*"});
    std::string output;
    int exitCode = -1;
    ASSERT_EQ(PlatformRunCapture(argv, output, 1 << 22, &exitCode), ePlatformRunOk);
    ASSERT_EQ(exitCode, 0) << output;
    const std::vector<uint8_t> bytes = ReadFileBytes(dir / "notes.txt");
    const std::string notes(bytes.begin(), bytes.end());
    // The line ends belong to the texts, so a value is compared whole and not just by its
    // beginning.
    for (const char* line : {"containers yes\n", "local tab opens no\n", "host opens yes\n",
                             "square below the keeper closed 0\n", "host closes yes\n", "running after exit no\n"})
        EXPECT_TRUE(Has(notes, line)) << line << "\n" << notes;
    // Reads the digits after the key: "reddened 5321" gives 5321. A missing note gives -1, which
    // fails the comparisons below.
    const auto number = [&notes](const std::string& key) {
        const size_t at = notes.find(key);
        return at == std::string::npos ? -1 : std::atoi(notes.c_str() + at + key.size());
    };
    EXPECT_GT(number("square below the keeper open "), 8) << notes;
    EXPECT_GT(number("reddened "), 1000) << notes;
}
