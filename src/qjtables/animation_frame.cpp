/*
 * Registers the AnimationFrames fields and gives new rows their sound defaults.
 */
#include "qjtables/animation_frame.h"

#include "qjtables/schema.h"

namespace {

// Only volume and balance are preset; the frame index, sound path and action are not set here.
constexpr TFieldDefault kAnimationFrameDefaults[] = {
    IntDefault(XmlId::AnimationFrameSoundVolume, 100),
    IntDefault(XmlId::AnimationFrameSoundBalance, 0),
};

} // namespace

void DefineAnimationFrameTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eAnimationFrames), kAnimationFrameFields, dataVersion,
                      projectVersion, InitAnimationFrame, nullptr);
}

void InitAnimationFrame(TGloamcrestObject* animationFrame)
{
    WriteDefaults(animationFrame, kAnimationFrameDefaults, 1);
}
