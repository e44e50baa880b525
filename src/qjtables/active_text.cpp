/*
 * Registers the ActiveTexts fields and makes a new row start as inactive.
 */
#include "qjtables/active_text.h"

#include "qjtables/schema.h"

namespace {

// Only the flag has a default; texts, position and times are not set here.
constexpr TFieldDefault kActiveTextDefaults[] = {
    BoolDefault(XmlId::TextActive, false),
};

} // namespace

void DefineActiveTextTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eActiveTexts), kActiveTextFields, dataVersion, projectVersion,
                      InitActiveText, nullptr);
}

void InitActiveText(TGloamcrestObject* activeText)
{
    WriteDefaults(activeText, kActiveTextDefaults, 2);
}
