/*
 * Edits a UTF-8 text and keeps a line layout derived from it. Positions are byte offsets. Laying
 * out yields logical lines, the visual rows they wrap into and a map from each byte to its row,
 * which painting, hit testing and caret moves read. An event first brings the caret and selection
 * onto character boundaries, then a handler changes the bytes through helpers that report each
 * change. The layout is stale after that and must be rebuilt before the edit is announced and the
 * caret scrolled into view.
 */
#include "guilib/textBox.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>

#include "baselib/geometry.h"
#include "baselib/wxstring.h"
#include "graphicslib/graphicsInterface.h"
#include "guilib/baseContainer.h"
#include "guilib/scrollPane.h"
#include "guilib/skin.h"
#include "qjcommon/freetypeFont.h"

namespace
{

// Just these ASCII bytes part words, so '-', '_' and the bytes of multi-byte characters count as
// parts of a word.
bool IsWordSeparator(char c)
{
    return c == '\t' || c == '\n' || c == ' ' || c == '(' || c == ')' || c == ',' || c == '.' || c == '[' ||
           c == ']';
}

// Bytes that cannot start a valid multi-byte character, such as 0xC0, 0xF5 or a continuation byte,
// announce 1 and are stepped over singly.
int AnnouncedLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

uint32_t TextBoxColour(int64_t colour) { return colour == kCssNoColour ? 0u : uint32_t(colour); }

} // namespace

// A lead byte announces its length, but only the continuation bytes that really follow it belong
// to the character: a stray byte (Latin-1 text, say) stands alone and never swallows a newline.
int Utf8CharLength(const char* p)
{
    const int announced = AnnouncedLength(static_cast<unsigned char>(*p));
    int n = 1;
    // The terminating zero is no continuation byte, so a character cut off at the end of the
    // string stops the count there: E2 82 followed by zero gives 2.
    while (n < announced && IsContinuationByte(p[n]))
        ++n;
    return n;
}

// The character that ends at position starts at the byte before its continuation bytes, and only
// when that byte's own length (as above) reaches position; anything else is one byte.
int Utf8PrevCharLength(const char* text, int position)
{
    // Goes back over at most three continuation bytes. For C3 A9 and position 2 it reaches offset
    // 0, whose length 2 ends exactly at the position, so the answer is 2.
    int q = position - 1;
    while (q > 0 && q > position - 4 && IsContinuationByte(text[q]))
        --q;
    if (q >= 0 && q < position - 1 && !IsContinuationByte(text[q]) && q + Utf8CharLength(text + q) == position)
        return position - q;
    return 1;
}

// In "foo bar", position 7 scans back to the space at 3 and gives 4. A separator right before the
// position is a step of its own, so "foo," from 4 gives 3. With skipSpaces the blanks before the
// position are passed first.
int WordStartBefore(const char* text, int position, bool skipSpaces)
{
    int q = position - 1;
    if (skipSpaces)
        while (q > 0 && text[q] == ' ')
            --q;
    while (q > 0) {
        if (IsWordSeparator(text[q]))
            return q == position - 1 ? q : q + 1;
        --q;
    }
    return 0;
}

// The blanks after a word belong to the step: "foo bar" from 0 stops at the space at 3 and returns
// 4. A separator at the position itself is consumed first, so the result moves on unless the text
// has ended.
int WordEndAfter(const char* text, int position, bool skipSpaces)
{
    if (text[position] == 0)
        return position;
    int q = position;
    if (skipSpaces && text[q] == ' ')
        while (text[q] == ' ')
            ++q;
    while (text[q] != 0) {
        if (IsWordSeparator(text[q])) {
            if (q == position)
                ++q;
            while (text[q] == ' ')
                ++q;
            return q;
        }
        ++q;
    }
    return q;
}

// Columns count characters: two columns into "aéb" are 3 bytes. A text that is too short gives the
// distance to its end.
int ByteOffsetOfColumn(const char* text, int start, int columns)
{
    int p = start;
    for (int i = 0; i < columns && text[p] != 0; ++i)
        p += Utf8CharLength(text + p);
    return p - start;
}

// The reverse of ByteOffsetOfColumn; an offset inside a character counts that character as passed,
// so 2 bytes into "aéb" are two columns.
int ColumnOfByteOffset(const char* text, int start, int bytes)
{
    int p = start, columns = 0;
    while (p < start + bytes) {
        if (text[p] == 0)
            break;
        p += Utf8CharLength(text + p);
        ++columns;
    }
    return columns;
}

// The caret list starts with one entry, and the editing code takes its front without a check, so
// it must not become empty.
TextBox::TextBox() : Container("textbox"), m_carets(1), m_lines(1), m_visualLines(1)
{
    m_minSize.x = 200.0f;
    m_cursor = eCursorIBeam;
}

TextBox::~TextBox()
{
    DeleteTextCaches(m_lineCaches);
}

// The reported bytes are read from the text itself, so an insertion must be reported after it is
// made and a removal, given as a negative length, before it.
void TextBox::OnTextChanged(int position, int length)
{
    TextChange change;
    change.removed = length < 0;
    change.position = position;
    change.length = length;
    change.text = m_text.substr(size_t(position), size_t(length < 0 ? -length : length));
    EmitChange(change);
}

void TextBox::Relayout()
{
    // A glyph cache belongs to a row number, not to a text, so new rows must not reuse what was
    // built for the old ones.
    for (auto& cache : m_lineCaches)
        cache->Invalidate();
    // Typing grows the text a byte at a time: grow the array geometrically, not to the exact size.
    if (m_visualLineAt.capacity() < m_text.size())
        m_visualLineAt.reserve(m_text.size() + m_text.size() / 2);
    // -1 marks a byte that no row covers, which remains so for bytes beyond the row limit.
    m_visualLineAt.assign(m_text.size(), -1);
    m_visualLines.clear();
    m_lines.clear();
    m_lastVisualLineOf.clear();
    LayOutLinesFrom(0, m_wordWrap);
}

void TextBox::RelayoutUnwrappedFrom(int position)
{
    // The logical line holding the position still starts where it did (the text before the
    // position is unchanged); the empty record after a final newline starts at that newline,
    // and a line starting at the new end of the text is no line: both go back one line.
    size_t line = 0;
    while (line + 1 < m_lines.size() && m_lines[line + 1].start <= position)
        ++line;
    while (line > 0 && (m_lines[line].length == 0 || size_t(m_lines[line].start) >= m_text.size()))
        --line;
    // With no earlier line to keep, everything is laid out afresh.
    if (line == 0 || line >= m_lines.size()) {
        m_visualLineAt.assign(m_text.size(), -1);
        m_visualLines.clear();
        m_lines.clear();
        m_lastVisualLineOf.clear();
        LayOutLinesFrom(0, false);
        return;
    }
    const int from = m_lines[line].start;
    // Keeps the rows up to the last one of the previous logical line: if that is row 3, four rows
    // stay. Earlier logical lines also keep their colours, which a full layout would drop.
    m_visualLines.resize(size_t(m_lastVisualLineOf[line - 1] + 1));
    m_lines.resize(line);
    m_lastVisualLineOf.resize(line);
    m_visualLineAt.resize(m_text.size());
    std::fill(m_visualLineAt.begin() + from, m_visualLineAt.end(), -1);
    LayOutLinesFrom(from, false);
}

// Each pass of the outer loop makes one visual row: it walks to a newline, the end or the full
// width, then settles where the row is cut. A logical line is recorded only once it ends, so a
// line wrapped into three rows gives three visual records sharing one line number. The starting
// offset must be the start of a logical line.
void TextBox::LayOutLinesFrom(int from, bool wrap)
{
    if (m_text.empty())
        return;
    // Without wrapping neither the size nor the font is read: the analysis thread comes here too.
    const int available = wrap ? int(m_width - m_paddingLeft - float(m_gutterWidth) - m_paddingRight) : 0;
    const char* text = m_text.c_str();
    const int size = int(m_text.size());
    TFreetypeFont* font = wrap ? m_font : nullptr;
    int lineStart = from, logicalStart = from;
    for (;;) {
        int p = lineStart, width = 0, lastBreak = lineStart, lastLength = 1;
        bool measured = false;
        if (text[p] != '\n') {
            for (;;) {
                if (p >= size || text[p] == 0 || (wrap && width >= available))
                    break;
                // The blank is noted before it is measured, so a blank that itself overflows the
                // row still serves as the break.
                if (text[p] == ' ' || text[p] == '\t')
                    lastBreak = p;
                if (wrap) {
                    const int n = std::min(Utf8CharLength(text + p), size - p);
                    width += font->GetTextWidth(text + p, text + p + n);
                    lastLength = n;
                    p += n;
                    measured = true;
                } else {
                    ++p;
                }
                if (text[p] == '\n')
                    break;
            }
        }
        int e;
        bool lineEnds;
        // A row that fits exactly is not shortened. With 8 pixels per character and 50 available,
        // "abc defgh" overflows at the seventh character (56) and is cut after the blank, at 4;
        // "abcdefgh" has no blank and is cut before the seventh, at 6.
        if (wrap && measured && width > available) {
            e = lastBreak > lineStart ? lastBreak + 1 : p - lastLength;
            lineEnds = false;
        } else if (p < size && (text[p] == '\n' || text[p] == 0)) {
            // The newline belongs to the line it ends: "ab\ncd" gives the ranges 0 to 3 and 3 to
            // 5.
            e = p + 1;
            lineEnds = true;
        } else if (p >= size) {
            e = size;
            lineEnds = true;
        } else {
            e = p;
            lineEnds = false;
        }
        // A row takes at least one character; otherwise a box narrower than a character would
        // repeat the same start without end.
        if (e <= lineStart)
            e = std::min(size, lineStart + Utf8CharLength(text + lineStart));
        const int visualIndex = int(m_visualLines.size());
        m_visualLines.push_back({lineStart, e - lineStart, int(m_lines.size())});
        std::fill(m_visualLineAt.begin() + lineStart, m_visualLineAt.begin() + e, visualIndex);
        // The new record carries no colour, so line colours have to be set again after a layout.
        if (lineEnds || e >= size) {
            // A cut that happens to end the text ends its logical line too.
            m_lines.push_back({logicalStart, e - logicalStart, 0, false});
            m_lastVisualLineOf.push_back(visualIndex);
            logicalStart = e;
        }
        // The limit bounds the work on a huge text; the bytes after it keep -1 in the map.
        if (int(m_visualLines.size()) > kMaxVisualLines || e >= size)
            break;
        lineStart = e;
    }
    // A final newline opens an empty last line. No byte stands for it, so its record points at the
    // newline with length 0: "a\n" gives {0, 2} and {1, 0}. The newline's own map entry still
    // names the row before.
    if (m_text.back() == '\n') {
        m_visualLines.push_back({size - 1, 0, int(m_lines.size())});
        m_lines.push_back({size - 1, 0, 0, false});
        m_lastVisualLineOf.push_back(int(m_visualLines.size()) - 1);
    }
}

// Handlers are not told and the caret keeps its offset, which the next event fits to the new text.
// The test spares copying the text onto itself when a caller passes the box's own string.
void TextBox::SetText(const std::string& text)
{
    if (&text != &m_text)
        m_text = text;
    Relayout();
}

void TextBox::EnableWordWrap()
{
    m_wordWrap = true;
    Relayout();
}

void TextBox::SetLineColour(unsigned line, uint32_t colour)
{
    if (line < m_lines.size()) {
        m_lines[line].colour = colour;
        m_lines[line].hasColour = true;
    }
}

void TextBox::ClearLineColours()
{
    for (TextLine& line : m_lines) {
        line.colour = 0;
        line.hasColour = false;
    }
}

// Visual lines cover the laid-out bytes without overlap, so the per-byte array answers
// both lookups; offsets it does not hold lie on the last line.
int TextBox::LineAt(int position) const
{
    const int visual = VisualLineOfOffset(position);
    if (visual >= 0) {
        const int line = m_visualLines[size_t(visual)].line;
        // When the row limit stops the layout inside a logical line, its rows name a line that was
        // not recorded; such a position falls back to the last one.
        if (size_t(line) < m_lines.size())
            return line;
    }
    return m_lines.empty() ? 0 : int(m_lines.size()) - 1;
}

int TextBox::VisualLineAt(int position) const
{
    const int visual = VisualLineOfOffset(position);
    if (visual >= 0)
        return visual;
    return m_visualLines.empty() ? 0 : int(m_visualLines.size()) - 1;
}

// ---- display ----

void TextBox::Paint()
{
    UpdateTooltip();
    // The condition is asked at each paint, before the style and text colour that depend on it are
    // chosen.
    if (m_useEnabledWhen)
        SetEnabled(m_enabledWhen());
    const bool enabled = IsEnabled();
    CssSkinnedObject::Paint({g_origin.x, g_origin.y, m_width, m_height}, enabled, false, false);
    ClipToBounds();
    TFreetypeFont& font = *m_font;
    if (m_textBackgroundColour != -1)
        font.SetSubpixelBackground(uint32_t(m_textBackgroundColour));
    font.SetSavedColor(font.GetColor());
    font.SetColor(uint32_t(GetTextColour(enabled, IsHovered(), false)));
    // Row i uses cache i. The list only grows here, so spare caches wait for a longer text.
    while (m_lineCaches.size() < m_visualLines.size())
        m_lineCaches.push_back(std::make_unique<TextCache>());
    const float x = g_origin.x + float(m_gutterWidth) + m_paddingLeft;
    const int lineHeight = font.GetLineHeight();
    for (size_t i = 0; i < m_visualLines.size(); ++i) {
        const VisualLine& line = m_visualLines[i];
        // The lines may be older than the text (ClearText lays nothing out): no byte past it is drawn.
        const size_t start = std::min(size_t(line.start), m_text.size());
        const size_t end = std::min(start + size_t(std::min(line.length, kMaxDrawnBytes)), m_text.size());
        // The scroll offset is zero or negative after scrolling, which lifts the rows: row 5 at 16
        // pixels with offset -32 lies 48 below the top padding.
        const float y = g_origin.y + float(int(i) * lineHeight + m_scrollOffsetY) + m_paddingTop;
        font.DrawText(x, y, m_text.data() + start, m_text.data() + end, 1.0f, nullptr, 0, m_lineCaches[i]->Get(),
                      false);
    }
    // The placeholder is drawn without a cache, since the row caches belong to the text.
    if (!HasFocus() && m_text.empty() && !m_placeholder.empty())
        font.DrawText(x, g_origin.y + m_paddingTop, m_placeholder.data(), m_placeholder.data() + m_placeholder.size(),
                      1.0f, nullptr, 0, nullptr, false);
    BaseContainer* root = GetRoot();
    // The font is shared with other widgets, so its colour goes back to the skin's text colour
    // before they draw.
    font.SetSavedColor(font.GetColor());
    if (root && root->GetSkin())
        font.SetColor(root->GetSkin()->GetTextColour());
    // Caret and selection are drawn while the clip still holds, and the clip is removed last; left
    // in place, it would cut off what is painted afterwards.
    DrawCaretsAndSelection();
    if (root)
        root->PopClipRect();
}

void TextBox::DrawCaretsAndSelection()
{
    if (!HasFocus())
        return;
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (!renderer)
        return;
    TFreetypeFont& font = *m_font;
    const int padX = PadX(), padY = PadY();
    const int lh = font.GetLineHeight();
    const int s = m_scrollOffsetY;
    const float ox = g_origin.x, oy = g_origin.y;
    const uint32_t colour = TextBoxColour(m_selectionStyle.m_textNormal);
    const uint32_t caretColour = CaretColour();
    // An empty text has no rows, so the caret stands where the first row would begin.
    if (m_visualLines.empty()) {
        renderer->DrawRect(wxRect(int(ox + float(m_gutterWidth + padX)), int(oy + float(s + padY)), 1, lh),
                           caretColour, 1.0f);
        return;
    }
    for (Caret& caret : m_carets) {
        const int l = VisualLineAt(caret.position);
        const VisualLine& line = m_visualLines[size_t(l)];
        const int x = font.GetPrefixWidth(m_text, line.start, line.length, caret.position - line.start);
        if (IsEnabled())
            renderer->DrawRect(wxRect(int(ox + float(m_gutterWidth + x + padX)), int(oy + float(l * lh + s + padY)), 1,
                                      lh),
                               caretColour, 1.0f);
        if (caret.selectionStart == caret.selectionEnd)
            continue;
        const int lo = std::min(caret.selectionStart, caret.selectionEnd);
        const int hi = std::max(caret.selectionStart, caret.selectionEnd);
        const int first = VisualLineAt(lo), last = VisualLineAt(hi);
        // One rectangle per row: for a selection from row 1 to row 3, row 1 is filled from the
        // selection's start to its end, row 2 over its whole text and row 3 up to the selection's
        // end.
        for (int v = first; v <= last; ++v) {
            const VisualLine& row = m_visualLines[size_t(v)];
            const int x0 = v == first ? font.GetPrefixWidth(m_text, row.start, row.length, lo - row.start) : 0;
            const int x1 = v == last ? font.GetPrefixWidth(m_text, row.start, row.length, hi - row.start)
                                     : font.GetPrefixWidth(m_text, row.start, row.length, row.length);
            renderer->FillRect(wxRect(int(ox + float(m_gutterWidth + x0 + padX)), int(oy + float(v * lh + s + padY)),
                                      x1 - x0, lh),
                               colour, m_selectionStyle.m_opacity);
        }
    }
}

uint32_t TextBox::CaretColour() { return TextBoxColour(m_selectionStyle.m_textNormal); }

void TextBox::Layout()
{
    m_selectionStyle.SetParent(this);
    m_selectionStyle.Component::Layout();
    // Only wrapped rows depend on the box's width, so an unwrapped text keeps its layout when the
    // size changes.
    if (m_wordWrap)
        Relayout();
}

void TextBox::UpdateSize()
{
    if (m_scrollPane)
        m_scrollPane->m_step = m_font->GetLineHeight() + m_lineHeight;
    Component::Layout();
    m_selectionStyle.SetParent(this);
    m_selectionStyle.Component::Layout();
    // Unless the size is fixed, the box is held at one text line: a line height of 16 with
    // paddings of 3 and 3 gives 22.
    if (!m_sizeFixed) {
        const float height = float(m_font->GetLineHeight()) + m_paddingTop + m_paddingBottom;
        m_minSize.y = m_maxSize.y = height;
        m_minSize.x = m_maxSize.x = float(m_widthHint);
    }
}

int TextBox::PositionFromPoint(int x, int y)
{
    if (m_visualLines.empty())
        return 0;
    const int lh = m_font->GetLineHeight();
    int line = 0;
    if (lh > 0)
        line = std::max(0, y - m_scrollOffsetY - PadY()) / lh;
    if (line >= int(m_visualLines.size()))
        line = int(m_visualLines.size()) - 1;
    const VisualLine& row = m_visualLines[size_t(line)];
    if (row.length == 0)
        return int(m_text.size()); // the empty line after a final newline
    return m_font->GetFitPosition(m_text, row.start, row.length, x - m_gutterWidth - PadX());
}

void TextBox::EnsureCaretVisible()
{
    const int line = VisualLineOfOffset(m_carets.front().position);
    // An offset without a row leaves the scroll where it is.
    if (line >= 0)
        ScrollToVisualLine(line);
}

void TextBox::ScrollToVisualLine(int line)
{
    const int lh = m_font->GetLineHeight();
    if (lh <= 0)
        return;
    // Wide arithmetic: any int line of any box height gives an offset at worst at the end of the range.
    const int64_t h = TruncateToInt(m_height), l = line, lh64 = lh;
    int64_t s = m_scrollOffsetY;
    // The first bound brings a low row up into view, the second keeps the row from going above the
    // top. With height 100 and line height 16, row 10 gives (6 - 10 - 2) * 16 = -96, so it is
    // drawn at 64. Going back to row 2 from there gives -32, its top edge. The last bound stops
    // the text from sinking below its start.
    s = std::min(s, (h / lh64 - l - 2) * lh64);
    s = std::max(s, -l * lh64);
    s = std::min<int64_t>(s, 0);
    m_scrollOffsetY = ClampToInt(s);
    if (m_scrollPane)
        m_scrollPane->ScrollTo(-1, ClampToInt(-int64_t{m_scrollOffsetY}));
}

// ---- editing ----

void TextBox::InsertAt(int position, const std::string& bytes)
{
    // The rows still describe the old text after this; callers lay out again once their changes
    // are complete.
    m_text.insert(size_t(position), bytes);
    OnTextChanged(position, int(bytes.size()));
}

void TextBox::EraseAt(int position, int count)
{
    OnTextChanged(position, -count);
    m_text.erase(size_t(position), size_t(count));
}

// The ends may come in either order. The caret lands where the removed bytes began, so text
// inserted next takes their place.
void TextBox::DeleteSelection()
{
    Caret& c = m_carets.front();
    if (c.selectionStart > c.selectionEnd)
        std::swap(c.selectionStart, c.selectionEnd);
    EraseAt(c.selectionStart, c.selectionEnd - c.selectionStart);
    c.position = c.selectionEnd = c.selectionStart;
}

// The order matters: handlers of the edit should find rows that match the text, and scrolling
// looks the caret up in the new map.
void TextBox::FinishEdit()
{
    Relayout();
    EmitEdited();
    EnsureCaretVisible();
}

bool TextBox::HandleEvent(Event* event)
{
    HandleTooltipEvent(event);
    Component::HandleEvent(event);
    HandleTextEvent(event);
    // Every event counts as consumed, whether or not the text used it.
    return true;
}

// Looks back at most three bytes for a lead byte and returns to it when its character reaches past
// the position: in C3 A9, position 1 becomes 0.
int TextBox::ClampToCharacter(int position) const
{
    const int size = int(m_text.size());
    position = std::clamp(position, 0, size);
    const char* text = m_text.c_str();
    for (int q = position - 1; q >= 0 && q >= position - 3; --q)
        if (!IsContinuationByte(text[q]))
            return q + Utf8CharLength(text + q) > position ? q : position;
    return position;
}

int TextBox::CaretPlaceOnLine(const VisualLine& line, int column) const
{
    if (line.length == 0)
        return int(m_text.size());
    const char* text = m_text.c_str();
    const int end = line.start + line.length;
    // The offset at a row's end already belongs to the next row, so the caret goes no further than
    // before the row's last character: in "ab\n" column 5 gives 2, in front of the newline.
    const int last = std::max(line.start, end - Utf8PrevCharLength(text, end));
    return std::min(line.start + ByteOffsetOfColumn(text, line.start, column), last);
}

// The pending half is taken out before anything else, so it can pair just with the unit right
// after it. D83D returns nothing and waits; DE00 then completes the pair and returns its four
// bytes. A low half without a partner returns nothing.
std::string TextBox::TakeTypedCharacter(char16_t unit)
{
    const char16_t high = m_pendingHighSurrogate;
    m_pendingHighSurrogate = 0;
    char bytes[8];
    int n = 0;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        m_pendingHighSurrogate = unit; // its character comes with the low half
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (high != 0) {
            const char16_t pair[2] = {high, unit};
            n = UTF16ToUTF8(pair, 2, bytes, sizeof bytes);
        }
    } else {
        n = UTF16ToUTF8(&unit, 1, bytes, sizeof bytes);
    }
    return n > 0 ? std::string(bytes, size_t(n)) : std::string();
}

void TextBox::HandleTextEvent(Event* event)
{
    const bool enabled = IsEnabled();
    Caret& c = m_carets.front();
    // Positions set from outside (the script, a new text) may lie beyond the text or inside a
    // character; every edit and move below starts from a character boundary.
    c.position = ClampToCharacter(c.position);
    c.selectionStart = ClampToCharacter(c.selectionStart);
    c.selectionEnd = ClampToCharacter(c.selectionEnd);
    // A high surrogate waits for its low half in the very next input event; any other key, mouse
    // or focus event drops it (a layout, which a scroll pane sends from inside an edit, does not).
    const int type = event->m_type;
    if (type == eTextInput)
        m_typedCharacter = TakeTypedCharacter(char16_t(event->m_key));
    else if (Event::IsKeyEvent(type) || Event::IsMouseEvent(type) || type == eFocusIn || type == eFocusOut)
        m_pendingHighSurrogate = 0;
    switch (event->m_type) {
    case eKeyPressed:
    case eKeyRepeated:
        HandleKey(event, enabled);
        break;
    case eTextInput:
        HandleTextInput(event, char16_t(event->m_key), m_typedCharacter, enabled);
        break;
    case eMousePressed:
        // The capture lets a drag go on selecting outside the box until the release.
        CaptureMouse();
        RequestFocus();
        if (c.selectionStart > c.selectionEnd)
            std::swap(c.selectionStart, c.selectionEnd);
        if (event->m_shift) {
            const int p = PositionFromPoint(event->m_x, event->m_y);
            // The end at which the caret stands moves and the other stays: with 3 to 8 selected
            // and the caret at 8, a click at 5 leaves 3 to 5. A click beyond the fixed end turns
            // the range round, hence the swap after it.
            if (c.position == c.selectionEnd)
                c.selectionEnd = p;
            else
                c.selectionStart = p;
            c.position = p;
            if (c.selectionStart > c.selectionEnd)
                std::swap(c.selectionStart, c.selectionEnd);
        } else {
            c.position = c.selectionStart = c.selectionEnd = PositionFromPoint(event->m_x, event->m_y);
        }
        // 0 stands for no remembered column.
        c.preferredColumn = 0;
        Invalidate();
        break;
    case eMouseReleased:
        ReleaseMouse();
        break;
    case eDoubleClick:
        if (!event->m_shift && !event->m_ctrl) {
            // The selection takes in the blanks after the word: in "foo bar" a caret at 1 selects
            // 0 to 4.
            c.selectionStart = WordStartBefore(m_text.c_str(), c.position, false);
            c.selectionEnd = WordEndAfter(m_text.c_str(), c.position, false);
            c.position = c.selectionEnd;
        }
        break;
    case eMouseMove:
        if (event->m_buttons[0]) {
            const int p = PositionFromPoint(event->m_x, event->m_y);
            // While dragging, the start may pass the end and is left so. The edit and clipboard
            // code therefore orders the two before using them as a range.
            if (c.position == c.selectionEnd)
                c.selectionEnd = p;
            else
                c.selectionStart = p;
            c.position = p;
            EnsureCaretVisible();
            Invalidate();
        }
        break;
    default:
        break;
    }
}

void TextBox::HandleKey(Event* event, bool enabled)
{
    Caret& c = m_carets.front();
    const char* text = m_text.c_str();
    const int size = int(m_text.size());
    const int oldPosition = c.position;
    // Noted before the key moves the caret, because the Shift step below must know which end of
    // the selection it was on.
    const bool atLow = c.position == std::min(c.selectionStart, c.selectionEnd);
    // Equal ends mean no selection, whatever their value, so 0 serves as well as the caret's
    // place.
    const auto clearUnlessShift = [&]() {
        if (!event->m_shift)
            c.selectionStart = c.selectionEnd = 0;
    };
    switch (event->m_key) {
    case eKeyBackSpace:
        if (enabled) {
            // Without a selection the character before the caret is selected, so that one path
            // removes both cases.
            if (c.selectionStart == c.selectionEnd && c.position != 0) {
                c.selectionStart = c.position - Utf8PrevCharLength(text, c.position);
                c.selectionEnd = c.position;
            }
            if (c.selectionStart > c.selectionEnd)
                std::swap(c.selectionStart, c.selectionEnd);
            if (c.selectionStart != c.selectionEnd)
                DeleteSelection();
            FinishEdit();
        }
        break;
    case eKeyDelete:
        if (enabled && c.position < size) {
            if (c.selectionStart == c.selectionEnd) {
                c.selectionStart = c.position;
                c.selectionEnd = std::min(size, c.position + Utf8CharLength(text + c.position));
            }
            DeleteSelection();
            FinishEdit();
        }
        break;
    case eKeyLeft:
        clearUnlessShift();
        c.preferredColumn = 0;
        if (c.position != 0) {
            if (event->m_ctrl)
                c.position = WordStartBefore(text, c.position, true);
            else
                c.position -= Utf8PrevCharLength(text, c.position);
            EnsureCaretVisible();
        }
        break;
    case eKeyRight:
        clearUnlessShift();
        c.preferredColumn = 0;
        if (c.position != size) {
            if (event->m_ctrl)
                c.position = WordEndAfter(text, c.position, true);
            else
                c.position = std::min(size, c.position + Utf8CharLength(text + c.position));
            EnsureCaretVisible();
        }
        break;
    case eKeyUp:
    case eKeyDown:
        if (!m_visualLines.empty()) {
            clearUnlessShift();
            const int l = VisualLineAt(c.position);
            const bool up = event->m_key == eKeyUp;
            if ((up && l != 0) || (!up && l < int(m_visualLines.size()) - 1)) {
                const VisualLine& from = m_visualLines[size_t(l)];
                const int fromStart = CaretLineStart(from.start, from.length);
                // The column is remembered at the first vertical step and kept through the next
                // ones, so a caret that passes through a row of 3 characters returns to column 10
                // on a longer one.
                if (c.preferredColumn == 0)
                    c.preferredColumn = ColumnOfByteOffset(text, fromStart, c.position - fromStart);
                c.position = std::min(CaretPlaceOnLine(m_visualLines[size_t(up ? l - 1 : l + 1)], c.preferredColumn),
                                      size);
                EnsureCaretVisible();
            }
        }
        break;
    case eKeyHome:
        clearUnlessShift();
        if (m_lines.empty()) {
            c.position = 0;
        } else {
            // Home goes by the logical line, so in wrapped text it jumps to the start of the whole
            // line, not of the row.
            const TextLine& line = m_lines[size_t(LineAt(c.position))];
            c.position = CaretLineStart(line.start, line.length);
        }
        break;
    case eKeyEnd:
        clearUnlessShift();
        if (m_lines.empty()) {
            c.position = 0;
        } else {
            const TextLine& line = m_lines[size_t(LineAt(c.position))];
            int end = line.start + line.length;
            // An empty last line has its caret at the text's end; elsewhere the caret stops before
            // the newline, so "ab\n" gives 2.
            if (line.length == 0)
                end = size;
            else if (m_text[size_t(end - 1)] == '\n')
                --end;
            c.position = end;
        }
        break;
    default:
        break;
    }
    // Shift extends from the old caret. From 5 with nothing selected, Right gives 5 to 6 and Left
    // then gives start 5, end 4. That reversed pair puts the caret at the low end, so another Left
    // moves this end and selects 3 to 5.
    if (event->m_shift && c.position != oldPosition) {
        if (c.selectionStart == c.selectionEnd)
            c.selectionStart = c.selectionEnd = oldPosition;
        int lo = std::min(c.selectionStart, c.selectionEnd);
        int hi = std::max(c.selectionStart, c.selectionEnd);
        (atLow ? lo : hi) = c.position;
        c.selectionStart = lo;
        c.selectionEnd = hi;
    }
    if (event->m_ctrl) {
        if (c.selectionStart > c.selectionEnd)
            std::swap(c.selectionStart, c.selectionEnd);
        const int lo = c.selectionStart, hi = c.selectionEnd;
        switch (event->m_key) {
        case eKeyA:
            c.selectionStart = 0;
            c.selectionEnd = c.position = int(m_text.size());
            break;
        case eKeyC:
            SDL_SetClipboardText(m_text.substr(size_t(lo), size_t(hi - lo)).c_str());
            break;
        case eKeyV:
            if (enabled) {
                std::string pasted;
                // SDL hands over a buffer that the caller must release with SDL_free.
                if (char* clip = SDL_GetClipboardText()) {
                    pasted = clip;
                    SDL_free(clip);
                }
                // Windows line ends lose their carriage return, as the layout breaks lines at '\n'
                // alone.
                pasted.erase(std::remove(pasted.begin(), pasted.end(), '\r'), pasted.end());
                if (c.selectionStart != c.selectionEnd)
                    DeleteSelection();
                InsertAt(c.position, pasted);
                c.position += int(pasted.size());
                c.selectionStart = c.selectionEnd = c.position;
                FinishEdit();
            }
            break;
        case eKeyX:
            if (enabled) {
                // The copy has to come first, since the deletion removes the bytes it reads.
                SDL_SetClipboardText(m_text.substr(size_t(lo), size_t(hi - lo)).c_str());
                DeleteSelection();
                FinishEdit();
            }
            break;
        default:
            break;
        }
    }
    Invalidate();
    // Tab is acted on from its key press, by way of the typing path, which refuses it when Ctrl is
    // held without Alt.
    if (event->m_key == eKeyTab)
        HandleTextInput(event, u'\t', "\t", enabled);
}

void TextBox::HandleTextInput(Event* event, char16_t unit, const std::string& typed, bool enabled)
{
    // Ctrl alone marks a command, but Ctrl with Alt passes because AltGr characters can arrive
    // that way. A single-line box also refuses line ends typed here.
    if ((event->m_ctrl && !event->m_alt) || !enabled || (m_singleLine && (unit == 10 || unit == 13)))
        return;
    Caret& c = m_carets.front();
    // Half of a surrogate pair (or a lone half) inserts nothing, though the edit is reported.
    std::string s = typed;
    int advance = int(s.size());
    if (unit == 9) {
        if (c.selectionStart != c.selectionEnd) {
            if (c.selectionStart > c.selectionEnd)
                std::swap(c.selectionStart, c.selectionEnd);
            // A selection across lines is indented as a block; within one line a tab replaces it
            // with two spaces.
            if (LineAt(c.selectionStart) != LineAt(c.selectionEnd)) {
                IndentLines(event->m_shift);
                return;
            }
        }
        s.assign(2, ' ');
        advance = 2;
    }
    if (unit == 13) {
        s.assign(1, '\n');
        advance = 1;
    } else if (unit == 27) {
        return;
    }
    if (c.selectionStart != c.selectionEnd)
        DeleteSelection();
    InsertAt(c.position, s);
    // The caret moves by bytes, so the advance has to equal the length of what was inserted.
    c.position += advance;
    c.selectionStart = c.selectionEnd = c.position;
    Relayout();
    Invalidate();
    EmitEdited();
    EnsureCaretVisible();
}

void TextBox::IndentLines(bool unindent)
{
    Caret& c = m_carets.front();
    const int first = LineAt(c.selectionStart), last = LineAt(c.selectionEnd);
    // Works from the last line up because the line starts are those from before the edit: a change
    // at offset 4 leaves the line at 0 where it was, whereas the other order would shift the later
    // ones. The selection's end follows each change, so indenting two lines moves it by 4.
    for (int line = last; line >= first; --line) {
        // The empty line after a final newline has nothing to indent.
        if (m_lines[size_t(line)].length == 0)
            continue;
        const int p = m_lines[size_t(line)].start;
        if (!unindent) {
            InsertAt(p, "  ");
            c.selectionEnd += 2;
        } else if (p + 1 < int(m_text.size()) && m_text[size_t(p)] == ' ' && m_text[size_t(p + 1)] == ' ') {
            EraseAt(p, 2);
            c.selectionEnd -= 2;
        } else if (p < int(m_text.size()) && m_text[size_t(p)] == '\t') {
            EraseAt(p, 1);
            c.selectionEnd -= 1;
        }
    }
    // The layout is rebuilt after the loop, not inside it, as the loop still reads the old line
    // records.
    Relayout();
    EmitEdited();
    EnsureCaretVisible();
}
