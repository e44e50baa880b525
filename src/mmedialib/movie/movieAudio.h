#pragma once
// The movie's sound: the sample frames are resampled to 16-bit samples at 44.1 kHz, mono or
// stereo, and played through one OpenAL source of its own with two rotating buffers, fed by
// the thread "ffmpeg AL". Each filled buffer sets the audio clock, the player's master clock.

#include "mmedialib/movie/movieState.h"

constexpr const char* kMovieAudioThreadName = "ffmpeg AL";
constexpr int kMovieAudioRate = 44100;
constexpr int kMovieAudioHardwareBytes = 1024;

/// The output parameters for the codec's layout and rate; 1024, or -1 when the sizes cannot be
/// computed.
int MovieAudioOpen(TMovieState& state, const AVChannelLayout& layout, int sampleRate, TMovieAudioParams& target);
/// The next output bytes from the sample queue; their count, or negative without samples.
int MovieDecodeAudio(TMovieState& state);
/// Fills the next block and hands it to the OpenAL buffer; false once the player stops.
bool MovieFillALBuffer(TMovieState& state, unsigned buffer);
/// Frees the resampler and the conversion buffer; only once the sound thread has ended.
void MovieFreeAudioConversion(TMovieState& state);
/// True while an OpenAL context is open on a device that has not been lost.
bool MovieSoundOutputWorks();
/// Without a sound output: lets go the sample frames whose time the master clock has reached
/// (and any of an old serial), so the decoder and the end of the movie never wait for them.
void MovieDropPassedSamples(TMovieState& state);
/// The thread body. A movie whose sound has no output, or loses it, goes on without it.
int MovieALThread(void* state);
