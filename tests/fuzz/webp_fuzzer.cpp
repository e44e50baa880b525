// WebP files from outside: the picture codecs' fuzz body over the WebP codec.

#include "fuzz/picturecodec.h"
#include "graphicslib/pictureWebP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::FuzzPictureCodec<TPictureWebP>(data, size, "input.webp", false);
}
