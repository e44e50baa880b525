// The renderer's creation, apart from the start-up settings whose device names would clash with
// the back-end factory's.

#include "graphicslib/graphicsFactory.h"
#include "graphicslib/graphicsOGL.h"
#include "qjplayer/main/initPlayer.h"

bool CreateRenderer(int device, const TGraphicsOGLSettings& settings)
{
    TGraphicsSubSystem* backEnd = CreateGraphicsSubSystem(device, nullptr);
    const bool openGL = IsOpenGLSubSystem(backEnd);
    SetGraphicsInterface(new TGraphicsOGL(backEnd, settings));
    return openGL;
}
