// A menu scene's savegame slots painted for real (Xvfb with Mesa's software renderer): the game's
// screen is captured, a save in the first area writes its thumbnail, the second area's slot
// stays empty; the frame is read back and compared with the stored image, right after the save
// and again after entering the menu anew.

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/xmlWriter.h"
#include "mmedialib/movie/movieState.h"
#include "mmedialib/movie/movie_ffmpeg.h"
#include "qjplayer/control/fontService.h"
#include "qjplayer/main/frameLoop.h"
#include "qjplayer/main/mainSDL.h"
#include "qjplayer/runtime/savegame.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/fakegamecontrol.h"
#include "support/fontrows.h"
#include "support/glrendering.h"
#include "support/logcapture.h"
#include "support/pngimage.h"
#include "support/savegamefolder.h"
#include "support/tempdir.h"

namespace
{

constexpr int kThumbWidth = 128;
constexpr int kThumbHeight = 72;
// Slot pictures keep the window's shape: 48 x 27 is 128 x 72 scaled by 3/8.
const wxRect kFirstArea(8, 6, 48, 27);
const wxRect kSecondArea(72, 6, 48, 27);

using TPixel = std::array<int, 3>;

TPixel At(const TRGBImage& image, int x, int y)
{
    const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

bool Near(const TPixel& a, const TPixel& b, int tolerance)
{
    for (size_t c = 0; c < 3; ++c)
        if (std::abs(a[c] - b[c]) > tolerance)
            return false;
    return true;
}

class GLSavegameSlots : public ::testing::Test
{
  protected:
    GLSavegameSlots() : m_control(&m_game, Parts())
    {
        m_bPlayerMode = IsPlayerMode();
        SetPlayerMode(true);
        m_game.NewGame();
        m_game.GetMainObject().SetString(XmlId::GameSaveGameName, u"abba", 0);
        m_game.GetMainObject().SetPoint(XmlId::GameWindowResolution, wxPoint(kThumbWidth, kThumbHeight), 0);
    }
    ~GLSavegameSlots() override { SetPlayerMode(m_bPlayerMode); }
    static TMasterControlParts Parts()
    {
        TMasterControlParts parts;
        parts.m_pFontManager = std::make_unique<TFontService>();
        return parts;
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_renderer = MakeWindowRenderer(m_window, kThumbWidth, kThumbHeight);
        ASSERT_NE(m_renderer, nullptr);

        // A dark background with a one-step checker, so that a misplaced picture shows.
        TRGBImage back;
        back.width = kThumbWidth;
        back.height = kThumbHeight;
        for (int y = 0; y < kThumbHeight; ++y)
            for (int x = 0; x < kThumbWidth; ++x) {
                const uint8_t step = static_cast<uint8_t>((x + y) % 2);
                back.pixels.insert(back.pixels.end(), {uint8_t(40 + step), uint8_t(40 + step), uint8_t(60 + step)});
            }
        const std::string backPath = m_dir / "menu.png";
        ASSERT_TRUE(WritePngRGB(backPath, back));
        TSprite background(FromUTF8(backPath));
        background.SetPosition(wxPoint(0, 0), -1.0f);
        background.SetTransparency(eTransparencyAlpha, 0);

        // The savegame font: a red "a" and a green "b" whose rows darken downwards.
        const std::string fontPath = m_dir / "names.png";
        ASSERT_TRUE(WriteFontPicture(fontPath, 2, 16, 20, wxPoint(3, 4), 10, 14, {0x0000F0, 0x00F000}, true));
        TZorObjRef font = MakeBitmapFontRow(m_game, "names", u"ab", 2, 16, 20);
        font.SetSprite(XmlId::FontSprite, PictureSprite(fontPath), 2);
        font.SetInt(XmlId::FontLetterSpacing, 0, 2);
        TZorObjList fonts;
        fonts.AddRef(font);
        static_cast<TFontService&>(*m_control.GetFontManager()).GetManager().AddFonts(fonts);

        m_menu = m_game.CreateObject(eScenes, m_game.GetMainObject(), XmlId::GameSceneLinks);
        m_menu.SetBool(XmlId::SceneIsMenu, true, 0);
        m_menu.SetSprite(XmlId::SceneSprite, background, 0);
        m_menu.SetRects(XmlId::SceneSavegameAreas, {kFirstArea, kSecondArea}, 0);
        m_menu.AddLink(XmlId::SceneSavegameFont, font, false);
        m_control.currentScene = m_menu;
    }
    void TearDown() override
    {
        m_scene.reset();
        // The fonts' textures go before the renderer that made them.
        static_cast<TFontService&>(*m_control.GetFontManager()).GetManager().Clear();
        if (m_renderer)
            m_renderer->ClearSpriteCache();
        SetGraphicsInterface(nullptr);
        m_renderer.reset();
    }

    /// The game's screen as the menu takes it: the upper half red with a green block at its
    /// left, the lower half blue.
    void CaptureGameScreen()
    {
        m_renderer->SetClearColor(0);
        m_renderer->BeginDraw(true, 0);
        m_renderer->FillRect(wxRect(0, 0, kThumbWidth, kThumbHeight / 2), 0x0000FF, 1.0f);
        m_renderer->FillRect(wxRect(0, kThumbHeight / 2, kThumbWidth, kThumbHeight / 2), 0xFF0000, 1.0f);
        m_renderer->FillRect(wxRect(8, 8, 32, 20), 0x00FF00, 1.0f);
        m_renderer->ComposeFrame(false, true);
        m_renderer->CaptureScreen(true);
        m_renderer->EndDraw();
    }
    void EnterMenu()
    {
        m_scene = std::make_unique<TGScene>();
        m_scene->Assign(m_menu.GetPtr());
        m_scene->Enter();
        m_scene->Preload();
    }
    /// Saves the game into the slot that a selection of the area's centre gives.
    bool SaveAt(const wxRect& area)
    {
        m_scene->SelectSavegameAt(wxPoint(area.x + area.width / 2, area.y + area.height / 2));
        TMSavegame* slot = m_scene->GetSavegameSlot(true);
        if (!slot)
            return false;
        TXMLStringWriter writer;
        return m_game.WriteSavegame(writer) &&
               slot->Write(wxString::Format(u"dwk_savedata%d.xml", slot->GetNumber()), writer.GetBuffer());
    }
    TRGBImage PaintMenu()
    {
        m_renderer->SetClearColor(0);
        m_renderer->BeginDraw(true, 0);
        m_scene->Paint();
        TRGBImage image = ReadRenderTarget(*m_renderer->GetSubSystem(), kThumbWidth, kThumbHeight);
        m_renderer->EndDraw();
        return image;
    }
    /// What a player sees of the two areas; the reference comparison comes last.
    void CheckMenu(const TRGBImage& image, const char* when, bool likeTheReference = true)
    {
        SCOPED_TRACE(when);
        const TPixel background{40, 40, 60};
        // The thumbnail, upright: red above blue, the green block at the upper left.
        EXPECT_TRUE(Near(At(image, 48, 9), {255, 0, 0}, 24));
        EXPECT_TRUE(Near(At(image, 48, 29), {0, 0, 255}, 24));
        EXPECT_TRUE(Near(At(image, 16, 13), {0, 255, 0}, 24));
        EXPECT_TRUE(Near(At(image, 16, 29), {0, 0, 255}, 24));
        // Its edges: the area's corners hold the picture, the pixels outside the background.
        EXPECT_TRUE(Near(At(image, 8, 6), {255, 0, 0}, 40));
        EXPECT_TRUE(Near(At(image, 55, 32), {0, 0, 255}, 40));
        EXPECT_TRUE(Near(At(image, 7, 6), background, 1));
        EXPECT_TRUE(Near(At(image, 8, 5), background, 1));
        EXPECT_TRUE(Near(At(image, 56, 20), background, 1));
        // The empty slot's area shows the background; nothing stands below it.
        for (int y = kSecondArea.y; y < kThumbHeight; ++y)
            for (int x = kSecondArea.x; x < kSecondArea.GetRight(); ++x)
                ASSERT_TRUE(Near(At(image, x, y), background, 1)) << x << "," << y;
        // The name below the first picture, in the font's colours, brighter at the top of each
        // letter block (upright); it lies between the area's bottom and the window's.
        int lit = 0;
        int firstRow = kThumbHeight, lastRow = -1, left = kThumbWidth, right = -1;
        for (int y = kFirstArea.GetBottom() + 1; y < kThumbHeight; ++y)
            for (int x = 0; x < kSecondArea.x; ++x)
                if (!Near(At(image, x, y), background, 1)) {
                    ++lit;
                    firstRow = std::min(firstRow, y);
                    lastRow = std::max(lastRow, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        EXPECT_GT(lit, 100) << "the name is drawn";
        ASSERT_LT(firstRow, lastRow);
        // Letter cells of 16 x 20 with their blocks at (3, 4): the text's top is the area's
        // bottom row, and its four cells are centred under the picture.
        EXPECT_EQ(firstRow, kFirstArea.GetBottom() + 4);
        EXPECT_EQ(left - 3 + (right + 1 + 3), 2 * kFirstArea.x + kFirstArea.width);
        int column = -1;
        for (int x = 0; x < kSecondArea.x && column < 0; ++x)
            if (!Near(At(image, x, firstRow + 1), background, 1))
                column = x + 2;
        ASSERT_GE(column, 0);
        const TPixel top = At(image, column, firstRow);
        const TPixel bottom = At(image, column, lastRow);
        EXPECT_GT(top[0] + top[1] + top[2], bottom[0] + bottom[1] + bottom[2]) << "letters upright";
        // A picture scaled down from a larger capture differs a little from the stored image.
        if (!likeTheReference)
            return;
        const int difference = CompareWithReference(image, "qjplayer", "savegame_slots.png");
        EXPECT_GE(difference, 0) << "no stored image";
        EXPECT_LE(difference, 4);
    }

    /// The window event of a table case: a resize, the same size again, a minimise and restore.
    enum eWindowChange { eResize, eSameSize, eMinimiseRestore };
    /// Who takes the window's events: the frame loop (in play and in the menu) or a playing movie.
    enum eEventTaker { eFrameLoop, eMovie };
    static SDL_Event WindowEvent(uint8_t kind, int width, int height)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = kind;
        event.window.data1 = width;
        event.window.data2 = height;
        return event;
    }
    /// Makes the change happen to the window and hands its events to the taker as the running
    /// player would: the frame loop reads the drawable's size, the movie the event's.
    void ChangeWindow(eWindowChange change, eEventTaker taker)
    {
        int width = 0, height = 0;
        SDL_GetWindowSize(m_window.Get(), &width, &height);
        std::vector<SDL_Event> events;
        switch (change) {
        case eResize:
            width *= 2;
            height *= 2;
            SDL_SetWindowSize(m_window.Get(), width, height);
            events.push_back(WindowEvent(SDL_WINDOWEVENT_RESIZED, width, height));
            events.push_back(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, width, height));
            break;
        case eSameSize:
            events.push_back(WindowEvent(SDL_WINDOWEVENT_RESIZED, width, height));
            events.push_back(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, width, height));
            break;
        case eMinimiseRestore:
            SDL_MinimizeWindow(m_window.Get());
            events.push_back(WindowEvent(SDL_WINDOWEVENT_MINIMIZED, 0, 0));
            events.push_back(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 0));
            SDL_RestoreWindow(m_window.Get());
            events.push_back(WindowEvent(SDL_WINDOWEVENT_RESTORED, 0, 0));
            events.push_back(WindowEvent(SDL_WINDOWEVENT_RESIZED, width, height));
            events.push_back(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, width, height));
            break;
        }
        // What SDL queued itself comes first, then the events a desktop sends.
        SDL_PumpEvents();
        std::vector<SDL_Event> queued;
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) == 1)
            queued.push_back(event);
        events.insert(events.begin(), queued.begin(), queued.end());
        TMovieState movie;
        for (const SDL_Event& delivered : events) {
            if (taker == eFrameLoop)
                HandleFrameEvent(delivered);
            else
                MovieHandleWindowEvent(movie, delivered);
        }
        // The game draws on: the window's buffers take their new size with the next frame shown.
        m_renderer->BeginDraw(true, 0);
        m_renderer->ComposeFrame(false, true);
        m_renderer->EndDraw();
    }
    /// The window fields of the main state the frame loop changes, as one assignable group.
    static std::tuple<SDL_Window*&, int&, int&, int&, int&, wxRect&> Placement(TMainState& state)
    {
        return std::tie(state.m_pWindow, state.m_iGameWidth, state.m_iGameHeight, state.m_iWindowWidth,
                        state.m_iWindowHeight, state.m_viewport);
    }

    TTempDir m_dir;
    TSavegameFolderScope m_folder{m_dir.Path() / "Savegames", u"W1nd0wSl0tsX"};
    TGloamcrestGame m_game;
    TFakeGameControl m_control;
    bool m_bPlayerMode = false;
    TTestGLWindow m_window{kThumbWidth, kThumbHeight};
    std::unique_ptr<TGraphicsOGL> m_renderer;
    TZorObjRef m_menu;
    std::unique_ptr<TGScene> m_scene;
};

} // namespace

TEST_F(GLSavegameSlots, SavedThumbnailAndNameShowInTheFirstAreaTheEmptySlotShowsNothing)
{
    CaptureGameScreen();
    EnterMenu();
    ASSERT_TRUE(m_scene->GetSavegames().empty());
    ASSERT_TRUE(SaveAt(kFirstArea));
    // The second area's slot is made but holds no file.
    m_scene->SelectSavegameAt(wxPoint(kSecondArea.x + 4, kSecondArea.y + 4));
    TMSavegame* empty = m_scene->GetSavegameSlot(true);
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->Exists());
    ASSERT_EQ(m_scene->GetSavegames().size(), 2u);
    EXPECT_EQ(m_scene->GetSavegames()[0]->GetSaveName(), u"abba");
    CheckMenu(PaintMenu(), "right after the save");
    EXPECT_TRUE(empty->IsPictureMissing());

    // Coming back to the menu lists the one savegame file.
    EnterMenu();
    ASSERT_EQ(m_scene->GetSavegames().size(), 1u);
    CheckMenu(PaintMenu(), "entered anew");
}

// Window size events in play, in the menu and while a movie plays (the movie player takes the
// window's events then): every save from the menu afterwards writes its savegame with the game's
// screen as its picture.
TEST_F(GLSavegameSlots, AfterAnyWindowSizeEventASaveFromTheMenuStoresItsPicture)
{
    struct Case {
        const char* what;
        eWindowChange change;
        eEventTaker taker;
        bool inMenu; ///< the event comes once the menu holds the game's screen, else in play before it
    };
    const Case cases[] = {
        {"a resize in play", eResize, eFrameLoop, false},
        {"the same size again in play", eSameSize, eFrameLoop, false},
        {"a minimise and restore in play", eMinimiseRestore, eFrameLoop, false},
        {"a resize in the menu", eResize, eFrameLoop, true},
        {"the same size again in the menu", eSameSize, eFrameLoop, true},
        {"a minimise and restore in the menu", eMinimiseRestore, eFrameLoop, true},
        {"a resize during a movie", eResize, eMovie, true},
        {"the same size again during a movie", eSameSize, eMovie, true},
        {"a minimise and restore during a movie", eMinimiseRestore, eMovie, true},
    };
    TMainState& state = GetMainState();
    const std::tuple<SDL_Window*, int, int, int, int, wxRect> saved = Placement(state);
    state.m_pWindow = m_window.Get();
    state.m_iGameWidth = kThumbWidth;
    state.m_iGameHeight = kThumbHeight;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_SetWindowSize(m_window.Get(), kThumbWidth, kThumbHeight);
        ChangeWindow(eSameSize, eFrameLoop);
        // Every case saves into a new savegame 0.
        std::filesystem::remove_all(m_dir.Path() / "Savegames");
        if (!c.inMenu)
            ChangeWindow(c.change, c.taker);
        CaptureGameScreen();
        EnterMenu();
        if (c.inMenu)
            ChangeWindow(c.change, c.taker);
        TLogCapture log(eLogWarning);
        const bool saved = SaveAt(kFirstArea);
        EXPECT_TRUE(saved) << (log.Lines().empty() ? std::string() : log.Lines()[0]);
        EXPECT_FALSE(log.Contains("Saving snapshot failed"));
        ASSERT_FALSE(m_scene->GetSavegames().empty());
        if (saved) {
            EXPECT_FALSE(m_scene->GetSavegames()[0]->IsPictureMissing());
            CheckMenu(PaintMenu(), "right after the save", c.inMenu || c.change != eResize);
        }
        // Leaving the menu lets its picture go, as the game does.
        m_renderer->ReleaseScreenCapture(false);
    }
    Placement(state) = saved;
}
