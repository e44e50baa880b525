#pragma once
// The action text: the line that tells the player what a click would do (command, item in hand,
// object under the cursor). It also keeps the game's current and saved object, sends the enter
// and leave events when the object under the cursor changes, and holds the helpers that execute
// a command on an object, remember one for a character that walks there first and handle the
// item in hand. Main thread.

#include "baselib/wxstring.h"
#include "datastruct/zorobjref.h"
#include "qjplayer/control/masterControl.h"

class TGameControl;
class TManagedObject;

/// The running game's action text over the game control's game row and current scene.
class TGActionText : public TActionText
{
  public:
    /// control: the game control whose game row, scene and cursor are used (borrowed).
    explicit TGActionText(TGameControl& control) : m_control(control) {}

    /// The hook's string, or the built text (empty in a menu scene).
    wxString GetActionText();
    wxString GetText() override { return GetActionText(); }
    /// The name of the Lua function that supplies the text; empty: none.
    void SetActionTextHook(const wxString& name) { m_actionTextHook = name; }
    const wxString& GetActionTextHook() const { return m_actionTextHook; }

    /// Changes the current object with a leave event to the old and an enter event to the new one.
    void SetCurrentObject(TManagedObject* object);
    /// Forgets the current object without events.
    void ClearCurrentObject();
    TManagedObject* GetCurrentObject() const { return m_pCurrentObject; }
    TManagedObject* GetSavedObject() const { return m_pSavedObject; }
    TZorObjRef GetCurrentObjectData() const override;
    /// Sends an interaction of the kind with the active command and the used item to the current object.
    void SendEvent(int kind);
    void SaveObject() override;
    void RestoreSavedObject() override;
    /// Looks GameSavedObject up among the managed objects (after a savegame was read).
    void ReloadSavedObject();
    void SetSavedObject(TManagedObject* object) override;
    /// Forgets the current or saved object whose row goes.
    void ObjectRemoved(const TZorObjRef& data);
    void ObjectDeleted(const TZorObjRef& object) override { ObjectRemoved(object); }
    /// A current object that is not a placeholder button.
    bool HasCurrentCommandTarget() const;
    bool IsCurrentObjectEmpty() const;
    /// A walkable current object under the standard command without a picked item.
    bool IsWalkTarget() const;

    /// GameActiveCommand.
    TZorObjRef GetActiveCommand() const;
    /// The active command's filter, which excludes the current character (wherever it stands).
    THitFilter GetHitFilter() const override;
    /// The current character's row when it stands on the current scene; empty otherwise.
    TZorObjRef GetCurrentCharacterInScene() const;

    /// Remembers the active command, the used item and the event for a character that walks first.
    void StoreDestinationCommand(int kind);
    void RecordDestinationInteraction(int kind) override { StoreDestinationCommand(kind); }
    /// Sends the remembered interaction to the object; null does nothing.
    void ExecuteDestinationCommand(TManagedObject* object);
    /// The same for the managed object of a row (looked up in the current scene, then the characters).
    void ExecuteDestinationInteraction(const TZorObjRef& object) override;

    void SetUsedItem(const TZorObjRef& item, bool picked);
    void ResetUsedItem(bool onlyWhenPicked);
    void DropUsedItem() override;
    /// Drops the item when it is the used one.
    void DropItem(const TZorObjRef& item);

  private:
    TZorObjRef GameRow() const;
    /// The managed object of the row: the current scene's draw-list item, else the game control's.
    TManagedObject* FindObject(const TZorObjRef& data) const;
    /// An event of kind with empty command and item (enter and leave).
    void SendPlainEvent(TManagedObject* object, int kind) const;
    /// Writes GameCurrentObject from the current object (notifying).
    void MirrorCurrentObject();
    void RemoveItemCursor() const;

    TGameControl& m_control;
    TManagedObject* m_pCurrentObject = nullptr;
    TManagedObject* m_pSavedObject = nullptr;
    wxString m_actionTextHook;
};
