#include "platform/crashdump.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace
{

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kPathBytes = 4096;
constexpr size_t kReportBytes = 8192;
constexpr int kMaxFrames = 64;

// Prepared outside the handler: the handler reads them only.
char g_name[256] = "Application";
char g_folder[kPathBytes] = "";
char g_dumpPath[kPathBytes] = "Application.dmp";
char g_executableLine[512] = "";
char g_reportLines[kReportBytes] = "";
std::atomic<int> g_logDescriptor{-1};
std::atomic<int> g_displayDescriptor{-1};
char g_displayLostLine[256] = "";
std::atomic<long> g_utcOffset{0};
std::atomic<bool> g_inHandler{false};
alignas(16) char g_alternateStack[64 * 1024];

void CopyText(char* destination, size_t capacity, std::string_view text)
{
    const size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(destination, text.data(), length);
    destination[length] = '\0';
}

/// The dump path and the report's build line; a path too long for the buffer is cut.
void PrepareReport()
{
    CopyText(g_dumpPath, sizeof g_dumpPath, std::string(g_folder) + g_name + ".dmp");
    CopyText(g_reportLines, sizeof g_reportLines, std::string("Executable: ") + g_executableLine + "\n");
}

/// False when a write fails (errno says why); a descriptor of -1 writes nothing and succeeds.
bool WriteAll(int fd, const char* text, size_t length)
{
    while (fd >= 0 && length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n <= 0)
            return false;
        text += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteText(int fd, const char* text)
{
    return WriteAll(fd, text, std::strlen(text));
}

/// Decimal digits of value into buffer (async-signal-safe).
const char* FormatNumber(int value, char (&buffer)[16])
{
    char* end = buffer + sizeof buffer - 1;
    *end = '\0';
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        *--end = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (value < 0)
        *--end = '-';
    return end;
}

/// The signal and the backtrace; false when a write failed.
bool WriteSignalAndBacktrace(int fd, int signal, void* const* frames, int frameCount)
{
    char number[16];
    bool ok = WriteText(fd, "Fatal signal ");
    ok = ok && WriteText(fd, FormatNumber(signal, number));
    ok = ok && WriteText(fd, " (");
    ok = ok && WriteText(fd, sigabbrev_np(signal) ? sigabbrev_np(signal) : "?");
    ok = ok && WriteText(fd, ")\nBacktrace:\n");
    if (ok && fd >= 0)
        backtrace_symbols_fd(frames, frameCount, fd);
    return ok;
}

/// What became of the dump: written, not created, or not completely written (with errno).
struct TDumpOutcome {
    enum eKind { eSaved, eNotCreated, eNotWritten } kind = eSaved;
    int error = 0;
};

/// The outcome line, as the report ends, then the build line; false when a write failed.
bool WriteOutcome(int fd, const TDumpOutcome& outcome)
{
    if (fd < 0)
        return true;
    char number[16];
    bool ok = true;
    switch (outcome.kind) {
    case TDumpOutcome::eSaved:
        ok &= WriteText(fd, "Abnormal program termination. Saved dump file to '");
        ok &= WriteText(fd, g_dumpPath);
        ok &= WriteText(fd, "'\n");
        break;
    case TDumpOutcome::eNotCreated:
    case TDumpOutcome::eNotWritten: {
        ok &= WriteText(fd, outcome.kind == TDumpOutcome::eNotCreated
                          ? "Abnormal program termination. Failed to create dump file '"
                          : "Abnormal program termination. Failed to save dump file to '");
        ok &= WriteText(fd, g_dumpPath);
        ok &= WriteText(fd, "' (error ");
        ok &= WriteText(fd, FormatNumber(outcome.error, number));
        // The description table is static text: no allocation, no locale.
        const char* description = strerrordesc_np(outcome.error);
        if (description) {
            ok &= WriteText(fd, ": ");
            ok &= WriteText(fd, description);
        }
        ok &= WriteText(fd, ")\n");
        break;
    }
    }
    ok &= WriteText(fd, g_reportLines);
    return ok;
}

void WriteReport(int fd, int signal, void* const* frames, int frameCount, const TDumpOutcome& outcome)
{
    if (fd < 0)
        return;
    WriteSignalAndBacktrace(fd, signal, frames, frameCount);
    WriteOutcome(fd, outcome);
}

/// The log's stamp "H:MM:SS.mmm: " of the local time now into buffer (async-signal-safe: the
/// offset from UTC was taken before).
const char* FormatStamp(char (&buffer)[32])
{
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long local = static_cast<long long>(now.tv_sec) + g_utcOffset.load();
    const int daySeconds = static_cast<int>(((local % 86400) + 86400) % 86400);
    const int fields[] = {daySeconds / 3600, daySeconds / 60 % 60, daySeconds % 60,
                          static_cast<int>(now.tv_nsec / 1000000)};
    const int widths[] = {1, 2, 2, 3};
    const char separators[] = {':', ':', '.', ':'};
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        char digits[16];
        const char* text = FormatNumber(fields[i], digits);
        for (int pad = static_cast<int>(std::strlen(text)); pad < widths[i]; ++pad)
            buffer[at++] = '0';
        while (*text)
            buffer[at++] = *text++;
        buffer[at++] = separators[i];
    }
    buffer[at++] = ' ';
    buffer[at] = '\0';
    return buffer;
}

/// How long a fatal signal waits for the watched display connection's close: a server that ends
/// closes its clients one after another, and the libraries crash on the first connection lost.
constexpr int kDisplayCloseWaitMs = 1000;

/// True once the watched connection is closed, waiting up to kDisplayCloseWaitMs for it
/// (async-signal-safe); false at once without a watch.
bool DisplayWatchClosesSoon()
{
    const int fd = g_displayDescriptor.load();
    if (fd < 0 || g_displayLostLine[0] == '\0')
        return false;
    timespec start = {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (CrashDisplayWatchClosed())
            return true;
        timespec now = {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsedMs = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsedMs >= kDisplayCloseWaitMs)
            return false;
        // Anything the server sent stays unread: the wait is then a short sleep.
        pollfd connection = {fd, POLLIN, 0};
        if (poll(&connection, 1, static_cast<int>(kDisplayCloseWaitMs - elapsedMs)) > 0 &&
            !CrashDisplayWatchClosed())
            usleep(10000);
    }
}

void OnFatalSignal(int signal, siginfo_t*, void*)
{
    if (DisplayWatchClosesSoon()) {
        // Said once: another thread that met the loss first says it and ends the process.
        if (TakeDisplayLoss())
            WriteDisplayLostLine();
        _exit(1);
    }
    if (!g_inHandler.exchange(true)) {
        const int savedErrno = errno;
        void* frames[kMaxFrames];
        const int frameCount = backtrace(frames, kMaxFrames);
        // The dump says it was saved only once everything before that line is in the file.
        TDumpOutcome outcome;
        const int dump = open(g_dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (dump < 0) {
            outcome = {TDumpOutcome::eNotCreated, errno};
        } else {
            if (!WriteSignalAndBacktrace(dump, signal, frames, frameCount))
                outcome = {TDumpOutcome::eNotWritten, errno};
            if (!WriteOutcome(dump, outcome) && outcome.kind == TDumpOutcome::eSaved)
                outcome = {TDumpOutcome::eNotWritten, errno};
            if (close(dump) != 0 && outcome.kind == TDumpOutcome::eSaved)
                outcome = {TDumpOutcome::eNotWritten, errno};
        }
        WriteReport(STDERR_FILENO, signal, frames, frameCount, outcome);
        WriteReport(g_logDescriptor.load(), signal, frames, frameCount, outcome);
        errno = savedErrno;
    }
    // The default action ends the process by the same signal.
    struct sigaction original = {};
    original.sa_handler = SIG_DFL;
    sigemptyset(&original.sa_mask);
    sigaction(signal, &original, nullptr);
    raise(signal);
}

} // namespace

void InstallCrashHandler(std::string_view name, std::string_view executableLine)
{
    CopyText(g_name, sizeof g_name, name.empty() ? std::string_view("Application") : name);
    CopyText(g_executableLine, sizeof g_executableLine, executableLine);
    g_folder[0] = '\0';
    PrepareReport();

    // backtrace loads its unwinder on first use; do that now, not inside the handler.
    void* warmUp[2];
    backtrace(warmUp, 2);

    stack_t stack = {};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = &OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kFatalSignals)
        sigaction(signal, &action, nullptr);
}

void SetCrashDumpFolder(std::string_view folder)
{
    CopyText(g_folder, sizeof g_folder, folder);
    PrepareReport();
}

void SetCrashLogDescriptor(int descriptor)
{
    g_logDescriptor.store(descriptor);
}

const char* GetCrashDumpPath()
{
    return g_dumpPath;
}

void SetCrashDisplayWatch(int descriptor, std::string_view lostLine, long utcOffsetSeconds)
{
    g_displayDescriptor.store(-1);
    CopyText(g_displayLostLine, sizeof g_displayLostLine, lostLine);
    g_utcOffset.store(utcOffsetSeconds);
    g_displayDescriptor.store(descriptor);
}

bool TakeDisplayLoss()
{
    static std::atomic<bool> s_taken{false};
    return !s_taken.exchange(true);
}

void WriteDisplayLostLine()
{
    // One write of at most a pipe's atomic size: an output that has room for it takes it whole
    // without waiting. The outputs' open descriptions are shared with the caller's shell and other
    // programs, so none of their flags is changed to make the write not wait.
    char line[32 + sizeof g_displayLostLine + 1];
    static_assert(sizeof line <= PIPE_BUF);
    char stamp[32];
    FormatStamp(stamp);
    const size_t stampLength = std::strlen(stamp);
    const size_t textLength = std::strlen(g_displayLostLine);
    std::memcpy(line, stamp, stampLength);
    std::memcpy(line + stampLength, g_displayLostLine, textLength);
    line[stampLength + textLength] = '\n';
    for (const int fd : {STDOUT_FILENO, g_logDescriptor.load()}) {
        if (fd < 0)
            continue;
        // The process ends after the line: an output that would make it wait goes without it.
        pollfd output = {fd, POLLOUT, 0};
        if (poll(&output, 1, 0) == 1 && (output.revents & POLLOUT) != 0)
            WriteAll(fd, line, stampLength + textLength + 1);
    }
}

bool CrashDisplayWatchClosed()
{
    const int fd = g_displayDescriptor.load();
    if (fd < 0)
        return false;
    // Nothing is ever asked on the connection: a read that finds its end is the server gone.
    char byte = 0;
    const ssize_t got = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}
