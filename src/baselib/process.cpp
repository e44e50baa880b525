/*
 * Offers file, program, timing and folder dialog helpers on top of the platform layer. Paths and
 * arguments arrive as wxString and are turned into UTF-8 before a platform call, and failures are
 * mostly logged here. The command line forms of the program launchers split their text first and
 * then use the forms that take a list. The elapsed time loggers share a caller's tick value, which
 * each call moves forward.
 */
#include "baselib/process.h"

#include <chrono>
#include <thread>

#include <SDL_timer.h>

#include "baselib/log.h"
#include "baselib/wxfile.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace {

// A whole-file read beyond this is not one of the engine's files (shaders, skins).
constexpr int64_t kMaxWholeFileBytes = 256ll << 20;
// Output of a captured program beyond this is read and dropped.
constexpr size_t kMaxCapturedOutput = 64u << 20;
constexpr size_t kCopyBlock = 8192;

// Only the program name is resolved, and only if it contains a backslash; a plain name goes
// through as it is.
std::vector<std::string> ToArgv(const std::vector<wxString>& arguments)
{
    std::vector<std::string> argv;
    argv.reserve(arguments.size());
    for (const wxString& argument : arguments)
        argv.push_back(ToUTF8(argument));
    // The program may be named by an engine path; its arguments are passed as they stand.
    if (!argv.empty() && argv[0].find('\\') != std::string::npos)
        argv[0] = PlatformResolveExisting(argv[0]);
    return argv;
}

// Skips trailing line breaks, then goes back to the break before: in "w\nab\r\n" the end is index
// 3 and the break index 1, which gives "ab". Output of nothing but line breaks gives an empty
// text.
wxString LastLine(const std::string& output)
{
    size_t end = output.find_last_not_of("\r\n");
    if (end == std::string::npos)
        return {};
    const size_t start = output.find_last_of('\n', end);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    return FromUTF8(std::string_view(output).substr(from, end + 1 - from));
}

} // namespace

// The result is true in either case; a failure shows only in the log.
bool ShellOpen(const wxString& document)
{
    // The desktop gets the native form of a path (an address passes through unchanged).
    const int error = PlatformOpenWithDesktop(ToSystemPath(document));
    if (error != 0)
        LogAt(eLogWarning, u"cannot open %s with the desktop (error %d)", DisplayPath(document), error);
    return true;
}

void MilliSleep(int milliseconds)
{
    // A negative time counts as 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0));
}

bool RemoveFile(const wxString& path)
{
    if (!PlatformRemoveFile(ToUTF8(path)))
        LogAt(eLogError, u"couldn't unlink %s", DisplayPath(path));
    return true;
}

void RenameFile(const wxString& oldPath, const wxString& newPath)
{
    if (!PlatformRenameFile(ToUTF8(oldPath), ToUTF8(newPath)))
        LogAt(eLogError, u"couldn't rename %s to %s", DisplayPath(oldPath), DisplayPath(newPath));
}

// A file that cannot be opened, is empty or exceeds the limit gives an empty string, so callers
// cannot tell these apart from the result.
std::string ReadFileToString(const std::string& path)
{
    const int fd = PlatformFileOpen(path, ePlatformOpenRead);
    if (fd < 0)
        return {};
    std::string data;
    const int64_t size = PlatformFileSize(fd);
    if (size > kMaxWholeFileBytes) {
        LogAt(eLogError, u"file %s is too large to read whole (%lld bytes)", FromUTF8(path),
              static_cast<long long>(size));
    } else if (size > 0) {
        data.resize(static_cast<size_t>(size));
        const int64_t got = PlatformFileRead(fd, data.data(), data.size());
        // Cut to what was really read, so a short read leaves no zero bytes at the end and a
        // failed one gives an empty string.
        data.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    PlatformFileClose(fd);
    return data;
}

bool GetFileStat(const wxString& path, TFileStat& record)
{
    // Cleared before the query, so a failure leaves default values and not those of an earlier
    // file.
    record = TFileStat{};
    TPlatformStat st;
    if (!PlatformStat(ToUTF8(path), st))
        return false;
    record.m_device = st.m_device;
    record.m_inode = st.m_inode;
    record.m_mode = st.m_mode;
    record.m_links = st.m_links;
    record.m_userId = st.m_userId;
    record.m_groupId = st.m_groupId;
    record.m_specialDevice = st.m_specialDevice;
    record.m_size = st.m_size;
    record.m_accessTime = st.m_accessTime;
    record.m_modificationTime = st.m_modificationTime;
    record.m_changeTime = st.m_changeTime;
    return true;
}

int64_t GetFileStatModificationTime(const wxString& path)
{
    TFileStat record;
    // The result is not needed: if the query fails, the record's default time is returned.
    GetFileStat(path, record);
    return record.m_modificationTime;
}

wxString GetCurrentUserName()
{
    return FromUTF8(PlatformUserName());
}

uint64_t GetTicks()
{
    return SDL_GetTicks64();
}

uint64_t GetTicksInto(uint64_t& out)
{
    out = GetTicks();
    return out;
}

// Splits at blanks and tabs outside quotes. started records that an argument has begun even if it
// has no characters yet, so "" yields an empty argument while a run of blanks yields none.
std::vector<wxString> SplitCommandLine(const wxString& commandLine)
{
    std::vector<wxString> arguments;
    wxString current;
    bool inQuotes = false;
    bool started = false;
    for (size_t i = 0; i < commandLine.size(); ++i) {
        const char16_t c = commandLine[i];
        if (c == u'\\') {
            size_t run = 0;
            while (i + run < commandLine.size() && commandLine[i + run] == u'\\')
                ++run;
            const bool beforeQuote = i + run < commandLine.size() && commandLine[i + run] == u'"';
            // Backslashes are special only in front of a quote, where each pair stands for one;
            // elsewhere, as in C:\dir, all are kept. Three before a quote give one backslash and a
            // literal quote, two give one backslash and a quote that opens or closes.
            current.append(beforeQuote ? run / 2 : run, u'\\');
            started = true;
            // Stops on the last backslash of the run, as the loop's own step moves past it.
            i += run - 1;
            if (beforeQuote && run % 2 == 1) {
                current.push_back(u'"');
                ++i; // the escaped quote
            }
        } else if (c == u'"') {
            inQuotes = !inQuotes;
            started = true;
        } else if ((c == u' ' || c == u'\t') && !inQuotes) {
            if (started)
                arguments.push_back(current);
            current.clear();
            started = false;
        } else {
            current.push_back(c);
            started = true;
        }
    }
    // The last argument has no blank after it. A quote left open simply runs to the end of the
    // text.
    if (started)
        arguments.push_back(current);
    return arguments;
}

int RunProgram(const std::vector<wxString>& arguments)
{
    return PlatformSpawnDetached(ToArgv(arguments));
}

int RunProgram(const wxString& commandLine)
{
    return RunProgram(SplitCommandLine(commandLine));
}

// Returns 0 once the program has run, whatever its exit code, and -1 if a pipe or the process
// could not be made. Text is added to output, which keeps its earlier content and is untouched on
// failure.
int RunProgramCaptureOutput(const std::vector<wxString>& arguments, std::string& output)
{
    std::string captured;
    bool truncated = false;
    int exitCode = 0;
    switch (PlatformRunCapture(ToArgv(arguments), captured, kMaxCapturedOutput, &exitCode, &truncated)) {
    case ePlatformRunOutputPipe:
        LogAt(eLogError, u"StdoutRd CreatePipe");
        return -1;
    case ePlatformRunInputPipe:
        LogAt(eLogError, u"Stdin CreatePipe");
        return -1;
    case ePlatformRunSpawn:
        LogAt(eLogError, u"CreateProcess");
        return -1;
    case ePlatformRunOk:
        break;
    }
    if (truncated)
        LogAt(eLogWarning, u"program output beyond %d bytes dropped", static_cast<int>(kMaxCapturedOutput));
    output += captured;
    return 0;
}

int RunProgramCaptureOutput(const wxString& commandLine, std::string& output)
{
    return RunProgramCaptureOutput(SplitCommandLine(commandLine), output);
}

bool CopyFileContents(const wxString& source, const wxString& destination)
{
    wxFile in;
    // The source is opened first, so a missing one leaves an existing destination alone.
    if (!in.Open(source, "rb"))
        return false;
    wxFile out;
    if (!out.Open(destination, "wb"))
        return false;
    char block[kCopyBlock];
    for (;;) {
        const size_t n = in.Read(block, sizeof block);
        if (n == 0)
            break;
        // A short write ends the copy with false; what was written up to then is not removed here.
        if (out.Write(block, n) != n)
            return false;
    }
    return true;
}

// Tries the dialog programs in order and takes the answer of the first that runs. result is set
// only when a folder was chosen.
bool BrowseForFolder(const wxString& title, const wxString& startFolder, wxString& result)
{
    const std::string start = startFolder.empty() ? std::string() : ResolveSystemPath(startFolder);
    const std::vector<std::vector<std::string>> dialogs = {
        {"zenity", "--file-selection", "--directory", "--title=" + ToUTF8(title),
         "--filename=" + (start.empty() ? std::string("./") : start + "/")},
        {"kdialog", "--getexistingdirectory", start.empty() ? std::string(".") : start, "--title",
         ToUTF8(title)},
    };
    for (const std::vector<std::string>& argv : dialogs) {
        std::string output;
        int exitCode = -1;
        if (PlatformRunCapture(argv, output, 1u << 16, &exitCode) != ePlatformRunOk)
            continue; // this dialog program is not installed
        // Toolkit warnings share the pipe; the answer is the last line.
        const wxString chosen = LastLine(output);
        // The dialog did run, so a cancelled choice is final and the next program is not tried.
        if (exitCode != 0 || chosen.empty())
            return false;
        result = FromSystemPath(ToUTF8(chosen));
        return true;
    }
    return false;
}

// Logs the milliseconds since last and then moves last to now, so calls in a row measure one stage
// each: from 1000 to 1250 it logs 250. format needs one integer placeholder.
uint64_t LogElapsed(uint64_t& last, const char* format)
{
    const uint64_t now = GetTicks();
    const wxString pattern = FromUTF8(format ? format : "");
    // The finished text is passed as an argument, so a percent sign in it is not read as a
    // placeholder again.
    LogMessage(u"%s", wxString::Format(pattern.c_str(), static_cast<int>(now - last)));
    last = now;
    return now;
}

// Stays silent when no time has passed. Unlike LogElapsed it returns the elapsed time and not the
// current tick.
uint64_t LogElapsedValue(uint64_t& last, const char* format, int value)
{
    const uint64_t now = GetTicks();
    const uint64_t elapsed = now - last;
    if (elapsed != 0) {
        const wxString pattern = FromUTF8(format ? format : "");
        // The order is fixed: the first placeholder in format takes value, the second the
        // milliseconds.
        LogMessage(u"%s", wxString::Format(pattern.c_str(), value, static_cast<int>(elapsed)));
    }
    last = now;
    return elapsed;
}
