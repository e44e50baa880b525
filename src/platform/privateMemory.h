#pragma once
// The process's private memory as the memory report counts it: pages no other process
// shares, swapped ones included.

#include <cstdint>
#include <initializer_list>
#include <string_view>

/// Private bytes of this process: Private_Clean + Private_Dirty + Swap of
/// /proc/self/smaps_rollup, or RssAnon + VmSwap of /proc/self/status where that file is missing;
/// 0 when neither can be read. Any thread.
int64_t GetPrivateBytes();

/// RssAnon + VmSwap of /proc/self/status: the fallback of GetPrivateBytes, and a cheap estimate
/// where the rollup's walk of the whole memory map costs too much; 0 when unreadable. Any thread.
int64_t GetStatusPrivateBytes();

/// The sum of the "kB" fields named in names found in the text of a /proc memory file, in
/// bytes; false when none of them is there.
bool SumProcMemoryFields(std::string_view text, std::initializer_list<std::string_view> names, int64_t& bytes);
