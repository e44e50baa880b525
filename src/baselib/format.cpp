/*
 * Expands printf-like formats into UTF-16 text from arguments that know their own kind. RunFormat
 * walks the format once, gathers each conversion's flags, width, precision and size in a TSpec,
 * and passes it with the next argument to an emitter for integers, floats or strings. These build
 * the text and send it through EmitPadded to a sink, which is either a growing string or a fixed
 * buffer that cuts off the excess. A string given to a numeric conversion, or a number given to
 * %s, prints nothing but is still used up. The small conversion helpers at the end mostly go
 * through the same path.
 */
#include "baselib/format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <iterator>

#include "baselib/asciichars.h"

namespace {

constexpr char16_t kDigits[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char16_t kNullText[] = u"NULL";
// Widths and precisions beyond these come only from broken formats; they are
// clamped so a stray number cannot ask for gigabytes of padding.
constexpr int kMaxWidth = 1000000;
constexpr int kMaxFloatPrecision = 99;
// Sign, ten integer digits, point and up to ten units per fraction digit.
constexpr size_t kFloatScratch = 16 + kMaxFloatPrecision * 10;

// Settings of a single conversion, started afresh at each percent sign so that nothing carries
// over to the next one.
struct TSpec {
    bool m_bLeft = false; // accepted, without effect
    bool m_bSign = false;
    // Set by #: a float shows its point even when no fraction digits follow.
    bool m_bPoint = false;
    // Set by the 0 flag, and by RunFormat itself for u, x, X, p and o.
    bool m_bZero = false;
    bool m_bLower = false;
    int m_iWidth = 0;
    int m_iRadix = 10;
    // Negative means none was given, which EmitFloat turns into 6 digits. No other emitter reads
    // it, so %.3s does not shorten a string.
    int m_iPrecision = -1;
    // Values 0 and 1 both select the low 32 bits of an integer; 2 selects all 64.
    int m_iSize = 0;
};

class TStringSink {
public:
    explicit TStringSink(wxString& str) : m_str(str) {}
    void Put(char16_t c) { m_str.push_back(c); }
    void Fill(char16_t c, size_t count) { m_str.append(count, c); }
    void Write(const char16_t* text, size_t count) { m_str.append(text, count); }

private:
    wxString& m_str;
};

// Drops whatever does not fit. m_pos never passes m_limit, which keeps the unsigned m_limit -
// m_pos from wrapping. One unit is held back for the terminator that FormatBufferV adds: a
// capacity of 4 stores at most 3 units.
class TBufferSink {
public:
    TBufferSink(char16_t* buffer, size_t capacity) : m_pBuffer(buffer), m_limit(capacity ? capacity - 1 : 0) {}
    void Put(char16_t c)
    {
        if (m_pos < m_limit)
            m_pBuffer[m_pos++] = c;
    }
    void Fill(char16_t c, size_t count)
    {
        const size_t n = std::min(count, m_limit - m_pos);
        std::fill_n(m_pBuffer + m_pos, n, c);
        m_pos += n;
    }
    void Write(const char16_t* text, size_t count)
    {
        const size_t n = std::min(count, m_limit - m_pos);
        std::copy_n(text, n, m_pBuffer + m_pos);
        m_pos += n;
    }
    size_t Written() const { return m_pos; }

private:
    char16_t* m_pBuffer;
    size_t m_limit;
    size_t m_pos = 0;
};

// Automatic base: "0x" with at least one unit after it reads hexadecimal.
const char16_t* ReadNumber(const char16_t* p, int& value)
{
    // The sum is wider than the result and capped after every digit, so a digit run of any length
    // ends at INT32_MAX instead of overflowing.
    long long v = 0;
    // Only a precision can get here with a leading 0, because for a width the flag loop in
    // RunFormat has already consumed it.
    if (p[0] == u'0' && p[1] == u'x' && p[2] != 0) {
        p += 2;
        for (int d; (d = HexValue(*p)) >= 0; ++p)
            v = std::min(v * 16 + d, static_cast<long long>(INT32_MAX));
    } else {
        for (; IsDigit(*p); ++p)
            v = std::min(v * 10 + (*p - u'0'), static_cast<long long>(INT32_MAX));
    }
    value = static_cast<int>(v);
    return p;
}

// Digits of value in radix, most significant first, into the end of scratch.
size_t UnsignedText(uint64_t value, int radix, char16_t* scratchEnd)
{
    // Fills backwards, so the text starts at scratchEnd minus the returned length: 255 in radix 16
    // gives FF and 2. The loop runs at least once, so that 0 yields one digit. The caller must
    // leave room in front of scratchEnd.
    char16_t* p = scratchEnd;
    do {
        *--p = kDigits[value % static_cast<unsigned>(radix)];
        value /= static_cast<unsigned>(radix);
    } while (value);
    return static_cast<size_t>(scratchEnd - p);
}

// Truncation toward zero, keeping the low 32 bits; never undefined, also for
// values beyond the 64-bit range or not-a-number.
uint32_t LowBits32(double v)
{
    if (std::isnan(v))
        return 0;
    // The limit lies just below 2^63, where the conversion to int64_t is still defined. Examples:
    // 4294967298.7 gives 2, and -1.5 gives 0xFFFFFFFF.
    if (std::fabs(v) < 9.2e18)
        return static_cast<uint32_t>(static_cast<int64_t>(v));
    if (!std::isfinite(v))
        return 0;
    // The remainder by 2^32 brings larger values into the range of int64_t without changing their
    // low 32 bits.
    return static_cast<uint32_t>(static_cast<int64_t>(std::fmod(std::trunc(v), 4294967296.0)));
}

template <class Sink>
void EmitPadded(Sink& out, const TSpec& spec, const char16_t* text, size_t length)
{
    // The width is a minimum: longer text is never cut. Text arrives with its sign already in
    // place and the fill goes in front, so -42 at width 5 with zero fill comes out as 00-42.
    const size_t width = static_cast<size_t>(std::min(spec.m_iWidth, kMaxWidth));
    if (length < width)
        out.Fill(spec.m_bZero ? u'0' : u' ', width - length);
    out.Write(text, length);
}

template <class Sink>
void EmitInteger(Sink& out, const TSpec& spec, const TFormatArg& arg, bool isSigned)
{
    if (arg.Kind() == TFormatArg::eString)
        return;
    uint64_t bits = arg.Bits();
    bool negative = false;
    // For 32-bit sizes the upper half is dropped first and the sign is then taken from bit 31: -5
    // arrives as 0xFFFFFFFB, and 2^32 minus that is 5. The most negative value works too, since
    // its magnitude fits the unsigned type.
    if (spec.m_iSize < 2) {
        bits &= 0xFFFFFFFFu;
        if (isSigned && (bits & 0x80000000u)) {
            negative = true;
            bits = 0x100000000ull - bits;
        }
    } else if (isSigned && (bits >> 63)) {
        negative = true;
        bits = 0 - bits;
    }
    // Ample room: the longest case, 64 bits in octal, takes 22 digits.
    char16_t scratch[72];
    char16_t* const end = scratch + std::size(scratch);
    size_t length = UnsignedText(bits, spec.m_iRadix, end);
    if (negative)
        end[-static_cast<ptrdiff_t>(++length)] = u'-';
    char16_t* text = end - length;
    if (spec.m_bLower) {
        for (char16_t* p = text; p != end; ++p)
            if (*p >= u'A' && *p <= u'Z')
                *p = static_cast<char16_t>(*p + 32);
    }
    EmitPadded(out, spec, text, length);
}

void AppendDecimal(char16_t*& pos, uint32_t value)
{
    char16_t digits[12];
    const size_t n = UnsignedText(value, 10, digits + std::size(digits));
    std::copy_n(digits + std::size(digits) - n, n, pos);
    pos += n;
}

void AppendAscii(char16_t*& pos, const char* text)
{
    while (*text)
        *pos++ = static_cast<char16_t>(*text++);
}

// Truncating digits, never rounded: the errors of the subtraction carry into
// later digits on purpose (0.25 prints as 0.249999).
template <class Sink>
void EmitFloat(Sink& out, const TSpec& spec, const TFormatArg& arg)
{
    if (arg.Kind() == TFormatArg::eString)
        return;
    double x = std::bit_cast<double>(arg.Bits());
    char16_t scratch[kFloatScratch];
    char16_t* pos = scratch;
    // Zero skips the digit loop, so it prints as a bare 0 whatever the precision, and with # as 0
    // and a point. Negative zero compares equal and also lands here, without a sign.
    if (x == 0.0) {
        *pos++ = u'0';
        if (spec.m_bPoint)
            *pos++ = u'.';
    } else if (std::isnan(x)) {
        AppendAscii(pos, "nan");
    } else {
        if (x < 0) {
            *pos++ = u'-';
            x = -x;
        } else if (spec.m_bSign) {
            *pos++ = u'+';
        }
        if (std::isinf(x)) {
            AppendAscii(pos, "inf");
        } else {
            const uint32_t whole = LowBits32(x);
            AppendDecimal(pos, whole);
            double fraction = x - static_cast<double>(whole);
            const int precision = spec.m_iPrecision < 0 ? 6 : std::min(spec.m_iPrecision, kMaxFloatPrecision);
            if (spec.m_bPoint || precision > 0)
                *pos++ = u'.';
            uint32_t multiplier = 10;
            for (int i = 0; i < precision; ++i) {
                // The fraction is not scaled; the multiplier grows instead. For 0.25 the first
                // digit is 2, leaving slightly less than 0.05, so 100 times the rest truncates to
                // 4 and the digits after it become 9. The multiplier wraps at 32 bits and is 0
                // from the 32nd digit on; the two tests then print 0 and avoid dividing by zero.
                const uint32_t digit = multiplier ? LowBits32(multiplier * fraction) : 0;
                AppendDecimal(pos, digit);
                if (multiplier)
                    fraction -= static_cast<double>(digit) / multiplier;
                multiplier *= 10;
            }
        }
    }
    EmitPadded(out, spec, scratch, static_cast<size_t>(pos - scratch));
}

template <class Sink>
void EmitString(Sink& out, const TSpec& spec, const TFormatArg& arg)
{
    if (arg.Kind() != TFormatArg::eString)
        return;
    if (arg.IsUtf8() && arg.Utf8()) {
        // Converted before padding so that the width counts UTF-16 units and not UTF-8 bytes.
        const wxString wide = FromUTF8(arg.Utf8());
        EmitPadded(out, spec, wide.c_str(), wide.size());
        return;
    }
    const char16_t* text = arg.Text() ? arg.Text() : kNullText;
    EmitPadded(out, spec, text, std::char_traits<char16_t>::length(text));
}

template <class Sink>
void RunFormat(Sink& out, const char16_t* format, TFormatArgs args)
{
    if (!format)
        return;
    size_t nextArg = 0;
    // Yields null once the arguments run out; the conversion then prints nothing and the rest of
    // the format is still processed.
    auto take = [&]() -> const TFormatArg* { return nextArg < args.size() ? &args[nextArg++] : nullptr; };
    const char16_t* p = format;
    while (*p) {
        if (*p != u'%') {
            out.Put(*p++);
            continue;
        }
        ++p;
        TSpec spec;
        // Flags may come in any order and repeat. Zeros are taken here, so a width always starts
        // with 1 to 9.
        for (;; ++p) {
            if (*p == u'#')
                spec.m_bPoint = true;
            else if (*p == u'+')
                spec.m_bSign = true;
            else if (*p == u'-')
                spec.m_bLeft = true;
            else if (*p == u'0')
                spec.m_bZero = true;
            else
                break;
        }
        if (IsDigit(*p))
            p = ReadNumber(p, spec.m_iWidth);
        // A point without digits means precision 0: %.f prints 2.7 as 2.
        if (*p == u'.') {
            ++p;
            if (IsDigit(*p))
                p = ReadNumber(p, spec.m_iPrecision);
            else
                spec.m_iPrecision = 0;
        }
        // Size modifiers leave done false and the loop goes on to the next unit; any other unit
        // ends the specification.
        bool done = false;
        while (!done) {
            const char16_t c = *p;
            if (c == 0)
                return; // the format ends inside a specification
            ++p;
            done = true;
            switch (c) {
            // Accepted without effect: %hd still prints 32 bits.
            case u'h':
                done = false;
                break;
            // A single l stays at 32 bits, and only the second one switches to 64.
            case u'l':
                spec.m_iSize = std::min(spec.m_iSize + 1, 2);
                done = false;
                break;
            case u'I':
                // p is already past the I. Testing p[0] first keeps p[1] from being read beyond
                // the terminator.
                if (p[0] == u'6' && p[1] == u'4') {
                    spec.m_iSize = 2;
                    p += 2;
                }
                done = false;
                break;
            case u'%':
                out.Put(u'%');
                break;
            case u'c':
                // Only the low byte is used, widened with its sign: 0x41 gives A, while 0xE9
                // becomes the unit 0xFFE9. Width and fill are not applied.
                if (const TFormatArg* arg = take(); arg && arg->Kind() != TFormatArg::eString)
                    out.Put(static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>(arg->Bits() & 0xFF))));
                break;
            case u'd':
            case u'i':
                if (const TFormatArg* arg = take())
                    EmitInteger(out, spec, *arg, true);
                break;
            // The cases below build on each other by falling through: p fixes the size at 32 bits,
            // x adds lower case, X radix 16, and u zero fill and unsigned output. So %4x prints
            // 255 as 00ff, and %5u prints 42 as 00042.
            case u'p':
                spec.m_iSize = 1;
                [[fallthrough]];
            case u'x':
                spec.m_bLower = true;
                [[fallthrough]];
            case u'X':
                spec.m_iRadix = 16;
                [[fallthrough]];
            case u'u':
                spec.m_bZero = true;
                if (const TFormatArg* arg = take())
                    EmitInteger(out, spec, *arg, false);
                break;
            case u'o':
                spec.m_iRadix = 8;
                spec.m_bZero = true;
                if (const TFormatArg* arg = take())
                    EmitInteger(out, spec, *arg, false);
                break;
            case u'f':
            // Handled exactly like f, with no exponent form.
            case u'g':
                if (const TFormatArg* arg = take())
                    EmitFloat(out, spec, *arg);
                break;
            case u's':
                if (const TFormatArg* arg = take())
                    EmitString(out, spec, *arg);
                break;
            // Plain text resumes right after this unit, so %*d outputs a lone d.
            default:
                break; // unsupported: consumed, no output, no argument
            }
        }
    }
}

} // namespace

// Keeps the exact bit pattern, which EmitFloat turns back into the same double.
TFormatArg::TFormatArg(double v) : m_eKind(eDouble), m_bits(std::bit_cast<uint64_t>(v)) {}

size_t FormatAppendV(wxString& str, const char16_t* format, TFormatArgs args)
{
    // The format must not point into str, because appending may move that memory while it is still
    // being read. The result is the whole length, including text that was there before.
    TStringSink sink(str);
    RunFormat(sink, format, args);
    return str.size();
}

int FormatBufferV(char16_t* buffer, size_t capacity, const char16_t* format, TFormatArgs args)
{
    if (!buffer || capacity == 0)
        return 0;
    TBufferSink sink(buffer, capacity);
    RunFormat(sink, format, args);
    // Written is at most capacity - 1, so the terminator always fits. The returned count covers
    // the units stored, not the length the full text would have needed.
    buffer[sink.Written()] = 0;
    return static_cast<int>(sink.Written());
}

wxString FormatInt(const char16_t* format, int value)
{
    return wxString::Format(format, value);
}

wxString FormatFloat(const char16_t* format, float value)
{
    return wxString::Format(format, static_cast<double>(value));
}

wxString FormatDouble(const char16_t* format, double value)
{
    return wxString::Format(format, value);
}

wxString Int64ToString(int64_t value)
{
    // The ll matters: with plain %d only the low 32 bits would print, turning 4294967297 into 1.
    return wxString::Format(u"%lld", static_cast<long long>(value));
}

wxString IntToString(int value)
{
    return wxString::Format(u"%d", value);
}

wxString DoubleToString(double value)
{
    // The largest double has 309 integer digits; with sign, point and six decimals that makes 317,
    // so the buffer suffices. Unlike EmitFloat this rounds correctly: 0.25 gives 0.250000.
    char text[400];
    const auto res = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 6);
    if (res.ec != std::errc())
        return wxString();
    return wxString(std::u16string(text, res.ptr));
}

wxString& AppendInt(wxString& text, int value)
{
    FormatAppend(text, u"%d", value);
    return text;
}

wxString Utf8ToWString(const char* text)
{
    wxString out;
    // A null pointer gives an empty string here, not the NULL text that %s prints.
    if (text)
        AssignUTF8(out, text);
    return out;
}
