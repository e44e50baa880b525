// The game control's mouse reactions: clicks with the cursor hidden or a dialog open, clicks
// blocked by the character's animation, the game's mouse actions, walking on empty ground, the
// interaction sent to the object under the cursor, and the scene-position hook.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjplayer/inversematrixcases.h"
#include "qjplayer/mouseinteraction.h"
#include "qjplayer/scripting/scriptValues.h"
#include "support/luarun.h"

namespace
{

// Drives the game control's real mouse handlers through Move and Click, then reads back what they
// did: which action definitions are running, where the hero's destination points, and which events
// the object under the cursor logged. The fixture links a left-click action and keeps the
// destination from before the input, so an unchanged destination means the click caused no walk.
// Settings are written into the game row before the click that depends on them. Most tests use the
// object under the cursor as the switch between sending an event and walking.
class MouseInputTest : public SceneInteractionTest
{
  protected:
    MouseInputTest()
    {
        m_leftClick = MakeAction("left click", {Add(1)});
        GameRow().AddLink(XmlId::GameLeftClickAction, m_leftClick, false);
        // The baseline is read from the hero rather than fixed, so the tests do not depend on
        // where the game places him.
        m_start = Destination();
    }
    // Runs even when a test leaves its body early, so a set pause flag cannot carry over into the
    // next test.
    ~MouseInputTest() override { PauseEngineUpdate() = false; }
    // Tells whether the action is running now, not how often it was started; a test that reuses an
    // action has to delete the running ones first.
    bool Started(const TZorObjRef& action) const
    {
        const std::vector<TZorObjRef> running = RunningDefinitions();
        return std::find(running.begin(), running.end(), action) != running.end();
    }
    wxPoint Destination() const { return m_hero.GetPoint(XmlId::CharacterDestination); }

    TZorObjRef m_leftClick;
    wxPoint m_start;
};

TEST_F(MouseInputTest, HiddenCursorOnlySkipsTheTextOnLeftClicks)
{
    m_mouse.GetCursorControl()->SetVisible(false);
    Click(wxPoint(50, 60), 4);
    Click(wxPoint(50, 60), 2);
    Click(wxPoint(50, 60), 9);
    // Three clicks give two calls: codes 4 and 2 ask to skip the text, code 9 does not. The test
    // control's SkipCurrentText returns false, so the missing action and walk below are not due to
    // a text that was really skipped.
    EXPECT_EQ(m_mouse.calls, (std::vector<std::string>{"SkipCurrentText", "SkipCurrentText"}));
    EXPECT_FALSE(Started(m_leftClick));
    EXPECT_EQ(Destination(), m_start);
}

TEST_F(MouseInputTest, LeftClickOnEmptyGroundStartsTheActionAndWalks)
{
    // With a scroll of (30, 0) the click at view point (50, 60) means scene point (80, 60). The
    // hero walks to the scene point, while the last mouse position stays in view coordinates.
    m_sceneObject.SetScrollPosition(wxPoint(30, 0));
    Move(wxPoint(50, 60));
    Click(wxPoint(50, 60), 4);
    EXPECT_TRUE(Started(m_leftClick));
    EXPECT_EQ(Destination(), wxPoint(80, 60)) << "the scene point of the click";
    EXPECT_EQ(m_mouse.GetLastMousePosition(), wxPoint(50, 60));
}

TEST_F(MouseInputTest, NoWalkWhilePausedOrWithTheCharacterElsewhere)
{
    PauseEngineUpdate() = true;
    Click(wxPoint(50, 60), 4);
    EXPECT_EQ(Destination(), m_start);
    PauseEngineUpdate() = false;
    // Without a scene link the hero no longer stands in the current scene. The click action still
    // starts, as it does not depend on where he is; only the walk is dropped.
    m_hero.ClearLink(XmlId::CharacterScene, false);
    Click(wxPoint(50, 60), 4);
    EXPECT_TRUE(Started(m_leftClick));
    EXPECT_EQ(Destination(), m_start);
}

TEST_F(MouseInputTest, AnimationStateBlocksClicksByTheGameSetting)
{
    struct Case {
        int mode;
        int state;
        bool accepted;
    };
    // Mode 1 blocks the click in state 4 but not in state 5, mode 2 blocks it in both, and mode 0
    // lets it through even in state 4.
    for (const Case& c : {Case{1, 4, false}, Case{1, 5, true}, Case{2, 4, false}, Case{2, 5, false}, Case{0, 4, true}}) {
        // An action started by an accepted case could still be running and make the next, blocked
        // case look accepted.
        DeleteAllActions();
        GameRow().SetInt(XmlId::GameDisableInteractionDuringAnim, c.mode, 0);
        m_hero.SetInt(XmlId::CharacterAnimState, c.state, 0);
        Click(wxPoint(50, 60), 4);
        EXPECT_EQ(Started(m_leftClick), c.accepted) << "mode " << c.mode << " state " << c.state;
    }
}

TEST_F(MouseInputTest, RightClickOnAnObjectSendsKindTwoOnceAndWalksOnlyWithItsBehaviour)
{
    TRecordingObject box(MakeObject("box"), m_events);
    Text().SetCurrentObject(&box);
    // Drops whatever making the object current may have logged, so that only the click's own event
    // is compared.
    m_events.clear();
    Click(wxPoint(50, 60), 9);
    // Comparing the whole list also catches a second event for the same click.
    EXPECT_EQ(m_events, std::vector<std::string>{"box:2"});

    Text().SetCurrentObject(nullptr);
    Click(wxPoint(50, 60), 9);
    EXPECT_EQ(Destination(), m_start);
    // The same click on empty ground is ignored while this setting is untouched and sets the
    // destination once it is 1, so the setting alone decides whether a right click walks.
    GameRow().SetInt(XmlId::GameRightClickBehaviour, 1, 0);
    Click(wxPoint(50, 60), 9);
    EXPECT_EQ(Destination(), wxPoint(50, 60));
}

TEST_F(MouseInputTest, RightClickWithAnItemCursorPutsTheItemBack)
{
    const TZorObjRef rightClick = MakeAction("right click", {Add(1)});
    GameRow().AddLink(XmlId::GameRightClickAction, rightClick, false);
    Text().SetUsedItem(MakeObject("key"), true);
    // The first right click is used up by putting the item away: link and item cursor go, and the
    // linked action stays off. Only the second click, made with no item in hand, starts it.
    Click(wxPoint(50, 60), 9);
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameUsedItem).IsEmpty());
    EXPECT_FALSE(Cursor().itemCursor);
    EXPECT_FALSE(Started(rightClick));
    Click(wxPoint(50, 60), 9);
    EXPECT_TRUE(Started(rightClick));
}

TEST_F(MouseInputTest, WheelStartsItsActionSendsItsKindAndNeverWalks)
{
    const TZorObjRef wheelDown = MakeAction("wheel down", {Add(1)});
    GameRow().AddLink(XmlId::GameMouseWheelDownAction, wheelDown, false);
    TRecordingObject box(MakeObject("box"), m_events);
    Text().SetCurrentObject(&box);
    m_events.clear();
    Click(wxPoint(50, 60), 13);
    Click(wxPoint(50, 60), 12);
    EXPECT_TRUE(Started(wheelDown));
    // Code 13 reaches the object as kind 9 and code 12 as kind 8.
    EXPECT_EQ(m_events, (std::vector<std::string>{"box:9", "box:8"}));
    // With no object to take the event, a left click here would walk; the wheel must still leave
    // the destination alone.
    Text().SetCurrentObject(nullptr);
    Click(wxPoint(50, 60), 13);
    EXPECT_EQ(Destination(), m_start);
}

TEST_F(MouseInputTest, LeftClickOnAnObjectSendsTheClickAndDoesNotWalk)
{
    TRecordingObject box(MakeObject("box"), m_events);
    Text().SetCurrentObject(&box);
    m_events.clear();
    Click(wxPoint(50, 60), 4);
    Click(wxPoint(50, 60), 2);
    Click(wxPoint(50, 60), 5);
    // Codes 4, 2 and 5 arrive as kinds 1, 3 and 4, in the order of the clicks. The object takes
    // them, so none is left over for walking.
    EXPECT_EQ(m_events, (std::vector<std::string>{"box:1", "box:3", "box:4"}));
    EXPECT_EQ(Destination(), m_start);
}

TEST_F(MouseInputTest, SceneHookShiftsTheWalkTargetButNotTheCursor)
{
    lua_State* L = StartGameScripting();
    ASSERT_NE(L, nullptr);
    // The hook gets the position as a table with x and y and returns a new one: x 10 becomes 110,
    // y stays 20.
    ASSERT_TRUE(RunLua(L, "function shift(p) return {x = p.x + 100, y = p.y} end").empty());
    m_mouse.SetSceneMousePositionHook(u"shift");
    Move(wxPoint(10, 20));
    EXPECT_EQ(m_mouse.GetCursorControl()->GetPosition(), wxPoint(10, 20));
    EXPECT_EQ(m_mouse.GetLastSceneMousePosition(), wxPoint(110, 20));
    EXPECT_EQ(m_mouse.GetLastMousePosition(), wxPoint(10, 20));
    Click(wxPoint(10, 20), 4);
    EXPECT_EQ(Destination(), wxPoint(110, 20));
    // No Lua function has this name, so the call fails and the click falls back to the unshifted
    // point (10, 20) instead of keeping the earlier 110.
    m_mouse.SetSceneMousePositionHook(u"missing");
    Click(wxPoint(10, 20), 4);
    EXPECT_EQ(Destination(), wxPoint(10, 20)) << "a failing hook leaves the position";
    ShutdownScripting();
}

TEST_F(MouseInputTest, TheInverseMatrixMovesTheWalkTargetBeforeTheScroll)
{
    // The scroll shows the order of the two steps: the matrix maps the view point first, then 30
    // is added. With a matrix that doubles x, view x 10 gives 20 + 30 = 50, whereas scrolling
    // first would give 80.
    m_sceneObject.SetScrollPosition(wxPoint(30, 0));
    for (const TInverseMatrixCase& c : InverseMatrixCases()) {
        SCOPED_TRACE(c.name);
        ScriptGraphicsValues().invMatrix1 = c.matrix;
        Move(c.from);
        Click(c.from, 4);
        // Far beyond the scene the character is not sent; the conversion must stay defined.
        if (std::abs(c.to.x) < 10000 && std::abs(c.to.y) < 10000)
            EXPECT_EQ(Destination(), c.to + wxPoint(30, 0));
    }
    // These values are shared with the scripts and outlive the test, so a matrix left here would
    // bend the mouse positions of later tests.
    ScriptGraphicsValues().invMatrix1.clear();
}

TEST_F(MouseInputTest, HoldingStartsTheHoldingActionOnlyWithTheCursorShown)
{
    const TZorObjRef holding = MakeAction("holding", {Add(1)});
    GameRow().AddLink(XmlId::GameLeftHoldingAction, holding, false);
    m_mouse.GetCursorControl()->SetVisible(false);
    // The qualified name calls the game control's own reaction and bypasses any override in a
    // derived class.
    m_mouse.TGameControl::MouseHold(wxPoint(1, 1));
    EXPECT_FALSE(Started(holding));
    m_mouse.GetCursorControl()->SetVisible(true);
    m_mouse.TGameControl::MouseHold(wxPoint(1, 1));
    EXPECT_TRUE(Started(holding));
}

} // namespace

namespace
{

TEST_F(MouseInputTest, OpenDialogTakesTheClickAndTheWheelButNoGameAction)
{
    const TZorObjRef language = m_game.CreateObject(eLanguages, TZorObjRef(), -1);
    // Must come before SetText, which writes the entry of whichever language is current at that
    // moment.
    SetCurrentTextLanguage(language);
    const TZorObjRef bob = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    const TZorObjRef dialog = m_game.CreateObject(eDialogs, bob, XmlId::CharacterDialogs);
    m_hero.SetRect(XmlId::CharacterDialogArea, wxRect(10, 300, 400, 100), 2);
    m_mouse.SetResolution(800, 600);
    const TZorObjRef part = m_game.CreateObject(eDialogParts, dialog, XmlId::DialogDialogParts);
    part.SetBool(XmlId::DialogPartAvailable, true, 2);
    SetText(part, XmlId::DialogPartText, "Hello");
    const TZorObjRef wheelUp = MakeAction("wheel up", {Add(1)});
    GameRow().AddLink(XmlId::GameMouseWheelUpAction, wheelUp, false);
    m_mouse.dialogArea.Start(dialog);
    ASSERT_FALSE(m_mouse.dialogArea.GetLineRects().empty());
    // The rectangle comes from the finished layout, so the points below hit the line whatever the
    // font's size; adding 1 on both axes keeps them off its edge.
    const wxRect line = m_mouse.dialogArea.GetLineRects()[0];

    Move(wxPoint(line.x + 1, line.y + 1));
    EXPECT_TRUE(m_mouse.dialogArea.IsChoiceHighlighted());
    EXPECT_EQ(m_mouse.GetLastMousePosition(), wxPoint(-1, -1)) << "the dialog keeps the move";
    // The wheel-up action is linked in the game row, so it stays off only because the open dialog
    // takes the wheel first.
    Click(wxPoint(line.x + 1, line.y + 1), 12);
    EXPECT_FALSE(Started(wheelUp));
    Click(wxPoint(line.x + 1, line.y + 1), 4);
    EXPECT_FALSE(Started(m_leftClick));
    EXPECT_FALSE(GameRow().GetLink(XmlId::GameDialogAction).IsEmpty()) << "the choice was taken";
    EXPECT_EQ(Destination(), m_start);
    ResetCurrentLanguages();
}

} // namespace
