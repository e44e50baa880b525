/*
 * Pulls decoded sample frames, converts them to the output format and streams them through an
 * OpenAL source. MovieALThread drives it: it has MovieFillALBuffer refill each buffer the source
 * has finished, which in turn calls MovieDecodeAudio whenever its current run of bytes is used up.
 * The position in that run is kept in the movie state, so a frame may span several buffers. Each
 * fill also sets the audio clock. If the output is missing or lost, the thread turns to
 * MovieDropPassedSamples, which discards frames at the pace of the master clock.
 */
#include "mmedialib/movie/movieAudio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/time.h>
#include <libswresample/swresample.h>
}

#include "baselib/log.h"
#include "datastruct/events.h"
#include "mmedialib/movie/movieClock.h"
#include "mmedialib/soundFFMPEG.h"

namespace
{

bool MovieAudioStopping(const TMovieState& state)
{
    return state.m_bAbortRequest;
}

} // namespace

int MovieAudioOpen(TMovieState& /*state*/, const AVChannelLayout& layout, int /*sampleRate*/,
                   TMovieAudioParams& target)
{
    // Released before it is overwritten, since a layout may own allocated memory.
    av_channel_layout_uninit(&target.m_layout);
    const int channels = layout.nb_channels;
    if (channels <= 1) {
        target.m_layout = AV_CHANNEL_LAYOUT_MONO;
    } else if (channels == 2) {
        if (layout.order == AV_CHANNEL_ORDER_NATIVE)
            av_channel_layout_copy(&target.m_layout, &layout);
        else
            target.m_layout = AV_CHANNEL_LAYOUT_STEREO;
    } else {
        // More than two channels are mixed down to two, so the output always fits the mono or
        // stereo OpenAL formats.
        target.m_layout = AV_CHANNEL_LAYOUT_STEREO_DOWNMIX;
    }
    target.m_format = AV_SAMPLE_FMT_S16;
    target.m_iFreq = kMovieAudioRate;
    // The size of one sample across all channels: 2 bytes in mono, 4 in stereo. The rate below is
    // then 88200 or 176400 bytes a second.
    target.m_iFrameSize =
        av_samples_get_buffer_size(nullptr, target.m_layout.nb_channels, 1, target.m_format, 1);
    target.m_iBytesPerSec =
        av_samples_get_buffer_size(nullptr, target.m_layout.nb_channels, target.m_iFreq, target.m_format, 1);
    if (target.m_iBytesPerSec <= 0 || target.m_iFrameSize <= 0) {
        LogAt(eLogError, u"av_samples_get_buffer_size failed");
        return -1;
    }
    return kMovieAudioHardwareBytes;
}

// Takes one frame and leaves its bytes in m_pAudioBuf. A negative result covers pause, stop and
// failure alike, and MovieFillALBuffer answers each of them with silence.
int MovieDecodeAudio(TMovieState& state)
{
    if (state.m_bPaused || MovieAudioStopping(state))
        return -1;
    TMovieFrame* slot = nullptr;
    // Frames whose serial differs from the packet queue's belong to an earlier run of packets and
    // are skipped. The slot is still read after Next, so the queue must leave the frame intact
    // until the following call.
    do {
        slot = state.m_sampleQueue.PeekReadable();
        if (!slot)
            return -1;
        state.m_sampleQueue.Next();
    } while (slot->m_iSerial != state.m_audioPackets.GetSerial());
    if (MovieAudioStopping(state))
        return -1;
    AVFrame* frame = slot->m_pFrame;
    const int dataSize = av_samples_get_buffer_size(nullptr, frame->ch_layout.nb_channels, frame->nb_samples,
                                                    AVSampleFormat(frame->format), 1);
    AVChannelLayout decoded{};
    // An unspecified layout is replaced by the default one for its channel count, so that the
    // comparison and the resampler have a definite layout to work with.
    if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && frame->ch_layout.nb_channels > 0)
        av_channel_layout_copy(&decoded, &frame->ch_layout);
    else
        av_channel_layout_default(&decoded, frame->ch_layout.nb_channels);
    TMovieAudioParams& source = state.m_audioSource;
    const TMovieAudioParams& target = state.m_audioTarget;
    // The resampler is rebuilt only when the frame's format, layout or rate differs from that of
    // the frames before; otherwise the present one, or none, stays in use.
    if (frame->format != source.m_format || av_channel_layout_compare(&decoded, &source.m_layout) != 0 ||
        frame->sample_rate != source.m_iFreq) {
        swr_free(&state.m_pResampler);
        if (MovieAudioStopping(state)) {
            av_channel_layout_uninit(&decoded);
            return -1;
        }
        const int made = swr_alloc_set_opts2(&state.m_pResampler, const_cast<AVChannelLayout*>(&target.m_layout), target.m_format,
                                             target.m_iFreq, &decoded, AVSampleFormat(frame->format),
                                             frame->sample_rate, 0, nullptr);
        if (made < 0 || !state.m_pResampler || swr_init(state.m_pResampler) < 0) {
            av_log(nullptr, AV_LOG_ERROR,
                   "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d "
                   "channels!\n",
                   frame->sample_rate, av_get_sample_fmt_name(AVSampleFormat(frame->format)),
                   frame->ch_layout.nb_channels, target.m_iFreq, av_get_sample_fmt_name(target.m_format),
                   target.m_layout.nb_channels);
            swr_free(&state.m_pResampler);
            av_channel_layout_uninit(&decoded);
            return -1;
        }
        // Recorded only once the new resampler works, so source describes the input it was built
        // for.
        av_channel_layout_uninit(&source.m_layout);
        av_channel_layout_copy(&source.m_layout, &decoded);
        source.m_iFreq = frame->sample_rate;
        source.m_format = AVSampleFormat(frame->format);
    }
    av_channel_layout_uninit(&decoded);

    int resampledSize;
    if (state.m_pResampler) {
        // Room for the converted samples plus 256 for those the resampler still holds: 1024
        // samples at 48000 Hz give 940 + 256 = 1196 at 44100 Hz. The 64-bit product cannot
        // overflow as an int could.
        const int outCount = int(int64_t(frame->nb_samples) * target.m_iFreq / frame->sample_rate + 256);
        const int outSize =
            av_samples_get_buffer_size(nullptr, target.m_layout.nb_channels, outCount, target.m_format, 0);
        if (outSize < 0) {
            av_log(nullptr, AV_LOG_ERROR, "av_samples_get_buffer_size() failed\n");
            return -1;
        }
        // Keeps the old buffer if it is large enough, so most frames need no allocation; on
        // failure the pointer becomes null.
        av_fast_malloc(&state.m_pAudioBuf1, &state.m_uAudioBuf1Size, size_t(outSize));
        if (!state.m_pAudioBuf1)
            return AVERROR(ENOMEM);
        uint8_t** out = &state.m_pAudioBuf1;
        const int converted = swr_convert(state.m_pResampler, out, outCount,
                                          const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (converted < 0) {
            av_log(nullptr, AV_LOG_ERROR, "swr_convert() failed\n");
            return -1;
        }
        // A completely filled buffer means more samples may be waiting inside the resampler.
        // Initialising it again discards them, and if that fails it is freed.
        if (converted == outCount) {
            av_log(nullptr, AV_LOG_WARNING, "audio buffer is probably too small\n");
            if (swr_init(state.m_pResampler) < 0)
                swr_free(&state.m_pResampler);
        }
        state.m_pAudioBuf = state.m_pAudioBuf1;
        resampledSize = converted * target.m_layout.nb_channels * av_get_bytes_per_sample(target.m_format);
    } else {
        // No copy is made here: m_pAudioBuf points into the frame, which must stay valid until
        // MovieFillALBuffer has used all its bytes.
        state.m_pAudioBuf = frame->data[0];
        resampledSize = dataSize;
    }
    // The clock holds the time at the end of the frame, using the input rate because nb_samples
    // counts input samples. A frame at 2.0 s with 1024 samples at 48000 Hz gives about 2.021 s.
    state.m_dAudioClock =
        std::isnan(slot->m_dPts) ? NAN : slot->m_dPts + double(frame->nb_samples) / frame->sample_rate;
    state.m_iAudioClockSerial = slot->m_iSerial;
    return resampledSize;
}

bool MovieFillALBuffer(TMovieState& state, unsigned buffer)
{
    // The two blocks are used in turn.
    uint8_t* block = state.m_alBlocks[state.m_iNextBlock];
    state.m_iNextBlock ^= 1;
    // Taken before decoding, which may wait for a frame, so that this wait does not shift the
    // clock set below.
    const int64_t callbackTime = av_gettime_relative();
    int wanted = kMovieAudioBlockBytes;
    uint8_t* write = block;
    const int frameSize = state.m_audioTarget.m_iFrameSize > 0 ? state.m_audioTarget.m_iFrameSize : 2;
    while (wanted > 0) {
        if (MovieAudioStopping(state))
            return false;
        // Also true after a decode of zero bytes, which simply makes the loop decode again.
        if (state.m_uAudioBufIndex >= state.m_uAudioBufSize) {
            const int size = MovieDecodeAudio(state);
            if (size < 0) {
                state.m_pAudioBuf = state.m_silence;
                // Cut to whole sample frames; a partial one would put the following samples into
                // the wrong channels.
                state.m_uAudioBufSize = unsigned(kMovieSilenceBytes / frameSize * frameSize);
            } else {
                state.m_uAudioBufSize = unsigned(size);
            }
            state.m_uAudioBufIndex = 0;
        }
        const int count = std::min(wanted, int(state.m_uAudioBufSize - state.m_uAudioBufIndex));
        std::memcpy(write, state.m_pAudioBuf + state.m_uAudioBufIndex, size_t(count));
        wanted -= count;
        write += count;
        state.m_uAudioBufIndex += unsigned(count);
    }
    if (MovieAudioStopping(state))
        return false;
    // Bytes decoded but left for the next block; they are not yet audible and are taken off the
    // clock below.
    state.m_iAudioWriteBufSize = int(state.m_uAudioBufSize - state.m_uAudioBufIndex);
    if (!std::isnan(state.m_dAudioClock)) {
        // The clock is set back by the sound still to be heard. In stereo, with a hardware size of
        // 1024 and 1760 bytes left over, that is (2048 + 1760) / 176400, about 0.022 s.
        MovieSetClockAt(state.m_audioClock,
                        state.m_dAudioClock - double(2 * state.m_iAudioHwBufSize + state.m_iAudioWriteBufSize) /
                                                  state.m_audioTarget.m_iBytesPerSec,
                        state.m_iAudioClockSerial, double(callbackTime) / 1000000.0);
        MovieSyncClockToSlave(state.m_externalClock, state.m_audioClock);
    }
    const bool stereo = state.m_audioTarget.m_layout.nb_channels == 2;
    // OpenAL copies the data during this call, so the block may be written again afterwards.
    alBufferData(buffer, stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, block, kMovieAudioBlockBytes,
                 kMovieAudioRate);
    return true;
}

// The position and size are zeroed along with the pointer, so a later fill decodes first instead
// of reading freed memory.
void MovieFreeAudioConversion(TMovieState& state)
{
    swr_free(&state.m_pResampler);
    av_freep(&state.m_pAudioBuf1);
    state.m_uAudioBuf1Size = 0;
    state.m_pAudioBuf = nullptr;
    state.m_uAudioBufSize = 0;
    state.m_uAudioBufIndex = 0;
    state.m_iAudioWriteBufSize = 0;
}

bool MovieSoundOutputWorks()
{
    if (!IsAudioContextOpen())
        return false;
    ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
    if (!device)
        return false;
    // Without this extension a lost device cannot be detected, so the output counts as working.
    if (!alcIsExtensionPresent(device, "ALC_EXT_disconnect"))
        return true;
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
    return connected != ALC_FALSE;
}

// Expects m_bSoundOutputLost to be set already: only then is the external clock, which may be
// started here, the master. With the clock at 4.98 s a frame at 5.0 s stays queued, and one at
// 4.97 s is let go. Frames of an old serial or without a time go at once.
void MovieDropPassedSamples(TMovieState& state)
{
    TMovieFrameQueue& samples = state.m_sampleQueue;
    while (!MovieAudioStopping(state) && samples.Remaining() > 0) {
        const TMovieFrame* slot = samples.Peek();
        if (slot->m_iSerial == state.m_audioPackets.GetSerial() && !std::isnan(slot->m_dPts)) {
            double now = MovieGetMasterClock(state);
            if (std::isnan(now)) {
                // Pictures start the time when they come; a movie without them starts it here.
                if (state.m_pVideoStream)
                    return;
                MovieSetClock(state.m_externalClock, slot->m_dPts, MovieClockSerial(state.m_externalClock));
                now = slot->m_dPts;
            }
            if (slot->m_dPts > now)
                return;
        }
        samples.Next();
    }
}

namespace
{

void LoseMovieSoundOutput(TMovieState& state)
{
    // The exchange makes the warning appear once, though the thread calls this on every pass. The
    // flag also makes MovieMasterClock switch from the audio clock to the external one.
    if (state.m_bSoundOutputLost.exchange(true))
        return;
    LogAt(eLogWarning, u"Movie sound cannot be played: the movie goes on without it");
}

} // namespace

int MovieALThread(void* argument)
{
    auto& state = *static_cast<TMovieState*>(argument);
    // Closing the device ends the movie's sound as the movie's own stop does.
    const TAudioDeviceUse use([&state] {
        state.m_bAbortRequest = true;
        state.m_audioPackets.Abort();
        state.m_continueRead.notify_all();
    });
    ALuint source = 0;
    ALuint buffers[2] = {};
    bool output = MovieSoundOutputWorks();
    if (output) {
        // Clears any earlier error, so the check below reflects only the creation of the source
        // and buffers.
        alGetError();
        alGenSources(1, &source);
        alGenBuffers(2, buffers);
        output = alGetError() == AL_NO_ERROR;
        alSourcef(source, AL_PITCH, 1.0f);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        alSource3f(source, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
        // With no rolloff and a position relative to the listener, the sound keeps its level
        // wherever the listener is.
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcei(source, AL_LOOPING, AL_FALSE);
    }
    // The audio stream may be opened after this thread starts. A movie that has only pictures
    // waits here until it is stopped.
    while (!state.m_pAudioStream && state.m_pVideoStream && !state.m_bAbortRequest)
        SDL_Delay(1);
    if (state.m_pAudioStream) {
        if (output) {
            int filled = 0;
            for (ALuint buffer : buffers)
                if (MovieFillALBuffer(state, buffer))
                    alSourceQueueBuffers(source, 1, &buffer), ++filled;
            // Both fills fail if the movie is already stopping, and then there is nothing to play.
            if (filled)
                alSourcePlay(source);
        }
        while (state.m_pAudioStream && (state.m_pVideoStream || state.m_bSoundOnly) && !state.m_bAbortRequest) {
            if (output && !MovieSoundOutputWorks()) {
                // Stays false for the rest of the thread; a device that comes back is not taken up
                // again.
                output = false;
                alSourceStop(source);
            }
            if (!output) {
                LoseMovieSoundOutput(state);
                MovieDropPassedSamples(state);
                SDL_Delay(5);
                continue;
            }
            const TMovieSettings& settings = GetMovieSettings();
            if (TSignalSlot* sound = settings.m_pSound) {
                TSignal question(eSoundSignalIsMuted);
                TSignal reply;
                sound->HandleSignal(question, reply);
                // Only a reply that carries the question's own code counts; otherwise the sound is
                // not muted. A gain setting of 80 becomes 0.8.
                const bool muted = reply.m_iCode == eSoundSignalIsMuted && reply.m_iValues[0] != 0;
                alSourcef(source, AL_GAIN, muted ? 0.0f : float(settings.m_iGain) / 100.0f);
            }
            ALint processed = 0;
            alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
            while (processed-- > 0) {
                ALuint buffer = 0;
                alSourceUnqueueBuffers(source, 1, &buffer);
                // A fill fails only when the movie is stopping, so leaving the buffer out of the
                // queue then does no harm.
                if (MovieFillALBuffer(state, buffer))
                    alSourceQueueBuffers(source, 1, &buffer);
            }
            ALint playing = 0;
            alGetSourcei(source, AL_SOURCE_STATE, &playing);
            // A source that has played all its buffers stops by itself and does not resume when
            // new ones are queued, so it is started again.
            if (playing != AL_PLAYING)
                alSourcePlay(source);
            SDL_Delay(5);
        }
    }
    // The context may have been closed meanwhile, and OpenAL calls need one. Names still 0 are
    // ignored by the delete.
    if (IsAudioContextOpen()) {
        if (source) {
            alSourceStop(source);
            alDeleteSources(1, &source);
        }
        alDeleteBuffers(2, buffers);
    }
    return 0;
}
