#pragma once
// Where the fonts installed on this machine live. Windows family names that games
// and the widget toolkit ask for are mapped to families that fontconfig knows, so
// every name yields a font while any font is installed.

#include <string>

/// The file of the installed font that best matches the family name (UTF-8), as a
/// UTF-8 path; empty when fontconfig finds none.
std::string FindSystemFontFile(const std::string& name);
