#include "qjtables/condition.h"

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
