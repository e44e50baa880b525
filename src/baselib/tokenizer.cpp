/*
 * Splits the text in the constructor and afterwards only moves an index, which starts at -1 and is
 * advanced before each read, so the first call answers token 0. Hashing is handed to
 * OneAtATimeHash.
 */
#include "baselib/tokenizer.h"

#include <cstring>

#include "baselib/hashtable.h"

wxStringTokenizer::wxStringTokenizer(const wxString& text, char16_t separator)
{
    SplitWide(m_tokens, text, separator);
}

const wxString& wxStringTokenizer::GetNextToken()
{
    static const wxString s_empty;
    ++m_iIndex;
    if (m_iIndex < 0 || m_iIndex >= static_cast<long long>(m_tokens.size()))
        return s_empty;
    return m_tokens[static_cast<size_t>(m_iIndex)];
}

uint32_t HashString(const char* text)
{
    return text ? OneAtATimeHash(std::string_view(text)) : 0;
}

uint32_t HashStringW(const char16_t* text)
{
    return text ? OneAtATimeHash(std::u16string_view(text)) : 0;
}
