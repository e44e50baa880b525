#pragma once
// The debugger host's hands on the developer console: key presses, typed
// text, the console and the diagnostics overlay switched on and off (CONS).
// The console itself is reached through the small interface below, which the
// game control's console answers once it is installed.

#include <string_view>

#include "baselib/wxstring.h"

struct TDebugModes;

/// What the remote console needs of the developer console.
class TRemoteConsoleTarget
{
  public:
    virtual ~TRemoteConsoleTarget() = default;
    /// A key event as a local key press gives it: kind 1 (key down), text, key code, modifiers.
    virtual void HandleKeyEvent(int kind, const wxString& text, int key, int modifiers) = 0;
    virtual void SetOpen(bool open) = 0;
    virtual void SetDiagnosticsVisible(bool visible) = 0;
};

/// Installs the console the host's input goes to (borrowed; null: none). Main thread.
void SetRemoteConsoleTarget(TRemoteConsoleTarget* console);
TRemoteConsoleTarget* GetRemoteConsoleTarget();

/// Acts on one CONS payload: "Down;key;modifiers", "Char;text", "Diag;n", "Console;n"; other
/// kinds change nothing. "Console" also sets modes' remote-console flag, with or without a
/// console.
void HandleRemoteConsoleInput(std::string_view payload, TRemoteConsoleTarget* console, TDebugModes& modes);
