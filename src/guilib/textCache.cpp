#include "guilib/textCache.h"

#include <algorithm>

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
    std::vector<TextCache*>& caches = LiveTextCaches();
    const auto found = std::find(caches.begin(), caches.end(), this);
    if (found != caches.end())
        caches.erase(found);
    delete m_cache.buffer;
}

void TextCache::InvalidateAll()
{
    for (TextCache* cache : LiveTextCaches())
        cache->Invalidate();
}

const std::vector<TextCache*>& TextCache::GetLiveCaches() { return LiveTextCaches(); }
