#pragma once
// File-system calls behind the base library's files, folders and listings.
// Paths arrive as UTF-8 in the engine's form (backslash separators) and are
// turned into native paths here. Lookups fall back to a case-insensitive match
// of missing components, because game data was written on a file system that
// ignores case; new names are created exactly as given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The engine path with every backslash turned into a slash.
std::string PlatformNativePath(std::string_view path);

/// The existing native path that path names, matching missing components without
/// regard to case; the plain native path when nothing matches.
std::string PlatformResolveExisting(std::string_view path);
/// Like PlatformResolveExisting, but for a name about to be created: when nothing
/// matches, the folders are still resolved and the last component kept as given.
std::string PlatformResolveForCreate(std::string_view path);

/// True when the two names are equal without regard to letter case (ASCII, Latin-1,
/// Latin Extended-A, basic Greek and Cyrillic); other text must match exactly.
bool PlatformNamesEqualNoCase(std::string_view a, std::string_view b);

enum ePlatformOpen {
    ePlatformOpenRead,          ///< existing file, read only
    ePlatformOpenWriteExisting, ///< existing file, write only, from position 0
    ePlatformOpenWriteCreate,   ///< created or truncated, write only
    ePlatformOpenReadWrite,     ///< existing file, read and write, not truncated
};

/// A descriptor (close-on-exec) or -1; folders are refused.
int PlatformFileOpen(std::string_view path, ePlatformOpen mode);
/// Bytes read (fewer only at the end), or -1 on an error.
int64_t PlatformFileRead(int fd, void* buffer, size_t count);
/// Bytes read at offset without moving the descriptor's position (fewer only at the end), or -1
/// on an error. Several threads may read one descriptor at once.
int64_t PlatformFileReadAt(int fd, void* buffer, size_t count, int64_t offset);
/// Bytes written (all of them unless an error stops it), or -1 on an error.
int64_t PlatformFileWrite(int fd, const void* buffer, size_t count);
/// whence: 0 start, 1 current, 2 end; the new position or -1.
int64_t PlatformFileSeek(int fd, int64_t offset, int whence);
/// The size of the open file, or -1.
int64_t PlatformFileSize(int fd);
/// Pushes the file's data to the device; false on failure.
bool PlatformFileSync(int fd);
void PlatformFileClose(int fd);

struct TPlatformStat {
    uint64_t m_device = 0;
    uint64_t m_inode = 0;
    uint32_t m_mode = 0;
    uint64_t m_links = 0;
    uint32_t m_userId = 0;
    uint32_t m_groupId = 0;
    uint64_t m_specialDevice = 0;
    int64_t m_size = 0;
    int64_t m_accessTime = 0;
    int64_t m_modificationTime = 0;
    int64_t m_changeTime = 0;
    bool m_bFolder = false;
};

/// Status of the file or folder (links followed); false when it cannot be queried.
bool PlatformStat(std::string_view path, TPlatformStat& out);
/// Status of an open file; m_links is 0 once its last name was removed or replaced.
bool PlatformFileStat(int fd, TPlatformStat& out);
bool PlatformIsFolder(std::string_view path);
/// Exists and is not a folder.
bool PlatformIsFile(std::string_view path);
/// Creates one folder (mode 0777 before the umask); false on failure.
bool PlatformMakeFolder(std::string_view path);
bool PlatformRemoveFile(std::string_view path);
/// Removes an empty folder; false on failure.
bool PlatformRemoveFolder(std::string_view path);
/// Replaces an existing destination; false on failure.
bool PlatformRenameFile(std::string_view from, std::string_view to);
/// How many files this process has removed or renamed (over others or away) so far: a
/// reader holding a file open compares it to see cheaply whether its file may be gone.
uint64_t PlatformFileReplacements();
/// The native working directory; empty when it cannot be read.
std::string PlatformGetCwd();
bool PlatformSetCwd(std::string_view path);
/// Creates a new folder of mode 0700 with a unique name starting with prefix inside
/// parent (a native folder path); its native path, or empty on failure.
std::string PlatformMakePrivateFolder(std::string_view parent, std::string_view prefix);

enum ePlatformEntryType {
    ePlatformEntryOther,
    ePlatformEntryFile,
    ePlatformEntryFolder,
    ePlatformEntryDevice
};

struct TPlatformDirEntry {
    std::string m_name;
    ePlatformEntryType m_eType = ePlatformEntryOther;
};

/// A folder's entries, "." and ".." included, read whole when opened and handed out
/// "." and ".." first, then sorted by name without regard to case (links followed
/// for the type).
class TPlatformDir {
public:
    /// Replaces any earlier listing; false when the folder cannot be read.
    bool Open(std::string_view path);
    /// The next entry; false when the listing is exhausted or not open.
    bool Next(TPlatformDirEntry& out);
    void Close();
    bool IsOpen() const { return m_bOpen; }

private:
    std::vector<TPlatformDirEntry> m_entries;
    size_t m_next = 0;
    bool m_bOpen = false;
};
