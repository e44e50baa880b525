// Styling: 1,000 widgets under a root apply their style from a 300-rule sheet,
// beside the bare cascade queries the same styling asks (six per widget). Parsing:
// 20,000 shorthand declarations in one rule beside the side declarations they expand to.

#include <memory>
#include <string>
#include <vector>

#include "guilib/baseContainer.h"
#include "guilib/cssSkinnedObject.h"
#include "support/benchtable.h"

using namespace qjbench;

namespace
{

// With 100 names, ten widgets share each name and therefore the same rules.
constexpr int kStyledWidgets = 1000;
constexpr int kWidgetNames = 100;

// Joins the styling base and the component base, so one object can be adopted into the tree and
// also reload its style.
class BenchWidget : public CssSkinnedObject, public Component
{
  public:
    explicit BenchWidget(const char* name) : Component(name) {}
};

/// 300 rules: a plain, a hover and a nested rule for each of 100 widget names.
std::string StyleSheetText()
{
    std::string text;
    for (int i = 0; i < kWidgetNames; ++i) {
        // For i = 7 the three selectors are "w7", "w7:hover" and "panel w7".
        std::string name("w");
        name.append(std::to_string(i));
        text.append(name).append(" { background: #102030; border: 1px solid #405060; padding: 3; color: #ffffff; }\n");
        text.append(name).append(":hover { background: linear-gradient(#ffffff, #000000); color: #ff0000; }\n");
        text.append("panel ").append(name).append(" { margin: 2; ninerect: 4; opacity: 0.5; }\n");
    }
    return text;
}

struct TStyledTree {
    std::unique_ptr<BaseContainer> root;
    std::vector<BenchWidget*> widgets;
    std::vector<std::vector<CssSelector>> paths; ///< the six paths of each widget
};

TStyledTree& StyledTree()
{
    // Built once by the lambda. The result can be moved without harm to the bare widget pointers,
    // because the components live on the heap and keep their addresses.
    static TStyledTree tree = [] {
        TStyledTree t;
        // The sheet is global, so it is emptied first; the queries then run against these 300
        // rules alone.
        GetStyleSheet().Clear();
        GetStyleSheet().Parse(StyleSheetText());
        t.root = std::make_unique<BaseContainer>();
        auto* panel = new Container("panel");
        t.root->AdoptChild(panel);
        // Static, so the character pointers passed to the widgets stay valid after the lambda
        // returns.
        static std::vector<std::string> names;
        // The list has to be complete before c_str() is taken below: growing the vector moves the
        // strings, and short ones store their characters inside the object.
        for (int i = 0; i < kWidgetNames; ++i)
            names.push_back(std::string("w").append(std::to_string(i)));
        for (int i = 0; i < kStyledWidgets; ++i) {
            auto* widget = new BenchWidget(names[size_t(i % kWidgetNames)].c_str());
            panel->AdoptChild(widget);
            t.widgets.push_back(widget);
            std::vector<CssSelector> base{{"basecontainer", eCssStateNone}, {"panel", eCssStateNone},
                                          {names[size_t(i % kWidgetNames)], eCssStateNone}};
            // Four states of the widget itself, then a glyph child plain and checked, give six
            // paths; 1,000 widgets make the 6,000 queries of the baseline.
            for (CssState state : {eCssStateNone, eCssStateHover, eCssStateDisabled, eCssStateDown}) {
                // A copy per state, so that base keeps its stateless last element for the glyph
                // paths.
                std::vector<CssSelector> path = base;
                path.back().m_state = state;
                t.paths.push_back(path);
            }
            std::vector<CssSelector> glyph = base;
            glyph.push_back({"glyph", eCssStateNone});
            t.paths.push_back(glyph);
            // push_back stored a copy, so changing the state now leaves the previous path as it
            // was.
            glyph.back().m_state = eCssStateChecked;
            t.paths.push_back(glyph);
        }
        return t;
    }();
    return tree;
}

void BM_ApplyStyle(benchmark::State& state)
{
    // Building the tree and parsing the sheet happen here on first use, ahead of the timed loop.
    TStyledTree& tree = StyledTree();
    for (auto _ : state)
        for (BenchWidget* widget : tree.widgets)
            widget->ReloadStyleSheet();
}

constexpr int kShorthands = 20000;

/// One rule of 20,000 margin shorthands, or of the 80,000 sides they expand to (in their order).
std::string ShorthandRule(bool expanded)
{
    std::string text = "panel {\n";
    for (int i = 0; i < kShorthands; ++i) {
        // Values run from 0 to 49 and repeat, so i = 51 writes 1. Both forms of the rule carry the
        // same values, which keeps the two parses comparable.
        const std::string value = std::to_string(i % 50);
        if (expanded)
            text.append(" margin_bottom: ").append(value).append("; margin_top: ").append(value)
                .append("; margin_right: ").append(value).append("; margin_left: ").append(value).append(";\n");
        else
            text.append(" margin: ").append(value).append(";\n");
    }
    return text.append("}\n");
}

void ParseRule(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        // A fresh sheet per iteration, so rules do not pile up from one parse to the next.
        CssStyleSheet sheet;
        sheet.Parse(text);
        // Checks that both texts end as the same work: 4 * 20,000 = 80,000 declarations in the
        // single rule. An unexpanded shorthand would leave 20,000 and is reported as an error.
        if (sheet.GetRules().front().m_declarations.size() != size_t(4 * kShorthands))
            state.SkipWithError("the rule did not expand to four sides per shorthand");
    }
}

void BM_ParseShorthands(benchmark::State& state)
{
    // Static, so repeated calls by the library reuse the text instead of building it again.
    static const std::string s_text = ShorthandRule(false);
    ParseRule(state, s_text);
}

void BM_ParseSides(benchmark::State& state)
{
    static const std::string s_text = ShorthandRule(true);
    ParseRule(state, s_text);
}

void BM_BareQueries(benchmark::State& state)
{
    // Has to come before the queries, even when this benchmark runs alone: building the tree also
    // fills the global sheet they read.
    TStyledTree& tree = StyledTree();
    const CssStyleSheet& sheet = GetStyleSheet();
    for (auto _ : state)
        for (const std::vector<CssSelector>& path : tree.paths)
            benchmark::DoNotOptimize(sheet.Query(path));
}

} // namespace

int main(int argc, char** argv)
{
    Compare("gui_apply_style", "widget styling (`CssSkinnedObject::ApplyStyle`)",
            "1,000 widgets under a root, 300-rule sheet", "6,000 `CssStyleSheet::Query` calls for the same paths",
            TimeAtMost(1.5), BM_ApplyStyle, BM_BareQueries);
    Compare("css_shorthands", "shorthand expansion (`CssStyleSheet::Parse`)",
            "one rule of 20,000 `margin` declarations", "parsing the 80,000 side declarations they expand to",
            TimeAtMost(1.5), BM_ParseShorthands, BM_ParseSides);
    return RunComparisons(argc, argv);
}
