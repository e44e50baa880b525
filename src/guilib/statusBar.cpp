/*
 * Builds the fixed-size strips and paints the status line in layers: skin, optional solid colour,
 * then text. A text's glyphs are cached, so storing a new text must also invalidate its cache, or
 * the old glyphs would be drawn again. Field texts and their caches live in two lists matched by
 * index.
 */
#include "guilib/statusBar.h"

#include "baselib/log.h"
#include "graphicslib/graphicsInterface.h"
#include "guilib/sizer.h"
#include "qjcommon/freetypeFont.h"

Bar::Bar(int orientation) : Container("bar")
{
    SetSizer(new AlignSizer(orientation));
    m_minSize.x = m_maxSize.x = 25.0f;
}

Bar::~Bar() = default;

void Bar::Paint() { Container::Paint(); }

StatusBar::StatusBar() : Container("statusbar") { m_minSize.y = m_maxSize.y = 20.0f; }

StatusBar::~StatusBar() = default;

void StatusBar::SetText(const std::string& text)
{
    m_text = text;
    m_textCache.Invalidate();
}

void StatusBar::SetFieldText(int index, const std::string& text)
{
    if (index < 0)
        return;
    if (index >= kMaxStatusFields) {
        LogAt(eLogWarning, u"status bar field %d refused: a status bar has at most %d fields", index, kMaxStatusFields);
        return;
    }
    // Field 3 on an empty bar makes four entries, the first three blank. The lists grow separately
    // because clearing empties the texts but keeps the caches, which may then outnumber them.
    const size_t wanted = size_t(index) + 1;
    if (m_fieldTexts.size() < wanted)
        m_fieldTexts.resize(wanted);
    while (m_fieldCaches.size() < wanted)
        m_fieldCaches.push_back(std::make_unique<TextCache>());
    m_fieldTexts[size_t(index)] = text;
    m_fieldCaches[size_t(index)]->Invalidate();
}

void StatusBar::Paint()
{
    CssSkinnedObject::Paint({g_origin.x, g_origin.y, m_width, m_height}, true, false, false);
    TFreetypeFont* font = GetFont();
    if (m_colour != -1) {
        if (TGraphicsInterface* renderer = GetGraphicsInterface())
            renderer->FillRect(wxRect(int(g_origin.x), int(g_origin.y), int(m_width), int(m_height)),
                               uint32_t(m_colour), 1.0f);
        if (font) {
            font->SetSavedColor(font->GetColor());
            font->SetColor(0);
            // The font is told the fill colour so that the glyphs' smoothed edges blend with it.
            font->SetSubpixelBackground(uint32_t(m_colour));
        }
    }
    if (font)
        font->DrawTextString(g_origin.x + m_paddingLeft, g_origin.y + m_paddingTop, m_text, 1.0f, m_textCache.Get(),
                             false);
}
