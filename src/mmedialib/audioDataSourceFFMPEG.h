#pragma once
// The decoder of every sound format that is neither Ogg nor RIFF: FFmpeg demuxes and
// decodes the file held in memory, and the resampler turns what it gives into signed
// 16-bit PCM at 48,000 frames per second, mono or stereo. What the caller has no room
// for waits for the next Read.

#include <cstdint>

#include "baselib/thread.h"
#include "mmedialib/audioDataSource.h"

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;

/// The codec mutex: every FFmpeg demuxer and decoder open and close, here and in the movie player.
extern wxMutex g_ffmpegMutex;

namespace soundengine {

class AudioDataSourceFFMPEG : public AudioDataSource
{
  public:
    AudioDataSourceFFMPEG() = default;
    ~AudioDataSourceFFMPEG() override;

    bool Open(const uint8_t* data, int size) override;
    /// Lands on the last audio packet starting at or before ms; what was decoded before is dropped.
    void Seek(int ms) override;
    /// From the time stamps of the decoded audio.
    int GetPosition() override;
    /// The audio stream's duration, else the container's; 1 without a demuxer.
    int GetLength() override;
    int Read(uint8_t* buffer, int bytes) override;

  private:
    static int ReadPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t SeekData(void* opaque, int64_t offset, int whence);

    /// Hands out as much of the current chunk as fits (even when cut); the bytes copied.
    int TakeChunk(uint8_t* buffer, int room);
    /// Gives the decoder its next packet, or the end of the data; a negative error.
    int FeedDecoder();
    /// Turns the received frame into the current chunk; a negative result ends Read.
    int ChunkFromFrame();
    /// The resampler's next output into the convert buffer (null input: what it holds; flush:
    /// the end of the sound); frames, or negative.
    int Convert(const uint8_t** input, int frames, bool flush);
    /// Error line of a failed decode.
    void LogDecodeError();

    const AVCodec* m_pCodec = nullptr;
    AVCodecContext* m_pCodecCtx = nullptr;
    AVPacket* m_pPacket = nullptr;
    AVPacket* m_pPending = nullptr; ///< a packet read by Seek, decoded next
    AVFrame* m_pFrame = nullptr;
    AVFormatContext* m_pFormatCtx = nullptr;
    SwrContext* m_pResampler = nullptr;
    AVIOContext* m_pIOContext = nullptr;
    alignas(16) uint8_t m_ConvertBuffer[8192];
    int m_iOutRate = 48000;
    int m_iOutChannels = 2;
    uint64_t m_iOutLayout = 0;
    int m_iStreamIndex = -1;
    int m_iChunkSize = 0;
    int m_iChunkOffset = 0;
    const uint8_t* m_pChunk = nullptr;

    // The resampler's input, to give a frame that differs a new one.
    int m_iResampleFormat = -1;
    int m_iResampleRate = 0;
    uint64_t m_iResampleLayout = 0;
    int m_iResampleChannels = 0;
    bool m_bResamplerFull = false;   ///< the last conversion filled the room: more is waiting
    bool m_bDraining = false;        ///< the decoder was told the data ended
    bool m_bResamplerFlushed = false;
    int64_t m_iNextPts = 0;          ///< ms after the last decoded frame
};

} // namespace soundengine
