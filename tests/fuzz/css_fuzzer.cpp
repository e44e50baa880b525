// The style-sheet parser on outside text (a skin's "skin.css"): any bytes parse
// without a hang or a read past the text, every shorthand is expanded away, and
// the cascade answers a path of the names the sheet itself uses.

#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "guilib/cssStyleSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(true);
    // An exact-size heap copy, so that ASan sees a read past the end of the text.
    std::vector<char> bytes(data, data + size);
    CssStyleSheet sheet;
    sheet.Parse(std::string_view(bytes.data(), bytes.size()));

    std::vector<CssSelector> path;
    for (const CssRule& rule : sheet.GetRules()) {
        FUZZ_CHECK(!rule.m_chains.empty());
        for (const CssDeclaration& d : rule.m_declarations)
            FUZZ_CHECK(d.m_attribute != eCssBackground && d.m_attribute != eCssBorder &&
                       d.m_attribute != eCssPadding && d.m_attribute != eCssMargin);
        for (const CssChain& chain : rule.m_chains)
            for (const CssSelector& s : chain)
                if (path.size() < 8)
                    path.push_back(s);
    }
    const std::vector<CssDeclaration> answer = sheet.Query(path);
    for (size_t i = 0; i < answer.size(); ++i)
        for (size_t j = i + 1; j < answer.size(); ++j)
            FUZZ_CHECK(answer[i].m_attribute == eCssUnknown || answer[i].m_attribute != answer[j].m_attribute);
    sheet.QuerySelector(std::string_view(bytes.data(), bytes.size() < 64 ? bytes.size() : 64));
    return 0;
}
