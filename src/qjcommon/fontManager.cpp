/*
 * Maps a row's object number to a position in the font list, keeps one position as current, and
 * hands measuring, breaking and drawing to the font found there. Position -1 means no font, and
 * the forwarding methods test for it first. Stored positions stay good because fonts are appended
 * or dropped all together, not removed singly. Callers share the current position, so one that
 * needs a particular font selects it before drawing.
 */
#include "qjcommon/fontManager.h"

#include <iterator>
#include <utility>

#include "baselib/log.h"
#include "baselib/tokenizer.h"
#include "graphicslib/textMatrix.h"
#include "qjtables/xmlNames.h"

TFontManager::TFontManager() = default;

TFontManager::~TFontManager()
{
    Clear();
}

void TFontManager::Clear()
{
    // The index has to go with the list: a leftover one would make GetCurrentFont read past the
    // emptied vector.
    m_iCurrent = -1;
    m_fonts.clear();
    m_fontIndexById.clear();
}

void TFontManager::AddFonts(const TZorObjList& fonts)
{
    for (TGloamcrestObject* object : fonts) {
        const TZorObjRef font(object);
        m_fonts.push_back(std::make_unique<TCFont>(font, this));
        // The size is read after the push, so with 3 fonts held the next one gets 4 - 1 = 3. An
        // older font of the same row stays in the list and can still be selected by index.
        m_fontIndexById[KeyOf(font)] = static_cast<int>(m_fonts.size()) - 1;
    }
}

TCFont* TFontManager::FindByKey(uint32_t key) const
{
    const int* index = m_fontIndexById.find(key);
    return index ? m_fonts[static_cast<size_t>(*index)].get() : nullptr;
}

TCFont* TFontManager::SelectFont(const TZorObjRef& font)
{
    const int* index = font.IsEmpty() ? nullptr : m_fontIndexById.find(KeyOf(font));
    // A failed lookup also drops the earlier selection, so later calls draw nothing instead of
    // using the previous font.
    m_iCurrent = index ? *index : -1;
    return GetCurrentFont();
}

void TFontManager::SelectFontByIndex(int& index)
{
    const int count = GetFontCount();
    if (count == 0) {
        m_iCurrent = -1;
        return;
    }
    // With 5 fonts, 7 becomes 7 % 5 = 2, but -3 becomes 4, not 2.
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index %= count;
    m_iCurrent = index;
}

TCFont* TFontManager::GetCurrentFont() const
{
    return m_iCurrent >= 0 ? m_fonts[static_cast<size_t>(m_iCurrent)].get() : nullptr;
}

TCFont* TFontManager::FindFont(const TZorObjRef& font) const
{
    return font.IsEmpty() ? nullptr : FindByKey(KeyOf(font));
}

int TFontManager::GetLineHeight()
{
    TCFont* font = GetCurrentFont();
    return font ? font->GetLineHeight() : 0;
}

void TFontManager::GetTextSize(const wxString& text, int& width, int& height)
{
    width = 0;
    height = 0;
    if (TCFont* font = GetCurrentFont())
        font->GetTextSize(text, width, height);
}

void TFontManager::MeasureLines(const std::vector<wxString>& lines, int& width, int& height)
{
    width = 0;
    height = 0;
    if (TCFont* font = GetCurrentFont())
        font->MeasureLines(lines, width, height);
}

void TFontManager::SplitText(const wxString& text, std::vector<wxString>& lines)
{
    TCFont* font = GetCurrentFont();
    if (!font)
        return;
    const int maxWidth = font->GetBool(XmlId::FontAutoLineBreak) ? font->GetInt(XmlId::FontLineWidth) : -1;
    font->SplitText(text, lines, maxWidth);
}

void TFontManager::WrapLines(std::vector<wxString>& lines, int maxWidth)
{
    TCFont* font = GetCurrentFont();
    if (!font)
        return;
    // Built anew rather than spliced in place: a splice per broken line moves every line after
    // it, which made a long console listing cost seconds.
    std::vector<wxString> wrapped;
    wrapped.reserve(lines.size());
    std::vector<wxString> parts;
    for (wxString& line : lines) {
        parts.clear();
        font->SplitText(line, parts, maxWidth);
        // Fewer than two parts means nothing was broken, so the line itself is moved over, even
        // when the split gave no parts; no line gets lost.
        if (parts.size() < 2)
            wrapped.push_back(std::move(line));
        else
            std::move(parts.begin(), parts.end(), std::back_inserter(wrapped));
    }
    lines = std::move(wrapped);
}

void TFontManager::DrawText(const wxString& text, int alignment, const wxPoint& position, float alpha)
{
    TCFont* font = GetCurrentFont();
    if (font && !text.empty())
        font->DrawText(text, alignment, position, alpha, -1);
}

void TFontManager::DrawLines(const std::vector<wxString>& lines, const std::vector<int>& widths,
                             int alignment, const wxPoint& position, float alpha, bool keepOnScreen)
{
    if (TCFont* font = GetCurrentFont())
        font->DrawLines(lines, widths, alignment, position, alpha, -1, keepOnScreen);
}

void TFontManager::HandleSignal(const TSignal& message, TSignal& reply)
{
    // The reply holds 0 until a case takes the message, and then its code, even if no font is
    // there to draw with.
    reply.m_iCode = 0;
    const wxPoint position(message.m_iValues[0], message.m_iValues[1]);
    switch (message.m_iCode) {
    case eFontSignalDrawText:
        reply.m_iCode = eFontSignalDrawText;
        if (TCFont* font = GetCurrentFont(); font && !message.m_strText.empty())
            font->DrawText(message.m_strText, eAlignCentered, position, 1.0f, -1);
        break;
    case eFontSignalDrawLines: {
        reply.m_iCode = eFontSignalDrawLines;
        // This selection outlasts the message: later calls use this font, or none if the key is
        // unknown.
        const int* index = m_fontIndexById.find(static_cast<uint32_t>(message.m_iValues[2]));
        m_iCurrent = index ? *index : -1;
        TCFont* font = GetCurrentFont();
        std::vector<wxString> lines;
        std::vector<int> widths;
        wxStringTokenizer tokens(message.m_strText, u'\n');
        while (tokens.HasMoreTokens()) {
            lines.push_back(tokens.GetNextToken());
            // A width is stored for each line, 0 without a font, so widths stays parallel to
            // lines.
            int width = 0, height = 0;
            if (font)
                font->GetTextSize(lines.back(), width, height);
            widths.push_back(width);
        }
        // Subtitles ignore the scene's text matrix and are never held on screen by it.
        const TPaintingSceneScope scope(false);
        if (font)
            font->DrawLines(lines, widths, eAlignCentered, position, 1.0f, -1, true);
        break;
    }
    default:
        Assert(false, "false", "qjcommon\\fontManager", 75);
        break;
    }
}
