/*
 * Runs a background thread that takes connections one after another and turns each into a request,
 * a handler call and a response. The constructor sets up the listening socket and starts the
 * thread; Serve then accepts each connection, passes it to Answer and closes it. Answer collects
 * everything it receives in one growing buffer and parses by position, with ReadTo and ReadUntil
 * fetching more bytes on demand. The handler runs on the server's thread, while tests read the
 * request log from their own, so a mutex guards the log.
 */
#pragma once
// A small HTTP/1.1 server for tests: listens on 127.0.0.1 on a port the system
// picks, answers one request per connection from a thread of its own (with
// Content-Length and "Connection: close"), decodes chunked request bodies and
// answers "Expect: 100-continue". Every wait is bounded: the accept loop polls
// for the stop flag and each connection times out after a few seconds.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TLocalHttpServer
{
  public:
    struct TRequest {
        std::string method;
        // The request target as sent, including a query string if there is one.
        std::string path;
        std::vector<std::string> headers; ///< the header lines as sent
        std::string body;                 ///< de-chunked
    };
    struct TResponse {
        int status = 200;
        std::string body;
    };
    using THandler = std::function<TResponse(const TRequest&)>;

    /// Without a handler every request gets 200 and the body "hello from " + path.
    explicit TLocalHttpServer(THandler handler = {}) : m_handler(std::move(handler))
    {
        m_iListen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t size = sizeof address;
        // The steps run in order and stop at the first failure, leaving the port 0 and no thread.
        // Once listen succeeds the system queues connections, so a client may connect before Serve
        // first polls.
        if (m_iListen < 0 || bind(m_iListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_iListen, 16) != 0 ||
            getsockname(m_iListen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_iPort = ntohs(address.sin_port);
        // Started last, when the port is set and the members declared after m_thread already
        // exist, because Serve uses them at once.
        m_thread = std::thread([this] { Serve(); });
    }
    ~TLocalHttpServer()
    {
        // The order matters: the flag ends the loop, the join waits for a request in progress, and
        // only then is the descriptor Serve polls closed.
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_iListen >= 0)
            close(m_iListen);
    }
    TLocalHttpServer(const TLocalHttpServer&) = delete;
    TLocalHttpServer& operator=(const TLocalHttpServer&) = delete;

    /// 0 when the server could not start.
    int Port() const { return m_iPort; }
    std::string Url(const std::string& path = "/") const
    {
        return "http://127.0.0.1:" + std::to_string(m_iPort) + path;
    }
    // Returns a copy, so the caller can walk it while the server goes on adding requests.
    std::vector<TRequest> Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

  private:
    void Serve()
    {
        while (!m_bStop) {
            pollfd waiting{m_iListen, POLLIN, 0};
            // Both a 20 ms timeout (0) and an error (-1) lead back to the check of the stop flag.
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const int connection = accept(m_iListen, nullptr, nullptr);
            if (connection < 0)
                continue;
            // The limit applies to each recv or send separately; an expired one returns -1, which
            // the helpers treat like a peer that stopped.
            timeval timeout{5, 0};
            setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            Answer(connection);
            close(connection);
        }
    }

    /// Reads until the buffer holds at least size bytes; false when the peer stops first.
    static bool ReadUntil(int connection, std::string& buffer, size_t size)
    {
        char chunk[16384];
        while (buffer.size() < size) {
            const ssize_t got = recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0)
                return false;
            // The buffer may end up longer than size; the surplus stays there for the next part of
            // the request.
            buffer.append(chunk, static_cast<size_t>(got));
        }
        return true;
    }

    /// Reads until text occurs in the buffer at or after from; its position, or npos.
    static size_t ReadTo(int connection, std::string& buffer, const std::string& text, size_t from)
    {
        size_t found;
        // Asking for one byte more than is held forces a fresh recv. The search then starts again
        // at from, so a text split over two reads is still found.
        while ((found = buffer.find(text, from)) == std::string::npos)
            if (!ReadUntil(connection, buffer, buffer.size() + 1))
                return std::string::npos;
        return found;
    }

    // Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a closed peer into an
    // error return instead of a SIGPIPE that would end the process.
    static void SendAll(int connection, const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t done = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (done <= 0)
                return;
            sent += static_cast<size_t>(done);
        }
    }

    // A request that breaks off early is dropped: no handler call, no log entry, no final
    // response.
    void Answer(int connection)
    {
        std::string buffer;
        const size_t headEnd = ReadTo(connection, buffer, "\r\n\r\n", 0);
        if (headEnd == std::string::npos)
            return;
        TRequest request;
        size_t lineStart = 0;
        size_t contentLength = 0;
        bool chunked = false;
        bool expectContinue = false;
        // For "GET / HTTP/1.1", then "Host: a", headEnd is 23: the lines start at 0 and 16, and
        // the next start, 25, ends the loop.
        while (lineStart < headEnd) {
            const size_t lineEnd = buffer.find("\r\n", lineStart);
            const std::string line = buffer.substr(lineStart, lineEnd - lineStart);
            if (lineStart == 0) {
                const size_t space = line.find(' ');
                request.method = line.substr(0, space);
                // With "GET /a HTTP/1.1" the spaces are at 3 and 6, so 6 - 3 - 1 = 2 characters
                // give "/a".
                request.path = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
            } else {
                request.headers.push_back(line);
                // Header names are case-insensitive, so matching uses a lowered copy while the
                // stored line keeps its case.
                std::string lower = line;
                for (char& c : lower)
                    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
                if (lower.starts_with("content-length:"))
                    contentLength = std::strtoul(line.c_str() + 15, nullptr, 10);
                if (lower.starts_with("transfer-encoding:") && lower.find("chunked") != std::string::npos)
                    chunked = true;
                if (lower.starts_with("expect:") && lower.find("100-continue") != std::string::npos)
                    expectContinue = true;
            }
            lineStart = lineEnd + 2;
        }
        // Must precede reading the body, since such a client may hold the body back until it gets
        // this answer.
        if (expectContinue)
            SendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n");
        size_t position = headEnd + 4;
        if (chunked) {
            // For "5", CRLF, "hello", CRLF, the size line ends at offset 1, the data starts at 3
            // and the next size line at 3 + 5 + 2 = 10. A chunk of size 0 ends the body.
            for (;;) {
                const size_t sizeEnd = ReadTo(connection, buffer, "\r\n", position);
                if (sizeEnd == std::string::npos)
                    return;
                // Chunk sizes are hexadecimal; parsing stops at the first other character, such as
                // the CR or a semicolon.
                const size_t size = std::strtoul(buffer.c_str() + position, nullptr, 16);
                position = sizeEnd + 2;
                if (size == 0)
                    break;
                if (!ReadUntil(connection, buffer, position + size + 2))
                    return;
                request.body.append(buffer, position, size);
                position += size + 2;
            }
        } else if (contentLength) {
            if (!ReadUntil(connection, buffer, position + contentLength))
                return;
            request.body = buffer.substr(position, contentLength);
        }
        // Called without the lock, so a handler may itself call Requests(), which does not yet
        // include the current request.
        const TResponse response =
            m_handler ? m_handler(request) : TResponse{200, "hello from " + request.path};
        {
            // Logged before the response goes out, so a client that has its answer will find its
            // request in Requests().
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        SendAll(connection, "HTTP/1.1 " + std::to_string(response.status) +
                                " OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n" +
                                response.body);
    }

    THandler m_handler;
    int m_iListen = -1;
    int m_iPort = 0;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<TRequest> m_requests;
};
