// Atlas text of skeletal animations from game containers: the reader either
// refuses the text with an error and calls no hook, or calls the page hook once
// per page with the folder and the page name, and every region lies on one of
// the atlas's pages with texture coordinates in the page's pixels.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "platform/spine/atlas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy: a read past the text is a heap overflow.
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    std::memcpy(text.get(), data, size);

    size_t created = 0, disposed = 0;
    spine::TAtlasTextureHooks hooks;
    hooks.create = [&](spine::TAtlasPage& page, const std::string& path) {
        FUZZ_CHECK(path == "dir/" + page.name);
        ++created;
    };
    hooks.dispose = [&](spine::TAtlasPage&) { ++disposed; };
    std::string error;
    auto atlas = spine::TAtlas::Read(text.get(), size, "dir", hooks, error);
    if (!atlas) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(created == 0);
        return 0;
    }
    FUZZ_CHECK(error.empty());
    FUZZ_CHECK(created == atlas->GetPages().size());
    for (const spine::TAtlasRegion& region : atlas->GetRegions()) {
        bool onPage = false;
        for (const auto& page : atlas->GetPages())
            onPage = onPage || region.page == page.get();
        FUZZ_CHECK(onPage);
        FUZZ_CHECK(region.page->width > 0 && region.page->height > 0);
        FUZZ_CHECK(region.width >= 0 && region.height >= 0);
        FUZZ_CHECK(atlas->FindRegion(region.name) != nullptr);
    }
    const size_t pages = atlas->GetPages().size();
    atlas.reset();
    FUZZ_CHECK(disposed == pages);
    return 0;
}
