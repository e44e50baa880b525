#pragma once
// One pass of the main loop: SDL events become window state, key and controller events and one
// pending mouse code; the gamepad cursor moves; the mouse codes go to the master control; then
// the game updates (while the window has the focus) and paints, the audio buses step, and a quit
// runs the shutdown. A playing movie takes the whole frame; the debugger link and the fonts are
// polled before it. Main thread.

#include <functional>

#include <SDL.h>

#include "baselib/wxstring.h"

/// The double-click window: a short release less than this after the previous one is a double click.
constexpr int kDoubleClickMs = 450;

void RunFrame();
/// One drained event of the frame (the frame's step 5).
void HandleFrameEvent(const SDL_Event& event);
/// The frame's mouse codes: the move, the hold reached, then the pending code unless dropped.
void DeliverMouseCodes();
/// Keeps the system mouse inside the viewport and stores the cursor in game pixels.
void HandleMouseMotion(int x, int y);
/// The cursor (in game pixels) where the pointer is now, mapped through the letterbox and held to
/// the view's edge; the pointer is not moved. At the start and after a movie, which took the
/// pointer's moves.
void TakePointerPosition();
/// Walks the current character by the gamepad's walk stick (outside cutscenes); a stick back at
/// rest stops it once.
void WalkByStick();
/// True when called before within 300 ms of SDL ticks; every call stores the ticks.
bool IsQuickRepeat();

/// Receives the key and controller events: kind (1 key down, 2 key up, 3 text input, 7 to 9
/// controller added, removed, remapped), text, key code, modifiers or controller number. Without
/// a sink they go to the game control's key handling; gamepad buttons and axes always do.
using TKeyEventSink = std::function<void(int kind, const wxString& text, int key, int modifiers)>;
void SetKeyEventSink(TKeyEventSink sink);
/// Runs the shutdown of a frame that ends with a quit (tests replace it).
void SetFrameShutdown(std::function<void()> shutdown);
/// The per-frame poll of the remote debugger and console link, which every frame runs first
/// (movie frames too). The developer tools install it when they connect; without one nothing is
/// polled.
void SetDebugConnectionPoll(std::function<void()> poll);
/// Every font of the master control's font manager takes its per-frame upkeep (the glyph pages
/// of FreeType fonts start over when nearly full).
void AdvanceFonts();
