/*
 * Lays out the dialog fields in their type group without any callbacks.
 */
#include "qjtables/dialog.h"

#include "qjtables/schema.h"

void DefineDialogTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eDialogs), kDialogFields, dataVersion, projectVersion, nullptr,
                      nullptr);
}
