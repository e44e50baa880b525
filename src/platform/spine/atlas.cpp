/*
 * Reads a text atlas into pages and named regions and ties the pages' textures to the atlas's
 * lifetime. TAtlas::Read runs a TAtlasParser, which goes through the text line by line and keeps
 * the current page and region as its state, then works out texture coordinates once all lines are
 * in. Only after a successful parse does Read build the name index and call the create hook for
 * the pages; the destructor calls the dispose hook for them. The first bad line stops the read
 * with its line number in the error.
 */
#include "platform/spine/atlas.h"

#include <array>
#include <charconv>

namespace spine
{

namespace
{

// Carriage returns count as blanks, so text with CRLF line ends reads the same. The result is a
// view into the caller's text.
std::string_view Trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

/// A "key: value" line whose key is a plain word; names of pages and regions are other lines.
bool SplitProperty(std::string_view line, std::string_view& key, std::string_view& value)
{
    // The first colon splits the line, so a value may contain further colons.
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    key = Trim(line.substr(0, colon));
    if (key.empty())
        return false;
    // A digit, slash, dot or underscore before the colon makes the line a name: "size: 64,64" is a
    // property, "arm_1: x" is not.
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    value = Trim(line.substr(colon + 1));
    return true;
}

// Gives at least one part: an empty value yields one empty part and "4," yields "4" and an empty
// one, so the callers' part counts and number checks catch missing values.
std::vector<std::string_view> SplitValues(std::string_view value)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t comma = value.find(',', start);
        parts.push_back(
            Trim(value.substr(start, comma == std::string_view::npos ? value.npos : comma - start)));
        if (comma == std::string_view::npos)
            return parts;
        start = comma + 1;
    }
}

/// Fills exactly out.size() integers, or false.
template <size_t N> bool ParseInts(std::string_view value, std::array<int, N>& out)
{
    const auto parts = SplitValues(value);
    if (parts.size() != N)
        return false;
    for (size_t i = 0; i < N; ++i) {
        const char* end = parts[i].data() + parts[i].size();
        // from_chars reports empty, non-numeric and overflowing parts through ec, while the ptr
        // check refuses trailing characters as in "12px". Earlier elements of out may already be
        // filled when this fails.
        auto [ptr, ec] = std::from_chars(parts[i].data(), end, out[i]);
        if (ec != std::errc() || ptr != end)
            return false;
    }
    return true;
}

// Matches the whole word with its case and leaves out untouched when nothing matches, so a failed
// lookup keeps the old value.
template <typename E, size_t N>
bool ParseWord(std::string_view word, const std::array<std::pair<std::string_view, E>, N>& table, E& out)
{
    for (const auto& [name, value] : table)
        if (word == name) {
            out = value;
            return true;
        }
    return false;
}

// The count in the type must equal the number of rows: a spare row would have an empty name and
// match an empty value.
constexpr std::array<std::pair<std::string_view, AtlasFormat>, 7> kFormats{{
    {"Alpha", AtlasFormat::eAlpha},
    {"Intensity", AtlasFormat::eIntensity},
    {"LuminanceAlpha", AtlasFormat::eLuminanceAlpha},
    {"RGB565", AtlasFormat::eRGB565},
    {"RGBA4444", AtlasFormat::eRGBA4444},
    {"RGB888", AtlasFormat::eRGB888},
    {"RGBA8888", AtlasFormat::eRGBA8888},
}};

constexpr std::array<std::pair<std::string_view, AtlasFilter>, 7> kFilters{{
    {"Nearest", AtlasFilter::eNearest},
    {"Linear", AtlasFilter::eLinear},
    {"MipMap", AtlasFilter::eMipMap},
    {"MipMapNearestNearest", AtlasFilter::eMipMapNearestNearest},
    {"MipMapLinearNearest", AtlasFilter::eMipMapLinearNearest},
    {"MipMapNearestLinear", AtlasFilter::eMipMapNearestLinear},
    {"MipMapLinearLinear", AtlasFilter::eMipMapLinearLinear},
}};

/// Reads the text into pages and regions; the region's page sizes are applied afterwards.
class TAtlasParser
{
  public:
    // The parser fills the caller's containers directly, so after a failed Parse they hold
    // whatever was read up to the bad line.
    TAtlasParser(std::vector<std::unique_ptr<TAtlasPage>>& pages, std::vector<TAtlasRegion>& regions)
        : m_pages(pages), m_regions(regions)
    {
    }

    bool Parse(std::string_view text, std::string& error)
    {
        size_t start = 0;
        // The <= lets empty text, or text ending in a newline, give one last empty line. When no
        // newline is left, end is the text size and start passes it, which ends the loop.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            ++m_iLine;
            if (!Line(Trim(text.substr(start, end - start)))) {
                error = "Atlas line " + std::to_string(m_iLine) + ": " + m_error;
                return false;
            }
            start = end + 1;
        }
        return Finish(error);
    }

  private:
    // Always returns false, so a caller can set the message and fail in one statement; Parse puts
    // the line number in front.
    bool Fail(std::string text)
    {
        m_error = std::move(text);
        return false;
    }

    // The meaning of a line depends on what came before it. In "hero.png", "size: 64,64", "head",
    // "xy: 2,2" the first name opens a page, which takes the size, and the second opens a region,
    // which takes the xy. A blank line closes both, so the next name is a page again.
    bool Line(std::string_view line)
    {
        if (line.empty()) {
            m_pPage = nullptr;
            m_bInRegion = false;
            return true;
        }
        std::string_view key, value;
        if (SplitProperty(line, key, value)) {
            // The region is asked first because m_pPage stays set inside a region; "size" there
            // means the region's size, not the page's.
            if (m_bInRegion)
                return RegionProperty(key, value);
            if (m_pPage)
                return PageProperty(key, value);
            return Fail("property \"" + std::string(key) + "\" before any page");
        }
        if (!m_pPage) {
            // Pages are held by pointer, so m_pPage and the regions' page pointers stay valid
            // while the list grows.
            m_pages.push_back(std::make_unique<TAtlasPage>());
            m_pPage = m_pages.back().get();
            m_pPage->name = std::string(line);
            return true;
        }
        m_regions.emplace_back();
        m_regions.back().name = std::string(line);
        m_regions.back().page = m_pPage;
        m_bInRegion = true;
        m_bHasOrig = false;
        return true;
    }

    bool PageProperty(std::string_view key, std::string_view value)
    {
        TAtlasPage& page = *m_pPage;
        if (key == "size") {
            std::array<int, 2> size{};
            if (!ParseInts(value, size) || size[0] < 0 || size[1] < 0)
                return Fail("page size is not two whole numbers of at least 0");
            page.width = size[0];
            page.height = size[1];
        } else if (key == "format") {
            if (!ParseWord(value, kFormats, page.format))
                return Fail("unknown page format \"" + std::string(value) + "\"");
        } else if (key == "filter") {
            // The first word is the filter for shrinking, the second for enlarging; both must be
            // given.
            const auto parts = SplitValues(value);
            if (parts.size() != 2 || !ParseWord(parts[0], kFilters, page.minFilter) ||
                !ParseWord(parts[1], kFilters, page.magFilter))
                return Fail("unknown page filter \"" + std::string(value) + "\"");
        } else if (key == "repeat") {
            // The check against the four allowed words comes first, so the letter searches below
            // can tell the axes apart: "none" contains neither x nor y.
            if (value != "none" && value != "x" && value != "y" && value != "xy")
                return Fail("unknown page repeat \"" + std::string(value) + "\"");
            page.uWrap = value.find('x') != value.npos ? AtlasWrap::eRepeat : AtlasWrap::eClampToEdge;
            page.vWrap = value.find('y') != value.npos ? AtlasWrap::eRepeat : AtlasWrap::eClampToEdge;
        } else if (key == "pma") {
            if (value != "true" && value != "false")
                return Fail("page pma is neither true nor false");
            page.premultipliedAlpha = value == "true";
        }
        // Other page properties of newer exporters carry nothing this reader uses.
        return true;
    }

    bool RegionProperty(std::string_view key, std::string_view value)
    {
        // Line calls this only after adding a region, so back() exists. It is looked up anew for
        // each property because the list may move its elements as it grows.
        TAtlasRegion& region = m_regions.back();
        std::array<int, 2> pair{};
        std::array<int, 4> quad{};
        if (key == "rotate") {
            if (value == "true" || value == "90")
                region.rotate = true;
            else if (value == "false" || value == "0")
                region.rotate = false;
            else
                return Fail("region rotate \"" + std::string(value) + "\" is not true, false, 0 or 90");
        } else if (key == "xy") {
            if (!ParseInts(value, pair))
                return Fail("region xy is not two whole numbers");
            region.x = pair[0];
            region.y = pair[1];
        } else if (key == "size") {
            if (!ParseInts(value, pair) || pair[0] < 0 || pair[1] < 0)
                return Fail("region size is not two whole numbers of at least 0");
            region.width = pair[0];
            region.height = pair[1];
        } else if (key == "orig") {
            if (!ParseInts(value, pair) || pair[0] < 0 || pair[1] < 0)
                return Fail("region orig is not two whole numbers of at least 0");
            region.originalWidth = pair[0];
            region.originalHeight = pair[1];
            m_bHasOrig = true;
        } else if (key == "offset") {
            if (!ParseInts(value, pair))
                return Fail("region offset is not two whole numbers");
            region.offsetX = pair[0];
            region.offsetY = pair[1];
        } else if (key == "index") {
            std::array<int, 1> index{};
            if (!ParseInts(value, index))
                return Fail("region index is not a whole number");
            region.index = index[0];
        } else if (key == "split" || key == "pad") {
            // These four numbers are checked for form but not stored.
            if (!ParseInts(value, quad))
                return Fail("region " + std::string(key) + " is not four whole numbers");
        }
        // Until an orig line is seen the original size follows the region size, in either order of
        // the two lines: size 30,40 alone gives 30 by 40, while an earlier orig 32,48 is kept.
        if (!m_bHasOrig) {
            region.originalWidth = region.width;
            region.originalHeight = region.height;
        }
        return true;
    }

    bool Finish(std::string& error)
    {
        for (TAtlasRegion& region : m_regions) {
            const TAtlasPage& page = *region.page;
            // Guards the divisions below. A page without regions may lack a size, as only pages
            // reached through a region are checked.
            if (page.width <= 0 || page.height <= 0) {
                error = "Atlas page \"" + page.name + "\" has regions but no size";
                return false;
            }
            // A rotated region covers its height across the page and its width down it. On a 100
            // by 200 page, xy 10,20 with size 30,40 and rotate covers 40 by 30, so u is 0.1, v
            // 0.1, u2 0.5 and v2 0.25.
            const int coveredWidth = region.rotate ? region.height : region.width;
            const int coveredHeight = region.rotate ? region.width : region.height;
            region.u = float(region.x) / float(page.width);
            region.v = float(region.y) / float(page.height);
            // The sum is made in double because x plus the covered width can exceed the range of
            // int.
            region.u2 = float(double(region.x) + coveredWidth) / float(page.width);
            region.v2 = float(double(region.y) + coveredHeight) / float(page.height);
        }
        return true;
    }

    std::vector<std::unique_ptr<TAtlasPage>>& m_pages;
    std::vector<TAtlasRegion>& m_regions;
    TAtlasPage* m_pPage = nullptr;
    // While this is true, m_pPage is set and m_regions.back() is the region that takes the
    // properties.
    bool m_bInRegion = false;
    bool m_bHasOrig = false;
    int m_iLine = 0;
    std::string m_error;
};

} // namespace

std::unique_ptr<TAtlas> TAtlas::Read(const char* text, size_t length, std::string_view folder,
                                     TAtlasTextureHooks hooks, std::string& error)
{
    error.clear();
    std::unique_ptr<TAtlas> atlas(new TAtlas);
    TAtlasParser parser(atlas->m_pages, atlas->m_regions);
    // A null text is read as empty, which succeeds with no pages.
    if (!parser.Parse(std::string_view(text ? text : "", text ? length : 0), error))
        return nullptr;
    // A search of the list per attachment made big atlases take seconds to read against.
    for (const TAtlasRegion& region : atlas->m_regions)
        atlas->m_regionByName.emplace(region.name, &region);
    // Folder "a/b" and page "hero.png" give "a/b/hero.png"; an empty folder adds no slash, which
    // would turn the name into an absolute path.
    std::string prefix(folder);
    if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\')
        prefix += '/';
    // The hooks are stored only now, so a failed parse returns before any texture is created.
    atlas->m_hooks = std::move(hooks);
    if (atlas->m_hooks.create)
        for (auto& page : atlas->m_pages)
            atlas->m_hooks.create(*page, prefix + page->name);
    return atlas;
}

// The pages are members and still exist while this body runs, so the hook gets complete pages.
TAtlas::~TAtlas()
{
    if (m_hooks.dispose)
        for (auto& page : m_pages)
            m_hooks.dispose(*page);
}

// The result points into the atlas's own region list, so it must not be used after the atlas is
// gone; null when no region has that exact name.
const TAtlasRegion* TAtlas::FindRegion(std::string_view name) const
{
    const auto found = m_regionByName.find(name);
    return found == m_regionByName.end() ? nullptr : found->second;
}

} // namespace spine
