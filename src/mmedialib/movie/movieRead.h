#pragma once
// The read thread "ffmpeg Read": opens the movie through the engine's file layer (so files in
// the game's containers play), picks the picture, sound and subtitle streams by the game's
// languages, opens their decoders and reads packets until the player stops; it carries out
// seeks, restarts a looping movie and marks the end.

#include <string>

#include "mmedialib/movie/movieState.h"

constexpr const char* kMovieReadThreadName = "ffmpeg Read";
/// Bytes all packet queues may hold together before the reader waits.
constexpr int kMovieMaxQueueBytes = 15 * 1024 * 1024;
constexpr int kMovieMinPackets = 5;

/// The English name of an ISO 639 code (any of its three forms; the last row that has it);
/// the code itself when no row has it.
std::string MovieLanguageName(const std::string& code);
/// The stream is of that kind and tagged with a language of the same name as wanted.
bool MovieStreamMatchesLanguage(AVFormatContext* input, int streamIndex, AVMediaType kind, const std::string& wanted);
bool MovieIsRealtime(AVFormatContext* input);
/// Requests a seek when none is pending and wakes the reader.
void MovieStreamSeek(TMovieState& state, int64_t position, int64_t relative, bool byBytes);
/// The thread body.
int MovieReadThread(void* state);
