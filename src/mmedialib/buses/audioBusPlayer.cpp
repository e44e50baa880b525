/*
 * Streams blocks rendered by a bus tree into OpenAL and hands the players between two threads.
 * Start builds players on the main thread and puts them on the active list; Step, on the audio
 * thread, updates each one, which sets its gain and refills the buffers OpenAL has played. A
 * player whose update returns false moves to the finished list, and the main thread's Update
 * destroys it there. Steps have to come often enough that the two queued buffers do not run out.
 */
#include "mmedialib/buses/audioBusPlayer.h"

#include <algorithm>

#include <AL/al.h>

#include "baselib/stopwatch.h"

namespace soundengine {

namespace {

constexpr int kFadeOutMs = 400;
/// More processed buffers than two buffers can give means the source is broken: the player ends.
constexpr int kMaxProcessedBuffers = 100;

// Cut to 32 bits, the count may be negative, so whether a fade runs is told by the duration and
// not by the start time.
int TickCount()
{
    return static_cast<int>(static_cast<uint32_t>(StopWatchNow()));
}

} // namespace

AudioBusPlayer::AudioBusPlayer(std::unique_ptr<AudioBus> root) : m_pRoot(std::move(root))
{
    alGenBuffers(2, m_buffers);
    alGenSources(1, &m_source);
    const float orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);
    alSourcef(m_source, AL_PITCH, 1.0f);
    alSourcef(m_source, AL_GAIN, 1.0f);
    alSource3f(m_source, AL_POSITION, 0.0f, -0.1f, 0.0f);
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(m_source, AL_REFERENCE_DISTANCE, 1.0f);
    // With no rolloff, distance does not weaken the sound and the source's gain alone sets the
    // volume.
    alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(m_source, AL_LOOPING, AL_FALSE);
    m_pBuffer = std::make_unique<float[]>(kBusBlockFloats);
}

AudioBusPlayer::~AudioBusPlayer()
{
    // The source goes first: OpenAL refuses to delete buffers that are still queued on one.
    alSourceStop(m_source);
    alDeleteSources(1, &m_source);
    alDeleteBuffers(2, m_buffers);
    m_pRoot.reset();
    m_pBuffer.reset();
    m_object.Clear();
}

void AudioBusPlayer::FadeOut(int ms)
{
    m_iFadeDuration = ms;
    m_iFadeStart = TickCount();
}

void AudioBusPlayer::FillBuffer(unsigned buffer)
{
    // The root may write less than a block, or nothing at all, as a sound bus without a source
    // does; the rest then plays as silence.
    std::fill_n(m_pBuffer.get(), kBusBlockFloats, 0.0f);
    m_pRoot->Process(m_pBuffer.get(), kBusBlockFloats);
    alBufferData(buffer, kBusBufferFormat, m_pBuffer.get(), kBusBlockFloats * sizeof(float), kBusSampleRate);
}

void AudioBusPlayer::CancelFade()
{
    m_iFadeDuration = -1;
    m_iFadeStart = -1;
}

bool AudioBusPlayer::Update()
{
    const float gain = m_pRoot->m_fGain;
    if (m_iFadeDuration == -1) {
        alSourcef(m_source, AL_GAIN, gain);
    } else {
        // A zero-length fade is over at once.
        double f = m_iFadeDuration > 0 ? double(TickCount() - m_iFadeStart) / double(m_iFadeDuration) : 1.0;
        // The gain falls in a straight line: 100 ms into a 400 ms fade f is 0.25, and a root gain
        // of 0.8 is set as 0.6. At 1 the source is silenced before the player reports its end.
        f = std::min(f, 1.0);
        alSourcef(m_source, AL_GAIN, static_cast<float>(gain * (1.0 - f)));
        if (f >= 1.0)
            return false;
    }
    ALint state = AL_INITIAL;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // A source that has never played gets both buffers filled and queued before it starts.
    if (state == AL_INITIAL) {
        FillBuffer(m_buffers[0]);
        FillBuffer(m_buffers[1]);
        alSourceQueueBuffers(m_source, 2, m_buffers);
        alSourcePlay(m_source);
        return true;
    }
    // The queue ran dry between two steps, and a stopped source does not resume by itself.
    if (state == AL_STOPPED)
        alSourcePlay(m_source);
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    if (processed > kMaxProcessedBuffers)
        return false;
    // Each buffer is unqueued before it is refilled, since OpenAL does not let a queued buffer's
    // data change, and goes to the back, which keeps the blocks in order.
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_source, 1, &buffer);
        FillBuffer(buffer);
        alSourceQueueBuffers(m_source, 1, &buffer);
    }
    return true;
}

TBusPlayers::~TBusPlayers()
{
    Shutdown();
    wxMutexLocker lock(m_finishedMutex);
    m_finished.clear();
}

void TBusPlayers::Start(std::vector<TZorObjRef> objects)
{
    // One player per object, however often the list names it.
    for (auto it = objects.begin(); it != objects.end(); ++it)
        objects.erase(std::remove(std::next(it), objects.end(), *it), objects.end());
    {
        // With A and C listed and playing, a new list of A and B keeps A, fades C out and leaves
        // only B to be built. Players that were not listed are never faded here, but one with a
        // named object still prevents a second player for it.
        wxMutexLocker lock(m_activeMutex);
        for (auto& player : m_active) {
            const auto it = std::find(objects.begin(), objects.end(), player->m_object);
            if (it != objects.end()) {
                objects.erase(it);
                // Listed again while it fades out (a quick return to the scene): it plays on,
                // where a new player would never be started for it.
                if (player->m_bListed)
                    player->CancelFade();
            } else if (player->m_bListed) {
                player->FadeOut(kFadeOutMs);
            }
        }
    }
    // Trees are built outside the locks: the audio thread keeps playing meanwhile.
    std::vector<std::unique_ptr<AudioBusPlayer>> started;
    for (const TZorObjRef& object : objects) {
        std::unique_ptr<AudioBus> root = BuildAudioBusTree(object);
        if (!root)
            continue;
        auto player = std::make_unique<AudioBusPlayer>(std::move(root));
        // Set before the player joins the active list, where the audio thread can reach it.
        player->m_object = object;
        player->m_bListed = true;
        started.push_back(std::move(player));
    }
    if (started.empty())
        return;
    wxMutexLocker lock(m_activeMutex);
    for (auto& player : started)
        m_active.push_back(std::move(player));
}

void TBusPlayers::Update()
{
    {
        wxMutexLocker lock(m_activeMutex);
        for (auto& player : m_active)
            player->GetRoot()->UpdateParameters();
    }
    wxMutexLocker lock(m_finishedMutex);
    m_finished.clear();
}

void TBusPlayers::Step()
{
    wxMutexLocker lock(m_activeMutex);
    for (auto it = m_active.begin(); it != m_active.end();) {
        if ((*it)->Update()) {
            ++it;
            continue;
        }
        {
            // Taken inside the active lock, in the order the class prescribes. Moving the player
            // leaves an empty pointer to erase, so nothing is destroyed in this loop.
            wxMutexLocker finishedLock(m_finishedMutex);
            m_finished.push_back(std::move(*it));
        }
        it = m_active.erase(it);
    }
}

void TBusPlayers::Shutdown()
{
    wxMutexLocker lock(m_activeMutex);
    m_active.clear();
}

int TBusPlayers::GetActiveCount()
{
    wxMutexLocker lock(m_activeMutex);
    return int(m_active.size());
}

int TBusPlayers::GetFinishedCount()
{
    wxMutexLocker lock(m_finishedMutex);
    return int(m_finished.size());
}

} // namespace soundengine
