// PCX files from outside: the picture codecs' fuzz body over the PCX codec.

#include "fuzz/picturecodec.h"
#include "graphicslib/picturePCX.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::FuzzPictureCodec<TPicturePCX>(data, size, "input.pcx", false);
}
