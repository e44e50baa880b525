#pragma once
// Movie pictures for tests: frames filled with patterns or plain colours, a player state ready
// for pictures, and the queueing of a picture on a decoder thread while this thread answers its
// allocation request, as the pump does.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
}

#include "mmedialib/movie/moviePicture.h"

/// A frame of that format and size whose every byte, line padding included, is set by value
/// (plane, x byte, row).
template <class Value> AVFrame* MakeMovieTestFrame(AVPixelFormat format, int width, int height, Value value)
{
    AVFrame* frame = av_frame_alloc();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
    for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
        const int rows = (plane > 0 && format == AV_PIX_FMT_YUV420P) ? (height + 1) / 2 : height;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < frame->linesize[plane]; ++x)
                frame->data[plane][size_t(y) * size_t(frame->linesize[plane]) + size_t(x)] =
                    uint8_t(value(plane, x, y));
    }
    return frame;
}

/// A packed RGB frame of one colour.
inline AVFrame* MakeMovieColourFrame(int width, int height, int r, int g, int b)
{
    return MakeMovieTestFrame(AV_PIX_FMT_RGB24, width, height, [&](int, int x, int) {
        const int channel = x % 3;
        return channel == 0 ? r : channel == 1 ? g : b;
    });
}

/// A state whose picture queue is open on a started video packet queue.
inline void PrepareMoviePictures(TMovieState& state)
{
    state.m_videoPackets.Init();
    state.m_videoPackets.Start();
    ASSERT_TRUE(state.m_pictureQueue.Init(&state.m_videoPackets, kMoviePictureQueueSize, true));
    state.m_pVideoStream = reinterpret_cast<AVStream*>(&state); // only tested against null
}

/// Queues the frame on a thread of its own and makes its buffer here when asked; the result
/// of the queueing, or -2 when it did not end within 5 s (the queue is then aborted).
inline int QueueMoviePicture(TMovieState& state, const AVFrame* frame, double pts)
{
    std::atomic<bool> done{false};
    int result = 0;
    std::thread decoder([&] {
        result = MovieQueuePicture(state, frame, pts, 0.04, 0, state.m_videoPackets.GetSerial());
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        SDL_Event event;
        while (state.m_events.Pop(event))
            if (event.type == eMovieEventAllocPicture && event.user.data1 == &state)
                MovieAllocPicture(state);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool timedOut = !done;
    if (timedOut) {
        state.m_bAbortRequest = true;
        state.m_videoPackets.Abort();
    }
    decoder.join();
    return timedOut ? -2 : result;
}
