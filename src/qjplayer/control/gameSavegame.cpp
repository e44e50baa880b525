// The game control's questions about savegame files and their deletion.

#include "baselib/log.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/savegame.h"

bool TGameControl::SavegameExists(int selector)
{
    if (selector >= 0)
        return TMSavegame(true, selector, 0, 0, nullptr).Exists();
    if (selector == -3)
        return AnySavegameExists();
    if (selector == -1 || selector == -2)
        return false; // menu scenes hold no savegame slots yet
    Assert(false, "false", "qjplayer/control/gameControl", __LINE__);
    return false;
}

void TGameControl::DeleteSavegame(int slot)
{
    if (slot < 0)
        return; // the selected slot of a menu scene: menu scenes hold no savegame slots yet
    TMSavegame(true, slot, 0, 0, nullptr).Delete();
}
