/*
 * Draws a line of text centred on a styled rectangle and turns a release into a click signal. The
 * stored text decides both the size limits and the centring, and its drawing goes through a cache
 * that has to be invalidated whenever the text changes.
 */
#include "guilib/button.h"

#include "qjcommon/freetypeFont.h"

Button::Button(const std::string& text) : Component("button")
{
    StoreText(text);
    // Holds until UpdateSize replaces it with a height taken from the font.
    m_maxSize.y = 30.0f;
}

Button::~Button() = default;

void Button::StoreText(const std::string& text)
{
    m_text = text;
    // "&OK" marks a mnemonic; a lone "&x" is taken literally.
    if (m_text.size() > 2 && m_text[0] == '&')
        m_text.erase(0, 1);
}

void Button::SetText(const std::string& text)
{
    m_textCache.Invalidate();
    StoreText(text);
}

bool Button::HandleEvent(Event* event)
{
    HandleTooltipEvent(event);
    // A click returns before the listeners run, so they see a release only while the button is
    // disabled.
    if (IsEnabled() && event->m_type == eMouseReleased) {
        m_clicked.Emit(this);
        return true;
    }
    return Component::HandleEvent(event);
}

void Button::Paint()
{
    UpdateTooltip();
    if (m_useEnabledWhen)
        SetEnabled(m_enabledWhen());
    const bool enabled = IsEnabled();
    const bool hovered = IsHovered();
    CssSkinnedObject::Paint({g_origin.x, g_origin.y, m_width, m_height}, enabled, hovered, false);
    TFreetypeFont& font = *m_font;
    InheritTextBackground(this, font, 0);
    font.SetSavedColor(font.GetColor());
    font.SetColor(uint32_t(GetTextColour(enabled, hovered, false)));
    const int textWidth = font.GetTextWidthString(m_text);
    // The half width is a whole number: a text 45 wide in a button 100 wide at 10 starts at 10 +
    // 50 - 22 = 38.
    const float x = g_origin.x + m_width * 0.5f - float(textWidth / 2);
    const float y = g_origin.y + m_height * 0.5f - float(font.GetLineHeight() / 2);
    font.DrawTextString(x, y, m_text, 1.0f, m_textCache.Get(), false);
}

void Button::UpdateSize()
{
    if (m_sizeFixed)
        return;
    m_maxSize.y = float(m_font->GetLineHeight()) + m_paddingTop + m_paddingBottom;
    m_maxSize.x = float(m_font->GetTextWidthString(m_text)) + m_paddingLeft + m_paddingRight;
}
