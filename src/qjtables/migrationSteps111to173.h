#pragma once
// Steps 111 to 173 of the data-version migration (MigrateSteps111To114 and
// MigrateSteps115To173 in qjtables/migration.h): standing animations, interface
// classes, key codes, text lists, mouse settings and the new fields' old-behaviour
// values. The value conversions that several steps share are here on their own.

#include "qjtables/migration.h"

/// An SDL 1.2 key symbol kept by a key action (F1 to F12, the cursor keys) as its SDL2 key
/// code; any other value unchanged.
int ConvertOldKeyCode(int oldValue);

/// The new ActionPartInt of an IF_CURRENT_OBJECT part from its old int and alt int; invalid
/// is set when the old settings select no test (the result is then -1).
int ConvertIfCurrentObjectTest(int oldInt, int oldAltInt, bool& invalid);

/// A 3D model's shadow visibility from its old shadow translucency: 100 - t for t in
/// 0..100, else -1.
int ShadowVisibilityFromTranslucency(int translucency);

/// The float truncated toward zero; NaN gives 0, values beyond the int range the nearest end.
int TruncateToInt(float value);
