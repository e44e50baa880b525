#pragma once
// Schema of the ActionParts table: one command of an action with its arguments.

#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kActionPartFields[] = {
    DataField(XmlId::ActionPartCommand, eValueInt, 1, -1),
    DataField(XmlId::ActionPartLink, eValueLink, 1, -1),
    DataField(XmlId::ActionPartPath, eValuePath, 1, -1),
    DataField(XmlId::ActionPartInt, eValueInt, 19, -1),
    DataField(XmlId::ActionPartAltLink, eValueLink, 23, -1),
    DataField(XmlId::ActionPartAltInt, eValueInt, 23, -1),
    DataField(XmlId::ActionPartAltInt2, eValueInt, 99, -1),
    DataField(XmlId::ActionPartString, eValueString, 100, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineActionPartTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitActionPart(TGloamcrestObject* actionPart);

/// Whether a command opens an if-block (ELSE is command 5, END_IF 6).
bool IsIfCommand(int command);
