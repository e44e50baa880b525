/*
 * Declares the stored fields of a particle emitter and the two functions that work on them.
 * kParticleFields drives the layout: DefineParticleTypes passes it on together with the data
 * version and the project version, and each entry carries its value type and version bounds. The
 * order of the entries is part of the file format, so moving one changes how rows are read and
 * written. InitParticle gives a start value to each field whose upper bound is -1; a field added
 * with an open bound needs a default there too if new emitters are to have one.
 */
#pragma once
// Schema of the Particles table: one particle emitter: texture, emission, life, size, colour
// and forces.

#include "qjtables/schemaDecl.h"

// A forward declaration is enough, since the row type is used here just as a pointer parameter. In
// the list below, five float fields have an upper version bound and integer successors that begin
// at that same number: ParticleXPos and ParticleYPos end at 152, where ParticlePosX and
// ParticlePosY begin, and the emitter width, height and depth end at 157, where the three
// ParticleEmitterSize fields begin. InitParticle writes the successors and leaves the five old
// fields alone.
class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kParticleFields[] = {
    DataField(XmlId::ParticleTexture, eValuePath, 41, -1),
    DataField(XmlId::ParticleMaterialMode, eValueInt, 41, -1),
    DataField(XmlId::ParticleTilesX, eValueInt, 41, -1),
    DataField(XmlId::ParticleTilesY, eValueInt, 41, -1),
    DataField(XmlId::ParticleType, eValueInt, 41, -1),
    DataField(XmlId::ParticleXPos, eValueFloat, 41, 152),
    DataField(XmlId::ParticleYPos, eValueFloat, 41, 152),
    DataField(XmlId::ParticleEmitterType, eValueInt, 41, -1),
    DataField(XmlId::ParticleEmitterWidth, eValueFloat, 41, 157),
    DataField(XmlId::ParticleEmitterHeight, eValueFloat, 41, 157),
    DataField(XmlId::ParticleEmitterDepth, eValueFloat, 41, 157),
    DataField(XmlId::ParticleMaxParticles, eValueInt, 41, -1),
    DataField(XmlId::ParticlePerTime, eValueFloat, 41, -1),
    DataField(XmlId::ParticlePhiX, eValueInt, 41, -1),
    DataField(XmlId::ParticlePhiY, eValueInt, 41, -1),
    DataField(XmlId::ParticleMinSize, eValueFloat, 41, -1),
    DataField(XmlId::ParticleMaxSize, eValueFloat, 41, -1),
    DataField(XmlId::ParticleMinVelocity, eValueFloat, 41, -1),
    DataField(XmlId::ParticleMaxVelocity, eValueFloat, 41, -1),
    DataField(XmlId::ParticleMinLife, eValueInt, 41, -1),
    DataField(XmlId::ParticleMaxLife, eValueInt, 41, -1),
    DataField(XmlId::ParticleMinColor, eValueInt, 41, -1),
    DataField(XmlId::ParticleMaxColor, eValueInt, 41, -1),
    DataField(XmlId::ParticleRotationX, eValueInt, 41, -1),
    DataField(XmlId::ParticleRotationZ, eValueInt, 41, -1),
    DataField(XmlId::ParticleActiveStages, eValueInt, 41, -1),
    DataField(XmlId::ParticleBlendColor0, eValueInt, 41, -1),
    DataField(XmlId::ParticleBlendColor1, eValueInt, 41, -1),
    DataField(XmlId::ParticleBlendColor2, eValueInt, 41, -1),
    DataField(XmlId::ParticleBlendColor3, eValueInt, 41, -1),
    DataField(XmlId::ParticleBlendColorCurve0, eValueFloatList, 41, -1),
    DataField(XmlId::ParticleBlendColorCurve1, eValueFloatList, 41, -1),
    DataField(XmlId::ParticleBlendColorCurve2, eValueFloatList, 41, -1),
    DataField(XmlId::ParticleBlendColorCurve3, eValueFloatList, 41, -1),
    DataField(XmlId::ParticleColorControlPoints0, eValueIntList, 41, -1),
    DataField(XmlId::ParticleColorControlPoints1, eValueIntList, 41, -1),
    DataField(XmlId::ParticleColorControlPoints2, eValueIntList, 41, -1),
    DataField(XmlId::ParticleColorControlPoints3, eValueIntList, 41, -1),
    DataField(XmlId::ParticleForceType, eValueInt, 41, -1),
    DataField(XmlId::ParticleForceStrength, eValueFloat, 41, -1),
    DataField(XmlId::ParticleForceRotationX, eValueInt, 41, -1),
    DataField(XmlId::ParticleForceRotationZ, eValueInt, 41, -1),
    DataField(XmlId::ParticleForceXPos, eValueFloat, 41, -1),
    DataField(XmlId::ParticleForceYPos, eValueFloat, 41, -1),
    DataField(XmlId::ParticleForceZPos, eValueFloat, 41, -1),
    DataField(XmlId::ParticleForceBlend, eValueFloat, 41, -1),
    DataField(XmlId::ParticleBlendSizeCurve, eValueFloatList, 41, -1),
    DataField(XmlId::ParticleSizeControlPoints, eValueIntList, 41, -1),
    DataField(XmlId::ParticleBlendMaxTile, eValueInt, 41, -1),
    DataField(XmlId::ParticleBlendTilesCurve, eValueFloatList, 41, -1),
    DataField(XmlId::ParticleBlendTilesControlPoints, eValueIntList, 41, -1),
    DataField(XmlId::ParticlePosX, eValueInt, 152, -1),
    DataField(XmlId::ParticlePosY, eValueInt, 152, -1),
    DataField(XmlId::ParticleEmitterSizeX, eValueInt, 157, -1),
    DataField(XmlId::ParticleEmitterSizeY, eValueInt, 157, -1),
    DataField(XmlId::ParticleEmitterSizeZ, eValueInt, 157, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineParticleTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitParticle(TGloamcrestObject* particle);
