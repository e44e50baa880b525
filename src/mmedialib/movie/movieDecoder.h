#pragma once
// The stream components of a movie: for each chosen stream an FFmpeg decoder and a thread
// "ffmpeg Decoder" that turns the packets of its packet queue into frames of its frame queue
// (samples, pictures or text subtitles). Opened and closed by the read thread under the codec
// mutex the sound system shares.

#include "mmedialib/movie/movieState.h"

/// The name every decoder thread carries.
constexpr const char* kMovieDecoderThreadName = "ffmpeg Decoder";

void MovieDecoderInit(TMovieDecoder& decoder, AVCodecContext* context, TMoviePacketQueue& queue,
                      std::condition_variable& emptyQueue);
/// Starts the queue and the thread; false when the thread cannot be made.
bool MovieDecoderStart(TMovieDecoder& decoder, int (*body)(void*), TMovieState& state);
void MovieDecoderAbort(TMovieDecoder& decoder, TMovieFrameQueue& frames);
/// 1 with a frame (or subtitle), 0 when the decoder finished without one, -1 when aborted.
int MovieDecodeFrame(TMovieState& state, TMovieDecoder& decoder, AVFrame* frame, AVSubtitle* subtitle);
/// 0 or more when the stream's decoder runs (audio: the output block size), negative on failure.
int MovieOpenStreamComponent(TMovieState& state, AVFormatContext* input, int streamIndex);
void MovieCloseStreamComponent(TMovieState& state, AVFormatContext* input, int streamIndex);
/// Picture decode with the early drop of late pictures; like MovieDecodeFrame.
int MovieGetVideoFrame(TMovieState& state, AVFrame* frame);
