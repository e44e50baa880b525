#pragma once
// Schema of the Objects table: the clickable things of a scene, and the items.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kObjectFields[] = {
    DataField(XmlId::ObjectName, eValueLink, 23, -1),
    DataField(XmlId::ObjectPolygon, eValuePointList, 25, -1),
    DataField(XmlId::ObjectDirection, eValueInt, 13, -1),
    DataField(XmlId::ObjectCondition, eValueLink, 1, -1),
    DataField(XmlId::ObjectSprite, eValueLink, 1, -1),
    DataField(XmlId::ObjectAnimation, eValueLink, 1, -1),
    LinkField(XmlId::ObjectActions, eValueLinkList, eActions, 1, -1),
    DataField(XmlId::ObjectSprites, eValueLinkList, -1, 23),
    LinkField(XmlId::ObjectConditions, eValueLinkList, eConditions, 1, -1),
    LinkField(XmlId::ObjectAnimations, eValueLinkList, eAnimations, 1, -1),
    DataField(XmlId::ObjectCenter, eValueInt, 24, -1),
    LinkField(XmlId::ObjectValues, eValueLinkList, eValues, 24, -1),
    DataField(XmlId::ObjectPosition, eValuePoint, 24, -1),
    DataField(XmlId::ObjectIsItem, eValueBool, 25, -1),
    DataField(XmlId::ObjectConditionNegate, eValueBool, 26, -1),
    DataField(XmlId::ObjectIsWalkable, eValueBool, 38, -1),
    LinkField(XmlId::ObjectParticleSystem, eValueLink, eParticleContainers, 41, -1),
    DataField(XmlId::ObjectScrollFactorX, eValueInt, 42, -1),
    DataField(XmlId::ObjectScrollFactorY, eValueInt, 42, -1),
    SavedField(XmlId::ObjectVisibility, eValueInt, t_SAVEGAME, -1, -1, 100, -1),
    SavedField(XmlId::ObjectDestVisibility, eValueInt, t_SAVEGAME, -1, -1, 100, -1),
    SavedField(XmlId::ObjectTimeToDestVisibility, eValueInt, t_SAVEGAME, -1, -1, 100, -1),
    LinkField(XmlId::ObjectSnoopAnimation, eValueLink, eAnimations, 117, -1),
    DataField(XmlId::ObjectSnoopAnimationPos, eValuePoint, 117, -1),
    SavedField(XmlId::ObjectOffset, eValuePoint, t_SAVEGAME, -1, -1, 172, -1),
    SavedField(XmlId::ObjectRotation, eValueFloat, t_SAVEGAME, -1, -1, 174, -1),
    SavedField(XmlId::ObjectRotationCenter, eValuePoint, t_SAVEGAME, -1, -1, 174, -1),
    SavedField(XmlId::ObjectShaderSet, eValueInt, t_SAVEGAME, -1, -1, 174, -1),
    SavedField(XmlId::ObjectScale, eValueFloat, t_SAVEGAME, -1, -1, 174, -1),
    DataField(XmlId::ObjectModel, eValuePath, 178, -1),
    SavedField(XmlId::ObjectMatrixId, eValueInt, t_SAVEGAME, -1, -1, 178, -1),
    SavedField(XmlId::ObjectScaleX, eValueFloat, t_SAVEGAME, -1, -1, 180, -1),
    SavedField(XmlId::ObjectScaleY, eValueFloat, t_SAVEGAME, -1, -1, 180, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineObjectTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitObject(TGloamcrestObject* object);
/// Update callback: start values after the row was read from project data.
void UpdateObject(TGloamcrestObject* object);
