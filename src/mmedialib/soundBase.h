#pragma once
// The list of sounds that exist at a moment (playing, paused, stopped for reuse or
// finished), the operations that need only the list, the console report and the
// fades that scene changes use. Items are known only as the abstract TSoundItem;
// the output (PlayFile, Update, the device) belongs to TSoundFFMPEG.

#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "baselib/thread.h"
#include "mmedialib/buses/audioBusPlayer.h"
#include "mmedialib/sound.h"

/// One sound of the list. The owning list deletes it; main thread, or the audio thread
/// under the sound-list mutex.
class TSoundItem
{
  public:
    TSoundItem() = default;
    virtual ~TSoundItem() = default;
    TSoundItem(const TSoundItem&) = delete;
    TSoundItem& operator=(const TSoundItem&) = delete;

    virtual void Play() = 0;
    virtual void Stop() = 0;
    /// Gain from the effective volume.
    virtual void ApplyGain() = 0;
    /// Gain 0.
    virtual void Mute() = 0;
    /// Gain = factor (0..1) times the effective volume.
    virtual void SetFadeFactor(float factor) = 0;
    /// The effective volume (scaled by the kind's volume), 0..100.
    virtual int GetVolume() = 0;
    /// -1, 0 or 1: the balance truncated toward zero.
    virtual int GetBalance() = 0;
    /// The balance as it was set, -100..100.
    virtual int GetBalancePercent() { return GetBalance() * 100; }
    virtual bool IsPlaying() = 0;
    /// Milliseconds heard so far.
    virtual int GetOffset() = 0;
    /// Milliseconds of the whole sound.
    virtual int GetDuration() = 0;
    /// Loudness near the play position, 0..1.
    virtual float GetLevel() = 0;
    virtual bool IsLooped() = 0;
    virtual void Pause() = 0;

    wxString m_sPath; ///< cut before its first '#'
    int m_iId = -1;
    bool m_bPaused = false;
    bool m_bStopped = false;  ///< stopped but kept for reuse
    bool m_bReusable = false; ///< kept loaded when stopped or ended
    bool m_bRemoved = false;  ///< finished; deleted by the next Update
    int m_eFadeRole = eFadeNo;
    int m_iKind = eSoundEffect;
};

using TSoundList = std::list<std::unique_ptr<TSoundItem>>;

/// The report text of a fade mode or role; empty for other values.
const char16_t* GetFadeName(int fade);

class TSoundBase : public TSoundInterface
{
  public:
    TSoundBase() = default;
    ~TSoundBase() override = default;

    void MuteAll(bool mute) override;
    void ResumeKind(int kind) override;
    void PauseKind(int kind) override;
    void ResumeAll() override;
    void PauseAll() override;
    void StopAll() override;
    bool StopSound(int id) override;
    void StopSound(const wxString& path) override;
    bool TogglePause(int id) override;
    int GetSoundId(const wxString& path) override;
    wxString GetSoundPath(int id) override;
    bool SetSoundProperties(int id, int volume, int balance, int kind, bool loop, int seek) override;
    bool SetSoundProperties(const wxString& path, int volume, int balance, int kind, bool loop, int seek) override;
    bool IsPlaying(int id) override;
    bool IsPlaying(const wxString& path) override;
    bool IsPaused(int id) override;
    int GetVolume(int id) override;
    int GetBalance(int id) override;
    int GetBalancePercent(int id) override;
    int GetOffset(int id) override;
    int GetDuration(int id) override;
    float GetLevel(int id) override;
    bool IsLooped(int id) override;
    void PlayBusSound(const std::vector<TZorObjRef>& audioObjects) override;
    void UpdateBuses() override;
    void CancelFade() override;
    void StartFade(int mode, int durationMs, bool fadeOutAll) override;
    void UpdateFade(bool finish) override;
    void ReportSounds(std::vector<wxString>& lines) override;
    void KeepSound(const wxString& path) override;
    void FadeOutSound(const wxString& path) override;

    /// Applies volume, balance and loop to an item (none: false) and seeks when seek is not 0.
    virtual bool SetItemProperties(TSoundItem* item, int volume, int balance, int kind, bool loop, int seek) = 0;

    /// Read access without the mutex: only the main thread changes the list, but the audio
    /// thread writes the streams' fields, so reading those needs VisitSoundList.
    const TSoundList& GetSoundList() const { return m_lstSounds; }
    /// Calls visit(list) under the sound-list mutex (the diagnostics overlay's rows).
    template <class F>
    void VisitSoundList(F visit)
    {
        wxMutexLocker lock(m_mutex);
        visit(std::as_const(m_lstSounds));
    }
    /// The audio-bus players: stepped by the audio thread, started and updated by the main thread.
    soundengine::TBusPlayers& GetBusPlayers() { return m_busPlayers; }

  protected:
    /// Lookups; callers hold m_mutex. Removed items are skipped.
    TSoundItem* FindSoundById(int id);
    /// Cut before '#', compared without regard to case; not stopped.
    TSoundItem* FindSoundByPath(const wxString& path);
    /// Stopped, path exactly equal.
    TSoundItem* FindStoppedSound(const wxString& path);

    /// Called (under m_mutex) just before an item of the list is deleted, after its Stop.
    virtual void OnItemDeleting(TSoundItem& item) { (void)item; }
    /// Stops and deletes the item at it; the next position.
    TSoundList::iterator EraseItem(TSoundList::iterator it);
    /// Stops, deletes and unlinks the item.
    void RemoveItem(TSoundItem* item);
    void RemoveFadedOut();
    void StartFadeIns();
    void FinishFade();

    TSoundList m_lstSounds;
    wxMutex m_mutex; ///< the sound-list mutex (recursive)
    soundengine::TBusPlayers m_busPlayers;

  private:
    /// query's answer on the item with the id, under the mutex; none when there is no such item.
    template <class T, class F>
    T QueryById(int id, T none, F query)
    {
        wxMutexLocker lock(m_mutex);
        TSoundItem* item = FindSoundById(id);
        return item ? query(*item) : none;
    }
    /// Resumes one paused item (muted first when all sounds are muted).
    void ResumeItem(TSoundItem& item);
    void StopItem(TSoundItem* item);
};
