/*
 * Turns a movie file into packets for the sound, picture and subtitle decoders. FFmpeg pulls bytes
 * through the two source callbacks; the thread body picks and opens streams, then loops: pause
 * changes, a requested seek, an attached picture, a wait while the queues are full, then at most
 * one packet read. Other threads steer it through flags in the shared TMovieState. A seek raises
 * the serial of the packet queues, which tells old data from new. Leaving the loop, or failing
 * before it, runs the same teardown.
 */
#include "mmedialib/movie/movieRead.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/membuffer.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "mmedialib/movie/movieClock.h"
#include "mmedialib/movie/movieDecoder.h"

namespace
{

struct TMovieLanguage {
    const char* name;
    const char* bibliographic;
    const char* twoLetter;
    const char* terminologic;
};

constexpr TMovieLanguage kMovieLanguages[] = {
#include "mmedialib/movie/movieLanguages.inc"
};

constexpr int kMovieIOBufferBytes = 32768;

/// The movie file as FFmpeg reads it: through the engine's file layer, with the head of a
/// protected container served from an unscrambled copy (the file itself is never written).
struct TMovieSourceFile {
    TFile file;
    std::vector<uint8_t> head;
    int64_t position = 0;
};

// Serves from the head copy first, then from the file, and one call may take from both: with a
// head of 100 bytes, position 90 and size 32, it copies 10 bytes, moves the file to 100 and reads
// up to 22 more.
int ReadMovieSource(void* opaque, uint8_t* buffer, int size)
{
    auto& source = *static_cast<TMovieSourceFile*>(opaque);
    int count = 0;
    if (source.position < int64_t(source.head.size()) && size > 0) {
        count = int(std::min<int64_t>(size, int64_t(source.head.size()) - source.position));
        std::memcpy(buffer, source.head.data() + source.position, size_t(count));
        source.position += count;
        if (!source.file.Seek(source.position))
            return AVERROR(EIO);
    }
    if (count < size) {
        const size_t read = source.file.Read(buffer + count, size_t(size - count));
        count += int(read);
        source.position += int64_t(read);
    }
    // A short count is a normal answer; only zero bytes mean the end, for which FFmpeg expects
    // AVERROR_EOF and not 0.
    return count > 0 ? count : AVERROR_EOF;
}

int64_t SeekMovieSource(void* opaque, int64_t offset, int whence)
{
    auto& source = *static_cast<TMovieSourceFile*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return source.file.GetLength();
    int64_t target = offset;
    if (whence == SEEK_CUR)
        target = source.position + offset;
    else if (whence == SEEK_END)
        target = source.file.GetLength() + offset;
    if (target < 0 || !source.file.Seek(target))
        return -1;
    source.position = target;
    return target;
}

// FFmpeg polls this during blocking calls; 1 makes them give up, so an abort need not wait for a
// slow open or read.
int MovieInterrupt(void* opaque)
{
    return static_cast<TMovieState*>(opaque)->m_bAbortRequest ? 1 : 0;
}

/// Decoders that drained their stream at the current serial, with nothing left to show.
bool MovieOutputsFinished(TMovieState& state)
{
    // A missing stream counts as finished. Comparing with the queue's serial makes the mark expire
    // by itself: a decoder finished at serial 3 no longer counts once a seek has raised the queue
    // to 4.
    const bool audio = !state.m_pAudioStream || (state.m_audioDecoder.m_iFinished == state.m_audioPackets.GetSerial() &&
                                                 state.m_sampleQueue.Remaining() == 0);
    const bool video = !state.m_pVideoStream || (state.m_videoDecoder.m_iFinished == state.m_videoPackets.GetSerial() &&
                                                 state.m_pictureQueue.Remaining() == 0);
    return audio && video;
}

bool MovieHasEnoughPackets(AVStream* stream, int streamIndex, TMoviePacketQueue& queue)
{
    // A stream that cannot or need not be filled counts as full: none open, an aborted queue, or
    // an attached picture, which is a single packet. Otherwise the count must exceed
    // kMovieMinPackets, so six packets are enough and five are not.
    return streamIndex < 0 || queue.IsAborted() ||
           (stream && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) ||
           queue.GetPacketCount() > kMovieMinPackets;
}

void WaitToRead(TMovieState& state, std::mutex& waitMutex)
{
    std::unique_lock lock(waitMutex);
    state.m_continueRead.wait_for(lock, std::chrono::milliseconds(10));
}

} // namespace

std::string MovieLanguageName(const std::string& code)
{
    const TMovieLanguage* found = nullptr;
    for (const TMovieLanguage& row : kMovieLanguages)
        for (const char* form : {row.bibliographic, row.twoLetter, row.terminologic})
            if (form && code == form)
                found = &row;
    return found ? found->name : code;
}

bool MovieStreamMatchesLanguage(AVFormatContext* input, int streamIndex, AVMediaType kind, const std::string& wanted)
{
    const AVStream* stream = input->streams[streamIndex];
    if (stream->codecpar->codec_type != kind)
        return false;
    // Both sides go through the name table, so two different codes from one row match.
    const std::string wantedName = MovieLanguageName(wanted);
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(stream->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        if (std::strncmp(entry->key, "language", 8) == 0 && MovieLanguageName(entry->value) == wantedName)
            return true;
    return false;
}

bool MovieIsRealtime(AVFormatContext* input)
{
    const char* name = input->iformat ? input->iformat->name : "";
    if (!std::strcmp(name, "rtp") || !std::strcmp(name, "rtsp") || !std::strcmp(name, "sdp"))
        return true;
    const char* url = input->url ? input->url : "";
    return input->pb && (!std::strncmp(url, "rtp:", 4) || !std::strncmp(url, "udp:", 4));
}

void MovieStreamSeek(TMovieState& state, int64_t position, int64_t relative, bool byBytes)
{
    // A second request is dropped, not queued, so the reader's target cannot change while it is
    // being carried out.
    if (state.m_bSeekRequest)
        return;
    state.m_iSeekPos = position;
    state.m_iSeekRel = relative;
    int flags = state.m_iSeekFlags & ~AVSEEK_FLAG_BYTE;
    if (byBytes)
        flags |= AVSEEK_FLAG_BYTE;
    state.m_iSeekFlags = flags;
    // Raised last, as the reader takes the position, distance and flags once it sees this.
    state.m_bSeekRequest = true;
    state.m_continueRead.notify_all();
}

int MovieReadThread(void* argument)
{
    auto& state = *static_cast<TMovieState*>(argument);
    std::mutex waitMutex;
    state.m_bEof = false;
    int result = 0;
    auto source = std::make_unique<TMovieSourceFile>();
    AVFormatContext* input = nullptr;
    AVIOContext* io = nullptr;
    AVPacket* packet = av_packet_alloc();
    const wxString name = FromUTF8(state.m_szFileName);
    // Log lines show the file as the system names it.
    const wxString shown = DisplayPath(name);
    int videoIndex = -1, audioIndex = -1, subtitleIndex = -1;

    [&] {
        const bool opened = OpenFile(source->file, name);
        input = avformat_alloc_context();
        uint8_t* ioBuffer = static_cast<uint8_t*>(av_malloc(kMovieIOBufferBytes));
        if (ioBuffer)
            io = avio_alloc_context(ioBuffer, kMovieIOBufferBytes, 0, source.get(), ReadMovieSource, nullptr,
                                    SeekMovieSource);
        // Once made, io owns the buffer; only without io is it freed here.
        if (!io)
            av_free(ioBuffer);
        if (!input || !io || !packet) {
            LogAt(eLogError, u"Could not allocate context (ffmpeg)");
            result = AVERROR(ENOMEM);
            return;
        }
        if (!opened) {
            LogAt(eLogError, u"Could not open file %s", shown);
            result = AVERROR(EINVAL);
            return;
        }
        if (state.m_bUnscrambleHead) {
            // The head shrinks to what a short file really gave, is unscrambled in memory, and the
            // file goes back to 0 to agree with the source's position.
            source->head.resize(kScrambledHeadLength);
            source->head.resize(source->file.Read(source->head.data(), source->head.size()));
            ScrambleBytes(std::span<uint8_t>(source->head), state.m_sHeadPassword);
            source->file.Seek(0);
        }
        input->pb = io;
        input->interrupt_callback.callback = MovieInterrupt;
        input->interrupt_callback.opaque = &state;
        // A failed open frees the context and nulls input, so the close in the teardown then does
        // nothing.
        if (avformat_open_input(&input, "", nullptr, nullptr) < 0) {
            LogAt(eLogWarning, u"Could not open video file '%s'", shown);
            result = -1;
            return;
        }
        state.m_inputs.push_back(input);
        av_format_inject_global_side_data(input);
        if (avformat_find_stream_info(input, nullptr) < 0) {
            LogAt(eLogError, u"Could not find codec parameters '%s'", shown);
            result = -1;
            return;
        }
        state.m_iInputDuration = input->duration > 0 ? input->duration : 0;
        if (input->pb)
            input->pb->eof_reached = 0;
        state.m_dMaxFrameDuration = (input->iformat->flags & AVFMT_TS_DISCONT) ? 10.0 : 3600.0;
        state.m_bRealtime = MovieIsRealtime(input);
        // FFmpeg's description of the file (a dozen lines) only when the log asks for every line.
        if (state.m_bShowStatus && GetLogLevel() >= eLogAssert)
            av_dump_format(input, 0, state.m_szFileName, 0);
        for (unsigned i = 0; i < input->nb_streams; ++i)
            input->streams[i]->discard = AVDISCARD_ALL;

        videoIndex = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        audioIndex = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
        const TMovieSettings& settings = GetMovieSettings();
        if (!settings.m_sSubtitleLanguage.empty()) {
            // There is no break, so the last matching stream wins. Without a match there are no
            // subtitles, whereas the sound below keeps the stream found above.
            const std::string wanted = settings.m_sSubtitleLanguage.ToUTF8().substr(0, 99);
            for (unsigned i = 0; i < input->nb_streams; ++i)
                if (MovieStreamMatchesLanguage(input, int(i), AVMEDIA_TYPE_SUBTITLE, wanted))
                    subtitleIndex = int(i);
        }
        if (!settings.m_sAudioLanguage.empty()) {
            const std::string wanted = settings.m_sAudioLanguage.ToUTF8().substr(0, 99);
            for (unsigned i = 0; i < input->nb_streams; ++i)
                if (MovieStreamMatchesLanguage(input, int(i), AVMEDIA_TYPE_AUDIO, wanted))
                    audioIndex = int(i);
        }
        if (audioIndex >= 0)
            MovieOpenStreamComponent(state, input, audioIndex);
        if (videoIndex >= 0)
            MovieOpenStreamComponent(state, input, videoIndex);
        if (subtitleIndex >= 0)
            MovieOpenStreamComponent(state, input, subtitleIndex);
        if (state.m_iVideoStream < 0 && state.m_iAudioStream < 0) {
            LogAt(eLogError, u"%s: could not open codecs", shown);
            result = -1;
            return;
        }
        // Without pictures the sound plays on its own and ends the movie.
        state.m_bSoundOnly = state.m_iVideoStream < 0;
        // A negative value means undecided; a live source sets 1, which turns off the full-queue
        // wait below.
        if (state.m_iInfiniteBuffer < 0 && state.m_bRealtime)
            state.m_iInfiniteBuffer = 1;

        while (!state.m_bAbortRequest) {
            if (state.m_bPaused != state.m_bLastPaused) {
                state.m_bLastPaused = state.m_bPaused;
                state.m_iReadPauseResult = state.m_bPaused ? av_read_pause(input) : av_read_play(input);
            }
            if (state.m_bSeekRequest) {
                const int64_t target = state.m_iSeekPos, relative = state.m_iSeekRel;
                // The range keeps the landing point on the wanted side of the start: from 20 by
                // +10, target 30 has minimum 22; from 20 by -10, target 10 has maximum 18. A
                // distance of 0 leaves both ends open.
                const int64_t minimum = relative > 0 ? target - relative + 2 : INT64_MIN;
                const int64_t maximum = relative < 0 ? target - relative - 2 : INT64_MAX;
                if (avformat_seek_file(input, -1, minimum, target, maximum, state.m_iSeekFlags) < 0) {
                    LogAt(eLogError, u"%s: error while seeking", FromUTF8(input->url ? input->url : ""));
                } else {
                    for (auto [index, queue] : {std::pair{state.m_iAudioStream.load(), &state.m_audioPackets},
                                                std::pair{state.m_iSubtitleStream.load(), &state.m_subtitlePackets},
                                                std::pair{state.m_iVideoStream.load(), &state.m_videoPackets}})
                        if (index >= 0) {
                            // Old packets go first, then the flush marker raises the serial, so
                            // the packets read next are distinct from those a decoder still holds.
                            queue->Flush();
                            queue->PutFlush();
                        }
                    // The target is in microseconds, so 2500000 sets 2.5 s; a byte position says
                    // nothing about time and gives NAN.
                    MovieSetClock(state.m_externalClock,
                                  (state.m_iSeekFlags & AVSEEK_FLAG_BYTE) ? NAN : double(target) / 1000000.0, 0);
                }
                // Cleared after the target has been used, and also after a failure, since until
                // then new requests are refused. The flush removed an attached picture too, hence
                // the request for it.
                state.m_bSeekRequest = false;
                state.m_bAttachmentsRequest = true;
                state.m_bEof = false;
                // The main thread steps: the pause moves its frame timer.
                if (state.m_bPaused)
                    state.m_bStepRequest = true;
            }
            if (state.m_bAttachmentsRequest) {
                if (state.m_pVideoStream && (state.m_pVideoStream.load()->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                    // Put takes the contents, so a clone is queued and the stream's own packet
                    // stays for the next seek; the null packet then ends a stream that has just
                    // this one picture.
                    AVPacket* copy = av_packet_clone(&state.m_pVideoStream.load()->attached_pic);
                    if (copy) {
                        state.m_videoPackets.Put(copy);
                        av_packet_free(&copy);
                    }
                    state.m_videoPackets.PutNull(state.m_iVideoStream);
                }
                state.m_bAttachmentsRequest = false;
            }
            // The reader rests above 15728640 bytes in all three queues together, or when each
            // stream has enough packets; a seek request can end the wait early.
            if (state.m_iInfiniteBuffer < 1 &&
                (state.m_audioPackets.GetSize() + state.m_videoPackets.GetSize() + state.m_subtitlePackets.GetSize() >
                     kMovieMaxQueueBytes ||
                 (MovieHasEnoughPackets(state.m_pAudioStream, state.m_iAudioStream, state.m_audioPackets) &&
                  MovieHasEnoughPackets(state.m_pVideoStream, state.m_iVideoStream, state.m_videoPackets) &&
                  MovieHasEnoughPackets(state.m_pSubtitleStream, state.m_iSubtitleStream, state.m_subtitlePackets)))) {
                WaitToRead(state, waitMutex);
                continue;
            }
            if (!state.m_bPaused && state.m_bLoop && MovieOutputsFinished(state))
                MovieStreamSeek(state, 0, 0, false);

            // One read pass over the one input.
            bool ended = false;
            bool tried = false;
            // One queue decides whether this pass reads: pictures if that stream is open, else
            // sound, else subtitles. With six packets in it the pass only sleeps 1 ms.
            TMoviePacketQueue& primary = state.m_iVideoStream >= 0   ? state.m_videoPackets
                                         : state.m_iAudioStream >= 0 ? state.m_audioPackets
                                                                     : state.m_subtitlePackets;
            if (primary.GetPacketCount() <= kMovieMinPackets) {
                tried = true;
                const int read = av_read_frame(input, packet);
                if (read < 0) {
                    // The null packets make each decoder give out the frames it still holds.
                    // m_bEof stops them from being queued again once the outputs have run dry.
                    if ((read == AVERROR_EOF || avio_feof(input->pb)) && !state.m_bEof) {
                        if (state.m_iVideoStream >= 0)
                            state.m_videoPackets.PutNull(state.m_iVideoStream);
                        if (state.m_iAudioStream >= 0)
                            state.m_audioPackets.PutNull(state.m_iAudioStream);
                        if (state.m_iSubtitleStream >= 0)
                            state.m_subtitlePackets.PutNull(state.m_iSubtitleStream);
                        ended = true;
                    }
                    if (!(input->pb && input->pb->error))
                        WaitToRead(state, waitMutex);
                } else {
                    state.m_bEof = false;
                    // Put empties the packet even when it fails, so it can be reused for the next
                    // read; only a packet that goes to no queue is unreferenced here. An attached
                    // picture is left out, as it was queued above.
                    if (packet->stream_index == state.m_iAudioStream) {
                        state.m_audioPackets.Put(packet);
                    } else if (packet->stream_index == state.m_iVideoStream && state.m_pVideoStream &&
                               !(state.m_pVideoStream.load()->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                        if (packet->pts != AV_NOPTS_VALUE)
                            state.m_iLastVideoPacketPts = packet->pts;
                        state.m_videoPackets.Put(packet);
                    } else if (packet->stream_index == state.m_iSubtitleStream) {
                        state.m_subtitlePackets.Put(packet);
                    } else {
                        av_packet_unref(packet);
                    }
                }
            }
            if (ended && !state.m_bQuit) {
                SDL_Delay(2);
                // Stays here while nothing is left to show. A looping movie asks for a seek to the
                // start and leaves; otherwise m_bEof marks the end until a quit, pause or abort,
                // or until an output has something again.
                while (!state.m_bQuit && !state.m_bPaused && !state.m_bAbortRequest && MovieOutputsFinished(state)) {
                    if (state.m_bLoop) {
                        MovieStreamSeek(state, 0, 0, false);
                        break;
                    }
                    state.m_bEof = true;
                    SDL_Delay(1);
                }
            }
            if (!tried)
                SDL_Delay(1);
        }
    }();

    if (state.m_iAudioStream >= 0)
        MovieCloseStreamComponent(state, input, state.m_iAudioStream);
    if (state.m_iVideoStream >= 0)
        MovieCloseStreamComponent(state, input, state.m_iVideoStream);
    if (state.m_iSubtitleStream >= 0)
        MovieCloseStreamComponent(state, input, state.m_iSubtitleStream);
    // Emptied before the close, so the state's destructor does not close the same context again.
    state.m_inputs.clear();
    avformat_close_input(&input);
    if (io) {
        // FFmpeg may have replaced the buffer given at the start, so the current one is freed
        // through io.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    av_packet_free(&packet);
    source.reset();
    if (result != 0)
        state.m_events.Push(eMovieEventQuit, &state);
    return 0;
}
