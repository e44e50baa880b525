/*
 * Turns language ids, locale names and Windows language ids into rows of one constant table, and
 * works out which row fits the user's system. The constant rows are copied into the shared
 * LanguageTable on the first lookup, and the lookups reach it through LanguageRows, so callers
 * need no set-up call. Scans are linear and stop at the first hit, which makes row order part of
 * the behaviour. A locale name is split and normalised, then tried from its most specific form to
 * its least. System detection feeds SDL's list and then the environment variables through that
 * same locale lookup.
 */
#include "baselib/language.h"

#include <array>
#include <cstdlib>

#include <SDL_locale.h>
#include <SDL_stdinc.h>

#include "baselib/asciichars.h"

namespace {

// Order matters wherever rows share a code or a Windows pair. The general row stands before its
// variants, so "zh_TW" gives 45 rather than 47 or 51, and "es_ES" gives 178 rather than 190. It
// also picks the default country of a bare language: "en" gives 58, the en_GB row, because that
// one precedes en_US. Sorting or inserting rows can therefore change results for existing input.
constexpr auto kLanguageRows = std::to_array<LanguageInfo>({
    {2, "ab", "Abkhazian", 0, 0},
    {3, "aa", "Afar", 0, 0},
    {4, "af_ZA", "Afrikaans", 54, 1},
    {5, "sq_AL", "Albanian", 28, 1},
    {6, "am", "Amharic", 0, 0},
    {7, "ar", "Arabic", 1, 1},
    {8, "ar_DZ", "Arabic (Algeria)", 1, 5},
    {9, "ar_BH", "Arabic (Bahrain)", 1, 15},
    {10, "ar_EG", "Arabic (Egypt)", 1, 3},
    {11, "ar_IQ", "Arabic (Iraq)", 1, 2},
    {12, "ar_JO", "Arabic (Jordan)", 1, 11},
    {13, "ar_KW", "Arabic (Kuwait)", 1, 13},
    {14, "ar_LB", "Arabic (Lebanon)", 1, 12},
    {15, "ar_LY", "Arabic (Libya)", 1, 4},
    {16, "ar_MA", "Arabic (Morocco)", 1, 6},
    {17, "ar_OM", "Arabic (Oman)", 1, 8},
    {18, "ar_QA", "Arabic (Qatar)", 1, 16},
    {19, "ar_SA", "Arabic (Saudi Arabia)", 1, 1},
    {20, "ar_SD", "Arabic (Sudan)", 0, 0},
    {21, "ar_SY", "Arabic (Syria)", 1, 10},
    {22, "ar_TN", "Arabic (Tunisia)", 1, 7},
    {23, "ar_AE", "Arabic (Uae)", 1, 14},
    {24, "ar_YE", "Arabic (Yemen)", 1, 9},
    {25, "hy", "Armenian", 43, 1},
    {26, "as", "Assamese", 77, 1},
    {27, "ast", "Asturian", 0, 0},
    {28, "ay", "Aymara", 0, 0},
    {29, "az", "Azeri", 44, 1},
    {30, "az", "Azeri (Cyrillic)", 44, 2},
    {31, "az", "Azeri (Latin)", 44, 1},
    {32, "ba", "Bashkir", 0, 0},
    {33, "eu_ES", "Basque", 45, 1},
    {34, "be_BY", "Belarusian", 35, 1},
    {35, "bn", "Bengali", 69, 1},
    {36, "dz", "Bhutani", 0, 0},
    {37, "bh", "Bihari", 0, 0},
    {38, "bi", "Bislama", 0, 0},
    {39, "bs", "Bosnian", 26, 5},
    {40, "br", "Breton", 0, 0},
    {41, "bg_BG", "Bulgarian", 2, 1},
    {42, "my", "Burmese", 0, 0},
    {43, "km", "Cambodian", 0, 0},
    {44, "ca_ES", "Catalan", 3, 1},
    {45, "zh_TW", "Chinese", 4, 1},
    {46, "zh_CN", "Chinese (Simplified)", 4, 2},
    {47, "zh_TW", "Chinese (Traditional)", 4, 1},
    {48, "zh_HK", "Chinese (Hongkong)", 4, 3},
    {49, "zh_MO", "Chinese (Macau)", 4, 5},
    {50, "zh_SG", "Chinese (Singapore)", 4, 4},
    {51, "zh_TW", "Chinese (Taiwan)", 4, 1},
    {52, "co", "Corsican", 0, 0},
    {53, "hr_HR", "Croatian", 26, 1},
    {54, "cs_CZ", "Czech", 5, 1},
    {55, "da_DK", "Danish", 6, 1},
    {56, "nl_NL", "Dutch", 19, 1},
    {57, "nl_BE", "Dutch (Belgian)", 19, 2},
    {58, "en_GB", "English", 9, 2},
    {59, "en_GB", "English (U.K.)", 9, 2},
    {60, "en_US", "English (U.S.)", 9, 1},
    {61, "en_AU", "English (Australia)", 9, 3},
    {62, "en_BZ", "English (Belize)", 9, 10},
    {63, "en_BW", "English (Botswana)", 0, 0},
    {64, "en_CA", "English (Canada)", 9, 4},
    {65, "en_CB", "English (Caribbean)", 9, 9},
    {66, "en_DK", "English (Denmark)", 0, 0},
    {67, "en_IE", "English (Eire)", 9, 6},
    {68, "en_JM", "English (Jamaica)", 9, 8},
    {69, "en_NZ", "English (New Zealand)", 9, 5},
    {70, "en_PH", "English (Philippines)", 9, 13},
    {71, "en_ZA", "English (South Africa)", 9, 7},
    {72, "en_TT", "English (Trinidad)", 9, 11},
    {73, "en_ZW", "English (Zimbabwe)", 9, 12},
    {74, "eo", "Esperanto", 0, 0},
    {75, "et_EE", "Estonian", 37, 1},
    {76, "fo_FO", "Faeroese", 56, 1},
    {77, "fa_IR", "Farsi", 41, 1},
    {78, "fj", "Fiji", 0, 0},
    {79, "fi_FI", "Finnish", 11, 1},
    {80, "fr_FR", "French", 12, 1},
    {81, "fr_BE", "French (Belgian)", 12, 2},
    {82, "fr_CA", "French (Canadian)", 12, 3},
    {83, "fr_LU", "French (Luxembourg)", 12, 5},
    {84, "fr_MC", "French (Monaco)", 12, 6},
    {85, "fr_CH", "French (Swiss)", 12, 4},
    {86, "fy", "Frisian", 0, 0},
    {87, "gl_ES", "Galician", 0, 0},
    {88, "ka_GE", "Georgian", 55, 1},
    {89, "de_DE", "German", 7, 1},
    {90, "de_AT", "German (Austrian)", 7, 3},
    {91, "de_BE", "German (Belgium)", 0, 0},
    {92, "de_LI", "German (Liechtenstein)", 7, 5},
    {93, "de_LU", "German (Luxembourg)", 7, 4},
    {94, "de_CH", "German (Swiss)", 7, 2},
    {95, "el_GR", "Greek", 8, 1},
    {96, "kl_GL", "Greenlandic", 0, 0},
    {97, "gn", "Guarani", 0, 0},
    {98, "gu", "Gujarati", 71, 1},
    {99, "ha", "Hausa", 0, 0},
    {100, "he_IL", "Hebrew", 13, 1},
    {101, "hi_IN", "Hindi", 57, 1},
    {102, "hu_HU", "Hungarian", 14, 1},
    {103, "is_IS", "Icelandic", 15, 1},
    {104, "id_ID", "Indonesian", 33, 1},
    {105, "ia", "Interlingua", 0, 0},
    {106, "ie", "Interlingue", 0, 0},
    {107, "iu", "Inuktitut", 0, 0},
    {108, "ik", "Inupiak", 0, 0},
    {109, "ga_IE", "Irish", 0, 0},
    {110, "it_IT", "Italian", 16, 1},
    {111, "it_CH", "Italian (Swiss)", 16, 2},
    {112, "ja_JP", "Japanese", 17, 1},
    {113, "jv", "Javanese", 0, 0},
    {114, "kn", "Kannada", 75, 1},
    {115, "ks", "Kashmiri", 96, 1},
    {116, "ks_IN", "Kashmiri (India)", 96, 2},
    {117, "kk", "Kazakh", 63, 1},
    {118, "kw_GB", "Kernewek", 0, 0},
    {119, "rw", "Kinyarwanda", 0, 0},
    {120, "ky", "Kirghiz", 0, 0},
    {121, "rn", "Kirundi", 0, 0},
    {122, "", "Konkani", 87, 1},
    {123, "ko_KR", "Korean", 18, 1},
    {124, "ku_TR", "Kurdish", 0, 0},
    {125, "lo", "Laothian", 0, 0},
    {126, "la", "Latin", 0, 0},
    {127, "lv_LV", "Latvian", 38, 1},
    {128, "ln", "Lingala", 0, 0},
    {129, "lt_LT", "Lithuanian", 39, 1},
    {130, "mk_MK", "Macedonian", 47, 1},
    {131, "mg", "Malagasy", 0, 0},
    {132, "ms_MY", "Malay", 62, 1},
    {133, "ml", "Malayalam", 76, 1},
    {134, "ms_BN", "Malay (Brunei Darussalam)", 62, 2},
    {135, "ms_MY", "Malay (Malaysia)", 62, 1},
    {136, "mt_MT", "Maltese", 0, 0},
    {137, "", "Manipuri", 88, 1},
    {138, "mi", "Maori", 0, 0},
    {139, "mr_IN", "Marathi", 78, 1},
    {140, "mo", "Moldavian", 0, 0},
    {141, "mn", "Mongolian", 0, 0},
    {142, "na", "Nauru", 0, 0},
    {143, "ne_NP", "Nepali", 97, 1},
    {144, "ne_IN", "Nepali (India)", 97, 2},
    {145, "nb_NO", "Norwegian (Bokmal)", 20, 1},
    {146, "nn_NO", "Norwegian (Nynorsk)", 20, 2},
    {147, "oc", "Occitan", 0, 0},
    {148, "or", "Oriya", 72, 1},
    {149, "om", "(Afan) Oromo", 0, 0},
    {150, "ps", "Pashto, Pushto", 0, 0},
    {151, "pl_PL", "Polish", 21, 1},
    {152, "pt_PT", "Portuguese", 22, 2},
    {153, "pt_BR", "Portuguese (Brazilian)", 22, 1},
    {154, "pa", "Punjabi", 70, 1},
    {155, "qu", "Quechua", 0, 0},
    {156, "rm", "Rhaeto-Romance", 0, 0},
    {157, "ro_RO", "Romanian", 24, 1},
    {158, "ru_RU", "Russian", 25, 1},
    {159, "ru_UA", "Russian (Ukraine)", 0, 0},
    {160, "se_NO", "Northern Sami", 59, 1},
    {161, "sm", "Samoan", 0, 0},
    {162, "sg", "Sangho", 0, 0},
    {163, "sa", "Sanskrit", 79, 1},
    {164, "gd", "Scots Gaelic", 0, 0},
    {165, "sr_RS", "Serbian", 26, 1},
    {166, "sr_RS", "Serbian (Cyrillic)", 26, 3},
    {167, "sr_RS@latin", "Serbian (Latin)", 26, 2},
    {166, "sr_YU", "Serbian (Cyrillic)", 26, 3},
    {167, "sr_YU@latin", "Serbian (Latin)", 26, 2},
    {168, "sh", "Serbo-Croatian", 0, 0},
    {169, "st", "Sesotho", 0, 0},
    {170, "tn", "Setswana", 0, 0},
    {171, "sn", "Shona", 0, 0},
    {172, "sd", "Sindhi", 89, 1},
    {173, "si", "Sinhalese", 0, 0},
    {174, "ss", "Siswati", 0, 0},
    {175, "sk_SK", "Slovak", 27, 1},
    {176, "sl_SI", "Slovenian", 36, 1},
    {177, "so", "Somali", 0, 0},
    {178, "es_ES", "Spanish", 10, 1},
    {179, "es_AR", "Spanish (Argentina)", 10, 11},
    {180, "es_BO", "Spanish (Bolivia)", 10, 16},
    {181, "es_CL", "Spanish (Chile)", 10, 13},
    {182, "es_CO", "Spanish (Colombia)", 10, 9},
    {183, "es_CR", "Spanish (Costa Rica)", 10, 5},
    {184, "es_DO", "Spanish (Dominican republic)", 10, 7},
    {185, "es_EC", "Spanish (Ecuador)", 10, 12},
    {186, "es_SV", "Spanish (El Salvador)", 10, 17},
    {187, "es_GT", "Spanish (Guatemala)", 10, 4},
    {188, "es_HN", "Spanish (Honduras)", 10, 18},
    {189, "es_MX", "Spanish (Mexican)", 10, 2},
    {190, "es_ES", "Spanish (Modern)", 10, 3},
    {191, "es_NI", "Spanish (Nicaragua)", 10, 19},
    {192, "es_PA", "Spanish (Panama)", 10, 6},
    {193, "es_PY", "Spanish (Paraguay)", 10, 15},
    {194, "es_PE", "Spanish (Peru)", 10, 10},
    {195, "es_PR", "Spanish (Puerto Rico)", 10, 20},
    {196, "es_UY", "Spanish (Uruguay)", 10, 14},
    {197, "es_US", "Spanish (U.S.)", 0, 0},
    {198, "es_VE", "Spanish (Venezuela)", 10, 8},
    {199, "su", "Sundanese", 0, 0},
    {200, "sw_KE", "Swahili", 65, 1},
    {201, "sv_SE", "Swedish", 29, 1},
    {202, "sv_FI", "Swedish (Finland)", 29, 2},
    {203, "tl_PH", "Tagalog", 0, 0},
    {204, "tg", "Tajik", 0, 0},
    {205, "ta", "Tamil", 73, 1},
    {206, "tt", "Tatar", 68, 1},
    {207, "te", "Telugu", 74, 1},
    {208, "th_TH", "Thai", 30, 1},
    {209, "bo", "Tibetan", 0, 0},
    {210, "ti", "Tigrinya", 0, 0},
    {211, "to", "Tonga", 0, 0},
    {212, "ts", "Tsonga", 0, 0},
    {213, "tr_TR", "Turkish", 31, 1},
    {214, "tk", "Turkmen", 0, 0},
    {215, "tw", "Twi", 0, 0},
    {216, "ug", "Uighur", 0, 0},
    {217, "uk_UA", "Ukrainian", 34, 1},
    {218, "ur", "Urdu", 32, 1},
    {219, "ur_IN", "Urdu (India)", 32, 2},
    {220, "ur_PK", "Urdu (Pakistan)", 32, 1},
    {221, "uz", "Uzbek", 67, 1},
    {222, "uz", "Uzbek (Cyrillic)", 67, 2},
    {223, "uz", "Uzbek (Latin)", 67, 1},
    {224, "ca_ES@valencia", "Valencian (Southern Catalan)", 0, 0},
    {225, "vi_VN", "Vietnamese", 42, 1},
    {226, "vo", "Volapuk", 0, 0},
    {227, "cy", "Welsh", 0, 0},
    {228, "wo", "Wolof", 0, 0},
    {229, "xh", "Xhosa", 0, 0},
    {230, "yi", "Yiddish", 0, 0},
    {231, "yo", "Yoruba", 0, 0},
    {232, "za", "Zhuang", 0, 0},
    {233, "zu", "Zulu", 0, 0},
});

// Ids 2 to 233 make 232 rows, and the second rows for 166 and 167 bring the total to 234. A row
// added or dropped by accident stops the build here; a deliberate change must update the number.
static_assert(kLanguageRows.size() == 234);

// Gives the lookups a filled table. The emptiness test is what keeps InitLanguageTable from
// appending the rows again on later calls. There is no lock, so two threads making the first
// lookup together could both fill the vector.
const std::vector<LanguageInfo>& LanguageRows()
{
    if (LanguageTable.empty())
        InitLanguageTable();
    return LanguageTable;
}

// The pointer refers into LanguageTable's own storage, so it holds only until the vector grows or
// is changed. The callers here read the row at once and don't keep it. Ids 166 and 167 occur
// twice, and the sr_RS rows win over the sr_YU ones.
const LanguageInfo* FindRowById(int id)
{
    for (const LanguageInfo& row : LanguageRows()) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

// Compares the whole code, case included, so the input must already have the table's spelling:
// "de_DE" matches, "de_de" does not. SplitLocale produces that spelling.
int FindRowByCode(std::string_view code)
{
    // An empty code is answered before the scan, so it is never compared with a row's code.
    if (code.empty())
        return kLanguageUnknown;
    for (const LanguageInfo& row : LanguageRows()) {
        if (code == row.code)
            return row.id;
    }
    return kLanguageUnknown;
}

// Finds a row by the language part alone, ignoring its country or modifier. "de" gives 89 (de_DE),
// the first German row, while "no" gives kLanguageUnknown because the Norwegian codes begin with
// nb and nn.
int FindRowByLanguage(std::string_view language)
{
    if (language.empty())
        return kLanguageUnknown;
    for (const LanguageInfo& row : LanguageRows()) {
        const std::string_view code = row.code;
        // The match must end at the end of the code or at a separator; a plain prefix test would
        // let "a" match "ab". The size comparison has to come before the indexing: once
        // starts_with holds and the sizes differ, the code is longer, so code[language.size()] is
        // in range.
        if (code.starts_with(language)
            && (code.size() == language.size() || code[language.size()] == '_' || code[language.size()] == '@'))
            return row.id;
    }
    return kLanguageUnknown;
}

// Works on ASCII letters only and does not depend on the C locale, so country codes come out the
// same under every setting. Digits and other bytes pass through unchanged.
char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The parts of a locale name in the table's spelling: language lower case,
// country upper case, the encoding dropped ("de_de.utf8@euro" -> de, DE, euro).
struct TLocaleParts {
    std::string language;
    // Empty when the name has no '_' or '-' separator.
    std::string country;
    // Keeps the case it came in, unlike the other two parts: "sr_RS@Latin" misses the
    // "sr_RS@latin" row and ends at plain sr_RS, id 165.
    std::string modifier;
};

// Cuts from the right-hand parts inwards, and the order of the cuts matters. The result owns its
// strings, so it does not depend on the caller's buffer.
TLocaleParts SplitLocale(std::string_view locale)
{
    TLocaleParts parts;
    std::string_view modifier;
    // The modifier comes off first because it follows the encoding: cutting "de_DE.UTF-8@euro" at
    // the dot first would lose "euro".
    if (const size_t at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at + 1);
        locale = locale.substr(0, at);
    }
    // The encoding must go before the separator is sought. In "C.UTF-8" the '-' would otherwise
    // count as one and yield the country "8".
    if (const size_t dot = locale.find('.'); dot != std::string_view::npos)
        locale = locale.substr(0, dot);
    // Accepts both the POSIX '_' and the '-' of language tags, so "de-AT" and "de_AT" give the
    // same parts. Without a separator sep is npos, and substr(0, npos) takes the whole text as the
    // language.
    const size_t sep = locale.find_first_of("_-");
    for (char c : locale.substr(0, sep))
        parts.language.push_back(AsciiLower(c));
    if (sep != std::string_view::npos) {
        for (char c : locale.substr(sep + 1))
            parts.country.push_back(AsciiUpper(c));
    }
    parts.modifier = modifier;
    return parts;
}

}  // namespace

// Shared by all the lookups. Appending may move the rows, which invalidates references and row
// pointers taken earlier.
std::vector<LanguageInfo> LanguageTable;

// Does not clear first, so each direct call adds another 234 rows. Lookups still hit the first
// copy and give the same answers, only misses take longer.
void InitLanguageTable()
{
    LanguageTable.insert(LanguageTable.end(), kLanguageRows.begin(), kLanguageRows.end());
}

wxString GetLanguageCode(int id)
{
    const LanguageInfo* row = FindRowById(id);
    return row ? FromUTF8(row->code) : wxString();
}

wxString GetLanguageDescription(int id)
{
    const LanguageInfo* row = FindRowById(id);
    return row ? FromUTF8(row->description) : wxString();
}

// Splits the 16-bit id into its two fields. For 0x0407 the low 10 bits give 7 and the shift gives
// 1, which is German, id 89. For 0x0809 they give 9 and 2, which both 58 and 59 carry, so 58 is
// returned.
int FindLanguageByWindowsId(uint16_t langId)
{
    const int primary = langId & 0x3FF;
    const int sublang = langId >> 10;
    for (const LanguageInfo& row : LanguageRows()) {
        if (row.winLang == primary && row.winSublang == sublang)
            return row.id;
    }
    return kLanguageUnknown;
}

// Each step runs only when the one before found nothing. "de_DE.UTF-8@euro" tries "de_DE@euro",
// then finds "de_DE", id 89. "de_XX" has no exact row and falls back to the first German row, also
// 89.
int FindLanguageByLocale(std::string_view locale)
{
    const TLocaleParts parts = SplitLocale(locale);
    if (parts.language.empty())
        return kLanguageUnknown;
    std::string code = parts.language;
    // Without a country the code is the bare language, which matches rows such as "ast" exactly;
    // "fr" has no such row and reaches the language fallback, giving 80.
    if (!parts.country.empty())
        code += "_" + parts.country;
    // Needed for rows that differ only by modifier: "ca_ES@valencia" gives 224, but without this
    // step it would end at "ca_ES", id 44.
    if (!parts.modifier.empty()) {
        if (const int id = FindRowByCode(code + "@" + parts.modifier); id != kLanguageUnknown)
            return id;
    }
    if (const int id = FindRowByCode(code); id != kLanguageUnknown)
        return id;
    return FindRowByLanguage(parts.language);
}

// Returns an empty list when SDL can't tell, which leaves the decision to the environment
// variables.
std::vector<std::string> GetPreferredLocales()
{
    std::vector<std::string> locales;
    SDL_Locale* list = SDL_GetPreferredLocales();
    if (!list)
        return locales;
    // SDL ends the array with an entry whose language is null; the country may be null in a real
    // entry.
    for (const SDL_Locale* entry = list; entry->language; ++entry) {
        std::string name = entry->language;
        if (entry->country)
            name += std::string("_") + entry->country;
        locales.push_back(std::move(name));
    }
    // The array belongs to the caller and is freed with SDL's own function, after the loop has
    // copied its texts.
    SDL_free(list);
    return locales;
}

std::vector<std::string> GetEnvironmentLocales()
{
    std::vector<std::string> locales;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable set to empty text counts as unset, as POSIX has it.
        if (value && *value)
            locales.emplace_back(value);
    }
    return locales;
}

// Skips names that map to no row instead of giving up: for "xx_YY" followed by "de_CH" the result
// is 94. Taking the list as a parameter lets a caller supply it without asking SDL.
int GetSystemLanguageFrom(std::span<const std::string> preferred)
{
    for (const std::string& locale : preferred) {
        if (const int id = FindLanguageByLocale(locale); id != kLanguageUnknown)
            return id;
    }
    // The environment is read only once the preferred list has yielded nothing. A value such as
    // "C" maps to no row, so the next variable gets its turn.
    for (const std::string& locale : GetEnvironmentLocales()) {
        if (const int id = FindLanguageByLocale(locale); id != kLanguageUnknown)
            return id;
    }
    return kLanguageUnknown;
}

int GetSystemLanguage()
{
    // The temporary vector lives until the call returns, so the span over it stays valid
    // throughout.
    return GetSystemLanguageFrom(GetPreferredLocales());
}
