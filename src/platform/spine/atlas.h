#pragma once
// Texture atlas text of skeletal animations: pages (one picture each) and the
// named regions packed into them. The reader takes the text as bytes and tells
// its caller about each page through a creation hook, which hangs the caller's
// texture on the page; loading the page pictures stays with the caller.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace spine
{

enum class AtlasFormat { eAlpha, eIntensity, eLuminanceAlpha, eRGB565, eRGBA4444, eRGB888, eRGBA8888 };
enum class AtlasFilter {
    eNearest,
    eLinear,
    eMipMap,
    eMipMapNearestNearest,
    eMipMapLinearNearest,
    eMipMapNearestLinear,
    eMipMapLinearLinear
};
enum class AtlasWrap { eClampToEdge, eRepeat };

/// One page picture of the atlas.
struct TAtlasPage {
    std::string name; ///< the page's file name as the text gives it
    int width = 0;    ///< from the text, never from the picture
    int height = 0;
    AtlasFormat format = AtlasFormat::eRGBA8888;
    AtlasFilter minFilter = AtlasFilter::eNearest;
    AtlasFilter magFilter = AtlasFilter::eNearest;
    AtlasWrap uWrap = AtlasWrap::eClampToEdge;
    AtlasWrap vWrap = AtlasWrap::eClampToEdge;
    bool premultipliedAlpha = false;
    void* rendererObject = nullptr; ///< set by the page-texture hook; the atlas never touches it
};

/// One packed picture. Sizes are in pixels of the page; width and height are the
/// picture's own (unrotated) packed size, so a rotated region covers height x width
/// pixels of its page, its picture turned a quarter turn counter-clockwise.
struct TAtlasRegion {
    std::string name;
    const TAtlasPage* page = nullptr;
    int x = 0, y = 0;                   ///< top-left pixel on the page
    int width = 0, height = 0;          ///< packed size, before rotation
    float u = 0, v = 0, u2 = 0, v2 = 0; ///< the covered page area, 0..1, top-left and bottom-right
    bool rotate = false;
    int offsetX = 0, offsetY = 0;              ///< pixels trimmed from the left and bottom edges
    int originalWidth = 0, originalHeight = 0; ///< size before trimming
    int index = -1;                            ///< frame number of a numbered picture, -1 for none
};

/// The host's texture hooks: create is called once per page, in page order, with
/// the folder followed by the page's file name; dispose once per page when the atlas
/// goes. Either may be empty.
struct TAtlasTextureHooks {
    std::function<void(TAtlasPage& page, const std::string& path)> create;
    std::function<void(TAtlasPage& page)> dispose;
};

class TAtlas
{
  public:
    /// Reads atlas text (not NUL-terminated). folder (UTF-8) prefixes each page path,
    /// with a "/" added when it is not empty and lacks one. Returns null and a UTF-8
    /// text in error when the text is malformed; no hook is called then.
    static std::unique_ptr<TAtlas> Read(const char* text, size_t length, std::string_view folder,
                                        TAtlasTextureHooks hooks, std::string& error);
    /// Calls the dispose hook for every page.
    ~TAtlas();
    TAtlas(const TAtlas&) = delete;
    TAtlas& operator=(const TAtlas&) = delete;

    const std::vector<std::unique_ptr<TAtlasPage>>& GetPages() const { return m_pages; }
    const std::vector<TAtlasRegion>& GetRegions() const { return m_regions; }
    /// The first region of that name, or null.
    const TAtlasRegion* FindRegion(std::string_view name) const;

  private:
    TAtlas() = default;

    std::vector<std::unique_ptr<TAtlasPage>> m_pages;
    std::vector<TAtlasRegion> m_regions;
    /// The first region of each name; the regions do not change after reading.
    std::unordered_map<std::string_view, const TAtlasRegion*> m_regionByName;
    TAtlasTextureHooks m_hooks;
};

} // namespace spine
