/*
 * Implements a box that toggles itself, an option that can only check itself, and a group that
 * makes its options exclusive. A click on an option travels through its signal to the group's
 * Select, which updates every option and then reports the index. Both boxes paint in the same
 * order: face, checked glyph, text at the top-left padding. The group builds its options from
 * texts and keeps the selected index when they are rebuilt.
 */
#include "guilib/checkBox.h"

#include <algorithm>

#include "guilib/label.h"
#include "guilib/sizer.h"
#include "qjcommon/freetypeFont.h"

CheckBox::CheckBox(const std::string& text) : Component("checkbox"), m_text(text) {}

CheckBox::CheckBox() : Component("checkbox") { m_minSize.y = m_maxSize.y = 30.0f; }

CheckBox::~CheckBox() = default;

bool CheckBox::HandleEvent(Event* event)
{
    HandleTooltipEvent(event);
    switch (event->m_type) {
    case eMousePressed:
        if (IsEnabled())
            m_pressed = true;
        Invalidate();
        break;
    case eMouseReleased:
        if (IsEnabled()) {
            // The state changes before the signal, so a listener that calls IsChecked gets the new
            // value.
            m_checked = !m_checked;
            m_pressed = false;
            m_toggled.Emit(m_checked);
            Invalidate();
        }
        break;
    case eMouseEnter:
    case eMouseLeave:
        Invalidate();
        m_pressed = false;
        break;
    default:
        break;
    }
    // Every event counts as consumed, handled or not.
    return true;
}

void CheckBox::Paint()
{
    UpdateTooltip();
    const Rect rect{g_origin.x, g_origin.y, m_width, m_height};
    CssSkinnedObject::Paint(rect, IsEnabled(), IsHovered(), false);
    if (m_checked)
        PaintCheckedGlyph(rect);
    TFreetypeFont& font = *m_font;
    InheritTextBackground(GetParent(), font, 0);
    // Widgets can share one font, so its colour is saved here and put back after the text is
    // drawn.
    font.SetSavedColor(font.GetColor());
    font.SetColor(uint32_t(GetTextColour(IsEnabled(), IsHovered(), false)));
    font.DrawTextString(g_origin.x + m_paddingLeft, g_origin.y + m_paddingTop, m_text, 1.0f, nullptr, false);
    font.RestoreColour();
}

void CheckBox::UpdateSize()
{
    // Minimum and maximum are equal: a line height of 16 with paddings of 4 above and below gives
    // exactly 24.
    m_minSize.y = m_maxSize.y = float(m_font->GetLineHeight()) + m_paddingTop + m_paddingBottom;
    m_minSize.x = m_maxSize.x = float(m_font->GetTextWidthString(m_text)) + m_paddingLeft + m_paddingRight;
}

RadioButton::RadioButton(const std::string& text) : Component("option"), m_text(text) { m_maxSize.y = 20.0f; }

RadioButton::~RadioButton() = default;

void RadioButton::SetText(const std::string& text)
{
    // Paint draws through this cache, so it must not keep the result for the old text.
    m_textCache.Invalidate();
    m_text = text;
}

bool RadioButton::HandleEvent(Event* event)
{
    HandleTooltipEvent(event);
    if (IsEnabled() && event->m_type == eMouseReleased) {
        // Sets rather than toggles: a click on a checked option leaves it checked and signals
        // again. Unchecking the others is left to the group.
        m_checked = true;
        m_selected.Emit(true);
    }
    return false;
}

void RadioButton::Paint()
{
    UpdateTooltip();
    const Rect rect{g_origin.x, g_origin.y, m_width, m_height};
    CssSkinnedObject::Paint(rect, IsEnabled(), IsHovered(), false);
    if (m_checked)
        PaintCheckedGlyph(rect);
    TFreetypeFont& font = *m_font;
    InheritTextBackground(GetParent(), font, 0);
    font.SetSavedColor(font.GetColor());
    font.SetColor(uint32_t(GetTextColour(IsEnabled(), IsHovered(), false)));
    font.DrawText(g_origin.x + m_paddingLeft, g_origin.y + m_paddingTop, m_text.data(), m_text.data() + m_text.size(),
                  1.0f, nullptr, 0, m_textCache.Get(), false);
    font.RestoreColour();
}

void RadioButton::UpdateSize()
{
    // Limits given through SetMaxSize stay as they are.
    if (m_sizeFixed)
        return;
    m_minSize.y = m_maxSize.y = float(m_font->GetLineHeight()) + m_paddingTop + m_paddingBottom;
    m_minSize.x = m_maxSize.x = float(m_font->GetTextWidthString(m_text)) + m_paddingLeft + m_paddingRight;
}

RadioButtonCollector::RadioButtonCollector() : Container("radiobuttons"), m_title(new Label("")), m_sizer(new AlignSizer(1))
{
    SetSizer(m_sizer);
}

RadioButtonCollector::~RadioButtonCollector()
{
    // The title becomes a child only in SetOptions. Until then nothing else owns it, so it is
    // deleted here; as a child it is left to the container.
    if (!HasChild(m_title))
        delete m_title;
}

void RadioButtonCollector::SetOptions(const std::string& title, const std::vector<std::string>& options)
{
    for (RadioButton* option : m_options) {
        RemoveChild(option);
        delete option;
    }
    m_options.clear();
    m_sizer->Clear();
    m_title->SetText(title);
    // The sizer makes the title a child; it must be one only once.
    RemoveChild(m_title);
    m_sizer->Add(m_title, 0, 0);
    for (size_t i = 0; i < options.size(); ++i) {
        auto* option = new RadioButton(options[i]);
        const int index = int(i);
        // The index is captured by value, so each option reports its own place.
        option->m_selected.Connect([this, index](bool) { Select(index); });
        // The selection outlives the old options: with 2 kept and only two new options, none is
        // checked.
        option->SetChecked(index == m_selection);
        // The title was added with 0, so option 0 gets 1, option 1 gets 2 and so on.
        m_sizer->Add(option, index + 1, 0);
        m_options.push_back(option);
    }
}

void RadioButtonCollector::Select(int index)
{
    // Must precede the signal, so that listeners calling GetSelection get the new index.
    SetSelection(index);
    m_selectionChanged.Emit(index);
}

void RadioButtonCollector::SetSelection(int index)
{
    m_selection = index;
    for (size_t i = 0; i < m_options.size(); ++i)
        m_options[i]->SetChecked(int(i) == index);
}
