// JPG files from outside: the picture codecs' fuzz body over the JPG codec.

#include "fuzz/picturecodec.h"
#include "graphicslib/pictureJPG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::FuzzPictureCodec<TPictureJPG>(data, size, "input.jpeg", true);
}
