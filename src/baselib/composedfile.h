#pragma once
// The container ("composed file") format: the "ZOR3" header, the directory
// scrambled with the container password, member placement, the picture-header
// step and the decoding of chunk sequences. Members are produced by
// TFile::PasteFile / TFile::PasteBuffer; the manager that serves members and
// the builder that collects them are built on these functions.

#include <cstdint>
#include <span>
#include <vector>

#include "baselib/file.h"
#include "baselib/membuffer.h"
#include "baselib/wxstring.h"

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

/// Writes the magic, count and a placeholder directory at the file's position (its start).
bool WriteComposedHeader(TFile& file, uint32_t count);
/// Sets each entry's offset to the running sum of the stored sizes before it and writes the
/// directory, scrambled with password, over the placeholder at offset 8. The file's position
/// is unchanged. False when the file cannot take it or the offsets exceed 32 bits.
bool WriteComposedDirectory(TFile& file, std::span<TComposedEntry> entries, const wxString& password);

/// The picture-header step after a file member was written at memberStart (absolute): bytes
/// 16 to 23 of the member are scrambled with the source's file name as password. When the
/// source cannot give those bytes (or the member is too short) it logs and clears
/// CONTENTFLAG_ENCRYPTED_PICTURE_HEADER from flags. The file's position is unchanged.
void ScramblePictureHeader(TFile& file, int64_t memberStart, uint32_t storedSize, const wxString& sourcePath,
                           uint32_t& flags);
/// The reader's side: toggles bytes 16 to 23 of a member held in memory with the key made from
/// the virtual path's file name. False (nothing changed) when the member is shorter than 24 bytes.
bool UnscramblePictureHeader(std::span<uint8_t> member, const wxString& virtualPath);

/// Reads a chunk sequence from the file's position to its end marker or the end of its window,
/// unscrambling each chunk with password when scrambled, and appends the inflated bytes to out.
/// False with a log line when a chunk is truncated, too large or does not inflate.
bool ReadChunkedData(TFile& file, const wxString& password, bool scrambled, TMemoryBuffer& out);
