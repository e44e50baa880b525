// PNG files from outside (game pictures, also inside containers with scrambled
// headers): the codec reads the header and decodes into a picture, from a file
// and from memory. The first input byte chooses the picture's transparency mode
// (bits 0-1), a scrambled-header member (bit 2) and memory input (bit 3); the
// rest is the file. Checks: a header reports a positive size, a decode never
// writes outside the picture (ASan), the codec always closes.

#include <cstdint>
#include <memory>
#include <vector>

#include "baselib/file.h"
#include "fuzz/fuzzsupport.h"
#include "graphicslib/picture.h"
#include "graphicslib/picturePNG.h"

namespace
{

// Larger pictures are valid but only cost the fuzzer memory.
constexpr int64_t kMostPixels = 4 * 1024 * 1024;

bool DecodeInto(TPicturePNG& codec, int width, int height, int mode, bool fromMemory, TFile* file)
{
    FUZZ_CHECK(width > 0 && height > 0);
    if (int64_t(width) * height > kMostPixels)
        return false;
    TPictureMEM picture;
    picture.SetTransparency(mode, 0x00FF00FF);
    picture.SetSize(width, height);
    if (!picture.Reserve(true))
        return false;
    return fromMemory ? codec.DecodeFromMemory(picture) : codec.Decode(*file, picture);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(false);
    if (size < 1)
        return 0;
    const uint8_t options = data[0];
    const int mode = options & 3;
    const bool scrambled = options & 4;
    const bool fromMemory = options & 8;
    ++data;
    --size;

    TPicturePNG codec;
    int width = 0, height = 0;
    if (fromMemory) {
        // An exact-size copy: a read past the data is a heap overflow.
        std::vector<uint8_t> copy(data, data + size);
        if (codec.ReadHeaderFromMemory(copy.data(), int(copy.size()), width, height))
            DecodeInto(codec, width, height, mode, true, nullptr);
        FUZZ_CHECK(codec.Close());
        return 0;
    }
    static const fuzz::TScratchFile s_file("input.png");
    if (!s_file.Write(data, size))
        return 0;
    TFile file;
    if (!file.Open(s_file.Path()))
        return 0;
    if (scrambled) {
        file.SetVirtualPath(u"pictures\\title.png#s#001#00003#");
        file.SetContentFlags(CONTENTFLAG_ENCRYPTED_PICTURE_HEADER);
    }
    if (codec.ReadHeader(file, width, height))
        DecodeInto(codec, width, height, mode, false, &file);
    FUZZ_CHECK(codec.Close());
    return 0;
}
