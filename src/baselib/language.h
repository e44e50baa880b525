#pragma once
// The built-in table of languages: id, locale code, English name and the
// Windows language pair of each row, and the lookups that answer which language
// the user's interface runs in. Rows are constants; lookups take the first
// matching row in table order.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/wxstring.h"

/// One row; the texts are ASCII constants of the program.
struct LanguageInfo {
    int32_t id;
    const char* code;
    const char* description;
    int32_t winLang;     // Windows primary language id, 0 when none
    int32_t winSublang;  // Windows sublanguage id, 0 when none
};

/// The id that stands for no known language.
constexpr int kLanguageUnknown = 1;

/// The rows in table order (234, ids 2 to 233; 166 and 167 twice); empty until the first lookup
/// or InitLanguageTable fills it. Main thread only.
extern std::vector<LanguageInfo> LanguageTable;
/// Appends every row to LanguageTable; the lookups call it when they find the table empty.
void InitLanguageTable();
/// Code of the first row with this id, or an empty string.
wxString GetLanguageCode(int id);
/// English name of the first row with this id, or an empty string.
wxString GetLanguageDescription(int id);
/// Id of the first row whose Windows pair matches a LANGID (primary: low 10 bits,
/// sublanguage: the bits above); kLanguageUnknown when none.
int FindLanguageByWindowsId(uint16_t langId);
/// Id of the first row for a POSIX or SDL locale ("de_DE.UTF-8", "sr_RS@latin", "de"):
/// exact code, then without the modifier, then the first row of the language;
/// kLanguageUnknown when none.
int FindLanguageByLocale(std::string_view locale);
/// The user's preferred locales as SDL reports them, most preferred first ("de_DE", "en").
std::vector<std::string> GetPreferredLocales();
/// The locale variables LC_ALL, LC_MESSAGES and LANG that are set, in that order.
std::vector<std::string> GetEnvironmentLocales();
/// The first of the preferred locales, then of the environment's, that maps to a row.
int GetSystemLanguageFrom(std::span<const std::string> preferred);
/// The user's interface language as a row id; kLanguageUnknown when unknown.
int GetSystemLanguage();
