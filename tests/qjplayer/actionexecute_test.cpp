// The action-part interpreter on actions of a test game: if/else skipping, the loop guard,
// jumps, pauses, ends, paused and re-entered actions, and the cases of conditions, values,
// scripts, cutscenes and game switches.

#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/scripthost.h"
#include "qjplayer/scripting/luaObjectBinding.h"
#include "qjtables/text.h"
#include "support/logcapture.h"
#include "qjplayer/actiontestgame.h"

using namespace ActionCommand;

namespace {

using ActionExecute = ActionGameTest;

// ---------------------------------------------------------------------------
// If/else blocks

struct TIfCase {
    const char* name;
    std::vector<int> parts; ///< > 0: add that amount; 0 a false IF_VALUE; -1 a true one; other
                            ///< negative values: minus the command id (ELSE, END_IF, 122)
    int expected;
};

// Each case is built from its number list and run in one frame. While parts run, an ELSE starts a
// skip; inside a skip, opening commands raise the depth, END_IF lowers it, and an ELSE ends the
// skip only at depth 1.
TEST_F(ActionExecute, IfElseBlocksRunTheChosenBranches)
{
    // The amounts are chosen so that the sum names the branches taken. Nested else: the false if
    // skips from depth 1, the inner if raises it to 2, its ELSE is passed over, END_IF brings it
    // back to 1, and the outer ELSE ends the skip, so 10 + 100 = 110. Second else: 1 runs, the
    // first ELSE starts a skip over 10, the second ends it, so 1 + 20 + 100 = 121.
    const TIfCase cases[] = {
        {"false if runs the else-branch", {0, 1, -ELSE, 10, -END_IF, 100}, 110},
        {"true if skips the else-branch", {-1, 1, -ELSE, 10, -END_IF, 100}, 101},
        {"false if without else", {0, 1, -END_IF, 100}, 100},
        {"nested else does not end the outer skip", {0, -1, 1, -ELSE, 2, -END_IF, 4, -ELSE, 10, -END_IF, 100}, 110},
        {"id 122 opens a block in a skip", {0, -122, 1, -ELSE, 2, -END_IF, -ELSE, 10, -END_IF, 100}, 110},
        {"else while executing skips nested blocks", {-1, 1, -ELSE, 0, 2, -ELSE, 4, -END_IF, 8, -END_IF, 100}, 101},
        {"second else at depth 1 ends the skip", {-1, 1, -ELSE, 10, -ELSE, 20, -END_IF, 100}, 121},
    };
    for (const TIfCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is shared by all cases of a test, so each one has to start from 0 or the
        // sums would pile up.
        m_counter.SetInt(XmlId::ValueInt, 0, 0);
        const TZorObjRef action = MakeAction(c.name, {});
        // Any negative code below -1 is turned back into its command id. The encoding therefore
        // cannot express a command with id 1, because -1 already stands for a true if.
        for (int code : c.parts) {
            if (code > 0)
                AddPart(action, Add(code));
            else if (code == 0 || code == -1)
                AddPart(action, If(code == -1));
            else
                AddPart(action, Part(-code));
        }
        // None of these lists contains a part that waits, so the action finishes and is removed
        // within the call, and no running action comes back.
        EXPECT_EQ(Start(action), nullptr);
        EXPECT_EQ(Counter(), c.expected);
    }
}

TEST_F(ActionExecute, ASkipInProgressWaitsOnItsDepth)
{
    // A skipped block does not wait; the depth is a row field, so a skip survives between calls.
    const TZorObjRef action = MakeAction("skip", {If(false), Add(1), Part(PAUSE), Part(END_IF), Part(PAUSE, 0), Add(10)});
    // The false if skips parts 1 and 2, the END_IF at index 3 closes the block, and the PAUSE at
    // index 4 is the first part that waits. Had the skipped PAUSE at index 2 waited, the index
    // would be 2.
    THAction* running = Start(action);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(Index(running), 4); // on the second PAUSE, which started its timer
    EXPECT_EQ(Depth(running), 0);
    // Zero shows two things at once: the add of 1 was skipped, and the add of 10 behind the second
    // PAUSE has not been reached.
    EXPECT_EQ(Counter(), 0);
}

// ---------------------------------------------------------------------------
// The loop guard and jumps

TEST_F(ActionExecute, TwoPartsJumpingToEachOtherHitTheLoopGuard)
{
    // With I = 1 the jump is absolute and its target counts from 1, so part 1 goes to part 2 and
    // part 2 back to part 1, without ever waiting.
    const TZorObjRef action = MakeAction("ping pong", {Part(JUMP_TO_ACTION_PART, 1, 2), Part(JUMP_TO_ACTION_PART, 1, 1)});
    TLogCapture log(eLogWarning);
    // Adding the action and calling RunActions by hand, rather than using Start, keeps the
    // finished action in the list, so its state can still be read through the pointer.
    THAction* running = AddAction(action);
    const int activeId = running->GetActiveId();
    RunActions(false);
    EXPECT_TRUE(running->IsFinished());
    EXPECT_FALSE(running->IsExecuting());
    // The message holds two ids: the active id belongs to this one run, the data id to the action
    // object it was made from.
    const std::string expected = "Action \"ping pong\" (active id: " + std::to_string(activeId) +
                                 ", data id: " + std::to_string(action.GetId().GetNumber()) +
                                 ") has executed more than 10000 action parts without a pause. Action is probably in "
                                 "an endless loop. Execution of action is stopped.";
    EXPECT_EQ(log.Texts(), std::vector<std::string>{expected});
    // Until this call the finished action stays listed. Afterwards both the list entry and its row
    // must be gone, which the last two checks test separately.
    RemoveFinishedActions();
    EXPECT_TRUE(GetRunningActionList().empty());
    EXPECT_EQ(ActiveRowCount(), 0);
}

// Pins the exact limit of the guard: 10000 parts are allowed, and the check comes after the part
// that exceeds them, not before it.
TEST_F(ActionExecute, TheGuardFiresOnThe10001stPart)
{
    // Parts 1, 3, ..., 10001 of the call add one: the 10001st part runs, then the guard ends it.
    const TZorObjRef action = MakeAction("count", {Add(1), Part(JUMP_TO_ACTION_PART, 1, 1)});
    TLogCapture log(eLogError); // the guard line is a warning: not written at level Error
    EXPECT_EQ(Start(action), nullptr);
    // The odd-numbered parts of the call are the adds: (10001 + 1) / 2 = 5001. A guard that fired
    // before the 10001st part would leave 5000.
    EXPECT_EQ(Counter(), 5001);
    EXPECT_TRUE(log.Lines().empty());
}

// Covers both ways of reading a jump target. Absolute targets count from 1, relative ones are
// added to the jump's own index, and a result outside the list ends the action.
TEST_F(ActionExecute, JumpsMoveTheIndexOrEndTheAction)
{
    // The index column counts from 0 while absolute targets count from 1, so a jump to the fifth
    // part is expected at index 4 and then, after the add, at index 5 on the PAUSE.
    struct TJumpCase {
        const char* name;
        int absolute;
        int target;
        int counter;   ///< after one frame
        int index;     ///< -2: the action is gone
    };
    // Parts: add 1, PAUSE, add 10, the jump, add 100, PAUSE.
    const TJumpCase cases[] = {
        {"absolute to the first part", 1, 1, 12, 1},
        {"absolute to the fifth part", 1, 5, 111, 5},
        {"relative one on", 0, 1, 111, 5},
        {"relative two back", 0, -2, 11, 1}, // onto the PAUSE, which starts its timer again
        {"absolute 0 leaves the list", 1, 0, 11, -2},
        {"relative beyond the end", 0, 3, 11, -2},
    };
    for (const TJumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_counter.SetInt(XmlId::ValueInt, 0, 0);
        const TZorObjRef action = MakeAction(c.name, {Add(1), Part(PAUSE, 0), Add(10),
                                                      Part(JUMP_TO_ACTION_PART, c.absolute, c.target), Add(100),
                                                      Part(PAUSE, 0)});
        THAction* running = Start(action); // add 1, PAUSE starts its timer
        ASSERT_NE(running, nullptr);
        // Even a pause of 0 ms needs the clock to move: it waits while the elapsed time is at most
        // its duration, and 0 is not more than 0.
        m_clock.Advance(1);
        Frame();
        // A jump out of the list removes the action during the frame, and the pointer must not be
        // used after that. The list is asked first, and -2 stands in because -1 is an index an
        // action can really have.
        const bool listed = !GetRunningActionList().empty();
        EXPECT_EQ(listed ? Index(running) : -2, c.index);
        EXPECT_EQ(Counter(), c.counter);
        // Four of the cases leave an action waiting in a PAUSE. If it stayed, it would go on in
        // the next case's frame and change that case's counter.
        DeleteAllActions();
    }
}

/// What the part observer saw: each call's place, command, side and the counter then.
struct TObserved {
    // Counts from 0, unlike the targets of absolute jumps.
    int index;
    int command;
    bool after;
    // Taken at the moment of the call, so a before/after pair shows what the part between them
    // changed.
    int counter;
    // The vector comparison in the test needs an equality operator; the default one compares the
    // fields one by one.
    bool operator==(const TObserved&) const = default;
};
// GoogleTest finds this function through the argument's type and uses it to print entries readably
// when the vectors differ.
void PrintTo(const TObserved& seen, std::ostream* out)
{
    *out << "{" << seen.index << ", " << seen.command << ", " << (seen.after ? "after" : "before") << ", "
         << seen.counter << "}";
}
// The observer is set as a plain function, which cannot capture anything, so its record and the
// counter it reads have to live at namespace scope.
std::vector<TObserved> g_observed;
TZorObjRef g_observedCounter;

// Called twice for a part that runs, once with after false and once with after true. The action
// itself is not recorded, since the test runs a single one.
void ObserveParts(const TGAction&, int index, int command, bool after)
{
    g_observed.push_back({index, command, after, g_observedCounter.GetInt(XmlId::ValueInt)});
}

TEST_F(ActionExecute, ThePartObserverSeesEachRunPartAtItsOwnPlaceBeforeAndAfterIt)
{
    // Add 1, a jump over the add of 10 to a false test, whose block (an add of 100) is only
    // counted, then an add of 1000: the jump is seen at its own place, the counted parts not.
    m_counter.SetInt(XmlId::ValueInt, 0, 0);
    // The record outlives a test, so entries from an earlier run in the same process have to be
    // dropped first.
    g_observed.clear();
    g_observedCounter = m_counter;
    // The observer has to be in place before Start, because the whole action runs inside that
    // call.
    SetActionPartObserver(&ObserveParts);
    const TZorObjRef action = MakeAction("observed", {Add(1), Part(JUMP_TO_ACTION_PART, 1, 4), Add(10),
                                                      If(false), Add(100), Part(END_IF), Add(1000)});
    EXPECT_EQ(Start(action), nullptr);
    // Taken off before the checks, so that actions of later tests are not recorded.
    SetActionPartObserver(nullptr);
    // The jump to the fourth part lands on index 3, so index 2 is missing. The false test is seen,
    // but indexes 4 and 5 are only passed over. The entry after the jump still carries index 1,
    // not the target. The last add takes the counter from 1 to 1001.
    EXPECT_EQ(g_observed, (std::vector<TObserved>{{0, SET_VALUE, false, 0},
                                                  {0, SET_VALUE, true, 1},
                                                  {1, JUMP_TO_ACTION_PART, false, 1},
                                                  {1, JUMP_TO_ACTION_PART, true, 1},
                                                  {3, IF_VALUE, false, 1},
                                                  {3, IF_VALUE, true, 1},
                                                  {6, SET_VALUE, false, 1},
                                                  {6, SET_VALUE, true, 1001}}));
    // Gives up the reference to this test's counter, so the global does not keep pointing into the
    // test's game once the test is over.
    g_observedCounter = TZorObjRef();
}

// Target 0 counted from 1 is index -1. The value is written to the row as it is, not clamped, and
// the action finishes without running the next part.
TEST_F(ActionExecute, AJumpOutOfTheListWritesIndexMinusOne)
{
    const TZorObjRef action = MakeAction("out", {Part(JUMP_TO_ACTION_PART, 1, 0), Add(1)});
    THAction* running = AddAction(action);
    RunActions(false);
    EXPECT_TRUE(running->IsFinished());
    EXPECT_EQ(Index(running), -1);
    EXPECT_EQ(Counter(), 0);
}

// ---------------------------------------------------------------------------
// Entry, PAUSE and END_ACTION

TEST_F(ActionExecute, EmptyAndShortenedActionsFinishAtOnce)
{
    THAction* empty = AddAction(MakeAction("empty", {}));
    RunActions(false);
    EXPECT_TRUE(empty->IsFinished());
    // An action that has not run yet has index -1. The first call moves it to 0, finds no part
    // there and finishes.
    EXPECT_EQ(Index(empty), 0);

    THAction* shortened = AddAction(MakeAction("shortened", {Add(1)}));
    // Puts the index beyond the single part, as if the list had become shorter since the action
    // last ran. The action must finish without running a part or reading past the end.
    shortened->SetInt(XmlId::ActionActionPartIndex, 5, 0);
    RunActions(false);
    EXPECT_TRUE(shortened->IsFinished());
    EXPECT_EQ(Counter(), 0);
}

// AI chooses the unit: 0 for milliseconds, 1 for seconds, 2 for minutes. A linked value replaces
// the number in I, but the unit still applies to it.
TEST_F(ActionExecute, PauseWaitsItsTimeInTheChosenUnit)
{
    const TZorObjRef seconds = MakeValue("seconds", 2);
    struct TPauseCase {
        const char* name;
        TPartSpec pause;
        int64_t duration; ///< ms
    };
    // In the last case the linked value 2 wins over the 99 in the part: 2 seconds are 2000 ms, not
    // 99000.
    const TPauseCase cases[] = {
        {"zero milliseconds", Part(PAUSE, 0, 0), 0},
        {"milliseconds", Part(PAUSE, 250, 0), 250},
        {"seconds", Part(PAUSE, 3, 1), 3000},
        {"minutes", Part(PAUSE, 1, 2), 60000},
        {"a value in seconds", {PAUSE, 99, 1, 0, seconds}, 2000},
    };
    for (const TPauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_counter.SetInt(XmlId::ValueInt, 0, 0);
        THAction* running = Start(MakeAction(c.name, {c.pause, Add(1)}));
        ASSERT_NE(running, nullptr);
        // The first frame only starts the timer, so the duration counts from that frame and not
        // from the creation of the action.
        EXPECT_TRUE(running->GetBool(XmlId::ActionTimerStarted));
        // Moves the clock to exactly the duration, where the pause must still hold. The single
        // millisecond further down is what ends it, which pins the comparison.
        m_clock.Advance(c.duration);
        Frame();
        EXPECT_EQ(Counter(), 0) << "waits while the elapsed time is at most the duration";
        m_clock.Advance(1);
        Frame();
        EXPECT_EQ(Counter(), 1);
        EXPECT_TRUE(GetRunningActionList().empty());
    }
}

// A waiting action does not keep the part list it started with. The next frame reads the list
// again, so parts that were added, removed, moved or deleted meanwhile count.
TEST_F(ActionExecute, PartListChangesWhileWaitingTakeEffectAtTheNextFrame)
{
    struct TChangeCase {
        const char* name;
        /// Changes the action while it waits; add and times are its second and third parts.
        std::function<void(const TZorObjRef& action, TZorObjRef& add, TZorObjRef& times)> change;
        int expected;
    };
    // The two parts after the pause are +1 and *10, so the result depends on their order.
    // Unchanged: (0 + 1) * 10 = 10. Added: 10 + 5 = 15. Removed add: 0 * 10 = 0. Reordered: 0 * 10
    // + 1 = 1. Deleted multiplication: 1.
    const TChangeCase cases[] = {
        {"unchanged", [](const TZorObjRef&, TZorObjRef&, TZorObjRef&) {}, 10},
        {"a part added", [this](const TZorObjRef& action, TZorObjRef&, TZorObjRef&) { AddPart(action, Add(5)); },
         15},
        {"a part removed from the list",
         [](const TZorObjRef& action, TZorObjRef& add, TZorObjRef&) {
             // Takes the part out of the action's list but leaves the object itself alive, unlike
             // the last case, which deletes the object.
             action.RemoveLink(XmlId::ActionActionParts, add.GetId(), false);
         },
         0},
        {"two parts reordered",
         [](const TZorObjRef&, TZorObjRef& add, TZorObjRef& times) {
             // The first order has to be kept aside, because the next line overwrites it. The
             // place in the list follows from this order, so swapping the two numbers swaps the
             // parts.
             const int order = add.GetOrder();
             add.GetPtr()->SetOrder(times.GetOrder());
             times.GetPtr()->SetOrder(order);
         },
         1},
        {"a part deleted", [](const TZorObjRef&, TZorObjRef&, TZorObjRef& times) { times.DeleteObject(); }, 1},
    };
    for (const TChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_counter.SetInt(XmlId::ValueInt, 0, 0);
        const TZorObjRef action = MakeAction(c.name, {Part(PAUSE, 100), Add(1), {SET_VALUE, 3, 10, 0, m_counter}});
        THAction* running = Start(action);
        ASSERT_NE(running, nullptr);
        ASSERT_EQ(Index(running), 0) << "waiting in its pause";
        // Both parts are looked up before the change, since afterwards an index may name another
        // part or none.
        TZorObjRef add = PartAt(action, 1);
        TZorObjRef times = PartAt(action, 2);
        c.change(action, add, times);
        // One millisecond more than the pause of 100, because a pause still waits at exactly its
        // duration.
        m_clock.Advance(101);
        Frame();
        EXPECT_EQ(Counter(), c.expected);
        EXPECT_TRUE(GetRunningActionList().empty());
    }
}

// The clock is read anew for each action in a pass, not once at its start, so an action that comes
// after a slow one sees the time that one used.
TEST_F(ActionExecute, APauseAfterWorkInTheSamePassSeesTheTimeTheWorkTook)
{
    TRecordingScriptHost host;
    THAction* first = AddAction(MakeAction("first", {Part(PAUSE, 100), Add(1)}));
    AddAction(MakeAction("slow", {Part(PAUSE, 10), {EXECUTE_SCRIPT_CODE, 0, 0, 0, {}, {}, "slow()"}}));
    AddAction(MakeAction("last", {Part(PAUSE, 100), Add(10)}));
    // All three timers start in this frame at the same clock reading, so later differences come
    // from the order within the pass alone.
    Frame();
    ASSERT_EQ(GetRunningActionList().size(), 3u) << "all three wait in their pauses";
    // The middle action's script takes 150 ms: the first pause was checked before it, the last
    // after it.
    host.onRun = [this] { m_clock.Advance(150); };
    // At 11 ms the first pause (100) still waits, and the second (10) is over. Its script moves
    // the clock to 161 ms, so the third pause, also 100, is over when its turn comes in the same
    // pass.
    m_clock.Advance(11);
    Frame();
    EXPECT_EQ(Counter(), 10);
    EXPECT_FALSE(first->IsFinished());
    // The slow and the last action have finished and been removed; the first one, checked too
    // early, is still there. The next frame finds 161 ms elapsed and runs its add, giving 11
    // without any further advance of the clock.
    ASSERT_EQ(GetRunningActionList().size(), 1u);
    Frame();
    EXPECT_EQ(Counter(), 11);
}

TEST_F(ActionExecute, AListRebuiltByANestedCallLeavesTheOuterCallOnItsOwnList)
{
    TRecordingScriptHost host;
    const TZorObjRef action =
        MakeAction("rebuilt", {{EXECUTE_SCRIPT_CODE, 0, 0, 0, {}, {}, "change()"}, Add(1), Add(2)});
    THAction* running = AddAction(action);
    // Fetched before the run, because the script callback needs a reference to the part it is
    // going to delete.
    TZorObjRef third = PartAt(action, 2);
    host.onRun = [&] {
        // The nested call is refused as the action is executing, after resolving the new list.
        AddPart(action, Add(100));
        third.DeleteObject();
        running->Execute(false, nullptr);
    };
    RunActions(false);
    // The first add gives 1. The deleted third part would have made it 3, and the add of 100,
    // appended during the run, would show if the outer call had switched to the new list.
    EXPECT_EQ(Counter(), 1) << "the outer call walks the list it began with; the deleted part does nothing";
    EXPECT_TRUE(running->IsFinished());
}

TEST_F(ActionExecute, EndActionStopsOnItsPartAndLogsUnderTheTrace)
{
    const TZorObjRef action = MakeAction("ender", {Add(1), Part(END_ACTION), Add(10)});
    SetTraceFlags(kTraceAction);
    TLogCapture log(eLogInfo);
    THAction* running = AddAction(action);
    // With the trace flag set, adding the action may already write lines. Only what the run itself
    // logs is to be compared.
    log.Clear();
    RunActions(false);
    EXPECT_TRUE(running->IsFinished());
    // END_ACTION leaves the index on its own part instead of moving on, so the row shows where the
    // action ended.
    EXPECT_EQ(Index(running), 1);
    EXPECT_EQ(Counter(), 1);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"Current action stopped: \"ender\" (active id: " +
                                                    std::to_string(running->GetActiveId()) + ", data id: " +
                                                    std::to_string(action.GetId().GetNumber()) + ")"});
}

// A paused action does not even enter its first part: the index keeps its starting value -1. Once
// the pause flag is cleared, the same action runs normally from the beginning.
TEST_F(ActionExecute, APausedActionIsNotTouched)
{
    THAction* running = AddAction(MakeAction("paused", {Add(1)}));
    running->SetPaused(true);
    RunActions(false);
    EXPECT_EQ(Index(running), -1);
    EXPECT_EQ(Counter(), 0);
    running->SetPaused(false);
    RunActions(false);
    EXPECT_EQ(Counter(), 1);
}

// ---------------------------------------------------------------------------
// Values and conditions

TEST_F(ActionExecute, SetValueWrapsAndLeavesImpossibleDivisions)
{
    struct TSetCase {
        int op;
        int v;
        int w;
        int expected;
    };
    // 65536 * 65536 is 2^32, whose low 32 bits are 0, and INT_MAX * 2 is 2^32 - 2, which reads as
    // -2. -7 / 2 is cut towards zero to -3. Division by 0 keeps the 9, and INT_MIN / -1, whose
    // result 2^31 does not fit an int, keeps INT_MIN.
    const TSetCase cases[] = {
        {0, 5, -7, -7},
        {1, INT_MAX, 1, INT_MIN},
        {2, INT_MIN, 1, INT_MAX},
        {3, 65536, 65536, 0},
        {3, INT_MAX, 2, -2},
        {4, -7, 2, -3},
        {4, 9, 0, 9},
        {4, INT_MIN, -1, INT_MIN},
        {5, 3, 4, 3},
        {-1, 3, 4, 3},
    };
    for (const TSetCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " on " << c.v << " with " << c.w);
        const TZorObjRef value = MakeValue("v", c.v);
        const TZorObjRef other = MakeValue("w", c.w);
        // The same through the integer and through the linked value.
        Start(MakeAction("by int", {{SET_VALUE, c.op, c.w, 0, value}}));
        EXPECT_EQ(value.GetInt(XmlId::ValueInt), c.expected);
        // The first action has changed the value, so it goes back to its start before the second
        // way is tried.
        value.SetInt(XmlId::ValueInt, c.v, 0);
        // The 12345 must not matter: when a second value is linked, its number is the operand. Any
        // result built from 12345 would show that the part's integer was used.
        Start(MakeAction("by value", {{SET_VALUE, c.op, 12345, 0, value, other}}));
        EXPECT_EQ(value.GetInt(XmlId::ValueInt), c.expected);
    }
}

// A part without a linked value changes nothing and writes one warning, in which the value's name
// is the empty text between the quotes.
TEST_F(ActionExecute, SetValueOnAnEmptyValueLogsOnce)
{
    const TZorObjRef action = MakeAction("no value", {Part(SET_VALUE, 0, 3)});
    TLogCapture log(eLogWarning);
    Start(action);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"Value '' in 'Set value' action part of action 'no value' "
                                                    "(data id: " +
                                                    std::to_string(action.GetId().GetNumber()) +
                                                    ") cannot be set because it is empty"});
}

TEST_F(ActionExecute, IfValueComparesWithTheOperator)
{
    struct TCompareCase {
        int op;
        int v;
        int w;
        bool holds;
    };
    // Read from the table, operator 0 is equal, 1 not equal, 2 at most, 3 less, 4 at least, 5
    // greater, each with one pair that holds and one that does not. The operators 6 and -3 lie
    // outside this range, and their branch runs.
    const TCompareCase cases[] = {
        {0, 3, 3, true},  {0, 3, 4, false}, {1, 3, 4, true},  {1, 3, 3, false}, {2, 3, 3, true},
        {2, 4, 3, false}, {3, 3, 3, false}, {3, 2, 3, true},  {4, 3, 3, true},  {4, 2, 3, false},
        {5, 4, 3, true},  {5, 3, 3, false}, {6, 0, 1, true},  {-3, 0, 1, true},
    };
    for (const TCompareCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " op " << c.op << " " << c.w);
        m_counter.SetInt(XmlId::ValueInt, 0, 0);
        const TZorObjRef value = MakeValue("v", c.v);
        Start(MakeAction("compare", {{IF_VALUE, c.op, c.w, 0, value}, Add(1), Part(END_IF)}));
        EXPECT_EQ(Counter(), c.holds ? 1 : 0);
    }
    // An empty value reads -1.
    m_counter.SetInt(XmlId::ValueInt, 0, 0);
    // The part has no linked value, so its left side is -1, and comparing that with -1 for
    // equality runs the branch.
    Start(MakeAction("empty", {Part(IF_VALUE, 0, -1), Add(1), Part(END_IF)}));
    EXPECT_EQ(Counter(), 1);
}

TEST_F(ActionExecute, RandomValuesAndConditionsAreWritten)
{
    const TZorObjRef value = MakeValue("dice", 0);
    // Equal bounds leave a single possible result, so this checks the written number exactly. The
    // rolls that follow can only check the range, both ends included.
    Start(MakeAction("fixed", {{SET_RANDOM_VALUE, 4, 4, 0, value}}));
    EXPECT_EQ(value.GetInt(XmlId::ValueInt), 4);
    for (int n = 0; n < 20; ++n) {
        Start(MakeAction("dice", {{SET_RANDOM_VALUE, 1, 6, 0, value}}));
        EXPECT_GE(value.GetInt(XmlId::ValueInt), 1);
        EXPECT_LE(value.GetInt(XmlId::ValueInt), 6);
    }

    TZorObjRef variable = m_game.CreateObject(eConditions, TZorObjRef(), -1);
    // SET_CONDITION writes only to conditions that are marked as variables; the combined condition
    // further down shows the other side of this rule.
    variable.SetBool(XmlId::ConditionIsVariable, true, 0);
    struct TConditionCase {
        int mode;
        bool before;
        bool after;
    };
    // Mode 0 sets true, 1 sets false, and 2 inverts, which is why it appears with both starting
    // values. Mode 7, outside that range, turns true into false just as the inversion does.
    const TConditionCase cases[] = {{0, false, true}, {1, true, false}, {2, true, false}, {2, false, true}, {7, true, false}};
    for (const TConditionCase& c : cases) {
        variable.SetBool(XmlId::ConditionValue, c.before, 0);
        Start(MakeAction("set", {{SET_CONDITION, c.mode, 0, 0, variable}}));
        EXPECT_EQ(variable.GetBool(XmlId::ConditionValue), c.after) << c.mode;
    }
    TZorObjRef combined = m_game.CreateObject(eConditions, TZorObjRef(), -1);
    combined.SetBool(XmlId::ConditionIsVariable, false, 0);
    combined.SetBool(XmlId::ConditionValue, false, 0);
    // Mode 0 would make a variable true. This condition is not one, so it has to stay false.
    Start(MakeAction("not a variable", {{SET_CONDITION, 0, 0, 0, combined}}));
    EXPECT_FALSE(combined.GetBool(XmlId::ConditionValue));

    // IF_CONDITION: I 0 runs the branch when it holds, any other I when it does not.
    variable.SetBool(XmlId::ConditionValue, true, 0);
    m_counter.SetInt(XmlId::ValueInt, 0, 0);
    Start(MakeAction("holds", {{IF_CONDITION, 0, 0, 0, variable}, Add(1), Part(END_IF),
                               {IF_CONDITION, 3, 0, 0, variable}, Add(10), Part(END_IF)}));
    // The condition holds, so the part with I = 0 runs its add of 1, while the part with I = 3
    // asks for the opposite and skips the 10. Had both run, the sum would be 11.
    EXPECT_EQ(Counter(), 1);
}

// All cases share one set-up: the hero is the current character, stands in the hall, which is the
// current scene, and faces 90; the sidekick stands in the cellar.
TEST_F(ActionExecute, CharacterLanguageCommandAndObjectTests)
{
    TZorObjRef hero = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    TZorObjRef sidekick = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    TZorObjRef hall = m_game.CreateObject(eScenes, TZorObjRef(), -1);
    TZorObjRef cellar = m_game.CreateObject(eScenes, TZorObjRef(), -1);
    TZorObjRef command = m_game.CreateObject(eButtons, TZorObjRef(), -1);
    TZorObjRef language = m_game.CreateObject(eLanguages, TZorObjRef(), -1);
    hero.AddLink(XmlId::CharacterScene, hall, false);
    sidekick.AddLink(XmlId::CharacterScene, cellar, false);
    hero.SetInt(XmlId::CharacterDirection, 90, 0);
    // The current character is set both here in the game control and as a link in the game row
    // below, so the tests find the same answer whichever of the two they read.
    m_control.currentCharacter = hero;
    m_control.currentScene = hall;
    m_control.runtimeCharacters = {hero, sidekick};
    GameRow().AddLink(XmlId::GameActiveCommand, command, false);
    GameRow().AddLink(XmlId::GameCurrentCharacter, hero, false);
    SetCurrentTextLanguage(language);

    struct TTestCase {
        const char* name;
        TPartSpec test;
        bool holds;
    };
    const TTestCase cases[] = {
        {"current character", {IF_CHARACTER, 0, 0, 0, hero}, true},
        {"other character", {IF_CHARACTER, 0, 0, 0, sidekick}, false},
        {"in the current scene", {IF_CHARACTER_IN_SCENE, 0, 0, 0, hero}, true},
        {"empty link: the current character", {IF_CHARACTER_IN_SCENE, 0, 0, 0}, true},
        {"in a named scene", {IF_CHARACTER_IN_SCENE, 0, 0, 0, sidekick, cellar}, true},
        {"not in the current scene", {IF_CHARACTER_IN_SCENE, 0, 0, 0, sidekick}, false},
        {"current language", {IF_LANGUAGE, 0, 0, 0, language}, true},
        {"empty language", {IF_LANGUAGE, 0, 0, 0}, false},
        {"active command", {IF_COMMAND, 0, 0, 0, command}, true},
        {"other command", {IF_COMMAND, 0, 0, 0, hero}, false},
        {"direction within tolerance", {IF_CHARACTER_DIRECTION, 80, 0, 10, hero}, true},
        {"mode 1 from the base up", {IF_CHARACTER_DIRECTION, 90, 1, 20, hero}, true},
        {"mode 1 below the base", {IF_CHARACTER_DIRECTION, 100, 1, 20}, false},
        {"mode 1 at the end", {IF_CHARACTER_DIRECTION, 70, 1, 20}, true},
        {"mode 1 beyond the end", {IF_CHARACTER_DIRECTION, 69, 1, 20}, false},
        {"unknown mode", {IF_CHARACTER_DIRECTION, 0, 5, 0}, true},
        {"huge tolerance", {IF_CHARACTER_DIRECTION, INT_MAX, 0, INT_MAX, hero}, true},
    };
    for (const TTestCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_counter.SetInt(XmlId::ValueInt, 0, 0);
        Start(MakeAction(c.name, {c.test, Add(1), Part(END_IF)}));
        EXPECT_EQ(Counter(), c.holds ? 1 : 0);
    }
}

TEST_F(ActionExecute, CurrentObjectTests)
{
    TZorObjRef thing = m_game.CreateObject(eObjects, TZorObjRef(), -1);
    TZorObjRef item = m_game.CreateObject(eObjects, TZorObjRef(), -1);
    item.SetBool(XmlId::ObjectIsItem, true, 0);
    TZorObjRef person = m_game.CreateObject(eCharacters, TZorObjRef(), -1);
    // Rows by test 0 to 5: none, a scene object, an item, a character.
    const TZorObjRef objects[] = {TZorObjRef(), thing, item, person};
    // Read by column: test 0 asks for any object, 1 for none, 2 for a scene object that is no
    // item, 3 for an item, 4 for a character. Column 5 is true in each row, since a selector
    // outside 0 to 4 runs the branch.
    const bool expected[4][6] = {
        {false, true, false, false, false, true},
        {true, false, true, false, false, true},
        {true, false, false, true, false, true},
        {true, false, false, false, true, true},
    };
    for (int o = 0; o < 4; ++o) {
        // The object under test comes from the control's action text, so it is exchanged there and
        // the action needs no link.
        m_control.actionText.currentObject = objects[o];
        for (int test = 0; test < 6; ++test) {
            SCOPED_TRACE(testing::Message() << "object " << o << " test " << test);
            m_counter.SetInt(XmlId::ValueInt, 0, 0);
            Start(MakeAction("object", {Part(IF_CURRENT_OBJECT, test), Add(1), Part(END_IF)}));
            // The counter is 1 exactly when the branch ran, so comparing it with 1 turns the run
            // back into the test's answer.
            EXPECT_EQ(Counter() == 1, expected[o][test]);
        }
    }
}

TEST_F(ActionExecute, SavegameTestsAskTheGameControl)
{
    m_control.savegameAnswer = true;
    Start(MakeAction("exists", {Part(IF_SAVEGAME_EXISTS, 0), Part(END_IF), Part(IF_SAVEGAME_EXISTS, 1),
                                Part(END_IF), Part(IF_SAVEGAME_EXISTS, 2), Part(END_IF),
                                Part(IF_SAVEGAME_EXISTS, 3, 7), Part(END_IF)}));
    // The selectors 0, 1 and 2 are passed on as the special numbers -1, -2 and -3, while selector
    // 3 passes on the slot number from AI, here 7. The order of the entries is the order of the
    // parts.
    EXPECT_EQ(m_control.savegameQueries, (std::vector<int>{-1, -2, -3, 7}));

    // An unknown selector asks nothing, reports the assertion and runs the if-branch.
    m_control.savegameQueries.clear();
    // With the answer false, a branch that runs cannot be due to the game control; it has to come
    // from the handling of the unknown selector.
    m_control.savegameAnswer = false;
    TLogCapture log;
    Start(MakeAction("unknown", {Part(IF_SAVEGAME_EXISTS, 4), Add(1), Part(END_IF)}));
    EXPECT_EQ(Counter(), 1);
    EXPECT_TRUE(m_control.savegameQueries.empty());
    ASSERT_EQ(log.Texts().size(), 1u);
    // Compares the beginning of the message only, so the text after it may change without breaking
    // the test.
    EXPECT_EQ(log.Texts()[0].rfind("assert failed: false in ", 0), 0u) << log.Texts()[0];
}

// ---------------------------------------------------------------------------
// Scripts

TEST_F(ActionExecute, ScriptsRunWithCurrentActionSet)
{
    TRecordingScriptHost host;
    TZorObjRef script = m_game.CreateObject(eScripts, TZorObjRef(), -1);
    // Line breaks are stored as br tags in both kinds of script and must reach the host as
    // newlines. The code part ends with a tag, so its text ends with a newline as well.
    script.SetString(XmlId::ScriptScript, u"greet()<br/>wave()", 0);
    const TZorObjRef action = MakeAction("scripted", {{EXECUTE_SCRIPT_CODE, 0, 0, 0, {}, {}, "a = 1<br/>b = 2<br/>"},
                                                      {EXECUTE_SCRIPT, 0, 0, 0, script},
                                                      Part(EXECUTE_SCRIPT)});
    THAction* running = AddAction(action);
    const std::string active = std::to_string(running->GetActiveId());
    // Code written directly in a part runs under the part's own id, a linked script under the id
    // of the script object.
    const std::string partChunk = "(8," + std::to_string(PartAt(action, 0).GetId().GetNumber()) + ")";
    const std::string scriptChunk = "(30," + std::to_string(script.GetId().GetNumber()) + ")";
    RunActions(false);
    // Six events for three parts: the last EXECUTE_SCRIPT has no script linked, so it runs nothing
    // and does not touch the global either.
    EXPECT_EQ(host.events, (std::vector<std::string>{
                               "global currentAction = " + active,
                               "run " + partChunk + ": a = 1\nb = 2\n",
                               "global currentAction = empty",
                               "global currentAction = " + active,
                               "run " + scriptChunk + ": greet()\nwave()",
                               "global currentAction = empty",
                           }));
}

TEST_F(ActionExecute, AScriptThatPausesItsActionStopsTheLoopAfterItsPart)
{
    TRecordingScriptHost host;
    THAction* running = AddAction(MakeAction("pausing", {{EXECUTE_SCRIPT_CODE, 0, 0, 0, {}, {}, "pause()"}, Add(1)}));
    // The callback pauses the action from inside its own part, which is what a script can do while
    // the loop is still running.
    host.onRun = [running] { running->SetPaused(true); };
    RunActions(false);
    // The script's part counts as done and the index moves on to 1, but the add there waits. When
    // the pause is lifted, the action can continue without running the script a second time.
    EXPECT_EQ(Index(running), 1);
    EXPECT_EQ(Counter(), 0);
    EXPECT_FALSE(running->IsExecuting());
}

// ---------------------------------------------------------------------------
// Calling actions, quitting, re-entry

TEST_F(ActionExecute, CalledActionsRunInTheSamePassOrAtOnce)
{
    const TZorObjRef callee = MakeAction("callee", {Add(10)});
    const TZorObjRef caller = MakeAction("caller", {{CALL_ACTION, 0, 0, 0, callee}, Add(1)});
    // Not immediately: appended, it runs later in the same pass, after the caller.
    GameRow().SetBool(XmlId::GameExecuteCalledActionImmediately, false, 0);
    Start(caller);
    // 11 is the same in either order, so this checks that both ran in one pass. The order is
    // checked by the second half of the test.
    EXPECT_EQ(Counter(), 11);
    EXPECT_TRUE(GetRunningActionList().empty());

    // Immediately: the callee runs before the caller's next part.
    GameRow().SetBool(XmlId::GameExecuteCalledActionImmediately, true, 0);
    // Doubling instead of adding makes the order visible: the callee first gives 5 * 2 + 1 = 11,
    // the callee last would give (5 + 1) * 2 = 12.
    const TZorObjRef order = MakeAction("order", {{SET_VALUE, 3, 2, 0, m_counter}});
    const TZorObjRef first = MakeAction("first", {{CALL_ACTION, 0, 0, 0, order}, Add(1)});
    m_counter.SetInt(XmlId::ValueInt, 5, 0);
    Start(first);
    EXPECT_EQ(Counter(), 11); // (5 * 2) + 1
}

// Beyond a nesting of 256 the calls are no longer run inside each other and a warning is written,
// but the remaining actions still run in the same pass.
TEST_F(ActionExecute, ALongChainOfImmediateCallsRunsInThePassWithoutNestingWithoutEnd)
{
    // Each action calls the next at once: 8000 of them ran the stack out.
    GameRow().SetBool(XmlId::GameExecuteCalledActionImmediately, true, 0);
    // The chain is built from its end: each new action calls the one made before it, so after the
    // loop next holds the head, and 8000 calls lie between it and the add of 1.
    TZorObjRef next = MakeAction("last", {Add(1)});
    for (int i = 0; i < 8000; ++i)
        next = MakeAction("link", {{CALL_ACTION, 0, 0, 0, next}, Add(0)});
    AddAction(next);
    TLogCapture log(eLogWarning);
    RunActions(false);
    // The links themselves add 0, so the counter can come only from the action at the very end,
    // and 1 means that it ran exactly once.
    EXPECT_EQ(Counter(), 1) << "the last one ran in the same pass";
    EXPECT_TRUE(log.Contains("calls actions at once more than 256 deep"));
    // RunActions leaves finished actions in the list, which makes it possible to check here that
    // none of them was left half done.
    for (const auto& entry : GetRunningActionList())
        EXPECT_TRUE(entry->IsFinished());
}

TEST_F(ActionExecute, CallingItselfDoesNotRunTwice)
{
    GameRow().SetBool(XmlId::GameExecuteCalledActionImmediately, true, 0);
    // Created without parts, because the part that calls the action needs a reference to it and
    // can be added only once it exists.
    const TZorObjRef action = MakeAction("self", {});
    AddPart(action, {CALL_ACTION, 0, 0, 0, action});
    AddPart(action, Add(1));
    EXPECT_EQ(Start(action), nullptr);
    // The call reaches the action while it is executing and starts no second run. The outer run
    // then goes on to the add, so the counter is 1.
    EXPECT_EQ(Counter(), 1);
}

TEST_F(ActionExecute, CallActionStopsTheCalledAction)
{
    // The pause is far longer than the test's clock ever moves, so the action can leave the list
    // only by being stopped.
    const TZorObjRef waiting = MakeAction("waiting", {Part(PAUSE, 100000)});
    THAction* running = Start(waiting);
    // With I = 1, CALL_ACTION stops the running instances of the linked action instead of starting
    // one.
    Start(MakeAction("stopper", {{CALL_ACTION, 1, 0, 0, waiting}}));
    // The list is empty because the waiting action was stopped and the stopper itself ended after
    // its only part. The pointer from the first Start must not be used any more.
    EXPECT_EQ(GetRunningActionList().size(), 0u);
    (void)running;
}

// An action stopped during one of its own parts runs no further part of that call and ends: the
// stop comes from its script, or from the stopping form of CALL_ACTION in an action it runs at once.
TEST_F(ActionExecute, AnActionStoppedDuringItsOwnPartRunsNoFurtherPart)
{
    GameRow().SetBool(XmlId::GameExecuteCalledActionImmediately, true, 0);
    TRecordingScriptHost host;
    const TZorObjRef byScript =
        MakeAction("stopped by its script", {{EXECUTE_SCRIPT_CODE, 0, 0, 0, {}, {}, "stop"}});
    // Fires only for the action with a script part. The second action runs no script and is
    // stopped through the call alone.
    host.onRun = [&byScript] { StopAction(byScript, true); };
    // The two actions refer to each other, so the stopper is created empty and gets its part once
    // the action it has to stop exists.
    const TZorObjRef stopper = MakeAction("stopper", {});
    const TZorObjRef byCall = MakeAction("stopped by the action it calls", {{CALL_ACTION, 0, 0, 0, stopper}});
    AddPart(stopper, {CALL_ACTION, 1, 0, 0, byCall});
    for (const TZorObjRef& action : {byScript, byCall}) {
        SCOPED_TRACE(action.GetName().c_str());
        m_counter.SetInt(XmlId::ValueInt, 0, 0);
        // The adds come after the part that causes the stop. Their amounts differ, so a wrong
        // counter tells which of them still ran.
        AddPart(action, Add(1));
        AddPart(action, Add(10));
        EXPECT_EQ(Start(action), nullptr) << "the stopped action is removed";
        EXPECT_EQ(Counter(), 0) << "the parts after the stop ran";
        EXPECT_TRUE(GetRunningActionList().empty());
    }
}

// QUIT_GAME leaves the call at once: the index stays on its part, the next part does not run, and
// the action is neither finished nor released from executing.
TEST_F(ActionExecute, QuitReturnsWithoutTheExitWork)
{
    THAction* running = AddAction(MakeAction("quit", {Part(QUIT_GAME), Add(1)}));
    RunActions(false);
    EXPECT_TRUE(m_control.quitRequested);
    EXPECT_EQ(Index(running), 0);
    EXPECT_EQ(Counter(), 0);
    // Still executing: the program ends after the frame; the shutdown deletes it.
    EXPECT_TRUE(running->IsExecuting());
    EXPECT_FALSE(running->IsFinished());
    // Removes finished actions only, so the one that was left in the middle of its call stays in
    // the list.
    RemoveFinishedActions();
    EXPECT_EQ(GetRunningActionList().size(), 1u);
}

TEST_F(ActionExecute, AnExecutingActionRefusesReentry)
{
    TRecordingScriptHost host;
    THAction* running = AddAction(MakeAction("reentrant", {{EXECUTE_SCRIPT_CODE, 0, 0, 0, {}, {}, "again"}, Add(1)}));
    int reentered = 0;
    host.onRun = [&] {
        // Counts how often the script runs. If the nested call were let in, it would run the
        // script part again and the count would go above 1.
        ++reentered;
        running->Execute(false, nullptr);
    };
    RunActions(false);
    EXPECT_EQ(reentered, 1);
    EXPECT_EQ(Counter(), 1);
}

// One way of moving the part index on from the end of the int range: the number the script writes,
// the command that follows it, and that command's integers.
struct TIndexEndCase {
    const char* name;
    int written; ///< what the script writes to the action's part index
    int next;    ///< the command after the script
    // The operands of the command in next. They are not used when next is SET_VALUE, because the
    // test then puts an add of 1 in its place.
    int i, ai, ai2;
    bool skip; ///< the script runs in a skipped cutscene
};

TEST_F(ActionExecute, ASkipDepthAtTheIntEndIsNotRaised)
{
    // A savegame may hold any depth; an if-command counted at the int range's end overflowed.
    THAction* running = AddAction(MakeAction("deep", {If(true), Add(1), Part(END_IF), Add(2)}));
    // Set before the first run, so the action begins in the middle of a skip. The if cannot raise
    // the depth any further and warns, the END_IF lowers it to INT_MAX - 1, and both adds are
    // passed over.
    running->SetInt(XmlId::ActionContinueWaitForEndIfElse, INT_MAX, 0);
    TLogCapture log(eLogWarning);
    RunActions(false);
    EXPECT_EQ(Counter(), 0) << "every part is skipped";
    EXPECT_EQ(Depth(running), INT_MAX - 1) << "the END_IF still counts";
    EXPECT_TRUE(log.Contains("skips parts at the depth 2147483647, which cannot grow."));
}

TEST_F(ActionExecute, AScriptWritingThePartIndexToTheIntEndLeavesItThere)
{
    // A script may write any number to its action's row; moving on from the int range's end
    // overflowed.
    const TIndexEndCase cases[] = {
        {"the loop moves on", INT_MAX, SET_VALUE, 1, 1, 0, false},
        {"a video moves on", INT_MAX - 1, PLAY_VIDEO, 0, 0, 0, false},
        {"a save that keeps the action", INT_MAX - 1, LOAD_SAVE_AUTOSAVE, 1, 5, 1, false},
        {"a skipped cutscene ends", INT_MAX - 1, CUTSCENE, 1, 0, 0, true},
    };
    for (const TIndexEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingScriptHost host;
        // Declared before the callback, which captures it by reference, and filled in only after
        // the action has been added. The script runs later than both.
        THAction* running = nullptr;
        host.onRun = [&] { running->SetInt(XmlId::ActionActionPartIndex, c.written, 1); };
        const TPartSpec script{EXECUTE_SCRIPT_CODE, 0, 0, 0, {}, {}, "jump()"};
        TPartSpec next{c.next, c.i, c.ai, c.ai2};
        if (c.next == SET_VALUE)
            next = Add(1);
        // The skipped form needs a running cutscene first, so it starts one and then waits in a
        // long pause. Skipping the cutscene passes that pause and brings the script and the ending
        // command into play.
        const TZorObjRef action = c.skip ? MakeAction(c.name, {Part(CUTSCENE, 0), Part(PAUSE, 9000), script, next})
                                         : MakeAction(c.name, {script, next});
        running = AddAction(action);
        TLogCapture log(eLogWarning);
        RunActions(false);
        if (c.skip)
            SkipCutscene(); // the first run waits in the pause, before the script
        // The index stays at the end of the range instead of wrapping round to a negative number,
        // and the warning names the value.
        EXPECT_EQ(Index(running), INT_MAX);
        EXPECT_TRUE(log.Contains("has the part index 2147483647, which cannot move on"));
        // The cases are independent of each other, and an action that is still listed must not run
        // in the next one.
        DeleteAllActions();
    }
}

// ---------------------------------------------------------------------------
// Game switches and cutscenes

TEST_F(ActionExecute, GameSwitchesWriteTheGameFields)
{
    const TZorObjRef language = m_game.CreateObject(eLanguages, TZorObjRef(), -1);
    const TZorObjRef speed = MakeValue("speed", 7);
    TLogCapture log;
    Start(MakeAction("switches", {{SET_LANGUAGE, 0, 0, 0, language}, Part(SET_FADE_EFFECT, 3, 450),
                                  Part(SET_TEXT_OUTPUT, 2), Part(SET_TEXT_SPEED, 4), Part(HIDE_CURSOR, 1),
                                  Part(HIDE_INTERFACES, 1), Part(EARTHQUAKE, 0, 6, 40)}));
    const TZorObjRef game = GameRow();
    EXPECT_EQ(game.GetLink(XmlId::GameStandardLanguage), language);
    EXPECT_EQ(game.GetInt(XmlId::GameFadeEffect), 3);
    EXPECT_EQ(game.GetInt(XmlId::GameFadeDelay), 450);
    EXPECT_EQ(game.GetInt(XmlId::GameTextOutput), 2);
    EXPECT_EQ(game.GetInt(XmlId::GameTextSpeed), 4);
    EXPECT_TRUE(game.GetBool(XmlId::GameHideCursor));
    EXPECT_TRUE(game.GetBool(XmlId::GameHideInterfaces));
    EXPECT_TRUE(game.GetBool(XmlId::GameQuake));
    EXPECT_EQ(game.GetInt(XmlId::GameQuakeForce), 6);
    EXPECT_EQ(game.GetInt(XmlId::GameQuakeSpeed), 40);
    // None of the parts so far may log, so the single message expected at the end has to come from
    // the second action.
    EXPECT_TRUE(log.Lines().empty());

    // Takes the switches back and mixes in odd input: text output 3 is not accepted, so the 2 from
    // before stays. The linked value 7 replaces the 4 in the part, and HIDE_CURSOR with 2 shows
    // the cursor again.
    Start(MakeAction("back", {Part(SET_TEXT_OUTPUT, 3), {SET_TEXT_SPEED, 4, 0, 0, speed}, Part(HIDE_CURSOR, 2),
                              Part(HIDE_INTERFACES, 0), Part(EARTHQUAKE, 0, 0, 99), Part(EARTHQUAKE, 1)}));
    EXPECT_EQ(game.GetInt(XmlId::GameTextOutput), 2);
    EXPECT_EQ(game.GetInt(XmlId::GameTextSpeed), 7);
    EXPECT_FALSE(game.GetBool(XmlId::GameHideCursor));
    EXPECT_FALSE(game.GetBool(XmlId::GameHideInterfaces));
    EXPECT_FALSE(game.GetBool(XmlId::GameQuake));
    EXPECT_EQ(game.GetInt(XmlId::GameQuakeSpeed), 40); // AI 0: nothing written
    ASSERT_EQ(log.Texts().size(), 1u);
    EXPECT_EQ(log.Texts()[0].rfind("assert failed: false in ", 0), 0u);
}

TEST_F(ActionExecute, AnUnendedCutsceneIsEndedWithItsAction)
{
    // The action is created by hand under an owner, because the message at the end is expected to
    // name the action together with its owner, as in door: scene.
    const TZorObjRef owner = m_game.CreateObject(eObjects, TZorObjRef(), -1);
    owner.SetName(TUTF8String("door"));
    const TZorObjRef action = m_game.CreateObject(eActions, owner, XmlId::ObjectActions);
    action.SetName(TUTF8String("scene"));
    AddPart(action, Part(CUTSCENE, 0));
    AddPart(action, Part(PAUSE, 0));
    THAction* running = Start(action);
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(GameRow().GetBool(XmlId::GameHideCursor));
    // The game row links to the running instance, not to the action object it was made from.
    EXPECT_EQ(GameRow().GetLink(XmlId::GameCutsceneAction), *running);

    // Capturing starts after the cutscene has begun, so the log holds only what the end of the
    // action writes.
    TLogCapture log(eLogInfo);
    // Gets the action past its pause of 0 ms. There is no part behind it, so the action ends with
    // the cutscene still open.
    m_clock.Advance(1);
    RunActions(false);
    // Ending the action does what a closing CUTSCENE part would have done: cursor and interfaces
    // are shown again and the link to the cutscene's action is cleared. Without that, the player
    // would be left without controls.
    EXPECT_FALSE(GameRow().GetBool(XmlId::GameHideCursor));
    EXPECT_FALSE(GameRow().GetBool(XmlId::GameHideInterfaces));
    EXPECT_TRUE(GameRow().GetLink(XmlId::GameCutsceneAction).IsEmpty());
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"A cutscene was started in action \"door: scene\" (data id: " +
                                                    std::to_string(action.GetId().GetNumber()) +
                                                    ") but was not terminated"});
}

} // namespace
