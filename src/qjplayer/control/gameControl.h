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
    /// Changes to the scene without placing a character.
    virtual void ChangeScene(const TZorObjRef& scene, bool withTransition, int mode)
    {
        (void)scene, (void)withTransition, (void)mode;
    }
    /// True while a scene change with its transition runs.
    virtual bool IsChangingScene() const { return false; }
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

    // What interfaces, items, the dialog area and the game row's field handler ask.
    /// The shown interfaces, in display order.
    virtual std::vector<TGInterface*> GetActiveInterfaces() const { return {}; }
    /// The managed object of a data row: the current scene's, a character, then the buttons and
    /// items of the shown interfaces; null when none.
    virtual TManagedObject* FindManagedObject(const TZorObjRef& row)
    {
        (void)row;
        return nullptr;
    }
    /// Re-places the shown interfaces; changed names the interface whose placement or (with
    /// visibilityChanged) visibility changed, null for none.
    virtual void UpdateInterfacePositions(bool visibilityChanged, TGInterface* changed)
    {
        (void)visibilityChanged, (void)changed;
    }
    /// Runs the mouse-move handling again for the last known mouse position.
    virtual void RepeatMouseMove() {}
    /// Opens the dialog area for a Dialogs row when no dialog is open.
    virtual void StartDialog(const TZorObjRef& dialog) { (void)dialog; }
    /// Closes an open dialog.
    virtual void EndDialog() {}
};

/// The long-press time of the frame loop in milliseconds, written from GameHoldTime.
int GetMouseHoldTime();
void SetMouseHoldTime(int milliseconds);

/// The process-wide game control (borrowed), or null. Main thread.
TGameControl* GetGameControl();
/// Installs the game control (null removes it); it must outlive its use.
void SetGameControl(TGameControl* gameControl);
