#include "platform/process.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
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
