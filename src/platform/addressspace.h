#pragma once
// The layout of this process's address space, for reports of how much
// contiguous memory is still free when an allocation fails, and hints about
// how large blocks are used.

#include <cstddef>
#include <cstdint>
#include <vector>

/// One region of the address space.
struct TAddressRegion {
    uint64_t m_base = 0;
    uint64_t m_size = 0;
    bool m_bFree = false;
};

/// Fills regions in address order from 0 to the top of user space, free gaps included;
/// false (regions empty) when the layout cannot be read.
bool PlatformQueryAddressRegions(std::vector<TAddressRegion>& regions);

/// Asks the system to back the whole large pages inside [data, data + size) with large pages: a block
/// filled right after it is allocated then takes a page fault per large page instead of one per small
/// page. Only a hint, given only for blocks of 32 MiB and more (mapped on their own); nothing happens
/// where the system has no such pages.
void PlatformAdviseLargePages(void* data, size_t size);
