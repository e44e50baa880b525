#pragma once
// Schema of the DialogParts table: one choice of a dialog: condition, texts, actions and where
// it leads; and the outline label of a part ("3.2. " and its text) that the data migration uses.

#include <cstdint>
#include <unordered_map>

#include "baselib/wxstring.h"
#include "qjtables/schemaDecl.h"

class TGloamcrestObject;
class TZorObjRef;

/// Field declarations in the order of the type group, the value block and files.
inline constexpr TFieldDecl kDialogPartFields[] = {
    DataField(XmlId::DialogPartCondition, eValueLink, 1, -1),
    DataField(XmlId::DialogPartConditionValue, eValueBool, 10, 100),
    DataField(XmlId::DialogPartConditionNegate, eValueBool, 100, -1),
    DataField(XmlId::DialogPartText, eValueLink, 1, -1),
    LinkField(XmlId::DialogPartAction, eValueLink, eActions, 1, -1),
    LinkField(XmlId::DialogPartLinkedAction, eValueLink, eActions, 104, -1),
    DataField(XmlId::DialogPartAnswerText, eValueLink, 23, -1),
    DataField(XmlId::DialogPartReturn, eValueInt, 23, -1),
    DataField(XmlId::DialogPartRemove, eValueBool, 23, -1),
    LinkField(XmlId::DialogPartNextDialog, eValueLink, eDialogs, 23, -1),
    DataField(XmlId::DialogPartAltText, eValueLink, 41, -1),
    DataField(XmlId::DialogPartUseAltText, eValueBool, 41, -1),
    SavedField(XmlId::DialogPartAvailable, eValueBool, t_SAVEGAME, -1, -1, 23, -1),
};

/// Lays out the group for the version being read and the project's version; sets the callbacks.
void DefineDialogPartTypes(int dataVersion, int projectVersion);
/// Init callback: the defaults of a row created at run time.
void InitDialogPart(TGloamcrestObject* dialogPart);
/// Update callback: start values after the row was read from project data.
void UpdateDialogPart(TGloamcrestObject* dialogPart);

/// Longest text a dialog-part label shows whole; a longer one is cut and ends with "...".
constexpr size_t kDialogPartLabelTextMax = 80;

/// The part's outline label: its place in each dialog above it ("i." per level, outermost first),
/// a blank and its text in the current language, cut to 77 units and "..." beyond 80.
wxString GetDialogPartLabel(const TZorObjRef& dialogPart);

/// The outline labels of many dialog parts of unchanging rows, as GetDialogPartLabel gives them.
/// Each part takes over the outline of the dialog part above it, remembered from before, so that
/// labelling every part costs about one parent step a part instead of a walk to the top for each.
class TDialogPartLabels
{
  public:
    wxString GetLabel(const TZorObjRef& dialogPart);
    /// Parent links followed so far.
    int64_t GetParentSteps() const { return m_parentSteps; }

  private:
    /// The numbers of the part's outline ("3.2.").
    wxString GetOutline(const TZorObjRef& dialogPart);
    /// The 1-based place of child among the dialog's parts, 0 when it is not one of them.
    int GetPlace(const TZorObjRef& dialog, const TZorObjRef& child);

    std::unordered_map<uint64_t, wxString> m_outlines;
    std::unordered_map<uint64_t, std::unordered_map<uint64_t, int>> m_places;
    int64_t m_parentSteps = 0;
};
