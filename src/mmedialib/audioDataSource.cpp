#include "mmedialib/audioDataSource.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <AL/al.h>
#include <AL/alext.h>
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include "baselib/log.h"
#include "baselib/memfile.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "mmedialib/audioDataSourceFFMPEG.h"

namespace soundengine {

namespace {

/// Bytes of the canonical WAVE header; the samples follow it.
constexpr int kWaveHeaderSize = 44;

uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void WriteS16(uint8_t* p, int value)
{
    const auto bits = static_cast<uint16_t>(static_cast<int16_t>(value));
    p[0] = static_cast<uint8_t>(bits & 0xFF);
    p[1] = static_cast<uint8_t>(bits >> 8);
}

/// A 24-bit sample rounded to 16 bits, clipped at the top as sox does it.
int Round24To16(const uint8_t* p)
{
    const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                               static_cast<uint32_t>(p[2]) << 24) >>
                          8;
    return std::min((value + 128) >> 8, 32767);
}

void LogTooManyChannels(int channels)
{
    LogAt(eLogError, u"File contained more channels than we support (%d).\n", channels);
}

} // namespace

int GetALFormat(int channels, int bytesPerSample)
{
    switch (channels) {
    case 1:
        return bytesPerSample == 4 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_MONO16;
    case 2:
        return bytesPerSample == 4 ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_STEREO16;
    case 4:
        return alGetEnumValue("AL_FORMAT_QUAD16");
    case 6:
        return alGetEnumValue("AL_FORMAT_51CHN16");
    case 7:
        return alGetEnumValue("AL_FORMAT_61CHN16");
    case 8:
        return alGetEnumValue("AL_FORMAT_71CHN16");
    default:
        return -1;
    }
}

// ---------------------------------------------------------------------------------------------
// WAVE

bool AudioDataSourceWave::Open(const uint8_t* data, int size)
{
    // Shorter data cannot hold the header the fields below are read from.
    if (!data || size < kWaveHeaderSize)
        return false;
    if (std::memcmp(data, "RIFF", 4) != 0) {
        LogAt(eLogError, u"Error: not a RIFF file\n");
        return false;
    }
    if (std::memcmp(data + 8, "WAVE", 4) != 0) {
        LogAt(eLogError, u"Error: RIFF file but not a wave file\n");
        return false;
    }
    const int channels = ReadU16(data + 22);
    const uint32_t rate = ReadU32(data + 24);
    const int width = static_cast<int16_t>(ReadU16(data + 34)) / 8;
    if (channels == 0 || rate == 0 || rate > INT_MAX || width <= 0) {
        LogAt(eLogError, u"Error: wave file with %d channels, %d Hz and %d bytes per sample\n", channels,
              static_cast<int>(rate), width);
        return false;
    }
    m_iChannels = channels;
    m_iSampleRate = static_cast<int>(rate);
    m_iFileBytesPerSample = width;
    m_iBytesPerSample = (width == 1 || width == 3) ? 2 : width;
    // The declared size is trusted only as far as the bytes go, and counts whole frames only: a
    // file cut inside a frame would end in a block OpenAL refuses for its odd size.
    const uint32_t present = std::min<uint32_t>(ReadU32(data + 40), static_cast<uint32_t>(size - kWaveHeaderSize));
    m_iDataSize = static_cast<int>(present - present % static_cast<uint32_t>(FrameBytes()));
    m_iDataStart = m_iPosition = kWaveHeaderSize;
    m_pData = data;
    m_iFormat = GetALFormat(m_iChannels, m_iBytesPerSample);
    return true;
}

void AudioDataSourceWave::Seek(int ms)
{
    if (!m_pData)
        return;
    const int64_t frames = static_cast<int64_t>(m_iSampleRate) * std::max(ms, 0) / 1000;
    const int64_t lastFrame = m_iDataSize / FrameBytes();
    m_iPosition = static_cast<int>(kWaveHeaderSize + std::min(frames, lastFrame) * FrameBytes());
}

int AudioDataSourceWave::GetPosition()
{
    if (!m_pData)
        return 0;
    const int64_t frames = (m_iPosition - kWaveHeaderSize) / m_iChannels / m_iFileBytesPerSample;
    return static_cast<int>(frames * 1000 / m_iSampleRate);
}

int AudioDataSourceWave::GetLength()
{
    if (!m_pData)
        return 0;
    const int64_t frames = m_iDataSize / m_iChannels / m_iFileBytesPerSample;
    return static_cast<int>(frames * 1000 / m_iSampleRate);
}

int AudioDataSourceWave::Read(uint8_t* buffer, int bytes)
{
    if (!m_pData || bytes <= 0)
        return 0;
    const int left = kWaveHeaderSize + m_iDataSize - m_iPosition;
    if (left <= 0)
        return 0;
    // Whole frames only, also for a block whose size is no multiple of the frame's (six channels
    // of 16 bits in 64 KiB): OpenAL refuses a buffer that ends inside a frame.
    const int frameBytes = m_iBytesPerSample * m_iChannels;
    if (bytes >= frameBytes)
        bytes -= bytes % frameBytes;
    const uint8_t* from = m_pData + m_iPosition;
    if (m_iFileBytesPerSample != 1 && m_iFileBytesPerSample != 3) {
        const int count = std::min(bytes, left);
        std::memcpy(buffer, from, count);
        m_iPosition += count;
        return count;
    }
    // 8- and 24-bit samples become signed 16-bit ones.
    const int samples = std::min(bytes / 2, left / m_iFileBytesPerSample);
    for (int i = 0; i < samples; ++i) {
        if (m_iFileBytesPerSample == 1)
            WriteS16(buffer + 2 * i, (from[i] - 128) * 256);
        else
            WriteS16(buffer + 2 * i, Round24To16(from + 3 * i));
    }
    m_iPosition += samples * m_iFileBytesPerSample;
    return samples * 2;
}

int AudioDataSource::DeliverBeforeError(int written, int error)
{
    if (written == 0)
        return error;
    // The caller takes a negative result as a buffer without data: the samples decoded before
    // the error are worth more than that, and the error still reaches it with the next read.
    m_iKeptError = error;
    return written;
}

// ---------------------------------------------------------------------------------------------
// Ogg Vorbis

namespace {

size_t VorbisRead(void* ptr, size_t size, size_t count, void* source)
{
    auto* self = static_cast<AudioDataSource*>(source);
    if (!self || size == 0 || self->m_iPosition < 0)
        return 0;
    const int64_t remaining = static_cast<int64_t>(self->m_iDataSize) - self->m_iPosition;
    int64_t bytes = static_cast<int64_t>(size * count);
    if (bytes > remaining)
        bytes = remaining / static_cast<int64_t>(size) * static_cast<int64_t>(size);
    if (bytes <= 0)
        return 0;
    std::memcpy(ptr, self->m_pData + self->m_iPosition, static_cast<size_t>(bytes));
    self->m_iPosition += static_cast<int>(bytes);
    return static_cast<size_t>(bytes);
}

int VorbisSeek(void* source, ogg_int64_t offset, int origin)
{
    auto* self = static_cast<AudioDataSource*>(source);
    if (!self)
        return -1;
    int64_t position = self->m_iPosition;
    if (origin == SEEK_SET)
        position = offset;
    else if (origin == SEEK_CUR)
        position += offset;
    else if (origin == SEEK_END)
        position = self->m_iDataSize;
    self->m_iPosition = static_cast<int>(std::clamp<int64_t>(position, 0, self->m_iDataSize));
    return 0;
}

int VorbisClose(void*)
{
    return 0;
}

long VorbisTell(void* source)
{
    return static_cast<AudioDataSource*>(source)->m_iPosition;
}

} // namespace

AudioDataSourceOggVorbis::~AudioDataSourceOggVorbis()
{
    if (m_pVorbis) {
        ov_clear(m_pVorbis);
        delete m_pVorbis;
    }
}

bool AudioDataSourceOggVorbis::Open(const uint8_t* data, int size)
{
    m_iPosition = 0;
    m_iDataSize = std::max(size, 0);
    m_pData = data;
    m_iBytesPerSample = 2;
    m_pVorbis = new OggVorbis_File{};
    const ov_callbacks callbacks{VorbisRead, VorbisSeek, VorbisClose, VorbisTell};
    if (!data || ov_open_callbacks(this, m_pVorbis, nullptr, 0, callbacks) < 0) {
        // A failed open leaves nothing that ov_clear must free.
        delete m_pVorbis;
        m_pVorbis = nullptr;
        LogAt(eLogError, u"Ogg/Vorbis failed");
        return false;
    }
    const vorbis_info* info = ov_info(m_pVorbis, 0);
    m_iChannels = info ? info->channels : 0;
    m_iSampleRate = info ? static_cast<int>(info->rate) : 0;
    m_iFormat = GetALFormat(m_iChannels, 2);
    if (m_iFormat == -1) {
        LogTooManyChannels(m_iChannels);
        return false;
    }
    // The OpenAL format and the rate are chosen once: a link that changes either would be cut
    // into frames of the wrong width or played at the wrong speed.
    const long links = ov_streams(m_pVorbis);
    for (int link = 1; link < links; ++link) {
        const vorbis_info* other = ov_info(m_pVorbis, link);
        if (!other || other->channels != m_iChannels || other->rate != m_iSampleRate) {
            LogAt(eLogError,
                  u"Ogg/Vorbis: link %d has %d channels at %d Hz, the first one %d at %d Hz; chained files must keep "
                  u"both",
                  link, other ? other->channels : 0, other ? static_cast<int>(other->rate) : 0, m_iChannels,
                  m_iSampleRate);
            return false;
        }
    }
    // libvorbisfile's open may leave the decoder in the second link when the first one's sound
    // fits in one page; reading then begins there and the first link is never heard.
    if (links > 1)
        ov_pcm_seek(m_pVorbis, 0);
    return true;
}

void AudioDataSourceOggVorbis::Seek(int ms)
{
    m_iKeptError = 0;
    if (m_pVorbis)
        ov_pcm_seek(m_pVorbis, static_cast<ogg_int64_t>(m_iSampleRate) * ms / 1000);
}

int AudioDataSourceOggVorbis::GetPosition()
{
    if (!m_pVorbis || m_iSampleRate <= 0)
        return 0;
    return static_cast<int>(ov_pcm_tell(m_pVorbis) * 1000 / m_iSampleRate);
}

int AudioDataSourceOggVorbis::GetLength()
{
    if (!m_pVorbis || m_iSampleRate <= 0)
        return 1;
    return static_cast<int>(ov_pcm_total(m_pVorbis, 0) * 1000 / m_iSampleRate);
}

int AudioDataSourceOggVorbis::Read(uint8_t* buffer, int bytes)
{
    if (!m_pVorbis)
        return 0;
    if (const int kept = TakeKeptError())
        return kept;
    // ov_read refuses room for less than one frame, which 6 and 7 channels leave at the end of
    // a power-of-two block: only whole frames are asked for.
    const int frameBytes = std::max(m_iChannels, 1) * 2;
    const int room = bytes / frameBytes * frameBytes;
    int written = 0;
    while (written < room) {
        int stream = 0;
        const long result =
            ov_read(m_pVorbis, reinterpret_cast<char*>(buffer + written), room - written, 0, 2, 1, &stream);
        if (result == 0)
            break;
        if (result < 0)
            return DeliverBeforeError(written, static_cast<int>(result));
        written += static_cast<int>(result);
    }
    return written;
}

// ---------------------------------------------------------------------------------------------
// Ogg Opus

AudioDataSourceOggOpus::~AudioDataSourceOggOpus()
{
    if (m_pOpus)
        op_free(m_pOpus);
}

bool AudioDataSourceOggOpus::Open(const uint8_t* data, int size)
{
    m_pData = data;
    m_iDataSize = std::max(size, 0);
    int error = 0;
    m_pOpus = data ? op_open_memory(data, static_cast<size_t>(m_iDataSize), &error) : nullptr;
    if (!m_pOpus) {
        LogAt(eLogError, u"Ogg/Opus failed");
        return false;
    }
    m_iChannels = op_channel_count(m_pOpus, -1);
    // The OpenAL format is chosen once: links that change the channel count cannot play in it.
    const int links = op_link_count(m_pOpus);
    for (int link = 0; link < links; ++link) {
        if (op_channel_count(m_pOpus, link) != m_iChannels) {
            LogAt(eLogError, u"Ogg/Opus: link %d has %d channels, the first one %d; chained files must keep theirs",
                  link, op_channel_count(m_pOpus, link), op_channel_count(m_pOpus, 0));
            return false;
        }
    }
    m_iFormat = GetALFormat(m_iChannels, 2);
    if (m_iFormat == -1) {
        LogTooManyChannels(m_iChannels);
        return false;
    }
    m_iSampleRate = 48000;
    m_iBytesPerSample = 2;
    return true;
}

void AudioDataSourceOggOpus::Seek(int ms)
{
    m_iKeptError = 0;
    if (m_pOpus)
        op_pcm_seek(m_pOpus, static_cast<ogg_int64_t>(ms) * 48);
}

int AudioDataSourceOggOpus::GetPosition()
{
    return m_pOpus ? static_cast<int>(op_pcm_tell(m_pOpus) / 48) : 0;
}

int AudioDataSourceOggOpus::GetLength()
{
    return m_pOpus ? static_cast<int>(op_pcm_total(m_pOpus, 0) / 48) : 1;
}

int AudioDataSourceOggOpus::Read(uint8_t* buffer, int bytes)
{
    if (!m_pOpus)
        return 0;
    if (const int kept = TakeKeptError())
        return kept;
    int written = 0;
    while (written < bytes) {
        int link = -1;
        const int frames =
            op_read(m_pOpus, reinterpret_cast<opus_int16*>(buffer + written), (bytes - written) / 2, &link);
        if (frames == 0)
            break;
        if (frames < 0) {
            LogAt(eLogError, u"Ogg/Opus decode error: Error %d ()\n", frames);
            return DeliverBeforeError(written, frames);
        }
        // The frames are counted in the channels of the link they came from.
        const int channels = std::max(op_channel_count(m_pOpus, link), 1);
        written += std::min(frames * channels * 2, bytes - written);
    }
    return written;
}

// ---------------------------------------------------------------------------------------------
// Choice of decoder and the waveform summary

std::unique_ptr<AudioDataSource> CreateAudioDataSource(const uint8_t* data, int size)
{
    std::unique_ptr<AudioDataSource> source;
    const bool magic = data && size >= 4;
    if (magic && std::memcmp(data, "OggS", 4) == 0) {
        // "OpusHead" starts at offset 28 in a first page with a one-entry segment table.
        if (size > 28 && data[28] == 'O')
            source = std::make_unique<AudioDataSourceOggOpus>();
        else
            source = std::make_unique<AudioDataSourceOggVorbis>();
    } else if (magic && std::memcmp(data, "RIFF", 4) == 0) {
        source = std::make_unique<AudioDataSourceWave>();
    } else {
        source = std::make_unique<AudioDataSourceFFMPEG>();
    }
    if (source && !source->Open(data, size))
        source.reset();
    return source;
}

bool BuildPeakData(const wxString& path, std::vector<int16_t>& peaks, std::vector<int16_t>& levels, int* sampleRate,
                   int* channels)
{
    const wxString normalized = NormalizedPath(path);
    wxFileName summary(normalized);
    summary.SetExt(summary.GetExt() + u".pk");
    if (summary.FileExists())
        return false;
    TMemoryFile file;
    if (!OpenMemoryFile(file, normalized) || file.GetSize() <= 0)
        return false;
    std::unique_ptr<AudioDataSource> source = CreateAudioDataSource(file.GetData(), file.GetSize());
    if (!source)
        return false;
    *sampleRate = source->GetSampleRate();
    *channels = source->GetChannels();

    constexpr int kReadBytes = 8196;
    constexpr int kBlockValues = 128;
    std::vector<int16_t> values(kReadBytes / 2);
    for (;;) {
        const int count = source->Read(reinterpret_cast<uint8_t*>(values.data()), kReadBytes);
        if (count <= 0)
            break;
        const int available = count / 2;
        for (int block = 0; available - block >= kBlockValues; block += kBlockValues) {
            int maxValue = 0;
            int minValue = 0;
            int64_t sum = 0;
            for (int i = block; i < block + kBlockValues; i += 2) {
                const int value = values[i];
                maxValue = std::max(maxValue, value);
                minValue = std::min(minValue, value);
                sum += static_cast<int64_t>(value) * value;
            }
            peaks.push_back(static_cast<int16_t>(std::sqrt(maxValue / 32767.0) * 32767));
            peaks.push_back(static_cast<int16_t>(std::sqrt(-minValue / 32767.0) * -32767));
            levels.push_back(static_cast<int16_t>(std::sqrt(std::sqrt(sum / 64.0))));
        }
    }
    return true;
}

} // namespace soundengine
