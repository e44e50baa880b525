#pragma once
// The game control: the game-specific half of the application control. It opens, loads and sets
// up the game, owns the run-time characters, interfaces and the scene control, and answers what
// the game runtime asks of the running game (the loaded game, the current character and scene,
// the operations actions and the cutscene skip need). One object is installed process-wide
// (SetGameControl); the scene runtime, texts, dialogs and mouse reactions fill in the virtual
// operations whose bodies here are thin.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/geometry.h"
#include "datastruct/idhashmap.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/tweens.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/control/masterControl.h"
#include "qjplayer/control/masterServices.h"

class TConsole;
class TDialogArea;
class TGCharacter;
class TGScene;
class TGloamcrestGame;
class TManagedObject;
class TMSavegame;

/// A run-time interface (qjplayer/runtime/interfaceGame.h).
class TGInterface;
/// A running text (qjplayer/runtime/textGame.h).
class THText;

/// The scene switcher as the cutscene skip calls it.
class TSceneControl
{
  public:
    virtual ~TSceneControl() = default;
    /// Stores the scroll position that a savegame load keeps; (-1, -1) forgets it.
    virtual void SetStoredScrollPosition(const wxPoint& point) = 0;
    /// The current scene as a paint control, or null.
    virtual TPaintControl* GetCurrentScene() = 0;
    /// Paints the current scene, and the previous one during a transition.
    virtual void Paint() = 0;
    /// Changes to the scene, places the character there and scrolls to the scroll character.
    virtual void ChangeSceneToPosition(const TZorObjRef& character, const TZorObjRef& scene, bool withTransition,
                                       const wxPoint& point, int direction)
    {
        (void)character, (void)scene, (void)withTransition, (void)point, (void)direction;
    }
    /// True while a scene change (its transition) is in progress.
    virtual bool IsChangingScene() const { return false; }
    /// Takes the scene as the current scene's data reference without changing scenes.
    virtual void SetCurrentSceneObject(const TZorObjRef& scene) { (void)scene; }
    /// The data row of the current scene; empty when there is none.
    virtual TZorObjRef GetCurrentSceneRow() const { return {}; }
    /// Changes to the scene (without placing a character); keepMusic keeps the scene's own music.
    virtual void ChangeScene(const TZorObjRef& scene, bool withTransition, bool keepMusic)
    {
        (void)scene, (void)withTransition, (void)keepMusic;
    }
    /// Changes to the scene owning the object, the character (the current one when empty) placed
    /// at the object with the direction (-1: from the object's direction).
    virtual void ChangeSceneToObject(const TZorObjRef& character, const TZorObjRef& object, bool withTransition,
                                     int direction)
    {
        (void)character, (void)object, (void)withTransition, (void)direction;
    }
};

/// A game's key action: a GameActions row run by a key or gamepad button.
struct TKeyAction {
    int32_t m_iKey = 0;
    /// Whether the action skips texts, so that it runs while a text or dialog holds the others back.
    bool m_bSkipText = false;
    /// The key-event kind: 1 key down, 2 key up, 4 gamepad button down, 5 gamepad button up.
    int32_t m_iKind = 1;
    TZorObjRef m_action;
};

/// The game-specific half of the application control: it opens, loads and sets up the game, owns
/// the run-time characters and interfaces and the scene control, and answers what the runtime asks
/// of the running game. The instantiated class is THGameControl, which adds the game-wide field
/// handler; it derives from this one.
class TGameControl : public TMasterControl
{
  public:
    /// Creates the game object (GetGame; the shutdown deletes it, not this object), becomes the
    /// process-wide game control and installs the missing-container callback.
    explicit TGameControl(TMasterControlParts parts = {});
    /// Deletes the run-time objects of the game (animations, actions, characters, interfaces, key
    /// actions), frees the game's container tables, removes the missing-container callback and
    /// gives up the process-wide pointer when it is this one. The game object stays.
    ~TGameControl() override;

    // The master control's abstract operations. The frame loop, the texts, the dialog area, the
    // console and the mouse reactions fill them in with their own parts.
    void Update() override;
    /// The scroll step of the update: follows the scroll character or scrolls to GameScrollToPoint;
    /// true when the view moved.
    bool UpdateScrolling();
    /// Every 500 ms the walking sounds of the scene's characters take volume and balance from
    /// their size and place on the screen.
    void UpdateWalkingSounds();
    bool PaintDialog() override;
    bool PaintTexts() override;
    void PaintConsole() override;
    void PaintSceneDebug() override;
    void MouseMove(const wxPoint& position, int mode) override;
    void MouseClick(const wxPoint& position, int code) override;
    void MouseHold(const wxPoint& position) override;
    TGloamcrestGame* GetGame() const override { return m_pGame; }
    TActionText& GetActionText() override { return *m_pActionText; }
    /// The developer console (owned, made and destroyed with the game control).
    TConsole& GetConsole() { return *m_pConsole; }

    /// The Characters row of the current run-time character; empty when there is none.
    virtual TZorObjRef GetCurrentCharacterRow() const;
    /// The row of the run-time character of a Characters row: that row when it has one, else
    /// the current character's row (also for an empty row).
    virtual TZorObjRef GetCharacterRow(const TZorObjRef& character) const;
    /// The Scenes row of the current scene; empty when there is none.
    virtual TZorObjRef GetCurrentSceneRow() const;
    /// The scene switcher the game control owns.
    virtual TSceneControl& GetSceneControl() { return *m_pSceneControl; }
    /// Makes the character current (an empty or unknown row: the current one again; the idle
    /// timers restart, the current objects reset, its interfaces show) and shows the scene (the
    /// character's own when empty): the same scene lays out and scrolls, another one is changed
    /// to. The last mouse move then runs again.
    virtual void SetCurrentCharacter(const TZorObjRef& character, bool withTransition, const TZorObjRef& scene);
    /// Every run-time character ends its walk at once.
    virtual void StopAllWalking();
    /// Ends a scroll-to at once: the view jumps to GameScrollToPoint (or centres on the current
    /// character while the view follows it).
    virtual void FinishScrollTo();
    /// Forgets the current object, the item in hand, the saved object and the used item.
    virtual void ResetCurrentObjects();
    /// Whether a savegame exists: -1 the selected slot's, -2 the slot under the mouse, -3 any,
    /// n >= 0 the numbered one.
    virtual bool SavegameExists(int selector);
    /// Stops and deletes the running texts made from a Texts row (current, background, object).
    virtual void StopText(const TZorObjRef& text);

    // What the characters ask of the game control and the current scene.
    /// The run-time character of a Characters row; null when the row is empty or unknown.
    virtual TGCharacter* FindCharacter(const TZorObjRef& character);
    /// True when the row owns the current speech text or a background text.
    virtual bool IsObjectSpeaking(const TZorObjRef& row) const;
    /// True when no speech text runs and no dialog is open.
    virtual bool IsTextAndDialogDone() const;
    /// True while a savegame is being read.
    virtual bool IsRestoring() const { return m_bRestoring; }
    /// Starts following the scroll character when it is the one given and stands in the current
    /// (non-menu) scene: the scroll directions are chosen, the update moves the view.
    virtual void ScrollToCharacter(const TZorObjRef& character);
    /// Centres the current scene's view on the current character when it stands there.
    void CentreOnCurrentCharacter();
    /// The game resolution becomes GameWindowResolution (or the start-up resolution) and the
    /// master control takes that size.
    void ApplyGameResolution();
    /// The current scene's scroll position.
    virtual wxPoint GetScrollPosition() const;
    /// The game's resolution width in pixels.
    virtual int GetResolutionWidth() const;
    /// The current scene's light-map colour (0x00BBGGRR) at the point for the character standing
    /// there (the scripts' light-map function may change it); false without a light map.
    virtual bool GetLightmapColour(const wxPoint& point, int32_t& colour,
                                   const TZorObjRef& character = TZorObjRef()) const;
    /// The current scene moves a character that is not the current one to another scene. The
    /// direction is not used: the character keeps its own.
    virtual void MoveCharacterToScene(const TZorObjRef& character, const TZorObjRef& scene, const wxPoint& point,
                                      int direction);
    /// Every run-time interface, one per GameInterfaces row.
    virtual std::vector<TGInterface*> GetInterfaces() const { return m_interfaces; }
    /// The shown interfaces become the current character's, in its order: those that leave the
    /// list hide their buttons and items, each one of the list re-evaluates its buttons.
    virtual void RefreshShownInterfaces();
    /// Starts a speech text of the speaker with the game's text alignment.
    virtual void StartText(const TZorObjRef& text, TManagedObject* speaker);

    // What the world-facing action parts ask of the game control.
    /// Makes the text the speech text of the speaker (may be null) with the alignment, the font
    /// (empty: the speaker's) and the position ((0, 0): at the speaker).
    virtual void StartSpeechText(const TZorObjRef& text, TManagedObject* speaker, int alignment,
                                 const TZorObjRef& font, const wxPoint& position);
    /// Starts a background text; nothing when the speaker already talks.
    virtual void StartBackgroundText(const TZorObjRef& text, TManagedObject* speaker, int alignment,
                                     const TZorObjRef& font, const wxPoint& position);
    /// Shows the text for the owner object at the position, replacing the owner's first object text.
    virtual void StartObjectText(const TZorObjRef& text, const TZorObjRef& owner, int alignment,
                                 const TZorObjRef& font, const wxPoint& position);
    /// Deletes the first object text (in start order) whose TextOwner is the owner.
    virtual void RemoveObjectText(const TZorObjRef& owner);
    /// True while a running text made from the Texts row is active (current, background, object).
    virtual bool IsTextRunning(const TZorObjRef& text) const;
    /// Skips the current speech text as a click would; false when nothing was skipped.
    virtual bool SkipCurrentText();
    /// Queues the tween after dropping the queued ones of the same object and field.
    virtual void AddObjectTween(const ObjectTween& tween);
    /// Steps the queued object tweens by the milliseconds, dropping those that are done.
    void UpdateObjectTweens(double elapsedMs);
    /// Drops every variable and object tween, also those of a pass that runs now: the game they
    /// move is being replaced or loaded over, and none of them may write into the next one.
    void DropTweens();
    /// Saves the game into bookmark n, or for -1 into the selected slot of the shown menu scene
    /// (a new slot when the selection lies past the last one); nothing without a slot. True when
    /// the savegame file was written; a failed write is logged with its reason and sends the engine
    /// event "SavingSavegameFailed" with the savegame's path at once.
    virtual bool SaveGame(int n);
    /// Loads bookmark n, or for -1 the selected slot of the shown menu scene; true when loaded.
    virtual bool LoadSavegame(int n);
    /// The start-up savegame: always the savegame file of number 0; true when loaded.
    virtual bool LoadStartupSavegame();
    /// Loads the slot with the restoring flag set; true when loaded.
    virtual bool LoadGameFromSlot(TMSavegame& slot);
    /// The load itself: the savegame is read into a temporary game first, then the game file is
    /// switched when the savegame names another, the tables are read over the game and the
    /// run-time objects rebuilt. Any failure sends "LoadingSavegameFailed" with the path at once
    /// and leaves the running game as it was.
    bool LoadSavegameFile(TMSavegame& slot);
    /// Writes the run-time state into the game data before a save; the signatures of the saved
    /// Lua functions go to functionSignatures.
    void StoreState(std::string& functionSignatures);
    /// Rebuilds the run-time objects from the game data after a load; Lua functions are restored
    /// only with their signature in functionSignatures.
    void RestoreState(std::string_view functionSignatures);
    /// One running text per ActiveTexts row with a saved object, continuing its part time: the
    /// row GameCurrentText names becomes the current text, a row owned by a scene object an object
    /// text, any other a background text.
    void RestoreTexts();
    /// Delivers an engine event to the scripts' engine-event handlers at once.
    void EngineEventHandler(const wxString& name, const wxString& argument);
    /// The current scene scrolls its savegame slots back (up) or forward.
    virtual void ScrollSavegames(bool up);
    /// The current scene places the character at the object with the direction (-1: the object's).
    virtual void SetCharacterToObject(const TZorObjRef& character, const TZorObjRef& object, int direction);
    /// The current scene starts fading its snoop animations in (show) or out over ms.
    virtual void SetSnoop(bool show, int ms);
    /// One step of the current scene's snoop fade.
    virtual void UpdateSnoop();
    /// A key, text, gamepad or gamepad-connection event: kind (1 key down ... 9 controller
    /// remapped), text, key code and the fourth value (a controller's instance id).
    virtual void KeyEventHandler(int kind, const wxString& text, int key, int value);
    /// A gamepad axis (value -32768 to 32767) as a key event of kind 6 with the value in percent;
    /// an axis without a name gives none.
    void ControllerAxisHandler(int axis, int value, int controller);
    /// A gamepad button as a key event of kind 4 (down) or 5 (up) with its button code.
    void ControllerButtonDownHandler(int button, int controller);
    void ControllerButtonUpHandler(int button, int controller);
    /// Runs the first key action of the key and kind, held back while a dialog is open or the
    /// current text is active unless it skips texts; false when none ran.
    bool ExecuteKeyAction(int kind, int key);
    /// True while the current speech text is shown and active.
    virtual bool IsCurrentTextActive() const;

    // Texts on screen (the game control owns them).
    /// The current (speech) text, or null.
    THText* GetCurrentText() const { return m_pCurrentText.get(); }
    /// Texts running beside the current one, in start order.
    const std::vector<std::unique_ptr<THText>>& GetBackgroundTexts() const { return m_backgroundTexts; }
    /// Texts shown at scene objects, in start order.
    const std::vector<std::unique_ptr<THText>>& GetObjectTexts() const { return m_objectTexts; }
    /// Makes the text the current one (the previous one is deleted); GameCurrentText links to its
    /// row (notified). A null text only deletes the current one.
    void SetCurrentText(std::unique_ptr<THText> text);
    /// Appends a background text.
    void AddBackgroundText(std::unique_ptr<THText> text);
    /// Appends an object text, attached to its TextOwner's managed object when that has one.
    void AddObjectText(std::unique_ptr<THText> text);
    /// Deletes the current text (which stops it) and clears GameCurrentText (notified on change).
    void DeleteCurrentText();
    /// Stops the first background text of the owner, then the current text when the owner has it.
    void StopTextsOf(const TZorObjRef& owner);
    /// Stops and deletes every background and object text, then the current text.
    void StopAllTexts();
    /// True when the current text is active and its TextOwner is the object.
    bool IsCurrentTextOwner(const TZorObjRef& object) const;
    /// After a scene was entered: object texts of Objects rows attach to the scene's objects.
    void AttachObjectTexts();
    /// The timing step of the background texts and the current text (the current one is deleted
    /// when it ends).
    void UpdateTexts();
    /// Every running text stores its elapsed part time into its row (before a save).
    void SaveTextStates();

    /// Hands the current character's items to its interfaces when it is not the items character
    /// yet, then places the shown interfaces at the window's edges, absolutely or at the mouse
    /// (atMouse: changed was just shown) and gives the scene the rest; changed, when given and
    /// not shown, stops it before the placing.
    void LayOutInterfaces(bool atMouse, TGInterface* changed);

    // The scripts' event handlers.
    /// Appends a main-loop handler unless listed; false when it was listed.
    bool RegisterMainLoopHandler(const wxString& name);
    /// Removes the first equal name; false when none was listed.
    bool UnregisterMainLoopHandler(const wxString& name);
    void SetTextStartedHandler(const wxString& name) { m_textStartedHandler = name; }
    void SetTextStoppedHandler(const wxString& name) { m_textStoppedHandler = name; }
    const wxString& GetTextStartedHandler() const { return m_textStartedHandler; }
    const wxString& GetTextStoppedHandler() const { return m_textStoppedHandler; }
    /// Writes every registered handler name into GameRegisteredEventHandlers (silently).
    void WriteEventHandlers();
    /// Empties every handler registry and drops the delayed Lua calls: the game that registered
    /// them is being replaced, and none of them may answer for the next one.
    void ForgetEventHandlers();
    /// Replaces the registries from GameRegisteredEventHandlers; a section that is malformed or
    /// has an empty list leaves its registry as it was.
    void ReadEventHandlers();

    // Mouse input.
    /// The Lua function that maps the mouse position to the scene's; empty: none.
    void SetSceneMousePositionHook(const wxString& name) { m_sceneMousePositionHook = name; }
    const wxString& GetSceneMousePositionHook() const { return m_sceneMousePositionHook; }
    /// The action-text tracker the mouse reactions use (the one the game control owns).
    TActionText& GetOwnActionText() { return *m_pActionText; }
    /// The data objects of the interfaces under the mouse at the last move.
    const TZorObjList& GetInterfacesUnderMouse() const { return m_interfacesUnderMouse; }
    /// The dialog area the game control owns.
    virtual TDialogArea* GetDialogArea() { return m_pDialogArea.get(); }
    /// True when the dialog area holds a dialog.
    bool IsDialogOpen();

    // What interfaces, items, the dialog area and the game row's field handler ask.
    /// The run-time interfaces of the shown list, in display order.
    virtual std::vector<TGInterface*> GetActiveInterfaces() const;
    /// The shown interface of an interface row; null when that interface is not shown.
    TGInterface* FindShownInterface(const TZorObjRef& row) const;
    /// Lays the shown interfaces and the scene out again; interface names the one whose
    /// placement or (with atMouse) visibility changed, null for none.
    virtual void UpdateInterfacePositions(bool atMouse, TGInterface* interface)
    {
        LayOutInterfaces(atMouse, interface);
    }
    /// The running texts whose speaker stands in the scene show the speaker's talk animation
    /// again (a scene's set-up, after the scene's characters may have shown other animations).
    virtual void RestartTalkAnimations(const TZorObjRef& scene);
    /// Runs the mouse-move handling again for the last known mouse position.
    virtual void RepeatMouseMove();
    /// Opens the dialog area for a Dialogs row with the current character's dialog cursor; false
    /// (nothing changes) while a dialog is open or for an empty row.
    virtual bool StartDialog(const TZorObjRef& dialog);
    /// Closes an open dialog; the active command's cursor shows again, inactive.
    virtual void EndDialog();
    /// The Dialogs row of the open dialog; empty when none is open.
    virtual TZorObjRef GetDialogReference() const;

    // Opening, loading and replacing the game.
    /// Resolves the game path (a relative one against the program's folder), opens the main
    /// container when the file is one (path then names its last member, password the game's),
    /// makes the game's folder current, reads the project once in preload mode (with preload: the
    /// loading-screen settings too) and opens the game's further containers. False when the file
    /// is missing or cannot be read.
    bool OpenGame(wxString& path, wxString& password, bool preload);
    /// Display settings, the full load with migration, language, cursors, then SetUpGame. False
    /// (logged) when the load or the set-up fails.
    bool InitGame(const wxString& path, const wxString& password, const wxString& language, bool showLoading);
    /// Replaces the running game by the game file next to it, keeping the language; with start the
    /// new game shows its scene and runs its start action. False (the old game untouched when the
    /// file is missing).
    bool ReplaceGame(const wxString& fileName, bool start);
    /// ReplaceGame for a script: the script may run inside a method of one of the old game's
    /// characters or interfaces (a hook), so those are deleted at the start of the next update
    /// instead of at once.
    bool ReplaceGameFromScript(const wxString& fileName, bool start);
    /// Reads the game file once into a game of its own, as OpenGame and InitGame would: false
    /// (logged) for a file that is no game, a broken one, or one of a newer data version than
    /// this player's, or one the set-up would refuse. The running game stays as it was (a
    /// container's check reopens the running game's main container).
    bool CheckGameFile(const wxString& path);
    /// What SetUpGame needs of a loaded game: a character, and the first character among them;
    /// false (logged) otherwise.
    static bool CanSetUp(const TGloamcrestGame& game);

    // Set-up of a loaded game.
    /// First scene, characters, interfaces, fonts, key actions and start scripts; false when the
    /// game has no characters or no first character.
    bool SetUpGame();
    bool CreateCharacters();
    void CreateInterfaces();
    void CreateFonts();
    void BuildKeyActions();
    /// controller.lua from the current folder, then the game's scripts of type 1.
    void RunStartScripts();
    /// Hides the shown interfaces that the current character lacks and shows its own.
    virtual void ShowCharacterInterfaces() { RefreshShownInterfaces(); }
    /// Takes the active command from the current character's interfaces.
    virtual void SelectActiveCommand();
    /// Registers the game-wide field handler on the game object (THGameControl).
    virtual void RegisterAsListener() {}

    /// The non-empty walking-sound paths of the characters in the current scene, in vector order.
    void GetSceneWalkingSounds(std::vector<wxString>& out) const;
    /// Outside menu scenes every character takes its walking step, then its follow check.
    void WalkCharacters();
    /// A data row's managed object: the current scene's object for it, else the run-time
    /// character of a Characters row; null otherwise (THGameControl adds the shown buttons).
    virtual TManagedObject* FindManagedObject(const TZorObjRef& row);
    /// The running object tweens (the update steps them).
    std::vector<ObjectTween>& GetObjectTweens() { return m_objectTweens; }
    /// Queues the tween of a Lua variable after dropping the queued ones of the same name.
    void AddVariableTween(const Tween& tween, const std::string& name);
    /// Queues Lua text, or the function of a Lua registry reference, to run once after delayMs.
    void AddDelayedLuaString(double delayMs, const std::string& source);
    void AddDelayedLuaFunction(double delayMs, int reference);
    /// Switches the cursor between its active and inactive animation: active over a dialog
    /// choice, or over an object that is not a placeholder button.
    void UpdateCursorState();
    /// Whether the game row lets the cursor show: no line is spoken (GameCurrentText) and the
    /// game does not hide it (GameHideCursor).
    static bool CursorShownBy(const TZorObjRef& game);

    // Starting.
    /// Adds GameStartAction to the running actions and runs them once.
    void StartNewGame();
    /// Stops all sounds, then changes without transition to the current scene's row, when set.
    void ShowCurrentScene();
    /// Deletes the savegame of the slot (-1: the selected slot of the current scene).
    virtual void DeleteSavegame(int slot);

    // Accessors.
    const std::vector<TGCharacter*>& GetCharacters() const { return m_characters; }
    TGCharacter* GetCurrentCharacter() const { return m_pCurrentCharacter; }
    /// The run-time character of the row; the current character for an empty or unknown row.
    TGCharacter* GetCharacter(const TZorObjRef& character);
    TGCharacter* GetScrollCharacter() const { return m_pScrollCharacter; }
    TGCharacter* GetItemsCharacter() const { return m_pItemsCharacter; }
    void SetItemsCharacter(TGCharacter* character) { m_pItemsCharacter = character; }
    const std::vector<TKeyAction>& GetKeyActions() const { return m_keyActions; }
    const wxString& GetGamePath() const { return m_gamePath; }
    const wxPoint& GetLastSceneMousePosition() const { return m_lastSceneMousePosition; }
    const wxPoint& GetLastMousePosition() const { return m_lastMousePosition; }
    /// The resolution given at start-up in place of GameWindowResolution; (0, 0): none.
    void SetStartupResolution(const wxSize& size) { m_startupResolution = size; }
    /// Replaces the action-text tracker (the game control owns it).
    void SetActionText(std::unique_ptr<TActionText> actionText);
    /// Replaces the scene control (the game control owns it); the master control points at it.
    void SetSceneControlObject(std::unique_ptr<TSceneControl> sceneControl);

  protected:
    /// For stand-ins of tests: borrows game and installs nothing process-wide.
    TGameControl(TMasterControlParts parts, TGloamcrestGame* game);
    /// A run-time interface for a GameInterfaces row; null: the row gets none. THGameControl makes
    /// its THInterface here.
    virtual TGInterface* CreateInterface(const TZorObjRef& row)
    {
        (void)row;
        return nullptr;
    }
    /// Deletes the run-time characters and interfaces and empties their lists and index.
    void DeleteCharactersAndInterfaces();
    /// Makes the character the current and the scroll character, written silently to the game row.
    void TakeCurrentCharacter(TGCharacter* character);
    /// The view follows the run-time character of the game row's GameScrollCharacter from now on
    /// (the current character when the row names none).
    void FollowScrollCharacterRow();

  private:
    /// The scene control's current scene when it is a game scene, else null.
    TGScene* GetCurrentGameScene();
    /// Posts "ComposedFileMissing" with "<container path>;<reason>". Any thread.
    static void OnContainerMissing(const wxString& containerPath, const char* reason);
    /// A new ActiveTexts row standing for the Texts row; empty without a game.
    TZorObjRef CreateTextRow(const TZorObjRef& text);

    TGloamcrestGame* m_pGame = nullptr;
    bool m_bProcessWide = false;
    TGCharacter* m_pScrollCharacter = nullptr;
    std::unique_ptr<TSceneControl> m_pSceneControl;
    uint32_t m_lastUpdateTick = 0;
    TGCharacter* m_pCurrentCharacter = nullptr;
    std::vector<TGCharacter*> m_characters;
    TGCharacter* m_pItemsCharacter = nullptr;
    IdHashMap m_characterIndex{128};
    std::vector<TGInterface*> m_interfaces;
    /// Set while a script replaces the game: DeleteCharactersAndInterfaces keeps the old ones here.
    bool m_bRetireOldObjects = false;
    /// Set during ReplaceGame, which refuses to start again meanwhile.
    bool m_bReplacingGame = false;
    bool ReplaceGameNow(const wxString& fileName, bool start);
    std::vector<TGCharacter*> m_retiredCharacters;
    std::vector<TGInterface*> m_retiredInterfaces;
    void DeleteRetiredObjects();
    /// (-1, -1) until a mouse move is handled.
    wxPoint m_lastSceneMousePosition{-1, -1};
    wxPoint m_lastMousePosition{-1, -1};
    wxString m_sceneMousePositionHook;
    wxString m_textStartedHandler;
    wxString m_textStoppedHandler;
    std::unique_ptr<THText> m_pCurrentText;
    std::vector<std::unique_ptr<THText>> m_backgroundTexts;
    std::vector<std::unique_ptr<THText>> m_objectTexts;
    TZorObjList m_interfacesUnderMouse;
    std::vector<TKeyAction> m_keyActions;
    std::vector<ObjectTween> m_objectTweens;
    std::unique_ptr<TActionText> m_pActionText;
    wxString m_gamePath;
    bool m_bRestoring = false;
    int32_t m_iSpriteCountSeen = 0;
    wxSize m_startupResolution{0, 0};
    std::unique_ptr<TDialogArea> m_pDialogArea;
    std::unique_ptr<TConsole> m_pConsole;
};

/// How a game file is opened: a main container (extension "zor" or "exe", or the magic "ZOR3"),
/// a project file ("kro", "krb"; read by its absolute path) or anything else (read as given).
enum eGameFileKind : int { eGameFileContainer = 0, eGameFileProject = 1, eGameFileOther = 2 };
/// The kind of the file at path (extension compared without regard to case, then the first bytes).
int ClassifyGameFile(const wxString& path);

/// A new game control of the kind the player runs (THGameControl once it exists), made with the
/// player's services. It installs itself as the process-wide game control.
TGameControl* CreateGameControl();
/// The scene control a new game control starts with; the scene runtime replaces it.
std::unique_ptr<TSceneControl> CreateSceneControl();

/// An engine event for the Lua engine-event handlers: its name and argument (UTF-8).
struct TEngineEvent {
    std::string m_name;
    std::string m_argument;
};
/// Queues an engine event for the next update. Any thread.
void PostEngineEvent(const std::string& name, const std::string& argument);
/// The queued engine events in posting order; the queue is emptied. Any thread.
std::vector<TEngineEvent> TakeEngineEvents();

/// Keeps the texts stopped while it lives until the outermost scope ends: a step of a text runs
/// its hook and stop handler, which may stop any text, also the one being stepped. Main thread.
class TTextStepScope
{
  public:
    TTextStepScope();
    ~TTextStepScope();
    TTextStepScope(const TTextStepScope&) = delete;
    TTextStepScope& operator=(const TTextStepScope&) = delete;
};

/// The name of a game-controller axis ("LEFTX" ... "TRIGGERRIGHT"); empty for another number.
wxString GetControllerAxisName(int axis);
/// An axis value (-32768 to 32767) in percent, truncated towards zero.
int ControllerAxisPercent(int value);

/// The savegame's display name: the scene's name text and the local date and time
/// (" 5.3.2017, 9:07h": day, month and hour without leading zeros).
wxString DefaultSavegameName(const TZorObjRef& scene);

/// The long-press time of the frame loop in milliseconds, written from GameHoldTime.
int GetMouseHoldTime();
void SetMouseHoldTime(int milliseconds);

/// The process-wide game control (borrowed), or null. Main thread.
TGameControl* GetGameControl();
/// The Game row of the loaded game; empty without one (its fields then read as defaults).
TZorObjRef GameRow();
/// The store clients of the running game control, or null.
TGameClientSDK* GameClients();
/// Installs the game control (null removes it); it must outlive its use.
void SetGameControl(TGameControl* gameControl);
