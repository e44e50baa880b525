#pragma once
// Schema of the Buttons table: the controls of interfaces.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kButtonFields[] = {
    DataField(XmlId::ButtonAction, eValueInt, -1, 100),
    DataField(XmlId::ButtonActiveSprite, eValueLink, 25, -1),
    DataField(XmlId::ButtonInactiveSprite, eValueLink, 25, -1),
    DataField(XmlId::ButtonCursor, eValueLink, 15, -1),
    DataField(XmlId::ButtonName, eValueLink, 23, -1),
    DataField(XmlId::ButtonConjunction, eValueLink, 23, -1),
    DataField(XmlId::ButtonType, eValueInt, 23, -1),
    DataField(XmlId::ButtonCommandType, eValueInt, 100, -1),
    DataField(XmlId::ButtonUse, eValueInt, 24, -1),
    DataField(XmlId::ButtonUseOnOwnCharacter, eValueBool, 40, 100),
    DataField(XmlId::ButtonUseOnCurrentCharacter, eValueBool, 100, -1),
    DataField(XmlId::ButtonPolygon, eValuePointList, 41, -1),
    LinkField(XmlId::ButtonActions, eValueLinkList, eActions, 41, -1),
    DataField(XmlId::ButtonCondition, eValueLink, 43, -1),
    DataField(XmlId::ButtonConditionNegate, eValueBool, 43, -1),
    DataField(XmlId::ButtonAnimation, eValueLink, 43, -1),
    LinkField(XmlId::ButtonAnimations, eValueLinkList, eAnimations, 43, -1),
    DataField(XmlId::ButtonDraggable, eValueBool, 53, -1),
    LinkField(XmlId::ButtonGroup, eValueLinkList, eButtons, 60, -1),
    SavedField(XmlId::ButtonRotation, eValueFloat, t_SAVEGAME, -1, -1, 180, -1),
    SavedField(XmlId::ButtonRotationCenter, eValuePoint, t_SAVEGAME, -1, -1, 180, -1),
    SavedField(XmlId::ButtonShaderSet, eValueInt, t_SAVEGAME, -1, -1, 180, -1),
    SavedField(XmlId::ButtonScale, eValueFloat, t_SAVEGAME, -1, -1, 180, -1),
    SavedField(XmlId::ButtonMatrixId, eValueInt, t_SAVEGAME, -1, -1, 180, -1),
    SavedField(XmlId::ButtonScaleX, eValueFloat, t_SAVEGAME, -1, -1, 180, -1),
    SavedField(XmlId::ButtonScaleY, eValueFloat, t_SAVEGAME, -1, -1, 180, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineButtonTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitButton(TGloamcrestObject* button);
/// Update callback: start values after the row was read from project data.
void UpdateButton(TGloamcrestObject* button);
