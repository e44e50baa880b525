#pragma once
// File-system access of the engine: wxFile (a byte file on a descriptor),
// wxTextFile (a whole file of UTF-8 lines), wxFileName (a path value with the
// engine's splitting rules), wxDir (a filtered folder listing) and the free path
// and folder functions. Engine paths use backslashes (NormalizePath); they become
// native paths only at the system call, where a missing name is also looked up
// without regard to case (game data comes from a case-insensitive file system).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/wxstring.h"

class TPlatformDir;

/// The native (slash-separated, UTF-8) form of an engine path, for other libraries.
std::string ToSystemPath(const wxString& path);
/// The native path of an existing file or folder, matching missing components without
/// regard to case; the plain native form when nothing matches.
std::string ResolveSystemPath(const wxString& path);
/// A path the system gave (UTF-8, slashes) in the engine's form (backslashes, normalised).
wxString FromSystemPath(std::string_view native);

/// A file-system path as a person reads it in log lines and messages: native separators, none
/// doubled. Engine paths keep their form everywhere else.
wxString DisplayPath(const wxString& path);

/// Every "/" becomes "\", then each "\\" becomes "\" in one pass (three become two).
void NormalizePath(wxString& path);
/// NormalizePath on a copy.
wxString NormalizedPath(const wxString& path);
/// True when the path names a folder.
bool DirExists(const wxString& path);
/// True when the path names something that is not a folder.
bool FileExists(const wxString& path);
/// Creates the folder and every missing parent; ".." and empty pieces are cleaned first.
/// Logs "Error creating directory %s: <the system's reason>" and stops at the first level that
/// cannot be made. permission and flags are accepted and ignored.
bool MakeDirectoryPath(const wxString& path, int permission = 0777, int flags = 0);
/// MakeDirectoryPath without the log line: on failure, failure holds the level that could not be
/// made (native) and the system's reason.
bool MakeDirectoryPathQuietly(const wxString& path, wxString& failure);
/// The working directory in the engine's form; empty when it cannot be read.
wxString GetCwd();
/// SetWorkingDirectoryToPath on a wxFileName of text.
bool SetWorkingDirectory(const wxString& text);
/// Appends every file below folder, depth first, subfolders before files. With an empty
/// base the top folder's files come out with their full paths and deeper ones relative
/// to folder.
void GetAllFiles(const wxString& folder, std::vector<wxString>& list, const wxString& base);

/// A file on a system descriptor; -1 means closed, also for a default-constructed one.
class wxFile {
public:
    enum eOpenKind {
        eOpenRead = 1,      ///< "rb"
        eOpenWrite = 2,     ///< "wb": created or truncated
        eOpenReadWrite = 3, ///< an existing file for reading and writing, not truncated
    };

    wxFile() = default;
    /// Opens path with "rb".
    explicit wxFile(const wxString& path);
    ~wxFile();
    wxFile(const wxFile&) = delete;
    wxFile& operator=(const wxFile&) = delete;
    wxFile(wxFile&& other) noexcept;
    wxFile& operator=(wxFile&& other) noexcept;

    /// Mode letters, the last of them deciding: "r" read an existing file, "w" write a
    /// created or truncated one, "a" write an existing one from position 0 (no append);
    /// "b" and "+" are ignored. A file already open is closed first. True when open.
    bool Open(const wxString& path, const char* mode);
    /// kind 1 "rb", 2 "wb", 3 read and write without truncating, any other "r+b" (read only).
    bool Open(const wxString& path, int kind);
    bool OpenMode(const wxString& path, int kind) { return Open(path, kind); }
    /// Closes when open.
    void Close();
    bool IsOpened() const { return m_fd != -1; }

    /// Bytes read (fewer at the end), 0 on failure.
    size_t Read(void* buffer, size_t count);
    /// Bytes read at offset without moving the position (fewer at the end), 0 on failure. Any
    /// number of threads may read one open file this way at once.
    size_t ReadAt(void* buffer, size_t count, int64_t offset) const;
    /// True when the open file's name was removed or given to another file since it was opened
    /// (as a rewrite that replaces the file does); also when it cannot be queried.
    bool WasReplaced() const;
    /// Bytes written, 0 on failure.
    size_t Write(const void* buffer, size_t count);
    /// Writes the UTF-8 form without a line end; bytes written, 0 on failure.
    size_t Write(const wxString& text);
    /// Writes the UTF-8 form, then CR LF; false when either write fails.
    bool WriteLine(const wxString& text);
    /// origin 0 from the start, 2 from the end, any other from the current position;
    /// the new position, or -1.
    int64_t Seek(int64_t offset, int origin = 0);
    /// The current position, or -1.
    int64_t Tell() const;
    /// The file's size, or -1; the position is not disturbed.
    int64_t Length() const;
    /// True when the position or size cannot be read or the position is at or past the end.
    bool Eof() const;
    /// Asks the system to put the data on the device; false when it cannot.
    bool Flush();

private:
    int m_fd = -1;
};

/// A whole text file as lines: read as UTF-8 split at LF (a trailing CR dropped, the
/// text ending at a zero byte), written as UTF-8 with CR LF after every line.
class wxTextFile {
public:
    wxTextFile() = default;
    explicit wxTextFile(const wxString& path) : m_path(path) {}

    /// FileExists on the stored path.
    bool Exists() const;
    /// Replaces the lines with the file's; false for a missing, empty or oversized file.
    /// The stored path is not changed; the file stays open until Close.
    bool Open(const wxString& path);
    bool Open() { return Open(m_path); }
    /// Stores the path and opens it with "wb"; true when open.
    bool Create(const wxString& path);
    bool Create() { return Create(m_path); }
    void Close() { m_file.Close(); }

    size_t GetLineCount() const { return m_lines.size(); }
    /// Line n, or an empty string (and an assertion) when n is not a line.
    wxString GetLine(size_t n) const;
    /// Sets the index to 0 and returns line 0 (empty with an assertion when there are none).
    wxString GetFirstLine();
    /// Advances the index and returns that line, empty past the last.
    wxString GetNextLine();
    /// True when the index is at least the number of lines.
    bool Eof() const { return m_iCurrent >= m_lines.size(); }
    void AddLine(const wxString& text) { m_lines.push_back(text); }
    /// Writes every line with WriteLine, in order, without closing; the number of lines
    /// written (it stops at the first failure).
    size_t Write();

private:
    wxFile m_file;
    std::vector<wxString> m_lines;
    wxString m_path;
    size_t m_iCurrent = 0;
};

/// The lines of a text file as the bytes it holds: split at LF (none after a final LF), one CR before
/// each LF removed, nothing decoded, so that a zero byte or a byte that is not UTF-8 stays where it
/// is. False, with no lines, for a file that is missing, empty or too large (said), as wxTextFile.
bool ReadTextLineBytes(const wxString& path, std::vector<std::string>& lines);

/// A path value, normalised with NormalizePath when assigned from a wide string. The
/// "last separator" is the last backslash, or the last slash when there is no backslash.
class wxFileName {
public:
    wxFileName() = default;
    wxFileName(const wxString& path) : m_path(NormalizedPath(path)) {}
    wxFileName(const char16_t* path) : wxFileName(wxString(path ? path : u"")) {}

    /// Normalised copy of path.
    void Assign(const wxString& path) { m_path = NormalizedPath(path); }
    wxFileName& operator=(const wxString& path)
    {
        Assign(path);
        return *this;
    }
    wxFileName& operator=(const char16_t* path)
    {
        Assign(wxString(path ? path : u""));
        return *this;
    }
    /// From UTF-8 text, then normalised.
    wxFileName& operator=(const char* utf8);
    bool operator==(const wxFileName& other) const { return m_path == other.m_path; }

    const wxString& GetFullPath() const { return m_path; }
    /// format 1: every backslash replaced by a slash; otherwise the path.
    wxString GetFullPathFormat(int format) const;
    /// The path itself when it names a folder; else the text up to and including the last
    /// backslash, or empty.
    wxString GetPath() const;
    /// The text after the last separator, or the whole path.
    wxString GetFullName() const;
    /// GetFullName without the part from its last ".".
    wxString GetName() const;
    /// The text after the last "." of the whole path; the whole path when it has none.
    wxString GetExt() const;
    /// Replaces the text after the last "." with ext; without a "." appends "." and ext.
    void SetExt(const wxString& ext);
    /// GetPath followed directly by name, normalised.
    void SetFullName(const wxString& name);
    /// Replaces the name between the last separator and the last "." after it.
    void SetName(const wxString& name);
    /// folder, a separator and GetFullName, normalised.
    void SetPath(const wxString& folder);
    /// Inserts folder and a backslash after the last separator (at the start without one).
    void AppendDir(const wxString& folder);
    /// Normalises the path in place and returns its folder names (the pieces between
    /// backslashes, the last piece dropped).
    std::vector<wxString> GetDirs();
    size_t GetDirCount() { return GetDirs().size(); }
    /// The path's second character is ":".
    bool HasVolume() const { return m_path.size() >= 2 && m_path[1] == u':'; }
    bool FileExists() const { return ::FileExists(m_path); }
    bool Exists() const { return ::FileExists(m_path); }
    /// DirExists on GetPath.
    bool DirExists() const { return ::DirExists(GetPath()); }
    /// MakeDirectoryPath on GetPath.
    bool Mkdir(int permission = 0777, int flags = 0) const;
    /// Seconds since 1970 of last access, modification and status change into the
    /// non-null outputs (0 each when the status cannot be read); true in every case.
    bool GetTimes(int64_t* access, int64_t* modification, int64_t* change) const;
    /// Removes the prefix GetPath of base when the path starts with it, then one leading
    /// backslash.
    void MakeRelativeTo(const wxFileName& base);
    /// MakeRelativeTo the working directory.
    void MakeRelative();

private:
    wxString m_path;
};

/// The process's working directory becomes GetPath of path; true on success.
bool SetWorkingDirectoryToPath(const wxFileName& path);

/// The engine's other names for the same types.
using TPath = wxFileName;
using TTextFile = wxTextFile;

enum eDirFilter {
    eDirFiles = 1, ///< regular files only
    eDirDirs = 2,  ///< folders only
};

/// A folder's entries matching a star pattern (MatchWildcard), "." and ".." skipped.
class wxDir {
public:
    wxDir();
    explicit wxDir(const wxString& folder);
    ~wxDir();
    wxDir(const wxDir&) = delete;
    wxDir& operator=(const wxDir&) = delete;

    /// Replaces any open listing; true when the folder could be read.
    bool Open(const wxString& folder);
    bool IsOpened() const;
    /// Starts over with pattern and filter (eDirFiles, eDirDirs, anything else: no type
    /// filter); false when nothing matches or no listing is open.
    bool GetFirst(wxString* name, const wxString& pattern = u"*", int filter = 0);
    /// The next matching name; false when the listing is exhausted.
    bool GetNext(wxString* name);

private:
    std::unique_ptr<TPlatformDir> m_pListing;
    wxString m_pattern;
    wxString m_folder;
    int m_iFilter = 0;
};
