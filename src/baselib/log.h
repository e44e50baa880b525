#pragma once
// The one diagnostic channel: stamped lines to standard output, the debugger
// link and messages.log, each line whole under one recursive mutex. The log
// never filters; callers compare the level themselves (or use LogAt).

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/format.h"

enum eLogLevel : int { eLogError = 0, eLogWarning = 1, eLogInfo = 2, eLogAssert = 3 };

/// Holds the log file's stream; the start-up code owns both.
class wxLogFile {
public:
    FILE* m_pStream = nullptr;
    /// The file as a person reads its name; the one line on standard error about a write that
    /// failed names it (a full disk would otherwise lose every line without a word).
    std::string m_strDisplayPath;
    bool m_bWriteFailureSaid = false;
};

/// Units of the line buffer: prefix and message hold at most one less, plus the NUL.
constexpr size_t kLogLineUnits = 10024;

/// What a line's time stamp is made of: local time of day and milliseconds whose
/// remainder by 1000 is the fraction of that second.
struct TLogClockReading {
    int m_iHour = 0;
    int m_iMinute = 0;
    int m_iSecond = 0;
    uint64_t m_ticks = 0; // milliseconds; the stamp shows them modulo 1000
};
using TLogClock = std::function<TLogClockReading()>;

/// Replaces the stamp's clock (for tests); an empty function restores the
/// local wall clock, read once per line to the millisecond. Thread-safe.
void SetLogClock(TLogClock clock);

int GetLogLevel();
void SetLogLevel(int level);
/// Stores the target (may be null) and returns null.
wxLogFile* SetLogTarget(wxLogFile* target);

/// Writes one line whatever the level.
void LogMessageV(const char16_t* format, TFormatArgs args);

template <class... Args>
void LogMessage(const char16_t* format, const Args&... args)
{
    const std::array<TFormatArg, sizeof...(Args)> list{TFormatArg(args)...};
    LogMessageV(format, list);
}

/// LogMessageV from a thread that must not wait for the log: while another thread holds it (its
/// write waits on an output nobody reads) nothing is written and the result is false.
bool TryLogMessageV(const char16_t* format, TFormatArgs args);

template <class... Args>
bool TryLogMessage(const char16_t* format, const Args&... args)
{
    const std::array<TFormatArg, sizeof...(Args)> list{TFormatArg(args)...};
    return TryLogMessageV(format, list);
}

/// LogMessageV for a line logged at level Error: also kept by the error record.
void LogErrorMessageV(const char16_t* format, TFormatArgs args);

/// From now on the texts (without their stamps) of the lines logged at level Error through LogAt
/// are kept, the first 32 of them; a new start forgets the earlier ones. Thread-safe.
void StartErrorRecord();
/// The kept texts, in their order; the record stops. Thread-safe.
std::vector<wxString> TakeErrorRecord();

template <class... Args>
void Log(const wxString& format, const Args&... args)
{
    LogMessage(format.c_str(), args...);
}

/// Logs only when the process-wide level is at least level.
template <class... Args>
void LogAt(int level, const char16_t* format, const Args&... args)
{
    if (GetLogLevel() < level)
        return;
    if (level != eLogError) {
        LogMessage(format, args...);
        return;
    }
    const std::array<TFormatArg, sizeof...(Args)> list{TFormatArg(args)...};
    LogErrorMessageV(format, list);
}

/// format holds one %s; text is UTF-8.
void LogMessageUTF8(const wxString& format, const char* text);

/// One line whose arguments include UTF-8 texts, converted to wide text before formatting. Like
/// LogMessage they write whatever the level: the caller compares it first.
void LogInt(const char16_t* format, int value);
void LogStr(const char16_t* format, std::string_view text);
void LogStrInt(const char16_t* format, std::string_view text, int value);
void LogStrDouble(const char16_t* format, std::string_view text, double value);
void LogStrStr(const char16_t* format, std::string_view first, std::string_view second);
void LogAssertFailure(const char16_t* format, const char* text, const char* file, int line);
/// Logs "assert failed: ..." at level 3 when condition is false; never stops.
void Assert(bool condition, const char* text, const char* file, int line);

#define QJ_ASSERT(cond) Assert(static_cast<bool>(cond), #cond, __FILE__, __LINE__)
