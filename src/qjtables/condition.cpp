/*
 * Computes the truth value of a condition tree and gathers the variable conditions that the value
 * depends on. Evaluation recurses with a list of the combined conditions still open and a table of
 * finished results, while the collecting walk uses a stack of its own and a set of rows already
 * met. Both read the list of open rows to detect a cycle and to measure the depth, so a row added
 * to it has to come off again once its operands are done.
 */
#include "qjtables/condition.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "baselib/log.h"
#include "datastruct/gloamcrestobject.h"
#include "qjtables/schema.h"

namespace {

// With operator 0, a row that is later turned into a combined condition requires both operands to
// hold.
constexpr TFieldDefault kConditionDefaults[] = {
    BoolDefault(XmlId::ConditionIsVariable, true),
    IntDefault(XmlId::ConditionOperator, 0),
};

} // namespace

void DefineConditionTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eConditions), kConditionFields, dataVersion, projectVersion,
                      InitCondition, nullptr);
}

void InitCondition(TGloamcrestObject* condition)
{
    WriteDefaults(condition, kConditionDefaults, 1);
}

namespace {

// "'name' (id: n)" of one condition of a cycle.
wxString DescribeCondition(const TGloamcrestObject* condition)
{
    return wxString::Format(u"'%s' (id: %d)", condition->GetName().ToString(), condition->GetId().GetNumber());
}

void LogCycle(const TZorObjList& evaluating, const TGloamcrestObject* condition)
{
    // Tested before the chain is built, so a silenced log costs no string work; an empty list
    // would have no outermost row to name.
    if (GetLogLevel() < eLogWarning || evaluating.empty())
        return;
    wxString chain;
    for (const TGloamcrestObject* entry : evaluating)
        chain += DescribeCondition(entry) + u" - ";
    // The repeated row closes the chain: A linking to B and B back to A reads A - B - A.
    chain += DescribeCondition(condition);
    const TGloamcrestObject* outermost = evaluating[0];
    LogMessage(u"Tried to evaluate condition '%s' (id: %d) which has a cyclic reference: %s",
               outermost->GetName().ToString(), outermost->GetId().GetNumber(), chain);
}

} // namespace

namespace {

/// One evaluation: the combined conditions being evaluated, outermost first, and the results
/// of those already evaluated without meeting a cycle or the depth limit (a condition shared
/// by many others is evaluated once: the variables do not change meanwhile).
struct TConditionEvaluation {
    TZorObjList& evaluating;
    std::unordered_map<const TGloamcrestObject*, bool> known;
    /// Cycles and depth limits met so far; results that met one depend on the path.
    int pathDependent = 0;
};

bool EvaluateCondition(const TSCondition& condition, TConditionEvaluation& evaluation)
{
    if (condition.IsEmpty())
        return true;
    // Variable conditions return here, so they enter neither the list of open rows nor the table
    // of results.
    if (condition.GetBool(XmlId::ConditionIsVariable))
        return condition.GetBool(XmlId::ConditionValue);

    TGloamcrestObject* self = condition.GetPtr();
    // This lookup cannot hide a cycle: a row's result is stored only after its operands are
    // finished, so an open row is not found here.
    if (const auto found = evaluation.known.find(self); found != evaluation.known.end())
        return found->second;
    TZorObjList& evaluating = evaluation.evaluating;
    for (const TGloamcrestObject* entry : evaluating) {
        if (entry == self) {
            LogCycle(evaluating, self);
            ++evaluation.pathDependent;
            return false;
        }
    }
    if (evaluating.size() >= kMaxConditionDepth) {
        const TGloamcrestObject* outermost = evaluating[0];
        LogAt(eLogWarning,
              u"Tried to evaluate condition '%s' (id: %d) whose conditions are nested more than %d deep: "
              u"condition '%s' (id: %d) counts as false",
              outermost->GetName().ToString(), outermost->GetId().GetNumber(), static_cast<int>(kMaxConditionDepth),
              self->GetName().ToString(), self->GetId().GetNumber());
        ++evaluation.pathDependent;
        return false;
    }

    // A counter that moves while the operands are evaluated marks this result as valid for the
    // current path only. If A and B link to each other and A is evaluated first, the inner A
    // counts as false; the value B gets from that must not be reused where B is reached another
    // way.
    const int pathDependentBefore = evaluation.pathDependent;
    const TSCondition first(condition.GetLink(XmlId::ConditionCondition1));
    const TSCondition second(condition.GetLink(XmlId::ConditionCondition2));
    evaluating.Add(self);
    // Both operands are evaluated even when the first one decides the result, so a cycle below the
    // second is still logged.
    bool a = EvaluateCondition(first, evaluation);
    bool b = EvaluateCondition(second, evaluation);
    // Taken off before returning; otherwise a sibling that shares this condition would be reported
    // as a cycle.
    evaluating.PopBack();

    if (condition.GetBool(XmlId::ConditionCondition1Negate))
        a = !a;
    if (condition.GetBool(XmlId::ConditionCondition2Negate))
        b = !b;
    bool result;
    switch (condition.GetInt(XmlId::ConditionOperator)) {
    case 0:
        result = a && b;
        break;
    case 1:
        result = a || b;
        break;
    // With any operator other than 0 or 1 the first operand alone decides.
    default:
        result = a;
        break;
    }
    // An empty operand evaluates to true and must not take part: with operator 1, an empty first
    // and a false second operand, a || b gives true and this replaces it with false. When both are
    // empty, the result ends as a, which is true unless Condition1Negate is set.
    if (first.IsEmpty())
        result = b;
    if (second.IsEmpty())
        result = a;
    if (condition.GetBool(XmlId::ConditionReturnNegate))
        result = !result;
    if (evaluation.pathDependent == pathDependentBefore)
        evaluation.known.emplace(self, result);
    return result;
}

} // namespace

bool TSCondition::Evaluate() const
{
    TZorObjList evaluating;
    return Evaluate(evaluating);
}

bool TSCondition::Evaluate(TZorObjList& evaluating) const
{
    TConditionEvaluation evaluation{evaluating, {}, 0};
    return EvaluateCondition(*this, evaluation);
}

bool TSCondition::SetValue(bool value) const
{
    if (IsEmpty() || !GetBool(XmlId::ConditionIsVariable) || GetBool(XmlId::ConditionValue) == value)
        return false;
    return SetBool(XmlId::ConditionValue, value, 1);
}

void TSCondition::CollectVariables(TZorObjList& path, TZorObjList& variables) const
{
    if (IsEmpty())
        return;
    struct TStep {
        TZorObjRef condition;
        int nextOperand = 0;
    };
    // Holds one step for each combined condition this walk has open. It is pushed and popped
    // together with path, which may also hold entries of the caller below them.
    std::vector<TStep> walk;
    // Conditions met so far: a shared one is walked once, however many share it (a chain of
    // shared pairs would otherwise be walked once per path through it, twice as often per level).
    std::unordered_set<const TGloamcrestObject*> met(variables.begin(), variables.end());
    bool depthSaid = false;
    // Lists a variable condition or opens a combined one; a cycle, a row already met or too great
    // a depth leaves path and walk unchanged.
    const auto enter = [&](const TZorObjRef& entered) {
        const TGloamcrestObject* self = entered.GetPtr();
        if (entered.GetBool(XmlId::ConditionIsVariable)) {
            if (met.insert(self).second)
                variables.AddRef(entered);
            return;
        }
        // Has to come before the test of met, which also contains the open rows: the other way
        // round a cycle would be dropped without a log entry.
        if (std::find(path.begin(), path.end(), self) != path.end()) {
            if (GetLogLevel() < eLogWarning)
                return;
            wxString chain;
            for (const TGloamcrestObject* entry : path)
                chain += DescribeCondition(entry) + u" - ";
            chain += DescribeCondition(self);
            const TGloamcrestObject* first = path[0];
            LogMessage(u"Condition '%s' (id: %d) has a cyclic reference: %s", first->GetName().ToString(),
                       first->GetId().GetNumber(), chain);
            return;
        }
        if (met.count(self) != 0)
            return;
        // A row refused here is not added to met, so a shorter path found later can still enter
        // it.
        if (path.size() >= kMaxConditionDepth) {
            // Its value counts as false in every evaluation: nothing below it can change one.
            if (!depthSaid) {
                const TGloamcrestObject* first = path[0];
                LogAt(eLogWarning,
                      u"Condition '%s' (id: %d) nests its conditions more than %d deep: the conditions "
                      u"below '%s' (id: %d) are not listened to",
                      first->GetName().ToString(), first->GetId().GetNumber(),
                      static_cast<int>(kMaxConditionDepth), self->GetName().ToString(),
                      self->GetId().GetNumber());
                depthSaid = true;
            }
            return;
        }
        met.insert(self);
        path.AddRef(entered);
        walk.push_back(TStep{entered, 0});
    };
    enter(*this);
    while (!walk.empty()) {
        TStep& step = walk.back();
        if (step.nextOperand == 2) {
            walk.pop_back();
            path.PopBack();
            continue;
        }
        // The operand counter advances before enter is called, because enter may grow walk and
        // leave step dangling; step must not be used after that call.
        const int field = step.nextOperand++ == 0 ? XmlId::ConditionCondition1 : XmlId::ConditionCondition2;
        const TZorObjRef operand = step.condition.GetLink(field);
        if (!operand.IsEmpty())
            enter(operand);
    }
}
