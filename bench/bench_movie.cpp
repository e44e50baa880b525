// Movie pictures: 10 s of 1080p30 H.264 decoded by the player's picture decoder thread into its
// picture queue (the planes copied into the picture buffers, the buffers made on request as the
// main thread does), unthrottled, beside a bare send/receive loop over the same file.

#include <chrono>
#include <mutex>
#include <string>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "mmedialib/movie/movieDecoder.h"
#include "mmedialib/movie/moviePicture.h"
#include "mmedialib/movie/movieState.h"
#include "mmedialib/soundtools.h"
#include "support/benchtable.h"
#include "support/tempdir.h"

namespace
{

using namespace qjbench;

/// The movie, made once per process by ffmpeg.
const std::string& MovieFile()
{
    static TTempDir s_dir;
    static std::string s_path;
    // The path is empty only on the first call and is set before ffmpeg runs, so later calls
    // return it without encoding again. The static folder object lives until the process exits.
    if (s_path.empty()) {
        s_path = s_dir / "movie.mp4";
        RunTool("ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 -c:v libx264 "
                "-preset veryfast -pix_fmt yuv420p " +
                s_path);
    }
    return s_path;
}

// Queues the whole file's video packets first, then plays the main thread's role until the decoder
// is done. Opening and closing the file and decoder are inside the timed loop, as they are in
// `BareDecode`.
void PlayerPictures(benchmark::State& bench)
{
    int64_t frames = 0;
    for (auto _ : bench) {
        TMovieState state;
        AVFormatContext* input = nullptr;
        if (avformat_open_input(&input, MovieFile().c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(input, nullptr) < 0) {
            bench.SkipWithError("no movie");
            return;
        }
        state.m_inputs.push_back(input);
        const int stream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        // The packet queue is initialised first because the picture queue is given a pointer to
        // it, and both must be ready before the decoder is opened on them.
        state.m_videoPackets.Init();
        state.m_pictureQueue.Init(&state.m_videoPackets, kMoviePictureQueueSize, true);
        if (MovieOpenStreamComponent(state, input, stream) < 0) {
            bench.SkipWithError("no decoder");
            return;
        }
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(input, packet) >= 0) {
            // `av_read_frame` hands over a new reference each time, so packets of other streams
            // are released here. The video branch does no unref of its own and leaves the packet
            // to the queue.
            if (packet->stream_index == stream)
                state.m_videoPackets.Put(packet);
            else
                av_packet_unref(packet);
        }
        av_packet_free(&packet);
        // Marks the end of the stream after the last real packet, the counterpart of the null
        // packet sent in `BareDecode`.
        state.m_videoPackets.PutNull(stream);
        // The main thread's part: buffers on request, every picture taken as soon as it is there.
        for (;;) {
            SDL_Event event;
            while (state.m_events.Pop(event))
                if (event.type == eMovieEventAllocPicture)
                    MovieAllocPicture(state);
            // Pictures are counted and dropped without being shown. `Next` moves the queue on,
            // which makes room for the decoder in a queue of limited size.
            while (state.m_pictureQueue.Remaining() > 0) {
                ++frames;
                state.m_pictureQueue.Next();
            }
            // Both conditions are needed: the decoder can finish while its last pictures still
            // wait in the queue. The finished mark is compared first, so the count is read after
            // it.
            if (state.m_videoDecoder.m_iFinished == state.m_videoPackets.GetSerial() &&
                state.m_pictureQueue.Remaining() == 0)
                break;
            std::unique_lock lock(state.m_pictureQueue.Mutex());
            // The wait has no predicate, so a notification sent between the checks above and the
            // lock would be missed. The 1 ms limit bounds that delay and also brings the loop back
            // to the allocation requests.
            state.m_pictureQueue.Condition().wait_for(lock, std::chrono::milliseconds(1));
        }
        MovieCloseStreamComponent(state, input, stream);
    }
    // As a rate, the count is divided by the measured time: 300 frames in 2 s would be reported as
    // 150.
    bench.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

// The baseline decodes on libavcodec alone: frames are counted and released at once, with no plane
// copy and no picture queue.
void BareDecode(benchmark::State& bench)
{
    int64_t frames = 0;
    for (auto _ : bench) {
        AVFormatContext* input = nullptr;
        if (avformat_open_input(&input, MovieFile().c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(input, nullptr) < 0) {
            bench.SkipWithError("no movie");
            return;
        }
        const int stream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(input->streams[stream]->codecpar->codec_id);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, input->streams[stream]->codecpar);
        AVDictionary* options = nullptr;
        // Lets libavcodec choose the number of decoding threads.
        av_dict_set(&options, "threads", "auto", 0);
        avcodec_open2(context, codec, &options);
        av_dict_free(&options);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // One packet can yield no frame or several, because of reordering and threaded decoding.
        // So frames are taken until the call returns a negative code, which means that more input
        // is needed or the stream has ended.
        auto drain = [&] {
            while (avcodec_receive_frame(context, frame) >= 0) {
                ++frames;
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(input, packet) >= 0) {
            if (packet->stream_index == stream) {
                avcodec_send_packet(context, packet);
                drain();
            }
            // Needed for video packets too, since the decoder keeps its own reference to what it
            // was sent.
            av_packet_unref(packet);
        }
        // The null packet switches the decoder to draining, which releases the frames it still
        // holds. Without it the last frames would be missing from the count.
        avcodec_send_packet(context, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        avformat_close_input(&input);
    }
    bench.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

} // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_ERROR);
    MovieFile(); // made before anything is timed
    const TPair pair = Compare("movie_pictures", "movie pictures (picture decoder thread, plane copy, picture queue)",
                               "10 s 1080p30 H.264, unthrottled", "bare send/receive loop", SpeedAtLeast(0.9),
                               PlayerPictures, BareDecode);
    // One iteration already decodes the whole movie, so the count is fixed at one for both sides
    // and the library doesn't search for a suitable number.
    pair.m_pMeasured->Iterations(1);
    pair.m_pBaseline->Iterations(1);
    return RunComparisons(argc, argv);
}
