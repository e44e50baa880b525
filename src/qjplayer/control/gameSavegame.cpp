// Saving the running game into a savegame slot and loading one back, and the game control's
// questions about savegame files. A save writes the run-time state into the game's savegame
// tables and hands their binary image to the slot; a load reads a savegame into a temporary game
// first, so that an unreadable one leaves the running game as it was, then switches the game
// file when the savegame names another, reads the tables over the game and rebuilds the
// run-time objects. The scripts learn the outcome at once through the engine events.

#include <ctime>
#include <memory>

#include "baselib/log.h"
#include "baselib/scripthost.h"
#include "baselib/sysinfo.h"
#include "baselib/virtualpath.h"
#include "baselib/xmlWriter.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/actionText.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/sceneControl.h"
#include "qjplayer/runtime/interfaceGame.h"
#include "qjplayer/runtime/savegame.h"
#include "qjplayer/runtime/sceneGame.h"
#include "qjplayer/scripting/luaSavegame.h"
#include "qjplayer/runtime/textGame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/rowWrappers.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{

/// The scene the game control shows, as the scene runtime's object; null without one.
TGScene* ShownScene(TGameControl& control)
{
    return dynamic_cast<TGScene*>(control.GetSceneControl().GetCurrentScene());
}

/// The selected slot of the shown menu scene (created past the last slot with create).
TMSavegame* SelectedSlot(TGameControl& control, bool create)
{
    TGScene* scene = ShownScene(control);
    return scene ? scene->GetSavegameSlot(create) : nullptr;
}

/// For -1 the selected menu slot (see SelectedSlot), for any other n a temporary bookmark of
/// that number, which temporary then owns; null without a slot.
TMSavegame* SlotOf(TGameControl& control, int n, bool create, std::unique_ptr<TMSavegame>& temporary)
{
    if (n == -1)
        return SelectedSlot(control, create);
    temporary = std::make_unique<TMSavegame>(true, n, 0, 0, control.GetGame());
    return temporary.get();
}

} // namespace

wxString DefaultSavegameName(const TZorObjRef& scene)
{
    std::tm local{};
    ToLocalTime(static_cast<int64_t>(std::time(nullptr)), &local);
    return TTScene(scene).GetNameText() +
           wxString::Format(u" %d.%d.%d, %d:%s%dh", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900,
                            local.tm_hour, local.tm_min < 10 ? u"0" : u"", local.tm_min);
}

bool TGameControl::SavegameExists(int selector)
{
    if (selector >= 0)
        return TMSavegame(true, selector, 0, 0, nullptr).Exists();
    if (selector == -3)
        return AnySavegameExists();
    if (selector == -1 || selector == -2) {
        TGScene* scene = ShownScene(*this);
        TMSavegame* slot = !scene           ? nullptr
                           : selector == -1 ? scene->GetSavegameSlot(false)
                                            : scene->GetSavegameAt(GetLastSceneMousePosition());
        return slot && slot->Exists();
    }
    Assert(false, "false", "qjplayer/control/gameControl", __LINE__);
    return false;
}

void TGameControl::ScrollSavegames(bool up)
{
    if (TGScene* scene = ShownScene(*this))
        scene->ScrollSavegames(up);
}

void TGameControl::DeleteSavegame(int slot)
{
    if (slot >= 0) {
        TMSavegame(true, slot, 0, 0, nullptr).Delete();
        return;
    }
    TGScene* scene = ShownScene(*this);
    TMSavegame* selected = scene ? scene->GetSavegameSlot(false) : nullptr;
    if (selected && selected->Delete())
        scene->DeleteSelectedSavegame();
}

void TGameControl::StoreState(std::string& functionSignatures)
{
    TZorObjRef game = m_pGame->GetMainObject();
    const TZorObjRef characterRow = GetCurrentCharacterRow();
    game.SetString(XmlId::GameSaveGameName, DefaultSavegameName(characterRow.GetLink(XmlId::CharacterScene)),
                   1);

    // The last game scene, so that a save made in a menu reloads into the game.
    TZorObjRef scene;
    wxPoint scroll(0, 0);
    if (TGSceneControl* scenes = dynamic_cast<TGSceneControl*>(&GetSceneControl()))
        scenes->GetSceneState(scene, scroll);
    else
        scene = GetCurrentSceneRow();
    WriteLink(game, XmlId::GameCurrentScene, scene, false);
    game.SetPoint(XmlId::GameScrollPosition, scroll, 2);
    WriteLink(game, XmlId::GameDialog, GetDialogReference(), false);

    SaveTextStates();
    SaveActions();
    PrepareAnimationsForSave();
    for (TGCharacter* character : m_characters)
        character->SavePosition();
    WriteEventHandlers();
    // A load leaves the savegame's rows of the globals behind; written beside them, each save
    // after a load would hold every earlier load's globals again.
    m_pGame->ClearSavegameTable(eScriptVariables);
    SaveLuaVariables(m_pGame, &functionSignatures);
}

bool TGameControl::SaveGame(int n)
{
    std::unique_ptr<TMSavegame> temporary;
    TMSavegame* slot = SlotOf(*this, n, true, temporary);
    if (!slot)
        return false;
    std::string signatures;
    StoreState(signatures);
    const wxString member = wxString::Format(u"dwk_savedata%d.xml", slot->GetNumber());
    TXMLStringWriter writer;
    bool saved = false;
    // The slot's write logs why it failed.
    if (m_pGame->WriteSavegame(writer))
        saved = slot->Write(member, writer.GetBuffer(), signatures);
    else
        LogAt(eLogWarning, u"SaveGame: Writing the savegame tables failed");
    // The game hears of it as of a failed load (a full disk, a read-only folder): its menu's
    // script can say so, where the slot alone would look as before.
    if (!saved)
        EngineEventHandler(u"SavingSavegameFailed", slot->GetPath());
    m_pGame->ClearSavegameTable(eScriptVariables);
    temporary.reset();
    // The stored scene may be the last game scene; the game goes on in the one shown.
    WriteLink(m_pGame->GetMainObject(), XmlId::GameCurrentScene, GetSceneControl().GetCurrentSceneRow(), false);
    return saved;
}

bool TGameControl::LoadSavegame(int n)
{
    std::unique_ptr<TMSavegame> temporary;
    TMSavegame* slot = SlotOf(*this, n, false, temporary);
    if (!slot)
        return false;
    if (temporary)
        temporary->LoadInfo();
    return LoadGameFromSlot(*slot);
}

bool TGameControl::LoadStartupSavegame()
{
    // Whatever number the start-up named, the savegame file of number 0 is the one loaded.
    TMSavegame slot(false, 0, -1, -1, m_pGame);
    return LoadGameFromSlot(slot);
}

bool TGameControl::LoadGameFromSlot(TMSavegame& slot)
{
    m_bRestoring = true;
    const bool loaded = LoadSavegameFile(slot);
    m_bRestoring = false;
    return loaded;
}

bool TGameControl::LoadSavegameFile(TMSavegame& slot)
{
    const wxString path = slot.GetPath();
    const wxString& password = GetContainerPasswords().m_savegame;
    const auto failed = [&]() {
        EngineEventHandler(u"LoadingSavegameFailed", path);
        return false;
    };
    // The frames of a scene change's transition update the game: the change goes on with the
    // scene it was asked for once they end, and the savegame's scene could not be shown.
    if (GetSceneControl().IsChangingScene()) {
        LogAt(eLogError, u"Savegame '%s' is not loaded while the scene changes", DisplayPath(path));
        return failed();
    }
    const wxString current = BareFileName(m_pGame->GetMainObject().GetPath(XmlId::GameComposedFile));
    // A savegame is outside input: it names a game file next to the running one, never a folder.
    const wxString gameFile = BareFileName(slot.GetGameFile());
    const bool switchGame = !gameFile.empty() && gameFile != current;
    // A slot found damaged is not opened again: its fault was logged when it was found.
    if (slot.IsUnreadable() || !InitSavegameComposedFile(path, password)) {
        if (slot.Exists())
            LogAt(eLogWarning, u"Savegame '%s' cannot be read.", DisplayPath(path));
        return failed();
    }
    {
        // Read once into a game of its own: a broken savegame leaves the running game untouched.
        TGloamcrestGame check;
        if (!check.LoadSavegame(u"dwk_savedata.xml#g#-01#00000#", password)) {
            LogAt(eLogWarning, u"Savegame '%s' cannot be read", DisplayPath(path));
            return failed();
        }
    }
    if (switchGame) {
        if (!ReplaceGame(gameFile, false))
            return failed();
        // The replaced game opened its own containers; the savegame's is opened again.
        if (!InitSavegameComposedFile(path, password))
            return failed();
    }
    // Tweens are not saved: one of the world before would write over the savegame's values.
    DropTweens();
    // The running texts go before the rows they own are replaced by the savegame's.
    StopAllTexts();
    // Scripts' cached link lists would show the rows the savegame replaces.
    ClearLuaLinkCache(TObjId(), -1);
    if (!m_pGame->LoadSavegame(u"dwk_savedata.xml#g#-01#00000#", password))
        return failed();
    // A savegame that names no scene leaves the shown one, which after a switch is the set-up's
    // first scene, not yet entered, with the old game's objects.
    const bool namesScene = !m_pGame->GetMainObject().GetLink(XmlId::GameCurrentScene).IsEmpty();
    RestoreState(slot.ReadFunctionSignatures());
    if (switchGame && !namesScene)
        ShowCurrentScene();
    EngineEventHandler(u"LoadingSavegameSuccess", path);
    return true;
}

void TGameControl::RestoreState(std::string_view functionSignatures)
{
    const TZorObjRef game = m_pGame->GetMainObject();
    SetScrollSpeed(static_cast<float>(game.GetInt(XmlId::GameScrollSpeed)) / 1000.0f);
    SetMouseHoldTime(game.GetInt(XmlId::GameHoldTime));

    if (TGCharacter* character = GetCharacter(game.GetLink(XmlId::GameCurrentCharacter)))
        m_pCurrentCharacter = character;
    const TZorObjRef scene = game.GetLink(XmlId::GameCurrentScene);
    const TZorObjRef dialog = game.GetLink(XmlId::GameDialog);
    if (!GetDialogReference().IsEmpty())
        EndDialog();
    if (!dialog.IsEmpty())
        StartDialog(dialog);
    RestoreTexts();

    const std::vector<TGInterface*> shown = GetActiveInterfaces();
    for (TGInterface* interface : shown)
        interface->DeleteItems();
    LoadActionsFromSavegame();
    for (TGCharacter* character : m_characters)
        character->Update();
    for (TGInterface* interface : shown)
        interface->Activate();
    if (auto* tracker = dynamic_cast<TGActionText*>(m_pActionText.get()))
        tracker->ReloadSavedObject();
    ShowCharacterInterfaces();
    LoadAnimationsFromSavegame();
    for (TGCharacter* character : m_characters)
        character->ResumeAfterLoad();
    ReadEventHandlers();
    RestoreLuaVariables(m_pGame, functionSignatures);

    m_bRestoring = false;
    TSceneControl& scenes = GetSceneControl();
    scenes.SetStoredScrollPosition(game.GetPoint(XmlId::GameScrollPosition));
    scenes.ChangeScene(scene, true, true);
    if (TPaintControl* shownScene = scenes.GetCurrentScene()) {
        const TZorObjRef row = GetCurrentSceneRow();
        shownScene->SetScrollOnEdges(!game.GetBool(XmlId::GameScrollTo) &&
                                     row.GetBool(XmlId::SceneScrollOnEdges));
    }

    TGCharacter* scrollCharacter = FindCharacter(game.GetLink(XmlId::GameScrollCharacter));
    m_pScrollCharacter = scrollCharacter ? scrollCharacter : m_pCurrentCharacter;

    // The language's listeners run again for the loaded game.
    TZorObjRef writable = game;
    const TZorObjRef language = game.GetLink(XmlId::GameStandardLanguage);
    writable.ClearLink(XmlId::GameStandardLanguage, true);
    if (!language.IsEmpty())
        writable.AddLink(XmlId::GameStandardLanguage, language, true);

    if (game.GetBool(XmlId::GameQuake))
        StartQuake(game.GetInt(XmlId::GameQuakeForce), game.GetInt(XmlId::GameQuakeSpeed));
    else
        StopQuake();
    RepeatMouseMove();
}

void TGameControl::RestoreTexts()
{
    const TZorObjRef currentRow = m_pGame->GetMainObject().GetLink(XmlId::GameCurrentText);
    TZorObjList rows;
    m_pGame->GetObjects(eActiveTexts, rows, false);
    for (TGloamcrestObject* object : rows) {
        const TZorObjRef row(object);
        const TZorObjRef text = row.GetLink(XmlId::TextSavedObject);
        // A savegame is outside input: the link may name a row of any table.
        if (text.IsEmpty() || text.GetId().GetTable() != eTexts)
            continue;
        auto running = std::make_unique<THText>(row, text);
        running->Restore();
        const TZorObjRef owner = row.GetLink(XmlId::TextOwner);
        // A speaker owns its speech and background texts; other owners are scene objects.
        if (row == currentRow)
            SetCurrentText(std::move(running));
        else if (owner.IsEmpty() || owner.GetId().GetTable() == eCharacters)
            AddBackgroundText(std::move(running));
        else
            AddObjectText(std::move(running));
    }
}
