#include "qjtables/active_action.h"

#include "qjtables/schema.h"

namespace {

// Before the first part: no part started, no skipped if-block, no pause running.
constexpr TFieldDefault kActiveActionDefaults[] = {
    BoolDefault(XmlId::ActionActionPartStarted, false),
    IntDefault(XmlId::ActionActionPartIndex, -1),
    IntDefault(XmlId::ActionContinueWaitForEndIfElse, 0),
    BoolDefault(XmlId::ActionTimerStarted, false),
};

} // namespace

void DefineActiveActionTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eActiveActions), kActiveActionFields, dataVersion, projectVersion,
                      InitActiveAction, nullptr);
}

void InitActiveAction(TGloamcrestObject* activeAction)
{
    WriteDefaults(activeAction, kActiveActionDefaults, 2);
}
