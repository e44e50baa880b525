// The game control's short helpers for actions, scripts, input and the cutscene skip: dialogs,
// tweens and timed Lua calls, following and finishing scrolls, the game resolution, the objects
// in use, the active command, and the cursor's active or inactive animation. Main thread.

#include <algorithm>
#include <cstdint>
#include <string>

#include "qjplayer/runtime/actionText.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/runtime/dialogArea.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/rowWrappers.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

// Refuses an empty row, a second dialog while one is open, and a missing dialog area before
// anything is changed, so false means that neither the cursor nor the game row was touched.
bool TGameControl::StartDialog(const TZorObjRef& dialog)
{
    if (dialog.IsEmpty() || IsDialogOpen() || !GetDialogArea())
        return false;
    // A character without a dialog cursor leaves the present cursor in place.
    const TZorObjRef cursor = GetCurrentCharacterRow().GetLink(XmlId::CharacterDialogCursor);
    if (TCursorControl* control = GetCursorControl(); control && !cursor.IsEmpty())
        control->SelectCursor(cursor.GetId().GetNumber(), 1);
    // Written before the area starts, so that the game row already names the dialog while Start
    // runs.
    if (m_pGame)
        m_pGame->GetMainObject().AddLink(XmlId::GameDialog, dialog, true);
    GetDialogArea()->Start(dialog);
    return true;
}

// Undoes StartDialog: the area is reset first, then the game row's link goes and the cursor
// returns to the active command. Without a game only the area is reset.
void TGameControl::EndDialog()
{
    if (!IsDialogOpen())
        return;
    GetDialogArea()->Reset();
    if (!m_pGame)
        return;
    const TZorObjRef game = m_pGame->GetMainObject();
    game.ClearLink(XmlId::GameDialog, true);
    // StartDialog may have put the character's dialog cursor in place of the command's. With no
    // active command the cursor stays as it is.
    const TZorObjRef command = game.GetLink(XmlId::GameActiveCommand);
    if (TCursorControl* cursor = GetCursorControl(); cursor && !command.IsEmpty())
        cursor->SelectCursorWithState(false, command.GetId().GetNumber(), false);
}

// An empty reference stands for both no area and an area without a dialog. The cast only serves to
// reach GetDialogArea from a const method; the area is used as const.
TZorObjRef TGameControl::GetDialogReference() const
{
    const TDialogArea* area = const_cast<TGameControl*>(this)->GetDialogArea();
    return area && !area->IsEmpty() ? TZorObjRef(*area) : TZorObjRef();
}

// A name has at most one queued tween: a new one replaces its namesake and goes to the end. With a
// and b queued, adding a again leaves b, a.
void TGameControl::AddVariableTween(const Tween& tween, const std::string& name)
{
    std::vector<TVariableTween>& tweens = GetUpdateQueues().m_variableTweens;
    std::erase_if(tweens, [&](const TVariableTween& queued) { return queued.m_name == name; });
    tweens.push_back({name, tween});
}

// Unlike variable tweens these have no name to replace by: the same source queued twice stays
// queued twice.
void TGameControl::AddDelayedLuaString(double delayMs, const std::string& source)
{
    GetUpdateQueues().m_delayedStrings.push_back({delayMs, source});
}

// Only the number is queued; the function behind the reference is neither called nor released
// here.
void TGameControl::AddDelayedLuaFunction(double delayMs, int reference)
{
    GetUpdateQueues().m_delayedFunctions.push_back({delayMs, reference});
}

// Falls back to the current character when the link names none that can be found, and may leave
// null when there is no current one either; ScrollToCharacter checks for that. Call it before
// ScrollToCharacter when the link has changed, since that method measures the character chosen
// here.
void TGameControl::FollowScrollCharacterRow()
{
    if (!m_pGame)
        return;
    TGCharacter* character = FindCharacter(m_pGame->GetMainObject().GetLink(XmlId::GameScrollCharacter));
    m_pScrollCharacter = character ? character : m_pCurrentCharacter;
}

// Does not move the view itself: it writes scroll directions into the game row when the character,
// widened by the scroll distances, reaches past an edge of the view. Directions are left as they
// were when it does not.
void TGameControl::ScrollToCharacter(const TZorObjRef& character)
{
    TGScene* scene = GetCurrentGameScene();
    if (!scene || scene->IsMenu() || !m_pScrollCharacter || !m_pGame)
        return;
    const TZorObjRef game = m_pGame->GetMainObject();
    const TZorObjRef sceneRow = GetCurrentSceneRow();
    // The row passed in must be the one the game row names, centring must be on, and the followed
    // character must stand in the shown scene.
    if (character.IsEmpty() || !(character == game.GetLink(XmlId::GameScrollCharacter)) ||
        !game.GetBool(XmlId::GameScrollCenterCharacter) || sceneRow.IsEmpty() ||
        !(m_pScrollCharacter->GetLink(XmlId::CharacterScene) == sceneRow))
        return;

    const float x = scene->GetScrollX(), y = scene->GetScrollY();
    const float viewWidth = static_cast<float>(scene->GetViewSize().x);
    const float viewHeight = static_cast<float>(scene->GetViewSize().y);
    const float width = static_cast<float>(scene->GetWidth()),
                height = static_cast<float>(scene->GetHeight());
    const int h = game.GetInt(XmlId::GameHorizontalScrollDistance);
    const int v = game.GetInt(XmlId::GameVerticalScrollDistance);
    wxRect bounds;
    m_pScrollCharacter->GetBoundingRect(bounds);
    // Without a bounding rectangle the character is measured as a point, so the distances still
    // apply.
    if (bounds.IsEmpty()) {
        const wxPoint position = m_pScrollCharacter->GetPosition();
        bounds = wxRect(position.x, position.y, 0, 0);
    }
    const float left = static_cast<float>(bounds.x), top = static_cast<float>(bounds.y);
    // A picture placed near the end of the int range reaches beyond it.
    const float right = static_cast<float>(int64_t{bounds.x} + bounds.width);
    const float bottom = static_cast<float>(int64_t{bounds.y} + bounds.height);
    // 2 is right, 1 is left, each only while the scene goes on beyond that edge. With scroll 100,
    // view 800, scene 2000 and distance 50, a right edge at 870 gives 870 + 50 - 100 = 820, past
    // 800, so 2. Right wins when both margins are crossed.
    if (width > viewWidth + x && right + static_cast<float>(h) - x > viewWidth)
        game.SetInt(XmlId::GameScrollDirectionHorizontal, 2, eWriteSilent);
    else if (x > 0 && left - static_cast<float>(h) - x < 0)
        game.SetInt(XmlId::GameScrollDirectionHorizontal, 1, eWriteSilent);
    // 3 is up, 4 is down, and here up wins. With scroll 200 and distance 40, a top at 230 gives
    // -10, so 3.
    if (y > 0 && top - static_cast<float>(v) - y < 0)
        game.SetInt(XmlId::GameScrollDirectionVertical, 3, eWriteSilent);
    else if (height > viewHeight + y && bottom + static_cast<float>(v) - y > viewHeight)
        game.SetInt(XmlId::GameScrollDirectionVertical, 4, eWriteSilent);
}

// Moves the view at once, unlike ScrollToCharacter, and goes by the current character, not the
// followed one. When that character is not in the shown scene nothing changes, directions
// included.
void TGameControl::CentreOnCurrentCharacter()
{
    TPaintControl* scene = GetSceneControl().GetCurrentScene();
    const TZorObjRef sceneRow = GetCurrentSceneRow();
    if (!scene || !m_pCurrentCharacter || sceneRow.IsEmpty() ||
        !(m_pCurrentCharacter->GetLink(XmlId::CharacterScene) == sceneRow))
        return;
    const wxPoint view = scene->GetViewSize();
    const wxPoint position = m_pCurrentCharacter->GetPosition();
    wxRect bounds;
    m_pCurrentCharacter->GetBoundingRect(bounds);
    // (-1, -1) means no position: the view stays, but the directions are still cleared below.
    if (position != wxPoint(-1, -1)) {
        // In 64 bits: a character placed at the ends of the int range still gives a scroll
        // position, which the scene clamps.
        scene->SetScrollX(static_cast<float>(int64_t{position.x} - (view.x >> 1)));
        // Vertically the middle of the picture counts, or the position when it has no height. A
        // rectangle at 300 with height 200 has its centre at 400; a view 600 high then scrolls to
        // 100.
        const int64_t centreY = bounds.height <= 0 ? position.y : int64_t{bounds.y} + (bounds.height >> 1);
        scene->SetScrollY(static_cast<float>(centreY - (view.y >> 1)));
    }
    if (!m_pGame)
        return;
    const TZorObjRef game = m_pGame->GetMainObject();
    // Drops directions ScrollToCharacter may have set for the view before the jump.
    game.SetInt(XmlId::GameScrollDirectionHorizontal, 0, eWriteSilent);
    game.SetInt(XmlId::GameScrollDirectionVertical, 0, eWriteSilent);
    // Read back from the scene, because the clamped position can differ from the one asked for.
    game.SetPoint(XmlId::GameScrollPosition, scene->GetScrollPosition(), eWriteSilent);
}

// Jumps to the target of a scroll and marks it as done; the mark is cleared even when no scene is
// shown.
void TGameControl::FinishScrollTo()
{
    if (!m_pGame)
        return;
    const TZorObjRef game = m_pGame->GetMainObject();
    if (TPaintControl* scene = GetSceneControl().GetCurrentScene()) {
        const wxPoint target = game.GetPoint(XmlId::GameScrollToPoint);
        scene->SetScrollX(static_cast<float>(target.x));
        scene->SetScrollY(static_cast<float>(target.y));
        game.SetPoint(XmlId::GameScrollPosition, scene->GetScrollPosition(), eWriteSilent);
        // Centring overrides the target just set, which remains only where the current character
        // cannot be centred on.
        if (game.GetBool(XmlId::GameScrollCenterCharacter))
            CentreOnCurrentCharacter();
    }
    game.SetBool(XmlId::GameScrollTo, false, eWriteSilent);
}

// The startup resolution wins only when both sides are positive: 1280 by 0 falls through to the
// game row's. With neither, 0 by 0 is passed on.
void TGameControl::ApplyGameResolution()
{
    wxSize resolution(0, 0);
    if (m_startupResolution.x > 0 && m_startupResolution.y > 0) {
        resolution = m_startupResolution;
    } else if (m_pGame) {
        const wxPoint& window = m_pGame->GetMainObject().GetPoint(XmlId::GameWindowResolution);
        resolution = wxSize(window.x, window.y);
    }
    SetResolution(resolution.x, resolution.y);
    SetSize(resolution.x, resolution.y);
}

// (-1, -1) means that no mouse position is known yet, and nothing is repeated.
void TGameControl::RepeatMouseMove()
{
    if (m_lastMousePosition != wxPoint(-1, -1))
        MouseMove(m_lastMousePosition, 0);
}

void TGameControl::ResetCurrentObjects()
{
    // Null when the tracker is missing or of another type; the steps that need TGActionText are
    // then skipped, while the saved object is still forgotten.
    auto* actionText = dynamic_cast<TGActionText*>(m_pActionText.get());
    if (actionText) {
        actionText->ClearCurrentObject();
        actionText->DropUsedItem();
    }
    // The field's listener forgets the saved object too; without one the tracker is told here.
    GetActionText().SetSavedObject(nullptr);
    if (m_pGame)
        m_pGame->GetMainObject().ClearLink(XmlId::GameSavedObject, true);
    // Unconditionally: after the drop above it finds nothing left to clear.
    if (actionText)
        actionText->ResetUsedItem(false);
}

// The first interface in sorted order that has an active command decides; later ones are not
// looked at.
void TGameControl::SelectActiveCommand()
{
    const TZorObjRef character = GetCurrentCharacterRow();
    if (character.IsEmpty() || !m_pGame)
        return;
    TZorObjList interfaces;
    character.GetLinksSorted(XmlId::CharacterInterfaces, interfaces);
    for (const TZorObjRef interface : interfaces) {
        const TZorObjRef command = interface.GetLink(XmlId::InterfaceActiveCommand);
        if (command.IsEmpty())
            continue;
        // One link is written per call: the game row's when the character already has this
        // command, otherwise the character's own.
        if (command == character.GetLink(XmlId::CharacterActiveCommand))
            WriteLink(m_pGame->GetMainObject(), XmlId::GameActiveCommand, command, true);
        else
            WriteLink(character, XmlId::CharacterActiveCommand, command, true);
        return;
    }
}

// Both conditions are tested together, so that ending a text does not bring back a cursor the hide
// flag still holds, nor the reverse.
bool TGameControl::CursorShownBy(const TZorObjRef& game)
{
    return game.GetLink(XmlId::GameCurrentText).IsEmpty() && !game.GetBool(XmlId::GameHideCursor);
}

void TGameControl::UpdateCursorState()
{
    TCursorControl* cursor = GetCursorControl();
    if (!cursor)
        return;
    bool active = false;
    // While a dialog is open only its choices count; the object under the cursor is ignored.
    if (IsDialogOpen()) {
        active = GetDialogArea()->IsChoiceHighlighted();
    } else {
        const TZorObjRef object = GetActionText().GetCurrentObjectData();
        // A placeholder button counts as no object. The table is tested first, so the button type
        // is read from button rows only.
        active = !object.IsEmpty() && !(object.GetId().GetTable() == eButtons &&
                                        object.GetInt(XmlId::ButtonType) == kButtonTypePlaceholder);
    }
    if (active)
        cursor->ShowActive();
    else
        cursor->ShowInactive();
}
