#include "graphicslib/graphicsSubSystem.h"

namespace {
TGraphicsSubSystem* s_pGraphicsSubSystem = nullptr;
}

TGraphicsSubSystem* GetGraphicsSubSystem()
{
    return s_pGraphicsSubSystem;
}

void SetGraphicsSubSystem(TGraphicsSubSystem* backEnd)
{
    s_pGraphicsSubSystem = backEnd;
}
