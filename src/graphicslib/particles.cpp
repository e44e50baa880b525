#include "graphicslib/particles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>

#include "baselib/geometry.h"
#include "graphicslib/picture.h"

namespace
{

// Main thread only: the legacy emitters are stepped and filled there.
int32_t s_iLegacySeed = 1;

int Channel(int color, int shift)
{
    return (color >> shift) & 0xFF;
}

float AsFloat(int bits)
{
    return std::bit_cast<float>(bits);
}

} // namespace

int LegacyParticleRand()
{
    s_iLegacySeed = int32_t(uint32_t(s_iLegacySeed) * 214013u + 2531011u);
    return (s_iLegacySeed >> 10) & 0xFFFF;
}

int LegacyParticleRandRange(int n)
{
    return int((int64_t(LegacyParticleRand()) * n) >> 16);
}

float LegacyParticleRandFloat(float x)
{
    return float(LegacyParticleRand()) * x / 65536.0f;
}

void LegacyParticleSeed(int32_t seed)
{
    s_iLegacySeed = seed;
}

void LegacyParticleSeedFromClock()
{
    s_iLegacySeed = int32_t(uint32_t(uint64_t(std::time(nullptr))));
}

namespace
{

// A blended channel within 0..255: a stage curve from the game file may weigh far outside 0..1
// or be NaN (which gives 0), and the product must not leave the int range.
[[gnu::always_inline]] inline int ChannelByte(float value)
{
    return value > 0.0f ? (value < 255.0f ? int(value) : 255) : 0;
}

// Per particle and stage in every step: kept inline.
[[gnu::always_inline]] inline int BlendColor(int a, int b, float w)
{
    const float v = 1.0f - w;
    const int r = ChannelByte(float(Channel(a, 16)) * v + float(Channel(b, 16)) * w);
    const int g = ChannelByte(float(Channel(a, 8)) * v + float(Channel(b, 8)) * w);
    const int bl = ChannelByte(float(Channel(a, 0)) * v + float(Channel(b, 0)) * w);
    return r << 16 | g << 8 | bl;
}

} // namespace

int LegacyParticleBlendColor(int a, int b, float w)
{
    return BlendColor(a, b, w);
}

namespace
{

float Uniform()
{
    return float(LegacyParticleRand()) / 65536.0f;
}

int AgeIndex(int total, int remaining)
{
    // Spawned lives are at least 1 and a particle goes when remaining reaches 0: k is 0..99.
    return (total - remaining) * 99 / total;
}

} // namespace

TParticleEmitter::TParticleEmitter()
{
    std::fill(std::begin(m_sizeCurve), std::end(m_sizeCurve), 1.0f);
    m_emissionRotation.SetIdentity();
}

TParticleEmitter::~TParticleEmitter() = default;

void TParticleEmitter::Allocate(int maximum, int particleType)
{
    Clear();
    m_iParticleType = particleType;
    static constexpr int kStrides[] = {5, 7, 8, 10};
    m_iDrawStride = (particleType >= 0 && particleType <= 3) ? kStrides[particleType] : 5;
    m_iMotionStride = kParticleMotionStride;
    m_fAccumulator = 0.0f;
    const int capacity = std::clamp(maximum, 0, kMaxLegacyParticles);
    m_pDrawBuffer = std::make_unique<float[]>(size_t(capacity) * size_t(m_iDrawStride));
    m_pMotionBuffer = std::make_unique<TParticleMotion[]>(size_t(capacity));
    m_iCapacity = capacity;
    m_iCount = 0;
    LegacyParticleSeedFromClock();
}

void TParticleEmitter::Clear()
{
    m_pDrawBuffer.reset();
    m_pMotionBuffer.reset();
    m_iCapacity = 0;
    m_iCount = 0;
}

void TParticleEmitter::SetPointEmitter(const TVector3& position, const TVector3& direction, float spreadX,
                                       float spreadY)
{
    m_pointPosition = position;
    m_direction = direction;
    m_fSpreadX = spreadX;
    m_fSpreadY = spreadY;
    ComputeEmissionRotation();
    m_iShape = eParticleShapePoint;
}

void TParticleEmitter::SetBoxEmitter(const TVector3& first, const TVector3& second, const TVector3& direction,
                                     float spreadX, float spreadY)
{
    m_boxMin = TVector3(std::min(first.x, second.x), std::min(first.y, second.y), std::min(first.z, second.z));
    m_boxMax = TVector3(std::max(first.x, second.x), std::max(first.y, second.y), std::max(first.z, second.z));
    m_boxSize = second - first;
    m_direction = direction;
    m_fSpreadX = spreadX;
    m_fSpreadY = spreadY;
    ComputeEmissionRotation();
    m_iShape = eParticleShapeBox;
}

void TParticleEmitter::ComputeEmissionRotation()
{
    const TVector3 v = m_direction;
    TMatrix3 a;
    a.SetIdentity();
    // Our rotation matrices turn row vectors the other way round from the angle rule's origin,
    // hence the mirrored sign tests: A * B must carry v onto +Z.
    if (v.x != 0.0f || v.z != 0.0f) {
        float theta = std::acos(v.z / std::sqrt(v.x * v.x + v.z * v.z));
        if (v.x > 0.0f)
            theta = -theta;
        a.SetRotationY(theta);
    }
    const TVector3 turned = v * a;
    TMatrix3 b;
    b.SetIdentity();
    const float yz = std::sqrt(turned.y * turned.y + turned.z * turned.z);
    if (yz > 0.0f) {
        float phi = std::acos(std::clamp(turned.z / yz, -1.0f, 1.0f));
        if (turned.y < 0.0f)
            phi = -phi;
        b.SetRotationX(phi);
    }
    m_emissionRotation = a * b;
    m_emissionRotation.Transpose();
}

int TParticleEmitter::GetMaxTile() const
{
    // A grid from the game file may have more tiles than an int holds: the last is the largest int.
    const int64_t tiles = int64_t(m_iTilesX) * int64_t(m_iTilesY);
    const int last = int(std::clamp<int64_t>(tiles - 1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return (m_iMaxTile == -1 || m_iMaxTile > last) ? last : m_iMaxTile;
}

[[gnu::always_inline]] inline int TParticleEmitter::StagedColor(int initial, int k) const
{
    int col = initial;
    const int stages = std::clamp(m_iActiveStages, 0, 4);
    for (int s = 0; s < stages; ++s)
        col = BlendColor(col, m_stageColors[s], m_stageCurves[s][k]);
    return col;
}

void TParticleEmitter::SetBlendedTiles(float* draw, int k, int maxTile) const
{
    const int tilesX = std::max(m_iTilesX, 1);
    // The curve comes from the game file: its position is held to the tiles in use, NaN to the first.
    const float scaled = m_tileCurve[k] * float(maxTile);
    const float f = scaled > 0.0f ? std::min(scaled, float(std::max(maxTile, 0))) : 0.0f;
    // float(maxTile) may round up past the int range; f - t0 stays within 0..1 all the same.
    const int t0 = TruncateToInt(f);
    const int blend = int((f - float(t0)) * 255.0f) & 0xFF;
    const int t1 = maxTile > t0 ? t0 + 1 : t0;
    // Unsigned: a byte of 128 or more repeated four times is beyond the int range.
    draw[5] = AsFloat(static_cast<int>(static_cast<uint32_t>(blend) * 0x01010101u));
    draw[6] = float(t0 % tilesX);
    draw[7] = float(t0 / tilesX);
    draw[8] = float(t1 % tilesX);
    draw[9] = float(t1 / tilesX);
}

bool TParticleEmitter::Update()
{
    // Locals: the record stores are floats and could alias every float member otherwise.
    const int maxTile = GetMaxTile();
    const int ds = m_iDrawStride;
    const float a = m_fForceBlend;
    const int type = m_iParticleType;
    const int forceType = m_iForceType;
    const TVector3 forceVector = m_forceVector;
    const TVector3 forceCentre = m_forceCentre;
    const float strength = m_fForceStrength;
    float* const drawBuffer = m_pDrawBuffer.get();
    TParticleMotion* const motionBuffer = m_pMotionBuffer.get();
    int count = m_iCount;
    int i = 0;
    while (i < count) {
        float* draw = &drawBuffer[size_t(i) * ds];
        TParticleMotion& motion = motionBuffer[i];
        TVector3 velocity = motion.velocity;
        TVector3 position(draw[0], draw[1], draw[2]);
        if (type == eParticleLines) {
            draw[5] = draw[0];
            draw[6] = draw[1];
            draw[7] = draw[2];
        }
        position += velocity;
        switch (forceType) {
        case eForceDirectional:
            velocity = velocity * a + forceVector * (1.0f - a);
            break;
        case eForceDistance: {
            const float r = (position - forceCentre).Length();
            velocity = velocity * a + forceVector * (1.0f - a) / r;
            break;
        }
        case eForceCentral: {
            const TVector3 d = position - forceCentre;
            const float r = std::max(d.Length(), 0.1f);
            velocity = velocity * a + d * ((1.0f - a) * strength / (r * r));
            break;
        }
        default:
            break;
        }
        draw[0] = position.x;
        draw[1] = position.y;
        draw[2] = position.z;
        motion.velocity = velocity;
        const int remaining = --motion.remaining;
        const int k = AgeIndex(motion.total, remaining);
        draw[4] = AsFloat(StagedColor(motion.initialColor, k));
        draw[3] = m_sizeCurve[k] * motion.baseSize;
        if (type == eParticleBlendedTiles)
            SetBlendedTiles(draw, k, maxTile);
        if (remaining <= 0) {
            --count;
            if (i < count) {
                std::copy_n(&drawBuffer[size_t(count) * ds], ds, draw);
                motion = motionBuffer[count];
                continue;
            }
            break;
        }
        ++i;
    }
    m_iCount = count;

    // The rate comes from the game file: NaN and negative sums emit nothing, a sum beyond the free
    // slots fills them; the whole part is dropped either way, so the fraction carries on alone.
    m_fAccumulator += m_fParticlesPerStep;
    const float whole = std::trunc(m_fAccumulator);
    m_fAccumulator = std::isfinite(whole) ? m_fAccumulator - whole : 0.0f;
    const int free = m_iCapacity - m_iCount;
    const int n = whole >= float(free) ? free : (whole > 0.0f ? int(whole) : 0);
    for (int j = 0; j < n && m_iCount < m_iCapacity; ++j) {
        Emit(m_iCount, maxTile);
        ++m_iCount;
    }

    if (m_iMaterialMode == 0)
        GetDepthOrder();
    return true;
}

void TParticleEmitter::Emit(int slot, int maxTile)
{
    float* draw = &m_pDrawBuffer[size_t(slot) * m_iDrawStride];
    TParticleMotion& motion = m_pMotionBuffer[slot];
    const float ax = float(LegacyParticleRand()) * m_fSpreadX / 65536.0f - m_fSpreadX / 2.0f;
    const float ay = float(LegacyParticleRand()) * m_fSpreadY / 65536.0f - m_fSpreadY / 2.0f;
    const float u = Uniform();
    const float speed = (m_fVelocityMax - m_fVelocityMin) * Uniform() + m_fVelocityMin;
    const TVector3 local(-speed * std::cos(ax) * std::sin(ay), speed * std::sin(ax),
                         speed * std::cos(ax) * std::cos(ay));
    const TVector3 velocity = local * m_emissionRotation;
    const float s = m_fWorldScale;
    if (m_iShape == eParticleShapeBox) {
        const float fz = Uniform();
        const float fy = Uniform();
        const float fx = Uniform();
        draw[0] = (m_boxMin.x + fx * m_boxSize.x) * s;
        draw[1] = -(m_boxMin.y + fy * m_boxSize.y) * s;
        draw[2] = (m_boxMin.z + fz * m_boxSize.z) * s;
    } else {
        // Without a shape the point position is the spawn point rather than a stale slot.
        draw[0] = m_pointPosition.x * s;
        draw[1] = -m_pointPosition.y * s;
        draw[2] = m_pointPosition.z * s;
    }
    const float baseSize = (m_fSizeMax - m_fSizeMin) * Uniform() + m_fSizeMin;
    draw[3] = baseSize * m_sizeCurve[0];
    int initial = 0;
    for (int shift : {16, 8, 0}) {
        const int c = int(float(Channel(m_iColorMin, shift)) * u + float(Channel(m_iColorMax, shift)) * (1.0f - u));
        initial |= (c & 0xFF) << shift;
    }
    draw[4] = AsFloat(StagedColor(initial, 0));
    if (m_iParticleType == eParticleTiles) {
        const int tilesX = std::max(m_iTilesX, 1);
        const int tile = int((int64_t(LegacyParticleRand()) * (int64_t(maxTile) + 1)) >> 16);
        draw[5] = float(tile % tilesX);
        draw[6] = float(tile / tilesX);
    } else if (m_iParticleType == eParticleLines) {
        draw[5] = draw[0];
        draw[6] = draw[1];
        draw[7] = draw[2];
    } else if (m_iParticleType == eParticleBlendedTiles) {
        SetBlendedTiles(draw, 0, maxTile);
    }
    const int64_t span = int64_t(m_iLifeMax) - int64_t(m_iLifeMin);
    int life = int(int64_t(m_iLifeMin) + ((span * LegacyParticleRand()) >> 16));
    // A life below one step would never be retired (and the age index would divide by 0).
    life = std::max(life, 1);
    motion.velocity = velocity;
    motion.remaining = life;
    motion.total = life;
    motion.initialColor = initial;
    motion.baseSize = baseSize;
}

const uint32_t* TParticleEmitter::GetDepthOrder()
{
    if (m_iCapacity > 0 && m_pDrawBuffer) {
        m_sorter.Prepare(uint32_t(m_iCapacity), uint32_t(m_iCount), uint32_t(m_iDrawStride));
        m_sorter.Sort(m_pDrawBuffer.get() + 2, uint32_t(m_iCount));
    }
    return m_sorter.GetRanks();
}

TParticleSystem::TParticleSystem() = default;

TParticleSystem::~TParticleSystem()
{
    Clear();
}

bool TParticleSystem::Update()
{
    for (auto& emitter : m_emitters) {
        if (!emitter->Update())
            return false;
    }
    return true;
}

void TParticleSystem::Clear()
{
    m_emitters.clear();
    m_pictures.clear();
}

void TParticleSystem::SetViewSize(int width, int height)
{
    m_fViewWidth = float(width);
    m_fViewHeight = float(height);
    for (auto& emitter : m_emitters)
        emitter->m_fWorldScale = m_fCameraZ * -2.0f * m_fZoom / m_fViewHeight;
}

void TParticleSystem::SetScale(float s)
{
    m_fScale = s;
    for (auto& emitter : m_emitters)
        emitter->m_fDrawScale = s;
}

void TParticleSystem::GetViewSize(float& width, float& height) const
{
    width = m_fViewWidth;
    height = m_fViewHeight;
}
