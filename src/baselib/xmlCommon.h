#pragma once
// What the project data model and its file formats share: the compact UTF-8
// string of string and path values, the XML name registry (ids <-> names), the
// attribute text helpers and loading a whole XML file into a rapidxml document.
// Walking project XML is the data model's reader; writing is baselib/xmlWriter.h.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "baselib/geometry.h"
#include "baselib/hashtable.h"
#include "baselib/wxfile.h"
#include "baselib/wxstring.h"

/// The UTF-8 value form of string and path fields. An empty text holds no block
/// (data null, length 0); otherwise length counts the bytes and the terminator.
class TUTF8String
{
  public:
    TUTF8String() = default;
    TUTF8String(const TUTF8String& other);
    TUTF8String(TUTF8String&& other) noexcept;
    /// Copies a zero-terminated text; null or "" gives an empty string.
    TUTF8String(const char* text);
    /// The UTF-8 form of a wide text; an empty text gives an empty string.
    TUTF8String(const wxString& text);
    TUTF8String(const char16_t* text);
    /// From the byte range [begin, end); a terminator is added unless the range ends with one.
    TUTF8String(const char* begin, const char* end);
    ~TUTF8String() = default;

    TUTF8String& operator=(const TUTF8String& other);
    TUTF8String& operator=(TUTF8String&& other) noexcept;
    TUTF8String& operator=(const char* text);
    TUTF8String& operator=(const wxString& text);

    /// The byte range [begin, end) as by the range constructor.
    void Assign(const char* begin, const char* end);
    /// Copies a block of length bytes unchanged (length counts the terminator).
    void Assign(const char* data, int length);
    /// An uninitialised block of n bytes for a reader that fills it (GetBuffer); 0 empties.
    void Allocate(int n);
    /// Frees the block: data null, length 0.
    void Clear();

    /// The block to fill after Allocate; null when empty. Always followed by one spare zero byte.
    char* GetBuffer() { return m_pData.get(); }
    /// The block, or null when empty.
    const char* GetData() const { return m_pData.get(); }
    /// The text, "" when empty.
    const char* c_str() const { return m_pData ? m_pData.get() : ""; }
    /// Bytes in the block, terminator included; 0 when empty.
    int Length() const { return m_iLength; }
    bool IsNotEmpty() const { return m_iLength != 0; }

    /// Both empty, or equal length and equal bytes.
    bool operator==(const TUTF8String& other) const;
    /// Byte-for-byte with a C string; an empty string equals only null.
    bool operator==(const char* text) const;
    /// Against the UTF-8 form of a wide text; an empty string equals no wide text.
    bool operator==(const wxString& text) const;
    bool operator==(const char16_t* text) const;

    /// -1, 0 or 1 comparing bytes as signed chars; null first, a prefix before the longer text.
    int Compare(const TUTF8String& other) const;
    /// The same after ASCII lower-casing of each byte.
    int CompareNoCase(const TUTF8String& other) const;

    /// The wide text; empty for an empty string.
    wxString ToString() const;
    /// The wide text of a string field value.
    wxString GetText() const { return ToString(); }
    /// The wide text of a path field value, separators as stored.
    wxString GetPath() const { return ToString(); }
    /// The wide text normalised twice as a path (backslashes, no doubled separators).
    wxString ToPath() const;
    /// The wide text; mode 1 also turns every backslash into a slash.
    wxString ToWideString(int mode) const;
    /// The wide text with every unit lower-cased.
    wxString ToLower() const;
    /// Parses the text as a double (locale-free); false and out untouched when empty.
    bool ToDouble(double& out) const;

  private:
    /// Copies count bytes and adds a terminator when the last copied byte is not zero.
    void CopyRange(const char* begin, size_t count);
    void CopyBlock(const char* data, size_t length);
    /// The bytes before the terminator (or the whole block when it has none).
    std::string_view Content() const;

    std::unique_ptr<char[]> m_pData;
    int32_t m_iLength = 0;
};

/// One language's text of a text row.
struct TTextEntry {
    TUTF8String entryText;
    /// Path of the speech file.
    TUTF8String soundFile;
    /// Number of the language object, -1 none.
    int language = -1;

    bool operator==(const TTextEntry& other) const = default;
};

enum eXMLValueKind : int32_t {
    eXMLValueNone = 0,
    eXMLValueInt = 1,
    eXMLValueString = 2,
    eXMLValueBool = 3,
    eXMLValueFloat = 4,
    eXMLValuePath = 5,
};

/// Selects the path constructors of TXMLValue, whose text would otherwise be a string.
struct TXMLPathTag {
};
constexpr TXMLPathTag kXMLPath{};

/// A tagged value written as the text of one XML attribute (EscapeXML).
class TXMLValue
{
  public:
    TXMLValue() = default;
    TXMLValue(int value) : m_iValue(value), m_eKind(eXMLValueInt) {}
    TXMLValue(const wxString& value) : m_strValue(value), m_eKind(eXMLValueString) {}
    TXMLValue(const char16_t* value) : TXMLValue(wxString(value ? value : u"")) {}
    TXMLValue(bool value) : m_bValue(value), m_eKind(eXMLValueBool) {}
    TXMLValue(float value) : m_fValue(value), m_eKind(eXMLValueFloat) {}
    /// Narrow text would silently become a bool.
    TXMLValue(const char*) = delete;
    /// A path; an empty text leaves the path empty.
    TXMLValue(TXMLPathTag, const wxString& path);
    /// A path made relative to baseFolder when both are non-empty.
    TXMLValue(TXMLPathTag, const wxString& path, const wxString& baseFolder);

    eXMLValueKind GetKind() const { return m_eKind; }
    int GetInt() const { return m_iValue; }
    const wxString& GetString() const { return m_strValue; }
    bool GetBool() const { return m_bValue; }
    float GetFloat() const { return m_fValue; }
    const wxFileName& GetPathValue() const { return m_path; }

  private:
    int32_t m_iValue = 0;
    wxString m_strValue;
    bool m_bValue = false;
    float m_fValue = 0.0f;
    wxFileName m_path;
    eXMLValueKind m_eKind = eXMLValueNone;
};

/// Replaces & < > " ' by their entities, & first; everything else stays.
wxString EscapeXMLText(const wxString& text);
/// The attribute text of a value: ints "%ld", bools T/F, floats "%f", strings and paths escaped.
wxString EscapeXML(const TXMLValue& value);

/// One of T t F f; anything else asserts and gives false. [begin, end) need not be terminated.
bool ParseXMLBool(const char* begin, const char* end);
/// Decimal text to double the way atof reads it, without the process locale; 0.0 when empty.
double ParseXMLFloat(const char* begin, const char* end);
/// Decimal text to an integer the way atol reads it, clamped to the 32-bit range.
long ParseXMLInt(const char* begin, const char* end);
/// The wide text of a UTF-8 range.
wxString XMLTextToString(const char* begin, const char* end);
/// The wide text as a normalised path with backslashes.
wxString XMLTextToPath(const char* begin, const char* end);

/// Decimal texts through the engine's formatter, the full width of each type
/// ("%d" of an int is IntToString in baselib/format.h).
wxString UIntToString(unsigned value);
wxString LongToString(long value);
wxString ULongToString(unsigned long value);

/// Registers name under id; ids must follow each other from 1. Logs "AddXMLName failed: "
/// and the name and returns false when id is out of sequence. flag is not used.
bool AddXMLName(const wxString& name, int id, int flag = 1);
/// Registers the generic names 1 to 58 and "DSunused" for 59 to 99, once per process.
void RegisterBaseXMLNames();

/// Ids of the base names that the data model reads and writes by id.
constexpr int kXmlName = 12;
constexpr int kXmlId = 13;
constexpr int kXmlOrder = 14;
constexpr int kXmlLink = 15;
constexpr int kXmlVersion = 17;
constexpr int kXmlNewId = 18;
constexpr int kXmlTableId = 19;
constexpr int kXmlParentLink = 21;
constexpr int kXmlLinkAny = 36;
constexpr int kXmlVersionedId = 52;
constexpr int kXmlProjectType = 53;
constexpr int kXmlRevision = 54;
constexpr int kXmlLastModified = 55;
/// The name of id, or an empty string for an unknown id.
const wxString& GetXMLName(int id);
/// The UTF-8 name of id, or "" for an unknown id; valid until ClearXMLNames.
const char* GetXMLNameUTF8(int id);
/// The id of name: "T" and a digit give the number after the T without a lookup
/// (unchecked digits, 32-bit wrap-around); otherwise the registry; -1 when unknown.
int GetXMLId(const char* name);
/// The same for the length bytes at name (no terminator needed).
int GetXMLId(const char* name, size_t length);
/// The registered id of name (no numeric shortcut); -1 when unknown.
int GetXMLId(const wxString& name);
/// Number of registered names (the highest id).
int GetXMLNameCount();
/// Frees the names; the id map and the registered-once guard stay. Shutdown only.
void ClearXMLNames();
/// Forgets names, id map and guard, as before start-up. For tests and full restarts.
void ResetXMLNameRegistry();

/// Parse flags shared by every rapidxml parse of project and skin XML.
constexpr int kXMLParseFlags = rapidxml::parse_default;
using TXMLDocument = rapidxml::xml_document<char>;

/// Reads a whole file and parses it in place; null (with a log line) when the file
/// cannot be read or does not parse. The document owns the text.
std::unique_ptr<TXMLDocument> LoadXMLFile(const char* path);

/// Whether the project puts its tables into the fixed write order around XML I/O. False at start.
void SetXMLTableOrder(bool order);
bool GetXMLTableOrder();

/// Same element count and pairwise equal elements (floats by value, strings byte-wise).
template <class T> bool AreListsEqual(const std::vector<T>& a, const std::vector<T>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

/// A set of separately owned point lists (polygons); the set deletes them.
class TPolygonSet
{
  public:
    using TPointList = std::vector<wxPoint>;

    /// Clears the set, then adds a copy of each list.
    void AssignCopies(const std::vector<TPointList>& lists);
    /// Appends a copy of one list.
    void AppendCopy(const TPointList& list);
    void Clear() { m_lists.clear(); }

    size_t GetCount() const { return m_lists.size(); }
    const TPointList& Get(size_t index) const { return *m_lists[index]; }

  private:
    std::vector<std::unique_ptr<TPointList>> m_lists;
};
