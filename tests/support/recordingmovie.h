#pragma once
// A movie player that records what the master control asks of it and answers as told.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "qjplayer/control/moviePlayer.h"

class TRecordingMovie : public TMoviePlayer
{
  public:
    void Init(bool flag) override { calls.push_back(std::string("Init ") + (flag ? "1" : "0")); }
    bool Open(const TMovieOpenArguments& arguments) override
    {
        calls.push_back("Open " + arguments.m_sPath.ToUTF8());
        opened = arguments;
        return openResult;
    }
    bool Update() override
    {
        calls.push_back("Update");
        if (onUpdate)
            onUpdate();
        if (updates.empty())
            return false;
        const bool playing = updates.front();
        updates.pop_front();
        return playing;
    }
    void SetPaintCallback(std::function<void()> paint) override { this->paint = std::move(paint); }
    void SetInputCallback(std::function<void(const SDL_Event&)> input) override
    {
        this->input = std::move(input);
    }

    std::vector<std::string> calls;
    TMovieOpenArguments opened;
    bool openResult = true;
    /// What the next Update calls answer; false once empty.
    std::deque<bool> updates;
    std::function<void()> paint;
    std::function<void(const SDL_Event&)> input;
    /// Runs inside Update, where the real player hands its input to the input callback.
    std::function<void()> onUpdate;
};
