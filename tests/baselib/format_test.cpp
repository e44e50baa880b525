/*
 * Checks the UTF-16 formatting engine, whose rules differ from printf in many places, so the
 * expected strings serve as its specification. Most tests pass rows of format, arguments and
 * expected text to CheckTable, which sends each row through the appending front end and then
 * through the bounded one; both must give the same text. The remaining tests call the variadic
 * front ends and the small helpers directly, for what a table can't show: return values, cutting,
 * termination and the wrapping of argument types.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "baselib/format.h"

namespace {

// The arguments are held already wrapped, because the V functions take a vector rather than a
// parameter pack. The expected text has to stay within 255 units, since CheckTable also formats
// each row into a buffer of 256 with its terminator.
struct FormatCase {
    const char16_t* format;
    std::vector<TFormatArg> args;
    const char16_t* expected;
};

wxString Run(const FormatCase& c)
{
    wxString out;
    FormatAppendV(out, c.format, c.args);
    return out;
}

// Compares in UTF-8 so that a failure prints readable text, and adds the format to the message
// because a row has no other name.
void CheckTable(const std::vector<FormatCase>& cases)
{
    for (const FormatCase& c : cases) {
        EXPECT_EQ(ToUTF8(Run(c)), ToUTF8(c.expected)) << "format " << ToUTF8(c.format);
        // The bounded front end follows the same rules.
        char16_t buffer[256];
        // The returned count sets the length of the view, not the terminator, so a wrong count
        // fails here even when the characters are right.
        const int written = FormatBufferV(buffer, std::size(buffer), c.format, c.args);
        EXPECT_EQ(ToUTF8(std::u16string_view(buffer, static_cast<size_t>(written))), ToUTF8(c.expected))
            << "bounded " << ToUTF8(c.format);
    }
}

// A null with a pointer type, so that it is wrapped as missing text; a bare nullptr would not say
// which kind of argument is meant.
const char16_t* const kNullString = nullptr;

} // namespace

TEST(FormatEngine, Integers)
{
    // Without ll or I64 a conversion sees the low 32 bits of its argument. Width pads the finished
    // text, sign included, and the unsigned conversions pad with zeros unasked: 7 under %3u gives
    // 007. For %c the low byte is taken as signed: 0x1E9 leaves 0xE9, which is -23 and widens to
    // 0xFFE9.
    CheckTable({
        {u"%d", {INT32_MIN}, u"-2147483648"},
        {u"%d", {INT32_MAX}, u"2147483647"},
        {u"%lld", {static_cast<long long>(INT64_MIN)}, u"-9223372036854775808"},
        {u"%I64d", {static_cast<long long>(INT64_MIN)}, u"-9223372036854775808"},
        {u"%lld", {static_cast<long long>(INT64_MAX)}, u"9223372036854775807"},
        {u"%llu", {-1LL}, u"18446744073709551615"},
        {u"%llx", {0xDEADBEEFCAFEULL}, u"deadbeefcafe"},
        {u"%lllld", {-1LL}, u"-1"},          // the size stops at two
        {u"%ld", {0x100000005LL}, u"5"},     // one l is still 32 bits
        {u"%d", {0x1FFFFFFFFLL}, u"-1"},
        {u"%5d", {42}, u"   42"},
        {u"%-5d", {42}, u"   42"},           // no left alignment
        {u"%05d", {-5}, u"000-5"},           // zeros in front of the sign
        {u"%+d", {5}, u"5"},                 // + ignored for integers
        {u"%.3d", {5}, u"5"},                // precision ignored for integers
        {u"%5x", {255}, u"000ff"},           // x forces zero padding
        {u"%X", {255}, u"FF"},
        {u"%x", {-1}, u"ffffffff"},
        {u"%o", {8}, u"10"},
        {u"%4o", {8}, u"0010"},
        {u"%u", {-1}, u"4294967295"},
        {u"%3u", {7}, u"007"},
        {u"%p", {0x1234}, u"1234"},
        {u"%p", {0xABCDEF12345LL}, u"def12345"}, // 32-bit value
        {u"%i", {-7}, u"-7"},
        {u"%hd", {5}, u"5"},
        {u"%d", {0}, u"0"},
        {u"%d%%", {50}, u"50%"},
        {u"%c", {65}, u"A"},
        {u"%c", {0x1E9}, u"\uFFE9"},       // low byte widened with its sign
        {u"%5c", {66}, u"B"},                // no padding for characters
        {u"%I32d", {5}, u"2d"},              // a lone I is ignored, 3 ends the conversion
    });
}

TEST(FormatEngine, StringsAndUnsupported)
{
    // A conversion the engine doesn't support prints nothing and leaves its argument for the next
    // one. So in "%e%d" the double 0.1 reaches %d, which reads the low half of its bits,
    // 0x9999999A, as -1717986918. In "%zd%d" the z ends the first specification, the d after it is
    // plain text, and 3 goes to the second.
    CheckTable({
        {u"%s", {kNullString}, u"NULL"},
        {u"%10s", {u"abc"}, u"       abc"},
        {u"%010s", {u"abc"}, u"0000000abc"},
        {u"%.2s", {u"abcd"}, u"abcd"},       // precision does not cut
        {u"%s|%s", {wxString(u"w"), std::u16string(u"u")}, u"w|u"},
        {u"%%", {}, u"%"},
        {u"a%%b", {1}, u"a%b"},
        {u"%n%d", {3}, u"3"},                // unsupported: consumed, no argument used
        {u"%zd%d", {3}, u"d3"},
        {u"% d", {3}, u"d"},
        {u"%S|%s", {u"x"}, u"|x"},
        {u"%e", {1.5}, u""},
        {u"%e%d", {0.1}, u"-1717986918"},    // the double's low 32 bits
        {u"%e%x", {0.1}, u"9999999a"},
        {u"%E%f", {2.5}, u"2.500000"},
    });
}

TEST(FormatEngine, NarrowTextIsUtf8)
{
    const char* const nullNarrow = nullptr;
    // An array of non-const char decays to char*, a different type from a literal's const char*;
    // it must still be wrapped as text and not as a pointer value.
    char writable[] = "abc";
    CheckTable({
        {u"[%s]", {"Gr\xC3\xBC\xC3\x9F"}, u"[Gr\u00FC\u00DF]"},
        {u"%s", {"\xF0\x9D\x84\x9E!"}, u"\U0001D11E!"},
        {u"%6s|%s|%s", {"ab", std::string("cd"), u8"\u00E9"}, u"    ab|cd|\u00E9"},
        {u"%s", {writable}, u"abc"},
        {u"%s", {nullNarrow}, u"NULL"},
        {u"%s", {"a\xFF!"}, u"a!"},                     // a malformed byte is dropped
        {u"%d|%c|%f|%x", {"1", "2", "3", "4"}, u"|||"}, // text where a number is asked: nothing
    });
    // The rows above wrap their arguments through an initializer list; this call checks that the
    // variadic front end treats narrow text the same way.
    EXPECT_EQ(wxString::Format(u"[%s] %d", "Gr\xC3\xBC\xC3\x9F", 7), u"[Gr\u00FC\u00DF] 7");
}

TEST(FormatEngine, TruncatingFloats)
{
    // Surplus digits are cut, not rounded: 2.75 at one digit gives 2.7, and even 0.25 comes out as
    // 0.249999. Zero prints as a lone 0 whatever the precision, with a point added under #. The
    // integer part wraps at 32 bits, so 4294967301 - 4294967296 leaves 5. Width counts the sign:
    // -1.500 is six units, and %08.3f puts two zeros in front of it.
    CheckTable({
        {u"%f", {0.25}, u"0.249999"},
        {u"%f", {1.5}, u"1.500000"},
        {u"%f", {0.1}, u"0.100000"},
        {u"%g", {1.5}, u"1.500000"},
        {u"%.1f", {2.75}, u"2.7"},
        {u"%.2f", {0.0}, u"0"},
        {u"%#.2f", {-0.0}, u"0."},
        {u"%+.1f", {-0.5}, u"-0.5"},
        {u"%+f", {1.0}, u"+1.000000"},
        {u"%.0f", {3.0}, u"3"},
        {u"%#.0f", {3.0}, u"3."},
        {u"%.f", {1.5}, u"1"},
        {u"%.3f", {-12.5}, u"-12.500"},
        {u"%5.1f", {2.75}, u"  2.7"},
        {u"%08.3f", {-1.5}, u"00-1.500"},
        {u"%.0x3g", {1.5}, u"1.500"},        // ".0x" starts a hexadecimal precision
        {u"%.0xaf", {1.5}, u""},             // ...which eats the f: precision 0xAF, no conversion
        {u"%.0f", {4294967301.0}, u"5"},     // integer part modulo 2^32
        {u"%.0f", {1e20}, u"1661992960"},
        {u"%.2f", {4294967297.25}, u"1.25"},
        {u"%f", {static_cast<double>(2.5f)}, u"2.500000"},
        {u"%f", {std::numeric_limits<double>::infinity()}, u"inf"},
        {u"%f", {-std::numeric_limits<double>::infinity()}, u"-inf"},
        {u"%f", {std::numeric_limits<double>::quiet_NaN()}, u"nan"},
    });
}

TEST(FormatEngine, CallerErrorsNeverCrash)
{
    // A conversion that can't be served yields no text, while the literal text around it stays. A
    // format that stops inside a specification keeps what came before and drops the unfinished
    // part, even when an argument is waiting.
    CheckTable({
        {u"%d|%s|%f", {}, u"||"},            // no argument left prints nothing
        {u"[%s]", {5}, u"[]"},               // %s of a non-string
        {u"%d%d", {u"x", 7}, u"7"},          // an integer conversion skips a string
        {u"%f", {u"x"}, u""},
        {u"%c", {u"x"}, u""},
        {u"abc%", {}, u"abc"},               // the format ends inside a specification
        {u"abc%05l", {1}, u"abc"},
        {u"abc%.", {1}, u"abc"},
        {u"abc%I6", {1}, u"abc"},
        {u"%.0x", {255}, u"ff"},             // "0x" without a third unit is decimal
    });
}

TEST(FormatEngine, HugeWidthIsClamped)
{
    // The width is limited to 1000000, which leaves 999999 units of padding before the single
    // digit.
    const wxString s = wxString::Format(u"%99999999999d", 1);
    EXPECT_EQ(s.size(), 1000000u);
    EXPECT_EQ(s.back(), u'1');
    char16_t small[4];
    // Three units fit before the terminator and the padding fills them all, so the digit is cut
    // off.
    EXPECT_EQ(FormatBuffer(small, 4, u"%2147483647d", 1), 3);
    EXPECT_EQ(std::u16string(small), u"   ");
}

TEST(FormatEngine, BoundedFrontEndCutsAndTerminates)
{
    char16_t buffer[32];
    // The filler makes a write past the given size visible.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(FormatBuffer(buffer, 8, u"%s", u"abcdefghijklmnopqrst"), 7);
    EXPECT_EQ(std::u16string(buffer), u"abcdefg");
    EXPECT_EQ(buffer[7], 0);
    EXPECT_EQ(buffer[8], u'#');

    // An exact fit: 20 units of text and one for the terminator.
    EXPECT_EQ(FormatBuffer(buffer, 21, u"%s", u"abcdefghijklmnopqrst"), 20);
    EXPECT_EQ(std::u16string(buffer), u"abcdefghijklmnopqrst");

    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // With size 0 not even a terminator may be written, so the first unit keeps its filler; with
    // size 1 there is room for the terminator alone.
    EXPECT_EQ(FormatBuffer(buffer, 0, u"abc"), 0);
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(FormatBuffer(buffer, 1, u"abc"), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], u'#');

    // Cutting keeps the front of the text, so a padded number can lose all its digits.
    EXPECT_EQ(FormatBuffer(buffer, 4, u"%10d", 5), 3);
    EXPECT_EQ(std::u16string(buffer), u"   ");
    EXPECT_EQ(FormatBuffer(buffer, 6, u"%+f", 1.0), 5);
    EXPECT_EQ(std::u16string(buffer), u"+1.00");
}

TEST(FormatEngine, StringFrontEndAppends)
{
    wxString s(u"x=");
    // The result is the length of the whole string, not of the added part: two units were there
    // and nine are appended.
    EXPECT_EQ(FormatAppend(s, u"%+f", 1.0), 11u);
    EXPECT_EQ(s, u"x=+1.000000");
    EXPECT_EQ(wxString::Format(u"%s-%d-%s", wxString(u"a"), 2, u"c"), u"a-2-c");
    EXPECT_EQ(wxString::Format(u"no arguments"), u"no arguments");
    EXPECT_EQ(wxString::Format(nullptr), u"");
}

TEST(FormatEngine, ArgumentKinds)
{
    // An unscoped enum, bool, short and unsigned char must each be accepted as an integer argument
    // without a cast at the call.
    enum eColour { eRed = 3 };
    const int local = 0;
    EXPECT_EQ(wxString::Format(u"%d %d %d %u", eRed, true, static_cast<short>(-2), static_cast<unsigned char>(200)),
              u"3 1 -2 200");
    EXPECT_EQ(wxString::Format(u"%c%c", 'a', u'b'), u"ab");
    EXPECT_EQ(wxString::Format(u"%.2f", 0.5f), u"0.50");
    // The address changes between runs, so the test can ask only that some text appears.
    EXPECT_FALSE(wxString::Format(u"%p", static_cast<const void*>(&local)).empty());
}

TEST(FormatHelpers, Conveniences)
{
    EXPECT_EQ(FormatInt(u"<%04d>", 42), u"<0042>");
    EXPECT_EQ(FormatFloat(u"%.3f", 0.5f), u"0.500");
    // A double keeps the digits a float would lose.
    EXPECT_EQ(FormatDouble(u"%.9f", 0.1), u"0.100000000");
    // Widened to double, 0.1f is about 0.1000000015, so its ninth decimal is 1 and not 0.
    EXPECT_NE(FormatFloat(u"%.9f", 0.1f), u"0.100000000");
    // 16777217 is 2^24 + 1, the first whole number a float can't hold; a detour through float
    // would print 16777216.
    EXPECT_EQ(FormatDouble(u"%.0f", 16777217.0), u"16777217");
    EXPECT_EQ(Int64ToString(INT64_MIN), u"-9223372036854775808");
    EXPECT_EQ(Int64ToString(123456789012LL), u"123456789012");
    EXPECT_EQ(IntToString(-42), u"-42");
    EXPECT_EQ(IntToString(INT32_MIN), u"-2147483648");
    // DoubleToString follows other rules than %f: 2/3 ends in 7 where cutting would leave 6, and
    // 1e20 keeps its full integer part instead of wrapping at 32 bits.
    const std::pair<double, const char16_t*> doubles[] = {
        {1.5, u"1.500000"},          {-0.25, u"-0.250000"},   {2.0 / 3.0, u"0.666667"}, // rounded, unlike %f
        {0.25, u"0.250000"},         {0.0, u"0.000000"},      {1e20, u"100000000000000000000.000000"},
    };
    for (const auto& [value, text] : doubles)
        EXPECT_EQ(DoubleToString(value), text) << value;
}

TEST(FormatHelpers, Utf8ToWString)
{
    // Null is accepted and gives the same empty result as empty text.
    EXPECT_TRUE(Utf8ToWString(nullptr).empty());
    EXPECT_TRUE(Utf8ToWString("").empty());
    EXPECT_EQ(Utf8ToWString("fonts/Arial.ttf"), u"fonts/Arial.ttf");
    EXPECT_EQ(Utf8ToWString("Gr\xC3\xBC\xC3\x9F"), u"Gr\u00FC\u00DF");
    // Above U+FFFF the text takes a surrogate pair.
    const wxString clef = Utf8ToWString("\xF0\x9D\x84\x9E!");
    ASSERT_EQ(clef.size(), 3u);
    // U+1D11E less 0x10000 is 0xD11E; its upper ten bits, 0x34, are added to 0xD800 and its lower
    // ten, 0x11E, to 0xDC00.
    EXPECT_EQ(clef[0], 0xD834);
    EXPECT_EQ(clef[1], 0xDD1E);
    EXPECT_EQ(clef[2], u'!');
    wxString text = u"x";
    EXPECT_EQ(AppendInt(text, -5), u"x-5");
}
