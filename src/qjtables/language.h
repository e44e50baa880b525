#pragma once
// Schema of the Languages table: the languages of a game; a row has no fields, only its name.

#include "qjtables/schemaDecl.h"

// The table declares no field.

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineLanguageTypes(int dataVersion, int projectVersion);
