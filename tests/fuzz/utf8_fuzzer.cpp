// UTF-8 <-> UTF-16 conversion of outside text: the counting pass agrees with the
// converting pass, a destination one unit short is refused without a write past
// it, AssignUTF8 stops at the first zero byte, and a round trip keeps everything
// but unpaired surrogates. The input is read both as UTF-8 and as UTF-16 units.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "baselib/wxstring.h"
#include "fuzz/fuzzsupport.h"

namespace
{

constexpr char16_t kUnitGuard = 0xA5A5;
constexpr char kByteGuard = '\x5A';

/// The text with every surrogate unit that is not part of a high-low pair removed.
std::u16string WithoutLoneSurrogates(std::u16string_view text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            out.push_back(unit);
            out.push_back(text[++i]);
        } else if (unit < 0xD800 || unit > 0xDFFF) {
            out.push_back(unit);
        }
    }
    return out;
}

/// UTF8ToUTF16 into an exact-size heap block (so ASan sees a write past it) plus a guard.
std::u16string ConvertToWide(const char* text, size_t length)
{
    const int count = UTF8ToUTF16(text, length, nullptr, 0);
    FUZZ_CHECK(count >= 0 && size_t(count) <= length);
    std::vector<char16_t> units(size_t(count) + 1, kUnitGuard);
    if (count > 0) {
        FUZZ_CHECK(UTF8ToUTF16(text, length, units.data(), size_t(count)) == count);
        // One unit short: refused, and nothing written beyond the smaller capacity.
        if (count > 1) {
            std::vector<char16_t> small(size_t(count), kUnitGuard);
            FUZZ_CHECK(UTF8ToUTF16(text, length, small.data(), size_t(count) - 1) == -1);
            FUZZ_CHECK(small[size_t(count) - 1] == kUnitGuard);
        }
    }
    FUZZ_CHECK(units[size_t(count)] == kUnitGuard);
    return std::u16string(units.data(), size_t(count));
}

/// UTF16ToUTF8 the same way.
std::string ConvertToNarrow(const char16_t* text, size_t length)
{
    const int count = UTF16ToUTF8(text, length, nullptr, 0);
    FUZZ_CHECK(count >= 0 && size_t(count) <= length * 3);
    std::vector<char> bytes(size_t(count) + 1, kByteGuard);
    if (count > 0) {
        FUZZ_CHECK(UTF16ToUTF8(text, length, bytes.data(), size_t(count)) == count);
        if (count > 1) {
            std::vector<char> small(size_t(count), kByteGuard);
            FUZZ_CHECK(UTF16ToUTF8(text, length, small.data(), size_t(count) - 1) == -1);
            FUZZ_CHECK(small[size_t(count) - 1] == kByteGuard);
        }
    }
    FUZZ_CHECK(bytes[size_t(count)] == kByteGuard);
    return std::string(bytes.data(), size_t(count));
}

void CheckSequenceDecoder(const uint8_t* data, size_t size)
{
    const uint8_t* const end = data + size;
    for (const uint8_t* p = data; p < end; ++p) {
        if (*p < 0x80)
            continue;
        const uint8_t* pos = p + 1;
        const uint32_t value = DecodeUTF8Sequence(*p, pos, end);
        FUZZ_CHECK(pos >= p + 1 && pos <= end);
        FUZZ_CHECK(pos - (p + 1) <= UTF8SequenceLength(*p) - 1);
        if (value != 0xFFFFFFFFu) {
            FUZZ_CHECK(pos - (p + 1) == UTF8SequenceLength(*p) - 1);
            FUZZ_CHECK(value >= 0x80 && value <= 0x1FFFFF);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(true);
    // Exact-size copies so that a read past the text is a heap overflow.
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    if (size)
        std::memcpy(text.get(), data, size);

    // As UTF-8.
    const std::u16string wide = ConvertToWide(text.get(), size);
    FUZZ_CHECK(FromUTF8(std::string_view(text.get(), size)) == wide);
    CheckSequenceDecoder(data, size);

    const std::string narrow = ConvertToNarrow(wide.data(), wide.size());
    FUZZ_CHECK(ToUTF8(wide) == narrow);
    // The member form goes through the zero-terminated conversion and stops at a zero unit.
    FUZZ_CHECK(wxString(wide).ToUTF8() == ToUTF8(std::u16string_view(wide.c_str())));
    // Back again: only unpaired surrogates (encoded surrogates of the input) are lost, and the
    // second round is stable.
    const std::u16string again = ConvertToWide(narrow.data(), narrow.size());
    FUZZ_CHECK(again == WithoutLoneSurrogates(wide));
    FUZZ_CHECK(ConvertToNarrow(again.data(), again.size()) == narrow);

    // Zero-terminated forms stop at the first zero byte; empty results leave the target alone.
    const std::string terminated(text.get(), size);
    const std::u16string prefix = FromUTF8(std::string_view(terminated.c_str()));
    wxString assigned(u"untouched");
    const int assignedCount = AssignUTF8(assigned, terminated.c_str());
    if (prefix.empty()) {
        FUZZ_CHECK(assignedCount == 0 && assigned == u"untouched");
    } else {
        FUZZ_CHECK(assignedCount == int(prefix.size()) && assigned == prefix);
        FUZZ_CHECK(wxString(terminated.c_str()) == prefix);
    }

    // As UTF-16 units (little-endian pairs).
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    const std::string encoded = ConvertToNarrow(units.data(), units.size());
    FUZZ_CHECK(ConvertToWide(encoded.data(), encoded.size()) == WithoutLoneSurrogates(units));
    std::string viaWide("untouched");
    WideToUTF8(viaWide, units.c_str());
    const std::string upToZero = ToUTF8(std::u16string_view(units.c_str()));
    FUZZ_CHECK(viaWide == (upToZero.empty() ? std::string("untouched") : upToZero));
    return 0;
}
