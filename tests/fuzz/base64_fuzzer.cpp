// Base64 decoding of outside text: the decoder reads up to the first byte
// outside the alphabet and yields exactly the bytes that prefix holds; encoding
// then decoding gives the input bytes back; re-encoding a decoded whole group
// prefix gives the same text.

#include <cstdint>
#include <memory>
#include <string>

#include "baselib/encoding.h"
#include "fuzz/fuzzsupport.h"

namespace
{

bool InAlphabet(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(true);
    // An exact-size copy: a read past the text is a heap overflow.
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    std::copy_n(data, size, text.get());

    const std::string decoded = Base64Decode(std::string_view(text.get(), size));
    size_t valid = 0;
    while (valid < size && InAlphabet(data[valid]))
        ++valid;
    static constexpr size_t kTailBytes[4] = {0, 0, 1, 2};
    FUZZ_CHECK(decoded.size() == valid / 4 * 3 + kTailBytes[valid % 4]);

    // Whole groups of four characters re-encode to the same text.
    const size_t whole = valid / 4 * 4;
    const std::string wholeDecoded = Base64Decode(std::string_view(text.get(), whole));
    FUZZ_CHECK(decoded.compare(0, wholeDecoded.size(), wholeDecoded) == 0);
    FUZZ_CHECK(Base64Encode(reinterpret_cast<const uint8_t*>(wholeDecoded.data()), wholeDecoded.size()) ==
               std::string(text.get(), whole));

    // Any bytes survive a round trip; the text has the padded length and only alphabet and "=".
    const std::string encoded = Base64Encode(data, size);
    FUZZ_CHECK(encoded.size() == (size + 2) / 3 * 4);
    for (char c : encoded)
        FUZZ_CHECK(InAlphabet(uint8_t(c)) || c == '=');
    FUZZ_CHECK(Base64Decode(encoded) == std::string(text.get(), size));
    return 0;
}
