#include "mmedialib/sound.h"

#include "baselib/log.h"

wxString SoundPathPart(const wxString& path)
{
    return path.BeforeFirst(u'#');
}

void TSoundInterface::HandleSignal(const TSignal& message, TSignal& reply)
{
    reply = TSignal();
    const auto answer = [&](int value) {
        reply.m_iCode = message.m_iCode;
        reply.m_iValues[0] = value;
    };
    switch (message.m_iCode) {
    case eSoundSignalIsPlaying:
        answer(IsPlaying(message.m_strText) ? 1 : 0);
        break;
    case eSoundSignalIsMuted:
        answer(m_bMuted.load() ? 1 : 0);
        break;
    case eSoundSignalMute:
        MuteAll(message.m_iValues[0] != 0);
        break;
    case eSoundSignalIsDisabled:
        answer(m_bSoundDisabled ? 1 : 0);
        break;
    case eSoundSignalGetMusicVolume:
        answer(m_iMusicVolume);
        break;
    case eSoundSignalGetSpeechVolume:
        answer(m_iSpeechVolume);
        break;
    case eSoundSignalGetMovieVolume:
        answer(m_iMovieVolume);
        break;
    case eSoundSignalGetGlobalVolume:
        answer(m_iGlobalVolume);
        break;
    case eSoundSignalPlay:
        PlaySound(message.m_strText, message.m_iValues[0], message.m_iValues[1], message.m_iValues[2] != 0,
                  message.m_iValues[3], true, 0);
        break;
    case eSoundSignalStop:
        StopSound(message.m_strText);
        break;
    case eSoundSignalUpdateFade:
        UpdateFade(message.m_iValues[0] != 0);
        break;
    case eSoundSignalIsDeviceOpen:
        answer(IsDeviceOpen() ? 1 : 0);
        break;
    default:
        Assert(false, "false", "sound", 119);
        break;
    }
}

void TSoundInterface::SetVolumes(int music, int sound, int speech, int movie, int global)
{
    const auto store = [](int& volume, int value) {
        if (static_cast<unsigned>(value) <= 100)
            volume = value;
    };
    store(m_iMusicVolume, music);
    store(m_iSoundVolume, sound);
    store(m_iSpeechVolume, speech);
    store(m_iMovieVolume, movie);
    store(m_iGlobalVolume, global);
    ApplyVolumes(music, sound, speech, movie, global);
}

int TSoundInterface::ScaleByKindVolume(int value, int kind) const
{
    int volume = 0;
    switch (kind) {
    case eSoundMusic:
        volume = m_iMusicVolume;
        break;
    case eSoundEffect:
    case eSoundEffectKept:
        volume = m_iSoundVolume;
        break;
    case eSoundSpeech:
        volume = m_iSpeechVolume;
        break;
    case eSoundMovie:
        volume = m_iMovieVolume;
        break;
    case eSoundGlobal:
        volume = m_iGlobalVolume;
        break;
    default:
        Assert(false, "false", "sound", 365);
        return 0;
    }
    // Wide: callers pass a volume that is not always clamped yet.
    return static_cast<int>(static_cast<int64_t>(value) * volume / 100);
}

int TSoundInterface::PlaySound(const wxString& path, int volume, int balance, bool loop, int kind, bool fade,
                               int offsetMs)
{
    if (m_bSoundDisabled)
        return -1;
    if (kind != eSoundMusic)
        return PlayFile(path, volume, balance, loop, kind == eSoundEffectKept, false, kind, offsetMs);

    if (SoundPathPart(path).IsSameAs(SoundPathPart(m_sMusicPath))) {
        if (fade)
            KeepSound(m_sMusicPath);
        return -1;
    }
    if (fade)
        FadeOutSound(m_sMusicPath);
    m_sMusicPath = path;
    return PlayFile(m_sMusicPath, volume, balance, true, false, fade, eSoundMusic, offsetMs);
}

void TSoundInterface::KeepMusic(const wxString& path)
{
    if (SoundPathPart(path).IsSameAs(SoundPathPart(m_sMusicPath)))
        KeepSound(m_sMusicPath);
}

void TSoundInterface::StopMusic(bool fade)
{
    if (m_sMusicPath.empty())
        return;
    if (fade)
        FadeOutSound(m_sMusicPath);
    else
        StopSound(m_sMusicPath);
    m_sMusicPath.clear();
}

namespace {
TSoundInterface* s_pSoundInterface = nullptr;
}

TSoundInterface* GetSoundInterface()
{
    return s_pSoundInterface;
}

void SetSoundInterface(TSoundInterface* sound)
{
    s_pSoundInterface = sound;
}
