/*
 * Turns a compressed sound held in memory into 16-bit PCM by pulling it through FFmpeg on demand.
 * Open connects the demuxer to the memory block and opens a decoder for the first audio stream;
 * Read then loops, handing out the current chunk and, once it is used up, receiving a frame,
 * feeding packets when the decoder asks for them and making the frame the next chunk. That chunk
 * points either into the decoded frame or into the convert buffer, so neither may be touched
 * before it is used up. Seek resets this whole chain. The mutex covers only opening and closing,
 * so the caller must keep calls on one source from overlapping.
 */
#include "mmedialib/audioDataSourceFFMPEG.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "baselib/log.h"

wxMutex g_ffmpegMutex;

namespace soundengine {

namespace {

constexpr int kAlFormatMono16 = 0x1101;
constexpr int kAlFormatStereo16 = 0x1103;
/// Bytes of FFmpeg's own read buffer over the memory data.
constexpr int kIOBufferSize = 32768;

/// Beyond these no real sound goes; a file declaring more would make the resampler ask for
/// gigabytes.
constexpr int kMaxSampleRate = 768000;
constexpr int kMaxChannels = 64;

/// False, with a log line, for a rate or channel count no real sound has.
bool IsPlausibleAudio(int rate, int channels)
{
    // Both limits are inclusive: 768000 Hz with 64 channels passes, while 0 or a negative value in
    // either place is refused.
    if (rate > 0 && rate <= kMaxSampleRate && channels > 0 && channels <= kMaxChannels)
        return true;
    LogAt(eLogError, u"Sound refused: %d Hz and %d channels are beyond any real sound (at most %d Hz, %d channels)",
          rate, channels, kMaxSampleRate, kMaxChannels);
    return false;
}

/// Milliseconds for the int interface: a file's timestamps and durations may lie past what an
/// int holds (nothing comes before 0).
int ClampToInt(int64_t ms)
{
    // The clamp comes before the cast: 3,000,000,000 ms becomes 2,147,483,647 instead of wrapping
    // to a negative number.
    return static_cast<int>(std::clamp<int64_t>(ms, 0, INT_MAX));
}

/// The layout's channel mask; 0 for layouts not in native order.
uint64_t LayoutMask(const AVChannelLayout& layout)
{
    // The mask shares a union with the pointer to a custom channel map, so it may be read only
    // when the order says that it is a mask.
    return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
}

} // namespace

// FFmpeg's read callback; opaque is the object that Open passed to avio_alloc_context. It shares
// m_iPosition with SeekData, which moves the place the next read starts from.
int AudioDataSourceFFMPEG::ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<AudioDataSourceFFMPEG*>(opaque);
    // Near the end the read is simply short: with 100 bytes left and 32768 asked for, 100 are
    // copied and the next call reports the end.
    const int count = std::min(size, self->m_iDataSize - self->m_iPosition);
    // FFmpeg takes a 0 result as an error of its own; the end is said explicitly.
    if (count <= 0)
        return AVERROR_EOF;
    std::memcpy(buffer, self->m_pData + self->m_iPosition, static_cast<size_t>(count));
    self->m_iPosition += count;
    return count;
}

int64_t AudioDataSourceFFMPEG::SeekData(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<AudioDataSourceFFMPEG*>(opaque);
    if (!self)
        return -1;
    // A question for the total size, not a move: the position has to stay where it is.
    if (whence & AVSEEK_SIZE)
        return self->m_iDataSize;
    int64_t position = self->m_iPosition;
    // AVSEEK_FORCE is only a hint that may be combined with the origin, so it is masked off before
    // the comparison.
    if ((whence & ~AVSEEK_FORCE) == SEEK_SET)
        position = offset;
    else
        position += offset;
    // Keeping the position within 0 and m_iDataSize is what lets ReadPacket subtract and copy
    // without a further check. A seek beyond the data lands on its end.
    self->m_iPosition = static_cast<int>(std::clamp<int64_t>(position, 0, self->m_iDataSize));
    return self->m_iPosition;
}

// Also cleans up after an Open that failed halfway: the FFmpeg free functions used here accept
// pointers that are still null.
AudioDataSourceFFMPEG::~AudioDataSourceFFMPEG()
{
    wxMutexLocker lock(g_ffmpegMutex);
    av_frame_free(&m_pFrame);
    av_packet_free(&m_pPacket);
    av_packet_free(&m_pPending);
    avcodec_free_context(&m_pCodecCtx);
    // Closing the demuxer leaves an I/O context supplied by the caller alone, so that one is freed
    // separately, and only after the demuxer that reads through it is gone.
    avformat_close_input(&m_pFormatCtx);
    if (m_pIOContext) {
        // The buffer is freed through the context's own pointer, because FFmpeg may have replaced
        // the one allocated in Open.
        av_freep(&m_pIOContext->buffer);
        avio_context_free(&m_pIOContext);
    }
    swr_free(&m_pResampler);
}

// Expects a fresh object, as the owned pointers are assigned without freeing earlier ones. The
// data is borrowed, not copied, and has to outlive this source. On failure, what was already
// allocated stays in the members for the destructor.
bool AudioDataSourceFFMPEG::Open(const uint8_t* data, int size)
{
    wxMutexLocker lock(g_ffmpegMutex);
    m_pData = data;
    // Null data or a negative size counts as empty, so ReadPacket reports the end at once.
    m_iDataSize = data ? std::max(size, 0) : 0;
    m_iPosition = 0;
    m_pPacket = av_packet_alloc();
    auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
    if (ioBuffer) {
        m_pIOContext = avio_alloc_context(ioBuffer, kIOBufferSize, 0, this, ReadPacket, nullptr, SeekData);
        // Until the context exists nothing else owns the buffer; from then on it is freed through
        // the context.
        if (!m_pIOContext)
            av_free(ioBuffer);
    }
    m_pFormatCtx = avformat_alloc_context();
    if (!m_pPacket || !m_pIOContext || !m_pFormatCtx) {
        LogAt(eLogError, u"Could not allocate context (ffmpeg)");
        return false;
    }
    // Has to be set before the open call, which then reads through ReadPacket and SeekData instead
    // of opening a URL.
    m_pFormatCtx->pb = m_pIOContext;
    if (avformat_open_input(&m_pFormatCtx, "", nullptr, nullptr) < 0) {
        // The context is freed by the failed open.
        LogAt(eLogWarning, u"avformat_open_input failed");
        return false;
    }
    // Raw streams (MP3, ADTS) know their parameters only after a look at their packets.
    avformat_find_stream_info(m_pFormatCtx, nullptr);
    // The first audio stream wins; others, such as a cover picture stored as a video stream, are
    // passed over here and their packets dropped later.
    for (unsigned i = 0; i < m_pFormatCtx->nb_streams; ++i) {
        if (m_pFormatCtx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            m_iStreamIndex = static_cast<int>(i);
            break;
        }
    }
    if (m_iStreamIndex < 0) {
        LogAt(eLogWarning, u"no audio stream found");
        return false;
    }
    // If only one of the two values is known, the unknown one enters the check as 1, so that the
    // known one alone decides: 44100 Hz with 0 channels is judged as 44100 Hz with 1.
    const AVCodecParameters* parameters = m_pFormatCtx->streams[m_iStreamIndex]->codecpar;
    // Raw streams may learn their parameters only from the first frame, which is checked then.
    if ((parameters->sample_rate != 0 || parameters->ch_layout.nb_channels != 0) &&
        !IsPlausibleAudio(parameters->sample_rate != 0 ? parameters->sample_rate : 1,
                          parameters->ch_layout.nb_channels != 0 ? parameters->ch_layout.nb_channels : 1))
        return false;
    m_pCodec = avcodec_find_decoder(parameters->codec_id);
    if (!m_pCodec) {
        LogAt(eLogError, u"Codec not found");
        return false;
    }
    m_pCodecCtx = avcodec_alloc_context3(m_pCodec);
    if (!m_pCodecCtx || avcodec_parameters_to_context(m_pCodecCtx, parameters) < 0 ||
        avcodec_open2(m_pCodecCtx, m_pCodec, nullptr) < 0) {
        LogAt(eLogError, u"Could not open codec");
        return false;
    }
    // The output rate is fixed, but stereo is only provisional: the first decoded frame may switch
    // the output to mono.
    m_iOutRate = 48000;
    m_iOutLayout = AV_CH_LAYOUT_STEREO;
    m_iOutChannels = 2;
    m_iBytesPerSample = 2;
    m_iChannels = 2;
    m_iSampleRate = 48000;
    // Marks the output format as undecided; ChunkFromFrame chooses it once, from the first frame.
    m_iFormat = -1;
    return true;
}

int AudioDataSourceFFMPEG::GetLength()
{
    if (!m_pFormatCtx)
        return 1;
    if (m_iStreamIndex >= 0) {
        const AVStream* stream = m_pFormatCtx->streams[m_iStreamIndex];
        // With a time base of 1/1000, a duration of 5000 and a start of 25 give 4975 ms. Taking
        // off no more than the duration itself keeps the result from going negative.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            // A late start is the encoder's delay (MP3), which the decoder skips.
            const int64_t start = stream->start_time != AV_NOPTS_VALUE ? std::max<int64_t>(stream->start_time, 0) : 0;
            return ClampToInt(av_rescale_q(stream->duration - std::min(start, stream->duration), stream->time_base,
                                           AVRational{1, 1000}));
        }
    }
    // The container's duration is in microseconds, so 3,500,000 gives 3500 ms.
    if (m_pFormatCtx->duration != AV_NOPTS_VALUE && m_pFormatCtx->duration > 0)
        return ClampToInt(m_pFormatCtx->duration / 1000);
    return 1;
}

int AudioDataSourceFFMPEG::GetPosition()
{
    if (!m_pFormatCtx)
        return 0;
    // What waits in the chunk and the resampler has not been read yet.
    const int waiting = m_iChunkSize - m_iChunkOffset;
    // m_iNextPts is the end of the last decoded frame, so unread chunk bytes are taken off as
    // time: 4800 bytes of stereo are 1200 frames, or 25 ms at 48000 Hz, and an end of 500 ms is
    // reported as 475.
    const int64_t waitingMs = waiting > 0 ? waiting / (m_iOutChannels * 2) * 1000LL / m_iOutRate : 0;
    return ClampToInt(m_iNextPts - waitingMs);
}

void AudioDataSourceFFMPEG::Seek(int ms)
{
    if (!m_pFormatCtx || !m_pCodecCtx)
        return;
    const AVStream* stream = m_pFormatCtx->streams[m_iStreamIndex];
    // Stream timestamps count from the stream's own start, which is added here and taken off again
    // when m_iNextPts is computed. In a time base of 1/44100, 2000 ms is 88200, and with a start
    // of 1105 the target is 89305.
    const int64_t target = av_rescale_q(std::max(ms, 0), AVRational{1, 1000}, stream->time_base);
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // A file may start near the end of the timestamp range: a target beyond it is its end.
    const int64_t at = start > 0 && target > INT64_MAX - start ? INT64_MAX : start + target;
    av_packet_unref(m_pPacket);
    av_packet_free(&m_pPending);
    // When the target cannot be reached, playback falls back to the start of the stream.
    if (av_seek_frame(m_pFormatCtx, m_iStreamIndex, at, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(m_pFormatCtx, m_iStreamIndex, start, AVSEEK_FLAG_BACKWARD);
    // Drops frames from before the jump and also ends the drained state, so a source that was read
    // to its end can play again.
    avcodec_flush_buffers(m_pCodecCtx);
    if (m_pResampler)
        swr_init(m_pResampler); // drops what it buffered
    m_iChunkSize = m_iChunkOffset = 0;
    m_pChunk = nullptr;
    m_bResamplerFull = m_bDraining = m_bResamplerFlushed = false;
    // Holds only until a packet or frame with a timestamp gives the real position.
    m_iNextPts = std::max(ms, 0);

    // The last audio packet starting at or before the target is decoded first; the one after it
    // waits for Read.
    AVPacket* held = nullptr;
    // Looks one packet ahead. With packets at 0, 1024 and 2048 and a target of 1500, 0 is held,
    // 1024 replaces it, and 2048 proves that 1024 was the right one and becomes m_pPending. A
    // first packet already past the target, or one without a timestamp, is taken as it is.
    AVPacket* packet = av_packet_alloc();
    while (packet && av_read_frame(m_pFormatCtx, packet) >= 0) {
        if (packet->stream_index != m_iStreamIndex) {
            av_packet_unref(packet);
            continue;
        }
        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (held && pts != AV_NOPTS_VALUE && pts > at) {
            // Ownership moves to m_pPending; the null keeps the free after the loop from releasing
            // it.
            m_pPending = packet;
            packet = nullptr;
            break;
        }
        av_packet_free(&held);
        held = packet;
        packet = av_packet_alloc();
        if (pts == AV_NOPTS_VALUE || pts > at)
            break;
    }
    av_packet_free(&packet);
    if (held) {
        const int64_t pts = held->pts != AV_NOPTS_VALUE ? held->pts : held->dts;
        if (pts != AV_NOPTS_VALUE)
            m_iNextPts = av_rescale_q(pts - start, stream->time_base, AVRational{1, 1000});
        // The flushed decoder has room for this packet. Read receives its frames first, and
        // FeedDecoder sends the pending packet when the decoder asks for more.
        avcodec_send_packet(m_pCodecCtx, held);
        av_packet_free(&held);
    }
}

void AudioDataSourceFFMPEG::LogDecodeError()
{
    // The source knows its data, not its file: the container format names it.
    const char* format = m_pFormatCtx && m_pFormatCtx->iformat ? m_pFormatCtx->iformat->name : "";
    LogAt(eLogError, u"Error while decoding. File: %s", wxString(format));
}

// Copies an even number of bytes when the chunk has to be cut, so no 16-bit sample is split: a
// room of 7 takes 6, and a room of 1 takes nothing, which Read recognises as its end.
int AudioDataSourceFFMPEG::TakeChunk(uint8_t* buffer, int room)
{
    const int rest = m_iChunkSize - m_iChunkOffset;
    if (rest <= 0 || room <= 0)
        return 0;
    // A cut chunk stays whole in samples.
    const int count = rest <= room ? rest : (room & ~1);
    std::memcpy(buffer, m_pChunk + m_iChunkOffset, static_cast<size_t>(count));
    m_iChunkOffset += count;
    return count;
}

int AudioDataSourceFFMPEG::FeedDecoder()
{
    // After the end marker the decoder accepts no more packets until Seek flushes it.
    if (m_bDraining)
        return AVERROR_EOF;
    AVPacket* packet = m_pPacket;
    if (m_pPending) {
        // Moving the content into m_pPacket lets both paths share the send and the release below.
        av_packet_move_ref(m_pPacket, m_pPending);
        av_packet_free(&m_pPending);
    } else {
        for (;;) {
            // Any read failure, not just the end of the data, starts the draining, so frames still
            // inside the decoder are played out.
            if (av_read_frame(m_pFormatCtx, packet) < 0) {
                m_bDraining = true;
                packet = nullptr; // tells the decoder the data ended
                break;
            }
            if (packet->stream_index == m_iStreamIndex)
                break;
            av_packet_unref(packet);
        }
    }
    // The decoder keeps its own reference to the data, so the packet can be released straight
    // away.
    const int result = avcodec_send_packet(m_pCodecCtx, packet);
    if (packet)
        av_packet_unref(packet);
    if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
        LogDecodeError();
        return result;
    }
    return 0;
}

int AudioDataSourceFFMPEG::Convert(const uint8_t** input, int frames, bool flush)
{
    // A null input ends the stream (the filter's tail comes out); what merely waits in the
    // resampler comes with an empty input.
    const uint8_t* none[AV_NUM_DATA_POINTERS] = {};
    if (flush)
        input = nullptr;
    else if (!input)
        input = none;
    // Room in frames: 8192 bytes hold 2048 stereo or 4096 mono frames.
    const int room = static_cast<int>(sizeof(m_ConvertBuffer)) / m_iOutChannels / 2;
    uint8_t* output = m_ConvertBuffer;
    const int result = swr_convert(m_pResampler, &output, room, input, frames);
    if (result < 0) {
        LogAt(eLogError, u"swr_convert() failed");
        std::fprintf(stderr, "swr_convert() failed\n");
        return result;
    }
    // An exactly filled buffer cannot be told from one that was too small, so it counts as full;
    // the next call then returns fewer frames, perhaps none, and clears the flag.
    m_bResamplerFull = result == room;
    if (m_bResamplerFull) {
        // The rest stays in the resampler and comes with the next chunks.
        LogAt(eLogWarning, u"audio buffer is probably too small");
        std::fprintf(stderr, "warning: audio buffer is probably too small\n");
    }
    // The previous chunk is overwritten here, so Read converts only after it has been used up.
    m_pChunk = m_ConvertBuffer;
    m_iChunkSize = result * m_iOutChannels * 2;
    m_iChunkOffset = 0;
    return result;
}

int AudioDataSourceFFMPEG::ChunkFromFrame()
{
    AVFrame* frame = m_pFrame;
    const int channels = frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels
                                                           : m_pCodecCtx->ch_layout.nb_channels;
    // An empty frame leaves an empty chunk and is no error; Read goes on to the next frame.
    if (channels <= 0 || frame->nb_samples <= 0) {
        m_iChunkSize = m_iChunkOffset = 0;
        return 0;
    }
    const AVStream* stream = m_pFormatCtx->streams[m_iStreamIndex];
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const int64_t pts = frame->best_effort_timestamp;
    const int rate = frame->sample_rate > 0 ? frame->sample_rate : m_pCodecCtx->sample_rate;
    // A timestamp sets the position afresh, otherwise it runs on from the previous frame; the
    // frame's own length is then added. A frame stamped 1000 ms with 1024 samples at 48000 Hz ends
    // at 1021.
    if (pts != AV_NOPTS_VALUE)
        m_iNextPts = av_rescale_q(pts - start, stream->time_base, AVRational{1, 1000});
    if (rate > 0)
        m_iNextPts += static_cast<int64_t>(frame->nb_samples) * 1000 / rate;

    // Decided once: later frames with another channel count are converted to this layout, so the
    // output does not change in mid-sound.
    if (m_iFormat == -1) {
        if (channels == 1) {
            m_iFormat = kAlFormatMono16;
            m_iOutLayout = AV_CH_LAYOUT_MONO;
            m_iOutChannels = m_iChannels = 1;
        } else {
            m_iFormat = kAlFormatStereo16;
            m_iOutChannels = 2;
            m_iOutLayout = channels == 2 ? AV_CH_LAYOUT_STEREO : AV_CH_LAYOUT_STEREO_DOWNMIX;
        }
    }
    // A frame that gives only a channel count gets the default layout for it, so two channels
    // compare equal to plain stereo. The layout may own memory, hence the uninit on each way out.
    AVChannelLayout inLayout{};
    if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && frame->ch_layout.nb_channels == channels)
        av_channel_layout_copy(&inLayout, &frame->ch_layout);
    else
        av_channel_layout_default(&inLayout, channels);
    const uint64_t inMask = LayoutMask(inLayout);
    const int format = frame->format;

    if (m_pResampler && (format != m_iResampleFormat || rate != m_iResampleRate || inMask != m_iResampleLayout ||
                         channels != m_iResampleChannels))
        swr_free(&m_pResampler); // it would read planes this frame lacks
    // Packed 16-bit frames that already have the output's rate and layout need no resampler and
    // are handed out without conversion.
    const bool convert = format != AV_SAMPLE_FMT_S16 || inMask != m_iOutLayout || rate != m_iOutRate;
    if (convert && !m_pResampler) {
        if (!IsPlausibleAudio(rate, channels)) {
            av_channel_layout_uninit(&inLayout);
            return -1;
        }
        AVChannelLayout outLayout{};
        av_channel_layout_from_mask(&outLayout, m_iOutLayout);
        if (swr_alloc_set_opts2(&m_pResampler, &outLayout, AV_SAMPLE_FMT_S16, m_iOutRate, &inLayout,
                                static_cast<AVSampleFormat>(format), rate, 0, nullptr) < 0 ||
            swr_init(m_pResampler) < 0) {
            // Freeing also nulls the pointer, so a later frame does not run through a resampler
            // that failed to start.
            swr_free(&m_pResampler);
            const char* inName = av_get_sample_fmt_name(static_cast<AVSampleFormat>(format));
            LogAt(eLogError,
                  u"Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d channels!",
                  rate, wxString(inName ? inName : ""), channels, m_iOutRate,
                  wxString(av_get_sample_fmt_name(AV_SAMPLE_FMT_S16)), m_iOutChannels);
            av_channel_layout_uninit(&outLayout);
            av_channel_layout_uninit(&inLayout);
            return -1;
        }
        av_channel_layout_uninit(&outLayout);
        // Recorded only after success, for comparison with each later frame.
        m_iResampleFormat = format;
        m_iResampleRate = rate;
        m_iResampleLayout = inMask;
        m_iResampleChannels = channels;
    }
    av_channel_layout_uninit(&inLayout);

    if (m_pResampler)
        return Convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples, false) < 0 ? -1 : 0;
    // Points straight into the frame, which Read releases only after the chunk has been handed
    // out. An alignment of 1 means no padding: 1024 stereo frames are 4096 bytes.
    m_pChunk = frame->data[0];
    m_iChunkSize = av_samples_get_buffer_size(nullptr, channels, frame->nb_samples,
                                              static_cast<AVSampleFormat>(format), 1);
    m_iChunkOffset = 0;
    return 0;
}

// Returns the bytes written, fewer than asked for at the end of the sound, or a negative value
// when decoding fails.
int AudioDataSourceFFMPEG::Read(uint8_t* buffer, int bytes)
{
    if (!m_pCodecCtx || bytes <= 0)
        return 0;
    int written = TakeChunk(buffer, bytes);
    while (written < bytes) {
        if (m_iChunkSize - m_iChunkOffset > 0)
            break; // only an odd byte of room is left
        // What the resampler holds comes before the next frame; otherwise its backlog would grow.
        if (m_bResamplerFull) {
            if (Convert(nullptr, 0, m_bResamplerFlushed) < 0)
                return written;
            written += TakeChunk(buffer + written, bytes - written);
            continue;
        }
        if (!m_pFrame) {
            m_pFrame = av_frame_alloc();
            if (!m_pFrame) {
                LogAt(eLogError, u"Could not allocate audio frame");
                return -1;
            }
        } else {
            av_frame_unref(m_pFrame);
        }
        const int received = avcodec_receive_frame(m_pCodecCtx, m_pFrame);
        if (received == AVERROR(EAGAIN)) {
            const int fed = FeedDecoder();
            if (fed < 0)
                return fed;
            continue;
        }
        if (received == AVERROR_EOF) {
            // The resampler still holds the tail of the sound.
            if (m_pResampler && !m_bResamplerFlushed) {
                // Setting the full flag sends the loop into Convert with a flush, repeated until
                // the output no longer fills the buffer. The decoder then reports its end again
                // and the loop stops.
                m_bResamplerFlushed = true;
                m_bResamplerFull = true;
                continue;
            }
            break;
        }
        if (received < 0) {
            LogDecodeError();
            return received;
        }
        if (ChunkFromFrame() < 0)
            return -1;
        written += TakeChunk(buffer + written, bytes - written);
    }
    return written;
}

} // namespace soundengine
