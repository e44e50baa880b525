#include "qjtables/dialog_part.h"

#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "baselib/format.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjtables/schema.h"
#include "qjtables/text.h"

void DefineDialogPartTypes(int dataVersion, int projectVersion)
{
    DefineGroupFields(*GetTableTypeGroup(eDialogParts), kDialogPartFields, dataVersion, projectVersion,
                      InitDialogPart, UpdateDialogPart);
}

void InitDialogPart(TGloamcrestObject* dialogPart)
{
    dialogPart->SetInt(XmlId::DialogPartReturn, 0, 1);
    CreateChildRow(dialogPart, eTexts, XmlId::DialogPartText);
    CreateChildRow(dialogPart, eTexts, XmlId::DialogPartAnswerText);
    CreateChildRow(dialogPart, eTexts, XmlId::DialogPartAltText);
}

void UpdateDialogPart(TGloamcrestObject* dialogPart)
{
    // Every choice is available when a game starts from its project data.
    dialogPart->SetBool(XmlId::DialogPartAvailable, true, 2);
}

namespace
{

uint64_t RowKey(const TObjId& id)
{
    return (uint64_t{static_cast<uint8_t>(id.GetTable())} << 32) | static_cast<uint32_t>(id.GetNumber());
}

bool IsOutlineLevel(const TZorObjRef& row)
{
    const int table = row.GetId().GetTable();
    return table == eDialogs || table == eDialogParts;
}

/// The 1-based place of child among the dialog's parts, 0 when it is not one of them.
int PlaceInDialog(const TZorObjRef& dialog, const TZorObjRef& child)
{
    TZorObjList parts;
    dialog.GetLinksSorted(XmlId::DialogDialogParts, parts);
    for (size_t i = 0; i < parts.size(); ++i)
        if (child == parts[i])
            return static_cast<int>(i + 1);
    return 0;
}

/// The numbers of the part's outline, from its own walk to the top.
wxString WalkOutline(const TZorObjRef& dialogPart, int64_t& steps)
{
    wxString outline;
    TZorObjRef child = dialogPart;
    TZorObjRef parent = dialogPart.GetParent();
    ++steps;
    // Parent links of a damaged project may form a cycle; each row is passed once.
    std::unordered_set<uint64_t> visited{RowKey(dialogPart.GetId())};
    while (!parent.IsEmpty() && IsOutlineLevel(parent) && visited.insert(RowKey(parent.GetId())).second) {
        if (parent.GetId().GetTable() == eDialogs) {
            if (const int place = PlaceInDialog(parent, child))
                outline.Prepend(wxString::Format(u"%d.", place));
        } else {
            child = parent;
        }
        parent = parent.GetParent();
        ++steps;
    }
    return outline;
}

wxString WithText(wxString label, const TZorObjRef& dialogPart)
{
    label += u" ";
    const TZorObjRef text = dialogPart.GetLink(XmlId::DialogPartText);
    if (!text.IsEmpty()) {
        const wxString shown = TSTextRef(text).GetText();
        if (shown.size() > kDialogPartLabelTextMax)
            label += LeftUnits(shown, kDialogPartLabelTextMax - 3) + u"...";
        else
            label += shown;
    }
    return label;
}

} // namespace

wxString GetDialogPartLabel(const TZorObjRef& dialogPart)
{
    int64_t steps = 0;
    return WithText(WalkOutline(dialogPart, steps), dialogPart);
}

wxString TDialogPartLabels::GetLabel(const TZorObjRef& dialogPart)
{
    return WithText(GetOutline(dialogPart), dialogPart);
}

int TDialogPartLabels::GetPlace(const TZorObjRef& dialog, const TZorObjRef& child)
{
    auto [entry, added] = m_places.try_emplace(RowKey(dialog.GetId()));
    if (added) {
        TZorObjList parts;
        dialog.GetLinksSorted(XmlId::DialogDialogParts, parts);
        for (size_t i = 0; i < parts.size(); ++i)
            entry->second.try_emplace(RowKey(TZorObjRef(parts[i]).GetId()), static_cast<int>(i + 1));
    }
    const auto found = entry->second.find(RowKey(child.GetId()));
    return found == entry->second.end() ? 0 : found->second;
}

wxString TDialogPartLabels::GetOutline(const TZorObjRef& dialogPart)
{
    const uint64_t key = RowKey(dialogPart.GetId());
    if (const auto known = m_outlines.find(key); known != m_outlines.end())
        return known->second;
    // Up to the first dialog part whose outline is known: the rest of the walk would be its own.
    std::vector<wxString> numbers;                    // innermost first
    std::vector<std::pair<uint64_t, size_t>> between; // the parts passed, each with the numbers below it
    std::unordered_set<uint64_t> chain{key};
    wxString outline;
    TZorObjRef child = dialogPart;
    TZorObjRef parent = dialogPart.GetParent();
    ++m_parentSteps;
    while (!parent.IsEmpty() && IsOutlineLevel(parent)) {
        const uint64_t parentKey = RowKey(parent.GetId());
        // In a cycle each part's walk ends at another place: those are walked alone and kept apart.
        if (!chain.insert(parentKey).second)
            return WalkOutline(dialogPart, m_parentSteps);
        if (parent.GetId().GetTable() == eDialogs) {
            if (const int place = GetPlace(parent, child))
                numbers.push_back(wxString::Format(u"%d.", place));
        } else {
            if (const auto known = m_outlines.find(parentKey); known != m_outlines.end()) {
                outline = known->second;
                break;
            }
            between.emplace_back(parentKey, numbers.size());
            child = parent;
        }
        parent = parent.GetParent();
        ++m_parentSteps;
    }
    size_t next = numbers.size();
    for (auto part = between.rbegin(); part != between.rend(); ++part) {
        for (; next > part->second; --next)
            outline += numbers[next - 1];
        m_outlines.emplace(part->first, outline);
    }
    for (; next > 0; --next)
        outline += numbers[next - 1];
    m_outlines.emplace(key, outline);
    return outline;
}
