#pragma once
// The GOG Galaxy store client as the player and its scripts use it: sign-in with the game's
// client id and secret, achievements, stats and the overlay's web page. No Galaxy library
// exists on this system, so the wrapper loads none and stays uninitialised: every feature
// answers false or -1 and calls nothing, without a log line; the client id and secret a
// script gives are neither logged nor kept.

#include <cstdint>

#include "baselib/wxstring.h"

class TGalaxySDK
{
  public:
    TGalaxySDK() = default;
    virtual ~TGalaxySDK() = default;
    TGalaxySDK(const TGalaxySDK&) = delete;
    TGalaxySDK& operator=(const TGalaxySDK&) = delete;

    /// True while a Galaxy instance exists; never here.
    virtual bool IsInitialized() const { return false; }
    /// Signs in with the game's credentials; false without a Galaxy instance.
    virtual bool Init(const wxString& clientId, const wxString& clientSecret);
    /// Whether the client can serve requests (with needStats: the stats are retrieved).
    virtual bool IsReady(bool needStats) const;
    /// Shows the web page in the overlay; false unless the overlay is initialised.
    virtual bool ShowOverlayWebPage(const wxString& url);
    virtual bool SetAchievement(const wxString& name);
    virtual bool ClearAchievement(const wxString& name);
    virtual bool SetStat(const wxString& name, int32_t value);
    virtual bool ResetStats();
    virtual bool GetAchievement(const wxString& name);
    /// The stat's integer value; -1 when not ready.
    virtual int32_t GetStat(const wxString& name);
    /// The per-frame processing of the client's data, when an instance exists.
    void ProcessData();
    /// Reports a pending client error; true when there was one.
    bool CheckError();
};
