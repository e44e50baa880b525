// Movie pictures without a window: planes copied without their padding, other formats through
// the scaler with the filter for their width, the buffer handshake with the main thread, a
// picture size that changes mid-stream, and the frame and paint mutex of polling mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "graphicslib/graphicsInterface.h"
#include "support/logcapture.h"
#include "support/recordingrenderer.h"
#include "movietools.h"

namespace
{

/// Records the frame calls and whether another thread could take the paint mutex at each.
class TMovieFrameRenderer : public TRecordingRenderer
{
  public:
    // The width matters here: the picture code chooses its scaling filter by comparing the
    // picture's width with it.
    explicit TMovieFrameRenderer(int renderWidth) { m_renderSize = wxSize(renderWidth, renderWidth); }
    // The flags print as 1 or 0, so a clearing begin on target 0 is recorded as "begin 1 0".
    // Nothing is drawn.
    void BeginDraw(bool clear, int target) override { calls.push_back(Probe("begin " + std::to_string(clear) + " " + std::to_string(target))); }
    void ComposeFrame(bool present, bool second) override
    {
        calls.push_back(Probe("compose " + std::to_string(present) + " " + std::to_string(second)));
    }
    void DrawMovieFrame(TMovieSurface*, const uint8_t* pixels, int x, int y, int width, int height,
                        uint32_t colour) override
    {
        // Null pixels are recorded as "yuv", the others as "rgb". Position and size arrive as
        // whole numbers and the colour prints in decimal.
        calls.push_back(Probe("frame " + std::string(pixels ? "rgb" : "yuv") + " " + std::to_string(x) + " " +
                              std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height) + " " +
                              std::to_string(colour)));
    }
    /// The call with " held" when the paint mutex is held by this thread.
    static std::string Probe(const std::string& call)
    {
        // The attempt is made on another thread because a thread that already holds a mutex learns
        // nothing by trying it: a recursive one lets it in, and for a plain one the try is
        // undefined. The join makes the result readable here, and the helper gives back what it
        // took, so probing leaves the mutex as it was.
        bool free = false;
        std::thread other([&] {
            free = GetPaintMutex().TryLock();
            if (free)
                GetPaintMutex().Unlock();
        });
        other.join();
        return call + (free ? "" : " held");
    }
    std::vector<std::string> calls;
};

// Packs the planes with an alignment of 1, that is without row padding, using FFmpeg's own copy as
// a reference independent of the code under test.
std::vector<uint8_t> MovieTightPlanes(const AVFrame& frame)
{
    std::vector<uint8_t> bytes(size_t(av_image_get_buffer_size(AVPixelFormat(frame.format), frame.width,
                                                                 frame.height, 1)));
    EXPECT_GT(av_image_copy_to_buffer(bytes.data(), int(bytes.size()), frame.data, frame.linesize,
                                      AVPixelFormat(frame.format), frame.width, frame.height, 1),
              0);
    return bytes;
}

} // namespace

TEST(MoviePicture, PaddedPlanesAreCopiedPlaneByPlane)
{
    TMovieState state;
    PrepareMoviePictures(state);
    AVFrame* frame = MakeMovieTestFrame(AV_PIX_FMT_YUV420P, 642, 362,
                                        [](int plane, int x, int y) { return x * 7 + y * 3 + plane * 50; });
    // Without padding a single block copy would pass as well, so the test insists that the luma
    // and chroma rows are longer than their 642 and 321 visible bytes.
    ASSERT_GT(frame->linesize[0], 642) << "the rows are padded";
    ASSERT_GT(frame->linesize[1], 321);
    ASSERT_EQ(QueueMoviePicture(state, frame, 0.0), 0);
    const TMovieFrame* slot = state.m_pictureQueue.Peek();
    ASSERT_NE(slot->m_pBuffer, nullptr);
    // The buffer has room for three bytes a pixel even for planar pictures: 697212 bytes, of which
    // the planes take the first half, 348606. Only that half is compared below.
    EXPECT_EQ(slot->m_pBuffer->m_data.size(), size_t(642) * 362 * 3);
    const std::vector<uint8_t> expected = MovieTightPlanes(*frame);
    ASSERT_EQ(expected.size(), size_t(642) * 362 * 3 / 2);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), slot->m_pBuffer->m_data.begin()));
    EXPECT_TRUE(state.m_bPlanar);
    EXPECT_EQ(slot->m_pBuffer->m_iPixelFormat, int(AV_PIX_FMT_YUV420P));
    av_frame_free(&frame);
}

TEST(MoviePicture, OtherFormatsGoThroughTheScalerWithTheFilterForTheirWidth)
{
    // The filter depends on the picture's width against the render width: narrower pictures are
    // enlarged with bicubic, equal or wider ones use bilinear.
    EXPECT_EQ(MovieScaleFlags(639, 640), SWS_BICUBIC);
    EXPECT_EQ(MovieScaleFlags(640, 640), SWS_BILINEAR);
    EXPECT_EQ(MovieScaleFlags(800, 640), SWS_BILINEAR);

    AVFrame* frame = MakeMovieTestFrame(AV_PIX_FMT_BGRA, 48, 20, [](int, int x, int y) { return x * 5 + y * 11; });
    // The same 48 pixel wide picture meets a wider screen and one of exactly its width, so both
    // filters are used.
    for (const auto& [renderWidth, flags] : {std::pair{64, SWS_BICUBIC}, std::pair{48, SWS_BILINEAR}}) {
        // Not named again, yet its render width decides which flags are expected below.
        TMovieFrameRenderer renderer(renderWidth);
        TMovieState state;
        PrepareMoviePictures(state);
        ASSERT_EQ(QueueMoviePicture(state, frame, 0.0), 0);
        EXPECT_EQ(state.m_iScaleFlags, flags) << renderWidth;
        EXPECT_FALSE(state.m_bPlanar);

        std::vector<uint8_t> expected(size_t(48) * 20 * 3);
        // Source and target have the same size, so the scaler only converts the format. The
        // reference needs the same flags for the bytes to match exactly.
        SwsContext* reference = sws_getContext(48, 20, AV_PIX_FMT_BGRA, 48, 20, AV_PIX_FMT_RGB24, flags, nullptr,
                                               nullptr, nullptr);
        uint8_t* target[4] = {expected.data()};
        // RGB24 is a single packed plane, so only the first stride is set: 48 * 3 = 144 bytes.
        const int stride[4] = {48 * 3};
        sws_scale(reference, frame->data, frame->linesize, 0, 20, target, stride);
        sws_freeContext(reference);
        EXPECT_EQ(state.m_pictureQueue.Peek()->m_pBuffer->m_data, expected) << renderWidth;
        // Spot check: blue, green, red of the first pixel.
        EXPECT_EQ(expected[0], frame->data[0][2]);
        EXPECT_EQ(expected[2], frame->data[0][0]);
    }
    av_frame_free(&frame);
}

TEST(MoviePicture, ASizeChangeGivesTheSlotANewBufferAndPlaybackGoesOn)
{
    TMovieState state;
    PrepareMoviePictures(state);
    AVFrame* large = MakeMovieColourFrame(32, 16, 10, 20, 30);
    AVFrame* small = MakeMovieColourFrame(16, 8, 40, 50, 60);
    // Queues one picture per slot and moves on after each, so that every slot has been given a 32
    // by 16 buffer.
    for (int i = 0; i < kMoviePictureQueueSize; ++i) {
        ASSERT_EQ(QueueMoviePicture(state, large, i * 0.04), 0);
        state.m_pictureQueue.Next();
    }
    EXPECT_EQ(state.m_pictureBuffers.size(), size_t(kMoviePictureQueueSize));
    // The slot at the write index has a buffer of the old size.
    ASSERT_NE(state.m_pictureQueue.Slot(state.m_pictureQueue.GetWriteIndex())->m_pBuffer, nullptr);
    ASSERT_EQ(QueueMoviePicture(state, small, 0.12), 0);
    // The old buffer has to be replaced, not joined by another, or repeated size changes would run
    // into the limit of kMovieMaxPictureBuffers.
    EXPECT_EQ(state.m_pictureBuffers.size(), size_t(kMoviePictureQueueSize)) << "no buffer more";
    const TMovieFrame* shown = state.m_pictureQueue.Peek();
    // Makes sure that the checks below look at the small picture and not at one of the large ones.
    ASSERT_EQ(shown->m_dPts, 0.12);
    EXPECT_EQ(shown->m_pBuffer->m_iWidth, 16);
    // 384 bytes, against 1536 for the old size, so the data must really have been resized.
    EXPECT_EQ(shown->m_pBuffer->m_data.size(), size_t(16) * 8 * 3);
    EXPECT_EQ(std::vector<uint8_t>(shown->m_pBuffer->m_data.begin(), shown->m_pBuffer->m_data.begin() + 3),
              (std::vector<uint8_t>{40, 50, 60}));
    av_frame_free(&large);
    av_frame_free(&small);
}

TEST(MoviePicture, AFifthBufferIsRefusedWithTheAssertion)
{
    TMovieState state;
    PrepareMoviePictures(state);
    // Fills the list to its limit with empty buffers, so the next allocation has to be refused.
    for (int i = 0; i < kMovieMaxPictureBuffers; ++i)
        state.m_pictureBuffers.push_back(std::make_unique<TMoviePictureBuffer>());
    // Slot 0 is the write position of a queue that has not been used yet. Setting the size by hand
    // stands for the request that queueing a picture would make.
    TMovieFrame* slot = state.m_pictureQueue.Slot(0);
    slot->m_iWidth = 8;
    slot->m_iHeight = 8;
    TLogCapture log;
    MovieAllocPicture(state);
    EXPECT_TRUE(log.Contains("assert failed: false in mmedialib\\movie_ffmpeg:2321"));
    EXPECT_EQ(slot->m_pBuffer, nullptr);
    // The slot must not be marked as allocated after a refusal, since there is no buffer to fill.
    EXPECT_FALSE(slot->m_bAllocated);

    // An aborted queue ends the wait for the buffer.
    AVFrame* frame = MakeMovieColourFrame(8, 8, 1, 2, 3);
    // This thread will be blocked in MovieQueuePicture, so the abort has to come from another one.
    // The short sleep gives the wait time to begin, and the flag is set before Abort so that it is
    // already visible when the queue is aborted.
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state.m_bAbortRequest = true;
        state.m_videoPackets.Abort();
    });
    EXPECT_EQ(MovieQueuePicture(state, frame, 0.0, 0.04, 0, 1), -1);
    // The lambda refers to the local state, so the thread must end before the test returns.
    aborter.join();
    av_frame_free(&frame);
}

TEST(MoviePicture, PollingModeHoldsThePaintMutexFromBeginToPresent)
{
    TMovieFrameRenderer renderer(64);
    TMovieState state;
    PrepareMoviePictures(state);
    AVFrame* frame = MakeMovieColourFrame(8, 8, 1, 2, 3);
    ASSERT_EQ(QueueMoviePicture(state, frame, 0.0), 0);
    // The overlay has its own list, so the test shows that it is painted under the mutex but not
    // where it falls among the renderer's calls.
    std::vector<std::string> overlay;
    const std::function<void()> paint = [&] { overlay.push_back(TMovieFrameRenderer::Probe("overlay")); };
    state.m_pPaintOverlay = &paint;
    std::vector<uint32_t> presented;
    state.m_fnPresented = [&](uint32_t ticks) { presented.push_back(ticks); };
    state.m_fX = 5;
    state.m_fY = 6;
    state.m_fWidth = 7;
    state.m_fHeight = 8;
    state.m_uColour = 0x80FF00FF;

    // The drawing mode is still off here, so the display has to open and present the frame itself.
    MovieDisplay(state);
    EXPECT_TRUE(state.m_bFrameShown);
    // The order is begin, picture, compose, each with the mutex held. 2164195583 is 0x80FF00FF in
    // decimal.
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"begin 1 0 held", "frame rgb 5 6 7 8 2164195583 held",
                                                         "compose 1 1 held"}));
    EXPECT_EQ(overlay, (std::vector<std::string>{"overlay held"}));
    EXPECT_EQ(presented.size(), 1u);
    // A probe without "held" shows that the mutex was released once the frame was presented.
    EXPECT_EQ(TMovieFrameRenderer::Probe("after"), "after");

    // Drawing mode: neither the mutex nor a frame of its own.
    renderer.calls.clear();
    overlay.clear();
    // Now the caller owns the frame: the picture and the overlay are still drawn, but begin and
    // compose are left out.
    state.m_bDrawingMode = true;
    MovieDisplay(state);
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"frame rgb 5 6 7 8 2164195583"}));
    EXPECT_EQ(overlay, (std::vector<std::string>{"overlay"}));
    // Still the one call from the polling pass, because drawing mode presents nothing.
    EXPECT_EQ(presented.size(), 1u);
    av_frame_free(&frame);
}
