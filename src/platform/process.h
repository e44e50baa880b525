#pragma once
// Starting other programs: detached launches, runs whose output is captured
// through pipes, handing a document to the desktop's default program, and work that
// may hang or crash run in a bounded child process. Always an argument vector, never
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
    ePlatformBoundedStart,    ///< the pipe or the child process could not be made
};

/// What the child of PlatformRunBounded may use: its running time and the resident memory it
/// may add to what this process held when it started; 0 is no bound.
struct TPlatformBounds {
    int milliseconds = 0;
    size_t residentBytes = 0;
};

/// Runs work in a forked child of this process and waits for it, reading what the work writes
/// to the descriptor it is given into output. The child is killed when it passes a bound, and
/// an abort or crash of the work ends only the child (the fatal signals have their default
/// actions there; signal receives the one that ended it). The child has only the calling
/// thread: work must not wait for other threads or take locks they may hold, and it ends
/// with _exit, so no exit handlers, destructors or buffered streams of this process run.
ePlatformBoundedResult PlatformRunBounded(const std::function<bool(int fd)>& work, const TPlatformBounds& bounds,
                                          std::string& output, int* signal = nullptr);

/// Writes all of [data, data + size) to fd, through interrupted and partial writes.
bool PlatformWriteAll(int fd, const void* data, size_t size);
