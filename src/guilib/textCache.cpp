#include "guilib/textCache.h"

#include <algorithm>
#include <iterator>

namespace
{

std::vector<TextCache*>& LiveTextCaches()
{
    static std::vector<TextCache*> s_caches;
    return s_caches;
}

} // namespace

TextCache::TextCache() { LiveTextCaches().push_back(this); }

TextCache::~TextCache()
{
    // Each cache is listed once; the newest are at the end, and caches mostly go newest first.
    std::vector<TextCache*>& caches = LiveTextCaches();
    const auto found = std::find(caches.rbegin(), caches.rend(), this);
    if (found != caches.rend())
        caches.erase(std::next(found).base());
    delete m_cache.buffer;
}

void TextCache::InvalidateAll()
{
    for (TextCache* cache : LiveTextCaches())
        cache->Invalidate();
}

const std::vector<TextCache*>& TextCache::GetLiveCaches() { return LiveTextCaches(); }

void DeleteTextCaches(std::vector<std::unique_ptr<TextCache>>& caches)
{
    while (!caches.empty())
        caches.pop_back();
}
