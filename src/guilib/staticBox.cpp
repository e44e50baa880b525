/*
 * Draws a group box's title over its parent and fixes the room that the box's margins, the
 * separator and the spacer take in a layout.
 */
#include "guilib/staticBox.h"

#include "guilib/tooltip.h"
#include "qjcommon/freetypeFont.h"

StaticBox::StaticBox(const std::string& title) : Container("staticbox"), m_title(title) {}

StaticBox::~StaticBox() = default;

void StaticBox::Paint()
{
    TFreetypeFont& font = *m_font;
    InheritTextBackground(GetParent(), font, 0);
    m_textBackgroundColour = font.GetSubpixelBackground();
    // The title takes whatever colour the font was last given.
    font.DrawTextString(g_origin.x, g_origin.y - 2.0f - float(font.GetLineHeight()), m_title, 1.0f, nullptr, false);
    Container::Paint();
}

void StaticBox::UpdateSize()
{
    // The margins are set after the container's own update so that they replace its values; a line
    // height of 16 gives a top margin of 21.
    Container::UpdateSize();
    m_marginLeft = 5.0f;
    m_marginTop = float(m_font->GetLineHeight() + 5);
    m_marginRight = 5.0f;
    m_marginBottom = 5.0f;
}

StaticLine::StaticLine() : Component("staticline")
{
    m_maxSize.y = 5.0f;
}

StaticLine::~StaticLine() = default;

EmptySpace::EmptySpace(int width, int height) : Component("emptyspace")
{
    // Equal minimum and maximum pin the size.
    m_minSize = {float(width), float(height)};
    m_maxSize = {float(width), float(height)};
}

EmptySpace::~EmptySpace() = default;
