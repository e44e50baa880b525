#pragma once
// Splits a wide string at one separator once, up front, and hands the pieces
// out one at a time; plus the string hashes and the 64-to-32-bit helper of the
// base layer's string vocabulary.

#include <cstdint>
#include <vector>

#include "baselib/wxstring.h"

class wxStringTokenizer {
public:
    /// Splits text like SplitWide: empty pieces kept, no trailing empty piece.
    wxStringTokenizer(const wxString& text, char16_t separator);

    /// Number of tokens, whatever has been handed out.
    size_t CountTokens() const { return m_tokens.size(); }
    /// True while a further GetNextToken returns a token.
    bool HasMoreTokens() const { return m_iIndex + 1 < static_cast<long long>(m_tokens.size()); }
    /// The next token, or a shared empty string past the last; valid while the tokenizer lives.
    const wxString& GetNextToken();

private:
    long long m_iIndex = -1;
    std::vector<wxString> m_tokens;
};

/// One-at-a-time hash of a NUL-terminated narrow text, bytes taken as signed (null gives 0).
uint32_t HashString(const char* text);
/// The same over UTF-16 units taken as unsigned (null gives 0).
uint32_t HashStringW(const char16_t* text);
/// The low 32 bits of a 64-bit value.
constexpr uint32_t GetLow32(int64_t value)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(value));
}
