// Whole text files from outside (the player's settings file is read line by
// line this way): wxTextFile splits UTF-8 at line feeds, drops a carriage
// return before each and stops at a zero byte. Checks: the lines are those of
// a plain reference split, the line walk agrees with the line list, and
// writing the lines and reading them back gives them again (only unpaired
// surrogates, which UTF-8 cannot hold, are lost).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "baselib/wxfile.h"
#include "fuzz/fuzzsupport.h"

namespace
{

/// The text with every surrogate unit that is not part of a high-low pair removed.
wxString WithoutLoneSurrogates(const wxString& text)
{
    wxString out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            out.push_back(unit);
            out.push_back(text[++i]);
        } else if (unit < 0xD800 || unit > 0xDFFF) {
            out.push_back(unit);
        }
    }
    return out;
}

/// The lines as the format defines them: the text up to its first zero byte, split at each line
/// feed (no piece after a final one), each piece converted, then one carriage return dropped from
/// the end of each line.
std::vector<wxString> ReferenceLines(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::strlen(text.c_str()));
    std::vector<wxString> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        wxString line = FromUTF8(std::string_view(text).substr(start, end - start));
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        lines.push_back(line);
        start = next;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(true);
    static const fuzz::TScratchFile s_input("settings.ini");
    static const fuzz::TScratchFile s_output("written.ini");
    if (!s_input.Write(data, size))
        return 0;

    wxTextFile file;
    const bool opened = file.Open(s_input.Path());
    file.Close();
    FUZZ_CHECK(opened == (size > 0));
    if (!opened)
        return 0;

    const std::vector<wxString> lines = ReferenceLines(data, size);
    FUZZ_CHECK(file.GetLineCount() == lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        FUZZ_CHECK(file.GetLine(i) == lines[i]);
    if (!lines.empty()) {
        FUZZ_CHECK(file.GetFirstLine() == lines[0] && !file.Eof());
        for (size_t i = 1; i < lines.size(); ++i)
            FUZZ_CHECK(file.GetNextLine() == lines[i]);
    }
    FUZZ_CHECK(file.GetNextLine().empty() && file.Eof());

    // Written back (CR LF after each line) and read again.
    wxTextFile out;
    FUZZ_CHECK(out.Create(s_output.Path()));
    for (const wxString& line : lines)
        out.AddLine(line);
    FUZZ_CHECK(out.Write() == lines.size());
    out.Close();
    wxTextFile again;
    const bool reopened = again.Open(s_output.Path());
    again.Close();
    if (lines.empty()) {
        FUZZ_CHECK(!reopened);
        return 0;
    }
    FUZZ_CHECK(reopened && again.GetLineCount() == lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        FUZZ_CHECK(again.GetLine(i) == WithoutLoneSurrogates(lines[i]));
    return 0;
}
