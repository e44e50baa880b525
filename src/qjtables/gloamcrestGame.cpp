#include "qjtables/gloamcrestGame.h"

#include <algorithm>
#include <vector>

#include "baselib/xmlCommon.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjtables/game.h"
#include "qjtables/schema.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace {

// The schema is laid out for the current version once per process; later game
// projects use the groups as they are.
bool s_bTypesDefined = false;

constexpr int kOrderedOutfitAnimations[] = {
    XmlId::OutfitWalkAnimations,
    XmlId::OutfitTalkAnimations,
    XmlId::OutfitStandingAnimations,
};

bool IsBeforeInDirectionOrder(const TGloamcrestObject* a, const TGloamcrestObject* b)
{
    const int directionA = a->GetInt(XmlId::AnimationDirection);
    const int directionB = b->GetInt(XmlId::AnimationDirection);
    if (directionA != directionB)
        return directionA < directionB;
    return a->GetOrder() < b->GetOrder();
}

// Gives the animations of one list the orders 0, 1, 2, ... by direction, then by their old order.
void OrderByDirection(TGloamcrestObject* outfit, int field)
{
    TZorObjList animations;
    if (!outfit->GetLinks(field, 0, animations))
        return;
    std::vector<TGloamcrestObject*> sorted(animations.begin(), animations.end());
    std::sort(sorted.begin(), sorted.end(), IsBeforeInDirectionOrder);
    for (size_t i = 0; i < sorted.size(); ++i)
        sorted[i]->SetOrder(static_cast<int>(i));
}

bool IsTextRow(const TZorObjRef& row)
{
    return !row.IsEmpty() && row.GetId().GetTable() == eTexts;
}

void AppendIfSet(TZorObjList& list, const TZorObjRef& row)
{
    if (!row.IsEmpty())
        list.AddRef(row);
}

// Dialogs lead to each other through their parts, cycles included.
void CollectDialogTextsOnce(TZorObjList& list, const TZorObjRef& dialog, std::vector<TObjId>& visited)
{
    if (dialog.IsEmpty())
        return;
    for (const TObjId& id : visited)
        if (id == dialog.GetId())
            return;
    visited.push_back(dialog.GetId());

    TZorObjList parts;
    dialog.GetLinks(XmlId::DialogDialogParts, 0, parts);
    for (TGloamcrestObject* partObject : parts) {
        const TZorObjRef part(partObject);
        AppendIfSet(list, part.GetLink(XmlId::DialogPartText));
        AppendIfSet(list, part.GetLink(XmlId::DialogPartAltText));
        AppendIfSet(list, part.GetLink(XmlId::DialogPartAnswerText));
        const TZorObjRef next = part.GetLink(XmlId::DialogPartNextDialog);
        if (!next.IsEmpty())
            CollectDialogTextsOnce(list, next, visited);
        const TZorObjRef action = part.GetLink(XmlId::DialogPartAction);
        if (!action.IsEmpty())
            CollectActionTexts(list, action);
    }
}

} // namespace

TGloamcrestGame::TGloamcrestGame() : TGloamcrest(GetTableTypeGroup(eGame), kGameDataVersion)
{
    CreateXmlNames();
    SetTableCount(kTableCount);
    for (const TTableInfo& info : kTables)
        AddTable(info.pluralXmlId, info.index, wxString(info.eName), GetXMLName(info.singularXmlId),
                 GetXMLName(info.pluralXmlId), GetTableTypeGroup(info.index), info.savedObjectField,
                 info.flag);
    CheckTables();
    if (!s_bTypesDefined) {
        DefineTypes(kGameDataVersion);
        s_bTypesDefined = true;
    }
    NewGame();
}

void TGloamcrestGame::DefineTypes(int dataVersion)
{
    DefineSchemaTypes(dataVersion);
}

bool TGloamcrestGame::PrepareSave()
{
    TZorObjList outfits;
    GetObjects(eOutfits, outfits, false);
    for (TGloamcrestObject* outfit : outfits)
        for (int field : kOrderedOutfitAnimations)
            OrderByDirection(outfit, field);

    TZorObjList items;
    GetMainObject().GetLinks(XmlId::GameItems, 0, items);
    for (TGloamcrestObject* item : items) {
        TGloamcrestObject* animation = item->GetLink(XmlId::ObjectAnimation);
        if (animation && !animation->IsEmpty())
            animation->SetName(item->GetName());
    }
    return true;
}

bool TGloamcrestGame::NewGame()
{
    CreateMainObject();
    InitGameObject(GetMainObject().GetPtr());
    return true;
}

void CollectActionTexts(TZorObjList& list, const TZorObjRef& action)
{
    TZorObjList parts;
    action.GetLinks(XmlId::ActionActionParts, 0, parts);
    for (TGloamcrestObject* part : parts) {
        const TZorObjRef linked = TZorObjRef(part).GetLink(XmlId::ActionPartLink);
        if (IsTextRow(linked))
            list.AddRef(linked);
    }
}

void CollectDialogTexts(TZorObjList& list, const TZorObjRef& dialog)
{
    std::vector<TObjId> visited;
    CollectDialogTextsOnce(list, dialog, visited);
}

void CollectTranslatedText(TZorObjList& list, const TZorObjRef& text)
{
    if (!IsTextRow(text))
        return;
    const std::vector<TTextEntry>* entries = nullptr;
    if (text.GetTextList(XmlId::TextTextLanguages, entries) == 0 || !entries)
        return;
    for (const TTextEntry& entry : *entries) {
        if (entry.entryText.IsNotEmpty()) {
            list.AddRef(text);
            return;
        }
    }
}

wxString ReplaceSeparator(const wxString& text, const wxString& separator, const wxString& insertion)
{
    if (separator.empty())
        return text;
    wxString result = text;
    size_t position = result.find(separator);
    while (position != wxString::npos) {
        result.replace(position, separator.size(), insertion);
        position = result.find(separator, position + insertion.size());
    }
    return result;
}
