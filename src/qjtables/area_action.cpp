#include "qjtables/area_action.h"

#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjtables/schema.h"

namespace {

// The execution type of an action that runs when a character enters an action area.
constexpr int kExecutionTypeAreaEntered = 29;

} // namespace

void DefineAreaActionTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eAreaActions), kAreaActionFields, dataVersion, projectVersion,
                      InitAreaAction, nullptr);
}

void InitAreaAction(TGloamcrestObject* areaAction)
{
    const TZorObjRef action = CreateChildRow(areaAction, eActions, XmlId::AreaActionAction);
    action.SetInt(XmlId::ActionExecutionType, kExecutionTypeAreaEntered, 2);
    // A new area action applies to every character.
    areaAction->SetAnyLink(XmlId::AreaActionCharacter, false);
}
