#pragma once
// The movie object of the sound-and-video library as the master control's movie player: it
// opens movies with the game's settings and the built-in movie password, paints the master
// control's interfaces over each frame, hands the input events on, and keeps the main loop's
// window flags and last-present time while a movie reads the window itself.

#include "mmedialib/movie/movie_ffmpeg.h"
#include "qjplayer/control/moviePlayer.h"

class TMoviePlayerFFMPEG : public TMoviePlayer
{
  public:
    TMoviePlayerFFMPEG();
    void Init(bool flag) override;
    bool Open(const TMovieOpenArguments& arguments) override;
    bool Update() override;
    void SetPaintCallback(std::function<void()> paint) override;
    void SetInputCallback(std::function<void(const SDL_Event&)> input) override;

    TMovie& GetMovie() { return m_movie; }

  private:
    TMovie m_movie;
};

/// The password of protected movie containers (10 characters); never logged.
const wxString& GetMoviePassword();
