/*
 * Runs one IPv4 stream connection over a single socket descriptor, where -1 means closed. Connect
 * resolves the host, refuses remote peers unless they are allowed, connects while the socket still
 * blocks, and only then makes it non-blocking; Adopt takes in a ready socket instead. Receive and
 * SendAll build on that mode: "would block" means nothing pending for the one and a poll for the
 * other. WaitForRoom looks at the kernel's send queue without sending anything. Failed socket
 * calls go through TcpErrorText, which turns errno into a short text.
 */
#include "platform/tcpclient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

/// The IPv4 address of host: dotted form first, else the resolver (IPv4 only).
bool TcpResolveIPv4(const std::string& host, in_addr& address, std::string& error)
{
    if (inet_pton(AF_INET, host.c_str(), &address) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
        error = "host not found";
        return false;
    }
    // The hints limit the answer to IPv4, so the first entry can be read as a sockaddr_in. Its
    // address is copied before the list is freed.
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

bool TcpIsLoopbackAddress(const in_addr& address)
{
    return (ntohl(address.s_addr) >> 24) == 127;
}

bool TcpSetNonBlocking(int socket, bool nonBlocking)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return false;
    return fcntl(socket, F_SETFL, nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

} // namespace

std::string TcpErrorText(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return "connection refused";
    case ECONNRESET:
        return "connection reset";
    case ECONNABORTED:
    case EPIPE:
        return "closed";
    case ETIMEDOUT:
        return "timeout";
    case EADDRINUSE:
        return "address already in use";
    case EACCES:
        return "permission denied";
    case ENETUNREACH:
    case EHOSTUNREACH:
        return "host unreachable";
    default:
        return std::strerror(error);
    }
}

bool IsLoopbackHost(const std::string& host)
{
    in_addr address{};
    std::string error;
    return TcpResolveIPv4(host, address, error) && TcpIsLoopbackAddress(address);
}

TTcpClient::~TTcpClient()
{
    Close();
}

void TTcpClient::Close()
{
    if (m_iSocket >= 0)
        ::close(m_iSocket);
    // With -1 a second Close, such as the destructor's, does nothing; otherwise it could close a
    // descriptor number the system has given out again.
    m_iSocket = -1;
}

void TTcpClient::Adopt(int socket)
{
    Close();
    m_iSocket = socket;
    if (m_iSocket >= 0)
        TcpSetNonBlocking(m_iSocket, true);
}

void TTcpClient::Shutdown()
{
    // The descriptor stays held, so IsOpen remains true and Close is still needed to release it.
    if (m_iSocket >= 0)
        ::shutdown(m_iSocket, SHUT_RDWR);
}

bool TTcpClient::Connect(const std::string& host, int port, bool allowRemote, std::string& error)
{
    Close();
    in_addr address{};
    if (!TcpResolveIPv4(host, address, error))
        return false;
    const bool loopback = TcpIsLoopbackAddress(address);
    // The address is judged after resolving, so a name that leads off this machine is refused just
    // like a dotted address.
    if (!loopback && !allowRemote) {
        error = "remote host not allowed";
        return false;
    }
    if (port <= 0 || port > 65535) {
        error = "invalid port";
        return false;
    }
    m_iSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_iSocket < 0) {
        error = TcpErrorText(errno);
        return false;
    }
    if (loopback) {
        // The peer may run any Lua in the game: keep the whole conversation on this machine.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // sin_port is still zero here, which lets the kernel pick a free local port.
        if (bind(m_iSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            error = TcpErrorText(errno);
            Close();
            return false;
        }
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr = address;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    int result;
    do
        result = ::connect(m_iSocket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        error = TcpErrorText(errno);
        Close();
        return false;
    }
    // With nothing listening, a loopback connect whose own port happens to be the port asked
    // for meets itself (a simultaneous open): that is no host.
    sockaddr_in own{};
    socklen_t ownLength = sizeof own;
    // Example: asked for port 40000, the kernel may also pick 40000 as the local port. Both ends
    // are then the same address and port, and the socket would only talk to itself.
    if (getsockname(m_iSocket, reinterpret_cast<sockaddr*>(&own), &ownLength) == 0 &&
        own.sin_port == peer.sin_port && own.sin_addr.s_addr == peer.sin_addr.s_addr) {
        error = TcpErrorText(ECONNREFUSED);
        Close();
        return false;
    }
    const int noDelay = 1;
    // Small writes go out at once instead of waiting for earlier data to be acknowledged. The
    // result is ignored, as a failure costs only delay.
    setsockopt(m_iSocket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    if (!TcpSetNonBlocking(m_iSocket, true)) {
        error = TcpErrorText(errno);
        Close();
        return false;
    }
    return true;
}

eTcpReceive TTcpClient::Receive(char* buffer, size_t capacity, size_t& received, std::string& error)
{
    received = 0;
    if (m_iSocket < 0) {
        error = "closed";
        return eTcpReceive::eClosed;
    }
    for (;;) {
        const ssize_t count = ::recv(m_iSocket, buffer, capacity, 0);
        if (count > 0) {
            received = static_cast<size_t>(count);
            return eTcpReceive::eData;
        }
        // Zero is the peer's orderly end of the stream. The capacity must be above zero, since an
        // empty read gives zero as well.
        if (count == 0) {
            error = "closed";
            return eTcpReceive::eClosed;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return eTcpReceive::eNothing;
        error = TcpErrorText(errno);
        return errno == ECONNABORTED || errno == EPIPE ? eTcpReceive::eClosed : eTcpReceive::eError;
    }
}

bool TTcpClient::SendAll(const void* data, size_t length, int timeoutMs, std::string& error)
{
    if (m_iSocket < 0) {
        error = "closed";
        return false;
    }
    using TClock = std::chrono::steady_clock;
    // One deadline covers the whole buffer, so a peer that takes a few bytes at a time cannot
    // stretch the wait.
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t count = ::send(m_iSocket, bytes, length, MSG_NOSIGNAL);
        if (count > 0) {
            bytes += count;
            length -= static_cast<size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            error = TcpErrorText(errno);
            return false;
        }
        // Reached when the socket takes no more for now. Less than a millisecond left rounds down
        // to zero and counts as a timeout; even with a timeoutMs of 0 one send has been tried
        // before.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        if (left <= 0) {
            error = "timeout";
            return false;
        }
        // What poll reports is not looked at: a writable socket, a broken one and an expired wait
        // all lead back to send, which then tells them apart.
        pollfd wait{m_iSocket, POLLOUT, 0};
        if (::poll(&wait, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
            error = TcpErrorText(errno);
            return false;
        }
    }
    return true;
}

bool TTcpClient::WaitForRoom(size_t bytes, int timeoutMs, std::string& error)
{
    if (m_iSocket < 0) {
        error = "closed";
        return false;
    }
    using TClock = std::chrono::steady_clock;
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int queued = 0, buffer = 0;
        socklen_t size = sizeof buffer;
        if (ioctl(m_iSocket, SIOCOUTQ, &queued) != 0 ||
            getsockopt(m_iSocket, SOL_SOCKET, SO_SNDBUF, &buffer, &size) != 0) {
            error = TcpErrorText(errno);
            return false;
        }
        // The kernel counts its own bookkeeping in the buffer: half of it is kept for data.
        const size_t capacity = static_cast<size_t>(buffer) / 2;
        const size_t used = static_cast<size_t>(std::max(queued, 0));
        // Example: a buffer of 16384 gives a capacity of 8192. With 5000 bytes used 3192 are free,
        // so 3000 bytes pass and 4000 wait. 9000 bytes can never fit and pass once the queue is
        // empty.
        if (bytes > capacity ? used == 0 : capacity - std::min(used, capacity) >= bytes)
            return true;
        if (TClock::now() >= deadline) {
            error = "timeout";
            return false;
        }
        pollfd wait{m_iSocket, POLLOUT, 0};
        ::poll(&wait, 1, 1);
        // A socket with some room makes poll return at once although the bytes do not fit yet; the
        // sleep keeps the loop from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
