// The console and the diagnostics overlay drawn in a real window with a TrueType font of the
// test data: the open console on the second page of a paged output, and the overlay with fixed
// memory figures and frame records, each compared with a stored image.

#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "baselib/frameTimers.h"
#include "graphicslib/glFunctions.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/subsystemGL.h"
#include "qjcommon/freetypeFont.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/console/console.h"
#include "qjplayer/console/diagnostics.h"
#include "qjplayer/control/fontService.h"
#include "support/fontrows.h"
#include "support/glrendering.h"
#include "support/glwindow.h"
#include "support/pngimage.h"

namespace
{

// Paints the player's console into a real window and compares the pixels read back with stored
// images, once for paged command output and once for the diagnostics overlay. A test calls Open
// with its window size, which builds window, renderer, font and console in that order, then feeds
// key events or statistics and takes the image from Paint. Memory statistics, frame timers and the
// private bytes source live outside the fixture, so the overlay test gives them fixed values and
// resets them at its end.
int64_t FixedPrivateBytes()
{
    return int64_t(300) << 20;
}

// The font manager has to be a TFontService, because Open casts it to that type with an unchecked
// static_cast.
TMasterControlParts FontParts()
{
    TMasterControlParts parts;
    parts.m_pFontManager = std::make_unique<TFontService>();
    return parts;
}

class GLConsole : public ActionGameTest
{
  protected:
    GLConsole() : m_fonts(&m_game, FontParts()) {}
    static void SetUpTestSuite() { ASSERT_TRUE(InitFreetype()); }

    void Open(int width, int height)
    {
        m_window = std::make_unique<TTestGLWindow>(width, height);
        ASSERT_TRUE(m_window->IsReady()) << m_window->Error();
        m_renderer = MakeWindowRenderer(*m_window, width, height);
        ASSERT_NE(m_renderer, nullptr);
        m_width = width;
        m_height = height;
        m_fonts.SetResolution(width, height);
        GameRow().SetPoint(XmlId::GameWindowResolution, wxPoint(width, height), 0);
        const char* data = std::getenv("QJ_TEST_DATA");
        ASSERT_NE(data, nullptr);
        const TZorObjRef font = MakeTrueTypeFontRow(m_game, "console", FromUTF8(std::string(data) + "/fonts/latin.ttf"), 14.0f);
        font.SetInt(XmlId::FontLetterSpacing, 0, 2);
        TZorObjList list;
        list.AddRef(font);
        static_cast<TFontService*>(m_fonts.GetFontManager())->GetManager().AddFonts(list);
        m_console = std::make_unique<TConsole>(m_fonts);
        m_console->InitLayout();
    }
    // The console goes first, then the sprite cache while the renderer still exists. The graphics
    // interface is set to null before the renderer is destroyed, and the window goes last. The
    // renderer is null here if Open stopped at an early assertion.
    void TearDown() override
    {
        m_console.reset();
        if (m_renderer)
            m_renderer->ClearSpriteCache();
        SetGraphicsInterface(nullptr);
        m_renderer.reset();
        m_window.reset();
    }
    TRGBImage Paint()
    {
        // Colours are packed as 0xBBGGRR: 0x402010 reads back as red 0x10, green 0x20, blue 0x40.
        m_renderer->SetClearColor(0x402010);
        m_renderer->BeginDraw(true, 0);
        m_renderer->UseWindowProjection();
        m_console->Paint();
        TRGBImage image = ReadRenderTarget(*m_renderer->GetSubSystem(), m_width, m_height);
        m_renderer->EndDraw();
        return image;
    }
    void Key(int key) { m_console->HandleKeyEvent(1, wxString(), key, 0); }
    // Sends one event of kind 3 per character with key code 0, whereas Key sends kind 1 with a key
    // code and no text.
    void Type(const wxString& text)
    {
        for (char16_t c : text)
            m_console->HandleKeyEvent(3, wxString(1, c), 0, 0);
    }

    TFakeGameControl m_fonts;
    std::unique_ptr<TTestGLWindow> m_window;
    std::unique_ptr<TGraphicsOGL> m_renderer;
    std::unique_ptr<TConsole> m_console;
    int m_width = 0;
    int m_height = 0;
};

} // namespace

TEST_F(GLConsole, OpenConsoleShowsTheSecondPageOfTheHelpText)
{
    Open(400, 300);
    m_console->SetOpen(true);
    Type(u"help");
    Key(SDLK_RETURN);
    EXPECT_EQ(m_console->GetOutput().size(), 50u) << "the longest help line wraps at the resolution's width";
    Key(SDLK_PAGEDOWN);
    // No Return follows, so the text still stands on the command line when the frame is painted.
    Type(u"SET CONSOLEB");
    const TRGBImage image = Paint();
    EXPECT_EQ(m_console->GetOutputPage(), 1);
    // The output background (blue at 0.6 over the clear colour) at the left edge of the first
    // output line, the command line's darker blue above it.
    const auto pixel = [&](int x, int y) {
        const uint8_t* p = &image.pixels[(size_t(y) * size_t(m_width) + size_t(x)) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const std::array<int, 3> clear = pixel(2, 2);
    EXPECT_EQ(clear, (std::array<int, 3>{0x10, 0x20, 0x40}));
    EXPECT_GT(pixel(2, 12)[2], clear[2]) << "command line background";
    EXPECT_GT(pixel(2, 60)[2], 150) << "output background";
    EXPECT_LE(CompareWithReference(image, "qjplayer", "console_page.png"), 8);
    // A negative result means that no comparison was made, and it would pass the upper bound
    // above, so it needs its own check.
    EXPECT_GE(CompareWithReference(image, "qjplayer", "console_page.png"), 0);
}

TEST_F(GLConsole, DiagnosticsOverlayShowsSummaryBarsAndFrameGraph)
{
    Open(720, 980);
    ResetMemoryStats();
    // The font rasterises glyphs it meets for the first time for the next frame: one frame
    // first, as the overlay is drawn every frame.
    m_console->SetDiagnosticsVisible(true);
    Paint();
    // Reset after the warm-up frame, so that the graph starts from the records set below.
    ResetFrameTimers();
    SetPrivateBytesSource(&FixedPrivateBytes);
    AddMemoryStat(int64_t(40) << 20, u"Texture Memory");
    AddMemoryStat(int64_t(90) << 20, u"Graphics Init");
    AddMemoryStat(-(int64_t(2) << 20), u"After Graphics Init");
    AddMemoryStat(int64_t(60) << 20, u"Struktur");
    // Gives 200 frame times with spikes of 450 at i = 0, 50, 100 and 150. The others climb from 16
    // to 55 and start over: i = 39 gives 55, i = 40 gives 16.
    for (int i = 0; i < 200; ++i) {
        SetFrameTimerValue(2, i % 7);
        SetFrameTimerValue(kFrameTimeSlot, i % 50 == 0 ? 450 : 16 + (i % 40));
    }
    const TRGBImage image = Paint();
    EXPECT_EQ(GetMemoryStats().size(), 4u) << "the LUA and Sounds entries live for one drawing";
    EXPECT_EQ(GetMemoryStats()[2].bytes, 1) << "a shrunk checkpoint is kept as 1 byte";
    const uint8_t* summary = &image.pixels[(size_t(25) * size_t(m_width) + 290) * 3];
    EXPECT_EQ((std::array<int, 3>{summary[0], summary[1], summary[2]}), (std::array<int, 3>{0x34, 0x34, 0x34}));
    EXPECT_LE(CompareWithReference(image, "qjplayer", "console_overlay.png"), 8);
    EXPECT_GE(CompareWithReference(image, "qjplayer", "console_overlay.png"), 0);
    SetPrivateBytesSource(nullptr);
    ResetMemoryStats();
    ResetFrameTimers();
}
