// Movie subtitles: the text of ASS events, the tracks of an ffmpeg-made Matroska file as
// FFmpeg decodes them, the message to the font manager, and when a subtitle leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "datastruct/events.h"
#include "mmedialib/movie/movieSubtitle.h"
#include "support/recordingrenderer.h"
#include "support/tempdir.h"
#include "soundtools.h"

namespace
{

/// Records the messages it is sent.
class TSubtitleSlot : public TSignalSlot
{
  public:
    void HandleSignal(const TSignal& message, TSignal& reply) override
    {
        // The message is stored as a copy, so a test can examine it after the drawing call has
        // returned.
        messages.push_back(message);
        reply = TSignal(message.m_iCode);
    }
    std::vector<TSignal> messages;
};

/// A recording renderer with a render area of a given size.
class TSubtitleRenderer : public TRecordingRenderer
{
  public:
    // The size is what the default subtitle place is worked out from, so the tests choose it to
    // get known coordinates.
    TSubtitleRenderer(int width, int height) { m_renderSize = wxSize(width, height); }
};

/// The shared movie settings for one test, put back afterwards.
class MovieSubtitleTest : public ::testing::Test
{
  protected:
    // The settings are copied before the body below overwrites them; they are shared by the whole
    // program, so other tests would otherwise see these values.
    MovieSubtitleTest() : m_saved(GetMovieSettings())
    {
        GetMovieSettings() = TMovieSettings();
        GetMovieSettings().m_pFontManager = &slot;
        GetMovieSettings().m_iSubtitleFont = 0x123456;
        // The frame queue watches this packet queue for an abort and hands out slots only while it
        // runs, so the packet queue is started first.
        state.m_subtitlePackets.Init();
        state.m_subtitlePackets.Start();
        state.m_subtitleQueue.Init(&state.m_subtitlePackets, kMovieSubtitleQueueSize, false);
        // Any address other than null makes the state count as having a subtitle stream. It does
        // not point to an AVStream, so nothing reached from these tests may read through it.
        state.m_pSubtitleStream = reinterpret_cast<AVStream*>(&state);
    }
    // This also runs after a failed assertion. Without it the settings would keep a pointer to
    // this fixture's slot after the slot is gone.
    ~MovieSubtitleTest() override { GetMovieSettings() = m_saved; }

    /// A text subtitle of one ASS rectangle at pts, shown from start to end ms after it.
    void Queue(double pts, uint32_t start, uint32_t end, const char* ass, int serialOffset = 0)
    {
        // This local hides the fixture's slot member, which is the message recorder and not a
        // queue entry. The assertion after it leaves only Queue, not the calling test.
        TMovieFrame* slot = state.m_subtitleQueue.PeekWritable();
        ASSERT_NE(slot, nullptr);
        AVSubtitle& subtitle = slot->m_subtitle;
        subtitle.format = 1;
        subtitle.start_display_time = start;
        subtitle.end_display_time = end;
        subtitle.num_rects = 1;
        // The rectangle array, the rectangle and its text come from FFmpeg's allocator because
        // avsubtitle_free releases them with the matching calls; memory from new or a string
        // literal would break there.
        subtitle.rects = static_cast<AVSubtitleRect**>(av_mallocz(sizeof(AVSubtitleRect*)));
        subtitle.rects[0] = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
        subtitle.rects[0]->type = SUBTITLE_ASS;
        subtitle.rects[0]->ass = av_strdup(ass);
        slot->m_dPts = pts;
        // The frame belongs to the packet queue's current serial, moved by the offset. A later
        // PutFlush raises that serial and so makes the frame outdated.
        slot->m_iSerial = state.m_subtitlePackets.GetSerial() + serialOffset;
        state.m_subtitleQueue.Push();
    }

    TSubtitleSlot slot;
    TMovieState state;

  private:
    TMovieSettings m_saved;
};

} // namespace

TEST(MovieAssText, DialogueLinesAndDecoderEventLines)
{
    struct TCase {
        const char* input;
        const char* expected;
    };
    // A file's Dialogue line has nine commas before its text, a decoder's event line eight, as it
    // has no times but a read order. Commas after those belong to the text, as in "x, y, z". A
    // line with too few fields empties the whole result: the "lost" line has eight commas instead
    // of nine, and "kept" goes with it. Braced markup vanishes, \h becomes a space, and an unknown
    // escape such as \x is dropped with its letter.
    const TCase cases[] = {
        {"Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,Hello\\Nworld", "Hello\nworld"},
        {"Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,{\\i1}Hi{\\i0} there", "Hi there"},
        {"Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,A\\hB", "A B"},
        {"Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,A\\xB", "AB"},
        {"Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,a\\nb\\N\r\n"
         "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,second",
         "a\nb\nsecond"},
        {"Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,kept\n"
         "Dialogue: 0,0:00:01.00,0:00:03.00,Default,0,0,0,,lost",
         ""},
        {"Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,x, y, z", "x, y, z"},
        {"0,0,Default,,0,0,0,,Hello\\Nworld", "Hello\nworld"},
        // The format is told by the start: a text that says "Dialogue:" stays text.
        {"0,0,Default,,0,0,0,,Dialogue: she said", "Dialogue: she said"},
        {"Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,one\n"
         "Comment: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,Dialogue: no",
         "one"},
        {"3,0,Default,,0,0,0,,{\\b1}bold{\\b0}\\hand", "bold and"},
        {"0,0,Default,,0,0,0", ""},
        {"", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ExtractAssDialogueText(c.input), c.expected) << c.input;
}

TEST(MovieAssText, TracksOfAMatroskaFileComeOutWithTheirTexts)
{
    TTempDir dir;
    {
        // The inner block closes both streams, which writes their buffers out before ffmpeg reads
        // the files.
        std::ofstream srt(dir / "a.srt");
        srt << "1\n00:00:00,500 --> 00:00:01,500\nHello\nworld\n\n2\n00:00:02,000 --> 00:00:03,000\n<i>Bye</i>\n";
        std::ofstream ass(dir / "b.ass");
        ass << "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
               "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
               "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
               "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
               "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,"
               "10,10,10,1\n\n[Events]\n"
               "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
               "Dialogue: 0,0:00:00.50,0:00:01.50,Default,,0,0,0,,{\\i1}Hi{\\i0} there\n"
               "Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,one\\Ntwo\n";
    }
    const std::string mkv = dir / "subs.mkv";
    // The two maps fix the order, SubRip as stream 0 and ASS as stream 1, which the indices of
    // texts rely on. Copying keeps each codec, so two different decoders are tested.
    ASSERT_TRUE(RunTool("ffmpeg -v error -y -i " + dir / "a.srt" + " -i " + dir / "b.ass" + " -map 0 -map 1 -c copy " +
                        "-metadata:s:0 language=eng -metadata:s:1 language=ger " + mkv));

    AVFormatContext* input = nullptr;
    ASSERT_EQ(avformat_open_input(&input, mkv.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(input, nullptr), 0);
    ASSERT_EQ(input->nb_streams, 2u);
    std::vector<AVCodecContext*> decoders;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodec* codec = avcodec_find_decoder(input->streams[i]->codecpar->codec_id);
        ASSERT_NE(codec, nullptr);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, input->streams[i]->codecpar);
        // The decoder needs the stream's time base to convert the times of the packets it is
        // given.
        context->pkt_timebase = input->streams[i]->time_base;
        ASSERT_EQ(avcodec_open2(context, codec, nullptr), 0);
        decoders.push_back(context);
    }
    std::vector<std::string> texts[2];
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        AVSubtitle subtitle{};
        int got = 0;
        const int stream = packet->stream_index;
        // A successful return does not mean there is a subtitle; got tells that, and only then is
        // there something to read and free.
        if (avcodec_decode_subtitle2(decoders[size_t(stream)], &subtitle, &got, packet) >= 0 && got) {
            EXPECT_EQ(subtitle.format, 1) << "text";
            for (unsigned r = 0; r < subtitle.num_rects; ++r)
                if (subtitle.rects[r]->ass)
                    texts[stream].push_back(ExtractAssDialogueText(subtitle.rects[r]->ass));
            avsubtitle_free(&subtitle);
        }
        // Each packet read holds a reference to its data, which must be dropped before the next
        // read reuses the packet.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // The loop takes references because avcodec_free_context sets the pointer it is given to null.
    for (AVCodecContext*& context : decoders)
        avcodec_free_context(&context);
    avformat_close_input(&input);
    // The SubRip decoder delivers ASS events too, so the line break within the first cue and the
    // italic tags of the second pass through the same extraction.
    EXPECT_EQ(texts[0], (std::vector<std::string>{"Hello\nworld", "Bye"}));
    EXPECT_EQ(texts[1], (std::vector<std::string>{"Hi there", "one\ntwo"}));
}

TEST_F(MovieSubtitleTest, TheDefaultPlaceIsCentredAHundredPixelsAboveTheBottom)
{
    TSubtitleRenderer renderer(1280, 720);
    AVSubtitleRect rectangle{};
    char ass[] = "0,0,Default,,0,0,0,,Hello\\Nworld";
    rectangle.ass = ass;
    // The renderer is not passed in, yet the place follows its size: x is 1280 / 2 = 640 and y is
    // 720 - 100 = 620. The rectangle's type was left at zero, so drawing does not depend on it
    // being marked as ASS.
    MovieDrawSubtitleRect(state, rectangle);
    ASSERT_EQ(slot.messages.size(), 1u);
    const TSignal& message = slot.messages[0];
    EXPECT_EQ(message.m_iCode, 0x2004);
    EXPECT_EQ(message.m_strText.ToUTF8(), "Hello\nworld");
    EXPECT_EQ(std::vector<int>(message.m_iValues, message.m_iValues + 4),
              (std::vector<int>{640, 620, 0x123456, -1}));

    // A given place, and a plain text before the markup.
    GetMovieSettings().m_iSubtitleX = 10;
    GetMovieSettings().m_iSubtitleY = 20;
    char plain[] = "plain";
    // The ASS text is still set on this rectangle, so the message shows that the plain text wins
    // when both are there.
    rectangle.text = plain;
    MovieDrawSubtitleRect(state, rectangle);
    ASSERT_EQ(slot.messages.size(), 2u);
    EXPECT_EQ(slot.messages[1].m_strText.ToUTF8(), "plain");
    EXPECT_EQ(slot.messages[1].m_iValues[0], 10);
    EXPECT_EQ(slot.messages[1].m_iValues[1], 20);

    // Nothing without a font manager, for a bitmap or for a text that cleans to nothing.
    GetMovieSettings().m_pFontManager = nullptr;
    // This rectangle was drawn a moment ago, so the missing font manager alone keeps it from being
    // sent.
    MovieDrawSubtitleRect(state, rectangle);
    GetMovieSettings().m_pFontManager = &slot;
    AVSubtitleRect bitmap{};
    bitmap.type = SUBTITLE_BITMAP;
    MovieDrawSubtitleRect(state, bitmap);
    // The event is well formed but holds only markup, so its text comes out empty and no message
    // may follow.
    char empty[] = "0,0,Default,,0,0,0,,{\\i1}";
    AVSubtitleRect blank{};
    blank.ass = empty;
    MovieDrawSubtitleRect(state, blank);
    EXPECT_EQ(slot.messages.size(), 2u);
}

TEST_F(MovieSubtitleTest, ASubtitleShowsFromItsStartAndLeavesAtItsEndOrTheNextStart)
{
    TSubtitleRenderer renderer(1280, 720);
    // A subtitle's times are milliseconds added to its pts in seconds: the first shows from 1.0 +
    // 0.5 = 1.5 to 1.0 + 2.0 = 3.0, the second from 2.5 to 2.5 + 5.0 = 7.5.
    Queue(1.0, 500, 2000, "0,0,Default,,0,0,0,,first");
    Queue(2.5, 0, 5000, "0,0,Default,,0,0,0,,second");
    MovieDrawSubtitles(state, 1.4);
    EXPECT_TRUE(slot.messages.empty()) << "not yet started";
    MovieDrawSubtitles(state, 1.5);
    ASSERT_EQ(slot.messages.size(), 1u);
    EXPECT_EQ(slot.messages[0].m_strText.ToUTF8(), "first");

    // At 2.4 neither the first one's end at 3.0 nor the second one's start at 2.5 has come, so
    // both stay.
    MovieExpireSubtitles(state, 2.4);
    EXPECT_EQ(state.m_subtitleQueue.Remaining(), 2);
    // At 2.6 the first still has 0.4 s left, but the second started at 2.5 and pushes it out.
    MovieExpireSubtitles(state, 2.6);
    EXPECT_EQ(state.m_subtitleQueue.Remaining(), 1) << "the next one has started";
    MovieDrawSubtitles(state, 2.6);
    EXPECT_EQ(slot.messages.back().m_strText.ToUTF8(), "second");
    // With no successor only the end time counts: 7.4 is before 7.5 and keeps the subtitle, 7.6
    // removes it.
    MovieExpireSubtitles(state, 7.4);
    EXPECT_EQ(state.m_subtitleQueue.Remaining(), 1);
    MovieExpireSubtitles(state, 7.6);
    EXPECT_EQ(state.m_subtitleQueue.Remaining(), 0) << "its end time passed";

    // After a seek the subtitles of the old position go at once.
    Queue(10.0, 0, 5000, "0,0,Default,,0,0,0,,old");
    // The marker raises the serial past the one the queued subtitle bears. At 10.0 its time has
    // only begun, so the old serial is the sole reason for it to go.
    state.m_subtitlePackets.PutFlush();
    MovieExpireSubtitles(state, 10.0);
    EXPECT_EQ(state.m_subtitleQueue.Remaining(), 0);

    // Without a subtitle stream nothing is drawn.
    Queue(20.0, 0, 5000, "0,0,Default,,0,0,0,,unseen");
    // The subtitle is due at 20.0 and would be drawn, so an unchanged message count is down to the
    // null stream alone.
    const size_t sent = slot.messages.size();
    state.m_pSubtitleStream = nullptr;
    MovieDrawSubtitles(state, 20.0);
    EXPECT_EQ(slot.messages.size(), sent);
}
