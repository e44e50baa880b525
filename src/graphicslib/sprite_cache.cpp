/*
 * Holds one counted reference per cached sprite, so a count of one marks a sprite that nobody else
 * uses. Each entry stands in two places: the map owns the key, and the queue holds map iterators,
 * newest first, which stay valid while other entries come and go. Adding and removing therefore
 * have to change both together. Trimming takes unused sprites from the old end of the queue, and
 * the byte totals are counted afresh from the map whenever they are asked for.
 */
#include "graphicslib/sprite_cache.h"

#include <algorithm>

#include "baselib/log.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/texture.h"

namespace {
// The one remaining reference is the cache's own, taken in Add.
bool IsUnused(const TRenderSprite* sprite)
{
    return sprite->GetRefCount() == 1;
}

wxString KBText(const TSpriteCache::TMap::value_type& entry)
{
    return wxString(entry.first) + u" (" + wxString::Format(u"%d", int64_t(entry.second->GetTextureBytes()) >> 10) +
           u" KB)";
}
} // namespace

// The new limits only take effect at the next Trim; nothing is freed here. The lower limit is cut
// to whole megabytes: 25 gives 22.5 and so 22 MB.
void TSpriteCache::SetSize(int megabytes)
{
    if (megabytes < 20) {
        megabytes = 20;
        LogAt(eLogWarning, u"Invalid cache size. Cache size set to minimum size of 20 MB.");
    } else if (megabytes > 500) {
        megabytes = 500;
        LogAt(eLogWarning, u"Invalid cache size. Cache size set to maximum size of 500 MB.");
    }
    m_cacheLimit = int64_t(megabytes) * 1048576;
    const int full = std::max(static_cast<int>(megabytes * 0.9), 10);
    m_cacheLimitFull = int64_t(full) * 1048576;
}

bool TSpriteCache::Add(const wxString& key, TRenderSprite* sprite)
{
    if (!sprite || m_map.count(key))
        return false;
    sprite->AddRef();
    m_vFifo.push_front(m_map.emplace(key, sprite).first);
    return true;
}

// The pointer is borrowed, with no reference added: a caller that keeps it must add its own before
// the next Trim, which may otherwise free the sprite. A hit does not move the entry in the queue,
// so age counts from Add and not from the last use.
TRenderSprite* TSpriteCache::Find(const wxString& key) const
{
    const auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : it->second;
}

bool TSpriteCache::Remove(const wxString& key)
{
    const auto it = m_map.find(key);
    if (it == m_map.end())
        return false;
    RemoveEntry(it);
    return true;
}

void TSpriteCache::RemoveEntry(TMap::iterator entry)
{
    // Gives back the cache's reference and frees the texture only if it was the last, so a sprite
    // still in use survives the removal of its key.
    if (TRenderSprite* sprite = entry->second; sprite && sprite->Release() == 0)
        m_renderer.FreeTexture(sprite);
    // The queue is searched before the map entry goes, because erasing that entry invalidates the
    // iterator being compared.
    const auto element = std::find(m_vFifo.begin(), m_vFifo.end(), entry);
    if (element != m_vFifo.end())
        m_vFifo.erase(element);
    m_map.erase(entry);
}

int64_t TSpriteCache::GetUnusedBytes() const
{
    int64_t bytes = 0;
    for (const auto& entry : m_map)
        if (entry.second && IsUnused(entry.second))
            bytes += entry.second->GetTextureBytes();
    return bytes;
}

int64_t TSpriteCache::GetUsedBytes() const
{
    int64_t bytes = 0;
    for (const auto& entry : m_map)
        if (entry.second && !IsUnused(entry.second))
            bytes += entry.second->GetTextureBytes();
    return bytes;
}

bool TSpriteCache::Trim()
{
    int64_t cacheSizeUnusedSprites = GetUnusedBytes();
    if (cacheSizeUnusedSprites <= m_cacheLimit)
        return false;
    QJ_ASSERT(!m_vFifo.empty());
    if (m_vFifo.empty())
        return false;
    // Position counted from the back (the oldest). The newest entry is looked at only
    // when it is alone, so a trim never frees the sprite added last.
    size_t a = 1;
    // With the queue D C B A (A oldest) and a = 1, freeing A makes B the last element, so a stays
    // at 1. If B is in use, a becomes 2 and C is next. Used sprites are stepped over and keep
    // their place.
    do {
        if (cacheSizeUnusedSprites <= m_cacheLimitFull)
            return true;
        const auto element = m_vFifo.end() - static_cast<std::ptrdiff_t>(a);
        const TMap::iterator entry = *element;
        TRenderSprite* sprite = entry->second;
        if (!sprite) {
            QJ_ASSERT(false);
            LogAt(eLogWarning, u"Cache contains empty entry!");
            m_map.erase(entry);
            m_vFifo.erase(element);
        } else if (IsUnused(sprite)) {
            cacheSizeUnusedSprites -= sprite->GetTextureBytes();
            m_renderer.FreeTexture(sprite);
            m_map.erase(entry);
            m_vFifo.erase(element);
        } else {
            ++a;
        }
    } while (a < m_vFifo.size());
    QJ_ASSERT(cacheSizeUnusedSprites <= m_cacheLimitFull);
    return true;
}

void TSpriteCache::Clear()
{
    // An empty cache makes no renderer call, so the destructor may follow an earlier Clear. With
    // entries left, the renderer must still exist at that point.
    if (!m_map.empty())
        m_renderer.ResetTexturePages();
    for (auto& entry : m_map)
        if (entry.second)
            m_renderer.FreeTexture(entry.second);
    m_map.clear();
    m_vFifo.clear();
}

void TSpriteCache::Report(std::vector<wxString>& lines) const
{
    const int64_t unused = GetUnusedBytes();
    lines.push_back(wxString::Format(u"Total number of sprites in cache: %d", int64_t(m_map.size())));
    lines.push_back(wxString());
    lines.push_back(u"Sprites which are not used anymore but still in cache:");
    // Free drops below zero when the unused sprites exceed the limit and no Trim has run yet.
    lines.push_back(wxString::Format(u"Used: %d KB, Free: %d KB", unused >> 10, (m_cacheLimit - unused) >> 10));
    for (const auto& entry : m_vFifo)
        if (entry->second && IsUnused(entry->second))
            lines.push_back(KBText(*entry));
    lines.push_back(wxString());
    lines.push_back(u"Sprites which are currently used:");
    int64_t usedKB = 0;
    // Each sprite is rounded down before adding, so the total matches the lines listed below it:
    // two sprites of 1536 bytes count as 1 + 1 = 2 KB, not 3.
    for (const auto& entry : m_vFifo)
        if (entry->second && !IsUnused(entry->second))
            usedKB += int64_t(entry->second->GetTextureBytes()) >> 10;
    lines.push_back(wxString::Format(u"Used: %d KB", usedKB));
    for (const auto& entry : m_vFifo)
        if (entry->second && !IsUnused(entry->second))
            lines.push_back(KBText(*entry));
}
