// Keyboard and gamepad input of the game control: the Lua key handlers first, the game's key
// actions after them, Escape released in a cutscene, gamepad axes in percent, and nothing at all
// during a scene change.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>

#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/console/console.h"
#include "qjplayer/mouseinteraction.h"
#include "qjplayer/scripting/eventCommands.h"
#include "support/logcapture.h"
#include "support/luarun.h"

namespace
{

// Sends key, text and gamepad events to the mouse control and watches two receivers: Lua handlers,
// which append what they get to the global string seen, and the game's key actions, which show up
// among the running actions. SetUp starts the scripting and defines the handlers; TearDown shuts
// it down. Tests create their key action rows before calling BuildKeyActions, then fire events by
// kind: 1 key down, 2 key up, 3 typed text, 4 and 6 from the gamepad. Text in seen is never
// cleared within a test, so later expectations repeat the earlier part.
class KeyInputTest : public MouseInteractionTest
{
  protected:
    void SetUp() override
    {
        L = StartGameScripting();
        // A fatal failure here keeps the test body from running with a null state.
        ASSERT_NE(L, nullptr);
        // record returns nothing, consume returns true and broken raises an error, so a test picks
        // the outcome by the handler it adds.
        ASSERT_TRUE(RunLua(L, "seen = ''\n"
                              "function record(kind, name, key, value)\n"
                              "  seen = seen .. kind .. ',' .. name .. ',' .. key .. ',' .. value .. ';' end\n"
                              "function consume(kind) seen = seen .. 'consumed;' return true end\n"
                              "function broken() error('no') end")
                        .empty());
    }
    void TearDown() override { ShutdownScripting(); }
    std::string Seen() { return RunLua(L, "return seen")[0]; }
    /// A key action of the game for the execution type.
    TZorObjRef KeyAction(int executionType)
    {
        TZorObjRef action = m_game.CreateObject(eActions, GameRow(), XmlId::GameActions);
        action.SetInt(XmlId::ActionExecutionType, executionType, 0);
        ActionGameTest::AddPart(action, Add(1));
        return action;
    }
    bool Started(const TZorObjRef& action) const
    {
        const std::vector<TZorObjRef> running = RunningDefinitions();
        return std::find(running.begin(), running.end(), action) != running.end();
    }

    lua_State* L = nullptr;
};

TEST_F(KeyInputTest, HandlerReturningTrueHidesTheEventFromLaterHandlersAndKeyActions)
{
    const TZorObjRef space = KeyAction(32);
    m_mouse.BuildKeyActions();
    m_mouse.AddKeyEventHandler(u"record");
    m_mouse.AddKeyEventHandler(u"broken");
    // Of the last argument 0x10001 only 1 reaches record: the bit 0x10000 is dropped on the way to
    // Lua.
    m_mouse.KeyEventHandler(1, wxString(), 32, 0x10001);
    EXPECT_EQ(Seen(), "1,Space,32,1;");
    EXPECT_TRUE(Started(space)) << "neither nothing nor an error uses the event up";

    // Clears the action started above, so that Started tells of the second event alone.
    DeleteAllActions();
    m_mouse.AddKeyEventHandler(u"consume");
    m_mouse.AddKeyEventHandler(u"record");
    // Removing and adding again moves record from the first place to the last, behind consume;
    // left in front, it would still see the event.
    m_mouse.RemoveKeyEventHandler(u"record");
    m_mouse.AddKeyEventHandler(u"record");
    m_mouse.KeyEventHandler(1, wxString(), 32, 0);
        // Handlers now: broken, consume, record (re-added at the end).
    EXPECT_EQ(Seen(), "1,Space,32,1;consumed;") << "the handler after it is not called";
    EXPECT_FALSE(Started(space));
}

TEST_F(KeyInputTest, AHandlerRemovedByAnEarlierOneInTheSamePassIsNotCalled)
{
    RegisterRegisterEventHandler(L);
    RegisterUnregisterEventHandler(L);
    // first removes second and adds third, which runs in the same pass.
    ASSERT_TRUE(RunLua(L, "function first() seen = seen .. 'first;'\n"
                          "  unregisterEventHandler('keyEvent', 'second')\n"
                          "  registerEventHandler('keyEvent', 'third') return false end\n"
                          "function second() seen = seen .. 'second;' return false end\n"
                          "function third() seen = seen .. 'third;' return false end")
                    .empty());
    m_mouse.AddKeyEventHandler(u"first");
    m_mouse.AddKeyEventHandler(u"second");
    m_mouse.KeyEventHandler(1, wxString(), 32, 0);
    EXPECT_EQ(Seen(), "first;third;");
    // first registers third once more in this pass, yet third runs only once: a repeated
    // registration adds no second call.
    m_mouse.KeyEventHandler(1, wxString(), 32, 0);
    EXPECT_EQ(Seen(), "first;third;first;third;");
}

TEST_F(KeyInputTest, EscapeReleasedInACutsceneSkipsItBeforeAnyKeyAction)
{
    const TZorObjRef escapeUp = KeyAction(10027);
    m_mouse.BuildKeyActions();
    // The long pause keeps the cutscene from reaching Add(5) by itself, so a counter of 5 proves
    // that the skip ran the remaining parts instead of just deleting the action.
    THAction* cutscene = ::AddAction(MakeAction("cutscene", {Part(ActionCommand::PAUSE, 9000), Add(5)}));
    ASSERT_NE(cutscene, nullptr);
    GameRow().AddLink(XmlId::GameCutsceneAction, *cutscene, false);
    GameRow().SetBool(XmlId::GameHideCursor, true, 0);

    m_mouse.KeyEventHandler(1, wxString(), 27, 0);
    EXPECT_FALSE(GameRow().GetLink(XmlId::GameCutsceneAction).IsEmpty()) << "a key-down does not skip";
    m_mouse.KeyEventHandler(2, wxString(), 27, 0);
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameCutsceneAction).IsEmpty());
    EXPECT_EQ(Counter(), 5) << "the cutscene ran past its pause to its end";
    EXPECT_FALSE(Started(escapeUp));
}

TEST_F(KeyInputTest, HiddenCursorWithoutSkipTextPermissionRunsNoKeyAction)
{
    const TZorObjRef space = KeyAction(32);
    m_mouse.BuildKeyActions();
    GameRow().SetBool(XmlId::GameHideCursor, true, 0);
    m_mouse.KeyEventHandler(1, wxString(), 32, 0);
    EXPECT_FALSE(Started(space));
    // The same event with the cursor shown starts the action, so the hidden cursor alone held it
    // back.
    GameRow().SetBool(XmlId::GameHideCursor, false, 0);
    m_mouse.KeyEventHandler(1, wxString(), 32, 0);
    EXPECT_TRUE(Started(space));
}

TEST_F(KeyInputTest, GamepadAxesReachLuaInPercentAndButtonsAsCodes)
{
    m_mouse.AddKeyEventHandler(u"record");
    // Full deflection gives 100 either way although the range is uneven (32767 against -32768),
    // and 16384 / 32767 gives 50. Axis 9 lies beyond SDL's named axes and sends nothing.
    m_mouse.ControllerAxisHandler(0, 32767, 2);
    m_mouse.ControllerAxisHandler(0, -32768, 2);
    m_mouse.ControllerAxisHandler(0, 16384, 2);
    m_mouse.ControllerAxisHandler(9, 16384, 2);
    EXPECT_EQ(Seen(), "6,LEFTX,100,2;6,LEFTX,-100,2;6,LEFTX,50,2;");

    const TZorObjRef buttonUp = KeyAction(1010003);
    m_mouse.BuildKeyActions();
    m_mouse.ControllerButtonUpHandler(2, 0);
    EXPECT_TRUE(Started(buttonUp));
    EXPECT_EQ(GetControllerAxisName(5), u"TRIGGERRIGHT");
}

TEST_F(KeyInputTest, TextInputCarriesTheTypedText)
{
    m_mouse.AddKeyEventHandler(u"record");
    // Typed text travels in the name field, with 0 as the key code.
    m_mouse.KeyEventHandler(3, u"é", 0, 0);
    EXPECT_EQ(Seen(), "3,é,0,0;");
}

TEST_F(KeyInputTest, NothingArrivesDuringASceneChange)
{
    const TZorObjRef space = KeyAction(32);
    m_mouse.BuildKeyActions();
    m_mouse.AddKeyEventHandler(u"record");
    // With the flag set both entry points drop their event, though a handler and a matching action
    // are ready.
    m_mouse.sceneControl.changing = true;
    m_mouse.KeyEventHandler(1, wxString(), 32, 0);
    m_mouse.ControllerAxisHandler(0, 100, 0);
    EXPECT_EQ(Seen(), "");
    EXPECT_FALSE(Started(space));
}

TEST_F(KeyInputTest, EventsTheConsoleTakesNeverReachTheLuaHandlersOrKeyActions)
{
    const TZorObjRef tab = KeyAction(SDLK_TAB);
    m_mouse.BuildKeyActions();
    m_mouse.AddKeyEventHandler(u"record");
    // Tab opens the console, and neither its press nor its release gets past it; the x typed in
    // between lands in the console's input.
    m_mouse.KeyEventHandler(1, wxString(), SDLK_TAB, 0);
    m_mouse.KeyEventHandler(3, u"x", 0, 0);
    m_mouse.KeyEventHandler(2, wxString(), SDLK_TAB, 0);
    EXPECT_EQ(Seen(), "");
    EXPECT_FALSE(Started(tab));
    EXPECT_EQ(m_mouse.GetConsole().GetInput(), u"x");
    m_mouse.KeyEventHandler(4, wxString(), 32, 0);
    EXPECT_EQ(Seen(), "4,Space,32,0;") << "gamepad buttons pass the open console";

    m_mouse.GetConsole().SetOpen(false);
    m_mouse.KeyEventHandler(3, u"y", 0, 0);
    EXPECT_EQ(Seen(), "4,Space,32,0;3,y,0,0;");
}

} // namespace
