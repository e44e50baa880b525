#include "mmedialib/buses/audioSourceBus.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "baselib/log.h"
#include "baselib/memfile.h"
#include "baselib/thread.h"
#include "baselib/virtualpath.h"
#include "mmedialib/buses/busJson.h"

namespace soundengine {

namespace {

constexpr float kSampleScale = 1.0f / 32767.0f;
/// 16-bit samples one read can stage: 1026 stereo frames.
constexpr int kStagingSamples = 2052;
/// Source frames one pass takes at most.
constexpr int64_t kMaxPassFrames = 1024;
constexpr float kShelfFrequency = 500.0f / 44100.0f;
/// 1/S - 1 for the shelf slope S = 0.75.
constexpr float kShelfSlopeTerm = 1.0f / 0.75f - 1.0f;

/// The files every sound bus shares, by sound name. Used by the main thread (tree building,
/// destroying finished players) and the audio thread (random-bus clones), so each operation holds
/// the cache's mutex, taken innermost: loading and deleting files happen outside it.
struct TSoundDataCache
{
    wxMutex mutex;
    std::vector<std::unique_ptr<TMemoryFile>> files;
    std::vector<int> counts;
    std::vector<std::string> names;
    std::unordered_map<std::string, size_t> index;
};

std::atomic<ResamplerFunc> g_resampler{SelectResampler(1)};

TSoundDataCache& SoundDataCache()
{
    static TSoundDataCache s_cache;
    return s_cache;
}

/// The filter is reset when its output ran away: outside [-1, 1] or no number.
void ResetRunaway(ALfilterState& filter)
{
    for (float& y : filter.y)
        if (!(y >= -1.0f && y <= 1.0f))
            y = 0.0f;
}

float ShelfGain(float amount)
{
    // Amounts beyond 0..100 would give a gain of 0 or below, and a shelf of no number.
    const double a = std::clamp(double(amount), 0.0, 100.0);
    return static_cast<float>(1.0 - std::sqrt(a / 101.0));
}

float ShelfRcpQ(float gain)
{
    return std::sqrt((1.0f / gain + gain) * kShelfSlopeTerm + 2.0f);
}

} // namespace

TMemoryFile* AcquireSoundData(const std::string& name)
{
    TSoundDataCache& cache = SoundDataCache();
    {
        wxMutexLocker lock(cache.mutex);
        const auto it = cache.index.find(name);
        if (it != cache.index.end()) {
            ++cache.counts[it->second];
            return cache.files[it->second].get();
        }
    }
    auto file = std::make_unique<TMemoryFile>();
    if (!OpenMemoryFile(*file, FromUTF8(name)) || file->GetSize() == 0)
        return nullptr;
    wxMutexLocker lock(cache.mutex);
    // Another thread may have loaded the same sound meanwhile: share the one that came first.
    const auto it = cache.index.find(name);
    if (it != cache.index.end()) {
        ++cache.counts[it->second];
        return cache.files[it->second].get();
    }
    cache.files.push_back(std::move(file));
    cache.counts.push_back(1);
    cache.names.push_back(name);
    cache.index.emplace(name, cache.files.size() - 1);
    return cache.files.back().get();
}

void ReleaseSoundData(TMemoryFile* file)
{
    TSoundDataCache& cache = SoundDataCache();
    std::unique_ptr<TMemoryFile> freed;
    bool found = false;
    {
        wxMutexLocker lock(cache.mutex);
        for (size_t i = 0; i < cache.files.size(); ++i) {
            if (cache.files[i].get() != file)
                continue;
            found = true;
            if (--cache.counts[i] > 0)
                break;
            cache.index.erase(cache.names[i]);
            cache.names.erase(cache.names.begin() + std::ptrdiff_t(i));
            freed = std::move(cache.files[i]);
            cache.files.erase(cache.files.begin() + std::ptrdiff_t(i));
            cache.counts.erase(cache.counts.begin() + std::ptrdiff_t(i));
            for (auto& entry : cache.index)
                if (entry.second >= i)
                    --entry.second;
            break;
        }
    }
    if (!found)
        QJ_ASSERT(false);
}

void SetBusResampler(ResamplerFunc resampler)
{
    g_resampler = resampler ? resampler : SelectResampler(1);
}

int GetSoundDataCount()
{
    TSoundDataCache& cache = SoundDataCache();
    wxMutexLocker lock(cache.mutex);
    return int(cache.files.size());
}

void AudioSourceBus::TAlignedFree::operator()(float* p) const
{
    std::free(p);
}

AudioSourceBus::AudioSourceBus()
{
    constexpr size_t bytes = kSourceBusBufferFloats * sizeof(float);
    auto allocate = [] { return TBuffer(static_cast<float*>(std::aligned_alloc(16, bytes))); };
    m_pReadBuffer = allocate();
    m_pChannelBuffer = allocate();
    m_pResampleBuffer = allocate();
    std::fill_n(m_pReadBuffer.get(), kSourceBusBufferFloats, 0.0f);
    std::fill_n(m_pChannelBuffer.get(), kSourceBusBufferFloats, 0.0f);
    std::fill_n(m_pResampleBuffer.get(), kSourceBusBufferFloats, 0.0f);
}

AudioSourceBus::~AudioSourceBus()
{
    m_pReadBuffer.reset();
    m_pChannelBuffer.reset();
    m_pResampleBuffer.reset();
    m_pSource.reset();
    if (m_pSoundData)
        ReleaseSoundData(m_pSoundData);
    m_pSoundData = nullptr;
    m_sSound.clear();
}

void AudioSourceBus::OpenSound(const std::string& name)
{
    m_sSound = name;
    if (name.empty())
        return;
    m_pSoundData = AcquireSoundData(name);
    if (!m_pSoundData)
        return;
    std::unique_ptr<AudioDataSource> source = CreateAudioDataSource(m_pSoundData->GetData(), m_pSoundData->GetSize());
    if (!source) {
        LogAt(eLogError, u"Sound '%s' cannot be decoded; its audio bus stays silent.", FromUTF8(name));
        return;
    }
    // The bus has filters and output rules for one and two channels only.
    if (source->GetChannels() < 1 || source->GetChannels() > 2) {
        LogAt(eLogError, u"Sound '%s' has %d channels; audio buses play mono and stereo sounds only.",
              FromUTF8(name), source->GetChannels());
        return;
    }
    m_pSource = std::move(source);
    m_iSampleRate = m_pSource->GetSampleRate();
}

void AudioSourceBus::FromJson(const JsonValue& object, TGloamcrest* project)
{
    (void)project;
    ReadCommon(object);
    if (const JsonValue* src = busjson::Member(object, "src", busjson::IsString))
        OpenSound(std::string(src->GetString(), src->GetStringLength()));
}

void AudioSourceBus::ToJson(JsonValue& object, JsonAllocator& allocator) const
{
    busjson::Add(object, "type", rapidjson::StringRef("sound"), allocator);
    busjson::Add(object, "src", JsonValue(m_sSound.c_str(), rapidjson::SizeType(m_sSound.size()), allocator),
                 allocator);
    WriteCommon(object, allocator);
}

std::unique_ptr<AudioBus> AudioSourceBus::Clone() const
{
    auto clone = std::make_unique<AudioSourceBus>();
    // Clones are made on the audio thread: only a bus that plays opens its sound again, over the
    // file it holds in the cache. A sound that could not be had was said once, when the bus was made.
    if (m_pSource)
        clone->OpenSound(m_sSound);
    else
        clone->m_sSound = m_sSound;
    clone->CopyFrom(*this);
    return clone;
}

int AudioSourceBus::ReadSamples(float* dest, int count)
{
    count = std::clamp(count, 0, kStagingSamples);
    int delivered = 0;
    if (m_pSource && count > 0) {
        // Float WAVE data comes as 4-byte samples; everything else as 16-bit.
        const int width = m_pSource->GetBytesPerSample() == 4 ? 4 : 2;
        alignas(4) uint8_t staging[kStagingSamples * 4];
        const int bytes = m_pSource->Read(staging, count * width);
        delivered = bytes > 0 ? std::min(bytes / width, count) : 0;
        if (width == 4) {
            std::memcpy(dest, staging, size_t(delivered) * sizeof(float));
        } else {
            const auto* samples = reinterpret_cast<const int16_t*>(staging);
            for (int i = 0; i < delivered; ++i)
                dest[i] = float(samples[i]) * kSampleScale;
        }
    }
    std::fill(dest + delivered, dest + count, 0.0f);
    return delivered;
}

void AudioSourceBus::SkipFrames(int64_t frames, int channels)
{
    // Read into the resampling buffer, whose samples were written out already.
    const int64_t chunk = kStagingSamples / channels;
    while (frames > 0) {
        const int64_t now = std::min(frames, chunk);
        const int wanted = int(now * channels);
        // At the end of the sound the next pass reads nothing and ends it.
        if (ReadSamples(m_pResampleBuffer.get(), wanted) < wanted)
            return;
        frames -= now;
    }
}

int AudioSourceBus::ComputeIncrement()
{
    const float u = float(m_iSampleRate) * m_fPitchFactor / float(kBusSampleRate);
    if (u > 255.0f)
        return 255 * kResampleFracOne;
    return std::max(1, int(std::lrint(u * float(kResampleFracOne) + 0.5f)));
}

float AudioSourceBus::GetLowPassGain() const
{
    return ShelfGain(m_fLowPass);
}

float AudioSourceBus::GetHighPassGain() const
{
    return ShelfGain(m_fHighPass);
}

int AudioSourceBus::Process(float* out, unsigned count)
{
    if (!m_pSource)
        return 0;
    const int n = m_pSource->GetChannels();
    m_fPitchFactor = std::max(static_cast<float>(std::pow(2.0, double(m_fPitch) / 12.0)), 0.01f);
    const int64_t increment = ComputeIncrement();
    const int64_t frames = count / 2;
    int64_t done = 0;
    int64_t t = m_iFraction;
    const ResamplerFunc resample = g_resampler.load(std::memory_order_relaxed);
    float* read = m_pReadBuffer.get();
    while (done < frames) {
        int64_t b = frames - done;
        const int64_t d = std::min((b * increment + kResampleFracOne - 1) / kResampleFracOne, kMaxPassFrames);
        const int64_t allowed = (d * kResampleFracOne - t + increment - 1) / increment;
        int a = 0;
        if (m_bFirstRead) {
            a = ReadSamples(read, int(n * (d + 1)));
            m_bFirstRead = false;
        } else if (m_bTwoFrameHistory) {
            std::copy_n(m_history, 2 * n, read);
            a = 2 * n + (d > 1 ? ReadSamples(read + 2 * n, int(n * (d - 1))) : 0);
        } else {
            std::copy_n(m_history, n, read);
            a = n + ReadSamples(read + n, int(n * d));
        }
        const bool shortPass = a < n * d;
        b = std::min(b, allowed);

        const float gainLow = GetLowPassGain();
        const float gainHigh = GetHighPassGain();
        m_iActiveFilters = (gainHigh != 1.0f ? 2 : 0) + (gainLow != 1.0f ? 1 : 0);
        for (int k = 0; k < n; ++k) {
            const float* input = read;
            if (n == 2) {
                float* channel = m_pChannelBuffer.get();
                for (int64_t i = 0; i <= d; ++i)
                    channel[i] = read[2 * i + k];
                input = channel;
            }
            resample(input, int(t), int(increment), m_pResampleBuffer.get(), int(b));
            ALfilterState_setParams(&m_lowPass[k], eALFilterHighShelf, gainLow, kShelfFrequency, ShelfRcpQ(gainLow));
            ALfilterState_setParams(&m_highPass[k], eALFilterLowShelf, gainHigh, kShelfFrequency,
                                    ShelfRcpQ(gainHigh));
            ResetRunaway(m_lowPass[k]);
            ResetRunaway(m_highPass[k]);
            const float* filtered = DoFilters(&m_lowPass[k], &m_highPass[k], m_pChannelBuffer.get(),
                                              m_pResampleBuffer.get(), int(b), m_iActiveFilters);
            float* to = out + 2 * done;
            if (n == 2) {
                for (int64_t j = 0; j < b; ++j)
                    to[2 * j + k] = filtered[j];
            } else {
                for (int64_t j = 0; j < b; ++j)
                    to[2 * j] = to[2 * j + 1] = filtered[j];
            }
        }
        if (shortPass) {
            // The sound ended: the frames done plus what the delivered samples allow, always below
            // count so that the caller sees the end. The history would replay one frame in every
            // later block, so it goes silent.
            std::fill(std::begin(m_history), std::end(m_history), 0.0f);
            const int64_t produced = 2 * done + (2 * int64_t(a) / n) * kResampleFracOne / increment;
            return int(std::clamp<int64_t>(produced, 0, int64_t(count) - 1));
        }
        // The next pass starts at the source frame the position names, counted from the first
        // frame of this read: the one or two frames from there on that were read are kept; when it
        // lies beyond them (an increment above one frame), the frames in between are skipped and
        // the next pass reads all its frames afresh, so that no frame plays twice.
        const int64_t position = t + increment * b;
        const int64_t passed = position >> 12;
        const int64_t held = a / n;
        if (passed == held - 2) {
            std::copy_n(read + a - 2 * n, 2 * n, m_history);
            m_bTwoFrameHistory = true;
        } else if (passed == held - 1) {
            std::copy_n(read + a - n, n, m_history);
            m_bTwoFrameHistory = false;
        } else {
            SkipFrames(passed - held, n);
            m_bTwoFrameHistory = false;
            m_bFirstRead = true;
        }
        t = position % kResampleFracOne;
        done += b;
    }
    m_iFraction = int(t);
    return int(2 * done);
}

} // namespace soundengine
