#pragma once
// Radix sorter for float keys sitting at a fixed stride inside an array of
// records: it never moves the records, it produces ranks (key indices in
// ascending key order). LSD passes over the four bytes of the bit pattern with
// a sign fix-up in the last pass, skipped passes for shared bytes, and an early
// exit when the previous order still holds.

#include <cstdint>
#include <memory>

class TRadixSorter {
public:
    TRadixSorter() = default;
    ~TRadixSorter() = default;
    TRadixSorter(const TRadixSorter&) = delete;
    TRadixSorter& operator=(const TRadixSorter&) = delete;

    /// Readies the sorter for count keys stride floats apart; buffers never shrink. True when anything
    /// changed.
    bool Prepare(uint32_t capacity, uint32_t count, uint32_t stride);
    /// Replaces both rank buffers unless capacity, count and stride are all unchanged.
    void Reallocate(uint32_t capacity, uint32_t count, uint32_t stride);
    /// Identity ranks for n keys; n above the capacity asserts and changes nothing.
    void ResetRanks(uint32_t n);
    /// Sorts nb keys starting at keys; false when the current ranks were already ascending
    /// (or the sorter was not prepared for nb keys) and nothing changed.
    bool Sort(const float* keys, uint32_t nb);

    /// Entry k is the float index (from the first key) of the k-th smallest key; record = rank / stride.
    const uint32_t* GetRanks() const { return m_pRanks.get(); }
    uint32_t GetCount() const { return m_iCount; }
    uint32_t GetCapacity() const { return m_iCapacity; }
    uint32_t GetStride() const { return m_iStride; }

private:
    uint32_t m_iCapacity = 0;
    uint32_t m_iCount = 0;
    uint32_t m_iStride = 0;
    std::unique_ptr<uint32_t[]> m_pRanks;
    std::unique_ptr<uint32_t[]> m_pRanks2;
    uint32_t m_histograms[4][256] = {};
    uint32_t m_offsets[256] = {};
};
