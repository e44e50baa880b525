#pragma once
// Schema of the ActiveTexts table: one text on screen; rows exist only while a game runs and
// in savegames.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kActiveTextFields[] = {
    SavedField(XmlId::TextSavedObject, eValueLink, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::TextRemainingText, eValueString, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::TextCurrentText, eValueString, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::TextPosition, eValuePoint, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::TextTimeToWait, eValueInt, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::TextTimeElapsed, eValueInt, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::TextFont, eValueLink, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::TextBackground, eValueBool, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::TextSpeaker, eValueLink, t_SAVEGAME, -1, -1, -1, 124),
    SavedField(XmlId::TextActive, eValueBool, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::TextWaitForAudio, eValueBool, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::TextOwner, eValueLink, t_SAVEGAME, -1, -1, 125, -1),
    SavedField(XmlId::TextAlignment, eValueInt, t_SAVEGAME, -1, -1, 155, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineActiveTextTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitActiveText(TGloamcrestObject* activeText);
