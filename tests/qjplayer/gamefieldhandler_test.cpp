// The game row's field handler: scroll speed, hold time, the active command with the item on
// the cursor, the cursor's visibility, the quake and the used item.

#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "qjplayer/actiontestgame.h"
#include "qjplayer/control/gameFieldHandler.h"
#include "qjplayer/control/masterServices.h"
#include "qjplayer/control/sceneControl.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjtables/rowWrappers.h"
#include "support/logcapture.h"
#include "support/recordingcursor.h"
#include "support/recordingrenderer.h"

namespace
{

// Puts the real field handling of THGameControl on top of the fake control. The interface list is
// filled by the test and holds raw pointers that the control does not own, so the interfaces a
// test puts there belong to that test. TakeCurrentCharacter is made public so that a test can
// choose the current character directly.
class TFieldGameControl : public TFakeGameControlOn<THGameControl>
{
  public:
    using TFakeGameControlOn<THGameControl>::TFakeGameControlOn;
    using THGameControl::TakeCurrentCharacter;
    std::vector<TGInterface*> GetInterfaces() const override { return interfaces; }
    std::vector<TGInterface*> interfaces;
};

// Each test writes to the game row and then checks what the registered handler did: to other
// fields of the row, to the interface that owns the command, and to the cursor, whose calls are
// recorded as text in m_cursorCalls. The handler is never told directly about a write; it learns
// of it as a listener.
class GameFieldHandlerTest : public ActionGameTest
{
  protected:
    // Static because it runs in the constructor's initializer list, before m_handler exists. The
    // recording cursor is handed the vector itself, so the vector must already be constructed and
    // must outlive the handler.
    static TMasterControlParts CursorParts(std::vector<std::string>& calls)
    {
        TMasterControlParts parts;
        parts.m_pCursorControl = std::make_unique<TRecordingCursor>(calls);
        return parts;
    }
    GameFieldHandlerTest() : m_handler(&m_game, CursorParts(m_cursorCalls))
    {
        // Without this the writes to the game row would not reach the handler, and the tests would
        // see only the plain row values.
        m_handler.RegisterAsListener();
        m_interface = m_game.CreateObject(eInterfaces, GameRow(), XmlId::GameInterfaces);
        m_plain = MakeCommand("use", false);
        m_drag = MakeCommand("drag", true);
        m_coin = m_game.CreateObject(eObjects, TZorObjRef(), -1);
    }
    // The command is created as a button of m_interface, which is how the handler can tell which
    // interface's active command to set when the game row gets this command. The two commands of
    // the fixture differ only in their name and in the draggable flag.
    TZorObjRef MakeCommand(const char* name, bool draggable)
    {
        TZorObjRef command = m_game.CreateObject(eButtons, m_interface, XmlId::InterfaceButtons);
        command.SetName(TUTF8String(name));
        command.SetInt(XmlId::ButtonType, kButtonTypeCommand, 2);
        command.SetBool(XmlId::ButtonDraggable, draggable, 2);
        return command;
    }
    /// The coin hangs on the cursor, written silently.
    void HangCoin() const
    {
        // Both writes must be silent. A reported write of the item would already put it on the
        // cursor and record a call, and the tests that check the recorded calls could no longer
        // tell what the command change itself caused.
        GameRow().AddLink(XmlId::GameUsedItem, m_coin, false);
        GameRow().SetBool(XmlId::GameUsedItemPicked, true, 2);
    }

    // Declared before m_handler: members are constructed in this order and destroyed in reverse,
    // so the vector is alive as long as the recording cursor inside the handler can append to it.
    std::vector<std::string> m_cursorCalls;
    TFieldGameControl m_handler;
    TZorObjRef m_interface;
    TZorObjRef m_plain;
    TZorObjRef m_drag;
    TZorObjRef m_coin;
};

/// The field handler with the scene control that the player runs: scene changes are real.
class TSceneFieldGameControl : public TFakeGameControlOn<THGameControl>
{
  public:
    using TFakeGameControlOn<THGameControl>::TFakeGameControlOn;
    // The scene control and the current scene row both come from the same real object, so code
    // that asks the control for either one sees the state that ChangeScene has left.
    TSceneControl& GetSceneControl() override { return scenes; }
    TZorObjRef GetCurrentSceneRow() const override { return scenes.GetCurrentSceneRow(); }
    // Does nothing, so that entering a scene does not move the view in these tests.
    void ScrollToCharacter(const TZorObjRef&) override {}
    /// The frames of a transition update through here.
    void Update() override
    {
        // The hook is empty except while a test has set it; calling an empty std::function would
        // throw.
        if (onUpdate)
            onUpdate();
    }
    TGSceneControl scenes;
    std::function<void()> onUpdate;
};

// Counts scene entries and exits in one number. Every event has a decimal place of its own:
// kitchen entered 1, left 10, cellar entered 100, left 1000. A counter of 111 therefore means
// kitchen entered, kitchen left and cellar entered, once each, and an event that ran twice shows
// as a 2 in its place.
class GameFieldHandlerSceneTest : public ActionGameTest
{
  protected:
    GameFieldHandlerSceneTest() : m_handler(&m_game)
    {
        m_handler.RegisterAsListener();
        m_kitchen = MakeScene("kitchen", 1, 10);
        m_cellar = MakeScene("cellar", 100, 1000);
    }
    /// A scene whose entry adds entered to the counter and whose exit adds left.
    TZorObjRef MakeScene(const char* name, int entered, int left)
    {
        TZorObjRef scene = m_game.CreateObject(eScenes, GameRow(), XmlId::GameSceneLinks);
        scene.SetName(TUTF8String(name));
        // Creates two actions on the scene, one per execution type, each with a single part that
        // adds its amount to the shared counter.
        for (const auto& [type, amount] : {std::pair{kSceneEntered, entered}, std::pair{kSceneLeft, left}}) {
            TZorObjRef action = m_game.CreateObject(eActions, scene, XmlId::SceneActions);
            action.SetInt(XmlId::ActionExecutionType, type, 0);
            AddPart(action, Add(amount));
        }
        return scene;
    }
    static constexpr int kSceneEntered = 31;
    static constexpr int kSceneLeft = 32;

    TSceneFieldGameControl m_handler;
    TZorObjRef m_kitchen;
    TZorObjRef m_cellar;
};

TEST_F(GameFieldHandlerTest, ScrollSpeedAndHoldTime)
{
    GameRow().SetInt(XmlId::GameScrollSpeed, 250, 0);
    // The row holds the speed in thousandths: 250 is read back as 0.25.
    EXPECT_FLOAT_EQ(m_handler.GetScrollSpeed(), 0.25f);
    GameRow().SetInt(XmlId::GameHoldTime, 700, 0);
    EXPECT_EQ(GetMouseHoldTime(), 700);
}

// A part or a script that writes the scroll character hands the view to that character (the
// current one when the row names none), as a load of the same row does.
TEST_F(GameFieldHandlerTest, AWrittenScrollCharacterIsTheOneTheViewFollows)
{
    const TZorObjRef scene = m_game.CreateObject(eScenes, TZorObjRef(), -1);
    const TZorObjRef keeperRow = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    const TZorObjRef mothRow = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    THCharacter keeper(keeperRow, scene), moth(mothRow, scene);
    // The link on the game row names a character row, while GetScrollCharacter returns a runtime
    // character, so the handler needs both in its list to get from the one to the other.
    m_handler.characters = {&keeper, &moth};
    m_handler.TakeCurrentCharacter(&keeper);
    ASSERT_EQ(m_handler.GetScrollCharacter(), &keeper);
    GameRow().AddLink(XmlId::GameScrollCharacter, mothRow, true);
    EXPECT_EQ(m_handler.GetScrollCharacter(), &moth);
    // With the link gone the handler falls back to the current character, which is the keeper
    // taken above, and does not stay with the moth.
    GameRow().ClearLink(XmlId::GameScrollCharacter, true);
    EXPECT_EQ(m_handler.GetScrollCharacter(), &keeper);
}

TEST_F(GameFieldHandlerTest, NonDraggableCommandDropsTheItemOnTheCursor)
{
    HangCoin();
    // Reported write, so the handler runs: it selects the command's cursor, passes the command on
    // to the interface that owns the button and, as this command cannot be dragged, takes the coin
    // off the cursor and clears the picked flag.
    GameRow().AddLink(XmlId::GameActiveCommand, m_plain, true);
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameUsedItem).IsEmpty());
    EXPECT_FALSE(GameRow().GetBool(XmlId::GameUsedItemPicked));
    EXPECT_EQ(m_interface.GetLink(XmlId::InterfaceActiveCommand), m_plain);
    // The command's cursor has to be selected first. The removal of the item is only searched for,
    // because its place among the later calls is not fixed here.
    EXPECT_EQ(m_cursorCalls.front(), "SelectCursor " + std::to_string(m_plain.GetId().GetNumber()) + " 0");
    EXPECT_NE(std::find(m_cursorCalls.begin(), m_cursorCalls.end(), "RemoveItemCursor"), m_cursorCalls.end());
}

TEST_F(GameFieldHandlerTest, DraggableCommandKeepsTheItemOnTheCursor)
{
    HangCoin();
    // Same write and same starting state as in the test above; only the draggable flag differs, so
    // the coin that stays is due to that flag alone.
    GameRow().AddLink(XmlId::GameActiveCommand, m_drag, true);
    EXPECT_EQ(GameRow().GetLink(XmlId::GameUsedItem), m_coin);
    EXPECT_TRUE(GameRow().GetBool(XmlId::GameUsedItemPicked));
    EXPECT_EQ(m_interface.GetLink(XmlId::InterfaceActiveCommand), m_drag);
}

TEST_F(GameFieldHandlerTest, UsedItemIsAppliedAgain)
{
    // The flag is set silently first, so that the write of the item is the only thing the handler
    // reacts to. It then makes exactly one cursor call and must leave the flag set.
    GameRow().SetBool(XmlId::GameUsedItemPicked, true, 2);
    GameRow().AddLink(XmlId::GameUsedItem, m_coin, true);
    EXPECT_TRUE(GameRow().GetBool(XmlId::GameUsedItemPicked));
    EXPECT_EQ(m_cursorCalls,
              std::vector<std::string>{"SetItemCursor " + std::to_string(m_coin.GetId().GetNumber())});
    m_cursorCalls.clear();
    GameRow().ClearLink(XmlId::GameUsedItem, true);
    EXPECT_FALSE(GameRow().GetBool(XmlId::GameUsedItemPicked)) << "no item: not picked";
    EXPECT_EQ(m_cursorCalls.back(), "RemoveItemCursor");
}

// The cursor shows only when neither the hide flag nor a current text stands against it. The steps
// remove the two reasons in both orders, and each removal must look at the other reason too
// instead of just showing the cursor.
TEST_F(GameFieldHandlerTest, CursorIsVisibleWithoutTextAndHideFlag)
{
    TCursorControl& cursor = *m_handler.GetCursorControl();
    GameRow().SetBool(XmlId::GameHideCursor, true, 0);
    EXPECT_FALSE(cursor.IsVisible());
    const TZorObjRef text = m_game.CreateObject(eTexts, TZorObjRef(), -1);
    GameRow().AddLink(XmlId::GameCurrentText, text, true);
    GameRow().ClearLink(XmlId::GameCurrentText, true);
    EXPECT_FALSE(cursor.IsVisible()) << "the hide flag outlasts the text";
    GameRow().AddLink(XmlId::GameCurrentText, text, true);
    GameRow().SetBool(XmlId::GameHideCursor, false, 0);
    EXPECT_FALSE(cursor.IsVisible()) << "a text runs";
    GameRow().ClearLink(XmlId::GameCurrentText, true);
    EXPECT_TRUE(cursor.IsVisible());
}

TEST_F(GameFieldHandlerTest, QuakeStartsAndStops)
{
    // Force and speed go in silently; the handler reads them when the reported write of the quake
    // flag starts the quake.
    GameRow().SetInt(XmlId::GameQuakeForce, 5, 2);
    GameRow().SetInt(XmlId::GameQuakeSpeed, 40, 2);
    GameRow().SetBool(XmlId::GameQuake, true, 0);
    EXPECT_TRUE(m_handler.IsQuakeActive());
    EXPECT_EQ(m_handler.GetQuakeInterval(), 40);
    // A reported speed change during a quake restarts it. The interval is kept at 1 or more, so a
    // speed of 0 gives 1.
    GameRow().SetInt(XmlId::GameQuakeSpeed, 0, 0);
    EXPECT_EQ(m_handler.GetQuakeInterval(), 1) << "restarted with a speed below 1";
    GameRow().SetBool(XmlId::GameQuake, false, 0);
    EXPECT_FALSE(m_handler.IsQuakeActive());
}

TEST_F(GameFieldHandlerTest, QuakeForcesAtTheIntRangesEndsShakeWithoutOverflow)
{
    // The force comes from an action part or a savegame; twice the largest one overflowed.
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    Start(MakeAction("quake", {Part(ActionCommand::EARTHQUAKE, 0, kMax, 40)}));
    ASSERT_TRUE(m_handler.IsQuakeActive());
    // The offset is minus the force plus a random part that starts at 0. With the largest force
    // both axes must stay within 32767 of the lower end; a doubled force that had wrapped round
    // would break this.
    for (const int offset : {m_handler.GetQuakeOffset().x, m_handler.GetQuakeOffset().y}) {
        EXPECT_GE(offset, -kMax);
        EXPECT_LE(offset, -kMax + 32767);
    }
    // The smallest int has no positive counterpart: its negation, 2147483648, is one more than
    // kMax. The offset therefore has to stop at kMax on both axes instead of overflowing.
    GameRow().SetInt(XmlId::GameQuakeForce, kMin, 2);
    GameRow().SetBool(XmlId::GameQuake, true, 0);
    EXPECT_EQ(m_handler.GetQuakeOffset(), wxPoint(kMax, kMax)) << "beyond the range: its end";
    GameRow().SetInt(XmlId::GameQuakeForce, 5, 2);
    // The flag is already true here, so the test also relies on the write of an equal value
    // starting the quake anew with the force set silently before it. For force 5 the offsets run
    // from -5 to 4.
    GameRow().SetBool(XmlId::GameQuake, true, 0);
    for (const int offset : {m_handler.GetQuakeOffset().x, m_handler.GetQuakeOffset().y}) {
        EXPECT_GE(offset, -5);
        EXPECT_LT(offset, 5);
    }
}

TEST_F(GameFieldHandlerTest, UnregisteredControlIgnoresWrites)
{
    {
        // Lives only to the end of this block. Had its destruction left it registered, the write
        // below would call into a dead object.
        TFieldGameControl other(&m_game);
        other.RegisterAsListener();
    }
    GameRow().SetInt(XmlId::GameScrollSpeed, 500, 0);
    EXPECT_FLOAT_EQ(m_handler.GetScrollSpeed(), 0.5f) << "the destroyed control left the row";
}

TEST_F(GameFieldHandlerTest, SavedObjectIsTheButtonOfAShownInterface)
{
    THInterface inventory(m_interface);
    const TZorObjRef other = m_game.CreateObject(eInterfaces, GameRow(), XmlId::GameInterfaces);
    THInterface hidden(other);
    // Both interfaces are known to the control but only the inventory is in the shown list. The
    // hidden one comes first, so a search that ignored the shown list would meet it first.
    m_handler.interfaces = {&hidden, &inventory};
    m_handler.GetShownInterfaces().push_back(TShownInterface{&inventory, m_interface});
    EXPECT_EQ(m_handler.GetActiveInterfaces(), std::vector<TGInterface*>{&inventory});
    TManagedObject* button = inventory.FindManagedObject(m_plain);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(m_handler.FindManagedObject(m_plain), button);
    // The row stores a link to the button's row; the handler turns it into a pointer to the
    // runtime button by searching the shown interfaces, and clearing the link sets the pointer
    // back to null.
    GameRow().AddLink(XmlId::GameSavedObject, m_plain, true);
    EXPECT_EQ(m_handler.actionText.savedObject, button);
    GameRow().ClearLink(XmlId::GameSavedObject, true);
    EXPECT_EQ(m_handler.actionText.savedObject, nullptr);
    m_handler.GetShownInterfaces().clear();
    EXPECT_EQ(m_handler.FindManagedObject(m_plain), nullptr) << "only shown interfaces are searched";
}

TEST_F(GameFieldHandlerSceneTest, AChangeLeavesTheShownSceneAndEntersTheNewOneOnce)
{
    // No scene is shown yet, so only the kitchen's entry counts and nothing is left.
    m_handler.scenes.ChangeScene(m_kitchen, false, false);
    ASSERT_EQ(Counter(), 1) << "the kitchen entered";
    Frame();
    m_handler.scenes.ChangeScene(m_cellar, false, false);
    EXPECT_EQ(Counter(), 1 + 10 + 100) << "the kitchen left, the cellar entered";
    EXPECT_EQ(GameRow().GetLink(XmlId::GameCurrentScene), m_cellar);
    EXPECT_EQ(m_handler.scenes.GetCurrentSceneRow(), m_cellar);
    EXPECT_FALSE(m_handler.scenes.IsChangingScene());
    // A script's write of the link is still a change.
    Frame();
    // The link write takes the same way as ChangeScene: the cellar's exit adds 1000 and the
    // kitchen's second entry another 1, giving 1112 in all.
    GameRow().AddLink(XmlId::GameCurrentScene, m_kitchen, true);
    EXPECT_EQ(Counter(), 1 + 10 + 100 + 1000 + 1);
    EXPECT_EQ(m_handler.scenes.GetCurrentSceneRow(), m_kitchen);
}

TEST_F(GameFieldHandlerSceneTest, AWriteOfTheSceneDuringATransitionIsRefused)
{
    // The attic's amounts lie above those of the other scenes, so even a short visit to it would
    // show in the counter.
    const TZorObjRef attic = MakeScene("attic", 10000, 100000);
    TRecordingRenderer renderer;
    // Fade-out only, fade-in only (the scenes drawn apart), both halves.
    for (const int effect : {2, 4, 3}) {
        // Every round starts from the kitchen without a transition. The change itself runs entry
        // and exit actions, so the counter is set to 0 only afterwards.
        m_handler.scenes.ChangeScene(m_kitchen, false, false);
        Frame();
        m_counter.SetInt(XmlId::ValueInt, 0, 0);
        GameRow().SetInt(XmlId::GameFadeEffect, effect, 0);
        GameRow().SetInt(XmlId::GameFadeDelay, 0, 0);
        int writes = 0;
        // Runs inside the transition, from the control's Update. It counts every update but writes
        // the link only in the first one, so there is a single refused write per round.
        m_handler.onUpdate = [&] {
            if (writes++ == 0)
                GameRow().AddLink(XmlId::GameCurrentScene, attic, true);
        };
        TLogCapture log(eLogError);
        m_handler.scenes.ChangeScene(m_cellar, true, false);
        // The hook refers to the local counter of this round, so it must be gone before the round
        // ends and before the next frame.
        m_handler.onUpdate = nullptr;
        // Proves that the write really happened during the transition; without an update the
        // checks below would pass without testing anything.
        ASSERT_GT(writes, 0) << effect;
        EXPECT_EQ(Counter(), 10 + 100) << effect << ": the kitchen left, the cellar entered, the attic untouched";
        EXPECT_EQ(m_handler.scenes.GetCurrentSceneRow(), m_cellar) << effect;
        // The script had already put the attic into the link, so refusing the change also means
        // that the row ends up naming the cellar.
        EXPECT_EQ(GameRow().GetLink(XmlId::GameCurrentScene), m_cellar) << effect;
        EXPECT_TRUE(log.Contains("not changed to 'attic'")) << effect;
        Frame();
    }
}

TEST_F(GameFieldHandlerSceneTest, ARowThatIsNoSceneIsNeverShown)
{
    // The kitchen is the state that has to survive every case below.
    m_handler.scenes.ChangeScene(m_kitchen, false, false);
    Frame();
    const TZorObjRef hero = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    hero.SetName(TUTF8String("hero"));
    // An inventory item belongs to the game row, not to a scene.
    GameRow().SetName(TUTF8String("moth game"));
    const TZorObjRef key = m_game.CreateObject(eObjects, GameRow(), XmlId::GameItems);
    key.SetName(TUTF8String("key"));
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* named;
    };
    // One case for each way to ask for a scene, with the row that the log must name. For the
    // change to an object it is not the key but its owner that would be the scene, and the key
    // belongs to the game row, hence the game's name.
    const Case cases[] = {
        {"a change to a character", [&] { m_handler.scenes.ChangeScene(hero, true, false); }, "'hero'"},
        {"a change with a character to an item",
         [&] { m_handler.scenes.ChangeSceneWithCharacter(hero, key, false, wxPoint(5, 5), 90); }, "'key'"},
        {"a change to an item's owner", [&] { m_handler.scenes.ChangeSceneToObject(hero, key, false, -1); },
         "'moth game'"},
        {"a script's write of the link", [&] { GameRow().AddLink(XmlId::GameCurrentScene, hero, true); },
         "'hero'"},
    };
    for (const Case& c : cases) {
        m_counter.SetInt(XmlId::ValueInt, 0, 0);
        TLogCapture log(eLogError);
        c.change();
        // The frame gives a change that was only put off the chance to show itself before the
        // checks.
        Frame();
        EXPECT_EQ(m_handler.scenes.GetCurrentSceneRow(), m_kitchen) << c.what;
        EXPECT_EQ(GameRow().GetLink(XmlId::GameCurrentScene), m_kitchen) << c.what;
        EXPECT_EQ(Counter(), 0) << c.what << ": the kitchen is neither left nor entered again";
        EXPECT_FALSE(m_handler.scenes.IsChangingScene()) << c.what;
        EXPECT_TRUE(log.Contains("is not a scene")) << c.what;
        EXPECT_TRUE(log.Contains(c.named)) << c.what;
        // The refusal has to come before any scene field is read, since a character, an item or
        // the game row would log this message for such a field.
        EXPECT_FALSE(log.Contains("Tried to access invalid field")) << c.what;
    }
}

} // namespace
