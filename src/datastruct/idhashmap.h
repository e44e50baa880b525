#pragma once
// A chained hash map from 32-bit keys to int values with a bucket count fixed
// at construction: the bucket of a key is the key modulo the bucket count and
// new keys join the end of their chain. Tables keep their rows' positions in
// one, keyed by object number.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class TIdHashMap
{
  public:
    /// bucketCount is fixed for the map's life; 0 is taken as 1.
    explicit TIdHashMap(uint32_t bucketCount) : m_buckets(bucketCount ? bucketCount : 1) {}

    size_t size() const { return m_iCount; }
    uint32_t GetBucketCount() const { return static_cast<uint32_t>(m_buckets.size()); }

    /// The value of key, or null.
    const int* Find(uint32_t key) const
    {
        for (const TNode& node : Bucket(key))
            if (node.key == key)
                return &node.value;
        return nullptr;
    }
    int* Find(uint32_t key) { return const_cast<int*>(std::as_const(*this).Find(key)); }

    /// Find or insert: a missing key is appended to its chain with value 0.
    int& operator[](uint32_t key)
    {
        std::vector<TNode>& bucket = Bucket(key);
        for (TNode& node : bucket)
            if (node.key == key)
                return node.value;
        bucket.push_back({key, 0});
        ++m_iCount;
        return bucket.back().value;
    }

    /// Removes key; false when it is not there.
    bool Erase(uint32_t key)
    {
        std::vector<TNode>& bucket = Bucket(key);
        for (auto it = bucket.begin(); it != bucket.end(); ++it) {
            if (it->key == key) {
                bucket.erase(it);
                --m_iCount;
                return true;
            }
        }
        return false;
    }

    /// Calls f(key, value&) for every entry.
    template <class F> void ForEach(F&& f)
    {
        for (auto& bucket : m_buckets)
            for (TNode& node : bucket)
                f(node.key, node.value);
    }

    /// Removes every entry; the bucket count stays.
    void Clear()
    {
        // Every project load clears its tables' maps; most are empty then.
        if (m_iCount == 0)
            return;
        for (auto& bucket : m_buckets)
            bucket.clear();
        m_iCount = 0;
    }

  private:
    struct TNode {
        uint32_t key;
        int value;
    };

    std::vector<TNode>& Bucket(uint32_t key) { return m_buckets[key % m_buckets.size()]; }
    const std::vector<TNode>& Bucket(uint32_t key) const { return m_buckets[key % m_buckets.size()]; }

    std::vector<std::vector<TNode>> m_buckets;
    size_t m_iCount = 0;
};
