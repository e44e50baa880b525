// Evaluating conditions of a real game: variable and combined conditions, the
// operators and negations, empty operands, cycles and setting a variable.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datastruct/eventhandler.h"
#include "datastruct/zorobjref.h"
#include "qjtables/condition.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/rows.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"
#include "support/logcapture.h"

namespace {

struct TOperands {
    const TZorObjRef* first = nullptr;
    const TZorObjRef* second = nullptr;
};

// The fixture holds one game and the helpers that add condition rows to it. GoogleTest builds a
// new fixture object for each test, so rows and their ids don't carry over from one test to the
// next.
class ConditionEvaluation : public ::testing::Test
{
  protected:
    TZorObjRef Variable(const char* name, bool value)
    {
        TZorObjRef row = m_game.CreateObject(eConditions, TZorObjRef(), -1);
        row.SetName(TUTF8String(name));
        row.SetBool(XmlId::ConditionIsVariable, true, 0);
        row.SetBool(XmlId::ConditionValue, value, 0);
        return row;
    }
    // Rows made here differ from variables in having the variable flag off, so their value comes
    // from the operands, the operator and the three negations. Names may repeat within a game; the
    // tests reuse "C", "Link" and "Both" freely.
    TZorObjRef Combined(const char* name, const TZorObjRef& first, const TZorObjRef& second, int op,
                        bool negateFirst = false, bool negateSecond = false, bool negateResult = false)
    {
        TZorObjRef row = m_game.CreateObject(eConditions, TZorObjRef(), -1);
        row.SetName(TUTF8String(name));
        row.SetBool(XmlId::ConditionIsVariable, false, 0);
        row.SetInt(XmlId::ConditionOperator, op, 0);
        // An empty reference adds no link at all, which gives the row a missing operand. The
        // one-operand tests depend on this, and so do the cycles, which fill the gap with a later
        // AddLink.
        if (!first.IsEmpty())
            row.AddLink(XmlId::ConditionCondition1, first, false);
        if (!second.IsEmpty())
            row.AddLink(XmlId::ConditionCondition2, second, false);
        row.SetBool(XmlId::ConditionCondition1Negate, negateFirst, 0);
        row.SetBool(XmlId::ConditionCondition2Negate, negateSecond, 0);
        row.SetBool(XmlId::ConditionReturnNegate, negateResult, 0);
        return row;
    }
    // A new TSCondition is made for each call, so a second evaluation of the same row doesn't
    // start from the wrapper of the first.
    static bool Evaluate(const TZorObjRef& condition) { return TSCondition(condition).Evaluate(); }
    // Builds the form 'name' (id: number) that the cycle messages use, so that expected log texts
    // follow the ids the game handed out.
    static std::string Describe(const TZorObjRef& condition)
    {
        return "'" + std::string(condition.GetName().c_str()) + "' (id: " +
               std::to_string(condition.GetId().GetNumber()) + ")";
    }

    TGloamcrestGame m_game;
};

TEST_F(ConditionEvaluation, EmptyConditionIsTrue)
{
    // Two ways of being empty are covered: a condition made without a row and one made from the
    // game's empty object.
    EXPECT_TRUE(TSCondition().Evaluate());
    EXPECT_TRUE(TSCondition(m_game.GetEmptyObject()).Evaluate());
}

TEST_F(ConditionEvaluation, VariableIgnoresItsNegationFlags)
{
    // The const applies to the reference, not to the row behind it, so the setters below still
    // change the row.
    const TZorObjRef on = Variable("On", true);
    on.SetBool(XmlId::ConditionReturnNegate, true, 0);
    on.SetBool(XmlId::ConditionCondition1Negate, true, 0);
    EXPECT_TRUE(Evaluate(on));
    const TZorObjRef off = Variable("Off", false);
    // Off carries the result negation alone. On has two flags set, which could cancel each other
    // if both were applied; here a single applied flag would turn false into true and show up.
    off.SetBool(XmlId::ConditionReturnNegate, true, 0);
    EXPECT_FALSE(Evaluate(off));
}

TEST_F(ConditionEvaluation, TruthTableOfOperatorsAndNegations)
{
    struct TCase {
        bool a;
        bool b;
        int op;
        bool negateA;
        bool negateB;
        bool negateResult;
        bool expected;
    };
    // Operator 0 is "and", 1 is "or", and the other numbers let the first operand alone answer.
    // With 7, true/false gives true and false/true gives false. With -1, the operands true and
    // negated true would give false under "and", but the first operand makes it true. Operand
    // negations come before the operator and the result negation after it: false/false with op 1,
    // negateA and negateResult is (true or false), then negated to false.
    const TCase cases[] = {
        {true, true, 0, false, false, false, true},    {true, false, 0, false, false, false, false},
        {false, false, 0, false, false, false, false}, {false, false, 1, false, false, false, false},
        {true, false, 1, false, false, false, true},   {false, true, 1, false, false, false, true},
        {true, false, 7, false, false, false, true},   {false, true, 7, false, false, false, false},
        {true, true, 0, true, false, false, false},    {true, false, 0, false, true, false, true},
        {true, false, 1, false, false, true, false},   {false, false, 0, true, true, false, true},
        {false, false, 1, true, false, true, false},   {true, true, 0, false, false, true, false},
        {false, true, 2, true, false, false, true},    {true, true, -1, false, true, false, true},
    };
    const TZorObjRef yes = Variable("Yes", true);
    const TZorObjRef no = Variable("No", false);
    for (const TCase& c : cases) {
        const TZorObjRef combined =
            Combined("C", c.a ? yes : no, c.b ? yes : no, c.op, c.negateA, c.negateB, c.negateResult);
        // EXPECT_EQ lets the loop go on after a failure, so the inputs are printed to tell which
        // table row went wrong.
        EXPECT_EQ(Evaluate(combined), c.expected) << c.a << " " << c.b << " op " << c.op << " negations "
                                                  << c.negateA << c.negateB << c.negateResult;
    }
}

TEST_F(ConditionEvaluation, OnlySecondOperandAnswersThatOperand)
{
    const TZorObjRef yes = Variable("Yes", true);
    EXPECT_TRUE(Evaluate(Combined("C", TZorObjRef(), yes, 0)));
    // The first operand's negation is overruled: the second operand alone answers.
    EXPECT_TRUE(Evaluate(Combined("C", TZorObjRef(), yes, 0, true)));
    // The second operand's own negation still counts: true becomes false. In the next call the
    // result negation is applied on top and turns that false back into true.
    EXPECT_FALSE(Evaluate(Combined("C", TZorObjRef(), yes, 1, false, true)));
    EXPECT_TRUE(Evaluate(Combined("C", TZorObjRef(), yes, 1, false, true, true)));
}

TEST_F(ConditionEvaluation, OnlyFirstOperandAnswersThatOperand)
{
    const TZorObjRef no = Variable("No", false);
    // The operators are picked so that a missing operand can't pass as a constant. If it counted
    // as true, "or" would give true here; if it counted as false, "and" in the next call would
    // give false instead of the negated first operand's true.
    EXPECT_FALSE(Evaluate(Combined("C", no, TZorObjRef(), 1)));
    EXPECT_TRUE(Evaluate(Combined("C", no, TZorObjRef(), 0, true)));
}

TEST_F(ConditionEvaluation, NoOperandsAnswerTrueUnlessFirstNegated)
{
    // With both operands missing the first one answers, as an empty condition that is true. Hence
    // negating the second changes nothing, negating the first gives false, and negating the result
    // flips whichever value came out.
    EXPECT_TRUE(Evaluate(Combined("C", TZorObjRef(), TZorObjRef(), 0)));
    EXPECT_TRUE(Evaluate(Combined("C", TZorObjRef(), TZorObjRef(), 0, false, true)));
    EXPECT_FALSE(Evaluate(Combined("C", TZorObjRef(), TZorObjRef(), 0, true)));
    EXPECT_TRUE(Evaluate(Combined("C", TZorObjRef(), TZorObjRef(), 0, true, false, true)));
    EXPECT_FALSE(Evaluate(Combined("C", TZorObjRef(), TZorObjRef(), 1, false, false, true)));
}

// Adds two conditions that refer to each other, each with a variable beside the cycle that can
// still decide the result. The rows are members because the expected messages need their names and
// ids.
class ConditionCycle : public ConditionEvaluation
{
  protected:
    // X = Y and Z; Y = X or W.
    void Build(bool w, bool z, bool negateYFirst)
    {
        m_w = Variable("W", w);
        m_z = Variable("Z", z);
        // X has to exist before Y can link to it, so X starts without a first operand and gets its
        // link to Y last, which closes the cycle.
        m_x = Combined("X", TZorObjRef(), m_z, 0);
        m_y = Combined("Y", m_x, m_w, 1, negateYFirst);
        m_x.AddLink(XmlId::ConditionCondition1, m_y, false);
    }
    std::string Message(const TZorObjRef& first, const std::string& chain) const
    {
        return "Tried to evaluate condition " + Describe(first) + " which has a cyclic reference: " + chain;
    }
    size_t CountCycleLines(const TLogCapture& log) const
    {
        // Adding the bool counts a line once, however often the phrase occurs in it.
        size_t count = 0;
        for (const std::string& line : log.Texts())
            count += line.find("cyclic reference") != std::string::npos;
        return count;
    }

    TZorObjRef m_w, m_z, m_x, m_y;
};

TEST_F(ConditionCycle, LogsTheChainAndLetsTheRestDecide)
{
    Build(true, true, false);
    TLogCapture log(eLogWarning);
    // The cyclic X inside Y counts false, Y = false or W = true, X = Y and Z = true.
    EXPECT_TRUE(Evaluate(m_x));
    EXPECT_TRUE(log.Contains(Message(m_x, Describe(m_x) + " - " + Describe(m_y) + " - " + Describe(m_x))));
    EXPECT_EQ(CountCycleLines(log), 1u);
}

TEST_F(ConditionCycle, EvaluatingTheInnerConditionNamesItFirst)
{
    Build(true, true, false);
    TLogCapture log(eLogWarning);
    // The cyclic Y inside X counts false, X = false and Z = false, Y = X or W = true.
    EXPECT_TRUE(Evaluate(m_y));
    EXPECT_TRUE(log.Contains(Message(m_y, Describe(m_y) + " - " + Describe(m_x) + " - " + Describe(m_y))));
}

TEST_F(ConditionCycle, NegationsOnTheChainApplyToTheCyclicOperand)
{
    // With W false the cyclic operand decides. Y = false or false = false, so X = false and true =
    // false.
    Build(false, true, false);
    {
        // The inner block ends this capture before the second one starts, so the count at the end
        // covers the second evaluation alone.
        TLogCapture log(eLogWarning);
        EXPECT_FALSE(Evaluate(m_x));
    }
    // Now the cyclic X counts as false and is then negated: Y = true or false = true, and X = true
    // and true = true.
    m_y.SetBool(XmlId::ConditionCondition1Negate, true, 0);
    TLogCapture log(eLogWarning);
    EXPECT_TRUE(Evaluate(m_x));
    EXPECT_EQ(CountCycleLines(log), 1u);
}

TEST_F(ConditionCycle, SelfReferenceIsACycleOfOne)
{
    // A row can't be passed as its own operand while it is being created, so the link is added
    // afterwards. The second operand stays missing, which leaves the cyclic one, counted as false,
    // to answer.
    const TZorObjRef self = Combined("Self", TZorObjRef(), TZorObjRef(), 0);
    self.AddLink(XmlId::ConditionCondition1, self, false);
    TLogCapture log(eLogWarning);
    EXPECT_FALSE(Evaluate(self));
    EXPECT_TRUE(log.Contains(Message(self, Describe(self) + " - " + Describe(self))));
}

TEST_F(ConditionCycle, NotLoggedBelowWarning)
{
    Build(true, true, false);
    // The capture takes errors only, so the warning must not appear, while the result stays the
    // same as with logging.
    TLogCapture log(eLogError);
    EXPECT_TRUE(Evaluate(m_x));
    EXPECT_EQ(CountCycleLines(log), 0u);
}

TEST_F(ConditionEvaluation, SetValueWritesOnlyAChangedVariable)
{
    const TZorObjRef on = Variable("On", true);
    TFieldRecorder recorder;
    // The recorder shows which fields were reported as changed. Setting the value already held
    // must report none and return false.
    on.AddEventHandler(&recorder, 1);
    EXPECT_FALSE(TSCondition(on).SetValue(true));
    EXPECT_TRUE(recorder.fields.empty());
    EXPECT_TRUE(TSCondition(on).SetValue(false));
    EXPECT_FALSE(on.GetBool(XmlId::ConditionValue));
    EXPECT_EQ(recorder.fields, std::vector<int>{XmlId::ConditionValue});
    // The recorder is a local declared after the row and is destroyed before it, so it has to be
    // taken off while both exist.
    on.RemoveEventHandler(&recorder);

    const TZorObjRef combined = Combined("C", on, TZorObjRef(), 0);
    // A combined condition gets its value from its operands, so SetValue refuses it, returns false
    // and leaves the stored field alone.
    EXPECT_FALSE(TSCondition(combined).SetValue(true));
    EXPECT_FALSE(combined.GetBool(XmlId::ConditionValue));
    EXPECT_FALSE(TSCondition().SetValue(true));
}

TEST_F(ConditionEvaluation, ConditionsSharedByManyAreEvaluatedOnce)
{
    // Each level names the level below twice: 40 levels took 2^40 evaluations.
    const TZorObjRef off = Variable("Off", false);
    TZorObjRef shared = Variable("On", true);
    for (int i = 0; i < 40; ++i)
        shared = Combined("Both", shared, shared, 0);
    EXPECT_TRUE(Evaluate(shared));
    // The shared part is true and Off is false, so "and" gives false. Negating the second operand
    // in the next call makes it true.
    EXPECT_FALSE(Evaluate(Combined("Top", shared, off, 0)));
    EXPECT_TRUE(Evaluate(Combined("Top", shared, off, 0, false, true)));
}

TEST_F(ConditionEvaluation, NestingBeyondTheDepthLimitIsLoggedAndCountsAsFalse)
{
    // A game file may chain conditions without end; 30000 levels ran out of stack.
    TZorObjRef chain = Variable("On", true);
    for (int i = 0; i < 30000; ++i)
        chain = Combined("Link", chain, TZorObjRef(), 0);
    TLogCapture log(eLogWarning);
    // The variable at the bottom is true and no link negates, so without the limit the answer
    // would be true. The false comes from the cut and passes up through the single-operand links.
    EXPECT_FALSE(Evaluate(chain));
    EXPECT_TRUE(log.Contains("whose conditions are nested more than 1000 deep"));
    // Within the limit nothing changes.
    TZorObjRef shallow = Variable("On", true);
    // 999 links and the variable below them make 1000 conditions on the path, which still fits.
    for (int i = 0; i < 999; ++i)
        shallow = Combined("Link", shallow, TZorObjRef(), 0);
    EXPECT_TRUE(Evaluate(shallow));
}

// The walk to the variable conditions a value depends on: depth first, the first operand before
// the second, each condition once however often it is shared, a cycle logged with its chain, the
// caller's path as it was, variables already collected not added again, and no entry below the
// depth where the evaluation stops.
TEST_F(ConditionEvaluation, CollectingTheVariablesWalksEachConditionOnce)
{
    const TZorObjRef a = Variable("A", true);
    const TZorObjRef b = Variable("B", false);
    const TZorObjRef c = Variable("C", true);
    // B is the first operand although A was created first, so finding B before A shows operand
    // order, not creation order.
    TZorObjRef shared = Combined("Pair", b, a, 0);
    for (int i = 0; i < 40; ++i)
        shared = Combined("Both", shared, shared, 0);
    const TZorObjRef loop = Combined("Loop", c, TZorObjRef(), 0);
    const TZorObjRef back = Combined("Back", loop, a, 1);
    loop.AddLink(XmlId::ConditionCondition2, back, false);
    const TZorObjRef top = Combined("Top", shared, loop, 0);
    TLogCapture log(eLogWarning);
    TZorObjList path, variables;
    // C is put in beforehand; the walk meets it again under Loop and must neither add it twice nor
    // move it.
    variables.AddRef(c);
    TSCondition(top).CollectVariables(path, variables);
    ASSERT_EQ(variables.size(), 3u);
    EXPECT_TRUE(TZorObjRef(variables[0]) == c) << "already there";
    EXPECT_TRUE(TZorObjRef(variables[1]) == b);
    EXPECT_TRUE(TZorObjRef(variables[2]) == a);
    EXPECT_TRUE(path.empty());
    const std::vector<std::string> lines = log.Texts();
    ASSERT_EQ(lines.size(), 1u);
    // The message names Top, where the walk began, and the chain runs from there, although the
    // cycle itself is just Loop and Back.
    EXPECT_NE(lines[0].find("Condition 'Top' (id: " + std::to_string(top.GetId().GetNumber()) +
                            ") has a cyclic reference: " + Describe(top) + " - " + Describe(loop) + " - " +
                            Describe(back) + " - " + Describe(loop)),
              std::string::npos)
        << lines[0];

    // A chain 30000 deep: the variable a level above the bound is collected, the one at the
    // bottom is not, and the bound is said once.
    const TZorObjRef bottom = Variable("Bottom", true);
    const TZorObjRef near = Variable("Near", true);
    TZorObjRef chain = bottom;
    // The last link made, i = 29999, is the top. Counting down from it, i = 29000 is the 1000th
    // link, and Near hangs there as second operand beside the rest of the chain.
    for (int i = 0; i < 30000; ++i)
        chain = Combined("Link", chain, i == 30000 - 1000 ? near : TZorObjRef(), 0);
    TLogCapture deep(eLogWarning);
    TZorObjList found;
    // The path list is used again here, which works because the first walk left it empty.
    TSCondition(chain).CollectVariables(path, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(TZorObjRef(found[0]) == near);
    ASSERT_EQ(deep.Texts().size(), 1u);
    EXPECT_TRUE(deep.Contains("nests its conditions more than 1000 deep"));
}

} // namespace
