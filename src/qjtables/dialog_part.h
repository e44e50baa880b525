#pragma once
// Schema of the DialogParts table: one choice of a dialog: condition, texts, actions and where
// it leads; and the outline label of a part ("3.2. " and its text) that the data migration uses.

#include <cstdint>
#include <unordered_map>
#include <vector>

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
    /// Units of outline text held for the parts labelled so far.
    size_t GetHeldUnits() const;

  private:
    /// One part's outline as the numbers below the outline of the part above it; on every
    /// kOutlineStride-th level (and at the top) the whole outline. Outlines of nested parts grow
    /// two units a level: kept whole for every part they would add up to the square of the depth.
    struct TOutlineNode {
        int32_t m_iAbove = -1; ///< node of the dialog part above; -1: m_sNumbers is the whole outline
        int32_t m_iDepth = 0;  ///< dialog parts above it
        size_t m_length = 0;   ///< units of the whole outline
        wxString m_sNumbers;
    };
    static constexpr int32_t kOutlineStride = 32;

    /// The node of the part's outline, made together with those of the parts above it that had
    /// none; -1 when the parent links run in a cycle.
    int32_t GetOutlineNode(const TZorObjRef& dialogPart);
    /// Remembers the outline of the part with key as numbers below the outline of the node above
    /// (-1: none) and returns its node.
    int32_t AddOutlineNode(uint64_t key, int32_t above, wxString numbers);
    /// Appends the whole outline of the node.
    void AppendOutline(int32_t node, wxString& text) const;
    /// The 1-based place of child among the dialog's parts, 0 when it is not one of them.
    int GetPlace(const TZorObjRef& dialog, const TZorObjRef& child);

    std::vector<TOutlineNode> m_nodes;
    std::unordered_map<uint64_t, int32_t> m_nodeOf;
    std::unordered_map<uint64_t, std::unordered_map<uint64_t, int>> m_places;
    int64_t m_parentSteps = 0;
};
