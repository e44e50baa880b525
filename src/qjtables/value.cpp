/*
 * Lays out the type group of Values from its declarations, without callbacks.
 */
#include "qjtables/value.h"

#include "qjtables/schema.h"

void DefineValueTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eValues), kValueFields, dataVersion, projectVersion, nullptr,
                      nullptr);
}
