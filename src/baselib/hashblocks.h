#pragma once
// The 64-byte block feeding that MD5 and SHA-1 share: bytes collect in the
// context's block until it is full, whole blocks of the input go straight to
// the transform. Private to the hash modules.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

/// Feeds count bytes; used is how many bytes the block already holds (0..63).
template <class Transform>
void FeedHashBlocks(uint8_t (&block)[64], size_t used, const uint8_t* data, size_t count, Transform transform)
{
    if (used) {
        const size_t take = std::min(count, 64 - used);
        std::memcpy(block + used, data, take);
        used += take;
        data += take;
        count -= take;
        if (used < 64)
            return;
        transform(block);
    }
    for (; count >= 64; count -= 64, data += 64)
        transform(data);
    if (count)
        std::memcpy(block, data, count);
}
