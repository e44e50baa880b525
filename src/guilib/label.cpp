/*
 * Breaks a text into lines, derives the label's size from them and paints each line through its
 * own cache. Layout breaks the text at the current width, UpdateSize turns the line count into a
 * height, and Paint draws the lines last broken. After a change of width, Layout therefore has to
 * run before UpdateSize.
 */
#include "guilib/label.h"

#include <algorithm>

#include "guilib/container.h"
#include "qjcommon/freetypeFont.h"

Label::Label(const std::string& text) : Component("label"), m_text(text)
{
    TFreetypeFont& font = *m_font;
    m_minSize = {10.0f, float(font.GetLineHeight())};
    m_maxSize = {float(font.GetTextWidthString(m_text)), kGuiUnlimited};
}

Label::~Label() = default;

void Label::SetText(const std::string& text)
{
    m_text = text;
    Layout();
    // Assumes a single line without padding; UpdateSize later replaces this with the real line
    // count.
    if (!m_sizeFixed) {
        m_maxSize.y = float(m_font->GetLineHeight());
        m_maxSize.x = float(m_font->GetTextWidthString(m_text));
    }
}

bool Label::HandleEvent(Event* event)
{
    HandleTooltipEvent(event);
    if (event->m_type == eMouseReleased)
        m_clicked.Emit(0);
    return true;
}

void Label::Layout()
{
    if (m_width == 0.0f)
        return;
    // A cache belongs to a line's index, not its text, so all are stale once the lines are broken
    // anew.
    for (auto& cache : m_lineCaches)
        cache->Invalidate();
    m_lines = BreakTextLines(m_text, *m_font, int(m_width - m_paddingLeft - m_paddingRight), m_wordWrap);
}

void Label::UpdateSize()
{
    if (m_sizeFixed)
        return;
    // Before the first layout there are no lines; counting one still gives the label a height.
    const double lineCount = double(std::max<size_t>(1, m_lines.size()));
    m_maxSize.y = float(lineCount * double(GetLineStep(*m_font))) + m_paddingTop + m_paddingBottom;
    const int textWidth = m_fixedTextWidth != -1 ? m_fixedTextWidth : m_font->GetTextWidthString(m_text);
    m_maxSize.x = float(textWidth) + m_paddingLeft + m_paddingRight;
}

void Label::Paint()
{
    UpdateTooltip();
    if (m_useEnabledWhen)
        SetEnabled(m_enabledWhen());
    TFreetypeFont& font = *m_font;
    InheritTextBackground(GetParent(), font, 0);
    // Without a click listener the label shows no hover look.
    const bool hovered = m_clicked.GetListenerCount() > 0 && IsHovered();
    const Rect rect{g_origin.x, g_origin.y, m_width, m_height};
    CssSkinnedObject::Paint(rect, m_enabled, hovered, false);
    PaintCheckedGlyph(rect);
    font.SetSavedColor(font.GetColor());
    font.SetColor(uint32_t(GetTextColour(m_enabled, hovered, false)));
    // The list only grows; spare caches wait for a longer text.
    while (m_lineCaches.size() < m_lines.size())
        m_lineCaches.push_back(std::make_unique<TextCache>());
    float offset = 0.0f;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        // A label without width keeps the lines of its earlier text: no byte past the text is drawn.
        const LabelLine& line = m_lines[i];
        const size_t start = std::min(size_t(line.start), m_text.size());
        const size_t end = std::min(start + size_t(line.length), m_text.size());
        font.DrawText(g_origin.x + m_paddingLeft, g_origin.y + m_paddingTop + offset, m_text.data() + start,
                      m_text.data() + end, 1.0f, nullptr, 0, m_lineCaches[i]->Get(), false);
        offset += float(GetLineStep(font));
    }
}

ItemStyle::~ItemStyle() = default;
