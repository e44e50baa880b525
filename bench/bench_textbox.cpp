// Text box layout: the line tables rebuilt after one typed character on 100 KB and
// 1 MB of Lua (LuaJIT's own jit/*.lua, repeated) in DejaVu Sans Mono, without and
// with word wrap, beside a bare byte loop that stores each byte's line index and a
// bare loop that sums the font's per-character widths.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "baselib/wxstring.h"
#include "guilib/textBox.h"
#include "qjcommon/freetypeFont.h"
#include "support/benchtable.h"

using namespace qjbench;

namespace
{

const char* const kBenchMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

/// LuaJIT's jit/*.lua files, repeated up to size bytes.
std::string LuaText(size_t size)
{
    std::string all;
    // The first folder that yields any Lua text wins; the two are never mixed.
    for (const char* folder : {"/usr/share/luajit-2.1.0-beta3/jit", "/usr/share/luajit-2.1/jit"}) {
        // With an error_code, a missing folder gives an empty range instead of an exception, and
        // the loop moves on to the next one.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().extension() != ".lua")
                continue;
            std::ifstream file(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << file.rdbuf();
            all += bytes.str();
        }
        if (!all.empty())
            break;
    }
    // The text must not stay empty here, or the loop below would append nothing and never end.
    if (all.empty())
        all = "local x = 1 -- no LuaJIT sources here\n";
    std::string text;
    while (text.size() < size)
        text += all;
    // Cuts off the excess of the last copy, possibly in the middle of a line. With the 38-byte
    // fallback line and 102400 bytes wanted, 2695 copies make 102410 bytes and 10 are dropped.
    text.resize(size);
    return text;
}

TFreetypeFont& BenchFont()
{
    // The static initialiser runs once, so repeated calls don't load the font again. FreeType has
    // to be initialised before the font is loaded.
    static const bool s_loaded = [] {
        InitFreetype();
        return GetGuiDefaultFont().LoadFont(FromUTF8(kBenchMono), 12.0f, 0xFFFFFF, false, 0, 0, false, wxPoint());
    }();
    (void)s_loaded;
    return GetGuiDefaultFont();
}

template <size_t Size, bool Wrap> void BM_TypeAndRelayout(benchmark::State& state)
{
    BenchFont();
    // Set up once, outside the timed loop, and not reset between iterations: each typed character
    // adds to the text left by the one before.
    TextBox box;
    box.SetBounds({0, 0, 600, 400});
    box.SetText(LuaText(Size));
    if (Wrap)
        box.EnableWordWrap();
    // Puts the caret halfway, for instance at 51200 in the 100 KB text, so that there is as much
    // text after the edit as before it.
    box.m_carets[0].position = int(Size / 2);
    Event typed(eTextInput);
    typed.m_key = 'x';
    for (auto _ : state) {
        box.HandleEvent(&typed);
        benchmark::DoNotOptimize(box.GetVisualLines().data());
    }
}

template <size_t Size> void BM_BareLineIndexLoop(benchmark::State& state)
{
    const std::string text = LuaText(Size);
    std::vector<int> lineOf;
    for (auto _ : state) {
        // After the first iteration the vector has its full capacity, so assign refills it without
        // allocating.
        lineOf.assign(text.size(), 0);
        int line = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            // Stored before the newline check, so a newline belongs to the line it ends: "a\nb"
            // gives 0, 0, 1.
            lineOf[i] = line;
            if (text[i] == '\n')
                ++line;
        }
        benchmark::DoNotOptimize(lineOf.data());
    }
}

template <size_t Size> void BM_BareWidthSum(benchmark::State& state)
{
    TFreetypeFont& font = BenchFont();
    const std::string text = LuaText(Size);
    for (auto _ : state) {
        long sum = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            // Steps by whole characters: the lead byte tells how many bytes belong together, and
            // the font measures them as one.
            const int n = UTF8SequenceLength(static_cast<uint8_t>(*p));
            sum += font.GetTextWidth(p, p + n);
            p += n;
        }
        benchmark::DoNotOptimize(sum);
    }
}

constexpr size_t k100K = 100 * 1024;
constexpr size_t k1M = 1024 * 1024;

} // namespace

int main(int argc, char** argv)
{
    // Without wrapping, the baseline only has to find line ends. The wrapped cases below are set
    // beside the width sum instead, because breaking lines at a pixel width needs the character
    // widths.
    Compare("textbox_relayout_100k", "`TextBox::Relayout` after one typed character, no wrap",
            "100 KB of Lua", "a byte loop storing each byte's line index in a std::vector<int>", TimeAtMost(3.0),
            BM_TypeAndRelayout<k100K, false>, BM_BareLineIndexLoop<k100K>);
    Compare("textbox_relayout_1m", "`TextBox::Relayout` after one typed character, no wrap", "1 MB of Lua",
            "a byte loop storing each byte's line index in a std::vector<int>", TimeAtMost(3.0),
            BM_TypeAndRelayout<k1M, false>, BM_BareLineIndexLoop<k1M>);
    Compare("textbox_wrap_100k", "`TextBox::Relayout` after one typed character, word wrap at 600 pixels",
            "100 KB of Lua", "a loop summing the font's per-character widths", TimeAtMost(2.0),
            BM_TypeAndRelayout<k100K, true>, BM_BareWidthSum<k100K>);
    Compare("textbox_wrap_1m", "`TextBox::Relayout` after one typed character, word wrap at 600 pixels",
            "1 MB of Lua", "a loop summing the font's per-character widths", TimeAtMost(2.0),
            BM_TypeAndRelayout<k1M, true>, BM_BareWidthSum<k1M>);
    return RunComparisons(argc, argv);
}
