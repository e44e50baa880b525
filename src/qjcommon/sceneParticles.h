#pragma once
// Legacy particle systems built from the Particles and ParticleContainers
// tables, and the particle file: a binary dump of one Particle row (with its
// container's camera) that the editor imports and exports. Stepping and
// drawing the systems are their owners' and the renderer's.

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/wxstring.h"
#include "graphicslib/particles.h"

class TZorObjRef;

class TGParticleEmitter : public TParticleEmitter
{
  public:
    /// Fills and allocates the emitter from a Particle row and runs its lead time; false for
    /// an empty handle. leadWork, when given, is the work the lead time may still do before the
    /// first frame (the container's emitters share one bound) and loses what it did; without it
    /// the emitter has the whole bound.
    bool Init(const TZorObjRef& particle, int64_t* leadWork = nullptr);
};

class TGParticleSystem : public TParticleSystem
{
  public:
    /// One emitter and picture per linked particle row, for a view of the given size: each
    /// emitter has the view's world scale before its lead time runs, so that the particles of
    /// the lead time start at their emitter. False for an empty handle.
    bool Load(const TZorObjRef& container, int viewWidth, int viewHeight);
};

/// The particle file's content, word by word.
struct TParticleFile
{
    static constexpr int kVersion = 6;
    static constexpr int kCurve = kParticleCurveSize;

    int32_t version = kVersion;
    /// Words 1 to 28: ints, words 16 to 20 float bits.
    uint32_t head[28] = {};
    float stageCurves[4][kCurve] = {};
    int32_t stagePoints[4][kCurve] = {};
    int32_t forceType = 0;
    /// Strength, rotation x, rotation z, centre x, y, z, blend.
    float force[7] = {};
    float sizeCurve[kCurve] = {};
    int32_t sizePoints[kCurve] = {};
    std::u16string texture;
    int32_t activeStages = 1;
    float tileCurve[kCurve] = {};
    int32_t tilePoints[kCurve] = {};
    int32_t maxTile = -1;
    float cameraZ = -3.0f;
    float cameraZoom = 2.0f / 3.0f;
};

/// Reads the words of a particle file; false (out untouched) for a file shorter than its
/// version's layout or of a version below 1.
bool ParseParticleFile(const uint8_t* data, size_t size, TParticleFile& out);
/// Little-endian words of version 6; filler bytes after the texture path are 0.
void WriteParticleFile(const TParticleFile& file, std::vector<uint8_t>& out);
/// The file's content from a row (camera from its parent container, else the defaults).
void ReadParticleRow(const TZorObjRef& particle, TParticleFile& out);
/// Stores what the file's version carries into the row (write mode 1) and its container.
void StoreParticleRow(const TParticleFile& file, const TZorObjRef& particle);

/// False when the file cannot be opened or is refused; the row is changed only on success.
bool ImportParticleFile(const wxString& fileName, const TZorObjRef& particle);
/// False when the file cannot be written.
bool ExportParticleFile(const wxString& fileName, const TZorObjRef& particle);
