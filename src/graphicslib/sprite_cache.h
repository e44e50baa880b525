#pragma once
// Keeps uploaded pictures alive after their last picture is gone, so that a picture
// shown again skips reading, decoding and uploading. Entries are kept by picture key
// in entry order; once the sprites nobody else holds occupy more than the upper
// limit, the oldest of them are freed until they fit under the lower limit.
// Main thread only.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "baselib/wxstring.h"

class TGraphicsInterface;
class TRenderSprite;

class TSpriteCache
{
  public:
    using TMap = std::map<std::u16string, TRenderSprite*>;

    static constexpr int64_t kDefaultLimit = 41943040;     // 40 MB
    static constexpr int64_t kDefaultLimitFull = 31457280; // 30 MB

    /// renderer frees the sprites the cache lets go and resets the pages on a clear.
    explicit TSpriteCache(TGraphicsInterface& renderer) : m_renderer(renderer) {}
    ~TSpriteCache() { Clear(); }
    TSpriteCache(const TSpriteCache&) = delete;
    TSpriteCache& operator=(const TSpriteCache&) = delete;

    /// Size in MB, clamped to 20 .. 500 with a warning; the lower limit is 90 % of it.
    void SetSize(int megabytes);
    /// Takes a reference on sprite; false (and no reference) when key is present.
    bool Add(const wxString& key, TRenderSprite* sprite);
    TRenderSprite* Find(const wxString& key) const;
    bool Remove(const wxString& key);
    /// Frees the oldest unused sprites once they exceed the limit; true when a pass ran.
    bool Trim();
    /// Frees every sprite, used ones too (shutdown), and empties the cache.
    void Clear();
    int64_t GetUnusedBytes() const;
    int64_t GetUsedBytes() const;
    void Report(std::vector<wxString>& lines) const;
    int GetCount() const { return static_cast<int>(m_map.size()); }
    int64_t GetLimit() const { return m_cacheLimit; }
    int64_t GetLimitFull() const { return m_cacheLimitFull; }

  private:
    void RemoveEntry(TMap::iterator entry);

    TGraphicsInterface& m_renderer;
    TMap m_map;
    std::deque<TMap::iterator> m_vFifo; ///< newest at the front
    int64_t m_cacheLimit = kDefaultLimit;
    int64_t m_cacheLimitFull = kDefaultLimitFull;
};
