/*
 * Carries the debugger host's console input to whichever target is installed.
 * HandleRemoteConsoleInput parses one payload and calls the target it is given; the usual target
 * is an adapter kept here that forwards to the developer console. The installed pointer is only
 * borrowed and may name either that adapter or a target set from elsewhere.
 */
#include "qjplayer/console/remoteConsole.h"

#include <optional>
#include <string>
#include <vector>

#include "qjplayer/console/console.h"
#include "qjplayer/console/debugProtocol.h"
#include "qjplayer/console/luaDebugger.h"

namespace
{

TRemoteConsoleTarget* s_pRemoteConsole = nullptr;
/// The target over the installed developer console.
std::optional<TConsoleRemoteTarget> s_consoleTarget;
/// The kind of a local key press.
constexpr int kRemoteKeyDown = 1;

} // namespace

void SetRemoteConsoleTarget(TRemoteConsoleTarget* console)
{
    s_pRemoteConsole = console;
}

TRemoteConsoleTarget* GetRemoteConsoleTarget()
{
    return s_pRemoteConsole;
}

void TConsoleRemoteTarget::HandleKeyEvent(int kind, const wxString& text, int key, int modifiers)
{
    // Whether the console took the event matters only to the game's own key handling, which
    // the host's input never passes.
    (void)m_console.HandleKeyEvent(kind, text, key, modifiers);
}

void TConsoleRemoteTarget::SetOpen(bool open)
{
    m_console.SetOpen(open);
}

void TConsoleRemoteTarget::SetDiagnosticsVisible(bool visible)
{
    m_console.SetDiagnosticsVisible(visible);
}

void SetRemoteConsole(TConsole* console)
{
    // The pointer is cleared only if it names the adapter, so a target installed directly
    // survives. This must come before the reset, which would leave the pointer dangling.
    if (s_consoleTarget && s_pRemoteConsole == &*s_consoleTarget)
        s_pRemoteConsole = nullptr;
    s_consoleTarget.reset();
    if (!console)
        return;
    // The adapter holds its console by reference and cannot be reassigned, so it is built anew.
    s_consoleTarget.emplace(*console);
    s_pRemoteConsole = &*s_consoleTarget;
}

void HandleRemoteConsoleInput(std::string_view payload, TRemoteConsoleTarget* console, TDebugModes& modes)
{
    const std::vector<std::string> fields = SplitHostPayload(payload);
    const std::string_view kind = HostField(fields, 0);
    // "Down;65;2" presses key 65 with modifiers 2.
    if (kind == "Down") {
        if (console)
            console->HandleKeyEvent(kRemoteKeyDown, wxString(), ReadHostInt(HostField(fields, 1)),
                                    ReadHostInt(HostField(fields, 2)));
    } else if (kind == "Char") {
        // Typed text travels as a key press with key code 0 and no modifiers.
        if (console)
            console->HandleKeyEvent(kRemoteKeyDown, FromUTF8(HostField(fields, 1)), 0, 0);
    } else if (kind == "Diag") {
        // Only 1 switches on; any other number switches off.
        if (console)
            console->SetDiagnosticsVisible(ReadHostInt(HostField(fields, 1)) == 1);
    } else if (kind == "Console") {
        const bool open = ReadHostInt(HostField(fields, 1)) == 1;
        if (console)
            console->SetOpen(open);
        modes.m_bRemoteConsoleOpen = open;
    }
}
