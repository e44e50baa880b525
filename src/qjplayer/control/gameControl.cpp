#include "qjplayer/control/gameControl.h"

namespace
{
TGameControl* s_pGameControl = nullptr;
int s_mouseHoldTime = 500;
} // namespace

int GetMouseHoldTime()
{
    return s_mouseHoldTime;
}

void SetMouseHoldTime(int milliseconds)
{
    s_mouseHoldTime = milliseconds;
}

TGameControl* GetGameControl()
{
    return s_pGameControl;
}

void SetGameControl(TGameControl* gameControl)
{
    s_pGameControl = gameControl;
}
