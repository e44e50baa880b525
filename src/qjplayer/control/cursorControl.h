#pragma once
// The game's mouse cursor: one entry per Cursors row with its active and inactive animation and
// the command buttons that select it, the current cursor's animation running at the cursor
// position, or a picked-up inventory item drawn in its place. The master control owns it and
// paints it while it is visible. Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "datastruct/zorobjref.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/control/masterServices.h"

class TGItem;

struct TCursorEntry {
    TZorObjRef m_activeAnimation;
    TZorObjRef m_inactiveAnimation;
    bool m_bShowingActive = false;
    /// Object numbers of the buttons whose ButtonCursor is this cursor.
    std::vector<int32_t> m_commands;
    /// The Cursors row's object number.
    int32_t m_cursorId = -1;
};

class TGCursorControl : public TCursorControl, public TAnimationOwner
{
  public:
    TGCursorControl();
    ~TGCursorControl() override;

    /// Deletes the item cursor and every entry (unloading their animations); the shown
    /// animation is forgotten, not hidden.
    void Clear();
    /// The entry of the cursor row; an existing entry for the same row is returned unchanged.
    /// A new entry leaves no cursor current.
    TCursorEntry& AddCursor(const TZorObjRef& cursor);
    /// Appends the command to the entry of cursorId; nothing without one.
    void AddCommand(int32_t cursorId, int32_t commandId);
    /// Selects by cursor id or by command id; the new cursor starts its animation in the state
    /// given. A key that no entry has leaves no cursor current and the old animation on screen.
    void SelectCursorWithState(bool showActive, int key, bool byCursorId) override;
    void ShowActive() override;
    void ShowInactive() override;
    /// Where the action text starts: right of the cursor picture, or the item's anchor.
    wxPoint GetTextAnchor();

    const std::vector<std::unique_ptr<TCursorEntry>>& GetEntries() const { return m_cursors; }
    /// The current entry; null when none is current.
    const TCursorEntry* GetCurrentEntry() const;
    TGAnimation* GetCurrentAnimation() const { return m_currentAnimation; }
    TGItem* GetItemCursor() const { return m_pItemCursor.get(); }

    // TCursorControl
    wxPoint GetActionTextAnchor() const override;
    /// kind 1: by cursor id; otherwise by command id. The active state of the old cursor stays.
    void SelectCursor(int number, int kind) override;
    void SetItemCursor(const TZorObjRef& item) override;
    bool HasItemCursor() const override { return m_pItemCursor != nullptr; }
    void RemoveItemCursor() override;
    void RegisterCursor(const TZorObjRef& cursor) override { AddCursor(cursor); }
    void AddButtonCursor(const TZorObjRef& cursor, const TZorObjRef& button) override;
    void ClearCursors() override { Clear(); }
    void Paint() override;

    // TAnimationOwner
    TGAnimation* RemoveAnimation(TGAnimation* animation) override;
    wxString GetName() const override { return u"Cursor"; }
    TObjId GetObjectId() const override { return TObjId(); }

  private:
    void DeleteEntries();
    /// Shows the active or inactive animation of the current entry unless it already does.
    void Switch(bool active);
    /// Drops the item cursor; one being drawn goes when its draw is over.
    void DropItemCursor();

    std::vector<std::unique_ptr<TCursorEntry>> m_cursors;
    size_t m_currentCursor = 0;
    TGAnimation* m_currentAnimation = nullptr;
    std::unique_ptr<TGItem> m_pItemCursor;
    /// The item being drawn by Paint once its render hook dropped it from the cursor.
    std::unique_ptr<TGItem> m_pDroppedWhileDrawn;
    bool m_bDrawingItem = false;
};
