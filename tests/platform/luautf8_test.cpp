// The utf8 library stand-in on a Lua state of its own: the Lua 5.3 functions,
// sub, reverse, upper and lower by characters, and invalid UTF-8 answered with
// nil and the byte position. Case mapping uses a small Latin-1 lower-case rule
// here; the player passes the engine's own table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/luautf8.h"
#include "support/luarun.h"

namespace
{

using TTexts = std::vector<std::string>;

// Adding 32 turns 'A' (65) into 'a' (97) and 0xC4 into 0xE4. 0xD7 lies inside the Latin-1 capital
// range but is the multiplication sign, so it must stay as it is. This is the one case rule the
// library is given, so the utf8.upper cases below depend on it too.
char16_t LatinLower(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 32);
    return c;
}

// Gives each test a fresh Lua state, so globals set by one test cannot reach another.
class Utf8Library : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        OpenUtf8Library(L, &LatinLower);
        // Starts the test with an empty stack, whatever opening the libraries left on it.
        lua_settop(L, 0);
    }
    void TearDown() override { lua_close(L); }

    TTexts Run(const std::string& code) { return RunLua(L, code); }
    lua_State* L = nullptr;
};

TEST_F(Utf8Library, CharactersAndCodePoints)
{
    // Each row pairs one Lua chunk with the texts of all the values it returns. The byte count 15
    // is 1 + 2 + 2 + 3 + 3 + 4, one boundary code point after another. utf8.codepoint('ab', 3, 2)
    // covers an empty range and adds no value, so 228 stands alone.
    const TTexts cases[][2] = {
        {{"return utf8.len('\\195\\164\\195\\182\\195\\188')"}, {"3"}},
        {{"return utf8.codepoint(utf8.char(72, 228, 0x1F600), 1, -1)"}, {"72", "228", "128512"}},
        {{"return #utf8.char(0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000)"}, {"15"}},
        {{"return utf8.len('abc', 2), utf8.len('abc', -1), utf8.len('')"}, {"2", "1", "0"}},
        {{"return utf8.codepoint('\\195\\164b', 1), utf8.codepoint('ab', 3, 2)"}, {"228"}},
        {{"return utf8.offset('a\\195\\164b', 3), utf8.offset('a\\195\\164b', -1), "
          "utf8.offset('a\\195\\164b', 0, 3), "
          "utf8.offset('ab', 5)"},
         {"4", "4", "2", "nil"}},
        {{"local t = {} for p, c in utf8.codes('a\\195\\164') do t[#t + 1] = p .. ':' .. c end "
          "return table.concat(t, ' ')"},
         {"1:97 2:228"}},
        {{"return utf8.sub('\\195\\164bc', 2, 3), utf8.sub('\\195\\164bc', -1), utf8.sub('abc', 3, 1), "
          "utf8.sub('\\195\\164bc', 1, 1)"},
         {"bc", "c", "", "\xc3\xa4"}},
        {{"return utf8.reverse('a\\195\\164b')"},
         {"b\xc3\xa4"
          "a"}},
        {{"return utf8.upper('\\195\\164b'), utf8.lower('\\195\\132B\\240\\159\\152\\128')"},
         {"\xc3\x84"
          "B",
          "\xc3\xa4"
          "b\xf0\x9f\x98\x80"}},
        {{"return ('x\\195\\164'):match(utf8.charpattern .. '$')"}, {"\xc3\xa4"}},
    };
    // Whole lists are compared, so a missing or extra return value fails as well.
    for (const auto& c : cases)
        EXPECT_EQ(Run(c[0][0]), c[1]) << c[0][0];
}

TEST_F(Utf8Library, InvalidTextGivesNilAndPosition)
{
    // Positions count bytes from 1: in 'ab\195' the lead byte with nothing after it is byte 3.
    // utf8.sub('a\255', 1, 1) fails although the character it asks for is valid, so bytes past the
    // requested range are checked too.
    const TTexts cases[][2] = {
        {{"return utf8.len('\\255')"}, {"nil", "1"}},
        {{"return utf8.len('ab\\195')"}, {"nil", "3"}},
        {{"return utf8.len('a\\192\\128')"}, {"nil", "2"}},          // overlong
        {{"return utf8.len('\\244\\144\\128\\128')"}, {"nil", "1"}}, // beyond U+10FFFF
        {{"return utf8.codepoint('a\\255', 1, 2)"}, {"nil", "2"}},
        {{"return utf8.sub('a\\255', 1, 1)"}, {"nil", "2"}},
        {{"return utf8.reverse('\\128')"}, {"nil", "1"}},
        {{"return utf8.upper('ab\\254')"}, {"nil", "3"}},
        {{"return pcall(function() for _ in utf8.codes('a\\255') do end end)"},
         {"false", "invalid UTF-8 code at position 2"}},
        {{"return pcall(utf8.char, -1)"}, {"false", "bad argument #1 to '?' (value out of range)"}},
        // NaN and the infinities arrive as the most negative integer: before the string.
        {{"return pcall(utf8.len, 'abc', 0/0)"}, {"false", "initial position out of string"}},
        {{"return utf8.len('abc', 1, -1/0)"}, {"0"}},
        {{"return pcall(utf8.codepoint, 'abc', 0/0)"}, {"false", "out of range"}},
        {{"return pcall(utf8.offset, 'abc', 1, -1/0)"}, {"false", "position out of range"}},
    };
    for (const auto& c : cases) {
        const TTexts got = Run(c[0][0]);
        // Must come before the loop, which indexes both lists by the size of the first.
        ASSERT_EQ(got.size(), c[1].size()) << c[0][0];
        // The expected text need only occur within the result, which leaves room for a position
        // that Lua puts before an error message.
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NE(got[i].find(c[1][i]), std::string::npos) << c[0][0] << " -> " << got[i];
    }
}

} // namespace
