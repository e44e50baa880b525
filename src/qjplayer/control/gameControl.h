#pragma once
// The game control as the game runtime calls it: the loaded game, the current character and
// scene, and the operations that actions and the cutscene skip need. The application control
// implements it and installs the one object with SetGameControl; the run-time characters and
// scenes complete the row queries below with their objects when they exist.

#include <vector>

#include "baselib/geometry.h"
#include "datastruct/zorobjref.h"
#include "qjplayer/control/masterControl.h"

class TGCharacter;
class TGloamcrestGame;
class TManagedObject;
class ObjectTween;

/// A run-time interface as the characters use it.
class TGInterface
{
  public:
    virtual ~TGInterface() = default;
    /// The interface's GameInterfaces row.
    virtual TZorObjRef GetDataObject() const = 0;
    /// Shows the items in the interface's item slots.
    virtual void SetItems(const TZorObjList& items) = 0;
};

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

class TGameControl : public TMasterControl
{
  public:
    using TMasterControl::TMasterControl;
    /// The Characters row of the current run-time character; empty when there is none.
    virtual TZorObjRef GetCurrentCharacterRow() const = 0;
    /// The row of the run-time character of a Characters row: that row when it has one, else
    /// the current character's row (also for an empty row).
    virtual TZorObjRef GetCharacterRow(const TZorObjRef& character) const = 0;
    /// The Scenes row of the current scene; empty when there is none.
    virtual TZorObjRef GetCurrentSceneRow() const = 0;
    /// The scene switcher the game control owns.
    virtual TSceneControl& GetSceneControl() = 0;
    /// Makes the character current and shows the scene (the character's own when empty).
    virtual void SetCurrentCharacter(const TZorObjRef& character, bool withTransition, const TZorObjRef& scene) = 0;
    /// Every run-time character ends its walk at once.
    virtual void StopAllWalking() = 0;
    /// Ends a scroll-to at once.
    virtual void FinishScrollTo() = 0;
    /// Forgets the current object, the used item, the saved object and the pending commands.
    virtual void ResetCurrentObjects() = 0;
    /// Whether a savegame exists: -1 the selected slot's, -2 the slot under the mouse, -3 any,
    /// n >= 0 the numbered one.
    virtual bool SavegameExists(int selector) = 0;
    /// Stops the running text made from a Texts row.
    virtual void StopText(const TZorObjRef& text) = 0;

    // What the characters ask of the game control and the current scene.
    /// The run-time character of a Characters row; null when the row is empty or unknown.
    virtual TGCharacter* FindCharacter(const TZorObjRef& character)
    {
        (void)character;
        return nullptr;
    }
    /// True when the row owns the current speech text or a background text.
    virtual bool IsObjectSpeaking(const TZorObjRef& row) const
    {
        (void)row;
        return false;
    }
    /// True when no speech text runs and no dialog is open.
    virtual bool IsTextAndDialogDone() const { return true; }
    /// True while a savegame is being read.
    virtual bool IsLoadingSavegame() const { return false; }
    virtual void ScrollToCharacter(const TZorObjRef& character) { (void)character; }
    /// The current scene's scroll position.
    virtual wxPoint GetScrollPosition() const { return wxPoint(0, 0); }
    /// The game's resolution width in pixels.
    virtual int GetResolutionWidth() const { return 0; }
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
    virtual std::vector<TGInterface*> GetInterfaces() const { return {}; }
    /// Shows the current character's interfaces and hides the others.
    virtual void RefreshShownInterfaces() {}
    /// Lays the shown interfaces out again.
    virtual void UpdateInterfacePositions() {}
    /// Starts a speech text of the speaker with the game's text alignment.
    virtual void StartText(const TZorObjRef& text, TManagedObject* speaker) { (void)text, (void)speaker; }

    // What the world-facing action parts ask of the game control.
    /// Makes the text the speech text of the speaker (may be null) with the alignment, the font
    /// (empty: the speaker's) and the position ((0, 0): at the speaker).
    virtual void StartSpeechText(const TZorObjRef& text, TManagedObject* speaker, int alignment,
                                 const TZorObjRef& font, const wxPoint& position)
    {
        (void)text, (void)speaker, (void)alignment, (void)font, (void)position;
    }
    /// Starts a background text; nothing when the speaker already talks.
    virtual void StartBackgroundText(const TZorObjRef& text, TManagedObject* speaker, int alignment,
                                     const TZorObjRef& font, const wxPoint& position)
    {
        (void)text, (void)speaker, (void)alignment, (void)font, (void)position;
    }
    /// Shows the text for the owner object at the position, replacing the owner's first object text.
    virtual void StartObjectText(const TZorObjRef& text, const TZorObjRef& owner, int alignment,
                                 const TZorObjRef& font, const wxPoint& position)
    {
        (void)text, (void)owner, (void)alignment, (void)font, (void)position;
    }
    /// Deletes the first object text (in start order) whose TextOwner is the owner.
    virtual void RemoveObjectText(const TZorObjRef& owner) { (void)owner; }
    /// True while a running text made from the Texts row is active.
    virtual bool IsTextRunning(const TZorObjRef& text) const
    {
        (void)text;
        return false;
    }
    /// Skips the current speech text as a click would; false when nothing was skipped.
    virtual bool SkipCurrentText() { return false; }
    /// Opens the dialog in the dialog area; false (nothing changes) while one is open.
    virtual bool StartDialog(const TZorObjRef& dialog)
    {
        (void)dialog;
        return false;
    }
    /// Closes the open dialog.
    virtual void EndDialog() {}
    /// The shown interfaces in display order.
    virtual std::vector<TGInterface*> GetActiveInterfaces() const { return {}; }
    /// A data row's managed object (scene object, character or button); null when it has none.
    virtual TManagedObject* FindManagedObject(const TZorObjRef& row)
    {
        (void)row;
        return nullptr;
    }
    /// Queues the tween after dropping the queued ones of the same object and field.
    virtual void AddObjectTween(const ObjectTween& tween) { (void)tween; }
    /// Saves the game into savegame n (-1: the selected slot of the shown menu scene).
    virtual void SaveGame(int n) { (void)n; }
    /// Loads savegame n (-1: the selected slot); true when loaded.
    virtual bool LoadSavegame(int n)
    {
        (void)n;
        return false;
    }
    /// Deletes the savegame of the slot (-1: the selected slot of the current scene).
    virtual void DeleteSavegame(int slot) { (void)slot; }
    /// The current scene scrolls its savegame slots back (up) or forward.
    virtual void ScrollSavegames(bool up) { (void)up; }
    /// The current scene places the character at the object with the direction (-1: the object's).
    virtual void SetCharacterToObject(const TZorObjRef& character, const TZorObjRef& object, int direction)
    {
        (void)character, (void)object, (void)direction;
    }
    /// The current scene starts fading its snoop animations in (show) or out over ms.
    virtual void SetSnoop(bool show, int ms) { (void)show, (void)ms; }
    /// One step of the current scene's snoop fade.
    virtual void UpdateSnoop() {}
    /// A key, text, gamepad or gamepad-connection event: kind (1 key down ... 9 controller
    /// remapped), text, key code and the fourth value (a controller's instance id).
    virtual void KeyEventHandler(int kind, const wxString& text, int key, int value)
    {
        (void)kind, (void)text, (void)key, (void)value;
    }
};

/// The process-wide game control (borrowed), or null. Main thread.
TGameControl* GetGameControl();
/// Installs the game control (null removes it); it must outlive its use.
void SetGameControl(TGameControl* gameControl);
