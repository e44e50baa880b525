#pragma once
// Schema of the AnimationFrames table: a sound and an action attached to one frame of the
// animation that owns the row.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kAnimationFrameFields[] = {
    DataField(XmlId::AnimationFrameIndex, eValueInt, 1, -1),
    DataField(XmlId::AnimationFrameSound, eValuePath, 1, -1),
    DataField(XmlId::AnimationFrameSoundVolume, eValueInt, 1, -1),
    DataField(XmlId::AnimationFrameSoundBalance, eValueInt, 1, -1),
    DataField(XmlId::AnimationFrameAction, eValueLink, 1, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineAnimationFrameTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitAnimationFrame(TGloamcrestObject* animationFrame);
