#pragma once
// The packed sample game that the savegame targets read their inputs over, and the one game
// object every input goes into (building one takes long).

#include <cstdlib>
#include <memory>
#include <string>

#include "datastruct/gloamcrest.h"
#include "qjtables/gloamcrestGame.h"

#ifndef QJ_FUZZ_SAMPLE_GAME
#define QJ_FUZZ_SAMPLE_GAME "games/sample/sample.zor"
#endif
#ifndef QJ_FUZZ_SAMPLE_PASSWORD
#define QJ_FUZZ_SAMPLE_PASSWORD ""
#endif

namespace fuzz {

/// The packed sample game: the environment's choice (QJ_FUZZ_SAMPLE_GAME), else the build tree's.
inline const std::string& SampleGamePath()
{
    static const std::string s_path = [] {
        const char* chosen = std::getenv("QJ_FUZZ_SAMPLE_GAME");
        return std::string(chosen && *chosen ? chosen : QJ_FUZZ_SAMPLE_GAME);
    }();
    return s_path;
}

/// The game every input is read into, in player mode.
inline TGloamcrestGame& Game()
{
    static const std::unique_ptr<TGloamcrestGame> s_game = [] {
        SetPlayerMode(true);
        return std::make_unique<TGloamcrestGame>();
    }();
    return *s_game;
}

} // namespace fuzz
