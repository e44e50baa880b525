#pragma once
// A small IPv4 TCP client for the remote debugger: a blocking connect, then a
// non-blocking socket that receives whatever is pending and sends whole
// buffers within a bounded wait. Errors come back as short texts ("connection
// refused", "closed", "timeout", ...). By default only loopback peers are
// allowed; the caller decides whether a remote one is.

#include <cstddef>
#include <string>

enum class eTcpReceive { eData, eNothing, eClosed, eError };

class TTcpClient
{
  public:
    TTcpClient() = default;
    ~TTcpClient();
    TTcpClient(const TTcpClient&) = delete;
    TTcpClient& operator=(const TTcpClient&) = delete;

    /// One attempt: host is a dotted IPv4 address or a name resolved to IPv4. A loopback peer is
    /// reached from a socket bound to 127.0.0.1; a peer elsewhere only when allowRemote, else the
    /// attempt fails with "remote host not allowed" without touching the network. False with the
    /// error text; the socket is then closed.
    bool Connect(const std::string& host, int port, bool allowRemote, std::string& error);
    bool IsOpen() const { return m_iSocket >= 0; }
    /// Takes over an already connected stream socket (owned from now on), made non-blocking.
    void Adopt(int socket);

    /// Never waits: reads at most capacity bytes into buffer. eData with received > 0, eNothing
    /// when nothing is pending, eClosed when the peer closed ("closed"), eError with the text.
    eTcpReceive Receive(char* buffer, size_t capacity, size_t& received, std::string& error);
    /// Sends all bytes, waiting at most timeoutMs in total for the socket to take them. False
    /// ("timeout" or the error text) leaves an unknown part of the bytes sent.
    bool SendAll(const void* data, size_t length, int timeoutMs, std::string& error);
    /// Waits at most timeoutMs until the socket's send queue has room for bytes (an empty queue
    /// for more than it can hold), so that a write of that many bytes is taken whole. False
    /// ("timeout" or the error text) when it never has.
    bool WaitForRoom(size_t bytes, int timeoutMs, std::string& error);
    /// Ends both directions without releasing the socket (safe while another thread uses it).
    void Shutdown();
    void Close();

  private:
    int m_iSocket = -1;
};

/// True when host is a dotted address of 127.0.0.0/8 or a name that resolves there (localhost).
bool IsLoopbackHost(const std::string& host);
/// The short text of an errno value in the client's words.
std::string TcpErrorText(int error);
