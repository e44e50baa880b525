#include "platform/addressspace.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

// Top of user space on x86_64 Linux (47-bit addresses, last page reserved).
constexpr uint64_t kUserSpaceTop = 0x00007ffffffff000ull;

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
