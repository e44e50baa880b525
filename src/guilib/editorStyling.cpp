// Colour data of the script editor: the style names of the analysis script's lexical
// states and indicator numbers (looked up in the skin's script colours), style runs
// from regular-expression rules, and the outline of function definitions found by
// two fixed patterns.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <memory>

#include "baselib/log.h"
#include "guilib/scriptEditor.h"

namespace
{

constexpr uint32_t kStylingOvectorPairs = 15;
// Backtracking steps one search may take. Ordinary scripts need a few dozen per search; a long run
// of dotted names ahead of an assignment makes the outline patterns backtrack without end.
constexpr uint32_t kStylingMatchLimit = 100000;

const char* const kOutlinePatternA =
    "\\b(function)\\s+([a-zA-Z_.:]+[.:])?([a-zA-Z_]\\w*)\\s*(\\()([^)]*)(\\))";
const char* const kOutlinePatternB =
    "\\b([a-zA-Z_.:]+[.:])?([a-zA-Z_]\\w*)\\s*=\\s*(function)\\s*(\\()([^)]*)(\\))";

struct StylingCodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct StylingMatchDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

struct StylingContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

using StylingCode = std::unique_ptr<pcre2_code, StylingCodeDeleter>;

/// Compiles a pattern in UTF mode, with the JIT when asked (and available); null when it does not
/// compile.
StylingCode CompileStylingPattern(const char* pattern, bool jit)
{
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    StylingCode code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, PCRE2_UTF,
                                   &error, &errorOffset, nullptr));
    if (code && jit)
        pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
    return code;
}

/// Walks the matches of a compiled pattern over a text, calling found with the offset pairs of
/// each. The first call checks the whole text as UTF-8 (an invalid text gives no match); later
/// calls skip that check. An empty match moves on by one character. A search that backtracks
/// beyond the limit ends the walk with a log line.
template <class Found> void ForEachStylingMatch(const pcre2_code* code, const std::string& text, Found found)
{
    if (!code)
        return;
    std::unique_ptr<pcre2_match_data, StylingMatchDeleter> data(
        pcre2_match_data_create(kStylingOvectorPairs, nullptr));
    if (!data)
        return;
    std::unique_ptr<pcre2_match_context, StylingContextDeleter> context(pcre2_match_context_create(nullptr));
    if (!context)
        return;
    pcre2_set_match_limit(context.get(), kStylingMatchLimit);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    const size_t size = text.size();
    size_t offset = 0;
    bool checked = false;
    while (offset < size) {
        const int rc = pcre2_match(code, subject, size, offset, checked ? PCRE2_NO_UTF_CHECK : 0, data.get(),
                                   context.get());
        checked = true;
        if (rc == PCRE2_ERROR_MATCHLIMIT)
            LogAt(eLogWarning,
                  u"script editor: a pattern search gave up after too much backtracking from byte %d",
                  int(std::min<size_t>(offset, INT32_MAX)));
        if (rc < 0)
            break;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        found(ovector);
        const size_t start = ovector[0], end = ovector[1];
        offset = end > start ? end : end + size_t(Utf8CharLength(text.c_str() + end));
    }
}

/// The two outline patterns are fixed: compiled (and JIT-compiled) once for the process.
const pcre2_code* OutlinePattern(const char* pattern)
{
    static const StylingCode s_first = CompileStylingPattern(kOutlinePatternA, true);
    static const StylingCode s_second = CompileStylingPattern(kOutlinePatternB, true);
    if (pattern == kOutlinePatternA)
        return s_first.get();
    if (pattern == kOutlinePatternB)
        return s_second.get();
    return nullptr;
}

} // namespace

const char* StyleNameOfState(int state)
{
    switch (state) {
    case 2:
        return "knownglobal";
    case 3:
        return "unknown";
    case 4:
        return "comment";
    case 5:
        return "string";
    case 9:
        return "error";
    case 10:
    case 13:
    case 15:
        return "upvalue";
    case 11:
    case 12:
        return "field";
    case 14:
        return "keyword";
    default:
        return "foreground";
    }
}

IndicatorLook IndicatorStyle(ScriptEditor* editor, int number)
{
    struct Entry {
        const char* name;
        uint32_t underline;
    };
    static constexpr Entry kIndicatorStyles[] = {{"error", 1},   {"scope", 0},        {"scopekeyword", 0},
                                                 {"masking", 1}, {"autocomplete", 1}, {"masked", 1},
                                                 {"warning", 1}, {"deadcode", 1}};
    if (number < 0 || number >= int(std::size(kIndicatorStyles)))
        return {};
    const Entry& entry = kIndicatorStyles[number];
    return {editor ? editor->ScriptColour(entry.name) : 0u, entry.underline};
}

void ApplyHighlightRule(const HighlightRule& rule, const std::string& text, std::vector<StyleRun>& runs,
                        uint32_t colour)
{
    // Each match goes before the first run whose start is greater, the search moving only forward:
    // the runs are merged into a new list in one pass rather than inserted one by one into the middle
    // of the old (which took time growing with the square of the number of runs).
    size_t searchIndex = 0;
    std::vector<StyleRun> merged;
    const StylingCode code = CompileStylingPattern(rule.pattern.c_str(), false);
    ForEachStylingMatch(code.get(), text, [&](const PCRE2_SIZE* ovector) {
        const StyleRun run{uint32_t(ovector[0]), uint32_t(ovector[1]), colour};
        while (searchIndex < runs.size() && runs[searchIndex].start <= run.start)
            merged.push_back(runs[searchIndex++]);
        merged.push_back(run);
    });
    if (merged.empty())
        return;
    merged.insert(merged.end(), runs.begin() + std::ptrdiff_t(searchIndex), runs.end());
    runs.swap(merged);
}

void RemoveOverlappingRuns(std::vector<StyleRun>& runs)
{
    std::vector<StyleRun> kept;
    kept.reserve(runs.size());
    for (const StyleRun& run : runs)
        if (kept.empty() || run.start > kept.back().end)
            kept.push_back(run);
    runs.swap(kept);
}

void CollectDefinitions(const char* pattern, const std::string& text, std::vector<OutlineEntry>& entries,
                        int nameStartSlot, int nameEndSlot, int fallbackStartSlot, int suffixStartSlot,
                        int suffixEndSlot)
{
    StylingCode own;
    const pcre2_code* code = OutlinePattern(pattern);
    if (!code) {
        own = CompileStylingPattern(pattern, false);
        code = own.get();
    }
    ForEachStylingMatch(code, text, [&](const PCRE2_SIZE* ovector) {
        PCRE2_SIZE start = ovector[nameStartSlot];
        if (start == PCRE2_UNSET)
            start = ovector[fallbackStartSlot];
        const PCRE2_SIZE end = ovector[nameEndSlot];
        if (start == PCRE2_UNSET || end == PCRE2_UNSET || end < start)
            return;
        OutlineEntry entry{text.substr(start, end - start), int(start)};
        if (suffixStartSlot >= 0) {
            const PCRE2_SIZE from = ovector[suffixStartSlot], to = ovector[suffixEndSlot];
            if (from != PCRE2_UNSET && to != PCRE2_UNSET && to >= from)
                entry.text += text.substr(from, to - from);
        }
        entries.push_back(std::move(entry));
    });
}

std::vector<OutlineEntry> CollectOutline(const std::string& text)
{
    std::vector<OutlineEntry> entries;
    CollectDefinitions(kOutlinePatternA, text, entries, 6, 1, 0, -1, -1);
    CollectDefinitions(kOutlinePatternB, text, entries, 2, 5, 4, 8, 13);
    return entries;
}
