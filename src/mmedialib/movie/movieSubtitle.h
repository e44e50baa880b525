#pragma once
// Text subtitles of a movie: timed out by the refresh, their ASS markup cleaned, and drawn
// through the font manager's message 0x2004 in the game's subtitle font and place. Bitmap
// subtitles are never shown.

#include <string>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "mmedialib/movie/movieState.h"

/// Lets every subtitle go that has ended, whose successor has started, or that belongs to an
/// earlier playback position (main thread).
void MovieExpireSubtitles(TMovieState& state, double clockPts);
/// The due subtitle's rectangles for a picture of that pts (main thread).
void MovieDrawSubtitles(TMovieState& state, double picturePts);
/// One rectangle's text to the font manager; nothing without a text or a font manager.
void MovieDrawSubtitleRect(TMovieState& state, const AVSubtitleRect& rectangle);
/// The plain lines of ASS events, joined by line feeds, override blocks and escapes removed;
/// empty when there is none. Input that starts with "Dialogue:" gives the lines that start so
/// (text after the ninth comma); any other input is the decoder's event lines (text after the
/// eighth comma).
std::string ExtractAssDialogueText(std::string_view ass);
