#pragma once
// The older particle system: emitters that spawn from a point or a box into a
// cone, move particles under one of three force models, age them in fixed 25 ms
// steps and keep flat draw and motion records the renderer reads directly. The
// records are filled from project data elsewhere; drawing is the renderer's.

#include <cstdint>
#include <memory>
#include <vector>

#include "baselib/sort.h"
#include "graphicslib/matrices.h"

class TPictureIO;

/// Draws of the one process-wide generator the legacy emitters share (main thread only).
/// A uniform 16-bit value.
int LegacyParticleRand();
/// (d * n) >> 16: a draw scaled to [0, n).
int LegacyParticleRandRange(int n);
/// d * x / 65536.
float LegacyParticleRandFloat(float x);
/// Restarts the sequence from seed; the emitters reseed from the clock in Allocate.
void LegacyParticleSeed(int32_t seed);
void LegacyParticleSeedFromClock();
/// Per channel trunc(a * (1 - w) + b * w), held to 0..255 (NaN 0), over the bytes at bits 16, 8
/// and 0; the top byte is 0.
int LegacyParticleBlendColor(int a, int b, float w);

constexpr int kParticleCurveSize = 100;
constexpr int kParticleMotionStride = 7;
/// The most particles one emitter holds, whatever the game file asks: two billion would be
/// tens of gigabytes of records.
constexpr int kMaxLegacyParticles = 100000;

enum eParticleShape : int { eParticleShapeNone = 0, eParticleShapePoint = 1, eParticleShapeBox = 2 };
enum eParticleType : int { eParticlePoints = 0, eParticleTiles = 1, eParticleLines = 2, eParticleBlendedTiles = 3 };
enum eParticleForce : int { eForceDirectional = 0, eForceDistance = 1, eForceCentral = 2 };

/// One motion record (7 words, the draw record's companion).
struct TParticleMotion
{
    TVector3 velocity;
    int remaining = 0;
    int total = 0;
    int initialColor = 0;
    float baseSize = 0.0f;
};
static_assert(sizeof(TParticleMotion) == kParticleMotionStride * 4);

class TParticleEmitter
{
  public:
    TParticleEmitter();
    virtual ~TParticleEmitter();
    TParticleEmitter(const TParticleEmitter&) = delete;
    TParticleEmitter& operator=(const TParticleEmitter&) = delete;

    /// Replaces both buffers with room for maximum particles (a negative maximum gives 0) and
    /// reseeds the generator from the clock.
    void Allocate(int maximum, int particleType);
    void SetPointEmitter(const TVector3& position, const TVector3& direction, float spreadX, float spreadY);
    /// Keeps the corners sorted per axis and size = second - first as passed.
    void SetBoxEmitter(const TVector3& first, const TVector3& second, const TVector3& direction, float spreadX,
                       float spreadY);
    /// One 25 ms step: moves, ages and retires particles, then emits; always true.
    bool Update();
    /// Record offsets in floats (index * draw stride) in ascending z; sorts again when needed.
    const uint32_t* GetDepthOrder();
    void Clear();

    /// The highest tile index in use (the grid's last tile for -1 or beyond the grid).
    int GetMaxTile() const;
    const TMatrix3& GetEmissionRotation() const { return m_emissionRotation; }

    // Settings, filled by the owner before Allocate and read by the renderer.
    float m_fAccumulator = 0.0f;
    TVector3 m_pointPosition{99999.9f, 0.0f, 0.0f};
    TVector3 m_boxMin, m_boxMax, m_boxSize;
    TVector3 m_direction;
    float m_fSpreadX = 0.0f;
    float m_fSpreadY = 0.0f;
    int m_iTilesX = 1;
    int m_iTilesY = 1;
    int m_iMaxTile = -1;
    int m_iShape = eParticleShapeNone;
    int m_iParticleType = eParticlePoints;
    int m_iForceType = eForceDirectional;
    int m_iMaterialMode = 2;
    int m_iDrawStride = 5;
    int m_iMotionStride = kParticleMotionStride;
    int m_iCapacity = 0;
    int m_iCount = 0;
    float m_fParticlesPerStep = 10.0f;
    TVector3 m_forceCentre;
    TVector3 m_forceVector{0.0f, -1.0f, 0.0f};
    float m_fForceRotationX = 0.0f;
    float m_fForceRotationZ = 0.0f;
    float m_fForceStrength = 0.0f;
    float m_fForceBlend = 0.999f;
    float m_fSizeMin = 0.03f;
    float m_fSizeMax = 0.3f;
    float m_fTileAspect = 1.0f;
    float m_fVelocityMin = 1.0f;
    float m_fVelocityMax = 1.0f;
    int m_iLifeMin = 10000;
    int m_iLifeMax = 10000;
    int m_iColorMin = 0xFFFFFF;
    int m_iColorMax = 0xFFFFFF;
    int m_iActiveStages = 1;
    int m_stageColors[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    float m_stageCurves[4][kParticleCurveSize] = {};
    float m_sizeCurve[kParticleCurveSize];
    float m_tileCurve[kParticleCurveSize] = {};
    float m_fWorldScale = 0.0f;
    float m_fDrawScale = 1.0f;

    /// capacity x draw stride floats: x, y, z, size, colour (int bits), then by type.
    std::unique_ptr<float[]> m_pDrawBuffer;
    /// capacity motion records.
    std::unique_ptr<TParticleMotion[]> m_pMotionBuffer;

  private:
    void ComputeEmissionRotation();
    /// Colour stages at age index k over the initial colour.
    int StagedColor(int initial, int k) const;
    void SetBlendedTiles(float* draw, int k, int maxTile) const;
    void Emit(int slot, int maxTile);

    TMatrix3 m_emissionRotation;
    TRadixSorter m_sorter;
};

class TParticleSystem
{
  public:
    TParticleSystem();
    virtual ~TParticleSystem();
    TParticleSystem(const TParticleSystem&) = delete;
    TParticleSystem& operator=(const TParticleSystem&) = delete;

    /// Steps every emitter; false as soon as one fails.
    bool Update();
    /// Destroys every emitter and picture.
    void Clear();
    /// Sets the world scale of every emitter from the camera, zoom and height.
    void SetViewSize(int width, int height);
    void SetScale(float s);
    void GetViewSize(float& width, float& height) const;

    std::vector<std::unique_ptr<TParticleEmitter>> m_emitters;
    /// One picture per emitter, same index.
    std::vector<std::unique_ptr<TPictureIO>> m_pictures;
    float m_fScrollX = 0.0f;
    float m_fScrollY = 0.0f;
    float m_fCameraZ = -3.0f;
    float m_fZoom = 2.0f / 3.0f;
    float m_fViewWidth = 0.0f;
    float m_fViewHeight = 0.0f;
    float m_fScale = 1.0f;
};
