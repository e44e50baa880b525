#pragma once
// Schema of the ActiveAnimations table: one running animation; rows exist only while a game
// runs and in savegames.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kActiveAnimationFields[] = {
    SavedField(XmlId::AnimationSavedObject, eValueLink, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::AnimationLoops, eValueInt, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::PlayOppositeDirection, eValueBool, t_SAVEGAME, -1, -1, 42, -1),
    SavedField(XmlId::AnimationCurrentSpriteIndex, eValueInt, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::AnimationCurrentSpritePos, eValuePoint, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::AnimationCurrentPosition, eValuePoint, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::AnimationCalledTime, eValueInt, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::AnimationSize, eValueFloat, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::AnimationWaiting, eValueBool, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::AnimationWaitingTime, eValueInt, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::FrameCount, eValueInt, t_SAVEGAME, -1, -1, 42, -1),
    SavedField(XmlId::AnimationPreloaded, eValueBool, t_SAVEGAME, -1, -1, 54, -1),
    SavedField(XmlId::AnimationActive, eValueBool, t_SAVEGAME, -1, -1, 56, -1),
    SavedField(XmlId::AnimationFirstFrame, eValueInt, t_SAVEGAME, -1, -1, 99, -1),
    SavedField(XmlId::AnimationLastFrame, eValueInt, t_SAVEGAME, -1, -1, 99, -1),
    SavedField(XmlId::AnimationStartedByUser, eValueBool, t_SAVEGAME, -1, -1, 133, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineActiveAnimationTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitActiveAnimation(TGloamcrestObject* activeAnimation);
