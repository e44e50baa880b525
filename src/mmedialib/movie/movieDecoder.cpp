/*
 * Turns the compressed packets of a movie's streams into timed frames. MovieOpenStreamComponent
 * opens a codec and starts a thread that loops on MovieDecodeFrame, which feeds the codec packets
 * and takes frames out, and the thread pushes the results into its stream's frame queue. Serials
 * tie this together: a packet whose serial differs from its queue's current one belongs to an old
 * playback position and is thrown away. MovieCloseStreamComponent ends the thread first and only
 * then frees what the thread was using.
 */
#include "mmedialib/movie/movieDecoder.h"

#include <cmath>

extern "C" {
#include <libavutil/opt.h>
}

#include "baselib/log.h"
#include "mmedialib/audioDataSourceFFMPEG.h"
#include "mmedialib/movie/movieAudio.h"
#include "mmedialib/movie/movieClock.h"
#include "mmedialib/movie/moviePicture.h"

namespace
{

/// Receives what the codec has ready; AVERROR(EAGAIN) when it needs a packet.
int ReceiveMovieFrame(TMovieDecoder& decoder, AVFrame* frame, int decoderReorderPts)
{
    const int result = avcodec_receive_frame(decoder.m_pContext, frame);
    if (result < 0)
        return result;
    if (decoder.m_pContext->codec_type == AVMEDIA_TYPE_VIDEO) {
        // With -1 the pts is FFmpeg's best guess, with 0 it is the packet's dts, and with another
        // value it stays as the codec gave it.
        if (decoderReorderPts == -1)
            frame->pts = frame->best_effort_timestamp;
        else if (!decoderReorderPts)
            frame->pts = frame->pkt_dts;
    } else if (decoder.m_pContext->codec_type == AVMEDIA_TYPE_AUDIO) {
        // Audio times are counted in samples from here on: a pts of 500 in a 1/1000 time base
        // becomes 24000 at 48000 Hz. A frame without a pts takes the one predicted from the frame
        // before it.
        const AVRational base{1, frame->sample_rate};
        if (frame->pts != AV_NOPTS_VALUE)
            frame->pts = av_rescale_q(frame->pts, decoder.m_pContext->pkt_timebase, base);
        else if (decoder.m_iNextPts != AV_NOPTS_VALUE)
            frame->pts = av_rescale_q(decoder.m_iNextPts, decoder.m_nextPtsTb, base);
        if (frame->pts != AV_NOPTS_VALUE) {
            // The prediction for the next frame: pts 24000 with 1024 samples gives 25024. The base
            // is stored with it because a later frame may have another sample rate.
            decoder.m_iNextPts = frame->pts + frame->nb_samples;
            decoder.m_nextPtsTb = base;
        }
    }
    return result;
}

int MovieAudioThread(void* argument)
{
    auto& state = *static_cast<TMovieState*>(argument);
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return AVERROR(ENOMEM);
    for (;;) {
        const int got = MovieDecodeFrame(state, state.m_audioDecoder, frame, nullptr);
        if (got < 0)
            break;
        if (!got)
            continue;
        TMovieFrame* slot = state.m_sampleQueue.PeekWritable();
        if (!slot)
            break;
        const AVRational base{1, frame->sample_rate};
        slot->m_dPts = frame->pts == AV_NOPTS_VALUE ? NAN : double(frame->pts) * av_q2d(base);
        slot->m_iPos = frame->pkt_pos;
        slot->m_iSerial = state.m_audioDecoder.m_iPktSerial;
        slot->m_dDuration = av_q2d(AVRational{frame->nb_samples, frame->sample_rate});
        // Hands the sample data to the slot without a copy and leaves frame blank for the next
        // round, so the fields above have to be read from it first.
        av_frame_move_ref(slot->m_pFrame, frame);
        state.m_sampleQueue.Push();
    }
    av_frame_free(&frame);
    return 0;
}

int MovieVideoThread(void* argument)
{
    auto& state = *static_cast<TMovieState*>(argument);
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return AVERROR(ENOMEM);
    const AVRational base = state.m_pVideoStream.load()->time_base;
    const AVRational rate = av_guess_frame_rate(state.m_inputs.front(), state.m_pVideoStream, nullptr);
    for (;;) {
        const int got = MovieGetVideoFrame(state, frame);
        if (got < 0)
            break;
        if (!got)
            continue;
        // The nominal duration is the frame rate turned upside down: 25/1 gives 1/25, or 0.04
        // seconds. It is 0 when FFmpeg cannot guess a rate.
        const double duration = rate.num && rate.den ? av_q2d(AVRational{rate.den, rate.num}) : 0.0;
        const double pts = frame->pts == AV_NOPTS_VALUE ? NAN : double(frame->pts) * av_q2d(base);
        const int result =
            MovieQueuePicture(state, frame, pts, duration, frame->pkt_pos, state.m_videoDecoder.m_iPktSerial);
        av_frame_unref(frame);
        if (result < 0)
            break;
    }
    av_frame_free(&frame);
    return 0;
}

int MovieSubtitleThread(void* argument)
{
    auto& state = *static_cast<TMovieState*>(argument);
    for (;;) {
        // The slot is taken before decoding because the codec writes straight into its m_subtitle.
        // A round that yields nothing does not push, so the reader never gets an empty slot.
        TMovieFrame* slot = state.m_subtitleQueue.PeekWritable();
        if (!slot)
            break;
        const int got = MovieDecodeFrame(state, state.m_subtitleDecoder, nullptr, &slot->m_subtitle);
        if (got < 0)
            break;
        if (!got)
            continue;
        if (slot->m_subtitle.format == 1) {
            // FFmpeg gives subtitle times in microseconds: 2500000 becomes 2.5 seconds. A missing
            // time counts as 0 here, not as NAN as it does for samples and pictures.
            slot->m_dPts = slot->m_subtitle.pts != AV_NOPTS_VALUE ? double(slot->m_subtitle.pts) / AV_TIME_BASE : 0.0;
            slot->m_iSerial = state.m_subtitleDecoder.m_iPktSerial;
            state.m_subtitleQueue.Push();
        } else {
            // Bitmap subtitles are never shown.
            avsubtitle_free(&slot->m_subtitle);
        }
    }
    return 0;
}

} // namespace

void MovieDecoderInit(TMovieDecoder& decoder, AVCodecContext* context, TMoviePacketQueue& queue,
                      std::condition_variable& emptyQueue)
{
    av_packet_free(&decoder.m_pPacket);
    decoder.m_pPacket = av_packet_alloc();
    decoder.m_pContext = context;
    decoder.m_pQueue = &queue;
    decoder.m_pEmptyQueueCond = &emptyQueue;
    decoder.m_iPktSerial = -1;
    decoder.m_iFinished = 0;
    decoder.m_bPacketPending = false;
    decoder.m_iStartPts = AV_NOPTS_VALUE;
    decoder.m_iNextPts = AV_NOPTS_VALUE;
    decoder.m_pThread = nullptr;
}

bool MovieDecoderStart(TMovieDecoder& decoder, int (*body)(void*), TMovieState& state)
{
    decoder.m_pQueue->Start();
    decoder.m_pThread = SDL_CreateThread(body, kMovieDecoderThreadName, &state);
    if (!decoder.m_pThread) {
        LogAt(eLogError, u"SDL_CreateThread(): %s", SDL_GetError());
        return false;
    }
    return true;
}

// The order matters: the packet queue is aborted and the frame queue signalled so that a thread
// waiting on either can leave its loop, then the thread is joined, and the packets are flushed
// once it takes no more. A decoder that was never set up has no queue and is left alone.
void MovieDecoderAbort(TMovieDecoder& decoder, TMovieFrameQueue& frames)
{
    if (!decoder.m_pQueue)
        return;
    decoder.m_pQueue->Abort();
    frames.Signal();
    if (decoder.m_pThread)
        SDL_WaitThread(decoder.m_pThread, nullptr);
    decoder.m_pThread = nullptr;
    decoder.m_pQueue->Flush();
}

// Alternates between two halves until there is an outcome: take finished frames from the codec,
// then give it one more packet. Output goes first because one packet may yield several frames, and
// a full codec accepts no input until they are taken out.
int MovieDecodeFrame(TMovieState& state, TMovieDecoder& decoder, AVFrame* frame, AVSubtitle* subtitle)
{
    int result = AVERROR(EAGAIN);
    TMoviePacketQueue& queue = *decoder.m_pQueue;
    for (;;) {
        if (queue.GetSerial() == decoder.m_iPktSerial) {
            do {
                if (queue.IsAborted())
                    return -1;
                if (decoder.m_pContext->codec_type != AVMEDIA_TYPE_SUBTITLE)
                    result = ReceiveMovieFrame(decoder, frame, state.m_iDecoderReorderPts);
                if (result == AVERROR_EOF) {
                    // Records the serial for which the stream ran dry, so the end of an old
                    // position is not mistaken for the end of the current one. The flush makes the
                    // codec usable again after its end.
                    decoder.m_iFinished = decoder.m_iPktSerial;
                    avcodec_flush_buffers(decoder.m_pContext);
                    return 0;
                }
                if (result >= 0)
                    return 1;
            } while (result != AVERROR(EAGAIN));
        }
        for (;;) {
            if (queue.GetPacketCount() == 0)
                decoder.m_pEmptyQueueCond->notify_all();
            if (decoder.m_bPacketPending) {
                decoder.m_bPacketPending = false;
            } else {
                bool flush = false;
                if (queue.Get(true, decoder.m_pPacket, &decoder.m_iPktSerial, &flush) < 0)
                    return -1;
                if (flush) {
                    // A new playback position: what the codec holds belongs to the old one.
                    avcodec_flush_buffers(decoder.m_pContext);
                    decoder.m_iFinished = 0;
                    decoder.m_iNextPts = decoder.m_iStartPts;
                    decoder.m_nextPtsTb = decoder.m_startPtsTb;
                    continue;
                }
            }
            // The queue's serial may have moved on while this packet was waiting; a stale packet
            // is dropped and the next one fetched.
            if (queue.GetSerial() == decoder.m_iPktSerial)
                break;
            av_packet_unref(decoder.m_pPacket);
        }
        if (decoder.m_pContext->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            int got = 0;
            result = avcodec_decode_subtitle2(decoder.m_pContext, subtitle, &got, decoder.m_pPacket);
            if (result < 0) {
                result = AVERROR(EAGAIN);
            } else {
                // A packet without data asks the codec for what it still holds. As long as that
                // yields a subtitle the same packet is sent again; when nothing comes, the result
                // is AVERROR_EOF and the stream is finished.
                if (got && !decoder.m_pPacket->data)
                    decoder.m_bPacketPending = true;
                result = got ? 0 : (decoder.m_pPacket->data ? AVERROR(EAGAIN) : AVERROR_EOF);
            }
            if (!decoder.m_bPacketPending)
                av_packet_unref(decoder.m_pPacket);
        } else {
            // AVERROR(EAGAIN) means that frames must be taken out first, so the packet is kept and
            // sent again next round instead of fetching a new one over it. With other results,
            // errors included, it is released.
            if (avcodec_send_packet(decoder.m_pContext, decoder.m_pPacket) == AVERROR(EAGAIN))
                decoder.m_bPacketPending = true;
            else
                av_packet_unref(decoder.m_pPacket);
        }
    }
}

int MovieGetVideoFrame(TMovieState& state, AVFrame* frame)
{
    const int got = MovieDecodeFrame(state, state.m_videoDecoder, frame, nullptr);
    if (got <= 0)
        return got;
    const double pts =
        frame->pts == AV_NOPTS_VALUE ? NAN : av_q2d(state.m_pVideoStream.load()->time_base) * double(frame->pts);
    frame->sample_aspect_ratio = av_guess_sample_aspect_ratio(state.m_inputs.front(), state.m_pVideoStream, frame);
    // Drops a late picture before it is copied. With pts 10.00 and the master clock at 10.08 the
    // difference is -0.08, so it goes if that is within kMovieNoSyncThreshold, the picture clock
    // has the same serial and more packets wait. The last condition keeps a picture that has no
    // packet behind it. An unknown master time gives NAN and drops nothing.
    if (frame->pts != AV_NOPTS_VALUE && state.m_iFrameDrop != 0) {
        const double difference = pts - MovieGetMasterClock(state);
        if (!std::isnan(difference) && std::fabs(difference) < kMovieNoSyncThreshold && difference < 0 &&
            state.m_videoDecoder.m_iPktSerial == MovieClockSerial(state.m_videoClock) &&
            state.m_videoPackets.GetPacketCount() > 0) {
            av_frame_unref(frame);
            return 0;
        }
    }
    return 1;
}

int MovieOpenStreamComponent(TMovieState& state, AVFormatContext* input, int streamIndex)
{
    if (streamIndex < 0 || unsigned(streamIndex) >= input->nb_streams)
        return -1;
    wxMutexLocker lock(g_ffmpegMutex);
    AVStream* stream = input->streams[streamIndex];
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    if (!context)
        return AVERROR(ENOMEM);
    int result = avcodec_parameters_to_context(context, stream->codecpar);
    if (result < 0) {
        avcodec_free_context(&context);
        return result;
    }
    context->pkt_timebase = stream->time_base;
    const AVCodec* codec = avcodec_find_decoder(context->codec_id);
    if (!codec) {
        LogAt(eLogError, u"No codec could be found with id %d\n", int(context->codec_id));
        avcodec_free_context(&context);
        return -1;
    }
    context->codec_id = codec->id;
    context->lowres = 0;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "threads", "auto", 0);
    result = avcodec_open2(context, codec, &options);
    if (result >= 0) {
        // avcodec_open2 takes the options it knows out of the dictionary, so an entry still there
        // was not recognised and the open counts as failed.
        if (const AVDictionaryEntry* left = av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
            LogAt(eLogError, u"Option %s not found.", left->key);
            result = AVERROR_OPTION_NOT_FOUND;
        }
    }
    av_dict_free(&options);
    if (result < 0) {
        avcodec_free_context(&context);
        return result;
    }
    state.m_bEof = false;
    stream->discard = AVDISCARD_DEFAULT;
    switch (context->codec_type) {
    case AVMEDIA_TYPE_AUDIO: {
        result = MovieAudioOpen(state, context->ch_layout, context->sample_rate, state.m_audioTarget);
        if (result < 0) {
            avcodec_free_context(&context);
            return result;
        }
        state.m_audioSource = state.m_audioTarget;
        state.m_iAudioHwBufSize = result;
        state.m_uAudioBufSize = 0;
        state.m_uAudioBufIndex = 0;
        state.m_iAudioStream = streamIndex;
        state.m_pAudioStream = stream;
        MovieDecoderInit(state.m_audioDecoder, context, state.m_audioPackets, state.m_continueRead);
        // Formats with one of these flags and no seek function of their own get the stream's start
        // time as the base for predicted times after a flush. MovieDecoderInit resets both fields,
        // so it has to run before this.
        if ((input->iformat->flags & (AVFMT_NOBINSEARCH | AVFMT_NOGENSEARCH | AVFMT_NO_BYTE_SEEK)) &&
            !input->iformat->read_seek) {
            state.m_audioDecoder.m_iStartPts = stream->start_time;
            state.m_audioDecoder.m_startPtsTb = stream->time_base;
        }
        if (!MovieDecoderStart(state.m_audioDecoder, MovieAudioThread, state))
            return -1;
        return result;
    }
    case AVMEDIA_TYPE_VIDEO:
        // The stream is set before the thread starts, since MovieVideoThread loads m_pVideoStream
        // at once.
        state.m_iVideoStream = streamIndex;
        state.m_pVideoStream = stream;
        MovieDecoderInit(state.m_videoDecoder, context, state.m_videoPackets, state.m_continueRead);
        if (!MovieDecoderStart(state.m_videoDecoder, MovieVideoThread, state))
            return -1;
        state.m_bAttachmentsRequest = true;
        return 0;
    case AVMEDIA_TYPE_SUBTITLE:
        state.m_iSubtitleStream = streamIndex;
        state.m_pSubtitleStream = stream;
        MovieDecoderInit(state.m_subtitleDecoder, context, state.m_subtitlePackets, state.m_continueRead);
        if (!MovieDecoderStart(state.m_subtitleDecoder, MovieSubtitleThread, state))
            return -1;
        return 0;
    default:
        avcodec_free_context(&context);
        return -1;
    }
}

void MovieCloseStreamComponent(TMovieState& state, AVFormatContext* input, int streamIndex)
{
    if (streamIndex < 0 || unsigned(streamIndex) >= input->nb_streams)
        return;
    // The mutex is held while MovieDecoderAbort waits for the thread, so the decoder threads must
    // not lock g_ffmpegMutex themselves: both sides would wait for ever.
    wxMutexLocker lock(g_ffmpegMutex);
    AVStream* stream = input->streams[streamIndex];
    TMovieDecoder* decoder = nullptr;
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        decoder = &state.m_audioDecoder;
        MovieDecoderAbort(*decoder, state.m_sampleQueue);
        // The resampler and the conversion buffer belong to the sound thread, which may still
        // be converting: the stream stop frees them once that thread has ended.
        state.m_pAudioStream = nullptr;
        state.m_iAudioStream = -1;
        break;
    case AVMEDIA_TYPE_VIDEO:
        decoder = &state.m_videoDecoder;
        // The thread is joined here before the stream pointer is cleared, because
        // MovieGetVideoFrame reads the time base through that pointer for each picture.
        MovieDecoderAbort(*decoder, state.m_pictureQueue);
        state.m_pVideoStream = nullptr;
        state.m_iVideoStream = -1;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        decoder = &state.m_subtitleDecoder;
        MovieDecoderAbort(*decoder, state.m_subtitleQueue);
        state.m_pSubtitleStream = nullptr;
        state.m_iSubtitleStream = -1;
        break;
    default:
        return;
    }
    av_packet_free(&decoder->m_pPacket);
    stream->discard = AVDISCARD_ALL;
    avcodec_free_context(&decoder->m_pContext);
}
