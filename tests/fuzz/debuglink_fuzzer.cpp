// What the debugger host sends, read by the player: the bytes arrive through a socket pair at
// the link's Receive, and every frame is handled as the per-frame poll handles it (breakpoint
// lists added and removed, remote console input, pauses, the end of the game) until the
// connection closes. The host's fields always come out as valid UTF-8, and the link ends
// the process with code 0 at the close or 1 at an oversized frame, never otherwise.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "baselib/log.h"
#include "platform/tcpclient.h"
#include "qjplayer/console/debugProtocol.h"
#include "qjplayer/console/remoteDebugger.h"

namespace
{

/// The socket pair's buffer holds this much without a reader.
constexpr size_t kLinkFuzzInputLimit = 16384;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kLinkFuzzInputLimit)
        return 0;
    SetLogLevel(eLogError);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string& field : SplitHostPayload(bytes))
        if (MakeValidUTF8(field) != field)
            std::abort();

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    if (write(pair[1], data, size) != static_cast<ssize_t>(size))
        std::abort();
    close(pair[1]);

    TDebugConnection connection;
    std::vector<int> exits;
    connection.SetExit([&exits](int code) { exits.push_back(code); });
    auto client = std::make_unique<TTcpClient>();
    client->Adopt(pair[0]);
    connection.UseClient(std::move(client));
    TRemoteDebugger remote(&connection);
    remote.SetQuit([] {});
    remote.GetDebugger().SetSleep([](int) {});
    for (int pass = 0; pass < 10000 && exits.empty(); ++pass)
        remote.DebugPoll();
    if (exits.size() != 1 || (exits[0] != 0 && exits[0] != 1))
        std::abort();
    return 0;
}
