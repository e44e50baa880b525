#pragma once
// The movie player as the master control drives it, and what a movie is opened with. The
// player itself (demuxing, decoding, subtitles, sound output, drawing) implements it.

#include <functional>

#include <SDL.h>

#include "baselib/geometry.h"
#include "baselib/wxstring.h"

class TFontInterface;
class TPictureIO;
class TSoundInterface;

/// What a movie is opened with, from the master control's start of a movie.
struct TMovieOpenArguments {
    wxString m_sPath;
    TSoundInterface* m_pSound = nullptr;
    TFontInterface* m_pFontManager = nullptr;
    wxPoint m_subtitlePosition;
    wxString m_sSubtitleLanguage;
    wxString m_sAudioLanguage;
    bool m_bEncrypted = false;
    wxPoint m_windowResolution;
    bool m_bFullscreen = false;
    bool m_bBlackScreenAfterVideo = false;
    /// Shown while the movie is paused (borrowed; the master control keeps it); may be null.
    TPictureIO* m_pPausePicture = nullptr;
    /// The subtitle font's object number.
    int m_iSubtitleFont = 0;
};

/// The movie player as the master control drives it: prepared and opened for each movie, then
/// stepped once per frame. While it plays it paints the master control's interfaces over each
/// frame and hands mouse, controller and finger events to the input callback (main thread).
class TMoviePlayer
{
  public:
    virtual ~TMoviePlayer() = default;
    /// Prepares the player for the next movie.
    virtual void Init(bool flag) = 0;
    /// Starts the movie; true when it opened.
    virtual bool Open(const TMovieOpenArguments& arguments) = 0;
    /// One step of the playing movie; true while it plays, false once it has ended (closed).
    virtual bool Update() = 0;
    virtual void SetPaintCallback(std::function<void()> paint) = 0;
    virtual void SetInputCallback(std::function<void(const SDL_Event&)> input) = 0;
};
