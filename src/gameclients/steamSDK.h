#pragma once
// The Steam store client as the player and its scripts use it: achievements, stats, the
// overlay's web page, deleting savegames from the remote storage and the controller frame step.
// No Steam client library exists on this system, so the wrapper loads none and stays
// uninitialised: every feature answers false or -1 and calls nothing, without a log line.

#include <cstdint>

#include "baselib/wxstring.h"

class TSteamSDK
{
  public:
    TSteamSDK() = default;
    virtual ~TSteamSDK() = default;
    TSteamSDK(const TSteamSDK&) = delete;
    TSteamSDK& operator=(const TSteamSDK&) = delete;

    /// True while the user-stats interface is set; never here.
    virtual bool IsInitialized() const { return false; }
    /// Opens the overlay at the web page; false without the friends interface.
    virtual bool ActivateOverlayWebPage(const wxString& url);
    /// The achieved flag of the achievement; false when not initialised.
    virtual bool GetAchievement(const wxString& name);
    /// Unlocks and stores; false when not initialised.
    virtual bool SetAchievement(const wxString& name);
    virtual bool ClearAchievement(const wxString& name);
    /// The stat's integer value; -1 when it cannot be read.
    virtual int32_t GetStat(const wxString& name);
    virtual bool SetStat(const wxString& name, int32_t value);
    /// Resets every stat (and the achievements when asked); false when not initialised.
    virtual bool ResetAllStats(bool achievementsToo);
    /// Deletes the savegame's copy in the remote storage when there is one.
    void DeleteCloudSavegame(const wxString& path);
    /// The controller interface's frame step, when it is set.
    void RunFrame();
};
