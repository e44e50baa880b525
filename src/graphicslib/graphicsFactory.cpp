/*
 * Turns the device setting into a new render back end and logs the choice. Only Direct3D 9 returns
 * from inside the switch; the other cases leave it and share the OpenGL construction at the end.
 */
#include "graphicslib/graphicsFactory.h"

#include "baselib/log.h"
#include "graphicslib/subsystemDX9.h"
#include "graphicslib/subsystemGL.h"
#include "platform/direct3d.h"

TGraphicsSubSystem* CreateGraphicsSubSystem(int device, SDL_Window* window)
{
    switch (device) {
    case eDeviceOpenGL:
        LogAt(eLogInfo, u"Using GL Subsystem");
        break;
    case eDeviceDirect3D9:
        LogAt(eLogInfo, u"Using DX9 Subsystem");
        return new TGraphicsSubSystemDX9;
    case eDeviceDirect3D11:
        LogAt(eLogInfo, u"Using DX11 Subsystem");
        // The Direct3D 11 device is not carried here: even a module that loads falls back.
        LogAt(eLogInfo, u"Cant load DX11, falling back to GL");
        break;
    // Automatic (0) and unlisted values land here; the load result affects the log, not the back
    // end built.
    default:
        if (PlatformLoadD3D11())
            LogAt(eLogInfo, u"Using DX11 Subsystem");
        LogAt(eLogInfo, u"Using GL Subsystem as fallback");
        break;
    }
    return new TGraphicsSubSystemGL(window);
}

bool IsOpenGLSubSystem(const TGraphicsSubSystem* backEnd)
{
    // A null back end gives false.
    return dynamic_cast<const TGraphicsSubSystemGL*>(backEnd) != nullptr;
}
