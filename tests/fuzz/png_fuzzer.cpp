// PNG files from outside: the picture codecs' fuzz body over the PNG codec.

#include "fuzz/picturecodec.h"
#include "graphicslib/picturePNG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::FuzzPictureCodec<TPicturePNG>(data, size, "input.png", true);
}
