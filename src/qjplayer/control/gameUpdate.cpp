// The game control's per-frame update: engine events, the scene's scroll and the characters'
// idle checks, animations and walking, actions, the draw order and snoop fade, sound, textures
// of finished preloads, the sprite cache, tweens and timed Lua calls, main-loop handlers.

#include "qjplayer/control/gameUpdate.h"

#include <SDL.h>

#include <algorithm>

#include "baselib/log.h"
#include "baselib/scripthost.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/preloadedPicManager.h"
#include "mmedialib/sound.h"
#include "qjcommon/scripting/luaHooks.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjplayer/actionGame.h"
#include "qjplayer/animationGame.h"
#include "qjplayer/characterManaged.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/sceneControl.h"

namespace
{

uint32_t SdlTicks()
{
    return SDL_GetTicks();
}

TTickSource s_tickSource = &SdlTicks;
TLuaFunctionCaller s_luaFunctionCaller = nullptr;

/// Every engine-event handler with the event's name and argument, in registration order.
void DeliverEngineEvent(const TMasterControl& control, const TEngineEvent& event)
{
    for (const std::string& handler : control.GetEngineEventHandlers()) {
        SetCurrentHookName("EngineEventHandler");
        TArgument name, argument;
        name.SetString(FromUTF8(event.m_name));
        argument.SetString(FromUTF8(event.m_argument));
        CallLuaHook(handler, {name, argument});
        SetCurrentHookName(nullptr);
    }
}

void StepTimedCalls(double dt)
{
    TUpdateQueues& queues = GetUpdateQueues();
    // Walked by index with the length read again: a call may add to the list it runs from.
    for (size_t i = 0; i < queues.m_variableTweens.size();) {
        TVariableTween& entry = queues.m_variableTweens[i];
        entry.m_tween.Update(static_cast<float>(dt));
        const double value = entry.m_tween.m_value;
        const bool finished = entry.m_tween.IsFinished();
        const std::string name = entry.m_name;
        if (name.find('.') == std::string::npos) {
            const std::string text = name + " = " + std::to_string(value);
            RunLuaScript(text.c_str(), "tween");
        } else {
            const std::string text = wxString::Format(u"%s = %f", FromUTF8(name), value).ToUTF8();
            RunLuaScript(text.c_str(), "tween");
        }
        if (finished)
            queues.m_variableTweens.erase(queues.m_variableTweens.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    for (size_t i = 0; i < queues.m_delayedStrings.size();) {
        queues.m_delayedStrings[i].m_remainingMs -= dt;
        if (queues.m_delayedStrings[i].m_remainingMs > 0.0) {
            ++i;
            continue;
        }
        const std::string source = queues.m_delayedStrings[i].m_source;
        queues.m_delayedStrings.erase(queues.m_delayedStrings.begin() + static_cast<std::ptrdiff_t>(i));
        RunLuaScript(source.c_str(), "delayed");
    }
    for (size_t i = 0; i < queues.m_delayedFunctions.size();) {
        queues.m_delayedFunctions[i].m_remainingMs -= dt;
        if (queues.m_delayedFunctions[i].m_remainingMs > 0.0) {
            ++i;
            continue;
        }
        const int reference = queues.m_delayedFunctions[i].m_reference;
        queues.m_delayedFunctions.erase(queues.m_delayedFunctions.begin() + static_cast<std::ptrdiff_t>(i));
        if (s_luaFunctionCaller)
            s_luaFunctionCaller(reference);
    }
}

void RunMainLoopHandlers()
{
    TUpdateQueues& queues = GetUpdateQueues();
    if (queues.m_mainLoopHandlers.empty() || PauseMainLoops())
        return;
    SetCurrentHookName("MainLoop");
    for (size_t i = 0; i < queues.m_mainLoopHandlers.size(); ++i) {
        const std::string name = queues.m_mainLoopHandlers[i];
        CallLuaHook(name, {});
    }
    SetCurrentHookName(nullptr);
}

} // namespace

bool& PauseEngineUpdate()
{
    static bool paused = false;
    return paused;
}

bool& PauseMainLoops()
{
    static bool paused = false;
    return paused;
}

TUpdateQueues& GetUpdateQueues()
{
    static TUpdateQueues queues;
    return queues;
}

void SetUpdateTickSource(TTickSource source)
{
    s_tickSource = source ? source : &SdlTicks;
}

uint32_t GetUpdateTicks()
{
    return s_tickSource();
}

void StartUpdateClock()
{
    GetUpdateQueues().m_lastUpdateTick = GetUpdateTicks();
    GetUpdateQueues().m_bTickStarted = true;
}

void SetLuaFunctionCaller(TLuaFunctionCaller caller)
{
    s_luaFunctionCaller = caller;
}

void TGameControl::Update()
{
    // Events posted meanwhile, also by the handlers, wait for the next update.
    for (const TEngineEvent& event : TakeEngineEvents())
        DeliverEngineEvent(*this, event);

    const bool paused = PauseEngineUpdate();
    TGSceneControl* scenes = dynamic_cast<TGSceneControl*>(&GetSceneControl());
    THScene* scene = scenes ? scenes->GetCurrentSceneObject() : nullptr;
    if (!paused && scene) {
        const std::vector<TGCharacter*> characters = scene->GetCharacters();
        for (TGCharacter* character : characters)
            character->CheckRandomAnimation();
    }

    UpdateRunningAnimations();
    if (!paused && !(scene && !scene->IsEmpty() && scene->IsMenu())) {
        for (size_t i = 0; i < m_characters.size(); ++i) {
            m_characters[i]->WalkStep();
            m_characters[i]->UpdateFollow();
        }
    }

    RunActions(false);
    RemoveFinishedActions();
    if (!paused)
        UpdateEdgeScrolling();
    if (scene) {
        scene->UpdateDrawOrder();
        if (!paused)
            scene->UpdateSnoop();
    }
    TSoundInterface* sound = GetSoundInterface() ? GetSoundInterface() : ::GetSoundInterface();
    if (sound) {
        sound->Update();
        sound->UpdateFade(false);
    }

    if (TGraphicsInterface* renderer = GetGraphicsInterface()) {
        if (TPreloadedPicManager* preloader = renderer->GetPreloader())
            for (TPictureIO* picture : preloader->TakeDecoded())
                picture->CreateTexture(false);
        const int sprites = renderer->GetSpriteCache().GetCount();
        if (sprites != m_iSpriteCountSeen) {
            m_iSpriteCountSeen = sprites;
            renderer->GetSpriteCache().Trim();
        }
    }

    TUpdateQueues& queues = GetUpdateQueues();
    if (!queues.m_bTickStarted)
        StartUpdateClock();
    const uint32_t now = GetUpdateTicks();
    if (!paused)
        StepTimedCalls(static_cast<double>(static_cast<uint32_t>(now - queues.m_lastUpdateTick)));
    // Refreshed while paused too, so that nothing jumps ahead when the pause ends.
    queues.m_lastUpdateTick = now;

    RunMainLoopHandlers();
}
