#include "baselib/log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "baselib/debuglink.h"
#include "baselib/wxstring.h"
#include "platform/clock.h"
#include "platform/localtime.h"

namespace {

std::atomic<int> s_iLogLevel{eLogAssert};

// The mutex, buffer and clock live until the process ends (never destroyed),
// so code running in static destructors can still log.
struct TLogState {
    std::recursive_mutex m_mutex;
    char16_t* m_pLine = nullptr;
    wxLogFile* m_pTarget = nullptr;
    TLogClock m_clock;
    // The local time of the last stamped second: lines come many to a second.
    int64_t m_iStampSecond = INT64_MIN;
    std::tm m_stampTime{};
    int64_t m_iLastStampMs = 0;
    bool m_bRecordingErrors = false;
    std::vector<wxString> m_errorRecord;
};

/// How many error lines the record keeps: the first ones name the cause.
constexpr size_t kErrorRecordLines = 32;

TLogState& State()
{
    static TLogState* const s_pState = new TLogState;
    return *s_pState;
}

// Created before main so the first line never races the mutex's creation.
[[maybe_unused]] const TLogState& s_earlyState = State();

/// Runs under the log mutex. Seconds and milliseconds come from one reading of the wall clock,
/// held so that a stamp never goes back when the clock is set back.
TLogClockReading ReadDefaultClock(TLogState& state)
{
    TLogClockReading reading;
    const int64_t nowMs = std::max(PlatformWallClockMs(), state.m_iLastStampMs);
    state.m_iLastStampMs = nowMs;
    const int64_t seconds = nowMs / 1000;
    if (seconds != state.m_iStampSecond) {
        if (PlatformToLocalTime(seconds, state.m_stampTime))
            state.m_iStampSecond = seconds;
        else
            state.m_stampTime = std::tm{};
    }
    reading.m_iHour = state.m_stampTime.tm_hour;
    reading.m_iMinute = state.m_stampTime.tm_min;
    reading.m_iSecond = state.m_stampTime.tm_sec;
    reading.m_ticks = static_cast<uint64_t>(nowMs);
    return reading;
}

/// Writes one line to every output; an error line also goes to the error record.
void WriteLine(const char16_t* format, TFormatArgs args, bool error);
/// WriteLine with the log's mutex held by the caller.
void WriteLineHeld(TLogState& state, const char16_t* format, TFormatArgs args, bool error);

} // namespace

void SetLogClock(TLogClock clock)
{
    TLogState& state = State();
    std::lock_guard lock(state.m_mutex);
    state.m_clock = std::move(clock);
}

int GetLogLevel()
{
    return s_iLogLevel.load(std::memory_order_relaxed);
}

void SetLogLevel(int level)
{
    s_iLogLevel.store(level, std::memory_order_relaxed);
}

wxLogFile* SetLogTarget(wxLogFile* target)
{
    TLogState& state = State();
    std::lock_guard lock(state.m_mutex);
    state.m_pTarget = target;
    return nullptr;
}

void LogMessageV(const char16_t* format, TFormatArgs args)
{
    WriteLine(format, args, false);
}

void LogErrorMessageV(const char16_t* format, TFormatArgs args)
{
    WriteLine(format, args, true);
}

bool TryLogMessageV(const char16_t* format, TFormatArgs args)
{
    TLogState& state = State();
    std::unique_lock lock(state.m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    WriteLineHeld(state, format, args, false);
    return true;
}

void StartErrorRecord()
{
    TLogState& state = State();
    std::lock_guard lock(state.m_mutex);
    state.m_errorRecord.clear();
    state.m_bRecordingErrors = true;
}

std::vector<wxString> TakeErrorRecord()
{
    TLogState& state = State();
    std::lock_guard lock(state.m_mutex);
    state.m_bRecordingErrors = false;
    return std::move(state.m_errorRecord);
}

namespace
{

void WriteLine(const char16_t* format, TFormatArgs args, bool error)
{
    TLogState& state = State();
    std::lock_guard lock(state.m_mutex);
    WriteLineHeld(state, format, args, error);
}

void WriteLineHeld(TLogState& state, const char16_t* format, TFormatArgs args, bool error)
{
    if (!state.m_pLine)
        state.m_pLine = new char16_t[kLogLineUnits];
    char16_t* const line = state.m_pLine;

    const TLogClockReading now = state.m_clock ? state.m_clock() : ReadDefaultClock(state);
    const int prefix = FormatBuffer(line, kLogLineUnits, u"%d:%02d:%02d.%03d: ", now.m_iHour, now.m_iMinute,
                                    now.m_iSecond, static_cast<int>(now.m_ticks % 1000));
    FormatBufferV(line + prefix, kLogLineUnits - static_cast<size_t>(prefix), format, args);
    if (error && state.m_bRecordingErrors && state.m_errorRecord.size() < kErrorRecordLines)
        state.m_errorRecord.emplace_back(std::u16string_view(line + prefix));

    // Own copy: a nested line on this thread (from an output below) reuses the buffer.
    std::string utf8;
    WideToUTF8(utf8, line);

    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);

    if (TDebugLink* link = GetDebugLink())
        link->SendMessage(kMessageLogLine, utf8.data(), utf8.size());

    if (wxLogFile* target = state.m_pTarget; target && target->m_pStream) {
        errno = 0;
        const bool written = std::fwrite(utf8.data(), 1, utf8.size(), target->m_pStream) == utf8.size() &&
                             std::fputc('\n', target->m_pStream) != EOF &&
                             std::fflush(target->m_pStream) == 0;
        if (!written && !target->m_bWriteFailureSaid) {
            // Said once: the next lines fail alike, and the log itself cannot carry the news.
            const int cause = errno;
            target->m_bWriteFailureSaid = true;
            std::fprintf(stderr,
                         "The log file '%s' cannot be written: %s. Its lines go to standard output only.\n",
                         target->m_strDisplayPath.c_str(), cause ? std::strerror(cause) : "write error");
            std::fflush(stderr);
        }
    }
}

} // namespace

void LogMessageUTF8(const wxString& format, const char* text)
{
    LogMessage(format.c_str(), wxString(text));
}

void LogInt(const char16_t* format, int value)
{
    LogMessage(format, value);
}

void LogStr(const char16_t* format, std::string_view text)
{
    LogMessage(format, FromUTF8(text));
}

void LogStrInt(const char16_t* format, std::string_view text, int value)
{
    LogMessage(format, FromUTF8(text), value);
}

void LogStrDouble(const char16_t* format, std::string_view text, double value)
{
    LogMessage(format, FromUTF8(text), value);
}

void LogStrStr(const char16_t* format, std::string_view first, std::string_view second)
{
    LogMessage(format, FromUTF8(first), FromUTF8(second));
}

void LogAssertFailure(const char16_t* format, const char* text, const char* file, int line)
{
    LogMessage(format, wxString(text), wxString(file), line);
}

void Assert(bool condition, const char* text, const char* file, int line)
{
    if (condition || GetLogLevel() < eLogAssert)
        return;
    const wxString format("assert failed: %s in %s:%d");
    LogAssertFailure(format.c_str(), text, file, line);
}
