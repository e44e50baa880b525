/*
 * Exercises the process, file and timing helpers against the real system, checking return values,
 * files on disk and captured log text. The file tests work in temporary folders. Where a program
 * would be started for the user, MakeRecorder writes a script that notes its arguments,
 * TPathPrefix makes a search by name find it first, and WaitForFile collects the note, since the
 * script may still be running when the call returns. PATH belongs to the whole process, so a test
 * that changes it must put it back before the next one runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "baselib/process.h"
#include "baselib/wxfile.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "support/filebytes.h"

namespace fs = std::filesystem;

namespace {

// Waits (bounded) until path holds a complete line and returns the contents.
std::string WaitForFile(const std::string& path, int timeoutMs = 20000)
{
    // Only the sleeps are counted, so the default allows 2000 tries and the real time can run
    // somewhat over timeoutMs.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        const std::string text = ReadFileText(path);
        // The newline is the end mark. The test for empty must come first, because back() on an
        // empty string is undefined.
        if (!text.empty() && text.back() == '\n')
            return text;
        MilliSleep(10);
    }
    // A timeout gives an empty string, so the caller's comparison fails instead of the test
    // hanging.
    return {};
}

// Puts a folder of fake programs first in PATH while it lives.
class TPathPrefix {
public:
    explicit TPathPrefix(const std::string& folder)
    {
        const char* old = getenv("PATH");
        m_old = old ? old : "";
        // The old folders stay behind the new one, so scripts still find sh and mv while a fake
        // program hides a real one of the same name.
        setenv("PATH", (folder + ":" + m_old).c_str(), 1);
    }
    ~TPathPrefix() { setenv("PATH", m_old.c_str(), 1); }

private:
    std::string m_old;
};

// A shell script that writes each of its arguments on a line of its own into outFile.
void MakeRecorder(const std::string& path, const std::string& outFile, const std::string& extra = "")
{
    // The text goes to a .tmp file that is renamed at the end, so a reader sees no half-written
    // file. The arguments "a b" and ";" give "a b|;|" and a newline. The extra text is pasted in
    // as whole script lines, so it must end with a newline, and outFile must not contain a single
    // quote because it stands between single quotes.
    WriteFileText(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > '" + outFile + ".tmp'\n" +
                         extra + "echo >> '" + outFile + ".tmp'\nmv '" + outFile + ".tmp' '" + outFile +
                         "'\n");
    // Without the execute permission the script could not be started by its path or found through
    // PATH.
    fs::permissions(path, fs::perms::owner_all);
}

TEST(Process, RemoveFile)
{
    TTempDir dir;
    WriteFileText(dir / "gone.txt", "x");
    TLogCapture log(eLogError);
    EXPECT_TRUE(RemoveFile(FromSystemPath(dir / "gone.txt")));
    EXPECT_FALSE(fs::exists(dir.Path() / "gone.txt"));
    EXPECT_FALSE(log.Contains("couldn't unlink"));

    // The engine's form of the path (backslashes) is logged as the system names the file.
    const wxString missing = NormalizedPath(FromSystemPath(dir / "missing.txt"));
    // A missing file still answers true; the failure shows only in the log.
    EXPECT_TRUE(RemoveFile(missing));
    EXPECT_TRUE(log.Contains("couldn't unlink " + (dir / "missing.txt"))) << log.Texts().back();
}

TEST(Process, RenameFile)
{
    TTempDir dir;
    WriteFileText(dir / "old.txt", "new contents");
    WriteFileText(dir / "target.txt", "old contents");
    TLogCapture log(eLogError);
    RenameFile(FromSystemPath(dir / "old.txt"), FromSystemPath(dir / "target.txt")); // replaces here
    EXPECT_EQ(ReadFileText(dir / "target.txt"), "new contents");
    EXPECT_FALSE(fs::exists(dir.Path() / "old.txt"));
    EXPECT_TRUE(log.Lines().empty());

    const wxString from = NormalizedPath(FromSystemPath(dir / "none.txt"));
    const wxString to = NormalizedPath(FromSystemPath(dir / "other.txt"));
    RenameFile(from, to);
    EXPECT_TRUE(log.Contains("couldn't rename " + (dir / "none.txt") + " to " + (dir / "other.txt")))
        << log.Texts().back();
}

TEST(Process, ReadFileToString)
{
    TTempDir dir;
    WriteFileText(dir / "empty.bin", "");
    // The length is passed explicitly, since a string built from the bare literal would stop at
    // the first zero byte.
    const std::string withZeros("a\0b\0\0c", 6);
    WriteFileText(dir / "zeros.bin", withZeros);
    fs::create_directory(dir.Path() / "Shaders");
    WriteFileText(dir / "Shaders/Main.VS", "void main(){}");

    EXPECT_EQ(ReadFileToString(dir / "empty.bin"), "");
    // A missing file reads the same as an empty one, so callers cannot tell them apart by the
    // result.
    EXPECT_EQ(ReadFileToString(dir / "missing.bin"), "");
    EXPECT_EQ(ReadFileToString(dir / "zeros.bin"), withZeros);
    EXPECT_EQ(ReadFileToString(dir.Path().string()), ""); // a folder
    // Engine separators and another letter case reach the same file.
    EXPECT_EQ(ReadFileToString(ToUTF8(FromSystemPath(dir / "shaders/main.vs"))), "void main(){}");
}

TEST(Process, ReadFileToStringRefusesHugeFiles)
{
    TTempDir dir;
    const std::string path = dir / "huge.bin";
    {
        std::ofstream create(path);
    }
    // One byte past 256 MiB. The file must already exist and be closed, which the block above sees
    // to.
    fs::resize_file(path, (256u << 20) + 1); // sparse
    TLogCapture log(eLogError);
    EXPECT_EQ(ReadFileToString(path), "");
    EXPECT_TRUE(log.Contains("too large"));
}

TEST(Process, FileStat)
{
    TTempDir dir;
    WriteFileText(dir / "stat.bin", std::string(1234, 'x'));
    TFileStat record;
    ASSERT_TRUE(GetFileStat(FromSystemPath(dir / "stat.bin"), record));
    EXPECT_EQ(record.m_size, 1234);
    EXPECT_TRUE(S_ISREG(record.m_mode));
    EXPECT_EQ(record.m_userId, static_cast<uint32_t>(getuid()));
    EXPECT_GE(record.m_links, 1u);
    // Counted in seconds from 1970, this bound falls in 2001, so a zero or unfilled time fails.
    EXPECT_GT(record.m_modificationTime, 1000000000);
    EXPECT_EQ(GetFileStatModificationTime(FromSystemPath(dir / "stat.bin")), record.m_modificationTime);

    // The record still holds the values of stat.bin here, so the zeros below show that a failed
    // call clears it.
    EXPECT_FALSE(GetFileStat(FromSystemPath(dir / "missing"), record));
    EXPECT_EQ(record.m_size, 0);
    EXPECT_EQ(record.m_modificationTime, 0);
    EXPECT_EQ(GetFileStatModificationTime(FromSystemPath(dir / "missing")), 0);
}

TEST(Process, CurrentUserNameComesFromTheAccount)
{
    const passwd* entry = getpwuid(getuid());
    if (!entry)
        GTEST_SKIP() << "no account entry for this user";
    EXPECT_EQ(GetCurrentUserName(), FromUTF8(entry->pw_name));
    EXPECT_FALSE(GetCurrentUserName().empty());
}

TEST(Process, TicksAreMonotonic)
{
    uint64_t previous = GetTicks();
    for (int i = 0; i < 100; ++i) {
        uint64_t stored = 0;
        const uint64_t now = GetTicksInto(stored);
        EXPECT_EQ(stored, now);
        // Equal values are allowed, because two readings can fall within the same tick.
        EXPECT_GE(now, previous);
        previous = now;
    }
    MilliSleep(-5); // no wait, no error
    MilliSleep(1);
    EXPECT_GE(GetTicks(), previous);
}

TEST(Process, SplitCommandLine)
{
    // Backslashes are plain characters unless a quote follows: a\\b keeps both, while in a\\"b c"
    // the pair shrinks to one and the quote opens a group, giving a\b c. Quotes can also start
    // inside a word, and an empty pair makes an empty argument.
    const struct {
        const char16_t* line;
        std::vector<wxString> arguments;
    } cases[] = {
        {u"prog a b", {u"prog", u"a", u"b"}},
        {u"  prog   a\tb  ", {u"prog", u"a", u"b"}},
        {u"\"C:\\Program Files\\x.exe\" \"two words\"", {u"C:\\Program Files\\x.exe", u"two words"}},
        {u"a\\\\b c\\d", {u"a\\\\b", u"c\\d"}},
        {u"say \\\"hi\\\"", {u"say", u"\"hi\""}},
        {u"q \"\"", {u"q", u""}},
        {u"x a\\\\\"b c\"", {u"x", u"a\\b c"}},
        {u"ab\"c d\"e", {u"abc de"}},
        {u"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << ToUTF8(c.line);
}

TEST(Process, CaptureOutputTakesEveryByteInOrder)
{
    // 1000 numbered lines of 10 bytes each.
    std::string output = "kept:";
    // The captured bytes are added after the text already in output, hence 5 + 10000 below. In the
    // vector form the whole script is one argument, so its spaces and quotes need no escaping for
    // the splitter.
    ASSERT_EQ(
        RunProgramCaptureOutput(std::vector<wxString>{u"sh", u"-c",
                                                      u"i=0; while [ $i -lt 1000 ]; do printf '%09d\\n' $i; "
                                                      u"i=$((i+1)); done"},
                                output),
        0);
    std::string expected = "kept:";
    char line[16];
    for (int i = 0; i < 1000; ++i) {
        snprintf(line, sizeof line, "%09d\n", i);
        expected += line;
    }
    EXPECT_EQ(output.size(), 5u + 10000u);
    EXPECT_EQ(output, expected);
}

TEST(Process, CaptureOutputMergesErrorsAndDoesNotStall)
{
    std::string output;
    // The quotes keep everything after -c as one argument. The order "out", "err" can be relied on
    // only if both streams share one pipe.
    ASSERT_EQ(RunProgramCaptureOutput(u"sh -c \"echo out; echo err 1>&2\"", output), 0);
    EXPECT_EQ(output, "out\nerr\n");

    // Far more than a pipe holds: read while the program runs.
    output.clear();
    // If the caller waited for the exit before reading, head would block on the full pipe and
    // neither side would finish.
    ASSERT_EQ(
        RunProgramCaptureOutput(std::vector<wxString>{u"head", u"-c", u"3000000", u"/dev/zero"}, output), 0);
    EXPECT_EQ(output.size(), 3000000u);

    // Standard input is empty, so a reader ends at once.
    output.clear();
    ASSERT_EQ(RunProgramCaptureOutput(std::vector<wxString>{u"cat"}, output), 0);
    EXPECT_EQ(output, "");
}

TEST(Process, CaptureOutputOfAMissingProgramFails)
{
    TLogCapture log(eLogError);
    std::string output = "unchanged";
    // A failed start returns -1 and leaves the output string as it was.
    EXPECT_EQ(RunProgramCaptureOutput(u"qj-no-such-program --flag", output), -1);
    EXPECT_EQ(output, "unchanged");
    EXPECT_TRUE(log.Contains("CreateProcess"));
    EXPECT_EQ(RunProgramCaptureOutput(u"", output), -1);
}

TEST(Process, RunProgramStartsWithoutAShell)
{
    TTempDir dir;
    const std::string script = dir / "recorder";
    const std::string out = dir / "args.txt";
    MakeRecorder(script, out);
    // A shell would have replaced $(echo no) and ended the command at the semicolon; here both
    // arrive as plain text.
    EXPECT_EQ(RunProgram(std::vector<wxString>{FromUTF8(script), u"a b", u"$(echo no)", u";"}), 0);
    EXPECT_EQ(WaitForFile(out), "a b|$(echo no)|;|\n");

    // Without this, WaitForFile would return the first run's file at once.
    fs::remove(out);
    EXPECT_EQ(RunProgram(FromUTF8(script) + u" \"quoted arg\" plain"), 0);
    EXPECT_EQ(WaitForFile(out), "quoted arg|plain|\n");

    EXPECT_NE(RunProgram(u"qj-no-such-program"), 0);
    EXPECT_NE(RunProgram(std::vector<wxString>{}), 0);
}

TEST(Process, ShellOpenHandsTheDocumentToXdgOpen)
{
    TTempDir dir;
    const std::string out = dir / "opened.txt";
    MakeRecorder(dir / "xdg-open", out);
    TPathPrefix path(dir.Path().string());
    // The space, ? and & must reach the opener unchanged and within a single argument.
    EXPECT_TRUE(ShellOpen(u"https://example.com/a b?x=1&y=2"));
    EXPECT_EQ(WaitForFile(out), "https://example.com/a b?x=1&y=2|\n");
    fs::remove(out);
    EXPECT_TRUE(ShellOpen(u"-rf"));
    EXPECT_EQ(WaitForFile(out), "./-rf|\n"); // never read as an option
}

TEST(Process, ShellOpenWithoutXdgOpenStillAnswersTrue)
{
    TTempDir dir;
    const char* old = getenv("PATH");
    const std::string saved = old ? old : "";
    // The temporary folder is empty and is now the whole search path, so no installed xdg-open can
    // be found either.
    setenv("PATH", dir.Path().c_str(), 1);
    TLogCapture log(eLogWarning);
    EXPECT_TRUE(ShellOpen(u"file.txt"));
    // A failed EXPECT lets the test go on, so this line is still reached. An ASSERT before it
    // could leave the test and keep PATH changed for later tests.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_TRUE(log.Contains("cannot open file.txt"));
}

TEST(Process, CopyFileContents)
{
    TTempDir dir;
    std::string data;
    // Steps of 7 run through all 256 byte values, since 7 and 256 share no factor, so zero bytes
    // and line ends are copied too.
    for (int i = 0; i < 20000; ++i)
        data.push_back(static_cast<char>(i * 7));
    WriteFileText(dir / "source.bin", data);
    // The old destination is longer than the source, 50000 against 20000 bytes, so a copy that did
    // not cut it off would leave a tail of z.
    WriteFileText(dir / "dest.bin", std::string(50000, 'z'));
    EXPECT_TRUE(CopyFileContents(FromSystemPath(dir / "source.bin"), FromSystemPath(dir / "dest.bin")));
    EXPECT_EQ(ReadFileText(dir / "dest.bin"), data);
    // A source that cannot be opened must not leave an empty destination behind.
    EXPECT_FALSE(CopyFileContents(FromSystemPath(dir / "missing.bin"), FromSystemPath(dir / "dest2.bin")));
    EXPECT_FALSE(fs::exists(dir.Path() / "dest2.bin"));
    EXPECT_FALSE(CopyFileContents(FromSystemPath(dir / "source.bin"), FromSystemPath(dir / "no/such/folder.bin")));
}

TEST(Process, BrowseForFolder)
{
    TTempDir dir;
    const std::string out = dir / "zenity-args.txt";
    // A stand-in dialog: records its arguments, prints a warning and the choice.
    MakeRecorder(dir / "zenity", out, "echo 'Gtk-WARNING: noise' 1>&2\necho /chosen/folder\n");
    wxString result = u"unchanged";
    {
        TPathPrefix path(dir.Path().string());
        // The script's warning goes to standard error and must not end up in the chosen path,
        // which comes back with backslashes and no line end.
        EXPECT_TRUE(BrowseForFolder(u"Pick one", u"", result));
    }
    EXPECT_EQ(result, wxString(u"\\chosen\\folder"));
    // This reads once without waiting, so the call must not return before the script has ended;
    // moving the file into place is the script's last step.
    const std::string args = ReadFileText(out);
    EXPECT_NE(args.find("--directory|"), std::string::npos);
    EXPECT_NE(args.find("--title=Pick one|"), std::string::npos);

    // A cancelled dialog exits with 1.
    WriteFileText(dir / "zenity", "#!/bin/sh\nexit 1\n");
    fs::permissions(dir / "zenity", fs::perms::owner_all);
    {
        TPathPrefix path(dir.Path().string());
        result = u"unchanged";
        // On a cancel the caller's earlier choice must survive.
        EXPECT_FALSE(BrowseForFolder(u"Pick", u"", result));
        EXPECT_EQ(result, wxString(u"unchanged"));
    }

    // No dialog program at all.
    TTempDir empty;
    const char* old = getenv("PATH");
    const std::string saved = old ? old : "";
    // TPathPrefix would not do here, because it keeps the old folders and a real dialog could open
    // and wait for a user.
    setenv("PATH", empty.Path().c_str(), 1);
    EXPECT_FALSE(BrowseForFolder(u"Pick", u"", result));
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(result, wxString(u"unchanged"));
}

TEST(Process, LogElapsed)
{
    TLogCapture log;
    uint64_t last = GetTicks();
    const uint64_t before = last;
    // The call also moves last forward to the time it returns, so successive calls can time
    // successive steps.
    const uint64_t now = LogElapsed(last, "loading took %d ms");
    EXPECT_EQ(now, last);
    EXPECT_GE(now, before);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("loading took "));
    EXPECT_TRUE(log.Contains(" ms"));

    log.Clear();
    last = GetTicks() + 1000000; // a start in the future gives a non-zero elapsed time
    // The caller's own argument fills the first place and the elapsed time the one after it.
    const uint64_t elapsed = LogElapsedValue(last, "%d items, %d ms", 12);
    EXPECT_NE(elapsed, 0u);
    EXPECT_TRUE(log.Contains("12 items, "));

    // A "%" in the formatted text is not formatted again.
    log.Clear();
    // A second formatting pass would take "% d" as a number conversion and spoil the word "done".
    LogElapsed(last, "100%% done");
    EXPECT_TRUE(log.Contains("100% done"));
}

} // namespace
