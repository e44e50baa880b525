#pragma once
// What every fuzz target shares: a one-time set-up of the log (fixed clock,
// stdout to /dev/null unless QJ_FUZZ_LOG is set, assertion lines optionally
// fatal), a check macro that turns a broken invariant into a crash libFuzzer
// reports, and a private scratch file for readers that only take a path.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "baselib/debuglink.h"
#include "baselib/log.h"
#include "baselib/wxstring.h"
#include "support/tempdir.h"

/// A broken invariant: print where and stop, so the input is kept as a crash.
#define FUZZ_CHECK(cond)                                                                                   \
    do {                                                                                                   \
        if (!(cond)) {                                                                                     \
            std::fprintf(stderr, "FUZZ_CHECK failed: %s at %s:%d\n", #cond, __FILE__, __LINE__);           \
            std::abort();                                                                                  \
        }                                                                                                  \
    } while (0)

namespace fuzz
{

#if defined(__clang__)
// Compares whose operands the fuzzer must not learn: it would copy them into inputs.
#define QJ_FUZZ_NOT_TRACED __attribute__((no_sanitize("coverage")))
#else
#define QJ_FUZZ_NOT_TRACED
#endif

/// Where the text of an assertion line starts ("assert failed: ..." right after the time stamp),
/// or npos for any other line. A plain loop, so that no compare hook sees it.
QJ_FUZZ_NOT_TRACED inline size_t FindAssertText(const char* line, size_t length)
{
    static const char kPrefix[] = "assert failed: ";
    size_t at = 0;
    while (at + 1 < length && !(line[at] == ':' && line[at + 1] == ' '))
        ++at;
    at += 2;
    for (size_t i = 0; kPrefix[i]; ++i)
        if (at + i >= length || line[at + i] != kPrefix[i])
            return std::string_view::npos;
    return at;
}

/// Receives every log line through the debugger-link hook. An assertion line stops the run when
/// the target says that outside data must never reach an assertion; otherwise each distinct one
/// is printed once to stderr (an assertion only logs in the engine, but one that outside data
/// reaches is worth a look).
class TFuzzLogLink : public TDebugLink
{
  public:
    TFuzzLogLink(bool fatalAsserts, std::string fatalText)
        : m_bFatalAsserts(fatalAsserts || fatalText == "1"), m_fatalText(fatalText == "1" ? "" : fatalText)
    {
    }

    int SendMessage(uint32_t code, const void* payload, size_t length) override
    {
        if (code != kMessageLogLine)
            return int(length);
        const char* line = static_cast<const char*>(payload);
        const size_t at = FindAssertText(line, length);
        if (at == std::string_view::npos)
            return int(length);
        const std::string_view text(line + at, length - at);
        if (m_bFatalAsserts || (!m_fatalText.empty() && text.find(m_fatalText) != std::string_view::npos)) {
            std::fprintf(stderr, "assertion reached from outside data: %.*s\n", int(length - at), line + at);
            std::abort();
        }
        if (m_seen.insert(std::string(line + at, length - at)).second)
            std::fprintf(stderr, "note: outside data reached %.*s\n", int(length - at), line + at);
        return int(length);
    }

  private:
    bool m_bFatalAsserts;
    std::string m_fatalText;
    std::set<std::string> m_seen;
};

/// Call first in every LLVMFuzzerTestOneInput; the set-up runs once per process.
inline void Initialise(bool fatalAsserts)
{
    static const bool s_done = [fatalAsserts] {
        // Every line is still formatted (a message with outside text is part of the reader), but
        // the stamp needs no clock and the text goes nowhere unless asked for.
        SetLogClock([] { return TLogClockReading{}; });
        SetLogLevel(eLogAssert);
        // QJ_FUZZ_FATAL_ASSERTS makes assertions fatal, to get the input that reaches one: "1" all of
        // them, other text those whose line contains it.
        const char* fatal = std::getenv("QJ_FUZZ_FATAL_ASSERTS");
        static TFuzzLogLink s_link(fatalAsserts, fatal ? fatal : "");
        SetDebugLink(&s_link);
        if (!std::getenv("QJ_FUZZ_LOG"))
            (void)std::freopen("/dev/null", "w", stdout);
        return true;
    }();
    (void)s_done;
}

/// One scratch file in a private folder, rewritten for every input.
class TScratchFile
{
  public:
    explicit TScratchFile(const char* name) : m_native(s_folder() / name), m_path(FromUTF8(m_native)) {}

    /// Replaces the file's content with the bytes; false when it cannot be written.
    bool Write(const uint8_t* data, size_t size) const
    {
        FILE* file = std::fopen(m_native.c_str(), "wb");
        if (!file)
            return false;
        const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
        return std::fclose(file) == 0 && ok;
    }
    /// The engine's path of the file.
    const wxString& Path() const { return m_path; }

  private:
    static TTempDir& s_folder()
    {
        static TTempDir s_dir;
        return s_dir;
    }

    std::string m_native;
    wxString m_path;
};

/// Reads little pieces off the front of the input: option bytes before the payload.
class TInput
{
  public:
    TInput(const uint8_t* data, size_t size) : m_pData(data), m_iSize(size) {}

    /// The next byte, 0 when none is left.
    uint8_t Byte()
    {
        if (m_iSize == 0)
            return 0;
        --m_iSize;
        return *m_pData++;
    }
    /// The rest of the input.
    const uint8_t* Data() const { return m_pData; }
    size_t Size() const { return m_iSize; }

  private:
    const uint8_t* m_pData;
    size_t m_iSize;
};

} // namespace fuzz
