#pragma once
// Schema of the Actions table: sequences of action parts, attached to objects, characters,
// scenes, buttons and the game.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kActionFields[] = {
    DataField(XmlId::ActionExecutionType, eValueInt, 1, -1),
    DataField(XmlId::ActionFixture, eValueLink, 1, -1),
    DataField(XmlId::ActionCommand, eValueLink, 1, -1),
    LinkField(XmlId::ActionActionParts, eValueLinkList, eActionParts, 1, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineActionTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitAction(TGloamcrestObject* action);

/// Execution types of the actions of action areas: a character entered or left the area.
constexpr int kExecutionTypeCharacterEntersArea = 29;
constexpr int kExecutionTypeCharacterLeavesArea = 30;

/// Whether actions of this execution type start at once rather than after the character walked
/// to the object.
bool IsImmediateExecutionType(int executionType);

/// Execution types of actions, named by their script constants (10, 11 and 33 to 36 have none).
enum eExecutionType : int {
    eExecutionTypeRightMouseClick = 0,
    eExecutionTypeMouseEntersArea = 1,
    eExecutionTypeMouseLeavesArea = 2,
    eExecutionTypeFixtureDropped = 3,
    eExecutionTypeCalledByOtherAction = 5,
    eExecutionTypeActionCommand = 6,
    eExecutionTypeLeftMouseClickIm = 7,
    eExecutionTypeCommandMouseClick = 10,
    eExecutionTypeCombinedCommandMouseClick = 11,
    eExecutionTypeLeftMouseDblClick = 12,
    eExecutionTypeLeftMouseDblClickIm = 13,
    eExecutionTypeLeftMouseHold = 14,
    eExecutionTypeLeftMouseHoldIm = 15,
    eExecutionTypeRightMouseClickIm = 16,
    eExecutionTypeActionCommandIm = 17,
    eExecutionTypeCommandMouseClickIm = 18,
    eExecutionTypeCombinedCommandMouseClickIm = 19,
    eExecutionTypeFixtureDroppedIm = 20,
    eExecutionTypeActionCommandBoth = 21,
    eExecutionTypeActionCommandImBoth = 22,
    eExecutionTypeActionCommandOther = 23,
    eExecutionTypeActionCommandImOther = 24,
    eExecutionTypeFixtureDroppedBoth = 25,
    eExecutionTypeFixtureDroppedImBoth = 26,
    eExecutionTypeFixtureDroppedOther = 27,
    eExecutionTypeFixtureDroppedImOther = 28,
    eAtBeginningOfScene = 31,
    eAtEndOfScene = 32,
    eExecutionTypeMiddleMouseClick = 33,
    eExecutionTypeMiddleMouseClickIm = 34,
    eExecutionTypeMouseWheelUp = 35,
    eExecutionTypeMouseWheelDown = 36,
};
