#pragma once
// The crash report: a fatal signal (segmentation fault, bus error, illegal
// instruction, floating-point fault, abort) writes the signal, a backtrace and
// the report lines to "<folder><name>.dmp", standard error and the open log
// file, then the signal is raised again with its default action, so the
// process still ends by it. The report's closing line says "Saved dump file"
// only when the whole dump was written; otherwise it says that the dump could
// not be created or written, with the system's error. Everything the handler writes is prepared before
// the crash; the handler itself only calls async-signal-safe functions.

#include <string_view>

/// Installs the handler on an alternate stack and remembers the dump name ("Application" when
/// empty); the dump goes to the current directory until SetCrashDumpFolder. executableLine is the
/// report's build line. UTF-8 texts. Call once, early, on the main thread.
void InstallCrashHandler(std::string_view name, std::string_view executableLine);
/// The folder (native, ending with a separator) of later dumps; the report text is prepared anew.
void SetCrashDumpFolder(std::string_view folder);
/// The descriptor of the open log file that a report is appended to; -1 for none.
void SetCrashLogDescriptor(int descriptor);
/// The dump file's path as a report would name it.
const char* GetCrashDumpPath();
/// A connection to the display server that the player keeps open and never uses (-1: none), the
/// line a fatal signal writes instead of its report once the server has closed that connection
/// (waiting up to a second for the close: a server that ends closes its clients one by one),
/// and the local time's offset from UTC in seconds for that line's stamp. A crash inside the
/// display's libraries after the display went away is the display's loss, not a fault: the line
/// goes, stamped as the log stamps its lines, to standard output and the open log, no dump is
/// written and the process ends with status 1.
void SetCrashDisplayWatch(int descriptor, std::string_view lostLine, long utcOffsetSeconds);
/// True for the first caller only: whichever meets the display's loss first (a fatal signal, the
/// lost connection's handler, a watch of the server) says it and ends the process. Async-signal-safe.
bool TakeDisplayLoss();
/// Writes the line given to SetCrashDisplayWatch, stamped, to standard output and the open log,
/// without waiting on either (an output that is full goes without it); async-signal-safe.
void WriteDisplayLostLine();
/// True once the server has closed the connection given to SetCrashDisplayWatch (no round trip,
/// async-signal-safe); false without one.
bool CrashDisplayWatchClosed();
