#pragma once
// The container ("composed file") format: the "ZOR3" header, the directory
// scrambled with the container password, member placement, the picture-header
// step and the decoding of chunk sequences. Members are produced by
// TFile::PasteFile / TFile::PasteBuffer. TComposedFile is the manager of one
// container: it reads the directory on first use, serves members as windows or
// memory blocks and reports missing containers; it also builds containers
// (composedbuilder.cpp). The registry of managers is in virtualpath.h.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "baselib/file.h"
#include "baselib/hashtable.h"
#include "baselib/membuffer.h"
#include "baselib/thread.h"
#include "baselib/wxfile.h"
#include "baselib/wxstring.h"

class EventHandler;
class TMemoryFile;

constexpr char kComposedMagic[4] = {'Z', 'O', 'R', '3'};
/// Largest member count a reader accepts.
constexpr uint32_t kComposedMaxMembers = 99999;
/// Magic and member count.
constexpr uint32_t kComposedHeaderBytes = 8;
/// One directory entry: offset, stored size, original size, flags.
constexpr uint32_t kComposedEntryBytes = 16;
/// Bytes of the directory for n members ("HDR", the entries, "END").
constexpr uint64_t ComposedDirectoryBytes(uint32_t n)
{
    return uint64_t(kComposedEntryBytes) * n + 6;
}
/// File offset of the first member byte for n members.
constexpr uint64_t ComposedDataStart(uint32_t n)
{
    return kComposedHeaderBytes + ComposedDirectoryBytes(n);
}
/// Bytes of a picture member that the picture-header step scrambles.
constexpr uint32_t kPictureHeaderOffset = 16;
constexpr uint32_t kPictureHeaderLength = 8;

/// One directory entry. While building, path and buffer name the source; after reading,
/// offset is absolute in the container file.
struct TComposedEntry {
    wxString m_path;
    TMemoryBuffer* m_pBuffer = nullptr; ///< borrowed, only while building
    uint64_t m_iOffset = 0;
    uint32_t m_iStoredSize = 0;
    uint32_t m_iOriginalSize = 0;
    uint32_t m_iFlags = 0;
};

/// Outcome of reading a container's header and directory.
enum eComposedRead {
    eComposedReadOk,
    eComposedReadCannotOpen,  ///< missing or unreadable file, or a member count above the limit
    eComposedReadShort,       ///< fewer than 8 bytes: the file may still be being written
    eComposedReadNotComposed, ///< the magic is not "ZOR3"
    eComposedReadBadHeader,   ///< the directory is short, damaged, or names bytes outside the file
};

/// Opens the container at path, runs every check of its header and directory and on success
/// fills entries with absolute offsets; every member then lies inside the file. Each failure
/// logs its message ("Could not open." included) and leaves entries empty; failure callbacks
/// and retry state are the caller's.
eComposedRead ReadComposedDirectory(const wxString& path, const wxString& password,
                                    std::vector<TComposedEntry>& entries);
/// The same, opening the container in file and leaving it open on success, so that the members
/// are read from the very file whose directory was read.
eComposedRead ReadComposedDirectory(wxFile& file, const wxString& path, const wxString& password,
                                    std::vector<TComposedEntry>& entries);

/// True when the container at path has its magic and a whole directory that reads with
/// password. Writes no log line: it only chooses between passwords before the open that logs.
bool ComposedDirectoryReadsWith(const wxString& path, const wxString& password);

/// Writes the magic, count and a placeholder directory at the file's position (its start).
bool WriteComposedHeader(TFile& file, uint32_t count);
/// Sets each entry's offset to the running sum of the stored sizes before it and writes the
/// directory, scrambled with password, over the placeholder at offset 8. The file's position
/// is unchanged. False when the file cannot take it or the offsets exceed 32 bits.
bool WriteComposedDirectory(TFile& file, std::span<TComposedEntry> entries, const wxString& password);

/// The picture-header step after a file member was written at memberStart (absolute): bytes
/// 16 to 23 of the member are scrambled with the source's file name as password. When the
/// source cannot give those bytes (or the member is too short) it logs and clears
/// CONTENTFLAG_ENCRYPTED_PICTURE_HEADER from flags, and the member stays plain (true). False
/// (logged) when the scrambled bytes cannot be written: the container must not be kept. The
/// file's position is unchanged.
bool ScramblePictureHeader(TFile& file, int64_t memberStart, uint32_t storedSize, const wxString& sourcePath,
                           uint32_t& flags);
/// The reader's side: toggles bytes 16 to 23 of a member held in memory with the key made from
/// the virtual path's file name. False (nothing changed) when the member is shorter than 24 bytes.
bool UnscramblePictureHeader(std::span<uint8_t> member, const wxString& virtualPath);

/// Reads a chunk sequence from the file's position to its end marker or the end of its window,
/// unscrambling each chunk with password when scrambled, and appends the inflated bytes to out.
/// False with a log line when a chunk is truncated, too large or does not inflate.
bool ReadChunkedData(TFile& file, const wxString& password, bool scrambled, TMemoryBuffer& out);

/// value in decimal padded with zeros after the sign to width units, as the C library's "%0*ld"
/// does for the numbers of virtual paths (-1 in three units is "-01"; the engine's own format
/// would pad in front of the sign).
wxString FormatPathNumber(long value, int width);

/// path with the extension of its file name replaced (added after a "." when it has none).
wxString ReplaceFileExtension(const wxString& path, const wxString& extension);

/// Container kinds; the letter is the kind's character in virtual paths.
enum eComposedKind : int32_t {
    eComposedMain = 0,        ///< z, "zor"
    eComposedScene = 1,       ///< s, "qj"
    eComposedCharacter = 2,   ///< c, "qc"
    eComposedMovie = 3,       ///< m, "qm" (movie archives, no manager)
    eComposedSavegame = 4,    ///< g, no part extension
    eComposedInterface = 5,   ///< i, "qi"
    eComposedGame = 6,        ///< o, "qo"
    eComposedListed = 7,      ///< the project's list of containers
    eComposedListedMovie = 8, ///< a movie that is itself a file of that list
};

/// The kind's letter in typed virtual paths; z for the listed kinds and any unknown kind.
char16_t ComposedKindLetter(int32_t kind);

class TComposedFile;

/// Told that a container could not be opened, with the reason ("not found"). Runs on the
/// thread that touched the container, under the container's lock.
using TComposedFailureCallback = std::function<void(TComposedFile& file, const char* reason)>;
/// Told that a container that had failed opened again; runs like the failure callback.
using TComposedRecoveredCallback = std::function<void()>;
/// Installed by the application at start; an empty function removes it. Thread-safe.
void SetComposedFileFailureCallback(TComposedFailureCallback callback);
void SetComposedFileRecoveredCallback(TComposedRecoveredCallback callback);

/// Source path (full text) to the virtual path it was given, so a file added twice is one member.
using TComposedPathMap = THashTable<wxString, std::u16string>;

/// The manager of one container ("composed file"). Reading: Init arms it, the first access reads
/// the directory under the manager's lock, members are then served without it from copies of
/// their entries, so any thread may load members. Building (PrepareBuild, Add*, Write) runs on
/// one thread and does not lock.
class TComposedFile {
public:
    TComposedFile() = default;
    ~TComposedFile() = default;
    TComposedFile(const TComposedFile&) = delete;
    TComposedFile& operator=(const TComposedFile&) = delete;

    /// Stores path and password; number >= 0 appends "%03ld" to the path, -2 keeps it. With -1
    /// the directory is read at once and the result of Open returned; otherwise true and the
    /// read waits for the first access.
    bool Init(const wxString& path, const wxString& password, int32_t number);
    /// Reads the directory when the manager is armed or its last open failed; true when usable.
    bool Open();
    /// Number of members (0 until a directory was read).
    int32_t GetCount() const;
    /// A copy of member index's entry (absolute offset); false when index is no member.
    bool GetEntry(int32_t index, TComposedEntry& entry) const;
    /// The container file's path.
    wxString GetPath() const;
    /// Makes file a window onto member index with its flags, original size and virtual path.
    bool LoadFile(TFile& file, const wxString& virtualPath, int32_t index);
    /// Loads member index's stored bytes into memory; false (memory freed) when they cannot
    /// all be read.
    bool LoadIntoMemory(TMemoryFile& memory, const wxString& virtualPath, int32_t index);
    /// Copies member index's stored bytes into MakeTemporaryFilePath(name, extension) and
    /// returns that path in outPath.
    bool Extract(int32_t index, wxString& outPath, const wxString& name, const wxString& extension);
    /// The file extension of this kind's part files, "qj%03ld" style when the number is >= 0.
    wxString GetPartExtension() const;
    /// extension + "#k#NNN#IIIII#" with this manager's kind letter and container number
    /// (kinds 7 and 8 use z).
    wxString MakeVirtualPath(const wxString& extension, long index) const;

    /// Starts a new container: no entries, the container number, kind and header switch.
    void PrepareBuild(int32_t number, int32_t kind, bool writeHeader);
    /// The listed kinds: also sets the path; kind 8 for a movie (written without header), else 7.
    void PrepareBuild(const wxString& path, int32_t number, bool movie);
    /// Adds an existing file as a member (once per map) and gives its virtual path; false
    /// (virtualPath unchanged) when the file is missing or its name empty.
    bool AddFile(const wxString& path, wxString& virtualPath, TComposedPathMap& map, uint32_t flags);
    /// Adds a borrowed buffer that must live until Write returns; Write packs a copy, so the
    /// buffer itself is never changed. False only beyond the member limit.
    bool AddBuffer(TMemoryBuffer& buffer, const wxString& name, wxString& virtualPath, uint32_t flags);
    /// Writes the container to output (its extension replaced by GetPartExtension when that is
    /// not empty) with the password. Everything goes to a temporary file beside the output that
    /// replaces it only when every member was written: false leaves an old file untouched.
    /// report (borrowed, open) receives the member list; handler gets a progress event per member.
    bool Write(const wxString& output, const wxString& password, wxFile* report, EventHandler* handler);
    /// The same to this manager's own path with its own password.
    bool Write(wxFile* report, EventHandler* handler);
    /// After a failed Write: the file or folder it failed on (native) and the system's reason.
    wxString GetWriteFailure() const;
    /// Appends path with its extension replaced by GetPartExtension to list; false (logged)
    /// for an empty path or file name.
    bool AddPartPath(const wxString& path, std::vector<wxString>& list) const;

private:
    /// The open container whose directory is m_entries; shared by the loads in progress, which
    /// read it with positioned reads and no lock.
    struct TReader {
        wxFile file;
        /// The path it was opened from, for messages and the replacement check.
        wxString path;
        /// This process's file replacement count and the stopwatch time when the file was last
        /// known to be in place.
        mutable std::atomic<uint64_t> checkedReplacements{0};
        mutable std::atomic<int64_t> checkedAtMs{0};

        /// What a check is stamped with: this process's replacement count and the time.
        struct TCheckStamp {
            uint64_t replacements = 0;
            int64_t atMs = 0;
        };
        /// The stamp of now, read before the file is checked.
        static TCheckStamp StampNow();
        /// Whether the file may have been replaced since its last check: this process removed
        /// or renamed a file since, or another program may have (checked every 100 ms).
        bool IsReplacementCheckDue(const TCheckStamp& now) const;
        /// The file was found in place at stamp: the next check is due after it.
        void MarkChecked(const TCheckStamp& stamp) const;
    };

    /// Under the lock: opens the container when due and copies the entry at index; false
    /// for an index out of range.
    bool FetchEntryLocked(int32_t index, TComposedEntry& entry);
    /// Checks index under the lock and copies what serving it needs.
    bool FetchMember(int32_t index, TComposedEntry& entry, wxString& path, wxString& password);
    /// Checks index under the lock for a positioned read: the entry and the open container it
    /// belongs to, or (a manager whose entries come from building) no reader and the path.
    /// Copies no string while a reader is open, so a load allocates nothing here.
    bool FetchForRead(int32_t index, TComposedEntry& entry, std::shared_ptr<const TReader>& reader,
                      wxString& path);
    /// The container file was replaced or changed under reader: the next access reads the
    /// directory again (unless that happened meanwhile).
    void ReaderOutdated(const std::shared_ptr<const TReader>& reader);
    /// path followed by the virtual-path suffix of a file added as member index.
    wxString MakeMemberSuffix(const wxString& path, int32_t index) const;

    std::vector<TComposedEntry> m_entries;
    wxString m_path;
    int32_t m_iNumber = -1;
    int32_t m_iKind = eComposedMain;
    bool m_bWriteHeader = true;
    wxString m_password;
    bool m_bNeedsOpen = false;
    bool m_bFailed = false;
    wxString m_writeFailure; ///< guarded by m_lock
    std::shared_ptr<const TReader> m_pReader;
    mutable wxMutex m_lock;
};
