// Particle benchmarks: a step of 10,000 legacy particles (unsorted) and an
// update with vertex building of 10,000 script particles, each beside a loop
// over flat arrays of as many records doing the same per-particle arithmetic.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "graphicslib/particles.h"
#include "qjcommon/particleHaduken.h"
#include "support/benchtable.h"

namespace
{

using namespace qjbench;

// Runs two independent comparisons, each pairing an engine particle system with a hand-written
// loop. The two engine systems are built and filled on first use, then kept for the whole process,
// so their particles keep ageing from one run to the next. The flat loops instead rebuild their
// records at the start of each call, before the timed loop. Settings such as curves, damping and
// colours are written out separately on both sides of a pair, so a change to one side has to be
// made to the other as well.
constexpr int kParticles = 10000;

// Legacy: a full emitter of long-lived particles, one colour stage, tiled quads.
TParticleEmitter& LegacyEmitter()
{
    // Built by a lambda once, on the first call, and not deleted. The benchmark library may call
    // BM_LegacyStep several times with different iteration counts, and each call goes on with this
    // same emitter.
    static TParticleEmitter* s_emitter = [] {
        auto* e = new TParticleEmitter;
        e->SetPointEmitter(TVector3(100, 100, 0), TVector3(0, 1, 0), 0.4f, 0.4f);
        e->m_iMaterialMode = 1;
        // A life of 1 << 30 steps is far longer than a run, so the number of live particles does
        // not fall while steps are timed.
        e->m_iLifeMin = e->m_iLifeMax = 1 << 30;
        // The rate equals the capacity given to Allocate, so that the one Update below can fill
        // the emitter. The rate then drops to zero, and the timed steps only move particles that
        // already exist.
        e->m_fParticlesPerStep = float(kParticles);
        e->Allocate(kParticles, eParticleTiles);
        e->m_fWorldScale = 0.01f;
        // The colour curve climbs from 0 to 1 at entry 99, and the size curve falls from 1 to
        // 0.505 there. BM_LegacyFlat fills its own tables with the same formulas.
        for (int k = 0; k < kParticleCurveSize; ++k) {
            e->m_stageCurves[0][k] = float(k) / 99.0f;
            e->m_sizeCurve[k] = 1.0f - float(k) / 200.0f;
        }
        e->m_stageColors[0] = 0x2040FF;
        e->Update();
        e->m_fParticlesPerStep = 0.0f;
        return e;
    }();
    return *s_emitter;
}

void BM_LegacyStep(benchmark::State& state)
{
    TParticleEmitter& e = LegacyEmitter();
    for (auto _ : state) {
        e.Update();
        benchmark::DoNotOptimize(e.m_pDrawBuffer.get());
    }
    state.counters["particles"] = e.m_iCount;
}

// One particle as fourteen 4-byte values, 56 bytes in a row. The loop reads total, initial and
// baseSize but does not change them, and it leaves tileX and tileY alone.
struct TFlatLegacy
{
    float x, y, z, size;
    int color;
    float tileX, tileY;
    float vx, vy, vz;
    int remaining, total, initial;
    float baseSize;
};

void BM_LegacyFlat(benchmark::State& state)
{
    std::vector<TFlatLegacy> records(kParticles);
    // Sideways speeds repeat in a cycle of seven, from 0 to 0.06, so neighbouring records do not
    // all hold the same numbers.
    for (int i = 0; i < kParticles; ++i)
        records[size_t(i)] = {0, 0, 0, 1, 0, 0, 0, 0.01f * float(i % 7), 0.02f, 0.0f, 1 << 30, 1 << 30, 0xFFFFFF, 0.1f};
    float stage[kParticleCurveSize], sizes[kParticleCurveSize];
    for (int k = 0; k < kParticleCurveSize; ++k) {
        stage[k] = float(k) / 99.0f;
        sizes[k] = 1.0f - float(k) / 200.0f;
    }
    // Settings as run-time values, as the emitter has them: no folding into constants.
    float a = 0.999f;
    float fx = 0.0f, fy = -1.0f, fz = 0.0f;
    int target = 0x2040FF;
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(fx);
    benchmark::DoNotOptimize(fy);
    benchmark::DoNotOptimize(fz);
    benchmark::DoNotOptimize(target);
    for (auto _ : state) {
        for (TFlatLegacy& p : records) {
            // The position moves by the old velocity, before that velocity is blended below.
            // Swapping the two would change the path.
            p.x += p.vx;
            p.y += p.vy;
            p.z += p.vz;
            // Each step keeps the fraction a of the velocity and takes the rest from the target.
            // With a = 0.999 and fy = -1, a vy of 0.02 becomes 0.01998 - 0.001 = 0.01898.
            p.vx = p.vx * a + (1 - a) * fx;
            p.vy = p.vy * a + (1 - a) * fy;
            p.vz = p.vz * a + (1 - a) * fz;
            --p.remaining;
            // Elapsed life scaled to a table index from 0 to 99, so the tables need at least 100
            // entries and total must not be zero. With a total of 1 << 30, integer division keeps
            // k at 0 until step 10,845,878.
            const int k = (p.total - p.remaining) * 99 / p.total;
            const float w = stage[k];
            int col = 0;
            // Blends each colour channel on its own and puts it back at its own shift. At k = 0
            // the weight is 0 and the result is the initial 0xFFFFFF; at k = 99 it is 1 and gives
            // the target 0x2040FF.
            for (int shift : {16, 8, 0}) {
                const int c = int(float((p.initial >> shift) & 0xFF) * (1 - w) + float((target >> shift) & 0xFF) * w);
                col |= (c & 0xFF) << shift;
            }
            p.color = col;
            p.size = sizes[k] * p.baseSize;
        }
        benchmark::DoNotOptimize(records.data());
    }
}

// Script particles: a point emitter at its maximum, curves of two keys.
TParticles& ScriptSystem()
{
    static TParticles* s_system = [] {
        auto* s = new TParticles;
        auto e = std::make_unique<PointEmitter>();
        e->numberOfEmitted.Parse({0.0f, float(kParticles)});
        e->life.Parse({0.0f, 1e9f, 0.0f, 1e9f});
        e->velocity.Parse({0.0f, 1.0f, 0.0f, 2.0f});
        e->emissionDirection.Parse({0.0f, 0.0f, 0.0f, 6.28f});
        e->size.Parse({0.0f, 8.0f, 0.0f, 16.0f});
        e->visibility.Parse({0.0f, 1.0f, 0.0f, 1.0f});
        // Keys and values alternate here. BM_ScriptFlat holds the same numbers in curveData and
        // colorData, with the keys 0 and 1 stored once for all curves.
        e->velocityOverLife.Parse({0.0f, 1.0f, 1.0f, 0.5f});
        e->sizeOverLife.Parse({0.0f, 1.0f, 1.0f, 2.0f});
        e->visibilityOverLife.Parse({0.0f, 1.0f, 1.0f, 0.0f});
        e->colorOverLife.Parse({0.0f, float(0xFFFFFF), 1.0f, float(0x0000FF)});
        s->emitter = std::move(e);
        s->creationRate = kParticles;
        s->maximum = kParticles;
        s->images.resize(1);
        s->Update(false, 0, 0, true);
        return s;
    }();
    return *s_system;
}

void BM_ScriptUpdate(benchmark::State& state)
{
    TParticles& s = ScriptSystem();
    for (auto _ : state) {
        s.Update(false, 0, 0, true);
        benchmark::DoNotOptimize(s.BuildVertices());
    }
    state.counters["particles"] = s.liveCount;
}

// The four bytes of rgb fill one float's space, which keeps the record at 48 bytes without
// padding. Only the first three are written by the loop.
struct TFlatScript
{
    float x, y, scale, rotation, visibility;
    uint8_t rgb[4];
    float age, life, velocity, direction, size, visibilityBase;
};

// Two-key curves searched and interpolated as the system's curves are, from plain arrays.
/// The fraction along the segment of t, or -1 after the last key.
inline float FlatFraction(const float* keys, float t)
{
    // Counts the keys that lie before t: with keys 0 and 1, t = 0.25 stops at 1 and gives 0.25,
    // while t = 1.5 reaches 2 and gives -1. The callers take any negative result as past the end,
    // so t must not lie before the first key, and the two keys must differ.
    int i = 0;
    while (i < 2 && t > keys[i])
        ++i;
    return i == 2 ? -1.0f : (t - keys[0]) / (keys[1] - keys[0]);
}

// Interpolates between the two values and holds the last one after the end. For values 1 and 0.5,
// t = 0.25 gives 1 - 0.5 * 0.25 = 0.875.
inline float FlatCurve(const float* keys, const float* values, float t)
{
    const float f = FlatFraction(keys, t);
    return f < 0.0f ? values[1] : values[0] + (values[1] - values[0]) * f;
}

// Interpolates each channel separately, since blending the packed number would carry between
// channels. Halfway from 0xFFFFFF to 0x0000FF the upper two channels are 127.5, cut to 127, which
// gives 0x7F7FFF.
inline uint32_t FlatColor(const float* keys, const uint32_t* colors, float t)
{
    const float f = FlatFraction(keys, t);
    if (f < 0.0f)
        return colors[1];
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const float a = float((colors[0] >> shift) & 0xFF);
        const float b = float((colors[1] >> shift) & 0xFF);
        out |= (uint32_t(int(a + (b - a) * f)) & 0xFF) << shift;
    }
    return out;
}

void BM_ScriptFlat(benchmark::State& state)
{
    std::vector<TFlatScript> records(kParticles);
    // Velocity 1.5 and size 12 lie halfway between the pairs of values given to the script
    // emitter. The direction grows with the index, so particles spread out.
    for (int i = 0; i < kParticles; ++i)
        records[size_t(i)] = {0, 0, 1, 0, 1, {255, 255, 255, 0}, 0, 1e9f, 1.5f, 0.001f * float(i), 12, 1};
    std::vector<float> vertices(size_t(kParticles) * 4 * 9);
    // Curves as run-time data, as the system has them: no folding into constants.
    std::vector<float> curveData = {0.0f, 1.0f, 1.0f, 0.5f, 1.0f, 2.0f, 1.0f, 0.0f};
    std::vector<uint32_t> colorData = {0xFFFFFF, 0x0000FF};
    benchmark::DoNotOptimize(curveData.data());
    benchmark::DoNotOptimize(colorData.data());
    benchmark::ClobberMemory();
    // The first two entries are the keys shared by all curves, followed by one pair of values each
    // for velocity, size and visibility.
    const float* keys = &curveData[0];
    const float* velocityValues = &curveData[2];
    const float* sizeValues = &curveData[4];
    const float* visibilityValues = &curveData[6];
    const uint32_t* colors = colorData.data();
    for (auto _ : state) {
        float* out = vertices.data();
        for (TFlatScript& p : records) {
            p.age += 0.016f;
            const float u = p.age / p.life;
            const float speed = FlatCurve(keys, velocityValues, u) * p.velocity;
            p.x += std::cos(p.direction) * speed;
            p.y += std::sin(p.direction) * speed;
            p.scale = FlatCurve(keys, sizeValues, u);
            p.visibility = FlatCurve(keys, visibilityValues, u) * p.visibilityBase;
            const uint32_t c = FlatColor(keys, colors, u);
            p.rgb[0] = uint8_t(c);
            p.rgb[1] = uint8_t(c >> 8);
            p.rgb[2] = uint8_t(c >> 16);
            // Colour is multiplied by visibility, and alpha is 255 times it, so at visibility 0.5
            // a channel of 255 is stored as 127.
            const uint8_t color[4] = {uint8_t(float(p.rgb[0]) * p.visibility), uint8_t(float(p.rgb[1]) * p.visibility),
                                      uint8_t(float(p.rgb[2]) * p.visibility), uint8_t(255.0f * p.visibility)};
            const float w = p.size, h = p.size;
            // Corners run around the quad in the same order as us and vs. The size is not scaled
            // here: centre, rotation and scale go out with each vertex in slots 5 to 8.
            const float xs[4] = {p.x - 0.5f * w, p.x + 0.5f * w, p.x + 0.5f * w, p.x - 0.5f * w};
            const float ys[4] = {p.y - 0.5f * h, p.y - 0.5f * h, p.y + 0.5f * h, p.y + 0.5f * h};
            const float us[4] = {0, 1, 1, 0};
            const float vs[4] = {0, 0, 1, 1};
            for (int c = 0; c < 4; ++c) {
                out[0] = xs[c];
                out[1] = ys[c];
                out[2] = us[c];
                out[3] = vs[c];
                // Copies the four colour bytes unchanged into one float slot; an assignment would
                // convert them to a number instead.
                std::memcpy(&out[4], color, 4);
                out[5] = p.x;
                out[6] = p.y;
                out[7] = p.rotation;
                out[8] = p.scale;
                out += 9;
            }
        }
        benchmark::DoNotOptimize(vertices.data());
    }
}

void RegisterAll()
{
    Compare("legacy_particles", "legacy particle step (`TParticleEmitter::Update`)", "10,000 particles, mode 1",
            "flat records, same arithmetic", TimeAtMost(1.5), BM_LegacyStep, BM_LegacyFlat);
    Compare("script_particles", "script particle update and vertices (`TParticles`)", "10,000 particles",
            "flat records, same arithmetic and 36-byte vertices", TimeAtMost(2.5), BM_ScriptUpdate, BM_ScriptFlat);
}

} // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    return RunComparisons(argc, argv);
}
