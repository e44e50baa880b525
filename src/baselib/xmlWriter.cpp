/*
 * Builds indented UTF-8 XML in a memory buffer and hands the result over as text in memory or as a
 * file. A start tag stays open while attribute writers add to it, until EndStartTag or
 * WriteContentAndClose ends it, so attributes must come before children. EndStartTag(true) and
 * CloseElement move the shared nesting level, which sets the tabs of the next line, and so have to
 * be paired. Compound values such as rectangles, sprites and lists are composed from these same
 * steps. Finish comes last: the string writer transforms its buffer in place, while the file
 * writer flushes what is left and closes.
 */
#include "baselib/xmlWriter.h"

#include <charconv>
#include <cstring>

#include "baselib/log.h"

namespace
{

// Not terminated by a zero, so it is used with an explicit length.
constexpr char kTabs[MAX_INDENTATION_LEVELS] = {'\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t'};
constexpr std::string_view kLineEnd = "\r\n";
// The file writer hands its text to the file in pieces of about this size.
constexpr uint32_t kFlushThreshold = 2u * 1024u * 1024u;

// Element and attribute ids the compound values use.
constexpr int kIdX = 1;
constexpr int kIdY = 2;
constexpr int kIdTop = 3;
constexpr int kIdLeft = 4;
constexpr int kIdBottom = 5;
constexpr int kIdRight = 6;
constexpr int kIdPath = 7;
constexpr int kIdPosition = 8;
constexpr int kIdName = 12;
constexpr int kIdRect = 22;
constexpr int kIdPoint = 24;
constexpr int kIdText = 26;
constexpr int kIdInt = 27;
constexpr int kIdSprite = 29;
constexpr int kIdPause = 32;
constexpr int kIdFloat = 34;
constexpr int kIdTransparency = 50;
constexpr int kIdTranspColor = 51;
constexpr int kIdTextAttribute = 58;

// The inclusive far edge, wrapping like the machine's integers instead of overflowing.
int32_t FarEdge(int32_t start, int32_t extent)
{
    // Unsigned arithmetic wraps where signed would be undefined. Start 10 with extent 5 gives 14;
    // extent 0 gives start - 1.
    return static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(extent) - 1u);
}

} // namespace

// ---------------------------------------------------------------- TXMLWriter

TXMLWriter::TXMLWriter()
{
    m_text.Reset(kXMLWriterBufferSize);
    WriteDeclaration();
}

void TXMLWriter::Append(std::string_view bytes)
{
    // An empty view may carry a null pointer, so it never reaches the buffer.
    if (!bytes.empty())
        m_text.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void TXMLWriter::AppendIndentation()
{
    const int indent = m_iLevel;
    // Levels 0 to 9 pass; the clamp below covers a level that fails here.
    Assert(indent >= 0 && indent < MAX_INDENTATION_LEVELS, "Indent >= 0 && Indent < MAX_INDENTATION_LEVELS",
           __FILE__, __LINE__);
    // Out-of-range nesting still produces well-formed text, just flatter.
    const int tabs =
        indent < 0 ? 0 : (indent >= MAX_INDENTATION_LEVELS ? MAX_INDENTATION_LEVELS - 1 : indent);
    Append(std::string_view(kTabs, static_cast<size_t>(tabs)));
}

void TXMLWriter::AppendAttributeStart(const char* name)
{
    Append(" ");
    Append(name ? name : "");
    Append("=\"");
}

// Copies unescaped stretches whole and puts entities between them. For a<b the stretch "a" goes
// out at i = 1, then &lt;, run becomes 2, and the final Append adds "b".
void TXMLWriter::AppendEscaped(std::string_view bytes)
{
    size_t run = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char* entity = nullptr;
        switch (bytes[i]) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        default:
            // Continues the for loop, not the switch: an ordinary byte, UTF-8 multibyte parts
            // included, just lengthens the current run.
            continue;
        }
        Append(bytes.substr(run, i - run));
        Append(entity);
        run = i + 1;
    }
    // The tail after the last entity, or the whole text when nothing needed escaping.
    Append(bytes.substr(run));
}

void TXMLWriter::AppendDecimal(int32_t value)
{
    // Digits from the last to the first; the magnitude is unsigned so that the
    // most negative value keeps all of its digits.
    char digits[12];
    // Filled from the back. The longest result, -2147483648, takes 11 of the 12 bytes.
    char* p = digits + sizeof(digits);
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Runs at least once, so that 0 yields "0" rather than nothing.
    do {
        *--p = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    if (value < 0)
        *--p = '-';
    Append(std::string_view(p, static_cast<size_t>(digits + sizeof(digits) - p)));
}

void TXMLWriter::BeginElementByName(const char* name)
{
    AppendIndentation();
    Append("<");
    Append(name ? name : "");
}

void TXMLWriter::BeginElement(int id)
{
    // Goes through the virtual BeginElementByName, so an override of that also sees elements
    // started by id.
    BeginElementByName(GetXMLNameUTF8(id));
}

void TXMLWriter::EndStartTag(bool hasChildren)
{
    if (hasChildren) {
        Append(">");
        Append(kLineEnd);
        // Raised only after the tag's own line is complete, so the children start one tab deeper.
        ++m_iLevel;
    } else {
        Append("/>");
        Append(kLineEnd);
    }
}

void TXMLWriter::OpenElement(int id)
{
    BeginElement(id);
    EndStartTag(true);
}

void TXMLWriter::OpenElementByName(const char* name)
{
    BeginElementByName(name);
    EndStartTag(true);
}

void TXMLWriter::CloseElement(const char* name)
{
    // Lowered before indenting, so the end tag lines up with its start tag: opened at level 2,
    // children at 3, closed with two tabs.
    --m_iLevel;
    AppendIndentation();
    Append("</");
    Append(name ? name : "");
    Append(">");
    Append(kLineEnd);
}

void TXMLWriter::CloseElement(int id)
{
    CloseElement(GetXMLNameUTF8(id));
}

void TXMLWriter::WriteValue(int id, const TXMLValue& value)
{
    AppendAttributeStart(GetXMLNameUTF8(id));
    Append(EscapeXML(value).ToUTF8());
    Append("\"");
}

void TXMLWriter::WriteBool(int id, bool value)
{
    AppendAttributeStart(GetXMLNameUTF8(id));
    Append(value ? "T" : "F");
    Append("\"");
}

void TXMLWriter::WriteFloat(int id, float value)
{
    AppendAttributeStart(GetXMLNameUTF8(id));
    // The C runtime's "%f" (six decimals, rounded) without its locale; the widest
    // float needs 39 digits before the point.
    char text[64];
    const auto res =
        std::to_chars(text, text + sizeof(text), static_cast<double>(value), std::chars_format::fixed, 6);
    // If the conversion fails the attribute is still written, with an empty value.
    if (res.ec == std::errc())
        Append(std::string_view(text, static_cast<size_t>(res.ptr - text)));
    Append("\"");
}

void TXMLWriter::WriteInt(int id, int32_t value)
{
    AppendAttributeStart(GetXMLNameUTF8(id));
    AppendDecimal(value);
    Append("\"");
}

void TXMLWriter::WriteColorAttribute(int id, int32_t value)
{
    AppendAttributeStart(GetXMLNameUTF8(id));
    // Negative values become 0, so no minus sign is ever written here.
    AppendDecimal(value < 1 ? 0 : value);
    Append("\"");
}

void TXMLWriter::WriteString(int id, const TUTF8String& value)
{
    AppendAttributeStart(GetXMLNameUTF8(id));
    // An empty string still produces the attribute, as name="".
    if (value.IsNotEmpty()) {
        // Up to the terminator, never past the block.
        const char* data = value.GetData();
        AppendEscaped(std::string_view(data, strnlen(data, static_cast<size_t>(value.Length()))));
    }
    Append("\"");
}

void TXMLWriter::WritePath(int id, const wxString& path)
{
    AppendAttributeStart(GetXMLNameUTF8(id));
    if (!path.empty())
        Append(EscapeXML(TXMLValue(kXMLPath, path)).ToUTF8());
    Append("\"");
}

// The caller supplies text that is already valid inside double quotes; a quote in it would end the
// attribute early.
void TXMLWriter::WriteRawAttribute(const char* name, const std::string& value)
{
    AppendAttributeStart(name);
    Append(value);
    Append("\"");
}

void TXMLWriter::WriteRawAttribute(const char* name, const wxString& value)
{
    WriteRawAttribute(name, value.ToUTF8());
}

void TXMLWriter::WritePoint(int id, const wxPoint& point)
{
    BeginElement(id);
    WriteInt(kIdX, point.x);
    WriteInt(kIdY, point.y);
    EndStartTag(false);
}

void TXMLWriter::WriteRect(int id, const wxRect& rect)
{
    BeginElement(id);
    WriteInt(kIdTop, rect.y);
    WriteInt(kIdLeft, rect.x);
    // Position (10, 20) with size 30 by 40 gives top 20, left 10, bottom 59, right 39.
    WriteInt(kIdBottom, FarEdge(rect.y, rect.height));
    WriteInt(kIdRight, FarEdge(rect.x, rect.width));
    EndStartTag(false);
}

void TXMLWriter::WriteSprite(int id, const TSprite& sprite)
{
    BeginElement(id);
    WriteString(kIdName, sprite.GetNameData());
    WriteInt(kIdPause, sprite.GetPause());
    WriteString(kIdPath, sprite.GetPathData());
    WriteInt(kIdTransparency, sprite.GetTransparency());
    // The colour has a meaning only in this mode, so readers must accept its absence in others.
    if (sprite.GetTransparency() == eTransparencyColorKey)
        WriteColorAttribute(kIdTranspColor, sprite.GetTranspColor());
    // The position is a child element, so all attributes have to be written before this.
    EndStartTag(true);
    WritePoint(kIdPosition, sprite.GetPosition());
    CloseElement(id);
}

void TXMLWriter::WriteIntList(int id, const std::vector<int>& values)
{
    OpenElement(id);
    for (int value : values) {
        // The same id names both the element and its attribute; the float and path lists do
        // likewise.
        BeginElement(kIdInt);
        WriteInt(kIdInt, value);
        EndStartTag(false);
    }
    CloseElement(id);
}

void TXMLWriter::WriteFloatList(int id, const std::vector<float>& values)
{
    OpenElement(id);
    for (float value : values) {
        BeginElement(kIdFloat);
        WriteFloat(kIdFloat, value);
        EndStartTag(false);
    }
    CloseElement(id);
}

void TXMLWriter::WritePointList(int id, const std::vector<wxPoint>& points)
{
    OpenElement(id);
    for (const wxPoint& point : points)
        WritePoint(kIdPoint, point);
    CloseElement(id);
}

void TXMLWriter::WriteRectList(int id, const std::vector<wxRect>& rects)
{
    OpenElement(id);
    for (const wxRect& rect : rects)
        WriteRect(kIdRect, rect);
    CloseElement(id);
}

void TXMLWriter::WriteSpriteList(int id, const std::vector<TSprite>& sprites)
{
    OpenElement(id);
    for (const TSprite& sprite : sprites)
        WriteSprite(kIdSprite, sprite);
    CloseElement(id);
}

void TXMLWriter::WritePathList(int id, const std::vector<TUTF8String>& paths)
{
    OpenElement(id);
    for (const TUTF8String& path : paths) {
        BeginElement(kIdPath);
        WritePath(kIdPath, path.ToPath());
        EndStartTag(false);
    }
    CloseElement(id);
}

void TXMLWriter::WriteTextList(int id, const std::vector<TTextEntry>& entries)
{
    // The other lists write an open and close pair even when empty.
    if (entries.empty())
        return;
    OpenElement(id);
    for (const TTextEntry& entry : entries) {
        BeginElement(kIdText);
        WriteString(kIdTextAttribute, entry.entryText);
        WriteString(kIdPath, entry.soundFile);
        WriteInt(kIdInt, entry.language);
        EndStartTag(false);
    }
    CloseElement(id);
}

void TXMLWriter::WriteLine(const wxString& text)
{
    AppendIndentation();
    Append(text.ToUTF8());
    Append(kLineEnd);
}

// Completes a tag begun with BeginElement, in place of EndStartTag and CloseElement. The text is
// neither escaped nor indented, so it stays on the tag's line and becomes the content exactly.
void TXMLWriter::WriteContentAndClose(const char* name, const wxString& text)
{
    Append(">");
    Append(text.ToUTF8());
    Append("</");
    Append(name ? name : "");
    Append(">");
    Append(kLineEnd);
}

void TXMLWriter::WriteContentAndClose(int id, const wxString& text)
{
    WriteContentAndClose(GetXMLNameUTF8(id), text);
}

void TXMLWriter::WriteDeclaration()
{
    Append(kXMLDeclaration);
}

// ---------------------------------------------------------------- TXMLStringWriter

bool TXMLStringWriter::Finish()
{
    // Compression comes before scrambling, so a reader has to undo them in reverse order. When it
    // fails, the text is left unscrambled.
    if (IsCompressed() && !m_text.Compress())
        return false;
    if (IsScrambled())
        m_text.Scramble(GetPassword(), nullptr, 0);
    return true;
}

// ---------------------------------------------------------------- TXMLFileWriter

TXMLFileWriter::TXMLFileWriter(const wxString& path)
{
    // The caller tests IsOpened before it writes.
    Create(path);
}

void TXMLFileWriter::Flush()
{
    // The state lives across flushes, so successive pieces continue one key sequence instead of
    // restarting it.
    if (IsScrambled())
        m_text.Scramble(GetPassword(), &m_iScrambleState, 0);
    if (IsOpened())
        WriteBuffer(m_text, false);
    // Emptied even when the file is not open; otherwise the next flush would scramble and write
    // the same text again.
    m_text.Clear();
}

bool TXMLFileWriter::Finish()
{
    // Must precede Close, because Flush writes only while the file is open.
    Flush();
    Close();
    m_text.Free();
    return true;
}

void TXMLFileWriter::BeginElementFlushing(const wxString& name)
{
    // The size is tested only here, before a new tag; text from other calls gathers until the next
    // such call or Finish. After a flush GetText holds only the newer text.
    if (m_text.GetLength() > kFlushThreshold)
        Flush();
    BeginElementByName(name.ToUTF8().c_str());
}
