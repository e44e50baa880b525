// Running animations: the per-frame update of the list over 500 endless animations against
// bare Update calls on the same 500 animations.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "baselib/sprite.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/zorobjref.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/benchtable.h"
#include "support/fakegamecontrol.h"

namespace
{

using namespace qjbench;

constexpr int kAnimations = 500;
constexpr int kFrames = 8;

/// One game with its fake game control and the running animations for every benchmark.
struct TBenchGame {
    TBenchGame() : control(&game)
    {
        SetPlayerMode(true);
        for (int n = 0; n < kAnimations; ++n) {
            TZorObjRef definition = game.CreateObject(eAnimations, TZorObjRef(), -1);
            definition.SetName(TUTF8String(("animation " + std::to_string(n)).c_str()));
            std::vector<TSprite> sprites(kFrames);
            definition.SetSprites(XmlId::AnimationSprites, sprites, 0);
            // A pause of 0 steps a frame at every update; 0 loops never ends.
            definition.SetInt(XmlId::AnimationPause, 0, 0);
            definition.SetInt(XmlId::AnimationNumberOfLoops, 0, 0);
            InstantiateAnimation(definition, false, 100.0f);
        }
        animations = GetRunningAnimationList();
    }
    TGloamcrestGame game;
    TFakeGameControl control;
    std::vector<TGAnimation*> animations;
};

TBenchGame& Game()
{
    static TBenchGame* s_game = new TBenchGame;
    return *s_game;
}

void UpdateList(benchmark::State& state)
{
    Game();
    for (auto _ : state)
        UpdateRunningAnimations();
    if (GetRunningAnimationCount() != kAnimations)
        state.SkipWithError("an animation ended");
    state.counters["animations"] = GetRunningAnimationCount();
}

void UpdateBare(benchmark::State& state)
{
    const std::vector<TGAnimation*>& animations = Game().animations;
    for (auto _ : state)
        for (TGAnimation* animation : animations)
            animation->TCAnimation::Update();
}

} // namespace

int main(int argc, char** argv)
{
    Game();
    Compare("animations_update", "per-frame update (`UpdateRunningAnimations`)", "500 endless animations",
            "bare `TCAnimation::Update` on the same 500", TimeAtMost(1.5), UpdateList, UpdateBare);
    return RunComparisons(argc, argv);
}
