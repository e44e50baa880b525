/*
 * Measures the process's private memory, swapped pages included, by adding up fields of its /proc
 * files. GetPrivateBytes prefers the smaps_rollup totals and falls back to the coarser status
 * figures when that file is unreadable or has none of the wanted fields.
 */
#include "platform/privateMemory.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace {

std::string ReadProcFile(const char* path)
{
    std::string text;
    FILE* file = std::fopen(path, "r");
    if (!file)
        return text;
    char buffer[4096];
    size_t count;
    // Read in blocks until nothing more comes, because /proc files do not report their size
    // beforehand.
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
    std::fclose(file);
    return text;
}

} // namespace

bool SumProcMemoryFields(std::string_view text, std::initializer_list<std::string_view> names, int64_t& bytes)
{
    bytes = 0;
    bool found = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        // The key is not trimmed and must match a name exactly.
        const std::string_view key = line.substr(0, colon);
        for (std::string_view name : names) {
            if (key != name)
                continue;
            const std::string value(line.substr(colon + 1));
            // The figures are in kilobytes: "Swap: 12 kB" adds 12288. strtoll skips the blanks
            // before the number.
            bytes += std::strtoll(value.c_str(), nullptr, 10) * 1024;
            found = true;
        }
    }
    // Tells a real total of 0 from a text without the fields.
    return found;
}

int64_t GetPrivateBytes()
{
    int64_t bytes = 0;
    const std::string rollup = ReadProcFile("/proc/self/smaps_rollup");
    if (!rollup.empty() && SumProcMemoryFields(rollup, {"Private_Clean", "Private_Dirty", "Swap"}, bytes))
        return bytes;
    return GetStatusPrivateBytes();
}

int64_t GetStatusPrivateBytes()
{
    int64_t bytes = 0;
    const std::string status = ReadProcFile("/proc/self/status");
    if (SumProcMemoryFields(status, {"RssAnon", "VmSwap"}, bytes))
        return bytes;
    return 0;
}
