/*
 * Tracks a current and a saved scene object, composes the line of text describing the pending
 * action, and sends events to those objects. The object pointers live in this class, while the
 * active command, the used item and links matching the pointers are kept in the game row. Sending
 * an event reads command and item back from that row. An action can also be copied into the row's
 * destination fields and sent later to an object chosen then.
 */
#include "qjplayer/runtime/actionText.h"

#include <string>
#include <vector>

#include "qjcommon/scripting/luaHooks.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/masterServices.h"
#include "qjplayer/runtime/managedObject.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/rowWrappers.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

TZorObjRef TGActionText::GameRow() const
{
    TGloamcrestGame* game = m_control.GetGame();
    return game ? game->GetMainObject() : TZorObjRef();
}

// The current scene is searched first; the control's own lookup is the fallback when that scene is
// not a TGScene or does not hold the row.
TManagedObject* TGActionText::FindObject(const TZorObjRef& data) const
{
    if (data.IsEmpty())
        return nullptr;
    if (auto* scene = dynamic_cast<TGScene*>(m_control.GetCurrentScene()))
        if (TManagedObject* object = scene->FindObject(data))
            return object;
    return m_control.FindManagedObject(data);
}

wxString TGActionText::GetActionText()
{
    // A configured hook replaces the built-in text completely. If the call fails, the text is
    // empty and the code below is not tried.
    if (!m_actionTextHook.empty()) {
        TArgument position, text;
        position.SetPoint(m_control.GetMousePosition());
        text.SetType(A_STRING);
        const TArgument* arguments[] = {&position};
        TArgument* results[] = {&text};
        SetCurrentHookName("GetActionTextHook");
        if (!CallLuaHook(m_actionTextHook.ToUTF8().c_str(), arguments, results))
            return {};
        return text.GetString();
    }
    // Checked after the hook, so a hook can still supply text in a menu scene.
    if (auto* scene = dynamic_cast<TGScene*>(m_control.GetCurrentScene()); scene && scene->IsMenu())
        return {};
    const TZorObjRef game = GameRow();
    const TSButton command(game.GetLink(XmlId::GameActiveCommand));
    wxString text = command.GetNameText();
    if (!text.empty())
        text += u" ";
    // The item appears only when the command has a conjunction. With command "Use", item "key",
    // conjunction "with" and object "door" the result is "Use key with door"; without a
    // conjunction it is "Use door".
    const TSObject item(game.GetLink(XmlId::GameUsedItem));
    const wxString conjunction = command.GetConjunctionText();
    if (!item.IsEmpty() && !conjunction.empty())
        text += item.GetDisplayText() + u" " + conjunction + u" ";
    // The saved object takes precedence, so the text stays on it while the current object changes.
    // A saved object whose row is empty falls through to the current one.
    if (m_pSavedObject && !m_pSavedObject->IsEmpty())
        text += m_pSavedObject->GetDisplayName();
    else if (m_pCurrentObject)
        text += m_pCurrentObject->GetDisplayName();
    return text;
}

// Gives the current character only if its scene link equals the current scene. Otherwise the
// result is empty, and events are sent with an empty character.
TZorObjRef TGActionText::GetCurrentCharacterInScene() const
{
    const TZorObjRef character = m_control.GetCurrentCharacterRow();
    const TZorObjRef scene = m_control.GetCurrentSceneRow();
    if (character.IsEmpty() || scene.IsEmpty() || !(character.GetLink(XmlId::CharacterScene) == scene))
        return {};
    return character;
}

TZorObjRef TGActionText::GetActiveCommand() const
{
    return GameRow().GetLink(XmlId::GameActiveCommand);
}

THitFilter TGActionText::GetHitFilter() const
{
    return MakeHitFilter(GetActiveCommand(), m_control.GetCurrentCharacterRow());
}

// Fills in only kind and character, leaving out the command and item that SendEvent adds. The
// object must not be null.
void TGActionText::SendPlainEvent(TManagedObject* object, int kind) const
{
    TObjectEvent event;
    event.kind = kind;
    event.character = GetCurrentCharacterInScene();
    object->HandleEvent(event);
}

void TGActionText::MirrorCurrentObject()
{
    const TZorObjRef data = m_pCurrentObject ? TZorObjRef(*m_pCurrentObject) : TZorObjRef();
    WriteLink(GameRow(), XmlId::GameCurrentObject, data, true);
}

// Both events go out before the pointer changes, so a handler that queries this class still sees
// the previous object. Setting the same object again sends nothing.
void TGActionText::SetCurrentObject(TManagedObject* object)
{
    if (object == m_pCurrentObject)
        return;
    // The leave event goes only to an object whose row still lives in a project.
    if (m_pCurrentObject && !m_pCurrentObject->IsEmpty())
        SendPlainEvent(m_pCurrentObject, 6);
    if (object)
        SendPlainEvent(object, 5);
    m_pCurrentObject = object;
    MirrorCurrentObject();
}

// Unlike SetCurrentObject(nullptr), this sends no leave event to the old object.
void TGActionText::ClearCurrentObject()
{
    m_pCurrentObject = nullptr;
    GameRow().ClearLink(XmlId::GameCurrentObject, true);
}

TZorObjRef TGActionText::GetCurrentObjectData() const
{
    if (m_pCurrentObject && !m_pCurrentObject->IsEmpty())
        return *m_pCurrentObject;
    TGloamcrestGame* game = m_control.GetGame();
    return game ? game->GetEmptyObject() : TZorObjRef();
}

void TGActionText::SendEvent(int kind)
{
    if (!m_pCurrentObject)
        return;
    const TZorObjRef game = GameRow();
    TObjectEvent event;
    event.kind = kind;
    event.command = game.GetLink(XmlId::GameActiveCommand);
    event.item = game.GetLink(XmlId::GameUsedItem);
    event.itemPicked = game.GetBool(XmlId::GameUsedItemPicked);
    event.character = GetCurrentCharacterInScene();
    m_pCurrentObject->HandleEvent(event);
}

void TGActionText::SaveObject()
{
    m_pSavedObject = m_pCurrentObject;
    const TZorObjRef data = m_pSavedObject ? TZorObjRef(*m_pSavedObject) : TZorObjRef();
    WriteLink(GameRow(), XmlId::GameSavedObject, data, false);
}

// Changes the pointer only. The row link keeps its old value, and ReloadSavedObject would resolve
// that one.
void TGActionText::SetSavedObject(TManagedObject* object)
{
    m_pSavedObject = object;
}

void TGActionText::RestoreSavedObject()
{
    // Compares rows rather than pointers, so no leave event is sent when both objects stand for
    // the same row.
    if (m_pCurrentObject && (!m_pSavedObject || !(TZorObjRef(*m_pSavedObject) == *m_pCurrentObject)))
        SendPlainEvent(m_pCurrentObject, 6);
    m_pCurrentObject = m_pSavedObject;
    MirrorCurrentObject();
    // Does nothing if the saved object was null, because the current object is then null too.
    SendEvent(1);
}

void TGActionText::ReloadSavedObject()
{
    m_pSavedObject = FindObject(GameRow().GetLink(XmlId::GameSavedObject));
}

// Must run while the managed objects still exist, since their ids are read here. The two checks
// are independent because one object can be both saved and current.
void TGActionText::ObjectRemoved(const TZorObjRef& data)
{
    if (data.IsEmpty())
        return;
    if (m_pSavedObject && m_pSavedObject->GetId() == data.GetId()) {
        m_pSavedObject = nullptr;
        GameRow().ClearLink(XmlId::GameSavedObject, true);
    }
    if (m_pCurrentObject && m_pCurrentObject->GetId() == data.GetId()) {
        m_pCurrentObject = nullptr;
        GameRow().ClearLink(XmlId::GameCurrentObject, true);
    }
}

bool TGActionText::HasCurrentCommandTarget() const
{
    if (!m_pCurrentObject)
        return false;
    const TZorObjRef& data = *m_pCurrentObject;
    // The table is tested first so that the button type is read only from button rows.
    return !(data.GetId().GetTable() == eButtons && data.GetInt(XmlId::ButtonType) == kButtonTypePlaceholder);
}

bool TGActionText::IsCurrentObjectEmpty() const
{
    return !m_pCurrentObject || m_pCurrentObject->IsEmpty();
}

bool TGActionText::IsWalkTarget() const
{
    if (!m_pCurrentObject || !m_pCurrentObject->IsWalkable())
        return false;
    const TZorObjRef game = GameRow();
    return TSButton(game.GetLink(XmlId::GameActiveCommand)).IsStandardCommand() &&
           !game.GetBool(XmlId::GameUsedItemPicked);
}

// Copies the values, so later changes to the active command or used item do not alter the stored
// action.
void TGActionText::StoreDestinationCommand(int kind)
{
    const TZorObjRef game = GameRow();
    WriteLink(game, XmlId::GameDestinationCommand, game.GetLink(XmlId::GameActiveCommand), true);
    WriteLink(game, XmlId::GameDestinationItem, game.GetLink(XmlId::GameUsedItem), true);
    game.SetBool(XmlId::GameDestinationItemPicked, game.GetBool(XmlId::GameUsedItemPicked), 2);
    game.SetInt(XmlId::GameDestinationEvent, kind, 2);
}

void TGActionText::ExecuteDestinationCommand(TManagedObject* object)
{
    if (!object)
        return;
    const TZorObjRef game = GameRow();
    TObjectEvent event;
    event.kind = game.GetInt(XmlId::GameDestinationEvent);
    event.command = game.GetLink(XmlId::GameDestinationCommand);
    event.item = game.GetLink(XmlId::GameDestinationItem);
    event.itemPicked = game.GetBool(XmlId::GameDestinationItemPicked);
    // The character is looked up now, not when the command was stored. The destination fields are
    // not cleared, so a second call sends the same command again.
    event.character = GetCurrentCharacterInScene();
    object->HandleEvent(event);
}

void TGActionText::ExecuteDestinationInteraction(const TZorObjRef& object)
{
    ExecuteDestinationCommand(FindObject(object));
}

void TGActionText::RemoveItemCursor() const
{
    if (TCursorControl* cursor = m_control.GetCursorControl())
        cursor->RemoveItemCursor();
}

void TGActionText::SetUsedItem(const TZorObjRef& item, bool picked)
{
    const TZorObjRef game = GameRow();
    WriteLink(game, XmlId::GameUsedItem, item, true);
    // An empty item is stored as not picked, even if the caller passes true.
    game.SetBool(XmlId::GameUsedItemPicked, picked && !item.IsEmpty(), 1);
    if (picked) {
        if (TCursorControl* cursor = m_control.GetCursorControl())
            cursor->SetItemCursor(item);
    } else {
        RemoveItemCursor();
    }
}

void TGActionText::ResetUsedItem(bool onlyWhenPicked)
{
    const TZorObjRef game = GameRow();
    // Read before anything is cleared, because it decides both the early return and whether the
    // cursor is touched. With onlyWhenPicked set, an item that is used but not picked stays in
    // place.
    const bool picked = game.GetBool(XmlId::GameUsedItemPicked);
    if (onlyWhenPicked && !picked)
        return;
    game.ClearLink(XmlId::GameUsedItem, true);
    if (picked) {
        RemoveItemCursor();
        game.SetBool(XmlId::GameUsedItemPicked, false, 1);
    }
}

// Unlike ResetUsedItem, this resets the cursor and the flag whatever the flag's value was.
void TGActionText::DropUsedItem()
{
    const TZorObjRef game = GameRow();
    game.ClearLink(XmlId::GameUsedItem, true);
    RemoveItemCursor();
    game.SetBool(XmlId::GameUsedItemPicked, false, 1);
}

void TGActionText::DropItem(const TZorObjRef& item)
{
    const TZorObjRef game = GameRow();
    // The empty check keeps an empty argument from matching an empty used item link.
    if (item.IsEmpty() || !(game.GetLink(XmlId::GameUsedItem) == item))
        return;
    ResetUsedItem(false);
}
