/*
 * Carries decoded pictures from the decoder thread to the screen. MovieQueuePicture fills the
 * buffer of the next writable slot with planes or RGB pixels and pushes the slot; when the slot
 * has no buffer of the right size it posts an event and waits until MovieAllocPicture has made one
 * on the main thread. MovieDisplay then draws the picture that the queue offers. The slot's
 * m_bAllocated flag, set under the queue's mutex, is the handshake between the two threads.
 */
#include "mmedialib/movie/moviePicture.h"

#include <chrono>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

#include "baselib/log.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/graphicsSubSystem.h"
#include "graphicslib/picture.h"
#include "mmedialib/movie/movieSubtitle.h"

namespace
{

constexpr auto kMovieAllocationWait = std::chrono::milliseconds(10);

void SetMovieBlend(int source, int destination)
{
    if (TGraphicsSubSystem* backEnd = GetGraphicsSubSystem())
        backEnd->SetBlendFunc(source, destination, eBlendAlphaAsColor, 0);
}

/// The surface shows pictures of the buffer's size: a stream whose size changed gets a new one.
TMovieSurface* SurfaceFor(TMovieState& state, const TMoviePictureBuffer& buffer)
{
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (!renderer)
        return nullptr;
    if (state.m_pSurface &&
        (state.m_pSurface->width != buffer.m_iWidth || state.m_pSurface->height != buffer.m_iHeight)) {
        renderer->DestroyMovieSurface(state.m_pSurface);
        state.m_pSurface = nullptr;
        state.m_bSurfaceCreated = false;
    }
    if (!state.m_pSurface) {
        state.m_pSurface = renderer->CreateMovieSurface(buffer.m_iWidth, buffer.m_iHeight, true);
        state.m_bSurfaceCreated = state.m_pSurface != nullptr;
    }
    return state.m_pSurface;
}

} // namespace

// Picks the finer filter for a picture narrower than the render width: 640 on 1920 gives bicubic,
// while 1920 on 1280, or an unknown render width of 0, gives bilinear.
int MovieScaleFlags(int width, int renderWidth)
{
    return width < renderWidth ? SWS_BICUBIC : SWS_BILINEAR;
}

// Packs the three YUV 4:2:0 planes one after another without row padding. At 640x360 that is
// 230400 bytes plus twice 57600, 345600 in all, so a buffer of width * height * 3 has room to
// spare.
void MovieCopyPlanes(const AVFrame& frame, uint8_t* destination)
{
    const int width = frame.width, height = frame.height;
    const int widths[3] = {width, width / 2, width / 2};
    const int heights[3] = {height, height / 2, height / 2};
    for (int plane = 0; plane < 3; ++plane) {
        const uint8_t* row = frame.data[plane];
        for (int y = 0; y < heights[plane]; ++y) {
            std::memcpy(destination, row, size_t(widths[plane]));
            destination += widths[plane];
            // linesize may exceed the visible width, so the source steps by it while the
            // destination steps by the width alone.
            row += frame.linesize[plane];
        }
    }
}

// Mode 1 adds the picture to the background, mode 2 adds the background scaled by the picture's
// colour, and other values overwrite it.
void MovieSetBlendForMode(int mode)
{
    switch (mode) {
    case 1:
        SetMovieBlend(eBlendOne, eBlendOne);
        break;
    case 2:
        SetMovieBlend(eBlendOne, eBlendSrcColor);
        break;
    default:
        SetMovieBlend(eBlendOne, eBlendZero);
        break;
    }
}

// Sets one fixed pair, not the pair that was active before the movie was drawn.
void MovieRestoreBlend()
{
    SetMovieBlend(eBlendOne, eBlendInvSrcAlpha);
}

void MovieAllocPicture(TMovieState& state)
{
    if (state.m_bQuit)
        return;
    TMovieFrameQueue& pictures = state.m_pictureQueue;
    // The decoder thread is waiting in MovieQueuePicture and has not pushed yet, so the write
    // index still names the slot whose size it filled in.
    TMovieFrame* slot = pictures.Slot(pictures.GetWriteIndex());
    const int width = slot->m_iWidth, height = slot->m_iHeight;
    if (width <= 0 || height <= 0)
        return;
    TMoviePictureBuffer* buffer = slot->m_pBuffer;
    if (buffer && (buffer->m_iWidth != width || buffer->m_iHeight != height)) {
        // The stream's picture size changed: the slot's buffer is made again at the new size.
        buffer->m_data.assign(size_t(width) * size_t(height) * 3, 0);
        buffer->m_iWidth = width;
        buffer->m_iHeight = height;
    } else if (!buffer) {
        if (int(state.m_pictureBuffers.size()) >= kMovieMaxPictureBuffers) {
            Assert(false, "false", "mmedialib\\movie_ffmpeg", 2321);
            return;
        }
        auto made = std::make_unique<TMoviePictureBuffer>();
        made->m_data.assign(size_t(width) * size_t(height) * 3, 0);
        made->m_iWidth = width;
        made->m_iHeight = height;
        buffer = made.get();
        // The list owns the buffer and the slot only points to it. Growing the list moves the
        // unique_ptrs, not the buffers, so pointers in other slots stay valid.
        state.m_pictureBuffers.push_back(std::move(made));
        slot->m_pBuffer = buffer;
        if (state.m_pictureBuffers.size() == 1 && !state.m_pSurface) {
            if (TGraphicsInterface* renderer = GetGraphicsInterface()) {
                state.m_pSurface = renderer->CreateMovieSurface(width, height, true);
                state.m_bSurfaceCreated = state.m_pSurface != nullptr;
            }
        }
    }
    buffer->m_iPixelFormat = slot->m_iPixelFormat;
    // The flag comes last, when the buffer is ready, and under the mutex, so the waiting thread
    // cannot miss the change between its test and its wait.
    std::lock_guard lock(pictures.Mutex());
    slot->m_bAllocated = true;
    pictures.Condition().notify_all();
}

int MovieQueuePicture(TMovieState& state, const AVFrame* frame, double pts, double duration, int64_t position,
                      int serial)
{
    TMovieFrameQueue& pictures = state.m_pictureQueue;
    TMovieFrame* slot = pictures.PeekWritable();
    if (!slot)
        return -1;
    slot->m_sar = frame->sample_aspect_ratio;
    slot->m_iPixelFormat = frame->format;
    if (!slot->m_pBuffer || slot->m_bReallocate || !slot->m_bAllocated || slot->m_iWidth != frame->width ||
        slot->m_iHeight != frame->height) {
        // Cleared before the event is posted; done afterwards, it could wipe out the main thread's
        // answer and leave this thread waiting.
        slot->m_bAllocated = false;
        slot->m_bReallocate = false;
        slot->m_iWidth = frame->width;
        slot->m_iHeight = frame->height;
        state.m_events.Push(eMovieEventAllocPicture, &state);
        std::unique_lock lock(pictures.Mutex());
        while (!slot->m_bAllocated && !state.m_videoPackets.IsAborted())
            pictures.Condition().wait_for(lock, kMovieAllocationWait);
        // The main thread may still be making the buffer: it is not left half made.
        while (state.m_videoPackets.IsAborted() && !slot->m_bAllocated && !state.m_bAbortRequest)
            pictures.Condition().wait_for(lock, kMovieAllocationWait);
        if (state.m_videoPackets.IsAborted())
            return -1;
    }
    if (TMoviePictureBuffer* buffer = slot->m_pBuffer) {
        const TGraphicsInterface* renderer = GetGraphicsInterface();
        state.m_iScaleFlags = MovieScaleFlags(slot->m_iWidth, renderer ? renderer->GetRenderWidth() : 0);
        // The frame's own format decides: a stream may change it between frames.
        if (frame->format != AV_PIX_FMT_YUV420P) {
            // The scaler is reused while size, format and flags stay the same and replaced
            // otherwise, so the returned pointer has to be stored each time.
            state.m_pScaler = sws_getCachedContext(state.m_pScaler, frame->width, frame->height,
                                                   AVPixelFormat(frame->format), frame->width, frame->height,
                                                   AV_PIX_FMT_RGB24, state.m_iScaleFlags, nullptr, nullptr, nullptr);
            if (!state.m_pScaler) {
                LogAt(eLogError, u"Cannot initialize the conversion context");
                state.m_bQuit = true;
                return -1;
            }
            uint8_t* target[4] = {buffer->m_data.data(), nullptr, nullptr, nullptr};
            const int targetStride[4] = {frame->width * 3, 0, 0, 0};
            sws_scale(state.m_pScaler, frame->data, frame->linesize, 0, frame->height, target, targetStride);
            // Records the source format although the buffer now holds RGB24. MovieDisplay only
            // checks whether it is YUV420P, and another value selects the RGB path.
            buffer->m_iPixelFormat = frame->format;
            state.m_bPlanar = false;
        } else if (frame->data[0] && !buffer->m_data.empty()) {
            MovieCopyPlanes(*frame, buffer->m_data.data());
            buffer->m_iPixelFormat = AV_PIX_FMT_YUV420P;
            state.m_bPlanar = true;
        }
    }
    slot->m_dPts = pts;
    slot->m_dDuration = duration;
    slot->m_iPos = position;
    slot->m_iSerial = serial;
    pictures.Push();
    return 0;
}

void MovieDisplay(TMovieState& state)
{
    TMovieFrame* frame = state.m_pictureQueue.Peek();
    TMoviePictureBuffer* buffer = frame->m_pBuffer;
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (!buffer || buffer->m_data.empty() || !renderer)
        return;
    // Without m_bDrawingMode this call runs a whole frame by itself, from the paint mutex to
    // ComposeFrame; with it, the caller must have drawing under way already.
    const bool polling = !state.m_bDrawingMode;
    if (polling) {
        GetPaintMutex().Lock();
        renderer->BeginDraw(true, 0);
    }
    state.m_bFrameShown = true;
    TMovieSurface* surface = SurfaceFor(state, *buffer);
    // Each buffer says how it was filled, so a change of format mid-stream draws right.
    const bool planar = buffer->m_iPixelFormat == AV_PIX_FMT_YUV420P;
    SetMovieBlend(eBlendOne, eBlendZero);
    // Planar pixels are handed over here, with blending set to overwrite, so DrawMovieFrame below
    // gets null for its data and the movie's blend mode applies only to that second draw.
    if (planar)
        renderer->DrawYUVFrame(surface, buffer->m_data.data());
    MovieSetBlendForMode(state.m_iBlendMode);
    renderer->DrawMovieFrame(surface, planar ? nullptr : buffer->m_data.data(), int(state.m_fX), int(state.m_fY),
                             int(state.m_fWidth), int(state.m_fHeight), state.m_uColour);
    MovieRestoreBlend();
    if (state.m_pPaintOverlay && *state.m_pPaintOverlay)
        (*state.m_pPaintOverlay)();
    if (state.m_bPaused)
        if (TPictureIO* pause = state.m_pPausePicture)
            pause->Draw(1.0f, 0xFFFFFFFFu);
    MovieDrawSubtitles(state, frame->m_dPts);
    if (polling) {
        renderer->ComposeFrame(true, true);
        const uint32_t ticks = SDL_GetTicks();
        // Called with the paint mutex still held, so the callback must not wait for a thread that
        // needs it.
        if (state.m_fnPresented)
            state.m_fnPresented(ticks);
        GetPaintMutex().Unlock();
    }
}
