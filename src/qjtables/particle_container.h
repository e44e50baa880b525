#pragma once
// Schema of the ParticleContainers table: a particle effect owning its emitters, with its
// preview camera.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kParticleContainerFields[] = {
    LinkField(XmlId::ParticleContainerParticles, eValueLinkList, eParticles, 1, -1),
    DataField(XmlId::ParticleContainerCameraZPosition, eValueFloat, 41, -1),
    DataField(XmlId::ParticleContainerCameraZoom, eValueFloat, 41, -1),
    DataField(XmlId::ParticleContainerLeadTime, eValueInt, 41, -1),
    DataField(XmlId::ParticleContainerSettings, eValueString, 180, -1),
    DataField(XmlId::ParticleContainerPreviewScene, eValueLink, 181, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineParticleContainerTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitParticleContainer(TGloamcrestObject* particleContainer);
