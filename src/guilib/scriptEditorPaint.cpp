// The script editor's code view: framed background, numbered gutter, line colours,
// indicators, style-coloured text, carets, occurrence highlights, gutter markers,
// the completion popup and the call tip. Main thread, under the data lock.
#include <algorithm>

#include "graphicslib/graphicsInterface.h"
#include "guilib/baseContainer.h"
#include "guilib/scriptEditor.h"
#include "guilib/skin.h"
#include "qjcommon/freetypeFont.h"

namespace
{

constexpr uint32_t kEditorFrameColour = 0x111111;
constexpr uint32_t kEditorNumberColour = 0xAAAAAA;
constexpr uint32_t kEditorCallTipColour = 0xFFCC88;
constexpr int kEditorPopupWidth = 310;
// Caps the candidates over both passes of ChooseCompletions together, and so the popup's height in
// rows.
constexpr size_t kEditorPopupEntries = 5;

/// Adds one to a decimal number held as text.
void IncrementLineNumber(std::string& number)
{
    // Carries from the right: "41" becomes "42" at once, while "199" turns its nines to zeros and
    // then raises the 1, giving "200".
    for (size_t i = number.size(); i-- > 0;) {
        if (number[i] != '9') {
            ++number[i];
            return;
        }
        number[i] = '0';
    }
    // Reached only when every digit was a 9, so the text grows by one digit: "99" is "00" by now
    // and becomes "100".
    number.insert(number.begin(), '1');
}

// Folds A to Z only; bytes of multi-byte characters pass through unchanged, so they match only
// when identical.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

/// Where typed first occurs in candidate, comparing without case; npos when nowhere.
size_t FindWithoutCase(const std::string& candidate, const std::string& typed)
{
    if (typed.size() > candidate.size())
        return std::string::npos;
    // Tries each start in turn and returns the first that fits: "pri" in "myPrint" gives 2. An
    // empty typed text fits at 0.
    for (size_t i = 0; i + typed.size() <= candidate.size(); ++i) {
        size_t k = 0;
        while (k < typed.size() && LowerAscii(candidate[i + k]) == LowerAscii(typed[k]))
            ++k;
        if (k == typed.size())
            return i;
    }
    return std::string::npos;
}

// Both ends must lie within the one visual line, with an end equal to the line's end still
// accepted. The offsets are unsigned and the line's fields are not, so the comparison is made in
// 64 bits, where neither side can wrap.
bool IndicatorInsideLine(const Indicator& indicator, const VisualLine& line)
{
    return indicator.start <= indicator.end && int64_t(indicator.start) >= line.start &&
           int64_t(indicator.end) <= int64_t(line.start) + line.length;
}

// Turns editor coordinates into screen coordinates. The origin is added before truncation, so its
// fraction counts in the sum; width and height are taken as they are.
wxRect EditorRect(float ox, float oy, int x, int y, int w, int h)
{
    return wxRect(int(ox + float(x)), int(oy + float(y)), w, h);
}

} // namespace

int ScriptEditor::CaretVisualLine() const
{
    // The 0 returned here is no valid index, so a caller must check that there are visual lines
    // before using the result as one.
    if (m_visualLines.empty())
        return 0;
    return VisualLineAt(m_carets.empty() ? 0 : m_carets.front().position);
}

// The result points into m_autoCompleteList, so it is good only while the list stays unchanged,
// which is why the data lock must outlast its use.
std::vector<const std::string*> ScriptEditor::ChooseCompletions() const
{
    std::vector<const std::string*> chosen;
    // With nothing typed, or just a dot, there is nothing to match against: the first entries are
    // offered in list order.
    if (m_autoCompleteTyped.empty() || m_autoCompleteTyped == ".") {
        for (size_t i = 0; i < m_autoCompleteList.size() && chosen.size() < kEditorPopupEntries; ++i)
            chosen.push_back(&m_autoCompleteList[i]);
        return chosen;
    }
    // Candidates that begin with the typed text go first, then those that hold it further in. For
    // "pri", the list "myPrint", "print", "sprint" comes out as "print", "myPrint", "sprint".
    for (const std::string& candidate : m_autoCompleteList)
        if (chosen.size() < kEditorPopupEntries && !candidate.empty() &&
            FindWithoutCase(candidate, m_autoCompleteTyped) == 0)
            chosen.push_back(&candidate);
    for (const std::string& candidate : m_autoCompleteList) {
        if (chosen.size() >= kEditorPopupEntries)
            break;
        const size_t at =
            candidate.empty() ? std::string::npos : FindWithoutCase(candidate, m_autoCompleteTyped);
        // Position 0 was taken by the first pass; accepting it here would list a candidate twice.
        if (at != std::string::npos && at > 0)
            chosen.push_back(&candidate);
    }
    return chosen;
}

// Walks the visual lines once from the top, with the logical line, indicator and style run as
// cursors that only move forward. Runs and indicators must therefore be in text order. Each row is
// painted back to front: line colour, indicators, number, text.
void ScriptEditor::PaintLines(TFreetypeFont& font, uint32_t textColour)
{
    TGraphicsInterface* renderer = GetGraphicsInterface();
    const float ox = g_origin.x, oy = g_origin.y;
    const int h = font.GetLineHeight();
    const int gutter = m_gutterWidth;
    const int boxHeight = int(m_height);
    const char* text = m_text.c_str();
    std::string number = "0";
    const int digitWidth = font.GetTextWidthString("0");
    int y = m_scrollOffsetY + 2;
    int logical = -1;
    size_t indicator = 0, run = 0;
    std::vector<TTextColorRange> ranges;
    for (const VisualLine& line : m_visualLines) {
        bool showsNumber = false;
        if (logical == -1 ||
            (size_t(logical) < m_lines.size() &&
             line.start >= m_lines[size_t(logical)].start + m_lines[size_t(logical)].length)) {
            ++logical;
            IncrementLineNumber(number);
            showsNumber = true;
        }
        // Rows wholly above the box are not drawn, but the number has already advanced and the
        // indicators are stepped over here, so the first visible row starts with the right state.
        if (y <= -h) {
            while (indicator < m_indicators.size() && IndicatorInsideLine(m_indicators[indicator], line))
                ++indicator;
            y += h;
            continue;
        }
        if (y >= boxHeight)
            break;
        // The colour belongs to the logical line, so each of its wrapped rows is filled, from the
        // gutter to the right edge.
        if (size_t(logical) < m_lines.size() && m_lines[size_t(logical)].hasColour && renderer)
            renderer->FillRect(EditorRect(ox, oy, gutter, y, int(m_width) - gutter, h),
                               m_lines[size_t(logical)].colour, 1.0f);
        for (; indicator < m_indicators.size() && IndicatorInsideLine(m_indicators[indicator], line);
             ++indicator) {
            const Indicator& mark = m_indicators[indicator];
            const int x0 = gutter + font.GetTextWidth(text + line.start, text + mark.start);
            const int w = font.GetTextWidth(text + mark.start, text + mark.end);
            if (renderer)
                renderer->FillRect(mark.underline ? EditorRect(ox, oy, x0, y + h - 4, w, 4)
                                                  : EditorRect(ox, oy, x0, y, w, h),
                                   mark.colour, 1.0f);
        }
        if (showsNumber) {
            font.SetColor(kEditorNumberColour);
            // Right-aligned with one digit's width left free before the text: with a gutter of 40
            // and digits 8 wide, "42" starts at 40 - 3 * 8 = 16 and ends at 32.
            font.DrawTextString(ox + float(gutter - (int(number.size()) + 1) * digitWidth), oy + float(y),
                                number, 1.0f, nullptr, false);
        }
        // Needed on each row, since drawing the number changed the font's colour.
        font.SetColor(textColour);
        int length = std::min(line.length, kMaxDrawnBytes);
        if (length > 0 && text[line.start + length - 1] == '\n')
            --length;
        const int lineEnd = line.start + length;
        // Runs count bytes, the font's ranges count characters of the drawn line.
        ranges.clear();
        // Ends are exclusive, so a run ending exactly at the line's start is finished. This loop
        // also catches up on runs that belong to skipped rows.
        while (run < m_styleRuns.size() && int64_t(m_styleRuns[run].end) <= line.start)
            ++run;
        // A separate index leaves the cursor on a run that continues on the next row. A run from
        // 10 to 30 over rows 0 to 20 and 20 to 40 is cut into 10 to 20 and 20 to 30.
        for (size_t j = run; j < m_styleRuns.size() && int64_t(m_styleRuns[j].start) < lineEnd; ++j) {
            const int s = std::max(int(m_styleRuns[j].start), line.start);
            const int e = int(std::min<int64_t>(m_styleRuns[j].end, lineEnd));
            if (s < e)
                ranges.push_back({ColumnOfByteOffset(text, line.start, s - line.start),
                                  ColumnOfByteOffset(text, line.start, e - line.start),
                                  m_styleRuns[j].colour});
        }
        font.DrawText(ox + float(gutter), oy + float(y), text + line.start, text + lineEnd, 1.0f,
                      ranges.empty() ? nullptr : &ranges, 0, nullptr, false);
        y += h;
    }
}

void ScriptEditor::Paint()
{
    m_font = &GetEditorFont();
    // Held until the method returns, because the analysis thread changes the text, runs,
    // indicators and completions read below.
    wxMutexLocker hold(GetEditorDataLock());
    // Under the lock, so that no script edit comes between the relayout and the drawing.
    ApplyScriptEdits();
    ClipToBounds();
    TGraphicsInterface* renderer = GetGraphicsInterface();
    TFreetypeFont& font = *m_font;
    const float ox = g_origin.x, oy = g_origin.y;
    const uint32_t background = ScriptColour("background");
    const uint32_t textColour = ScriptColour("foreground");
    if (renderer) {
        const wxRect whole{int(ox), int(oy), int(m_width), int(m_height)};
        renderer->FillRect(whole, background, 1.0f);
        renderer->DrawRect(whole, kEditorFrameColour, 1.0f);
    }
    if (background != 0xFFFFFFFFu)
        font.SetSubpixelBackground(background);
    font.SetSavedColor(font.GetColor());
    font.SetColor(textColour);
    PaintLines(font, textColour);

    DrawCaretsAndSelection();
    Container::Paint();

    const int h = font.GetLineHeight();
    const int gutter = m_gutterWidth;
    const int scroll = m_scrollOffsetY;
    // Pixel distance from the line's start to a byte position. A position before the line gives 0
    // and one past the text is cut to its end, so the measured range never runs backwards or
    // outside the text.
    const auto widthTo = [&](const VisualLine& line, int position) {
        const int end = std::clamp(position, line.start, int(m_text.size()));
        return font.GetTextWidth(m_text.c_str() + line.start, m_text.c_str() + end);
    };
    if (renderer && !m_visualLines.empty()) {
        for (const HighlightRun& highlight : m_highlights) {
            if (highlight.end == highlight.start)
                continue;
            // A highlight may cover several rows. Over rows 2 to 4 it fills row 2 from its start
            // to the line's end, row 3 whole, and row 4 from the gutter to its end.
            const int a = VisualLineAt(highlight.start), b = VisualLineAt(highlight.end);
            for (int k = a; k <= b; ++k) {
                const VisualLine& line = m_visualLines[size_t(k)];
                const int x0 = gutter + (k == a ? widthTo(line, highlight.start) : 0);
                const int x1 = gutter + (k == b ? widthTo(line, highlight.end)
                                                : widthTo(line, line.start + line.length));
                // Painted after the text, so it is translucent to keep the characters readable.
                renderer->FillRect(EditorRect(ox, oy, x0, k * h + scroll, x1 - x0, h), highlight.colour,
                                   0.6f);
            }
        }
    }
    BaseContainer* root = GetRoot();
    if (Skin* skin = root ? root->GetSkin() : nullptr) {
        for (const LineMarker& marker : m_lineMarkers) {
            // A negative result is raised to 0, which puts the marker on the first row.
            const int v = std::max(LastVisualLineOf(marker.line), 0);
            const int y = v * h + scroll;
            // The margin of 20 pixels keeps a marker whose row has just left the box, as its image
            // may still reach into it.
            if (y < -20 || y > int(m_height) + 20)
                continue;
            if (!marker.first.empty())
                skin->DrawPicture({ox + 5.0f, oy + float(y)}, marker.first, 0xFFFFFF);
            // Drawn at the same spot as the first image, so it lies on top.
            if (!marker.second.empty())
                skin->DrawPicture({ox + 5.0f, oy + float(y)}, marker.second, 0xFFFFFF);
        }
    }
    // The caret's row is used as an index below, so an editor without visual lines shows neither
    // popup nor call tip.
    if (!m_visualLines.empty() && (!m_autoCompleteList.empty() || !m_callTip.empty())) {
        const int caretLine = CaretVisualLine();
        const VisualLine& line = m_visualLines[size_t(caretLine)];
        const int x = gutter + widthTo(line, m_carets.empty() ? 0 : m_carets.front().position);
        const int y = caretLine * h + scroll;
        Skin* active = GetActiveSkin();
        if (!m_autoCompleteList.empty()) {
            const std::vector<const std::string*> entries = ChooseCompletions();
            if (renderer)
                renderer->FillRect(EditorRect(ox, oy, x, y + h, kEditorPopupWidth, int(entries.size()) * h),
                                   active ? active->GetScriptColour("autocompletebg") : 0, 1.0f);
            font.SetColor(active ? active->GetScriptColour("autocompletefg") : 0);
            // Entry i sits i + 1 rows below the caret's row, so the line being typed stays
            // visible.
            for (size_t i = 0; i < entries.size(); ++i)
                font.DrawTextString(ox + float(x), oy + float(y + int(i + 1) * h), *entries[i], 1.0f, nullptr,
                                    false);
        }
        // Takes the row directly under the caret, the same as the popup's first entry, and covers
        // that entry when both are shown.
        if (!m_callTip.empty()) {
            if (renderer)
                renderer->FillRect(EditorRect(ox, oy, x, y + h, font.GetTextWidthString(m_callTip) + 10, h),
                                   kEditorCallTipColour, 1.0f);
            font.DrawTextString(ox + float(x), oy + float(y + h), m_callTip, 1.0f, nullptr, false);
        }
    }
    // Comes after the popup and call tip, so these are clipped to the editor as well.
    if (root)
        root->PopClipRect();
}
