#pragma once
// What the data model hands to higher subsystems while it loads and saves:
// progress events for the GUI toolkit's queue (baselib/guievent.h) and
// loading-progress messages for the application's loading screen, whose
// receiver the application installs.

#include <cstdint>
#include <functional>
#include <memory>

#include "baselib/guievent.h"
#include "baselib/wxstring.h"

/// The event type of load and save progress.
constexpr int kEventLoadSaveProgress = 38;

/// Progress of a load or save: a text key, the table being processed (-1 the game object)
/// and a flag byte (0 the opening event of an XML save, 1 otherwise).
class LoadSaveProgressEvent : public Event
{
  public:
    LoadSaveProgressEvent(const wxString& text, int table, uint8_t flag)
        : Event(kEventLoadSaveProgress), m_strText(text), m_iTable(table), m_uFlag(flag)
    {
    }
    LoadSaveProgressEvent(const LoadSaveProgressEvent&) = default;
    LoadSaveProgressEvent& operator=(const LoadSaveProgressEvent&) = default;
    std::unique_ptr<Event> Clone() const override { return std::make_unique<LoadSaveProgressEvent>(*this); }

    /// Always 0 in the data model.
    int32_t m_iValue = 0;
    wxString m_strText;
    int m_iTable;
    uint8_t m_uFlag;
};

/// The message of loading progress: first = current step, second = maximum.
constexpr int kSignalLoadingProgress = 256;

/// The message and reply record of a TSignalSlot: a code, two texts and four integers. Unused
/// texts stay empty and unused integers -1; a receiver that handles a message answers with the
/// message's code in the reply, otherwise the reply's code stays 0.
struct TSignal {
    explicit TSignal(int32_t code = 0) : m_iCode(code) {}

    int32_t m_iCode;
    wxString m_strText;
    wxString m_strText2;
    int32_t m_iValues[4] = {-1, -1, -1, -1};
};

/// Messages of the sound system (its TSignalSlot). A handled message's reply carries its code
/// and, for a question, the answer in its first integer; texts and integers not named are unused.
enum eSoundSignal : int {
    /// text: a file path; reply value 0 nonzero while the file plays.
    eSoundSignalIsPlaying = 0x1000,
    /// reply value 0 nonzero while all sounds are muted.
    eSoundSignalIsMuted = 0x1001,
    /// value 0: mute when nonzero, else unmute.
    eSoundSignalMute = 0x1002,
    /// reply value 0 nonzero when sound is disabled.
    eSoundSignalIsDisabled = 0x1003,
    /// reply value 0 the music volume, 0 to 100.
    eSoundSignalGetMusicVolume = 0x1004,
    /// reply value 0 the speech volume, 0 to 100.
    eSoundSignalGetSpeechVolume = 0x1005,
    /// reply value 0 the movie volume, 0 to 100.
    eSoundSignalGetMovieVolume = 0x1006,
    /// reply value 0 the global volume, 0 to 100.
    eSoundSignalGetGlobalVolume = 0x1007,
    /// text: the file; values: volume, balance, loop (0 or 1), sound kind. Starts it fading in.
    eSoundSignalPlay = 0x1008,
    /// text: the file to stop.
    eSoundSignalStop = 0x100F,
    /// value 0: finish the fade's phase when nonzero.
    eSoundSignalUpdateFade = 0x1010,
    /// reply value 0 nonzero when the sound device is open.
    eSoundSignalIsDeviceOpen = 0x1012,
};

/// The application's loading-progress receiver (the loading screen's owner), and the receiver of
/// full signal records (the sound system answers its questions through HandleSignal).
class TSignalSlot
{
  public:
    virtual ~TSignalSlot() = default;
    /// A message with its first two integers, handled as HandleSignal with the reply dropped.
    /// Main thread.
    virtual void Signal(int message, int first, int second)
    {
        TSignal signal(message);
        signal.m_iValues[0] = first;
        signal.m_iValues[1] = second;
        TSignal reply;
        HandleSignal(signal, reply);
    }
    /// A full message; reply starts as an unhandled reply (code 0). Receivers that answer
    /// messages override it. Main thread.
    virtual void HandleSignal(const TSignal& message, TSignal& reply)
    {
        (void)message;
        reply = TSignal();
    }
};
