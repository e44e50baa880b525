#pragma once
// Schema of the ActionParts table: one command of an action with its arguments; the command
// predicates; and TSActionPart, which composes the display name that tools show for a part
// from a process-wide table of command names.

#include "baselib/wxstring.h"
#include "datastruct/zorobjref.h"
#include "qjtables/schemaDecl.h"

class TGloamcrestObject;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kActionPartFields[] = {
    DataField(XmlId::ActionPartCommand, eValueInt, 1, -1),
    DataField(XmlId::ActionPartLink, eValueLink, 1, -1),
    DataField(XmlId::ActionPartPath, eValuePath, 1, -1),
    DataField(XmlId::ActionPartInt, eValueInt, 19, -1),
    DataField(XmlId::ActionPartAltLink, eValueLink, 23, -1),
    DataField(XmlId::ActionPartAltInt, eValueInt, 23, -1),
    DataField(XmlId::ActionPartAltInt2, eValueInt, 99, -1),
    DataField(XmlId::ActionPartString, eValueString, 100, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks
/// and the display-name function.
void DefineActionPartTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitActionPart(TGloamcrestObject* actionPart);

/// Whether a command opens an if-block (ELSE is command 5, END_IF 6).
bool IsIfCommand(int command);
/// Whether a command plays a sound file (24, 59 and 72).
bool IsSoundCommand(int command);

/// Appends name to the table of command names (indexed by command id); without keep the table is
/// emptied first. Main thread.
void AddActionPartCommandName(bool keep, const TUTF8String& name);

/// An ActionParts row for display texts.
class TSActionPart : public TZorObjRef
{
  public:
    TSActionPart() = default;
    explicit TSActionPart(const TZorObjRef& actionPart) : TZorObjRef(actionPart) {}

    /// The command's name (its id in decimal when the table has no name for it) followed by the
    /// names of the linked rows and the file name of the path, each quoted; empty (asserted) for
    /// a null object.
    static wxString GetDisplayName(TGloamcrestObject* actionPart);
    /// Renames the part to its display name.
    void UpdateName() const;
    /// prefix, " '", the name of the ActionPartLink row, "' ", suffix.
    wxString DescribeWithLink(const wxString& prefix, const wxString& suffix) const;
    /// prefix, " '", the file name with extension of ActionPartPath, "'".
    wxString DescribeWithPath(const wxString& prefix) const;
};
