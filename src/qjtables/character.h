#pragma once
// Schema of the Characters table: characters with their outfits, dialogs and texts, and the
// run-time state (scene, position, walking, visibility) that savegames carry.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kCharacterFields[] = {
    DataField(XmlId::CharacterName, eValueLink, 23, -1),
    SavedField(XmlId::CharacterWalkingSound, eValuePath, t_DATAANDSAVEGAME, 23, -1, -1, -1),
    LinkField(XmlId::CharacterInterfaces, eValueLinkList, eInterfaces, 2, -1),
    // Savegames carry it as they carry the walking sound: the font part changes it in play.
    SavedField(XmlId::CharacterFont, eValueLink, t_DATAANDSAVEGAME, 23, -1, -1, -1),
    SavedField(XmlId::CharacterCurrentOutfit, eValueLink, t_DATAANDSAVEGAME, 23, -1, -1, -1),
    SavedField(XmlId::CharacterCurrentCommentSet, eValueLink, t_DATAANDSAVEGAME, 23, -1, -1, -1),
    DataField(XmlId::CharacterDialogCursor, eValueLink, 23, -1),
    LinkField(XmlId::CharacterDialogs, eValueLinkList, eDialogs, 23, -1),
    LinkField(XmlId::CharacterTexts, eValueLinkList, eTexts, 23, 32),
    LinkField(XmlId::CharacterActions, eValueLinkList, eActions, 23, -1),
    LinkField(XmlId::CharacterOutfits, eValueLinkList, eOutfits, 23, -1),
    LinkField(XmlId::CharacterCommentSets, eValueLinkList, eCommentSets, 23, -1),
    DataField(XmlId::CharacterStartObject, eValueLink, 23, -1),
    LinkField(XmlId::CharacterValues, eValueLinkList, eValues, 24, -1),
    LinkField(XmlId::CharacterConditions, eValueLinkList, eConditions, 24, -1),
    DataField(XmlId::CharacterScale, eValueBool, 41, -1),
    DataField(XmlId::CharacterActiveDialogFont, eValueLink, 41, -1),
    DataField(XmlId::CharacterInactiveDialogFont, eValueLink, 57, -1),
    DataField(XmlId::CharacterDialogArea, eValueRect, 41, -1),
    DataField(XmlId::CharacterDialogActiveScrollUp, eValueSprite, 41, -1),
    DataField(XmlId::CharacterDialogInactiveScrollUp, eValueSprite, 41, -1),
    DataField(XmlId::CharacterDialogActiveScrollDown, eValueSprite, 41, -1),
    DataField(XmlId::CharacterDialogInactiveScrollDown, eValueSprite, 41, -1),
    DataField(XmlId::CharacterDialogSprite, eValueSprite, 41, -1),
    DataField(XmlId::CharacterDialogVerticalSpace, eValueInt, 41, -1),
    SavedField(XmlId::CharacterActive, eValueBool, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::CharacterScene, eValueLink, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::CharacterFollowCharacter, eValueLink, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::CharacterActionCharacter, eValueLink, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::CharacterFollowAction, eValueLink, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::CharacterFollowReachDistance, eValueInt, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::CharacterAnimState, eValueInt, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::CharacterDirection, eValueInt, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::CharacterState, eValueInt, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::CharacterPosition, eValuePoint, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::CharacterDestination, eValuePoint, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::CharacterDestinationObject, eValueLink, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::CharacterActiveCommand, eValueLink, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::CharacterInterfaceWithItems, eValueLink, t_SAVEGAME, -1, -1, 100, 114),
    SavedField(XmlId::CharacterAlpha, eValueInt, t_SAVEGAME, -1, -1, 47, 100),
    SavedField(XmlId::CharacterDestAlpha, eValueInt, t_SAVEGAME, -1, -1, 47, 100),
    SavedField(XmlId::CharacterTimeToDestAlpha, eValueInt, t_SAVEGAME, -1, -1, 47, 100),
    SavedField(XmlId::CharacterAnimIndex, eValueInt, t_SAVEGAME, -1, -1, 51, -1),
    SavedField(XmlId::CharacterScaleFactor, eValueInt, t_DATAANDSAVEGAME, 52, -1, 52, -1),
    SavedField(XmlId::CharacterVisibility, eValueInt, t_SAVEGAME, -1, -1, 100, -1),
    SavedField(XmlId::CharacterDestVisibility, eValueInt, t_SAVEGAME, -1, -1, 100, -1),
    SavedField(XmlId::CharacterTimeToDestVisibility, eValueInt, t_SAVEGAME, -1, -1, 100, -1),
    SavedField(XmlId::CharacterItems, eValueLinkList, t_SAVEGAME, -1, -1, 114, -1),
    SavedField(XmlId::CharacterTint, eValueInt, t_SAVEGAME, -1, -1, 115, -1),
    SavedField(XmlId::CharacterActionDestPosition, eValuePoint, t_DATAANDSAVEGAME, 149, -1, 148, -1),
    SavedField(XmlId::CharacterSize, eValueFloat, t_SAVEGAME, -1, -1, 158, -1),
    SavedField(XmlId::CharacterMatrixId, eValueInt, t_SAVEGAME, -1, -1, 178, -1),
    SavedField(XmlId::CharacterShaderSet, eValueInt, t_SAVEGAME, -1, -1, 179, -1),
    SavedField(XmlId::CharacterLightmapActive, eValueBool, t_SAVEGAME, -1, -1, 180, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineCharacterTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitCharacter(TGloamcrestObject* character);
/// Update callback: start values after the row was read from project data.
void UpdateCharacter(TGloamcrestObject* character);
