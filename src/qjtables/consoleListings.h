#pragma once
// The developer console's listings of a game's scenes, conditions, characters and values: each
// appends finished lines, rows sorted by name, to the console's list. The console prints them.

#include <vector>

#include "baselib/wxstring.h"

class TGloamcrest;
class TGloamcrestObject;

/// The names' UTF-8 bytes compare below as signed bytes; a row without a name comes first.
bool CompareObjectsByName(const TGloamcrestObject* a, const TGloamcrestObject* b);
/// a's order is lower than b's.
bool CompareObjectsByOrder(const TGloamcrestObject* a, const TGloamcrestObject* b);

/// Each scene with its kind and brightness, its music line and an empty line.
void ListScenes(std::vector<wxString>& lines, const TGloamcrest& game);
/// Each condition with its stored value (combined conditions are not evaluated).
void ListConditions(std::vector<wxString>& lines, const TGloamcrest& game);
/// Each character with its scene, then its active flag and visibility, and an empty line.
void ListCharacters(std::vector<wxString>& lines, const TGloamcrest& game);
/// Each value with its ValueInt.
void ListValues(std::vector<wxString>& lines, const TGloamcrest& game);
