#pragma once
// The thin layer over the system for what is neither a file object nor a
// thread: opening documents with the desktop, sleeping, removing and renaming
// files, whole-file reads, file status, the user's name, the tick count, running
// programs (argument vectors, never a shell) and the elapsed-time log lines.

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/wxstring.h"

/// Hands a file path or web address to the desktop's default program; true in every case.
bool ShellOpen(const wxString& document);
/// Suspends the calling thread; negative values count as 0.
void MilliSleep(int milliseconds);
/// Removes the file; logs "couldn't unlink %s" on failure; true in every case.
bool RemoveFile(const wxString& path);
/// Renames (an existing target is replaced); logs "couldn't rename %s to %s" on failure.
void RenameFile(const wxString& oldPath, const wxString& newPath);
/// The whole file named by the UTF-8 path; empty when it cannot be opened, is empty or is
/// beyond the size limit (logged).
std::string ReadFileToString(const std::string& path);

/// A file's status; all zeros when it cannot be queried.
struct TFileStat {
    uint64_t m_device = 0;
    uint64_t m_inode = 0;
    uint32_t m_mode = 0;
    uint64_t m_links = 0;
    uint32_t m_userId = 0;
    uint32_t m_groupId = 0;
    uint64_t m_specialDevice = 0;
    int64_t m_size = 0;
    int64_t m_accessTime = 0;       ///< seconds since 1970
    int64_t m_modificationTime = 0; ///< seconds since 1970
    int64_t m_changeTime = 0;       ///< seconds since 1970
};

/// Fills record with the file's status; false (record zeroed) when it cannot be queried.
bool GetFileStat(const wxString& path, TFileStat& record);
/// Last modification in seconds since 1970; 0 when the file cannot be queried.
int64_t GetFileStatModificationTime(const wxString& path);
/// The login name of the user running the program.
wxString GetCurrentUserName();
/// Milliseconds since SDL's timer started (64-bit, no wrap).
uint64_t GetTicks();
/// Stores GetTicks in out and returns it.
uint64_t GetTicksInto(uint64_t& out);

/// Splits a command line: blanks separate, double quotes group, a backslash escapes a
/// quote (backslashes elsewhere are plain).
std::vector<wxString> SplitCommandLine(const wxString& commandLine);
/// Starts the program without waiting (the first argument is searched in PATH); 0 when it
/// started, else the system's error number.
int RunProgram(const std::vector<wxString>& arguments);
int RunProgram(const wxString& commandLine);
/// Runs the program with an empty standard input, appends what it writes to standard
/// output and error to output and waits for its end; 0, or -1 with one of the log lines
/// "StdoutRd CreatePipe", "Stdin CreatePipe" or "CreateProcess" (output then unchanged).
int RunProgramCaptureOutput(const std::vector<wxString>& arguments, std::string& output);
int RunProgramCaptureOutput(const wxString& commandLine, std::string& output);
/// Copies source to destination (created or truncated) in blocks; false when either
/// cannot be opened or a write fails.
bool CopyFileContents(const wxString& source, const wxString& destination);
/// The desktop's folder dialog (zenity, else kdialog); true with the chosen folder in
/// result; false, result unchanged, on cancel or without a dialog program.
bool BrowseForFolder(const wxString& title, const wxString& startFolder, wxString& result);

/// Logs format (UTF-8, the engine's conversions) with the milliseconds since last, then
/// stores the tick count in last and returns it.
uint64_t LogElapsed(uint64_t& last, const char* format);
/// Logs format with value and the milliseconds since last when that is not 0; stores the
/// tick count in last and returns the elapsed milliseconds.
uint64_t LogElapsedValue(uint64_t& last, const char* format, int value);
