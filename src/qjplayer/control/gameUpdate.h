#pragma once
// What the game control's per-frame update keeps beyond its own members: the two pause switches
// the scripts set, the variable tweens, the delayed Lua texts and functions and the main-loop
// handler names, with the tick of the previous update. Main thread.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "qjcommon/tweens.h"

/// `pauseEngineUpdate`: the steps that move the world on their own wait.
bool& PauseEngineUpdate();
/// `pauseMainLoops`: the Lua main-loop handlers wait.
bool& PauseMainLoops();

struct TVariableTween {
    std::string m_name; ///< a Lua global, or a path with "." set by running Lua text
    Tween m_tween;
};
struct TDelayedLuaString {
    double m_remainingMs = 0.0;
    std::string m_source;
};
struct TDelayedLuaFunction {
    double m_remainingMs = 0.0;
    int m_reference = 0;
};

/// The lists the update steps. The helpers of actions and scripts append to them.
struct TUpdateQueues {
    std::vector<TVariableTween> m_variableTweens;
    std::vector<TDelayedLuaString> m_delayedStrings;
    std::vector<TDelayedLuaFunction> m_delayedFunctions;
    std::vector<std::string> m_mainLoopHandlers;
    /// SDL ticks of the previous update; the game's set-up sets it to the ticks at its end.
    uint32_t m_lastUpdateTick = 0;
    bool m_bTickStarted = false;
    /// Counts the worlds whose running items were all dropped (a game replacement): a pass over
    /// running items that sees it change under a step drops the items it still holds.
    uint32_t m_iDroppedWorlds = 0;
};
TUpdateQueues& GetUpdateQueues();

/// The ticks the update measures time with (SDL ticks; tests replace them).
using TTickSource = uint32_t (*)();
void SetUpdateTickSource(TTickSource source);
uint32_t GetUpdateTicks();
/// Starts the update's time base now, so that the first update measures from here.
void StartUpdateClock();

/// Starts the scroll step's and the walking-sound step's stopwatches now. They live on across
/// scenes and loads; a test whose clock starts anew restarts them with it.
void RestartScrollStopwatches();

/// Stops the followed view's smooth scrolling: a game set up anew starts from rest.
void ResetScrollVelocities();

/// Calls the global Lua function with a registry reference and releases the reference.
using TLuaFunctionCaller = void (*)(int reference);
void SetLuaFunctionCaller(TLuaFunctionCaller caller);

/// One pass over running items (the tweens): step advances an item and answers whether it goes
/// on. A step may run scripts that start items: they land in the emptied list and join after
/// the pass, so the list walked never changes under it and a finished item goes exactly once.
/// A running item that a started one replaces (same(started, running)) steps no more and goes.
/// A step that drops the world's running items (the game replaced) ends the pass: the items it
/// walked belong to the old game and go, only those started after the drop stay.
template <class T, class Same, class Step>
void StepRunningItems(std::vector<T>& list, Same same, Step step)
{
    std::vector<T> running = std::move(list);
    list.clear();
    const auto replaced = [&](const T& item) {
        return std::any_of(list.begin(), list.end(), [&](const T& started) { return same(started, item); });
    };
    const uint32_t world = GetUpdateQueues().m_iDroppedWorlds;
    std::vector<T> kept;
    for (T& item : running) {
        if (!replaced(item) && step(item))
            kept.push_back(std::move(item));
        if (GetUpdateQueues().m_iDroppedWorlds != world)
            return;
    }
    std::erase_if(kept, replaced);
    for (T& started : list)
        kept.push_back(std::move(started));
    list = std::move(kept);
}
