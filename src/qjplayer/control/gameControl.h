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
#include <vector>

#include "baselib/geometry.h"
#include "datastruct/idhashmap.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/tweens.h"
#include "qjplayer/control/masterControl.h"
#include "qjplayer/control/masterServices.h"

class TGCharacter;
class TGloamcrestGame;
class TManagedObject;

/// A run-time interface (qjplayer/interfaceGame.h).
class TGInterface;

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
    /// Takes the scene as the current scene's data reference without changing scenes.
    virtual void SetCurrentSceneObject(const TZorObjRef& scene) { (void)scene; }
    /// The data row of the current scene; empty when there is none.
    virtual TZorObjRef GetCurrentSceneRow() const { return {}; }
    /// Changes to the scene (without placing a character); keepMusic keeps the scene's own music.
    virtual void ChangeScene(const TZorObjRef& scene, bool withTransition, bool keepMusic)
    {
        (void)scene, (void)withTransition, (void)keepMusic;
    }
    /// True while a scene change with its transition runs.
    virtual bool IsChangingScene() const { return false; }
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

/// A tween of one field of a project object: both tweens for a point field, x for a number.
struct TObjectTween {
    Tween m_x;
    Tween m_y;
    TZorObjRef m_target;
    int32_t m_iField = -1;
    /// Advances both tweens by the elapsed milliseconds and writes the field (always, listeners
    /// notified); true when the tween has ended (both finished, or a field of another type, which
    /// is left unwritten).
    bool Update(double elapsedMs);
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

    /// The Characters row of the current run-time character; empty when there is none.
    virtual TZorObjRef GetCurrentCharacterRow() const;
    /// The row of the run-time character of a Characters row: that row when it has one, else
    /// the current character's row (also for an empty row).
    virtual TZorObjRef GetCharacterRow(const TZorObjRef& character) const;
    /// The Scenes row of the current scene; empty when there is none.
    virtual TZorObjRef GetCurrentSceneRow() const;
    /// The scene switcher the game control owns.
    virtual TSceneControl& GetSceneControl() { return *m_pSceneControl; }
    /// Makes the character current and shows the scene (the character's own when empty).
    virtual void SetCurrentCharacter(const TZorObjRef& character, bool withTransition, const TZorObjRef& scene);
    /// Every run-time character ends its walk at once.
    virtual void StopAllWalking();
    /// Ends a scroll-to at once.
    virtual void FinishScrollTo() {}
    /// Forgets the current object, the used item, the saved object and the pending commands.
    virtual void ResetCurrentObjects() {}
    /// Whether a savegame exists: -1 the selected slot's, -2 the slot under the mouse, -3 any,
    /// n >= 0 the numbered one.
    virtual bool SavegameExists(int selector)
    {
        (void)selector;
        return false;
    }
    /// Stops the running text made from a Texts row.
    virtual void StopText(const TZorObjRef& text) { (void)text; }

    // What the characters ask of the game control and the current scene.
    /// The run-time character of a Characters row; null when the row is empty or unknown.
    virtual TGCharacter* FindCharacter(const TZorObjRef& character);
    /// True when the row owns the current speech text or a background text.
    virtual bool IsObjectSpeaking(const TZorObjRef& row) const
    {
        (void)row;
        return false;
    }
    /// True when no speech text runs and no dialog is open.
    virtual bool IsTextAndDialogDone() const { return true; }
    /// True while a savegame is being read.
    virtual bool IsLoadingSavegame() const { return m_bRestoring; }
    virtual void ScrollToCharacter(const TZorObjRef& character) { (void)character; }
    /// The current scene's scroll position.
    virtual wxPoint GetScrollPosition() const { return wxPoint(0, 0); }
    /// The game's resolution width in pixels.
    virtual int GetResolutionWidth() const;
    /// The current scene's light-map colour (0x00BBGGRR) at the point; false without a light map.
    virtual bool GetLightmapColour(const wxPoint& point, int32_t& colour) const
    {
        (void)point, (void)colour;
        return false;
    }
    /// The current scene moves a character that is not the current one to another scene.
    virtual void MoveCharacterToScene(const TZorObjRef& character, const TZorObjRef& scene, const wxPoint& point,
                                      int direction)
    {
        (void)character, (void)scene, (void)point, (void)direction;
    }
    /// Every run-time interface, one per GameInterfaces row.
    virtual std::vector<TGInterface*> GetInterfaces() const { return m_interfaces; }
    /// The shown interfaces become the current character's, in its order: those that leave the
    /// list hide their buttons and items, each one of the list re-evaluates its buttons.
    virtual void RefreshShownInterfaces();
    /// Starts a speech text of the speaker with the game's text alignment.
    virtual void StartText(const TZorObjRef& text, TManagedObject* speaker) { (void)text, (void)speaker; }
    /// A key, text, gamepad or gamepad-connection event: kind (1 key down ... 9 controller
    /// remapped), text, key code and the fourth value (a controller's instance id).
    virtual void KeyEventHandler(int kind, const wxString& text, int key, int value)
    {
        (void)kind, (void)text, (void)key, (void)value;
    }

    // What interfaces, items, the dialog area and the game row's field handler ask.
    /// The run-time interfaces of the shown list, in display order.
    virtual std::vector<TGInterface*> GetActiveInterfaces() const;
    /// Lays the shown interfaces and the scene out again; interface names the one whose
    /// placement or (with atMouse) visibility changed, null for none.
    virtual void UpdateInterfacePositions(bool atMouse, TGInterface* interface)
    {
        (void)atMouse, (void)interface;
    }
    /// Runs the mouse-move handling again for the last known mouse position.
    virtual void RepeatMouseMove() {}
    /// Opens the dialog area for a Dialogs row when no dialog is open.
    virtual void StartDialog(const TZorObjRef& dialog) { (void)dialog; }
    /// Closes an open dialog.
    virtual void EndDialog() {}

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
    virtual void SelectActiveCommand() {}
    /// Registers the game-wide field handler on the game object (THGameControl).
    virtual void RegisterAsListener() {}

    /// The non-empty walking-sound paths of the characters in the current scene, in vector order.
    void GetSceneWalkingSounds(std::vector<wxString>& out) const;
    /// Outside menu scenes every character takes its walking step, then its follow check.
    void WalkCharacters();
    /// A data row's managed object: a character's for Characters rows; null otherwise (scene
    /// objects and buttons come with the scene runtime and interfaces).
    virtual TManagedObject* FindManagedObject(const TZorObjRef& row);
    /// The running object tweens (the update steps them).
    std::vector<TObjectTween>& GetObjectTweens() { return m_objectTweens; }

    // Starting.
    /// Adds GameStartAction to the running actions and runs them once.
    void StartNewGame();
    /// Stops all sounds, then changes without transition to the current scene's row, when set.
    void ShowCurrentScene();
    /// Deletes the savegame of the slot (-1: the selected slot of the current scene).
    virtual void DeleteSavegame(int slot) { (void)slot; }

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
    bool IsRestoring() const { return m_bRestoring; }
    void SetRestoring(bool restoring) { m_bRestoring = restoring; }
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

  private:
    /// Posts "ComposedFileMissing" with "<container path>;<reason>". Any thread.
    static void OnContainerMissing(const wxString& containerPath, const char* reason);

    TGloamcrestGame* m_pGame = nullptr;
    bool m_bProcessWide = false;
    TGCharacter* m_pScrollCharacter = nullptr;
    std::unique_ptr<TSceneControl> m_pSceneControl;
    uint32_t m_lastUpdateTick = 0;
    TGCharacter* m_pCurrentCharacter = nullptr;
    std::vector<TGCharacter*> m_characters;
    TGCharacter* m_pItemsCharacter = nullptr;
    TIdHashMap m_characterIndex{128};
    std::vector<TGInterface*> m_interfaces;
    wxPoint m_lastSceneMousePosition{0, 0};
    wxPoint m_lastMousePosition{0, 0};
    std::vector<TKeyAction> m_keyActions;
    std::vector<TObjectTween> m_objectTweens;
    std::unique_ptr<TActionText> m_pActionText;
    wxString m_gamePath;
    bool m_bRestoring = false;
    int32_t m_iSpriteCountSeen = 0;
    wxSize m_startupResolution{0, 0};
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

/// The long-press time of the frame loop in milliseconds, written from GameHoldTime.
int GetMouseHoldTime();
void SetMouseHoldTime(int milliseconds);

/// The process-wide game control (borrowed), or null. Main thread.
TGameControl* GetGameControl();
/// Installs the game control (null removes it); it must outlive its use.
void SetGameControl(TGameControl* gameControl);
