#include "graphicslib/paintControl.h"

namespace {
TPaintControl* s_pPaintControl = nullptr;
}

TPaintControl::~TPaintControl()
{
    if (s_pPaintControl == this)
        s_pPaintControl = nullptr;
}

void TPaintControl::SetCurrent(TPaintControl* control)
{
    s_pPaintControl = control;
}

TPaintControl* TPaintControl::GetCurrent()
{
    return s_pPaintControl;
}
