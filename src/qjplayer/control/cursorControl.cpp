/*
 * Keeps the game's cursors and draws the one in use at the pointer's position. Each entry pairs an
 * active and an inactive animation with the commands that select it; selecting an entry or
 * changing its state hides the old animation and shows the new one with this control as owner. An
 * item hung on the cursor is drawn instead of the animation until it is removed. Since scripts can
 * change that item while it draws, its destruction may be put off to the end of the draw.
 */
#include "qjplayer/control/cursorControl.h"

#include <algorithm>

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "graphicslib/picture.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/runtime/itemGame.h"
#include "qjtables/xmlNames.h"

namespace
{

/// AnimationNumberOfLoops 0 (a cursor loops for ever) and the name "<cursor> <suffix>".
void PrepareCursorAnimation(const TZorObjRef& animation, const TZorObjRef& cursor, const char16_t* suffix)
{
    if (animation.IsEmpty())
        return;
    animation.SetInt(XmlId::AnimationNumberOfLoops, 0, eWriteOnChange);
    // A cursor named "Hand" gets animations named "Hand (active)" and "Hand (inactive)".
    animation.SetName(TUTF8String(cursor.GetName().ToString() + suffix));
}

} // namespace

TGCursorControl::TGCursorControl() = default;

TGCursorControl::~TGCursorControl()
{
    m_pItemCursor.reset();
    m_pDroppedWhileDrawn.reset();
    DeleteEntries();
    // An animation that unloading left running must not keep this control as its owner.
    if (m_currentAnimation) {
        const std::vector<TAnimationOwner*>& owners = m_currentAnimation->GetOwners();
        if (std::find(owners.begin(), owners.end(), this) != owners.end())
            m_currentAnimation->RemoveOwner(this);
    }
}

// Index 0 in an empty list means no current entry. m_currentAnimation is not touched here; both
// callers deal with it afterwards.
void TGCursorControl::DeleteEntries()
{
    for (const std::unique_ptr<TCursorEntry>& entry : m_cursors) {
        UnloadAnimation(entry->m_activeAnimation);
        UnloadAnimation(entry->m_inactiveAnimation);
    }
    m_cursors.clear();
    m_currentCursor = 0;
}

void TGCursorControl::Clear()
{
    // Goes through DropItemCursor rather than a plain reset, as the item may be in the middle of
    // its draw.
    DropItemCursor();
    DeleteEntries();
    SetPosition(wxPoint(0, 0));
    // Forgotten, not hidden: the animations are going with the game that is replaced.
    m_currentAnimation = nullptr;
}

// Adding a cursor twice returns the first entry with its commands and leaves the selection alone.
TCursorEntry& TGCursorControl::AddCursor(const TZorObjRef& cursor)
{
    const int32_t id = cursor.GetId().GetNumber();
    for (const std::unique_ptr<TCursorEntry>& entry : m_cursors) {
        if (entry->m_cursorId == id)
            return *entry;
    }
    auto entry = std::make_unique<TCursorEntry>();
    entry->m_cursorId = id;
    entry->m_activeAnimation = cursor.GetLink(XmlId::CursorActiveAnimation);
    entry->m_inactiveAnimation = cursor.GetLink(XmlId::CursorInactiveAnimation);
    PrepareCursorAnimation(entry->m_activeAnimation, cursor, u" (active)");
    PrepareCursorAnimation(entry->m_inactiveAnimation, cursor, u" (inactive)");
    PreloadAnimation(entry->m_activeAnimation);
    PreloadAnimation(entry->m_inactiveAnimation);
    m_cursors.push_back(std::move(entry));
    // One past the last index means none: with three entries it is 3. A newly added cursor is
    // shown only after a selection.
    m_currentCursor = m_cursors.size();
    return *m_cursors.back();
}

// An unknown cursor is ignored. A command stored twice does no harm, since the search stops at the
// first match.
void TGCursorControl::AddCommand(int32_t cursorId, int32_t commandId)
{
    for (const std::unique_ptr<TCursorEntry>& entry : m_cursors) {
        if (entry->m_cursorId == cursorId) {
            entry->m_commands.push_back(commandId);
            return;
        }
    }
}

// The button's object id serves as the command id, so selecting by that number finds this cursor.
void TGCursorControl::AddButtonCursor(const TZorObjRef& cursor, const TZorObjRef& button)
{
    AddCommand(cursor.GetId().GetNumber(), button.GetId().GetNumber());
}

const TCursorEntry* TGCursorControl::GetCurrentEntry() const
{
    // The bounds test covers both the empty list and the index past the end that stands for no
    // selection.
    return m_currentCursor < m_cursors.size() ? m_cursors[m_currentCursor].get() : nullptr;
}

// Kind 1 makes number a cursor id; any other kind makes it a command id. The new cursor takes over
// the active or inactive state of the old one, and starts inactive when there was none.
void TGCursorControl::SelectCursor(int number, int kind)
{
    const TCursorEntry* current = GetCurrentEntry();
    const bool showActive = current && current->m_bShowingActive;
    SelectCursorWithState(showActive, number, kind == 1);
}

void TGCursorControl::SelectCursorWithState(bool showActive, int key, bool byCursorId)
{
    // Without a match no cursor is current, and ShowActive and ShowInactive do nothing until a
    // later selection succeeds.
    m_currentCursor = m_cursors.size();
    size_t found = m_cursors.size();
    // The loop ends at the first hit, so when two cursors share a command the one added earlier
    // wins.
    for (size_t i = 0; i < m_cursors.size() && found == m_cursors.size(); ++i) {
        const TCursorEntry& entry = *m_cursors[i];
        if (byCursorId
                ? entry.m_cursorId == key
                : std::find(entry.m_commands.begin(), entry.m_commands.end(), key) != entry.m_commands.end())
            found = i;
    }
    if (found == m_cursors.size())
        return;
    if (m_currentAnimation) {
        // Hiding tells this owner through RemoveAnimation, which forgets it.
        HideAnimation(m_currentAnimation->GetDataObject());
        // Holds whether or not hiding has called back, so Switch does not hide the same animation
        // again.
        m_currentAnimation = nullptr;
    }
    m_currentCursor = found;
    // The flag is set to the other state first, so the animation restarts on every selection.
    m_cursors[found]->m_bShowingActive = !showActive;
    Switch(showActive);
}

void TGCursorControl::ShowActive()
{
    Switch(true);
}

void TGCursorControl::ShowInactive()
{
    Switch(false);
}

void TGCursorControl::Switch(bool active)
{
    if (m_currentCursor >= m_cursors.size())
        return;
    TCursorEntry& entry = *m_cursors[m_currentCursor];
    // An unchanged state returns here, so repeated calls do not restart the running animation.
    if (entry.m_bShowingActive == active)
        return;
    entry.m_bShowingActive = active;
    if (m_currentAnimation) {
        HideAnimationForOwner(m_currentAnimation, this);
        m_currentAnimation = nullptr;
    }
    const TZorObjRef& animation = active ? entry.m_activeAnimation : entry.m_inactiveAnimation;
    m_currentAnimation = ShowAnimation(animation, this, false, 100.0f);
}

// During a draw, the first item dropped is the one being drawn, and it is parked instead of
// destroyed. If a script replaces A by B and then B by C while A renders, A is parked, B is
// destroyed at once and C stays on the cursor.
void TGCursorControl::DropItemCursor()
{
    if (m_bDrawingItem && m_pItemCursor && !m_pDroppedWhileDrawn)
        m_pDroppedWhileDrawn = std::move(m_pItemCursor);
    m_pItemCursor.reset();
}

void TGCursorControl::SetItemCursor(const TZorObjRef& item)
{
    DropItemCursor();
    if (!item.IsEmpty())
        m_pItemCursor = std::make_unique<TGItem>(item, false);
}

void TGCursorControl::RemoveItemCursor()
{
    // Without an item the animation's state is left alone.
    if (!m_pItemCursor)
        return;
    DropItemCursor();
    TGameControl* control = GetGameControl();
    // No game control counts as no object under the cursor, which selects the inactive animation.
    const bool overObject = control && !control->GetActionText().GetCurrentObjectData().IsEmpty();
    if (overObject)
        ShowActive();
    else
        ShowInactive();
}

// Called back when an animation lets go of this owner. Only the current animation is forgotten;
// another pointer trips the assertion and changes nothing. The argument is returned unchanged.
TGAnimation* TGCursorControl::RemoveAnimation(TGAnimation* animation)
{
    Assert(animation == m_currentAnimation, "anim == m_currentAnimation", "qjplayer/control/cursorControl",
           __LINE__);
    if (animation == m_currentAnimation)
        m_currentAnimation = nullptr;
    return animation;
}

void TGCursorControl::Paint()
{
    if (m_pItemCursor) {
        // The scripts' render hook runs while the item draws; it may drop the item from the
        // cursor or hang another one on it, so the item drawn stays alive until its draw ends.
        m_pItemCursor->SetCentre(GetPosition());
        // DropItemCursor reads this flag, so it must be set for exactly as long as Render runs.
        m_bDrawingItem = true;
        m_pItemCursor->Render();
        m_bDrawingItem = false;
        // Only now may the parked item be destroyed, because Render has returned from it.
        m_pDroppedWhileDrawn.reset();
    } else if (m_currentAnimation) {
        m_currentAnimation->SetPosition(GetPosition(), -1.0f);
        m_currentAnimation->Draw(1.0f, -1, -1);
    }
}

// Gives the point beside the cursor where text starts. An item supplies its own anchor; for an
// animation x moves to the picture's right edge and y stays; with neither it is the plain
// position.
wxPoint TGCursorControl::GetTextAnchor()
{
    wxPoint anchor = GetPosition();
    if (m_pItemCursor) {
        // The position may have changed since the last Paint, so the item is moved before it is
        // asked.
        m_pItemCursor->SetCentre(anchor);
        return m_pItemCursor->GetCursorAnchor();
    }
    if (m_currentAnimation) {
        if (TPictureIO* picture = m_currentAnimation->GetCurrentPicture()) {
            // At position 100, a picture 32 wide with its centre at 5 gives 32 - 5 + 100 = 127.
            // The sum is done in double, where these ints cannot overflow.
            const wxPoint centre = m_currentAnimation->GetDataObject().GetPoint(XmlId::AnimationCenter);
            // The centre is any int of the game file: the anchor saturates.
            anchor.x = TruncateToInt(static_cast<double>(picture->GetScaledWidth()) - centre.x + anchor.x);
        }
    }
    return anchor;
}

// Const in its signature only: with an item on the cursor, the call also moves that item's centre.
wxPoint TGCursorControl::GetActionTextAnchor() const
{
    // The anchor reads the picture's scaled size, which may load it.
    return const_cast<TGCursorControl*>(this)->GetTextAnchor();
}
