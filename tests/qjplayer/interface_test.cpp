// Interfaces with their buttons and items: the scroll window over the items, the field handler's
// bounds, the placeholder hit test, the active command following conditions and clicks, the
// buttons' condition listeners and scale, the fade, and the items' placement and visibility.

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "qjplayer/inversematrixcases.h"

#include "graphicslib/paintControl.h"
#include "qjplayer/interactiontestgame.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjplayer/scripting/scriptValues.h"
#include "qjtables/condition.h"
#include "support/animationrows.h"
#include "support/logcapture.h"
#include "support/recordingrenderer.h"

namespace
{

// Builds the button, item and condition rows that the tests hang on the rows of InteractionTest. A
// test finishes the rows first and then constructs a TGInterface or THInterface on m_interface, as
// construction reads them. With a THInterface it goes on to write fields and checks what the field
// handlers made of them. The scripts' matrix, the shader callbacks and the current paint control
// live outside the test's locals, so tests that set them clear them again at their end.
class InterfaceTest : public InteractionTest
{
  protected:
    /// A button with a square border of 50 at x.
    TZorObjRef AddSlot(int type, const char* name, int x)
    {
        TZorObjRef button = AddButton(type, name);
        // The corners count as part of the square: x to x + 49 is 50 pixels, so the tests expect
        // the centre at x + 25, and neighbouring slots share no column (slot 0 ends at 49, slot 1
        // starts at 50).
        button.SetPoints(XmlId::ButtonPolygon, {{x, 0}, {x + 49, 0}, {x + 49, 49}, {x, 49}}, 2);
        return button;
    }
    /// Three placeholders at x 0, 50 and 100, scroll-up at 200 and scroll-down at 250.
    void AddInventorySlots()
    {
        // Slots are added from left to right because the order of the placeholders decides which
        // item lands where: slot i shows the item at the scroll position + i.
        for (int i = 0; i < 3; ++i)
            m_slots.push_back(AddSlot(kButtonTypePlaceholder, "slot", 50 * i));
        // The slots end at x 149, which leaves 150 to 199 free for clicks that must hit nothing.
        m_up = AddSlot(1, "up", 200);
        m_down = AddSlot(2, "down", 250);
    }
    TZorObjList MakeItems(int count)
    {
        // The rows share one name but are new at each call, so tests tell items apart by row or
        // address, and two calls give two disjoint lists.
        TZorObjList items;
        for (int i = 0; i < count; ++i)
            items.AddRef(MakeObject("item"));
        return items;
    }
    static std::vector<bool> ActiveItems(const TGInterface& interface)
    {
        // The flags are copied out in item order, so that one comparison covers the whole window,
        // the items before and after it included.
        std::vector<bool> active;
        for (const auto& item : interface.GetItems())
            active.push_back(item->IsActive());
        return active;
    }
    TZorObjRef MakeCondition(const char* name, bool variable)
    {
        // A variable condition gets its value from TSCondition::SetValue; the others are combined
        // from the conditions linked as ConditionCondition1 and ConditionCondition2. Buttons
        // listen to the variable ones at the ends of such chains.
        TZorObjRef condition = m_game.CreateObject(eConditions, TZorObjRef(), -1);
        condition.SetName(TUTF8String(name));
        condition.SetBool(XmlId::ConditionIsVariable, variable, 2);
        return condition;
    }

    // Filled by AddInventorySlots and empty without it. Index i is the slot at x 50 * i; the rows
    // are kept so that FindManagedObject can give the interface's own button for them.
    std::vector<TZorObjRef> m_slots;
    TZorObjRef m_up;
    TZorObjRef m_down;
};

/// A script host whose shader callback runs the test's code with the drawn object.
class TShaderCallbackHost : public TRecordingScriptHost
{
  public:
    bool CallLuaHookWithObject(const char*, const TZorObjRef& object) override
    {
        // Noted before onCall runs, so the callback already finds its own object in the list:
        // during the first call the size is 1, not 0.
        drawn.push_back(object);
        if (onCall)
            onCall();
        return true;
    }
    // Holds rows instead of the interface's objects, so the entries can still be compared after a
    // callback has replaced the items.
    std::vector<TZorObjRef> drawn;
    std::function<void()> onCall;
};

TEST_F(InterfaceTest, ScrollWindowShowsThreeOfSevenItems)
{
    AddInventorySlots();
    // Set before the interface exists. SetItems leaves it alone, as 2 lies inside seven items, and
    // the three slots then show the items 2, 3 and 4.
    m_interface.SetInt(XmlId::InterfaceItemsScrollPosition, 2, 2);
    THInterface interface(m_interface);
    interface.SetItems(MakeItems(7));
    EXPECT_EQ(interface.GetActivePlaceholderCount(), 3);
    EXPECT_EQ(ActiveItems(interface), (std::vector<bool>{false, false, true, true, true, false, false}));
    EXPECT_TRUE(interface.GetScrollUpButton()->IsActive());
    EXPECT_TRUE(interface.GetScrollDownButton()->IsActive());

    // Drawn in placeholder order: each shown item sits on the centre of its placeholder.
    TRecordingRenderer renderer;
    // Nothing is handed to Paint, yet its draws reach the renderer, which therefore has to be
    // constructed before this call. The centres are read afterwards because painting is what
    // places the items.
    interface.Paint();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(interface.GetItems()[static_cast<size_t>(2 + i)]->GetCentre(), wxPoint(50 * i + 25, 25));
    // A click on a placeholder gives the item drawn there.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(interface.HitTest(wxPoint(50 * i + 10, 10)),
                  interface.GetItems()[static_cast<size_t>(2 + i)].get());
    EXPECT_EQ(interface.HitTest(wxPoint(210, 10)), interface.GetScrollUpButton());
    // x 180 lies in the gap between the last slot, which ends at 149, and the scroll-up button,
    // which starts at 200.
    EXPECT_EQ(interface.HitTest(wxPoint(180, 10)), nullptr);
    TPaintControl::SetCurrent(nullptr);

    // Written with 0, so the field handler answers: the window moves to items 4 to 6 and the
    // buttons follow without another SetItems. Where a test only prepares a row it writes with 2.
    m_interface.SetInt(XmlId::InterfaceItemsScrollPosition, 4, 0);
    EXPECT_EQ(ActiveItems(interface), (std::vector<bool>{false, false, false, false, true, true, true}));
    EXPECT_TRUE(interface.GetScrollUpButton()->IsActive());
    EXPECT_FALSE(interface.GetScrollDownButton()->IsActive()) << "4 + 3 - 1 = 6 is the last item";
}

TEST_F(InterfaceTest, NegativeScrollPositionShowsNothingOnTheFirstPlaceholders)
{
    AddInventorySlots();
    TGInterface interface(m_interface); // without the field handler that would correct it
    interface.SetItems(MakeItems(7));
    // Slot i asks for item -2 + i, so slots 0 and 1 ask for -2 and -1, which do not exist, and
    // slot 2 gets item 0.
    m_interface.SetInt(XmlId::InterfaceItemsScrollPosition, -2, 2);
    interface.UpdateScrollButtons();
    TRecordingRenderer renderer;
    TLogCapture log;
    interface.Paint();
    // One message for each of the two slots with a negative index. The paint goes on after them,
    // which the centre of item 0 shows: the third slot starts at 100, so its centre is 125.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"assert failed: false in interfaceGame:624",
                                                     "assert failed: false in interfaceGame:624"}));
    EXPECT_EQ(interface.GetItems()[0]->GetCentre(), wxPoint(125, 25)) << "item 0 on the third placeholder";
    TPaintControl::SetCurrent(nullptr);
}

// A project or savegame may hold any scroll position, and with a step of 0 nothing brings it
// back: a position at the end of the int range shows no item, and no slot gives one.
TEST_F(InterfaceTest, ScrollPositionAtTheEndOfTheIntRangeShowsNoItem)
{
    AddInventorySlots();
    // With a step of 0 SetItems has no way to walk the position back, so the extreme value is
    // still there when the window is worked out.
    m_interface.SetInt(XmlId::InterfaceScrollStepSize, 0, 2);
    // The position plus the slot index leaves the int range from the second slot on. A sum that
    // wrapped round would be negative or could name an item by accident.
    m_interface.SetInt(XmlId::InterfaceItemsScrollPosition, std::numeric_limits<int>::max(), 2);
    TGInterface interface(m_interface); // without the field handler that would correct it
    interface.SetItems(MakeItems(2));
    EXPECT_EQ(m_interface.GetInt(XmlId::InterfaceItemsScrollPosition), std::numeric_limits<int>::max());
    EXPECT_EQ(ActiveItems(interface), (std::vector<bool>{false, false}));
    // Scrolling up stays possible since the position is above 0, while there is no item after it
    // to scroll down to.
    EXPECT_TRUE(interface.GetScrollUpButton()->IsActive());
    EXPECT_FALSE(interface.GetScrollDownButton()->IsActive());
    // The third slot is active but has no item, so the hit test answers with the placeholder
    // itself. The lookup from item to slot has to agree and finds no slot.
    EXPECT_EQ(interface.HitTest(wxPoint(110, 10)), interface.FindManagedObject(m_slots[2]));
    EXPECT_EQ(interface.FindPlaceholderForItem(interface.GetItems()[0].get()), nullptr);
    TRecordingRenderer renderer;
    interface.Paint();
    EXPECT_EQ(interface.GetItems()[0]->GetCentre(), wxPoint(0, 0)) << "placed on no slot";
    TPaintControl::SetCurrent(nullptr);
}

TEST_F(InterfaceTest, FieldHandlerKeepsTheScrollPositionInsideTheItems)
{
    AddInventorySlots();
    THInterface interface(m_interface);
    interface.SetItems(MakeItems(7));
    struct Case {
        int written;
        int stored;
    };
    // The bounds are 0 and the index of the last item, here 6, not the last full window: 9 and 7
    // become 6, -3 becomes 0 and 3 stays. At 6 the three slots would show a single item.
    for (const Case& c : std::vector<Case>{{9, 6}, {-3, 0}, {3, 3}, {7, 6}}) {
        m_interface.SetInt(XmlId::InterfaceItemsScrollPosition, c.written, 0);
        EXPECT_EQ(m_interface.GetInt(XmlId::InterfaceItemsScrollPosition), c.stored)
            << "written " << c.written;
    }
    // Without items the index of the last one would be -1, so the empty list has to end at the
    // lower bound 0.
    interface.SetItems(TZorObjList());
    m_interface.SetInt(XmlId::InterfaceItemsScrollPosition, 2, 0);
    EXPECT_EQ(m_interface.GetInt(XmlId::InterfaceItemsScrollPosition), 0) << "no item: 0";
}

TEST_F(InterfaceTest, SetItemsStepsTheScrollPositionBack)
{
    struct Case {
        int step;
        int position;
        int items;
        int stored;
    };
    constexpr int kMax = std::numeric_limits<int>::max();
    // The position goes back by whole steps until it is below the item count, and stops at 0. Step
    // 3 from 7 with 4 items gives 4, then 1; step 5 gives 2; with no items 2 - 3 falls below 0 and
    // gives 0. From kMax, step 7 ends at 1, the remainder of 2147483647 by 7.
    for (const Case& c : std::vector<Case>{{3, 7, 4, 1},
                                           {0, 7, 4, 7},
                                           {5, 7, 4, 2},
                                           {3, 2, 0, 0},
                                           {2, 1, 4, 1},
                                           {1, 4, 4, 3},
                                           // Near the int range's end: the steps are counted, not taken.
                                           {1, kMax, 4, 3},
                                           {2, kMax, 4, 3},
                                           {7, kMax, 4, 1},
                                           {kMax, kMax, 4, 0},
                                           {kMax, kMax - 1, 4, 0}}) {
        m_interface.SetInt(XmlId::InterfaceScrollStepSize, c.step, 2);
        m_interface.SetInt(XmlId::InterfaceItemsScrollPosition, c.position, 2);
        // A TGInterface, so that the result comes from SetItems alone: the field handler of a
        // THInterface would bound 7 to 3, where stepping by 3 has to give 1.
        TGInterface interface(m_interface);
        // Made before the clock starts, so the time covers SetItems and not the creation of the
        // rows.
        const TZorObjList items = MakeItems(c.items);
        const auto start = std::chrono::steady_clock::now();
        interface.SetItems(items);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(m_interface.GetInt(XmlId::InterfaceItemsScrollPosition), c.stored)
            << "step " << c.step << " position " << c.position << " items " << c.items;
        // Going from kMax to 3 by steps of 1 is more than two thousand million steps; taken one at
        // a time they would not fit into this limit.
        EXPECT_LT(took.count(), 500) << "step " << c.step << " position " << c.position;
    }
}

TEST_F(InterfaceTest, SetItemsKeepsItemsOfRowsShownAlready)
{
    AddInventorySlots();
    TGInterface interface(m_interface);
    const TZorObjList first = MakeItems(3);
    interface.SetItems(first);
    // The address is kept because identity is what counts: the object for the second row must move
    // from index 1 to index 0, not be made anew, or it would lose its running state.
    const TGItem* kept = interface.GetItems()[1].get();
    TZorObjList second;
    second.AddRef(TZorObjRef(first[1]));
    second.AddRef(MakeObject("new"));
    // Of the three old rows one is in the new list. Its item is taken over, the new row gets an
    // item of its own, and the rows left out can no longer be found in the interface.
    interface.SetItems(second);
    ASSERT_EQ(interface.GetItems().size(), 2u);
    EXPECT_EQ(interface.GetItems()[0].get(), kept);
    EXPECT_EQ(interface.FindManagedObject(TZorObjRef(second[1])), interface.GetItems()[1].get());
    EXPECT_EQ(interface.FindManagedObject(TZorObjRef(first[0])), nullptr) << "deleted";
}

TEST_F(InterfaceTest, HitTestCountsOnlyActivePlaceholders)
{
    AddInventorySlots();
    // A button without a condition counts as allowed, so the negation alone switches it off. It is
    // set before the interface is built, which evaluates the buttons.
    m_slots[1].SetBool(XmlId::ButtonConditionNegate, true, 2); // the middle slot is off
    THInterface interface(m_interface);
    interface.SetItems(MakeItems(2));
    EXPECT_EQ(interface.GetActivePlaceholderCount(), 2);
    EXPECT_EQ(interface.HitTest(wxPoint(10, 10)), interface.GetItems()[0].get());
    EXPECT_EQ(interface.HitTest(wxPoint(60, 10)), nullptr) << "an inactive placeholder is never hit";
    // Items are dealt out over the active placeholders without a gap: slot 0 has item 0 and slot 2
    // has item 1. Counting the inactive slot as well would ask for item 2, which does not exist.
    EXPECT_EQ(interface.HitTest(wxPoint(110, 10)), interface.GetItems()[1].get())
        << "the item drawn on the third slot";
    EXPECT_EQ(interface.FindPlaceholderForItem(interface.GetItems()[1].get()),
              interface.FindManagedObject(m_slots[2]));

    // With one item left, the second active slot goes empty, although it held an item a moment
    // ago.
    interface.SetItems(MakeItems(1));
    EXPECT_EQ(interface.HitTest(wxPoint(110, 10)), interface.FindManagedObject(m_slots[2]))
        << "an empty placeholder answers itself";
}

TEST_F(InterfaceTest, CommandWhoseConditionTurnsFalseHandsOverTheActiveCommand)
{
    const TZorObjRef shown = MakeCondition("use allowed", true);
    TSCondition(shown).SetValue(true);
    m_use.AddLink(XmlId::ButtonCondition, shown, false);
    // With no standard command linked, the replacement for the active command has to come from the
    // interface's remaining command buttons.
    m_interface.ClearLink(XmlId::InterfaceStandardCommand, false);
    THInterface interface(m_interface);
    // Written with true, so the field handler runs and passes the command on to the game's row.
    // The links above are written with false, before there is an interface to answer.
    m_interface.AddLink(XmlId::InterfaceActiveCommand, m_use, true);
    EXPECT_EQ(interface.GetActiveCommand(), m_use);
    EXPECT_EQ(GameRow().GetLink(XmlId::GameActiveCommand), m_use);
    const int repeats = m_interaction.mouseRepeats;

    // One change sets off the whole chain: the condition tells its listeners, the buttons are
    // evaluated, the command button goes inactive, the active command link moves on, and the
    // handler of that link updates the highlight and the game's row.
    TSCondition(shown).SetValue(false);
    EXPECT_FALSE(interface.FindManagedObject(m_use)->IsActive()) << "the buttons were evaluated again";
    EXPECT_EQ(m_interface.GetLink(XmlId::InterfaceActiveCommand), m_standard);
    EXPECT_EQ(interface.GetActiveCommand(), m_standard) << "the field handler highlights the next one";
    EXPECT_EQ(GameRow().GetLink(XmlId::GameActiveCommand), m_standard);
    EXPECT_GT(m_interaction.mouseRepeats, repeats) << "the object under the cursor is found again";
}

TEST_F(InterfaceTest, ClickOnACommandSelectsIt)
{
    // The interface and the game both start on the standard command, so a change to m_use in
    // either row can only come from the click.
    m_interface.AddLink(XmlId::InterfaceActiveCommand, m_standard, false);
    GameRow().AddLink(XmlId::GameActiveCommand, m_standard, false);
    THInterface interface(m_interface);
    TMButton* use = static_cast<TMButton*>(interface.FindManagedObject(m_use));
    EXPECT_EQ(use->GetPicture(), &use->GetNormalPicture());
    // The event that must do nothing comes first; after the selecting one the link would already
    // be m_use and the check would prove nothing.
    use->HandleEvent(Event(2, m_standard));
    EXPECT_EQ(m_interface.GetLink(XmlId::InterfaceActiveCommand), m_standard)
        << "a right click does not select";
    use->HandleEvent(Event(3, m_standard));
    // The selection reaches three rows, the interface, the game and the character, and they must
    // agree on the active command.
    EXPECT_EQ(m_interface.GetLink(XmlId::InterfaceActiveCommand), m_use);
    EXPECT_EQ(GameRow().GetLink(XmlId::GameActiveCommand), m_use);
    EXPECT_EQ(m_hero.GetLink(XmlId::CharacterActiveCommand), m_use);
    // Compares addresses: the button switches between two pictures it owns and does not copy one
    // over the other.
    EXPECT_EQ(use->GetPicture(), &use->GetHighlightedPicture());
    EXPECT_TRUE(static_cast<TGCommand*>(interface.FindManagedObject(m_standard))->IsStandardCommand());
}

TEST_F(InterfaceTest, ScrollButtonMovesThePositionByTheStep)
{
    AddInventorySlots();
    m_interface.SetInt(XmlId::InterfaceScrollStepSize, 2, 2);
    THInterface interface(m_interface);
    interface.SetItems(MakeItems(7));
    // The position goes 0 + 2 = 2, stays at 2 for the right click, and goes 2 - 2 = 0 with the up
    // button. The step differs from 1 so that a button moving by single items would be noticed.
    interface.GetScrollDownButton()->HandleEvent(Event(1, m_use));
    EXPECT_EQ(m_interface.GetInt(XmlId::InterfaceItemsScrollPosition), 2);
    interface.GetScrollDownButton()->HandleEvent(Event(2, m_use));
    EXPECT_EQ(m_interface.GetInt(XmlId::InterfaceItemsScrollPosition), 2) << "a right click does not scroll";
    interface.GetScrollUpButton()->HandleEvent(Event(4, m_use));
    EXPECT_EQ(m_interface.GetInt(XmlId::InterfaceItemsScrollPosition), 0);
}

TEST_F(InterfaceTest, CyclicButtonConditionIsLoggedWithItsChain)
{
    const TZorObjRef c1 = MakeCondition("C1", false);
    const TZorObjRef c2 = MakeCondition("C2", false);
    const TZorObjRef leaf = MakeCondition("leaf", true);
    // C1 and C2 refer to each other, and C1 has the leaf as its second condition. The walk meets
    // the cycle first and must still go on to the leaf.
    c1.AddLink(XmlId::ConditionCondition1, c2, false);
    c1.AddLink(XmlId::ConditionCondition2, leaf, false);
    c2.AddLink(XmlId::ConditionCondition1, c1, false);
    const TZorObjRef button = AddButton(4, "area");
    button.AddLink(XmlId::ButtonCondition, c1, false);
    // Capturing starts before the button is constructed, because the constructor walks the
    // conditions and logs the cycle.
    TLogCapture log(eLogWarning);
    THButton area(button, nullptr);
    // The game hands out the ids, so the expected text is put together from them at run time. The
    // chain names the first condition again at its end to show where it closes.
    const int n = c1.GetId().GetNumber();
    const int m = c2.GetId().GetNumber();
    const std::string expected = "Condition 'C1' (id: " + std::to_string(n) +
                                 ") has a cyclic reference: 'C1' (id: " + std::to_string(n) +
                                 ") - 'C2' (id: " + std::to_string(m) + ") - 'C1' (id: " + std::to_string(n) +
                                 ")";
    EXPECT_TRUE(log.Contains(expected)) << expected;
    ASSERT_EQ(area.GetListenedConditions().size(), 1u) << "the leaf beside the cycle is still listened to";
    EXPECT_EQ(TZorObjRef(area.GetListenedConditions()[0]), leaf);
}

// A project may nest combined conditions thousands deep: the button's walk down to the
// variable conditions needs no call per level, and stops where the evaluation does (a condition
// that deep counts as false), said once.
TEST_F(InterfaceTest, ButtonConditionNestedThousandsDeepIsListenedToDownToTheBound)
{
    const TZorObjRef leaf = MakeCondition("leaf", true);
    const TZorObjRef shallow = MakeCondition("shallow", true);
    TZorObjRef top = leaf;
    // Built from the leaf upwards, each round putting a new condition on top. The button's own
    // condition is the one from round 9999, and the leaf lies 10000 levels below it, far past the
    // bound.
    for (int i = 0; i < 10000; ++i) {
        const TZorObjRef combined = MakeCondition("level", false);
        combined.AddLink(XmlId::ConditionCondition1, top, false);
        // Round 9990 is the tenth condition counted from the button, so this variable hangs at
        // depth 11, well inside the bound. It shows that the walk still collects what it can
        // reach.
        if (i == 9990)
            combined.AddLink(XmlId::ConditionCondition2, shallow, false);
        top = combined;
    }
    const TZorObjRef button = AddButton(4, "area");
    button.AddLink(XmlId::ButtonCondition, top, false);
    TLogCapture log(eLogWarning);
    THButton area(button, nullptr);
    // One listener, not two: the leaf at the bottom is out of reach, so its changes could not
    // alter the result of an evaluation that stops earlier.
    ASSERT_EQ(area.GetListenedConditions().size(), 1u);
    EXPECT_EQ(TZorObjRef(area.GetListenedConditions()[0]), shallow);
    // The lines are counted instead of searched for once, as a message repeated for the remaining
    // levels would otherwise go unnoticed.
    int said = 0;
    for (const auto& line : log.Texts())
        said += line.find("nests its conditions more than 1000 deep") != std::string::npos;
    EXPECT_EQ(said, 1);
}

TEST_F(InterfaceTest, NewButtonConditionIsListenedToInstead)
{
    const TZorObjRef first = MakeCondition("first", true);
    const TZorObjRef second = MakeCondition("second", true);
    const TZorObjRef row = AddButton(4, "area");
    row.AddLink(XmlId::ButtonCondition, first, false);
    THButton area(row, nullptr);
    ASSERT_EQ(area.GetListenedConditions().size(), 1u);
    // Written with true, so the handler of the living button swaps its listeners. The count has to
    // stay 1: a leftover listener on the first condition would evaluate the button for a condition
    // it no longer has.
    row.AddLink(XmlId::ButtonCondition, second, true);
    ASSERT_EQ(area.GetListenedConditions().size(), 1u);
    EXPECT_EQ(TZorObjRef(area.GetListenedConditions()[0]), second);
    // Without a condition nothing is left to listen to, so the list must be empty and not keep the
    // second condition.
    row.ClearLink(XmlId::ButtonCondition, true);
    EXPECT_TRUE(area.GetListenedConditions().empty());
}

TEST_F(InterfaceTest, ButtonScaleSetsBothScales)
{
    const TZorObjRef row = AddButton(4, "area");
    THInterface interface(m_interface);
    TMButton* button = static_cast<TMButton*>(interface.FindManagedObject(row));
    ASSERT_NE(button, nullptr);
    // The common scale is a shortcut: its handler writes both axis fields in the row and passes
    // the value to the normal and the highlighted picture.
    row.SetFloat(XmlId::ButtonScale, 50.0f, 0);
    EXPECT_EQ(row.GetFloat(XmlId::ButtonScaleX), 50.0f);
    EXPECT_EQ(row.GetFloat(XmlId::ButtonScaleY), 50.0f);
    EXPECT_EQ(button->GetNormalPicture().m_fScaleX, 50.0f);
    EXPECT_EQ(button->GetHighlightedPicture().m_fScaleY, 50.0f);
    row.SetFloat(XmlId::ButtonRotation, 90.0f, 0);
    EXPECT_EQ(button->GetNormalPicture().m_fRotation, 90.0f);
}

TEST_F(InterfaceTest, ButtonStateFollowsConditionAndNegation)
{
    const TZorObjRef plain = AddButton(4, "plain");
    const TZorObjRef negated = AddButton(4, "negated");
    // No condition is linked to either button. The missing condition counts as true, and the
    // negation turns that into inactive.
    negated.SetBool(XmlId::ButtonConditionNegate, true, 2);
    THInterface interface(m_interface);
    EXPECT_TRUE(interface.FindManagedObject(plain)->IsActive());
    EXPECT_FALSE(interface.FindManagedObject(negated)->IsActive());
}

TEST_F(InterfaceTest, VisibilityIsNotClampedButItsButtonsAre)
{
    const TZorObjRef row = AddButton(4, "area");
    THInterface interface(m_interface);
    // A time of 0 applies the value at once. The interface keeps 150 percent as 1.5, while its
    // buttons are cut to 1.0.
    interface.SetVisibility(150, 0);
    EXPECT_FLOAT_EQ(interface.GetVisibility(), 1.5f);
    EXPECT_EQ(interface.GetDestVisibility(), 150);
    EXPECT_FLOAT_EQ(interface.FindManagedObject(row)->GetVisibility(), 1.0f);

    // The fade starts from the unclamped 1.5: after 500 of 1000 ms it has covered half of the way
    // to 0.5 and stands at 1.0. Starting from a clamped 1.0 it would stand at 0.75.
    interface.SetVisibility(50, 1000);
    // The clock belongs to the test and moves by exactly this amount; the paint that follows
    // brings the fade up to the new time.
    m_clock.Advance(500);
    TRecordingRenderer renderer;
    interface.Paint();
    EXPECT_NEAR(interface.GetVisibility(), 1.0f, 0.01f) << "half way from 1.5 to 0.5";
    // 1100 ms have now passed, more than the fade takes. The value must stop at the destination
    // 0.5; carried on in a straight line it would reach 0.4.
    m_clock.Advance(600);
    interface.Paint();
    EXPECT_FLOAT_EQ(interface.GetVisibility(), 0.5f);
    EXPECT_FLOAT_EQ(interface.FindManagedObject(row)->GetVisibility(), 0.5f);
    TPaintControl::SetCurrent(nullptr);
}

// A script may write any percentage: one at the ends of the int range stays unclamped on the
// interface, as far as the int range goes, and shows its buttons and items fully or not at all.
TEST_F(InterfaceTest, VisibilityAtTheEndsOfTheIntRange)
{
    const TZorObjRef row = AddButton(4, "area");
    THInterface interface(m_interface);
    struct TCase {
        int percent;
        float buttons;
    };
    for (const TCase& c :
         {TCase{std::numeric_limits<int>::max(), 1.0f}, TCase{std::numeric_limits<int>::min(), 0.0f}}) {
        m_interface.SetInt(XmlId::InterfaceVisibility, c.percent, 0);
        // Compared as an int, since a float cannot hold the largest int exactly.
        EXPECT_EQ(interface.GetDestVisibility(), c.percent);
        EXPECT_FLOAT_EQ(interface.FindManagedObject(row)->GetVisibility(), c.buttons) << c.percent;
        interface.SetItems(MakeItems(1)); // new items take the interface's visibility
        EXPECT_FLOAT_EQ(interface.GetItems()[0]->GetVisibility(), c.buttons) << c.percent;
        // Removes the item before the next percentage is written, so the next round again checks
        // an item that is created under the visibility already set.
        interface.SetItems(TZorObjList());
    }
}

TEST_F(InterfaceTest, ActionTextIsCentredInItsRectangle)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // The fixed fonts make a character 10 pixels wide.
    const struct {
        // The text is centred across the rectangle and starts at its top: 100 + 201 / 2 = 200,
        // less half of the 7 * 10 pixels of the text, is 165. At kMin + 10 taking away 35 would
        // leave the int range, so the position stops at kMin.
        wxRect rect;
        const char16_t* text;
        wxPoint position;
    } cases[] = {
        {wxRect(100, 40, 201, 20), u"", wxPoint(200, 40)}, // an empty text of width 0
        {wxRect(100, 40, 201, 20), u"Use key", wxPoint(165, 40)},
        {wxRect(kMin, kMin, 1, 1), u"Use key", wxPoint(kMin, kMin)},
        {wxRect(kMin + 10, 0, 1, 1), u"Use key", wxPoint(kMin, 0)},
        {wxRect(kMax, kMax, 1, 1), u"", wxPoint(kMax, kMax)},
    };
    m_interface.SetBool(XmlId::InterfaceDrawActionText, true, 2);
    for (const auto& c : cases) {
        m_interface.SetRect(XmlId::InterfaceActionTextRect, c.rect, 2);
        m_interaction.actionText.text = c.text;
        // The list of drawn texts is shared by the rounds; without clearing it, index 0 would
        // still be the text of the first case.
        Fonts().drawn.clear();
        THInterface interface(m_interface);
        TRecordingRenderer renderer;
        interface.Paint();
        // Holds for the empty text as well: it is still drawn once, which is how its position can
        // be checked.
        ASSERT_EQ(Fonts().drawn.size(), 1u);
        EXPECT_EQ(Fonts().drawn[0].text, wxString(c.text));
        EXPECT_EQ(Fonts().drawn[0].position, c.position) << c.rect.x << "," << c.rect.y;
        TPaintControl::SetCurrent(nullptr);
    }
    m_interaction.actionText.text.clear();
}

/// Notes the matrix switch at every sprite draw.
class TMatrixSwitchRecorder : public TRecordingRenderer
{
  public:
    void DrawSprite(TRenderSprite* sprite, const TSpriteDraw& draw) override
    {
        // Read before the draw is passed on, so it is the state this sprite is drawn with. The
        // call to the base class keeps the ordinary record of draws filled.
        switchAtDraw.push_back(GetApplyMatrix1());
        TRecordingRenderer::DrawSprite(sprite, draw);
    }
    std::vector<bool> switchAtDraw;
};

TEST_F(InterfaceTest, MatrixIdZeroDrawsButtonsAndItemsWithTheMatrixSwitchOff)
{
    AddInventorySlots();
    // 16 by 16 pixels of four bytes. The background and the two items get this texture and the
    // buttons get none, which is why three draws are expected.
    std::vector<uint8_t> pixels(16 * 16 * 4, 0xFF);
    for (const int matrixId : {0, 1}) {
        SCOPED_TRACE(matrixId);
        m_interface.SetInt(XmlId::InterfaceMatrixId, matrixId, 2);
        THInterface interface(m_interface);
        interface.SetItems(MakeItems(2));
        TMatrixSwitchRecorder renderer;
        ASSERT_TRUE(interface.GetBackground().CreateTextureFromPixels(pixels.data(), 16, 16, 4));
        for (const auto& item : interface.GetItems())
            ASSERT_TRUE(item->GetObjectPicture().CreateTextureFromPixels(pixels.data(), 16, 16, 4));
        interface.Paint();
        // The background first, with the switch as the frame has it, then the two items.
        const bool transformed = matrixId != 0;
        // With matrix id 0 the switch reads on, off, off; with 1 it reads on three times. It goes
        // off after the background, around the parts the interface holds.
        EXPECT_EQ(renderer.switchAtDraw, (std::vector<bool>{true, transformed, transformed}));
        // The background itself takes the interface's matrix id: with none, the scripts' matrix
        // leaves it where it is, under the buttons it holds.
        ASSERT_FALSE(renderer.draws.empty());
        EXPECT_EQ(renderer.draws.front().transformable, transformed);
        // The rest of the frame draws with the same renderer, so a switch left off would take the
        // matrix away from whatever is painted next.
        EXPECT_TRUE(renderer.GetApplyMatrix1()) << "set back after the paint";
        TPaintControl::SetCurrent(nullptr);
        // Released by hand while the renderer still exists: it was declared after the interface
        // and is therefore destroyed before it.
        interface.GetBackground().ReleaseTexture();
        for (const auto& item : interface.GetItems())
            item->GetObjectPicture().ReleaseTexture();
    }
}

TEST_F(InterfaceTest, ItemPictureIsCentredAndVisibilityClamped)
{
    const TZorObjRef row = MakeObject("coin");
    THItem item(row, true);
    std::vector<uint8_t> pixels(64 * 32 * 4, 0xFF);
    TRecordingRenderer renderer;
    // The item is rendered without an interface around it, so the test has to provide the paint
    // control and make it current itself.
    TPaintControl paint;
    TPaintControl::SetCurrent(&paint);
    ASSERT_TRUE(item.GetObjectPicture().CreateTextureFromPixels(pixels.data(), 64, 32, 4));
    // The picture is 64 by 32, so its corner lies half of that from the centre: 100 - 32 = 68 and
    // 50 - 16 = 34. The cursor anchor is the middle of the right edge, 100 + 32 = 132 at the
    // centre's height.
    item.SetCentre(wxPoint(100, 50));
    item.Render();
    ASSERT_EQ(renderer.draws.size(), 1u);
    EXPECT_EQ(item.GetObjectPicture().GetPosition(), wxPoint(68, 34));
    EXPECT_FLOAT_EQ(renderer.draws[0].destination.x, 68.0f);
    EXPECT_FLOAT_EQ(renderer.draws[0].destination.y, 34.0f);
    EXPECT_EQ(item.GetCursorAnchor(), wxPoint(132, 50));

    // Starts from 0, so the 1.0 checked below must come from the write to the row.
    item.SetVisibility(0, 0);
    // Unlike the interface, an item has its percentage bounded in the row itself: 140 is stored as
    // 100.
    row.SetInt(XmlId::ObjectVisibility, 140, 0);
    EXPECT_EQ(row.GetInt(XmlId::ObjectVisibility), 100);
    EXPECT_FLOAT_EQ(item.GetVisibility(), 1.0f);
    row.SetFloat(XmlId::ObjectScale, 2.0f, 0);
    EXPECT_EQ(item.GetObjectPicture().m_fScaleX, 2.0f);
    EXPECT_EQ(item.GetObjectPicture().m_fScaleY, 2.0f);
    TPaintControl::SetCurrent(nullptr);
    item.GetObjectPicture().ReleaseTexture();
}

// An item's centre follows its placeholder button's polygon, which a game file may put at the
// ends of the int range: the picture's corner and the cursor anchor saturate there.
TEST_F(InterfaceTest, ItemCentredAtTheIntEndsIsPlacedAtThem)
{
    struct TCase {
        wxPoint centre;
        wxPoint corner;
        wxPoint anchor;
    };
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    // Half the picture is 32 by 16. At kMin the corner would fall below the range and stays at
    // kMin, while the anchor is counted from the centre, giving kMin + 32; from the saturated
    // corner it would be kMin + 64. At kMax the corner fits and the anchor saturates.
    const TCase cases[] = {
        {{kMin, kMin}, {kMin, kMin}, {kMin + 32, kMin}},
        {{kMax, kMax}, {kMax - 32, kMax - 16}, {kMax, kMax}},
        {{kMin, kMax}, {kMin, kMax - 16}, {kMin + 32, kMax}},
    };
    const TZorObjRef row = MakeObject("coin");
    THItem item(row, true);
    std::vector<uint8_t> pixels(64 * 32 * 4, 0xFF);
    TRecordingRenderer renderer;
    TPaintControl paint;
    TPaintControl::SetCurrent(&paint);
    ASSERT_TRUE(item.GetObjectPicture().CreateTextureFromPixels(pixels.data(), 64, 32, 4));
    // One item goes through the cases in turn, so a place held over from the previous centre would
    // show up as well.
    for (const TCase& c : cases) {
        item.SetCentre(c.centre);
        item.Render();
        EXPECT_EQ(item.GetObjectPicture().GetPosition(), c.corner) << c.centre.x << "," << c.centre.y;
        EXPECT_EQ(item.GetCursorAnchor(), c.anchor) << c.centre.x << "," << c.centre.y;
    }
    TPaintControl::SetCurrent(nullptr);
    item.GetObjectPicture().ReleaseTexture();
}

// A script may size an item's animation beyond any screen: its frames' width and height then
// stop at the end of the int range instead of leaving it.
TEST_F(InterfaceTest, ItemAnimationSizedBeyondTheIntRangeIsPlacedAtItsEnd)
{
    const TZorObjRef row = MakeObject("coin");
    const TZorObjRef spin = m_game.CreateObject(eAnimations, row, XmlId::ObjectAnimations);
    SetTestFrames(spin, 2, 100, 0);
    row.AddLink(XmlId::ObjectAnimation, spin, false);
    THItem item(row, true);
    TGAnimation* shown = item.GetCurrentAnimation();
    ASSERT_NE(shown, nullptr);
    TRecordingRenderer renderer;
    std::vector<uint8_t> pixels(64 * 32 * 4, 0xFF);
    // The frames get real textures, so there is a width and a height for the huge size to
    // multiply.
    for (TPictureIO* frame : shown->GetFrames())
        ASSERT_TRUE(frame->CreateTextureFromPixels(pixels.data(), 64, 32, 4));
    TPaintControl paint;
    TPaintControl::SetCurrent(&paint);
    shown->SetFloat(XmlId::AnimationSize, 1e30f, 1);
    item.SetCentre(wxPoint(100, 50));
    item.Render(); // the frame takes the size as it draws
    item.Render();
    // The frame's sides stop at the largest int, and half of that is taken off the centre or added
    // to it. 100 - kHalf and 100 + kHalf both fit into an int, so the place is exact and needs no
    // further saturation.
    constexpr int kHalf = std::numeric_limits<int>::max() / 2;
    EXPECT_EQ(shown->GetPoint(XmlId::AnimationCurrentPosition), wxPoint(100 - kHalf, 50 - kHalf));
    EXPECT_EQ(item.GetCursorAnchor(), wxPoint(100 + kHalf, 50));
    TPaintControl::SetCurrent(nullptr);
    for (TPictureIO* frame : shown->GetFrames())
        frame->ReleaseTexture();
}

TEST_F(InterfaceTest, ButtonsTakeTheClickThroughTheSameInverseMatrixPoint)
{
    m_interface.SetInt(XmlId::InterfaceMatrixId, 1, 2);
    THInterface interface(m_interface);
    // Goes through the shared table of matrices and points, so the interface is held to the same
    // results as other users of the table.
    for (const TInverseMatrixCase& c : InverseMatrixCases()) {
        SCOPED_TRACE(c.name);
        ScriptGraphicsValues().invMatrix1 = c.matrix;
        EXPECT_EQ(interface.TransformPoint(c.from), c.to);
    }
    ScriptGraphicsValues().invMatrix1.clear();
}

TEST_F(InterfaceTest, HitTestTakesThePointThroughTheScriptsInverseMatrix)
{
    AddInventorySlots();
    m_interface.SetInt(XmlId::InterfaceMatrixId, 1, 2);
    THInterface interface(m_interface);
    // The shift stands in the third row: x becomes 110 - 100.5 = 9.5, which moves the click from
    // slot 2 to slot 0, while y stays 10.
    ScriptGraphicsValues().invMatrix1 = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, -100.5f, 0.0f, 1.0f};
    EXPECT_EQ(interface.HitTest(wxPoint(110, 10)), interface.FindManagedObject(m_slots[0]))
        << "9.5 truncates to 9";
    // The matrix is still set here, but the exclusion keeps the point at x 110, which is on slot
    // 2.
    GameRow().SetInt(XmlId::GameShaderExclude, 1, 2);
    EXPECT_EQ(interface.HitTest(wxPoint(110, 10)), interface.FindManagedObject(m_slots[2]))
        << "interfaces excluded from the scripts' matrix";
    GameRow().SetInt(XmlId::GameShaderExclude, 0, 2);
    ScriptGraphicsValues().invMatrix1.clear();
    // Taken without a matrix, as the reference for the next check: a NaN for x has to count as 0
    // while y stays 10, so the click at 110 must give the same object as one at (0, 10).
    TManagedObject* atLeftEdge = interface.HitTest(wxPoint(0, 10));
    ScriptGraphicsValues().invMatrix1 = {std::nanf(""), 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_EQ(interface.HitTest(wxPoint(110, 10)), atLeftEdge) << "NaN gives 0";
    ScriptGraphicsValues().invMatrix1.clear();
    // An empty matrix leaves the point where it is. This also shows that the NaN has left nothing
    // behind.
    EXPECT_EQ(interface.HitTest(wxPoint(110, 10)), interface.FindManagedObject(m_slots[2]));
}

TEST_F(InterfaceTest, BorderDecidesWhetherThePointIsOnTheInterface)
{
    // The border is relative to the interface's position. With the interface at (50, 50) the point
    // (60, 60) becomes (10, 10), inside the triangle; (140, 140) becomes (90, 90), beyond its
    // slanted side though within the 200 by 200 background; (40, 60) becomes (-10, 10), left of
    // both.
    m_interface.SetPoints(XmlId::InterfaceBorder, {{0, 0}, {100, 0}, {0, 100}}, 2);
    THInterface interface(m_interface);
    interface.GetBackground().SetSize(200, 200);
    interface.UpdateButtons(false);
    EXPECT_EQ(interface.GetBoundingRect(), wxRect(0, 0, 200, 200)) << "the background's size";
    interface.SetPosition(wxPoint(50, 50));
    EXPECT_TRUE(interface.ContainsPoint(wxPoint(60, 60)));
    EXPECT_FALSE(interface.ContainsPoint(wxPoint(140, 140))) << "inside the rectangle, outside the triangle";
    EXPECT_FALSE(interface.ContainsPoint(wxPoint(40, 60)));
    // The point that was inside before must now miss: a hidden interface contains no point,
    // whatever its border says.
    m_interface.SetBool(XmlId::InterfaceVisible, false, 0);
    EXPECT_FALSE(interface.ContainsPoint(wxPoint(60, 60)));
}

TEST_F(InterfaceTest, HidingDeactivatesButtonsAndShowingEvaluatesThem)
{
    const TZorObjRef row = AddButton(4, "area");
    THInterface interface(m_interface);
    m_interface.SetBool(XmlId::InterfaceVisible, false, 0);
    EXPECT_FALSE(interface.IsVisible());
    EXPECT_FALSE(interface.FindManagedObject(row)->IsActive());
    EXPECT_EQ(interface.HitTest(wxPoint(0, 0)), nullptr);
    // Looks at the last recorded call, because building the interface may have recorded others. A
    // change of visibility is reported differently from a mere move, which the offset below shows.
    EXPECT_EQ(m_interaction.calls.back(), "UpdateInterfacePositions visibility");
    m_interface.SetBool(XmlId::InterfaceVisible, true, 0);
    EXPECT_TRUE(interface.FindManagedObject(row)->IsActive());
    m_interface.SetPoint(XmlId::InterfaceOffset, wxPoint(5, 5), 0);
    EXPECT_EQ(m_interaction.calls.back(), "UpdateInterfacePositions");
}

TEST_F(InterfaceTest, ActivateTakesVisibilityAndActiveCommandFromTheRow)
{
    THInterface interface(m_interface);
    // These fields are written with 2 behind the back of the existing interface, so the values can
    // only reach it through Activate.
    m_interface.SetInt(XmlId::InterfaceVisibility, 40, 2);
    m_interface.SetInt(XmlId::InterfaceDestVisibility, 80, 2);
    m_interface.SetInt(XmlId::InterfaceTimeToDestVisibility, 1000, 2);
    m_interface.AddLink(XmlId::InterfaceActiveCommand, m_standard, false);
    // Differs from the interface's command on purpose: if Activate passed its command on, the
    // game's row would read m_standard afterwards.
    GameRow().AddLink(XmlId::GameActiveCommand, m_use, false);
    interface.Activate();
    // The clock has not moved, so the fade from 40 to 80 percent is still at its start.
    EXPECT_FLOAT_EQ(interface.GetVisibility(), 0.4f);
    EXPECT_EQ(interface.GetDestVisibility(), 80);
    EXPECT_EQ(interface.GetActiveCommand(), m_standard);
    EXPECT_EQ(GameRow().GetLink(XmlId::GameActiveCommand), m_use) << "not propagated";
    m_interface.SetInt(XmlId::InterfaceDestVisibility, 20, 0);
    EXPECT_EQ(interface.GetDestVisibility(), 20);
}

TEST_F(InterfaceTest, PlaceholderActionRunsBeforeTheItemsOwn)
{
    AddInventorySlots();
    const TZorObjRef slotAction = AddAction(m_slots[0], XmlId::ButtonActions, eExecutionTypeLeftMouseClickIm,
                                            TZorObjRef(), TZorObjRef());
    const TZorObjList items = MakeItems(1);
    const TZorObjRef itemAction = AddAction(TZorObjRef(items[0]), XmlId::ObjectActions,
                                            eExecutionTypeLeftMouseClickIm, TZorObjRef(), TZorObjRef(), 10);
    THInterface interface(m_interface);
    // The item covers the slot, so the hit test gives the item and not the placeholder; the slot's
    // action has to be found by way of the item's click.
    interface.SetItems(items);
    m_interaction.shown = {&interface};
    TManagedObject* item = interface.HitTest(wxPoint(10, 10));
    ASSERT_EQ(item, interface.GetItems()[0].get());
    item->HandleEvent(Event(1, m_use));
    // The order in the list is the order in which the actions were started, so the comparison
    // checks the sequence as well as the fact that both run.
    EXPECT_EQ(RunningDefinitions(), (std::vector<TZorObjRef>{slotAction, itemAction}));
}

TEST_F(InterfaceTest, ButtonAnimationShowsWhileActive)
{
    const TZorObjRef row = AddButton(4, "lamp");
    const TZorObjRef glow = m_game.CreateObject(eAnimations, row, XmlId::ButtonAnimations);
    SetTestFrames(glow, 2, 100, 0);
    row.AddLink(XmlId::ButtonAnimation, glow, false);
    THButton button(row, nullptr);
    // The button is active from its construction, so its linked animation is already showing
    // before any call to SetActive.
    TGAnimation* shown = button.GetCurrentAnimation();
    ASSERT_NE(shown, nullptr);
    button.SetActive(true);
    EXPECT_EQ(button.GetCurrentAnimation(), shown) << "already active: shown once";
    button.SetActive(false);
    EXPECT_EQ(button.GetCurrentAnimation(), nullptr);
    button.SetActive(true);
    ASSERT_NE(button.GetCurrentAnimation(), nullptr);
    // The animation is taken away from outside while the button stays active, so there is no
    // change of state to bring it back; RefreshAnimation does that.
    HideAnimation(glow); // as an action part hides it
    EXPECT_EQ(button.GetCurrentAnimation(), nullptr);
    button.RefreshAnimation();
    EXPECT_NE(button.GetCurrentAnimation(), nullptr) << "shown anew";
}

// A shader callback runs while an item draws; one that takes items away from the current
// character makes the interface replace its items in the middle of its paint. The item being
// drawn lives until the paint ends, and no item of the old list is placed after that.
TEST_F(InterfaceTest, ItemsReplacedByAShaderCallbackDuringThePaint)
{
    AddInventorySlots();
    TZorObjList items;
    for (int i = 0; i < 3; ++i) {
        const TZorObjRef row = MakeObject("coin");
        const TZorObjRef spin = m_game.CreateObject(eAnimations, row, XmlId::ObjectAnimations);
        SetTestFrames(spin, 2, 100, 0);
        row.AddLink(XmlId::ObjectAnimation, spin, false);
        // Makes the item draw with a shader, which is what leads to the callback; a plain item
        // would not call the host.
        row.SetInt(XmlId::ObjectShaderSet, 1, 2);
        items.AddRef(row);
    }
    THInterface interface(m_interface);
    interface.SetItems(items);
    TShaderCallbackHost host;
    host.onCall = [&] {
        // The host notes the object before calling this, so the size is 1 in the first call. Later
        // calls, such as the one in the second paint, must leave the items alone.
        if (host.drawn.size() > 1)
            return;
        // Keeps the row of the first item, so that item is carried over while the one being drawn
        // drops out of the list.
        TZorObjList first;
        first.AddRef(TZorObjRef(items[0]));
        interface.SetItems(first); // what the character's field handler does
    };
    ScriptGraphicsValues().shaderCallbacks = {"onShade"};
    TRecordingRenderer renderer;
    interface.Paint();
    // Item 2 sits on the last slot and is drawn first; its callback then shortens the list. Item 1
    // is gone, and item 0 has to wait for the next paint.
    EXPECT_EQ(host.drawn, (std::vector<TZorObjRef>{TZorObjRef(items[2])})) << "the last slot draws first";
    ASSERT_EQ(interface.GetItems().size(), 1u);
    // The next paint places the item that is left.
    interface.Paint();
    ScriptGraphicsValues().shaderCallbacks.clear();
    EXPECT_EQ(host.drawn, (std::vector<TZorObjRef>{TZorObjRef(items[2]), TZorObjRef(items[0])}));
    EXPECT_EQ(interface.GetItems()[0]->GetCentre(), wxPoint(25, 25));
    TPaintControl::SetCurrent(nullptr);
}

// A shader callback runs while a button of a shown interface draws; one that makes another
// character current replaces the shown interfaces in the middle of their paint, which goes
// on over the list as it is then.
TEST_F(InterfaceTest, ShownInterfacesReplacedByAShaderCallbackDuringThePaint)
{
    const TZorObjRef lamp = AddSlot(4, "lamp", 0);
    const TZorObjRef glow = m_game.CreateObject(eAnimations, lamp, XmlId::ButtonAnimations);
    SetTestFrames(glow, 2, 100, 0);
    lamp.AddLink(XmlId::ButtonAnimation, glow, false);
    lamp.SetInt(XmlId::ButtonShaderSet, 1, 2);
    THInterface first(m_interface);
    const TZorObjRef otherRow = m_game.CreateObject(eInterfaces, GameRow(), XmlId::GameInterfaces);
    otherRow.SetBool(XmlId::InterfaceVisible, true, 2);
    THInterface other(otherRow);
    std::vector<TShownInterface>& shown = m_interaction.GetShownInterfaces();
    // The interfaces are held by pointer, so both must outlive the list's use of them.
    shown = {TShownInterface{&first, m_interface}};
    // Asks for room for a single entry, so that the four added by the callback need new storage. A
    // paint that held on to an entry or an iterator would then point into freed memory.
    shown.shrink_to_fit();
    TShaderCallbackHost host;
    host.onCall = [&] {
        // What the game control does for a character with more interfaces.
        shown.clear();
        // More entries than before, so the list changes in length as well as in content. The new
        // interface has no button with a shader, and so the callback is not called again by it.
        for (int i = 0; i < 4; ++i)
            shown.push_back(TShownInterface{&other, otherRow});
    };
    ScriptGraphicsValues().shaderCallbacks = {"onShade"};
    TRecordingRenderer renderer;
    m_interaction.PaintInterfaces();
    ScriptGraphicsValues().shaderCallbacks.clear();
    EXPECT_EQ(host.drawn, (std::vector<TZorObjRef>{lamp}));
    // The list belongs to the interaction of the fixture and outlives this function, while its
    // entries point to the local interfaces.
    shown.clear();
    TPaintControl::SetCurrent(nullptr);
}

} // namespace
