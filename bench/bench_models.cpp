// 3D model benchmarks: posing a skeleton with time moving forward, where the key search resumes
// from the keys found last, beside the same poses at random times, where it starts over.

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "qjcommon/models/modelAnimator.h"
#include "support/benchtable.h"
#include "support/modelscenes.h"

namespace
{

using namespace qjbench;
using namespace modelscenes;

constexpr int kChannels = 60;
constexpr int kKeys = 500;

/// A root with 60 bone nodes, each animated by 500 keys of every kind, one per tick.
aiScene& AnimatedScene()
{
    static aiScene* s_scene = [] {
        aiNode* root = MakeNode("root");
        std::vector<TChannelSpec> channels;
        for (int c = 0; c < kChannels; ++c) {
            const std::string name = "bone" + std::to_string(c);
            AddChild(root, MakeNode(name));
            TChannelSpec spec{name, {}, {}, {}};
            for (int k = 0; k < kKeys; ++k) {
                const float f = float(k) / float(kKeys);
                spec.positions.push_back({double(k), aiVector3D(f, float(c), 0.0f)});
                spec.rotations.push_back({double(k), aiQuaternion(aiVector3D(0, 0, 1), f)});
                spec.scalings.push_back({double(k), aiVector3D(1.0f + f)});
            }
            channels.push_back(std::move(spec));
        }
        aiScene* scene = MakeScene({}, {}, root).release();
        AddAnimation(*scene, double(kKeys), channels);
        return scene;
    }();
    return *s_scene;
}

void BM_AnimateForward(benchmark::State& state)
{
    TModelAnimator animator(&AnimatedScene(), 0);
    int time = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(animator.Animate(time, 1000.0));
        time = (time + 1) % kKeys;
    }
}

void BM_AnimateRandom(benchmark::State& state)
{
    TModelAnimator animator(&AnimatedScene(), 0);
    std::mt19937 generator(7);
    std::uniform_int_distribution<int> pick(0, kKeys - 1);
    std::vector<int> times(4096);
    for (int& t : times)
        t = pick(generator);
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(animator.Animate(times[next], 1000.0));
        next = (next + 1) % times.size();
    }
}

void RegisterAll()
{
    Compare("model_animate", "skeleton pose (`TModelAnimator::Animate`), time moving forward",
            "60 channels x 500 keys of each kind", "the same poses at random times", SpeedAtLeast(5.0),
            BM_AnimateForward, BM_AnimateRandom);
}

} // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    return RunComparisons(argc, argv);
}
