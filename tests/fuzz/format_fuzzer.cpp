// The format engine on outside format text (game texts and paths reach it):
// any text with a fixed mix of arguments formats without touching memory it
// does not own, FormatBufferV writes the same text as FormatAppendV cut to its
// capacity with a terminator, and nothing lands past the buffer. The first input
// byte picks how many of the arguments are passed; the rest is the format as
// UTF-8, cut to 48 units, the length of a long real format: each width may ask
// for a million units of padding, and a few of them already fill the time limit.

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "baselib/format.h"
#include "fuzz/fuzzsupport.h"

namespace
{

constexpr size_t kMaxFormatUnits = 48;
constexpr char16_t kGuard = 0xA5A5;
/// Long results (padding) are compared at both ends only: comparing millions of units
/// unit by unit would spend the time limit on the check rather than on the formatter.
constexpr size_t kComparedUnits = 4096;

/// Same length, and the same units at the start and at the end.
bool SameText(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    if (a.size() <= 2 * kComparedUnits)
        return a == b;
    return a.substr(0, kComparedUnits) == b.substr(0, kComparedUnits) &&
           a.substr(a.size() - kComparedUnits) == b.substr(b.size() - kComparedUnits);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(true);
    fuzz::TInput input(data, size);
    const uint8_t selector = input.Byte();

    wxString format = FromUTF8(std::string_view(reinterpret_cast<const char*>(input.Data()), input.Size()));
    if (format.size() > kMaxFormatUnits)
        format.resize(kMaxFormatUnits);

    static const wxString s_text(u"text \u00e9\U0001F600 %s %d");
    static const TFormatArg s_args[] = {
        TFormatArg(42),
        TFormatArg(-2147483647 - 1),
        TFormatArg(4294967295u),
        TFormatArg(std::numeric_limits<long long>::min()),
        TFormatArg(3.14159),
        TFormatArg(-0.0),
        TFormatArg(std::numeric_limits<double>::quiet_NaN()),
        TFormatArg(-std::numeric_limits<double>::infinity()),
        TFormatArg(1e300),
        TFormatArg(std::numeric_limits<double>::denorm_min()),
        TFormatArg(s_text),
        TFormatArg(static_cast<const char16_t*>(nullptr)),
        TFormatArg(u'\u00df'),
        TFormatArg(static_cast<const void*>(&s_text)),
        TFormatArg(u""),
        TFormatArg(-1),
    };
    constexpr size_t kArgCount = sizeof(s_args) / sizeof(s_args[0]);
    const TFormatArgs args(s_args, selector % (kArgCount + 1));

    // Appending keeps what was there and returns the new length.
    wxString appended(u"prefix:");
    const size_t length = FormatAppendV(appended, format.c_str(), args);
    FUZZ_CHECK(length == appended.size());
    FUZZ_CHECK(appended.compare(0, 7, u"prefix:") == 0);
    const std::u16string_view produced = std::u16string_view(appended).substr(7);

    // The buffer form: the same text cut to capacity - 1 units and terminated; an exact-size
    // heap block so that ASan reports a write past the end.
    const size_t capacities[] = {1, 2, 7, 64, produced.size() + 1};
    for (size_t capacity : capacities) {
        std::unique_ptr<char16_t[]> buffer(new char16_t[capacity]);
        const int written = FormatBufferV(buffer.get(), capacity, format.c_str(), args);
        const size_t expected = std::min(produced.size(), capacity - 1);
        FUZZ_CHECK(written == int(expected));
        FUZZ_CHECK(buffer[expected] == 0);
        FUZZ_CHECK(SameText(std::u16string_view(buffer.get(), expected), produced.substr(0, expected)));
    }
    char16_t untouched = kGuard;
    FUZZ_CHECK(FormatBufferV(&untouched, 0, format.c_str(), args) == 0 && untouched == kGuard);

    // The same text twice gives the same result (no hidden state).
    wxString second;
    FormatAppendV(second, format.c_str(), args);
    FUZZ_CHECK(SameText(second, produced));
    return 0;
}
