/*
 * Expands the shared name list into strings and registers them under consecutive ids behind the
 * base names, once per process.
 */
#include "qjtables/xmlNames.h"

#include <cstdlib>
#include <exception>
#include <iterator>

#include "baselib/log.h"
#include "baselib/xmlCommon.h"

namespace {

constexpr const char16_t* kSchemaXmlNames[] = {
#define QJ_XML_NAME(name) u## #name,
#include "qjtables/xmlNames.inc"
#undef QJ_XML_NAME
};
// The enumerators come from the same list; a differing count stops the build.
static_assert(std::size(kSchemaXmlNames) == kSchemaXmlNameCount);

// The registry belongs to the whole process; every game project shares it.
bool s_bXmlNamesCreated = false;

} // namespace

std::span<const char16_t* const> GetSchemaXmlNames()
{
    return kSchemaXmlNames;
}

void CreateXmlNames()
{
    if (s_bXmlNamesCreated)
        return;
    try {
        RegisterBaseXMLNames();
        int id = kFirstSchemaXmlId;
        for (const char16_t* name : kSchemaXmlNames)
            AddXMLName(wxString(name), id++, 1);
    } catch (const std::exception& e) {
        LogAt(eLogError, u"TGloamcrestGame: Problem with Creating the XML Names ");
        LogAt(eLogError, u"%s", FromUTF8(e.what()));
        std::exit(-1);
    }
    // Set after the loop, when the first name has id 100 and the last 839.
    s_bXmlNamesCreated = true;
}
