/*
 * Checks how text is split at a separator character, how narrow and wide text is hashed, and how
 * the low 32 bits of a number are taken. The tokenizer is read by asking HasMoreTokens and then
 * GetNextToken, and reading past the end must go on giving empty text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "baselib/tokenizer.h"

TEST(StringTokenizer, KeepsInnerEmptyTokens)
{
    // The last comma ends the token b and does not open a fourth, empty one, so the count is 3.
    wxStringTokenizer tokens(u"a,,b,", u',');
    EXPECT_EQ(tokens.CountTokens(), 3u);
    const std::vector<std::u16string> expected = {u"a", u"", u"b"};
    for (const std::u16string& token : expected) {
        EXPECT_TRUE(tokens.HasMoreTokens());
        EXPECT_EQ(tokens.GetNextToken(), token);
    }
    EXPECT_FALSE(tokens.HasMoreTokens());
    EXPECT_EQ(tokens.GetNextToken(), u"");
    EXPECT_EQ(tokens.GetNextToken(), u"");
    EXPECT_FALSE(tokens.HasMoreTokens());
    // CountTokens gives the total, not what is left: it is still 3 after the last token was read.
    EXPECT_EQ(tokens.CountTokens(), 3u);
}

TEST(StringTokenizer, Table)
{
    struct Case {
        const char16_t* text;
        char16_t separator;
        std::vector<std::u16string> tokens;
    };
    const Case cases[] = {
        {u"", u',', {}},
        {u",a", u',', {u"", u"a"}},
        {u"one two", u' ', {u"one", u"two"}},
        {u"no separator", u';', {u"no separator"}},
        {u";", u';', {u""}},
        {u"x\u20ACy\u20AC", u'\u20AC', {u"x", u"y"}},
    };
    for (const Case& c : cases) {
        wxStringTokenizer tokens(c.text, c.separator);
        EXPECT_EQ(tokens.CountTokens(), c.tokens.size()) << ToUTF8(c.text);
        std::vector<std::u16string> got;
        while (tokens.HasMoreTokens())
            got.push_back(tokens.GetNextToken());
        EXPECT_EQ(got, c.tokens) << ToUTF8(c.text);
        EXPECT_EQ(tokens.GetNextToken(), u"");
    }
}

TEST(StringTokenizer, TokensStayValidWhileTheTokenizerLives)
{
    wxStringTokenizer tokens(u"first,second", u',');
    // Held by reference on purpose: a later GetNextToken, even one past the end, must not
    // overwrite or move a token handed out before.
    const wxString& first = tokens.GetNextToken();
    const wxString& second = tokens.GetNextToken();
    const wxString& past = tokens.GetNextToken();
    EXPECT_EQ(first, u"first");
    EXPECT_EQ(second, u"second");
    EXPECT_TRUE(past.empty());
}

TEST(StringHashes, OneAtATime)
{
    const std::pair<const char*, uint32_t> narrow[] = {
        {"", 0u},
        {"abc", 0xED131F5Bu},
        {"\xE9", 0x409848FFu}, // the byte counts as signed
    };
    for (const auto& [text, hash] : narrow)
        EXPECT_EQ(HashString(text), hash) << text;
    EXPECT_EQ(HashString(nullptr), 0u);

    EXPECT_EQ(HashStringW(u""), 0u);
    EXPECT_EQ(HashStringW(u"abc"), 0xED131F5Bu);
    // The same value 0xE9 hashes differently here than as a narrow byte, where it counts as -23.
    EXPECT_EQ(HashStringW(u"\u00E9"), 0x7D4B7A55u); // units count as unsigned
    EXPECT_EQ(HashStringW(nullptr), 0u);
}

TEST(StringHelpers, GetLow32)
{
    EXPECT_EQ(GetLow32(0x123456789ABCDEF0LL), 0x9ABCDEF0u);
    EXPECT_EQ(GetLow32(-1), 0xFFFFFFFFu);
    EXPECT_EQ(GetLow32(42), 42u);
}
