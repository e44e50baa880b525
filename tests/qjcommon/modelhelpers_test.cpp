// The model code's path and text helpers: texture paths beside the model file, quoted path
// lists and the UTF-16 one-at-a-time hash.

#include <gtest/gtest.h>

#include "qjcommon/models/modelHelpers.h"

TEST(ModelHelpers, TexturePathsLieInTheModelsFolder)
{
    struct TCase {
        const char16_t* model;
        const char* texture;
        const char16_t* path;
    };
    const TCase cases[] = {
        {u"chars/hero/hero.x", "skin.png", u"chars\\hero\\skin.png"},
        {u"chars\\\\hero\\hero.x", "maps/skin.png", u"chars\\hero\\maps/skin.png"},
        {u"hero.x", "skin.png", u"skin.png"},
        {u"", "skin.png", u"skin.png"},
        // A name above U+FFFF becomes a surrogate pair.
        {u"a/b.x", "\xF0\x9F\x98\x80.png", u"a\\\U0001F600.png"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ComposeTexturePath(c.model, c.texture), wxString(c.path)) << wxString(c.model).ToUTF8();
    EXPECT_EQ(ComposeTexturePath(u"a/b.x", "\xF0\x9F\x98\x80.png").size(), 2u + 2u + 4u);
}

TEST(ModelHelpers, QuotedPathListsDoubleTheirBackslashes)
{
    EXPECT_EQ(JoinQuotedPaths({TUTF8String("a\\b"), TUTF8String("c")}), wxString(u"'a\\\\b','c'"));
    EXPECT_EQ(JoinQuotedPaths({}), wxString(u""));
    EXPECT_EQ(JoinQuotedPaths({TUTF8String("x")}), wxString(u"'x'"));
}

TEST(ModelHelpers, TextHashIsTheOneAtATimeHashOfTheUnits)
{
    EXPECT_EQ(HashTextW(u""), 0u);
    EXPECT_EQ(HashTextW(nullptr), 0u);
    // "a": h = 97; h += h << 10; h ^= h >> 6; then the final mix, by hand.
    uint32_t h = 97;
    h += h << 10;
    h ^= h >> 6;
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    EXPECT_EQ(HashTextW(u"a"), h);
    // Units above 0x7FFF add as unsigned values, not as negative ones.
    EXPECT_NE(HashTextW(u"\uFFFF"), HashTextW(u"\u7FFF"));
}
