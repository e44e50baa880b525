#include "graphicslib/graphicsInterface.h"

namespace {
TGraphicsInterface* s_pGraphicsInterface = nullptr;
}

void TGraphicsInterface::GetPixelOrder(bool& rgbOrder, bool& bottomUp) const
{
    rgbOrder = true;
    bottomUp = false;
}

TGraphicsInterface* GetGraphicsInterface()
{
    return s_pGraphicsInterface;
}

void SetGraphicsInterface(TGraphicsInterface* renderer)
{
    s_pGraphicsInterface = renderer;
}

void GetRendererPixelOrder(bool& rgbOrder, bool& bottomUp)
{
    if (s_pGraphicsInterface) {
        s_pGraphicsInterface->GetPixelOrder(rgbOrder, bottomUp);
        return;
    }
    rgbOrder = true;
    bottomUp = false;
}
