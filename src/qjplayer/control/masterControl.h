#pragma once
// The master control as the game runtime calls it: the movie-playing and quit flags and the
// action-text tracker, and the sound system it owns. The application control implements it (its
// game control derives from it); until then tests install fakes through the game control.

#include <memory>

#include "datastruct/zorobjref.h"

class TSoundInterface;

/// The action-text tracker as the actions ask it: the object under the cursor or last chosen.
class TActionText
{
  public:
    virtual ~TActionText() = default;
    /// The data row of the current object, or the project's empty object when none.
    virtual TZorObjRef GetCurrentObjectData() const = 0;
};

class TMasterControl
{
  public:
    /// Takes ownership of the sound system (may be null: no sound system).
    explicit TMasterControl(std::unique_ptr<TSoundInterface> sound = nullptr);
    /// Deletes the sound system, which stops and joins its audio thread.
    virtual ~TMasterControl();
    TMasterControl(const TMasterControl&) = delete;
    TMasterControl& operator=(const TMasterControl&) = delete;

    /// True from the start of a movie until the movie player reports its end.
    virtual bool IsMoviePlaying() const = 0;
    /// Sets the quit request; the main loop ends after the frame.
    virtual void RequestQuit() = 0;
    /// The action-text tracker the master control owns.
    virtual TActionText& GetActionText() = 0;
    /// The sound system, or null.
    TSoundInterface* GetSoundInterface() const { return m_pSoundInterface.get(); }

  private:
    std::unique_ptr<TSoundInterface> m_pSoundInterface;
};
