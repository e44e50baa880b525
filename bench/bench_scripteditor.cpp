// Script editor: its relayout on 5 000 lines of Lua (queueing the analysis, the text
// relayout, both outline patterns and the gutter) beside the text box's relayout
// alone, and its paint scrolled to the end of 100 000 visual lines beside the same
// at 10 000 (the walk must stay linear), over the recording renderer.

#include <string>

#include "baselib/wxstring.h"
#include "guilib/scriptEditor.h"
#include "qjcommon/freetypeFont.h"
#include "support/benchtable.h"
#include "support/recordingrenderer.h"

using namespace qjbench;

namespace
{

// Measures the editor widget on generated text, with no window. Each benchmark loads the fonts,
// builds its own widget with the same bounds of 600 x 400 and fills it before timing starts, so
// only the repeated relayout or paint is timed. The paint comparison uses one template for both
// sides, differing only in the number of lines.
const char* const kEditorBenchMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

void EditorBenchFonts()
{
    // A static initialised by a lambda, so the fonts are loaded once however many benchmarks call
    // this.
    static const bool s_loaded = [] {
        InitFreetype();
        SetEditorFontPath(kEditorBenchMono);
        return GetGuiDefaultFont().LoadFont(FromUTF8(kEditorBenchMono), 16.0f, 0xFFFFFF, false, 0, 0, false,
                                            wxPoint());
    }();
    (void)s_loaded;
}

/// Lines of Lua with a definition of either outline form every few lines.
std::string EditorBenchLua(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i) {
        // A cycle of five lines holds one definition of each form, in cases 0 and 2, so 5000 lines
        // contain 2000 definitions.
        switch (i % 5) {
        case 0:
            text += "function M.step" + std::to_string(i) + "(a, b)\n";
            break;
        case 1:
            text += "  local total = a + b * " + std::to_string(i) + " -- running sum\n";
            break;
        case 2:
            text += "M.run" + std::to_string(i) + " = function (x) return x end\n";
            break;
        case 3:
            text += "  if total > 10 then print('large') end\n";
            break;
        default:
            text += "end\n";
            break;
        }
    }
    return text;
}

void BM_EditorRelayout(benchmark::State& state)
{
    EditorBenchFonts();
    ScriptEditor editor(true);
    editor.SetBounds({0, 0, 600, 400});
    editor.SetText(EditorBenchLua(5000));
    for (auto _ : state) {
        editor.Relayout();
        // Drops what Relayout queued, so that the queue does not grow from one iteration to the
        // next.
        DiscardQueuedCommands();
        benchmark::DoNotOptimize(editor.GetOutline()->m_entries.data());
    }
}

void BM_TextBoxRelayout(benchmark::State& state)
{
    EditorBenchFonts();
    TextBox box;
    box.SetBounds({0, 0, 600, 400});
    box.SetText(EditorBenchLua(5000));
    box.EnableWordWrap();
    for (auto _ : state) {
        box.Relayout();
        benchmark::DoNotOptimize(box.GetVisualLines().data());
    }
}

template <int Lines> void BM_EditorPaintAtEnd(benchmark::State& state)
{
    EditorBenchFonts();
    TRecordingRenderer renderer;
    ScriptEditor editor(false);
    editor.SetBounds({0, 0, 600, 400});
    std::string text;
    for (int i = 0; i < Lines; ++i)
        text += "x = 1\n";
    // Removes the last line break, which would otherwise leave an empty line at the end. Lines
    // must be above zero.
    text.pop_back();
    editor.SetText(text);
    const int h = GetEditorFont().GetLineHeight();
    // The offset is negative and equals the text height less the 400 pixels of view. With a line
    // height of 20, 10,000 lines would give -199,600.
    editor.m_scrollOffsetY = -(int(editor.GetVisualLines().size()) * h - 400);
    for (auto _ : state) {
        g_origin = {0, 0};
        editor.Paint();
        // Empties the recorded drawing after each paint; otherwise the lists would keep growing
        // and burden later iterations.
        renderer.fills.clear();
        renderer.outlines.clear();
    }
}

} // namespace

int main(int argc, char** argv)
{
    Compare("editor_relayout_5000", "`ScriptEditor::Relayout` (analysis queued, outline, gutter)",
            "5 000 lines of Lua, word wrap at 600 pixels", "`TextBox::Relayout` of the same text",
            TimeAtMost(2.0), BM_EditorRelayout, BM_TextBoxRelayout);
    // About ten times the lines should take about ten times as long, so a limit of 12 leaves a
    // little room, while quadratic growth would come near 100.
    Compare("editor_paint_100k", "`ScriptEditor::Paint` scrolled to the end", "100 000 visual lines",
            "the same paint over 10 000 visual lines", TimeAtMost(12.0), BM_EditorPaintAtEnd<99999>,
            BM_EditorPaintAtEnd<10000>);
    return RunComparisons(argc, argv);
}
