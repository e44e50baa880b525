#pragma once
// Decoded pictures on their way to the screen: the picture decoder thread copies or converts
// each into a picture buffer, the main thread makes the buffers and the movie surface on
// request and shows the due picture with the movie's blend mode, overlay, pause picture and
// subtitles.

extern "C" {
#include <libavutil/frame.h>
}

#include "mmedialib/movie/movieState.h"

/// Main thread, on the allocation event: a buffer for the slot at the write index.
void MovieAllocPicture(TMovieState& state);
/// Picture decoder thread: the frame into a writable slot, then pushed; -1 when the queue was
/// aborted or the conversion failed.
int MovieQueuePicture(TMovieState& state, const AVFrame* frame, double pts, double duration, int64_t position,
                      int serial);
/// Main thread: shows the frame Peek gives (in polling mode as a whole presented frame).
void MovieDisplay(TMovieState& state);
/// Sets the back end's blend for a movie blend mode (0 replace, 1 add, 2 multiply and add);
/// other modes keep (one, zero).
void MovieSetBlendForMode(int mode);
/// The back end's usual blend (one, one minus source alpha).
void MovieRestoreBlend();
/// The scaler's filter for a picture of that width on a render area of renderWidth.
int MovieScaleFlags(int width, int renderWidth);
/// The Y, U and V planes of a 4:2:0 frame back to back, each row without its padding.
void MovieCopyPlanes(const AVFrame& frame, uint8_t* destination);
