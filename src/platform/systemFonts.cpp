/*
 * Turns a font family name into the path of an installed font file by asking fontconfig for its
 * closest match. FindSystemFontFile first replaces the Windows names it knows with installed
 * families, then MatchFamily runs the query and hands back both the file and the family actually
 * matched. HasFamily compares that family with the one asked for, because fontconfig answers an
 * unknown name with a substitute.
 */
#include "platform/systemFonts.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <strings.h>

namespace
{

/// The family fontconfig matches best for family, with the file it lives in.
bool MatchFamily(const char* family, std::string& file, std::string& matchedFamily)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    if (family && *family)
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* path = nullptr;
    FcChar8* matched = nullptr;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (found)
        file = reinterpret_cast<const char*>(path);
    if (FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch && matched)
        matchedFamily = reinterpret_cast<const char*>(matched);
    // path and matched point into match, so both are copied into strings before it is destroyed.
    FcPatternDestroy(match);
    return found;
}

/// True when fontconfig has a family of exactly this name (not merely a substitute).
bool HasFamily(const char* family, std::string& file)
{
    std::string matched;
    return MatchFamily(family, file, matched) && strcasecmp(matched.c_str(), family) == 0;
}

} // namespace

std::string FindSystemFontFile(const std::string& name)
{
    if (!FcInit())
        return {};
    std::string file;
    std::string matched;
    // Windows families with a metric-compatible or widest-coverage stand-in.
    if (strcasecmp(name.c_str(), "Arial Unicode MS") == 0) {
        // HasFamily may write file even when the names differ; a rejected candidate's path stays
        // there until the next query overwrites it.
        for (const char* wide : {"Noto Sans CJK SC", "Noto Sans CJK JP", "Noto Sans CJK"})
            if (HasFamily(wide, file))
                return file;
        return MatchFamily("DejaVu Sans", file, matched) ? file : std::string();
    }
    static const struct {
        const char* windows;
        const char* installed;
    } kAliases[] = {
        {"Arial", "Liberation Sans"},
    };
    const char* family = name.c_str();
    // Case does not matter: "arial" becomes "Liberation Sans". A name not in the table goes to
    // fontconfig unchanged.
    for (const auto& alias : kAliases)
        if (strcasecmp(family, alias.windows) == 0)
            family = alias.installed;
    return MatchFamily(family, file, matched) ? file : std::string();
}
