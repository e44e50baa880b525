#pragma once
// The owner of the store-client wrappers: one Steam and one GOG Galaxy wrapper, made at
// start-up (Steam first). Callers take the wrappers from it and ask IsInitialized before use.
// The operations the scripts call are virtual, so that tests can hand in their own wrappers.

#include <memory>

class TGalaxySDK;
class TSteamSDK;

class TGameClientSDK
{
  public:
    TGameClientSDK();
    /// Takes the given wrappers; a null one is replaced by the standard wrapper.
    TGameClientSDK(std::unique_ptr<TSteamSDK> steam, std::unique_ptr<TGalaxySDK> galaxy);
    virtual ~TGameClientSDK();
    TGameClientSDK(const TGameClientSDK&) = delete;
    TGameClientSDK& operator=(const TGameClientSDK&) = delete;

    /// The Steam wrapper (owned here, never null).
    TSteamSDK* GetSteam() const { return m_pSteam.get(); }
    /// The Galaxy wrapper (owned here, never null).
    TGalaxySDK* GetGalaxy() const { return m_pGalaxy.get(); }

  private:
    std::unique_ptr<TSteamSDK> m_pSteam;
    std::unique_ptr<TGalaxySDK> m_pGalaxy;
};
