/*
 * Registers the Animations fields and gives a new definition its position, pause and loop
 * defaults.
 */
#include "qjtables/animation.h"

#include "qjtables/schema.h"

namespace {

// Entries name their field by id, so their order need not match that of kAnimationFields.
constexpr TFieldDefault kAnimationDefaults[] = {
    PointDefault(XmlId::AnimationPosition, 0, 0),
    IntDefault(XmlId::AnimationPause, 20),
    IntDefault(XmlId::AnimationNumberOfLoops, 1),
    IntDefault(XmlId::AnimationReplay, 0),
};

} // namespace

void DefineAnimationTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eAnimations), kAnimationFields, dataVersion, projectVersion,
                      InitAnimation, nullptr);
}

void InitAnimation(TGloamcrestObject* animation)
{
    WriteDefaults(animation, kAnimationDefaults, 2);
}
