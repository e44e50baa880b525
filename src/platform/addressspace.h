#pragma once
// The layout of this process's address space, for reports of how much
// contiguous memory is still free when an allocation fails.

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
