#include "qjtables/text.h"

#include "qjtables/schema.h"

void DefineTextTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eTexts), kTextFields, dataVersion, projectVersion, nullptr, nullptr);
}
