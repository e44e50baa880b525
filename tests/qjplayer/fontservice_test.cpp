// The font manager behind the master control's font interface.

#include <gtest/gtest.h>

#include "qjplayer/control/fontService.h"
#include "support/fontrows.h"

// Adding fonts to the service's manager selects none, so text measures 0x0 until SelectFont names
// a row; measuring, drawing and wrapping then use that font.
TEST_F(FontTest, FontServiceMeasuresAndDrawsWithTheManagersCurrentFont)
{
    TFontService service;
    const TZorObjRef row = PictureFont(u"abc");
    TZorObjList list;
    list.AddRef(row);
    service.GetManager().AddFonts(list);

    EXPECT_EQ(service.GetTextSize(u"ab"), wxSize(0, 0));
    service.SelectFont(row);
    EXPECT_EQ(service.GetManager().GetCurrentFont(), service.GetManager().FindFont(row));
    EXPECT_EQ(service.GetTextSize(u"ab\nc"), wxSize(32, 43));
    service.DrawText(u"ab", wxPoint(10, 20), nullptr, 0.25f);
    EXPECT_EQ(renderer.Corners(), (std::vector<std::pair<int, int>>{{13, 24}, {29, 24}}));
    EXPECT_EQ(renderer.draws[0].alpha, 0.25f);
    std::vector<wxString> lines{u"ab ab ab"};
    // The drawn letters stand 16 apart and "ab" measures 32, so one word fits into 40 and two do
    // not.
    service.WrapLines(lines, 40);
    EXPECT_EQ(lines, (std::vector<wxString>{u"ab", u"ab", u"ab"}));
}
