/*
 * Stands in for the audio output, so that the list logic of TSoundBase can be tested without a
 * device. TSoundBase drives the items through their virtual methods, and these turn the gain into
 * the plain number m_fGain and the play state into a flag. PlayFile works under the list's mutex:
 * it takes a stopped item or appends one, scales the volume by the kind and then sets gain and
 * fade role. Item and Count read the list without the lock, so they suit tests on a single thread.
 */
#pragma once
// A sound list whose items and output are fakes: items record their gain and play
// state, PlayFile appends an item per new file, the output calls are recorded.

#include <array>
#include <string>
#include <vector>

#include "mmedialib/soundBase.h"

class TFakeSoundItem : public TSoundItem
{
  public:
    void Play() override
    {
        m_bPlaying = true;
        m_calls.push_back("Play");
    }
    void Stop() override
    {
        m_bPlaying = false;
        m_calls.push_back("Stop");
    }
    void ApplyGain() override { m_fGain = m_iEffectiveVolume / 100.0f; }
    void Mute() override { m_fGain = 0.0f; }
    // The factor scales the item's own volume: 80 at 0.5 gives 0.4. Muting is not considered here,
    // so the caller has to.
    void SetFadeFactor(float factor) override { m_fGain = m_iEffectiveVolume * factor / 100.0f; }
    int GetVolume() override { return m_iEffectiveVolume; }
    // Cut toward zero: the stored -0.99 gives 0 and just a full -1 gives -1.
    int GetBalance() override { return static_cast<int>(m_fBalance); }
    bool IsPlaying() override { return m_bPlaying; }
    int GetOffset() override { return 0; }
    int GetDuration() override { return 1000; }
    float GetLevel() override { return 0.5f; }
    bool IsLooped() override { return m_bLoop; }
    void Pause() override
    {
        // Same flag as in Stop. Paused and stopped differ by m_bPaused and m_bStopped, which this
        // method leaves alone.
        m_bPlaying = false;
        m_calls.push_back("Pause");
    }

    int m_iEffectiveVolume = 100;
    float m_fBalance = 0.0f;
    float m_fGain = 1.0f;
    bool m_bPlaying = false;
    bool m_bLoop = false;
    std::vector<std::string> m_calls;
};

class TFakeSound : public TSoundBase
{
  public:
    int PlayFile(const wxString& path, int volume, int balance, bool loop, bool reuse, bool fadeIn, int kind,
                 int offsetMs) override
    {
        (void)offsetMs;
        wxMutexLocker lock(m_mutex);
        const wxString part = SoundPathPart(path);
        TFakeSoundItem* item = reuse ? static_cast<TFakeSoundItem*>(FindStoppedSound(part)) : nullptr;
        if (!item) {
            m_lstSounds.push_back(std::make_unique<TFakeSoundItem>());
            item = static_cast<TFakeSoundItem*>(m_lstSounds.back().get());
            // Ids count up from 0 for new items; a reused item keeps its id.
            item->m_iId = m_iNextId++;
        }
        item->m_bReusable = reuse;
        // A reused item arrives with m_bStopped set, and lookups by path would go on skipping it.
        item->m_bPaused = item->m_bStopped = item->m_bRemoved = false;
        item->m_sPath = part;
        item->m_iKind = kind;
        item->m_bLoop = loop;
        // Must come before the gain is set, which is computed from the effective volume stored
        // here.
        SetItemProperties(item, volume, balance, kind, loop, 0);
        item->m_eFadeRole = fadeIn ? eFadeIn : eFadeNo;
        if (fadeIn)
            item->Mute();
        else
            item->m_fGain = m_bMuted ? 0.0f : item->m_iEffectiveVolume / 100.0f;
        item->Play();
        // Records the path with its tail, while the item holds the part before the hash.
        m_played.push_back({path.ToUTF8(), kind, fadeIn, loop});
        return item->m_iId;
    }
    bool SetItemProperties(TSoundItem* item, int volume, int balance, int kind, bool loop, int seek) override
    {
        (void)seek;
        if (!item)
            return false;
        auto* fake = static_cast<TFakeSoundItem*>(item);
        fake->m_iEffectiveVolume = ScaleByKindVolume(volume, kind);
        fake->m_fBalance = balance / 100.0f;
        // Can switch looping on but not off.
        fake->m_bLoop = fake->m_bLoop || loop;
        return true;
    }
    void Update() override {}
    bool IsDeviceOpen() override { return m_bDeviceOpen; }
    void ApplyVolumes(int music, int sound, int speech, int movie, int global) override
    {
        // Kept as passed, with -1 and values out of range.
        m_applied.push_back({music, sound, speech, movie, global});
    }

    /// The item with the id, searched in the whole list; null when none.
    TFakeSoundItem* Item(int id)
    {
        for (auto& item : m_lstSounds)
            if (item->m_iId == id)
                return static_cast<TFakeSoundItem*>(item.get());
        return nullptr;
    }
    size_t Count() const { return m_lstSounds.size(); }
    std::vector<wxString> Report()
    {
        std::vector<wxString> lines;
        ReportSounds(lines);
        return lines;
    }

    struct TPlayed {
        std::string m_path;
        int m_iKind;
        bool m_bFadeIn;
        bool m_bLoop;
    };
    std::vector<TPlayed> m_played;
    std::vector<std::array<int, 5>> m_applied;
    bool m_bDeviceOpen = true;
    int m_iNextId = 0;
};
