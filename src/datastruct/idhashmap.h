#pragma once
// A flat hash map from 32-bit keys to int values: one power-of-two array of
// (key, value) pairs with linear probing, at most half full, so that a lookup
// reads one or two neighbouring pairs and compares the stored key. Tables keep
// their rows' positions in one, keyed by object number.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class IdHashMap
{
  public:
    /// bucketCount is the first capacity, rounded up to a power of two and allocated with the
    /// first entry; the map doubles whenever it would become more than half full.
    explicit IdHashMap(uint32_t bucketCount) : m_iFirstCapacity(RoundUp(bucketCount)) {}

    size_t size() const { return m_iCount; }
    uint32_t GetBucketCount() const
    {
        return m_slots.empty() ? m_iFirstCapacity : static_cast<uint32_t>(m_slots.size());
    }

    /// The value of key, or null.
    const int* find(uint32_t key) const
    {
        if (key == kFreeKey)
            return m_bFreeKeyUsed ? &m_iFreeKeyValue : nullptr;
        if (m_slots.empty())
            return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & m_iMask) {
            const TSlot& slot = m_slots[i];
            if (slot.key == key)
                return &slot.value;
            if (slot.key == kFreeKey)
                return nullptr;
        }
    }
    int* find(uint32_t key) { return const_cast<int*>(std::as_const(*this).find(key)); }

    /// Find or insert: a missing key is added with value 0.
    int& operator[](uint32_t key)
    {
        if (key == kFreeKey) {
            if (!m_bFreeKeyUsed) {
                m_bFreeKeyUsed = true;
                m_iFreeKeyValue = 0;
                ++m_iCount;
            }
            return m_iFreeKeyValue;
        }
        if (int* found = find(key))
            return *found;
        if ((m_iCount + 1) * 2 > m_slots.size())
            Grow();
        size_t i = Home(key);
        while (m_slots[i].key != kFreeKey)
            i = (i + 1) & m_iMask;
        m_slots[i] = {key, 0};
        NoteUsed(i);
        ++m_iCount;
        return m_slots[i].value;
    }

    /// Removes key; false when it is not there.
    bool Erase(uint32_t key)
    {
        if (key == kFreeKey) {
            if (!m_bFreeKeyUsed)
                return false;
            m_bFreeKeyUsed = false;
            --m_iCount;
            return true;
        }
        if (m_slots.empty())
            return false;
        size_t hole = Home(key);
        while (m_slots[hole].key != key) {
            if (m_slots[hole].key == kFreeKey)
                return false;
            hole = (hole + 1) & m_iMask;
        }
        // Backward shift: every later pair of the run that may live in the hole moves into it,
        // so that no lookup stops early at a free pair.
        for (size_t next = (hole + 1) & m_iMask; m_slots[next].key != kFreeKey; next = (next + 1) & m_iMask) {
            const size_t home = Home(m_slots[next].key);
            const bool staysPut = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (!staysPut) {
                m_slots[hole] = m_slots[next];
                hole = next;
            }
        }
        m_slots[hole].key = kFreeKey;
        --m_iCount;
        return true;
    }

    /// Calls f(key, value&) for every entry.
    template <class F> void ForEach(F&& f)
    {
        if (m_bFreeKeyUsed)
            f(kFreeKey, m_iFreeKeyValue);
        for (TSlot& slot : m_slots)
            if (slot.key != kFreeKey)
                f(slot.key, slot.value);
    }

    /// Removes every entry; the capacity stays. Walks only the pairs used since the last clear
    /// while they are few: every project load clears every table's map.
    void clear()
    {
        // Erase frees its pair: an empty map has nothing to sweep.
        if (m_iCount != 0 && m_bUsedOverflow) {
            for (TSlot& slot : m_slots)
                slot.key = kFreeKey;
        } else if (m_iCount != 0) {
            for (uint32_t i : m_used)
                m_slots[i].key = kFreeKey;
        }
        m_used.clear();
        m_bUsedOverflow = false;
        m_bFreeKeyUsed = false;
        m_iCount = 0;
    }

  private:
    /// Marks a free pair; never a key of a table (a sign-extended 24-bit number), and kept
    /// beside the array when used as a key all the same.
    static constexpr uint32_t kFreeKey = 0x80000000u;

    struct TSlot {
        uint32_t key;
        int value;
    };

    static uint32_t RoundUp(uint32_t count)
    {
        uint32_t capacity = 16;
        while (capacity < count && capacity < (1u << 30))
            capacity *= 2;
        return capacity;
    }

    /// Fibonacci hashing: consecutive numbers spread evenly over the array.
    size_t Home(uint32_t key) const { return static_cast<size_t>((key * 0x9E3779B1u) >> m_iShift) & m_iMask; }

    /// Records pair i as used, for clear; past a quarter of the array clear sweeps it all.
    void NoteUsed(size_t i)
    {
        if (m_bUsedOverflow)
            return;
        if (m_used.size() >= m_slots.size() / 4) {
            m_bUsedOverflow = true;
            std::vector<uint32_t>().swap(m_used);
            return;
        }
        m_used.push_back(static_cast<uint32_t>(i));
    }

    void Grow()
    {
        std::vector<TSlot> old;
        old.swap(m_slots);
        const size_t capacity = old.empty() ? m_iFirstCapacity : old.size() * 2;
        m_slots.assign(capacity, TSlot{kFreeKey, 0});
        m_iMask = capacity - 1;
        m_iShift = 32;
        for (size_t c = capacity; c > 1; c /= 2)
            --m_iShift;
        m_used.clear();
        m_bUsedOverflow = false;
        for (const TSlot& slot : old) {
            if (slot.key == kFreeKey)
                continue;
            size_t i = Home(slot.key);
            while (m_slots[i].key != kFreeKey)
                i = (i + 1) & m_iMask;
            m_slots[i] = slot;
            NoteUsed(i);
        }
    }

    std::vector<TSlot> m_slots;
    /// Pairs that took a key since the last clear (some may be free again).
    std::vector<uint32_t> m_used;
    size_t m_iCount = 0;
    size_t m_iMask = 0;
    uint32_t m_iShift = 32;
    uint32_t m_iFirstCapacity;
    int m_iFreeKeyValue = 0;
    bool m_bFreeKeyUsed = false;
    bool m_bUsedOverflow = false;
};
