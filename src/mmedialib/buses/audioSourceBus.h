#pragma once
// The sound bus plays one sound file: decoded to samples, resampled from the
// file's rate to 44100 Hz with its pitch, run through two shelf filters, written
// as stereo floats. Files are loaded once and shared through the sound-data
// cache, which both the main and the audio thread use under its own mutex.

#include <cstdint>
#include <memory>
#include <string>

#include "mmedialib/audioDataSource.h"
#include "mmedialib/buses/audiobusses.h"
#include "platform/alfilter.h"

class TMemoryFile;

namespace soundengine {

/// Floats of each working buffer: one pass reads at most 1025 stereo frames.
constexpr int kSourceBusBufferFloats = 2076;

/// The shared file of a sound name, with one more reference; null (nothing cached) when it cannot
/// be loaded or is empty. Thread-safe.
TMemoryFile* AcquireSoundData(const std::string& name);
/// Drops one reference; the last frees the file. A file the cache does not hold is asserted.
void ReleaseSoundData(TMemoryFile* file);
/// Files the cache holds (for tests and reports).
int GetSoundDataCount();
/// The resampler every sound bus uses; the audio thread selects it when it starts (linear until
/// then).
void SetBusResampler(ResamplerFunc resampler);

class AudioSourceBus : public AudioBus
{
  public:
    AudioSourceBus();
    ~AudioSourceBus() override;

    /// Writes count floats (fewer when the sound ended); 0 without data.
    int Process(float* out, unsigned count) override;
    void UpdateParameters() override {}
    void ToJson(JsonValue& object, JsonAllocator& allocator) const override;
    void FromJson(const JsonValue& object, TGloamcrest* project) override;
    /// Same sound from its start, over the same shared file; a bus that has no decoder gives a
    /// clone that has none either and tries nothing.
    std::unique_ptr<AudioBus> Clone() const override;

    /// Up to count samples (all channels) as floats into dest; the rest of the count set to 0.
    /// The samples delivered; none on a decoding error.
    int ReadSamples(float* dest, int count);
    /// Loads the named sound and opens its decoder (nothing for an empty name).
    void OpenSound(const std::string& name);

    /// The increment per output frame, in 1/4096 source frames, from the pitch and the data's rate.
    int ComputeIncrement();
    /// Low-pass and high-pass shelf gains for the current amounts.
    float GetLowPassGain() const;
    float GetHighPassGain() const;

    ALfilterState m_lowPass[2];
    ALfilterState m_highPass[2];
    int m_iActiveFilters = 0;
    std::unique_ptr<AudioDataSource> m_pSource;
    TMemoryFile* m_pSoundData = nullptr; ///< one reference in the sound-data cache
    std::string m_sSound;
    bool m_bTwoFrameHistory = false;
    /// Nothing of an earlier read is kept: the first pass, or one after a pass that went past its
    /// last read frame. The next pass reads all its frames.
    bool m_bFirstRead = true;
    float m_history[4] = {0.0f, 0.0f, 0.0f, 0.0f};

  private:
    /// Reads and drops frames source frames of channels samples each (fewer at the end).
    void SkipFrames(int64_t frames, int channels);

    struct TAlignedFree
    {
        void operator()(float* p) const;
    };
    using TBuffer = std::unique_ptr<float[], TAlignedFree>;
    TBuffer m_pReadBuffer;
    TBuffer m_pChannelBuffer;
    TBuffer m_pResampleBuffer;
};

} // namespace soundengine
