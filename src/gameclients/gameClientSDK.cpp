/*
 * Builds the owner of both store wrappers, filling in a standard wrapper for each null argument.
 */
#include "gameclients/gameClientSDK.h"

#include "gameclients/galaxySDK.h"
#include "gameclients/steamSDK.h"

TGameClientSDK::TGameClientSDK() : TGameClientSDK(nullptr, nullptr) {}

TGameClientSDK::TGameClientSDK(std::unique_ptr<TSteamSDK> steam, std::unique_ptr<TGalaxySDK> galaxy)
    : m_pSteam(steam ? std::move(steam) : std::make_unique<TSteamSDK>()),
      m_pGalaxy(galaxy ? std::move(galaxy) : std::make_unique<TGalaxySDK>())
{
}

// Defined here, where both wrapper types are complete, because unique_ptr needs that to delete
// them.
TGameClientSDK::~TGameClientSDK() = default;
