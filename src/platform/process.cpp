#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::vector<char*> ArgumentPointers(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    return args;
}

int WaitForExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void CloseBoth(int fds[2])
{
    ::close(fds[0]);
    ::close(fds[1]);
}

/// Resident bytes of a process from /proc/<pid>/statm (its second field), 0 when unknown.
size_t ResidentBytes(const char* statm)
{
    std::FILE* file = std::fopen(statm, "re");
    if (!file)
        return 0;
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(file, "%llu %llu", &size, &resident);
    std::fclose(file);
    return read == 2 ? static_cast<size_t>(resident) * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}


} // namespace

int PlatformSpawnDetached(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv[0].empty())
        return EINVAL;
    // Everything the children need is prepared before fork; they only make plain system calls.
    std::vector<char*> args = ArgumentPointers(argv);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        CloseBoth(report);
        return error;
    }
    if (child == 0) {
        // The middle process exits at once, so the program is adopted by init and never
        // becomes our zombie; the pipe carries an exec failure back (it closes on success).
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            const int error = errno;
            if (::write(report[1], &error, sizeof error) < 0) {
            }
            ::_exit(1);
        }
        if (grandchild == 0) {
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGPIPE, SIG_DFL);
            ::execvp(args[0], args.data());
            const int error = errno;
            if (::write(report[1], &error, sizeof error) < 0) {
            }
            ::_exit(127);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    WaitForExit(child);
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

ePlatformRunResult PlatformRunCapture(const std::vector<std::string>& argv, std::string& output,
                                      size_t maxBytes, int* exitCode, bool* truncated)
{
    if (exitCode)
        *exitCode = -1;
    if (truncated)
        *truncated = false;
    if (argv.empty() || argv[0].empty())
        return ePlatformRunSpawn;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return ePlatformRunOutputPipe;
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
        CloseBoth(out);
        return ePlatformRunInputPipe;
    }

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args = ArgumentPointers(argv);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    // Our copies of the child's ends go, and the input end closes so the child reads end-of-file.
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return ePlatformRunSpawn;
    }

    // Reading while the child runs, so that a full pipe never stalls it.
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const size_t room = output.size() < maxBytes ? maxBytes - output.size() : 0;
        const size_t take = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
        output.append(buffer, take);
        if (take < static_cast<size_t>(n) && truncated)
            *truncated = true;
    }
    ::close(out[0]);
    const int status = WaitForExit(pid);
    if (exitCode)
        *exitCode = status;
    return ePlatformRunOk;
}

int PlatformOpenWithDesktop(const std::string& document)
{
    // A leading '-' would read as an option of xdg-open.
    const std::string argument = !document.empty() && document[0] == '-' ? "./" + document : document;
    return PlatformSpawnDetached({"xdg-open", argument});
}

namespace {

/// Moves all of size bytes at at with transfer (a read, write or send of at most n bytes),
/// through interrupted and partial transfers; false at an error or the end of the stream.
template <class Byte, class Transfer> bool TransferAll(Byte* at, size_t size, Transfer transfer)
{
    while (size > 0) {
        const ssize_t n = transfer(at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size)
{
    return TransferAll(static_cast<char*>(data), size, [fd](char* at, size_t n) { return ::read(fd, at, n); });
}

bool WriteAll(int fd, const void* data, size_t size)
{
    return TransferAll(static_cast<const char*>(data), size,
                       [fd](const char* at, size_t n) { return ::write(fd, at, n); });
}

/// A request or an answer on the socket: its size (8 bytes, host order), a result byte for
/// answers, then the bytes.
constexpr size_t kRequestHeader = sizeof(uint64_t);
constexpr size_t kAnswerHeader = sizeof(uint64_t) + 1;

[[noreturn]] void ServeRequests(int socket, const TPlatformWorker::TWork& work)
{
    // A crash of the work ends the child as the system ends any program: the crash handlers of
    // this process would report it as a crash of the whole program.
    for (const int fatal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGPIPE})
        ::signal(fatal, SIG_DFL);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (;;) {
        uint64_t size = 0;
        if (!ReadAll(socket, &size, kRequestHeader))
            ::_exit(0);
        std::string request(static_cast<size_t>(size), '\0');
        if (!ReadAll(socket, request.data(), request.size()))
            ::_exit(0);
        std::string answer;
        const bool ok = work(request, answer);
        char header[kAnswerHeader];
        const uint64_t answerSize = answer.size();
        std::memcpy(header, &answerSize, sizeof answerSize);
        header[sizeof answerSize] = ok ? 1 : 0;
        if (!WriteAll(socket, header, sizeof header) || !WriteAll(socket, answer.data(), answer.size()))
            ::_exit(0);
    }
}

} // namespace

TPlatformWorker::TPlatformWorker(TWork work) : m_work(std::move(work)) {}

TPlatformWorker::~TPlatformWorker()
{
    Stop();
}

bool TPlatformWorker::Start()
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        CloseBoth(pair);
        return false;
    }
    if (child == 0) {
        ::close(pair[0]);
        ServeRequests(pair[1], m_work);
    }
    ::close(pair[1]);
    m_child = child;
    m_socket = pair[0];
    return true;
}

void TPlatformWorker::Stop()
{
    if (m_child < 0)
        return;
    ::close(m_socket);
    ::kill(m_child, SIGKILL);
    WaitForExit(m_child);
    m_child = -1;
    m_socket = -1;
}

ePlatformBoundedResult TPlatformWorker::Run(const std::string& request, const TPlatformBounds& bounds,
                                            std::string& answer, int* signal)
{
    answer.clear();
    if (signal)
        *signal = 0;
    if (m_child < 0 && !Start())
        return ePlatformBoundedStart;
    char statm[64];
    std::snprintf(statm, sizeof statm, "/proc/%d/statm", m_child);
    const size_t startResident = bounds.residentBytes > 0 ? ResidentBytes(statm) : 0;
    const auto start = std::chrono::steady_clock::now();

    const uint64_t size = request.size();
    // The child reads while we write; a child that is gone leaves an error, never SIGPIPE.
    const auto send = [this](const char* at, size_t n) { return ::send(m_socket, at, n, MSG_NOSIGNAL); };
    const bool sent = TransferAll(reinterpret_cast<const char*>(&size), kRequestHeader, send) &&
                TransferAll(request.data(), request.size(), send);

    ePlatformBoundedResult result = ePlatformBoundedSignal;
    std::string received;
    char buffer[4096];
    while (sent) {
        if (received.size() >= kAnswerHeader) {
            uint64_t answerSize = 0;
            std::memcpy(&answerSize, received.data(), sizeof answerSize);
            if (received.size() - kAnswerHeader >= answerSize) {
                answer = received.substr(kAnswerHeader, static_cast<size_t>(answerSize));
                return received[sizeof answerSize] ? ePlatformBoundedDone : ePlatformBoundedFailed;
            }
        }
        // The bounds are looked at every few milliseconds while the child has nothing to say.
        pollfd ready{m_socket, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 10);
        if (polled < 0 && errno != EINTR)
            break;
        if (polled > 0) {
            const ssize_t n = ::read(m_socket, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            received.append(buffer, static_cast<size_t>(n));
            continue;
        }
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (bounds.milliseconds > 0 && elapsed.count() >= bounds.milliseconds) {
            result = ePlatformBoundedTimedOut;
            break;
        }
        if (bounds.residentBytes > 0 && ResidentBytes(statm) > startResident + bounds.residentBytes) {
            result = ePlatformBoundedMemory;
            break;
        }
    }
    // The child is gone or is ended now; its end tells a crash from our kill.
    ::close(m_socket);
    if (result != ePlatformBoundedSignal)
        ::kill(m_child, SIGKILL);
    int status = 0;
    while (::waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
    }
    m_child = -1;
    m_socket = -1;
    if (result != ePlatformBoundedSignal)
        return result;
    if (WIFSIGNALED(status)) {
        if (signal)
            *signal = WTERMSIG(status);
        return ePlatformBoundedSignal;
    }
    return ePlatformBoundedStart;
}
