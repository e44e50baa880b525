// The game control's per-frame update: engine events, the scene's scroll and the characters'
// idle checks, animations and walking, actions, the draw order and snoop fade, sound, textures
// of finished preloads, the sprite cache, tweens and timed Lua calls, main-loop handlers.

#include "qjplayer/control/gameUpdate.h"

#include <SDL.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <lua.hpp>

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/profiler.h"
#include "baselib/scripthost.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/preloadedPicManager.h"
#include "mmedialib/sound.h"
#include "qjcommon/scripting/luaHooks.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/runtime/actionGame.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/control/sceneControl.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{

/// The profiler's category and thread key of the update's steps.
constexpr int kUpdateStepCategory = 4;
constexpr int kUpdateStepThread = -1;

uint32_t SdlTicks()
{
    return SDL_GetTicks();
}

TTickSource s_tickSource = &SdlTicks;
TLuaFunctionCaller s_luaFunctionCaller = nullptr;

/// Every engine-event handler with the event's name and argument, in registration order.
void DeliverEngineEvent(const TMasterControl& control, const TEngineEvent& event)
{
    const auto deliver = [&event](const std::string& handler) {
        SetCurrentHookName("EngineEventHandler");
        TArgument name, argument;
        name.SetString(FromUTF8(event.m_name));
        argument.SetString(FromUTF8(event.m_argument));
        const TArgument* arguments[] = {&name, &argument};
        CallLuaHook(handler.c_str(), arguments, {});
        SetCurrentHookName(nullptr);
        return false;
    };
    CallEachHandlerOnce(control.GetEngineEventHandlers(), &HandlerName<std::string>, deliver);
}

/// Lua source that reads back as exactly value: the shortest round-trip digits (a fixed number of
/// decimals would cut small fractions and large values alike); an infinite or NaN value, which
/// has no literal, as a division that gives it.
std::string LuaNumberText(double value)
{
    if (std::isnan(value))
        return "(0/0)";
    if (std::isinf(value))
        return value > 0 ? "(1/0)" : "(-1/0)";
    char digits[32];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof(digits), value);
    return std::string(digits, written.ptr);
}

void StepTimedCalls(double dt)
{
    TUpdateQueues& queues = GetUpdateQueues();
    // An assignment runs Lua, which may start, restart or replace tweens.
    const auto sameName = [](const TVariableTween& started, const TVariableTween& running) {
        return started.m_name == running.m_name;
    };
    StepRunningItems(queues.m_variableTweens, sameName, [dt](TVariableTween& entry) {
        entry.m_tween.Update(static_cast<float>(dt));
        const double value = entry.m_tween.m_value;
        const std::string& name = entry.m_name;
        if (name.find('.') == std::string::npos) {
            // Stored as a number: a plain name never becomes Lua source.
            if (lua_State* L = GetLuaState()) {
                lua_pushnumber(L, value);
                SetLuaGlobal(L, name.c_str());
            }
        } else {
            const std::string text = name + " = " + LuaNumberText(value);
            RunLuaScript(text.c_str(), "tween");
        }
        return !entry.m_tween.IsFinished();
    });
    // Only the entries queued before this pass count down and run in it: an action that queues
    // itself again (even with 0 ms) waits for the next pass instead of running on without end.
    // Entries are only appended meanwhile, so the first ones are still these (the size is read
    // too, so that a list emptied by an action ends the walk).
    size_t strings = queues.m_delayedStrings.size();
    size_t functions = queues.m_delayedFunctions.size();
    for (size_t i = 0; i < std::min(strings, queues.m_delayedStrings.size());) {
        queues.m_delayedStrings[i].m_remainingMs -= dt;
        if (queues.m_delayedStrings[i].m_remainingMs > 0.0) {
            ++i;
            continue;
        }
        const std::string source = queues.m_delayedStrings[i].m_source;
        queues.m_delayedStrings.erase(queues.m_delayedStrings.begin() + static_cast<std::ptrdiff_t>(i));
        --strings;
        RunLuaScript(source.c_str(), "delayed");
    }
    for (size_t i = 0; i < std::min(functions, queues.m_delayedFunctions.size());) {
        queues.m_delayedFunctions[i].m_remainingMs -= dt;
        if (queues.m_delayedFunctions[i].m_remainingMs > 0.0) {
            ++i;
            continue;
        }
        const int reference = queues.m_delayedFunctions[i].m_reference;
        queues.m_delayedFunctions.erase(queues.m_delayedFunctions.begin() + static_cast<std::ptrdiff_t>(i));
        --functions;
        if (s_luaFunctionCaller)
            s_luaFunctionCaller(reference);
    }
}

void RunMainLoopHandlers()
{
    TUpdateQueues& queues = GetUpdateQueues();
    if (queues.m_mainLoopHandlers.empty() || PauseMainLoops())
        return;
    CallEachHandlerOnce(queues.m_mainLoopHandlers, &HandlerName<std::string>, [](const std::string& name) {
        // Set for each call: the call clears it.
        SetCurrentHookName("MainLoop");
        CallLuaHook(name.c_str(), {}, {});
        return false;
    });
    SetCurrentHookName(nullptr);
}

struct TScrollState {
    float velocityX = 0.0f;
    float velocityY = 0.0f;
    TStopWatch watch;
    TStopWatch walkingSoundWatch;
};

TScrollState& ScrollState()
{
    static TScrollState state;
    return state;
}

/// One axis of the follow mode: direction 0 glides out, the far or near direction moves while
/// the character stays beyond the view's centre, otherwise the direction ends.
bool FollowAxis(int& direction, int farDirection, float& velocity, float& scroll, float step, float size, float view,
                int centre, bool smooth)
{
    if (direction == 0) {
        velocity = smooth ? 0.9f * velocity : 0.0f;
        if (velocity != 0.0f)
            scroll = velocity * step + scroll;
        return false;
    }
    if (direction == farDirection) {
        if (size > scroll + view && static_cast<float>(centre) + view / 2 - scroll > view) {
            const float factor = std::min(1.0f, (size - (scroll + view)) / step * 0.025f);
            velocity = smooth ? 0.9f * velocity + 0.1f * factor : 1.0f;
            scroll = velocity * step + scroll;
            return true;
        }
        direction = 0;
        return false;
    }
    if (scroll > 0 && static_cast<float>(centre) - view / 2 - scroll < 0) {
        const float factor = std::min(1.0f, scroll / step * 0.025f);
        velocity = smooth ? 0.9f * velocity - 0.1f * factor : -1.0f;
        scroll = velocity * step + scroll;
        return true;
    }
    direction = 0;
    return false;
}

} // namespace

void TGameControl::EngineEventHandler(const wxString& name, const wxString& argument)
{
    DeliverEngineEvent(*this, TEngineEvent{name.ToUTF8(), argument.ToUTF8()});
}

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

void RestartScrollStopwatches()
{
    ScrollState().watch.Start();
    ScrollState().walkingSoundWatch.Start();
}

void ResetScrollVelocities()
{
    ScrollState().velocityX = 0.0f;
    ScrollState().velocityY = 0.0f;
}

void SetLuaFunctionCaller(TLuaFunctionCaller caller)
{
    s_luaFunctionCaller = caller;
}

bool TGameControl::UpdateScrolling()
{
    TScrollState& state = ScrollState();
    TGSceneControl* scenes = dynamic_cast<TGSceneControl*>(&GetSceneControl());
    THScene* scene = scenes ? scenes->GetCurrentSceneObject() : nullptr;
    const TZorObjRef game = m_pGame ? m_pGame->GetMainObject() : TZorObjRef();
    const bool scrollTo = game.GetBool(XmlId::GameScrollTo);
    const bool ownScene = m_pCurrentCharacter &&
                          scene && m_pCurrentCharacter->GetLink(XmlId::CharacterScene) == static_cast<const TZorObjRef&>(*scene);
    if ((!scrollTo && (IsMouseInScrollMargin() || !ownScene)) || !scene || scene->IsEmpty() || scene->IsMenu() ||
        !m_pScrollCharacter || scenes->IsChangingScene()) {
        state.watch.Start();
        return false;
    }
    float x = scene->GetScrollX(), y = scene->GetScrollY();
    const float width = static_cast<float>(scene->GetWidth()), height = static_cast<float>(scene->GetHeight());
    const float viewWidth = static_cast<float>(scene->GetViewSize().x);
    const float viewHeight = static_cast<float>(scene->GetViewSize().y);
    const wxPoint target = game.GetPoint(XmlId::GameScrollToPoint);
    const wxPoint position = m_pScrollCharacter->GetPosition();
    wxRect bounds;
    m_pScrollCharacter->GetBoundingRect(bounds);
    if (bounds.IsEmpty())
        bounds = wxRect(position.x, position.y, 0, 0);
    const int elapsed = state.watch.Time();
    const float speed = static_cast<float>(game.GetInt(XmlId::GameScrollSpeed)) / 1000.0f;
    // A step of length 0 moves nothing but still counts as a move.
    const float step = elapsed > 500 ? 1.0f : static_cast<float>(elapsed) * speed;
    const bool smooth = game.GetBool(XmlId::GameSmoothScrolling);
    const int h = game.GetInt(XmlId::GameHorizontalScrollDistance);
    const int v = game.GetInt(XmlId::GameVerticalScrollDistance);
    bool moved = false;
    const auto factorOf = [step](float distance) { return step > 0.0f ? distance / step * 0.025f : 0.0f; };

    if (scrollTo) {
        // A script may have put the scroll anywhere (and the speed is the game's): the sums with the
        // step are compared with the target as saturated whole numbers.
        const float tx = static_cast<float>(target.x), ty = static_cast<float>(target.y);
        if (width > x + viewWidth && tx > x) {
            if (TruncateToInt(x + step) > target.x) {
                state.velocityX = 0.0f;
                scene->SetScrollX(tx);
            } else {
                const float factor = std::min({1.0f, factorOf(std::fabs(tx - x)), factorOf(width - (x + viewWidth))});
                state.velocityX = smooth ? 0.9f * state.velocityX + 0.1f * factor : 1.0f;
                scene->SetScrollX(state.velocityX * step + x);
                moved = true;
            }
        } else if (x > 0 && tx < x) {
            if (TruncateToInt(x - step) < target.x) {
                state.velocityX = 0.0f;
                scene->SetScrollX(tx);
            } else {
                const float factor = std::min({1.0f, factorOf(std::fabs(tx - x)), factorOf(x)});
                state.velocityX = smooth ? 0.9f * state.velocityX - 0.1f * factor : -1.0f;
                scene->SetScrollX(state.velocityX * step + x);
                moved = true;
            }
        }
        bool done = false;
        if (height > y + viewHeight && ty > y) {
            if (TruncateToInt(y + step) <= target.y) {
                scene->SetScrollY(y + step);
                moved = done = true;
            } else {
                scene->SetScrollY(ty);
            }
        } else if (y > 0 && ty < y) {
            if (TruncateToInt(y - step) >= target.y) {
                scene->SetScrollY(y - step);
                moved = done = true;
            } else {
                scene->SetScrollY(ty);
            }
        }
        if (!done && !moved) {
            game.SetBool(XmlId::GameScrollTo, false, eWriteSilent);
            scene->SetScrollOnEdges(scene->GetBool(XmlId::SceneScrollOnEdges));
        }
    } else if (game.GetBool(XmlId::GameScrollCenterCharacter)) {
        const bool walking = m_pScrollCharacter->GetState() != 0 && m_pScrollCharacter->GetState() != 2;
        const int d = m_pScrollCharacter->GetInt(XmlId::CharacterDirection);
        int horizontal = game.GetInt(XmlId::GameScrollDirectionHorizontal);
        int vertical = game.GetInt(XmlId::GameScrollDirectionVertical);
        // A character's bounds may reach the ends of the int range: the edges are worked out in 64 bits.
        const int64_t right = int64_t{bounds.x} + bounds.width, bottom = int64_t{bounds.y} + bounds.height;
        if (horizontal == 0) {
            if (width > x + viewWidth && static_cast<float>(right + h) - x > viewWidth && !(d >= 91 && d <= 269 && walking))
                horizontal = 2;
            else if (x > 0 && static_cast<float>(int64_t{bounds.x} - h) - x < 0 && !((d < 90 || d > 270) && walking))
                horizontal = 1;
        } else if (horizontal == 2 && d >= 91 && d <= 269 && walking) {
            horizontal = 0;
        } else if (horizontal == 1 && (d < 90 || d > 270) && walking) {
            horizontal = 0;
        }
        if (vertical == 0) {
            if (y > 0 && static_cast<float>(int64_t{bounds.y} - v) - y < 0 && !(d > 180 && walking))
                vertical = 3;
            else if (height > y + viewHeight && static_cast<float>(bottom + v) - y > viewHeight && !(d < 180 && walking))
                vertical = 4;
        } else if (vertical == 3 && d >= 181 && d <= 359 && walking) {
            vertical = 0;
        } else if (vertical == 4 && d >= 1 && d <= 179 && walking) {
            vertical = 0;
        }
        float sx = x, sy = y;
        moved |= FollowAxis(horizontal, 2, state.velocityX, sx, step, width, viewWidth, position.x, smooth);
        moved |= FollowAxis(vertical, 4, state.velocityY, sy, step, height, viewHeight, ClampToInt((bounds.y + bottom) / 2), smooth);
        if (sx != x)
            scene->SetScrollX(sx);
        if (sy != y)
            scene->SetScrollY(sy);
        game.SetInt(XmlId::GameScrollDirectionHorizontal, horizontal, eWriteSilent);
        game.SetInt(XmlId::GameScrollDirectionVertical, vertical, eWriteSilent);
    }
    game.SetPoint(XmlId::GameScrollPosition, scene->GetScrollPosition(), eWriteOnChange);
    state.watch.Start();
    return moved;
}

void TGameControl::UpdateWalkingSounds()
{
    TScrollState& state = ScrollState();
    if (state.walkingSoundWatch.Time() < 500)
        return;
    TSoundInterface* sound = GetSoundInterface() ? GetSoundInterface() : ::GetSoundInterface();
    TGSceneControl* scenes = dynamic_cast<TGSceneControl*>(&GetSceneControl());
    THScene* scene = scenes ? scenes->GetCurrentSceneObject() : nullptr;
    if (sound && scene) {
        const float view = static_cast<float>(scene->GetViewSize().x);
        const std::vector<TGCharacter*> characters = scene->GetCharacters();
        for (TGCharacter* character : characters) {
            if (!character->IsWalkSoundPlaying())
                continue;
            const float screenX = std::clamp(static_cast<float>(character->GetPosition().x) - scene->GetScrollX(), 0.0f, view);
            // A script's scroll may be NaN, which the clamp passes on: it gives the middle.
            const int balance = view > 0 ? TruncateToInt(screenX / (view / 200.0f) - 100.0f) : 0;
            // A script's size may be NaN, which the clamp passes on: it gives silence.
            const int volume =
                TruncateToInt(std::clamp(character->GetFloat(XmlId::CharacterSize), 0.0f, 100.0f));
            sound->SetSoundProperties(character->GetWalkingSound(), volume, balance, 3, false, 0);
        }
    }
    state.walkingSoundWatch.Start();
}

void TGameControl::Update()
{
    // No method of an old game's character or interface runs here any more.
    DeleteRetiredObjects();
    // Events posted meanwhile, also by the handlers, wait for the next update.
    for (const TEngineEvent& event : TakeEngineEvents())
        DeliverEngineEvent(*this, event);

    const bool paused = PauseEngineUpdate();
    TGSceneControl* scenes = dynamic_cast<TGSceneControl*>(&GetSceneControl());
    THScene* scene = scenes ? scenes->GetCurrentSceneObject() : nullptr;
    if (!paused)
        UpdateScrolling();
    if (!paused)
        UpdateWalkingSounds();
    if (!paused && scene) {
        const std::vector<TGCharacter*> characters = scene->GetCharacters();
        for (TGCharacter* character : characters)
            character->CheckRandomAnimation();
    }

    ProfilerBeginSection(kUpdateStepCategory, "Animations", kUpdateStepThread);
    UpdateRunningAnimations();
    ProfilerEndSection(kUpdateStepCategory, kUpdateStepThread);
    if (!paused && !(scene && !scene->IsEmpty() && scene->IsMenu())) {
        for (size_t i = 0; i < m_characters.size(); ++i) {
            m_characters[i]->WalkStep();
            m_characters[i]->UpdateFollow();
        }
    }
    UpdateCursorState();
    // Texts keep their time while the engine update is paused.
    ProfilerBeginSection(kUpdateStepCategory, "Texts", kUpdateStepThread);
    UpdateTexts();
    ProfilerEndSection(kUpdateStepCategory, kUpdateStepThread);

    RunActions(false);
    ProfilerBeginSection(kUpdateStepCategory, "DeleteActions", kUpdateStepThread);
    RemoveFinishedActions();
    ProfilerEndSection(kUpdateStepCategory, kUpdateStepThread);
    if (!paused)
        UpdateEdgeScrolling();
    if (scene) {
        scene->DropDeletedObjects();
        scene->UpdateDrawOrder();
        if (!paused)
            scene->UpdateSnoop();
    }
    TSoundInterface* sound = GetSoundInterface() ? GetSoundInterface() : ::GetSoundInterface();
    ProfilerBeginSection(kUpdateStepCategory, "Sound", kUpdateStepThread);
    if (sound) {
        sound->Update();
        sound->UpdateFade(false);
    }
    ProfilerEndSection(kUpdateStepCategory, kUpdateStepThread);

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
    const double dt = static_cast<double>(static_cast<uint32_t>(now - queues.m_lastUpdateTick));
    // Taken before the steps, and refreshed while paused too, so that nothing jumps ahead when the
    // pause ends. A step's script may change the scene with a transition, whose frames update the
    // game and count its time from here on: that time is not counted again in the next update.
    queues.m_lastUpdateTick = now;
    ProfilerBeginSection(kUpdateStepCategory, "Tweens", kUpdateStepThread);
    if (!paused) {
        UpdateObjectTweens(dt);
        StepTimedCalls(dt);
    }
    ProfilerEndSection(kUpdateStepCategory, kUpdateStepThread);

    RunMainLoopHandlers();
}
