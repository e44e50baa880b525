/*
 * Checks the XML writers by comparing the exact bytes they produce. Element and attribute names
 * are passed as registry ids, so the base names are registered before each test. A start tag is
 * begun, attributes are added while it is open, and then it is ended with or without children; the
 * level counts the open elements and sets the indentation. The string writer keeps its whole text
 * in memory, while the file writer moves large texts to disk in pieces, so several tests feed both
 * the same calls and require equal output.
 */
#include "baselib/xmlWriter.h"

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/logcapture.h"
#include "support/tempdir.h"
#include "support/filebytes.h"

namespace
{

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// The length is passed explicitly, so the buffer needs no terminator and bytes of zero in packed
// or scrambled text are kept.
std::string Text(const TXMLWriter& writer)
{
    const TMemoryBuffer& text = writer.GetText();
    return std::string(reinterpret_cast<const char*>(text.GetData()), text.GetLength());
}

// The text after the declaration line.
std::string Body(const TXMLWriter& writer)
{
    // If the declaration is missing, the whole text is returned. The comparison in the test then
    // fails and shows the real start instead of a text cut at the wrong place.
    const std::string text = Text(writer);
    return text.compare(0, kDeclaration.size(), kDeclaration) == 0 ? text.substr(kDeclaration.size()) : text;
}

class XMLWriter : public ::testing::Test
{
  protected:
    // Repeated calls are harmless, as names already registered are left alone.
    void SetUp() override { RegisterBaseXMLNames(); }
};

TEST_F(XMLWriter, NewWriterHoldsOnlyTheDeclaration)
{
    TXMLStringWriter writer;
    EXPECT_EQ(Text(writer), kDeclaration);
    EXPECT_EQ(writer.GetLevel(), 0);
    EXPECT_TRUE(writer.GetPath().empty());
    EXPECT_TRUE(writer.GetFileName().empty());
}

TEST_F(XMLWriter, IntegersAreWrittenDigitByDigit)
{
    struct TCase {
        int32_t value;
        const char* text;
    };
    // INT_MIN is the critical row: its positive counterpart does not fit 32 bits, so the digits
    // cannot be made by simply negating the value.
    const TCase cases[] = {
        {0, "0"}, {-1, "-1"}, {INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"}, {10, "10"}, {-100, "-100"},
    };
    for (const auto& c : cases) {
        TXMLStringWriter writer;
        // Id 27 is the name "int" and is used for both the element and the attribute. Ending the
        // start tag with false writes "/>" and the line break.
        writer.BeginElement(27);
        writer.WriteInt(27, c.value);
        writer.EndStartTag(false);
        EXPECT_EQ(Body(writer), std::string("<int int=\"") + c.text + "\"/>\r\n");
    }
}

TEST_F(XMLWriter, ColourAttributeIsNeverNegative)
{
    struct TCase {
        int32_t value;
        const char* text;
    };
    // Negative colours are written as 0. The row 0x00FF00FF is 255 * 65536 + 255 = 16711935. The
    // start tag is not ended in this test, so the expected text stops after the attribute.
    const TCase cases[] = {{-5, "0"}, {0, "0"}, {1, "1"}, {0x00FF00FF, "16711935"}, {INT_MIN, "0"}};
    for (const auto& c : cases) {
        TXMLStringWriter writer;
        writer.BeginElement(29);
        writer.WriteColorAttribute(51, c.value);
        EXPECT_EQ(Body(writer), std::string("<sprite TranspColor=\"") + c.text + "\"");
    }
}

TEST_F(XMLWriter, BoolsAndFloats)
{
    struct TCase {
        float value;
        const char* text;
    };
    // Six decimals, rounded like the C runtime's "%f", always with a full stop.
    const TCase cases[] = {
        {0.5f, "0.500000"},
        {0.25f, "0.250000"},
        {-1.5f, "-1.500000"},
        {0.0f, "0.000000"},
        {1e10f, "10000000000.000000"},
        {FLT_MAX, "340282346638528859811704183484516925440.000000"},
        {1e-7f, "0.000000"},
    };
    // FLT_MAX has 39 digits before the point, so with the point and six decimals the text takes 46
    // characters, and one more for a minus sign. A fixed buffer in the writer must be large enough
    // for that. The row 0.25 gives "0.250000" here, while EscapeXML() truncates the same value to
    // "0.249999".
    for (const auto& c : cases) {
        TXMLStringWriter writer;
        writer.BeginElement(34);
        writer.WriteFloat(34, c.value);
        EXPECT_EQ(Body(writer), std::string("<float float=\"") + c.text + "\"");
    }
    TXMLStringWriter writer;
    writer.BeginElement(10);
    writer.WriteBool(10, true);
    writer.WriteBool(11, false);
    EXPECT_EQ(Body(writer), "<transparent transparent=\"T\" areaInFront=\"F\"");
}

TEST_F(XMLWriter, StringsEscapeFiveCharactersOnly)
{
    TXMLStringWriter writer;
    writer.BeginElement(25);
    writer.WriteString(25, TUTF8String("a&b<c>d\"e'f\r\ng\t\xC3\xA9"));
    // An empty string still writes its attribute with an empty value; it is not left out.
    writer.WriteString(12, TUTF8String());
    EXPECT_EQ(Body(writer), "<string string=\"a&amp;b&lt;c&gt;d&quot;e&apos;f\r\ng\t\xC3\xA9\" name=\"\"");
}

TEST_F(XMLWriter, ValuesAndPaths)
{
    TXMLStringWriter writer;
    writer.BeginElement(44);
    writer.WriteValue(44, TXMLValue(wxString(u"x<y")));
    writer.WriteValue(27, TXMLValue(-3));
    writer.WriteValue(34, TXMLValue(1.5f));
    // A value without a kind also produces the attribute with empty text, so the set of attributes
    // does not depend on the values.
    writer.WriteValue(39, TXMLValue());
    writer.WritePath(7, u"pictures/a&b.png");
    writer.WritePath(23, wxString());
    EXPECT_EQ(Body(writer), "<value value=\"x&lt;y\" int=\"-3\" float=\"1.500000\" type=\"\" "
                            "path=\"pictures\\a&amp;b.png\" motiv=\"\"");
}

TEST_F(XMLWriter, RectAndPointTexts)
{
    TXMLStringWriter writer;
    writer.OpenElement(16);
    writer.OpenElement(15);
    writer.WritePoint(8, wxPoint(10, 20));
    // A rectangle is stored by its inclusive edges: right is 10 + 30 - 1 = 39 and bottom is 20 +
    // 40 - 1 = 59.
    writer.WriteRect(22, wxRect(10, 20, 30, 40));
    // The edges wrap around in 32 bits: INT_MAX + 2 - 1 gives INT_MIN for right, and INT_MIN + 0 -
    // 1 gives INT_MAX for bottom. The sum must not be done in plain signed int, where overflow is
    // undefined.
    writer.WriteRect(22, wxRect(INT_MAX, INT_MIN, 2, 0));
    writer.CloseElement(15);
    writer.CloseElement(16);
    EXPECT_EQ(Body(writer), "<Links>\r\n"
                            "\t<Link>\r\n"
                            "\t\t<position x=\"10\" y=\"20\"/>\r\n"
                            "\t\t<rect top=\"20\" left=\"10\" bottom=\"59\" right=\"39\"/>\r\n"
                            "\t\t<rect top=\"-2147483648\" left=\"2147483647\" bottom=\"2147483647\" "
                            "right=\"-2147483648\"/>\r\n"
                            "\t</Link>\r\n"
                            "</Links>\r\n");
    EXPECT_EQ(writer.GetLevel(), 0);
}

TEST_F(XMLWriter, LevelsFollowStartTagsAndCloses)
{
    TXMLStringWriter writer;
    writer.BeginElement(1);
    // Ending with false closes the element at once and leaves the level alone. Ending with true
    // raises it by one, so that case needs a matching CloseElement().
    writer.EndStartTag(false);
    EXPECT_EQ(writer.GetLevel(), 0);
    writer.BeginElement(2);
    writer.EndStartTag(true);
    EXPECT_EQ(writer.GetLevel(), 1);
    writer.CloseElement(2);
    EXPECT_EQ(writer.GetLevel(), 0);
    writer.OpenElementByName("custom");
    writer.WriteLine(u"line \u00E9");
    writer.BeginElementByName("inner");
    // Raw attributes are written without escaping, so even '<' and '&' go out unchanged. The
    // caller has to pass text that is already fit for XML.
    writer.WriteRawAttribute("raw", std::string("<as is>"));
    writer.WriteRawAttribute("wide", wxString(u"\u00E9&"));
    // Content goes on the same line as the start tag, and the element is closed there too. The
    // level stays at 1, and the next element is indented as a sibling.
    writer.WriteContentAndClose("inner", u"content");
    writer.BeginElement(26);
    writer.WriteContentAndClose(26, u"t");
    writer.CloseElement("custom");
    EXPECT_EQ(Body(writer), "<x/>\r\n"
                            "<y>\r\n"
                            "</y>\r\n"
                            "<custom>\r\n"
                            "\tline \xC3\xA9\r\n"
                            "\t<inner raw=\"<as is>\" wide=\"\xC3\xA9&\">content</inner>\r\n"
                            "\t<text>t</text>\r\n"
                            "</custom>\r\n");
}

TEST_F(XMLWriter, UnregisteredIdsGiveEmptyNames)
{
    TXMLStringWriter writer;
    // Ids are not checked: an unknown or negative one gives an empty name and the writer carries
    // on. The result is no valid XML, so callers must register their names beforehand.
    writer.BeginElement(5000);
    writer.WriteInt(-3, 1);
    writer.EndStartTag(false);
    EXPECT_EQ(Body(writer), "< =\"1\"/>\r\n");
}

TEST_F(XMLWriter, NestingBeyondTheLimitAssertsAndGoesOn)
{
    TLogCapture log;
    TXMLStringWriter writer;
    for (int i = 0; i < MAX_INDENTATION_LEVELS; ++i)
        writer.OpenElement(1);
    // The loop opened elements at levels 0 to 9. Reaching level 10 is accepted in itself; the
    // assertion comes when something is written there.
    EXPECT_TRUE(log.Lines().empty());
    writer.OpenElement(2); // level 10: one too deep
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("assert failed: Indent >= 0 && Indent < MAX_INDENTATION_LEVELS"))
        << log.Lines()[0];
    writer.CloseElement(2);
    for (int i = 0; i < MAX_INDENTATION_LEVELS; ++i)
        writer.CloseElement(1);
    EXPECT_EQ(writer.GetLevel(), 0);
    // Drops what the closes above may have logged, so the next count covers just the close below
    // level 0.
    log.Clear();
    writer.CloseElement(1); // below level 0
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(writer.GetLevel(), -1);
    // The text went on: the over-deep element is indented like the deepest allowed level.
    EXPECT_NE(Text(writer).find(std::string(9, '\t') + "<y>"), std::string::npos);
    const std::string text = Text(writer);
    // "</x>" and its line break take six bytes, so twelve bytes are the last two closes. There is
    // no tab between them: a close below level 0 is written without indentation.
    EXPECT_EQ(text.substr(text.size() - 12), "</x>\r\n</x>\r\n");
}

TEST_F(XMLWriter, Lists)
{
    TXMLStringWriter writer;
    // The id names the surrounding element, and the item names are fixed by the kind of list. An
    // empty list still writes an opening and a closing line, not a single "/>" tag.
    writer.WriteIntList(16, {});
    writer.WriteTextList(16, {});
    writer.WriteIntList(16, {1, -2});
    writer.WriteFloatList(16, {0.5f});
    writer.WritePointList(16, {wxPoint(1, 2)});
    // A rectangle of size 1 by 1 at the origin has 0 for all four edges, because the right and
    // bottom edges are inclusive.
    writer.WriteRectList(16, {wxRect(0, 0, 1, 1)});
    writer.WritePathList(16, {TUTF8String("a/b//c.png"), TUTF8String()});
    // The third field, the language, is written as the attribute "int", next to the text and its
    // path.
    writer.WriteTextList(16, {TTextEntry{TUTF8String("Hi \"you\""), TUTF8String("speech\\1.ogg"), 3}});
    EXPECT_EQ(writer.GetLevel(), 0);
    EXPECT_EQ(Body(writer), "<Links>\r\n"
                            "</Links>\r\n"
                            "<Links>\r\n"
                            "\t<int int=\"1\"/>\r\n"
                            "\t<int int=\"-2\"/>\r\n"
                            "</Links>\r\n"
                            "<Links>\r\n"
                            "\t<float float=\"0.500000\"/>\r\n"
                            "</Links>\r\n"
                            "<Links>\r\n"
                            "\t<point x=\"1\" y=\"2\"/>\r\n"
                            "</Links>\r\n"
                            "<Links>\r\n"
                            "\t<rect top=\"0\" left=\"0\" bottom=\"0\" right=\"0\"/>\r\n"
                            "</Links>\r\n"
                            "<Links>\r\n"
                            "\t<path path=\"a\\b\\c.png\"/>\r\n"
                            "\t<path path=\"\"/>\r\n"
                            "</Links>\r\n"
                            "<Links>\r\n"
                            "\t<text Text=\"Hi &quot;you&quot;\" path=\"speech\\1.ogg\" int=\"3\"/>\r\n"
                            "</Links>\r\n");
}

TEST_F(XMLWriter, SpritesWriteTheColourKeyOnlyInKeyMode)
{
    // Size, mirroring and the second argument of SetPosition() are set here but do not show up in
    // the expected text: the writer stores name, pause, path, transparency and position. A sprite
    // without further settings has pause -1 and transparency 2.
    TSprite alpha(u"scenes\\a.png");
    alpha.SetName(TUTF8String("bg"));
    alpha.SetPosition(wxPoint(3, -4), 50.0f);
    alpha.SetSize(100, 100);
    alpha.SetMirrored(true);
    TSprite key(u"x.png");
    // Setting the colour key switches the mode to 1, and with it TranspColor appears in the
    // output.
    key.SetColorKey(0x00FF00FF);
    key.SetPause(12);

    TXMLStringWriter writer;
    writer.OpenElement(31);
    writer.WriteSprite(29, alpha);
    writer.CloseElement(31);
    writer.WriteSpriteList(31, {key});
    EXPECT_EQ(
        Body(writer),
        "<spriteparts>\r\n"
        "\t<sprite name=\"bg\" pause=\"-1\" path=\"scenes\\a.png\" Transparency=\"2\">\r\n"
        "\t\t<position x=\"3\" y=\"-4\"/>\r\n"
        "\t</sprite>\r\n"
        "</spriteparts>\r\n"
        "<spriteparts>\r\n"
        "\t<sprite name=\"\" pause=\"12\" path=\"x.png\" Transparency=\"1\" TranspColor=\"16711935\">\r\n"
        "\t\t<position x=\"0\" y=\"0\"/>\r\n"
        "\t</sprite>\r\n"
        "</spriteparts>\r\n");
}

TEST_F(XMLWriter, StringWriterFinish)
{
    TXMLStringWriter plain;
    plain.OpenElement(33);
    plain.CloseElement(33);
    const std::string before = Text(plain);
    // Without content flags, Finish() has nothing to convert and the text stays byte for byte the
    // same.
    EXPECT_TRUE(plain.Finish());
    EXPECT_EQ(Text(plain), before);
    EXPECT_EQ(&plain.GetBuffer(), &plain.GetBufferConst());

    TXMLStringWriter packed;
    packed.OpenElement(33);
    packed.CloseElement(33);
    packed.SetContentFlags(CONTENTFLAG_COMPRESSED);
    ASSERT_TRUE(packed.Finish());
    TMemoryBuffer& buffer = packed.GetBuffer();
    EXPECT_NE(Text(packed), before);
    // The packed buffer is expanded with the original size supplied by the caller, so that size
    // has to be kept before Finish() replaces the text.
    ASSERT_TRUE(buffer.Decompress(static_cast<uint32_t>(before.size())));
    EXPECT_EQ(Text(packed), before);
}

// TFile takes a password only together with a window; the writers keep it when
// they (re)create their output, which is how a flagged writer gets its password.
void GivePassword(TFile& file, const std::string& keyFile, const wxString& password)
{
    // The temporary stream is closed at the end of this statement, so the byte is on disk before
    // the window from offset 0 with length 1 is opened. The ASSERT macros return from this helper
    // alone; the calling test continues.
    std::ofstream(keyFile, std::ios::binary) << "k";
    ASSERT_TRUE(file.OpenWindow(FromUTF8(keyFile), password, 0, 1));
    ASSERT_EQ(file.GetPassword(), password);
}

std::string Unscrambled(std::string bytes, const wxString& password)
{
    // Works on the copy passed by value and covers all bytes in one pass from the start. Applied
    // to scrambled text with the same password, it gives the plain text back.
    ScrambleBytes(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), password,
                  nullptr);
    return bytes;
}

TEST_F(XMLWriter, StringWriterFinishScramblesWhenFlagged)
{
    TTempDir dir;
    TXMLStringWriter writer;
    GivePassword(writer, dir / "key.bin", u"secret");
    writer.OpenElement(33);
    writer.CloseElement(33);
    const std::string before = Text(writer);
    // The flag is set before Finish(), which does the scrambling for the string writer. The plain
    // text is saved first to have something to compare with.
    writer.SetContentFlags(CONTENTFLAG_ENCRYPTED);
    ASSERT_TRUE(writer.Finish());
    EXPECT_NE(Text(writer), before);
    EXPECT_EQ(Unscrambled(Text(writer), u"secret"), before);
}

TEST_F(XMLWriter, FileWriterScramblesPiecesAsOneStream)
{
    TTempDir dir;
    const std::string path = dir / "scrambled.xml";
    TXMLFileWriter file(FromUTF8(path));
    GivePassword(file, dir / "key.bin", u"pw");
    // GivePassword() left the object opened on the key file, so it has to be pointed at its output
    // again. The password survives this, and so does the declaration already in the text.
    ASSERT_TRUE(file.Create(FromUTF8(path)));
    // Set before the items are written, because a flush sends text to the file long before
    // Finish().
    file.SetContentFlags(CONTENTFLAG_ENCRYPTED);
    TXMLStringWriter memory;
    // About 2.1 MB of items: one flush, at an offset that is not a multiple of the key length.
    const TUTF8String filler(std::string(999, 'q').c_str());
    // An item takes 1015 bytes: 14 for the tag, attribute name and quotes and the closing "/>",
    // 999 for the filler and 2 for the line break. 2100 of them make 2131500 bytes, just past 2
    // MiB (2097152).
    for (int i = 0; i < 2100; ++i) {
        file.BeginElementFlushing(u"i");
        memory.BeginElementByName("i");
        file.WriteString(25, filler);
        memory.WriteString(25, filler);
        file.EndStartTag(false);
        memory.EndStartTag(false);
    }
    EXPECT_LT(file.GetText().GetLength(), memory.GetText().GetLength());
    EXPECT_TRUE(file.Finish());
    const std::string written = ReadFileText(path);
    ASSERT_EQ(written.size(), Text(memory).size());
    // Unscrambling runs over the whole file in one pass. It gives the plain text only if the
    // second piece continues where the first one stopped; starting the password again after the
    // flush would garble the rest.
    EXPECT_EQ(Unscrambled(written, u"pw"), Text(memory));
}

// A document with every kind of value, as the data model writes a project.
void WriteEveryValue(TXMLWriter& writer)
{
    TSprite sprite(u"scenes\\room 1\\bg.png");
    // The literal is split because a hexadecimal escape takes all hex digits that follow, and the
    // 'c' of "ckground" is one of them.
    sprite.SetName(TUTF8String("b\xC3\xA4"
                               "ckground <1> & 'q'"));
    sprite.SetColorKey(255);
    writer.OpenElement(37); // Clipboard
    writer.BeginElement(35);
    writer.WriteInt(13, 42);
    writer.WriteBool(10, true);
    writer.WriteFloat(34, -0.125f);
    writer.WriteString(12, TUTF8String("quote \" apos ' lt < gt > amp & line\r\nbreak"));
    writer.WritePath(7, u"a/b&c.png");
    writer.WriteValue(44, TXMLValue(kXMLPath, u"x\\y.ogg"));
    writer.WriteValue(39, TXMLValue(wxString(u"<\u20AC>")));
    writer.WriteColorAttribute(51, -1);
    // Attributes must be written before this call and child elements after it, since it ends the
    // start tag.
    writer.EndStartTag(true);
    writer.WritePoint(8, wxPoint(-1, -1));
    writer.WriteRect(22, wxRect(1, 2, 3, 4));
    writer.WriteSprite(29, sprite);
    writer.WriteIntList(16, {1, 2, INT_MIN});
    writer.WriteFloatList(16, {0.5f, FLT_MAX});
    writer.WritePointList(16, {wxPoint(0, 0), wxPoint(5, 6)});
    writer.WriteRectList(16, {wxRect(0, 0, 0, 0)});
    writer.WritePathList(16, {TUTF8String("p/q.png")});
    // The default sprite covers an element whose texts are empty.
    writer.WriteSpriteList(31, {sprite, TSprite()});
    writer.WriteTextList(16, {TTextEntry{TUTF8String("\xE2\x80\x9CHi\xE2\x80\x9D"), TUTF8String(), -1},
                              TTextEntry{TUTF8String("a&b"), TUTF8String("v\\1.ogg"), 2}});
    writer.WriteTextList(16, {});
    writer.CloseElement(35);
    writer.CloseElement(37);
}

TEST_F(XMLWriter, WholeDocumentIsWellFormed)
{
    // The outside checker is optional: if it cannot be run, the command returns a non-zero status
    // and the test is skipped, not failed.
    if (std::system("xmllint --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xmllint is not installed";
    TTempDir dir;
    const std::string path = dir / "doc.xml";
    {
        TXMLFileWriter writer(FromUTF8(path));
        ASSERT_TRUE(writer.IsOpened());
        WriteEveryValue(writer);
        EXPECT_EQ(writer.GetLevel(), 0);
        // Finish() writes the remaining text and closes the file, so the checker and the loader
        // below see the complete document.
        EXPECT_TRUE(writer.Finish());
        EXPECT_FALSE(writer.IsOpened());
    }
    // Error messages are redirected into the pipe, so they appear in the failure text. The quotes
    // keep a path with blanks together as one argument.
    const std::string command = "xmllint --noout '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[256];
    while (size_t n = std::fread(chunk, 1, sizeof(chunk), pipe))
        output.append(chunk, n);
    // The pipe is read to its end first; closing it earlier could stop the checker while it is
    // still writing. Zero means that it exited normally with success.
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(output.empty()) << output;

    // The system's own reader gets the values back.
    auto doc = LoadXMLFile(path.c_str());
    ASSERT_NE(doc, nullptr);
    const auto* object = doc->first_node("Clipboard")->first_node("SavedObject");
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->first_attribute("name")->value(), "quote \" apos ' lt < gt > amp & line\r\nbreak");
    // The path comes back with a backslash although a slash was given: the writer normalises it,
    // and the reader does not undo that.
    EXPECT_STREQ(object->first_attribute("path")->value(), "a\\b&c.png");
    EXPECT_STREQ(object->first_attribute("float")->value(), "-0.125000");
    EXPECT_STREQ(object->first_attribute("type")->value(), "<\xE2\x82\xAC>");
}

TEST_F(XMLWriter, FileWriterWritesTheSameBytesAsTheStringWriter)
{
    TTempDir dir;
    const std::string path = dir / "same.xml";
    TXMLStringWriter memory;
    WriteEveryValue(memory);
    TXMLFileWriter file(FromUTF8(path));
    WriteEveryValue(file);
    EXPECT_TRUE(file.Finish());
    // After Finish() the text is in the file and the buffer is empty, so results of a file writer
    // have to be read from disk.
    EXPECT_EQ(file.GetText().GetLength(), 0u);
    const std::string written = ReadFileText(path);
    EXPECT_EQ(written, Text(memory));
    // As the text starts with the declaration, a line feed cannot stand at position 0, and looking
    // at the byte before it in the loop below stays in range.
    EXPECT_EQ(written.compare(0, kDeclaration.size(), kDeclaration), 0);
    EXPECT_EQ(written.find("\n\n"), std::string::npos);
    // Every line ends in CR LF.
    for (size_t pos = written.find('\n'); pos != std::string::npos; pos = written.find('\n', pos + 1))
        ASSERT_EQ(written[pos - 1], '\r') << pos;
}

TEST_F(XMLWriter, FileWriterFlushesLargeTextsInPieces)
{
    TTempDir dir;
    const std::string path = dir / "big.xml";
    TXMLStringWriter memory;
    TXMLFileWriter file(FromUTF8(path));
    memory.OpenElement(46);
    file.OpenElement(46);
    const TUTF8String filler(std::string(1000, 'z').c_str());
    // One level deep, an item takes 1020 bytes, so 2500 of them make 2550000 and cross the 2 MiB
    // mark once. The two ways to begin an element must give identical bytes.
    for (int i = 0; i < 2500; ++i) {
        file.BeginElementFlushing(u"item");
        memory.BeginElementByName("item");
        file.WriteString(25, filler);
        memory.WriteString(25, filler);
        file.EndStartTag(false);
        memory.EndStartTag(false);
    }
    // Past 2 MiB the text went to the file and the buffer started again.
    EXPECT_LT(file.GetText().GetLength(), memory.GetText().GetLength());
    // The element was opened before the flush and is closed after it, so the level has to survive
    // the restart of the buffer.
    file.CloseElement(46);
    memory.CloseElement(46);
    EXPECT_TRUE(file.Finish());
    EXPECT_EQ(ReadFileText(path), Text(memory));
}

TEST_F(XMLWriter, FileWriterOnUnwritablePathReportsNothingAndFinishes)
{
    TTempDir dir;
    TXMLFileWriter writer(FromUTF8(dir / "missing/folder/x.xml"));
    // A failed creation shows up here and nowhere else: writing goes on in memory and Finish()
    // still returns true. Callers that need the file must ask IsOpened() after constructing the
    // writer.
    EXPECT_FALSE(writer.IsOpened());
    writer.OpenElement(1);
    writer.CloseElement(1);
    EXPECT_TRUE(writer.Finish());
}

} // namespace
