#include "platform/addressspace.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include <sys/mman.h>

namespace {

// Top of user space on x86_64 Linux (47-bit addresses, last page reserved).
constexpr uint64_t kUserSpaceTop = 0x00007ffffffff000ull;

// Transparent huge pages on x86_64.
constexpr uintptr_t kLargePageSize = 2u * 1024 * 1024;

// The largest threshold above which the C library maps an allocation on its own (64-bit glibc).
constexpr size_t kOwnMappingSize = 32u * 1024 * 1024;

} // namespace

bool PlatformQueryAddressRegions(std::vector<TAddressRegion>& regions)
{
    regions.clear();
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return false;

    uint64_t covered = 0;
    char line[4096];
    while (std::fgets(line, sizeof(line), maps)) {
        uint64_t start = 0, end = 0;
        if (std::sscanf(line, "%" SCNx64 "-%" SCNx64, &start, &end) != 2 || end <= start)
            continue;
        if (start >= kUserSpaceTop)
            break;
        if (start < covered)
            start = covered;
        if (start > covered)
            regions.push_back({covered, start - covered, true});
        if (end > start)
            regions.push_back({start, end - start, false});
        covered = std::max(covered, end);
    }
    std::fclose(maps);
    if (regions.empty())
        return false;
    if (covered < kUserSpaceTop)
        regions.push_back({covered, kUserSpaceTop - covered, true});
    return true;
}

void PlatformAdviseLargePages(void* data, size_t size)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t begin = (start + kLargePageSize - 1) & ~(kLargePageSize - 1);
    const uintptr_t end = (start + size) & ~(kLargePageSize - 1);
    // Smaller blocks may come from the C library's shared heap, where the hint would outlive the
    // block and reach whatever is allocated there later; blocks this large are mapped alone and
    // unmapped when freed.
    if (data && size >= kOwnMappingSize && end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}
