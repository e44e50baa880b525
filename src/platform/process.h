#pragma once
// Starting other programs: detached launches, runs whose output is captured
// through pipes, and handing a document to the desktop's default program.
// Always an argument vector, never a shell.

#include <cstddef>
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
