// GIF files from outside: the picture codecs' fuzz body over the GIF codec.

#include "fuzz/picturecodec.h"
#include "graphicslib/pictureGIF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::FuzzPictureCodec<TPictureGIF>(data, size, "input.gif", false);
}
