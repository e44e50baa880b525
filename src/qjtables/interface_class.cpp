/*
 * Lays out the interface class rows: one name field and no row callbacks.
 */
#include "qjtables/interface_class.h"

#include "qjtables/schema.h"

void DefineInterfaceClassTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eInterfaceClasses), kInterfaceClassFields, dataVersion,
                      projectVersion, nullptr, nullptr);
}
