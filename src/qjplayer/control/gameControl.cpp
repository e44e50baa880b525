#include "qjplayer/control/gameControl.h"

namespace
{
TGameControl* s_pGameControl = nullptr;
}

TGameControl* GetGameControl()
{
    return s_pGameControl;
}

void SetGameControl(TGameControl* gameControl)
{
    s_pGameControl = gameControl;
}
