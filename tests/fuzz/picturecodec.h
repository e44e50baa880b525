#pragma once
// The one fuzz body of the picture codecs (game pictures, also inside containers
// with scrambled headers). The first input byte chooses the picture's
// transparency mode (bits 0-1), a scrambled-header member (bit 2) and memory
// input (bit 3, for codecs that read memory); the rest is the file. Checks: a
// header reports a size that is not negative (positive for the codecs that
// refuse empty pictures), a decode never writes outside the picture (ASan), the
// codec always closes.

#include <cstdint>
#include <vector>

#include "baselib/file.h"
#include "fuzz/fuzzsupport.h"
#include "graphicslib/picture.h"
#include "graphicslib/pictureFormat.h"

namespace fuzz
{

// Larger pictures are valid but only cost the fuzzer memory.
constexpr int64_t kMostPicturePixels = 4 * 1024 * 1024;

inline bool DecodeInto(TPictureFormat& codec, int width, int height, int mode, bool fromMemory, TFile* file,
                       bool positiveSize)
{
    FUZZ_CHECK(width >= 0 && height >= 0);
    FUZZ_CHECK(!positiveSize || (width > 0 && height > 0));
    if (width == 0 || height == 0 || int64_t(width) * height > kMostPicturePixels)
        return false;
    TPictureMEM picture;
    picture.SetTransparency(mode, 0x00FF00FF);
    picture.SetSize(width, height);
    if (!picture.Reserve(true))
        return false;
    return fromMemory ? codec.DecodeFromMemory(picture) : codec.Decode(*file, picture);
}

/// Runs one input through a fresh codec; scratchName names the scratch file.
template <class TCodec>
int FuzzPictureCodec(const uint8_t* data, size_t size, const char* scratchName, bool positiveSize)
{
    Initialise(false);
    if (size < 1)
        return 0;
    const uint8_t options = data[0];
    const int mode = options & 3;
    const bool scrambled = options & 4;
    const bool fromMemory = options & 8;
    ++data;
    --size;

    TCodec codec;
    int width = 0, height = 0;
    if (fromMemory) {
        // An exact-size copy: a read past the data is a heap overflow.
        std::vector<uint8_t> copy(data, data + size);
        if (codec.ReadHeaderFromMemory(copy.data(), int(copy.size()), width, height))
            DecodeInto(codec, width, height, mode, true, nullptr, positiveSize);
        FUZZ_CHECK(codec.Close());
        return 0;
    }
    static const TScratchFile s_file(scratchName);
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
        DecodeInto(codec, width, height, mode, false, &file, positiveSize);
    FUZZ_CHECK(codec.Close());
    return 0;
}

} // namespace fuzz
