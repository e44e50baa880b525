/*
 * Sets up the game project, prepares its rows for saving, lists its texts in playing order and
 * moves objects through the system clipboard. The collecting functions share one pattern: they
 * append to a list the caller owns and return nothing, so GetObjectsInGameOrder builds its listing
 * by calling them for one kind of carrier after another. Dialogs are followed recursively with a
 * list of visited ids, while actions are read one level deep. Copy and paste both go through a
 * temporary clipboard project that turns objects into text and back, and the system clipboard is
 * open only around that exchange.
 */
#include "qjtables/gloamcrestGame.h"

#include <algorithm>
#include <vector>

#include "baselib/log.h"
#include "baselib/sysinfo.h"
#include "baselib/xmlCommon.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/zorobjref.h"
#include "qjtables/game.h"
#include "qjtables/gloamcrestClipboard.h"
#include "qjtables/schema.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace {

// The three link fields of an outfit whose animations PrepareSave renumbers; each list is numbered
// on its own from 0.
constexpr int kOrderedOutfitAnimations[] = {
    XmlId::OutfitWalkAnimations,
    XmlId::OutfitTalkAnimations,
    XmlId::OutfitStandingAnimations,
};

// The old order decides between animations of one direction. std::sort is not stable, so without
// this tie-break their sequence could change with every save. Directions 2, 1, 2 with orders 0, 1,
// 2 get the new orders 1, 0, 2.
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
    // The comparison reads the old orders, so no order may be written before the sort has
    // finished.
    for (size_t i = 0; i < sorted.size(); ++i)
        sorted[i]->SetOrder(static_cast<int>(i));
}

// Link fields can point to rows of other tables, so the table of the id decides, not the mere
// presence of a link.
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
    // Compared by id, because each link read gives a new handle to the same dialog.
    for (const TObjId& id : visited)
        if (id == dialog.GetId())
            return;
    // Marked before its parts are walked, which is what ends a cycle: with A leading to B and B
    // back to A, the second call for A finds its id here and returns.
    visited.push_back(dialog.GetId());

    TZorObjList parts;
    dialog.GetLinks(XmlId::DialogDialogParts, 0, parts);
    for (TGloamcrestObject* partObject : parts) {
        const TZorObjRef part(partObject);
        AppendIfSet(list, part.GetLink(XmlId::DialogPartText));
        AppendIfSet(list, part.GetLink(XmlId::DialogPartAltText));
        AppendIfSet(list, part.GetLink(XmlId::DialogPartAnswerText));
        const TZorObjRef next = part.GetLink(XmlId::DialogPartNextDialog);
        // Depth first: everything the next dialog leads to is appended before this part's action
        // texts and before the parts that follow.
        if (!next.IsEmpty())
            CollectDialogTextsOnce(list, next, visited);
        const TZorObjRef action = part.GetLink(XmlId::DialogPartAction);
        if (!action.IsEmpty())
            CollectActionTexts(list, action);
    }
}

// Names are compared as strings, not as numbers, so "Scene 10" comes before "Scene 2".
bool IsBeforeByName(const TGloamcrestObject* a, const TGloamcrestObject* b)
{
    return a->GetName().Compare(b->GetName()) < 0;
}

/// The objects of a link field of owner, by order, then by name.
TZorObjList LinksByName(const TZorObjRef& owner, int field)
{
    TZorObjList list;
    owner.GetLinks(field, 1, list);
    list.Sort(IsBeforeByName);
    return list;
}

/// A thing's name text, then the texts of its actions (sorted by name).
void CollectNamedTexts(TZorObjList& out, const TZorObjRef& owner, int nameField, int actionsField)
{
    // The name text is listed only when some language has filled it in; the action texts below are
    // appended without that test.
    CollectTranslatedText(out, owner.GetLink(nameField));
    for (TGloamcrestObject* action : LinksByName(owner, actionsField))
        CollectActionTexts(out, TZorObjRef(action));
}

// Actions that hang on the game object by a single link each, beside its GameActions list. Their
// texts are listed in the sequence given here.
constexpr int kGameSingleActions[] = {
    XmlId::GameStartAction,      XmlId::GameRightClickAction, XmlId::GameLeftDblClickAction,
    XmlId::GameLeftHoldAction,   XmlId::GameLeftHoldingAction,
};


} // namespace

TGloamcrestGame::TGloamcrestGame() : TGloamcrest(GetTableTypeGroup(eGame), kGameDataVersion)
{
    // Tables come first, then the type layout, and the game object last, since its row needs both.
    RegisterSchemaTables(*this);
    DefineSchemaTypesOnce();
    NewGame();
}

// The type groups are shared by the game projects of the process, so a layout made for an old file
// also applies to the others until the current version is laid out again.
void TGloamcrestGame::DefineTypes(int dataVersion)
{
    DefineSchemaTypes(dataVersion);
}

// Works on the live rows and not on a copy, so the new orders and names remain in the project
// after the save.
bool TGloamcrestGame::PrepareSave()
{
    TZorObjList outfits;
    GetObjects(eOutfits, outfits, false);
    for (TGloamcrestObject* outfit : outfits)
        for (int field : kOrderedOutfitAnimations)
            OrderByDirection(outfit, field);

    // Only the objects in the game's item list are covered; animations of objects that stand in
    // scenes keep their names.
    TZorObjList items;
    GetMainObject().GetLinks(XmlId::GameItems, 0, items);
    for (TGloamcrestObject* item : items) {
        TGloamcrestObject* animation = item->GetLink(XmlId::ObjectAnimation);
        // An item may have no animation, which shows as a null pointer or as an empty object;
        // neither can take a name.
        if (animation && !animation->IsEmpty())
            animation->SetName(item->GetName());
    }
    return true;
}

// InitGameObject works on the object that CreateMainObject has just made, so the two calls cannot
// change places.
bool TGloamcrestGame::NewGame()
{
    CreateMainObject();
    InitGameObject(GetMainObject().GetPtr());
    return true;
}

void TGloamcrestGame::GetObjectsInGameOrder(int tableIndex, TZorObjList& out, bool sorted) const
{
    // Other tables need no walk. The rows pass through a local list, so that entries already in
    // out stay whatever GetObjects does with the list it fills.
    if (tableIndex != eTexts) {
        TZorObjList objects;
        if (GetObjects(tableIndex, objects, sorted))
            for (TGloamcrestObject* object : objects)
                out.Add(object);
        return;
    }
    const TZorObjRef game = GetMainObject();
    // This name marks a project that is only a text list. The return below keeps its links from
    // being walked as scenes.
    if (game.GetName() == u"##TEXTS") {
        // A plain list of texts keeps them in the game object's list.
        TZorObjList texts;
        game.GetLinks(XmlId::GameSceneLinks, 1, texts);
        for (TGloamcrestObject* text : texts)
            if (text->GetId().GetTable() == eTexts)
                out.Add(text);
        return;
    }

    // Within a scene the objects come first, each with its name and then its actions, and the
    // scene's own actions follow.
    for (TGloamcrestObject* sceneObject : LinksByName(game, XmlId::GameSceneLinks)) {
        const TZorObjRef scene(sceneObject);
        for (TGloamcrestObject* object : LinksByName(scene, XmlId::SceneObjects))
            CollectNamedTexts(out, TZorObjRef(object), XmlId::ObjectName, XmlId::ObjectActions);
        for (TGloamcrestObject* action : LinksByName(scene, XmlId::SceneActions))
            CollectActionTexts(out, TZorObjRef(action));
    }
    for (TGloamcrestObject* item : LinksByName(game, XmlId::GameItems))
        CollectNamedTexts(out, TZorObjRef(item), XmlId::ObjectName, XmlId::ObjectActions);

    // Sorting is done per set, by the names of the texts and not of the entries; the sets
    // themselves follow each other as the table gives them.
    TZorObjList commentSets;
    GetObjects(eCommentSets, commentSets, false);
    for (TGloamcrestObject* commentSet : commentSets) {
        TZorObjList entries;
        TZorObjRef(commentSet).GetLinks(XmlId::CommentSetEntries, 0, entries);
        TZorObjList texts;
        for (TGloamcrestObject* entry : entries)
            texts.Add(TZorObjRef(entry).GetLink(XmlId::CommentSetEntryText).GetPtr());
        texts.Sort(IsBeforeByName);
        for (TGloamcrestObject* text : texts)
            out.Add(text);
    }

    for (TGloamcrestObject* characterObject : LinksByName(game, XmlId::GameCharacterLinks)) {
        const TZorObjRef character(characterObject);
        CollectNamedTexts(out, character, XmlId::CharacterName, XmlId::CharacterActions);
        // Each dialog starts a walk of its own, so a dialog reached from two of the character's
        // dialogs is walked twice.
        for (TGloamcrestObject* dialog : LinksByName(character, XmlId::CharacterDialogs))
            CollectDialogTexts(out, TZorObjRef(dialog));
    }
    for (TGloamcrestObject* action : LinksByName(game, XmlId::GameActions))
        CollectActionTexts(out, TZorObjRef(action));
    for (int field : kGameSingleActions) {
        const TZorObjRef action = game.GetLink(field);
        if (!action.IsEmpty())
            CollectActionTexts(out, action);
    }

    // Taken from the whole table and not through the interfaces, so a button that no interface
    // links to is listed as well. Its actions keep their link order instead of being sorted by
    // name.
    TZorObjList buttons;
    GetObjects(eButtons, buttons, false);
    buttons.Sort(IsBeforeByName);
    for (TGloamcrestObject* buttonObject : buttons) {
        const TZorObjRef button(buttonObject);
        CollectTranslatedText(out, button.GetLink(XmlId::ButtonName));
        TZorObjList actions;
        button.GetLinks(XmlId::ButtonActions, 0, actions);
        for (TGloamcrestObject* action : actions)
            CollectActionTexts(out, TZorObjRef(action));
    }

    TZorObjList interfaces;
    GetObjects(eInterfaces, interfaces, false);
    interfaces.Sort(IsBeforeByName);
    // The buttons were handled above, so an interface adds only the texts of its leave action.
    for (TGloamcrestObject* interfaceObject : interfaces) {
        const TZorObjRef action = TZorObjRef(interfaceObject).GetLink(XmlId::InterfaceLeaveAction);
        if (!action.IsEmpty())
            CollectActionTexts(out, action);
    }
}

bool TGloamcrestGame::CopyToClipboard(const TZorObjList& objects)
{
    wxClipboard& clipboard = GetClipboard();
    if (!clipboard.Open())
        return false;
    TGloamcrestClipboard project;
    project.AddObjects(objects);
    // The result is kept in a variable so that the clipboard is closed on success and on failure
    // alike.
    const bool set = clipboard.SetData(project.WriteToString());
    clipboard.Close();
    return set;
}

bool TGloamcrestGame::PasteFromClipboard(const TZorObjRef& parent, int parentField, TZorObjList& out)
{
    wxClipboard& clipboard = GetClipboard();
    if (!clipboard.Open())
        return false;
    wxString text;
    // Every return after a successful Open has to close the clipboard first, hence the Close in
    // both failure branches.
    if (!clipboard.IsSupported(wxClipboard::kFormatText) || !clipboard.GetData(text)) {
        clipboard.Close();
        return false;
    }
    TGloamcrestClipboard project;
    if (!project.ReadFromText(text)) {
        clipboard.Close();
        return false;
    }
    // The text is already parsed into the temporary project, so the clipboard can be released
    // before the paste changes this one.
    clipboard.Close();
    return project.PasteInto(*this, parent, parentField, out);
}

// Looks only at the direct link of each part and follows no further action or dialog, so it needs
// no guard against cycles.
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

// The visited list lives for one call only: a dialog is walked once per call, not once per
// listing.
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
    // One filled language is enough, and the return keeps the row from being added again: with the
    // entries "", "Key", "Door" it is appended at the second and the third is not read.
    for (const TTextEntry& entry : *entries) {
        if (entry.entryText.IsNotEmpty()) {
            list.AddRef(text);
            return;
        }
    }
}

wxString ReplaceSeparator(const wxString& text, const wxString& separator, const wxString& insertion)
{
    // An empty separator would match at every position, and the loop below could go on without
    // end.
    if (separator.empty())
        return text;
    wxString result = text;
    size_t position = result.find(separator);
    while (position != wxString::npos) {
        result.replace(position, separator.size(), insertion);
        // Continues behind the inserted text, so an insertion that contains the separator is not
        // replaced again. With "|" replaced by "||", "a|b" matches at 1, becomes "a||b", and the
        // search resumes at 3.
        position = result.find(separator, position + insertion.size());
    }
    return result;
}
