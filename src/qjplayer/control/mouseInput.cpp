// The game control's mouse reactions: the object under the cursor and the interfaces under the
// mouse follow each move, clicks start the game's mouse actions, choose dialog options, walk the
// current character and send the interaction to the object under the cursor. Main thread.

#include <algorithm>
#include <string>
#include <vector>

#include "qjcommon/scripting/luaHooks.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/actionText.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/control/masterServices.h"
#include "qjplayer/runtime/dialogArea.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjplayer/scripting/scriptValues.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/xmlNames.h"

namespace {

/// The scene position of a mouse position through the scripts' hook; unchanged without a hook or
/// when the call fails (the hook call logs it).
wxPoint ScenePosition(const wxString& hook, const wxPoint& position)
{
    if (hook.empty())
        return position;
    TArgument argument, scenePosition;
    argument.SetPoint(position);
    scenePosition.SetType(A_POINT);
    const TArgument* arguments[] = {&argument};
    TArgument* results[] = {&scenePosition};
    SetCurrentHookName("SceneMousePositionHook");
    if (!CallLuaHook(hook.ToUTF8().c_str(), arguments, results))
        return position;
    return scenePosition.GetPoint();
}

/// Adds the action a field of the row links to; nothing for an unset link.
void StartLinkedAction(const TZorObjRef& row, int field)
{
    const TZorObjRef action = row.GetLink(field);
    if (!action.IsEmpty())
        AddAction(action);
}

} // namespace

bool TGameControl::IsDialogOpen()
{
    TDialogArea* area = GetDialogArea();
    return area && !area->IsEmpty();
}

void TGameControl::MouseMove(const wxPoint& position, int mode)
{
    (void)mode;
    const wxPoint scenePosition = ScenePosition(m_sceneMousePositionHook, position);
    TCursorControl* cursor = GetCursorControl();
    if (cursor)
        cursor->SetPosition(position);
    if (!cursor || !cursor->IsVisible())
        return;
    if (IsDialogOpen()) {
        GetDialogArea()->MouseMove(position);
        return;
    }
    m_lastSceneMousePosition = scenePosition;
    m_lastMousePosition = position;

    // The running tracker; a stand-in that replaces GetActionText has no mouse part.
    TGActionText* actionText = dynamic_cast<TGActionText*>(m_pActionText.get());
    const TZorObjList previous = m_interfacesUnderMouse;
    m_interfacesUnderMouse.Clear();
    const TZorObjRef game = m_pGame ? m_pGame->GetMainObject() : TZorObjRef();
    auto* scene = dynamic_cast<TGScene*>(GetCurrentScene());
    const bool hidden = game.GetBool(XmlId::GameHideInterfaces) ||
                        (game.GetBool(XmlId::GameAutoHideInterfacesInMenu) && scene && scene->IsMenu());
    if (!hidden)
        for (TGInterface* interface : GetActiveInterfaces()) {
            if (!interface->ContainsPoint(position))
                continue;
            const bool first = m_interfacesUnderMouse.empty();
            m_interfacesUnderMouse.AddRef(interface->GetDataObject());
            if (first && actionText)
                actionText->SetCurrentObject(interface->HitTest(position));
        }
    if (m_interfacesUnderMouse.empty() && !PauseEngineUpdate() && actionText)
        actionText->SetCurrentObject(scene ? scene->HitTest(scenePosition) : nullptr);

    for (TGloamcrestObject* object : previous) {
        const TZorObjRef left(object);
        const bool still = std::any_of(m_interfacesUnderMouse.begin(), m_interfacesUnderMouse.end(),
                                       [&left](TGloamcrestObject* now) { return left == TZorObjRef(now); });
        // An unset link is handed over too: the action start logs the empty action.
        if (!still)
            AddAction(left.GetLink(XmlId::InterfaceLeaveAction));
    }
}

void TGameControl::MouseHold(const wxPoint& position)
{
    (void)position;
    TCursorControl* cursor = GetCursorControl();
    if (cursor && cursor->IsVisible() && m_pGame)
        StartLinkedAction(m_pGame->GetMainObject(), XmlId::GameLeftHoldingAction);
}

void TGameControl::MouseClick(const wxPoint& position, int code)
{
    TCursorControl* cursor = GetCursorControl();
    if (!cursor || !cursor->IsVisible()) {
        if (code == 4 || code == 2)
            SkipCurrentText();
        return;
    }
    if (IsDialogOpen()) {
        if (code == 4 || code == 2)
            GetDialogArea()->Click();
        else if (code == 12 || code == 13)
            GetDialogArea()->Wheel(code);
        return;
    }
    if (!m_pGame)
        return;
    const TZorObjRef game = m_pGame->GetMainObject();
    const TZorObjRef character = GetCurrentCharacterRow();
    const int blockMode = game.GetInt(XmlId::GameDisableInteractionDuringAnim);
    const int animState = character.GetInt(XmlId::CharacterAnimState);
    if ((blockMode == 2 && (animState == 4 || animState == 5)) || (blockMode == 1 && animState == 4))
        return;

    // The running tracker; a stand-in that replaces GetActionText has no mouse part.
    TGActionText* actionText = dynamic_cast<TGActionText*>(m_pActionText.get());
    // The object under the cursor may have been switched off since the last move (while the
    // cursor was hidden, for one): the click goes to what lies under the cursor now.
    if (actionText)
        if (const TManagedObject* current = actionText->GetCurrentObject(); current && !current->IsActive())
            MouseMove(position, 0);
    bool walk = false;
    switch (code) {
    case 4:
        StartLinkedAction(game, XmlId::GameLeftClickAction);
        walk = true;
        break;
    case 2:
        StartLinkedAction(game, XmlId::GameLeftDblClickAction);
        walk = true;
        break;
    case 5:
        StartLinkedAction(game, XmlId::GameLeftHoldAction);
        walk = game.GetInt(XmlId::GameLeftHoldBehaviour) == 1;
        break;
    case 9:
        if (cursor->HasItemCursor()) {
            if (actionText)
                actionText->ResetUsedItem(true);
        } else {
            StartLinkedAction(game, XmlId::GameRightClickAction);
        }
        if (actionText)
            actionText->SendEvent(2);
        walk = game.GetInt(XmlId::GameRightClickBehaviour) == 1;
        break;
    case 11:
        StartLinkedAction(game, XmlId::GameMiddleClickAction);
        if (actionText)
            actionText->SendEvent(7);
        walk = game.GetInt(XmlId::GameMiddleClickBehaviour) == 1;
        break;
    case 12:
    case 13:
        StartLinkedAction(game, code == 12 ? XmlId::GameMouseWheelUpAction : XmlId::GameMouseWheelDownAction);
        if (actionText)
            actionText->SendEvent(EventKindFromMouseCode(code));
        return;
    default:
        break;
    }

    const wxPoint scenePosition = ScenePosition(m_sceneMousePositionHook, position);
    auto* scene = dynamic_cast<TGScene*>(GetCurrentScene());
    // A click in a menu selects the savegame slot under it and goes on.
    if (scene && scene->IsMenu())
        scene->SelectSavegameAt(scenePosition);
    wxPoint target = scenePosition;
    MapByInverseMatrix(target);
    const bool noInterface = m_interfacesUnderMouse.empty();
    const bool paused = PauseEngineUpdate();
    const TZorObjRef sceneRow = GetCurrentSceneRow();
    const bool characterOnScene =
        !character.IsEmpty() && !sceneRow.IsEmpty() && character.GetLink(XmlId::CharacterScene) == sceneRow;
    const auto walkTo = [&]() {
        if (scene)
            character.SetPoint(XmlId::CharacterDestination, scene->ScreenToScene(target), 1);
    };
    if (actionText && actionText->IsCurrentObjectEmpty() && noInterface && !paused && walk && characterOnScene)
        walkTo();
    if (noInterface && actionText && actionText->IsWalkTarget()) {
        if (!paused && characterOnScene)
            walkTo();
    } else if (actionText && (code == 2 || code == 4 || code == 5)) {
        actionText->SendEvent(EventKindFromMouseCode(code));
    }
}
