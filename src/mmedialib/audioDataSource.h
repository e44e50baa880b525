#pragma once
// Decoders of one sound file held whole in memory, delivering interleaved PCM for
// OpenAL: WAVE, Ogg Vorbis and Ogg Opus here, every other format through FFmpeg
// (audioDataSourceFFMPEG.h). CreateAudioDataSource picks one by the first bytes.
// A source is used by one thread at a time and borrows the file's bytes.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "baselib/wxstring.h"

struct OggVorbis_File;
struct OggOpusFile;

namespace soundengine {

class AudioDataSource
{
  public:
    AudioDataSource() = default;
    virtual ~AudioDataSource() = default;
    AudioDataSource(const AudioDataSource&) = delete;
    AudioDataSource& operator=(const AudioDataSource&) = delete;

    /// Takes the file's bytes (borrowed: they must outlive the source); false (logged where the
    /// data is bad) when the data cannot be decoded.
    virtual bool Open(const uint8_t* data, int size) = 0;
    /// Moves the read position to ms milliseconds into the sound.
    virtual void Seek(int ms) = 0;
    /// Milliseconds of the next PCM to be read.
    virtual int GetPosition() = 0;
    /// Milliseconds of the whole sound.
    virtual int GetLength() = 0;
    /// Fills buffer with up to bytes bytes of PCM; the count written, 0 at the end, negative on a
    /// decoding error.
    virtual int Read(uint8_t* buffer, int bytes) = 0;

    int GetChannels() const { return m_iChannels; }
    int GetSampleRate() const { return m_iSampleRate; }
    /// OpenAL buffer format of the PCM delivered; -1 when there is none.
    int GetFormat() const { return m_iFormat; }
    int GetBytesPerSample() const { return m_iBytesPerSample; }

    int m_iDataStart = 0;
    int m_iDataSize = 0;
    int m_iPosition = 0;
    int m_iChannels = 0;
    int m_iSampleRate = 0;
    int m_iFormat = -1;
    const uint8_t* m_pData = nullptr;
    int m_iBytesPerSample = 2;

  protected:
    /// The result of a read that met a decoding error after written bytes: those bytes, with the
    /// error kept for the next read; the error itself when nothing was written.
    int DeliverBeforeError(int written, int error);
    /// The error a read kept for this one, or 0; taking it clears it.
    int TakeKeptError() { return std::exchange(m_iKeptError, 0); }

    int m_iKeptError = 0;
};

/// The OpenAL format for a channel count and sample width (4 bytes: float); -1 when none fits.
int GetALFormat(int channels, int bytesPerSample);

/// A RIFF/WAVE file with the canonical 44-byte header (the chunk list is not walked). 8- and 24-bit
/// samples are delivered as signed 16-bit; lengths and positions count the file's frames.
class AudioDataSourceWave : public AudioDataSource
{
  public:
    bool Open(const uint8_t* data, int size) override;
    void Seek(int ms) override;
    int GetPosition() override;
    int GetLength() override;
    int Read(uint8_t* buffer, int bytes) override;

  private:
    int64_t FrameBytes() const { return static_cast<int64_t>(m_iFileBytesPerSample) * m_iChannels; }
    int m_iFileBytesPerSample = 2; ///< sample width in the file
};

class AudioDataSourceOggVorbis : public AudioDataSource
{
  public:
    ~AudioDataSourceOggVorbis() override;
    bool Open(const uint8_t* data, int size) override;
    void Seek(int ms) override;
    int GetPosition() override;
    int GetLength() override;
    int Read(uint8_t* buffer, int bytes) override;

  private:
    OggVorbis_File* m_pVorbis = nullptr; ///< owned
};

class AudioDataSourceOggOpus : public AudioDataSource
{
  public:
    ~AudioDataSourceOggOpus() override;
    bool Open(const uint8_t* data, int size) override;
    void Seek(int ms) override;
    int GetPosition() override;
    int GetLength() override;
    int Read(uint8_t* buffer, int bytes) override;

  private:
    OggOpusFile* m_pOpus = nullptr; ///< owned
};

/// The decoder for the data by its first bytes, opened; null when none accepts it. data must
/// outlive the source.
std::unique_ptr<AudioDataSource> CreateAudioDataSource(const uint8_t* data, int size);

/// A waveform summary of a sound file: per 128 16-bit values of each 8,196-byte read, the peak pair
/// and the level of the first value of each pair. False when the summary file ("<file>.pk") exists
/// or the file cannot be loaded or decoded.
bool BuildPeakData(const wxString& path, std::vector<int16_t>& peaks, std::vector<int16_t>& levels,
                   int* sampleRate, int* channels);

} // namespace soundengine
