#pragma once
// The one game control of the program with the listener of the game row mixed in: action
// parts and scripts change the game by writing fields of the game row (current character and
// scene, scroll position, active command, used item, languages, quake...), and this handler
// turns each write into the engine operation that makes it real. Main thread.

#include "datastruct/eventhandler.h"
#include "qjplayer/control/gameControl.h"

class THGameControl : public TGameControl, public TEventHandlerInterface
{
  public:
    using TGameControl::TGameControl;
    /// Unregisters from the game row.
    ~THGameControl() override;

    /// Registers on the game row (nothing without one); after every game load.
    void RegisterAsListener() override;
    void HandleEvent(int kind, int fieldId, TGloamcrestObject* linked) override;
    /// A character's, else a button or item of the shown interfaces.
    TManagedObject* FindManagedObject(const TZorObjRef& row) override;

  protected:
    /// A THInterface for the row.
    TGInterface* CreateInterface(const TZorObjRef& row) override;

  private:
    /// The game row this control listens to.
    TZorObjRef m_listened;
};
