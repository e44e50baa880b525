#include "qjtables/condition.h"

#include "baselib/log.h"
#include "datastruct/gloamcrestobject.h"
#include "qjtables/schema.h"

namespace {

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
    if (GetLogLevel() < eLogWarning || evaluating.empty())
        return;
    wxString chain;
    for (const TGloamcrestObject* entry : evaluating)
        chain += DescribeCondition(entry) + u" - ";
    chain += DescribeCondition(condition);
    const TGloamcrestObject* outermost = evaluating[0];
    LogMessage(u"Tried to evaluate condition '%s' (id: %d) which has a cyclic reference: %s",
               outermost->GetName().ToString(), outermost->GetId().GetNumber(), chain);
}

} // namespace

bool TSCondition::Evaluate() const
{
    TZorObjList evaluating;
    return Evaluate(evaluating);
}

bool TSCondition::Evaluate(TZorObjList& evaluating) const
{
    if (IsEmpty())
        return true;
    if (GetBool(XmlId::ConditionIsVariable))
        return GetBool(XmlId::ConditionValue);

    TGloamcrestObject* self = GetPtr();
    for (const TGloamcrestObject* entry : evaluating) {
        if (entry == self) {
            LogCycle(evaluating, self);
            return false;
        }
    }

    const TSCondition first(GetLink(XmlId::ConditionCondition1));
    const TSCondition second(GetLink(XmlId::ConditionCondition2));
    evaluating.Add(self);
    bool a = first.Evaluate(evaluating);
    bool b = second.Evaluate(evaluating);
    evaluating.PopBack();

    if (GetBool(XmlId::ConditionCondition1Negate))
        a = !a;
    if (GetBool(XmlId::ConditionCondition2Negate))
        b = !b;
    bool result;
    switch (GetInt(XmlId::ConditionOperator)) {
    case 0:
        result = a && b;
        break;
    case 1:
        result = a || b;
        break;
    default:
        result = a;
        break;
    }
    if (first.IsEmpty())
        result = b;
    if (second.IsEmpty())
        result = a;
    return GetBool(XmlId::ConditionReturnNegate) ? !result : result;
}

bool TSCondition::SetValue(bool value) const
{
    if (IsEmpty() || !GetBool(XmlId::ConditionIsVariable) || GetBool(XmlId::ConditionValue) == value)
        return false;
    return SetBool(XmlId::ConditionValue, value, 1);
}
