#include "mmedialib/soundFFMPEG.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <SDL.h>

#include "baselib/log.h"
#include "baselib/process.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "mmedialib/buses/audioSourceBus.h"
#include "platform/dynlib.h"

namespace {

ALCdevice* g_alDevice = nullptr;
ALCcontext* g_alContext = nullptr;
std::once_flag g_deviceOnce;
int g_iListenerVolume = 100;
/// Ids of sounds whose file loaded, process-wide; main thread.
int g_iNextSoundId = 0;

constexpr int kBlockBytes = 65536;

/// The threads marked as calling OpenAL. Never destroyed: the device closes at the process's
/// exit, after the static objects made later are gone.
struct TDeviceUsers {
    std::mutex mutex;
    std::condition_variable left;
    std::vector<std::function<void()>*> stops;
};

TDeviceUsers& DeviceUsers()
{
    static TDeviceUsers* const s_users = new TDeviceUsers;
    return *s_users;
}

/// Asks every marked thread to end and waits until all have left (at most two seconds: a thread
/// that cannot end is left to the device's close).
void StopDeviceUsers()
{
    TDeviceUsers& users = DeviceUsers();
    std::unique_lock<std::mutex> lock(users.mutex);
    for (std::function<void()>* stop : users.stops)
        (*stop)();
    if (!users.left.wait_for(lock, std::chrono::seconds(2), [&users] { return users.stops.empty(); }))
        LogAt(eLogError, u"%d thread(s) still use the audio device as it closes", int(users.stops.size()));
}

void SetListenerOrientation()
{
    const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);
}

/// The HRTF probe; its lines go to standard output, not to the log.
void SelectHrtf(ALCdevice* device)
{
    alcIsExtensionPresent(device, "ALC_SOFT_HRTF");
    ALCint count = 0;
    alcGetIntegerv(device, ALC_NUM_HRTF_SPECIFIERS_SOFT, 1, &count);
    if (count <= 0) {
        std::printf("No HRTFs found\n");
    } else {
        std::printf("Available HRTFs:\n");
        auto getStringi = reinterpret_cast<LPALCGETSTRINGISOFT>(alcGetProcAddress(device, "alcGetStringiSOFT"));
        for (ALCint i = 0; i < count; ++i) {
            const ALCchar* name = getStringi ? getStringi(device, ALC_HRTF_SPECIFIER_SOFT, i) : nullptr;
            std::printf("    %d: %s\n", i, name ? name : "");
        }
        std::printf("Selecting HRTF %d...\n", 0);
        const ALCint attributes[] = {ALC_HRTF_SOFT, ALC_TRUE, ALC_HRTF_ID_SOFT, 0, 0};
        auto reset = reinterpret_cast<LPALCRESETDEVICESOFT>(alcGetProcAddress(device, "alcResetDeviceSOFT"));
        if (!reset || !reset(device, attributes)) {
            const ALCchar* error = alcGetString(device, alcGetError(device));
            std::printf("Failed to reset device: %s\n", error ? error : "");
        }
    }
    ALCint enabled = 0;
    alcGetIntegerv(device, ALC_HRTF_SOFT, 1, &enabled);
    if (enabled) {
        const ALCchar* name = alcGetString(device, ALC_HRTF_SPECIFIER_SOFT);
        std::printf("HRTF enabled, using %s\n", name ? name : "");
    } else {
        std::printf("HRTF not enabled!\n");
    }
    std::fflush(stdout);
}

/// False after DisableAudioDevice: the device is never opened.
std::atomic<bool> g_bDeviceWanted{true};

/// ALSA's own error lines (through OpenAL's ALSA output), at the most detailed log level only.
void OnAlsaError(const char* file, int line, const char* function, int error, const char* format, ...)
{
    (void)file, (void)line, (void)error;
    if (GetLogLevel() < eLogAssert)
        return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    LogAt(eLogAssert, u"ALSA (%s): %s", FromUTF8(function ? function : ""), FromUTF8(text));
}

/// Keeps the sound libraries' own lines off the terminal unless the log level asks for all lines:
/// without a sound card they print dozens before the first attempt fails.
void QuietSoundLibraries()
{
    // OpenAL reads its level when it first starts; a level the user set stays.
    setenv("ALSOFT_LOGLEVEL", GetLogLevel() >= eLogAssert ? "1" : "0", 0);
    // The library OpenAL's ALSA output loads is this one (one copy per process): its error
    // handler is set before OpenAL tries it.
    using TErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (void* alsa = PlatformLibraryLoad("libasound.so.2", false))
        if (auto set = reinterpret_cast<int (*)(TErrorHandler)>(
                PlatformLibrarySymbol(alsa, "snd_lib_error_set_handler")))
            set(OnAlsaError);
}

void OpenAudioDevice()
{
    if (!g_bDeviceWanted)
        return;
    QuietSoundLibraries();
    for (int attempt = 0; attempt < 3 && !g_alContext; ++attempt) {
        if (attempt > 0)
            MilliSleep(200);
        ALCdevice* device = alcOpenDevice(nullptr);
        if (!device) {
            // No device to open (none there, or none free): a second try finds none either. The
            // game plays on without sound, which is no error of the game's.
            LogAt(eLogWarning, u"No audio device could be opened: the game plays without sound.");
            return;
        }
        ALCcontext* context = alcCreateContext(device, nullptr);
        if (!context) {
            LogAt(eLogError, u"Failed to create the audio context");
            alcCloseDevice(device);
            continue;
        }
        if (!alcMakeContextCurrent(context)) {
            alcDestroyContext(context);
            LogAt(eLogError, u"Failed to make context current");
            alcCloseDevice(device);
            continue;
        }
        g_alDevice = device;
        g_alContext = context;
    }
    if (!g_alContext)
        return;
    alListenerf(AL_GAIN, 1.0f);
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    SetListenerOrientation();
    SelectHrtf(g_alDevice);
    std::atexit(CloseAudioDevice);
}

} // namespace

void DisableAudioDevice()
{
    g_bDeviceWanted = false;
}

void EnsureAudioDevice()
{
    std::call_once(g_deviceOnce, OpenAudioDevice);
}

TAudioDeviceUse::TAudioDeviceUse(std::function<void()> stop) : m_fnStop(std::move(stop))
{
    TDeviceUsers& users = DeviceUsers();
    std::lock_guard<std::mutex> lock(users.mutex);
    users.stops.push_back(&m_fnStop);
}

TAudioDeviceUse::~TAudioDeviceUse()
{
    TDeviceUsers& users = DeviceUsers();
    std::lock_guard<std::mutex> lock(users.mutex);
    users.stops.erase(std::find(users.stops.begin(), users.stops.end(), &m_fnStop));
    users.left.notify_all();
}

void CloseAudioDevice()
{
    // Also at an exit from anywhere (a library's error handler, std::exit): the threads that
    // play end before the context and the library go.
    StopDeviceUsers();
    if (!g_alDevice)
        return;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(g_alContext);
    alcCloseDevice(g_alDevice);
    g_alContext = nullptr;
    g_alDevice = nullptr;
}

bool IsAudioContextOpen()
{
    return g_alContext != nullptr;
}

void SetListenerVolume(int volume)
{
    g_iListenerVolume = volume;
    if (g_alContext)
        alListenerf(AL_GAIN, static_cast<float>(volume) / 100.0f);
}

int GetListenerVolume()
{
    return g_iListenerVolume;
}

// ---------------------------------------------------------------------------------------------
// TSoundStream

TSoundStream::TSoundStream(const uint8_t* data, int size, bool loop, const wxString& path)
    : m_bLoop(loop), m_sFilePath(path)
{
    EnsureAudioDevice();
    if (size != 0)
        m_pSource = soundengine::CreateAudioDataSource(data, size);
    if (!m_pSource) {
        m_eState = eStreamStopped;
        m_bEndReached = true;
        LogAt(eLogError, u"File open failed %s", path);
        return;
    }
    m_eState = eStreamPlaying;
    m_bEndReached = false;
    if (!g_alContext)
        return; // no device: silent, without a source
    alGetError();
    alGenBuffers(2, m_alBuffers);
    alGenSources(1, &m_alSource);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &m_alSource);
        alDeleteBuffers(2, m_alBuffers);
        m_alSource = 0;
        m_alBuffers[0] = m_alBuffers[1] = 0;
        return;
    }
    SetListenerOrientation();
    alSourcef(m_alSource, AL_PITCH, 1.0f);
    alSourcef(m_alSource, AL_GAIN, 1.0f);
    alSource3f(m_alSource, AL_POSITION, 0.0f, 0.0f, -0.1f);
    alSourcei(m_alSource, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(m_alSource, AL_REFERENCE_DISTANCE, 1.0f);
    alSourcef(m_alSource, AL_ROLLOFF_FACTOR, 1.0f);
    alSourcei(m_alSource, AL_LOOPING, AL_FALSE); // the stream loops by itself
    alSourcei(m_alSource, AL_DIRECT_FILTER, AL_FILTER_NULL);
}

TSoundStream::~TSoundStream()
{
    if (m_alSource) {
        alSourceStop(m_alSource);
        alSourcei(m_alSource, AL_BUFFER, 0);
        alDeleteSources(1, &m_alSource);
        alDeleteBuffers(2, m_alBuffers);
    }
}

bool TSoundStream::FillBuffer(unsigned buffer)
{
    if (!m_alSource || m_bEndReached)
        return false;
    std::unique_ptr<uint8_t[]> block(new uint8_t[kBlockBytes]);
    const int count = m_pSource->Read(block.get(), kBlockBytes);
    if (count < 0) {
        LogAt(eLogError, u"Decode error: Error %d ()\n", count);
        return false;
    }
    if (count == 0) {
        if (!m_bLoop) {
            m_bEndReached = true;
            return false;
        }
        // One retry from the start: an empty source cannot loop for ever.
        m_pSource->Seek(0);
        m_bLoop = false;
        const bool filled = FillBuffer(buffer);
        m_bLoop = true;
        return filled;
    }
    const int index = buffer == m_alBuffers[0] ? 0 : 1;
    m_pBlocks[index] = std::move(block);
    m_iBlockBytes[index] = count;
    alGetError();
    alBufferData(buffer, m_pSource->GetFormat(), m_pBlocks[index].get(), count, m_pSource->GetSampleRate());
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        // The buffer keeps what it held before: queued again it would replay old sound. The
        // stream ends here instead, and the sound list collects it once its source falls silent.
        LogAt(eLogError, u"Sound '%s': OpenAL refused a block of %d bytes (error 0x%x); the sound ends here",
              DisplayPath(m_sFilePath), count, static_cast<int>(error));
        m_iBlockBytes[index] = 0;
        m_bEndReached = true;
        return false;
    }
    return true;
}

bool TSoundStream::EnsurePlaying()
{
    if (m_eState != eStreamPlaying)
        return true;
    if (!m_alSource)
        return false;
    ALint state = 0;
    alGetSourcei(m_alSource, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING)
        return true;
    // A source emptied by a seek starts afresh like a new one.
    if (state == AL_INITIAL || GetQueuedBuffers() == 0) {
        if (!FillBuffer(m_alBuffers[0]))
            return false;
        const bool second = FillBuffer(m_alBuffers[1]);
        if (!second && !m_bEndReached)
            return false;
        alSourceQueueBuffers(m_alSource, second ? 2 : 1, m_alBuffers);
        m_iQueuedBytes = m_iBlockBytes[0] + (second ? m_iBlockBytes[1] : 0);
    }
    alSourcePlay(m_alSource);
    return true;
}

void TSoundStream::Play()
{
    // Playing even without a source (no device, or every source taken), as a new stream starts:
    // the sound list collects such a one-shot as ended, where a paused one would stay for good.
    const bool resumed = m_eState == eStreamPaused;
    m_eState = eStreamPlaying;
    if (!m_alSource)
        return;
    if (resumed && m_bEndReached) {
        // Paused after its data's end: the source still holds the rest, which plays on; a source
        // that had played everything stays silent and the sound list collects the stream.
        ALint state = 0;
        alGetSourcei(m_alSource, AL_SOURCE_STATE, &state);
        if (state == AL_PAUSED)
            alSourcePlay(m_alSource);
        return;
    }
    // Only a stream that had ended before starts again from the beginning.
    const bool finished = m_bEndReached;
    alSourcePlay(m_alSource);
    EnsurePlaying();
    alSourcePlay(m_alSource);
    if (finished) {
        Seek(0);
        m_bEndReached = false;
        EnsurePlaying();
        Refill();
    }
}

void TSoundStream::Pause()
{
    if (m_alSource)
        alSourcePause(m_alSource);
    m_eState = eStreamPaused;
}

void TSoundStream::Stop()
{
    if (m_alSource)
        alSourceStop(m_alSource);
    m_eState = eStreamStopped;
}

bool TSoundStream::Seek(int ms)
{
    if (!m_alSource)
        return false;
    if (m_eState != eStreamPaused) {
        ALint state = 0;
        alGetSourcei(m_alSource, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING)
            alSourcePause(m_alSource);
    }
    m_pSource->Seek(ms);
    m_bEndReached = false;
    UnqueueAll();
    if (m_eState == eStreamPlaying)
        return EnsurePlaying();
    UnqueueAll();
    return true;
}

void TSoundStream::UnqueueAll()
{
    if (!m_alSource)
        return;
    ALint queued = 0;
    alGetSourcei(m_alSource, AL_BUFFERS_QUEUED, &queued);
    if (queued < 1 || queued > 100)
        return;
    // Stopping marks every queued buffer processed, so all can be taken off; the source
    // then starts afresh (initial) at the next EnsurePlaying.
    alSourceStop(m_alSource);
    for (ALint i = 0; i < queued; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_alSource, 1, &buffer);
    }
    alSourceRewind(m_alSource);
    m_iQueuedBytes = 0;
}

bool TSoundStream::Refill()
{
    m_iRefilled = 0;
    if (!m_alSource)
        return false;
    if (m_eState != eStreamPlaying)
        return true;
    if (m_bEndReached) {
        const bool playing = IsSourcePlaying();
        if (!playing)
            m_eState = eStreamStopped;
        return playing;
    }
    ALint processed = 0;
    alGetSourcei(m_alSource, AL_BUFFERS_PROCESSED, &processed);
    if (processed > 100)
        return false;
    m_iRefilled = std::max(processed, 0);
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_alSource, 1, &buffer);
        m_iQueuedBytes -= m_iBlockBytes[buffer == m_alBuffers[0] ? 0 : 1];
        if (FillBuffer(buffer)) {
            alSourceQueueBuffers(m_alSource, 1, &buffer);
            m_iQueuedBytes += m_iBlockBytes[buffer == m_alBuffers[0] ? 0 : 1];
        }
    }
    return true;
}

bool TSoundStream::IsSourcePlaying()
{
    if (m_eState == eStreamPaused || !m_alSource)
        return false;
    ALint state = 0;
    alGetSourcei(m_alSource, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

int TSoundStream::GetQueuedBuffers()
{
    if (!m_alSource)
        return 0;
    ALint queued = 0;
    alGetSourcei(m_alSource, AL_BUFFERS_QUEUED, &queued);
    return queued;
}

int TSoundStream::GetLength()
{
    return m_alSource ? m_pSource->GetLength() : 0;
}

int TSoundStream::GetOffset()
{
    if (!m_alSource)
        return 0;
    const int channels = m_pSource->GetChannels();
    const int rate = m_pSource->GetSampleRate();
    if (channels <= 0 || rate <= 0)
        return m_pSource->GetPosition();
    // The data source is ahead of the listener by what is queued and not yet played.
    ALint byteOffset = 0;
    alGetSourcei(m_alSource, AL_BYTE_OFFSET, &byteOffset);
    const int64_t waitingFrames = std::max<int64_t>(m_iQueuedBytes - byteOffset, 0) / channels / 2;
    return static_cast<int>(std::max<int64_t>(m_pSource->GetPosition() - waitingFrames * 1000 / rate, 0));
}

float TSoundStream::GetLevel()
{
    if (!m_alSource)
        return 0.0f;
    ALfloat offset = 0.0f;
    alGetSourcef(m_alSource, AL_SAMPLE_OFFSET, &offset);
    ALint bufferName = 0;
    alGetSourcei(m_alSource, AL_BUFFER, &bufferName);
    const int index = static_cast<ALuint>(bufferName) == m_alBuffers[0] ? 0 : 1;
    const uint8_t* block = m_pBlocks[index].get();
    if (!block)
        return 0.0f;
    const int values = m_iBlockBytes[index] / 2;
    const int end = std::min(static_cast<int>(offset + 2400.0f), kBlockBytes) / 2;
    const float half = offset / 2.0f;
    const int start = static_cast<int>(offset / 2.0f);
    double sum = 0.0;
    int used = 0;
    // The window stays inside the samples the block holds.
    for (int i = 0; static_cast<float>(i) < static_cast<float>(end) - half && start + i < values; ++i) {
        const int at = 2 * (start + i);
        const auto value = static_cast<int16_t>(block[at] | (block[at + 1] << 8));
        const double scaled = std::abs(static_cast<double>(value)) / 32768.0;
        sum += scaled * scaled;
        ++used;
    }
    const int n = (end - static_cast<int>(half)) / 2;
    if (used == 0 || n <= 0)
        return 0.0f;
    return static_cast<float>(std::sqrt(sum / n));
}

void TSoundStream::SetGain(float gain)
{
    if (m_alSource)
        alSourcef(m_alSource, AL_GAIN, gain);
}

void TSoundStream::SetPosition(float x, float y, float z)
{
    if (m_alSource)
        alSource3f(m_alSource, AL_POSITION, x, y, z);
}

void TSoundStream::SetRolloffFactor(float factor)
{
    if (m_alSource)
        alSourcef(m_alSource, AL_ROLLOFF_FACTOR, factor);
}

void TSoundStream::SetReferenceDistance(float distance)
{
    if (m_alSource)
        alSourcef(m_alSource, AL_REFERENCE_DISTANCE, distance);
}

void TSoundStream::SetVolumePercent(int percent)
{
    SetGain(static_cast<float>(percent) / 100.0f);
}

// ---------------------------------------------------------------------------------------------
// TFFMPEGSoundItem

TFFMPEGSoundItem::~TFFMPEGSoundItem()
{
    if (m_pStream)
        m_pStream->Stop();
    m_pStream.reset();
    m_File.Free();
}

void TFFMPEGSoundItem::Play()
{
    if (m_pStream)
        m_pStream->Play();
}

void TFFMPEGSoundItem::Stop()
{
    if (m_pStream)
        m_pStream->Stop();
}

void TFFMPEGSoundItem::ApplyGain()
{
    if (m_pStream)
        m_pStream->SetGain(m_fEffectiveVolume / 100.0f);
}

void TFFMPEGSoundItem::Mute()
{
    if (m_pStream)
        m_pStream->SetGain(0.0f);
}

void TFFMPEGSoundItem::SetFadeFactor(float factor)
{
    if (m_pStream)
        m_pStream->SetGain(m_fEffectiveVolume * factor / 100.0f);
}

int TFFMPEGSoundItem::GetVolume()
{
    return static_cast<int>(m_fEffectiveVolume);
}

int TFFMPEGSoundItem::GetBalance()
{
    return static_cast<int>(m_fBalance);
}

int TFFMPEGSoundItem::GetBalancePercent()
{
    return static_cast<int>(std::lround(m_fBalance * 100.0f));
}

bool TFFMPEGSoundItem::IsPlaying()
{
    return m_pStream && m_pStream->m_eState == eStreamPlaying;
}

int TFFMPEGSoundItem::GetOffset()
{
    return m_pStream ? m_pStream->GetOffset() : -1;
}

int TFFMPEGSoundItem::GetDuration()
{
    return m_pStream ? m_pStream->GetLength() : -1;
}

float TFFMPEGSoundItem::GetLevel()
{
    return m_pStream ? m_pStream->GetLevel() : 0.0f;
}

bool TFFMPEGSoundItem::IsLooped()
{
    return m_pStream && m_pStream->m_bLoop;
}

void TFFMPEGSoundItem::Pause()
{
    if (m_pStream)
        m_pStream->Pause();
}

// ---------------------------------------------------------------------------------------------
// TSoundFFMPEG

TSoundFFMPEG::TSoundFFMPEG()
{
    EnsureAudioDevice();
    m_pThreadArgs = std::make_unique<TAudioThreadArgs>();
    m_pThreadArgs->m_pSounds = &m_lstSounds;
    m_pThreadArgs->m_pMutex = &m_mutex;
    m_pThreadArgs->m_pBusPlayers = &m_busPlayers;
    m_pThread = SDL_CreateThread(AudioThreadMain, "Zor Audio Thread", m_pThreadArgs.get());
    if (!m_pThread)
        LogAt(eLogError, u"Could not start the audio thread: %s", wxString(SDL_GetError()));
    m_fGlobalGain = static_cast<float>(m_iGlobalVolume);
}

TSoundFFMPEG::~TSoundFFMPEG()
{
    m_pThreadArgs->m_bRunning = false;
    if (m_pThread)
        SDL_WaitThread(m_pThread, nullptr);
    m_pThread = nullptr;
    m_pThreadArgs.reset();
    StopAll();
    m_vecFinished.clear();
}

int TSoundFFMPEG::AudioThreadMain(void* data)
{
    auto* args = static_cast<TAudioThreadArgs*>(data);
    const TAudioDeviceUse use([args] { args->m_bRunning = false; });
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH); // refused without the right: runs at normal priority
    soundengine::SetBusResampler(SelectResampler(1));
    while (args->m_bRunning) {
        AudioPass(*args->m_pSounds, *args->m_pMutex, args->m_pBusPlayers);
        SDL_Delay(2);
    }
    if (args->m_pBusPlayers)
        args->m_pBusPlayers->Shutdown();
    return 0;
}

void TSoundFFMPEG::AudioPass(TSoundList& sounds, wxMutex& mutex, soundengine::TBusPlayers* players)
{
    wxMutexLocker lock(mutex);
    for (auto& entry : sounds) {
        TSoundStream* stream = static_cast<TFFMPEGSoundItem*>(entry.get())->m_pStream.get();
        if (!stream)
            continue;
        // Restarts a source that ran dry. EnsurePlaying does nothing for a paused stream or one
        // without a source, and a source runs dry only with every buffer processed, so the state
        // is asked only when this refill took buffers back.
        if (stream->Refill() && stream->m_iRefilled > 0 && !stream->IsSourcePlaying())
            stream->EnsurePlaying();
    }
    if (players)
        players->Step();
}

int TSoundFFMPEG::PlayFile(const wxString& path, int volume, int balance, bool loop, bool reuse, bool fadeIn,
                           int kind, int offsetMs)
{
    const wxString part = SoundPathPart(path);
    if (reuse) {
        // A reused item is in the list already, so the audio thread can reach it.
        wxMutexLocker lock(m_mutex);
        if (auto* item = static_cast<TFFMPEGSoundItem*>(FindStoppedSound(part))) {
            StartItem(*item, false, part, volume, balance, loop, reuse, fadeIn, kind, offsetMs);
            return item->m_iId;
        }
    }
    // A new item is out of the audio thread's reach until it is listed.
    auto item = std::make_unique<TFFMPEGSoundItem>();
    if (OpenMemoryFile(item->m_File, path) && item->m_File.GetSize() > 0) {
        item->m_iId = g_iNextSoundId++;
        item->m_pStream = std::make_unique<TSoundStream>(item->m_File.GetData(), item->m_File.GetSize(), loop, path);
    }
    if (!item->m_pStream) {
        LogAt(eLogError, u"Failed to open soundfile '%s'. Audio format is probably not supported or file is corrupt.",
              part);
        return -1;
    }
    StartItem(*item, true, part, volume, balance, loop, reuse, fadeIn, kind, offsetMs);
    const int id = item->m_iId;
    wxMutexLocker lock(m_mutex);
    m_lstSounds.push_back(std::move(item));
    return id;
}

void TSoundFFMPEG::StartItem(TFFMPEGSoundItem& item, bool created, const wxString& part, int volume, int balance,
                             bool loop, bool reuse, bool fadeIn, int kind, int offsetMs)
{
    item.m_bReusable = reuse;
    item.m_bPaused = item.m_bStopped = item.m_bRemoved = false;
    item.m_sPath = part;
    // Scripts pass any int: the start clamps as a later property change does, so the loudness
    // scaling never overflows.
    volume = std::clamp(volume, 0, 100);
    item.m_iVolume = volume;
    item.m_fEffectiveVolume = static_cast<float>(ScaleByKindVolume(volume, kind));
    item.m_iKind = kind;
    item.m_fBalance = static_cast<float>(balance) / 100.0f;
    item.m_iOffset = offsetMs;
    TSoundStream* stream = item.m_pStream.get();
    if (offsetMs == 0)
        stream->EnsurePlaying();
    SetItemProperties(&item, item.m_iVolume, balance, kind, loop, offsetMs);
    if (fadeIn) {
        item.m_eFadeRole = eFadeIn;
        stream->SetGain(0.0f);
        stream->Play();
    } else {
        item.m_eFadeRole = eFadeNo;
        stream->SetGain((m_bMuted ? 0.0f : item.m_fEffectiveVolume) / 100.0f);
        if (!created)
            item.Play();
    }
}

bool TSoundFFMPEG::SetItemProperties(TSoundItem* base, int volume, int balance, int kind, bool loop, int seek)
{
    if (!base)
        return false;
    auto* item = static_cast<TFFMPEGSoundItem*>(base);
    volume = std::clamp(volume, 0, 100);
    balance = std::clamp(balance, -100, 100);
    item->m_iVolume = volume;
    item->m_fEffectiveVolume = static_cast<float>(ScaleByKindVolume(volume, kind));
    item->m_fBalance = static_cast<float>(balance) / 100.0f;
    TSoundStream* stream = item->m_pStream.get();
    if (!stream)
        return true;
    stream->SetGain((m_bMuted ? 0.0f : item->m_fEffectiveVolume) / 100.0f);
    stream->SetPosition(item->m_fBalance, 0.0f, -0.1f);
    // Looping can be switched on here, never off: callers passing false rely on that.
    if (loop != stream->m_bLoop)
        stream->m_bLoop = true;
    if (seek != 0)
        stream->Seek(item->m_iOffset);
    return true;
}

void TSoundFFMPEG::ApplyVolumes(int music, int sound, int speech, int movie, int global)
{
    (void)movie; // the movie player asks for its volume by signal
    wxMutexLocker lock(m_mutex);
    for (auto& entry : m_lstSounds) {
        auto* item = static_cast<TFFMPEGSoundItem*>(entry.get());
        int volume = -1;
        switch (item->m_iKind) {
        case eSoundMusic:
            volume = music;
            break;
        case eSoundEffect:
        case eSoundEffectKept:
            volume = sound;
            break;
        case eSoundSpeech:
            volume = speech;
            break;
        default:
            break;
        }
        if (volume == -1)
            continue;
        item->m_fEffectiveVolume = static_cast<float>(volume * item->m_iVolume / 100);
        if (!m_bMuted)
            item->ApplyGain();
    }
    if (global != -1)
        m_fGlobalGain = static_cast<float>(global);
    if (!m_bMuted) {
        EnsureAudioDevice();
        if (g_alContext)
            alListenerf(AL_GAIN, m_fGlobalGain * 0.01f);
    }
}

bool TSoundFFMPEG::IsDeviceOpen()
{
    return g_alContext != nullptr;
}

void TSoundFFMPEG::OnItemDeleting(TSoundItem& item)
{
    // A stream named here after its item is gone could be another's at the same address.
    const TSoundStream* stream = static_cast<TFFMPEGSoundItem&>(item).m_pStream.get();
    std::erase(m_vecFinished, stream);
}

void TSoundFFMPEG::Update()
{
    wxMutexLocker lock(m_mutex);
    const std::vector<TSoundStream*> finished = std::move(m_vecFinished);
    m_vecFinished.clear();
    for (TSoundStream* stream : finished) {
        for (auto it = m_lstSounds.begin(); it != m_lstSounds.end(); ++it) {
            if (static_cast<TFFMPEGSoundItem*>(it->get())->m_pStream.get() == stream) {
                m_lstSounds.erase(it);
                break;
            }
        }
    }
    for (auto& entry : m_lstSounds) {
        auto* item = static_cast<TFFMPEGSoundItem*>(entry.get());
        TSoundStream* stream = item->m_pStream.get();
        // A paused sound waits for its resume, however little of it is left.
        if (!stream || item->m_bReusable || item->m_bRemoved || stream->m_eState == eStreamPaused)
            continue;
        if (stream->IsSourcePlaying())
            continue;
        // A stream that cannot sound any more (no device, or every buffer lost to decode errors)
        // ends like one whose data ended.
        const bool dead = stream->m_eState == eStreamPlaying && !stream->m_bLoop &&
                          (!stream->m_alSource || stream->GetQueuedBuffers() == 0);
        if (!stream->m_bEndReached && !dead)
            continue;
        item->m_bRemoved = true;
        m_vecFinished.push_back(stream);
    }
}
