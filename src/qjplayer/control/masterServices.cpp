/*
 * Breaks texts into lines that fit a width, measured in the font current during the call.
 * WrapLines cuts each text at its line breaks and passes the pieces to WrapParagraph, which
 * appends them to one shared list, so the order of texts and pieces is kept.
 */
#include "qjplayer/control/masterServices.h"

namespace
{

/// Appends the lines of one paragraph (no line breaks) wrapped at width; always at least one.
void WrapParagraph(TFontInterface& fonts, const std::u16string& text, int width, std::vector<wxString>& out)
{
    auto fits = [&](const std::u16string& part) { return fonts.GetTextSize(wxString(part)).x <= width; };
    std::u16string line;
    size_t i = 0;
    while (i < text.size()) {
        // Blanks only separate words: runs shrink to one, and leading or trailing ones vanish.
        if (text[i] == u' ') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && text[end] != u' ')
            ++end;
        std::u16string word = text.substr(i, end - i);
        i = end;
        const std::u16string candidate = line.empty() ? word : line + u' ' + word;
        if (fits(candidate)) {
            line = candidate;
            continue;
        }
        if (!line.empty())
            out.emplace_back(line);
        // A word wider than the line is cut between characters.
        while (word.size() > 1 && !fits(word)) {
            // Starting at one character guarantees progress even when the width fits none.
            size_t cut = 1;
            while (cut + 1 < word.size() && fits(word.substr(0, cut + 1)))
                ++cut;
            out.emplace_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        line = word;
    }
    // An empty paragraph adds an empty line here, so "a\n\nb" gives three lines.
    out.emplace_back(line);
}

} // namespace

void TFontInterface::WrapLines(std::vector<wxString>& lines, int width)
{
    std::vector<wxString> wrapped;
    for (const wxString& text : lines) {
        const std::u16string& units = text;
        size_t start = 0;
        while (true) {
            const size_t newline = units.find(u'\n', start);
            const size_t stop = newline == std::u16string::npos ? units.size() : newline;
            WrapParagraph(*this, units.substr(start, stop - start), width, wrapped);
            if (newline == std::u16string::npos)
                break;
            start = newline + 1;
        }
    }
    // Swapped only now, because the loop still reads from lines.
    lines.swap(wrapped);
}
