#pragma once
// The sound system the program runs: sounds are OpenAL sources fed by streams that
// pull PCM from a data source into two buffers used in turn; the audio thread
// "Zor Audio Thread" refills them. Also the process's one OpenAL device with its
// HRTF probe. Streams hold at most two 64 KiB blocks of PCM; files stay whole in memory.

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "baselib/memfile.h"
#include "mmedialib/audioDataSource.h"
#include "mmedialib/soundBase.h"

struct SDL_Thread;

/// Opens the process's OpenAL device and context the first time; never again, even after a
/// failure. No device to open is one warning line and no second attempt; a context that cannot
/// be made is logged and tried again, three attempts in all. The sound libraries' own lines are
/// kept off the terminal unless the log level is the most detailed.
void EnsureAudioDevice();
/// Before the first EnsureAudioDevice: no device is ever opened (sounds switched off at the start).
void DisableAudioDevice();
/// Releases the context and device (registered for the process's exit; tests call it to finish a
/// recording).
void CloseAudioDevice();
/// True while an OpenAL context exists.
bool IsAudioContextOpen();

/// Marks a thread that calls OpenAL for as long as the mark lives (made first in the thread's
/// body). Closing the device asks every marked thread to end (stop, called under the registry's
/// lock: it only sets flags and wakes) and waits until all have left, at most two seconds. The
/// device closes at the process's exit whatever ends it, so no such thread calls into a closed
/// device or a library already torn down.
class TAudioDeviceUse
{
  public:
    explicit TAudioDeviceUse(std::function<void()> stop);
    ~TAudioDeviceUse();
    TAudioDeviceUse(const TAudioDeviceUse&) = delete;
    TAudioDeviceUse& operator=(const TAudioDeviceUse&) = delete;

  private:
    std::function<void()> m_fnStop;
};

enum eStreamState : int {
    eStreamStopped = 0,
    eStreamPaused = 1,
    eStreamPlaying = 2,
};

/// One sound's PCM flow into its OpenAL source. Every call on a listed item's stream runs under
/// the sound-list mutex; Refill on the audio thread, the rest on the main thread.
class TSoundStream
{
  public:
    /// data (size bytes) must outlive the stream; path is for messages.
    TSoundStream(const uint8_t* data, int size, bool loop, const wxString& path);
    ~TSoundStream();
    TSoundStream(const TSoundStream&) = delete;
    TSoundStream& operator=(const TSoundStream&) = delete;

    void Play();
    void Pause();
    void Stop();
    /// Moves the data source to ms and queues afresh; false without a source.
    bool Seek(int ms);
    /// Brings a stream that should play into playing (fills and queues a fresh source).
    bool EnsurePlaying();
    /// The audio thread's step: refills the buffers OpenAL has finished.
    bool Refill();
    /// Reads the next block into buffer; false at the end, on a decode error or without a source.
    bool FillBuffer(unsigned buffer);
    void UnqueueAll();
    /// Not paused, a source, and OpenAL plays it.
    bool IsSourcePlaying();
    /// Buffers queued on the source (0 without one).
    int GetQueuedBuffers();
    /// Milliseconds of the whole sound; 0 without a source.
    int GetLength();
    /// Milliseconds the listener has heard.
    int GetOffset();
    /// Loudness near the play position, 0..1.
    float GetLevel();

    void SetGain(float gain);
    void SetPosition(float x, float y, float z);
    void SetRolloffFactor(float factor);
    void SetReferenceDistance(float distance);
    void SetVolumePercent(int percent);

    bool m_bLoop = false;
    bool m_bEndReached = true;
    unsigned m_alBuffers[2] = {0, 0};
    unsigned m_alSource = 0; ///< 0: no source, every OpenAL call is skipped
    wxString m_sFilePath;
    std::unique_ptr<uint8_t[]> m_pBlocks[2]; ///< the last PCM of each buffer, for the level
    int m_iBlockBytes[2] = {0, 0};
    int m_iQueuedBytes = 0; ///< PCM bytes of the buffers on the source's queue
    int m_iRefilled = 0;    ///< buffers the last Refill took back from the source
    std::unique_ptr<soundengine::AudioDataSource> m_pSource;
    int m_eState = eStreamStopped;
};

/// The process-wide listener volume (0..100) that the stream's setter keeps.
void SetListenerVolume(int volume);
int GetListenerVolume();

class TFFMPEGSoundItem : public TSoundItem
{
  public:
    TFFMPEGSoundItem() = default;
    ~TFFMPEGSoundItem() override;

    void Play() override;
    void Stop() override;
    void ApplyGain() override;
    void Mute() override;
    void SetFadeFactor(float factor) override;
    int GetVolume() override;
    int GetBalance() override;
    int GetBalancePercent() override;
    bool IsPlaying() override;
    int GetOffset() override;
    int GetDuration() override;
    float GetLevel() override;
    bool IsLooped() override;
    void Pause() override;

    std::unique_ptr<TSoundStream> m_pStream;
    int m_iVolume = 100;
    float m_fEffectiveVolume = 100.0f;
    float m_fBalance = 0.0f;
    int m_iOffset = 0;
    TMemoryFile m_File;
};

/// What the audio thread shares with its owner.
struct TAudioThreadArgs {
    TSoundList* m_pSounds = nullptr;
    wxMutex* m_pMutex = nullptr;
    soundengine::TBusPlayers* m_pBusPlayers = nullptr;
    std::atomic<bool> m_bRunning{true};
};

class TSoundFFMPEG : public TSoundBase
{
  public:
    /// Opens the device when none was tried yet and starts the audio thread.
    TSoundFFMPEG();
    /// Joins the audio thread before any item is deleted.
    ~TSoundFFMPEG() override;

    int PlayFile(const wxString& path, int volume, int balance, bool loop, bool reuse, bool fadeIn, int kind,
                 int offsetMs) override;
    void Update() override;
    bool IsDeviceOpen() override;
    void ApplyVolumes(int music, int sound, int speech, int movie, int global) override;
    bool SetItemProperties(TSoundItem* item, int volume, int balance, int kind, bool loop, int seek) override;

    /// The audio thread: refills every stream and steps the bus players each pass, then sleeps
    /// 2 ms; destroys the players left when it ends; returns 0.
    static int AudioThreadMain(void* args);
    /// One pass of the audio thread over the list under its mutex, then over the bus players
    /// (none: skipped) with the mutex still held.
    static void AudioPass(TSoundList& sounds, wxMutex& mutex, soundengine::TBusPlayers* players = nullptr);

    /// Streams of the items the last Update marked finished.
    const std::vector<TSoundStream*>& GetFinished() const { return m_vecFinished; }

  protected:
    void OnItemDeleting(TSoundItem& item) override;

  private:
    /// Sets up an item's fields and starts its stream (a reused one is listed: caller holds m_mutex).
    void StartItem(TFFMPEGSoundItem& item, bool created, const wxString& part, int volume, int balance, bool loop,
                   bool reuse, bool fadeIn, int kind, int offsetMs);

    float m_fGlobalGain = 100.0f;
    std::unique_ptr<TAudioThreadArgs> m_pThreadArgs;
    SDL_Thread* m_pThread = nullptr;
    std::vector<TSoundStream*> m_vecFinished;
};
