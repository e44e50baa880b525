#pragma once
// A player renders the bus tree of one audio object through one OpenAL source
// with two buffers in turn, applies the root's gain as the source's gain, and
// ends after a fade-out. TBusPlayers holds the active and finished lists that
// carry players from the main thread to the audio thread and back.

#include <memory>
#include <vector>

#include "baselib/thread.h"
#include "datastruct/zorobjref.h"
#include "mmedialib/buses/audiobusses.h"

namespace soundengine {

/// OpenAL's AL_FORMAT_STEREO_FLOAT32.
constexpr int kBusBufferFormat = 0x10011;

class AudioBusPlayer
{
  public:
    /// Takes the root over and creates the OpenAL source and buffers (needs a context).
    explicit AudioBusPlayer(std::unique_ptr<AudioBus> root);
    ~AudioBusPlayer();
    AudioBusPlayer(const AudioBusPlayer&) = delete;
    AudioBusPlayer& operator=(const AudioBusPlayer&) = delete;

    /// One step on the audio thread; false when the player has finished.
    bool Update();
    /// Starts (or restarts from full gain) a fade to silence over ms milliseconds.
    void FadeOut(int ms);
    /// Ends a running fade: the next step plays at full gain again.
    void CancelFade();
    /// Renders one block with the root and uploads it into buffer.
    void FillBuffer(unsigned buffer);

    AudioBus* GetRoot() const { return m_pRoot.get(); }
    unsigned GetSource() const { return m_source; }

    int m_iFadeStart = -1;    ///< ticks (ms) when the fade began
    int m_iFadeDuration = -1; ///< -1: no fade running
    bool m_bListed = false;   ///< started by PlayBusSound, so faded out by the next one
    TZorObjRef m_object;

  private:
    std::unique_ptr<AudioBus> m_pRoot;
    std::unique_ptr<float[]> m_pBuffer;
    unsigned m_source = 0;
    unsigned m_buffers[2] = {0, 0};
};

/// The players of the sound system. Lock order: the sound-list mutex, then the active-bus
/// mutex, then the finished-bus mutex; the main thread never nests the two bus mutexes.
class TBusPlayers
{
  public:
    TBusPlayers() = default;
    ~TBusPlayers();
    TBusPlayers(const TBusPlayers&) = delete;
    TBusPlayers& operator=(const TBusPlayers&) = delete;

    /// Main thread: keeps the players of listed objects (a fading one plays on), fades the other
    /// listed players out over 400 ms and starts one player for each new object that gives a
    /// tree, however often it is listed.
    void Start(std::vector<TZorObjRef> objects);
    /// Main thread, once per frame: every active root's parameter update, then the finished
    /// players destroyed.
    void Update();
    /// Audio thread: one step of every active player; ended ones move to the finished list.
    void Step();
    /// Audio thread at its end: every active player destroyed.
    void Shutdown();

    /// Counts for reports and tests (each under its mutex).
    int GetActiveCount();
    int GetFinishedCount();
    /// Calls f on every active player under the active-bus mutex.
    template <class F>
    void ForEachActive(F f)
    {
        wxMutexLocker lock(m_activeMutex);
        for (auto& player : m_active)
            f(*player);
    }

  private:
    wxMutex m_activeMutex;
    wxMutex m_finishedMutex;
    std::vector<std::unique_ptr<AudioBusPlayer>> m_active;
    std::vector<std::unique_ptr<AudioBusPlayer>> m_finished;
};

} // namespace soundengine
