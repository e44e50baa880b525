#pragma once
// The choice of the render back end from the device setting, made before the
// renderer exists. Direct3D 11 is taken when its library loads; here it never
// does, so automatic and Direct3D 11 give OpenGL.

struct SDL_Window;
class TGraphicsSubSystem;

/// Device settings of the configuration.
enum eGraphicsDevice : int {
    eDeviceAutomatic = 0,
    eDeviceOpenGL = 1,
    eDeviceDirect3D9 = 2,
    eDeviceDirect3D11 = 3,
};

/// A new back end (owned by the caller) for device; the choice is logged at level Info.
/// window is what the OpenGL back end presents to (may be null).
TGraphicsSubSystem* CreateGraphicsSubSystem(int device, SDL_Window* window);
/// Whether the back end is the OpenGL one (the window then needs an OpenGL context).
bool IsOpenGLSubSystem(const TGraphicsSubSystem* backEnd);
