/*
 * Checks a UTF-16 string class and the free functions around it: UTF-8 conversion, splitting,
 * wildcard matching, comparison, trimming and number parsing. Most tests walk a table of inputs
 * and expected results, with the input put in a trace so that a failing row can be identified. The
 * helpers Decode and Encode call the converters twice, first to measure and then to fill, so the
 * conversion tables check both modes at once. Each test builds its own data, so the order of the
 * tests does not matter.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "baselib/wxstring.h"

namespace {

// Takes int values because a braced list of char would reject constants such as 0xC3 as narrowing
// where char is signed. Appending one byte at a time also keeps zero bytes, which a plain C string
// literal would cut off.
std::string Bytes(std::initializer_list<int> list)
{
    std::string out;
    for (int b : list)
        out.push_back(static_cast<char>(b));
    return out;
}

// A null destination with capacity 0 makes the converter return the number of units needed. The
// second call gets exactly that capacity and must report the same count, so a disagreement between
// measuring and writing fails here for every table row that yields output.
std::u16string Decode(const std::string& bytes)
{
    const int count = UTF8ToUTF16(bytes.data(), bytes.size(), nullptr, 0);
    EXPECT_GE(count, 0);
    std::u16string out(static_cast<size_t>(count), u'\0');
    if (count > 0) {
        EXPECT_EQ(UTF8ToUTF16(bytes.data(), bytes.size(), out.data(), out.size()), count);
    }
    return out;
}

// Mirror of Decode: the input length counts 16-bit units, while the returned count and the
// capacity are in bytes.
std::string Encode(const std::u16string& units)
{
    const int count = UTF16ToUTF8(units.data(), units.size(), nullptr, 0);
    EXPECT_GE(count, 0);
    std::string out(static_cast<size_t>(count), '\0');
    if (count > 0) {
        EXPECT_EQ(UTF16ToUTF8(units.data(), units.size(), out.data(), out.size()), count);
    }
    return out;
}

} // namespace

TEST(WxString, DecodesMixedUtf8)
{
    // The two bytes C3 A9 form one unit: (0x03 << 6) | 0x29 = 0xE9, hence size 2 for three input
    // bytes.
    const wxString s("A\xC3\xA9");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], u'A');
    EXPECT_EQ(s[1], 0x00E9);
}

// Malformed bytes vanish from the output without a replacement character, and decoding goes on
// with what follows.
TEST(Utf8ToUtf16, MalformedInputTable)
{
    struct Case {
        std::string bytes;
        std::u16string units;
    };
    // Two rows need care. F0 9F 98 80 is U+1F600; less 0x10000 that leaves 0xF600, whose upper ten
    // bits 0x3D give D83D and lower ten bits 0x200 give DE00. ED A0 80 is let through as the lone
    // surrogate D800, which the encoder below drops, so such input does not survive a round trip.
    const Case cases[] = {
        {Bytes({0x41, 0xC3, 0xA9}), u"\u0041\u00E9"},
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), std::u16string{char16_t(0xD83D), char16_t(0xDE00)}},
        {Bytes({0xC0, 0x80}), u""},                                // overlong NUL
        {Bytes({0xF5}), u""},                                      // invalid lead
        {Bytes({0x78, 0xE2, 0x28, 0xA1, 0x79}), u"\u0078\u0028\u0079"}, // resumes at 0x28, A1 dropped
        {Bytes({0xED, 0xA0, 0x80}), std::u16string(1, char16_t(0xD800))},
        {Bytes({0xE0, 0x80, 0x80}), u""},                          // overlong three-byte form
        {Bytes({0xF4, 0x90, 0x80, 0x80}), u""},                    // above U+10FFFF
        {Bytes({0xE2, 0x82}), u""},                                // truncated at the end
        {Bytes({0x61, 0xE2, 0x82}), u"a"},
        {Bytes({0xF4, 0x8F, 0xBF, 0xBF}), std::u16string{char16_t(0xDBFF), char16_t(0xDFFF)}},
        {Bytes({0xE2, 0x82, 0xAC}), u"\u20AC"},
        {Bytes({0x61, 0x00, 0x62}), std::u16string(u"a\0b", 3)},   // NUL inside the length
        {Bytes({0xBF, 0x80, 0x41}), u"A"},                         // stray continuations
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(Decode(c.bytes), c.units);
    }
}

TEST(Utf16ToUtf8, EncodingTable)
{
    struct Case {
        std::u16string units;
        std::string bytes;
    };
    // A lone surrogate costs just itself: in D800 'A' the unit after the high surrogate is still
    // encoded, giving "A". 07FF and 0800 stand on either side of the step from two to three bytes,
    // and FFFF is the last value that needs three.
    const Case cases[] = {
        {std::u16string{char16_t(0xD83D), char16_t(0xDE00)}, Bytes({0xF0, 0x9F, 0x98, 0x80})},
        {std::u16string(1, char16_t(0xD800)), ""},                      // lone high surrogate
        {std::u16string(1, char16_t(0xDE00)), ""},                      // lone low surrogate
        {std::u16string{char16_t(0xD800), u'A'}, "A"},                  // high not followed by low
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, ""},       // pair in the wrong order
        {u"\u00E9", Bytes({0xC3, 0xA9})},
        {u"\u07FF\u0800", Bytes({0xDF, 0xBF, 0xE0, 0xA0, 0x80})},
        {u"\uFFFF", Bytes({0xEF, 0xBF, 0xBF})},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(Encode(c.units), c.bytes);
    }
}

TEST(Utf8ToUtf16, RoundTripOfNonBmp)
{
    const std::string bytes = Bytes({0xF0, 0x9F, 0x98, 0x80});
    EXPECT_EQ(Encode(Decode(bytes)), bytes);
}

TEST(Utf8ToUtf16, DestinationTooSmall)
{
    const std::string text = "abc";
    char16_t dest[4] = {};
    // Capacity counts units and no room for a terminator is needed: "abc" fails with 2 and fits
    // exactly with 3. Too little room gives -1, not a shortened count.
    EXPECT_EQ(UTF8ToUTF16(text.data(), text.size(), dest, 2), -1);
    EXPECT_EQ(UTF8ToUTF16(text.data(), text.size(), dest, 3), 3);
    // A surrogate pair never goes in half.
    const std::string smile = "a" + Bytes({0xF0, 0x9F, 0x98, 0x80});
    EXPECT_EQ(UTF8ToUTF16(smile.data(), smile.size(), nullptr, 0), 3);
    // After 'a' one slot is left, but the pair needs two, so the whole call reports -1.
    EXPECT_EQ(UTF8ToUTF16(smile.data(), smile.size(), dest, 2), -1);

    const std::u16string wide = u"\u20AC\u20AC";
    char narrow[8] = {};
    // Each U+20AC takes three bytes, so two of them need 6; with 5 the second would be cut inside
    // its sequence.
    EXPECT_EQ(UTF16ToUTF8(wide.data(), wide.size(), narrow, 5), -1);
    EXPECT_EQ(UTF16ToUTF8(wide.data(), wide.size(), narrow, 6), 6);
}

// The position is advanced through the argument and tells the caller where to resume, so it
// matters on failure as much as the result does.
TEST(DecodeUtf8Sequence, PositionAfterFailure)
{
    struct Case {
        std::string bytes; // lead first
        uint32_t result;
        size_t consumedAfterLead;
    };
    // Compare E2 82 with E2 82 28. In the first the length check fails before any continuation is
    // read, so nothing is consumed; in the second 82 is accepted and the position rests on 28,
    // which can then be decoded by itself. F4 90 80 80 gives (4 << 18) + (0x10 << 12) = 0x110000,
    // one above the Unicode range, and is not reported as a failure at this level.
    const Case cases[] = {
        {Bytes({0xC3, 0xA9}), 0xE9, 1},
        {Bytes({0xA1, 0x41}), 0xFFFFFFFFu, 0},             // invalid lead: position unchanged
        {Bytes({0xE2, 0x28, 0xA1}), 0xFFFFFFFFu, 0},       // stops at the offending byte
        {Bytes({0xE2, 0x82, 0x28}), 0xFFFFFFFFu, 1},
        {Bytes({0xE2, 0x82}), 0xFFFFFFFFu, 0},             // too few bytes left
        {Bytes({0xE0, 0x80, 0x80}), 0xFFFFFFFFu, 2},       // overlong: past the whole sequence
        {Bytes({0xF4, 0x90, 0x80, 0x80}), 0x110000u, 3},   // returned; callers reject it
        {Bytes({0xED, 0xA0, 0x80}), 0xD800u, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const uint8_t* begin = reinterpret_cast<const uint8_t*>(c.bytes.data());
        // The lead is passed by value, so the position has to start on the byte after it.
        const uint8_t* pos = begin + 1;
        EXPECT_EQ(DecodeUTF8Sequence(begin[0], pos, begin + c.bytes.size()), c.result);
        EXPECT_EQ(static_cast<size_t>(pos - begin - 1), c.consumedAfterLead);
    }
}

TEST(Utf8SequenceLength, LeadTable)
{
    // Bytes that cannot start a valid sequence have length 1: continuations 80 to BF, C0 and C1,
    // which could start only overlong forms, and F5 upwards. The pairs sit on both sides of each
    // change of length.
    const std::pair<int, int> cases[] = {{0x00, 1}, {0x41, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 1}, {0xC1, 1},
                                         {0xC2, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF4, 4},
                                         {0xF5, 1}, {0xFF, 1}};
    // The lead stays an int so that a failure message prints a number; a uint8_t would be streamed
    // as a character.
    for (const auto& [lead, length] : cases)
        EXPECT_EQ(UTF8SequenceLength(static_cast<uint8_t>(lead)), length) << lead;
}

// The return value is the number of units assigned. Zero means the string kept its old content, so
// a caller cannot clear a string by assigning empty text this way.
TEST(AssignUtf8, EmptyOrMalformedLeavesStringAlone)
{
    wxString s(u"abc");
    EXPECT_EQ(AssignUTF8(s, ""), 0);
    EXPECT_EQ(s, u"abc");
    EXPECT_EQ(AssignUTF8(s, nullptr), 0);
    EXPECT_EQ(s, u"abc");
    EXPECT_EQ(AssignUTF8(s, "\xC0\x80\xF5"), 0);
    EXPECT_EQ(s, u"abc");
    EXPECT_EQ(AssignUTF8(s, "x\xE2\x82\xACy"), 3);
    EXPECT_EQ(s, u"x\u20ACy");
}

TEST(WideToUtf8, UnencodableLeavesDestinationAlone)
{
    std::string dest = "keep";
    // The closing 0 is required because the function receives a bare pointer and has no length.
    const char16_t lone[] = {0xD800, 0};
    WideToUTF8(dest, lone);
    EXPECT_EQ(dest, "keep");
    WideToUTF8(dest, nullptr);
    EXPECT_EQ(dest, "keep");
    WideToUTF8(dest, u"\u00E9");
    EXPECT_EQ(dest, "\xC3\xA9");
    EXPECT_EQ(wxString(u"\U0001F600!").ToUTF8(), "\xF0\x9F\x98\x80!");
    EXPECT_EQ(ToUTF8(u"caf\u00E9"), "caf\xC3\xA9");
    EXPECT_EQ(FromUTF8("caf\xC3\xA9"), u"caf\u00E9");
}

TEST(WxString, CharConstructorWidensWithSign)
{
    EXPECT_EQ(wxString('A'), u"A");
    // The byte is neither decoded nor read as Latin-1. As a signed char it is -23, which becomes
    // 0xFFE9 in 16 bits.
    const wxString high('\xE9');
    ASSERT_EQ(high.size(), 1u);
    EXPECT_EQ(high[0], 0xFFE9);
    // The cast names the const char* constructor; null yields an empty string.
    EXPECT_EQ(wxString(static_cast<const char*>(nullptr)), u"");
}

TEST(MatchWildcard, StarOnlyWithoutBacktracking)
{
    struct Case {
        const char16_t* text;
        const char16_t* pattern;
        bool match;
    };
    // The rows fit a star that skips to the first occurrence of the pattern character after it and
    // never tries a later one. For "a.b.txt" against "*.txt" it skips 'a', then ".b" meets ".t"
    // and fails. If that character does not occur, the text runs out on the star and the match
    // succeeds, which is why "readme" matches "*.txt". In "**.txt" the second star is the
    // character sought, so "a*.txt" matches.
    const Case cases[] = {
        {u"readme.txt", u"*.txt", true},
        {u"a.b.txt", u"*.txt", false}, // the star stops at the first full stop
        {u"abc", u"a*", true},
        {u"abc", u"ab", false},
        {u"ab", u"ab*cd", true},       // text ends on a star: rest not examined
        {u"readme", u"*.txt", true},
        {u"readme.doc", u"*.txt", false},
        {u"abc", u"abc", true},
        {u"ABC", u"abc", false},       // case-sensitive
        {u"", u"", true},
        {u"", u"*", true},
        {u"a", u"", false},
        {u"a?c", u"a?c", true},        // no single-character wildcard
        {u"abc", u"a?c", false},
        {u"b*c", u"**a", false},       // second star is a literal
        {u"a*.txt", u"**.txt", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchWildcard(c.text, c.pattern), c.match)
            << ToUTF8(c.text) << " against " << ToUTF8(c.pattern);
    }
}

TEST(Split, AllThreeFormsAgree)
{
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    // A separator ends a piece instead of standing between two: "a,,b," gives three pieces with no
    // empty one at the end, "," gives one empty piece, and empty text gives none.
    const Case cases[] = {
        {"a,,b,", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"", {}},
        {",", {""}},
        {"abc", {"abc"}},
        {"a,b", {"a", "b"}},
        {"a,,", {"a", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The old element must disappear, which shows that the split replaces the vector's content
        // and does not append to it.
        std::vector<std::string> narrow{"stale"};
        SplitNarrow(narrow, c.text, ',');
        EXPECT_EQ(narrow, c.pieces);

        std::vector<wxString> fromUtf8{wxString(u"stale")};
        SplitUTF8(fromUtf8, c.text, ',');
        std::vector<wxString> wide{wxString(u"stale")};
        SplitWide(wide, wxString(c.text), u',');
        // These must be fatal checks, since the loop below indexes all three vectors by the
        // expected size.
        ASSERT_EQ(fromUtf8.size(), c.pieces.size());
        ASSERT_EQ(wide.size(), c.pieces.size());
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(fromUtf8[i].ToUTF8(), c.pieces[i]);
            EXPECT_EQ(wide[i].ToUTF8(), c.pieces[i]);
        }
    }
    std::vector<wxString> utf8;
    // An ASCII separator byte never occurs inside a multi-byte UTF-8 sequence, so the accented
    // letter and the currency sign stay whole.
    SplitUTF8(utf8, "caf\xC3\xA9;\xE2\x82\xAC", ';');
    ASSERT_EQ(utf8.size(), 2u);
    EXPECT_EQ(utf8[0], u"caf\u00E9");
    EXPECT_EQ(utf8[1], u"\u20AC");
}

TEST(WxString, CmpTable)
{
    struct Case {
        std::u16string a, b;
        int cmp, cmpNoCase;
    };
    // Results are exactly -1, 0 or 1, not just a sign. "a" against "B" shows the two orders
    // differ: 0x61 is above 0x42, but after folding 'a' comes before 'b'. There is no
    // language-aware sorting, so U+00E9 sorts after 'a' by value alone.
    const Case cases[] = {
        {u"ab", u"abc", -1, -1},
        {u"abc", u"ab", 1, 1},
        {u"abc", u"abc", 0, 0},
        {u"", u"", 0, 0},
        {u"", u"a", -1, -1},
        {u"b", u"a", 1, 1},
        {u"ABC", u"abc", -1, 0},
        {u"a", u"B", 1, -1},
        {u"\u00C9t\u00E9", u"\u00E9T\u00C9", -1, 0},
        {u"\u0416", u"\u0436", -1, 0},
        {u"\u00E9", u"a", 1, 1},
        // Units compare as 16-bit numbers, not as code points.
        {std::u16string(1, char16_t(0xD83D)), u"\uFF00", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUTF8(c.a) + " / " + ToUTF8(c.b));
        EXPECT_EQ(wxString(c.a).Cmp(c.b), c.cmp);
        EXPECT_EQ(wxString(c.a).CmpNoCase(c.b), c.cmpNoCase);
    }
}

TEST(WxString, SearchAndSubstrings)
{
    const wxString s(u"key=value=x");
    EXPECT_EQ(s.Find(u"="), 3);
    EXPECT_EQ(s.Find(u'='), 3);
    EXPECT_EQ(s.Find(u"nope"), -1);
    EXPECT_EQ(s.Find(u'#'), -1);
    EXPECT_TRUE(s.Contains(u"value"));
    EXPECT_TRUE(s.StartsWith(u"key"));
    EXPECT_TRUE(s.StartsWith(u""));
    EXPECT_FALSE(s.StartsWith(u"value"));
    EXPECT_EQ(s.AfterFirst(u'='), u"value=x");
    EXPECT_EQ(s.BeforeFirst(u'='), u"key");
    // With no separator found, AfterFirst gives an empty string while BeforeFirst gives the whole
    // text.
    EXPECT_EQ(s.AfterFirst(u'#'), u"");
    EXPECT_EQ(s.BeforeFirst(u'#'), u"key=value=x");
    // 'v' is at index 4 and the length is 11. A count beyond the end is cut to what is left, and a
    // start at or past the end gives an empty string.
    EXPECT_EQ(s.Mid(4, 5), u"value");
    EXPECT_EQ(s.Mid(4), u"value=x");
    EXPECT_EQ(s.Mid(4, 100), u"value=x");
    EXPECT_EQ(s.Mid(11), u"");
    EXPECT_EQ(s.Mid(50, 2), u""); // past the end: safe and empty
    EXPECT_EQ(s.GetChar(0), u'k');
    // An index at or beyond the length reads as 0, so a scan can use 0 as its stop value.
    EXPECT_EQ(s.GetChar(s.Len()), 0);
    EXPECT_EQ(s.GetChar(1000), 0);
}

TEST(WxString, TrimReplacePrependLower)
{
    struct TrimCase {
        std::u16string in, out;
    };
    // Space, tab, CR and LF go from both ends, while the space inside "ab c" stays.
    const TrimCase trims[] = {
        {u"\t \t  ", u""},
        {u" \r\n\tab c\t\r\n ", u"ab c"},
        {u"abc", u"abc"},
        {u"\vabc", u"\vabc"}, // vertical tab is not trimmed
        {u"", u""},
    };
    for (const TrimCase& c : trims) {
        wxString s(c.in);
        EXPECT_EQ(s.Trim(), c.out);
    }

    struct ReplaceCase {
        std::u16string in, from, to, out;
        size_t count;
    };
    // Matches do not overlap: in "aaaa" the search for "aa" hits at 0 and 2, giving count 2 and
    // "aa". An empty search text counts as no match and leaves the string unchanged.
    const ReplaceCase replaces[] = {
        {u"aaaa", u"aa", u"a", u"aa", 2},
        {u"abab", u"a", u"aa", u"aabaab", 2}, // inserted text is not searched again
        {u"abc", u"", u"x", u"abc", 0},
        {u"abc", u"z", u"x", u"abc", 0},
        {u"a.b.c", u".", u"", u"abc", 2},
    };
    for (const ReplaceCase& c : replaces) {
        wxString s(c.in);
        EXPECT_EQ(s.Replace(c.from, c.to), c.count);
        EXPECT_EQ(s, c.out);
    }

    wxString p(u"world");
    p.Prepend(u"hello ");
    EXPECT_EQ(p, u"hello world");

    // Covers ASCII, Latin-1, Greek and Cyrillic capitals, plus U+0178, whose lower case U+00FF
    // lies in a different block.
    wxString lower(u"MiXeD \u00C9\u0178\u0391\u0410 123");
    lower.MakeLower();
    EXPECT_EQ(lower, u"mixed \u00E9\u00FF\u03B1\u0430 123");
    // The multiplication sign lies among the Latin-1 capitals, which become lower case by adding
    // 0x20; the same step here would wrongly give U+00F7, the division sign.
    EXPECT_EQ(WideToLower(u'\u00D7'), u'\u00D7');
}

// A long text with many occurrences (a text of many "<br/>" tags) is replaced in one pass:
// replacing in place moved the rest of the text for every occurrence and took seconds.
TEST(WxString, ReplaceOfManyOccurrencesTakesOnePass)
{
    // The input is 200000 * 7 = 1.4 million units. Moving the tail for each hit would grow with
    // the square of the line count, far beyond the time limit below.
    constexpr int kLines = 200000;
    std::u16string tagged, broken;
    for (int i = 0; i < kLines; ++i) {
        tagged += u"ab<br/>";
        broken += u"ab\n";
    }
    wxString text(tagged);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(text.Replace(u"<br/>", u"\n"), static_cast<size_t>(kLines));
    // Taken before the long comparison of the results, so that this does not count towards the
    // limit.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(text, broken);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 2000);
}
TEST(WxString, IsNumber)
{
    // The test asks only for a non-empty run of digits and full stops. A true result is therefore
    // no proof of a parsable value: "." and "1.2.3" pass, while "-1" does not.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"1.2.3", true}, {u".", true}, {u"0123", true}, {u"-1", false},
        {u"", false},     {u"1e5", false}, {u" 1", false}, {u"+1", false},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(wxString(text).IsNumber(), number) << ToUTF8(text);
}

TEST(WxString, ToLongLikeA32BitStrtol)
{
    struct Case {
        const char16_t* text;
        int base;
        long value;
    };
    // Results are clamped to the 32-bit range even where long has 64 bits. Base 0 takes the base
    // from the prefix: "017" is octal, 1 * 8 + 7 = 15, and "0x1F" is 31. The smallest value is
    // written as -2147483647L - 1 because 2147483648 does not fit a 32-bit long.
    const Case cases[] = {
        {u"42", 10, 42},
        {u"  -17", 10, -17},
        {u"\t\n+5", 10, 5},
        {u"12abc", 10, 12},
        {u"abc", 10, 0},
        {u"", 10, 0},
        {u"0x1F", 16, 31},
        {u"0x1F", 0, 31},
        {u"017", 0, 15},
        {u"17", 0, 17},
        {u"0x", 16, 0},
        {u"0xg", 0, 0},
        {u"ff", 16, 255},
        {u"Zz", 36, 35 * 36 + 35},
        {u"101", 2, 5},
        {u"2147483647", 10, 2147483647},
        {u"2147483648", 10, 2147483647},
        {u"99999999999", 10, 2147483647},
        {u"-2147483648", 10, -2147483647L - 1},
        {u"-99999999999", 10, -2147483647L - 1},
        {u"- 5", 10, 0},
        {u"5", 1, 0}, // invalid base
        {u"5", 37, 0},
    };
    for (const Case& c : cases) {
        // The odd start value proves that the output is written even when no digits are found.
        // ToLong returns true for these rows too, so its result does not tell "abc" from "0".
        long value = 12345;
        EXPECT_TRUE(wxString(c.text).ToLong(&value, c.base));
        EXPECT_EQ(value, c.value) << ToUTF8(c.text) << " base " << c.base;
    }
}

TEST(WxString, ToDoubleWithoutLocale)
{
    struct Case {
        const char16_t* text;
        double value;
    };
    // The decimal separator is the full stop whatever the locale, so "1,5" ends at the comma and
    // gives 1.0. Hexadecimal floats work: 0x1.8p1 is 1.5 * 2 = 3. Overflow gives a signed HUGE_VAL
    // and underflow gives 0.
    const Case cases[] = {
        {u"1.5", 1.5},       {u" -2.25e2", -225.0}, {u"abc", 0.0},        {u"3.75xyz", 3.75},
        {u"+.5", 0.5},       {u"", 0.0},            {u"0x1.8p1", 3.0},    {u"1e400", HUGE_VAL},
        {u"-1e400", -HUGE_VAL}, {u"1e-400", 0.0},   {u"1,5", 1.0},        {u"0.1", 0.1},
        {u"inf", HUGE_VAL},  {u"+-1", 0.0},
    };
    for (const Case& c : cases) {
        double value = 123.0;
        EXPECT_TRUE(wxString(c.text).ToDouble(&value));
        // Exact equality is intended: parsing "0.1" must give the same double as the literal.
        EXPECT_EQ(value, c.value) << ToUTF8(c.text);
    }
}

TEST(WxString, SmallHelpers)
{
    const wxString a(u"abc");
    EXPECT_TRUE(a.IsSameAs(u"abc"));
    EXPECT_FALSE(a.IsSameAs(u"abcd"));
    EXPECT_FALSE(a.IsSameAs(u"ABC"));
    EXPECT_TRUE(a.NotEmpty());
    EXPECT_FALSE(wxString().NotEmpty());
    // Appending builds a new string; the check on a below confirms that the left operand is
    // unchanged.
    const wxString b = a + u'!';
    EXPECT_EQ(b, u"abc!");
    EXPECT_EQ(a, u"abc");
    EXPECT_EQ(b.Cmp(u"abc!"), 0);
}
