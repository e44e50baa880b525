#pragma once
// Schema of the Animations table: the definitions of animations; their running state lives in
// ActiveAnimations rows.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kAnimationFields[] = {
    DataField(XmlId::AnimationLoopRandom, eValueBool, 1, -1),
    DataField(XmlId::AnimationOppositeDirection, eValueBool, -1, 112),
    DataField(XmlId::AnimationRandomOrder, eValueBool, -1, 112),
    DataField(XmlId::AnimationNumberOfLoops, eValueInt, 1, -1),
    DataField(XmlId::AnimationPause, eValueInt, 1, -1),
    DataField(XmlId::AnimationPosition, eValuePoint, 1, -1),
    DataField(XmlId::AnimationAction, eValueLink, 1, -1),
    DataField(XmlId::AnimationSprites, eValueSpriteList, 18, -1),
    DataField(XmlId::AnimationMirror, eValueLink, 23, -1),
    DataField(XmlId::AnimationDirection, eValueInt, 23, -1),
    DataField(XmlId::AnimationMove, eValueBool, 24, -1),
    DataField(XmlId::AnimationUseIndividualPause, eValueBool, 25, -1),
    DataField(XmlId::AnimationStandingSprite, eValueSprite, 27, 111),
    DataField(XmlId::AnimationResetPosition, eValueBool, 30, 111),
    DataField(XmlId::AnimationCenter, eValuePoint, 30, -1),
    DataField(XmlId::AnimationPropertyFrames, eValueLinkList, 54, -1),
    DataField(XmlId::AnimationReplay, eValueInt, 112, -1),
    DataField(XmlId::AnimationModelAnimIndex, eValueInt, 142, -1),
    DataField(XmlId::AnimationModelAnimSpeed, eValueInt, 142, -1),
    DataField(XmlId::AnimationWalkSteps, eValueFloatList, 166, -1),
    DataField(XmlId::AnimationModelFile, eValuePath, 180, -1),
    DataField(XmlId::AnimationModelName, eValueString, 180, -1),
    DataField(XmlId::AnimationEndDirection, eValueInt, 180, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineAnimationTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitAnimation(TGloamcrestObject* animation);
