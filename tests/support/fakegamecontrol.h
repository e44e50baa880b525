#pragma once
// A game control for tests of the game runtime: it hands out a test's game, answers the
// current character and scene from plain fields, and records the operations called on it.
// Installing it replaces the process-wide game control until it is destroyed. Main thread,
// one at a time.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mmedialib/sound.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/savegame.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/masterServices.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/xmlNames.h"

class TFakeActionText : public TActionText
{
  public:
    TZorObjRef GetCurrentObjectData() const override { return currentObject; }
    void ExecuteDestinationInteraction(const TZorObjRef& object) override { executed.push_back(object); }
    void SaveObject() override { ++savedObjects; }
    void RestoreSavedObject() override { ++restoredObjects; }
    int savedObjects = 0;
    int restoredObjects = 0;
    /// Records the kind; writes GameDestinationEvent (silently) when gameRow is set, as the tracker does.
    void RecordDestinationInteraction(int kind) override
    {
        recordedKinds.push_back(kind);
        gameRow.SetInt(XmlId::GameDestinationEvent, kind, 2);
    }
    void SetSavedObject(TManagedObject* object) override { savedObject = object; }
    void DropUsedItem() override { ++droppedItems; }
    wxString GetText() override { return text; }
    /// The action text the tracker shows.
    wxString text;
    /// The hit filter from hitFilter when set, else the one without an active command.
    THitFilter GetHitFilter() const override { return hitFilter ? hitFilter() : TActionText::GetHitFilter(); }
    std::function<THitFilter()> hitFilter;
    int droppedItems = 0;
    TZorObjRef currentObject;
    TZorObjRef gameRow;
    std::vector<int> recordedKinds;
    TManagedObject* savedObject = nullptr;
    /// The rows the recorded destination interaction was executed on, in order.
    std::vector<TZorObjRef> executed;
};

class TFakeSceneControl : public TSceneControl
{
  public:
    void SetStoredScrollPosition(const wxPoint& point) override { storedScroll = point; }
    TPaintControl* GetCurrentScene() override { return currentScene; }
    void Paint() override
    {
        if (onPaint)
            onPaint();
    }
    bool IsChangingScene() const override { return changingScene; }
    void ChangeScene(const TZorObjRef& scene, bool withTransition, bool keepMusic) override
    {
        (void)withTransition, (void)keepMusic;
        changedTo.push_back(scene);
    }
    void ChangeSceneToObject(const TZorObjRef& character, const TZorObjRef& object, bool withTransition,
                             int direction) override
    {
        (void)character, (void)withTransition, (void)direction;
        changedTo.push_back(object.GetParent());
        objectsChangedTo.push_back(object);
    }
    bool changingScene = false;
    /// The objects ChangeSceneToObject placed the character at, in order.
    std::vector<TZorObjRef> objectsChangedTo;
    /// The scenes changed to, in order.
    std::vector<TZorObjRef> changedTo;
    wxPoint storedScroll{0, 0};
    /// The current scene's paint control (borrowed), or null.
    TPaintControl* currentScene = nullptr;
    /// Called by Paint when set.
    std::function<void()> onPaint;
};

/// TBase: the game control class to complete (TGameControl or one deriving from it).
template <class TBase> class TFakeGameControlOn : public TBase
{
  public:
    explicit TFakeGameControlOn(TGloamcrestGame* game, TMasterControlParts parts = {})
        : TBase(std::move(parts), game), m_pGame(game), m_pPrevious(GetGameControl())
    {
        SetGameControl(this);
    }
    ~TFakeGameControlOn() override { SetGameControl(m_pPrevious); }
    TFakeGameControlOn(const TFakeGameControlOn&) = delete;
    TFakeGameControlOn& operator=(const TFakeGameControlOn&) = delete;

    bool IsMoviePlaying() const override { return moviePlaying; }
    void RequestQuit() override
    {
        quitRequested = true;
        calls.push_back("RequestQuit");
        TBase::RequestQuit();
    }
    TActionText& GetActionText() override { return actionText; }
    void Update() override { calls.push_back("Update"); }
    bool PaintDialog() override
    {
        calls.push_back("PaintDialog");
        return dialogOpen;
    }
    bool PaintTexts() override
    {
        calls.push_back("PaintTexts");
        return textDrawn;
    }
    void PaintConsole() override { calls.push_back("PaintConsole"); }
    void PaintSceneDebug() override { calls.push_back("PaintSceneDebug"); }
    void MouseMove(const wxPoint& position, int mode) override
    {
        calls.push_back("MouseMove " + std::to_string(position.x) + "," + std::to_string(position.y) + " " +
                        std::to_string(mode));
    }
    void MouseClick(const wxPoint& position, int code) override
    {
        calls.push_back("MouseClick " + std::to_string(position.x) + "," + std::to_string(position.y) + " " +
                        std::to_string(code));
    }
    void MouseHold(const wxPoint& position) override
    {
        calls.push_back("MouseHold " + std::to_string(position.x) + "," + std::to_string(position.y));
    }

    TGloamcrestGame* GetGame() const override { return m_pGame; }
    /// The run-time character of the row among characters.
    TGCharacter* FindCharacter(const TZorObjRef& row) override
    {
        for (TGCharacter* character : characters)
            if (!row.IsEmpty() && *character == row)
                return character;
        return nullptr;
    }
    TZorObjRef GetCurrentCharacterRow() const override { return currentCharacter; }
    TZorObjRef GetCharacterRow(const TZorObjRef& character) const override
    {
        for (const TZorObjRef& row : runtimeCharacters)
            if (!character.IsEmpty() && row == character)
                return row;
        return currentCharacter;
    }
    TZorObjRef GetCurrentSceneRow() const override { return currentScene; }
    TSceneControl& GetSceneControl() override { return sceneControl; }
    void SetCurrentCharacter(const TZorObjRef& character, bool withTransition,
                             const TZorObjRef& scene) override
    {
        calls.push_back("SetCurrentCharacter");
        if (onSetCurrentCharacter)
            onSetCurrentCharacter();
        currentCharacter = character;
        lastTransition = withTransition;
        if (!scene.IsEmpty())
            currentScene = scene;
    }
    void StopAllWalking() override { calls.push_back("StopAllWalking"); }
    void FinishScrollTo() override { calls.push_back("FinishScrollTo"); }
    void ResetCurrentObjects() override { calls.push_back("ResetCurrentObjects"); }
    bool SavegameExists(int selector) override
    {
        savegameQueries.push_back(selector);
        return savegameAnswer;
    }
    void StopText(const TZorObjRef& text) override { stoppedTexts.push_back(text); }
    void KeyEventHandler(int kind, const wxString& text, int key, int value) override
    {
        calls.push_back("KeyEvent " + std::to_string(kind) + " '" + text.ToUTF8() + "' " +
                        std::to_string(key) + " " + std::to_string(value));
    }

    // Texts, dialogs, tweens and savegames as the action parts use them.
    void StartSpeechText(const TZorObjRef& text, TManagedObject*, int alignment, const TZorObjRef&,
                         const wxPoint&) override
    {
        speechTexts.push_back(text);
        alignments.push_back(alignment);
    }
    void StartObjectText(const TZorObjRef& text, const TZorObjRef&, int alignment, const TZorObjRef&,
                         const wxPoint&) override
    {
        objectTexts.push_back(text);
        alignments.push_back(alignment);
    }
    void RemoveObjectText(const TZorObjRef& owner) override { removedTextOwners.push_back(owner); }
    bool IsTextRunning(const TZorObjRef& text) const override
    {
        for (const TZorObjRef& row : runningTexts)
            if (row == text)
                return true;
        return false;
    }
    bool StartDialog(const TZorObjRef& dialog) override
    {
        if (!openDialog.IsEmpty())
            return false;
        openDialog = dialog;
        return true;
    }
    void EndDialog() override { openDialog = TZorObjRef(); }
    TZorObjRef GetDialogReference() const override { return openDialog; }
    bool SaveGame(int n) override
    {
        calls.push_back("SaveGame " + std::to_string(n));
        if (onSave)
            onSave(n);
        return saveSucceeds;
    }
    bool LoadSavegame(int n) override
    {
        calls.push_back("LoadSavegame " + std::to_string(n));
        return onLoad && onLoad(n);
    }
    bool LoadGameFromSlot(TMSavegame& slot) override
    {
        calls.push_back("LoadGameFromSlot " + std::to_string(slot.GetNumber()));
        return false;
    }

    bool IsTextAndDialogDone() const override { return textAndDialogDone; }

    bool textAndDialogDone = true;
    std::vector<TZorObjRef> speechTexts;
    std::vector<TZorObjRef> objectTexts;
    std::vector<TZorObjRef> removedTextOwners;
    /// The alignments of the started speech and object texts, in order.
    std::vector<int> alignments;
    /// The texts IsTextRunning reports as running.
    std::vector<TZorObjRef> runningTexts;
    TZorObjRef openDialog;
    std::function<void(int)> onSave;
    /// What SaveGame answers.
    bool saveSucceeds = true;
    std::function<bool(int)> onLoad;
    std::function<void()> onSetCurrentCharacter;

    bool moviePlaying = false;
    bool quitRequested = false;
    TZorObjRef currentCharacter;
    TZorObjRef currentScene;
    /// Characters rows that have a run-time character.
    std::vector<TZorObjRef> runtimeCharacters;
    /// The run-time characters FindCharacter answers (borrowed).
    std::vector<TGCharacter*> characters;
    TFakeActionText actionText;
    TFakeSceneControl sceneControl;
    bool savegameAnswer = false;
    std::vector<int> savegameQueries;
    std::vector<TZorObjRef> stoppedTexts;
    bool lastTransition = false;
    /// What PaintDialog and PaintTexts answer.
    bool dialogOpen = false;
    bool textDrawn = false;
    /// Names of the operations called, in order.
    std::vector<std::string> calls;

  private:
    TGloamcrestGame* m_pGame;
    TGameControl* m_pPrevious;
};

using TFakeGameControl = TFakeGameControlOn<TGameControl>;
