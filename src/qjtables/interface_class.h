#pragma once
// Schema of the InterfaceClasses table: named classes that interfaces belong to.

#include "qjtables/schemaDecl.h"

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kInterfaceClassFields[] = {
    DataField(XmlId::InterfaceClassName, eValueString, 114, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineInterfaceClassTypes(int dataVersion, int projectVersion);
