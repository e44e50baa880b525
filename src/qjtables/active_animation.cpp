/*
 * Registers the ActiveAnimations fields and writes the defaults that mark a new row as not yet
 * started.
 */
#include "qjtables/active_animation.h"

#include "qjtables/schema.h"

namespace {

// Not started: no frame, size unknown, nothing counted, waiting or preloaded.
constexpr TFieldDefault kActiveAnimationDefaults[] = {
    BoolDefault(XmlId::PlayOppositeDirection, false),
    IntDefault(XmlId::AnimationCurrentSpriteIndex, -1),
    FloatDefault(XmlId::AnimationSize, -1.0f),
    IntDefault(XmlId::AnimationWaitingTime, 0),
    IntDefault(XmlId::FrameCount, 0),
    BoolDefault(XmlId::AnimationPreloaded, false),
    BoolDefault(XmlId::AnimationActive, false),
    BoolDefault(XmlId::AnimationStartedByUser, false),
};

} // namespace

void DefineActiveAnimationTypes(int dataVersion, int projectVersion)
{
    // The last argument is the update callback; none is needed as these rows do not come from
    // project data.
    DefineGroupFields(*GetTableTypeGroup(eActiveAnimations), kActiveAnimationFields, dataVersion,
                      projectVersion, InitActiveAnimation, nullptr);
}

void InitActiveAnimation(TGloamcrestObject* activeAnimation)
{
    // Fields outside the defaults table, such as AnimationLoops and AnimationFirstFrame, are not
    // set here.
    WriteDefaults(activeAnimation, kActiveAnimationDefaults, 2);
}
