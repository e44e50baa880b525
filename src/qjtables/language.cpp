/*
 * Lays out the language rows with an empty field list and no callbacks.
 */
#include "qjtables/language.h"

#include "qjtables/schema.h"

void DefineLanguageTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eLanguages), {}, dataVersion, projectVersion, nullptr, nullptr);
}
