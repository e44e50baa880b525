#pragma once
// Collects the log lines written while it lives, through the debugger-link hook
// of the log, and raises the log level so that every line is written. Restores
// the previous link and level when destroyed. One at a time, main thread.

#include <string>
#include <vector>

#include "baselib/debuglink.h"
#include "baselib/log.h"

class TLogCapture : public TDebugLink
{
  public:
    explicit TLogCapture(int level = eLogAssert)
        : m_pPrevious(GetDebugLink()), m_iPreviousLevel(GetLogLevel())
    {
        SetLogLevel(level);
        SetDebugLink(this);
    }
    ~TLogCapture() override
    {
        SetDebugLink(m_pPrevious);
        SetLogLevel(m_iPreviousLevel);
    }
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    int SendMessage(uint32_t code, const void* payload, size_t length) override
    {
        if (code == kMessageLogLine)
            m_lines.emplace_back(static_cast<const char*>(payload), length);
        return static_cast<int>(length);
    }

    /// The captured lines, UTF-8, each with its time-stamp prefix.
    const std::vector<std::string>& Lines() const { return m_lines; }
    /// True when some line contains text.
    bool Contains(const std::string& text) const
    {
        for (const auto& line : m_lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    /// The text of each line after its time-stamp prefix ("h:mm:ss.mmm: ").
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& line : m_lines) {
            const size_t pos = line.find(": ");
            texts.push_back(pos == std::string::npos ? line : line.substr(pos + 2));
        }
        return texts;
    }
    void Clear() { m_lines.clear(); }

  private:
    TDebugLink* m_pPrevious;
    int m_iPreviousLevel;
    std::vector<std::string> m_lines;
};
