/*
 * Lays out the Events group from an empty field list, without callbacks.
 */
#include "qjtables/event.h"

#include "qjtables/schema.h"

void DefineEventTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eEvents), {}, dataVersion, projectVersion, nullptr, nullptr);
}
