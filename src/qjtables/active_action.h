#pragma once
// Schema of the ActiveActions table: one running action; rows exist only while a game runs and
// in savegames.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kActiveActionFields[] = {
    SavedField(XmlId::ActionSavedObject, eValueLink, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::ActionActionPartStarted, eValueBool, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::ActionActionPartIndex, eValueInt, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::ActionContinueWaitForEndIfElse, eValueInt, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::ActionTimerStarted, eValueBool, t_SAVEGAME, 1, -1, -1, -1),
    SavedField(XmlId::ActionPauseTime, eValueInt, t_SAVEGAME, 1, -1, -1, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineActiveActionTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitActiveAction(TGloamcrestObject* activeAction);
