/*
 * Checks the basic XML helpers through their public calls: a UTF-8 string whose length counts its
 * terminator, the conversions between typed values and attribute text, the registry that maps
 * names to ids, file loading and some list helpers. Many tests walk a table of inputs and expected
 * results. The name registry and the table-order switch are state shared by the whole process, so
 * the tests that change them put them back before they end. Where a log line is expected, the
 * TLogCapture is created before the call that should fail.
 */
#include "baselib/xmlCommon.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/logcapture.h"
#include "support/tempdir.h"
#include "support/filebytes.h"

namespace
{

// Copies Length() bytes, so the terminator is part of the result and can be compared too. A null
// block has to be caught first, because building a std::string from a null pointer is undefined.
std::string Bytes(const TUTF8String& s)
{
    return s.GetData() ? std::string(s.GetData(), static_cast<size_t>(s.Length())) : std::string();
}

// ------------------------------------------------------------------ TUTF8String

TEST(TUTF8String, EmptySourcesGiveNullBlock)
{
    const TUTF8String fromNothing;
    const TUTF8String fromEmptyC("");
    const TUTF8String fromNullC(static_cast<const char*>(nullptr));
    const TUTF8String fromEmptyWide(wxString{});
    // Both ends point at the same real text, so this must come out as a null block because the
    // range is empty and not because the pointer is null.
    const TUTF8String fromEmptyRange("abc", "abc");
    const TUTF8String fromNullRange(nullptr, nullptr);
    for (const TUTF8String* s :
         {&fromNothing, &fromEmptyC, &fromNullC, &fromEmptyWide, &fromEmptyRange, &fromNullRange}) {
        EXPECT_EQ(s->GetData(), nullptr);
        EXPECT_EQ(s->Length(), 0);
        EXPECT_FALSE(s->IsNotEmpty());
        EXPECT_STREQ(s->c_str(), "");
    }
}

TEST(TUTF8String, LengthCountsTheTerminator)
{
    // The expected bytes are built with an explicit count, as in std::string("abc\0", 4). Without
    // the count the constructor would stop at the zero and the terminator could not be checked.
    struct TCase {
        TUTF8String value;
        int length;
        std::string bytes;
    };
    // Four bytes with the zero as the last one: range + 3 as the end leaves it out and range + 4
    // takes it in. Both give length 4, since a terminator is added in the first case and not
    // doubled in the second.
    const char range[] = {'a', 'b', 'c', 0};
    const TCase cases[] = {
        {TUTF8String("abc"), 4, std::string("abc\0", 4)},
        {TUTF8String(wxString(u"abc")), 4, std::string("abc\0", 4)},
        {TUTF8String(u"\u00E9"), 3, std::string("\xC3\xA9\0", 3)},
        // A range without terminator gets one; a range ending in zero is kept as it is.
        {TUTF8String(range, range + 3), 4, std::string("abc\0", 4)},
        {TUTF8String(range, range + 4), 4, std::string("abc\0", 4)},
        {TUTF8String(range + 3, range + 4), 1, std::string("\0", 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.Length(), c.length) << c.bytes;
        EXPECT_EQ(Bytes(c.value), c.bytes);
    }
}

TEST(TUTF8String, SingleZeroByteRangeHoldsEmptyText)
{
    const char zero = 0;
    TUTF8String s(&zero, &zero + 1);
    // The block holds one byte, so its length is 1 and IsNotEmpty() is true although the text is
    // "". Code that needs to know whether there is text cannot rely on IsNotEmpty() for strings
    // built from a range.
    EXPECT_TRUE(s.IsNotEmpty());
    EXPECT_STREQ(s.c_str(), "");
    // A copy of it is the ordinary empty form.
    TUTF8String copy(s);
    EXPECT_EQ(copy.GetData(), nullptr);
    EXPECT_EQ(copy.Length(), 0);
}

TEST(TUTF8String, AssignBlockAndAllocate)
{
    TUTF8String s;
    // The count given to Assign() includes the zero, so three bytes give length 3 for the two
    // letters.
    s.Assign("ab\0", 3);
    EXPECT_EQ(s.Length(), 3);
    EXPECT_STREQ(s.c_str(), "ab");
    // A block that starts with a zero byte counts as empty text: the letters after it are dropped
    // and the length is 0, not 3.
    s.Assign("\0ab", 3);
    EXPECT_EQ(s.Length(), 0);
    s.Assign("xy", 0);
    EXPECT_EQ(s.Length(), 0);

    // Allocate(5) reports exactly the five bytes asked for, and the copy below fills all of them.
    // c_str() and ToString() must still stop after "hello", so the end of the text cannot depend
    // on a zero written by the caller.
    s.Allocate(5);
    ASSERT_NE(s.GetBuffer(), nullptr);
    EXPECT_EQ(s.Length(), 5);
    std::memcpy(s.GetBuffer(), "hello", 5); // a reader that forgot the terminator
    EXPECT_STREQ(s.c_str(), "hello");
    EXPECT_EQ(s.ToString(), wxString(u"hello"));
    s.Allocate(0);
    EXPECT_EQ(s.GetData(), nullptr);
}

TEST(TUTF8String, CopiesAreDeepAndMovesEmptyTheSource)
{
    TUTF8String a("text");
    TUTF8String b(a);
    // Different addresses with equal text show that the copy owns its own block. Assigning to b
    // afterwards therefore leaves a at "text".
    EXPECT_NE(a.GetData(), b.GetData());
    EXPECT_TRUE(a == b);
    b = "other";
    EXPECT_STREQ(a.c_str(), "text");

    TUTF8String c(std::move(b));
    EXPECT_STREQ(c.c_str(), "other");
    EXPECT_EQ(b.Length(), 0); // NOLINT(bugprone-use-after-move): the moved-from state is the contract
    a = std::move(c);
    EXPECT_STREQ(a.c_str(), "other");

    const TUTF8String& self = a;
    // The alias makes this a self-assignment. An operator that released its own block before
    // copying from the source would lose the text here.
    a = self;
    EXPECT_STREQ(a.c_str(), "other");
    a = wxString();
    EXPECT_EQ(a.GetData(), nullptr);
}

TEST(TUTF8String, EqualityRules)
{
    const TUTF8String empty;
    const TUTF8String abc("abc");
    EXPECT_TRUE(empty == TUTF8String());
    EXPECT_FALSE(empty == wxString()); // an empty string equals no wide text
    EXPECT_FALSE(empty == "");         // and only the null C string
    EXPECT_TRUE(empty == static_cast<const char*>(nullptr));
    EXPECT_TRUE(abc == "abc");
    EXPECT_FALSE(abc == "abcd");
    EXPECT_FALSE(abc == static_cast<const char*>(nullptr));
    EXPECT_TRUE(abc == wxString(u"abc"));
    EXPECT_TRUE(TUTF8String(u"\u00E9t\u00E9") == u"\u00E9t\u00E9");
    EXPECT_FALSE(abc == wxString(u"ab"));
    EXPECT_TRUE(abc != TUTF8String("abd"));
    EXPECT_FALSE(abc == empty);
}

TEST(TUTF8String, CompareTakesBytesAsSigned)
{
    // The expected values are exactly -1, 0 or 1, as the check compares for equality and not just
    // for the sign.
    struct TCase {
        const char* a;
        const char* b;
        int expected;
    };
    // 'Z' is 90 and the byte 0xC3 is -61 as a signed char, so "Z" sorts after "é"; unsigned bytes
    // (90 against 195) would turn that round. For "ab" against "ab\xC3\xA9" the shorter text must
    // win by its length: comparing its terminator 0 with -61 would give 1 instead of -1. Null
    // strings sort before any text and equal each other.
    const TCase cases[] = {
        {"Z", "\xC3\xA9", 1}, // the first byte of é is negative as a signed char
        {"a", "b", -1},          {"abc", "abc", 0},  {"ab", "ab\xC3\xA9", -1}, // a prefix sorts first
        {"ab\xC3\xA9", "ab", 1}, {nullptr, "a", -1}, {"a", nullptr, 1},        {nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TUTF8String(c.a).Compare(TUTF8String(c.b)), c.expected)
            << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
    }
}

TEST(TUTF8String, CompareNoCaseLowersAscii)
{
    EXPECT_EQ(TUTF8String("ABC").CompareNoCase(TUTF8String("abc")), 0);
    // Without lowering, 'a' (97) would sort after 'B' (66) and give 1. Lowered, it is 97 against
    // 98, hence -1.
    EXPECT_EQ(TUTF8String("a").CompareNoCase(TUTF8String("B")), -1);
    EXPECT_EQ(TUTF8String("Z").CompareNoCase(TUTF8String("\xC3\xA9")), 1);
    EXPECT_EQ(TUTF8String().CompareNoCase(TUTF8String("a")), -1);
}

TEST(TUTF8String, WideConversions)
{
    // After C++ unescaping the text has two slashes and then three backslashes. ToString() and
    // GetPath() keep them as they are, while ToPath() turns slashes into backslashes and reduces a
    // run of separators to one.
    const TUTF8String path("scenes//a\\\\\\b.png");
    EXPECT_EQ(path.ToString(), wxString(u"scenes//a\\\\\\b.png"));
    EXPECT_EQ(path.GetPath(), path.ToString());
    EXPECT_EQ(path.ToPath(), wxString(u"scenes\\a\\b.png"));
    // Mode 1 turns backslashes into forward slashes, the opposite direction to ToPath(); mode 0
    // leaves them alone.
    EXPECT_EQ(TUTF8String("x\\y\\z").ToWideString(1), wxString(u"x/y/z"));
    EXPECT_EQ(TUTF8String("x\\y").ToWideString(0), wxString(u"x\\y"));
    EXPECT_EQ(TUTF8String(u"\u00C4BC").ToLower(), wxString(u"\u00E4bc"));
    EXPECT_EQ(TUTF8String().ToPath(), wxString());
    EXPECT_EQ(TUTF8String().ToLower(), wxString());
}

TEST(TUTF8String, ToDouble)
{
    // The start value 7.0 shows that a failed conversion leaves the output untouched, so a caller
    // can put its default there first.
    double value = 7.0;
    EXPECT_FALSE(TUTF8String().ToDouble(value));
    EXPECT_EQ(value, 7.0);
    EXPECT_TRUE(TUTF8String("1.5").ToDouble(value));
    EXPECT_EQ(value, 1.5);
    EXPECT_TRUE(TUTF8String("-2.5e1").ToDouble(value));
    EXPECT_EQ(value, -25.0);
}

TEST(TTextEntry, DefaultsAndEquality)
{
    TTextEntry a;
    EXPECT_EQ(a.language, -1);
    EXPECT_FALSE(a.entryText.IsNotEmpty());
    TTextEntry b{TUTF8String("Hallo"), TUTF8String("speech\\1.ogg"), 2};
    TTextEntry c = b;
    EXPECT_TRUE(b == c);
    // Text and path stay the same here, so the inequality below can only come from the language
    // number.
    c.language = 3;
    EXPECT_FALSE(b == c);
}

// ------------------------------------------------------------------ values and attribute text

TEST(EscapeXML, ValueKinds)
{
    struct TCase {
        TXMLValue value;
        std::u16string expected;
    };
    // The minimum integer is written as -2147483647 - 1 because 2147483648 does not fit an int,
    // and the literal would get a wider type than the integer constructor is tested for. Text that
    // already holds "&amp;" is escaped again to "&amp;amp;", so callers pass raw text. A path has
    // its separators changed and is escaped as well.
    const TCase cases[] = {
        {TXMLValue(), u""},
        {TXMLValue(42), u"42"},
        {TXMLValue(-2147483647 - 1), u"-2147483648"},
        {TXMLValue(wxString(u"a<b & \"c\"")), u"a&lt;b &amp; &quot;c&quot;"},
        {TXMLValue(u"it's > &amp;"), u"it&apos;s &gt; &amp;amp;"},
        {TXMLValue(u"line\r\nbreak\ttab"), u"line\r\nbreak\ttab"},
        {TXMLValue(true), u"T"},
        {TXMLValue(false), u"F"},
        {TXMLValue(1.5f), u"1.500000"},
        // The engine's own "%f": digits are truncated, and zero prints as a bare 0.
        {TXMLValue(0.25f), u"0.249999"},
        {TXMLValue(-0.5f), u"-0.500000"},
        {TXMLValue(0.0f), u"0"},
        {TXMLValue(kXMLPath, u"scenes/a&b.png"), u"scenes\\a&amp;b.png"},
        {TXMLValue(kXMLPath, u""), u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeXML(c.value), wxString(c.expected)) << ToUTF8(c.expected);
}

TEST(EscapeXML, KindsAreRecorded)
{
    EXPECT_EQ(TXMLValue().GetKind(), eXMLValueNone);
    EXPECT_EQ(TXMLValue(1).GetKind(), eXMLValueInt);
    // A pointer converts to bool without any user-defined conversion, so a literal could end up in
    // the bool constructor if no better overload took it. This line guards that choice.
    EXPECT_EQ(TXMLValue(u"s").GetKind(), eXMLValueString);
    EXPECT_EQ(TXMLValue(true).GetKind(), eXMLValueBool);
    EXPECT_EQ(TXMLValue(1.0f).GetKind(), eXMLValueFloat);
    EXPECT_EQ(TXMLValue(kXMLPath, u"p").GetKind(), eXMLValuePath);
}

TEST(EscapeXML, PathRelativeToBaseFolder)
{
    // The base folder is cut from the front and the rest is normalised: "C:/games/pictures/a.png"
    // without "C:/games/" leaves "pictures/a.png", written with a backslash.
    EXPECT_EQ(EscapeXML(TXMLValue(kXMLPath, u"C:/games/pictures/a.png", u"C:/games/")),
              wxString(u"pictures\\a.png"));
    // An empty base leaves the path as it is (normalised).
    EXPECT_EQ(EscapeXML(TXMLValue(kXMLPath, u"x/y.png", u"")), wxString(u"x\\y.png"));
    // A path outside the base stays whole.
    EXPECT_EQ(EscapeXML(TXMLValue(kXMLPath, u"D:/other/a.png", u"C:/games/")), wxString(u"D:\\other\\a.png"));
}

TEST(EscapeXML, EscapeTextReplacesAmpersandFirst)
{
    // If '&' were replaced after '<', the "&lt;" just produced would become "&amp;lt;". Replacing
    // '&' first avoids escaping the helper's own output.
    EXPECT_EQ(EscapeXMLText(u"&<>\"'"), wxString(u"&amp;&lt;&gt;&quot;&apos;"));
    EXPECT_EQ(EscapeXMLText(u"&lt;"), wxString(u"&amp;lt;"));
}

TEST(ParseXMLBool, OneLetterOnly)
{
    struct TCase {
        const char* text;
        bool value;
        bool asserts;
    };
    const TCase cases[] = {
        {"T", true, false}, {"t", true, false},    {"F", false, false},    {"f", false, false},
        {"x", false, true}, {"true", false, true}, {"false", false, true}, {"", false, true},
    };
    for (const auto& c : cases) {
        // A fresh capture per row keeps the assertion of one text from being seen in the next row.
        TLogCapture log;
        const size_t n = std::strlen(c.text);
        // A wrong text is not an error for the caller: it gets false, just as for "F", and the
        // assertion line is the sole difference. Even "true" reads as false, because one letter is
        // expected.
        EXPECT_EQ(ParseXMLBool(c.text, c.text + n), c.value) << c.text;
        EXPECT_EQ(log.Contains("assert failed: false"), c.asserts) << c.text;
    }
}

TEST(ParseXMLBool, AssertionOnlyAtLevelThree)
{
    // The same bad text as in the test above still gives false, but with the capture set to
    // eLogInfo no assertion line appears.
    TLogCapture log(eLogInfo);
    const char* text = "true";
    EXPECT_FALSE(ParseXMLBool(text, text + 4));
    EXPECT_TRUE(log.Lines().empty());
}

TEST(ParseXMLNumbers, RangesNeedNoTerminator)
{
    // The pieces lie inside one string and are followed by '|', not by a zero, so a parser that
    // looks for a terminator would run into the next piece.
    const std::string buffer = "1.5|-2.5e1x|  42|-7|99999999999|abc|0x10|-99999999999";
    // Returns the bounds of the piece with the given index by skipping that many bars. The last
    // piece has no bar behind it, so find() gives npos and the end of the buffer is used. The
    // pointers refer to buffer, which must stay unchanged while they are in use.
    auto piece = [&](int index) {
        size_t begin = 0;
        for (int i = 0; i < index; ++i)
            begin = buffer.find('|', begin) + 1;
        size_t end = buffer.find('|', begin);
        if (end == std::string::npos)
            end = buffer.size();
        return std::pair<const char*, const char*>(buffer.data() + begin, buffer.data() + end);
    };
    auto [f0, f1] = piece(0);
    EXPECT_EQ(ParseXMLFloat(f0, f1), 1.5);
    auto [g0, g1] = piece(1);
    EXPECT_EQ(ParseXMLFloat(g0, g1), -25.0);
    // The begin pointer stands on "-2.5e1", yet the empty range must give 0, which shows that the
    // end pointer is respected.
    EXPECT_EQ(ParseXMLFloat(g0, g0), 0.0);
    EXPECT_EQ(ParseXMLFloat(nullptr, nullptr), 0.0);

    // Integer parsing stops at the first character that does not fit: "1.5" gives 1, "-2.5e1x"
    // gives -2, and "0x10" gives 0 since hexadecimal is not recognised. Leading blanks are
    // skipped. Values beyond 32 bits are clamped to the nearest limit, they do not wrap.
    const long expected[] = {1, -2, 42, -7, INT32_MAX, 0, 0, INT32_MIN};
    for (int i = 0; i < 8; ++i) {
        auto [b, e] = piece(i);
        EXPECT_EQ(ParseXMLInt(b, e), expected[i]) << i;
    }
}

TEST(ParseXMLNumbers, FloatsIgnoreTheProcessLocale)
{
    // "," is never a decimal point here, whatever the C runtime's numeric locale says.
    const char* text = "3,75";
    EXPECT_EQ(ParseXMLFloat(text, text + 4), 3.0);
}

TEST(XMLText, StringAndPath)
{
    const std::string text = "a\\\\b/c.png\xC3\xA9";
    EXPECT_EQ(XMLTextToString(text.data(), text.data() + text.size()), wxString(u"a\\\\b/c.png\u00E9"));
    EXPECT_EQ(XMLTextToPath(text.data(), text.data() + text.size()), wxString(u"a\\b\\c.png\u00E9"));
    EXPECT_EQ(XMLTextToString(text.data(), text.data()), wxString());
}

TEST(NumberFormatting, WideDecimalTexts)
{
    EXPECT_EQ(UIntToString(4294967295u), wxString(u"4294967295"));
    EXPECT_EQ(LongToString(-5), wxString(u"-5"));
    EXPECT_EQ(ULongToString(123ul), wxString(u"123"));
    // This value needs more than 32 bits, so the test relies on a platform where long has 64.
    EXPECT_EQ(LongToString(-5000000000L), wxString(u"-5000000000"));
    EXPECT_EQ(ULongToString(18446744073709551615ul), wxString(u"18446744073709551615"));
}

// ------------------------------------------------------------------ name registry

class XMLNames : public ::testing::Test
{
  protected:
    // The reset has to come first: RegisterBaseXMLNames() does nothing once it has run, so without
    // it names added elsewhere would remain and the id expected next would no longer be 100.
    void SetUp() override
    {
        ResetXMLNameRegistry();
        RegisterBaseXMLNames();
    }
    // Leaves the registry with just the base names, because other tests in the same process look
    // names up by these ids too.
    void TearDown() override
    {
        ResetXMLNameRegistry();
        RegisterBaseXMLNames();
    }
};

TEST_F(XMLNames, BaseNamesAndPlaceholders)
{
    EXPECT_EQ(GetXMLNameCount(), 99);
    struct TCase {
        int id;
        const char16_t* name;
    };
    // Ids count from 1 without gaps, and unused slots hold the placeholder "DSunused". Ids outside
    // 1 to 99 give an empty text in both forms, not a null pointer.
    const TCase cases[] = {
        {1, u"x"},
        {2, u"y"},
        {7, u"path"},
        {12, u"name"},
        {27, u"int"},
        {29, u"sprite"},
        {50, u"Transparency"},
        {51, u"TranspColor"},
        {56, u"ClipboardParentTable"},
        {58, u"Text"},
        {59, u"DSunused"},
        {75, u"DSunused"},
        {99, u"DSunused"},
        {0, u""},
        {100, u""},
        {840, u""},
        {-1, u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetXMLName(c.id), wxString(c.name)) << c.id;
        EXPECT_STREQ(GetXMLNameUTF8(c.id), ToUTF8(c.name).c_str()) << c.id;
    }
}

TEST_F(XMLNames, GetXMLIdLookupsAndNumericShortcut)
{
    struct TCase {
        const char* name;
        int id;
    };
    // A 'T' followed by a digit is read as a number without asking the registry, which is why
    // "T123" gives 123 although 99 names exist. "Text" also starts with 'T', but 'e' is no digit,
    // so it is looked up. Lookups respect case (58 against 26), and a name registered several
    // times, such as "DSunused", gives its last id.
    const TCase cases[] = {
        {"x", 1},
        {"Text", 58},
        {"text", 26},
        {"DSunused", 99},
        {"T123", 123},
        {"T1x", 82}, // every character after the T counts as a digit: 1*10 + ('x' - 48)
        {"T0", 0},
        {"T2147483648", INT_MIN}, // 32-bit wrap-around, not the 64-bit long
        {"T4294967295", -1},
        {"T4294967296", 0},
        {"Tx", -1}, // no digit after the T: a normal lookup
        {"GloamcrestAdventure", -1},
        {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetXMLId(c.name), c.id) << c.name;
    EXPECT_EQ(GetXMLId(static_cast<const char*>(nullptr)), -1);
}

TEST_F(XMLNames, LookupOfLengthBytesNeedsNoTerminator)
{
    // A reader's names are ranges inside its text.
    EXPECT_EQ(GetXMLId("Textual", 4), 58);
    EXPECT_EQ(GetXMLId("textual", 4), 26);
    // The numeric shortcut must stop at the given length. Taking the 'x' as a fourth character
    // would give 12 * 10 + 72 = 192.
    EXPECT_EQ(GetXMLId("T12x", 3), 12);
    EXPECT_EQ(GetXMLId("T", 1), -1);
    EXPECT_EQ(GetXMLId("xyz", 0), -1);
    EXPECT_EQ(GetXMLId(nullptr, 3), -1);
    // Every name stays found while the index grows, by either lookup.
    for (int id = 100; id < 1100; ++id)
        ASSERT_TRUE(AddXMLName(wxString::Format(u"Name%d", id), id));
    // The '!' appended below stands directly behind the name, so a lookup that ignores the length
    // would miss. Placeholders are the exception to a one-to-one mapping: whatever their own id,
    // the name leads to 99.
    for (int id = 1; id < 1100; ++id) {
        const std::string name = GetXMLNameUTF8(id);
        const int expected = name == "DSunused" ? 99 : id;
        EXPECT_EQ(GetXMLId((name + "!").c_str(), name.size()), expected) << name;
        EXPECT_EQ(GetXMLId(GetXMLName(id)), expected) << name;
    }
    EXPECT_EQ(GetXMLId("Name1100"), -1);
}

TEST_F(XMLNames, WideLookupHasNoNumericShortcut)
{
    EXPECT_EQ(GetXMLId(wxString(u"T123")), -1);
    EXPECT_EQ(GetXMLId(wxString(u"Text")), 58);
    EXPECT_EQ(GetXMLId(wxString(u"DSunused")), 99);
}

TEST_F(XMLNames, OutOfSequenceIdFailsWithLogLine)
{
    TLogCapture log(eLogError);
    // A new name must take the id one above the current count, here 100. With 101 the call fails
    // and leaves count, names and lookup unchanged, so the same name can still be added under 100
    // afterwards.
    EXPECT_FALSE(AddXMLName(u"GloamcrestAdventure", 101));
    ASSERT_EQ(log.Texts().size(), 1u);
    EXPECT_EQ(log.Texts()[0], "AddXMLName failed: GloamcrestAdventure");
    EXPECT_EQ(GetXMLNameCount(), 99);
    EXPECT_EQ(GetXMLId("GloamcrestAdventure"), -1);
    EXPECT_EQ(GetXMLName(101), wxString());

    EXPECT_TRUE(AddXMLName(u"GloamcrestAdventure", 100));
    EXPECT_EQ(GetXMLId("GloamcrestAdventure"), 100);
    EXPECT_EQ(GetXMLName(100), wxString(u"GloamcrestAdventure"));
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(XMLNames, SameNameUnderNextIdIsAccepted)
{
    ASSERT_TRUE(AddXMLName(u"Scene", 100));
    // Two ids may share a name. Each id keeps its text, while the lookup by name gives the newer
    // id, 101.
    ASSERT_TRUE(AddXMLName(u"Scene", 101));
    EXPECT_EQ(GetXMLName(100), wxString(u"Scene"));
    EXPECT_EQ(GetXMLName(101), wxString(u"Scene"));
    EXPECT_STREQ(GetXMLNameUTF8(101), "Scene");
    EXPECT_EQ(GetXMLId("Scene"), 101);
    // A name registered again later maps to its newest id (the schema registers "Text" again).
    ASSERT_TRUE(AddXMLName(u"Text", 102));
    EXPECT_EQ(GetXMLId("Text"), 102);
}

TEST_F(XMLNames, FailedNameIsLoggedWithoutFormatting)
{
    TLogCapture log(eLogError);
    // Id 7 is already taken, so the call fails and logs the name. Used as a format string, "%s"
    // and "%d" would read arguments that do not exist; the name has to be passed as data.
    EXPECT_FALSE(AddXMLName(u"100%s%d", 7));
    ASSERT_EQ(log.Texts().size(), 1u);
    EXPECT_EQ(log.Texts()[0], "AddXMLName failed: 100%s%d");
}

TEST_F(XMLNames, IdsBelowOneFail)
{
    TLogCapture log(eLogError);
    EXPECT_FALSE(AddXMLName(u"zero", 0));
    EXPECT_FALSE(AddXMLName(u"negative", -5));
    EXPECT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(GetXMLNameCount(), 99);
}

TEST_F(XMLNames, RegisteringBaseNamesTwiceDoesNothing)
{
    ASSERT_TRUE(AddXMLName(u"GloamcrestAdventure", 100));
    RegisterBaseXMLNames();
    EXPECT_EQ(GetXMLNameCount(), 100);
}

TEST_F(XMLNames, ClearKeepsIdMapAndGuard)
{
    // Clearing drops the names by id but keeps the map from name to id and the mark that the base
    // names are registered. "x" is therefore still found as 1, and registering again adds nothing.
    // ResetXMLNameRegistry() is the call that allows a new start.
    ClearXMLNames();
    EXPECT_EQ(GetXMLNameCount(), 0);
    EXPECT_EQ(GetXMLName(1), wxString());
    EXPECT_STREQ(GetXMLNameUTF8(1), "");
    EXPECT_EQ(GetXMLId("x"), 1);
    RegisterBaseXMLNames();
    EXPECT_EQ(GetXMLNameCount(), 0);
}

TEST_F(XMLNames, UTF8NamesStayValidWhileRegistering)
{
    // Callers may keep this pointer. The thousand additions below would leave it dangling if
    // growing the registry moved the stored texts, so the address itself is compared afterwards,
    // not just the text.
    const char* first = GetXMLNameUTF8(1);
    for (int id = 100; id < 1100; ++id)
        ASSERT_TRUE(AddXMLName(wxString::Format(u"Field%d", id), id));
    EXPECT_EQ(first, GetXMLNameUTF8(1));
    EXPECT_STREQ(first, "x");
    EXPECT_EQ(GetXMLId("Field1099"), 1099);
    EXPECT_STREQ(GetXMLNameUTF8(1099), "Field1099");
}

// ------------------------------------------------------------------ files, switches, lists

const char* const kSkin = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                          "<skin name=\"dark &amp; &#x41;&#66;\">\r\n"
                          "\t<button color=\"#fff\" text=\"a&lt;b\"/>\r\n"
                          "</skin>\r\n";

TEST(LoadXMLFile, ParsesWholeFileInPlace)
{
    TTempDir dir;
    const std::string path = dir / "skin.xml";
    WriteFileText(path, kSkin);
    // The file starts with a byte order mark, which the loader has to get past. Entities are
    // decoded while parsing: "&amp;" becomes '&', "&#x41;" is 65, 'A', and "&#66;" is 'B'. The
    // nodes belong to doc, so it must outlive the pointers taken from it.
    auto doc = LoadXMLFile(path.c_str());
    ASSERT_NE(doc, nullptr);
    const auto* root = doc->first_node();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name(), "skin");
    ASSERT_NE(root->first_attribute("name"), nullptr);
    EXPECT_STREQ(root->first_attribute("name")->value(), "dark & AB");
    const auto* button = root->first_node("button");
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(button->first_attribute("text")->value(), "a<b");
}

TEST(LoadXMLFile, FailuresGiveNull)
{
    TTempDir dir;
    EXPECT_EQ(LoadXMLFile((dir / "missing.xml").c_str()), nullptr);
    EXPECT_EQ(LoadXMLFile(nullptr), nullptr);
    // A folder is not a file: whatever size the system reports, no element comes out of it.
    const auto folderDoc = LoadXMLFile(dir.Path().c_str());
    EXPECT_TRUE(folderDoc == nullptr || folderDoc->first_node() == nullptr);

    const std::string bad = dir / "bad.xml";
    WriteFileText(bad, "<a><b></a>");
    // Created after the loads of the missing file and the folder, so the count of one line below
    // covers the parse error alone.
    TLogCapture log(eLogError);
    EXPECT_EQ(LoadXMLFile(bad.c_str()), nullptr);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("bad.xml")) << log.Lines()[0];
}

TEST(LoadXMLFile, EveryTruncationIsHandled)
{
    TTempDir dir;
    const std::string path = dir / "cut.xml";
    const std::string whole = kSkin;
    TLogCapture log(eLogError);
    // Writes the first n bytes of the document, from none up to all of them. A shorter text may
    // load or fail, because a cut inside the final line break still leaves complete XML; the full
    // text is required to load.
    for (size_t n = 0; n <= whole.size(); ++n) {
        WriteFileText(path, whole.substr(0, n));
        auto doc = LoadXMLFile(path.c_str());
        if (n == whole.size()) {
            EXPECT_NE(doc, nullptr);
        }
    }
    // Bad numeric references and stray bytes end in a parse error, not a crash.
    for (const char* text : {"<a b=\"&#12\"/>", "<<<>>>", "<a b=c/>", "<!--", "<a><b></a>"}) {
        WriteFileText(path, text);
        EXPECT_EQ(LoadXMLFile(path.c_str()), nullptr) << text;
    }
}

TEST(XMLTableOrder, SwitchStartsOff)
{
    // Holds as long as no earlier test leaves the switch on, which is why this one ends by turning
    // it off.
    EXPECT_FALSE(GetXMLTableOrder());
    SetXMLTableOrder(true);
    EXPECT_TRUE(GetXMLTableOrder());
    SetXMLTableOrder(false);
    EXPECT_FALSE(GetXMLTableOrder());
}

TEST(ListHelpers, PairwiseEquality)
{
    EXPECT_TRUE(AreListsEqual(std::vector<int>{1, 2}, std::vector<int>{1, 2}));
    EXPECT_FALSE(AreListsEqual(std::vector<int>{1, 2}, std::vector<int>{1}));
    EXPECT_FALSE(AreListsEqual(std::vector<float>{0.5f}, std::vector<float>{0.25f}));
    // A default string and one made from "" are both null blocks and count as equal, so the two
    // spellings of an empty entry do not make lists differ.
    EXPECT_TRUE(AreListsEqual(std::vector<TUTF8String>{"a", TUTF8String()},
                              std::vector<TUTF8String>{"a", TUTF8String("")}));
    EXPECT_FALSE(AreListsEqual(std::vector<TUTF8String>{"a"}, std::vector<TUTF8String>{"A"}));
    EXPECT_TRUE(
        AreListsEqual(std::vector<wxRect>{wxRect(1, 2, 3, 4)}, std::vector<wxRect>{wxRect(1, 2, 3, 4)}));
    EXPECT_FALSE(
        AreListsEqual(std::vector<wxRect>{wxRect(1, 2, 3, 4)}, std::vector<wxRect>{wxRect(1, 2, 3, 5)}));
    EXPECT_TRUE(AreListsEqual(std::vector<wxPoint>{}, std::vector<wxPoint>{}));
}

TEST(TPolygonSet, OwnsCopies)
{
    std::vector<TPolygonSet::TPointList> lists = {{wxPoint(1, 2), wxPoint(3, 4)}, {wxPoint(5, 6)}};
    TPolygonSet set;
    set.AppendCopy({wxPoint(9, 9)});
    // AssignCopies() replaces the point list added before, so the count is 2 and not 3.
    set.AssignCopies(lists);
    ASSERT_EQ(set.GetCount(), 2u);
    // Changing the source list afterwards must not reach the set, which still holds the point (1,
    // 2).
    lists[0][0] = wxPoint(0, 0);
    EXPECT_EQ(set.Get(0)[0], wxPoint(1, 2));
    set.AppendCopy(lists[1]);
    EXPECT_EQ(set.GetCount(), 3u);
    set.Clear();
    EXPECT_EQ(set.GetCount(), 0u);
}

} // namespace
