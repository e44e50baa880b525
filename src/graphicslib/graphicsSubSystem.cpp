/*
 * Holds the process-wide back-end pointer without owning it, and has a destroyed render target
 * forgotten by the sampler slots.
 */
#include "graphicslib/graphicsSubSystem.h"

#include "graphicslib/shaderTextureSlot.h"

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

TFramebuffer::~TFramebuffer()
{
    ForgetSlotTarget(this);
}
