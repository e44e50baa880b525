#include "qjplayer/console/remoteConsole.h"

#include <string>
#include <vector>

#include "qjplayer/console/debugProtocol.h"
#include "qjplayer/console/luaDebugger.h"

namespace
{

TRemoteConsoleTarget* s_pRemoteConsole = nullptr;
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

void HandleRemoteConsoleInput(std::string_view payload, TRemoteConsoleTarget* console, TDebugModes& modes)
{
    const std::vector<std::string> fields = SplitHostPayload(payload);
    const std::string_view kind = HostField(fields, 0);
    if (kind == "Down") {
        if (console)
            console->HandleKeyEvent(kRemoteKeyDown, wxString(), ReadHostInt(HostField(fields, 1)),
                                    ReadHostInt(HostField(fields, 2)));
    } else if (kind == "Char") {
        if (console)
            console->HandleKeyEvent(kRemoteKeyDown, FromUTF8(HostField(fields, 1)), 0, 0);
    } else if (kind == "Diag") {
        if (console)
            console->SetDiagnosticsVisible(ReadHostInt(HostField(fields, 1)) == 1);
    } else if (kind == "Console") {
        const bool open = ReadHostInt(HostField(fields, 1)) == 1;
        if (console)
            console->SetOpen(open);
        modes.m_bRemoteConsoleOpen = open;
    }
}
