#pragma once
// The engine's wide string: UTF-16 code units in a std::u16string, plus the
// UTF-8 <-> UTF-16 conversions every boundary (files, log, Lua, XML) goes
// through. Malformed input is dropped, never replaced. Formatting lives in
// baselib/format.h.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class wxString : public std::u16string {
public:
    using std::u16string::u16string;
    wxString() = default;
    wxString(const std::u16string& s) : std::u16string(s) {}
    wxString(std::u16string&& s) : std::u16string(std::move(s)) {}
    wxString(std::u16string_view s) : std::u16string(s) {}
    /// From NUL-terminated UTF-8 (null gives an empty string).
    wxString(const char* utf8);
    /// One unit: the byte widened with its sign.
    explicit wxString(char c);

    size_t Len() const { return size(); }
    size_t Length() const { return size(); }
    bool IsEmpty() const { return empty(); }
    bool NotEmpty() const { return !empty(); }
    /// Same length and the same units.
    bool IsSameAs(const wxString& other) const { return static_cast<const std::u16string&>(*this) == other; }
    /// The unit at index, or 0 past the end.
    char16_t GetChar(size_t index) const { return index < size() ? (*this)[index] : 0; }

    /// -1, 0 or 1, unit by unit as unsigned 16-bit numbers.
    int Cmp(const wxString& other) const;
    int CmpNoCase(const wxString& other) const;
    /// Index of the first occurrence, or -1.
    int Find(const wxString& sub) const;
    int Find(char16_t ch) const;
    bool Contains(const wxString& sub) const { return Find(sub) != -1; }
    bool StartsWith(const wxString& sub) const { return Find(sub) == 0; }
    /// count -1 (or past the end) takes the rest; first past the end gives an empty string.
    wxString Mid(size_t first, int count = -1) const;
    wxString AfterFirst(char16_t ch) const;
    wxString BeforeFirst(char16_t ch) const;
    wxString& MakeLower();
    /// Removes leading and trailing space, LF, tab and CR in place.
    wxString& Trim();
    /// Replaces every occurrence, never rescanning inserted text; returns the count.
    size_t Replace(const wxString& oldText, const wxString& newText);
    wxString& Prepend(const wxString& other);
    /// Non-empty and only digits and full stops.
    bool IsNumber() const;
    /// strtol semantics clamped to the 32-bit range; always true.
    bool ToLong(long* result, int base = 10) const;
    /// strtod semantics without the process locale; always true.
    bool ToDouble(double* result) const;
    std::string ToUTF8() const;
    void ToUTF8(std::string& out) const;

    /// Formatting through the engine's own printf (see baselib/format.h).
    template <class... Args>
    static wxString Format(const char16_t* format, const Args&... args);
};

/// Decodes one multi-byte sequence whose lead byte (>= 0x80) was consumed; pos
/// points after it. Returns the code point or 0xFFFFFFFF for a malformed sequence.
uint32_t DecodeUTF8Sequence(uint8_t lead, const uint8_t*& pos, const uint8_t* end);
/// 1 below 0x80, else continuation count + 1 (1 for an invalid lead).
int UTF8SequenceLength(uint8_t lead);
/// capacity 0 counts; otherwise writes at most capacity units, -1 when too small. No terminator.
int UTF8ToUTF16(const char* text, size_t length, char16_t* dest, size_t capacity);
int UTF16ToUTF8(const char16_t* text, size_t length, char* dest, size_t capacity);
/// Sets str from NUL-terminated UTF-8; empty or all-malformed text leaves str alone and returns 0.
int AssignUTF8(wxString& str, const char* text);
/// The reverse for a narrow string; null or all-unencodable text leaves dest alone.
void WideToUTF8(std::string& dest, const char16_t* text);

/// A copy of str with ch appended.
inline wxString operator+(const wxString& str, char16_t ch)
{
    wxString out(str);
    out.push_back(ch);
    return out;
}

/// The engine's own lower-case mapping of one unit (ASCII, Latin-1, Latin
/// Extended-A, basic Greek and Cyrillic), independent of the process locale.
char16_t WideToLower(char16_t c);

/// Convenience conversions at the edges.
wxString FromUTF8(std::string_view utf8);
std::string ToUTF8(std::u16string_view text);

/// Star-only wildcard match without backtracking, case-sensitive.
bool MatchWildcard(const char16_t* text, const char16_t* pattern);

void SplitNarrow(std::vector<std::string>& list, const std::string& text, char separator);
void SplitUTF8(std::vector<wxString>& list, const std::string& text, char separator);
void SplitWide(std::vector<wxString>& list, const wxString& text, char16_t separator);

#include "baselib/format.h"
