/*
 * Breaks UTF-8 text into lines held as byte ranges, sizes and paints a popup box from those
 * ranges, and decides when the box appears. Pointer events set the hover state, painted frames
 * advance a counter, and passing the limit leads to Show, which attaches the box to the owner's
 * root, rewraps the text, places it and fits it. The line ranges index the tooltip's own string,
 * so a text change has to go through wrapping before anything measures or paints.
 */
#include "guilib/tooltip.h"

#include <algorithm>
#include <cmath>

#include "baselib/geometry.h"
#include "baselib/wxstring.h"
#include "guilib/baseContainer.h"
#include "guilib/container.h"
#include "qjcommon/freetypeFont.h"

namespace
{

constexpr size_t kMaxTextLines = 101;
constexpr int kTooltipTextWidth = 500;
constexpr int kTooltipRestFrames = 30;

// At least 1, so a scan over malformed bytes still moves forward instead of looping forever.
size_t Utf8LeadLength(unsigned char lead) { return size_t(std::max(1, UTF8SequenceLength(lead))); }

bool IsLineBreakByte(char c) { return c == '\n' || c == ' ' || c == '\t'; }

} // namespace

std::vector<LabelLine> BreakTextLines(const std::string& text, TFreetypeFont& font, int availableWidth, bool wrap)
{
    std::vector<LabelLine> lines;
    const size_t n = text.size();
    size_t pos = 0;
    while (pos < n) {
        const size_t lineStart = pos;
        size_t end = lineStart;
        if (text[lineStart] != '\n') {
            size_t lastBreak = lineStart;
            size_t scan = lineStart;
            int width = 0;
            // The width is tested before the next character is added, so the character that
            // overflows is already counted. With 10-unit characters and 25 available, "ab cd"
            // stops after the space at width 30; the break at 2 gives the line {0, 3}, and the
            // next one starts at "c".
            while (scan < n && text[scan] != '\n' && text[scan] != '\0') {
                if (wrap && width > availableWidth)
                    break;
                if (text[scan] == ' ' || text[scan] == '\t')
                    lastBreak = scan;
                if (wrap) {
                    // Clipped to the bytes left, so a sequence cut off at the end of the text is
                    // not read past it.
                    const size_t length = std::min(Utf8LeadLength(static_cast<unsigned char>(text[scan])), n - scan);
                    width += font.GetTextWidth(text.data() + scan, text.data() + scan + length);
                    scan += length;
                } else {
                    // Single bytes will do here: newline and zero never occur inside a multi-byte
                    // UTF-8 sequence.
                    ++scan;
                }
            }
            end = scan;
            if (wrap && width > availableWidth && lastBreak > lineStart)
                end = lastBreak;
            // A width below the first character: the line still takes that character (a zero byte
            // is the end of the text, here as anywhere else).
            if (end == lineStart && end < n && !IsLineBreakByte(text[end]) && text[end] != '\0')
                end += std::min(Utf8LeadLength(static_cast<unsigned char>(text[end])), n - end);
        }
        size_t next = end;
        // The break byte belongs to the line it ends, so the next line starts right after it and
        // the ranges join without gaps.
        if (end < n && IsLineBreakByte(text[end]))
            next = end + 1;
        lines.push_back({int(lineStart), int(next - lineStart)});
        if (lines.size() >= kMaxTextLines || next >= n || text[next] == '\0')
            break;
        pos = next;
    }
    // A final newline opens one more, empty line: "a\n" gives {0, 2} and {1, 0}.
    if (!text.empty() && text.back() == '\n')
        lines.push_back({int(n) - 1, 0});
    return lines;
}

// depth is the number of levels already used up: 0 examines up to six components, 4 only two. When
// none has a colour, the font keeps the background it had.
void InheritTextBackground(Component* start, TFreetypeFont& font, int depth)
{
    for (Component* c = start; c && depth < 6; c = c->GetParent(), ++depth)
        if (auto* skinned = dynamic_cast<CssSkinnedObject*>(c))
            if (skinned->m_textBackgroundColour != kCssNoColour) {
                font.SetSubpixelBackground(uint32_t(skinned->m_textBackgroundColour));
                return;
            }
}

Tooltip::Tooltip() : Component("tooltip")
{
    // It appears with its corner at the resting pointer: a press there is meant for the owner.
    m_takesPointer = false;
}

Tooltip::~Tooltip() = default;

void Tooltip::SetText(const std::string& text)
{
    m_text = text;
    WrapText();
}

void Tooltip::WrapText()
{
    // The caches are reused by line index, so what they hold for the previous text must be
    // dropped.
    for (auto& cache : m_lineCaches)
        cache->Invalidate();
    m_lines.clear();
    for (const LabelLine& line :
         BreakTextLines(m_text, *m_font, int(float(kTooltipTextWidth) - m_paddingLeft - m_paddingRight), true))
        m_lines.push_back({line.start, line.length});
}

void Tooltip::Fit()
{
    Component::Layout();
    if (!m_parent)
        return;
    TFreetypeFont& font = *m_font;
    // Empty text has no lines but still gets the height of one.
    const double lineCount = double(std::max<size_t>(1, m_lines.size()));
    m_maxSize.y = float(lineCount * double(GetLineStep(font))) + m_paddingTop + m_paddingBottom;
    if (m_lines.size() <= 1) {
        m_maxSize.x = float(font.GetTextWidthString(m_text)) + m_paddingLeft + m_paddingRight;
    } else {
        float widest = 0.0f;
        for (const TooltipLine& line : m_lines)
            widest = std::max(widest, float(font.GetTextWidth(m_text.data() + line.offset,
                                                              m_text.data() + line.offset + line.length)) +
                                          m_paddingLeft + m_paddingRight);
        m_maxSize.x = widest;
    }
    m_boxWidth = TruncateToInt(m_maxSize.x);
    m_boxHeight = TruncateToInt(m_maxSize.y);
    // With a root 800 wide, a box of 120 at x 750 would end at 870, so it moves to 680.
    if (BaseContainer* root = GetRoot()) {
        if (m_x + float(m_boxWidth) >= root->m_width)
            m_x = root->m_width - float(m_boxWidth);
        if (m_y + float(m_boxHeight) >= root->m_height)
            m_y = root->m_height - float(m_boxHeight);
    }
}

void Tooltip::Paint()
{
    CssSkinnedObject::Paint({g_origin.x, g_origin.y, float(m_boxWidth), float(m_boxHeight)}, true, false, false);
    TFreetypeFont& font = *m_font;
    font.SetSavedColor(font.GetColor());
    font.SetColor(uint32_t(GetTextColour(true, false, false)));
    // The list only grows; after a shorter text the surplus caches wait for a longer one.
    while (m_lineCaches.size() < m_lines.size())
        m_lineCaches.push_back(std::make_unique<TextCache>());
    float offset = 0.0f;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const TooltipLine& line = m_lines[i];
        font.DrawText(g_origin.x + m_paddingLeft, g_origin.y + m_paddingTop + offset, m_text.data() + line.offset,
                      m_text.data() + line.offset + line.length, 1.0f, nullptr, 0, m_lineCaches[i]->Get(), false);
        offset += float(GetLineStep(font));
    }
}

TooltipHolder::~TooltipHolder()
{
    // Must run here, while m_tooltip still exists: members are destroyed after this body, and the
    // root would keep a dangling pointer.
    Withdraw();
}

void TooltipHolder::Withdraw()
{
    // The tooltip is listed in one root at most, the one it was last shown in, which is its parent
    // while it lists it (a root that goes first clears that link). The owner may have moved to
    // another root since; asking the owner's root would leave the tooltip listed where it was.
    auto* root = dynamic_cast<BaseContainer*>(m_tooltip.GetParent());
    if (!root)
        return;
    root->RemovePopup(&m_tooltip);
    // Also while a root is being destroyed, when RemovePopup does nothing.
    root->ChildRemoved(&m_tooltip);
    m_tooltip.SetParent(nullptr);
}

void TooltipHolder::SetTooltip(const std::string& text)
{
    m_text = text;
    m_tooltip.SetText(text);
}

void TooltipHolder::HandleTooltipEvent(Event* event)
{
    switch (event->m_type) {
    case eMouseMove: {
        const float x = float(event->m_x), y = float(event->m_y);
        // Distance is measured from the last recorded point, not the last event, so jitter does
        // not restart the count but slow drift does: from 100, a move to 103 is ignored and one to
        // 105 resets.
        if (std::fabs(x - m_lastX) > 4.0f || std::fabs(y - m_lastY) > 4.0f) {
            m_lastX = x;
            m_lastY = y;
            m_hoverFrames = 0;
        }
        break;
    }
    case eMouseLeave:
        if (m_shown)
            Withdraw();
        m_shown = false;
        m_hovering = false;
        m_hoverFrames = 0;
        break;
    case eMouseEnter:
        m_hovering = true;
        break;
    default:
        break;
    }
}

void TooltipHolder::UpdateTooltip()
{
    if (!m_hovering || m_text.empty())
        return;
    ++m_hoverFrames;
    // m_shown stays false when Show finds no root, so the next painted frame tries again.
    if (m_hoverFrames <= kTooltipRestFrames || m_shown)
        return;
    Show();
}

void TooltipHolder::ShowTooltip()
{
    if (!m_shown)
        Show();
}

void TooltipHolder::Show()
{
    // The holder is no Component itself; the cast reaches the Component part of the object that
    // derives from both.
    auto* owner = dynamic_cast<Component*>(this);
    if (!owner)
        return;
    m_popupRoot = owner->GetRoot();
    if (!m_popupRoot)
        return;
    if (m_tooltip.GetParent() != m_popupRoot)
        Withdraw();
    // Comes before Fit, which returns without sizing the box while the tooltip has no parent.
    m_popupRoot->ShowPopup(&m_tooltip, false);
    int x = int(m_lastX), y = int(m_lastY);
    owner->LocalToScreen(x, y, false);
    m_tooltip.SetText(m_text);
    m_tooltip.SetBounds({float(x), float(y), 0.0f, 0.0f});
    // Last, because it measures the lines SetText made and may shift the position SetBounds gave.
    m_tooltip.Fit();
    m_shown = true;
}
