#pragma once
// The debugger host's hands on the developer console: key presses, typed
// text, the console and the diagnostics overlay switched on and off (CONS).
// The console itself is reached through the small interface below; the player's
// start-up installs the game control's console behind it.

#include <string_view>

#include "baselib/wxstring.h"

class TConsole;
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

/// The developer console behind the interface (borrowed; it outlives the target).
class TConsoleRemoteTarget final : public TRemoteConsoleTarget
{
  public:
    explicit TConsoleRemoteTarget(TConsole& console) : m_console(console) {}
    void HandleKeyEvent(int kind, const wxString& text, int key, int modifiers) override;
    void SetOpen(bool open) override;
    void SetDiagnosticsVisible(bool visible) override;

  private:
    TConsole& m_console;
};

/// Installs the console the host's input goes to (borrowed; null: none). Main thread.
void SetRemoteConsoleTarget(TRemoteConsoleTarget* console);
TRemoteConsoleTarget* GetRemoteConsoleTarget();
/// Installs the developer console (borrowed; null: none) through a target this module keeps;
/// whoever destroys the console first installs null.
void SetRemoteConsole(TConsole* console);

/// Acts on one CONS payload: "Down;key;modifiers", "Char;text", "Diag;n", "Console;n"; other
/// kinds change nothing. "Console" also sets modes' remote-console flag, with or without a
/// console.
void HandleRemoteConsoleInput(std::string_view payload, TRemoteConsoleTarget* console, TDebugModes& modes);
