#pragma once
// Writers of project data: TProjectFileWriter has one operation per kind of field
// value; TXMLWriter appends UTF-8 XML for it to a memory buffer, naming elements
// and attributes by XML name ids. TXMLStringWriter keeps the text (or whatever a
// binary writer puts into its buffer); TXMLFileWriter writes it to a file at the end.

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/file.h"
#include "baselib/geometry.h"
#include "baselib/membuffer.h"
#include "baselib/sprite.h"
#include "baselib/xmlCommon.h"

/// Elements nest at most this deep below the declaration.
constexpr int MAX_INDENTATION_LEVELS = 10;
/// The first line of every document the system writes, CR LF included.
constexpr const char* kXMLDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
/// The text buffer is prepared with this many bytes.
constexpr uint32_t kXMLWriterBufferSize = 4u * 1024u * 1024u;

/// The writer interface of project files. Ids are XML name ids (baselib/xmlCommon.h).
class TProjectFileWriter : public TKroFile
{
  public:
    ~TProjectFileWriter() override = default;

    /// Completes the output once, after the last element; false when it could not be completed.
    virtual bool Finish() = 0;
    /// Starts a tag that stays open for attributes.
    virtual void BeginElement(int id) = 0;
    /// BeginElement, then EndStartTag(true).
    virtual void OpenElement(int id) = 0;
    virtual void WriteValue(int id, const TXMLValue& value) = 0;
    virtual void WriteBool(int id, bool value) = 0;
    virtual void WriteFloat(int id, float value) = 0;
    virtual void WriteInt(int id, int32_t value) = 0;
    virtual void WriteString(int id, const TUTF8String& value) = 0;
    /// Ends the start tag: an empty element, or one whose children follow (one level deeper).
    virtual void EndStartTag(bool hasChildren) = 0;
    /// Closes the element opened one level up.
    virtual void CloseElement(int id) = 0;
    virtual void WriteTextList(int id, const std::vector<TTextEntry>& entries) = 0;
    virtual void WriteFloatList(int id, const std::vector<float>& values) = 0;
    virtual void WriteIntList(int id, const std::vector<int>& values) = 0;
    virtual void WritePointList(int id, const std::vector<wxPoint>& points) = 0;
    virtual void WritePathList(int id, const std::vector<TUTF8String>& paths) = 0;
    virtual void WriteSpriteList(int id, const std::vector<TSprite>& sprites) = 0;
    virtual void WriteRectList(int id, const std::vector<wxRect>& rects) = 0;
    virtual void WriteSprite(int id, const TSprite& sprite) = 0;
    virtual void WriteRect(int id, const wxRect& rect) = 0;
    virtual void WritePoint(int id, const wxPoint& point) = 0;
    virtual void WritePath(int id, const wxString& path) = 0;
};

/// Appends XML text to a memory buffer; the concrete writers decide how to finish.
class TXMLWriter : public TProjectFileWriter
{
  public:
    /// The buffer starts with the declaration line; level 0.
    TXMLWriter();
    ~TXMLWriter() override = default;

    void BeginElement(int id) override;
    void OpenElement(int id) override;
    /// The escaped attribute text of the value (EscapeXML).
    void WriteValue(int id, const TXMLValue& value) override;
    /// T or F.
    void WriteBool(int id, bool value) override;
    /// Six decimals, rounded, '.' always (no process locale).
    void WriteFloat(int id, float value) override;
    /// Decimal digits, "-" for negative values.
    void WriteInt(int id, int32_t value) override;
    /// The bytes up to the terminator with & < > " ' escaped.
    void WriteString(int id, const TUTF8String& value) override;
    void EndStartTag(bool hasChildren) override;
    void CloseElement(int id) override;
    /// Nothing at all for an empty list.
    void WriteTextList(int id, const std::vector<TTextEntry>& entries) override;
    void WriteFloatList(int id, const std::vector<float>& values) override;
    void WriteIntList(int id, const std::vector<int>& values) override;
    void WritePointList(int id, const std::vector<wxPoint>& points) override;
    /// Each path as an element "path" whose attribute holds it with backslashes.
    void WritePathList(int id, const std::vector<TUTF8String>& paths) override;
    void WriteSpriteList(int id, const std::vector<TSprite>& sprites) override;
    void WriteRectList(int id, const std::vector<wxRect>& rects) override;
    /// Name, pause, path, mode (and colour key in colour-key mode), then the position element.
    void WriteSprite(int id, const TSprite& sprite) override;
    /// top, left, bottom, right with inclusive edges.
    void WriteRect(int id, const wxRect& rect) override;
    void WritePoint(int id, const wxPoint& point) override;
    /// The path's full text, escaped.
    void WritePath(int id, const wxString& path) override;
    /// Starts a tag by its UTF-8 name.
    virtual void BeginElementByName(const char* name);

    /// BeginElementByName, then EndStartTag(true).
    void OpenElementByName(const char* name);
    /// Closes an element by its UTF-8 name.
    void CloseElement(const char* name);
    /// Decimal digits of a positive value; "0" below 1.
    void WriteColorAttribute(int id, int32_t value);
    /// An attribute whose value is written without escaping.
    void WriteRawAttribute(const char* name, const std::string& value);
    void WriteRawAttribute(const char* name, const wxString& value);
    /// An indented line of text.
    void WriteLine(const wxString& text);
    /// ">", text, "</", name, ">" and CR LF; the level stays.
    void WriteContentAndClose(const char* name, const wxString& text);
    void WriteContentAndClose(int id, const wxString& text);
    /// The declaration line once more.
    void WriteDeclaration();

    /// The text written so far.
    const TMemoryBuffer& GetText() const { return m_text; }
    /// The current nesting level.
    int GetLevel() const { return m_iLevel; }

  protected:
    TMemoryBuffer m_text;

  private:
    /// Asserts the level and appends its tabs (clamped to the allowed range).
    void AppendIndentation();
    void AppendAttributeStart(const char* name);
    void Append(std::string_view bytes);
    void AppendEscaped(std::string_view bytes);
    void AppendDecimal(int32_t value);

    int m_iLevel = 0;
};

/// What the savegame code takes from a writer that keeps its output in memory.
class TBufferedProjectFileWriter
{
  public:
    virtual ~TBufferedProjectFileWriter() = default;
    virtual TMemoryBuffer& GetBuffer() = 0;
    virtual const TMemoryBuffer& GetBufferConst() const = 0;
    /// The writer's file path (empty for an in-memory writer).
    virtual const wxString& GetFileName() const = 0;
};

/// Keeps the text in memory; Finish compresses and scrambles it when the content flags ask.
class TXMLStringWriter : public TXMLWriter, public TBufferedProjectFileWriter
{
  public:
    TXMLStringWriter() = default;
    ~TXMLStringWriter() override = default;

    /// Compresses (0x01) and scrambles (0x02) in place as flagged; false only when compression fails.
    bool Finish() override;
    TMemoryBuffer& GetBuffer() override { return m_text; }
    const TMemoryBuffer& GetBufferConst() const override { return m_text; }
    const wxString& GetFileName() const override { return GetPath(); }
};

/// Writes the text into a file created at construction (the caller tests IsOpened).
class TXMLFileWriter : public TXMLWriter
{
  public:
    explicit TXMLFileWriter(const wxString& path);
    ~TXMLFileWriter() override = default;

    /// Scrambles when flagged, writes the whole text, closes the file and frees the text.
    /// Always true; write errors are not reported.
    bool Finish() override;
    /// Flushes the text to the file once it exceeds 2 MiB, then starts a tag by its wide name.
    void BeginElementFlushing(const wxString& name);

  private:
    /// Scrambles the text when flagged (carrying the key position), writes it and empties it.
    void Flush();

    uint32_t m_iScrambleState = 0;
};
