#pragma once
// The master control as the game runtime calls it: the movie-playing and quit flags and the
// action-text tracker. The application control implements it (its game control derives from
// it); until then tests install fakes through the game control.

#include "datastruct/zorobjref.h"

/// The action-text tracker as the actions ask it: the object under the cursor or last chosen.
class TActionText
{
  public:
    virtual ~TActionText() = default;
    /// The data row of the current object, or the project's empty object when none.
    virtual TZorObjRef GetCurrentObjectData() const = 0;
    /// A managed object's row goes: the tracker drops it as current or saved object.
    virtual void ObjectDeleted(const TZorObjRef& object) { (void)object; }
    /// Records the interaction for the walker's arrival: the active command, the used item
    /// and the event kind into the game row.
    virtual void RecordDestinationInteraction(int kind) { (void)kind; }
    /// Executes the recorded interaction on the managed object of the row (a scene object or
    /// a character).
    virtual void ExecuteDestinationInteraction(const TZorObjRef& object) { (void)object; }
};

class TMasterControl
{
  public:
    virtual ~TMasterControl() = default;
    /// True from the start of a movie until the movie player reports its end.
    virtual bool IsMoviePlaying() const = 0;
    /// Sets the quit request; the main loop ends after the frame.
    virtual void RequestQuit() = 0;
    /// The action-text tracker the master control owns.
    virtual TActionText& GetActionText() = 0;
};
