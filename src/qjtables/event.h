#pragma once
// Schema of the Events table: named events; a row has no fields, only its name.

#include "qjtables/schemaDecl.h"

// The table declares no field.

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineEventTypes(int dataVersion, int projectVersion);
