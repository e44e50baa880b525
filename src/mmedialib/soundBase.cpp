#include "mmedialib/soundBase.h"

#include "baselib/format.h"
#include "baselib/log.h"

const char16_t* GetFadeName(int fade)
{
    switch (fade) {
    case eFadeNo:
        return u"No Fade";
    case eFadeIn:
        return u"Fade In";
    case eFadeOut:
        return u"Fade Out";
    case eFadeInAndOut:
        return u"Fade InAndOut";
    case eFadeToNew:
        return u"Fade To New";
    case eFadeKeep:
        return u"Keep";
    default:
        return u"";
    }
}

TSoundItem* TSoundBase::FindSoundById(int id)
{
    for (auto& item : m_lstSounds)
        if (!item->m_bRemoved && !item->m_bStopped && item->m_iId == id)
            return item.get();
    return nullptr;
}

TSoundItem* TSoundBase::FindSoundByPath(const wxString& path)
{
    const wxString part = SoundPathPart(path);
    for (auto& item : m_lstSounds)
        if (!item->m_bRemoved && !item->m_bStopped && item->m_sPath.CmpNoCase(part) == 0)
            return item.get();
    return nullptr;
}

TSoundItem* TSoundBase::FindStoppedSound(const wxString& path)
{
    for (auto& item : m_lstSounds)
        if (!item->m_bRemoved && item->m_bStopped && item->m_sPath.IsSameAs(path))
            return item.get();
    return nullptr;
}

TSoundList::iterator TSoundBase::EraseItem(TSoundList::iterator it)
{
    (*it)->Stop();
    OnItemDeleting(**it);
    return m_lstSounds.erase(it);
}

void TSoundBase::RemoveItem(TSoundItem* item)
{
    wxMutexLocker lock(m_mutex);
    for (auto it = m_lstSounds.begin(); it != m_lstSounds.end(); ++it) {
        if (it->get() == item) {
            EraseItem(it);
            return;
        }
    }
}

void TSoundBase::RemoveFadedOut()
{
    wxMutexLocker lock(m_mutex);
    for (auto it = m_lstSounds.begin(); it != m_lstSounds.end();) {
        if ((*it)->m_eFadeRole == eFadeOut) {
            it = EraseItem(it);
        } else {
            ++it;
        }
    }
}

void TSoundBase::StartFadeIns()
{
    wxMutexLocker lock(m_mutex);
    for (auto& item : m_lstSounds) {
        if (item->m_eFadeRole != eFadeIn)
            continue;
        if (m_bMuted)
            item->Mute();
        item->Play();
    }
}

void TSoundBase::FinishFade()
{
    wxMutexLocker lock(m_mutex);
    for (auto& item : m_lstSounds) {
        if (item->m_eFadeRole == eFadeIn) {
            if (!m_bMuted)
                item->ApplyGain();
            item->m_eFadeRole = eFadeNo;
        } else if (item->m_eFadeRole == eFadeKeep) {
            item->m_eFadeRole = eFadeNo;
        }
    }
    m_eSoundFade = eFadeNo;
}

void TSoundBase::ResumeItem(TSoundItem& item)
{
    item.m_bPaused = false;
    if (item.m_bStopped)
        return;
    if (m_bMuted)
        item.Mute();
    item.Play();
}

void TSoundBase::MuteAll(bool mute)
{
    wxMutexLocker lock(m_mutex);
    m_bMuted = mute;
    for (auto& item : m_lstSounds) {
        if (mute)
            item->Mute();
        else
            item->ApplyGain();
    }
}

void TSoundBase::ResumeKind(int kind)
{
    wxMutexLocker lock(m_mutex);
    for (auto& item : m_lstSounds)
        if (item->m_bPaused && item->m_iKind == kind)
            ResumeItem(*item);
}

void TSoundBase::PauseKind(int kind)
{
    wxMutexLocker lock(m_mutex);
    for (auto& item : m_lstSounds) {
        if (!item->m_bPaused && item->m_iKind == kind) {
            item->m_bPaused = true;
            item->Pause();
        }
    }
}

void TSoundBase::ResumeAll()
{
    wxMutexLocker lock(m_mutex);
    for (auto& item : m_lstSounds)
        if (item->m_bPaused)
            ResumeItem(*item);
}

void TSoundBase::PauseAll()
{
    wxMutexLocker lock(m_mutex);
    for (auto& item : m_lstSounds) {
        if (!item->m_bPaused) {
            item->m_bPaused = true;
            item->Pause();
        }
    }
}

void TSoundBase::StopAll()
{
    wxMutexLocker lock(m_mutex);
    while (!m_lstSounds.empty())
        EraseItem(m_lstSounds.begin());
}

void TSoundBase::StopItem(TSoundItem* item)
{
    if (item->m_bReusable) {
        item->Stop();
        item->m_bStopped = true;
    } else {
        RemoveItem(item);
    }
}

bool TSoundBase::StopSound(int id)
{
    wxMutexLocker lock(m_mutex);
    TSoundItem* item = FindSoundById(id);
    if (!item)
        return false;
    StopItem(item);
    return true;
}

void TSoundBase::StopSound(const wxString& path)
{
    wxMutexLocker lock(m_mutex);
    if (TSoundItem* item = FindSoundByPath(path))
        StopItem(item);
}

bool TSoundBase::TogglePause(int id)
{
    wxMutexLocker lock(m_mutex);
    TSoundItem* item = FindSoundById(id);
    if (!item)
        return false;
    if (item->m_bPaused) {
        ResumeItem(*item);
    } else {
        item->m_bPaused = true;
        item->Pause();
    }
    return true;
}

int TSoundBase::GetSoundId(const wxString& path)
{
    wxMutexLocker lock(m_mutex);
    TSoundItem* item = FindSoundByPath(path);
    return item && item->IsPlaying() ? item->m_iId : -1;
}

wxString TSoundBase::GetSoundPath(int id)
{
    wxMutexLocker lock(m_mutex);
    TSoundItem* item = FindSoundById(id);
    if (item && (item->IsPlaying() || item->m_bPaused))
        return item->m_sPath;
    return wxString();
}

bool TSoundBase::SetSoundProperties(int id, int volume, int balance, int kind, bool loop, int seek)
{
    wxMutexLocker lock(m_mutex);
    return SetItemProperties(FindSoundById(id), volume, balance, kind, loop, seek);
}

bool TSoundBase::SetSoundProperties(const wxString& path, int volume, int balance, int kind, bool loop, int seek)
{
    wxMutexLocker lock(m_mutex);
    return SetItemProperties(FindSoundByPath(path), volume, balance, kind, loop, seek);
}

bool TSoundBase::IsPlaying(int id)
{
    wxMutexLocker lock(m_mutex);
    TSoundItem* item = FindSoundById(id);
    return item && !item->m_bPaused && item->IsPlaying();
}

bool TSoundBase::IsPlaying(const wxString& path)
{
    wxMutexLocker lock(m_mutex);
    TSoundItem* item = FindSoundByPath(path);
    return item && !item->m_bPaused && item->IsPlaying();
}

bool TSoundBase::IsPaused(int id)
{
    return QueryById(id, false, [](TSoundItem& item) { return item.m_bPaused; });
}

int TSoundBase::GetVolume(int id)
{
    return QueryById(id, -1, [](TSoundItem& item) { return item.GetVolume(); });
}

int TSoundBase::GetBalance(int id)
{
    return QueryById(id, 0, [](TSoundItem& item) { return item.GetBalance(); });
}

int TSoundBase::GetBalancePercent(int id)
{
    return QueryById(id, 0, [](TSoundItem& item) { return item.GetBalancePercent(); });
}

int TSoundBase::GetOffset(int id)
{
    return QueryById(id, -1, [](TSoundItem& item) { return item.GetOffset(); });
}

int TSoundBase::GetDuration(int id)
{
    return QueryById(id, -1, [](TSoundItem& item) { return item.GetDuration(); });
}

float TSoundBase::GetLevel(int id)
{
    return QueryById(id, 0.0f, [](TSoundItem& item) { return item.GetLevel(); });
}

bool TSoundBase::IsLooped(int id)
{
    return QueryById(id, false, [](TSoundItem& item) { return item.IsLooped(); });
}

void TSoundBase::PlayBusSound(const std::vector<TZorObjRef>& audioObjects)
{
    // Only the bus mutexes: trees are built while the audio thread goes on refilling streams.
    m_busPlayers.Start(audioObjects);
}

void TSoundBase::UpdateBuses()
{
    m_busPlayers.Update();
}

void TSoundBase::KeepSound(const wxString& path)
{
    wxMutexLocker lock(m_mutex);
    if (TSoundItem* item = FindSoundByPath(path))
        item->m_eFadeRole = eFadeKeep;
}

void TSoundBase::FadeOutSound(const wxString& path)
{
    wxMutexLocker lock(m_mutex);
    TSoundItem* item = FindSoundByPath(path);
    if (item && item->m_eFadeRole == eFadeNo)
        item->m_eFadeRole = eFadeOut;
}

void TSoundBase::CancelFade()
{
    wxMutexLocker lock(m_mutex);
    if (m_eSoundFade == eFadeNo)
        return;
    RemoveFadedOut();
    if (m_eSoundFade == eFadeOut || m_eSoundFade == eFadeInAndOut || m_eSoundFade == eFadeToNew)
        StartFadeIns();
    FinishFade();
}

void TSoundBase::StartFade(int mode, int durationMs, bool fadeOutAll)
{
    wxMutexLocker lock(m_mutex);
    Assert(m_eSoundFade == eFadeNo, "m_eSoundFade == eFadeNo", "soundBase", 475);
    m_eSoundFade = mode;
    m_fFadeDuration = static_cast<float>(mode == eFadeInAndOut ? durationMs >> 1 : durationMs);
    if (fadeOutAll)
        for (auto& item : m_lstSounds)
            if (item->m_eFadeRole == eFadeNo)
                item->m_eFadeRole = eFadeOut;
    if (mode == eFadeNo || mode == eFadeIn)
        RemoveFadedOut();
    if (mode == eFadeNo || mode == eFadeIn || mode == eFadeToNew)
        StartFadeIns();
    if (mode == eFadeNo)
        FinishFade();
    m_FadeWatch.Start();
}

void TSoundBase::UpdateFade(bool finish)
{
    wxMutexLocker lock(m_mutex);
    if (m_eSoundFade == eFadeNo)
        return;
    const float elapsed = static_cast<float>(m_FadeWatch.Time());
    if (elapsed >= m_fFadeDuration || finish) {
        RemoveFadedOut();
        if (m_eSoundFade == eFadeInAndOut) {
            StartFadeIns();
            m_eSoundFade = eFadeIn;
            m_FadeWatch.Start();
        } else {
            if (m_eSoundFade == eFadeOut)
                StartFadeIns();
            FinishFade();
        }
        return;
    }
    if (m_bMuted)
        return;
    const float factor = elapsed / m_fFadeDuration;
    const bool fadingOut = m_eSoundFade == eFadeOut || m_eSoundFade == eFadeInAndOut || m_eSoundFade == eFadeToNew;
    const bool fadingIn = m_eSoundFade == eFadeIn || m_eSoundFade == eFadeToNew;
    for (auto& item : m_lstSounds) {
        if (item->m_eFadeRole == eFadeOut && fadingOut)
            item->SetFadeFactor(1.0f - factor);
        else if (item->m_eFadeRole == eFadeIn && fadingIn)
            item->SetFadeFactor(factor);
    }
}

void TSoundBase::ReportSounds(std::vector<wxString>& lines)
{
    wxMutexLocker lock(m_mutex);
    if (m_lstSounds.empty()) {
        lines.emplace_back(u"No Loaded Sounds");
        return;
    }
    if (m_eSoundFade != eFadeNo) {
        lines.push_back(wxString(u"Current Sound Fade: ") + GetFadeName(m_eSoundFade));
        lines.emplace_back();
    }
    lines.emplace_back(u"Loaded Sounds:");
    const auto flag = [](bool value) { return value ? u"True" : u"False"; };
    for (auto& item : m_lstSounds) {
        if (item->m_bRemoved)
            continue;
        lines.push_back(wxString::Format(u"Sound File: %s", item->m_sPath));
        lines.push_back(wxString::Format(u"Volume: %ld, Balance: %ld, Paused: %s, Stopped: %s", item->GetVolume(),
                                         item->GetBalance(), flag(item->m_bPaused), flag(item->m_bStopped)));
        lines.push_back(wxString::Format(u"Streamed: %s, Sound Fade: %s", flag(!item->m_bReusable),
                                         GetFadeName(item->m_eFadeRole)));
        lines.emplace_back();
    }
}
