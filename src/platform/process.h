#pragma once
// Starting other programs: detached launches, runs whose output is captured
// through pipes, handing a document to the desktop's default program, and work that
// may hang or crash done by a bounded child process. Always an argument vector, never
// a shell.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

/// Starts argv[0] (searched in PATH) detached: nobody waits for it and it leaves no
/// zombie. 0 when the program was started, else the errno value of the failure.
int PlatformSpawnDetached(const std::vector<std::string>& argv);

enum ePlatformRunResult {
    ePlatformRunOk,
    ePlatformRunOutputPipe, ///< the output pipe could not be made
    ePlatformRunInputPipe,  ///< the input pipe could not be made
    ePlatformRunSpawn,      ///< the program could not be started
};

/// Runs argv with standard output and error into one pipe and an empty standard input,
/// reads while it runs and waits for its end. At most maxBytes of output are appended to
/// output; anything further is read and dropped (truncated is set then, when given).
/// exitCode receives the exit status, or 128 + the signal that ended it.
ePlatformRunResult PlatformRunCapture(const std::vector<std::string>& argv, std::string& output,
                                      size_t maxBytes, int* exitCode, bool* truncated = nullptr);

/// Hands a file path or a web address to xdg-open, detached; 0 or an errno value.
int PlatformOpenWithDesktop(const std::string& document);

enum ePlatformBoundedResult {
    ePlatformBoundedDone,     ///< the work returned true
    ePlatformBoundedFailed,   ///< the work returned false
    ePlatformBoundedTimedOut, ///< killed when its time was up
    ePlatformBoundedMemory,   ///< killed when its memory grew past the bound
    ePlatformBoundedSignal,   ///< ended by a signal of its own (an abort, a crash)
    ePlatformBoundedStart,    ///< the child process could not be made or reached
};

/// What a request of a TPlatformWorker may use: its running time and the resident memory the
/// child may add while it works; 0 is no bound.
struct TPlatformBounds {
    int milliseconds = 0;
    size_t residentBytes = 0;
};

/// Work that may hang or crash, done by a child process forked from this one: the child waits
/// for requests and answers each with the work, so the cost of a fork is paid once. A request
/// that passes a bound kills the child, and an abort or crash of the work ends only the child
/// (the fatal signals have their default actions there); the next request forks a new one.
/// The child has only the thread that forked it: the work must not wait for other threads or
/// take locks they may hold, and the child ends with _exit, so no exit handlers, destructors
/// or buffered streams of this process run there. The child also ends with this process.
class TPlatformWorker
{
  public:
    /// Runs in the child: answer is sent back, with the result.
    using TWork = std::function<bool(const std::string& request, std::string& answer)>;

    explicit TPlatformWorker(TWork work);
    /// Ends the child.
    ~TPlatformWorker();
    TPlatformWorker(const TPlatformWorker&) = delete;
    TPlatformWorker& operator=(const TPlatformWorker&) = delete;

    /// Hands request to the child and waits for its answer within the bounds. Done or Failed
    /// as the work returned, with its answer; signal receives the signal that ended the child.
    ePlatformBoundedResult Run(const std::string& request, const TPlatformBounds& bounds, std::string& answer,
                               int* signal = nullptr);
    /// The child's process id, -1 while there is none (tests).
    int GetChild() const { return m_child; }

  private:
    bool Start();
    void Stop();

    TWork m_work;
    int m_child = -1;
    int m_socket = -1;
};
