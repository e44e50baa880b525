// Mouse interactions on managed objects: the execution types of each click, matching the
// actions, the walk to the object first, the item's own actions, the active command returning
// to the standard one, and items becoming the used item.

#include <gtest/gtest.h>

#include "qjplayer/interactiontestgame.h"
#include "qjplayer/runtime/itemGame.h"

namespace
{

/// A scene object that counts its closing steps.
class TCountingFinish : public TMObject
{
  public:
    using TMObject::TMObject;
    // The count goes up before the base class does its own finishing, so the object still behaves
    // as a plain TMObject and the tests can tell a click that reached its closing step from one
    // that did not.
    void FinishEvent(const TObjectEvent& event, TObjectEventResult& result) override
    {
        ++finishes;
        TMObject::FinishEvent(event, result);
    }
    int finishes = 0;
};

using ObjectEventTest = InteractionTest;

// The same click is handled twice. Away from the door it only records the destination object and
// the event's kind. After the walk, the second call finds the character in place and starts the
// action.
TEST_F(ObjectEventTest, WalkFirstCommandActionWaitsForTheCharacterAndStartsOnArrival)
{
    const TZorObjRef door = MakeObject("door");
    const TZorObjRef open =
        AddAction(door, XmlId::ObjectActions, eExecutionTypeActionCommand, m_use, TZorObjRef());
    TCountingFinish object(door, true);
    // The character starts at (100, 500), so the door is 300 pixels away and the click cannot run
    // its action on the spot.
    object.SetPosition(400, 500);

    object.HandleEvent(Event(1, m_use));
    EXPECT_TRUE(GetRunningActionList().empty()) << "the character stands elsewhere";
    EXPECT_EQ(m_hero.GetLink(XmlId::CharacterDestinationObject), door);
    EXPECT_EQ(GameRow().GetInt(XmlId::GameDestinationEvent), 1);
    EXPECT_EQ(m_interaction.actionText.recordedKinds, std::vector<int>{1});
    EXPECT_EQ(object.finishes, 1);
    EXPECT_EQ(GameRow().GetLink(XmlId::GameActiveCommand), m_use) << "nothing ran: the command stays";

    // The character walks there; arriving, it has the recorded click executed on the object.
    for (int step = 0; step < 100 && m_interaction.actionText.executed.empty(); ++step) {
        // The clock is moved by hand, 100 ms a step. The bound of 100 steps, ten seconds of game
        // time, makes a walk that never arrives fail the checks below instead of hanging the test.
        m_clock.Advance(100);
        m_character->WalkStep();
    }
    // The action text here only notes the object it was asked to execute. The action list is
    // therefore still empty after arrival, and the test has to give the click again itself.
    EXPECT_EQ(m_interaction.actionText.executed, std::vector<TZorObjRef>{door});
    EXPECT_EQ(m_hero.GetPoint(XmlId::CharacterPosition), wxPoint(400, 500));
    EXPECT_TRUE(GetRunningActionList().empty());

    // The tracker's execution is the same click, now with the character at the object.
    object.HandleEvent(Event(1, m_use));
    EXPECT_EQ(RunningDefinitions(), std::vector<TZorObjRef>{open});
}

// The door has an action that matches the command, so only the event's kind keeps it from being
// handled: no action, no walk, and the active command is left alone.
TEST_F(ObjectEventTest, KindZeroDoesNothing)
{
    const TZorObjRef door = MakeObject("door");
    AddAction(door, XmlId::ObjectActions, eExecutionTypeActionCommand, m_use, TZorObjRef());
    TCountingFinish object(door, true);
    object.SetPosition(400, 500);
    object.HandleEvent(Event(0, m_use));
    EXPECT_TRUE(GetRunningActionList().empty());
    EXPECT_TRUE(m_hero.GetLink(XmlId::CharacterDestinationObject).IsEmpty());
    EXPECT_EQ(m_interface.GetLink(XmlId::InterfaceActiveCommand), m_use);
}

TEST_F(ObjectEventTest, ImmediateActionWithAlignmentTurnsTheCharacterToTheObject)
{
    GameRow().SetBool(XmlId::GameAlignCharacterOnImExecution, true, 2);
    const TZorObjRef sign = MakeObject("sign");
    const TZorObjRef read =
        AddAction(sign, XmlId::ObjectActions, eExecutionTypeActionCommandIm, m_use, TZorObjRef());
    TMObject object(sign, true);
    object.SetPosition(100, 300); // straight above the character
    // The object is 200 pixels away, yet the action runs at once: an immediate action needs no
    // walk, and the character only turns.
    object.HandleEvent(Event(1, m_use));
    EXPECT_EQ(RunningDefinitions(), std::vector<TZorObjRef>{read});
    // The object has the same x and a smaller y, 300 against 500, so 90 is the direction up the
    // screen.
    EXPECT_EQ(m_hero.GetInt(XmlId::CharacterDirection), 90);
}

TEST_F(ObjectEventTest, InAMenuOnlyTheImmediateLeftClickIsTriedAndNothingFinishes)
{
    m_scene.SetBool(XmlId::SceneIsMenu, true, 2);
    const TZorObjRef button = MakeObject("menu entry");
    AddAction(button, XmlId::ObjectActions, eExecutionTypeActionCommandIm, m_use, TZorObjRef());
    TCountingFinish object(button, true);
    // The object stands where the character does, so distance cannot be the reason that nothing
    // runs.
    object.SetPosition(100, 500);
    object.HandleEvent(Event(1, m_use));
    EXPECT_TRUE(GetRunningActionList().empty()) << "a command action is not tried in a menu";
    EXPECT_EQ(object.finishes, 0);

    // This action is added after the object was built and clicked once, so the second click passes
    // only if the object's actions are looked up anew for each event.
    const TZorObjRef click =
        AddAction(button, XmlId::ObjectActions, eExecutionTypeLeftMouseClickIm, TZorObjRef(), TZorObjRef());
    object.HandleEvent(Event(1, m_use));
    EXPECT_EQ(RunningDefinitions(), std::vector<TZorObjRef>{click});
    EXPECT_EQ(object.finishes, 0);
}

// The lists are compared with their order, so a type moved within a list fails as a missing one
// does. A menu shortens them: kind 1 keeps only 7 of {7, 10, 18}, and kind 2 only 16 of {0, 16}.
TEST_F(ObjectEventTest, ExecutionTypesOfEachKind)
{
    struct Case {
        int kind;
        bool menu;
        bool withItem;
        bool picked;
        std::vector<int32_t> types;
    };
    const std::vector<Case> cases{
        {1, false, false, false, {7, 10, 18}},
        {1, false, true, true, {7, 3, 25, 20, 26}},
        {1, false, true, false, {7, 11, 21, 19, 22}},
        {1, true, false, false, {7}},
        {2, false, false, false, {0, 16}},
        {2, true, false, false, {16}},
        {3, false, false, false, {12, 13}},
        {4, false, false, false, {14, 15}},
        {5, false, false, false, {1}},
        {6, false, false, false, {2}},
        {7, false, false, false, {33, 34}},
        {8, false, false, false, {35}},
        {9, false, false, false, {36}},
        {0, false, false, false, {}},
    };
    const TZorObjRef key = MakeObject("key");
    TMObject object(MakeObject("chest"), true);
    for (const Case& c : cases) {
        // Written for each case, because the scene row is shared and a menu case would otherwise
        // change the ones after it.
        m_scene.SetBool(XmlId::SceneIsMenu, c.menu, 2);
        std::vector<int32_t> types;
        TObjectEventResult result;
        object.BuildExecutionTypes(Event(c.kind, m_use, c.withItem ? key : TZorObjRef(), c.picked), types,
                                   result);
        EXPECT_EQ(types, c.types) << "kind " << c.kind << " menu " << c.menu << " item " << c.withItem;
        EXPECT_EQ(result.itemPicked, c.picked);
    }
}

// Kind 3 builds the types 12 and 13, neither of which is in kind 1's lists. The lamp has only a
// left click action, so its running shows that the double click falls back to the single click.
TEST_F(ObjectEventTest, DoubleClickWithoutItsOwnActionRunsTheClickAction)
{
    const TZorObjRef lamp = MakeObject("lamp");
    const TZorObjRef click =
        AddAction(lamp, XmlId::ObjectActions, eExecutionTypeLeftMouseClickIm, TZorObjRef(), TZorObjRef());
    TMObject object(lamp, true);
    object.HandleEvent(Event(3, m_use));
    EXPECT_EQ(RunningDefinitions(), std::vector<TZorObjRef>{click});
}

TEST_F(ObjectEventTest, AnyObjectWalkFirstActionLetsALaterSpecificOneMatch)
{
    const TZorObjRef key = MakeObject("key");
    const TZorObjRef door = MakeObject("door");
    // Added first, so it is met before the specific action. It matches the key as any object but
    // needs a walk, and the search must go on past it to the immediate action for the key.
    AddAction(door, XmlId::ObjectActions, eExecutionTypeActionCommand, m_use, m_game.GetAnyObject());
    const TZorObjRef specific =
        AddAction(door, XmlId::ObjectActions, eExecutionTypeActionCommandIm, m_use, key);
    TMObject object(door, true);
    object.SetPosition(400, 500);
    object.HandleEvent(Event(1, m_use, key));
    EXPECT_EQ(RunningDefinitions(), std::vector<TZorObjRef>{specific});
}

TEST_F(ObjectEventTest, AnItemsOwnOtherActionFiresWithTheClickedObjectAsFixture)
{
    const TZorObjRef key = MakeObject("key");
    const TZorObjRef door = MakeObject("door");
    // The action belongs to the key and names the door, while the door has none of its own. It
    // runs although the door is 300 pixels from the character.
    const TZorObjRef unlock =
        AddAction(key, XmlId::ObjectActions, eExecutionTypeActionCommandImOther, m_use, door);
    TMObject object(door, true);
    object.SetPosition(400, 500);
    object.HandleEvent(Event(1, m_use, key));
    EXPECT_EQ(RunningDefinitions(), std::vector<TZorObjRef>{unlock});
}

// Behaviour 1 keeps the clicked command, 2 returns to the standard one only when an action ran,
// and 0 returns either way. The six cases cover each behaviour with and without an action.
TEST_F(ObjectEventTest, CommandBehaviourDecidesWhenTheStandardCommandReturns)
{
    struct Case {
        int behaviour;
        bool withAction;
        bool backToStandard;
    };
    const std::vector<Case> cases{
        {1, true, false},  {1, false, false}, {2, true, true},
        {2, false, false}, {0, true, true},   {0, false, true},
    };
    for (const Case& c : cases) {
        GameRow().SetInt(XmlId::GameCommandBehaviour, c.behaviour, 2);
        // Sets the command again, since an earlier case may have left the standard one active.
        m_interface.AddLink(XmlId::InterfaceActiveCommand, m_use, false);
        // A new chest for each case, so that an action added for one case is not found by the
        // next.
        const TZorObjRef chest = MakeObject("chest");
        if (c.withAction)
            AddAction(chest, XmlId::ObjectActions, eExecutionTypeActionCommand, m_use, TZorObjRef());
        TMObject object(chest, true);
        object.SetPosition(100, 500); // at the character: an action runs, or the character comments
        object.HandleEvent(Event(1, m_use));
        EXPECT_EQ(GetRunningActionList().size(), c.withAction ? 1u : 0u);
        EXPECT_EQ(m_interface.GetLink(XmlId::InterfaceActiveCommand), c.backToStandard ? m_standard : m_use)
            << "behaviour " << c.behaviour << " action " << c.withAction;
        // Without this, the next case would count the action still running from this one.
        DeleteAllActions();
    }
}

// Command types 1 and 2 make the item the used one without picking it up. Type 0 does so only when
// both the button and the game allow dragging, and then the item is picked as well; the last case
// shows that the button's flag alone is not enough.
TEST_F(ObjectEventTest, ItemClickedWithCombiningCommandBecomesTheUsedItem)
{
    struct Case {
        int commandType;
        bool draggable;
        bool draggableItems;
        bool used;
        bool picked;
    };
    const std::vector<Case> cases{
        {1, false, false, true, false}, {2, false, false, true, false}, {0, false, false, false, false},
        {0, true, true, true, true},    {0, true, false, false, false},
    };
    for (const Case& c : cases) {
        // The used item and its picked flag live in the game row and outlast a case, so both are
        // reset before each click.
        GameRow().ClearLink(XmlId::GameUsedItem, false);
        GameRow().SetBool(XmlId::GameUsedItemPicked, false, 2);
        GameRow().SetBool(XmlId::GameDraggableItems, c.draggableItems, 2);
        m_use.SetInt(XmlId::ButtonCommandType, c.commandType, 2);
        m_use.SetBool(XmlId::ButtonDraggable, c.draggable, 2);
        const TZorObjRef coin = MakeObject("coin");
        THItem item(coin, true);
        item.HandleEvent(Event(1, m_use));
        EXPECT_EQ(GameRow().GetLink(XmlId::GameUsedItem) == coin, c.used) << "command type " << c.commandType;
        EXPECT_EQ(GameRow().GetBool(XmlId::GameUsedItemPicked), c.picked) << "command type " << c.commandType;
        EXPECT_TRUE(GetRunningActionList().empty());
    }
}

} // namespace
