#pragma once
// The last part of the data-version migration (RunEveryLoadFixups in
// qjtables/migration.h): the values derived anew on every load (object positions on the
// way system, random values, scroll distances, mirrored animations, minimum pauses),
// the refusal of a game without first character, and the two last version steps: the
// build rules made of the old composed-file settings (180) and smooth scrolling (183).

#include <vector>

#include "baselib/geometry.h"
#include "baselib/xmlCommon.h"

class TZorObjRef;

/// The shortest pause of an animation or a PAUSE part in milliseconds; shorter ones get it.
constexpr int kMinimumPause = 15;

/// The horizontal and vertical scroll distances for a window resolution: a sixth of the width
/// and a sixteenth of the height, or 100 and 30 unless both are positive.
wxPoint ScrollDistancesFor(const wxPoint& resolution);

/// The build rules that stand for the old composed-file counts and paths of the game object,
/// in the order movies, scenes, characters, interfaces, game, then the rule of the main file.
std::vector<TUTF8String> BuildRulesFromComposedFiles(const TZorObjRef& gameObject);
