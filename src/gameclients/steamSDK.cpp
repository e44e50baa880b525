#include "gameclients/steamSDK.h"

// Without a client library no interface is ever set, so each operation takes its "interface
// missing" answer.

bool TSteamSDK::ActivateOverlayWebPage(const wxString& url)
{
    (void)url;
    return false;
}

bool TSteamSDK::GetAchievement(const wxString& name)
{
    (void)name;
    return false;
}

bool TSteamSDK::SetAchievement(const wxString& name)
{
    (void)name;
    return false;
}

bool TSteamSDK::ClearAchievement(const wxString& name)
{
    (void)name;
    return false;
}

int32_t TSteamSDK::GetStat(const wxString& name)
{
    (void)name;
    return -1;
}

bool TSteamSDK::SetStat(const wxString& name, int32_t value)
{
    (void)name, (void)value;
    return false;
}

bool TSteamSDK::ResetAllStats(bool achievementsToo)
{
    (void)achievementsToo;
    return false;
}

void TSteamSDK::DeleteCloudSavegame(const wxString& path)
{
    (void)path;
}

void TSteamSDK::RunFrame() {}
