// A movie subtitle through the real font manager: the movie player reaches it only as a
// signal receiver, and its lines appear centred at the subtitle place in the chosen font.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "mmedialib/movie/movieSubtitle.h"
#include "support/fontrows.h"

namespace
{

/// The recording font renderer on a 1280 x 720 render area.
class TSubtitleFontRenderer : public TFontRenderer
{
  public:
    TSubtitleFontRenderer() { m_renderSize = wxSize(1280, 720); }
};

class MovieSubtitleFont : public FontTest
{
  protected:
    MovieSubtitleFont() : m_saved(GetMovieSettings()) { GetMovieSettings() = TMovieSettings(); }
    ~MovieSubtitleFont() override { GetMovieSettings() = m_saved; }

  private:
    TMovieSettings m_saved;
};

} // namespace

TEST_F(MovieSubtitleFont, TheTwoLinesAreDrawnAtTheDefaultPlaceInTheSubtitleFont)
{
    TSubtitleFontRenderer wide;
    Add(MeasureFont("other"));
    TCFont* font = Add(PictureFont(u"Helowrd", "subtitles"));
    ASSERT_NE(font, nullptr);
    GetMovieSettings().m_pFontManager = &manager;
    GetMovieSettings().m_iSubtitleFont = font->GetKey();
    TMovieState state;
    char ass[] = "0,0,Default,,0,0,0,,Hello\\Nworld";
    AVSubtitleRect rectangle{};
    rectangle.ass = ass;
    MovieDrawSubtitleRect(state, rectangle);

    ASSERT_EQ(wide.draws.size(), 10u) << "one picture per letter";
    EXPECT_EQ(manager.GetCurrentFont(), font);
    std::set<int> rows;
    int left = 1 << 20, right = -(1 << 20);
    for (const TSpriteDraw& draw : wide.draws) {
        rows.insert(int(draw.destination.y));
        left = std::min(left, int(draw.destination.x));
        right = std::max(right, int(draw.destination.x + draw.destination.width));
    }
    ASSERT_EQ(rows.size(), 2u) << "two lines";
    EXPECT_GE(*rows.begin(), 620) << "from the subtitle place down";
    EXPECT_LT(*rows.rbegin(), 720);
    // Both lines are five letters of one width: centred on x 640.
    EXPECT_NEAR((left + right) / 2.0, 640.0, 16.0);

    // Without a font manager nothing is drawn.
    wide.Clear();
    GetMovieSettings().m_pFontManager = nullptr;
    MovieDrawSubtitleRect(state, rectangle);
    EXPECT_TRUE(wide.draws.empty());
}
