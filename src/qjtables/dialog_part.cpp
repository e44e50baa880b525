/*
 * Lays out the dialog part group, fills in new rows and builds labels made of an outline number
 * and the part's text. The outline comes from climbing the parent links, where each dialog passed
 * contributes the place of the part below it. GetDialogPartLabel climbs afresh on each call, while
 * TDialogPartLabels keeps the places and outlines it has worked out and reuses them, so its labels
 * reflect the links as they were when first read.
 */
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

// Puts the table above the low 32 bits and the number in them: table 3, number 5 gives
// 0x300000005. The unsigned casts keep a negative number from spreading its sign bits over the
// table.
uint64_t RowKey(const TObjId& id)
{
    return (uint64_t{static_cast<uint8_t>(id.GetTable())} << 32) | static_cast<uint32_t>(id.GetNumber());
}

// The climb ends at the first parent that is neither a dialog nor a dialog part.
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
    // The insert both records the parent and fails on a row already passed, which ends the climb
    // in a cycle.
    while (!parent.IsEmpty() && IsOutlineLevel(parent) && visited.insert(RowKey(parent.GetId())).second) {
        if (parent.GetId().GetTable() == eDialogs) {
            // The climb meets the innermost dialog first, so numbers go in front: place 2, then
            // place 3 further up, gives 3.2. and a place of 0 adds nothing.
            if (const int place = PlaceInDialog(parent, child))
                outline.Prepend(wxString::Format(u"%d.", place));
        } else {
            // Only a dialog part becomes the child, since the next dialog up is asked for the
            // place of a part.
            child = parent;
        }
        parent = parent.GetParent();
        ++steps;
    }
    return outline;
}

wxString WithText(wxString label, const TZorObjRef& dialogPart)
{
    // The blank is added even when no text follows.
    label += u" ";
    const TZorObjRef text = dialogPart.GetLink(XmlId::DialogPartText);
    if (!text.IsEmpty()) {
        const wxString shown = TSTextRef(text).GetText();
        // Three units are kept back for the dots, so the shortened text stays within the limit.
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
    const int32_t node = GetOutlineNode(dialogPart);
    // A negative node means that the parent links form a cycle; the label then comes from a walk
    // of its own and nothing is stored for it.
    if (node < 0)
        return WithText(WalkOutline(dialogPart, m_parentSteps), dialogPart);
    // Room for the outline, the blank and the longest text shown: the label is written once.
    wxString label;
    label.reserve(m_nodes[static_cast<size_t>(node)].m_length + 1 + kDialogPartLabelTextMax);
    AppendOutline(node, label);
    return WithText(std::move(label), dialogPart);
}

size_t TDialogPartLabels::GetHeldUnits() const
{
    size_t units = 0;
    for (const TOutlineNode& node : m_nodes)
        units += node.m_sNumbers.size();
    return units;
}

int TDialogPartLabels::GetPlace(const TZorObjRef& dialog, const TZorObjRef& child)
{
    auto [entry, added] = m_places.try_emplace(RowKey(dialog.GetId()));
    // The first question about a dialog reads its whole sorted list; later ones are answered from
    // the map.
    if (added) {
        TZorObjList parts;
        dialog.GetLinksSorted(XmlId::DialogDialogParts, parts);
        // For a part linked twice try_emplace keeps the first place, the same one PlaceInDialog
        // finds.
        for (size_t i = 0; i < parts.size(); ++i)
            entry->second.try_emplace(RowKey(TZorObjRef(parts[i]).GetId()), static_cast<int>(i + 1));
    }
    const auto found = entry->second.find(RowKey(child.GetId()));
    return found == entry->second.end() ? 0 : found->second;
}

void TDialogPartLabels::AppendOutline(int32_t node, wxString& text) const
{
    // At most kOutlineStride nodes up to one that holds its whole outline.
    int32_t chain[kOutlineStride];
    int count = 0;
    for (int32_t at = node; at >= 0 && count < kOutlineStride; at = m_nodes[static_cast<size_t>(at)].m_iAbove)
        chain[count++] = at;
    // The chain was collected from the inside out, so it is read backwards to put the outermost
    // numbers first.
    while (count > 0)
        text += m_nodes[static_cast<size_t>(chain[--count])].m_sNumbers;
}

int32_t TDialogPartLabels::AddOutlineNode(uint64_t key, int32_t above, wxString numbers)
{
    TOutlineNode node;
    if (above >= 0) {
        const TOutlineNode& upper = m_nodes[static_cast<size_t>(above)];
        node.m_iDepth = upper.m_iDepth + 1;
        node.m_length = upper.m_length + numbers.size();
    } else {
        node.m_length = numbers.size();
    }
    // A node at a multiple of kOutlineStride stores its whole outline, the others only their own
    // numbers. This bounds the joining in AppendOutline without keeping a full copy in each node.
    if (above >= 0 && node.m_iDepth % kOutlineStride == 0) {
        node.m_sNumbers.reserve(node.m_length);
        AppendOutline(above, node.m_sNumbers);
        node.m_sNumbers += numbers;
    } else {
        node.m_iAbove = above;
        node.m_sNumbers = std::move(numbers);
    }
    // Nodes refer to each other by index, which stays valid when the vector grows.
    const auto index = static_cast<int32_t>(m_nodes.size());
    m_nodes.push_back(std::move(node));
    m_nodeOf.emplace(key, index);
    return index;
}

int32_t TDialogPartLabels::GetOutlineNode(const TZorObjRef& dialogPart)
{
    const uint64_t key = RowKey(dialogPart.GetId());
    if (const auto known = m_nodeOf.find(key); known != m_nodeOf.end())
        return known->second;
    // Up to the first dialog part whose outline is known: the rest of the walk would be its own.
    std::vector<wxString> numbers;                    // innermost first
    std::vector<std::pair<uint64_t, size_t>> between; // the parts passed, each with the numbers below it
    std::unordered_set<uint64_t> chain{key};
    int32_t above = -1;
    TZorObjRef child = dialogPart;
    TZorObjRef parent = dialogPart.GetParent();
    ++m_parentSteps;
    while (!parent.IsEmpty() && IsOutlineLevel(parent)) {
        const uint64_t parentKey = RowKey(parent.GetId());
        // In a cycle each part's walk ends at another place: those are walked alone and kept apart.
        if (!chain.insert(parentKey).second)
            return -1;
        if (parent.GetId().GetTable() == eDialogs) {
            if (const int place = GetPlace(parent, child))
                numbers.push_back(wxString::Format(u"%d.", place));
        } else {
            if (const auto known = m_nodeOf.find(parentKey); known != m_nodeOf.end()) {
                above = known->second;
                break;
            }
            // The count taken here is where this part's own numbers will begin; those before it
            // belong to parts further in.
            between.emplace_back(parentKey, numbers.size());
            child = parent;
        }
        parent = parent.GetParent();
        ++m_parentSteps;
    }
    // Hands out the numbers from the outermost inwards. With 2. and 3. collected and one part
    // passed at count 1, that part takes 3. and the part asked for takes 2., which joins to 3.2.
    size_t next = numbers.size();
    const auto takeDownTo = [&](size_t end) {
        wxString taken;
        for (; next > end; --next)
            taken += numbers[next - 1];
        return taken;
    };
    // Runs from the outermost part inwards because each node needs the index of the one above it.
    for (auto part = between.rbegin(); part != between.rend(); ++part)
        above = AddOutlineNode(part->first, above, takeDownTo(part->second));
    return AddOutlineNode(key, above, takeDownTo(0));
}
