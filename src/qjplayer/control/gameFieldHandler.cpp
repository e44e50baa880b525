#include "qjplayer/control/gameFieldHandler.h"

#include "baselib/log.h"
#include "qjplayer/control/masterServices.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjplayer/runtime/itemGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/text.h"
#include "qjtables/xmlNames.h"

THGameControl::~THGameControl()
{
    if (!m_listened.IsEmpty())
        m_listened.RemoveEventHandler(this);
}

void THGameControl::RegisterAsListener()
{
    TGloamcrestGame* game = GetGame();
    const TZorObjRef row = game ? game->GetMainObject() : TZorObjRef();
    if (row.IsEmpty())
        return;
    if (!m_listened.IsEmpty())
        m_listened.RemoveEventHandler(this);
    m_listened = row;
    row.AddEventHandler(this, 1);
}

TGInterface* THGameControl::CreateInterface(const TZorObjRef& row)
{
    return new THInterface(row);
}

TManagedObject* THGameControl::FindManagedObject(const TZorObjRef& row)
{
    if (TManagedObject* object = TGameControl::FindManagedObject(row))
        return object;
    for (TGInterface* interface : GetActiveInterfaces())
        if (TManagedObject* object = interface->FindManagedObject(row))
            return object;
    return nullptr;
}

void THGameControl::HandleEvent(int, int fieldId, TGloamcrestObject*)
{
    TGloamcrestGame* game = GetGame();
    if (!game)
        return;
    const TZorObjRef row = game->GetMainObject();
    TCursorControl* cursor = GetCursorControl();
    switch (fieldId) {
    case XmlId::GameScrollSpeed:
        SetScrollSpeed(static_cast<float>(row.GetInt(XmlId::GameScrollSpeed)) / 1000.0f);
        break;
    case XmlId::GameStandardLanguage:
        SetCurrentTextLanguage(row.GetLink(XmlId::GameStandardLanguage));
        break;
    case XmlId::GameHoldTime:
        SetMouseHoldTime(row.GetInt(XmlId::GameHoldTime));
        break;
    case XmlId::GameCurrentCharacter:
        SetCurrentCharacter(row.GetLink(XmlId::GameCurrentCharacter), true, TZorObjRef());
        break;
    case XmlId::GameCurrentScene: {
        // The scene control writes the link itself while it shows a scene: that write names the
        // scene already shown, and changing to it again would leave and enter it a second time
        // (the scene before it never leaving).
        const TZorObjRef scene = row.GetLink(XmlId::GameCurrentScene);
        const TZorObjRef shown = GetCurrentSceneRow();
        if (scene == shown)
            break;
        if (GetSceneControl().IsChangingScene()) {
            // Scripts run in the frames of a change's transition. A second change inside it would
            // swap the scene objects under the first, and the scene the first one leaves would
            // never be left. Refused as the action parts refuse it; the link names the scene
            // shown again.
            LogAt(eLogError, u"The scene was not changed to '%s' because scene is currently faded.",
                  scene.GetName().ToString());
            row.AddLink(XmlId::GameCurrentScene, shown, false);
            break;
        }
        GetSceneControl().ChangeScene(scene, true, false);
        // A row that is not a scene is refused (the change says so): the link names the scene
        // shown again.
        if (!scene.IsEmpty() && scene.GetId().GetTable() != eScenes)
            row.AddLink(XmlId::GameCurrentScene, shown, false);
        break;
    }
    case XmlId::GameScrollPosition:
        if (TPaintControl* scene = GetSceneControl().GetCurrentScene()) {
            const wxPoint& position = row.GetPoint(XmlId::GameScrollPosition);
            scene->SetScrollX(static_cast<float>(position.x));
            scene->SetScrollY(static_cast<float>(position.y));
        }
        break;
    case XmlId::GameScrollToPoint:
        row.SetBool(XmlId::GameScrollTo, true, 2);
        if (TPaintControl* scene = GetSceneControl().GetCurrentScene())
            scene->SetScrollOnEdges(false);
        break;
    case XmlId::GameCurrentText:
    case XmlId::GameHideCursor:
        if (cursor && !GetSceneControl().IsChangingScene())
            cursor->SetVisible(CursorShownBy(row));
        break;
    case XmlId::GameHideInterfaces:
        UpdateInterfacePositions(false, nullptr);
        break;
    case XmlId::GameSavedObject: {
        const TZorObjRef saved = row.GetLink(XmlId::GameSavedObject);
        GetActionText().SetSavedObject(saved.IsEmpty() ? nullptr : FindManagedObject(saved));
        break;
    }
    case XmlId::GameActiveCommand: {
        const TZorObjRef command = row.GetLink(XmlId::GameActiveCommand);
        if (!command.IsEmpty()) {
            const TZorObjRef interfaceRow = command.GetParent();
            interfaceRow.AddLink(XmlId::InterfaceActiveCommand, command, true);
            if (cursor)
                cursor->SelectCursor(command.GetId().GetNumber(), 0);
        }
        if (!(row.GetBool(XmlId::GameUsedItemPicked) && command.GetBool(XmlId::ButtonDraggable))) {
            row.ClearLink(XmlId::GameUsedItem, true);
            if (cursor)
                cursor->RemoveItemCursor();
            row.SetBool(XmlId::GameUsedItemPicked, false, 1);
        }
        break;
    }
    case XmlId::GameScrollCharacter:
        // The part or script that names another character hands the view to it, as a load does.
        FollowScrollCharacterRow();
        ScrollToCharacter(GetCharacterRow(row.GetLink(XmlId::GameScrollCharacter)));
        break;
    case XmlId::GameQuake:
    case XmlId::GameQuakeForce:
    case XmlId::GameQuakeSpeed:
        if (row.GetBool(XmlId::GameQuake))
            StartQuake(row.GetInt(XmlId::GameQuakeForce), row.GetInt(XmlId::GameQuakeSpeed));
        else
            StopQuake();
        break;
    case XmlId::GameUsedItem:
    case XmlId::GameUsedItemPicked:
        SetUsedItem(row.GetLink(XmlId::GameUsedItem), row.GetBool(XmlId::GameUsedItemPicked));
        break;
    case XmlId::GameSpeechLanguage: {
        const TZorObjRef language = row.GetLink(XmlId::GameSpeechLanguage);
        if (language.GetId().GetTable() == eLanguages)
            SetCurrentSpeechLanguage(language);
        break;
    }
    default:
        break;
    }
}
