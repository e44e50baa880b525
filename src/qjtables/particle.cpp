/*
 * Lays out the Particles table's field group and gives a new emitter its complete start state.
 * InitParticle writes the texture path, then the plain settings from a table, then the curves and
 * their control-point lists. Curves and control points are parallel lists of equal length, kept in
 * separate fields. No update callback is set, so rows read from project data keep what was read.
 */
#include "qjtables/particle.h"

#include <cstdint>
#include <vector>

#include "datastruct/gloamcrestobject.h"
#include "qjtables/schema.h"

namespace {

// The settings of a new emitter, in the order they are written.
constexpr TFieldDefault kParticleDefaults[] = {
    IntDefault(XmlId::ParticleMaterialMode, 2),
    IntDefault(XmlId::ParticleTilesX, 1),
    IntDefault(XmlId::ParticleTilesY, 1),
    IntDefault(XmlId::ParticleType, 1),
    IntDefault(XmlId::ParticleEmitterType, 1),
    IntDefault(XmlId::ParticleMaxParticles, 250),
    FloatDefault(XmlId::ParticlePerTime, 1.0f),
    IntDefault(XmlId::ParticlePhiX, 22),
    IntDefault(XmlId::ParticlePhiY, 22),
    FloatDefault(XmlId::ParticleMinSize, 0.03f),
    FloatDefault(XmlId::ParticleMaxSize, 0.3f),
    FloatDefault(XmlId::ParticleMinVelocity, 0.01f),
    FloatDefault(XmlId::ParticleMaxVelocity, 0.02f),
    IntDefault(XmlId::ParticleMinLife, 60),
    IntDefault(XmlId::ParticleMaxLife, 60),
    IntDefault(XmlId::ParticleMinColor, 0x7F7F7F),
    IntDefault(XmlId::ParticleMaxColor, 0xFFFFFF),
    IntDefault(XmlId::ParticleRotationX, 0),
    IntDefault(XmlId::ParticleRotationZ, 0),
    IntDefault(XmlId::ParticleActiveStages, 1),
    IntDefault(XmlId::ParticleBlendColor0, 0),
    IntDefault(XmlId::ParticleBlendColor1, 0),
    IntDefault(XmlId::ParticleBlendColor2, 0),
    IntDefault(XmlId::ParticleBlendColor3, 0),
    IntDefault(XmlId::ParticleForceType, 0),
    FloatDefault(XmlId::ParticleForceStrength, 0.0f),
    IntDefault(XmlId::ParticleForceRotationX, 0),
    IntDefault(XmlId::ParticleForceRotationZ, 0),
    FloatDefault(XmlId::ParticleForceXPos, 0.0f),
    FloatDefault(XmlId::ParticleForceYPos, 0.0f),
    FloatDefault(XmlId::ParticleForceZPos, 0.0f),
    FloatDefault(XmlId::ParticleForceBlend, 0.999f),
    IntDefault(XmlId::ParticleBlendMaxTile, -1),
    IntDefault(XmlId::ParticlePosX, 200),
    IntDefault(XmlId::ParticlePosY, 200),
    IntDefault(XmlId::ParticleEmitterSizeX, 200),
    IntDefault(XmlId::ParticleEmitterSizeY, 200),
    IntDefault(XmlId::ParticleEmitterSizeZ, 0),
};

// Every curve and control-point list of a new emitter has this many entries.
constexpr size_t kCurveLength = 100;

// These five curves start flat at 0. The sixth, ParticleBlendSizeCurve, is left out because
// InitParticle fills it with ones.
constexpr int kZeroCurves[] = {
    XmlId::ParticleBlendColorCurve0, XmlId::ParticleBlendColorCurve1, XmlId::ParticleBlendColorCurve2,
    XmlId::ParticleBlendColorCurve3, XmlId::ParticleBlendTilesCurve,
};

// One list for each of the six curves: four colour stages, size and tiles. A new curve needs an
// entry here as well as a start value of its own.
constexpr int kControlPointLists[] = {
    XmlId::ParticleColorControlPoints0, XmlId::ParticleColorControlPoints1,
    XmlId::ParticleColorControlPoints2, XmlId::ParticleColorControlPoints3,
    XmlId::ParticleSizeControlPoints,   XmlId::ParticleBlendTilesControlPoints,
};

} // namespace

void DefineParticleTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eParticles), kParticleFields, dataVersion, projectVersion,
                      InitParticle, nullptr);
}

void InitParticle(TGloamcrestObject* particle)
{
    // Built once and handed to each field of the same kind, so that the lists cannot differ in
    // length.
    const std::vector<float> zeros(kCurveLength, 0.0f);
    const std::vector<float> ones(kCurveLength, 1.0f);
    // The control points mark both ends of a curve.
    std::vector<int32_t> ends(kCurveLength, 0);
    // With 100 entries, indexes 0 and 99 become 1 and the 98 between them stay 0. front() and
    // back() need a list that is not empty, so kCurveLength must stay above 0.
    ends.front() = 1;
    ends.back() = 1;

    particle->SetPath(XmlId::ParticleTexture, wxString(), 1);
    WriteDefaults(particle, kParticleDefaults, 1);
    for (int field : kZeroCurves)
        particle->SetFloats(field, zeros, 1);
    // The size curve is the one curve that starts flat at 1 instead of 0.
    particle->SetFloats(XmlId::ParticleBlendSizeCurve, ones, 1);
    for (int field : kControlPointLists)
        particle->SetInts(field, ends, 1);
}
