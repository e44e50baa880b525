/*
 * Converts XML attribute text, names and whole files into the values of the data model, and back.
 * Numbers are widened byte by byte and parsed by wxString, texts and paths pass through UTF-8
 * conversion, and EscapeXML writes a tagged TXMLValue as attribute text. Names live in one
 * process-wide registry without a lock: AddXMLName fills two id-ordered lists and a hash index,
 * which the GetXML functions read. RegisterBaseXMLNames has to run before names from id 100 on are
 * added. LoadXMLFile returns a document that owns the text its nodes point into.
 */
#include "baselib/xmlCommon.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <string_view>

#include "baselib/asciichars.h"
#include "baselib/log.h"

namespace
{

// A block larger than this cannot be described by the signed 32-bit length.
constexpr size_t kMaxUTF8Block = static_cast<size_t>(INT32_MAX) - 1;
// Skin and project XML files are far below this; anything larger is refused
// rather than allocated (a folder opened as a file reports absurd sizes).
constexpr long kMaxXMLFileSize = 256L * 1024 * 1024;

// The widened bytes of an attribute text; only ASCII takes part in numbers.
wxString WidenRange(const char* begin, const char* end)
{
    wxString text;
    if (!begin || end <= begin)
        return text;
    text.reserve(static_cast<size_t>(end - begin));
    // The step through unsigned char keeps a byte such as 0xE9 at 0x00E9; widening a signed char
    // directly would give 0xFFE9. UTF-8 sequences are not decoded here.
    for (const char* p = begin; p < end; ++p)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return text;
}

// Orders two texts by their first differing byte after transform, and by length when one is a
// prefix of the other. Bytes count as signed, so anything from 0x80 up sorts before ASCII: 0xC3 is
// -61 and comes before 'a', which is 97.
template <class Transform> int CompareSigned(std::string_view a, std::string_view b, Transform transform)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<signed char>(transform(a[i]));
        const auto cb = static_cast<signed char>(transform(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

wxString BackslashesToSlashes(wxString text)
{
    for (char16_t& c : text)
        if (c == u'\\')
            c = u'/';
    return text;
}

// One pass of NormalizePath leaves a run of three or four backslashes as two.
wxString NormalizeTwice(wxString path)
{
    NormalizePath(path);
    NormalizePath(path);
    return path;
}

/// Open-addressed index from a name's bytes to its id, kept flat for the readers' many lookups:
/// a slot holds the name's hash, length and place in one byte pool; the last id set for a name wins.
class TXMLNameIndex
{
  public:
    // Probes linearly from the hashed slot until the name or an empty slot turns up. The loop has
    // no other exit, so it relies on Set keeping at least half the table empty.
    int Find(const char* name, size_t length) const
    {
        // Without slots the mask below would wrap to its maximum and the first access would run
        // outside the vector.
        if (m_slots.empty())
            return -1;
        const uint32_t hash = Hash(name, length);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const TSlot& slot = m_slots[i];
            if (slot.id == 0)
                return -1;
            // Hash and length are compared first, so the byte pool is read just for likely
            // matches.
            if (slot.hash == hash && slot.length == length && SameBytes(m_bytes.data() + slot.offset, name, length))
                return slot.id;
        }
    }

    // Adds name or gives an existing name a new id. An id of 0 must not be passed, since 0 marks
    // an empty slot.
    void Set(std::string_view name, int id)
    {
        // Keeps the table at most half full: 2048 slots take 1024 names, and the next one makes
        // 1025 * 2 = 2050 and doubles the table. The test runs before Probe because Probe needs a
        // free slot to stop at.
        if ((m_count + 1) * 2 > m_slots.size())
            Grow();
        const uint32_t hash = Hash(name.data(), name.size());
        TSlot* slot = Probe(hash, name);
        if (slot->id == 0) {
            // The bytes first: a pool that cannot grow leaves no slot pointing past its end.
            const auto offset = static_cast<uint32_t>(m_bytes.size());
            m_bytes.append(name);
            *slot = TSlot{hash, id, offset, static_cast<uint32_t>(name.size())};
            ++m_count;
        } else {
            // A repeated name reuses its slot and bytes, so neither the count nor the pool grows.
            // "DSunused", registered for 59 to 99, ends up with id 99.
            slot->id = id;
        }
    }

    void Clear()
    {
        m_slots.clear();
        m_bytes.clear();
        m_count = 0;
    }

  private:
    // The name is stored as an offset into the pool rather than a pointer, because appending to
    // the pool may move its bytes.
    struct TSlot {
        uint32_t hash = 0;
        int32_t id = 0;
        uint32_t offset = 0;
        uint32_t length = 0;
    };

    // Names are short: word compares without a call.
    static bool SameBytes(const char* a, const char* b, size_t length)
    {
        for (; length >= 8; a += 8, b += 8, length -= 8) {
            // memcpy into local words avoids misaligned reads, since neither name has to start on
            // an 8-byte boundary.
            uint64_t x;
            uint64_t y;
            std::memcpy(&x, a, 8);
            std::memcpy(&y, b, 8);
            if (x != y)
                return false;
        }
        for (; length > 0; ++a, ++b, --length)
            if (*a != *b)
                return false;
        return true;
    }

    // The length and the first and last four bytes: names differ there, and no byte loop is needed.
    static uint32_t Hash(const char* name, size_t length)
    {
        uint32_t head = 0;
        uint32_t tail = 0;
        // From 4 to 7 bytes the two words overlap, which does no harm. Longer names that differ
        // just in the middle get the same hash and are told apart by the byte comparison while
        // probing.
        if (length >= 4) {
            std::memcpy(&head, name, 4);
            std::memcpy(&tail, name + length - 4, 4);
        } else {
            // Shorter names are packed into one word with a zero tail, so "id" gives head 0x6964
            // and no byte past the name is read.
            for (size_t i = 0; i < length; ++i)
                head = (head << 8) | static_cast<unsigned char>(name[i]);
        }
        uint32_t hash = head * 0x9E3779B1u ^ tail * 0x85EBCA77u ^ static_cast<uint32_t>(length) * 0xC2B2AE3Du;
        // The lookups take the low bits of the hash as slot number, so the high bits are folded
        // down into them.
        hash ^= hash >> 15;
        hash *= 0x2C1B3C6Du;
        return hash ^ (hash >> 12);
    }

    /// The slot of name, or the empty slot where it belongs.
    TSlot* Probe(uint32_t hash, std::string_view name)
    {
        // The mask replaces a modulo and is right just for power-of-two sizes, which Grow provides
        // by starting at 2048 and doubling.
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            TSlot& slot = m_slots[i];
            if (slot.id == 0 || (slot.hash == hash && slot.length == name.size() &&
                                 std::string_view(m_bytes.data() + slot.offset, slot.length) == name))
                return &slot;
        }
    }

    void Grow()
    {
        // The new table is allocated before anything changes, so a failed allocation leaves the
        // index as it was.
        std::vector<TSlot> old(std::max<size_t>(m_slots.size() * 2, 2048));
        // The swap comes first because Probe works on m_slots. Each used slot is then placed again
        // by its stored hash, and its offset stays valid because the pool is not touched.
        old.swap(m_slots);
        for (const TSlot& slot : old)
            if (slot.id != 0)
                *Probe(slot.hash, std::string_view(m_bytes.data() + slot.offset, slot.length)) = slot;
    }

    std::vector<TSlot> m_slots;
    std::string m_bytes;
    size_t m_count = 0;
};

// The name with id n is element n - 1 of both lists, which must therefore grow together. The
// separate blocks in utf8Names keep their addresses when the list reallocates, so pointers given
// out earlier remain usable.
struct TXMLNameRegistry {
    std::vector<wxString> names;
    std::vector<std::unique_ptr<char[]>> utf8Names;
    TXMLNameIndex idMap;
    bool registered = false;
};

TXMLNameRegistry& Registry()
{
    // Built on first use, so names can be registered from static initialisers whatever their
    // order.
    static TXMLNameRegistry registry;
    return registry;
}

const wxString& EmptyName()
{
    // GetXMLName returns a reference, so the answer for an unknown id needs an object that
    // outlives the call.
    static const wxString empty;
    return empty;
}

// Ids 1 to 58, in order.
// clang-format off
constexpr const char16_t* kBaseXMLNames[] = {
    /*  1 */ u"x", u"y", u"top", u"left", u"bottom",
    /*  6 */ u"right", u"path", u"position", u"cutting", u"transparent",
    /* 11 */ u"areaInFront", u"name", u"id", u"order", u"Link",
    /* 16 */ u"Links", u"version", u"newId", u"tableId", u"field",
    /* 21 */ u"parentLink", u"rect", u"motiv", u"point", u"string",
    /* 26 */ u"text", u"int", u"standing", u"sprite", u"spritepart",
    /* 31 */ u"spriteparts", u"pause", u"SaveGame", u"float", u"SavedObject",
    /* 36 */ u"LinkAny", u"Clipboard", u"ClipboardObjects", u"type", u"Structures",
    /* 41 */ u"Structure", u"Attribute", u"Field", u"value", u"ValidLinks",
    /* 46 */ u"tablecount", u"ObjFilter", u"ObjFilterPair", u"ObjFilterArray", u"Transparency",
    /* 51 */ u"TranspColor", u"versionedId", u"projectType", u"revision", u"lastModified",
    /* 56 */ u"ClipboardParentTable", u"ClipboardParentField", u"Text",
};
// clang-format on
static_assert(std::size(kBaseXMLNames) == 58);
constexpr int kFirstSchemaXMLId = 100;

bool g_bXMLTableOrder = false;

} // namespace

// ---------------------------------------------------------------- TUTF8String

TUTF8String::TUTF8String(const TUTF8String& other)
{
    *this = other;
}

// The length has to be reset by hand: moving the pointer nulls it but leaves the number, and
// IsNotEmpty looks at the number.
TUTF8String::TUTF8String(TUTF8String&& other) noexcept
    : m_pData(std::move(other.m_pData)), m_iLength(other.m_iLength)
{
    other.m_iLength = 0;
}

TUTF8String::TUTF8String(const char* text)
{
    *this = text;
}

TUTF8String::TUTF8String(const wxString& text)
{
    *this = text;
}

TUTF8String::TUTF8String(const char16_t* text)
{
    if (text)
        *this = wxString(text);
}

TUTF8String::TUTF8String(const char* begin, const char* end)
{
    Assign(begin, end);
}

TUTF8String& TUTF8String::operator=(const TUTF8String& other)
{
    if (this == &other)
        return *this;
    // A block that starts with a zero byte is copied as an empty string, so an allocated buffer
    // that received no text does not pass its size on to the copy.
    if (!other.m_pData || other.m_iLength == 0 || other.m_pData[0] == 0) {
        Clear();
        return *this;
    }
    CopyBlock(other.m_pData.get(), static_cast<size_t>(other.m_iLength));
    return *this;
}

TUTF8String& TUTF8String::operator=(TUTF8String&& other) noexcept
{
    if (this != &other) {
        m_pData = std::move(other.m_pData);
        m_iLength = other.m_iLength;
        other.m_iLength = 0;
    }
    return *this;
}

TUTF8String& TUTF8String::operator=(const char* text)
{
    if (!text || !*text) {
        Clear();
        return *this;
    }
    // The text has at least one byte here, as CopyRange requires. The terminator is left out of n
    // because CopyRange adds it.
    const size_t n = std::strlen(text);
    CopyRange(text, n);
    return *this;
}

TUTF8String& TUTF8String::operator=(const wxString& text)
{
    if (text.empty()) {
        Clear();
        return *this;
    }
    const std::string utf8 = text.ToUTF8();
    // A non-empty wide text can still convert to nothing when all its units are malformed and
    // dropped.
    if (utf8.empty())
        Clear();
    else
        CopyRange(utf8.data(), utf8.size());
    return *this;
}

// Takes a count without terminator or with one, unlike the overload with a length, which stores
// exactly the bytes it is told.
void TUTF8String::Assign(const char* begin, const char* end)
{
    if (!begin || !end || end <= begin) {
        Clear();
        return;
    }
    CopyRange(begin, static_cast<size_t>(end - begin));
}

void TUTF8String::Assign(const char* data, int length)
{
    // length counts the terminator, so "ab" is passed as 3. A leading zero byte means an empty
    // text whatever the length says.
    if (!data || length <= 0 || data[0] == 0) {
        Clear();
        return;
    }
    CopyBlock(data, static_cast<size_t>(length));
}

// Length() reports n at once, before the reader has filled the block, so n must include the
// terminator of the text to come.
void TUTF8String::Allocate(int n)
{
    Clear();
    if (n <= 0)
        return;
    // One spare zero byte past the block keeps c_str() terminated whatever the reader puts in.
    m_pData = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(n) + 1);
    m_pData[static_cast<size_t>(n)] = 0;
    m_iLength = n;
}

void TUTF8String::Clear()
{
    m_pData.reset();
    m_iLength = 0;
}

// count must be at least 1, because the last byte is inspected. "ab" with count 2 and "ab" plus
// its zero with count 3 both give length 3, in a block of 4 bytes with the spare zero at the end.
void TUTF8String::CopyRange(const char* begin, size_t count)
{
    const bool terminated = begin[count - 1] == 0;
    const size_t length = terminated ? count : count + 1;
    // The limit leaves room for the spare byte within the 32-bit range. Beyond it the string
    // becomes empty rather than keeping its old text.
    if (length > kMaxUTF8Block) {
        QJ_ASSERT(length <= kMaxUTF8Block);
        Clear();
        return;
    }
    auto block = std::make_unique_for_overwrite<char[]>(length + 1);
    std::memcpy(block.get(), begin, count);
    block[length - 1] = 0;
    block[length] = 0;
    // The old block is released after the copy, so begin may point into this string's own text.
    m_pData = std::move(block);
    m_iLength = static_cast<int32_t>(length);
}

// Keeps the given length as it is, even when the data has no terminator; the spare zero byte
// behind the block then ends c_str().
void TUTF8String::CopyBlock(const char* data, size_t length)
{
    if (length > kMaxUTF8Block) {
        QJ_ASSERT(length <= kMaxUTF8Block);
        Clear();
        return;
    }
    auto block = std::make_unique_for_overwrite<char[]>(length + 1);
    std::memcpy(block.get(), data, length);
    block[length] = 0;
    m_pData = std::move(block);
    m_iLength = static_cast<int32_t>(length);
}

std::string_view TUTF8String::Content() const
{
    if (!m_pData || m_iLength <= 0)
        return {};
    const size_t length = static_cast<size_t>(m_iLength);
    // A block filled by a reader may lack its terminator; never read past it.
    return std::string_view(m_pData.get(), strnlen(m_pData.get(), length));
}

bool TUTF8String::operator==(const TUTF8String& other) const
{
    if (!IsNotEmpty() || !other.IsNotEmpty())
        return !IsNotEmpty() && !other.IsNotEmpty();
    // Both the stored length and the text up to the first zero must match. A block of 10 bytes
    // holding "ab" differs from one of 3 bytes holding "ab", while bytes behind the first zero are
    // not compared.
    return m_iLength == other.m_iLength && Content() == other.Content();
}

bool TUTF8String::operator==(const char* text) const
{
    // An empty string holds no block and matches null, but not "". Past this test the block length
    // plays no part, so a 10-byte block holding "ab" equals "ab".
    if (!IsNotEmpty() || !text)
        return !IsNotEmpty() && !text;
    return Content() == std::string_view(text);
}

bool TUTF8String::operator==(const wxString& text) const
{
    if (!IsNotEmpty())
        return false;
    const std::string utf8 = text.ToUTF8();
    // One is subtracted for the terminator: "ab" is stored with length 3 and must match 2 UTF-8
    // bytes. A block without a terminator inside its length therefore does not match its own text.
    return static_cast<size_t>(m_iLength - 1) == utf8.size() && Content() == utf8;
}

bool TUTF8String::operator==(const char16_t* text) const
{
    return text && *this == wxString(text);
}

int TUTF8String::Compare(const TUTF8String& other) const
{
    // Strings without a block are ordered here: two of them are equal, and one sorts before any
    // string that has a block.
    if (!m_pData || !other.m_pData)
        return m_pData ? 1 : (other.m_pData ? -1 : 0);
    return CompareSigned(Content(), other.Content(), [](char c) { return c; });
}

int TUTF8String::CompareNoCase(const TUTF8String& other) const
{
    if (!m_pData || !other.m_pData)
        return m_pData ? 1 : (other.m_pData ? -1 : 0);
    return CompareSigned(Content(), other.Content(), AsciiLower);
}

wxString TUTF8String::ToString() const
{
    if (!IsNotEmpty())
        return wxString();
    return FromUTF8(Content());
}

wxString TUTF8String::ToPath() const
{
    if (!IsNotEmpty())
        return wxString();
    return NormalizeTwice(ToString());
}

wxString TUTF8String::ToWideString(int mode) const
{
    wxString text = ToString();
    return mode == 1 ? BackslashesToSlashes(std::move(text)) : text;
}

wxString TUTF8String::ToLower() const
{
    wxString text = ToString();
    text.MakeLower();
    return text;
}

bool TUTF8String::ToDouble(double& out) const
{
    if (!IsNotEmpty())
        return false;
    return ToString().ToDouble(&out);
}

// ---------------------------------------------------------------- TXMLValue

TXMLValue::TXMLValue(TXMLPathTag, const wxString& path) : m_eKind(eXMLValuePath)
{
    if (!path.empty())
        m_path = wxFileName(path);
}

TXMLValue::TXMLValue(TXMLPathTag, const wxString& path, const wxString& baseFolder) : m_eKind(eXMLValuePath)
{
    if (path.empty())
        return;
    m_path = wxFileName(path);
    if (!baseFolder.empty())
        m_path.MakeRelativeTo(wxFileName(baseFolder));
}

wxString EscapeXMLText(const wxString& text)
{
    wxString out(text);
    // "&" first, so that the entities added later are not escaped again.
    out.Replace(u"&", u"&amp;");
    out.Replace(u"<", u"&lt;");
    out.Replace(u">", u"&gt;");
    // Both quote characters are replaced, so the result fits an attribute delimited by either of
    // them.
    out.Replace(u"\"", u"&quot;");
    out.Replace(u"'", u"&apos;");
    return out;
}

wxString EscapeXML(const TXMLValue& value)
{
    switch (value.GetKind()) {
    case eXMLValueInt:
        // GetInt returns an int, so the 32 bits that "%ld" reads in the engine's formatter hold
        // the whole value.
        return wxString::Format(u"%ld", static_cast<long>(value.GetInt()));
    case eXMLValueString:
        return EscapeXMLText(value.GetString());
    case eXMLValueBool:
        // These are the letters that ParseXMLBool reads back.
        return value.GetBool() ? wxString(u"T") : wxString(u"F");
    case eXMLValueFloat:
        // The engine's own formatter always writes '.', whatever the process locale.
        return FormatFloat(u"%f", value.GetFloat());
    case eXMLValuePath:
        return EscapeXMLText(value.GetPathValue().GetFullPath());
    // A default-constructed value has no kind and gives an empty attribute text.
    default:
        return wxString();
    }
}

// ---------------------------------------------------------------- attribute text

bool ParseXMLBool(const char* begin, const char* end)
{
    // The text must be exactly one byte long. "true", an empty range and null all end in the
    // assertion below and give false.
    if (begin && end - begin == 1) {
        switch (*begin) {
        case 'T':
        case 't':
            return true;
        case 'F':
        case 'f':
            return false;
        default:
            QJ_ASSERT(false);
            return false;
        }
    }
    QJ_ASSERT(false);
    return false;
}

double ParseXMLFloat(const char* begin, const char* end)
{
    double value = 0.0;
    WidenRange(begin, end).ToDouble(&value);
    return value;
}

long ParseXMLInt(const char* begin, const char* end)
{
    long value = 0;
    // Parsing stops at the first character that is not part of the number, so "12px" gives 12, and
    // "3000000000" is clamped to 2147483647 although long could hold it.
    WidenRange(begin, end).ToLong(&value, 10);
    return value;
}

wxString XMLTextToString(const char* begin, const char* end)
{
    if (!begin || end <= begin)
        return wxString();
    return FromUTF8(std::string_view(begin, static_cast<size_t>(end - begin)));
}

wxString XMLTextToPath(const char* begin, const char* end)
{
    // Separators are unified before normalising, so mixed forms such as a\b/c and a/b/c reach
    // NormalizePath as the same text.
    return NormalizeTwice(BackslashesToSlashes(XMLTextToString(begin, end)));
}

wxString UIntToString(unsigned value)
{
    return wxString::Format(u"%u", value);
}

// "long" is 64-bit here; the engine's "%ld" reads 32 bits, so the full width is asked for.
wxString LongToString(long value)
{
    return wxString::Format(u"%lld", static_cast<long long>(value));
}

wxString ULongToString(unsigned long value)
{
    return wxString::Format(u"%llu", static_cast<unsigned long long>(value));
}

// ---------------------------------------------------------------- name registry

bool AddXMLName(const wxString& name, int id, int /*flag*/)
{
    TXMLNameRegistry& reg = Registry();
    // Runs on the first registration and not again, since the capacity is then at least 1000.
    // Until that many names are exceeded the list does not move, and references returned by
    // GetXMLName stay valid.
    if (reg.names.size() < 1000 && reg.names.capacity() < 1000) {
        reg.names.reserve(1000);
        reg.utf8Names.reserve(1000);
    }
    // The next id must be the current count plus 1: after 58 names just 59 is accepted. This keeps
    // the id usable as a list position, and testing for id <= 0 first keeps a negative number out
    // of the cast.
    if (id <= 0 || static_cast<size_t>(id) != reg.names.size() + 1) {
        LogAt(eLogError, u"AddXMLName failed: %s", name);
        return false;
    }
    const std::string utf8 = name.ToUTF8();
    auto copy = std::make_unique<char[]>(utf8.size() + 1);
    // The extra byte copies the terminator, which GetXMLNameUTF8 relies on.
    std::memcpy(copy.get(), utf8.c_str(), utf8.size() + 1);
    reg.names.push_back(name);
    reg.utf8Names.push_back(std::move(copy));
    reg.idMap.Set(utf8, id);
    return true;
}

void RegisterBaseXMLNames()
{
    TXMLNameRegistry& reg = Registry();
    // ClearXMLNames leaves this flag set, so after it a call here adds nothing.
    // ResetXMLNameRegistry is the way to register the names again.
    if (reg.registered)
        return;
    reg.registered = true;
    // The table supplies ids 1 to 58 by position, so moving or inserting an entry would shift the
    // ids behind it and break constants such as kXmlName.
    int id = 1;
    for (const char16_t* name : kBaseXMLNames)
        AddXMLName(name, id++);
    // Placeholders up to the first id of the game schema.
    while (id < kFirstSchemaXMLId)
        AddXMLName(u"DSunused", id++);
}

const wxString& GetXMLName(int id)
{
    const TXMLNameRegistry& reg = Registry();
    // Id 1 is element 0. Zero, negative ids and ids above the count fall through to the empty
    // name.
    if (id >= 1 && static_cast<size_t>(id) <= reg.names.size())
        return reg.names[static_cast<size_t>(id) - 1];
    return EmptyName();
}

const char* GetXMLNameUTF8(int id)
{
    const TXMLNameRegistry& reg = Registry();
    if (id >= 1 && static_cast<size_t>(id) <= reg.utf8Names.size())
        return reg.utf8Names[static_cast<size_t>(id) - 1].get();
    return "";
}

int GetXMLId(const char* name)
{
    return name ? GetXMLId(name, std::strlen(name)) : -1;
}

int GetXMLId(const char* name, size_t length)
{
    if (!name)
        return -1;
    // "T12" gives 12 whether or not such a name is registered. A lone "T" or a name such as "Text"
    // goes to the registry.
    if (length >= 2 && name[0] == 'T' && name[1] >= '0' && name[1] <= '9') {
        // Every character after the T counts as a digit; the value wraps like a 32-bit number.
        uint32_t value = 0;
        // "T1a" gives 1 * 10 + (97 - 48) = 59. The sum is unsigned because its wrap-around is
        // defined, where signed overflow would not be: "T4294967297" gives 1.
        for (size_t i = 1; i < length; ++i)
            value = value * 10u + static_cast<uint32_t>(static_cast<int32_t>(name[i]) - 48);
        return static_cast<int>(value);
    }
    return Registry().idMap.Find(name, length);
}

int GetXMLId(const wxString& name)
{
    const std::string utf8 = name.ToUTF8();
    // Looks up the registry directly, so "T12" can give -1 here while the narrow overloads return
    // 12.
    return Registry().idMap.Find(utf8.data(), utf8.size());
}

int GetXMLNameCount()
{
    return static_cast<int>(Registry().names.size());
}

void ClearXMLNames()
{
    TXMLNameRegistry& reg = Registry();
    // Pointers from GetXMLNameUTF8 and references from GetXMLName dangle from here on. GetXMLId
    // still finds the old ids, but their names come back empty.
    reg.utf8Names.clear();
    reg.names.clear();
}

void ResetXMLNameRegistry()
{
    TXMLNameRegistry& reg = Registry();
    ClearXMLNames();
    // Without this step, names from before the reset would still resolve to ids that no longer
    // have an entry.
    reg.idMap.Clear();
    reg.registered = false;
}

// ---------------------------------------------------------------- files and switches

std::unique_ptr<TXMLDocument> LoadXMLFile(const char* path)
{
    if (!path)
        return nullptr;
    // The deleter closes the file on each early return; it is not run for a null handle. Failing
    // to open or measure the file returns null without a log line, while excessive size, bad XML
    // and lack of memory are logged.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (!file)
        return nullptr;
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return nullptr;
    const long size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return nullptr;
    if (size > kMaxXMLFileSize) {
        LogAt(eLogError, u"LoadXMLFile: %s is too large (%lld bytes)", FromUTF8(path),
              static_cast<long long>(size));
        return nullptr;
    }
    // Covers the document, its text buffer and the nodes made while parsing, each of which may run
    // out of memory. Whatever exists by then is freed on the way out.
    try {
        auto doc = std::make_unique<TXMLDocument>();
        // The buffer comes from the document's own pool because rapidxml leaves names and values
        // pointing into the parsed text. A separate buffer would have to outlive the document. The
        // extra byte is for the terminator.
        char* text = doc->allocate_string(nullptr, static_cast<size_t>(size) + 1);
        // Only what was actually read is parsed.
        const size_t got = std::fread(text, 1, static_cast<size_t>(size), file.get());
        // The parser stops at this zero. It is placed by the count actually read, since a short
        // read leaves the rest of the buffer uninitialised.
        text[got] = 0;
        // The file is no longer needed, so it is closed before the parse rather than held open
        // through it.
        file.reset();
        try {
            doc->parse<kXMLParseFlags>(text);
        } catch (const rapidxml::parse_error& e) {
            const char* where = e.where<char>();
            // The offset is computed just for a position inside the text, the terminator included;
            // otherwise the log shows -1. This has to happen before the return, which frees the
            // document and its text.
            const long long offset =
                (where && where >= text && where <= text + got) ? static_cast<long long>(where - text) : -1;
            LogAt(eLogError, u"LoadXMLFile: %s is not valid XML: %s at byte %lld", FromUTF8(path),
                  FromUTF8(e.what()), offset);
            return nullptr;
        }
        return doc;
    } catch (const std::bad_alloc&) {
        LogAt(eLogError, u"LoadXMLFile: out of memory reading %s", FromUTF8(path));
        return nullptr;
    }
}

void SetXMLTableOrder(bool order)
{
    // A plain flag for the whole process, without synchronisation. It keeps its value until the
    // next call, so a caller that wants it for one operation has to set it back.
    g_bXMLTableOrder = order;
}

bool GetXMLTableOrder()
{
    return g_bXMLTableOrder;
}

// ---------------------------------------------------------------- polygon sets

void TPolygonSet::AssignCopies(const std::vector<TPointList>& lists)
{
    Clear();
    // One pointer is stored per list, empty lists included, so GetCount equals lists.size()
    // afterwards.
    m_lists.reserve(lists.size());
    for (const TPointList& list : lists)
        AppendCopy(list);
}

void TPolygonSet::AppendCopy(const TPointList& list)
{
    // Growing the set moves the pointers and not the point lists, so references from Get survive
    // later appends until the set is cleared. The copy is finished before the set changes, which
    // lets list be one of its own elements.
    m_lists.push_back(std::make_unique<TPointList>(list));
}
