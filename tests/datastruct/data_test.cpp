/*
 * Checks the operations on values that are known only by a type code and a raw address:
 * constructing, resetting, comparing, assigning, parsing, printing, measuring and writing them as
 * XML. TSlot supplies the storage, constructing the value when it is created and destroying it at
 * the end of its scope, while the ValueAs functions give typed access in between. Comparisons and
 * display texts run from tables of cases, where a fill function prepares fresh slots and the
 * results are then checked. The XML tests at the end need the element names registered first,
 * which their fixture does.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "baselib/xmlWriter.h"
#include "datastruct/data.h"
#include "support/logcapture.h"

namespace
{

/// Raw aligned storage for one value of any kind, constructed and destroyed by the value operations.
class TSlot
{
  public:
    // The storage is raw bytes until ConstructValue has run, so the typed accessors may be used
    // only on a finished slot.
    explicit TSlot(int type) : m_iType(type) { ConstructValue(type, m_storage); }
    // The type has to be the one the value was constructed with, as the bytes themselves do not
    // tell what has to be released.
    ~TSlot() { DestroyValue(m_iType, m_storage, nullptr); }
    // Copying is ruled out: a bytewise copy would leave two slots destroying the same strings or
    // lists.
    TSlot(const TSlot&) = delete;
    TSlot& operator=(const TSlot&) = delete;

    void* Get() { return m_storage; }
    int Type() const { return m_iType; }

  private:
    int m_iType;
    // Large enough for each kind, which SizesAndAlignmentFitEveryKind checks. A kind that outgrows
    // 256 bytes needs this number raised, there as well as here.
    alignas(kValueBlockAlign) std::byte m_storage[256];
};

std::string WrittenText(const TXMLStringWriter& writer)
{
    const TMemoryBuffer& text = writer.GetText();
    // Built from the address and the length, so the text needs no terminator in the buffer.
    return std::string(reinterpret_cast<const char*>(text.GetData()), text.GetLength());
}

TEST(DataTest, SizesAndAlignmentFitEveryKind)
{
    for (int type = 0; type <= kValueTypeMax; ++type) {
        SCOPED_TRACE(type);
        EXPECT_LE(ValueSize(type), 256);
        EXPECT_GE(ValueAlign(type), 1);
        EXPECT_LE(ValueAlign(type), static_cast<int>(kValueBlockAlign));
    }
    // Codes without a kind, such as 5 or a negative one, have size 0; the loop above asks an
    // alignment of at least 1 even from codes like these.
    EXPECT_EQ(ValueSize(5), 0);
    EXPECT_EQ(ValueSize(-1), 0);
    EXPECT_EQ(ValueSize(eValueInt), 4);
    EXPECT_EQ(ValueSize(eValueLink), 8);
}

TEST(DataTest, NewValuesHoldInitialAndResetValues)
{
    // Created values and reset values are not the same for all kinds. A point or rect starts with
    // zeros but is reset to -1 in each part, while a number is -1 both times.
    TSlot b(eValueBool), i(eValueInt), f(eValueFloat), s(eValueString), p(eValuePoint), r(eValueRect),
        sp(eValueSprite), l(eValueLink), il(eValueIntList);
    EXPECT_FALSE(ValueAsBool(b.Get()));
    EXPECT_EQ(ValueAsInt(i.Get()), -1);
    EXPECT_EQ(ValueAsFloat(f.Get()), -1.0f);
    EXPECT_FALSE(ValueAsString(s.Get()).IsNotEmpty());
    EXPECT_EQ(ValueAsPoint(p.Get()), wxPoint(0, 0));
    EXPECT_EQ(ValueAsRect(r.Get()), wxRect(0, 0, 0, 0));
    EXPECT_EQ(ValueAsSprite(sp.Get()), TSprite());
    EXPECT_TRUE(ValueAsLink(l.Get()).GetId().IsEmpty());
    EXPECT_EQ(ValueAsLink(l.Get()).GetField(), -1);
    EXPECT_TRUE(ValueAsIntList(il.Get()).empty());

    ValueAsBool(b.Get()) = true;
    ValueAsInt(i.Get()) = 5;
    ValueAsFloat(f.Get()) = 2.5f;
    ValueAsString(s.Get()) = "text";
    ValueAsPoint(p.Get()) = wxPoint(3, 4);
    ValueAsSprite(sp.Get()).SetPath(TUTF8String("a.png"));
    ValueAsLink(l.Get()) = TLink(TObjId(2, 1), 7, true);
    ValueAsIntList(il.Get()) = {1, 2, 3};
    // The rect was not changed above, yet it changes here, from zeros to -1.
    for (TSlot* slot : {&b, &i, &f, &s, &p, &r, &sp, &l, &il})
        ResetValue(slot->Type(), slot->Get());
    EXPECT_FALSE(ValueAsBool(b.Get()));
    EXPECT_EQ(ValueAsInt(i.Get()), -1);
    EXPECT_EQ(ValueAsFloat(f.Get()), -1.0f);
    EXPECT_FALSE(ValueAsString(s.Get()).IsNotEmpty());
    EXPECT_EQ(ValueAsPoint(p.Get()), wxPoint(-1, -1));
    EXPECT_EQ(ValueAsRect(r.Get()), wxRect(-1, -1, -1, -1));
    EXPECT_TRUE(ValueAsSprite(sp.Get()).IsEmpty());
    EXPECT_EQ(ValueAsLink(l.Get()), TLink());
    EXPECT_TRUE(ValueAsIntList(il.Get()).empty());
    EXPECT_GE(ValueAsIntList(il.Get()).capacity(), 3u); // emptying keeps the capacity
}

TEST(DataTest, EqualityRules)
{
    struct TCase {
        const char* name;
        int type;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*fill)(void* a, void* b);
        // The result is 0 for equal and -1 for different, so it must not be used like a bool.
        int forward;  ///< EqualValues(a, b)
        int backward; ///< EqualValues(b, a)
    };
    const TLink a(TObjId(1, 2), 9, false), b2(TObjId(2, 2), 9, false);
    // Static because the lambdas below cannot capture: they can name static variables, but not the
    // local a and b2.
    static TLink s_a, s_b;
    s_a = a;
    s_b = b2;
    const TCase cases[] = {
        {"equal strings", eValueString,
         [](void* x, void* y) {
             ValueAsString(x) = "abc";
             ValueAsString(y) = "abc";
         },
         0, 0},
        {"different strings", eValueString,
         [](void* x, void* y) {
             ValueAsString(x) = "abc";
             ValueAsString(y) = "abd";
         },
         -1, -1},
        {"string lists differing in one element", eValueStringList,
         [](void* x, void* y) {
             ValueAsStringList(x) = {TUTF8String("a"), TUTF8String("b")};
             ValueAsStringList(y) = {TUTF8String("a"), TUTF8String("c")};
         },
         -1, -1},
        {"equal string lists", eValueStringList,
         [](void* x, void* y) {
             ValueAsStringList(x) = {TUTF8String("a"), TUTF8String("b")};
             ValueAsStringList(y) = {TUTF8String("a"), TUTF8String("b")};
         },
         0, 0},
        {"link lists in another order", eValueLinkList,
         [](void* x, void* y) {
             // The order of links in a list does not matter, unlike that of strings, where
             // elements are compared place by place.
             ValueAsLinkList(x) = {s_a, s_b};
             ValueAsLinkList(y) = {s_b, s_a};
         },
         0, 0},
        {"[A, A] against [A, B]", eValueLinkList,
         [](void* x, void* y) {
             // Both elements of [A, A] occur in [A, B], which gives 0. The other way round B is
             // missing from [A, A], which gives -1. The comparison is therefore not symmetric, and
             // this case is why the table has two result columns.
             ValueAsLinkList(x) = {s_a, s_a};
             ValueAsLinkList(y) = {s_a, s_b};
         },
         0, -1},
        {"empty links with other fields", eValueLink,
         [](void* x, void* y) {
             // Without a target the links count as equal, whatever their field and parent flag.
             ValueAsLink(x) = TLink(TObjId(), 7, false);
             ValueAsLink(y) = TLink(TObjId(), 9, true);
         },
         0, 0},
        {"any links with other ids", eValueLink,
         [](void* x, void* y) {
             // The any flag outweighs the id: row 4 of table 1 with the flag equals a link that
             // has the flag and no id.
             ValueAsLink(x).Set(4, 1, 5, false, true);
             ValueAsLink(y) = TLink(true);
         },
         0, 0},
        {"any link against a plain link", eValueLink,
         [](void* x, void* y) {
             ValueAsLink(x) = TLink(true);
             ValueAsLink(y) = s_a;
         },
         -1, -1},
        {"links differing in the parent flag", eValueLink,
         [](void* x, void* y) {
             ValueAsLink(x) = TLink(TObjId(1, 2), 9, true);
             ValueAsLink(y) = TLink(TObjId(1, 2), 9, false);
         },
         -1, -1},
        {"NaN floats", eValueFloat,
         [](void* x, void* y) {
             // NaN is unequal to itself in IEEE arithmetic, so a NaN value looks changed at each
             // comparison.
             ValueAsFloat(x) = std::numeric_limits<float>::quiet_NaN();
             ValueAsFloat(y) = std::numeric_limits<float>::quiet_NaN();
         },
         -1, -1},
        {"signed zeros", eValueFloat,
         [](void* x, void* y) {
             // The two zeros differ in their bits but compare equal as floats, so a comparison of
             // bytes would not do here.
             ValueAsFloat(x) = 0.0f;
             ValueAsFloat(y) = -0.0f;
         },
         0, 0},
        {"empty text lists", eValueTextList, [](void*, void*) {}, -1, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSlot x(c.type), y(c.type);
        c.fill(x.Get(), y.Get());
        EXPECT_EQ(EqualValues(c.type, x.Get(), y.Get()), c.forward);
        EXPECT_EQ(EqualValues(c.type, y.Get(), x.Get()), c.backward);
        EXPECT_EQ(EqualToValue(c.type, x.Get(), y.Get()), c.forward);
    }
    TSlot texts(eValueTextList);
    // The same address on both sides still gives -1. Code that needs to know whether two text
    // lists match has to compare the lists directly, as the row comparison in the binary writer
    // tests does.
    EXPECT_EQ(EqualValues(eValueTextList, texts.Get(), texts.Get()), -1); // not even with itself
    EXPECT_EQ(EqualValues(5, texts.Get(), texts.Get()), -1);
}

TEST(DataTest, AssignCopiesEveryKindButLinks)
{
    TSlot rects(eValueRectList), other(eValueRectList);
    ValueAsRectList(other.Get()) = {wxRect(1, 2, 3, 4)};
    // The target comes first and the source second.
    AssignValue(eValueRectList, rects.Get(), other.Get());
    EXPECT_EQ(ValueAsRectList(rects.Get()), ValueAsRectList(other.Get()));

    TSlot sprite(eValueSprite);
    TSprite source;
    source.SetPath(TUTF8String("b.png"));
    source.SetPause(4);
    // The source need not be a slot; the address of any object of the right type will do.
    AssignValue(eValueSprite, sprite.Get(), &source);
    EXPECT_EQ(ValueAsSprite(sprite.Get()), source);

    TSlot link(eValueLink);
    const TLink target(TObjId(3, 3), 1, false);
    AssignValue(eValueLink, link.Get(), &target);
    // The slot keeps the empty link it was created with, and the call leaves it without an error.
    // A caller that copies a whole set of values has to handle links separately.
    EXPECT_EQ(ValueAsLink(link.Get()), TLink()); // links change only through the link operations
}

TEST(DataTest, LinkKeepsItsFlags)
{
    TLink link;
    // A stored link takes 8 bytes for number, table, field and flags together. Large numbers such
    // as 0x7FFFFF, which is 8388607, show that no part runs into its neighbour.
    link.Set(0x7FFFFF, 38, 300, true, false);
    EXPECT_EQ(link.GetId().GetNumber(), 0x7FFFFF);
    EXPECT_EQ(link.GetId().GetTable(), 38);
    EXPECT_EQ(link.GetField(), 300);
    EXPECT_TRUE(link.IsParentLink());
    EXPECT_FALSE(link.IsAny());
    // Set replaces the flags as well: the parent flag from the call before must be gone, and the
    // negative ids must not disturb the bits of the flags.
    link.Set(-1, -1, -1, false, true);
    EXPECT_TRUE(link.IsAny());
    EXPECT_FALSE(link.IsParentLink());
    EXPECT_EQ(TLink(true).GetFlags(), TLink::kFlagAny);
    EXPECT_EQ(TLink(false), TLink());

    // Through a stored value and a copy of it.
    TSlot a(eValueLink), b(eValueLinkList);
    ValueAsLink(a.Get()) = TLink(TObjId(5, 1), 216, true);
    ValueAsLinkList(b.Get()) = {ValueAsLink(a.Get()), TLink(true)};
    // Copies the list, so the flags are checked after passing through two stored values and a
    // copy.
    const TLinkList copy = ValueAsLinkList(b.Get());
    EXPECT_TRUE(copy[0].IsParentLink());
    EXPECT_TRUE(copy[1].IsAny());
    EXPECT_EQ(copy[0].GetField(), 216);
}

TEST(DataTest, NullAddressGivesScratchZeroValue)
{
    TLogCapture log;
    // A null address is logged and answered with a spare value, so the write has somewhere to go.
    // The spare is zero again at the next access, which is why the 42 does not come back.
    ValueAsInt(nullptr) = 42;
    EXPECT_EQ(ValueAsInt(nullptr), 0); // a write through null is lost
    EXPECT_TRUE(log.Contains("value for int is NULL"));
    EXPECT_TRUE(log.Contains("value != NULL"));
    log.Clear();
    EXPECT_FALSE(ValueAsBool(nullptr));
    EXPECT_TRUE(log.Contains("value for bool is NULL"));
    EXPECT_EQ(ValueAsPoint(nullptr), wxPoint(0, 0));
    EXPECT_TRUE(log.Contains("value for point is NULL"));
    EXPECT_TRUE(ValueAsLink(nullptr).GetId().IsEmpty());
    EXPECT_TRUE(log.Contains("value for TLink is NULL"));
    ValueAsPointList(nullptr).push_back(wxPoint(1, 1));
    // The spare list is emptied between accesses too, so the point added a line earlier is gone.
    EXPECT_TRUE(ValueAsPointList(nullptr).empty());
    EXPECT_TRUE(log.Contains("value for list is NULL"));
    DestroyValue(eValueString, nullptr, nullptr); // nothing to destroy
    ConstructValue(eValueString, nullptr);
}

TEST(DataTest, ParseAttributeText)
{
    auto parse = [](int type, void* address, const char* text) {
        // The parser is given the start and the end of the text, so it can work on a piece of a
        // larger buffer.
        ParseValue(text, text + std::strlen(text), type, address);
    };
    TSlot b(eValueBool), i(eValueInt), s(eValueString), p(eValuePath), f(eValueFloat);
    parse(eValueBool, b.Get(), "T");
    EXPECT_TRUE(ValueAsBool(b.Get()));
    parse(eValueInt, i.Get(), "-123");
    EXPECT_EQ(ValueAsInt(i.Get()), -123);
    parse(eValueInt, i.Get(), "1x"); // no character checks: 'x' counts as a digit
    // Each character adds its distance from '0': 1 * 10 + (120 - 48) = 82.
    EXPECT_EQ(ValueAsInt(i.Get()), 10 + ('x' - '0'));
    // 4294967297 is 2^32 + 1, so 1 remains in 32 bits.
    parse(eValueInt, i.Get(), "4294967297"); // no range checks: wraps
    EXPECT_EQ(ValueAsInt(i.Get()), 1);
    // A string keeps its backslashes, while the path below has them turned into forward slashes.
    parse(eValueString, s.Get(), "a\\b");
    EXPECT_STREQ(ValueAsString(s.Get()).c_str(), "a\\b");
    parse(eValuePath, p.Get(), "scenes\\room\\a.png");
    EXPECT_STREQ(ValueAsPath(p.Get()).c_str(), "scenes/room/a.png");
    parse(eValueFloat, f.Get(), "2.25");
    EXPECT_EQ(ValueAsFloat(f.Get()), 2.25f);

    TSlot list(eValueIntList);
    parse(eValueIntList, list.Get(), "1"); // not parsed from attribute text
    EXPECT_TRUE(ValueAsIntList(list.Get()).empty());
}

TEST(DataTest, DisplayTexts)
{
    struct TCase {
        const char* name;
        int type;
        void (*fill)(void* value);
        const char16_t* text;
    };
    const TCase cases[] = {
        {"float list", eValueFloatList,
         [](void* v) {
             // Floats in a list show two decimals, whereas a single float further down shows six.
             ValueAsFloatList(v) = {0.5f, 2.0f};
         },
         u"0.50, 2.00"},
        {"rect", eValueRect, [](void* v) { ValueAsRect(v) = wxRect(10, 20, 5, 5); }, u"10,20-14,24"},
        {"rect list", eValueRectList,
         [](void* v) {
             // The second corner is the last pixel inside: a rect at 0 with width 2 ends at 0 + 2
             // - 1 = 1, and one of size 1 starts and ends at the same point.
             ValueAsRectList(v) = {wxRect(0, 0, 2, 2), wxRect(1, 1, 1, 1)};
         },
         u"(0,0)-(1,1), (1,1)-(1,1)"},
        {"point", eValuePoint, [](void* v) { ValueAsPoint(v) = wxPoint(-3, 4); }, u"-3,4"},
        {"point list", eValuePointList,
         [](void* v) {
             ValueAsPointList(v) = {wxPoint(1, 2), wxPoint(3, 4)};
         },
         u"(1,2), (3,4)"},
        {"int list", eValueIntList,
         [](void* v) {
             ValueAsIntList(v) = {1, -2, 3};
         },
         u"1, -2, 3"},
        {"string list", eValueStringList,
         [](void* v) {
             ValueAsStringList(v) = {TUTF8String("a"), TUTF8String("\xC3\xA9")};
         },
         u"a, \u00E9"},
        {"bool", eValueBool, [](void* v) { ValueAsBool(v) = true; }, u"true"},
        {"int", eValueInt, [](void* v) { ValueAsInt(v) = -7; }, u"-7"},
        {"float", eValueFloat, [](void* v) { ValueAsFloat(v) = 1.5f; }, u"1.500000"},
        {"path", eValuePath, [](void* v) { ValueAsPath(v) = "a/b.png"; }, u"a/b.png"},
        {"sprite", eValueSprite, [](void* v) { ValueAsSprite(v).SetPath(TUTF8String("scenes\\a.png")); },
         u"{path='scenes/a.png',position={x=0,y=0},transparency=eTransparencyAlpha,transpcolor=0,pause=-1}"},
        {"any link", eValueLink, [](void* v) { ValueAsLink(v) = TLink(true); }, u"[any]"},
        {"empty link", eValueLink, [](void*) {}, u"[empty]"},
        {"unresolved link", eValueLink, [](void* v) { ValueAsLink(v) = TLink(TObjId(3, 1), 1, false); }, u""},
        {"link list", eValueLinkList,
         [](void* v) {
             // Entries are joined by line breaks. The link in the middle cannot be resolved and
             // gives an empty text, but it keeps its line, hence two breaks in a row.
             ValueAsLinkList(v) = {TLink(), TLink(TObjId(3, 1), 1, false), TLink()};
         },
         u"[empty]\n\n[empty]"},
        {"text list", eValueTextList, [](void* v) { ValueAsTextList(v).push_back(TTextEntry{}); }, u""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSlot slot(c.type);
        c.fill(slot.Get());
        EXPECT_EQ(ValueToText(c.type, slot.Get(), nullptr), wxString(c.text));
    }
}

TEST(DataTest, HeapSizeCountsWhatTheValueHolds)
{
    TSlot s(eValueString), il(eValueIntList), sl(eValueStringList), i(eValueInt);
    ValueAsString(s.Get()) = "abc";
    ValueAsIntList(il.Get()) = {1, 2, 3};
    ValueAsStringList(sl.Get()) = {TUTF8String("ab"), TUTF8String()};
    EXPECT_EQ(ValueHeapSize(eValueString, s.Get()), 4u); // terminator included
    // Three ints of 4 bytes.
    EXPECT_EQ(ValueHeapSize(eValueIntList, il.Get()), 12u);
    // Two string objects in the list's own storage, plus 3 bytes for "ab" with its terminator. The
    // empty string holds nothing further.
    EXPECT_EQ(ValueHeapSize(eValueStringList, sl.Get()), 2 * sizeof(TUTF8String) + 3u);
    // An int lies wholly inside the value and needs no heap.
    EXPECT_EQ(ValueHeapSize(eValueInt, i.Get()), 0u);
}

class DataWriteTest : public ::testing::Test
{
  protected:
    // The writers are given numeric ids, which come out as names such as Link or rect. The names
    // must be registered before anything is written.
    void SetUp() override { RegisterBaseXMLNames(); }
};

TEST_F(DataWriteTest, LinkElements)
{
    TXMLStringWriter writer;
    TLink().Write(writer, 15);
    // The field number 300 has no place in the element: parent flag, row number, table and the any
    // flag are what is written.
    TLink(TObjId(12, 4), 300, true).Write(writer, 15);
    const std::string text = WrittenText(writer);
    EXPECT_NE(text.find("<Link parentLink=\"F\" id=\"-1\" tableId=\"-1\" LinkAny=\"F\"/>"), std::string::npos)
        << text;
    EXPECT_NE(text.find("<Link parentLink=\"T\" id=\"12\" tableId=\"4\" LinkAny=\"F\"/>"), std::string::npos)
        << text;

    TXMLStringWriter list;
    WriteLinkList(list, 16, {});
    // An empty list still writes its start and end tags, with a CR LF line break between them.
    EXPECT_NE(WrittenText(list).find("<Links>\r\n</Links>"), std::string::npos) << WrittenText(list);
}

TEST_F(DataWriteTest, SimpleAndComplexValues)
{
    TXMLStringWriter writer;
    TSlot i(eValueInt), s(eValueString), pts(eValuePointList), t(eValueTextList);
    ValueAsInt(i.Get()) = 5;
    ValueAsString(s.Get()) = "a<b";
    ValueAsPointList(pts.Get()) = {wxPoint(1, 2)};
    // Order matters here: simple values become attributes and must come before EndStartTag,
    // complex ones become child elements and follow it.
    writer.BeginElement(22);
    WriteSimpleValue(writer, 13, eValueInt, i.Get());
    WriteSimpleValue(writer, 12, eValueString, s.Get());
    WriteSimpleValue(writer, 13, eValuePointList, pts.Get()); // not an attribute kind: nothing
    writer.EndStartTag(true);
    EXPECT_TRUE(WriteComplexValue(writer, 8, eValuePointList, pts.Get()));
    // The result does not tell whether anything was written: a kind with no element form returns
    // true as well, and so does the empty text list below.
    EXPECT_TRUE(WriteComplexValue(writer, 8, eValueInt, i.Get())); // nothing, still true
    EXPECT_TRUE(WriteComplexValue(writer, 26, eValueTextList, t.Get()));
    writer.CloseElement(22);
    const std::string text = WrittenText(writer);
    // The point list passed as a simple value must leave no trace: the start tag holds exactly the
    // two attributes, with the < escaped.
    EXPECT_NE(text.find("<rect id=\"5\" name=\"a&lt;b\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<point x=\"1\" y=\"2\"/>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<text"), std::string::npos) << text; // an empty text list writes nothing
}

} // namespace
