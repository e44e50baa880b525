#include "graphicslib/subsystemDX9.h"

#include "baselib/log.h"
#include "platform/direct3d.h"

bool TGraphicsSubSystemDX9::Init()
{
    if (!PlatformLoadD3D9()) {
        LogAt(eLogError, u"No D3D9 module found - aborting!");
        return false;
    }
    // A module that loads would need the device code this system does not carry.
    return false;
}
