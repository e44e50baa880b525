#include "graphicslib/pictureFormat.h"

bool TPictureFormat::ReadHeaderFromMemory(const uint8_t*, int, int&, int&)
{
    return false;
}

bool TPictureFormat::DecodeFromMemory(TPictureMEM&)
{
    return false;
}

bool TPictureFormat::Save(const wxString&, TPictureMEM&, int, int, int, bool)
{
    return false;
}
