/*
 * Registers the fields of the Actions group with InitAction as its init callback, fills in
 * defaults that depend on where a new action hangs, and sorts execution types into immediate and
 * other ones.
 */
#include "qjtables/action.h"

#include "datastruct/gloamcrestobject.h"
#include "qjtables/schema.h"

void DefineActionTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eActions), kActionFields, dataVersion, projectVersion, InitAction,
                      nullptr);
}

void InitAction(TGloamcrestObject* action)
{
    const TGloamcrestObject* parent = action->GetParent();
    if (!parent)
        return;
    // The two tests below are independent: a character's action gets only the name, an object's
    // action only the execution type.
    const int parentTable = parent->GetId().GetTable();
    const int parentField = action->GetParentField();
    if (parentTable == eCharacters || parentField == XmlId::GameRightClickAction ||
        parentField == XmlId::GameStartAction)
        action->SetName(TUTF8String("Action"));
    // An object's actions are commands executed on it by default.
    if (parentTable == eObjects)
        action->SetInt(XmlId::ActionExecutionType, 6, 2);
}

bool IsImmediateExecutionType(int executionType)
{
    // Unlisted numbers count as not immediate: 7 gives true, 12 gives false.
    switch (executionType) {
    case 1:
    case 2:
    case 7:
    case 13:
    case 15:
    case 16:
    case 18:
    case 19:
    case 20:
    case 22:
    case 24:
    case 26:
    case 28:
    case 34:
    case 35:
    case 36:
        return true;
    default:
        return false;
    }
}
