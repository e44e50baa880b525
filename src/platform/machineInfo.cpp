/*
 * Reads a /proc file whole, splits it into "key: value" lines and picks out the figures it knows
 * by exact key. The Read functions fetch the text and hand it to the matching Parse function,
 * which works on any text. ForEachProcLine drives both parsers and passes views into that text, so
 * a visitor must copy what it keeps.
 */
#include "platform/machineInfo.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace
{

bool ReadProcText(const char* path, std::string& text)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

// Text of nothing but blanks gives an empty view.
std::string_view TrimProcBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

/// Calls visit(key, value) for every "key: value" line, the key and value trimmed; visit
/// returns false to stop.
template <class Visit> void ForEachProcLine(const std::string& text, Visit visit)
{
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline ends at the end of the text.
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + start, end - start);
        // The first colon splits the line, so later ones stay in the value; lines without a colon
        // are skipped.
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos &&
            !visit(TrimProcBlanks(line.substr(0, colon)), TrimProcBlanks(line.substr(colon + 1))))
            return;
        start = end + 1;
    }
}

/// The leading decimal number of value (kilobytes in the memory files); 0 without one.
uint64_t ProcNumber(std::string_view value)
{
    // Stops at the first non-digit: "16384 kB" gives 16384. The value must already be trimmed,
    // since a leading blank would give 0.
    uint64_t number = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            break;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    return number;
}

} // namespace

TPlatformCpuInfo PlatformParseCpuInfo(const std::string& text)
{
    TPlatformCpuInfo info;
    // The first "processor" line passes because neither figure has been found yet. Once one has,
    // the next such line stops the walk, even if the other is still missing.
    ForEachProcLine(text, [&info](std::string_view key, std::string_view value) {
        // A second "processor" line begins the next processor: the first one's lines are read.
        if (key == "processor" && (info.m_bHasModel || info.m_bHasMHz))
            return false;
        if (key == "model name" && !info.m_bHasModel) {
            info.m_bHasModel = true;
            info.m_model = std::string(value);
        } else if (key == "cpu MHz" && !info.m_bHasMHz && !value.empty()) {
            info.m_bHasMHz = true;
            // strtod needs a terminated string, which a view is not, hence the copy. A value of
            // 2399.998 becomes 2399.
            info.m_iMHz = static_cast<int>(std::strtod(std::string(value).c_str(), nullptr));
        }
        return true;
    });
    return info;
}

TPlatformMemInfo PlatformParseMemInfo(const std::string& text)
{
    TPlatformMemInfo info;
    ForEachProcLine(text, [&info](std::string_view key, std::string_view value) {
        if (key == "MemTotal")
            info.m_memTotalKb = ProcNumber(value);
        else if (key == "MemAvailable")
            info.m_memAvailableKb = ProcNumber(value);
        else if (key == "SwapTotal")
            info.m_swapTotalKb = ProcNumber(value);
        else if (key == "SwapFree")
            info.m_swapFreeKb = ProcNumber(value);
        // The walk goes on to the end, so the order of the lines does not matter and a repeated
        // key keeps its last value.
        return true;
    });
    return info;
}

bool PlatformReadCpuInfo(TPlatformCpuInfo& info)
{
    std::string text;
    info = ReadProcText("/proc/cpuinfo", text) ? PlatformParseCpuInfo(text) : TPlatformCpuInfo();
    // False for an empty file as well as an unreadable one; info is overwritten either way.
    return !text.empty();
}

bool PlatformReadMemInfo(TPlatformMemInfo& info)
{
    std::string text;
    info = ReadProcText("/proc/meminfo", text) ? PlatformParseMemInfo(text) : TPlatformMemInfo();
    return !text.empty();
}
