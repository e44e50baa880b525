/*
 * Gives reads, seeks and writes a position relative to the start of a window, so a member inside a
 * container is handled like a plain file. The opening methods close what was open and set mode,
 * start, position and length together, and the later calls rely on those four agreeing. Reading
 * tracks the position by the bytes obtained and keeps the low-level file at start plus position.
 * The writing side takes a source through compressing, then scrambling, then writing, and reports
 * the stored size to the caller. Pasting works only in writing mode, so Create must come first.
 */
#include "baselib/file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "baselib/bytes.h"
#include "baselib/log.h"

TFile::~TFile()
{
    Close();
}

bool TFile::Open(const wxString& path)
{
    Close();
    m_path = path;
    if (!m_file.Open(path, wxFile::eOpenRead))
        return false;
    m_iMode = eModeRead;
    m_iStart = 0;
    m_iPosition = 0;
    m_fileLength = m_file.Length();
    return true;
}

bool TFile::OpenWindow(const wxString& path, const wxString& password, int64_t offset, int64_t size)
{
    if (!Open(path))
        return false;
    m_password = password;
    // Kept in a local because m_fileLength is about to become the window's size. The test below
    // subtracts rather than adds so that it cannot overflow: in a file of 100 bytes, offset 90
    // with size 20 is refused because 20 > 10.
    const int64_t realLength = m_fileLength;
    // A window reaching outside the file would make every later read and size wrong.
    if (offset < 0 || size < 0 || realLength < 0 || offset > realLength || size > realLength - offset) {
        LogAt(eLogError,
              u"Failed to open '%s': the window at offset %lld of %lld bytes lies outside the file of %lld "
              u"bytes.",
              path, static_cast<long long>(offset), static_cast<long long>(size),
              static_cast<long long>(realLength));
        // Open has already made the whole file readable, so it must be closed here, or the refused
        // window would leave the entire file open to reads.
        Close();
        return false;
    }
    // From here on positions count from the window: with offset 100, position 5 is byte 105 of the
    // file. Open left the low-level file at its first byte, hence the SyncPosition once start and
    // position are set.
    m_iStart = offset;
    m_fileLength = size;
    m_iPosition = 0;
    SyncPosition();
    return true;
}

bool TFile::Create(const wxString& path)
{
    Close();
    m_path = path;
    if (!m_file.Open(path, wxFile::eOpenWrite))
        return false;
    m_iMode = eModeWrite;
    m_iStart = 0;
    m_iPosition = 0;
    // No length is known while writing. The negative value turns off the window tests in Read and
    // Eof and makes ReadAll refuse.
    m_fileLength = -1;
    return true;
}

void TFile::Close()
{
    if (m_iMode != eModeClosed) {
        // Only written data has anything to flush; a read handle cannot be flushed.
        if (m_iMode == eModeWrite)
            m_file.Flush();
        m_file.Close();
    }
    m_iMode = eModeClosed;
}

void TFile::SyncPosition()
{
    m_file.Seek(m_iStart + m_iPosition, 0);
}

size_t TFile::Read(void* buffer, size_t n)
{
    // With a negative length this test is skipped, and only the low-level end of file stops the
    // read.
    if (m_fileLength >= 0 && m_iPosition >= m_fileLength)
        return 0;
    if (!m_file.IsOpened() || m_file.Eof())
        return 0;
    // Trims the request to the window: at position 8 of a window of 10 bytes, a request for 4
    // reads 2. Without this, a member's reader would run on into the bytes that follow it in the
    // container.
    if (m_fileLength >= 0)
        n = size_t(std::min<int64_t>(int64_t(n), m_fileLength - m_iPosition));
    const size_t got = m_file.Read(buffer, n);
    // GetFile lets a caller open the low-level file directly, which leaves the mode closed; for
    // such a file no position is tracked here.
    if (m_iMode != eModeClosed) {
        m_iPosition += int64_t(got);
        SyncPosition();
    }
    return got;
}

bool TFile::ReadByte(uint8_t& value)
{
    return Read(&value, 1) == 1;
}

bool TFile::ReadU16BE(uint16_t& value)
{
    // On a short read value keeps its old content, but the position has still moved past the byte
    // that was read. Bytes 0x12 0x34 give 0x1234.
    uint8_t bytes[2];
    if (Read(bytes, 2) != 2)
        return false;
    value = uint16_t((bytes[0] << 8) | bytes[1]);
    return true;
}

bool TFile::ReadU32BE(uint32_t& value)
{
    uint8_t bytes[4];
    if (Read(bytes, 4) != 4)
        return false;
    // Each of the upper bytes is widened before its shift, so a first byte of 0x80 or more does
    // not end up in the sign bit of an int.
    value = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    return true;
}

bool TFile::Seek(int64_t offset, int origin)
{
    if (!IsOpened())
        return false;
    int64_t position;
    switch (origin) {
    case 0:
        position = offset;
        break;
    case 1:
        position = m_iPosition + offset;
        break;
    // Every origin other than 0 and 1 counts back from the end: offset 10 in a window of 100 bytes
    // gives position 90.
    default:
        position = m_fileLength - offset;
        break;
    }
    // Only the lower side is clamped. A position past the end is accepted, and Read then returns 0
    // while Eof is true.
    m_iPosition = std::max<int64_t>(position, 0);
    return m_file.Seek(m_iStart + m_iPosition, 0) != -1;
}

bool TFile::Eof() const
{
    if (m_fileLength >= 0 && m_iPosition >= m_fileLength)
        return true;
    return !m_file.IsOpened() || m_file.Eof();
}

uint32_t TFile::ReadAll(TMemoryBuffer& buffer, uint32_t n)
{
    if (m_fileLength < 0) {
        Assert(false, "m_fileLength >= 0", "file", __LINE__);
        buffer.Clear();
        return 0;
    }
    // A seek may have gone past the end, which would make the difference negative.
    const int64_t remaining = std::max<int64_t>(m_fileLength - m_iPosition, 0);
    // With 10 bytes left, n = 0 gives 10, n = 4 gives 4 and n = 20 gives 10. The cap is there
    // because the count is returned in 32 bits.
    const uint32_t amount =
        uint32_t(std::min<int64_t>(n != 0 ? std::min<int64_t>(n, remaining) : remaining, UINT32_MAX));
    if (!buffer.Reset(amount))
        return 0;

    uint32_t total = 0;
    // Reads straight from the low-level file without repositioning after each step; this works
    // because the reads follow one another and amount never exceeds the rest of the window.
    while (total < amount && m_iPosition < m_fileLength) {
        if (!m_file.IsOpened() || m_file.Eof())
            break;
        const uint32_t step = std::min(kFileCopyStep, amount - total);
        const size_t got = m_file.Read(buffer.GetData() + total, step);
        m_iPosition += int64_t(got);
        total += uint32_t(got);
        if (got < step)
            break;
    }
    // A short read ends the loop early, so the length is cut to the bytes received and the unread
    // tail does not count as content.
    buffer.SetLength(total);
    return total;
}

bool TFile::CopyTo(const wxString& target)
{
    // Copies from the window's start wherever the caller had read to. The position is not restored
    // afterwards.
    m_iPosition = 0;
    SyncPosition();
    wxFile out;
    if (!out.Open(target, wxFile::eOpenWrite))
        return false;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kFileCopyStep]);
    if (!block)
        return false;
    size_t got;
    while ((got = Read(block.get(), kFileCopyStep)) > 0) {
        if (out.Write(block.get(), got) != got)
            return false;
    }
    out.Close();
    return true;
}

void TFile::SetVirtualPath(const wxString& path)
{
    m_virtualPath = path;
    NormalizePath(m_virtualPath);
}

bool TFile::WriteBytes(const void* data, size_t count)
{
    if (count == 0)
        return true;
    const size_t written = m_file.Write(data, count);
    // Bytes of a partial write count too, so the position matches what reached the file even when
    // the call fails.
    m_iPosition += int64_t(written);
    return written == count;
}

bool TFile::WriteBuffer(const TMemoryBuffer& buffer, bool keepPosition)
{
    if (buffer.GetLength() == 0)
        return true;
    const size_t written = m_file.Write(buffer.GetData(), buffer.GetLength());
    if (!keepPosition)
        m_iPosition += int64_t(written);
    return written == buffer.GetLength();
}

bool TFile::WriteChunk(const uint8_t* data, uint32_t count, const wxString& password, bool scramble,
                       uint32_t& storedSize)
{
    // Packing happens in a copy, so data is still intact if the piece has to be split and packed
    // again.
    TMemoryBuffer packed;
    if (!packed.Reset(count) || packed.Append(data, count) != count || !packed.Compress())
        return false;
    // The size is checked before anything is written, so an oversized attempt leaves no trace in
    // the file. A full 2 MB piece that will not deflate becomes two chunks of 1 MB source each,
    // with their own headers. The test for count > 1 ends the recursion.
    if (packed.GetLength() > kChunkPieceSize && count > 1) {
        // Data that does not deflate grows a little; halves always stay under the readers' limit.
        const uint32_t half = count / 2;
        return WriteChunk(data, half, password, scramble, storedSize) &&
               WriteChunk(data + half, count - half, password, scramble, storedSize);
    }
    // Scrambling comes after compressing, so a reader has to undo them in the opposite order. The
    // header below stays unscrambled: source size first, then packed size.
    if (scramble)
        packed.Scramble(password, nullptr, 0);
    uint8_t header[8];
    StoreBigEndianU32(header, count);
    StoreBigEndianU32(header + 4, packed.GetLength());
    if (!WriteBytes(header, sizeof(header)) || !WriteBuffer(packed))
        return false;
    // Adds instead of assigning, so that the halves of a split piece and successive pieces sum up;
    // the caller must set it to zero first.
    storedSize += packed.GetLength() + 8;
    return true;
}

bool TFile::PasteFile(const wxString& source, const wxString& password, uint32_t flags, uint32_t& storedSize)
{
    if (m_iMode != eModeWrite) {
        QJ_ASSERT(m_iMode == eModeWrite);
        return false;
    }

    // The chunked form is tested first and always compresses, whether or not
    // CONTENTFLAG_COMPRESSED is set.
    if (flags & CONTENTFLAG_CHUNKED) {
        Assert(!(flags & CONTENTFLAG_ENCRYPTED_HEADER), "!(flags & CONTENTFLAG_ENCRYPTED_HEADER)", "file",
               __LINE__);
        storedSize = 0;
        TFile input;
        if (!input.Open(source))
            return false;
        bool ok = true;
        TMemoryBuffer piece;
        while (input.Tell() < input.GetLength()) {
            // A source of 5 MB is read as pieces of 2, 2 and 1 MB. A read of 0 bytes before the
            // end counts as failure; otherwise the loop would never finish.
            const uint32_t got = input.ReadAll(piece, kChunkPieceSize);
            if (got == 0 ||
                !WriteChunk(piece.GetData(), got, password, flags & CONTENTFLAG_ENCRYPTED, storedSize)) {
                ok = false;
                break;
            }
        }
        // Written even after a failure so that the sequence is terminated. An empty source yields
        // just this marker and a stored size of 8.
        uint8_t marker[8] = {};
        StoreBigEndianU32(marker, kChunkEndMarker);
        if (!WriteBytes(marker, sizeof(marker)))
            ok = false;
        storedSize += 8;
        input.Close();
        return ok;
    }

    if (flags & CONTENTFLAG_COMPRESSED) {
        TFile input;
        if (!input.Open(source))
            return false;
        TMemoryBuffer data;
        input.ReadAll(data);
        input.Close();
        if (!data.Compress())
            return false;
        storedSize = data.GetLength();
        if (flags & CONTENTFLAG_ENCRYPTED)
            data.Scramble(password, nullptr, 0);
        return WriteBuffer(data);
    }

    TFile input;
    if (!input.Open(source))
        return false;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kFileCopyStep]);
    if (!block)
        return false;
    // Full scrambling wins over scrambling only the head, and an empty password turns both off.
    const bool scrambleAll = (flags & CONTENTFLAG_ENCRYPTED) && !password.empty();
    const bool scrambleHead =
        !(flags & CONTENTFLAG_ENCRYPTED) && (flags & CONTENTFLAG_ENCRYPTED_HEADER) && !password.empty();
    const TScrambleKey key = (scrambleAll || scrambleHead) ? MakeScrambleKey(password) : TScrambleKey{};
    uint32_t counter = 0;
    uint64_t written = 0;
    bool ok = true;
    size_t got;
    while ((got = input.Read(block.get(), kFileCopyStep)) > 0) {
        std::span<uint8_t> piece(block.get(), got);
        if (scrambleAll) {
            ScrambleBytes(piece, key, counter);
        } else if (scrambleHead && written < kScrambledHeadLength) {
            // Covers a head spread over several reads: if the first returned 200 bytes, the next
            // takes its key position from written = 200 and scrambles at most 100 more.
            uint32_t headCounter = uint32_t(written % kScrambleKeyLength);
            ScrambleBytes(piece.first(std::min<size_t>(got, kScrambledHeadLength - written)), key,
                          headCounter);
        }
        if (!WriteBytes(block.get(), got)) {
            ok = false;
            break;
        }
        written += got;
    }
    input.Close();
    // The bytes actually written, so the directory stays true to the data even when the
    // source changed size since it was added.
    storedSize = uint32_t(written);
    return ok;
}

bool TFile::PasteBuffer(TMemoryBuffer& buffer, const wxString& password, uint32_t flags, uint32_t& storedSize)
{
    if (m_iMode != eModeWrite) {
        QJ_ASSERT(m_iMode == eModeWrite);
        return false;
    }
    if ((flags & CONTENTFLAG_COMPRESSED) && !buffer.Compress())
        return false;
    if (flags & CONTENTFLAG_ENCRYPTED)
        buffer.Scramble(password, nullptr, 0);
    storedSize = buffer.GetLength();
    return WriteBuffer(buffer);
}

void TKroFile::ReadMagic()
{
    if (m_bBinary)
        return;
    uint8_t magic[4];
    // After the first failed read the rest are skipped, so a file shorter than four bytes is
    // simply not binary.
    bool ok = true;
    for (uint8_t& byte : magic)
        ok = ok && ReadByte(byte);
    if (ok && std::memcmp(magic, "ZBIN", 4) == 0)
        m_bBinary = true;
    if (IsOpened())
        Seek(0, 0);
}

bool TKroFile::IsVersionInRange(int32_t from, int32_t to) const
{
    int32_t version;
    if (GetMode() == eModeWrite)
        version = m_iWriteVersion;
    else if (GetMode() == eModeRead || GetMode() == eModeClosed)
        version = m_iReadVersion;
    else
        return false;
    // The upper bound is exclusive: from 5 to 8 accepts 5, 6 and 7, and to = -1 leaves the range
    // open.
    return from <= version && (to == -1 || version < to);
}

int64_t GetFileModificationTime(const wxString& path)
{
    int64_t modification = 0;
    if (!wxFileName(path).GetTimes(nullptr, &modification, nullptr))
        return 0;
    return modification;
}

bool ScrambleFileHead(const wxString& path, const wxString& password)
{
    wxFile file;
    if (!file.Open(path, wxFile::eOpenReadWrite))
        return false;
    uint8_t head[kScrambledHeadLength];
    // A file shorter than the head is scrambled over the bytes it has; an empty one counts as
    // failure.
    const size_t got = file.Read(head, sizeof(head));
    if (got == 0)
        return false;
    ScrambleBytes(std::span<uint8_t>(head, got), password);
    // The read moved the file position, so it must go back to 0 first. Writing exactly got bytes
    // keeps the file's length unchanged, and a failed seek prevents the write.
    const bool ok = file.Seek(0, 0) == 0 && file.Write(head, got) == got;
    file.Flush();
    file.Close();
    return ok;
}
