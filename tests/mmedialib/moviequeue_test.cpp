// The movie player's packet and frame queues, its event stack and its file name.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "mmedialib/movie/movieState.h"
#include "support/logcapture.h"

namespace
{

/// A packet with count bytes of data of its own.
AVPacket* MoviePacketOf(int count)
{
    // The caller owns the returned packet and releases it with av_packet_free, even after a queue
    // has taken or dropped its data.
    AVPacket* packet = av_packet_alloc();
    EXPECT_EQ(av_new_packet(packet, count), 0);
    return packet;
}

int MovieNodeSize()
{
    // The queue counts its bookkeeping node on top of the data, so the size checks need this
    // figure, which depends on the platform.
    return int(sizeof(TMoviePacketNode));
}

} // namespace

TEST(MoviePacketQueue, RefusesAndFreesPacketsUntilStartedAndAfterAbort)
{
    TMoviePacketQueue queue;
    queue.Init();
    // Round 0 runs on a queue that was never started, round 1 on one started and then aborted;
    // both must refuse alike.
    for (int round = 0; round < 2; ++round) {
        AVPacket* packet = MoviePacketOf(100);
        EXPECT_EQ(queue.Put(packet), -1) << round;
        // A refused Put still consumes the data, so a caller has only the empty packet left to
        // free and must not retry with it.
        EXPECT_EQ(packet->data, nullptr) << "the data went with the refusal";
        av_packet_free(&packet);
        // The start queues one flush marker and the abort leaves it there, so round 1 counts 1;
        // the refused packets never add to it.
        EXPECT_EQ(queue.GetPacketCount(), round == 0 ? 0 : 1) << "only the flush marker of the start";
        EXPECT_EQ(queue.PutFlush(), -1);
        if (round == 0) {
            queue.Start();
            queue.Abort();
        }
    }
    AVPacket* out = av_packet_alloc();
    // The marker is still queued here, so the abort has to be looked at before the queue's
    // content.
    EXPECT_EQ(queue.Get(false, out, nullptr, nullptr), -1) << "an aborted queue gives nothing";
    av_packet_free(&out);
}

TEST(MoviePacketQueue, FlushMarkersCarryTheNewSerialAndCountsFollowTheNodes)
{
    TMoviePacketQueue queue;
    queue.Init();
    EXPECT_EQ(queue.GetSerial(), 0);
    queue.Start();
    // Start queues a flush marker, and each marker raises the serial by one: 0 becomes 1 here, and
    // the PutFlush below makes it 2.
    EXPECT_EQ(queue.GetSerial(), 1);
    AVPacket* packet = MoviePacketOf(100);
    ASSERT_EQ(queue.Put(packet), 0);
    av_packet_free(&packet);
    ASSERT_EQ(queue.PutFlush(), 0);
    ASSERT_EQ(queue.PutNull(3), 0);
    // The four nodes are the marker of the start, the 100 byte packet, the second marker and the
    // empty packet for stream 3. Only one has data, but all four count a node in the size.
    EXPECT_EQ(queue.GetPacketCount(), 4);
    EXPECT_EQ(queue.GetSize(), 100 + 4 * MovieNodeSize());

    struct TExpected {
        bool flush;
        int serial;
        int size;
    };
    // A marker already bears the serial it begins: the second one reads 2, while the packet queued
    // before it keeps 1. That lets a reader tell old data from new.
    const TExpected expected[] = {{true, 1, 0}, {false, 1, 100}, {true, 2, 0}, {false, 2, 0}};
    AVPacket* out = av_packet_alloc();
    for (const TExpected& e : expected) {
        // Both outputs start with values that differ from the expected ones, so a Get that left
        // them unwritten would fail.
        int serial = -1;
        bool flush = !e.flush;
        ASSERT_EQ(queue.Get(true, out, &serial, &flush), 1);
        EXPECT_EQ(flush, e.flush);
        EXPECT_EQ(serial, e.serial);
        EXPECT_EQ(out->size, e.size);
    }
    EXPECT_EQ(out->data, nullptr) << "the empty packet stays without data";
    EXPECT_EQ(out->stream_index, 3);
    // An empty queue that is still running returns 0 to a Get that does not block, as against 1
    // for a packet and -1 after an abort.
    EXPECT_EQ(queue.Get(false, out, nullptr, nullptr), 0);
    EXPECT_EQ(queue.GetSize(), 0);
    av_packet_free(&out);

    // Flushing frees what is queued and keeps the serial.
    packet = MoviePacketOf(10);
    queue.Put(packet);
    av_packet_free(&packet);
    queue.Flush();
    EXPECT_EQ(queue.GetPacketCount(), 0);
    EXPECT_EQ(queue.GetSerial(), 2);
}

TEST(MoviePacketQueue, ABlockingGetEndsWithTheAbort)
{
    TMoviePacketQueue queue;
    queue.Init();
    queue.Start();
    AVPacket* out = av_packet_alloc();
    // This takes the marker of the start; otherwise the next Get would return it at once instead
    // of waiting.
    ASSERT_EQ(queue.Get(true, out, nullptr, nullptr), 1);
    std::thread aborter([&] {
        // The pause gives the main thread time to begin waiting. Should the abort come first all
        // the same, Get returns -1 too, so the result does not hang on the timing.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.Abort();
    });
    EXPECT_EQ(queue.Get(true, out, nullptr, nullptr), -1);
    aborter.join();
    av_packet_free(&out);
}

TEST(MovieFrameQueue, KeepLastMarksTheFirstFrameShownBeforeReleasing)
{
    TMoviePacketQueue packets;
    packets.Init();
    packets.Start();
    TMovieFrameQueue frames;
    ASSERT_TRUE(frames.Init(&packets, 3, true));
    for (int i = 0; i < 2; ++i) {
        TMovieFrame* slot = frames.PeekWritable();
        ASSERT_NE(slot, nullptr);
        slot->m_dPts = i;
        frames.Push();
    }
    EXPECT_EQ(frames.Remaining(), 2);
    // The first Next releases nothing: it marks the frame with pts 0 as shown, so the size stays 2
    // and Remaining is 2 - 1 = 1.
    frames.Next();
    EXPECT_EQ(frames.Remaining(), 1);
    EXPECT_EQ(frames.GetSize(), 2) << "the first frame stays as the one on screen";
    EXPECT_EQ(frames.PeekLast()->m_dPts, 0.0);
    EXPECT_EQ(frames.Peek()->m_dPts, 1.0);
    // Now the frame with pts 0 is released and the one with pts 1 takes its place as the shown
    // one: size 1, Remaining 1 - 1 = 0.
    frames.Next();
    EXPECT_EQ(frames.Remaining(), 0);
    EXPECT_EQ(frames.GetSize(), 1);
    EXPECT_EQ(frames.PeekLast()->m_dPts, 1.0);

    // Without keep-last every Next releases.
    TMovieFrameQueue plain;
    // The 40 slots asked for are cut to the queue's limit of 16.
    ASSERT_TRUE(plain.Init(&packets, 40, false));
    EXPECT_EQ(plain.GetMaxSize(), 16);
    plain.PeekWritable();
    plain.Push();
    plain.Next();
    EXPECT_EQ(plain.GetSize(), 0);
}

TEST(MovieFrameQueue, WaitsEndSoonAfterThePacketQueueIsAborted)
{
    TMoviePacketQueue packets;
    packets.Init();
    packets.Start();
    TMovieFrameQueue frames;
    ASSERT_TRUE(frames.Init(&packets, 1, false));
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        packets.Abort();
    });
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(frames.PeekReadable(), nullptr);
    aborter.join();
    const auto waited = std::chrono::steady_clock::now() - before;
    // The bound lies below the 30 ms sleep because the clock is read after the thread was started,
    // so part of the sleep may already be over.
    EXPECT_GE(waited, std::chrono::milliseconds(25));
    // The reader polls the abort every 10 ms; a generous bound for a loaded machine.
    EXPECT_LT(waited, std::chrono::milliseconds(30 + 200));
    EXPECT_EQ(frames.PeekWritable(), nullptr) << "aborted, although there is room";
}

TEST(MovieFrameQueue, AWriterWaitsForRoomAndAReaderForAFrame)
{
    TMoviePacketQueue packets;
    packets.Init();
    packets.Start();
    TMovieFrameQueue frames;
    ASSERT_TRUE(frames.Init(&packets, 1, false));
    // The only slot is filled, so the writer below finds no room until Next releases it.
    frames.PeekWritable();
    frames.Push();
    std::thread writer([&] {
        TMovieFrame* slot = frames.PeekWritable();
        ASSERT_NE(slot, nullptr);
        slot->m_dPts = 7;
        frames.Push();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    frames.Next();
    TMovieFrame* read = frames.PeekReadable();
    // The join stands before the assertion, since a failed ASSERT returns from the test and
    // destroying a thread not yet joined ends the program.
    writer.join();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_dPts, 7.0);
}

TEST(MovieEventStack, LatestFirstAndFullAtTen)
{
    TMovieEventStack stack;
    int state = 0;
    EXPECT_TRUE(stack.Push(eMovieEventAllocPicture, &state));
    EXPECT_TRUE(stack.Push(eMovieEventRefresh, nullptr));
    SDL_Event event{};
    ASSERT_TRUE(stack.Pop(event));
    EXPECT_EQ(event.type, uint32_t(eMovieEventRefresh));
    ASSERT_TRUE(stack.Pop(event));
    EXPECT_EQ(event.type, uint32_t(eMovieEventAllocPicture));
    EXPECT_EQ(event.user.data1, &state);
    EXPECT_FALSE(stack.Pop(event));

    TLogCapture log(eLogError);
    // The pops above emptied the stack, so exactly ten pushes fit.
    for (int i = 0; i < TMovieEventStack::kSlots; ++i)
        EXPECT_TRUE(stack.Push(eMovieEventRefresh, nullptr));
    EXPECT_FALSE(stack.Push(eMovieEventQuit, nullptr));
    EXPECT_TRUE(log.Contains("Movie event 0x8002 dropped: 10 events pending"));
    EXPECT_EQ(stack.Count(), 10);
    // The event refused is the new one: the top is still a refresh, and nothing pending was
    // overwritten.
    ASSERT_TRUE(stack.Pop(event));
    EXPECT_EQ(event.type, uint32_t(eMovieEventRefresh));
}

TEST(MovieState, StartsWithTheOptionsAndCutsLongNames)
{
    TMovieState state;
    EXPECT_FALSE(state.m_bQuit);
    EXPECT_FALSE(state.m_bLoop);
    EXPECT_EQ(state.m_iFrameDrop, -1);
    EXPECT_EQ(state.m_fWidth, -2.0f);
    EXPECT_EQ(state.m_uColour, 0xFFFFFFFFu);
    EXPECT_EQ(state.m_dMaxFrameDuration, 3600.0);
    EXPECT_EQ(state.m_iVideoStream, -1);
    // Of 1024 characters 1023 are kept, which leaves room for the terminating zero.
    const std::string name(1024, 'n');
    state.SetFileName(name);
    EXPECT_EQ(std::string(state.m_szFileName).size(), 1023u);
    state.SetFileName("short.webm");
    EXPECT_STREQ(state.m_szFileName, "short.webm");
}
