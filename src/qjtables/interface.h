#pragma once
// Schema of the Interfaces table: interfaces with their buttons and, in savegames, their
// visibility.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kInterfaceFields[] = {
    SavedField(XmlId::InterfaceScrollStepSize, eValueInt, t_DATAANDSAVEGAME, -1, -1, 100, -1),
    DataField(XmlId::InterfaceSprite, eValueSprite, 18, -1),
    LinkField(XmlId::InterfaceButtons, eValueLinkList, eButtons, 1, -1),
    SavedField(XmlId::InterfaceStandardCommand, eValueLink, t_DATAANDSAVEGAME, 23, -1, 100, -1),
    SavedField(XmlId::InterfaceOffset, eValuePoint, t_DATAANDSAVEGAME, 23, -1, 100, -1),
    SavedField(XmlId::InterfaceDisplacement, eValueInt, t_DATAANDSAVEGAME, 23, -1, 100, -1),
    DataField(XmlId::InterfaceActionTextFont, eValueLink, 23, -1),
    DataField(XmlId::InterfaceActionTextRect, eValueRect, 23, -1),
    DataField(XmlId::InterfaceTextOnScreen, eValueBool, 40, 99),
    SavedField(XmlId::InterfaceSize, eValueInt, t_DATAANDSAVEGAME, 23, -1, 100, -1),
    DataField(XmlId::InterfaceBorder, eValuePointList, 23, -1),
    DataField(XmlId::InterfaceLeaveAction, eValueLink, 40, -1),
    LinkField(XmlId::InterfaceConditions, eValueLinkList, eConditions, 41, -1),
    LinkField(XmlId::InterfaceValues, eValueLinkList, eValues, 41, -1),
    SavedField(XmlId::InterfaceItems, eValueLinkList, t_SAVEGAME, -1, -1, 100, 114),
    SavedField(XmlId::InterfaceItemsScrollPosition, eValueInt, t_SAVEGAME, -1, -1, 100, -1),
    SavedField(XmlId::InterfaceActive, eValueBool, t_DATAANDSAVEGAME, 99, 114, 100, 114),
    SavedField(XmlId::InterfaceVisible, eValueBool, t_SAVEGAME, -1, -1, 100, -1),
    SavedField(XmlId::InterfaceVisibility, eValueInt, t_SAVEGAME, -1, -1, 100, -1),
    SavedField(XmlId::InterfaceDestVisibility, eValueInt, t_SAVEGAME, -1, -1, 100, -1),
    SavedField(XmlId::InterfaceTimeToDestVisibility, eValueInt, t_SAVEGAME, -1, -1, 100, -1),
    SavedField(XmlId::InterfaceActiveCommand, eValueLink, t_SAVEGAME, 1, -1, -1, -1),
    DataField(XmlId::InterfaceDrawActionText, eValueBool, 99, -1),
    DataField(XmlId::InterfaceInterfaceClass, eValueLink, 114, -1),
    SavedField(XmlId::InterfacePosition, eValuePoint, t_SAVEGAME, -1, -1, 128, -1),
    DataField(XmlId::InterfaceShowAlways, eValueBool, 176, -1),
    SavedField(XmlId::InterfaceMatrixId, eValueInt, t_SAVEGAME, -1, -1, 180, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineInterfaceTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitInterface(TGloamcrestObject* interfaceRow);
/// Update callback: start values after the row was read from project data.
void UpdateInterface(TGloamcrestObject* interfaceRow);
