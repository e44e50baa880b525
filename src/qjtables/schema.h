#pragma once
// The process-wide schema of a game: one type group per table, one for the game
// object and one for a clipboard project's main object, and the definition of
// all their fields for a data version together with the field-id lookup table.
// Every game project of the process shares them.

#include <span>

class TGloamcrest;
struct TFieldDecl;
class TTypeGroup;

/// The type group of a table index (eGame: the game object's); null for an unknown index.
TTypeGroup* GetTableTypeGroup(int index);
/// The group of a clipboard project's main object (XML id 37, group id -1).
TTypeGroup& GetClipboardTypeGroup();

/// The field declarations of a table index (eGame: the game object's); empty for an unknown index.
std::span<const TFieldDecl> GetTableFieldDecls(int index);

/// Lays out every group for the data version being read together with the
/// schema's own version: creates the lookup table on the first call, clears
/// every entry's present flag, then runs each table's type definition.
void DefineSchemaTypes(int dataVersion);

/// DefineSchemaTypes for the schema's own version, on the first call of the process only.
void DefineSchemaTypesOnce();

/// Registers the 39 tables of a game (indices, names, groups) with a new project and checks
/// them; game and clipboard projects are laid out alike.
void RegisterSchemaTables(TGloamcrest& project);
