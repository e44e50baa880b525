#pragma once
// The chained hash table of the base layer: string keys (narrow or UTF-16), a
// bucket count fixed by the owner (no rehashing), the one-at-a-time hash, and new
// keys appended at the end of their chain so that iteration order is stable.
// Nothing here locks; owners serialise access themselves.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// One-at-a-time hash over bytes taken as signed chars (bytes >= 0x80 add a negative amount).
constexpr uint32_t OneAtATimeHash(std::string_view text)
{
    uint32_t h = 0;
    for (char c : text) {
        h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

/// The same over UTF-16 units taken as unsigned 16-bit values.
constexpr uint32_t OneAtATimeHash(std::u16string_view text)
{
    uint32_t h = 0;
    for (char16_t c : text) {
        h += static_cast<uint32_t>(c);
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

/// String-keyed chained hash table. Key is std::string (hashed as signed bytes) or
/// std::u16string (hashed as UTF-16 units); keys compare exactly, case-sensitive.
template <class Value, class Key = std::string> class THashTable
{
  public:
    using KeyView = std::basic_string_view<typename Key::value_type>;

    /// bucketCount is fixed for the table's life; 0 is taken as 1.
    explicit THashTable(uint32_t bucketCount) : m_buckets(bucketCount ? bucketCount : 1) {}
    ~THashTable() { Clear(); }
    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;

    uint32_t GetBucketCount() const { return static_cast<uint32_t>(m_buckets.size()); }
    size_t GetCount() const { return m_iCount; }
    /// The bucket of key in a table of bucketCount buckets: its hash modulo the count (0 taken as 1).
    static uint32_t Hash(KeyView key, uint32_t bucketCount)
    {
        return OneAtATimeHash(key) % (bucketCount ? bucketCount : 1);
    }
    /// The bucket a key falls into in this table.
    uint32_t BucketOf(KeyView key) const { return Hash(key, GetBucketCount()); }

    /// Copies the value of key into value and returns true; false leaves value alone.
    bool Find(KeyView key, Value& value) const
    {
        if (const Value* found = FindPtr(key)) {
            value = *found;
            return true;
        }
        return false;
    }
    /// The stored value of key, or null. Neither locks nor allocates.
    const Value* FindPtr(KeyView key) const
    {
        for (const TNode* node = m_buckets[BucketOf(key)].get(); node; node = node->m_pNext.get())
            if (KeyView(node->m_key) == key)
                return &node->m_value;
        return nullptr;
    }
    Value* FindPtr(KeyView key) { return const_cast<Value*>(std::as_const(*this).FindPtr(key)); }

    /// Insert or assign: an existing key gets the new value, a new key is appended to its chain.
    void Set(KeyView key, Value value) { (*this)[key] = std::move(value); }

    /// Find or insert: a missing key is appended with a value-initialised value and counted.
    Value& operator[](KeyView key)
    {
        std::unique_ptr<TNode>* link = &m_buckets[BucketOf(key)];
        while (*link) {
            if (KeyView((*link)->m_key) == key)
                return (*link)->m_value;
            link = &(*link)->m_pNext;
        }
        *link = std::make_unique<TNode>(Key(key));
        ++m_iCount;
        return (*link)->m_value;
    }

    /// Visits every entry as f(key, value): buckets from 0 upward, each chain from its head.
    template <class F> void ForEach(F&& f) const
    {
        for (const auto& head : m_buckets)
            for (const TNode* node = head.get(); node; node = node->m_pNext.get())
                f(node->m_key, node->m_value);
    }

    /// Deletes every node; the bucket count stays.
    void Clear()
    {
        for (auto& head : m_buckets) {
            // Unlink one node at a time so a long chain is not destroyed recursively.
            while (head)
                head = std::move(head->m_pNext);
        }
        m_iCount = 0;
    }

  private:
    struct TNode {
        explicit TNode(Key key) : m_key(std::move(key)) {}
        Key m_key;
        Value m_value{};
        std::unique_ptr<TNode> m_pNext;
    };

    std::vector<std::unique_ptr<TNode>> m_buckets;
    size_t m_iCount = 0;
};
