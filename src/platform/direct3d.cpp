#include "platform/direct3d.h"

// No Direct3D exists here; nothing is searched on disk, so a library of that name
// in the working folder can never be taken for it.
void* PlatformLoadD3D11()
{
    return nullptr;
}

void* PlatformLoadD3D9()
{
    return nullptr;
}
