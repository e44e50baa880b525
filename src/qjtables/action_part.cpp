#include "qjtables/action_part.h"

#include "qjtables/schema.h"

namespace {

constexpr TFieldDefault kActionPartDefaults[] = {
    IntDefault(XmlId::ActionPartCommand, 0),
    IntDefault(XmlId::ActionPartInt, 0),
    IntDefault(XmlId::ActionPartAltInt, 0),
    IntDefault(XmlId::ActionPartAltInt2, 0),
};

} // namespace

void DefineActionPartTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eActionParts), kActionPartFields, dataVersion, projectVersion,
                      InitActionPart, nullptr);
}

void InitActionPart(TGloamcrestObject* actionPart)
{
    WriteDefaults(actionPart, kActionPartDefaults, 2);
}

bool IsIfCommand(int command)
{
    switch (command) {
    case 69:
    case 79:
    case 84:
    case 92:
    case 95:
    case 103:
    case 122:
    case 123:
    case 140:
    case 160:
        return true;
    default:
        return false;
    }
}
