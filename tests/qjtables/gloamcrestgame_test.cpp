#include "qjtables/gloamcrestGame.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplaceSeparator, ReplacesEveryOccurrence)
{
    struct TCase {
        const char16_t* text;
        const char16_t* separator;
        const char16_t* insertion;
        const char16_t* expected;
    };
    const TCase cases[] = {
        {u"a<br>b<br><br>c", u"<br>", u"<br/>", u"a<br/>b<br/><br/>c"},
        {u"no separator", u"<br>", u"<br/>", u"no separator"},
        {u"", u"<br>", u"<br/>", u""},
        {u"<br>", u"<br>", u"<br/>", u"<br/>"},
        // Inserted text is never searched again.
        {u"xx", u"x", u"xx", u"xxxx"},
        // A shorter insertion does not make the search skip what follows it.
        {u"<br><br>end", u"<br>", u"", u"end"},
        {u"a<br>b", u"", u"-", u"a<br>b"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ReplaceSeparator(c.text, c.separator, c.insertion), wxString(c.expected)) << ToUTF8(c.text);
}

} // namespace
