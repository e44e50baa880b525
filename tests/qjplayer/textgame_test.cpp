// Running texts on a test game: the speech balance, placement beside or above the speaker, line
// breaks, the menu pause, a script-set position, the text hooks and handlers, and the game
// control's speech, background and object texts with their timing, painting, skipping and
// savegame state.

#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "graphicslib/paintControl.h"
#include "graphicslib/textMatrix.h"
#include "mmedialib/soundfakes.h"
#include "qjcommon/cfont.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/control/fontService.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/control/sceneControl.h"
#include "qjplayer/runtime/textGame.h"
#include "qjtables/text.h"
#include "support/animationrows.h"
#include "support/fontrows.h"
#include "support/glrendering.h"

namespace
{

/// A character whose bounding rectangle a test sets.
class TBoxedCharacter : public TGCharacter
{
  public:
    using TGCharacter::TGCharacter;
    // The rectangle is handed out exactly as the test set it, whatever the character's position
    // and pictures are. A case can thus put the speaker at the top of the view or near the ends of
    // the int range without moving the character itself.
    void GetBoundingRect(wxRect& out) override { out = box; }
    wxRect box;
};

/// Records the text handlers and hooks; the hooks answer as set.
class TTextScriptHost : public TRecordingScriptHost
{
  public:
    // The entry joins the hook's name and the row number of the object passed, such as "onStart
    // 12", so a test can check the order of the calls and which text they were about.
    bool CallLuaHookWithObject(const char* name, const TZorObjRef& object) override
    {
        handlers.push_back(std::string(name) + " " + std::to_string(object.GetId().GetNumber()));
        return true;
    }
    // The answer and the return value are set apart: positionCalled says whether the hook counts
    // as run, positionAnswer what it returned. The answer is written even when the call reports
    // false.
    bool CallLuaHookForResult(const char* name, const TZorObjRef&, const std::vector<int>&, eLuaHookResult,
                              int& result) override
    {
        handlers.push_back(name);
        result = positionAnswer;
        return positionCalled;
    }
    // The result is filled in even when textCalled is false. A caller that used the string of a
    // failed hook would therefore show shownText, which the text hook test relies on.
    bool CallLuaHookForString(const char* name, const TZorObjRef&, wxString& result) override
    {
        handlers.push_back(name);
        result = shownText;
        return textCalled;
    }
    // Copies what the hook is given, so that it can be checked after the paint, when the text may
    // have changed. The result 1 tells the caller that the hook did the drawing.
    bool CallTextRenderHook(const char* name, const TZorObjRef&, const std::vector<wxString>& lines_,
                            const std::vector<int>& widths_, const wxPoint& position_, int alignment_,
                            float alpha_, int& result) override
    {
        handlers.push_back(name);
        lines = lines_;
        widths = widths_;
        position = position_;
        alignment = alignment_;
        alpha = alpha_;
        result = 1;
        return true;
    }
    std::vector<std::string> handlers;
    bool positionCalled = false;
    int positionAnswer = 0;
    bool textCalled = false;
    wxString shownText;
    std::vector<wxString> lines;
    std::vector<int> widths;
    wxPoint position;
    // Both values start outside what the render hook test expects, so a hook that was not called
    // cannot pass for one that got the right alpha.
    int alignment = -1;
    float alpha = -1.0f;
};

/// The fake game control with the game's own scene control, font manager and a recording sound.
class TTextGameControl : public TFakeGameControl
{
  public:
    // The parts are built while the base class is not constructed yet, which is why Parts is
    // static and touches no member. The scenes member is constructed after the base and is not
    // available to it either.
    explicit TTextGameControl(TGloamcrestGame* game) : TFakeGameControl(game, Parts()) {}
    static TMasterControlParts Parts()
    {
        TMasterControlParts parts;
        parts.m_pFontManager = std::make_unique<TFontService>();
        parts.m_pSoundInterface = std::make_unique<TFakeSound>();
        return parts;
    }
    TSceneControl& GetSceneControl() override { return scenes; }
    TZorObjRef GetCurrentSceneRow() const override { return scenes.GetCurrentSceneRow(); }
    // The game control's own texts instead of the fake's records.
    void StartSpeechText(const TZorObjRef& text, TManagedObject* speaker, int alignment,
                         const TZorObjRef& font, const wxPoint& position) override
    {
        TGameControl::StartSpeechText(text, speaker, alignment, font, position);
    }
    void StartObjectText(const TZorObjRef& text, const TZorObjRef& owner, int alignment,
                         const TZorObjRef& font, const wxPoint& position) override
    {
        TGameControl::StartObjectText(text, owner, alignment, font, position);
    }
    void RemoveObjectText(const TZorObjRef& owner) override { TGameControl::RemoveObjectText(owner); }
    bool IsTextRunning(const TZorObjRef& text) const override { return TGameControl::IsTextRunning(text); }
    void StopText(const TZorObjRef& text) override { TGameControl::StopText(text); }
    bool IsTextAndDialogDone() const override { return TGameControl::IsTextAndDialogDone(); }
    bool PaintTexts() override { return TGameControl::PaintTexts(); }
    // The view stays where a test scrolled it and interfaces are not moved. The expected balances
    // and positions rest on scroll positions that nothing else changes.
    void ScrollToCharacter(const TZorObjRef&) override {}
    void UpdateInterfacePositions(bool, TGInterface*) override {}
    // The cast holds because Parts puts a TFontService into the control. The same goes for Sound
    // below and the TFakeSound: another type in Parts has to be changed here as well, since
    // static_cast does not check.
    TFontManager& Fonts() { return static_cast<TFontService*>(GetFontManager())->GetManager(); }
    TFakeSound& Sound() { return static_cast<TFakeSound&>(*GetSoundInterface()); }
    TGSceneControl scenes;
};

// Sets up the ground the text tests share: a current scene of 800 by 600, a font whose letters are
// 16 wide, and a character who speaks with that font. Time passes only when a test advances the
// clock. Texts start through Speak (placed at the character) or Show (free, at a given position),
// and the draws land in the recording renderer.
class TextGameTest : public ActionGameTest
{
  protected:
    TextGameTest() : m_texts(&m_game)
    {
        m_sceneRow = m_game.CreateObject(eScenes, GameRow(), XmlId::GameSceneLinks);
        // The scene is made current twice, in the scene control, which runs it, and as a link of
        // the game's row, which holds the saved state. Its size must be set before a text is
        // placed, since the expected positions are counted in a view 800 wide.
        m_texts.scenes.SetCurrentSceneObject(m_sceneRow);
        GameRow().AddLink(XmlId::GameCurrentScene, m_sceneRow, false);
        Scene().Init(800, 600);
        // The waiting times the tests count down belong to this speed: ten letters wait 1300 ms.
        // Changing it shifts the clock steps in the timing tests.
        GameRow().SetInt(XmlId::GameTextSpeed, 100, 0);

        // The 26 letters sit in cells of 16 by 20 with no extra spacing, so a line is as wide as
        // its letters times 16: "one" gives 48 and "hello" 80. The widths and positions expected
        // further down are derived from this.
        const std::u16string alphabet = u"abcdefghijklmnopqrstuvwxyz";
        const std::string picture = m_dir / "letters.png";
        EXPECT_TRUE(
            WriteFontPicture(picture, int(alphabet.size()), 16, 20, wxPoint(3, 4), 10, 14, {0xFFFFFF}));
        m_font = MakeBitmapFontRow(m_game, "speech", alphabet, int(alphabet.size()), 16, 20);
        m_font.SetSprite(XmlId::FontSprite, PictureSprite(picture), 2);
        m_font.SetInt(XmlId::FontLetterSpacing, 0, 2);
        m_font.SetInt(XmlId::FontSpaceWidth, 16, 2);
        TZorObjList fonts;
        fonts.AddRef(m_font);
        m_texts.Fonts().AddFonts(fonts);

        // The outfit has no walking or standing animations, just one to talk with. The character
        // needs an outfit at all so that a speech text has a talk animation to start and stop.
        TZorObjRef outfit = m_game.CreateObject(eOutfits, TZorObjRef(), -1);
        outfit.SetLinks(XmlId::OutfitWalkAnimations, TZorObjList(), false);
        outfit.SetLinks(XmlId::OutfitStandingAnimations, TZorObjList(), false);
        const TZorObjRef talk = m_game.CreateObject(eAnimations, outfit, XmlId::OutfitTalkAnimations);
        SetTestFrames(talk, 2, 100, 0);
        m_heroRow = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
        m_heroRow.SetName(TUTF8String("hero"));
        m_heroRow.AddLink(XmlId::CharacterCurrentOutfit, outfit, false);
        m_heroRow.AddLink(XmlId::CharacterScene, m_sceneRow, false);
        // Speak passes an empty font, so the font of a spoken text comes from this link. Without
        // it the spoken texts would not have the measured widths the tests expect.
        m_heroRow.AddLink(XmlId::CharacterFont, m_font, false);
        m_heroRow.SetPoint(XmlId::CharacterPosition, wxPoint(400, 500), 0);
        m_hero = std::make_unique<TBoxedCharacter>(m_heroRow, m_sceneRow);
        m_hero->SetPosition(400, 500);
        // The box agrees with the position: 40 wide around x 400, and 100 high with its bottom at
        // the feet at y 500. Its top at 400 leaves room for a text above the head.
        m_hero->box = wxRect(380, 400, 40, 100);
        m_hero->Reload();
        // The control gets a plain pointer while m_hero keeps the ownership. The character must
        // therefore outlive the texts that name it as their speaker.
        m_texts.characters.push_back(m_hero.get());
    }
    // The order matters: the texts are stopped while their speaker still lives, then the character
    // goes, then the animations. The text matrix, the three hooks and the pause flag are shared by
    // the whole process, so they are put back here or they would leak into the next test.
    ~TextGameTest() override
    {
        m_texts.StopAllTexts();
        m_hero.reset();
        // The talk animations belong to this test's game.
        DeleteAllAnimations();
        TPaintControl::SetCurrent(nullptr);
        GetTextMatrix().clear();
        SetTextRenderHook(u"");
        SetTextPositionHook(u"");
        SetTextTextHook(u"");
        PauseEngineUpdate() = false;
    }

    THScene& Scene() { return *m_texts.scenes.GetCurrentSceneObject(); }
    /// A Texts row showing shown in the current language, with an optional speech file.
    TZorObjRef MakeText(const char* shown, const std::string& speech = std::string())
    {
        // The shown string goes into the entry of the current text language, which is the one a
        // started text reads. With no speech given the sound file is empty and the text runs
        // silently.
        TZorObjRef text = m_game.CreateObject(eTexts, TZorObjRef(), -1);
        TTextEntry& entry = TSTextRef(text).GetOrAddEntry(GetCurrentTextLanguage());
        entry.entryText = TUTF8String(shown);
        entry.soundFile = TUTF8String(speech.c_str());
        return text;
    }
    void Speak(const TZorObjRef& text, TManagedObject* speaker)
    {
        // Font and position are left empty on purpose: the font is taken from the speaker's row,
        // and the position is worked out from the speaker's rectangle when the texts are painted.
        m_texts.StartSpeechText(text, speaker, eAlignCentered, TZorObjRef(), wxPoint(0, 0));
    }
    /// A free text at the position in the test font.
    void Show(const TZorObjRef& text, const wxPoint& position)
    {
        // Without a speaker there is no font to fall back on, so the test font is passed, and the
        // given position is kept instead of being worked out.
        m_texts.StartSpeechText(text, nullptr, eAlignCentered, m_font, position);
    }
    THText& Current()
    {
        // The expectation reports a missing text but does not end the test, and the next line
        // dereferences the pointer. A test that is not sure of a current text has to assert it
        // first.
        EXPECT_NE(m_texts.GetCurrentText(), nullptr);
        return *m_texts.GetCurrentText();
    }
    /// The sorted distinct y of the drawn glyphs.
    std::vector<int> DrawnRows() const
    {
        std::vector<int> rows;
        for (const TSpriteDraw& draw : m_renderer.draws) {
            // Letters of one line share their y, so the number of different values is the number
            // of drawn lines: "one" above "two" makes six draws but two rows.
            const int y = int(draw.destination.y);
            if (std::find(rows.begin(), rows.end(), y) == rows.end())
                rows.push_back(y);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Members are destroyed in reverse order, so the renderer outlives the game control that draws
    // with it. The character stands last because it refers to the rows and the scene made before
    // it.
    TFontRenderer m_renderer;
    TTempDir m_dir;
    TTextGameControl m_texts;
    TZorObjRef m_sceneRow;
    TZorObjRef m_font;
    TZorObjRef m_heroRow;
    std::unique_ptr<TBoxedCharacter> m_hero;
};

TEST(SpeechBalance, FollowsTheSpeakersPlaceOnTheView)
{
    struct TCase {
        int x, scroll, width, factor, expected;
    };
    // The speaker's place on the view, x less scroll, is held between 0 and the width and mapped
    // to minus factor up to plus factor. With x 200, width 800 and factor 100 it lies halfway from
    // the middle to the left edge, which gives -50. A width of 0 gives 0 instead of a division,
    // and INT_MIN with scroll 10 must not wrap round to the right side.
    const TCase cases[] = {
        {0, 0, 800, 50, -50},     {400, 0, 800, 50, 0},         {800, 0, 800, 50, 50},
        {200, 0, 800, 100, -50},  {-300, 0, 800, 50, -50},      {2000, 0, 800, 50, 50},
        {1400, 1000, 800, 50, 0}, {1000, 1000, 800, 100, -100}, {400, 0, 800, 0, 0},
        {100, 0, 0, 50, 0},       {INT_MIN, 10, 800, 50, -50},  {INT_MAX, -10, 800, 50, 50},
    };
    // A factor at the ends of the int range: the product saturates at the range's ends.
    const TCase ends[] = {
        {0, 0, 800, INT_MIN, INT_MAX},  {800, 0, 800, INT_MIN, INT_MIN}, {400, 0, 800, INT_MIN, 0},
        {0, 0, 800, INT_MAX, -INT_MAX}, {800, 0, 800, INT_MAX, INT_MAX}, {200, 0, 800, INT_MIN, 1073741824},
    };
    // Both lists go through one loop. In the second, a speaker at the left edge with factor
    // INT_MIN would give 2147483648, one more than an int holds, so INT_MAX is expected; at x 200
    // half of it, 1073741824, fits.
    std::vector<TCase> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(ends), std::end(ends));
    for (const TCase& c : all)
        EXPECT_EQ(SpeechBalance(c.x, c.scroll, c.width, c.factor), c.expected)
            << c.x << " scroll " << c.scroll << " width " << c.width << " factor " << c.factor;
}

TEST_F(TextGameTest, SpeechPlaysWithTheBalanceOfTheSpeakersPlace)
{
    const std::string speech = m_dir / "hello.ogg";
    std::ofstream(speech) << "sound";
    GameRow().SetInt(XmlId::SpeakerSoundPanFactor, 50, 0);
    Scene().SetScrollPosition(wxPoint(100, 0));
    struct TCase {
        int x;
        float balance;
    };
    // With the view scrolled by 100, the three places are 0, 400 and 800 on a view 800 wide.
    // Factor 50 turns them into -50, 0 and 50, which reach the sound as -0.5, 0 and 0.5.
    for (const TCase c : {TCase{100, -0.5f}, TCase{500, 0.0f}, TCase{900, 0.5f}}) {
        m_hero->SetPosition(c.x, 500);
        // The fake sound keeps its records from case to case, so the check is for one more than
        // before. It also makes sure that the item looked up by the last id given out is the
        // speech of this case.
        const size_t before = m_texts.Sound().m_played.size();
        Speak(MakeText("hello", speech), m_hero.get());
        ASSERT_EQ(m_texts.Sound().m_played.size(), before + 1) << c.x;
        TFakeSoundItem* played = m_texts.Sound().Item(m_texts.Sound().m_iNextId - 1);
        ASSERT_NE(played, nullptr);
        EXPECT_EQ(played->m_iKind, kSoundKindSpeech);
        EXPECT_FLOAT_EQ(played->m_fBalance, c.balance) << c.x;
    }
}

TEST_F(TextGameTest, TextOfASpeakerAtTheTopGoesBesideItOnTheSideWithMoreRoom)
{
    int width = 0, height = 0;
    m_texts.Fonts().SelectFont(m_font);
    m_texts.Fonts().MeasureLines({u"hello"}, width, height);
    // Five letters of 16. The cases below use this width as plain numbers, half of it being 40, so
    // a changed font must stop the test here rather than fail in every case.
    ASSERT_EQ(width, 80);
    struct TCase {
        wxRect box;
        wxPoint position;
    };
    // The position is the middle of the text's top edge, as the text is centred. Right of the
    // first box the text starts at 139, its last column, so the middle is 139 + 40 = 179. Above a
    // box at the left edge the middle would be 10, and it is moved to 40 so that the 80 wide text
    // begins at 0. On the right it is held at 759, so that it ends at 799.
    const TCase cases[] = {
        {wxRect(100, 0, 40, 100), wxPoint(139 + 40, 0)},                        // right of it
        {wxRect(700, 10, 40, 100), wxPoint(700 - 80 + 40, 10)},                 // left of it
        {wxRect(300, 200, 40, 100), wxPoint(300 + 20 - 40 + 40, 200 - height)}, // centred above
        {wxRect(0, 200, 20, 100), wxPoint(40, 200 - height)},                   // held inside the view
        {wxRect(-2147483000, 0, 40, 100), wxPoint(40, 0)}, // far left: right of it, held inside
        {wxRect(2147483000, 0, 40, 100), wxPoint(759, 0)}, // far right: left of it, held inside
    };
    for (const TCase& c : cases) {
        m_hero->box = c.box;
        Speak(MakeText("hello"), m_hero.get());
        // The placement happens during painting, so the position is read after it. Each case
        // starts a new spoken text, which takes the place of the one before.
        EXPECT_TRUE(m_texts.PaintTexts());
        EXPECT_EQ(Current().GetPoint(XmlId::TextPosition), c.position) << c.box.x << "," << c.box.y;
        EXPECT_FALSE(Current().IsPositionSet()) << "the own placement writes silently";
    }
}

TEST_F(TextGameTest, LineBreakTagGivesTwoLinesDrawnOneBelowTheOther)
{
    // The tag has to vanish from the text and split it: three letters a line give widths of 48 and
    // six letter draws in total.
    Show(MakeText("one<br/>two"), wxPoint(400, 100));
    EXPECT_EQ(Current().GetLines(), (std::vector<wxString>{u"one", u"two"}));
    EXPECT_EQ(Current().GetLineWidths(), (std::vector<int>{48, 48}));
    EXPECT_TRUE(m_texts.PaintTexts());
    EXPECT_EQ(m_renderer.draws.size(), 6u);
    EXPECT_EQ(DrawnRows().size(), 2u);
}

TEST_F(TextGameTest, RenderHookGetsTheLinesAndDrawsInstead)
{
    TTextScriptHost host;
    SetTextRenderHook(u"drawText");
    Show(MakeText("one<br/>two"), wxPoint(400, 100));
    m_texts.PaintTexts();
    // The hook answered 1, so the control must not draw the letters as well, or the text would
    // appear twice.
    EXPECT_TRUE(m_renderer.draws.empty());
    EXPECT_EQ(host.lines, (std::vector<wxString>{u"one", u"two"}));
    EXPECT_EQ(host.widths, (std::vector<int>{48, 48}));
    EXPECT_EQ(host.position, wxPoint(400, 100));
    EXPECT_EQ(host.alignment, eAlignCentered);
    EXPECT_EQ(host.alpha, 1.0f);
}

TEST_F(TextGameTest, TextHookReplacesThePartAndAFailingOneKeepsIt)
{
    TTextScriptHost host;
    SetTextTextHook(u"translate");
    // First the hook reports success and its string takes the place of the part, both in the row
    // and in the laid out lines. Further down it reports failure while still filling in "abc", and
    // the text must keep its own "second".
    host.textCalled = true;
    host.shownText = u"abc";
    Show(MakeText("first"), wxPoint(0, 0));
    EXPECT_EQ(Current().GetString(XmlId::TextCurrentText), u"abc");
    EXPECT_EQ(Current().GetLines(), std::vector<wxString>{u"abc"});
    host.textCalled = false;
    Show(MakeText("second"), wxPoint(0, 0));
    EXPECT_EQ(Current().GetString(XmlId::TextCurrentText), u"second");
}

TEST_F(TextGameTest, PositionHookThatPlacesTheTextKeepsTheSpeakersPlacementAway)
{
    TTextScriptHost host;
    SetTextPositionHook(u"place");
    host.positionCalled = true;
    // An answer of 1 means that the script placed the text, so painting leaves the 5, 6 written
    // below alone. With an answer of 0 the same text is placed over the character's box at the
    // next paint.
    host.positionAnswer = 1;
    Speak(MakeText("hello"), m_hero.get());
    Current().SetPoint(XmlId::TextPosition, wxPoint(5, 6), 2);
    m_texts.PaintTexts();
    EXPECT_EQ(Current().GetPoint(XmlId::TextPosition), wxPoint(5, 6));
    host.positionAnswer = 0;
    m_texts.PaintTexts();
    EXPECT_NE(Current().GetPoint(XmlId::TextPosition), wxPoint(5, 6)) << "false places over the speaker";
}

TEST_F(TextGameTest, FiveSecondsInAMenuDoNotShortenASpokenLine)
{
    Speak(MakeText("abcdefghij"), m_hero.get()); // 1300 ms
    ASSERT_EQ(Current().GetInt(XmlId::TextTimeToWait), 1300);
    // The line has used up 1000 of its 1300 ms when the pause begins. The 5000 ms that follow must
    // not count, neither in the update nor in the elapsed time that SaveState writes to the row.
    m_clock.Advance(1000);
    PauseAllTexts();
    m_clock.Advance(5000);
    m_texts.UpdateTexts();
    ASSERT_NE(m_texts.GetCurrentText(), nullptr) << "paused texts keep their time";
    EXPECT_TRUE(Current().IsPaused());
    Current().SaveState();
    EXPECT_EQ(Current().GetInt(XmlId::TextTimeElapsed), 1000);
    m_renderer.draws.clear();
    m_texts.PaintTexts();
    EXPECT_TRUE(m_renderer.draws.empty()) << "a paused text is not drawn";

    ResumeAllTexts();
    // 300 ms are left after the pause. After 250 of them the text still runs, at 1250 in all, and
    // the last 50 complete the 1300 and end it. The game row's link to the current text is emptied
    // at the same time.
    m_clock.Advance(250);
    m_texts.UpdateTexts();
    ASSERT_NE(m_texts.GetCurrentText(), nullptr);
    EXPECT_EQ(GameRow().GetLink(XmlId::GameCurrentText), *m_texts.GetCurrentText());
    m_clock.Advance(50);
    m_texts.UpdateTexts();
    EXPECT_EQ(m_texts.GetCurrentText(), nullptr);
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameCurrentText).IsEmpty());
}

TEST_F(TextGameTest, MenuSceneBetweenPausesTheTextsAndTheReturnResumesThem)
{
    // The scene changes work with the global sound pointer, so it is set to the fixture's
    // recording sound. It must be cleared at the end, because that sound goes with the fixture
    // while the pointer stays.
    SetSoundInterface(&m_texts.Sound());
    TZorObjRef menu = m_game.CreateObject(eScenes, GameRow(), XmlId::GameSceneLinks);
    menu.SetBool(XmlId::SceneIsMenu, true, 0);
    Show(MakeText("abcdefghij"), wxPoint(100, 100)); // 1300 ms
    m_clock.Advance(1000);
    m_texts.scenes.ChangeScene(menu, false, false);
    ASSERT_NE(m_texts.GetCurrentText(), nullptr);
    EXPECT_TRUE(Current().IsPaused());
    m_clock.Advance(5000);
    m_texts.UpdateTexts();
    ASSERT_NE(m_texts.GetCurrentText(), nullptr);

    m_texts.scenes.ChangeScene(m_sceneRow, false, false);
    EXPECT_FALSE(Current().IsPaused());
    // Before the menu 1000 ms had passed, so 299 more make 1299 and the text still runs, and one
    // more ends it. This fixes the limit to the millisecond and shows that the 5000 ms in the menu
    // were left out.
    m_clock.Advance(299);
    m_texts.UpdateTexts();
    EXPECT_NE(m_texts.GetCurrentText(), nullptr);
    m_clock.Advance(1);
    m_texts.UpdateTexts();
    EXPECT_EQ(m_texts.GetCurrentText(), nullptr);
    SetSoundInterface(nullptr);
}

TEST_F(TextGameTest, TextsGoOnWhileTheEngineUpdateIsPaused)
{
    Speak(MakeText("abcdefghij"), m_hero.get());
    // The flag is shared by the whole process and is reset in the fixture's destructor.
    PauseEngineUpdate() = true;
    m_clock.Advance(1300);
    // Naming the class calls the game control's own update and not an override in the fake. The
    // texts' time is meant to run on in it although the engine's update is paused.
    m_texts.TGameControl::Update();
    EXPECT_EQ(m_texts.GetCurrentText(), nullptr);
}

TEST_F(TextGameTest, ScriptSetPositionStaysBeyondTheScreenEdge)
{
    // Keeping lines on the screen applies under the scene's text matrix.
    GetTextMatrix() = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The render screen is 1920 wide.
    Show(MakeText("abc"), wxPoint(1900, 100));
    // The text is 48 wide and centred at 1900, so it would reach from 1876 to 1924. It is moved 4
    // to the left to end at 1920, and the first letter's x is kept for the comparison.
    m_texts.PaintTexts();
    ASSERT_FALSE(m_renderer.draws.empty());
    const float heldX = m_renderer.draws[0].destination.x;

    m_renderer.draws.clear();
    // This write counts as a script's and marks the position as set, unlike the silent write of
    // the text's own placement. From then on the text is not moved back inside the screen, so the
    // first letter lands 4 further right than before.
    Current().SetPoint(XmlId::TextPosition, wxPoint(1900, 100), 0);
    EXPECT_TRUE(Current().IsPositionSet());
    m_texts.PaintTexts();
    ASSERT_FALSE(m_renderer.draws.empty());
    EXPECT_EQ(Current().GetPoint(XmlId::TextPosition), wxPoint(1900, 100));
    EXPECT_EQ(m_renderer.draws[0].destination.x, heldX + 4) << "the block of 48 is not moved inside 1920";
}

TEST_F(TextGameTest, StartAndStopHandlersGetTheTextObject)
{
    TTextScriptHost host;
    m_texts.SetTextStartedHandler(u"onStart");
    m_texts.SetTextStoppedHandler(u"onStop");
    Show(MakeText("abc"), wxPoint(0, 0));
    // The row number has to be read before the skip, because the text and its row are gone
    // afterwards.
    const std::string row = std::to_string(Current().GetId().GetNumber());
    EXPECT_TRUE(m_texts.SkipCurrentText());
    EXPECT_EQ(host.handlers, (std::vector<std::string>{"onStart " + row, "onStop " + row}));
    EXPECT_EQ(m_texts.GetCurrentText(), nullptr);
    // The handlers are taken away before the host goes out of scope, since the fixture stops its
    // texts later and nothing would be there to answer the call.
    m_texts.SetTextStartedHandler(u"");
    m_texts.SetTextStoppedHandler(u"");
}

/// The text hooks and handlers, each running a script's reaction once.
class TReactingScriptHost : public TTextScriptHost
{
  public:
    // The call is recorded before the reaction runs. The reaction may cause further calls, and
    // their entries must follow this one.
    bool CallLuaHookWithObject(const char* name, const TZorObjRef& object) override
    {
        TTextScriptHost::CallLuaHookWithObject(name, object);
        React(onHandler);
        return true;
    }
    // The answer is false whatever the base class returns, so the part keeps its own string. These
    // tests are about what the reaction does to the text while the hook is still running.
    bool CallLuaHookForString(const char* name, const TZorObjRef& object, wxString& result) override
    {
        TTextScriptHost::CallLuaHookForString(name, object, result);
        React(onTextHook);
        return false;
    }
    std::function<void()> onHandler;
    std::function<void()> onTextHook;

  private:
    static void React(std::function<void()>& reaction)
    {
        // The reaction is moved out before it runs, so it happens once. It starts or stops texts
        // and thereby calls the same hooks again, which would run it anew without end. An empty
        // function does nothing.
        if (const std::function<void()> once = std::exchange(reaction, nullptr))
            once();
    }
};

TEST_F(TextGameTest, SkippedTextStoppedOrReplacedByItsOwnScriptsIsNotUsedAfterwards)
{
    const TZorObjRef other = MakeText("xyz");
    const struct {
        const char* name;
        const char* shown;
        bool textHook;    ///< the reaction runs in the text hook of the next part, else in the stop handler
        bool stopAll;     ///< the script stops every text, else it starts the other text
        const char* left; ///< the current text's part afterwards; null for none
    } cases[] = {
        {"the text hook stops every text", "abc<p>def", true, true, nullptr},
        {"the text hook starts another text", "abc<p>def", true, false, "xyz"},
        {"the stop handler stops every text", "abc", false, true, nullptr},
        {"the stop handler starts another text", "abc", false, false, "xyz"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TReactingScriptHost host;
        // Just one of the two is set in each case, so the reaction has a single place to come
        // from.
        SetTextTextHook(test.textHook ? u"translate" : u"");
        m_texts.SetTextStoppedHandler(test.textHook ? u"" : u"onStop");
        // The text is shown before the reaction is handed to the host. The text hook already runs
        // for the first part, and the reaction would be used up there instead of during the skip.
        Show(MakeText(test.shown), wxPoint(0, 0));
        std::function<void()> reaction = [&] {
            if (test.stopAll)
                m_texts.StopAllTexts();
            else
                Show(other, wxPoint(0, 0));
        };
        (test.textHook ? host.onTextHook : host.onHandler) = reaction;
        // In the first case the skip moves on from "abc" to "def", and the hook for "def" stops
        // every text while the skip is still at work on this one. The skip must not use the
        // deleted text again, and it still answers true because there was something to skip.
        EXPECT_TRUE(m_texts.SkipCurrentText());
        if (test.left) {
            ASSERT_NE(m_texts.GetCurrentText(), nullptr);
            EXPECT_EQ(Current().GetString(XmlId::TextCurrentText), wxString(test.left));
            EXPECT_TRUE(m_texts.IsCurrentTextActive());
        } else {
            EXPECT_EQ(m_texts.GetCurrentText(), nullptr);
        }
        // In the cases that start the other text it is still running here. It has to go while the
        // host of this round can still answer the handlers.
        m_texts.StopAllTexts();
    }
    SetTextTextHook(u"");
    m_texts.SetTextStoppedHandler(u"");
}

TEST_F(TextGameTest, SpeakerTalksWhileItsTextRunsAndIsSpeaking)
{
    // The tag makes two parts of one text. The first skip shows "def" and the text goes on
    // running, the second ends it, and a third finds nothing and answers false.
    const TZorObjRef text = MakeText("abc<p>def");
    Speak(text, m_hero.get());
    EXPECT_EQ(Current().GetOwnerObject(), m_hero.get());
    EXPECT_EQ(Current().GetLink(XmlId::TextOwner), m_heroRow);
    EXPECT_EQ(Current().GetLink(XmlId::TextFont), m_font) << "the speaker's font";
    EXPECT_TRUE(m_texts.IsObjectSpeaking(m_heroRow));
    EXPECT_TRUE(m_texts.IsCurrentTextOwner(m_heroRow));
    EXPECT_TRUE(m_texts.IsCurrentTextActive());
    EXPECT_TRUE(m_texts.IsTextRunning(text));
    EXPECT_FALSE(m_texts.IsTextAndDialogDone());

    EXPECT_TRUE(m_texts.SkipCurrentText());
    EXPECT_EQ(Current().GetString(XmlId::TextCurrentText), u"def");
    EXPECT_TRUE(m_texts.SkipCurrentText());
    EXPECT_EQ(m_texts.GetCurrentText(), nullptr);
    EXPECT_FALSE(m_texts.IsObjectSpeaking(m_heroRow));
    EXPECT_FALSE(m_texts.IsTextRunning(text));
    EXPECT_TRUE(m_texts.IsTextAndDialogDone());
    EXPECT_FALSE(m_texts.SkipCurrentText()) << "nothing left to skip";
}

TEST_F(TextGameTest, SpeakerShowsItsTalkAnimationWhileTheTextRunsAndAgainAfterAMenu)
{
    Speak(MakeText("abc<p>def"), m_hero.get());
    EXPECT_EQ(m_heroRow.GetInt(XmlId::CharacterAnimState), eTalkAnim);
    // The animation is stopped behind the text's back, as if something else had replaced it. The
    // text still runs, so restarting the scene's talk animations has to bring it back, and so does
    // resuming after a pause.
    m_hero->StopTalkAnimation();
    ASSERT_NE(m_heroRow.GetInt(XmlId::CharacterAnimState), eTalkAnim);
    RestartTalkAnimations(m_sceneRow);
    EXPECT_EQ(m_heroRow.GetInt(XmlId::CharacterAnimState), eTalkAnim);

    m_hero->StopTalkAnimation();
    PauseAllTexts();
    ResumeAllTexts();
    EXPECT_EQ(m_heroRow.GetInt(XmlId::CharacterAnimState), eTalkAnim) << "the resume shows it again";

    // Two skips are needed, one for each part. The speaker keeps talking until the last part has
    // ended.
    m_texts.SkipCurrentText();
    m_texts.SkipCurrentText();
    EXPECT_EQ(m_texts.GetCurrentText(), nullptr);
    EXPECT_NE(m_heroRow.GetInt(XmlId::CharacterAnimState), eTalkAnim) << "the end of the text ends the talk";
}

TEST_F(TextGameTest, HiddenCursorSkipsOnlyWhenTheGameAlwaysAllowsIt)
{
    // With the cursor hidden the player cannot skip: the answer is false and the first part stays.
    // The second setting lifts this without the cursor being shown again.
    GameRow().SetBool(XmlId::GameHideCursor, true, 0);
    Show(MakeText("abc<p>def"), wxPoint(0, 0));
    EXPECT_FALSE(m_texts.SkipCurrentText());
    EXPECT_EQ(Current().GetString(XmlId::TextCurrentText), u"abc");
    GameRow().SetBool(XmlId::GameAlwaysAllowSkipText, true, 0);
    EXPECT_TRUE(m_texts.SkipCurrentText());
    EXPECT_EQ(Current().GetString(XmlId::TextCurrentText), u"def");
}

TEST_F(TextGameTest, BackgroundTextOfAnOwnerThatTalksIsNotStartedAndASpeechTextReplacesIt)
{
    const TZorObjRef first = MakeText("first"), second = MakeText("second");
    m_texts.StartBackgroundText(first, m_hero.get(), 0, TZorObjRef(), wxPoint(0, 0));
    // The character already speaks through the first background text, so the second is dropped
    // instead of queued and one text is left.
    m_texts.StartBackgroundText(second, m_hero.get(), 0, TZorObjRef(), wxPoint(0, 0));
    ASSERT_EQ(m_texts.GetBackgroundTexts().size(), 1u);
    EXPECT_TRUE(m_texts.IsObjectSpeaking(m_heroRow));
    EXPECT_TRUE(m_texts.IsTextRunning(first));

    // A speech text goes before a background text: starting it ends the one of the same speaker.
    // While it runs a new background text of that speaker is refused.
    Speak(second, m_hero.get());
    EXPECT_TRUE(m_texts.GetBackgroundTexts().empty());
    m_texts.StartBackgroundText(first, m_hero.get(), 0, TZorObjRef(), wxPoint(0, 0));
    EXPECT_TRUE(m_texts.GetBackgroundTexts().empty()) << "the speaker talks";
}

TEST_F(TextGameTest, EmptyReferencesChangeNothing)
{
    // This text and the one shown next have no owner. An empty reference passed below equals their
    // empty owner, so a plain comparison would stop them or report them as speaking.
    m_texts.StartBackgroundText(MakeText("ab"), nullptr, 0, m_font, wxPoint(0, 0));
    Show(MakeText("cd"), wxPoint(0, 0));
    THText* current = m_texts.GetCurrentText();
    Show(TZorObjRef(), wxPoint(0, 0));
    m_texts.StartObjectText(TZorObjRef(), TZorObjRef(), 0, m_font, wxPoint(0, 0));
    m_texts.StartObjectText(MakeText("ef"), TZorObjRef(), 0, m_font, wxPoint(0, 0));
    m_texts.StopTextsOf(TZorObjRef());
    m_texts.StopText(TZorObjRef());
    m_texts.RemoveObjectText(TZorObjRef());
    EXPECT_EQ(m_texts.GetCurrentText(), current);
    EXPECT_EQ(m_texts.GetBackgroundTexts().size(), 1u);
    EXPECT_TRUE(m_texts.GetObjectTexts().empty());
    EXPECT_FALSE(m_texts.IsCurrentTextOwner(TZorObjRef()));
    EXPECT_FALSE(m_texts.IsObjectSpeaking(TZorObjRef()));
    EXPECT_FALSE(m_texts.IsTextRunning(TZorObjRef()));
}

TEST_F(TextGameTest, CurrentTextNotActiveAtTheStartIsDeletedAtOnce)
{
    // An empty text has nothing to show and is not active after its start. The number of rows
    // before and after shows that its row in the active texts was deleted too and would not end up
    // in a savegame.
    const int rows = m_game.GetTableObjectCount(eActiveTexts);
    Show(MakeText(""), wxPoint(0, 0));
    EXPECT_EQ(m_texts.GetCurrentText(), nullptr);
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameCurrentText).IsEmpty());
    EXPECT_EQ(m_game.GetTableObjectCount(eActiveTexts), rows) << "its row went with it";
}

TEST_F(TextGameTest, PaintRemovesEndedBackgroundTextsAndAnswersWhetherTheCurrentOneWasDrawn)
{
    for (const char* shown : {"ab", "cd", "ef"})
        m_texts.StartBackgroundText(MakeText(shown), nullptr, eAlignCentered, m_font, wxPoint(100, 100));
    // The first and the last of three are ended, so the one in the middle must survive the removal
    // on both sides of it. It is drawn with two letters, yet the answer is false, because that
    // tells about the current text and there is none.
    m_texts.GetBackgroundTexts()[0]->Stop();
    m_texts.GetBackgroundTexts()[2]->Stop();
    EXPECT_FALSE(m_texts.PaintTexts());
    ASSERT_EQ(m_texts.GetBackgroundTexts().size(), 1u);
    EXPECT_EQ(m_texts.GetBackgroundTexts()[0]->GetString(XmlId::TextCurrentText), u"cd");
    EXPECT_EQ(m_renderer.draws.size(), 2u);
    Show(MakeText("gh"), wxPoint(100, 300));
    EXPECT_TRUE(m_texts.PaintTexts());
}

TEST_F(TextGameTest, ObjectTextsAttachToTheirObjectAndAreStoppedByOwnerOrText)
{
    TZorObjRef lampRow = m_game.CreateObject(eObjects, m_sceneRow, XmlId::SceneObjects);
    // This object is made by the test and does not belong to the shown scene, so starting the text
    // cannot find it. The test attaches the text by hand further down to see that stopping it
    // clears the object's pointer.
    TManagedObject lamp(lampRow);
    const TZorObjRef first = MakeText("first"), second = MakeText("second");
    m_texts.StartObjectText(first, lampRow, 0, m_font, wxPoint(10, 10));
    ASSERT_EQ(m_texts.GetObjectTexts().size(), 1u);
    EXPECT_EQ(m_texts.GetObjectTexts()[0]->GetLink(XmlId::TextOwner), lampRow);
    EXPECT_TRUE(m_texts.IsTextRunning(first));
    // Not in the scene yet: attached when the scene shows it.
    EXPECT_EQ(lamp.GetText(), nullptr);

    m_texts.StartObjectText(second, lampRow, 0, m_font, wxPoint(10, 10));
    ASSERT_EQ(m_texts.GetObjectTexts().size(), 1u) << "the owner's first text is replaced";
    EXPECT_FALSE(m_texts.IsTextRunning(first));
    lamp.SetText(m_texts.GetObjectTexts()[0].get());
    m_texts.StopText(second);
    EXPECT_TRUE(m_texts.GetObjectTexts().empty());
    EXPECT_EQ(lamp.GetText(), nullptr) << "the stopped text left its object";

    m_texts.StartObjectText(first, lampRow, 0, m_font, wxPoint(10, 10));
    m_texts.RemoveObjectText(lampRow);
    EXPECT_TRUE(m_texts.GetObjectTexts().empty());
}

TEST_F(TextGameTest, ReplacedObjectTextWhoseStopHandlerStopsEveryTextLeavesNoHole)
{
    const TZorObjRef lampRow = m_game.CreateObject(eObjects, m_sceneRow, XmlId::SceneObjects);
    const TZorObjRef doorRow = m_game.CreateObject(eObjects, m_sceneRow, XmlId::SceneObjects);
    const TZorObjRef first = MakeText("first"), second = MakeText("second"), third = MakeText("third");
    // The lamp's text comes first in the list, the door's behind it.
    m_texts.StartObjectText(first, lampRow, 0, m_font, wxPoint(10, 10));
    m_texts.StartObjectText(second, doorRow, 0, m_font, wxPoint(10, 10));
    TReactingScriptHost host;
    m_texts.SetTextStoppedHandler(u"onStop");
    // Replacing the lamp's first text calls the stop handler in the middle of the exchange, and
    // the handler empties the whole list, the door's text included. The third text must then be
    // stored at a place that still exists, with no empty entry left in the list.
    host.onHandler = [&] { m_texts.StopAllTexts(); };
    m_texts.StartObjectText(third, lampRow, 0, m_font, wxPoint(10, 10));
    m_texts.SetTextStoppedHandler(u"");
    ASSERT_EQ(m_texts.GetObjectTexts().size(), 1u) << "the handler stopped the door's text";
    ASSERT_NE(m_texts.GetObjectTexts()[0], nullptr);
    EXPECT_EQ(m_texts.GetObjectTexts()[0]->GetTextRow(), third);
    EXPECT_FALSE(m_texts.IsTextRunning(first));
    EXPECT_FALSE(m_texts.IsTextRunning(second));
}

TEST_F(TextGameTest, ObjectReplacingItsTextIsNotToldWhenTheOldOneStops)
{
    TZorObjRef lampRow = m_game.CreateObject(eObjects, m_sceneRow, XmlId::SceneObjects);
    auto lamp = std::make_unique<TManagedObject>(lampRow);
    const TZorObjRef first = MakeText("first"), second = MakeText("second");
    // The texts are built directly and not through the control, so the test decides which one the
    // object holds and when each is stopped.
    THText older(m_game.CreateActiveObject(eActiveTexts, first), first, nullptr, lampRow, 0, m_font,
                 wxPoint(0, 0), true, false);
    THText newer(m_game.CreateActiveObject(eActiveTexts, second), second, nullptr, lampRow, 0, m_font,
                 wxPoint(0, 0), true, false);
    lamp->SetText(&older);
    // Taking the newer text must cut the tie to the older one. Otherwise the older text would tell
    // the object when it stops, and the object would drop the newer text it is showing.
    lamp->SetText(&newer);
    EXPECT_EQ(older.GetStopListener(), nullptr);
    // The object dies before its text, so it has to take itself off as the listener. The stops
    // below would otherwise call into a deleted object.
    lamp.reset();
    EXPECT_EQ(newer.GetStopListener(), nullptr) << "the object went";
    older.Stop();
    newer.Stop();
}

// A scene shown again while it is shown keeps the objects of its previous showing until it is
// entered anew: the object text goes to the new object of its row and must leave the old one.
TEST_F(TextGameTest, AnObjectTextTakenByAnotherObjectOfItsRowLeavesTheFirst)
{
    const TZorObjRef lampRow = m_game.CreateObject(eObjects, m_sceneRow, XmlId::SceneObjects);
    auto before = std::make_unique<TManagedObject>(lampRow);
    const auto after = std::make_unique<TManagedObject>(lampRow);
    m_texts.StartObjectText(MakeText("lit"), lampRow, 0, m_font, wxPoint(10, 10));
    ASSERT_EQ(m_texts.GetObjectTexts().size(), 1u);
    THText* shown = m_texts.GetObjectTexts()[0].get();
    before->SetText(shown);
    // A text has one listener, so moving to the second object must also clear the pointer in the
    // first. That object would otherwise keep the pointer after the text is deleted below.
    after->SetText(shown);
    EXPECT_EQ(before->GetText(), nullptr);
    EXPECT_EQ(after->GetText(), shown);
    EXPECT_EQ(shown->GetStopListener(), after.get());
    m_texts.RemoveObjectText(lampRow);
    EXPECT_EQ(after->GetText(), nullptr) << "the stopped text left the object that shows it";
    // The earlier object goes after the text without touching it.
    before.reset();
}

TEST_F(TextGameTest, StopTextsOfStopsTheOwnersFirstBackgroundTextAndItsCurrentText)
{
    TZorObjRef lampRow = m_game.CreateObject(eObjects, m_sceneRow, XmlId::SceneObjects);
    for (const char* shown : {"ab", "cd"}) {
        const TZorObjRef shownText = MakeText(shown);
        // The two texts are added straight to the list, because the control would refuse a second
        // background text for an owner that already speaks.
        auto text = std::make_unique<THText>(m_game.CreateActiveObject(eActiveTexts, shownText), shownText,
                                             nullptr, lampRow, 0, m_font, wxPoint(0, 0), true, true);
        m_texts.AddBackgroundText(std::move(text));
    }
    Speak(MakeText("hello"), m_hero.get());
    // Only the first text of the lamp, "ab", is stopped by one call, and "cd" stays. The
    // character's current text has another owner and is left alone.
    m_texts.StopTextsOf(lampRow);
    ASSERT_EQ(m_texts.GetBackgroundTexts().size(), 1u);
    EXPECT_EQ(m_texts.GetBackgroundTexts()[0]->GetString(XmlId::TextCurrentText), u"cd");
    EXPECT_NE(m_texts.GetCurrentText(), nullptr);
    m_texts.StopTextsOf(m_heroRow);
    EXPECT_EQ(m_texts.GetCurrentText(), nullptr);
    m_texts.StopAllTexts();
    EXPECT_TRUE(m_texts.GetBackgroundTexts().empty());
}

// A savegame may hold any elapsed time: the restored part starts that far in, as far as the
// int range allows, and saves it back.
TEST_F(TextGameTest, RestoredElapsedTimeAtTheEndsOfTheIntRange)
{
    struct TCase {
        int saved;
        int savedAgain;
    };
    // An ordinary value and INT_MAX come back unchanged. INT_MIN comes back one higher: its
    // opposite, 2147483648, does not fit in an int, while that of INT_MIN + 1 does.
    const TCase cases[] = {{700, 700}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN + 1}};
    for (const TCase& c : cases) {
        const TZorObjRef text = MakeText("abc");
        const TZorObjRef row = m_game.CreateActiveObject(eActiveTexts, text);
        // The row is filled by hand as a savegame would leave it. The restored text is then built
        // from the row's current part and not from the start of the text.
        row.SetString(XmlId::TextCurrentText, u"abc", 0);
        row.SetInt(XmlId::TextTimeElapsed, c.saved, 0);
        row.SetBool(XmlId::TextActive, true, 0);
        row.AddLink(XmlId::TextFont, m_font, false);
        THText restored(row, text);
        restored.Restore();
        EXPECT_EQ(restored.GetLines(), std::vector<wxString>{u"abc"});
        restored.SaveState();
        EXPECT_EQ(row.GetInt(XmlId::TextTimeElapsed), c.savedAgain) << c.saved;
    }
}

TEST_F(TextGameTest, SavedElapsedTimeCarriesIntoARestoredTextThatMenusDoNotPause)
{
    const TZorObjRef text = MakeText("abcdefghij");
    Speak(text, m_hero.get());
    m_clock.Advance(700);
    // The elapsed time lives in the running text and reaches its row only when the state is saved,
    // so this has to come before the row is read.
    m_texts.SaveTextStates();
    const TZorObjRef row = *m_texts.GetCurrentText();
    EXPECT_EQ(row.GetInt(XmlId::TextTimeElapsed), 700);

    // The row as a savegame load finds it, shown by a new text.
    const TZorObjRef restoredRow = m_game.CreateActiveObject(eActiveTexts, text);
    // What is left of the old row is copied field by field before the running text is deleted,
    // since its row goes with it.
    for (int field : {XmlId::TextCurrentText, XmlId::TextRemainingText})
        restoredRow.SetString(field, row.GetString(field), 0);
    for (int field : {XmlId::TextTimeToWait, XmlId::TextTimeElapsed})
        restoredRow.SetInt(field, row.GetInt(field), 0);
    restoredRow.SetBool(XmlId::TextActive, true, 0);
    restoredRow.AddLink(XmlId::TextOwner, m_heroRow, false);
    restoredRow.AddLink(XmlId::TextFont, m_font, false);
    m_texts.DeleteCurrentText();
    auto restored = std::make_unique<THText>(restoredRow, text);
    restored->Restore();
    // The owner was saved as a link to a row. Restoring has to find the living character for it
    // again, the same object and not a new one.
    EXPECT_EQ(restored->GetOwnerObject(), m_hero.get());
    EXPECT_EQ(restored->GetLines(), std::vector<wxString>{u"abcdefghij"});
    m_texts.SetCurrentText(std::move(restored));
    EXPECT_EQ(GameRow().GetLink(XmlId::GameCurrentText), restoredRow);

    // The pause passes this restored text by, so its time goes on. Of its 1300 ms 700 were used
    // before saving, which leaves 600: it still runs after 599 and ends with one more.
    PauseAllTexts();
    EXPECT_FALSE(Current().IsPaused());
    ResumeAllTexts();
    m_clock.Advance(599);
    m_texts.UpdateTexts();
    ASSERT_NE(m_texts.GetCurrentText(), nullptr);
    m_clock.Advance(1);
    m_texts.UpdateTexts();
    EXPECT_EQ(m_texts.GetCurrentText(), nullptr);
}

} // namespace

namespace
{

// Window, render target and scene share this size, so a position in the scene is the same pixel in
// the image that is read back.
constexpr int kGLSize = 64;

/// A text painted for real (Xvfb with Mesa's software renderer) through the game control's
/// text paint, read back from the render target.
class GLTexts : public ActionGameTest
{
  protected:
    GLTexts() : m_texts(&m_game) {}
    // The set-up is here and not in the constructor because the fatal assertions need a function
    // that can return early. The test body is then skipped, while TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(m_window.IsReady()) << m_window.Error();
        m_renderer = MakeWindowRenderer(m_window, kGLSize, kGLSize);
        ASSERT_NE(m_renderer, nullptr);
        const TZorObjRef scene = m_game.CreateObject(eScenes, GameRow(), XmlId::GameSceneLinks);
        m_texts.scenes.SetCurrentSceneObject(scene);
        m_texts.scenes.GetCurrentSceneObject()->Init(kGLSize, kGLSize);
        const std::u16string alphabet = u"ab";
        const std::string picture = m_dir / "letters.png";
        // The two letters get different colours, so that a pixel tells which letter was drawn.
        ASSERT_TRUE(WriteFontPicture(picture, 2, 16, 20, wxPoint(3, 4), 10, 14, {0x2080F0, 0x40E060}));
        m_font = MakeBitmapFontRow(m_game, "letters", alphabet, 2, 16, 20);
        m_font.SetSprite(XmlId::FontSprite, PictureSprite(picture), 2);
        m_font.SetInt(XmlId::FontLetterSpacing, 0, 2);
        TZorObjList fonts;
        fonts.AddRef(m_font);
        m_texts.Fonts().AddFonts(fonts);
    }
    // Everything that holds pictures is let go before the renderer, and the global graphics
    // pointer is cleared before the object behind it is deleted. The renderer is missing when the
    // set-up failed early, hence the check.
    void TearDown() override
    {
        m_texts.StopAllTexts();
        m_texts.Fonts().Clear();
        if (m_renderer)
            m_renderer->ClearSpriteCache();
        SetGraphicsInterface(nullptr);
        m_renderer.reset();
    }

    // The window is declared before the renderer and so outlives it, as the renderer needs the
    // window's context until its end.
    TTestGLWindow m_window{kGLSize, kGLSize};
    std::unique_ptr<TGraphicsOGL> m_renderer;
    TTempDir m_dir;
    TTextGameControl m_texts;
    TZorObjRef m_font;
};

} // namespace

TEST_F(GLTexts, LineBreakTagDrawsTwoLinesOneBelowTheOther)
{
    const TZorObjRef text = m_game.CreateObject(eTexts, TZorObjRef(), -1);
    TSTextRef(text).GetOrAddEntry(GetCurrentTextLanguage()).entryText = TUTF8String("ab<br/>ba");
    m_texts.StartSpeechText(text, nullptr, eAlignCentered, m_font, wxPoint(32, 6));
    ASSERT_NE(m_texts.GetCurrentText(), nullptr);

    m_renderer->SetClearColor(0);
    m_renderer->BeginDraw(true, 0);
    EXPECT_TRUE(m_texts.PaintTexts());
    // The image has to be read after the paint and before the frame is ended, while the render
    // target still holds this drawing.
    const TRGBImage image = ReadRenderTarget(*m_renderer->GetSubSystem(), kGLSize, kGLSize);
    m_renderer->EndDraw();
    const auto at = [&image](int x, int y) {
        // The image has three bytes a pixel, row after row without gaps: pixel 23, 10 starts at
        // (10 * 64 + 23) * 3 = 1989.
        const uint8_t* p = &image.pixels[(size_t(y) * kGLSize + size_t(x)) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The block of the first letter of each line: "a" above "b" in column 23, "b" above "a" in 39.
    const auto lit = [&](int x, int y) { return at(x, y)[0] + at(x, y)[1] + at(x, y)[2] > 150; };
    std::vector<int> runStarts;
    // Going down the column, a lit pixel below a dark one starts a letter. The loop begins at 1
    // because it looks at the row above.
    for (int y = 1; y < kGLSize; ++y)
        if (lit(23, y) && !lit(23, y - 1))
            runStarts.push_back(y);
    ASSERT_EQ(runStarts.size(), 2u) << "two lines";
    // The text begins at y 6 and the drawn block lies 4 below the top of its cell. The colours are
    // then compared 2 rows further in, away from the block's edge.
    EXPECT_EQ(runStarts[0], 6 + 4);
    EXPECT_NE(at(23, runStarts[0] + 2), at(23, runStarts[1] + 2)) << "a above b";
    EXPECT_EQ(at(23, runStarts[0] + 2), at(39, runStarts[1] + 2)) << "the same letter";
    EXPECT_EQ(at(2, 2), (std::array<int, 3>{0, 0, 0}));
    EXPECT_LE(CompareWithReference(image, "qjplayer", "texts.png"), 2);
    // The comparison can answer with a negative number, which would pass the upper limit above, so
    // both bounds are checked.
    EXPECT_GE(CompareWithReference(image, "qjplayer", "texts.png"), 0);
}

namespace
{
/// A stop handler that stops every text, as a script replacing the game from it does.
class TStopAllHost : public TRecordingScriptHost
{
  public:
    explicit TStopAllHost(TGameControl& control) : m_control(control) {}
    bool CallLuaHookWithObject(const char* name, const TZorObjRef&) override
    {
        if (std::string(name) == "onStop") {
            ++stops;
            // The count goes up before the stop, because stopping the other texts enters this
            // handler again. A text that is already stopping must not be stopped a second time, or
            // the calls would not end.
            m_control.StopAllTexts();
        }
        return true;
    }
    TGameControl& m_control;
    int stops = 0;
};
} // namespace

TEST_F(TextGameTest, StopHandlerThatStopsEveryTextWhileOneEndsOrIsStopped)
{
    struct TCase {
        const char* what;
        bool background;
        bool stopAll; // stopped from outside instead of ending in the update
    };
    const TCase cases[] = {
        {"the current text ends", false, false},
        {"a background text ends", true, false},
        {"a background text is stopped", true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TStopAllHost host(m_texts);
        m_texts.SetTextStoppedHandler(u"onStop");
        const TZorObjRef text = MakeText("abcdefghij"); // 1300 ms
        if (c.background)
            m_texts.StartBackgroundText(text, m_hero.get(), eAlignCentered, TZorObjRef(), wxPoint(0, 0));
        else
            Speak(text, m_hero.get());
        // When the first text is the current one, this replaces it and its handler already runs
        // here. In the background cases both texts run side by side, so the handler of one stops
        // the other.
        Show(MakeText("abc"), wxPoint(10, 10));
        if (c.stopAll) {
            m_texts.StopAllTexts();
        } else {
            m_clock.Advance(1300);
            m_texts.UpdateTexts();
        }
        EXPECT_EQ(m_texts.GetCurrentText(), nullptr);
        EXPECT_TRUE(m_texts.GetBackgroundTexts().empty());
        // Two texts are started in each case and each must report its end once, whether it was
        // replaced, ran out, or was stopped by the other's handler.
        EXPECT_EQ(host.stops, 2) << "each text's handler runs once";
        m_texts.SetTextStoppedHandler(u"");
    }
}

TEST_F(TextGameTest, RenderHookThatStopsEveryTextWhileTheTextsAreDrawn)
{
    // The hook draws nothing and stops every text, as a script replacing the game from it does.
    class TStopAllRenderHost : public TRecordingScriptHost
    {
      public:
        explicit TStopAllRenderHost(TGameControl& control) : m_control(control) {}
        bool CallTextRenderHook(const char*, const TZorObjRef&, const std::vector<wxString>&, const std::vector<int>&,
                                const wxPoint&, int, float, int& result) override
        {
            // The text being drawn is itself stopped from inside its own hook. After the return
            // the painting must neither use it nor go on to the other text, which the count of one
            // call shows.
            ++calls;
            m_control.StopAllTexts();
            result = 0;
            return true;
        }
        TGameControl& m_control;
        int calls = 0;
    } host(m_texts);
    SetTextRenderHook(u"drawText");
    m_texts.StartBackgroundText(MakeText("abc"), m_hero.get(), eAlignCentered, TZorObjRef(), wxPoint(0, 0));
    Show(MakeText("abc"), wxPoint(10, 10));
    m_texts.PaintTexts();
    EXPECT_EQ(host.calls, 1) << "the texts stopped by the first hook are not drawn";
    EXPECT_EQ(m_texts.GetCurrentText(), nullptr);
    EXPECT_TRUE(m_texts.GetBackgroundTexts().empty());
}


