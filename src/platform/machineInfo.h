#pragma once
// Figures of the machine and the process as the kernel's /proc files give them: the processor's
// model and clock, the memory and swap totals, and the process's private memory. Each reader
// takes the file's text, so that any text can be read the same way.

#include <cstdint>
#include <string>

struct TPlatformCpuInfo {
    bool m_bHasModel = false;
    std::string m_model; ///< "model name" of the first processor, blanks trimmed
    bool m_bHasMHz = false;
    int m_iMHz = 0; ///< "cpu MHz" of the first processor, truncated
};

/// Kilobyte figures of /proc/meminfo; a line that is missing leaves its figure 0.
struct TPlatformMemInfo {
    uint64_t m_memTotalKb = 0;
    uint64_t m_memAvailableKb = 0;
    uint64_t m_swapTotalKb = 0;
    uint64_t m_swapFreeKb = 0;
};

/// The first processor's lines of a /proc/cpuinfo text.
TPlatformCpuInfo PlatformParseCpuInfo(const std::string& text);
/// The figures of a /proc/meminfo text.
TPlatformMemInfo PlatformParseMemInfo(const std::string& text);

/// The readers on this machine's files; a file that cannot be read gives the empty figures.
bool PlatformReadCpuInfo(TPlatformCpuInfo& info);
bool PlatformReadMemInfo(TPlatformMemInfo& info);
