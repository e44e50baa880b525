// Sound decoders: Vorbis, Opus and FFmpeg Read in 64 KiB calls over a 30 s file in
// memory, each beside a bare library decode loop over the same bytes; and one pass of
// the audio thread over 32 streams on the null device beside 32 direct refills.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <map>
#include <vector>

#include <benchmark/benchmark.h>
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "mmedialib/audioDataSource.h"
#include "mmedialib/soundFFMPEG.h"
#include "mmedialib/soundtools.h"
#include "support/benchtable.h"
#include "support/tempdir.h"

namespace
{

using namespace qjbench;

// Both sides of each pair ask for output in the same size. As 16-bit stereo, 65536 bytes are 16384
// frames; BareOpus halves the number because opusfile counts 16-bit values, not bytes.
constexpr int kReadBytes = 65536;

TTempDir& Folder()
{
    // Made on the first call and kept until the process ends, so the wave files and encoded files
    // written by different helpers share one folder.
    static TTempDir s_dir;
    return s_dir;
}

/// 30 s of 44.1 kHz stereo music-like sound, encoded once per process by the tools.
const std::vector<uint8_t>& Encoded(const std::string& kind)
{
    // Callers keep the returned reference while other kinds are added. That works because
    // inserting into a std::map never moves the values already in it; a container that relocates
    // its elements would leave them dangling.
    static std::map<std::string, std::vector<uint8_t>> s_files;
    std::vector<uint8_t>& bytes = s_files[kind];
    // An empty vector means "not encoded yet", since the lookup above has just inserted one for a
    // new kind. If a tool leaves no bytes behind, the next call for that kind tries again.
    if (bytes.empty()) {
        const std::string wav = Folder() / "music.wav";
        RunTool("sox -n -r 44100 -c 2 -b 16 " + wav + " synth 30 sine 220 sine 330 vol 0.5");
        // The kind doubles as the file extension. In the last branch below, ffmpeg chooses the
        // output format from that extension, so "flac" and "mp3" need no codec option.
        const std::string out = Folder() / ("music." + kind);
        if (kind == "ogg")
            RunTool("oggenc -Q " + wav + " -o " + out);
        else if (kind == "opus")
            RunTool("opusenc --quiet " + wav + " " + out);
        else
            RunTool("ffmpeg -v error -y -i " + wav + " " + out);
        bytes = ReadFileBytes(out);
    }
    return bytes;
}

// One iteration covers opening, decoding to the end and destroying the source. The source has to
// be made inside the loop because reading uses it up; the bare loops open and close their decoders
// inside the timed loop too, so the pairs stay comparable.
void SourceRead(benchmark::State& state, const std::string& kind)
{
    const std::vector<uint8_t>& bytes = Encoded(kind);
    std::vector<uint8_t> buffer(kReadBytes);
    int64_t total = 0;
    for (auto _ : state) {
        auto source = soundengine::CreateAudioDataSource(bytes.data(), static_cast<int>(bytes.size()));
        if (!source) {
            state.SkipWithError("no decoder");
            return;
        }
        int count;
        // Zero and negative results both end the loop. The byte total serves only to keep the
        // decoding from being optimised away.
        while ((count = source->Read(buffer.data(), kReadBytes)) > 0)
            total += count;
    }
    benchmark::DoNotOptimize(total);
}

void BareVorbis(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Encoded("ogg");
    std::vector<char> buffer(kReadBytes);
    int64_t total = 0;
    for (auto _ : state) {
        // ov_open wants a FILE, so fmemopen wraps the bytes in one. The cast only satisfies its
        // signature, as "rb" opens the memory for reading. After a successful ov_open the FILE
        // belongs to the decoder and ov_clear closes it, hence no fclose here.
        FILE* file = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
        OggVorbis_File vorbis;
        if (ov_open(file, &vorbis, nullptr, 0) < 0) {
            state.SkipWithError("ov_open failed");
            return;
        }
        int stream = 0;
        long count;
        // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. ov_read may return
        // far fewer bytes than requested, so the loop goes by the count it gets back.
        while ((count = ov_read(&vorbis, buffer.data(), kReadBytes, 0, 2, 1, &stream)) > 0)
            total += count;
        ov_clear(&vorbis);
    }
    benchmark::DoNotOptimize(total);
}

void BareOpus(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Encoded("opus");
    // Sized in 16-bit values: 65536 / 2 = 32768, the same number that op_read receives as its
    // capacity.
    std::vector<opus_int16> buffer(kReadBytes / 2);
    int64_t total = 0;
    for (auto _ : state) {
        // opusfile reads straight from this memory without copying it, so the bytes must outlive
        // op_free. They do, as Encoded keeps them in a static map.
        OggOpusFile* opus = op_open_memory(bytes.data(), bytes.size(), nullptr);
        if (!opus) {
            state.SkipWithError("op_open_memory failed");
            return;
        }
        int count;
        // op_read returns samples per channel, so this total counts frames where BareVorbis counts
        // bytes. The two totals can't be compared with each other.
        while ((count = op_read(opus, buffer.data(), kReadBytes / 2, nullptr)) > 0)
            total += count;
        op_free(opus);
    }
    benchmark::DoNotOptimize(total);
}

// ---------------------------------------------------------------------------
// FFmpeg: a bare demux, send/receive and swr_convert loop over the same memory

struct TMemoryReader {
    // Borrowed, not owned: the vector has to outlive the reader.
    const std::vector<uint8_t>* m_pBytes;
    size_t m_position = 0;
};

// The read callback for FFmpeg's I/O context. It gives out what is left, up to size: with 100,000
// bytes and requests of 32768, it returns 32768 three times, then 1696, then AVERROR_EOF. The end
// must be reported by that code, because FFmpeg doesn't take 0 as end of file.
int ReadMemory(void* opaque, uint8_t* buffer, int size)
{
    auto* reader = static_cast<TMemoryReader*>(opaque);
    const size_t count = std::min<size_t>(static_cast<size_t>(size), reader->m_pBytes->size() - reader->m_position);
    if (count == 0)
        return AVERROR_EOF;
    std::memcpy(buffer, reader->m_pBytes->data() + reader->m_position, count);
    reader->m_position += count;
    return static_cast<int>(count);
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence)
{
    auto* reader = static_cast<TMemoryReader*>(opaque);
    // AVSEEK_SIZE is a question about the total size, not a seek, so the position must stay as it
    // is.
    if (whence & AVSEEK_SIZE)
        return static_cast<int64_t>(reader->m_pBytes->size());
    // AVSEEK_FORCE is a flag that may be combined with the mode, so it is masked out before
    // comparing. Modes other than SEEK_SET count from the current position: at 1000, an offset of
    // -200 leads to 800.
    reader->m_position = static_cast<size_t>((whence & ~AVSEEK_FORCE) == SEEK_SET
                                                 ? offset
                                                 : static_cast<int64_t>(reader->m_position) + offset);
    return static_cast<int64_t>(reader->m_position);
}

void BareFFmpeg(benchmark::State& state, const std::string& kind)
{
    const std::vector<uint8_t>& bytes = Encoded(kind);
    // Room for 2048 frames of 16-bit stereo: 2048 * 2 channels * 2 bytes = 8192. The limit of 2048
    // given to swr_convert below depends on this size, so change them together.
    std::vector<uint8_t> output(8192);
    int64_t total = 0;
    for (auto _ : state) {
        // The I/O context stores this object's address, so the reader must live until the context
        // is freed at the end of the iteration.
        TMemoryReader reader{&bytes};
        // The buffer has to come from av_malloc because FFmpeg may free it and put another in its
        // place. For the same reason the cleanup frees io->buffer and not this pointer.
        auto* ioBuffer = static_cast<uint8_t*>(av_malloc(32768));
        AVIOContext* io = avio_alloc_context(ioBuffer, 32768, 0, &reader, ReadMemory, nullptr, SeekMemory);
        AVFormatContext* format = avformat_alloc_context();
        // With pb set before opening, the demuxer reads through the two callbacks instead of
        // opening a file itself.
        format->pb = io;
        avformat_open_input(&format, "", nullptr, nullptr);
        avformat_find_stream_info(format, nullptr);
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, format->streams[index]->codecpar);
        avcodec_open2(context, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwrContext* resampler = nullptr;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        bool ended = false;
        while (!ended) {
            if (av_read_frame(format, packet) < 0) {
                // A null packet tells the decoder that no more input follows. The receive loop
                // below still runs once after ended is set, which collects the frames the decoder
                // was holding back.
                avcodec_send_packet(context, nullptr);
                ended = true;
            } else {
                if (packet->stream_index == index)
                    avcodec_send_packet(context, packet);
                // av_read_frame hands over a reference with each packet, so it is released for
                // packets of other streams as well.
                av_packet_unref(packet);
            }
            while (avcodec_receive_frame(context, frame) == 0) {
                // Created at the first decoded frame, whose own layout, format and rate describe
                // the input. Later frames reuse it, so the resampler's state carries over from one
                // frame to the next.
                if (!resampler) {
                    swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, 48000, &frame->ch_layout,
                                        static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
                    swr_init(resampler);
                }
                uint8_t* out = output.data();
                // An array of null planes with 0 samples fetches output still waiting in the
                // resampler. A null pointer in place of the array would flush it as at the end of
                // the stream, which is wrong between two frames.
                const uint8_t* none[AV_NUM_DATA_POINTERS] = {};
                int converted = swr_convert(resampler, &out, 2048, const_cast<const uint8_t**>(frame->extended_data),
                                            frame->nb_samples);
                total += std::max(converted, 0);
                // Exactly 2048 frames means the output buffer was filled and more may be waiting.
                // A frame of 4096 samples at 44.1 kHz becomes about 4458 at 48 kHz, which takes
                // two full calls and a shorter one that ends the loop.
                while (converted == 2048) {
                    converted = swr_convert(resampler, &out, 2048, none, 0);
                    total += std::max(converted, 0);
                }
                av_frame_unref(frame);
            }
        }
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        // The order matters: the demuxer is closed while its I/O context still exists. Closing it
        // leaves a caller-supplied pb alone, and avio_context_free doesn't free the buffer, so
        // both are released separately afterwards.
        avformat_close_input(&format);
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    benchmark::DoNotOptimize(total);
}

// ---------------------------------------------------------------------------
// The audio thread's pass over 32 streams on the null device

constexpr int kStreams = 32;

/// 32 looping 10 s tones playing on the null device, in a list like the sound system's.
TSoundList& PlayingStreams()
{
    // Declared before the list so that it is destroyed after it: the streams are built from a
    // pointer into these bytes.
    static std::vector<uint8_t> s_wave;
    static TSoundList s_list;
    // Filled once. Both benchmarks and the percentile note work on these same streams, which play
    // on from one to the next.
    if (s_list.empty()) {
        const std::string path = Folder() / "tone.wav";
        RunTool("sox -n -r 44100 -c 2 -b 16 " + path + " synth 10 sine 440 vol 0.3");
        s_wave = ReadFileBytes(path);
        for (int i = 0; i < kStreams; ++i) {
            auto item = std::make_unique<TFFMPEGSoundItem>();
            item->m_pStream =
                std::make_unique<TSoundStream>(s_wave.data(), static_cast<int>(s_wave.size()), true, u"tone.wav");
            item->m_pStream->EnsurePlaying();
            s_list.push_back(std::move(item));
        }
    }
    return s_list;
}

void AudioPass(benchmark::State& state)
{
    TSoundList& list = PlayingStreams();
    // Local to this function, so no other thread competes for it.
    wxMutex mutex;
    for (auto _ : state)
        TSoundFFMPEG::AudioPass(list, mutex);
}

/// The 99th percentile of single passes, timed one by one outside the table's runs.
void NotePassPercentile()
{
    TSoundList& list = PlayingStreams();
    wxMutex mutex;
    std::vector<double> passes(20000);
    for (double& pass : passes) {
        const auto start = std::chrono::steady_clock::now();
        TSoundFFMPEG::AudioPass(list, mutex);
        pass = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
    std::sort(passes.begin(), passes.end());
    char line[128];
    std::snprintf(line, sizeof(line), "audio-thread pass over %d streams (null device): p99 %.1f us of %zu passes",
                  kStreams, passes[passes.size() * 99 / 100], passes.size());
    AddNote(line);
}

void DirectRefills(benchmark::State& state)
{
    // The cast in the loop below relies on PlayingStreams putting only TFFMPEGSoundItem objects
    // into the list.
    TSoundList& list = PlayingStreams();
    for (auto _ : state)
        for (auto& item : list)
            benchmark::DoNotOptimize(static_cast<TFFMPEGSoundItem*>(item.get())->m_pStream->Refill());
}

void RegisterAll()
{
    Compare(
        "vorbis_read", "Vorbis decode (`AudioDataSourceOggVorbis::Read`)", "30 s stereo, 64 KiB calls",
        "ov_read loop", SpeedAtLeast(0.8), [](benchmark::State& state) { SourceRead(state, "ogg"); }, BareVorbis);
    Compare(
        "opus_read", "Opus decode (`AudioDataSourceOggOpus::Read`)", "30 s stereo, 64 KiB calls", "op_read loop",
        SpeedAtLeast(0.8), [](benchmark::State& state) { SourceRead(state, "opus"); }, BareOpus);
    // The lambdas capture the pointer by value. It points to a string literal, so it stays valid
    // after the loop variable is gone.
    for (const char* kind : {"flac", "mp3"})
        Compare(
            std::string(kind) + "_read", "FFmpeg decode (`AudioDataSourceFFMPEG::Read`)",
            std::string("30 s stereo ") + kind + ", 64 KiB calls", "send/receive + swr_convert loop", SpeedAtLeast(0.8),
            [kind](benchmark::State& state) { SourceRead(state, kind); },
            [kind](benchmark::State& state) { BareFFmpeg(state, kind); });
    Compare("audio_pass", "audio-thread pass (`TSoundFFMPEG::AudioPass`, no sleep)", "32 streams, null device",
            "32 direct `Refill` calls", TimeAtMost(1.2), AudioPass, DirectRefills);
}

} // namespace

int main(int argc, char** argv)
{
    // Set before any stream is created, as the setting must be there when OpenAL picks its driver.
    // The final 0 keeps a value already in the environment, so another driver can be chosen from
    // outside.
    setenv("ALSOFT_DRIVERS", "null", 0);
    RegisterAll();
    NotePassPercentile();
    return RunComparisons(argc, argv);
}
