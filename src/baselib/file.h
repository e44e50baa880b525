#pragma once
// Uniform access to data in a plain file or inside a container: TFile reads a
// whole file or a window of one (a member) and carries the member's content
// flags and password; it also writes files and produces container members in
// their stored form. TKroFile adds what the project readers need: the binary
// magic and the data versions. Reading containers' directories is elsewhere.

#include <cstddef>
#include <cstdint>

#include "baselib/membuffer.h"
#include "baselib/wxfile.h"
#include "baselib/wxstring.h"

/// Content flags of container members and of the project files.
constexpr uint32_t CONTENTFLAG_COMPRESSED = 0x01;
constexpr uint32_t CONTENTFLAG_ENCRYPTED = 0x02;
constexpr uint32_t CONTENTFLAG_ENCRYPTED_HEADER = 0x04;
constexpr uint32_t CONTENTFLAG_ENCRYPTED_PICTURE_HEADER = 0x08;
constexpr uint32_t CONTENTFLAG_CHUNKED = 0x10;

/// Source bytes per chunk, and the most stored bytes a reader accepts in one chunk.
constexpr uint32_t kChunkPieceSize = 2u * 1024u * 1024u;
/// First word of the header that ends a chunk sequence (the second word is 0).
constexpr uint32_t kChunkEndMarker = 0xffeeffeeu;
/// Step of bulk reads and copies.
constexpr uint32_t kFileCopyStep = 512u * 1024u;
/// Bytes that CONTENTFLAG_ENCRYPTED_HEADER and ScrambleFileHead cover.
constexpr uint32_t kScrambledHeadLength = 300;

class TFile {
public:
    enum eMode { eModeClosed = 0, eModeRead = 1, eModeWrite = 2 };

    TFile() = default;
    virtual ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    /// Opens a whole file for reading; an open file is closed first. The path is stored either way.
    bool Open(const wxString& path);
    /// Opens size bytes at offset of the file as the readable window; refuses windows outside the file.
    bool OpenWindow(const wxString& path, const wxString& password, int64_t offset, int64_t size);
    /// Creates (or truncates) a file for writing.
    bool Create(const wxString& path);
    /// Flushes and closes.
    void Close();
    bool IsOpened() const { return m_file.IsOpened(); }
    int GetMode() const { return m_iMode; }

    /// Reads up to n bytes of the window from the position; 0 at its end or on failure.
    size_t Read(void* buffer, size_t n);
    /// True when the byte was read.
    bool ReadByte(uint8_t& value);
    /// Two bytes, most significant first; true when both were read.
    bool ReadU16BE(uint16_t& value);
    /// Four bytes, most significant first; true when all were read.
    bool ReadU32BE(uint32_t& value);
    /// origin 0: to offset; 1: by offset; 2: offset bytes back from the end of the window.
    /// A position before the window's start becomes 0. False when closed or the seek fails.
    bool Seek(int64_t offset, int origin = 0);
    /// Position within the window (bytes written in writing mode); 0 when closed.
    int64_t Tell() const { return IsOpened() ? m_iPosition : 0; }
    /// Length of the file or window; -1 when unknown (writing, or not opened).
    int64_t GetLength() const { return m_fileLength; }
    /// True at or past the end of the window (or of the file when the length is unknown).
    bool Eof() const;
    /// Replaces buffer's content with up to n bytes (0: all) from the position to the window's
    /// end; returns the count.
    uint32_t ReadAll(TMemoryBuffer& buffer, uint32_t n = 0);
    /// Copies the window's stored bytes (no decoding) into a new file at target.
    bool CopyTo(const wxString& target);

    wxFile& GetFile() { return m_file; }
    const wxString& GetPath() const { return m_path; }
    const wxString& GetVirtualPath() const { return m_virtualPath; }
    /// Stores the path normalised to backslashes.
    void SetVirtualPath(const wxString& path);
    /// The container's password (empty for plain files).
    const wxString& GetPassword() const { return m_password; }
    void SetContentFlags(uint32_t flags) { m_iFlags = flags; }
    uint32_t GetContentFlags() const { return m_iFlags; }
    /// The member's original size from the directory; stored only.
    void SetMemberSize(uint32_t size) { m_iMemberSize = int64_t(int32_t(size)); }
    int64_t GetMemberSize() const { return m_iMemberSize; }
    bool IsCompressed() const { return m_iFlags & CONTENTFLAG_COMPRESSED; }
    bool IsScrambled() const { return m_iFlags & CONTENTFLAG_ENCRYPTED; }
    bool HasScrambledPictureHeader() const { return m_iFlags & CONTENTFLAG_ENCRYPTED_PICTURE_HEADER; }
    bool IsChunked() const { return m_iFlags & CONTENTFLAG_CHUNKED; }

    /// Writes the buffer at the file's position; counts it in the position unless keepPosition.
    /// True when every byte was written.
    bool WriteBuffer(const TMemoryBuffer& buffer, bool keepPosition = false);
    /// Appends a container member made from the file source in the stored form flags ask for;
    /// storedSize receives the bytes it occupies. False when the source cannot be read or
    /// packed (a chunked member still gets its end marker).
    bool PasteFile(const wxString& source, const wxString& password, uint32_t flags, uint32_t& storedSize);
    /// The same from a buffer, which is compressed (0x01) and scrambled (0x02) in place.
    bool PasteBuffer(TMemoryBuffer& buffer, const wxString& password, uint32_t flags, uint32_t& storedSize);

private:
    bool WriteBytes(const void* data, size_t count);
    /// One chunk (header and packed data); a piece whose packed form would exceed
    /// kChunkPieceSize is split so every reader accepts it.
    bool WriteChunk(const uint8_t* data, uint32_t count, const wxString& password, bool scramble,
                    uint32_t& storedSize);
    /// Repositions the low-level file at start + position.
    void SyncPosition();

    wxFile m_file;
    wxString m_path;
    wxString m_virtualPath;
    int m_iMode = eModeClosed;
    uint32_t m_iFlags = 0;
    int64_t m_iStart = 0;
    int64_t m_iPosition = 0;
    int64_t m_fileLength = -1;
    int64_t m_iMemberSize = 0;
    wxString m_password;
};

/// A project file: knows whether it is binary ("ZBIN") and the data versions read and written.
class TKroFile : public TFile {
public:
    TKroFile() = default;
    ~TKroFile() override = default;

    /// Unless already binary: reads four bytes and sets binary when they are "ZBIN"; then
    /// (when open) rewinds to the window's first byte.
    void ReadMagic();
    bool IsBinary() const { return m_bBinary; }
    void SetVersions(int32_t readVersion, int32_t writeVersion)
    {
        m_iReadVersion = readVersion;
        m_iWriteVersion = writeVersion;
    }
    int32_t GetReadVersion() const { return m_iReadVersion; }
    int32_t GetWriteVersion() const { return m_iWriteVersion; }
    /// from <= version and (to == -1 or version < to), on the write version when writing,
    /// else on the read version.
    bool IsVersionInRange(int32_t from, int32_t to) const;
    /// The savegame flag.
    void SetFlag(uint8_t flag) { m_iSavegameFlag = flag; }
    uint8_t GetFlag() const { return m_iSavegameFlag; }
    void SetText(const wxString& text) { m_text = text; }
    const wxString& GetText() const { return m_text; }

private:
    bool m_bBinary = false;
    int32_t m_iReadVersion = -1;
    int32_t m_iWriteVersion = -1;
    uint8_t m_iSavegameFlag = 0;
    wxString m_text;
};

/// Last modification of the file in seconds since 1970; 0 when unknown.
int64_t GetFileModificationTime(const wxString& path);
/// Toggles the scrambled state of the first 300 bytes of a file in place.
bool ScrambleFileHead(const wxString& path, const wxString& password);
