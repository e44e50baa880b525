#include "gameclients/gameClientSDK.h"

#include "gameclients/galaxySDK.h"
#include "gameclients/steamSDK.h"

TGameClientSDK::TGameClientSDK()
    : m_pSteam(std::make_unique<TSteamSDK>()), m_pGalaxy(std::make_unique<TGalaxySDK>())
{
}

TGameClientSDK::~TGameClientSDK() = default;
