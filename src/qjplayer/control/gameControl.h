#pragma once
// The game control as the game runtime calls it: the loaded game, the current character and
// scene, and the operations that actions and the cutscene skip need. The application control
// implements it and installs the one object with SetGameControl; the run-time characters and
// scenes complete the row queries below with their objects when they exist.

#include "baselib/geometry.h"
#include "datastruct/zorobjref.h"
#include "qjplayer/control/masterControl.h"

class TGloamcrestGame;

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
};

/// The process-wide game control (borrowed), or null. Main thread.
TGameControl* GetGameControl();
/// Installs the game control (null removes it); it must outlive its use.
void SetGameControl(TGameControl* gameControl);
