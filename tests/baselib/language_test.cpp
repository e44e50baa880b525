/*
 * Checks the language table and the lookups that turn ids, Windows identifiers, locale names and
 * the environment into one of its ids. The table is a global shared by all tests here and is
 * filled on first use, so a test may find it empty or full and must leave it usable. System
 * detection tries a list of preferred locales first and then the environment variables, passing
 * each name through the same locale mapping. Tests that change the environment do so through a
 * guard that puts it back.
 */
#include "baselib/language.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

TEST(LanguageTable, RowsIdsAndCodes)
{
    // Another test may have filled the shared table already, so it is initialised just when empty.
    if (LanguageTable.empty())
        InitLanguageTable();
    const auto& table = LanguageTable;
    ASSERT_EQ(table.size(), 234u);
    EXPECT_EQ(table.front().id, 2);
    EXPECT_STREQ(table.front().code, "ab");
    EXPECT_EQ(table.back().id, 233);
    EXPECT_STREQ(table.back().code, "zu");

    // Ids rise through the table; only 166 and 167 come twice (Serbia, then Yugoslavia).
    std::vector<int> expected;
    // Ids 2 to 233 make 232 rows; the repeated pair brings the total to 234.
    for (int id = 2; id <= 233; ++id) {
        expected.push_back(id);
        if (id == 167) {
            expected.push_back(166);
            expected.push_back(167);
        }
    }
    std::vector<int> ids;
    int windowsless = 0;
    for (const LanguageInfo& row : table) {
        ids.push_back(row.id);
        if (row.winLang == 0 && row.winSublang == 0)
            ++windowsless;
    }
    EXPECT_EQ(ids, expected);
    // Positions 0 to 165 hold ids 2 to 167, so the repeated pair starts at position 166.
    EXPECT_STREQ(table[166].code, "sr_YU");
    EXPECT_STREQ(table[167].code, "sr_YU@latin");
    EXPECT_EQ(windowsless, 80);
}

struct TIdCase {
    int id;
    const char16_t* code;
    const char16_t* description;
};

// Where an id occurs twice the first row answers, so 166 gives sr_RS and not sr_YU. A known
// language may have an empty code, as 122 does, while ids outside the table give two empty
// strings.
const TIdCase kIdCases[] = {
    {4, u"af_ZA", u"Afrikaans"},
    {89, u"de_DE", u"German"},
    {122, u"", u"Konkani"},
    {149, u"om", u"(Afan) Oromo"},
    {150, u"ps", u"Pashto, Pushto"},
    {166, u"sr_RS", u"Serbian (Cyrillic)"},
    {167, u"sr_RS@latin", u"Serbian (Latin)"},
    {224, u"ca_ES@valencia", u"Valencian (Southern Catalan)"},
    {0, u"", u""},
    {1, u"", u""},
    {234, u"", u""},
    {-1, u"", u""},
};

TEST(LanguageTable, LookupById)
{
    for (const TIdCase& c : kIdCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(GetLanguageCode(c.id), c.code);
        EXPECT_EQ(GetLanguageDescription(c.id), c.description);
    }
}

TEST(LanguageTable, RepeatedLookupsKeepTheTable)
{
    EXPECT_EQ(GetLanguageCode(60), u"en_US");
    EXPECT_EQ(GetLanguageCode(60), u"en_US");
    EXPECT_EQ(LanguageTable.size(), 234u);
}

TEST(LanguageTable, FirstLookupFillsAnEmptyTableOnce)
{
    // Emptying the table brings back the state before first use; the lookup below has to fill it,
    // and the later ones must not add the rows again.
    LanguageTable.clear();
    EXPECT_EQ(GetLanguageDescription(150), u"Pashto, Pushto");
    EXPECT_EQ(LanguageTable.size(), 234u);
    EXPECT_EQ(FindLanguageByWindowsId(9 | (1 << 10)), 60);
    EXPECT_EQ(FindLanguageByLocale("de_DE"), 89);
    EXPECT_EQ(LanguageTable.size(), 234u);

    LanguageTable.clear();
    InitLanguageTable();
    ASSERT_EQ(LanguageTable.size(), 234u);
    EXPECT_EQ(LanguageTable.front().id, 2);
    EXPECT_EQ(LanguageTable.back().id, 233);
}

struct TWindowsCase {
    int primary;
    int sublang;
    int id;
};

// Earlier rows win where several share one Windows pair.
const TWindowsCase kWindowsCases[] = {
    {9, 1, 60},   {7, 1, 89},   {1, 1, 7},     {4, 1, 45},   {9, 2, 58},  {26, 1, 53}, {26, 2, 167},
    {26, 3, 166}, {32, 1, 218}, {44, 1, 29},   {62, 1, 132}, {67, 1, 221}, {9, 30, 1}, {0, 0, 2},
};

TEST(LanguageTable, WindowsLanguageIdentifiers)
{
    for (const TWindowsCase& c : kWindowsCases) {
        SCOPED_TRACE(testing::Message() << c.primary << "/" << c.sublang);
        // The primary language takes the low ten bits and the sublanguage those above: 9 and 2
        // combine to 9 + 2048 = 2057, which finds 58. A pair without a row gives 1, and 0/0 finds
        // 2, the first row with no Windows numbers.
        EXPECT_EQ(FindLanguageByWindowsId(static_cast<uint16_t>(c.primary | (c.sublang << 10))), c.id);
    }
}

struct TLocaleCase {
    const char* locale;
    int id;
};

// The encoding is dropped even if a modifier follows it, so sr_RS.UTF-8@latin still finds 167. A
// modifier or country without a row of its own falls back to the shorter name: de_DE@euro and
// de_XX both end at 89. Case and the choice of hyphen or underscore don't matter, and names that
// match nothing give 1.
const TLocaleCase kLocaleCases[] = {
    {"de_DE.UTF-8", 89},
    {"de_DE", 89},
    {"de_AT.utf8", 90},
    {"de_DE@euro", 89},
    {"de", 89},
    {"de_XX", 89},
    {"en_US", 60},
    {"en-us", 60},
    {"en", 58},
    {"fr", 80},
    {"sr_RS@latin", 167},
    {"sr_RS.UTF-8@latin", 167},
    {"sr_RS", 165},
    {"ca_ES@valencia", 224},
    {"pt_BR.UTF-8", 153},
    {"ar", 7},
    {"zh_TW", 45},
    {"C", 1},
    {"C.UTF-8", 1},
    {"POSIX", 1},
    {"", 1},
    {"xx_YY", 1},
};

TEST(LanguageTable, LocaleMapping)
{
    for (const TLocaleCase& c : kLocaleCases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(FindLanguageByLocale(c.locale), c.id);
    }
}

// Sets or clears environment variables for one test and puts them back after it.
class TEnvGuard {
public:
    // A null value removes the variable. The old state has to be saved before the change, or the
    // destructor would restore the test's own value.
    void Set(const char* name, const char* value)
    {
        Remember(name);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Being a destructor, it also runs when a failed ASSERT leaves the test early.
    ~TEnvGuard()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    void Remember(const char* name)
    {
        // Keeps the first state seen; a second Set of the same name would otherwise save a value
        // the test itself put there.
        if (m_saved.count(name))
            return;
        const char* old = getenv(name);
        // Copies the text, as the pointer from getenv may not survive a later setenv. An empty
        // optional marks a variable that was not set, which differs from one set to nothing.
        m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST(LanguageTable, SystemLanguageFromLangVariable)
{
    TEnvGuard env;
    // Cleared because these two rank above LANG, and the machine running the test may have set
    // them.
    env.Set("LC_ALL", nullptr);
    env.Set("LC_MESSAGES", nullptr);
    env.Set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(GetSystemLanguageFrom({}), 89);
}

TEST(LanguageTable, SystemLanguagePrecedence)
{
    TEnvGuard env;
    env.Set("LC_ALL", nullptr);
    env.Set("LC_MESSAGES", "fr_CA.UTF-8");
    env.Set("LANG", "de_DE.UTF-8");
    // LC_MESSAGES wins over LANG, so the answer is 82 and not 89; further down LC_ALL wins over
    // both.
    EXPECT_EQ(GetSystemLanguageFrom({}), 82);

    env.Set("LC_ALL", "it_IT.UTF-8");
    EXPECT_EQ(GetSystemLanguageFrom({}), 110);

    // The system's preference list comes first; entries it cannot map are passed over.
    const std::vector<std::string> preferred{"xx", "ja_JP"};
    EXPECT_EQ(GetSystemLanguageFrom(preferred), 112);

    env.Set("LC_ALL", "C");
    env.Set("LC_MESSAGES", nullptr);
    env.Set("LANG", nullptr);
    // "C" names no language and the other variables are cleared, so nothing is left to map.
    EXPECT_EQ(GetSystemLanguageFrom({}), kLanguageUnknown);
}

TEST(LanguageTable, SystemLanguageThroughSdl)
{
    // SDL reads these variables itself on this platform.
    TEnvGuard env;
    // Cleared with the others so that LANG alone decides what SDL reports.
    env.Set("LANGUAGE", nullptr);
    env.Set("LC_ALL", nullptr);
    env.Set("LC_MESSAGES", nullptr);
    env.Set("LANG", "nl_BE.UTF-8");
    const std::vector<std::string> locales = GetPreferredLocales();
    // Stops the test here on an empty list, since front() would then be undefined.
    ASSERT_FALSE(locales.empty());
    EXPECT_EQ(locales.front(), "nl_BE");
    EXPECT_EQ(GetSystemLanguage(), 57);
}

}  // namespace
