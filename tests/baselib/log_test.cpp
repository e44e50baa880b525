/*
 * Checks the log functions by what arrives at their outputs: captured standard output, a target
 * file and a debug link. The fixture installs a fixed clock, an open file and a recording link
 * before a test and takes them away afterwards, because these settings are global and would carry
 * over into the next test. A test then logs lines and compares the exact text that came out. Small
 * link classes take the debugger's place to record, to log again from inside a send, or to block.
 * The DebugFrame tests drive the frame writer and its link directly, without the fixture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL_timer.h>
#include <fcntl.h>
#include <unistd.h>

#include "baselib/debuglink.h"
#include "baselib/log.h"
#include "baselib/membuffer.h"
#include "support/tempdir.h"
#include "support/filebytes.h"

namespace {

// Splits at newlines and marks an unterminated tail, so that a log line missing its newline fails
// a comparison instead of passing unseen. "a\nb" gives "a" and "b<no newline>", "a\n" gives just
// "a", and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no newline>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Sends standard output (file descriptor 1) into a file while it lives.
class TStdoutCapture {
public:
    explicit TStdoutCapture(std::string path) : m_path(std::move(path))
    {
        // Whatever stdio still buffers belongs to the old output. Without this flush it would be
        // written after the switch and end up in the capture file.
        std::fflush(stdout);
        m_saved = dup(1);
        const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Descriptor 1 now refers to the opened file on its own, so the extra descriptor can be
        // closed at once. The saved duplicate is the way back.
        dup2(fd, 1);
        close(fd);
    }
    ~TStdoutCapture() { Stop(); }
    // Puts the old standard output back and returns the captured text. The first call restores and
    // sets m_saved to -1; later calls, the destructor's included, skip that and just read the file
    // again.
    std::string Stop()
    {
        if (m_saved >= 0) {
            // Buffered output has to reach the capture file before descriptor 1 changes back, or
            // the tail of the capture would be lost to the real output.
            std::fflush(stdout);
            dup2(m_saved, 1);
            close(m_saved);
            m_saved = -1;
        }
        return ReadFileText(m_path);
    }

private:
    std::string m_path;
    // Duplicate of the original descriptor 1 while the capture runs; -1 once it has been restored.
    int m_saved = -1;
};

// True when text is "H:MM:SS.mmm: " (hours 0..23 without a leading zero) then rest.
bool IsStamped(const std::string& text, const std::string& rest)
{
    // The first colon ends a one or two digit hour. A text without a colon gives npos, which is
    // neither 1 nor 2 and is refused here too.
    const size_t colon = text.find(':');
    if (colon != 1 && colon != 2)
        return false;
    // Twelve characters follow the hour: ":05:07.042: ". For "9:05:07.042: " colon is 1 and the
    // stamp is 13 long. A shorter text gives a shorter stamp, which the size check below catches.
    const std::string stamp = text.substr(0, colon + 12);
    // Reads count decimal digits from a position, or gives -1 for a non-digit or a place past the
    // end. The bounds check lets it run before the length of the stamp has been checked.
    auto digits = [&stamp](size_t from, size_t count) {
        int value = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (i >= stamp.size() || stamp[i] < '0' || stamp[i] > '9')
                return -1;
            value = value * 10 + (stamp[i] - '0');
        }
        return value;
    };
    const size_t m = colon + 1;
    const int hour = digits(0, colon);
    // The order matters: the size check stands before the plain indexing and before
    // text.substr(colon + 12), which would throw on a text that is too short. A leading zero is
    // refused for two digit hours only, so "0:" passes and "09:" does not. Seconds may reach 60,
    // the value a leap second has.
    return hour >= 0 && hour < 24 && (colon == 1 || stamp[0] != '0') && digits(m, 2) >= 0 && digits(m, 2) < 60
           && stamp.size() == colon + 12 && stamp[m + 2] == ':' && digits(m + 3, 2) >= 0 && digits(m + 3, 2) <= 60
           && stamp[m + 5] == '.' && digits(m + 6, 3) >= 0 && stamp.substr(m + 9) == ": " && text.substr(colon + 12) == rest;
}

struct TFrame {
    uint32_t code;
    std::string payload;
};

class TFakeDebugLink : public TDebugLink {
public:
    // Copies the bytes into a string, so a recorded frame doesn't depend on the caller's buffer
    // after the call. The lock is needed because the threaded test logs from two threads. The
    // payload length is returned as the count sent.
    int SendMessage(uint32_t code, const void* payload, size_t length) override
    {
        std::lock_guard lock(m_mutex);
        m_frames.push_back({code, std::string(static_cast<const char*>(payload), length)});
        return static_cast<int>(length);
    }
    // Hands out a copy made under the lock, so a test can walk the frames without holding the
    // mutex.
    std::vector<TFrame> Frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

private:
    std::mutex m_mutex;
    std::vector<TFrame> m_frames;
};

// A fixed clock, a file target, a fake debugger and captured standard output.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_capture.emplace(m_dir / "stdout.txt");
        // The milliseconds are taken modulo 1000: 123042 leaves 42, so with this clock a line
        // starts with "9:05:07.042: ", 13 characters. The expected texts below rest on that.
        SetLogClock([] { return TLogClockReading{9, 5, 7, 123042}; });
        SetLogLevel(eLogAssert);
        m_logPath = m_dir / "messages.log";
        m_file.m_pStream = std::fopen(m_logPath.c_str(), "wb");
        ASSERT_NE(m_file.m_pStream, nullptr);
        EXPECT_EQ(SetLogTarget(&m_file), nullptr);
        SetDebugLink(&m_link);
    }
    // Undoes SetUp in an order that keeps the global log settings from pointing at dead objects:
    // the link and the target are detached while the fixture's members still exist.
    void TearDown() override
    {
        // Destroying the capture restores the real standard output, in case the test never called
        // Stdout().
        m_capture.reset();
        SetDebugLink(nullptr);
        SetLogTarget(nullptr);
        // SetUp leaves at its ASSERT when the file can't be opened, and TearDown still runs then,
        // so the stream may be null. By now the log no longer has this file as its target.
        if (m_file.m_pStream)
            std::fclose(m_file.m_pStream);
        SetLogClock({});
        SetLogLevel(eLogAssert);
    }
    // Reads through the path while m_file's stream is still open. The tests therefore rely on a
    // line having reached the file by the time its log call returns.
    std::string FileText() { return ReadFileText(m_logPath); }
    /// Ends the capture and returns everything written to standard output.
    std::string Stdout() { return m_capture ? m_capture->Stop() : std::string(); }

    // Declared before m_capture and so destroyed after it: the capture's destructor still reads
    // its file in this folder.
    TTempDir m_dir;
    std::optional<TStdoutCapture> m_capture;
    std::string m_logPath;
    wxLogFile m_file;
    TFakeDebugLink m_link;
};

} // namespace

TEST_F(LogTest, StampedLineReachesAllThreeOutputs)
{
    LogMessage(u"hello");
    // Ending the capture before the checks lets their failure messages go to the real output
    // instead of the capture file.
    const std::string out = Stdout();

    const std::string line = "9:05:07.042: hello";
    // 13 characters of stamp and 5 of "hello".
    ASSERT_EQ(line.size(), 18u);
    EXPECT_EQ(out, line + "\n");
    EXPECT_EQ(FileText(), line + "\n");
    const std::vector<TFrame> frames = m_link.Frames();
    ASSERT_EQ(frames.size(), 1u);
    // The bytes 4C 4F 47 4D are the letters LOGM. The payload is the stamped line without the
    // newline that the two text outputs get.
    EXPECT_EQ(frames[0].code, 0x4C4F474Du);
    EXPECT_EQ(frames[0].payload, line);
}

// The stamp's milliseconds are the wall clock's fraction of the stamped second: lines written
// across a second's turn read as local times of day between the clock's readings around them
// and never step back.
TEST_F(LogTest, DefaultClockStampsOneClockThatNeverStepsBack)
{
    SetLogClock({});
    // Turns wall clock milliseconds into milliseconds since local midnight, the scale a stamp can
    // be compared on. A local time of 0:00:01 with 250 ms left over gives 1250.
    auto localMsOfDay = [](int64_t wallMs) {
        const time_t seconds = static_cast<time_t>(wallMs / 1000);
        std::tm local{};
        localtime_r(&seconds, &local);
        return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000LL + wallMs % 1000;
    };
    auto wallMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    };
    std::vector<std::pair<int64_t, int64_t>> bounds;
    const int64_t start = wallMs();
    // 1300 ms is longer than a second, so the loop crosses at least one second's turn, where
    // seconds and milliseconds taken from different clocks would disagree.
    while (wallMs() - start < 1300) {
        const int64_t before = wallMs();
        LogMessage(u"tick");
        // One reading is taken before the line and one after it, so the stamp has to lie between
        // the two.
        bounds.emplace_back(localMsOfDay(before), localMsOfDay(wallMs()));
        std::this_thread::sleep_for(std::chrono::milliseconds(37));
    }
    const std::vector<std::string> lines = Lines(FileText());
    ASSERT_EQ(lines.size(), bounds.size());
    // Below any stamp, so the first line passes the check against its predecessor.
    int64_t previous = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        int hour = 0, minute = 0, second = 0, milli = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%d:%d:%d.%d:", &hour, &minute, &second, &milli), 4) << lines[i];
        const int64_t stamped = ((hour * 60 + minute) * 60 + second) * 1000LL + milli;
        if (bounds[i].first > bounds[i].second)
            continue; // the local day turned between the readings
        EXPECT_GE(stamped, bounds[i].first) << lines[i];
        EXPECT_LE(stamped, bounds[i].second) << lines[i];
        EXPECT_GE(stamped, previous) << lines[i];
        previous = stamped;
    }
}

TEST_F(LogTest, PrefixFieldsAndArguments)
{
    struct Case {
        TLogClockReading clock;
        const char* line;
    };
    // Midnight shows an hour of a single 0 beside padded minutes and seconds. In the last case
    // 1000000007 leaves 7, which is padded to 007.
    const Case cases[] = {
        {{0, 0, 0, 0}, "0:00:00.000: x=5 name"},
        {{23, 59, 59, 999}, "23:59:59.999: x=5 name"},
        {{12, 30, 5, 1000000007}, "12:30:05.007: x=5 name"}, // ticks modulo 1000
    };
    for (const Case& c : cases) {
        SetLogClock([&c] { return c.clock; });
        LogMessage(u"x=%d %s", 5, wxString(u"name"));
    }
    const std::vector<std::string> lines = Lines(FileText());
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], cases[i].line);
    EXPECT_EQ(Stdout(), FileText());
}

TEST_F(LogTest, DefaultClockStampsTimeOfDay)
{
    SetLogClock({});
    LogMessage(u"wall clock");
    const std::vector<std::string> lines = Lines(FileText());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(IsStamped(lines[0], "wall clock")) << lines[0];
    // These check IsStamped itself, so that the result above means something: a zero before the
    // hour and an unpadded minute are refused, while second 60 is accepted.
    EXPECT_FALSE(IsStamped("09:05:07.042: wall clock", "wall clock"));
    EXPECT_FALSE(IsStamped("9:5:07.042: wall clock", "wall clock"));
    EXPECT_TRUE(IsStamped("23:59:60.999: wall clock", "wall clock"));
}

TEST_F(LogTest, NoFileBeforeTargetAndNoLinkWhenDisconnected)
{
    SetLogTarget(nullptr);
    // This link is never given a sink, so it isn't connected. Its last send tick staying at 0
    // shows that the line was not sent.
    TDebugFrameLink disconnected;
    SetDebugLink(&disconnected);
    LogMessage(u"early");
    const std::string out = Stdout();
    EXPECT_EQ(out, "9:05:07.042: early\n");
    // The file exists but is empty: SetUp opened it, and the target was taken away before the
    // first line.
    EXPECT_EQ(FileText(), "");
    EXPECT_EQ(disconnected.GetLastSendTicks(), 0u);

    // A target whose stream is null also means no file.
    wxLogFile empty;
    SetLogTarget(&empty);
    LogMessage(u"still no file");
    EXPECT_EQ(FileText(), "");
}

TEST_F(LogTest, AssertFollowsTheLevel)
{
    // At this level a failed Assert writes to neither the file nor the link. At eLogAssert the
    // same call writes its line, and a condition that holds stays silent at either level tried.
    SetLogLevel(eLogInfo);
    Assert(false, "x == 1", "src/some/file.cpp", 42);
    EXPECT_EQ(FileText(), "");
    EXPECT_TRUE(m_link.Frames().empty());

    SetLogLevel(eLogAssert);
    Assert(true, "never", "src/some/file.cpp", 1);
    EXPECT_EQ(FileText(), "");
    Assert(false, "x == 1", "src/some/file.cpp", 42);
    EXPECT_EQ(FileText(), "9:05:07.042: assert failed: x == 1 in src/some/file.cpp:42\n");

    // Has to stay directly above the QJ_ASSERT, because it works out that line's number from its
    // own.
    const int line = __LINE__ + 1;
    QJ_ASSERT(1 + 1 == 3);
    const std::vector<std::string> lines = Lines(FileText());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              "9:05:07.042: assert failed: 1 + 1 == 3 in tests/baselib/log_test.cpp:" + std::to_string(line));
    EXPECT_EQ(Stdout(), FileText());
}

TEST_F(LogTest, AssertLinesNameTheFileRelativeToTheSourceTree)
{
    // A library's own assertion: its path is the same on every machine and names no build folder.
    TMemoryBuffer buffer;
    // A buffer may not be its own target: the call trips the assertion, logs one line and returns
    // false without ending the program.
    EXPECT_FALSE(buffer.DecompressTo(buffer, 4));
    const std::vector<std::string> lines = Lines(FileText());
    ASSERT_EQ(lines.size(), 1u);
    const std::string start = "9:05:07.042: assert failed: &target != this in src/baselib/membuffer.cpp:";
    // A fatal check, because the substr below would throw if the line were shorter than the
    // expected start.
    ASSERT_EQ(lines[0].substr(0, start.size()), start);
    const std::string line = lines[0].substr(start.size());
    // Only digits are asked for, not a certain number, so edits in membuffer.cpp don't break this
    // test.
    EXPECT_TRUE(!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) << lines[0];
}

TEST_F(LogTest, LogAtFiltersAndLogMessageDoesNot)
{
    // At the warning level LogAt drops the info line and writes the warning and the error.
    // LogMessage and Log take no level and write regardless.
    SetLogLevel(eLogWarning);
    LogAt(eLogInfo, u"info %d", 1);
    LogAt(eLogWarning, u"warning %d", 2);
    LogAt(eLogError, u"error %d", 3);
    LogMessage(u"always");
    Log(wxString(u"%s and %s"), wxString(u"one"), wxString(u"two"));
    EXPECT_EQ(FileText(), "9:05:07.042: warning 2\n9:05:07.042: error 3\n9:05:07.042: always\n"
                          "9:05:07.042: one and two\n");
}

TEST_F(LogTest, TheErrorRecordKeepsTheErrorLinesOfLogAtWhileItRuns)
{
    SetLogLevel(eLogAssert);
    // Logged before the record starts, so it must not appear in it.
    LogAt(eLogError, u"before %d", 0);
    StartErrorRecord();
    LogAt(eLogError, u"first %s", wxString(u"cause"));
    LogAt(eLogWarning, u"a warning");
    LogMessage(u"a plain line");
    LogAt(eLogError, u"then %d", 2);
    // Only LogAt lines of level eLogError are kept, as formatted text without the stamp. The
    // warning and the plain line in between are left out.
    EXPECT_EQ(TakeErrorRecord(), (std::vector<wxString>{u"first cause", u"then 2"}));
    LogAt(eLogError, u"after");
    EXPECT_TRUE(TakeErrorRecord().empty()) << "taking the record stops it";

    StartErrorRecord();
    for (int i = 0; i < 40; ++i)
        LogAt(eLogError, u"line %d", i);
    const std::vector<wxString> record = TakeErrorRecord();
    // The record holds 32 lines and drops later ones: of 40 lines, 0 to 31 stay and 32 to 39 are
    // lost.
    ASSERT_EQ(record.size(), 32u) << "the first lines name the cause";
    EXPECT_EQ(record.front(), wxString(u"line 0"));
    EXPECT_EQ(record.back(), wxString(u"line 31"));
}

TEST_F(LogTest, FormatHelpersConvertUtf8ArgumentsAndIgnoreTheLevel)
{
    // The helpers leave the level to their callers: even at the lowest level every line is written.
    SetLogLevel(eLogError);
    LogInt(u"count %d", -7);
    // The format is UTF-16 and the argument UTF-8. The two bytes C3 A9 have to come out as they
    // went in, with no byte taken for a character of its own.
    LogStr(u"name %s", "caf\xC3\xA9");
    LogStrInt(u"%s at line %d", "main.lua", 12);
    LogStrDouble(u"%s took %f ms", "frame", 1.5);
    LogStrStr(u"%s/%s", "\xE2\x82\xAC", "b;c");
    LogStr(u"[%s]", "");
    const std::string expected = "9:05:07.042: count -7\n"
                                 "9:05:07.042: name caf\xC3\xA9\n"
                                 "9:05:07.042: main.lua at line 12\n"
                                 "9:05:07.042: frame took 1.500000 ms\n"
                                 "9:05:07.042: \xE2\x82\xAC/b;c\n"
                                 "9:05:07.042: []\n";
    EXPECT_EQ(FileText(), expected);
    EXPECT_EQ(Stdout(), expected);
    ASSERT_EQ(m_link.Frames().size(), 6u);
    EXPECT_EQ(m_link.Frames()[1].payload, "9:05:07.042: name caf\xC3\xA9");
}

TEST_F(LogTest, LongMessageIsCutAtTheBufferEnd)
{
    // Longer than a whole log line may be, so the formatted text has to be cut.
    const wxString message(20000, u'a');
    LogMessage(u"%s", message);
    const std::string text = FileText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::string line = text.substr(0, text.size() - 1);
    // The limit covers the stamp, and the newline comes on top: the cut line holds kLogLineUnits -
    // 1 characters and the file one more. The frame carries the same cut text.
    EXPECT_EQ(line.size(), kLogLineUnits - 1);
    EXPECT_EQ(line.rfind("9:05:07.042: aaa", 0), 0u);
    // The search starts after the 13 characters of the stamp; from there on nothing but the
    // message's letters may follow.
    EXPECT_EQ(line.find_first_not_of('a', 13), std::string::npos);
    ASSERT_EQ(m_link.Frames().size(), 1u);
    EXPECT_EQ(m_link.Frames()[0].payload, line);
    EXPECT_EQ(Stdout(), text);
}

TEST_F(LogTest, NonBmpCharactersBecomeFourByteUtf8)
{
    // In UTF-16 this character is a pair of surrogates. They have to be joined into one four byte
    // sequence, not converted one by one into three bytes each.
    LogMessage(u"smile %s", u"\U0001F600");
    LogMessageUTF8(wxString(u"name: %s"), "caf\xC3\xA9");
    const std::string out = Stdout();
    const std::string expected = "9:05:07.042: smile \xF0\x9F\x98\x80\n9:05:07.042: name: caf\xC3\xA9\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(FileText(), expected);
    ASSERT_EQ(m_link.Frames().size(), 2u);
    EXPECT_EQ(m_link.Frames()[0].payload, "9:05:07.042: smile \xF0\x9F\x98\x80");
}

TEST_F(LogTest, UnpairedSurrogateIsDropped)
{
    // 0xD800 is the first half of a surrogate pair, but a plain 'b' follows it. The half is
    // dropped and the 'b' after it is kept. The array carries its own terminating zero.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    LogMessage(u"%s", lone);
    EXPECT_EQ(FileText(), "9:05:07.042: ab\n");
}

TEST_F(LogTest, TwoThreadsWriteWholeLinesInTheSameOrder)
{
    constexpr int kLines = 1000;
    auto worker = [](const char16_t* name) {
        for (int i = 0; i < kLines; ++i)
            LogMessage(u"%s line %d of a message long enough to interleave", name, i);
    };
    std::thread a(worker, u"A");
    std::thread b(worker, u"B");
    // Both threads have to be finished before the outputs are read, or the counts below could miss
    // lines.
    a.join();
    b.join();
    const std::vector<std::string> out = Lines(Stdout());
    const std::vector<std::string> file = Lines(FileText());
    const std::vector<TFrame> frames = m_link.Frames();

    ASSERT_EQ(out.size(), 2u * kLines);
    EXPECT_EQ(out, file);
    ASSERT_EQ(frames.size(), out.size());
    // The number expected next from thread A and from thread B. The two may interleave freely, but
    // the lines of one thread must keep their order.
    int next[2] = {0, 0};
    const std::string head = "9:05:07.042: ";
    const std::string tail = " of a message long enough to interleave";
    for (size_t i = 0; i < out.size(); ++i) {
        // The same line at the same index in the output, the file and the frames shows that a line
        // goes to the three outputs as one step, with no other thread's line slipping in between.
        EXPECT_EQ(frames[i].payload, out[i]);
        const std::string& line = out[i];
        // 7 is the length of "A line ". More than that means at least one digit of the number is
        // present, and the substr calls below stay within the line.
        ASSERT_GT(line.size(), head.size() + tail.size() + 7) << line;
        ASSERT_EQ(line.substr(0, head.size()), head) << line;
        ASSERT_EQ(line.substr(line.size() - tail.size()), tail) << line;
        const std::string middle = line.substr(head.size(), line.size() - head.size() - tail.size());
        ASSERT_TRUE(middle.rfind("A line ", 0) == 0 || middle.rfind("B line ", 0) == 0) << line;
        const int thread = middle[0] == 'A' ? 0 : 1;
        EXPECT_EQ(middle.substr(7), std::to_string(next[thread]++)) << line;
    }
    EXPECT_EQ(next[0], kLines);
    EXPECT_EQ(next[1], kLines);
}

namespace {

// Logs from inside the send, as a debugger reporting its own trouble would.
class TNestingLink : public TDebugLink {
public:
    // Stores the payload before logging again, so the outer line comes first in m_payloads. Only
    // the first send logs, which ends the nesting after one level.
    int SendMessage(uint32_t, const void* payload, size_t length) override
    {
        m_payloads.emplace_back(static_cast<const char*>(payload), length);
        if (m_payloads.size() == 1)
            LogMessage(u"nested");
        return 0;
    }
    std::vector<std::string> m_payloads;
};

} // namespace

TEST_F(LogTest, NestedLineFromAnOutputDoesNotDisturbTheOuterLine)
{
    TNestingLink link;
    SetDebugLink(&link);
    LogMessage(u"outer %d", 1);
    // The link gets a line before the file does. The nested line is therefore complete, file
    // included, before the outer line reaches the file, and the order in the file is the reverse
    // of the order of the sends.
    EXPECT_EQ(FileText(), "9:05:07.042: nested\n9:05:07.042: outer 1\n");
    EXPECT_EQ(link.m_payloads, (std::vector<std::string>{"9:05:07.042: outer 1", "9:05:07.042: nested"}));
}

TEST_F(LogTest, FramesOnAFrameLinkAreExact)
{
    std::string wire;
    TDebugFrameLink link;
    link.SetSink([&wire](const void* data, size_t length) {
        wire.append(static_cast<const char*>(data), length);
        return true;
    });
    SetDebugLink(&link);
    const uint64_t before = SDL_GetTicks64();
    LogMessage(u"hello");
    // The frame is four letters of code, then the length in four bytes with the lowest first: 0x12
    // is 18, the length of the stamped line. The explicit 8 keeps the zero bytes in the string.
    EXPECT_EQ(wire, std::string("LOGM\x12\0\0\0", 8) + "9:05:07.042: hello");
    // The tick count can still be 0 this early in a fresh process.
    EXPECT_GE(link.GetLastSendTicks(), before);
    EXPECT_LE(link.GetLastSendTicks(), SDL_GetTicks64());
}

TEST(DebugFrame, HeaderAndPiecesOfAtMost8192Bytes)
{
    std::string payload(20000, '\0');
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 7);
    std::vector<std::string> writes;
    const TDebugByteSink sink = [&writes](const void* data, size_t length) {
        writes.emplace_back(static_cast<const char*>(data), length);
        return true;
    };
    EXPECT_TRUE(WriteDebugFrame(sink, MakeMessageCode('A', 'B', 'C', 'D'), payload.data(), payload.size()));
    // One write for the header, then 8192 + 8192 + 3616 bytes, which makes 20000.
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0], std::string("ABCD\x20\x4E\0\0", 8)); // 20000 = 0x4E20, little-endian
    EXPECT_EQ(writes[1].size(), 8192u);
    EXPECT_EQ(writes[2].size(), 8192u);
    EXPECT_EQ(writes[3].size(), 20000u - 2 * 8192u);
    EXPECT_EQ(writes[1] + writes[2] + writes[3], payload);

    writes.clear();
    // An empty payload may come with a null pointer; the header is then the only write.
    EXPECT_TRUE(WriteDebugFrame(sink, kMessageLogLine, nullptr, 0));
    EXPECT_EQ(writes, (std::vector<std::string>{std::string("LOGM\0\0\0\0", 8)}));
    EXPECT_EQ(kMessageLogLine, 0x4C4F474Du);
}

TEST(DebugFrame, FailedWriteReachesTheErrorHandlerOutsideTheSendMutex)
{
    // The results to tell apart: 0 when no sink is set, -1 when a write fails, and otherwise the
    // number of bytes written, header included.
    TDebugFrameLink link;
    EXPECT_FALSE(link.IsConnected());
    EXPECT_EQ(link.SendMessage(kMessageLogLine, "x", 1), 0);

    int calls = 0;
    link.SetSink([&calls](const void*, size_t) { return ++calls < 2; }); // header ok, payload fails
    int errors = 0;
    link.SetErrorHandler([&] {
        ++errors;
        link.SetSink({}); // takes the send mutex: would deadlock if still held
    });
    EXPECT_TRUE(link.IsConnected());
    EXPECT_EQ(link.SendMessage(kMessageLogLine, "abc", 3), -1);
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(link.IsConnected());
    // The handler took the sink away, so this send finds no connection and gives 0, not another
    // -1.
    EXPECT_EQ(link.SendMessage(kMessageLogLine, "abc", 3), 0);

    std::string wire;
    link.SetSink([&wire](const void* data, size_t length) {
        wire.append(static_cast<const char*>(data), length);
        return true;
    });
    // An empty payload still sends the 8 header bytes, and they count in the result. The link
    // works again as soon as it has a new sink.
    EXPECT_EQ(link.SendMessage(MakeMessageCode('P', 'I', 'N', 'G'), "", 0), 8);
    EXPECT_EQ(wire, std::string("PING\0\0\0\0", 8));
}

namespace {

// Holds the first line's send until it is let go, as an output nobody reads holds a write.
class THoldingLink : public TDebugLink {
public:
    // Reports that a send has begun, then waits. Waiting releases m_mutex, so WaitUntilHolding and
    // LetGo can take it meanwhile. m_bLetGo is never reset, so a send after LetGo passes straight
    // through.
    int SendMessage(uint32_t, const void*, size_t length) override
    {
        std::unique_lock lock(m_mutex);
        m_bHolding = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_bLetGo; });
        return static_cast<int>(length);
    }
    void WaitUntilHolding()
    {
        std::unique_lock lock(m_mutex);
        // The flag is checked before sleeping, so it makes no difference whether the send began
        // before this call or after it.
        m_changed.wait(lock, [this] { return m_bHolding; });
    }
    void LetGo()
    {
        const std::lock_guard lock(m_mutex);
        m_bLetGo = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bHolding = false;
    bool m_bLetGo = false;
};

} // namespace

// A line that must not wait is left out while another thread's line holds the log, and written
// whole once the log is free.
TEST_F(LogTest, TryLogMessageLeavesItsLineOutWhileAnotherThreadHoldsTheLog)
{
    THoldingLink link;
    SetDebugLink(&link);
    std::thread writer([] { LogMessage(u"held"); });
    // Without this wait the line below could be tried before the writer has the log, and it would
    // then be written.
    link.WaitUntilHolding();
    EXPECT_FALSE(TryLogMessage(u"signal %d", 15));
    // Has to come before the join: the writer can't finish while its send is held.
    link.LetGo();
    writer.join();
    // The holding link is a local object, so the fixture's link takes over before the next line
    // and before the local one goes away.
    SetDebugLink(&m_link);
    EXPECT_TRUE(TryLogMessage(u"signal %d", 2));
    EXPECT_EQ(FileText(), "9:05:07.042: held\n9:05:07.042: signal 2\n");
}
