/*
 * Lays out the ParticleContainers table's field group and writes the lead time and camera defaults
 * of a new row.
 */
#include "qjtables/particle_container.h"

#include "qjtables/schema.h"

namespace {

constexpr TFieldDefault kParticleContainerDefaults[] = {
    IntDefault(XmlId::ParticleContainerLeadTime, 0),
    FloatDefault(XmlId::ParticleContainerCameraZPosition, -3.0f),
    // The float nearest to two thirds.
    FloatDefault(XmlId::ParticleContainerCameraZoom, 0.6666667f),
};

} // namespace

void DefineParticleContainerTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eParticleContainers), kParticleContainerFields, dataVersion,
                      projectVersion, InitParticleContainer, nullptr);
}

// Creates no emitters: the particle list, the settings string and the preview scene link are left
// untouched, and a caller that wants an emitter must add it.
void InitParticleContainer(TGloamcrestObject* particleContainer)
{
    WriteDefaults(particleContainer, kParticleContainerDefaults, 1);
}
