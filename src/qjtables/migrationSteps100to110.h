#pragma once
// Steps 100 to 110 of the data-version migration (MigrateSteps100To110 in
// qjtables/migration.h): visibility and brightness defaults, renumbered action-part
// commands with their moved arguments, dialog-part actions, cursor animations, text
// separators and pause units. The value conversions of these steps are here on their own.

#include "baselib/wxstring.h"
#include "qjtables/migration.h"

/// The text without its trailing blanks and line feeds, when it has at least two characters and
/// ends in one; the first character always stays.
wxString TrimTrailingBlanks(const wxString& text);

/// A pause time in milliseconds as value and unit (0 milliseconds, 1 seconds, 2 minutes): whole
/// minutes (0 included) give minutes, else whole seconds give seconds, else milliseconds.
void SplitPauseTime(int milliseconds, int& value, int& unit);
