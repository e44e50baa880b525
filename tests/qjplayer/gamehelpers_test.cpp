// The game control's helpers: dialogs in its dialog area, tweens and timed Lua calls, following,
// finishing and centring scrolls, the game resolution, the repeated mouse move, the reset of the
// objects in use, the active command of the character's interfaces, the cursor's active or
// inactive animation, and every character's walk ended at once.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qjplayer/runtime/actionText.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/runtime/dialogArea.h"
#include "qjplayer/interactiontestgame.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjtables/text.h"
#include "support/recordingcursor.h"

namespace
{

/// The fake game control with the game control's own helpers.
class THelperControl : public TFakeGameControl
{
  public:
    using TFakeGameControl::TFakeGameControl;
    // Calls both bases on purpose: the fake records the call for the test, and the real one stores
    // the position that RepeatMouseMove later uses.
    void MouseMove(const wxPoint& position, int mode) override
    {
        TFakeGameControl::MouseMove(position, mode);
        TGameControl::MouseMove(position, mode);
    }
    // From here on the overrides lead past the fake's versions to the game control's own code,
    // which is what these tests are about.
    void StopAllWalking() override { TGameControl::StopAllWalking(); }
    using TGameControl::TakeCurrentCharacter;
    void FinishScrollTo() override { TGameControl::FinishScrollTo(); }
    void ResetCurrentObjects() override { TGameControl::ResetCurrentObjects(); }
    bool StartDialog(const TZorObjRef& dialog) override { return TGameControl::StartDialog(dialog); }
    void EndDialog() override { TGameControl::EndDialog(); }
    TZorObjRef GetDialogReference() const override { return TGameControl::GetDialogReference(); }
    bool PaintDialog() override { return TGameControl::PaintDialog(); }
};

/// A character whose bounding rectangle a test sets.
class TBoxedHero : public TGCharacter
{
  public:
    using TGCharacter::TGCharacter;
    // Returns the test's rectangle instead of one worked out from a picture and a position, so
    // edges at the limits of int can be tried.
    void GetBoundingRect(wxRect& out) override { out = box; }
    wxRect box;
};

// Sets up a hero in a scene of 2000 x 1000 behind a view of 800 x 600, so the scroll position can
// go from 0 to 1200 across and from 0 to 400 down. The tests call one helper at a time and check
// the game row, the scene object and the recorded cursor calls.
class GameHelpersTest : public InteractionTest
{
  protected:
    GameHelpersTest()
    {
        m_language = m_game.CreateObject(eLanguages, TZorObjRef(), -1);
        // The current text language is state outside the fixture. It has to be set before a dialog
        // looks up its texts, and the destructor resets it for the tests that follow.
        SetCurrentTextLanguage(m_language);
        TMasterControlParts parts = FixedFontParts();
        parts.m_pCursorControl = std::make_unique<TRecordingCursor>(m_cursorCalls);
        m_helpers = std::make_unique<THelperControl>(&m_game, std::move(parts));
        m_helpers->GetCursorControl()->SetVisible(true);
        m_helpers->SetResolution(800, 600);
        // The fake keeps the scene row, the character row and the scene object as separate values,
        // so all three must be set to match each other.
        m_helpers->currentScene = m_scene;
        m_helpers->currentCharacter = m_hero;
        m_helpers->sceneControl.currentScene = &m_sceneObject;
        m_sceneObject.Attach(m_scene);
        m_sceneObject.SetSize(2000, 1000);
        m_sceneObject.SetViewSize(800, 600);

        // The hero must be linked before CreateCharacters runs, so that the current character
        // fetched right after it is the hero's runtime object.
        GameRow().AddLink(XmlId::GameFirstCharacter, m_hero, false);
        EXPECT_TRUE(m_helpers->CreateCharacters());
        m_runtimeHero = m_helpers->GetCurrentCharacter();
        m_runtimeHero->SetToScene(m_scene, wxPoint(100, 500), 270);
        // Following is on by default in these tests; those that need a free view switch it off
        // themselves.
        GameRow().SetBool(XmlId::GameScrollCenterCharacter, true, 2);
    }
    ~GameHelpersTest() override
    {
        // The order matters. First the action text lets go of the objects it points to, then the
        // control is destroyed, and only then is the scene object detached, because the control's
        // scene control still points to it until that moment. Actions, animations and languages
        // are kept outside the fixture and are cleared last.
        m_helpers->GetOwnActionText().SetSavedObject(nullptr);
        static_cast<TGActionText&>(m_helpers->GetOwnActionText()).ClearCurrentObject();
        m_helpers.reset();
        m_sceneObject.Detach();
        DeleteAllActions();
        DeleteAllAnimations();
        ResetCurrentLanguages();
    }
    TGActionText& Text() { return static_cast<TGActionText&>(m_helpers->GetOwnActionText()); }
    /// A dialog of the hero with one choice.
    TZorObjRef MakeDialog(const char* choice)
    {
        TZorObjRef dialog = m_game.CreateObject(eDialogs, m_hero, XmlId::CharacterDialogs);
        TZorObjRef part = m_game.CreateObject(eDialogParts, dialog, XmlId::DialogDialogParts);
        part.SetBool(XmlId::DialogPartAvailable, true, 2);
        TZorObjRef text = m_game.CreateObject(eTexts, TZorObjRef(), -1);
        TTextEntry entry;
        entry.entryText = TUTF8String(choice);
        entry.language = m_language.GetId().GetNumber();
        text.SetTextList(XmlId::TextTextLanguages, {entry}, 2);
        part.AddLink(XmlId::DialogPartText, text, false);
        return dialog;
    }
    void PlaceHero(const wxPoint& point) { m_runtimeHero->SetToScene(m_scene, point, 270); }
    // Horizontal direction in x, vertical in y. As the scroll cases below show, 1 is left, 2
    // right, 3 up, 4 down and 0 no scrolling.
    wxPoint Directions() const
    {
        return wxPoint(GameRow().GetInt(XmlId::GameScrollDirectionHorizontal),
                       GameRow().GetInt(XmlId::GameScrollDirectionVertical));
    }

    std::vector<std::string> m_cursorCalls;
    // Declared before m_helpers, so it is constructed before the control that holds a pointer to
    // it.
    THScene m_sceneObject;
    std::unique_ptr<THelperControl> m_helpers;
    TGCharacter* m_runtimeHero = nullptr;
    TZorObjRef m_language;
};

// ---------------------------------------------------------------------------
// Dialogs

TEST_F(GameHelpersTest, StartDialogOpensTheAreaWithTheDialogCursorOnlyWhenNoneIsOpen)
{
    const TZorObjRef cursorRow = m_game.CreateObject(eCursors, TZorObjRef(), -1);
    // The dialog cursor is taken from the character that owns the dialog; opening the area selects
    // it once.
    m_hero.AddLink(XmlId::CharacterDialogCursor, cursorRow, false);
    m_hero.SetRect(XmlId::CharacterDialogArea, wxRect(10, 300, 400, 100), 2);
    const TZorObjRef first = MakeDialog("Hello");
    const TZorObjRef second = MakeDialog("Bye");

    EXPECT_TRUE(m_helpers->StartDialog(first));
    EXPECT_EQ(GameRow().GetLink(XmlId::GameDialog), first);
    EXPECT_EQ(m_helpers->GetDialogReference(), first);
    EXPECT_TRUE(m_helpers->IsDialogOpen());
    EXPECT_EQ(m_cursorCalls, (std::vector<std::string>{
                                 "SelectCursor " + std::to_string(cursorRow.GetId().GetNumber()) + " 1"}));

    m_cursorCalls.clear();
    // A refused start must leave everything as it was: the game row and the area still name the
    // first dialog, and no cursor is selected.
    EXPECT_FALSE(m_helpers->StartDialog(second)) << "a dialog is open";
    EXPECT_EQ(GameRow().GetLink(XmlId::GameDialog), first);
    EXPECT_EQ(m_helpers->GetDialogReference(), first);
    EXPECT_TRUE(m_cursorCalls.empty());
}

TEST_F(GameHelpersTest, StartDialogWithoutARowOrDialogCursor)
{
    // An empty row is refused before the area opens or the game row is written.
    EXPECT_FALSE(m_helpers->StartDialog(TZorObjRef()));
    EXPECT_FALSE(m_helpers->IsDialogOpen());
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameDialog).IsEmpty());

    const TZorObjRef dialog = MakeDialog("Hello");
    EXPECT_TRUE(m_helpers->StartDialog(dialog));
    EXPECT_TRUE(m_cursorCalls.empty()) << "the hero names no dialog cursor";
    EXPECT_EQ(GameRow().GetLink(XmlId::GameDialog), dialog);
}

TEST_F(GameHelpersTest, PaintDialogDrawsTheOpenDialogsChoicesWithTheCursorShown)
{
    auto& fonts = static_cast<TFixedWidthFonts&>(*m_helpers->GetFontManager());
    m_hero.SetRect(XmlId::CharacterDialogArea, wxRect(10, 300, 400, 100), 2);
    // Hidden on purpose: a paint without a dialog must leave the cursor hidden, while an open
    // dialog has to bring it back so that the player can choose.
    m_helpers->GetCursorControl()->SetVisible(false);
    EXPECT_FALSE(m_helpers->PaintDialog()) << "no dialog is open";
    EXPECT_TRUE(fonts.drawn.empty());
    EXPECT_FALSE(m_helpers->GetCursorControl()->IsVisible());

    ASSERT_TRUE(m_helpers->StartDialog(MakeDialog("Hello")));
    EXPECT_TRUE(m_helpers->PaintDialog());
    ASSERT_EQ(fonts.drawn.size(), 1u);
    EXPECT_EQ(fonts.drawn[0].text, u"Hello");
    // The single choice starts at the top left corner of the hero's dialog area.
    EXPECT_EQ(fonts.drawn[0].position, wxPoint(10, 300));
    EXPECT_TRUE(m_helpers->GetCursorControl()->IsVisible());

    m_helpers->EndDialog();
    fonts.drawn.clear();
    EXPECT_FALSE(m_helpers->PaintDialog()) << "the dialog has ended";
    EXPECT_TRUE(fonts.drawn.empty());
}

TEST_F(GameHelpersTest, EndDialogClosesAndShowsTheCommandCursorInactive)
{
    // Ending a dialog when none is open must not touch the cursor.
    m_helpers->EndDialog();
    EXPECT_TRUE(m_cursorCalls.empty()) << "nothing is open";

    ASSERT_TRUE(m_helpers->StartDialog(MakeDialog("Hello")));
    // Linked silently after the dialog has started, and the calls so far are dropped, so the one
    // call recorded below comes from EndDialog. It goes back from the dialog cursor to the cursor
    // of the active command.
    GameRow().AddLink(XmlId::GameActiveCommand, m_use, false);
    m_cursorCalls.clear();
    m_helpers->EndDialog();
    EXPECT_FALSE(m_helpers->IsDialogOpen());
    EXPECT_TRUE(m_helpers->GetDialogReference().IsEmpty());
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameDialog).IsEmpty());
    EXPECT_EQ(m_cursorCalls,
              (std::vector<std::string>{"SelectCursorWithState inactive " +
                                        std::to_string(m_use.GetId().GetNumber()) + " command"}));
    EXPECT_TRUE(m_helpers->StartDialog(MakeDialog("Again"))) << "a closed area opens again";
}

// ---------------------------------------------------------------------------
// Tweens and timed Lua calls

TEST_F(GameHelpersTest, VariableTweensReplaceOnlyTheSameName)
{
    // The queues are shared by the whole program, not owned by the control, so the test empties
    // them before and after; otherwise leftovers would change the counts here or in another test.
    GetUpdateQueues() = TUpdateQueues();
    const auto linear = [](double t) { return t; };
    m_helpers->AddVariableTween(Tween(0, 10, 100, linear, false, false), "door.angle");
    m_helpers->AddVariableTween(Tween(0, 20, 100, linear, false, false), "door.Angle");
    m_helpers->AddVariableTween(Tween(0, 30, 100, linear, false, false), "light");
    // Replacing means removing the queued tween of that name and appending the new one at the end.
    // The first entry therefore disappears, the other two move up, and the new tween with start
    // value 5 is third.
    m_helpers->AddVariableTween(Tween(5, 40, 100, linear, false, false), "door.angle");
    const std::vector<TVariableTween>& tweens = GetUpdateQueues().m_variableTweens;
    ASSERT_EQ(tweens.size(), 3u);
    EXPECT_EQ(tweens[0].m_name, "door.Angle") << "names compare byte for byte";
    EXPECT_EQ(tweens[1].m_name, "light");
    EXPECT_EQ(tweens[2].m_name, "door.angle");
    EXPECT_EQ(tweens[2].m_tween.m_value, 5.0) << "the new tween replaced the queued one";
    GetUpdateQueues() = TUpdateQueues();
}

TEST_F(GameHelpersTest, ObjectTweensReplaceOnlyTheSameObjectAndField)
{
    // A linear easing is enough, because no time passes: a tween's value is still its start value.
    // The different start values 1 to 4 thus serve as marks that tell which tween is left in the
    // queue.
    const auto linear = [](double t) { return t; };
    const TZorObjRef door = MakeObject("door");
    const TZorObjRef lamp = MakeObject("lamp");
    const auto tween = [&](const TZorObjRef& target, int field, float from) {
        return ObjectTween(Tween(from, 100, 1000, linear, false, false), target, field,
                           Tween(0, 0, 1000, linear, false, false));
    };
    m_helpers->AddObjectTween(tween(door, XmlId::ObjectPosition, 1));
    m_helpers->AddObjectTween(tween(door, XmlId::ObjectVisibility, 2));
    m_helpers->AddObjectTween(tween(lamp, XmlId::ObjectPosition, 3));
    // Object and field together make the key. Only the first tween matches both, so it is dropped
    // and this one is appended, leaving the start values 2, 3 and 4.
    m_helpers->AddObjectTween(tween(door, XmlId::ObjectPosition, 4));
    const std::vector<ObjectTween>& tweens = m_helpers->GetObjectTweens();
    ASSERT_EQ(tweens.size(), 3u);
    EXPECT_EQ(tweens[0].m_x.m_value, 2.0) << "the door's other field stays";
    EXPECT_EQ(tweens[1].m_x.m_value, 3.0) << "the lamp's same field stays";
    EXPECT_EQ(tweens[2].m_x.m_value, 4.0) << "the door's position was replaced and queued last";
}

TEST_F(GameHelpersTest, DelayedLuaCallsAreAppendedInOrder)
{
    GetUpdateQueues() = TUpdateQueues();
    m_helpers->AddDelayedLuaString(250.0, "a = 1");
    // A delay of 0 is queued like any other; the call is not run on the spot.
    m_helpers->AddDelayedLuaString(0.0, "a = 1");
    m_helpers->AddDelayedLuaFunction(12.5, 7);
    const TUpdateQueues& queues = GetUpdateQueues();
    ASSERT_EQ(queues.m_delayedStrings.size(), 2u) << "equal texts are not merged";
    EXPECT_EQ(queues.m_delayedStrings[0].m_remainingMs, 250.0);
    EXPECT_EQ(queues.m_delayedStrings[1].m_remainingMs, 0.0);
    ASSERT_EQ(queues.m_delayedFunctions.size(), 1u);
    EXPECT_EQ(queues.m_delayedFunctions[0].m_remainingMs, 12.5);
    EXPECT_EQ(queues.m_delayedFunctions[0].m_reference, 7);
    GetUpdateQueues() = TUpdateQueues();
}

// ---------------------------------------------------------------------------
// Scrolling

TEST_F(GameHelpersTest, ScrollToCharacterChoosesTheDirectionsFromTheViewEdges)
{
    // Scene 2000 x 1000, view 800 x 600, distances 50; the hero has no picture, so his
    // rectangle is the point he stands on.
    GameRow().SetInt(XmlId::GameHorizontalScrollDistance, 50, 2);
    GameRow().SetInt(XmlId::GameVerticalScrollDistance, 50, 2);
    struct Case {
        wxPoint scroll;
        wxPoint hero;
        wxPoint directions;
    };
    // With a distance of 50, 780 + 50 = 830 is beyond the right edge at 800, and 420 - 50 = 370 is
    // before the left edge at 400. Likewise 220 - 50 = 170 is above 200, and 580 + 50 = 630 is
    // below 600. In the last case the hero is near the corner, but the view already ends at 2000
    // and 1000.
    for (const Case& c : {Case{{0, 0}, {780, 300}, {2, 0}},          // right edge + h beyond the view
                          Case{{400, 0}, {420, 300}, {1, 0}},        // left edge - h before it
                          Case{{0, 200}, {100, 220}, {0, 3}},        // top - v above it
                          Case{{0, 0}, {100, 580}, {0, 4}},          // bottom + v below it
                          Case{{0, 0}, {400, 300}, {0, 0}},          // well inside: unchanged
                          Case{{1200, 400}, {1990, 990}, {0, 0}}}) { // nothing left to scroll
        // ScrollToCharacter leaves a direction alone when there is no reason to scroll, so the
        // value of the previous case has to be cleared first.
        GameRow().SetInt(XmlId::GameScrollDirectionHorizontal, 0, 2);
        GameRow().SetInt(XmlId::GameScrollDirectionVertical, 0, 2);
        m_sceneObject.SetScrollX(static_cast<float>(c.scroll.x));
        m_sceneObject.SetScrollY(static_cast<float>(c.scroll.y));
        PlaceHero(c.hero);
        m_helpers->ScrollToCharacter(m_hero);
        EXPECT_EQ(Directions(), c.directions) << c.hero.x << "," << c.hero.y;
    }
}

TEST_F(GameHelpersTest, ScrollToCharacterWithAPictureReachingBeyondTheIntRange)
{
    // Scene 2000 x 1000, view 800 x 600 at (0, 0), no scroll distances: a picture whose right or
    // bottom edge lies beyond the int range asks to scroll that way.
    GameRow().SetInt(XmlId::GameHorizontalScrollDistance, 0, 2);
    GameRow().SetInt(XmlId::GameVerticalScrollDistance, 0, 2);
    TBoxedHero boxed(m_hero, m_scene);
    // The row passed to ScrollToCharacter is still the hero's, but the rectangle now comes from
    // this runtime character.
    m_helpers->TakeCurrentCharacter(&boxed);
    struct Case {
        wxRect box;
        wxPoint directions;
    };
    // 2147483000 + 1000 is more than the largest int, 2147483647. A sum that wrapped round would
    // be negative and look like an edge left of or above the view, so the far edge must be worked
    // out without overflow.
    for (const Case& c : {Case{{2147483000, 300, 1000, 100}, {2, 0}}, Case{{300, 2147483000, 100, 1000}, {0, 4}}}) {
        GameRow().SetInt(XmlId::GameScrollDirectionHorizontal, 0, 2);
        GameRow().SetInt(XmlId::GameScrollDirectionVertical, 0, 2);
        boxed.box = c.box;
        m_helpers->ScrollToCharacter(m_hero);
        EXPECT_EQ(Directions(), c.directions) << c.box.x << "," << c.box.y;
    }
    // The boxed hero is a local object and dies at the end of the test, so the control must get
    // its own character back before that.
    m_helpers->TakeCurrentCharacter(m_runtimeHero);
}

TEST_F(GameHelpersTest, ScrollToCharacterNeedsTheScrollCharacterFollowedInThisScene)
{
    GameRow().SetInt(XmlId::GameHorizontalScrollDistance, 50, 2);
    const TZorObjRef menu = m_game.CreateObject(eScenes, GameRow(), XmlId::GameSceneLinks);
    const TZorObjRef other = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        TZorObjRef character;
    };
    // Each case breaks exactly one condition. The hero otherwise stands at (780, 300), where 780 +
    // 50 is beyond the view, so without the broken condition the view would scroll to the right.
    const std::vector<Case> cases = {
        {"another character", [] {}, other},
        {"no following", [this] { GameRow().SetBool(XmlId::GameScrollCenterCharacter, false, 2); }, m_hero},
        {"menu scene", [this] { m_scene.SetBool(XmlId::SceneIsMenu, true, 2); }, m_hero},
        {"hero elsewhere", [&] { m_runtimeHero->SetToScene(menu, wxPoint(780, 300), 270); }, m_hero},
    };
    for (const Case& c : cases) {
        // Puts every condition back before the case breaks its own, so that no case depends on the
        // one before it.
        GameRow().SetBool(XmlId::GameScrollCenterCharacter, true, 2);
        m_scene.SetBool(XmlId::SceneIsMenu, false, 2);
        PlaceHero(wxPoint(780, 300));
        GameRow().SetInt(XmlId::GameScrollDirectionHorizontal, 0, 2);
        GameRow().SetInt(XmlId::GameScrollDirectionVertical, 0, 2);
        c.arrange();
        m_helpers->ScrollToCharacter(c.character);
        EXPECT_EQ(Directions(), wxPoint(0, 0)) << c.what;
    }
    // The counter-check: from the same place the scroll does start, so the zeros above came from
    // the broken conditions and not from the position.
    PlaceHero(wxPoint(780, 300));
    m_helpers->ScrollToCharacter(m_hero);
    EXPECT_EQ(Directions(), wxPoint(2, 0)) << "all conditions hold again";
}

TEST_F(GameHelpersTest, FinishScrollToJumpsToTheClampedTarget)
{
    // With following off the target point decides; with it on, the hero would, as the next test
    // shows.
    GameRow().SetBool(XmlId::GameScrollCenterCharacter, false, 2);
    struct Case {
        wxPoint target;
        wxPoint scroll;
    };
    // The target becomes the top left corner of the view and is limited to what the scene allows:
    // 1900 becomes 2000 - 800 = 1200, 900 becomes 1000 - 600 = 400, and negative values become 0.
    for (const Case& c :
         {Case{{500, 300}, {500, 300}}, Case{{1900, 900}, {1200, 400}}, Case{{-50, -5}, {0, 0}}}) {
        GameRow().SetPoint(XmlId::GameScrollToPoint, c.target, 2);
        GameRow().SetBool(XmlId::GameScrollTo, true, 2);
        m_helpers->FinishScrollTo();
        EXPECT_EQ(m_sceneObject.GetScrollPosition(), c.scroll);
        // The new position has to be in the scene object and in the game row alike, and the
        // request flag is cleared so that the jump is not made again.
        EXPECT_EQ(GameRow().GetPoint(XmlId::GameScrollPosition), c.scroll);
        EXPECT_FALSE(GameRow().GetBool(XmlId::GameScrollTo));
    }
}

TEST_F(GameHelpersTest, FinishScrollToCentresOnTheHeroWhileFollowing)
{
    struct Case {
        wxPoint hero;
        wxPoint scroll;
    };
    // The view starts half its size before the hero: 1000 - 400 = 600 and 700 - 300 = 400. For
    // (100, 100) this gives -300 and -200, which become 0; for (1999, 999) it gives 1599 and 699,
    // which become 1200 and 400. At INT_MIN the subtraction itself does not fit an int, so it must
    // not be done in plain int arithmetic.
    for (const Case& c :
         {Case{{1000, 700}, {600, 400}}, Case{{100, 100}, {0, 0}}, Case{{1999, 999}, {1200, 400}},
          Case{{INT_MIN, INT_MIN}, {0, 0}}, Case{{INT_MAX, INT_MAX}, {1200, 400}}}) {
        PlaceHero(c.hero);
        // This target must be ignored while the view follows the hero; none of the expected
        // positions equals it.
        GameRow().SetPoint(XmlId::GameScrollToPoint, wxPoint(500, 300), 2);
        GameRow().SetBool(XmlId::GameScrollTo, true, 2);
        // A scroll in both directions is under way, and finishing has to stop it as well.
        GameRow().SetInt(XmlId::GameScrollDirectionHorizontal, 2, 2);
        GameRow().SetInt(XmlId::GameScrollDirectionVertical, 4, 2);
        m_helpers->FinishScrollTo();
        EXPECT_EQ(m_sceneObject.GetScrollPosition(), c.scroll) << c.hero.x;
        EXPECT_EQ(GameRow().GetPoint(XmlId::GameScrollPosition), c.scroll);
        EXPECT_EQ(Directions(), wxPoint(0, 0));
        EXPECT_FALSE(GameRow().GetBool(XmlId::GameScrollTo));
    }
}

TEST_F(GameHelpersTest, CentringLeavesTheViewWhenTheHeroIsElsewhere)
{
    const TZorObjRef cellar = m_game.CreateObject(eScenes, GameRow(), XmlId::GameSceneLinks);
    m_sceneObject.SetScrollX(300.0f);
    // If his position counted although he is in another scene, the view would move to (1100, 400).
    // It has to stay at (300, 0).
    m_runtimeHero->SetToScene(cellar, wxPoint(1500, 900), 270);
    m_helpers->CentreOnCurrentCharacter();
    EXPECT_EQ(m_sceneObject.GetScrollPosition(), wxPoint(300, 0));
}

// ---------------------------------------------------------------------------
// Resolution, mouse, objects and commands

TEST_F(GameHelpersTest, GameResolutionFromTheGameOrTheStartUp)
{
    GameRow().SetPoint(XmlId::GameWindowResolution, wxPoint(1024, 768), 2);
    m_helpers->ApplyGameResolution();
    int width = 0, height = 0;
    m_helpers->GetResolution(width, height);
    EXPECT_EQ(wxPoint(width, height), wxPoint(1024, 768));
    EXPECT_EQ(wxPoint(m_helpers->GetWidth(), m_helpers->GetHeight()), wxPoint(1024, 768));

    // The game row still says 1024 x 768, so this shows that a resolution given at start-up wins
    // over the one of the game.
    m_helpers->SetStartupResolution(wxSize(640, 480));
    m_helpers->ApplyGameResolution();
    m_helpers->GetResolution(width, height);
    EXPECT_EQ(wxPoint(width, height), wxPoint(640, 480));
    EXPECT_EQ(wxPoint(m_helpers->GetWidth(), m_helpers->GetHeight()), wxPoint(640, 480));
}

TEST_F(GameHelpersTest, RepeatMouseMoveNeedsAStoredPosition)
{
    m_helpers->RepeatMouseMove();
    EXPECT_TRUE(m_helpers->calls.empty()) << "no mouse move was handled yet";
    m_helpers->MouseMove(wxPoint(50, 60), 1);
    m_helpers->calls.clear();
    // The repeat uses the stored position but mode 0, not the mode 1 of the original move.
    m_helpers->RepeatMouseMove();
    EXPECT_EQ(m_helpers->calls, (std::vector<std::string>{"MouseMove 50,60 0"}));
}

TEST_F(GameHelpersTest, ResetCurrentObjectsForgetsObjectItemAndSavedObject)
{
    const TZorObjRef row = m_game.CreateObject(eObjects, TZorObjRef(), -1);
    TMObject object(row, true);
    const TZorObjRef key = MakeObject("key");
    // SaveObject takes the current object, so it must come after SetCurrentObject.
    Text().SetCurrentObject(&object);
    Text().SaveObject();
    Text().SetUsedItem(key, true);
    // The fake has an action text of its own besides the real one reached through Text(), so its
    // saved object is set separately and must be reset too.
    m_helpers->actionText.savedObject = &object;
    ASSERT_EQ(GameRow().GetLink(XmlId::GameCurrentObject), row);
    ASSERT_EQ(GameRow().GetLink(XmlId::GameSavedObject), row);
    // Taking the item has already made cursor calls; they are dropped so that only those of the
    // reset are compared.
    m_cursorCalls.clear();

    m_helpers->ResetCurrentObjects();
    EXPECT_EQ(Text().GetCurrentObject(), nullptr);
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameCurrentObject).IsEmpty());
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameUsedItem).IsEmpty());
    EXPECT_FALSE(GameRow().GetBool(XmlId::GameUsedItemPicked));
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameSavedObject).IsEmpty());
    EXPECT_EQ(m_helpers->actionText.savedObject, nullptr);
    EXPECT_EQ(m_cursorCalls, (std::vector<std::string>{"RemoveItemCursor"})) << "the item left the hand";
}

TEST_F(GameHelpersTest, ActiveCommandComesFromTheFirstInterfaceThatHasOne)
{
    const TZorObjRef empty = m_game.CreateObject(eInterfaces, GameRow(), XmlId::GameInterfaces);
    const TZorObjRef look = AddButton(kButtonTypeCommand, "look");
    TZorObjList interfaces;
    // The interface without an active command comes first, so the search has to go on past it to
    // find the look command in the second one.
    interfaces.AddRef(empty);
    interfaces.AddRef(m_interface);
    m_hero.SetLinks(XmlId::CharacterInterfaces, interfaces, false);
    m_interface.AddLink(XmlId::InterfaceActiveCommand, look, false);

    // The character's command differs: the character takes the interface's.
    GameRow().AddLink(XmlId::GameActiveCommand, m_use, false);
    m_hero.AddLink(XmlId::CharacterActiveCommand, m_use, false);
    // One call does one step. As long as the character's command differs from the interface's, the
    // call only brings the character into line; handing the command to the game is left to the
    // next call.
    m_helpers->SelectActiveCommand();
    EXPECT_EQ(m_hero.GetLink(XmlId::CharacterActiveCommand), look);

    // They agree: the game takes it.
    m_helpers->SelectActiveCommand();
    EXPECT_EQ(GameRow().GetLink(XmlId::GameActiveCommand), look);

    // No interface has one: nothing changes.
    m_interface.ClearLink(XmlId::InterfaceActiveCommand, false);
    // The character now has the use command and the game the look command, so a change to either
    // of them would be noticed below.
    m_hero.AddLink(XmlId::CharacterActiveCommand, m_use, false);
    m_helpers->SelectActiveCommand();
    EXPECT_EQ(m_hero.GetLink(XmlId::CharacterActiveCommand), m_use);
    EXPECT_EQ(GameRow().GetLink(XmlId::GameActiveCommand), look);
}

// ---------------------------------------------------------------------------
// Cursor state and walks

TEST_F(GameHelpersTest, CursorIsActiveOverObjectsButNotOverPlaceholders)
{
    const TZorObjRef placeholder = AddButton(kButtonTypePlaceholder, "slot");
    const TZorObjRef object = m_game.CreateObject(eObjects, TZorObjRef(), -1);
    struct Case {
        TZorObjRef under;
        const char* expected;
    };
    // An empty reference and the game's empty object both count as nothing under the cursor. A
    // command button makes the cursor active like any object, whereas a placeholder is a button
    // too and is still left out.
    for (const Case& c :
         {Case{TZorObjRef(), "ShowInactive"}, Case{m_game.GetEmptyObject(), "ShowInactive"},
          Case{object, "ShowActive"}, Case{m_use, "ShowActive"}, Case{placeholder, "ShowInactive"}}) {
        m_helpers->actionText.currentObject = c.under;
        m_cursorCalls.clear();
        m_helpers->UpdateCursorState();
        EXPECT_EQ(m_cursorCalls, (std::vector<std::string>{c.expected})) << c.under.GetName().c_str();
    }
}

TEST_F(GameHelpersTest, OpenDialogMakesTheCursorActiveOnlyOverAChoice)
{
    m_hero.SetRect(XmlId::CharacterDialogArea, wxRect(10, 300, 400, 100), 2);
    ASSERT_TRUE(m_helpers->StartDialog(MakeDialog("Hello")));
    // Without a dialog this object would make the cursor active, as the test above shows. While a
    // dialog is open only its choices are looked at.
    m_helpers->actionText.currentObject = m_game.CreateObject(eObjects, TZorObjRef(), -1);
    m_cursorCalls.clear();
    m_helpers->UpdateCursorState();
    EXPECT_EQ(m_cursorCalls, (std::vector<std::string>{"ShowInactive"}))
        << "the object under it does not count";

    TDialogArea& area = *m_helpers->GetDialogArea();
    // The lines are already laid out when the dialog starts, without a paint in between.
    ASSERT_FALSE(area.GetLineRects().empty());
    const wxRect& line = area.GetLineRects()[0];
    // One pixel inside the corner, so the point lies surely within the line and highlights the
    // choice.
    area.MouseMove(wxPoint(line.x + 1, line.y + 1));
    ASSERT_TRUE(area.IsChoiceHighlighted());
    m_cursorCalls.clear();
    m_helpers->UpdateCursorState();
    EXPECT_EQ(m_cursorCalls, (std::vector<std::string>{"ShowActive"}));
}

TEST_F(GameHelpersTest, TheUpdateSwitchesTheCursor)
{
    m_helpers->actionText.currentObject = m_game.CreateObject(eObjects, TZorObjRef(), -1);
    m_cursorCalls.clear();
    // The qualified name calls the game control's own update directly, past any override in the
    // fake classes.
    m_helpers->TGameControl::Update();
    EXPECT_EQ(m_cursorCalls, (std::vector<std::string>{"ShowActive"}));
}

TEST_F(GameHelpersTest, StopAllWalkingEndsTheWalkAtItsTarget)
{
    // The door stands exactly at the walk's target but asks for direction 90, while the fixture
    // placed the hero with 270, so the direction checked at the end can only come from the door.
    const TZorObjRef door = MakeObject("door", wxPoint(600, 500));
    door.SetInt(XmlId::ObjectDirection, 90, 2);
    m_runtimeHero->WalkTo(wxPoint(600, 500), false, false, false);
    m_hero.AddLink(XmlId::CharacterDestinationObject, door, false);
    ASSERT_TRUE(m_runtimeHero->IsBusy());
    m_helpers->StopAllWalking();
    EXPECT_FALSE(m_runtimeHero->IsBusy());
    // Ending the walk does not stop the hero where he is: he is set to the target, both in the
    // runtime object and in his row, and the link to the destination object is cleared.
    EXPECT_EQ(m_runtimeHero->GetPosition(), wxPoint(600, 500));
    EXPECT_EQ(m_hero.GetPoint(XmlId::CharacterPosition), wxPoint(600, 500));
    EXPECT_EQ(m_hero.GetInt(XmlId::CharacterDirection), 90) << "the object's direction";
    EXPECT_TRUE(m_hero.GetLink(XmlId::CharacterDestinationObject).IsEmpty());
}

} // namespace

