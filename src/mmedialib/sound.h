#pragma once
// The one entry to sound: the disabled and mute switches, the five volumes, the
// current background music and the fade state, music/sound/speech requests turned
// into PlayFile calls, and the answers to sound signals. The sound list lives in
// TSoundBase (soundBase.h), the output in TSoundFFMPEG.

#include <atomic>
#include <vector>

#include "baselib/stopwatch.h"
#include "baselib/wxstring.h"
#include "datastruct/events.h"
#include "datastruct/zorobjref.h"

/// Sound kinds; the kind selects the volume that scales a sound.
enum eSoundKind : int {
    eSoundMusic = 0,
    eSoundEffect = 1,
    eSoundSpeech = 2,
    eSoundEffectKept = 3,
    eSoundMovie = 4,
    eSoundGlobal = 5,
};

/// Fade modes of the sound system and fade roles of its items (one numbering).
enum eSoundFade : int {
    eFadeNo = 0,
    eFadeIn = 1,
    eFadeOut = 2,
    eFadeInAndOut = 3,
    eFadeToNew = 4,
    eFadeKeep = 10, ///< item role only
};

class TSoundInterface : public TSignalSlot
{
  public:
    TSoundInterface() = default;
    ~TSoundInterface() override = default;
    TSoundInterface(const TSoundInterface&) = delete;
    TSoundInterface& operator=(const TSoundInterface&) = delete;

    /// Answers the sound signals (eSoundSignal); any other code asserts and leaves reply code 0.
    void HandleSignal(const TSignal& message, TSignal& reply) override;

    virtual void MuteAll(bool mute) = 0;
    virtual void ResumeKind(int kind) = 0;
    virtual void PauseKind(int kind) = 0;
    virtual void ResumeAll() = 0;
    virtual void PauseAll() = 0;
    virtual void StopAll() = 0;
    /// Starts a file; the new (or reused) sound's id, or -1. Volume 0..100, balance -100..100.
    virtual int PlayFile(const wxString& path, int volume, int balance, bool loop, bool reuse, bool fadeIn,
                         int kind, int offsetMs) = 0;
    virtual bool StopSound(int id) = 0;
    virtual void StopSound(const wxString& path) = 0;
    virtual bool TogglePause(int id) = 0;
    virtual int GetSoundId(const wxString& path) = 0;
    virtual wxString GetSoundPath(int id) = 0;
    virtual bool SetSoundProperties(int id, int volume, int balance, int kind, bool loop, int seek) = 0;
    virtual bool SetSoundProperties(const wxString& path, int volume, int balance, int kind, bool loop,
                                    int seek) = 0;
    virtual bool IsPlaying(int id) = 0;
    virtual bool IsPlaying(const wxString& path) = 0;
    virtual bool IsPaused(int id) = 0;
    virtual int GetVolume(int id) = 0;
    virtual int GetBalance(int id) = 0;
    /// The balance as it was set, -100..100 (GetBalance truncates it to -1, 0 or 1); 0 without
    /// the sound.
    virtual int GetBalancePercent(int id) { return GetBalance(id) * 100; }
    virtual int GetOffset(int id) = 0;
    virtual int GetDuration(int id) = 0;
    virtual float GetLevel(int id) = 0;
    virtual bool IsLooped(int id) = 0;
    /// Makes the playing audio-bus trees match the audio objects (rows of AudioBusses).
    virtual void PlayBusSound(const std::vector<TZorObjRef>& audioObjects) = 0;
    /// Once per frame after painting: feeds and cleans the audio-bus players.
    virtual void UpdateBuses() = 0;
    virtual void CancelFade() = 0;
    virtual void StartFade(int mode, int durationMs, bool fadeOutAll) = 0;
    virtual void UpdateFade(bool finish) = 0;
    /// Appends the console's report of the loaded sounds.
    virtual void ReportSounds(std::vector<wxString>& lines) = 0;
    virtual void KeepSound(const wxString& path) = 0;
    /// Once per game update: collects and deletes finished sounds.
    virtual void Update() = 0;
    virtual bool IsDeviceOpen() = 0;
    virtual void FadeOutSound(const wxString& path) = 0;
    /// New volumes (0..100, -1 unchanged) for music, sound, speech, movie and global.
    virtual void ApplyVolumes(int music, int sound, int speech, int movie, int global) = 0;

    void SetSoundDisabled(bool disabled) { m_bSoundDisabled = disabled; }
    bool IsSoundDisabled() const { return m_bSoundDisabled; }
    bool IsMuted() const { return m_bMuted.load(); }
    int GetMusicVolume() const { return m_iMusicVolume; }
    int GetSoundVolume() const { return m_iSoundVolume; }
    int GetSpeechVolume() const { return m_iSpeechVolume; }
    int GetMovieVolume() const { return m_iMovieVolume; }
    int GetGlobalVolume() const { return m_iGlobalVolume; }
    /// The current background music exactly as it was given to PlaySound.
    const wxString& GetMusicPath() const { return m_sMusicPath; }
    /// The fade in progress (eSoundFade).
    int GetFadeMode() const { return m_eSoundFade; }

    /// Each volume within 0..100 replaces the stored one; then ApplyVolumes with all five as given.
    void SetVolumes(int music, int sound, int speech, int movie, int global);
    /// value × the kind's volume / 100, truncated; an unknown kind asserts and gives 0.
    int ScaleByKindVolume(int value, int kind) const;
    /// Plays music (kind 0, replacing the current one, always looping), a sound or speech; the
    /// new id or -1 (disabled, the same music again, or a failed start). fade acts on music only.
    int PlaySound(const wxString& path, int volume, int balance, bool loop, int kind, bool fade, int offsetMs);
    /// Keeps the current music through the coming fade when path names the same file.
    void KeepMusic(const wxString& path);
    /// Fades out or stops the current music and forgets it.
    void StopMusic(bool fade);

  protected:
    bool m_bSoundDisabled = false;
    /// Read by the movie player's output thread (signal 0x1001).
    std::atomic<bool> m_bMuted{false};
    int m_eSoundFade = eFadeNo;
    TStopWatch m_FadeWatch;
    float m_fFadeDuration = 0.0f; ///< milliseconds of the current phase
    wxString m_sMusicPath;
    int m_iSoundVolume = 100;
    int m_iMusicVolume = 100;
    int m_iSpeechVolume = 100;
    int m_iMovieVolume = 100;
    int m_iGlobalVolume = 100;
};

/// The path cut before its first '#' (a virtual path's file part); the whole path without one.
wxString SoundPathPart(const wxString& path);

/// The process-wide sound system (borrowed), or null before the application installs it.
/// Main thread.
TSoundInterface* GetSoundInterface();
/// Installs the sound system (null removes it); it must outlive its use.
void SetSoundInterface(TSoundInterface* sound);
