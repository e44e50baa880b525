/*
 * Sorts float keys by their bit patterns, writing only rank arrays. Prepare sizes the buffers and
 * sets identity ranks; Sort then refines m_pRanks, which is kept between calls so that the next
 * Sort can start from the previous order. A byte pass reads m_pRanks, writes m_pRanks2 and swaps
 * the two, so m_pRanks holds the result however many passes were skipped.
 */
#include "baselib/sort.h"

#include <cstring>
#include <new>
#include <utility>

#include "baselib/log.h"

namespace {

uint32_t KeyBits(float key)
{
    uint32_t bits;
    std::memcpy(&bits, &key, sizeof(bits));
    return bits;
}

} // namespace

bool TRadixSorter::Prepare(uint32_t capacity, uint32_t count, uint32_t stride)
{
    if (capacity == 0)
        return false;
    if (capacity <= m_iCapacity) {
        if (stride == m_iStride) {
            // Leaves the ranks of the last sort in place for the early exit in Sort.
            if (count == m_iCount)
                return false;
            ResetRanks(count);
            return true;
        }
        capacity = m_iCapacity;
    }
    Reallocate(capacity, count, stride);
    return true;
}

void TRadixSorter::Reallocate(uint32_t capacity, uint32_t count, uint32_t stride)
{
    if (capacity == m_iCapacity && count == m_iCount && stride == m_iStride)
        return;
    m_pRanks.reset();
    m_pRanks2.reset();
    // Zeroed before allocating, so after a failure the sorter counts as unprepared: ResetRanks
    // returns at once, Sort of two or more keys gives false, and a later Prepare tries again.
    m_iCapacity = 0;
    m_iCount = 0;
    m_iStride = stride;
    m_pRanks.reset(new (std::nothrow) uint32_t[capacity]);
    m_pRanks2.reset(new (std::nothrow) uint32_t[capacity]);
    if (!m_pRanks || !m_pRanks2) {
        LogAt(eLogError, u"TRadixSorter: could not allocate ranks for %u keys", capacity);
        m_pRanks.reset();
        m_pRanks2.reset();
        return;
    }
    m_iCapacity = capacity;
    ResetRanks(count);
}

void TRadixSorter::ResetRanks(uint32_t n)
{
    if (m_iCapacity == 0 || !m_pRanks)
        return;
    Assert(n <= m_iCapacity, "maxused <= Size", "sort", 89);
    if (n > m_iCapacity)
        return;
    m_iCount = n;
    // Ranks step by the stride: with stride 3 they are 0, 3, 6, usable directly as indices into
    // keys.
    for (uint32_t i = 0; i < n; ++i)
        m_pRanks[i] = i * m_iStride;
}

bool TRadixSorter::Sort(const float* keys, uint32_t nb)
{
    if (nb < 2)
        return true;
    if (nb != m_iCount)
        ResetRanks(nb);
    if (nb != m_iCount || !keys) {
        // Not prepared for this many keys: the ranks could not describe them.
        QJ_ASSERT(nb == m_iCount && keys);
        return false;
    }

    std::memset(m_histograms, 0, sizeof(m_histograms));
    uint32_t* ranks = m_pRanks.get();
    auto countKey = [this](uint32_t bits) {
        ++m_histograms[0][bits & 0xFF];
        ++m_histograms[1][(bits >> 8) & 0xFF];
        ++m_histograms[2][(bits >> 16) & 0xFF];
        ++m_histograms[3][bits >> 24];
    };

    // Coherence check first: keys still in the previous order cost one walk without histograms.
    float previous = keys[ranks[0]];
    uint32_t k = 1;
    for (; k < nb; ++k) {
        const float current = keys[ranks[k]];
        if (current < previous)
            break;
        previous = current;
    }
    if (k == nb)
        return false;
    // The counts do not depend on the order of the keys, so one walk serves all four passes.
    for (uint32_t i = 0; i < nb; ++i)
        countKey(KeyBits(keys[size_t(i) * m_iStride]));

    uint32_t negatives = 0;
    for (int i = 128; i < 256; ++i)
        negatives += m_histograms[3][i];

    const uint32_t firstBits = KeyBits(keys[0]);
    for (int j = 0; j < 4; ++j) {
        const uint32_t* histogram = m_histograms[j];
        const uint32_t shift = uint32_t(8 * j);
        const uint32_t sharedByte = (firstBits >> shift) & 0xFF;
        uint32_t* target = m_pRanks2.get();
        ranks = m_pRanks.get();

        // When all keys share this byte, a plain pass would reproduce the current order, so it is
        // skipped.
        if (histogram[sharedByte] == nb) {
            if (j == 3 && sharedByte >= 128) {
                // All negative: their bit patterns run in reverse float order.
                for (uint32_t i = 0; i < nb; ++i)
                    target[i] = ranks[nb - 1 - i];
                std::swap(m_pRanks, m_pRanks2);
            }
            continue;
        }

        if (j < 3) {
            m_offsets[0] = 0;
            for (int i = 1; i < 256; ++i)
                m_offsets[i] = m_offsets[i - 1] + histogram[i - 1];
            for (uint32_t k = 0; k < nb; ++k) {
                const uint32_t id = ranks[k];
                const uint32_t b = (KeyBits(keys[id]) >> shift) & 0xFF;
                // Taking ids in rank order keeps ties in the order set by the lower bytes; without
                // that the earlier passes would be lost.
                target[m_offsets[b]++] = id;
            }
        } else {
            // Positive keys follow all negative ones; negative buckets fill from their ends.
            m_offsets[0] = negatives;
            for (int i = 1; i < 128; ++i)
                m_offsets[i] = m_offsets[i - 1] + histogram[i - 1];
            // Keys -1, 2, -3 have top bytes 0xBF, 0x40, 0xC0: negatives is 2, so key 2 goes to
            // slot 2; bucket 0xC0 ends at 1 and 0xBF at 2, which gives -3, -1, 2.
            m_offsets[255] = 0;
            for (int i = 254; i >= 128; --i)
                m_offsets[i] = m_offsets[i + 1] + histogram[i + 1];
            // Turns the start of each negative bucket into its end; filling downwards reverses the
            // ascending magnitudes left by the earlier passes.
            for (int i = 128; i < 256; ++i)
                m_offsets[i] += histogram[i];
            for (uint32_t k = 0; k < nb; ++k) {
                const uint32_t id = ranks[k];
                const uint32_t b = KeyBits(keys[id]) >> 24;
                if (b < 128)
                    target[m_offsets[b]++] = id;
                else
                    target[--m_offsets[b]] = id;
            }
        }
        std::swap(m_pRanks, m_pRanks2);
    }
    return true;
}
