/*
 * Lays out the ActionParts group, classifies command numbers and composes the text shown for a
 * part. AddActionPartCommandName fills one process-wide list, and GetDisplayName looks a part's
 * command up in it by position, so names have to be added in command order before texts are
 * composed. The group reaches GetDisplayName through its name callback, while UpdateName stores
 * the same text in the row.
 */
#include "qjtables/action_part.h"

#include <vector>

#include "baselib/log.h"
#include "baselib/wxfile.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/typegrp.h"
#include "qjtables/schema.h"

namespace {

std::vector<TUTF8String>& CommandNames()
{
    // The static is built on the first call, so the list exists whichever function needs it first.
    static std::vector<TUTF8String> names;
    return names;
}

// " 'name'" of a linked row; nothing when the link is unset.
wxString QuotedLinkName(const TGloamcrestObject* actionPart, int field)
{
    const TGloamcrestObject* target = actionPart->GetLink(field);
    if (!target)
        return {};
    return u" '" + target->GetName().ToString() + u"'";
}

constexpr TFieldDefault kActionPartDefaults[] = {
    IntDefault(XmlId::ActionPartCommand, 0),
    IntDefault(XmlId::ActionPartInt, 0),
    IntDefault(XmlId::ActionPartAltInt, 0),
    IntDefault(XmlId::ActionPartAltInt2, 0),
};

} // namespace

void DefineActionPartTypes(int dataVersion, int projectVersion)
{
    TTypeGroup& group = *GetTableTypeGroup(eActionParts);
    DefineGroupFields(group, kActionPartFields, dataVersion, projectVersion, InitActionPart, nullptr);
    group.SetNameCallback(TSActionPart::GetDisplayName);
}

void InitActionPart(TGloamcrestObject* actionPart)
{
    WriteDefaults(actionPart, kActionPartDefaults, 2);
}

bool IsIfCommand(int command)
{
    // A new command that opens an if-block has to be added here, since unlisted numbers return
    // false.
    switch (command) {
    case 69:
    case 79:
    case 84:
    case 92:
    case 95:
    case 103:
    case 122:
    case 123:
    case 140:
    case 160:
        return true;
    default:
        return false;
    }
}

bool IsSoundCommand(int command)
{
    return command == 24 || command == 59 || command == 72;
}

void AddActionPartCommandName(bool keep, const TUTF8String& name)
{
    // Passing keep as false for the first name gives it index 0; further calls with true take 1, 2
    // and so on.
    if (!keep)
        CommandNames().clear();
    CommandNames().push_back(name);
}

wxString TSActionPart::GetDisplayName(TGloamcrestObject* actionPart)
{
    Assert(actionPart != nullptr, "obj != NULL", __FILE__, __LINE__);
    if (!actionPart)
        return {};
    const int command = actionPart->GetInt(XmlId::ActionPartCommand);
    const std::vector<TUTF8String>& names = CommandNames();
    // With three names loaded, command 2 takes the third name, while 3 and -1 are shown as
    // numbers.
    wxString name = command >= 0 && static_cast<size_t>(command) < names.size()
                        ? names[static_cast<size_t>(command)].ToString()
                        : IntToString(command);
    name += QuotedLinkName(actionPart, XmlId::ActionPartLink);
    name += QuotedLinkName(actionPart, XmlId::ActionPartAltLink);
    const wxString path = actionPart->GetPath(XmlId::ActionPartPath);
    if (!path.empty())
        name += u" '" + wxFileName(path).GetFullName() + u"'";
    return name;
}

void TSActionPart::UpdateName() const
{
    if (IsEmpty())
        return;
    // The stored name does not follow later changes of the command, links or path; call this again
    // after them.
    SetName(TUTF8String(GetDisplayName(GetPtr())));
}

wxString TSActionPart::DescribeWithLink(const wxString& prefix, const wxString& suffix) const
{
    // The quotes are added even around an empty name, unlike in QuotedLinkName.
    return prefix + u" '" + GetLink(XmlId::ActionPartLink).GetName().ToString() + u"' " + suffix;
}

wxString TSActionPart::DescribeWithPath(const wxString& prefix) const
{
    return prefix + u" '" + wxFileName(GetPath(XmlId::ActionPartPath)).GetFullName() + u"'";
}
