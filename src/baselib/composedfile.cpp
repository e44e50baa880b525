/*
 * Reads and writes the header and directory that name a container's members, and serves the
 * members through TComposedFile. A writer calls WriteComposedHeader first to reserve room, appends
 * the members, then calls WriteComposedDirectory, which needs their final sizes. For reading, Init
 * arms a manager and Open fills m_entries and m_pReader together; loads copy an entry under m_lock
 * and read the member's bytes after releasing it. LoadIntoMemory shares the open reader and renews
 * it when the container was replaced, while LoadFile and Extract open a window by path.
 */
#include "baselib/composedfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "baselib/bytes.h"
#include "baselib/encoding.h"
#include "baselib/log.h"
#include "baselib/memfile.h"
#include "baselib/stopwatch.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "platform/fs.h"

namespace {

void LogCouldNotOpen(const wxString& path, const wxString& reason)
{
    LogAt(eLogError, u"Failed to initialize the composed file '%s'. Could not open (%s).", DisplayPath(path),
          reason);
}

// Open takes this mutex while holding a manager's m_lock, so code that holds it must not go on to
// lock a manager.
std::mutex s_callbackMutex;
TComposedFailureCallback s_failureCallback;     ///< guarded by s_callbackMutex
TComposedRecoveredCallback s_recoveredCallback; ///< guarded by s_callbackMutex

// Returns a copy so that the callback runs after s_callbackMutex is released: it may then install
// another callback without deadlock.
TComposedFailureCallback GetFailureCallback()
{
    std::lock_guard<std::mutex> lock(s_callbackMutex);
    return s_failureCallback;
}

TComposedRecoveredCallback GetRecoveredCallback()
{
    std::lock_guard<std::mutex> lock(s_callbackMutex);
    return s_recoveredCallback;
}

/// ReadComposedDirectory's checks on file, which it opens; the caller closes it on failure.
eComposedRead ReadOpenDirectory(wxFile& file, const wxString& path, const wxString& password,
                                std::vector<TComposedEntry>& entries);

} // namespace

eComposedRead ReadComposedDirectory(const wxString& path, const wxString& password,
                                    std::vector<TComposedEntry>& entries)
{
    wxFile file;
    return ReadComposedDirectory(file, path, password, entries);
}

eComposedRead ReadComposedDirectory(wxFile& file, const wxString& path, const wxString& password,
                                    std::vector<TComposedEntry>& entries)
{
    entries.clear();
    const eComposedRead result = ReadOpenDirectory(file, path, password, entries);
    if (result != eComposedReadOk)
        file.Close();
    return result;
}

namespace {

// Each check makes the next one possible: the 8 header bytes give the count, the bounded count
// gives the directory's size, the file's length shows that the size is real, and the markers show
// that the password fits before an entry is decoded.
eComposedRead ReadOpenDirectory(wxFile& file, const wxString& path, const wxString& password,
                                std::vector<TComposedEntry>& entries)
{
    if (!file.Open(path, wxFile::eOpenRead)) {
        // errno is read straight after the failed Open, before another call can overwrite it.
        LogCouldNotOpen(path, FromUTF8(std::strerror(errno)));
        return eComposedReadCannotOpen;
    }

    uint8_t head[kComposedHeaderBytes];
    const size_t got = file.ReadAt(head, sizeof(head), 0);
    // The length is tested first because after a short read part of head is unset. The two cases
    // return different results: Open tries a short file again but not one with a wrong magic.
    if (got < sizeof(head) || std::memcmp(head, kComposedMagic, sizeof(kComposedMagic)) != 0) {
        // The path goes in as an argument so that a "%" in it is not taken for a conversion.
        LogAt(eLogError, u"%s", wxString(u"The file ") + DisplayPath(path) + u" is not a composed file.");
        return got < sizeof(head) ? eComposedReadShort : eComposedReadNotComposed;
    }

    const uint32_t count = ReadBigEndianU32(head + 4);
    // With at most 99999 members the directory takes at most 16 * 99999 + 6 = 1599990 bytes, so
    // the casts to uint32_t below lose nothing.
    if (count > kComposedMaxMembers) {
        LogCouldNotOpen(path, wxString::Format(u"its header names %u members, more than %u", count,
                                               static_cast<uint32_t>(kComposedMaxMembers)));
        return eComposedReadCannotOpen;
    }

    // The directory's size is checked against the bytes left before anything is allocated.
    const uint64_t directoryBytes = ComposedDirectoryBytes(count);
    const int64_t fileLength = file.Length();
    TMemoryBuffer directory;
    // For 2 members the directory has 16 * 2 + 6 = 38 bytes, so the file needs at least 46 with
    // the header. A failed Reset or a short read ends in the same error branch.
    bool complete = fileLength >= 0 && uint64_t(fileLength) - kComposedHeaderBytes >= directoryBytes;
    if (complete && directory.Reset(uint32_t(directoryBytes))) {
        const size_t read = file.ReadAt(directory.GetData(), size_t(directoryBytes), kComposedHeaderBytes);
        directory.SetLength(uint32_t(read));
        complete = read == directoryBytes;
    } else {
        complete = false;
    }
    if (!complete) {
        // The magic was read whole and is right: what is wrong is the file's length.
        LogAt(eLogError,
              u"Failed to initialize the composed file '%s'. The file is shorter than its header says: %lld "
              u"bytes, but the directory of its %ld members ends at byte %llu.",
              DisplayPath(path), static_cast<long long>(fileLength), static_cast<long>(count),
              static_cast<unsigned long long>(kComposedHeaderBytes + directoryBytes));
        return eComposedReadBadHeader;
    }

    directory.Scramble(password, nullptr, 0);
    const uint8_t* bytes = directory.GetData();
    const uint8_t* end = bytes + 3 + uint64_t(kComposedEntryBytes) * count;
    // The markers also test the password: they are compared after unscrambling, so a wrong
    // password and damaged bytes give the same result. For 2 members "END" starts at byte 35 of
    // the 38.
    if (std::memcmp(bytes, "HDR", 3) != 0 || std::memcmp(end, "END", 3) != 0) {
        LogAt(eLogError, u"Failed to initialize the composed file '%s'. Invalid header.", DisplayPath(path));
        return eComposedReadBadHeader;
    }

    const uint64_t dataStart = ComposedDataStart(count);
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = bytes + 3 + uint64_t(kComposedEntryBytes) * i;
        TComposedEntry item;
        // Stored offsets count from the first member byte and become absolute here. With 2 members
        // dataStart is 46, so a stored 100 becomes 146. The sum is 64-bit and cannot wrap, nor can
        // the one in the range check below.
        item.m_iOffset = dataStart + ReadBigEndianU32(entry);
        item.m_iStoredSize = ReadBigEndianU32(entry + 4);
        item.m_iOriginalSize = ReadBigEndianU32(entry + 8);
        item.m_iFlags = ReadBigEndianU32(entry + 12);
        // A member must lie inside the file: readers size their windows and buffers from it.
        if (item.m_iOffset + item.m_iStoredSize > uint64_t(fileLength)) {
            LogAt(eLogError,
                  u"Failed to initialize the composed file '%s'. Invalid header. Member %ld (offset %llu, "
                  u"size %lu) "
                  u"lies outside the file of %lld bytes.",
                  DisplayPath(path), static_cast<long>(i), static_cast<unsigned long long>(item.m_iOffset),
                  static_cast<unsigned long>(item.m_iStoredSize), static_cast<long long>(fileLength));
            // Members accepted before the bad one are dropped too, so the caller never gets part
            // of a directory.
            entries.clear();
            return eComposedReadBadHeader;
        }
        entries.push_back(std::move(item));
    }
    LogAt(eLogAssert, u"The composed file '%s' contains %ld files.", DisplayPath(path), static_cast<long>(count));
    return eComposedReadOk;
}

} // namespace

// Repeats the header, length and marker checks of ReadOpenDirectory, so a change of format has to
// be made in both. The entries are not looked at: after true, ReadComposedDirectory can still
// refuse a member that lies outside the file.
bool ComposedDirectoryReadsWith(const wxString& path, const wxString& password)
{
    wxFile file;
    uint8_t head[kComposedHeaderBytes];
    if (!file.Open(path, wxFile::eOpenRead) || file.ReadAt(head, sizeof(head), 0) < sizeof(head) ||
        std::memcmp(head, kComposedMagic, sizeof(kComposedMagic)) != 0)
        return false;
    const uint32_t count = ReadBigEndianU32(head + 4);
    const uint64_t directoryBytes = ComposedDirectoryBytes(count);
    const int64_t fileLength = file.Length();
    // The count is bounded before directoryBytes is cast to 32 bits. The length must reach 8
    // first, or the subtraction would wrap to a huge value and pass.
    if (count > kComposedMaxMembers || fileLength < int64_t(kComposedHeaderBytes) ||
        uint64_t(fileLength) - kComposedHeaderBytes < directoryBytes)
        return false;
    TMemoryBuffer directory;
    if (!directory.Reset(uint32_t(directoryBytes)) ||
        file.ReadAt(directory.GetData(), size_t(directoryBytes), kComposedHeaderBytes) != directoryBytes)
        return false;
    directory.SetLength(uint32_t(directoryBytes));
    directory.Scramble(password, nullptr, 0);
    const uint8_t* bytes = directory.GetData();
    return std::memcmp(bytes, "HDR", 3) == 0 &&
           std::memcmp(bytes + 3 + uint64_t(kComposedEntryBytes) * count, "END", 3) == 0;
}

// Fills the directory's place with zeros because the sizes are not known yet. count fixes where
// the first member starts (8 + 54 = byte 62 for 3 members), so WriteComposedDirectory must later
// get the same number of entries, or the directory would not fit its place.
bool WriteComposedHeader(TFile& file, uint32_t count)
{
    if (count > kComposedMaxMembers) {
        LogAt(eLogError, u"A composed file holds at most %ld files, not %ld.",
              static_cast<long>(kComposedMaxMembers), static_cast<long>(count));
        return false;
    }
    TMemoryBuffer header;
    if (!header.Reset(uint32_t(ComposedDataStart(count))))
        return false;
    std::memset(header.GetData(), 0, header.GetCapacity());
    std::memcpy(header.GetData(), kComposedMagic, sizeof(kComposedMagic));
    StoreBigEndianU32(header.GetData() + 4, count);
    header.SetLength(uint32_t(ComposedDataStart(count)));
    return file.WriteBuffer(header);
}

// Offsets follow from the sizes alone, so the members must lie back to back in the order of
// entries, right after the placeholder. Stored sizes 100, 50 and 7 give offsets 0, 100 and 150.
// These stay relative to the first member byte, unlike the absolute ones ReadComposedDirectory
// returns.
bool WriteComposedDirectory(TFile& file, std::span<TComposedEntry> entries, const wxString& password)
{
    if (entries.size() > kComposedMaxMembers || !file.IsOpened())
        return false;
    const uint32_t count = uint32_t(entries.size());
    std::vector<uint8_t> directory(size_t(ComposedDirectoryBytes(count)));
    std::memcpy(directory.data(), "HDR", 3);
    uint64_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        TComposedEntry& entry = entries[i];
        // A member's start must fit the 32-bit field; its end may lie beyond. Failing here leaves
        // the file untouched, but the entries before this one already carry new offsets.
        if (offset > UINT32_MAX) {
            LogAt(eLogError, u"The composed file '%s' grows beyond 4 GiB at member %ld.", DisplayPath(file.GetPath()),
                  static_cast<long>(i));
            return false;
        }
        entry.m_iOffset = offset;
        uint8_t* item = directory.data() + 3 + size_t(kComposedEntryBytes) * i;
        StoreBigEndianU32(item, uint32_t(offset));
        StoreBigEndianU32(item + 4, entry.m_iStoredSize);
        StoreBigEndianU32(item + 8, entry.m_iOriginalSize);
        StoreBigEndianU32(item + 12, entry.m_iFlags);
        offset += entry.m_iStoredSize;
    }
    std::memcpy(directory.data() + directory.size() - 3, "END", 3);
    ScrambleBytes(directory, password);

    wxFile& raw = file.GetFile();
    // The directory lies at the front of the file, so the current position is saved and put back,
    // after a failed write too.
    const int64_t here = raw.Tell();
    const bool ok = raw.Seek(kComposedHeaderBytes, 0) == kComposedHeaderBytes &&
                    raw.Write(directory.data(), directory.size()) == directory.size();
    raw.Seek(here, 0);
    return ok;
}

// Takes the plain bytes from the source file, scrambles them and overwrites the copy already
// stored in the container. In a PNG these eight bytes hold the width and height. After true the
// caller must look at flags to learn whether the member was scrambled or left plain.
bool ScramblePictureHeader(TFile& file, int64_t memberStart, uint32_t storedSize, const wxString& sourcePath,
                           uint32_t& flags)
{
    uint8_t bytes[kPictureHeaderLength];
    wxFile source;
    // A member shorter than the header would have its neighbour overwritten.
    bool ok = storedSize >= kPictureHeaderOffset + kPictureHeaderLength &&
              source.Open(sourcePath, wxFile::eOpenRead) &&
              source.Seek(kPictureHeaderOffset, 0) == kPictureHeaderOffset &&
              source.Read(bytes, sizeof(bytes)) == sizeof(bytes);
    source.Close();
    if (!ok) {
        LogAt(eLogError, u"Failed to read png file '%s'. Cannot encrypt header of png file in container.",
              sourcePath);
        flags &= ~CONTENTFLAG_ENCRYPTED_PICTURE_HEADER;
        return true;
    }
    // The key is the name GetName yields, so the virtual path later given to
    // UnscramblePictureHeader must yield the same name as sourcePath does here.
    ScrambleBytes(bytes, wxFileName(sourcePath).GetName());

    wxFile& raw = file.GetFile();
    const int64_t here = raw.Tell();
    const int64_t at = memberStart + kPictureHeaderOffset;
    ok = raw.Seek(at, 0) == at && raw.Write(bytes, 4) == 4 && raw.Seek(at + 4, 0) == at + 4 &&
         raw.Write(bytes + 4, 4) == 4;
    // The seek stands before ok so that the position is restored even when a write failed.
    ok = raw.Seek(here, 0) == here && ok;
    // The flag would make a loader scramble a header that is plain (or half written).
    if (!ok)
        LogAt(eLogError, u"Failed to write the scrambled header of png file '%s' into the container.",
              sourcePath);
    return ok;
}

bool UnscramblePictureHeader(std::span<uint8_t> member, const wxString& virtualPath)
{
    if (member.size() < kPictureHeaderOffset + kPictureHeaderLength)
        return false;
    // Scrambling twice with one key restores the bytes, hence the same call as on the writer's
    // side. Running it again on the same member would scramble the header once more.
    ScrambleBytes(member.subspan(kPictureHeaderOffset, kPictureHeaderLength),
                  wxFileName(virtualPath).GetName());
    return true;
}

// A piece is an 8-byte header (original length, then stored length, both big-endian) followed by
// the stored bytes. Pieces are appended as they are decoded and out is not cleared first, so after
// false it may hold the pieces before the bad one.
bool ReadChunkedData(TFile& file, const wxString& password, bool scrambled, TMemoryBuffer& out)
{
    TMemoryBuffer chunk;
    for (;;) {
        uint8_t header[8];
        const size_t got = file.Read(header, sizeof(header));
        // Nothing left at a piece boundary is a normal end; 1 to 7 bytes are a header cut short.
        if (got == 0)
            return true;
        if (got < sizeof(header)) {
            LogAt(eLogError, u"Invalid chunk, file is corrupt.");
            return false;
        }
        const uint32_t originalLength = ReadBigEndianU32(header);
        const uint32_t storedLength = ReadBigEndianU32(header + 4);
        // Tested before the limits, so the marker is not measured as a length and the stored
        // length beside it is ignored.
        if (originalLength == kChunkEndMarker)
            return true;
        if (storedLength > kChunkPieceSize) {
            LogAt(eLogError,
                  u"Invalid chunk size, compressed chunk size is %d, maximum chunk size is %d. File is "
                  u"corrupt.",
                  storedLength, kChunkPieceSize);
            return false;
        }
        // No writer makes pieces above the limit; a larger claim is damage.
        if (originalLength > kChunkPieceSize) {
            LogAt(eLogError,
                  u"Invalid chunk size, uncompressed chunk size is %d, maximum chunk size is %d. File is "
                  u"corrupt.",
                  originalLength, kChunkPieceSize);
            return false;
        }
        // Checked before the block is allocated. An unknown file length counts as nothing left, so
        // a piece with stored bytes is then refused.
        const int64_t left = file.GetLength() >= 0 ? file.GetLength() - file.Tell() : 0;
        if (int64_t(storedLength) > left) {
            LogAt(eLogError,
                  u"Invalid chunk size, expected chunk size is %d, read chunk size is %d. File is corrupt.",
                  storedLength, static_cast<long long>(left));
            return false;
        }
        if (!chunk.Reset(storedLength))
            return false;
        const size_t read = file.Read(chunk.GetData(), storedLength);
        chunk.SetLength(uint32_t(read));
        if (read < storedLength) {
            LogAt(eLogError,
                  u"Invalid chunk size, expected chunk size is %d, read chunk size is %d. File is corrupt.",
                  storedLength, static_cast<unsigned long>(read));
            return false;
        }
        // Unscrambling has to come before inflating, as it is the compressed bytes that are
        // scrambled.
        if (scrambled)
            chunk.Scramble(password, nullptr, 0);
        if (!chunk.Decompress(originalLength)) {
            LogAt(eLogError, u"Failed to uncompress buffer of project file. File is corrupt.");
            return false;
        }
        // Doubling keeps many chunks linear without the fixed growth step's large first block.
        const uint64_t needed = uint64_t(out.GetLength()) + chunk.GetLength();
        // With 900 of 1000 bytes used and a piece of 300, needed is 1200 and 2000 are reserved;
        // from a capacity of 100 a need of 1200 reserves just 1200. The doubled size is capped at
        // UINT32_MAX, and a need above that fails.
        if (needed > out.GetCapacity() &&
            (needed > UINT32_MAX || !out.Reserve(uint32_t(std::min<uint64_t>(
                                        std::max<uint64_t>(needed, 2ull * out.GetCapacity()), UINT32_MAX)))))
            return false;
        if (chunk.GetLength() && out.Append(chunk.GetData(), chunk.GetLength()) != chunk.GetLength())
            return false;
    }
}

// A call under way on another thread uses its own copy, so the old callback may still be running
// when this returns; what it refers to must live until then.
void SetComposedFileFailureCallback(TComposedFailureCallback callback)
{
    std::lock_guard<std::mutex> lock(s_callbackMutex);
    s_failureCallback = std::move(callback);
}

void SetComposedFileRecoveredCallback(TComposedRecoveredCallback callback)
{
    std::lock_guard<std::mutex> lock(s_callbackMutex);
    s_recoveredCallback = std::move(callback);
}

// width is a minimum: 5 in three units is "005", but 1234 stays "1234", so a field can be longer
// than its width. text holds 31 characters, ample for the widths 3 and 5 used by MakeVirtualPath.
wxString FormatPathNumber(long value, int width)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%0*ld", width, value);
    return FromUTF8(text);
}

// A dot counts only after the last separator: "a.b/name" with "qj" gives "a.b/name.qj", while
// "a/data.zor" gives "a/data.qj". A name ending in a dot keeps that one dot.
wxString ReplaceFileExtension(const wxString& path, const wxString& extension)
{
    const size_t separator = path.find_last_of(u"\\/");
    const size_t nameStart = separator == wxString::npos ? 0 : separator + 1;
    const size_t dot = path.rfind(u'.');
    if (dot == wxString::npos || dot < nameStart)
        return path + u'.' + extension;
    return wxString(path.substr(0, dot + 1)) + extension;
}

char16_t ComposedKindLetter(int32_t kind)
{
    // Indexed by eComposedKind, so the letters must stay in the order of the enum: kind 3 gives
    // 'm', kind 6 gives 'o'.
    static constexpr char16_t kLetters[] = u"zscmgio";
    return kind >= eComposedMain && kind <= eComposedGame ? kLetters[kind] : u'z';
}

// number shapes the path here and chooses when to read; m_iNumber, which GetPartExtension and
// MakeVirtualPath use, is not set. Open locks m_lock again while it is held here, so the lock must
// be one its owner can re-enter.
bool TComposedFile::Init(const wxString& path, const wxString& password, int32_t number)
{
    wxMutexLocker lock(m_lock);
    m_path = path;
    m_password = password;
    // Loads in progress hold their own reference, so the old file stays open until the last of
    // them ends.
    m_pReader.reset();
    // The number goes after the extension, which ends the path: "data.qj" becomes "data.qj005".
    if (number >= 0)
        m_path += wxString::Format(u"%03ld", static_cast<long>(number));
    m_bNeedsOpen = true;
    if (number == -1)
        return Open();
    return true;
}

namespace
{

/// How long a replacement of a container by another program may go unnoticed: checking the
/// file's status costs a system call, a noticeable part of loading a small member.
constexpr int64_t kForeignReplacementCheckMs = 100;

} // namespace

TComposedFile::TReader::TCheckStamp TComposedFile::TReader::StampNow()
{
    return TCheckStamp{PlatformFileReplacements(), StopWatchNow()};
}

// Relaxed order is enough: IsReplacementCheckDue judges the two values separately, and they guard
// no other data.
void TComposedFile::TReader::MarkChecked(const TCheckStamp& stamp) const
{
    checkedReplacements.store(stamp.replacements, std::memory_order_relaxed);
    checkedAtMs.store(stamp.atMs, std::memory_order_relaxed);
}

// Checked at 1000 ms, the file is not due at 1099 but is at 1100. A negative difference arises
// when another thread stores a later stamp after this one took its own; it counts as due, which
// costs just one more check.
bool TComposedFile::TReader::IsReplacementCheckDue(const TCheckStamp& now) const
{
    const int64_t since = now.atMs - checkedAtMs.load(std::memory_order_relaxed);
    return now.replacements != checkedReplacements.load(std::memory_order_relaxed) || since < 0 ||
           since >= kForeignReplacementCheckMs;
}

// m_bNeedsOpen means the directory is to be read, m_bFailed that the last attempt could not open
// the file; either one makes the next access read again. The callbacks run with m_lock held, so a
// slow one holds up other threads that use this container.
bool TComposedFile::Open()
{
    wxMutexLocker lock(m_lock);
    if (!m_bNeedsOpen && !m_bFailed)
        return true;

    // A new reader for each attempt, because loads in progress may still be reading through the
    // old one.
    auto reader = std::make_shared<TReader>();
    reader->path = m_path;
    // Stamped before opening: a replacement while the directory is read makes the first load check.
    reader->MarkChecked(TReader::StampNow());
    const eComposedRead result = ReadComposedDirectory(reader->file, m_path, m_password, m_entries);
    // Dropped after a failure as well: ReadComposedDirectory has then emptied m_entries, and a
    // reader must not outlive the entries that belong to it.
    m_pReader.reset();
    if (result == eComposedReadOk)
        m_pReader = std::move(reader);
    switch (result) {
    case eComposedReadOk:
        break;
    case eComposedReadCannotOpen:
        // This flag keeps the retries going although m_bNeedsOpen is cleared below, so the failure
        // callback can run again on each access until the file opens.
        m_bFailed = true;
        if (const TComposedFailureCallback callback = GetFailureCallback())
            callback(*this, "not found");
        m_bNeedsOpen = false;
        return false;
    case eComposedReadShort:
        // The file may still be being written: the next access tries again.
        m_bNeedsOpen = true;
        return false;
    case eComposedReadNotComposed:
    case eComposedReadBadHeader:
        // Unlike a short file, this does not arm another read. m_entries is empty, so the index
        // check refuses the members.
        m_bNeedsOpen = false;
        return false;
    }

    // Cleared even without a listener, or every later access would read the directory again.
    if (m_bFailed) {
        m_bFailed = false;
        if (const TComposedRecoveredCallback callback = GetRecoveredCallback())
            callback();
    }
    m_bNeedsOpen = false;
    return true;
}

// Does not open the container, so an armed manager reports what it held before; GetEntry behaves
// the same.
int32_t TComposedFile::GetCount() const
{
    wxMutexLocker lock(m_lock);
    return int32_t(m_entries.size());
}

bool TComposedFile::GetEntry(int32_t index, TComposedEntry& entry) const
{
    wxMutexLocker lock(m_lock);
    if (index < 0 || size_t(index) >= m_entries.size())
        return false;
    entry = m_entries[size_t(index)];
    return true;
}

wxString TComposedFile::GetPath() const
{
    wxMutexLocker lock(m_lock);
    return m_path;
}

// The caller must hold m_lock, or another thread could refill m_entries between the check and the
// copy. Open's result is not needed: a failed read leaves m_entries empty and the index check then
// fails.
bool TComposedFile::FetchEntryLocked(int32_t index, TComposedEntry& entry)
{
    if (m_bNeedsOpen || m_bFailed)
        Open();
    if (index < 0 || size_t(index) >= m_entries.size())
        return false;
    entry = m_entries[size_t(index)];
    return true;
}

bool TComposedFile::FetchMember(int32_t index, TComposedEntry& entry, wxString& path, wxString& password)
{
    wxMutexLocker lock(m_lock);
    if (!FetchEntryLocked(index, entry))
        return false;
    path = m_path;
    password = m_password;
    return true;
}

bool TComposedFile::FetchForRead(int32_t index, TComposedEntry& entry, std::shared_ptr<const TReader>& reader,
                                 wxString& path)
{
    wxMutexLocker lock(m_lock);
    if (!FetchEntryLocked(index, entry))
        return false;
    // The entry and the reader are taken under one lock, so the offset always belongs to the file
    // it is used on. The shared pointer keeps that file open even if the manager moves on to a
    // newer one.
    reader = m_pReader;
    if (!reader)
        path = m_path;
    return true;
}

void TComposedFile::ReaderOutdated(const std::shared_ptr<const TReader>& reader)
{
    wxMutexLocker lock(m_lock);
    // If another thread has already reopened the container, m_pReader differs and the fresh
    // directory is not read a second time.
    if (m_pReader == reader)
        m_bNeedsOpen = true;
}

bool TComposedFile::LoadFile(TFile& file, const wxString& virtualPath, int32_t index)
{
    TComposedEntry entry;
    wxString path;
    wxString password;
    if (!FetchMember(index, entry, path, password))
        return false;
    LogAt(eLogAssert, u"Loading file '%s' from composed file '%s'.", DisplayVirtualPath(virtualPath), DisplayPath(path));
    const bool ok = file.OpenWindow(path, password, int64_t(entry.m_iOffset), entry.m_iStoredSize);
    // Set whether or not the window opened, so callers must go by the returned value.
    file.SetContentFlags(entry.m_iFlags);
    file.SetMemberSize(entry.m_iOriginalSize);
    file.SetVirtualPath(virtualPath);
    return ok;
}

// Delivers the bytes as stored: the entry's flags are not applied, so unscrambling and inflating
// are left to the caller.
bool TComposedFile::LoadIntoMemory(TMemoryFile& memory, const wxString& virtualPath, int32_t index)
{
    TComposedEntry entry;
    wxString byPathName;
    std::shared_ptr<const TReader> reader;
    // The container stays open: a member costs one positioned read, and a status query when
    // the container may have been replaced. A container replaced since its directory was read
    // is read anew, once per load at most; the members always come from the file whose
    // directory named them. A container changed in place is read as it is now, as a new open
    // would.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The second pass fetches the entry again, since a replaced container may hold the member
        // elsewhere or no longer have that index. Should the file be replaced once more, the loop
        // ends with an entry and a reader that still match each other.
        if (!FetchForRead(index, entry, reader, byPathName))
            return false;
        if (!reader)
            break;
        // Marked only once the file is found in place, so that a load running beside a check
        // that finds it replaced checks too rather than reading the old file.
        const TReader::TCheckStamp now = TReader::StampNow();
        if (!reader->IsReplacementCheckDue(now))
            break;
        if (!reader->file.WasReplaced()) {
            reader->MarkChecked(now);
            break;
        }
        if (!FileExists(reader->path))
            return false; // gone: no file to read, as for a failed open
        ReaderOutdated(reader);
    }
    // A manager whose entries come from building its container reads the file by its path.
    wxFile byPath;
    if (!reader && !byPath.Open(byPathName, wxFile::eOpenRead))
        return false;
    const wxFile& input = reader ? reader->file : byPath;
    const wxString& path = reader ? reader->path : byPathName;

    // The size is the member's exactly; a block from an earlier, larger load is reused.
    const uint32_t size = entry.m_iStoredSize;
    // AllocateExact takes a signed 32-bit size; a stored size of 3000000000 would turn negative in
    // the cast, so it is refused first.
    if (size > uint32_t(INT32_MAX) || !memory.AllocateExact(int32_t(size))) {
        memory.Free();
        LogAt(eLogError, u"Memory for memory file %s with length %d could not be reserved", DisplayVirtualPath(virtualPath),
              static_cast<long long>(size));
        return false;
    }
    // An empty member skips the read: total and size are both 0 and the load succeeds.
    const size_t total = size ? input.ReadAt(memory.GetData(), size, int64_t(entry.m_iOffset)) : 0;
    if (total < size) {
        // The container shrank since its directory was read; a partial member is no member.
        memory.Free();
        LogAt(eLogError, u"Could not read file '%s' from composed file '%s': %ld of %ld bytes.",
              DisplayVirtualPath(virtualPath), DisplayPath(path), static_cast<long>(total), static_cast<long>(size));
        return false;
    }
    return true;
}

// outPath is assigned last, so it keeps its old value on failure.
bool TComposedFile::Extract(int32_t index, wxString& outPath, const wxString& name, const wxString& extension)
{
    TComposedEntry entry;
    wxString path;
    wxString password;
    if (!FetchMember(index, entry, path, password))
        return false;
    TFile member;
    if (!member.OpenWindow(path, password, int64_t(entry.m_iOffset), entry.m_iStoredSize))
        return false;
    const wxString target = MakeTemporaryFilePath(name, extension);
    if (target.empty() || !member.CopyTo(target))
        return false;
    outPath = target;
    return true;
}

wxString TComposedFile::GetPartExtension() const
{
    // One entry per eComposedKind, in the order of the enum; a new kind needs an entry here and a
    // new upper bound in the check below.
    static constexpr const char16_t* kExtensions[] = {u"zor", u"qj", u"qc", u"qm", u"", u"qi", u"qo", u"", u""};
    if (m_iKind < eComposedMain || m_iKind > eComposedListedMovie) {
        Assert(false, "false", "composedfile", __LINE__);
        return {};
    }
    wxString extension = kExtensions[m_iKind];
    const bool numbered = m_iKind == eComposedScene || m_iKind == eComposedCharacter ||
                          m_iKind == eComposedMovie || m_iKind == eComposedInterface;
    // A scene with number 5 gives "qj005", and with -1 plain "qj". The main and game kinds ignore
    // the number.
    if (numbered && m_iNumber >= 0)
        extension += wxString::Format(u"%03ld", static_cast<long>(m_iNumber));
    return extension;
}

// For extension "png", a scene container with number 5 and index 12 this gives "png#s#005#00012#";
// a main container with number -1 gives "png#z#-01#00012#".
wxString TComposedFile::MakeVirtualPath(const wxString& extension, long index) const
{
    return extension + u'#' + ComposedKindLetter(m_iKind) + u'#' + FormatPathNumber(m_iNumber, 3) + u'#' +
           FormatPathNumber(index, 5) + u'#';
}
