/*
 * Checks that the font lookup gives an existing file for known, differently cased, unknown and
 * empty family names, and that the wide-coverage family leads to one of two fonts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/systemFonts.h"

TEST(SystemFonts, EveryNameYieldsAnInstalledFile)
{
    struct TCase {
        const char* name;
        const char* fileContains; ///< part of the file name, or null for any
    } const cases[] = {
        {"Arial", "LiberationSans"},   {"arial", "LiberationSans"},        {"Arial Unicode MS", nullptr},
        {"DejaVu Sans", "DejaVuSans"}, {"No Such Family At All", nullptr}, {"", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = FindSystemFontFile(c.name);
        // An empty result ends the whole test, as the checks below need a path.
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
        if (c.fileContains) {
            EXPECT_NE(file.find(c.fileContains), std::string::npos) << file;
        }
    }
}

TEST(SystemFonts, ArialUnicodeTakesTheWidestCoverage)
{
    const std::string file = FindSystemFontFile("Arial Unicode MS");
    const bool cjk = file.find("NotoSansCJK") != std::string::npos;
    // Either file passes, since the fonts installed differ between machines.
    EXPECT_TRUE(cjk || file.find("DejaVuSans.ttf") != std::string::npos) << file;
}
