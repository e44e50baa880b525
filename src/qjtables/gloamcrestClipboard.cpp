#include "qjtables/gloamcrestClipboard.h"

#include "qjtables/schema.h"

void DefineClipboardTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(GetClipboardTypeGroup(), kClipboardFields, dataVersion, projectVersion, nullptr,
                      nullptr);
}
