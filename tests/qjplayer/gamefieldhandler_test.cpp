// The game row's field handler: scroll speed, hold time, the active command with the item on
// the cursor, the cursor's visibility, the quake and the used item.

#include <algorithm>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "qjplayer/actiontestgame.h"
#include "qjplayer/control/gameFieldHandler.h"
#include "qjplayer/control/masterServices.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjtables/rowWrappers.h"
#include "support/recordingcursor.h"

namespace
{

class TFieldGameControl : public TFakeGameControlOn<THGameControl>
{
  public:
    using TFakeGameControlOn<THGameControl>::TFakeGameControlOn;
    std::vector<TGInterface*> GetInterfaces() const override { return interfaces; }
    std::vector<TGInterface*> interfaces;
};

class GameFieldHandlerTest : public ActionGameTest
{
  protected:
    static TMasterControlParts CursorParts(std::vector<std::string>& calls)
    {
        TMasterControlParts parts;
        parts.m_pCursorControl = std::make_unique<TRecordingCursor>(calls);
        return parts;
    }
    GameFieldHandlerTest() : m_handler(&m_game, CursorParts(m_cursorCalls))
    {
        m_handler.RegisterAsListener();
        m_interface = m_game.CreateObject(eInterfaces, GameRow(), XmlId::GameInterfaces);
        m_plain = MakeCommand("use", false);
        m_drag = MakeCommand("drag", true);
        m_coin = m_game.CreateObject(eObjects, TZorObjRef(), -1);
    }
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
        GameRow().AddLink(XmlId::GameUsedItem, m_coin, false);
        GameRow().SetBool(XmlId::GameUsedItemPicked, true, 2);
    }

    std::vector<std::string> m_cursorCalls;
    TFieldGameControl m_handler;
    TZorObjRef m_interface;
    TZorObjRef m_plain;
    TZorObjRef m_drag;
    TZorObjRef m_coin;
};

TEST_F(GameFieldHandlerTest, ScrollSpeedAndHoldTime)
{
    GameRow().SetInt(XmlId::GameScrollSpeed, 250, 0);
    EXPECT_FLOAT_EQ(m_handler.GetScrollSpeed(), 0.25f);
    GameRow().SetInt(XmlId::GameHoldTime, 700, 0);
    EXPECT_EQ(GetMouseHoldTime(), 700);
}

TEST_F(GameFieldHandlerTest, NonDraggableCommandDropsTheItemOnTheCursor)
{
    HangCoin();
    GameRow().AddLink(XmlId::GameActiveCommand, m_plain, true);
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameUsedItem).IsEmpty());
    EXPECT_FALSE(GameRow().GetBool(XmlId::GameUsedItemPicked));
    EXPECT_EQ(m_interface.GetLink(XmlId::InterfaceActiveCommand), m_plain);
    EXPECT_EQ(m_cursorCalls.front(), "SelectCursor " + std::to_string(m_plain.GetId().GetNumber()) + " 0");
    EXPECT_NE(std::find(m_cursorCalls.begin(), m_cursorCalls.end(), "RemoveItemCursor"), m_cursorCalls.end());
}

TEST_F(GameFieldHandlerTest, DraggableCommandKeepsTheItemOnTheCursor)
{
    HangCoin();
    GameRow().AddLink(XmlId::GameActiveCommand, m_drag, true);
    EXPECT_EQ(GameRow().GetLink(XmlId::GameUsedItem), m_coin);
    EXPECT_TRUE(GameRow().GetBool(XmlId::GameUsedItemPicked));
    EXPECT_EQ(m_interface.GetLink(XmlId::InterfaceActiveCommand), m_drag);
}

TEST_F(GameFieldHandlerTest, UsedItemIsAppliedAgain)
{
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
    GameRow().SetInt(XmlId::GameQuakeForce, 5, 2);
    GameRow().SetInt(XmlId::GameQuakeSpeed, 40, 2);
    GameRow().SetBool(XmlId::GameQuake, true, 0);
    EXPECT_TRUE(m_handler.IsQuakeActive());
    EXPECT_EQ(m_handler.GetQuakeInterval(), 40);
    GameRow().SetInt(XmlId::GameQuakeSpeed, 0, 0);
    EXPECT_EQ(m_handler.GetQuakeInterval(), 1) << "restarted with a speed below 1";
    GameRow().SetBool(XmlId::GameQuake, false, 0);
    EXPECT_FALSE(m_handler.IsQuakeActive());
}

// The force is an author's number anywhere in the int range: the offsets drawn from it are
// made in 64 bits and stop at the range's ends.
TEST_F(GameFieldHandlerTest, QuakeOfAForceAtTheEndsOfTheIntRange)
{
    for (int force :
         {std::numeric_limits<int>::max(), 1 << 30, -(1 << 30), std::numeric_limits<int>::min()}) {
        GameRow().SetInt(XmlId::GameQuakeForce, force, 2);
        GameRow().SetBool(XmlId::GameQuake, false, 0);
        GameRow().SetBool(XmlId::GameQuake, true, 0);
        ASSERT_TRUE(m_handler.IsQuakeActive()) << force;
        const wxPoint offset = m_handler.GetQuakeOffset();
        if (force > 0) {
            EXPECT_GE(offset.x, -force) << force;
            EXPECT_LT(offset.x, force) << force;
        } else {
            // A negative force shakes by more than its size, as small negative forces do.
            EXPECT_GE(offset.x, std::min<int64_t>(-int64_t{force}, std::numeric_limits<int>::max())) << force;
        }
    }
}

TEST_F(GameFieldHandlerTest, UnregisteredControlIgnoresWrites)
{
    {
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
    m_handler.interfaces = {&hidden, &inventory};
    m_handler.GetShownInterfaces().push_back(TShownInterface{&inventory, m_interface});
    EXPECT_EQ(m_handler.GetActiveInterfaces(), std::vector<TGInterface*>{&inventory});
    TManagedObject* button = inventory.FindManagedObject(m_plain);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(m_handler.FindManagedObject(m_plain), button);
    GameRow().AddLink(XmlId::GameSavedObject, m_plain, true);
    EXPECT_EQ(m_handler.actionText.savedObject, button);
    GameRow().ClearLink(XmlId::GameSavedObject, true);
    EXPECT_EQ(m_handler.actionText.savedObject, nullptr);
    m_handler.GetShownInterfaces().clear();
    EXPECT_EQ(m_handler.FindManagedObject(m_plain), nullptr) << "only shown interfaces are searched";
}

} // namespace
