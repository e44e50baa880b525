#pragma once
// The glyph geometry of one drawn text, kept between frames so that a widget that
// draws the same text every frame builds its glyph quads once. Every live cache is
// listed, so that a skin load can mark them all stale. The toolkit's thread only.

#include <memory>
#include <vector>

#include "qjcommon/freetypeFont.h"

class TextCache
{
  public:
    TextCache();
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    /// The font code's cache record, handed to TFreetypeFont::DrawText.
    TFreetypeTextCache* Get() { return &m_cache; }
    /// Number of glyph quads held; 0 means stale.
    int GetQuadCount() const { return m_cache.count / 8; }
    bool IsStale() const { return m_cache.count == 0; }
    void Invalidate() { m_cache.count = 0; }

    /// Marks every live cache stale.
    static void InvalidateAll();
    /// The live caches, oldest first.
    static const std::vector<TextCache*>& GetLiveCaches();

  private:
    TFreetypeTextCache m_cache;
};

/// Deletes a widget's caches newest first: each then leaves the end of the list of live caches, so a
/// widget with very many lines goes in time proportional to their number.
void DeleteTextCaches(std::vector<std::unique_ptr<TextCache>>& caches);
