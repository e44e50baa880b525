// Shader binaries and their text-wrapped form from outside: the reader never reads
// past the content, fills at most what the content holds, and a failure leaves the
// entry cleared; unwrapping never yields more than the declared size allows.

#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "graphicslib/shaderBinary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(true);
    // An exact-size copy: a read past the content is a heap overflow.
    std::unique_ptr<char[]> bytes(new char[size ? size : 1]);
    std::copy_n(data, size, bytes.get());
    const std::string_view content(bytes.get(), size);

    static const char* const kWanted[][2] = {{"glsl", "ps"}, {"glsl", "vs"}, {"hlsl4", "vs"}, {"hlsl3", "ps"}};
    for (const auto& wanted : kWanted) {
        TShaderBinaryEntry entry;
        if (ReadShaderBinary(content, "fuzz.bin", wanted[0], wanted[1], entry)) {
            FUZZ_CHECK(entry.code.size() <= size);
            size_t names = 0;
            for (const auto& c : entry.constants)
                names += c.name.size();
            for (const auto& a : entry.attributes)
                names += a.name.size() + a.semantic.size();
            FUZZ_CHECK(names <= size);
        } else {
            FUZZ_CHECK(entry.code.empty() && entry.constants.empty() && entry.attributes.empty());
            FUZZ_CHECK(entry.sizeFloats == 0);
        }
    }

    const std::string unwrapped = UnwrapShaderText(content);
    FUZZ_CHECK(unwrapped.size() <= (16u << 20));
    return 0;
}
