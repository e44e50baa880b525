#include "gameclients/galaxySDK.h"

// Without a client library there is no Galaxy instance: nothing is ready and nothing is called.

bool TGalaxySDK::Init(const wxString& clientId, const wxString& clientSecret)
{
    // The credentials are the game's secret: they are not logged and not kept.
    (void)clientId, (void)clientSecret;
    return false;
}

bool TGalaxySDK::IsReady(bool needStats) const
{
    (void)needStats;
    return false;
}

bool TGalaxySDK::ShowOverlayWebPage(const wxString& url)
{
    (void)url;
    return false;
}

bool TGalaxySDK::SetAchievement(const wxString& name)
{
    (void)name;
    return false;
}

bool TGalaxySDK::ClearAchievement(const wxString& name)
{
    (void)name;
    return false;
}

bool TGalaxySDK::SetStat(const wxString& name, int32_t value)
{
    (void)name, (void)value;
    return false;
}

bool TGalaxySDK::ResetStats()
{
    return false;
}

bool TGalaxySDK::GetAchievement(const wxString& name)
{
    (void)name;
    return false;
}

int32_t TGalaxySDK::GetStat(const wxString& name)
{
    (void)name;
    return -1;
}

void TGalaxySDK::ProcessData() {}

bool TGalaxySDK::CheckError()
{
    return false;
}
