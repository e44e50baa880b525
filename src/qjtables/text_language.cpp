/*
 * Applies the TextLanguages field declarations to that table's type group, with both callbacks
 * null.
 */
#include "qjtables/text_language.h"

#include "qjtables/schema.h"

void DefineTextLanguageTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eTextLanguages), kTextLanguageFields, dataVersion, projectVersion,
                      nullptr, nullptr);
}
