#pragma once
// Schema of the Outfits table: the look of a character: its animation sets and, since data
// version 140, its 3D model settings.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kOutfitFields[] = {
    LinkField(XmlId::OutfitWalkAnimations, eValueLinkList, eAnimations, 1, -1),
    LinkField(XmlId::OutfitTalkAnimations, eValueLinkList, eAnimations, 1, -1),
    LinkField(XmlId::OutfitRandomAnimations, eValueLinkList, eAnimations, 1, -1),
    LinkField(XmlId::OutfitCharacterAnimations, eValueLinkList, eAnimations, 1, -1),
    LinkField(XmlId::OutfitStandingAnimations, eValueLinkList, eAnimations, 38, -1),
    SavedField(XmlId::OutfitCharacterSpeed, eValueInt, t_DATAANDSAVEGAME, 1, -1, -1, -1),
    DataField(XmlId::OutfitModel, eValuePath, 140, -1),
    DataField(XmlId::OutfitCameraDistance, eValueFloat, 140, 142),
    SavedField(XmlId::OutfitCameraHeight, eValueInt, t_DATAANDSAVEGAME, 140, -1, 144, -1),
    SavedField(XmlId::OutfitCameraAngle, eValueInt, t_DATAANDSAVEGAME, 140, -1, 144, -1),
    SavedField(XmlId::OutfitUseLight, eValueBool, t_DATAANDSAVEGAME, 140, -1, 144, -1),
    SavedField(XmlId::OutfitLightPosX, eValueFloat, t_DATAANDSAVEGAME, 140, -1, 144, -1),
    SavedField(XmlId::OutfitLightPosY, eValueFloat, t_DATAANDSAVEGAME, 140, -1, 144, -1),
    SavedField(XmlId::OutfitLightPosZ, eValueFloat, t_DATAANDSAVEGAME, 140, -1, 144, -1),
    SavedField(XmlId::OutfitLightColor, eValueInt, t_DATAANDSAVEGAME, 140, -1, 144, -1),
    SavedField(XmlId::OutfitModelScaleFactor, eValueInt, t_DATAANDSAVEGAME, 142, -1, 144, -1),
    SavedField(XmlId::OutfitModelShowShadow, eValueBool, t_DATAANDSAVEGAME, 142, 160, 144, 160),
    SavedField(XmlId::OutfitModelShadowTranslucency, eValueInt, t_DATAANDSAVEGAME, 142, 160, 144, 160),
    SavedField(XmlId::OutfitModelUseToonShading, eValueBool, t_DATAANDSAVEGAME, 142, -1, 144, -1),
    SavedField(XmlId::OutfitModelToonNuances, eValueInt, t_DATAANDSAVEGAME, 142, -1, 144, -1),
    SavedField(XmlId::OutfitModelShowOutline, eValueBool, t_DATAANDSAVEGAME, 142, -1, 144, -1),
    SavedField(XmlId::OutfitModelOutlineColor, eValueInt, t_DATAANDSAVEGAME, 142, -1, 144, -1),
    SavedField(XmlId::OutfitModelOutlineWidth, eValueInt, t_DATAANDSAVEGAME, 142, -1, 144, -1),
    DataField(XmlId::OutfitModelTextures, eValuePathList, 143, -1),
    SavedField(XmlId::OutfitAmbientLightColor, eValueInt, t_DATAANDSAVEGAME, 144, -1, 144, -1),
    SavedField(XmlId::OutfitModelShadowVisibility, eValueInt, t_DATAANDSAVEGAME, 160, -1, 160, -1),
    DataField(XmlId::OutfitWalkCycleCurve, eValueFloatList, 161, 162),
    DataField(XmlId::OutfitWalkCyclePoints, eValueIntList, 161, 162),
    DataField(XmlId::OutfitRandomMinTime, eValueInt, 163, -1),
    DataField(XmlId::OutfitRandomMaxTime, eValueInt, 163, -1),
    DataField(XmlId::OutfitModelShadow, eValueInt, 160, -1),
    DataField(XmlId::OutfitModelAmbientOcclusion, eValueInt, 160, -1),
    DataField(XmlId::OutfitSlideWalkAnimation, eValueBool, 168, -1),
    DataField(XmlId::OutfitModelFiles, eValuePathList, 180, -1),
    LinkField(XmlId::OutfitTurnAnimations, eValueLinkList, eAnimations, 180, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineOutfitTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitOutfit(TGloamcrestObject* outfit);
