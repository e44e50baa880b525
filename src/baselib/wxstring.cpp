/*
 * Converts text between UTF-8 and UTF-16 and builds the searching, comparing, editing and number
 * parsing of wxString, a std::u16string, on top. The raw-buffer conversions pick a counting or a
 * writing instance of one decoder and one encoder. The allocating ones reserve an upper bound,
 * convert in a single pass and shrink the result. Malformed sequences and unpaired surrogates are
 * dropped instead of being replaced or reported, so converted text can be shorter than its source
 * suggests. Case folding and comparison work on single UTF-16 units, independent of any locale.
 * Apart from constant tables nothing is shared between calls.
 */
#include "baselib/wxstring.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Continuation counts for lead bytes 0x80..0xFF, in rows of 16.
constexpr uint8_t kContinuationCount[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // A0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // B0
    0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // C0 (C0, C1 overlong)
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // D0
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, // E0
    3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // F0 (F5.. invalid)
};
// Both tables are indexed by the continuation count, 0 to 3. The mask keeps the payload bits of
// the lead byte: 0xC3 has one continuation, and 0xC3 & 0x1F leaves 3.
constexpr uint8_t kLeadMask[4] = {0x7F, 0x1F, 0x0F, 0x07};
// A decoded value below the entry for its length is overlong, meaning that a shorter sequence
// could have held it.
constexpr uint32_t kSmallestCodePoint[4] = {0, 0x80, 0x800, 0x10000};
// Four-byte sequences carry at most 21 bits, so no decoded value can equal this marker.
constexpr uint32_t kMalformed = 0xFFFFFFFFu;

// The set that Trim removes. It is narrower than IsCSpace: vertical tab and form feed are not in
// it.
bool IsSpaceUnit(char16_t c)
{
    return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r';
}

// The C library's isspace in the classic locale.
bool IsCSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Letters of either case continue after 9, so z is 35. The 99 for everything else is above the
// largest base, 36, so a single "digit >= base" test ends a number at foreign characters and at
// digits too large for the base.
int DigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z')
        return c - u'A' + 10;
    return 99;
}

// Pieces between neighbouring separators are kept even when empty, but nothing is added after a
// final separator: "a,,b," gives "a", "" and "b", and empty text gives an empty list. make turns
// each view into an element that owns its text.
template <class StringT, class CharT>
void SplitGeneric(std::vector<StringT>& list, std::basic_string_view<CharT> text, CharT separator,
                  StringT (*make)(std::basic_string_view<CharT>))
{
    // The list is emptied before the text is read, so text must not be one of the list's own
    // elements.
    list.clear();
    size_t start = 0;
    while (start < text.size()) {
        const size_t pos = text.find(separator, start);
        if (pos == std::basic_string_view<CharT>::npos) {
            list.push_back(make(text.substr(start)));
            return;
        }
        list.push_back(make(text.substr(start, pos - start)));
        start = pos + 1;
    }
}

std::string MakeNarrow(std::string_view piece)
{
    return std::string(piece);
}

wxString MakeFromUTF8(std::string_view piece)
{
    return FromUTF8(piece);
}

wxString MakeWide(std::u16string_view piece)
{
    return wxString(piece);
}

// Rough decimal magnitude of a strtod-style number, used only to tell an
// overflow from an underflow when the exact parse reports out-of-range.
bool LooksLikeOverflow(std::string_view digits)
{
    // Counts the digits before the point from the first non-zero one, or, when there are none,
    // minus the zeros directly after the point. The exponent is then added: "1e400" gives 401 and
    // is an overflow, "0.001e-400" gives -402 and is an underflow.
    long long magnitude = 0;
    bool seenNonZero = false;
    bool inFraction = false;
    size_t i = 0;
    for (; i < digits.size(); ++i) {
        const char c = digits[i];
        if (c == '.') {
            inFraction = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        if (!inFraction) {
            if (seenNonZero || c != '0') {
                seenNonZero = true;
                ++magnitude;
            }
        } else if (!seenNonZero) {
            if (c == '0')
                --magnitude;
            else
                seenNonZero = true;
        }
    }
    if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
        long long exponent = 0;
        bool negative = false;
        ++i;
        if (i < digits.size() && (digits[i] == '+' || digits[i] == '-'))
            negative = digits[i++] == '-';
        // The cap keeps an exponent of any length from overflowing the sum, while its sign still
        // decides the result.
        for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i)
            exponent = std::min(exponent * 10 + (digits[i] - '0'), 1000000000LL);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Conversions

int UTF8SequenceLength(uint8_t lead)
{
    if (lead < 0x80)
        return 1;
    // Stray continuation bytes and invalid leads count as length 1, so a caller stepping by this
    // value always moves forward.
    return kContinuationCount[lead - 0x80] + 1;
}

// Expects pos just after the lead byte and moves it over the continuation bytes it accepts. ASCII
// leads are refused because the caller handles them itself. Values above 0x10FFFF can still come
// back, and the caller has to reject them.
uint32_t DecodeUTF8Sequence(uint8_t lead, const uint8_t*& pos, const uint8_t* end)
{
    if (lead < 0x80)
        return kMalformed;
    const int count = kContinuationCount[lead - 0x80];
    if (count == 0 || end - pos < count)
        return kMalformed;
    uint32_t value = lead & kLeadMask[count];
    for (int i = 0; i < count; ++i) {
        // On a byte that is no continuation, pos stays on it, so the decoder resumes there and a
        // valid character after a broken sequence survives. In C3 41 only the C3 is lost and "A"
        // is decoded next.
        const uint8_t byte = *pos;
        if (byte < 0x80 || byte > 0xBF)
            return kMalformed;
        value = (value << 6) | (byte & 0x3Fu);
        ++pos;
    }
    // E0 80 80 has a valid shape but decodes to 0, which is below 0x800, so it is refused as
    // overlong.
    if (value < kSmallestCodePoint[count])
        return kMalformed;
    return value;
}

namespace {

// The top bit of each of eight bytes; when none is set, all eight are ASCII.
constexpr uint64_t kAsciiBytes = 0x8080808080808080ull;
// The same test for four UTF-16 units: a bit set under this mask means that a unit is 0x80 or
// more.
constexpr uint64_t kAsciiUnits = 0xFF80FF80FF80FF80ull;

/// Units that the UTF-8 text can decode to at most: one per byte that is not a continuation
/// byte, two per four-byte lead. Exact for well-formed text.
size_t UTF16UnitBound(const uint8_t* text, size_t length)
{
    size_t units = 0;
    // For "a", E2 82 AC and F0 9F 98 80 this adds 1, 1 and 2. Dropped bytes can only make the real
    // count smaller, which is what lets callers use the sum as a buffer size.
    for (size_t i = 0; i < length; ++i)
        units += static_cast<size_t>((text[i] & 0xC0) != 0x80) + static_cast<size_t>(text[i] >= 0xF0);
    return units;
}

/// Bytes that the UTF-16 text can encode to at most: three per surrogate, else exact.
size_t UTF8ByteBound(const char16_t* text, size_t length)
{
    size_t bytes = 0;
    // U+00E9 adds 2. A surrogate pair adds 6 although it encodes to 4 bytes, so the result has to
    // be cut after converting.
    for (size_t i = 0; i < length; ++i)
        bytes += 1 + static_cast<size_t>(text[i] >= 0x80) + static_cast<size_t>(text[i] >= 0x800);
    return bytes;
}

/// The decoder behind UTF8ToUTF16: ASCII runs eight bytes at a time, well-formed sequences of
/// two and three bytes inline, everything else through DecodeUTF8Sequence, which decides what
/// is dropped.
template <bool kCounting>
int DecodeUTF8(const uint8_t* pos, const uint8_t* const end, char16_t* dest, size_t capacity)
{
    size_t written = 0;
    while (pos < end) {
        // The first byte is tested before loading eight, so non-ASCII text skips the load. Near
        // the end of the input or the buffer, the code below takes over with one character at a
        // time.
        if (end - pos >= 8 && *pos < 0x80 && (kCounting || capacity - written >= 8)) {
            uint64_t word;
            // memcpy because pos need not be aligned for a 64-bit read.
            std::memcpy(&word, pos, sizeof(word));
            if ((word & kAsciiBytes) == 0) {
                if (!kCounting)
                    for (int i = 0; i < 8; ++i)
                        dest[written + i] = pos[i];
                written += 8;
                pos += 8;
                continue;
            }
        }
        const uint8_t byte = *pos++;
        uint32_t value;
        if (byte < 0x80) {
            value = byte;
        } else if (byte >= 0xC2 && byte < 0xE0 && pos < end && (pos[0] & 0xC0) == 0x80) {
            // The inline cases accept only what DecodeUTF8Sequence would accept as well: leads
            // from 0xC2 up, and after 0xE0 a byte of at least 0xA0, which excludes overlong forms.
            // C3 A9 becomes (3 << 6) | 0x29 = 0xE9.
            value = ((byte & 0x1Fu) << 6) | (pos[0] & 0x3Fu);
            pos += 1;
        } else if ((byte & 0xF0) == 0xE0 && end - pos >= 2 && (pos[0] & 0xC0) == 0x80 && (pos[1] & 0xC0) == 0x80 &&
                   (byte != 0xE0 || pos[0] >= 0xA0)) {
            value = ((byte & 0x0Fu) << 12) | ((pos[0] & 0x3Fu) << 6) | (pos[1] & 0x3Fu);
            pos += 2;
        } else {
            // pos has already been advanced past whatever was consumed, so dropping the sequence
            // is just a matter of going on with the loop.
            value = DecodeUTF8Sequence(byte, pos, end);
            if (value == kMalformed || value > 0x10FFFF)
                continue;
        }
        if (value <= 0xFFFF) {
            if (!kCounting) {
                // -1 reports a full buffer; the units stored before that stay in dest.
                if (written >= capacity)
                    return -1;
                dest[written] = static_cast<char16_t>(value);
            }
            ++written;
        } else {
            if (!kCounting) {
                if (capacity - written < 2)
                    return -1;
                // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give 0xD83D, and its
                // lower ten, 0x200, give 0xDC00. Subtracting 0x10000 does not touch the lower ten
                // bits, so the second line can use value directly.
                dest[written] = static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
                dest[written + 1] = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
            }
            written += 2;
        }
    }
    return static_cast<int>(written);
}

/// The encoder behind UTF16ToUTF8; unpaired surrogates are dropped. ASCII runs go four units
/// at a time; other units below the surrogates are encoded into one four-byte store.
static_assert(std::endian::native == std::endian::little, "EncodeUTF8 stores the first byte lowest");
// With kCounting nothing is stored and dest may be null; the result is the size needed. Otherwise
// -1 is returned when the next character does not fit as a whole, so a sequence is never cut in
// the middle.
template <bool kCounting>
int EncodeUTF8(const char16_t* text, size_t length, uint8_t* dest, size_t capacity)
{
    size_t written = 0;
    size_t i = 0;
    while (i < length) {
        if (length - i >= 4 && (kCounting || capacity - written >= 4)) {
            uint64_t word;
            std::memcpy(&word, text + i, sizeof(word));
            if ((word & kAsciiUnits) == 0) {
                if (!kCounting)
                    for (int k = 0; k < 4; ++k)
                        dest[written + k] = static_cast<uint8_t>(text[i + k]);
                written += 4;
                i += 4;
                continue;
            }
        }
        const uint32_t unit = text[i++];
        const bool surrogate = (unit & 0xF800) == 0xD800;
        // The store below writes four bytes whatever the character needs, so four must be free.
        // The surplus is overwritten by the next character or lies beyond the returned count. With
        // less room the exact path further down is used.
        if (!surrogate && (kCounting || capacity - written >= 4)) {
            const uint32_t n = 1 + static_cast<uint32_t>(unit >= 0x80) + static_cast<uint32_t>(unit >= 0x800);
            if (!kCounting) {
                // The bytes are packed with the first in the lowest position: 0xE9 gives C3, then
                // A9. All three forms are computed and the length picks one.
                const uint32_t two = (0xC0 | (unit >> 6)) | ((0x80 | (unit & 0x3F)) << 8);
                const uint32_t three =
                    (0xE0 | (unit >> 12)) | ((0x80 | ((unit >> 6) & 0x3F)) << 8) | ((0x80 | (unit & 0x3F)) << 16);
                const uint32_t bytes = n == 1 ? unit : n == 2 ? two : three;
                std::memcpy(dest + written, &bytes, sizeof(bytes)); // little-endian: first byte first
            }
            written += n;
            continue;
        }
        uint8_t bytes[4];
        size_t n = 0;
        if (unit < 0x80) {
            bytes[n++] = static_cast<uint8_t>(unit);
        } else if (unit < 0x800) {
            bytes[n++] = static_cast<uint8_t>(0xC0 | (unit >> 6));
            bytes[n++] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
        } else if (surrogate) {
            // Only the unpaired unit itself is skipped. i still points at the unit after it, which
            // is then encoded on its own.
            if (unit > 0xDBFF || i >= length || text[i] < 0xDC00 || text[i] > 0xDFFF)
                continue; // unpaired surrogate: dropped
            // D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 = 0x1F600, written as F0 9F 98 80.
            const uint32_t v = ((unit & 0x3FF) << 10) + (text[i] & 0x3FFu) + 0x10000;
            ++i;
            bytes[n++] = static_cast<uint8_t>(0xF0 | (v >> 18));
            bytes[n++] = static_cast<uint8_t>(0x80 | ((v >> 12) & 0x3F));
            bytes[n++] = static_cast<uint8_t>(0x80 | ((v >> 6) & 0x3F));
            bytes[n++] = static_cast<uint8_t>(0x80 | (v & 0x3F));
        } else {
            bytes[n++] = static_cast<uint8_t>(0xE0 | (unit >> 12));
            bytes[n++] = static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F));
            bytes[n++] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
        }
        if (!kCounting) {
            if (capacity - written < n)
                return -1;
            std::memcpy(dest + written, bytes, n);
        }
        written += n;
    }
    return static_cast<int>(written);
}

} // namespace

// Returns the units written, or -1 when dest is too small. Capacity 0 asks for the count alone and
// leaves dest untouched, so it never reports a full buffer. length rules, not a terminator: zero
// bytes inside the text are converted like other characters.
int UTF8ToUTF16(const char* text, size_t length, char16_t* dest, size_t capacity)
{
    if (!text)
        return 0;
    const uint8_t* pos = reinterpret_cast<const uint8_t*>(text);
    if (capacity == 0)
        return DecodeUTF8<true>(pos, pos + length, nullptr, 0);
    return DecodeUTF8<false>(pos, pos + length, dest, capacity);
}

// The counterpart of UTF8ToUTF16, with the same meaning of null text, zero capacity and -1.
int UTF16ToUTF8(const char16_t* text, size_t length, char* dest, size_t capacity)
{
    if (!text)
        return 0;
    if (capacity == 0)
        return EncodeUTF8<true>(text, length, nullptr, 0);
    return EncodeUTF8<false>(text, length, reinterpret_cast<uint8_t*>(dest), capacity);
}

// The allocating conversions size their result from a bound that is exact for well-formed
// text, convert in one pass and cut the result to what was written.

int AssignUTF8(wxString& str, const char* text)
{
    // Null, empty or wholly undecodable text returns 0 and leaves str as it was, so a caller that
    // needs it emptied must clear it first.
    if (!text || !*text)
        return 0;
    const size_t length = std::strlen(text);
    const size_t bound = UTF16UnitBound(reinterpret_cast<const uint8_t*>(text), length);
    if (bound == 0)
        return 0;
    // Converted into a separate string, so that str changes only once there is a result.
    wxString converted;
    converted.resize(bound);
    const int count = UTF8ToUTF16(text, length, converted.data(), bound);
    if (count <= 0)
        return 0;
    converted.resize(static_cast<size_t>(count));
    str = std::move(converted);
    return count;
}

// Reads up to the first zero unit. dest keeps its old content when text is null or nothing comes
// out of the conversion.
void WideToUTF8(std::string& dest, const char16_t* text)
{
    if (!text)
        return;
    const size_t length = std::char_traits<char16_t>::length(text);
    std::string converted = ToUTF8(std::u16string_view(text, length));
    if (!converted.empty())
        dest = std::move(converted);
}

// Takes the whole view, zero bytes included, and returns an empty string when nothing can be
// decoded.
wxString FromUTF8(std::string_view utf8)
{
    wxString out;
    const size_t bound = UTF16UnitBound(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
    if (bound == 0)
        return out;
    out.resize(bound);
    const int count = UTF8ToUTF16(utf8.data(), utf8.size(), out.data(), bound);
    out.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return out;
}

// Zero units in the view are encoded too, unlike in the wxString members of this name, which stop
// at the first one.
std::string ToUTF8(std::u16string_view text)
{
    std::string out;
    const size_t bound = UTF8ByteBound(text.data(), text.size());
    if (bound == 0)
        return out;
    out.resize(bound);
    const int count = UTF16ToUTF8(text.data(), text.size(), out.data(), bound);
    out.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return out;
}

// One unit in, one unit out, so lowering never changes a text's length. Units outside the listed
// ranges, surrogates among them, are returned unchanged.
char16_t WideToLower(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    // Latin-1 capitals, except the multiplication sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 32);
    // Latin Extended-A pairs.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return static_cast<char16_t>(c | 1);
    // In these two ranges the capitals are odd and the small letter follows: 0x141 becomes 0x142.
    // In the ranges above, capitals are even, so setting the lowest bit is enough there.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    if (c == 0x178)
        return 0xFF;
    // Greek.
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        return static_cast<char16_t>(c + 32);
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return static_cast<char16_t>(c + 37);
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return static_cast<char16_t>(c + 63);
    // Cyrillic.
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<char16_t>(c + 80);
    if (c >= 0x410 && c <= 0x42F)
        return static_cast<char16_t>(c + 32);
    return c;
}

// Compares unit by unit and with regard to case; a null argument matches nothing.
bool MatchWildcard(const char16_t* text, const char16_t* pattern)
{
    if (!text || !pattern)
        return false;
    while (*text && *pattern) {
        if (*pattern == u'*') {
            // The star stays in place while text advances, until the character after it turns up;
            // both are then passed together. For "*.txt" on "a.txt" the star absorbs "a", the "."
            // moves the pattern on to "txt", and the rest is compared literally.
            if (pattern[1] == *text)
                pattern += 2;
        } else {
            if (*pattern != *text)
                return false;
            ++pattern;
        }
        ++text;
    }
    return *pattern == *text || *pattern == u'*';
}

void SplitNarrow(std::vector<std::string>& list, const std::string& text, char separator)
{
    SplitGeneric<std::string, char>(list, text, separator, &MakeNarrow);
}

void SplitUTF8(std::vector<wxString>& list, const std::string& text, char separator)
{
    // The split happens on bytes, before decoding. An ASCII separator cannot occur inside a
    // multi-byte sequence, so characters stay whole.
    SplitGeneric<wxString, char>(list, text, separator, &MakeFromUTF8);
}

void SplitWide(std::vector<wxString>& list, const wxString& text, char16_t separator)
{
    SplitGeneric<wxString, char16_t>(list, std::u16string_view(text), separator, &MakeWide);
}

// ---------------------------------------------------------------------------
// wxString

wxString::wxString(const char* utf8)
{
    // Null or empty text leaves the new string empty.
    AssignUTF8(*this, utf8);
}

// Going through signed char makes the result the same whether plain char is signed or not: values
// from 0x80 up are sign-extended, so 0xE9 becomes the unit 0xFFE9, not 0x00E9.
wxString::wxString(char c)
    : std::u16string(1, static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c))))
{
}

// Orders by unit value; when one string is the beginning of the other, the shorter comes first.
int wxString::Cmp(const wxString& other) const
{
    const size_t n = std::min(size(), other.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t a = (*this)[i];
        const char16_t b = other[i];
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (size() == other.size())
        return 0;
    return size() < other.size() ? -1 : 1;
}

int wxString::CmpNoCase(const wxString& other) const
{
    const size_t n = std::min(size(), other.size());
    for (size_t i = 0; i < n; ++i) {
        // Lowering both sides also settles the order against characters between the two alphabets:
        // "_" (0x5F) sorts before "A" here, taken as 0x61, but after it in Cmp.
        const char16_t a = WideToLower((*this)[i]);
        const char16_t b = WideToLower(other[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (size() == other.size())
        return 0;
    return size() < other.size() ? -1 : 1;
}

int wxString::Find(const wxString& sub) const
{
    const size_t pos = find(sub);
    return pos == npos ? -1 : static_cast<int>(pos);
}

int wxString::Find(char16_t ch) const
{
    const size_t pos = find(ch);
    return pos == npos ? -1 : static_cast<int>(pos);
}

wxString wxString::Mid(size_t first, int count) const
{
    if (first >= size())
        return wxString();
    const size_t rest = size() - first;
    // A negative count means the rest of the string. It is tested before the cast, which would
    // turn it into a huge value. Mid(2, 10) of five characters gives the last three.
    const size_t n = (count < 0 || static_cast<size_t>(count) > rest) ? rest : static_cast<size_t>(count);
    return wxString(std::u16string_view(*this).substr(first, n));
}

wxString wxString::AfterFirst(char16_t ch) const
{
    const size_t pos = find(ch);
    // A missing ch gives an empty string here but the whole string in BeforeFirst, so for "key"
    // without "=" the two yield "" and "key".
    if (pos == npos)
        return wxString();
    return wxString(std::u16string_view(*this).substr(pos + 1));
}

wxString wxString::BeforeFirst(char16_t ch) const
{
    const size_t pos = find(ch);
    if (pos == npos)
        return *this;
    return wxString(std::u16string_view(*this).substr(0, pos));
}

wxString& wxString::MakeLower()
{
    for (char16_t& c : *this)
        c = WideToLower(c);
    return *this;
}

wxString& wxString::Trim()
{
    size_t begin = 0;
    size_t end = size();
    while (begin < end && IsSpaceUnit((*this)[begin]))
        ++begin;
    while (end > begin && IsSpaceUnit((*this)[end - 1]))
        --end;
    if (begin == 0 && end == size())
        return *this;
    // The tail goes first, because erasing the front would shift the index in end. For "  ab "
    // begin is 2 and end is 4. In a string of spaces both reach the size and everything is erased.
    erase(end);
    erase(0, begin);
    return *this;
}

size_t wxString::Replace(const wxString& oldText, const wxString& newText)
{
    // An empty oldText would be found again at the same position forever.
    if (oldText.empty())
        return 0;
    size_t pos = find(oldText);
    if (pos == npos)
        return 0;
    // Built in one pass: replacing in place would move the rest of the text once for every
    // occurrence, which makes long texts with many occurrences take quadratic time.
    std::u16string result;
    result.reserve(size());
    size_t count = 0;
    size_t from = 0;
    while (pos != npos) {
        result.append(*this, from, pos - from);
        result.append(newText);
        ++count;
        // The search goes on behind the match in the old text, so inserted text is never searched:
        // replacing "aa" by "a" in "aaa" gives "aa" and a count of 1.
        from = pos + oldText.size();
        pos = find(oldText, from);
    }
    result.append(*this, from, npos);
    // Assigned only at the end, so oldText or newText may be this very string.
    std::u16string::operator=(std::move(result));
    return count;
}

wxString& wxString::Prepend(const wxString& other)
{
    insert(0, other);
    return *this;
}

bool wxString::IsNumber() const
{
    if (empty())
        return false;
    // Checks characters, not the form of a number: a sign or a space fails, while several points
    // pass.
    for (char16_t c : *this) {
        if (!((c >= u'0' && c <= u'9') || c == u'.'))
            return false;
    }
    return true;
}

// Returns true for every input. Text without digits and a base outside 0 and 2 to 36 store 0;
// parsing stops quietly at the first character that is no digit of the base.
bool wxString::ToLong(long* result, int base) const
{
    // The values of a 32-bit strtol: out-of-range text saturates.
    constexpr long long kMax = INT32_MAX;
    // One more than kMax, because -2147483648 is a valid result while 2147483648 has to saturate
    // to 2147483647.
    constexpr long long kMinMagnitude = static_cast<long long>(INT32_MAX) + 1;
    long value = 0;
    if (base == 0 || (base >= 2 && base <= 36)) {
        size_t i = 0;
        const size_t n = size();
        while (i < n && IsCSpace((*this)[i]))
            ++i;
        bool negative = false;
        if (i < n && ((*this)[i] == u'+' || (*this)[i] == u'-'))
            negative = (*this)[i++] == u'-';
        // "0x" counts as a prefix only with a hex digit behind it. In "0xg" just the leading 0 is
        // read, and the result is 0.
        const bool hexPrefix = i + 1 < n && (*this)[i] == u'0' && ((*this)[i + 1] == u'x' || (*this)[i + 1] == u'X')
                               && i + 2 < n && DigitValue((*this)[i + 2]) < 16;
        if (base == 0)
            base = hexPrefix ? 16 : ((i < n && (*this)[i] == u'0') ? 8 : 10);
        if (base == 16 && hexPrefix)
            i += 2;
        long long magnitude = 0;
        bool overflow = false;
        for (; i < n; ++i) {
            const int digit = DigitValue((*this)[i]);
            if (digit >= base)
                break;
            magnitude = magnitude * base + digit;
            // Clamping at every step keeps the next multiplication far inside long long, however
            // many digits follow.
            if (magnitude > kMinMagnitude) {
                overflow = true;
                magnitude = kMinMagnitude;
            }
        }
        if (negative)
            value = static_cast<long>(overflow ? -kMinMagnitude : -magnitude);
        else
            value = static_cast<long>((overflow || magnitude > kMax) ? kMax : magnitude);
    }
    if (result)
        *result = value;
    return true;
}

// Returns true for every input, like ToLong; text that does not start with a number stores 0, and
// whatever follows the number is ignored.
bool wxString::ToDouble(double* result) const
{
    // Only ASCII can take part in a number; the rest ends the text early.
    std::string text;
    text.reserve(size());
    for (char16_t c : *this) {
        if (c == 0 || c >= 0x80)
            break;
        text.push_back(static_cast<char>(c));
    }
    size_t i = 0;
    while (i < text.size() && IsCSpace(static_cast<char16_t>(text[i])))
        ++i;
    bool negative = false;
    // The sign is taken off here because std::from_chars does not accept a leading "+".
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::string_view rest(text.data() + i, text.size() - i);
    double value = 0.0;
    std::chars_format fmt = std::chars_format::general;
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        // std::from_chars expects hex digits without the "0x", so the prefix is removed and the
        // format is passed instead.
        fmt = std::chars_format::hex;
        rest.remove_prefix(2);
    }
    // from_chars would accept a "-" of its own, so a second sign is refused here and "--5" gives
    // 0.
    if (!rest.empty() && rest[0] != '+' && rest[0] != '-') {
        double parsed = 0.0;
        const auto res = std::from_chars(rest.data(), rest.data() + rest.size(), parsed, fmt);
        if (res.ec == std::errc())
            value = parsed;
        else if (res.ec == std::errc::result_out_of_range && fmt == std::chars_format::general)
            value = LooksLikeOverflow(rest) ? HUGE_VAL : 0.0;
        else if (res.ec == std::errc::result_out_of_range)
            value = (rest.find("p-") != std::string_view::npos || rest.find("P-") != std::string_view::npos)
                        ? 0.0
                        : HUGE_VAL;
    }
    if (result)
        *result = negative ? -value : value;
    return true;
}

std::string wxString::ToUTF8() const
{
    std::string out;
    // Passing c_str ends the text at the first zero unit, even if the string goes on behind it.
    WideToUTF8(out, c_str());
    return out;
}

void wxString::ToUTF8(std::string& out) const
{
    // Needed because WideToUTF8 leaves its target alone when there is nothing to store; without
    // it, an empty string would return the old content of out.
    out.clear();
    WideToUTF8(out, c_str());
}
