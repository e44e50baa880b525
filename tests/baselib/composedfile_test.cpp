/*
 * Checks a container format from both ends: members written by PasteFile and PasteBuffer, whole
 * containers read back, damaged ones refused, and TComposedFile serving members on demand, also to
 * several threads. A container is 4 magic bytes, a big-endian count, HDR, 16 bytes per member
 * (offset, stored size, original size, flags), END, then the member data. A password scrambles the
 * part from HDR to END by XOR, so one ScrambleBytes call hides and a second restores. Helpers
 * build repeatable sources and parse output without the reader. Manager tests depend on the order
 * of Init, first access and file changes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "baselib/composedfile.h"
#include "baselib/encoding.h"
#include "baselib/file.h"
#include "baselib/memfile.h"
#include "support/composedwriter.h"
#include "support/logcapture.h"
#include "support/manualclock.h"
#include "support/tempdir.h"
#include "support/filebytes.h"

namespace {

constexpr uint32_t kMiB = 1024 * 1024;

/// Compressible text with some variety.
std::vector<uint8_t> TextBytes(size_t count, unsigned seed)
{
    static const char* kWords[] = {"scene ", "actor ", "door ", "lamp ", "walk ", "talk ", "\n", "42 "};
    // The sequence of mt19937 is fixed by the C++ standard, and the plain modulo below avoids the
    // library-dependent distributions, so one seed gives the same text on every platform.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    bytes.reserve(count);
    while (bytes.size() < count) {
        const char* word = kWords[random() % 8];
        // The length is tested inside the word too, so the last word is cut off and the result has
        // exactly count bytes.
        for (; *word && bytes.size() < count; ++word)
            bytes.push_back(uint8_t(*word));
    }
    return bytes;
}

/// A virtual path with the member's file name, as the registry would give it.
wxString VirtualPath(const wxString& source, size_t index)
{
    // The base name has to survive here because it is the key of a scrambled picture header. For
    // example "/tmp/title.png" at index 5 gives "title.png#z#000#00005#"; the extension is always
    // png, whatever the source had.
    return wxFileName(source).GetName() + wxString::Format(u".png#z#000#%05d#", int(index));
}

/// The bytes of a member written with PasteFile into a fresh file.
std::vector<uint8_t> PasteToBytes(TTempDir& dir, const std::string& source, const wxString& password,
                                  uint32_t flags, uint32_t& stored, bool& ok)
{
    // The name is fixed, so a second call in the same directory replaces the earlier output, and a
    // test may open "paste.out" itself after the call.
    const std::string out = dir / "paste.out";
    TFile file;
    EXPECT_TRUE(file.Create(FromUTF8(out)));
    // Cleared before the call, so a size the caller sees afterwards was set by PasteFile and not
    // left over from its own initial value.
    stored = 0;
    ok = file.PasteFile(FromUTF8(source), password, flags, stored);
    // Compared while the file is still open: the bytes must already have reached the file, and a
    // paste that fails before writing must leave the position at 0.
    EXPECT_EQ(file.Tell(), int64_t(ReadFileBytes(out).size() + 0)) << "position counts every byte";
    file.Close();
    return ReadFileBytes(out);
}

// One chunk as it lies in the output: the size it inflates to, taken from its header, and its
// deflated bytes, which are still scrambled if the member was written that way.
struct TParsedChunk {
    uint32_t original;
    std::vector<uint8_t> data;
};

/// Splits a chunk sequence by its headers; stops at the end marker.
std::vector<TParsedChunk> ParseChunks(const std::vector<uint8_t>& bytes, bool& sawEnd)
{
    std::vector<TParsedChunk> chunks;
    sawEnd = false;
    size_t at = 0;
    // A header takes 8 bytes, so fewer remaining bytes end the loop with sawEnd still false. The
    // stored sizes must lie within the given bytes, as they do in output the writer completed.
    while (at + 8 <= bytes.size()) {
        const uint32_t original = ReadBigEndianU32(&bytes[at]);
        const uint32_t stored = ReadBigEndianU32(&bytes[at + 4]);
        at += 8;
        if (original == kChunkEndMarker) {
            // The marker counts as a proper end only with a zero second word and nothing behind
            // it, so stray bytes after the end show up as a missing end.
            sawEnd = stored == 0 && at == bytes.size();
            break;
        }
        chunks.push_back({original, std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + stored)});
        at += stored;
    }
    return chunks;
}

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& packed, size_t size)
{
    // At least one byte is reserved so that zlib gets a real buffer even for an expected size of
    // 0; the resize below then brings the result back to the true length.
    std::vector<uint8_t> out(size ? size : 1);
    uLongf length = uLongf(out.size());
    // zlib fails when the output does not fit in the given size, so a size that is too small
    // yields an empty vector just as corrupt input does, and the caller's comparison fails.
    if (uncompress(out.data(), &length, packed.data(), uLong(packed.size())) != Z_OK)
        return {};
    out.resize(length);
    return out;
}

} // namespace

// ---- producing members ------------------------------------------------------------

TEST(ComposedMembers, EncryptedHeaderScramblesOnlyTheFirst300Bytes)
{
    TTempDir dir;
    const wxString password(u"secret");
    // One size on each side of the 300-byte limit: the 200-byte member is scrambled whole, while
    // of the 1 MiB member only bytes 0 to 299 change.
    for (size_t size : {size_t(200), size_t(kMiB)}) {
        const std::string source = dir / "member.bin";
        const auto bytes = RandomBytes(size, unsigned(size));
        WriteFileBytes(source, bytes);
        uint32_t stored = 0;
        bool ok = false;
        const auto out = PasteToBytes(dir, source, password, CONTENTFLAG_ENCRYPTED_HEADER, stored, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(stored, size);
        auto expected = bytes;
        // The minimum keeps the span inside a member shorter than 300 bytes. The key starts at its
        // first byte here, as it does for a fully scrambled member.
        ScrambleBytes(std::span<uint8_t>(expected.data(), std::min<size_t>(size, 300)), password);
        EXPECT_EQ(out, expected) << size;
    }
}

TEST(ComposedMembers, EncryptedPlainMemberIsOneKeyStream)
{
    TTempDir dir;
    const wxString password(u"secret");
    const std::string source = dir / "member.bin";
    // 1572871 bytes, an odd length above 1 MiB, so a writer that works in blocks has to go through
    // several of them and finish with a partial one.
    const auto bytes = RandomBytes(kMiB + kMiB / 2 + 7, 3);
    WriteFileBytes(source, bytes);
    uint32_t stored = 0;
    bool ok = false;
    const auto out = PasteToBytes(dir, source, password, CONTENTFLAG_ENCRYPTED, stored, ok);
    ASSERT_TRUE(ok);
    auto expected = bytes;
    // The expectation scrambles everything in a single call. A writer that restarted the key at a
    // block boundary not aligned with the key length would differ from that point on.
    ScrambleBytes(expected, password);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(stored, bytes.size());
}

TEST(ComposedMembers, CompressedMemberIsOneZlibStream)
{
    TTempDir dir;
    const std::string source = dir / "member.txt";
    const auto bytes = TextBytes(300000, 1);
    WriteFileBytes(source, bytes);
    uint32_t stored = 0;
    bool ok = false;
    const auto out = PasteToBytes(dir, source, wxString(), CONTENTFLAG_COMPRESSED, stored, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(stored, out.size());
    EXPECT_LT(out.size(), bytes.size());
    // One uncompress call has to give back the whole source, which would fail if the member were
    // cut into separately deflated pieces.
    EXPECT_EQ(Inflate(out, bytes.size()), bytes);
}

TEST(ComposedMembers, ChunkedMemberOfFiveMiBHoldsThreeChunksAndTheEndMarker)
{
    TTempDir dir;
    const wxString password(u"chunks");
    const std::string source = dir / "big.txt";
    // 5 MiB in pieces of 2 MiB gives 2 + 2 + 1, so both full pieces and a shorter last one are
    // covered.
    const auto bytes = TextBytes(5 * kMiB, 2);
    WriteFileBytes(source, bytes);

    // The chunk headers are parsed without the password in both rounds, so this also shows that
    // scrambling covers the chunk data and leaves the headers readable.
    for (uint32_t flags : {CONTENTFLAG_CHUNKED, CONTENTFLAG_CHUNKED | CONTENTFLAG_ENCRYPTED}) {
        uint32_t stored = 0;
        bool ok = false;
        const auto out = PasteToBytes(dir, source, password, flags, stored, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(stored, out.size());
        bool sawEnd = false;
        auto chunks = ParseChunks(out, sawEnd);
        EXPECT_TRUE(sawEnd);
        ASSERT_EQ(chunks.size(), 3u);
        EXPECT_EQ(chunks[0].original, 2 * kMiB);
        EXPECT_EQ(chunks[1].original, 2 * kMiB);
        EXPECT_EQ(chunks[2].original, kMiB);
        // The 32 bytes are four headers of 8 bytes: one for each of the three chunks and one for
        // the end marker.
        EXPECT_EQ(stored, chunks[0].data.size() + chunks[1].data.size() + chunks[2].data.size() + 32);

        std::vector<uint8_t> joined;
        for (auto& chunk : chunks) {
            if (flags & CONTENTFLAG_ENCRYPTED)
                ScrambleBytes(chunk.data, password); // each chunk from key byte 0
            // Restoring comes before inflating because the writer deflates first and scrambles the
            // deflated bytes. The size from the header bounds the output.
            const auto piece = Inflate(chunk.data, chunk.original);
            joined.insert(joined.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(joined, bytes) << flags;
    }
}

TEST(ComposedMembers, ChunkedMemberWithEncryptedHeaderFlagAssertsAndStaysChunked)
{
    TTempDir dir;
    const std::string source = dir / "member.txt";
    const auto bytes = TextBytes(1000, 3);
    WriteFileBytes(source, bytes);
    // Installed before the paste so that the message of the failed assertion is caught. The
    // assertion logs and lets the call go on, which is why the paste can still succeed.
    TLogCapture log;
    uint32_t stored = 0;
    bool ok = false;
    const auto out = PasteToBytes(dir, source, wxString(u"pw"),
                                  CONTENTFLAG_CHUNKED | CONTENTFLAG_ENCRYPTED_HEADER, stored, ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(log.Contains("assert failed: !(flags & CONTENTFLAG_ENCRYPTED_HEADER) in file:"));
    bool sawEnd = false;
    const auto chunks = ParseChunks(out, sawEnd);
    ASSERT_EQ(chunks.size(), 1u);
    // Inflating the raw chunk with no ScrambleBytes call works only if the password was not
    // applied at all.
    EXPECT_EQ(Inflate(chunks[0].data, 1000), bytes) << "the chunk is neither scrambled nor head-scrambled";
}

TEST(ComposedMembers, ChunkedMemberOfEmptySourceIsOnlyTheEndMarker)
{
    TTempDir dir;
    const std::string source = dir / "empty.bin";
    WriteFileBytes(source, {});
    uint32_t stored = 99;
    bool ok = false;
    const auto out = PasteToBytes(dir, source, wxString(), CONTENTFLAG_CHUNKED, stored, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(stored, 8u);
    // An end marker is the word 0xFFEEFFEE followed by a zero stored size, both big-endian: 8
    // bytes in all, which is also the stored size of an empty chunked member.
    EXPECT_EQ(out, (std::vector<uint8_t>{0xff, 0xee, 0xff, 0xee, 0, 0, 0, 0}));
}

TEST(ComposedMembers, IncompressiblePiecesAreSplitUnderTheReadersLimit)
{
    TTempDir dir;
    const wxString password(u"noise");
    const std::string source = dir / "noise.bin";
    // Random bytes grow slightly when deflated, so a full 2 MiB piece would be stored with more
    // than the 2097152 bytes the reader accepts for one chunk.
    const auto bytes = RandomBytes(5 * kMiB + 123, 9);
    WriteFileBytes(source, bytes);
    uint32_t stored = 0;
    bool ok = false;
    const auto out =
        PasteToBytes(dir, source, password, CONTENTFLAG_CHUNKED | CONTENTFLAG_ENCRYPTED, stored, ok);
    ASSERT_TRUE(ok);
    bool sawEnd = false;
    const auto chunks = ParseChunks(out, sawEnd);
    EXPECT_TRUE(sawEnd);
    // Cutting by source size alone would give exactly three pieces (2 MiB, 2 MiB and 1 MiB + 123
    // bytes), so a higher count proves that pieces were divided further.
    EXPECT_GT(chunks.size(), 3u) << "pieces that grow when deflated are halved";
    for (const auto& chunk : chunks) {
        EXPECT_LE(chunk.data.size(), kChunkPieceSize);
        EXPECT_LE(chunk.original, kChunkPieceSize);
    }

    // The reader takes every chunk back.
    const std::string container = dir / "paste.out";
    TFile file;
    // The window spans the complete output, so for the reader the end of the window is the end of
    // the member.
    ASSERT_TRUE(file.OpenWindow(FromUTF8(container), password, 0, int64_t(out.size())));
    TMemoryBuffer decoded;
    // The third argument tells the reader that the chunk data is scrambled. It has to match how
    // the member was written, since the headers themselves do not say.
    ASSERT_TRUE(ReadChunkedData(file, password, true, decoded));
    EXPECT_EQ(std::vector<uint8_t>(decoded.GetData(), decoded.GetData() + decoded.GetLength()), bytes);
}

TEST(ComposedMembers, BufferMembersHonourCompressionAndScrambling)
{
    TTempDir dir;
    const wxString password(u"save");
    const auto bytes = TextBytes(10000, 4);
    for (uint32_t flags :
         {0u, CONTENTFLAG_COMPRESSED, CONTENTFLAG_ENCRYPTED, CONTENTFLAG_COMPRESSED | CONTENTFLAG_ENCRYPTED,
          CONTENTFLAG_ENCRYPTED_HEADER | CONTENTFLAG_CHUNKED}) {
        // Buffer and output file are made anew for each flag combination, so no round depends on
        // what an earlier one did to them.
        TMemoryBuffer buffer;
        buffer.Append(bytes.data(), uint32_t(bytes.size()));
        const std::string out = dir / "buffer.out";
        TFile file;
        ASSERT_TRUE(file.Create(FromUTF8(out)));
        uint32_t stored = 0;
        ASSERT_TRUE(file.PasteBuffer(buffer, password, flags, stored));
        // The file was just created, so its position equals the bytes written for this one member.
        EXPECT_EQ(file.Tell(), int64_t(stored));
        file.Close();

        auto written = ReadFileBytes(out);
        EXPECT_EQ(written.size(), stored);
        // The steps are undone in reverse: the writer compresses and then scrambles, so the
        // scrambling has to come off before the inflating. With the last flag combination neither
        // step runs and the bytes must equal the source as they are.
        if (flags & CONTENTFLAG_ENCRYPTED)
            ScrambleBytes(written, password);
        if (flags & CONTENTFLAG_COMPRESSED)
            written = Inflate(written, bytes.size());
        EXPECT_EQ(written, bytes) << "flags " << flags << " (others than 0x01 and 0x02 are ignored)";
    }
}

TEST(ComposedMembers, MissingSourceFailsWithoutWriting)
{
    TTempDir dir;
    for (uint32_t flags : {0u, CONTENTFLAG_COMPRESSED, CONTENTFLAG_CHUNKED}) {
        uint32_t stored = 0;
        // Starts as true so that the false expected below must come from PasteFile. The check runs
        // for the plain, compressed and chunked paths because each could write something before
        // finding the source missing, the chunked one its end marker, for instance.
        bool ok = true;
        const auto out = PasteToBytes(dir, dir / "missing.bin", wxString(), flags, stored, ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(out.empty()) << flags;
        EXPECT_EQ(stored, 0u);
    }
}

// ---- whole containers -----------------------------------------------------------------

TEST(ComposedFile, EmptyContainerIsFourteenBytes)
{
    TTempDir dir;
    std::vector<TComposedEntry> entries;
    const std::string plain = dir / "plain.zor";
    ASSERT_TRUE(WriteTestContainer(FromUTF8(plain), wxString(), {}, entries));
    const auto bytes = ReadFileBytes(plain);
    // The smallest container: 4 magic bytes, 4 for the count, then HDR and END with no entries in
    // between. With an empty password nothing is scrambled, so both words stay readable.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'Z', 'O', 'R', '3', 0, 0, 0, 0, 'H', 'D', 'R', 'E', 'N', 'D'}));

    const std::string scrambled = dir / "scrambled.zor";
    ASSERT_TRUE(WriteTestContainer(FromUTF8(scrambled), wxString(u"abc"), {}, entries));
    auto expected = bytes;
    // The key consists of the hex digits as characters, not of the raw hash bytes. The first
    // directory byte becomes 'H' (0x48) XOR '9' (0x39) = 0x71, and only bytes 8 to 13 change
    // because magic and count are never scrambled.
    const std::string key = "900150983cd24fb0"; // MD5 of "abc"
    for (size_t i = 0; i < 6; ++i)
        expected[8 + i] ^= uint8_t(key[i]);
    EXPECT_EQ(ReadFileBytes(scrambled), expected);

    // An empty directory is a success with no entries; a caller must tell it from a failure by the
    // result and not by the empty list.
    std::vector<TComposedEntry> read;
    EXPECT_EQ(ReadComposedDirectory(FromUTF8(scrambled), wxString(u"abc"), read), eComposedReadOk);
    EXPECT_TRUE(read.empty());
}

TEST(ComposedFile, PlainPasswordLeavesTheDirectoryReadable)
{
    TTempDir dir;
    const std::string source = dir / "a.bin";
    WriteFileBytes(source, RandomBytes(10, 1));
    TMemoryBuffer buffer;
    // The 13 characters are stored without a terminating zero, as the total size checked below
    // shows.
    buffer << "buffer member";
    std::vector<TComposedEntry> entries;
    const std::string path = dir / "c.zor";
    // One member comes from a file and one from memory. Both go through the same directory, so the
    // offset of the second is the stored size of the first, 10.
    ASSERT_TRUE(
        WriteTestContainer(FromUTF8(path), wxString(), {{FromUTF8(source), nullptr, 0}, {u"b.xml", &buffer, 0}}, entries));
    const auto bytes = ReadFileBytes(path);
    // 69 bytes: 14 fixed, two entries of 16, then 10 and 13 bytes of data. END therefore starts at
    // 8 + 3 + 32 = 43.
    ASSERT_EQ(bytes.size(), 14u + 32u + 10u + 13u);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 11), "HDR");
    EXPECT_EQ(std::string(bytes.begin() + 43, bytes.begin() + 46), "END");
    // Member 1: offset 10, stored 13, original 13, flags 0.
    EXPECT_EQ(ReadBigEndianU32(&bytes[11 + 16]), 10u);
    EXPECT_EQ(ReadBigEndianU32(&bytes[15 + 16]), 13u);
    EXPECT_EQ(ReadBigEndianU32(&bytes[19 + 16]), 13u);
    EXPECT_EQ(ReadBigEndianU32(&bytes[23 + 16]), 0u);
}

TEST(ComposedFile, MembersWithEveryContentFlagReadBackByteExact)
{
    TTempDir dir;
    const wxString password(u"Gloamcrest!");
    struct TSource {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t flags;
    };
    // The order matters, because entries are matched with their sources by index alone. The sizes
    // cover the special cases of each flag: a header member shorter and longer than 300 bytes,
    // chunked members of several pieces, and empty members with and without chunks.
    std::vector<TSource> sources = {
        {"plain.bin", RandomBytes(1000, 1), 0},
        {"packed.txt", TextBytes(50000, 2), CONTENTFLAG_COMPRESSED},
        {"hidden.bin", RandomBytes(70000, 3), CONTENTFLAG_ENCRYPTED},
        {"small_head.bin", RandomBytes(200, 4), CONTENTFLAG_ENCRYPTED_HEADER},
        {"large_head.bin", RandomBytes(kMiB, 5), CONTENTFLAG_ENCRYPTED_HEADER},
        {"title.png", RandomBytes(3000, 6), CONTENTFLAG_ENCRYPTED_PICTURE_HEADER},
        {"huge.txt", TextBytes(5 * kMiB, 7), CONTENTFLAG_CHUNKED},
        {"secret.txt", TextBytes(3 * kMiB, 8), CONTENTFLAG_CHUNKED | CONTENTFLAG_ENCRYPTED},
        {"both.txt", TextBytes(40000, 9), CONTENTFLAG_COMPRESSED | CONTENTFLAG_ENCRYPTED},
        {"empty.bin", {}, 0},
        {"empty_chunks.bin", {}, CONTENTFLAG_CHUNKED},
    };
    std::vector<TTestMember> members;
    for (const auto& source : sources) {
        WriteFileBytes(dir / source.name, source.bytes);
        members.push_back({FromUTF8(dir / source.name), nullptr, source.flags});
    }
    const auto bufferBytes = TextBytes(20000, 10);
    // Two buffers with the same content, one per flag combination. The members hold pointers to
    // them, so both have to live until the container is written.
    TMemoryBuffer plainBuffer, packedBuffer;
    plainBuffer.Append(bufferBytes.data(), uint32_t(bufferBytes.size()));
    packedBuffer.Append(bufferBytes.data(), uint32_t(bufferBytes.size()));
    members.push_back({u"state.bin", &plainBuffer, CONTENTFLAG_ENCRYPTED});
    members.push_back({u"state.xml", &packedBuffer, CONTENTFLAG_COMPRESSED | CONTENTFLAG_ENCRYPTED});

    const std::string path = dir / "game.zor";
    std::vector<TComposedEntry> written;
    ASSERT_TRUE(WriteTestContainer(FromUTF8(path), password, members, written));

    std::vector<TComposedEntry> entries;
    ASSERT_EQ(ReadComposedDirectory(FromUTF8(path), password, entries), eComposedReadOk);
    ASSERT_EQ(entries.size(), members.size());
    // With 11 files and 2 buffers this is 14 + 13 * 16 = 222, the difference between the written
    // offsets, relative to the data, and the absolute ones read back.
    const uint64_t dataStart = ComposedDataStart(uint32_t(members.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].m_iOffset, dataStart + written[i].m_iOffset) << i;
        EXPECT_EQ(entries[i].m_iStoredSize, written[i].m_iStoredSize) << i;
        // The picture flag also has to come back unchanged: it is cleared only when the header of
        // the source cannot be read.
        EXPECT_EQ(entries[i].m_iFlags, members[i].m_iFlags) << i;
        // Members beyond the file sources are the two buffers, which share one expected content.
        const std::vector<uint8_t>& expected = i < sources.size() ? sources[i].bytes : bufferBytes;
        EXPECT_EQ(entries[i].m_iOriginalSize, expected.size()) << i;
        // Decoding gets the virtual path as well as the password because a scrambled picture
        // header takes its key from the file name and not from the container password.
        std::vector<uint8_t> decoded;
        ASSERT_TRUE(
            DecodeTestMember(FromUTF8(path), password, entries[i], VirtualPath(members[i].m_source, i), decoded))
            << i;
        EXPECT_TRUE(decoded == expected) << "member " << i;
    }
    // Offsets are the running sum of the stored sizes.
    for (size_t i = 1; i < written.size(); ++i)
        EXPECT_EQ(written[i].m_iOffset, written[i - 1].m_iOffset + written[i - 1].m_iStoredSize);
    // The file has to end with the last member: no trailer and no padding.
    EXPECT_EQ(ReadFileBytes(path).size(), dataStart + written.back().m_iOffset + written.back().m_iStoredSize);
}

TEST(ComposedFile, PictureHeaderStepChangesOnlyBytes16To23)
{
    TTempDir dir;
    // For a PNG file, bytes 16 to 23 hold the width and height, but the step works on positions
    // alone, so random bytes serve here.
    const auto picture = RandomBytes(500, 11);
    const std::string source = dir / "title.png";
    WriteFileBytes(source, picture);
    const std::string other = dir / "other.bin";
    WriteFileBytes(other, RandomBytes(40, 12));

    std::vector<TComposedEntry> entries;
    const std::string with = dir / "with.zor";
    const std::string without = dir / "without.zor";
    ASSERT_TRUE(WriteTestContainer(
        FromUTF8(with), wxString(),
        {{FromUTF8(other), nullptr, 0}, {FromUTF8(source), nullptr, CONTENTFLAG_ENCRYPTED_PICTURE_HEADER}}, entries));
    // 46 bytes of header and directory plus the 40 bytes of the first member put the picture at
    // byte 86, so the changed bytes are 102 to 109.
    const uint64_t memberStart = ComposedDataStart(2) + entries[1].m_iOffset;
    ASSERT_TRUE(WriteTestContainer(FromUTF8(without), wxString(), {{FromUTF8(other), nullptr, 0}, {FromUTF8(source), nullptr, 0}},
                                   entries));

    const auto a = ReadFileBytes(with);
    const auto b = ReadFileBytes(without);
    ASSERT_EQ(a.size(), b.size());
    // Collected in rising order, as the expected list is built, so the two vectors can be compared
    // directly. No password is used, otherwise the directory would be harder to compare byte by
    // byte.
    std::vector<size_t> differing;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            differing.push_back(i);
    // The directory differs in member 1's flags word (its last byte) and the member in bytes 16 to 23.
    const size_t flagsByte = 8 + 3 + 16 + 15;
    std::vector<size_t> expected = {flagsByte};
    // All eight bytes must differ, not just some: the key consists of hex digit characters, which
    // are never zero, so the XOR changes each byte it touches.
    for (size_t i = 16; i < 24; ++i)
        expected.push_back(size_t(memberStart + i));
    EXPECT_EQ(differing, expected);

    // The key is the member's file name without its extension.
    std::vector<uint8_t> header(picture.begin() + 16, picture.begin() + 24);
    // The key starts at its first character for byte 16 of the picture, not at its 17th. The
    // password is "title", although the container itself has an empty one.
    ScrambleBytes(header, wxString(u"title"));
    EXPECT_TRUE(std::equal(header.begin(), header.end(), a.begin() + std::ptrdiff_t(memberStart + 16)));
}

TEST(ComposedFile, PictureHeaderOfUnreadableSourceIsDroppedWithAMessage)
{
    TTempDir dir;
    const std::string source = dir / "tiny.png";
    WriteFileBytes(source, RandomBytes(20, 13)); // shorter than the header
    std::vector<TComposedEntry> entries;
    TLogCapture log;
    ASSERT_TRUE(WriteTestContainer(FromUTF8(dir / "c.zor"), wxString(),
                                   {{FromUTF8(source), nullptr, CONTENTFLAG_ENCRYPTED_PICTURE_HEADER}}, entries));
    EXPECT_TRUE(log.Contains("Failed to read png file '" + (dir / "tiny.png") +
                             "'. Cannot encrypt header of png file in container."));
    // The flag is cleared in the directory as well; if it stayed, a reader would unscramble a
    // header that was never scrambled. The member itself is still stored and the write succeeds.
    EXPECT_EQ(entries[0].m_iFlags, 0u);
    // 50 bytes in all. A step that had written up to byte 24 of this 20-byte member would have run
    // past its end.
    EXPECT_EQ(ReadFileBytes(dir / "c.zor").size(), 14u + 16u + 20u) << "the neighbour bytes were not touched";
}

TEST(ComposedFile, PictureHeaderThatCannotBeWrittenFailsTheStep)
{
    TTempDir dir;
    const std::string source = dir / "title.png";
    WriteFileBytes(source, RandomBytes(500, 14));
    // An output the header cannot be written to: opened for reading only.
    const std::string output = dir / "c.zor";
    WriteFileBytes(output, RandomBytes(600, 15));
    const auto before = ReadFileBytes(output);
    TFile file;
    ASSERT_TRUE(file.Open(FromUTF8(output)));
    // The position after a member of 500 bytes that starts at 50, just as if it had been pasted a
    // moment ago. The step has to move away to reach the header and must come back here, because
    // the next member would be written at this position.
    ASSERT_EQ(file.GetFile().Seek(550, 0), 550);
    uint32_t flags = CONTENTFLAG_ENCRYPTED_PICTURE_HEADER;
    TLogCapture log;
    // The source is long enough to be read, so the failure must come from the write. Unlike an
    // unreadable source, which only drops the flag, it makes the step return false.
    EXPECT_FALSE(ScramblePictureHeader(file, 50, 500, FromUTF8(source), flags));
    EXPECT_TRUE(log.Contains("Failed to write the scrambled header of png file '" + source +
                             "' into the container."));
    // The two failures have separate messages; this one must not be blamed on the source.
    EXPECT_FALSE(log.Contains("Failed to read png file"));
    EXPECT_EQ(file.GetFile().Tell(), 550) << "the position is given back";
    file.Close();
    EXPECT_EQ(ReadFileBytes(output), before);
}

// ---- damaged containers -------------------------------------------------------------------

namespace {

/// A small container with members of several kinds, and its bytes.
struct TSmallContainer {
    // Where the container lies; tests write their altered copies under other names and leave this
    // one as it is.
    std::string path;
    std::vector<uint8_t> bytes;
    // The original content of the members, in directory order.
    std::vector<std::vector<uint8_t>> sources;
};

TSmallContainer MakeSmallContainer(TTempDir& dir, const wxString& password)
{
    TSmallContainer container;
    // The last source has 40 bytes, more than the 24 a picture header needs, so its flag is kept
    // and the header is really scrambled. The fixed seeds give the same container for the same
    // password.
    container.sources = {TextBytes(80, 1), TextBytes(200, 2), RandomBytes(40, 3), TextBytes(200, 4),
                         RandomBytes(40, 5)};
    const uint32_t flags[] = {0, CONTENTFLAG_COMPRESSED, CONTENTFLAG_ENCRYPTED,
                              CONTENTFLAG_CHUNKED | CONTENTFLAG_ENCRYPTED,
                              CONTENTFLAG_ENCRYPTED_PICTURE_HEADER};
    std::vector<TTestMember> members;
    for (size_t i = 0; i < container.sources.size(); ++i) {
        const std::string name = dir / ("m" + std::to_string(i) + ".bin");
        WriteFileBytes(name, container.sources[i]);
        members.push_back({FromUTF8(name), nullptr, flags[i]});
    }
    container.path = dir / "small.zor";
    std::vector<TComposedEntry> entries;
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(WriteTestContainer(FromUTF8(container.path), password, members, entries));
    container.bytes = ReadFileBytes(container.path);
    return container;
}

} // namespace

TEST(ComposedFile, BrokenHeadersAndDirectoriesAreRefusedWithTheirMessage)
{
    TTempDir dir;
    const wxString password(u"pw");
    const auto good = MakeSmallContainer(dir, password).bytes;
    // Must equal the number of members made by MakeSmallContainer; the directory positions below
    // are computed from it. The member data starts at 14 + 5 * 16 = 94.
    const uint32_t count = 5;

    // The count is not scrambled, so its four big-endian bytes can be replaced directly, whatever
    // the password.
    auto withCount = [&](uint32_t n) {
        auto bytes = good;
        bytes[4] = uint8_t(n >> 24);
        bytes[5] = uint8_t(n >> 16);
        bytes[6] = uint8_t(n >> 8);
        bytes[7] = uint8_t(n);
        return bytes;
    };
    // Sets one directory word of member i (0 offset, 1 stored size), scrambled as the file stores it.
    auto withWord = [&](uint32_t member, uint32_t word, uint32_t value) {
        auto bytes = good;
        // The scrambled range runs from HDR to END, 86 bytes here. It has to be taken as a whole,
        // since the key runs on through it and a part taken alone would start at the wrong key
        // byte.
        std::vector<uint8_t> directory(bytes.begin() + 8, bytes.begin() + 8 + 16 * count + 6);
        ScrambleBytes(directory, password);
        // HDR takes the first 3 bytes. The stored size of member 4, for instance, is at 3 + 64 + 4
        // = 71 in the directory, which is byte 79 of the file.
        uint8_t* at = &directory[3 + 16 * member + 4 * word];
        at[0] = uint8_t(value >> 24);
        at[1] = uint8_t(value >> 16);
        at[2] = uint8_t(value >> 8);
        at[3] = uint8_t(value);
        ScrambleBytes(directory, password);
        std::copy(directory.begin(), directory.end(), bytes.begin() + 8);
        return bytes;
    };
    auto truncated = [&](size_t length) { return std::vector<uint8_t>(good.begin(), good.begin() + length); };
    // Flipping a scrambled byte flips the same bit of the plain byte, because the scrambling is an
    // XOR. HDR and END can therefore be damaged without the key.
    auto flipped = [&](size_t at) {
        auto bytes = good;
        bytes[at] ^= 0x01;
        return bytes;
    };

    // Expected result and message for each kind of damage. A count one too small looks for END
    // inside the last entry. A directory cut at 93 bytes misses the needed 94 by one. In the last
    // case a 32-bit sum of 94 + 0xFFFFFFFF + 80 would wrap to 173, a place inside the file, so the
    // range check has to be computed in a wider type.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        eComposedRead result;
        const char* message;
    } cases[] = {
        {"empty file", {}, eComposedReadShort, "is not a composed file."},
        {"seven bytes", truncated(7), eComposedReadShort, "is not a composed file."},
        {"wrong magic", flipped(0), eComposedReadNotComposed, "is not a composed file."},
        {"count above limit", withCount(100000), eComposedReadCannotOpen,
         "Could not open (its header names 100000 members, more than 99999)."},
        // The magic is right: the message names the length that is wrong.
        {"count at limit, file too short", withCount(99999), eComposedReadBadHeader,
         "The file is shorter than its header says: "},
        {"count too large for the file", withCount(count + 1000), eComposedReadBadHeader,
         "The file is shorter than its header says: "},
        {"no directory", truncated(8), eComposedReadBadHeader,
         "The file is shorter than its header says: 8 bytes, but the directory of its "},
        {"directory cut short", truncated(8 + 16 * count + 5), eComposedReadBadHeader,
         "The file is shorter than its header says: "},
        {"HDR damaged", flipped(8), eComposedReadBadHeader, "Invalid header."},
        {"END damaged", flipped(8 + 3 + 16 * count + 2), eComposedReadBadHeader, "Invalid header."},
        {"count too small", withCount(count - 1), eComposedReadBadHeader, "Invalid header."},
        {"member data cut", truncated(good.size() - 1), eComposedReadBadHeader, "lies outside the file"},
        {"offset beyond the end", withWord(2, 0, 0x7FFFFFF0u), eComposedReadBadHeader,
         "lies outside the file"},
        {"size beyond the end", withWord(4, 1, 0xFFFFFFFFu), eComposedReadBadHeader, "lies outside the file"},
        {"offset and size wrap", withWord(0, 0, 0xFFFFFFFFu), eComposedReadBadHeader,
         "lies outside the file"},
    };
    for (const auto& c : cases) {
        const std::string path = dir / "broken.zor";
        WriteFileBytes(path, c.bytes);
        TLogCapture log;
        // Filled beforehand, so that the check for an empty list shows that a failed read clears
        // what the caller passed in.
        std::vector<TComposedEntry> entries(3);
        EXPECT_EQ(ReadComposedDirectory(FromUTF8(path), password, entries), c.result) << c.what;
        EXPECT_TRUE(entries.empty()) << c.what;
        EXPECT_TRUE(log.Contains(c.message)) << c.what;
    }

    TLogCapture log;
    std::vector<TComposedEntry> entries;
    // A file that cannot be opened has its own result and a message with the system's reason,
    // distinct from files that open but hold the wrong bytes.
    EXPECT_EQ(ReadComposedDirectory(FromUTF8(dir / "missing.zor"), password, entries), eComposedReadCannotOpen);
    EXPECT_TRUE(log.Contains("Failed to initialize the composed file '" + (dir / "missing.zor") +
                             "'. Could not open (No such file or directory)."));
    EXPECT_EQ(ReadComposedDirectory(FromUTF8(dir / "broken.zor"), wxString(u"wrong"), entries),
              eComposedReadBadHeader);
}

TEST(ComposedFile, MessagesNameThePathExactly)
{
    TTempDir dir;
    // The "%s" in the name would be replaced or read a missing argument if the path were ever used
    // as part of a format string, so the message must show it unchanged.
    const std::string path = dir / "100%s.zor";
    WriteFileBytes(path, {'N', 'O', 'P', 'E', 0, 0, 0, 0});
    TLogCapture log;
    std::vector<TComposedEntry> entries;
    EXPECT_EQ(ReadComposedDirectory(FromUTF8(path), wxString(), entries), eComposedReadNotComposed);
    EXPECT_TRUE(log.Contains("The file " + path + " is not a composed file."));
}

TEST(ComposedFile, CountAtTheLimitIsAcceptedWhenTheFileHoldsTheDirectory)
{
    TTempDir dir;
    // 14 + 16 * 99999 = 1599998 bytes, exactly the directory and nothing more. The entries stay
    // zero, so they describe empty members at the start of the data.
    std::vector<uint8_t> bytes(ComposedDataStart(kComposedMaxMembers), 0);
    std::copy_n("ZOR3", 4, bytes.begin());
    // 99999 is 0x01869F and fits in three bytes, so the highest count byte at index 4 keeps its
    // zero.
    bytes[5] = uint8_t(kComposedMaxMembers >> 16);
    bytes[6] = uint8_t(kComposedMaxMembers >> 8);
    bytes[7] = uint8_t(kComposedMaxMembers);
    std::copy_n("HDR", 3, bytes.begin() + 8);
    std::copy_n("END", 3, bytes.end() - 3);
    const std::string path = dir / "full.zor";
    WriteFileBytes(path, bytes);
    std::vector<TComposedEntry> entries;
    ASSERT_EQ(ReadComposedDirectory(FromUTF8(path), wxString(), entries), eComposedReadOk);
    EXPECT_EQ(entries.size(), kComposedMaxMembers);
    // The zero offset of the last entry becomes the data start, which here is the end of the file.
    // An empty member may lie exactly there and is not treated as outside.
    EXPECT_EQ(entries.back().m_iOffset, bytes.size());
}

TEST(ComposedFile, EveryTruncationIsRefused)
{
    TTempDir dir;
    const auto container = MakeSmallContainer(dir, wxString(u"pw"));
    const std::string path = dir / "cut.zor";
    // Stops one short of the full length, since the complete file is valid. The last member is not
    // empty, so even the longest cut removes a byte that the directory refers to.
    for (size_t length = 0; length < container.bytes.size(); ++length) {
        WriteFileBytes(path, std::vector<uint8_t>(container.bytes.begin(),
                                             container.bytes.begin() + std::ptrdiff_t(length)));
        TLogCapture log;
        std::vector<TComposedEntry> entries;
        // The length goes into the message because it is the only thing that identifies the
        // failing cut. Each refusal also has to leave at least one line in the log.
        ASSERT_NE(ReadComposedDirectory(FromUTF8(path), wxString(u"pw"), entries), eComposedReadOk) << length;
        ASSERT_FALSE(log.Lines().empty()) << length;
    }
}

TEST(ComposedFile, BitFlipsAnywhereAreHandled)
{
    TTempDir dir;
    for (const wxString& password : {wxString(), wxString(u"pw")}) {
        const auto container = MakeSmallContainer(dir, password);
        const std::string path = dir / "flipped.zor";
        // Counts the flips that still open. Those in the member data cannot be noticed by the
        // directory read, so this number has a lower bound: the file size minus the 94 bytes
        // before the data.
        size_t opened = 0;
        for (size_t at = 0; at < container.bytes.size(); ++at) {
            auto bytes = container.bytes;
            // One bit per byte, with the bit position moving along with the byte, so that high and
            // low bits are both covered without trying all eight.
            bytes[at] ^= uint8_t(1u << (at % 8));
            WriteFileBytes(path, bytes);
            TLogCapture log(eLogError);
            std::vector<TComposedEntry> entries;
            if (ReadComposedDirectory(FromUTF8(path), password, entries) != eComposedReadOk)
                continue;
            ++opened;
            for (size_t i = 0; i < entries.size(); ++i) {
                // The rule an accepted directory has to keep even when damaged: each member ends
                // within the file. Reading its stored bytes then never needs another range check.
                ASSERT_LE(entries[i].m_iOffset + entries[i].m_iStoredSize, bytes.size());
                std::vector<uint8_t> decoded;
                // Decoding may fail or give wrong bytes here, since a flipped bit in a plain or
                // scrambled member cannot be detected. What counts is that it returns and that its
                // output stays in proportion to the stored size.
                if (DecodeTestMember(FromUTF8(path), password, entries[i], VirtualPath(FromUTF8(dir / "m.bin"), i),
                                     decoded)) {
                    // Whatever comes out is bounded by what the member can inflate to.
                    EXPECT_LE(decoded.size(), size_t(entries[i].m_iStoredSize) * 1032 + 64 + kChunkPieceSize);
                }
            }
        }
        // Flips in member data leave the directory intact: those opens must succeed.
        EXPECT_GE(opened, container.bytes.size() - ComposedDataStart(5));
    }
}

TEST(ComposedFile, ChunkReaderRefusesDamagedSequences)
{
    TTempDir dir;
    const auto piece = TextBytes(1000, 1);
    TMemoryBuffer packed;
    packed.Append(piece.data(), uint32_t(piece.size()));
    // Compress replaces the content with its deflated form, so the bytes copied next are what a
    // chunk holds behind its header.
    ASSERT_TRUE(packed.Compress());
    const std::vector<uint8_t> data(packed.GetData(), packed.GetData() + packed.GetLength());

    // Writes both words with the highest byte first: 1000 becomes 0, 0, 3, 0xE8. Any values may be
    // given, so a header can contradict the data that follows it.
    auto header = [](uint32_t original, uint32_t stored) {
        std::vector<uint8_t> bytes(8);
        for (int i = 0; i < 4; ++i) {
            bytes[i] = uint8_t(original >> (24 - 8 * i));
            bytes[4 + i] = uint8_t(stored >> (24 - 8 * i));
        }
        return bytes;
    };
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const uint32_t length = uint32_t(data.size());
    const auto end = header(kChunkEndMarker, 0);

    // A sequence may end at the marker or simply at a chunk boundary, and bytes behind the marker
    // are ignored. The size limit of 2097152 is inclusive and is tested before the remaining
    // length, as the message of the too large case shows. An original size of 999 fails because
    // the stream inflates to 1000 bytes, while zero bytes after a complete stream do no harm.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        size_t decoded;
        const char* message;
    } cases[] = {
        {"one chunk and end", join({header(1000, length), data, end}), true, 1000, nullptr},
        {"no end marker", join({header(1000, length), data}), true, 1000, nullptr},
        {"stops at the marker", join({header(1000, length), data, end, {1, 2, 3}}), true, 1000, nullptr},
        {"two chunks", join({header(1000, length), data, header(1000, length), data}), true, 2000, nullptr},
        {"header cut", join({header(1000, length), data, {0, 0, 3}}), false, 0,
         "Invalid chunk, file is corrupt."},
        {"stored too large", join({header(1000, kChunkPieceSize + 1), data}), false, 0,
         "Invalid chunk size, compressed chunk size is 2097153, maximum chunk size is 2097152. File is "
         "corrupt."},
        {"original too large", join({header(kChunkPieceSize + 1, length), data}), false, 0,
         "uncompressed chunk size is 2097153"},
        {"stored beyond the end", join({header(1000, length + 10), data}), false, 0,
         "Invalid chunk size, expected chunk size is"},
        {"original too small", join({header(999, length), data}), false, 0,
         "Failed to uncompress buffer of project file. File is corrupt."},
        {"stored size at the limit",
         join({header(1000, kChunkPieceSize), data, std::vector<uint8_t>(kChunkPieceSize - length)}), true,
         1000, nullptr},
    };
    for (const auto& c : cases) {
        const std::string path = dir / "chunks.bin";
        WriteFileBytes(path, c.bytes);
        TFile file;
        ASSERT_TRUE(file.Open(FromUTF8(path)));
        TLogCapture log;
        TMemoryBuffer out;
        // Read without unscrambling, so the empty password plays no part.
        EXPECT_EQ(ReadChunkedData(file, wxString(), false, out), c.ok) << c.what;
        // The length is compared only for sequences that succeed; after a refusal the content of
        // the buffer is left open.
        if (c.ok) {
            EXPECT_EQ(out.GetLength(), c.decoded) << c.what;
        }
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message)) << c.what;
        }
    }
}

// ---- The manager: reading the directory on use, serving members, failure and recovery ----

namespace {

/// Installs counting container callbacks and removes them again.
class TCallbackCounter {
public:
    TCallbackCounter()
    {
        // The callback keeps a pointer to this object, so the counter must outlive the work that
        // can report. The tests therefore declare it before their managers, which are then
        // destroyed first.
        SetComposedFileFailureCallback([this](TComposedFile& file, const char* reason) {
            ++m_failures;
            m_pLastFile = &file;
            m_lastReason = reason;
        });
        SetComposedFileRecoveredCallback([this] { ++m_recoveries; });
    }
    ~TCallbackCounter()
    {
        // Removing both callbacks is necessary, because they are registered outside this object
        // and would otherwise call into it after its end.
        SetComposedFileFailureCallback(nullptr);
        SetComposedFileRecoveredCallback(nullptr);
    }
    // A copy would not be the object the callbacks point to, yet its destructor would unregister
    // them.
    TCallbackCounter(const TCallbackCounter&) = delete;
    TCallbackCounter& operator=(const TCallbackCounter&) = delete;

    // Atomic because loads on several threads can report at the same time.
    std::atomic<int> m_failures{0};
    std::atomic<int> m_recoveries{0};
    std::atomic<TComposedFile*> m_pLastFile{nullptr};
    std::string m_lastReason; ///< written by the failing thread only in single-threaded tests
};

/// A container of count members with varied flags; sources receive each member's source bytes.
void MakeContainer(TTempDir& dir, const std::string& path, const wxString& password, size_t count,
                   std::vector<std::vector<uint8_t>>& sources)
{
    // The flags repeat with the member index: member 1 is scrambled, member 3 chunked and
    // scrambled, and member 5 is plain again. A container with fewer than five members does not
    // contain all of them.
    static const uint32_t kFlags[] = {0, CONTENTFLAG_ENCRYPTED, CONTENTFLAG_CHUNKED,
                                      CONTENTFLAG_CHUNKED | CONTENTFLAG_ENCRYPTED, CONTENTFLAG_COMPRESSED};
    std::vector<TTestMember> members;
    // Cleared first, so a test can pass the same vector again when it rewrites a container.
    sources.clear();
    for (size_t i = 0; i < count; ++i) {
        const std::string source = dir / ("member" + std::to_string(i) + ".bin");
        // Odd members are text and even ones random, with a different size for each index; members
        // 1 and 2 have 3097 and 562 bytes. A load that returned the wrong member would show.
        sources.push_back(i % 2 ? TextBytes(3000 + 97 * i, unsigned(i)) : RandomBytes(500 + 31 * i, unsigned(i)));
        WriteFileBytes(source, sources.back());
        members.push_back({FromUTF8(source), nullptr, kFlags[i % std::size(kFlags)]});
    }
    std::vector<TComposedEntry> entries;
    // A failing ASSERT leaves only this helper, not the test that called it; the test goes on and
    // fails at its first use of the container.
    ASSERT_TRUE(WriteTestContainer(FromUTF8(path), password, members, entries));
}

/// The stored bytes of member index as they lie in the container file.
std::vector<uint8_t> StoredBytes(const std::string& container, const TComposedEntry& entry)
{
    // The entry must come from a directory that was read, where offsets count from the start of
    // the file. The entries filled in by the writer count from the start of the data and would
    // pick the wrong bytes.
    const std::vector<uint8_t> all = ReadFileBytes(container);
    return std::vector<uint8_t>(all.begin() + std::ptrdiff_t(entry.m_iOffset),
                                all.begin() + std::ptrdiff_t(entry.m_iOffset + entry.m_iStoredSize));
}

size_t CountLines(const TLogCapture& log, const std::string& text)
{
    size_t count = 0;
    // Counts lines, not occurrences: a line that has the text twice adds 1.
    for (const auto& line : log.Lines())
        count += line.find(text) != std::string::npos;
    return count;
}

} // namespace

TEST(ComposedFileManager, ServesMembersAndReadsTheDirectoryOnce)
{
    TTempDir dir;
    const std::string path = dir / "data.qj";
    std::vector<std::vector<uint8_t>> sources;
    MakeContainer(dir, path, u"pw", 5, sources);

    TLogCapture log;
    TComposedFile manager;
    // Init with -2 succeeds without looking at the content, so the missing log line below is the
    // proof that nothing has been read yet.
    ASSERT_TRUE(manager.Init(FromUTF8(path), u"pw", -2)) << "number -2 waits for the first access";
    EXPECT_EQ(CountLines(log, "contains"), 0u);

    for (int32_t i = 0; i < 5; ++i) {
        const wxString virtualPath = wxString::Format(u"dir/member%d.bin#z#-01#%05d#", i, i);
        TFile file;
        // The first round triggers the directory read. The file that is handed out shows only the
        // member: its length is the stored size, while the size after decoding is available
        // separately.
        ASSERT_TRUE(manager.LoadFile(file, virtualPath, i)) << i;
        TComposedEntry entry;
        ASSERT_TRUE(manager.GetEntry(i, entry));
        EXPECT_EQ(file.GetLength(), int64_t(entry.m_iStoredSize));
        EXPECT_EQ(file.GetContentFlags(), entry.m_iFlags);
        EXPECT_EQ(file.GetMemberSize(), int64_t(sources[size_t(i)].size()));
        EXPECT_EQ(file.GetVirtualPath(), NormalizedPath(virtualPath));
        EXPECT_EQ(file.GetPassword(), u"pw");
        std::vector<uint8_t> decoded;
        // Decoding goes through the entry and the container path, independent of the open file,
        // and so checks that the entry leads back to the source bytes.
        ASSERT_TRUE(DecodeTestMember(FromUTF8(path), u"pw", entry, virtualPath, decoded));
        EXPECT_EQ(decoded, sources[size_t(i)]) << i;
    }
    EXPECT_EQ(manager.GetCount(), 5);
    EXPECT_EQ(CountLines(log, "The composed file '" + path + "' contains 5 files."), 1u)
        << "later accesses do not read the directory again";
    EXPECT_TRUE(log.Contains("Loading file 'dir/member4.bin' from composed file '" + path + "'."));

    // The valid indexes are 0 to 4, so these are the nearest ones on either side. A refused load
    // must leave the file closed.
    for (int32_t index : {5, -1}) {
        TFile file;
        EXPECT_FALSE(manager.LoadFile(file, u"x#z#-01#00005#", index)) << index;
        EXPECT_FALSE(file.IsOpened());
    }
    TComposedEntry entry;
    EXPECT_FALSE(manager.GetEntry(5, entry));
}

TEST(ComposedFileManager, InitNumbersThePartAndOpensAtOnceOnlyForMinusOne)
{
    TTempDir dir;
    std::vector<std::vector<uint8_t>> sources;
    MakeContainer(dir, dir / "data.qj005", u"", 2, sources);
    // Game data comes from a case-insensitive file system: the part is found whatever its case.
    MakeContainer(dir, dir / "OTHER.QJ", u"", 3, sources);

    TLogCapture log;
    TComposedFile numbered;
    // A number from 0 up is appended with three digits, so "data.qj" with 5 means "data.qj005".
    EXPECT_TRUE(numbered.Init(FromUTF8(dir / "data.qj"), u"", 5));
    EXPECT_EQ(numbered.GetPath(), FromUTF8(dir / "data.qj005"));
    EXPECT_EQ(CountLines(log, "contains"), 0u) << "the read waits for the first access";
    // Asking for the count does not trigger the read; until the first load it stays 0, even though
    // the part has two members.
    EXPECT_EQ(numbered.GetCount(), 0);
    TFile file;
    EXPECT_TRUE(numbered.LoadFile(file, u"a#s#005#00001#", 1));
    EXPECT_EQ(numbered.GetCount(), 2);

    TComposedFile atOnce;
    EXPECT_TRUE(atOnce.Init(FromUTF8(dir / "other.qj"), u"", -1));
    EXPECT_EQ(atOnce.GetCount(), 3) << "read during Init";

    TComposedFile missing;
    // With -1 no number is appended, so this looks for "data.qj" itself, and only "data.qj005"
    // exists. Init reads at once here and returns what that read gave.
    EXPECT_FALSE(missing.Init(FromUTF8(dir / "data.qj"), u"", -1)) << "the result of the read";
    TComposedFile kept;
    EXPECT_TRUE(kept.Init(FromUTF8(dir / "data.qj005"), u"", -2));
    EXPECT_EQ(kept.GetPath(), FromUTF8(dir / "data.qj005"));
}

TEST(ComposedFileManager, MissingPartIsReportedOnEveryAccessAndRecoversOnce)
{
    TTempDir dir;
    const std::string path = dir / "scenes.qj003";
    TCallbackCounter callbacks;
    TLogCapture log(eLogError);
    TComposedFile manager;
    // Succeeds although the part does not exist, because a numbered part is not opened until it is
    // used.
    ASSERT_TRUE(manager.Init(FromUTF8(dir / "scenes.qj"), u"pw", 3));

    const std::string message =
        "Failed to initialize the composed file '" + path + "'. Could not open (No such file or directory).";
    for (int attempt = 1; attempt <= 3; ++attempt) {
        TFile file;
        TMemoryFile memory;
        // The attempts alternate between the two ways of loading, since both must take the same
        // path for opening and reporting. Each access has to add exactly one message and one
        // callback.
        EXPECT_FALSE(attempt % 2 ? manager.LoadFile(file, u"a.png#s#003#00000#", 0)
                                 : manager.LoadIntoMemory(memory, u"a.png#s#003#00000#", 0));
        EXPECT_EQ(CountLines(log, message), size_t(attempt));
        EXPECT_EQ(callbacks.m_failures, attempt);
        EXPECT_EQ(callbacks.m_pLastFile, &manager);
        EXPECT_EQ(callbacks.m_lastReason, "not found");
    }
    EXPECT_EQ(callbacks.m_recoveries, 0);

    std::vector<std::vector<uint8_t>> sources;
    // The part appears while the manager is in use. No new Init is made, so the next load has to
    // find it by itself.
    MakeContainer(dir, path, u"pw", 2, sources);
    for (int access = 0; access < 3; ++access) {
        TFile file;
        EXPECT_TRUE(manager.LoadFile(file, u"a.png#s#003#00001#", 1));
    }
    // The recovery is announced by the first load that succeeds; the two later ones find the
    // directory already read and stay silent.
    EXPECT_EQ(callbacks.m_recoveries, 1);
    EXPECT_EQ(callbacks.m_failures, 3);
}

TEST(ComposedFileManager, RecoveryWithoutListenersStopsRetrying)
{
    TTempDir dir;
    const std::string path = dir / "game.qo";
    TLogCapture log;
    TComposedFile manager;
    // Init with -1 reads at once and fails, but the manager keeps its path and tries again on the
    // next load.
    EXPECT_FALSE(manager.Init(FromUTF8(path), u"", -1));
    std::vector<std::vector<uint8_t>> sources;
    MakeContainer(dir, path, u"", 2, sources);
    TFile file;
    EXPECT_TRUE(manager.LoadFile(file, u"a#o#-01#00000#", 0));
    EXPECT_TRUE(manager.LoadFile(file, u"a#o#-01#00001#", 1));
    // With no callback installed there is nobody to tell about the recovery, yet the failed state
    // has to be cleared all the same; otherwise the second load would read the directory again and
    // log a second line.
    EXPECT_EQ(CountLines(log, "contains 2 files."), 1u);
}

TEST(ComposedFileManager, DamagedFilesStayWithoutMembersButShortOnesAreRetried)
{
    TTempDir dir;
    const std::string path = dir / "part.qc";
    std::vector<std::vector<uint8_t>> sources;
    TCallbackCounter callbacks;
    TLogCapture log;

    // Fewer than 8 bytes: the file may still be being written; the next access reads again.
    WriteFileBytes(path, {'Z', 'O', 'R'});
    TComposedFile shortFile;
    EXPECT_FALSE(shortFile.Init(FromUTF8(path), u"", -1));
    EXPECT_TRUE(log.Contains("The file " + path + " is not a composed file."));
    MakeContainer(dir, path, u"", 2, sources);
    EXPECT_TRUE(shortFile.Open());
    EXPECT_EQ(shortFile.GetCount(), 2);

    // Not a container, or a damaged directory: no members until the next Init.
    const std::vector<std::vector<uint8_t>> broken = {
        {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'},
        {'Z', 'O', 'R', '3', 0, 0, 0, 1, 'H', 'D', 'R'},
    };
    for (const auto& bytes : broken) {
        WriteFileBytes(path, bytes);
        TComposedFile manager;
        EXPECT_FALSE(manager.Init(FromUTF8(path), u"", -1));
        // A good container now lies under the same path, but the refusal sticks: unlike a missing
        // or very short file, a damaged one is not tried again by a load.
        MakeContainer(dir, path, u"", 2, sources);
        TFile file;
        EXPECT_FALSE(manager.LoadFile(file, u"a#c#-01#00000#", 0));
        EXPECT_EQ(manager.GetCount(), 0);
        // Init forgets the earlier refusal. With -2 it does not read either, so the load after it
        // is the one that opens the repaired container.
        EXPECT_TRUE(manager.Init(FromUTF8(path), u"", -2));
        EXPECT_TRUE(manager.LoadFile(file, u"a#c#-01#00000#", 0));
    }
    EXPECT_EQ(callbacks.m_failures, 0) << "only a missing file is reported to the application";

    // A count above the limit is reported like a missing file.
    WriteFileBytes(path, {'Z', 'O', 'R', '3', 0, 1, 0x86, 0xa0});
    TComposedFile tooMany;
    EXPECT_FALSE(tooMany.Init(FromUTF8(path), u"", -1));
    EXPECT_EQ(callbacks.m_failures, 1);
}

TEST(ComposedFileManager, LoadIntoMemoryHoldsTheStoredBytesExactly)
{
    TTempDir dir;
    const std::string path = dir / "data.zor";
    std::vector<std::vector<uint8_t>> sources;
    MakeContainer(dir, path, u"secret", 4, sources);
    TComposedFile manager;
    ASSERT_TRUE(manager.Init(FromUTF8(path), u"secret", -1));

    TMemoryFile memory;
    // Gives the block a size far above that of the members, so the loads below have to set the
    // size to the member's length and not leave the old one standing.
    ASSERT_TRUE(memory.Allocate(100000)) << "a larger block from before";
    for (int32_t i = 0; i < 4; ++i) {
        TComposedEntry entry;
        ASSERT_TRUE(manager.GetEntry(i, entry));
        ASSERT_TRUE(manager.LoadIntoMemory(memory, u"m#z#-01#00000#", i));
        ASSERT_EQ(memory.GetSize(), int32_t(entry.m_iStoredSize)) << i;
        // The stored form is compared, not the source: loading into memory neither unscrambles nor
        // inflates.
        EXPECT_EQ(std::vector<uint8_t>(memory.GetData(), memory.GetData() + memory.GetSize()),
                  StoredBytes(path, entry))
            << i;
    }
    EXPECT_FALSE(manager.LoadIntoMemory(memory, u"m#z#-01#00004#", 4));

    // The container shrinks after its directory was read: the member cannot be had whole.
    TComposedEntry last;
    ASSERT_TRUE(manager.GetEntry(3, last));
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    // Keeps the first half of the last member, so a read at its offset would still deliver some
    // bytes. A partial read has to count as a failure.
    bytes.resize(size_t(last.m_iOffset + last.m_iStoredSize / 2));
    WriteFileBytes(path, bytes);
    TLogCapture log;
    EXPECT_FALSE(manager.LoadIntoMemory(memory, u"m#z#-01#00003#", 3));
    // Size 0 after a failure keeps the caller from using the previous member, which was loaded
    // into the same block.
    EXPECT_EQ(memory.GetSize(), 0);
    EXPECT_TRUE(log.Contains("Could not read file 'm' from composed file '" + path + "'"));
    TFile file;
    EXPECT_FALSE(manager.LoadFile(file, u"m#z#-01#00003#", 3)) << "the window no longer fits";
}

TEST(ComposedFileManager, PartExtensionsAndVirtualPathsFollowKindAndNumber)
{
    struct TCase {
        int32_t kind;
        int32_t number;
        const char16_t* extension;
        const char16_t* virtualPath;
    };
    // The number appears in the extension for scenes, characters, movies and interfaces only. The
    // virtual path carries it for all kinds with at least three characters, so -1 is written as
    // "-01". The listed kinds share the letter z with the main container.
    const TCase cases[] = {
        {eComposedMain, -1, u"zor", u"png#z#-01#00007#"},     {eComposedScene, -1, u"qj", u"png#s#-01#00007#"},
        {eComposedScene, 5, u"qj005", u"png#s#005#00007#"},   {eComposedCharacter, 12, u"qc012", u"png#c#012#00007#"},
        {eComposedMovie, 0, u"qm000", u"png#m#000#00007#"},   {eComposedSavegame, -1, u"", u"png#g#-01#00007#"},
        {eComposedInterface, 3, u"qi003", u"png#i#003#00007#"}, {eComposedGame, 2, u"qo", u"png#o#002#00007#"},
        {eComposedListed, 3, u"", u"png#z#003#00007#"},        {eComposedListedMovie, 1, u"", u"png#z#001#00007#"},
    };
    for (const TCase& c : cases) {
        TComposedFile manager;
        // The number comes before the kind, the reverse of their order in the table.
        manager.PrepareBuild(c.number, c.kind, true);
        EXPECT_EQ(manager.GetPartExtension(), c.extension) << c.kind;
        EXPECT_EQ(manager.MakeVirtualPath(u"png", 7), c.virtualPath) << c.kind;
    }
    TLogCapture log;
    TComposedFile unknown;
    // 9 is not a known kind. The result is an empty extension and a logged assertion, and the call
    // still returns.
    unknown.PrepareBuild(0, 9, true);
    EXPECT_EQ(unknown.GetPartExtension(), u"");
    EXPECT_TRUE(log.Contains("assert failed: false in composedfile"));
}

// ---- Several threads at once (also run under ThreadSanitizer) ----

TEST(ComposedFileThreads, ManyThreadsLoadMembersOfOneManager)
{
    TTempDir dir;
    const std::string path = dir / "scenes.qj";
    std::vector<std::vector<uint8_t>> sources;
    constexpr int kMembers = 12;
    MakeContainer(dir, path, u"pw", kMembers, sources);
    std::vector<std::vector<uint8_t>> stored;
    {
        // The expected bytes come from a manager of their own, so that the one under test has not
        // read its directory when the threads start.
        TComposedFile reader;
        ASSERT_TRUE(reader.Init(FromUTF8(path), u"pw", -1));
        for (int32_t i = 0; i < kMembers; ++i) {
            TComposedEntry entry;
            ASSERT_TRUE(reader.GetEntry(i, entry));
            stored.push_back(StoredBytes(path, entry));
        }
    }

    TLogCapture log;
    TComposedFile manager;
    ASSERT_TRUE(manager.Init(FromUTF8(path), u"pw", -2)) << "every thread finds the directory unread";
    constexpr int kThreads = 8;
    // Releases all threads together, so that they compete for the first access. Without it the
    // first thread could have read the directory before the last one exists.
    std::latch start(kThreads);
    // The threads only count what goes wrong, and the main thread checks the total once they are
    // joined: an ASSERT inside a thread would end just that thread's function.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 12; ++round) {
                // Within 12 rounds a thread loads each of the 12 members once. The factor 5 shares
                // no divisor with 12, so the eight threads start at eight different members: 0, 5,
                // 10, 3, 8, 1, 6 and 11.
                const int32_t index = (t * 5 + round) % kMembers;
                const wxString virtualPath = wxString::Format(u"m%d.bin#s#-01#%05d#", index, index);
                TFile file;
                TMemoryBuffer data;
                // The conditions depend on their order: the bytes are compared only after the load
                // succeeded and the length proved equal, so the comparison never reads past either
                // block.
                if (!manager.LoadFile(file, virtualPath, index) || file.ReadAll(data) != stored[size_t(index)].size() ||
                    std::memcmp(data.GetData(), stored[size_t(index)].data(), data.GetLength()) != 0)
                    ++mismatches;
                TMemoryFile memory;
                if (!manager.LoadIntoMemory(memory, virtualPath, index) ||
                    size_t(memory.GetSize()) != stored[size_t(index)].size() ||
                    std::memcmp(memory.GetData(), stored[size_t(index)].data(), stored[size_t(index)].size()) != 0)
                    ++mismatches;
                // By now this thread has loaded a member, so the directory has been read and the
                // count must be complete.
                if (manager.GetCount() != kMembers)
                    ++mismatches;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(CountLines(log, "contains 12 files."), 1u) << "one thread reads the directory, the others wait";
}

TEST(ComposedFileThreads, ConcurrentAccessesAfterAMissingPartRecoverOnce)
{
    TTempDir dir;
    const std::string path = dir / "chars.qc001";
    TCallbackCounter callbacks;
    TComposedFile manager;
    ASSERT_TRUE(manager.Init(FromUTF8(dir / "chars.qc"), u"", 1));

    auto runThreads = [&](int threadCount, int rounds, std::atomic<int>& successes) {
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            // The loop counter is captured by value and the rest by reference. That works because
            // the threads are joined before the helper returns.
            threads.emplace_back([&, t] {
                for (int round = 0; round < rounds; ++round) {
                    TFile file;
                    const int32_t index = (t + round) % 2;
                    if (manager.LoadFile(file, u"c.png#c#001#00000#", index))
                        ++successes;
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
    };

    std::atomic<int> before{0};
    {
        TLogCapture quiet(eLogError);
        // 4 threads with 5 rounds make 20 accesses, and each of them has to fail and report on its
        // own, without one failure being shared between threads.
        runThreads(4, 5, before);
    }
    EXPECT_EQ(before, 0);
    EXPECT_EQ(callbacks.m_failures, 20) << "every access tries again and reports";

    std::vector<std::vector<uint8_t>> sources;
    MakeContainer(dir, path, u"", 2, sources);
    std::atomic<int> after{0};
    // 80 loads on 8 threads. Several may be the first to find the part present, but only one of
    // them may announce the recovery.
    runThreads(8, 10, after);
    EXPECT_EQ(after, 80);
    EXPECT_EQ(callbacks.m_recoveries, 1);
    EXPECT_EQ(callbacks.m_failures, 20);
}

namespace {

/// Member index of version version of the rewritten container: its size and bytes differ
/// between versions, so that a load mixing two versions cannot pass for either.
std::vector<uint8_t> VersionedMember(int version, int index)
{
    // Member 3 has 2339 bytes in version 0 and 3039 in version 1. The step per index, 113, does
    // not divide 700, so no size of one version occurs in the other.
    std::vector<uint8_t> bytes(size_t(2000 + 113 * index + 700 * version));
    // Neighbouring bytes rise by 1 in version 0 and by 2 in version 1, modulo 256, so a block put
    // together from both versions matches neither pattern.
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = uint8_t(version * 131 + index * 17 + int(k) * (version + 1));
    return bytes;
}

constexpr int kVersionedMembers = 12;

bool WriteVersionedContainer(const std::string& path, int version)
{
    // Created at full size and before the builder, so the buffers do not move while members are
    // added and are still there when Write runs.
    std::vector<TMemoryBuffer> buffers(kVersionedMembers);
    TComposedFile builder;
    builder.PrepareBuild(-1, eComposedSavegame, true);
    for (int i = 0; i < kVersionedMembers; ++i) {
        const std::vector<uint8_t> bytes = VersionedMember(version, i);
        wxString virtualPath;
        if (!buffers[size_t(i)].Reset(uint32_t(bytes.size())) ||
            buffers[size_t(i)].Append(bytes.data(), uint32_t(bytes.size())) != bytes.size() ||
            !builder.AddBuffer(buffers[size_t(i)], wxString::Format(u"m%d.bin", i), virtualPath, 0))
            return false;
    }
    // Returns the result of the write, so a caller can tell a failed rewrite from a successful
    // one; before this point nothing has been written to the path.
    return builder.Write(FromUTF8(path), u"pw", nullptr, nullptr);
}

} // namespace

TEST(ComposedFileManager, LoadsWhileTheContainerIsRewrittenGiveOneVersionWhole)
{
    TTempDir dir;
    const std::string path = dir / "rewritten.dat";
    ASSERT_TRUE(WriteVersionedContainer(path, 0));
    TComposedFile manager;
    ASSERT_TRUE(manager.Init(FromUTF8(path), u"pw", -1));

    constexpr int kRewrites = 16;
    // Tells the readers that rewriting goes on. It must become false before they are joined,
    // otherwise they would never finish.
    std::atomic<bool> writing{true};
    std::atomic<int> failures{0};
    std::atomic<int> mixed{0};
    std::atomic<int> loads[2] = {0, 0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            std::mt19937 random(unsigned(t + 1));
            TMemoryFile memory;
            // Each reader goes on as long as containers are being written and makes at least 50
            // loads, so there is something to check even if the rewrites end quickly.
            for (int n = 0; writing.load() || n < 50; ++n) {
                const int index = int(random() % kVersionedMembers);
                if (!manager.LoadIntoMemory(memory, u"m.bin#g#-01#00000#", index)) {
                    ++failures;
                    // A failed load is counted and its memory is not looked at. The loop counter
                    // still advances, so failures cannot keep a reader running forever.
                    continue;
                }
                const std::vector<uint8_t> got(memory.GetData(), memory.GetData() + memory.GetSize());
                // Compared with both complete versions, since either is correct while the
                // container changes. Anything else, such as a directory of one version used with
                // the data of the other, is counted as mixed.
                if (got == VersionedMember(0, index))
                    ++loads[0];
                else if (got == VersionedMember(1, index))
                    ++loads[1];
                else
                    ++mixed;
            }
        });
    bool written = true;
    // Odd rounds write version 1 and even rounds version 0, so the 16th and last leaves version 0
    // behind. The write stands before the && so that it still runs after an earlier failure.
    for (int round = 1; round <= kRewrites; ++round)
        written = WriteVersionedContainer(path, round % 2) && written;
    writing = false;
    for (std::thread& reader : readers)
        reader.join();

    // Checked only after the join: leaving the test while threads are still joinable would end the
    // whole program.
    EXPECT_TRUE(written);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GT(loads[0].load() + loads[1].load(), 0);
    // After the last rewrite the manager serves the container as it is now.
    TMemoryFile memory;
    for (int i = 0; i < kVersionedMembers; ++i) {
        ASSERT_TRUE(manager.LoadIntoMemory(memory, u"m.bin#g#-01#00000#", i));
        EXPECT_EQ(std::vector<uint8_t>(memory.GetData(), memory.GetData() + memory.GetSize()),
                  VersionedMember(kRewrites % 2, i))
            << i;
    }
}

TEST(ComposedFileManager, AContainerReplacedByAnotherProgramIsNoticedAfterTheCheckPeriod)
{
    // Stands in for real time, so the check period passes only through Advance and the result does
    // not depend on how fast the test runs.
    TManualClock clock;
    TTempDir dir;
    const std::string path = dir / "foreign.dat";
    const std::string next = dir / "next.dat";
    ASSERT_TRUE(WriteVersionedContainer(path, 0));
    ASSERT_TRUE(WriteVersionedContainer(next, 1));
    TComposedFile manager;
    ASSERT_TRUE(manager.Init(FromUTF8(path), u"pw", -1));
    TMemoryFile memory;
    // Loads one member and returns a copy, because the next load reuses the same block. A failed
    // load is reported here, and the comparison at the caller then fails as well.
    const auto loaded = [&](int index) {
        EXPECT_TRUE(manager.LoadIntoMemory(memory, u"m.bin#g#-01#00000#", index));
        return std::vector<uint8_t>(memory.GetData(), memory.GetData() + memory.GetSize());
    };
    ASSERT_EQ(loaded(3), VersionedMember(0, 3));

    // Replaced behind the file layer's back, as another program would: until the check is due
    // the open container still serves the old version, whole.
    ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
    // One unit before the period of 100 is over. The next step of 1 makes it exactly 100, so the
    // two checks fix the limit: at 99 the old version, at 100 the new one.
    clock.Advance(99);
    EXPECT_EQ(loaded(3), VersionedMember(0, 3));
    clock.Advance(1);
    EXPECT_EQ(loaded(3), VersionedMember(1, 3));
    // The last member is checked too: its offset differs between the versions, so an old directory
    // used with the new file would give other bytes.
    EXPECT_EQ(loaded(11), VersionedMember(1, 11));
}

TEST(ComposedFileManager, AContainerThisProgramReplacesIsNoticedAtOnce)
{
    // Never advanced in this test, so the periodic check cannot be what reveals the new container.
    TManualClock clock;
    TTempDir dir;
    const std::string path = dir / "own.dat";
    ASSERT_TRUE(WriteVersionedContainer(path, 0));
    TComposedFile manager;
    ASSERT_TRUE(manager.Init(FromUTF8(path), u"pw", -1));
    TMemoryFile memory;
    ASSERT_TRUE(manager.LoadIntoMemory(memory, u"m.bin#g#-01#00000#", 5));
    ASSERT_EQ(std::vector<uint8_t>(memory.GetData(), memory.GetData() + memory.GetSize()), VersionedMember(0, 5));
    // The builder writes beside the container and renames over it; no time passes.
    ASSERT_TRUE(WriteVersionedContainer(path, 1));
    // The same member as before, now with 700 more bytes, so both the directory and the open
    // container must have been renewed before this load.
    ASSERT_TRUE(manager.LoadIntoMemory(memory, u"m.bin#g#-01#00000#", 5));
    EXPECT_EQ(std::vector<uint8_t>(memory.GetData(), memory.GetData() + memory.GetSize()), VersionedMember(1, 5));
}

TEST(ComposedFileManager, AnExactAllocationKeepsALargerBlockAndTellsTheNewSize)
{
    TMemoryFile memory;
    ASSERT_TRUE(memory.AllocateExact(1000));
    // Remembered to see whether later calls keep the block. The pointer belongs to memory and is
    // valid only until the block grows or is freed.
    uint8_t* block = memory.GetData();
    EXPECT_EQ(memory.GetSize(), 1000);
    ASSERT_TRUE(memory.AllocateExact(10));
    EXPECT_EQ(memory.GetData(), block);
    EXPECT_EQ(memory.GetSize(), 10);
    // The block keeps its full capacity of 1000 after the request for 10, so going back up needs
    // no new one. Only the reported size follows the request.
    ASSERT_TRUE(memory.AllocateExact(1000)); // still within the block
    EXPECT_EQ(memory.GetData(), block);
    // More than the block holds, so it has to grow. The address is not compared, since a larger
    // block may or may not start at the same place.
    ASSERT_TRUE(memory.AllocateExact(5000));
    EXPECT_EQ(memory.GetSize(), 5000);
    memory.Free();
    EXPECT_EQ(memory.GetSize(), 0);
    TLogCapture log;
    // A negative size is refused and leaves the size at 0; it must not be turned into a huge
    // unsigned length.
    EXPECT_FALSE(memory.AllocateExact(-1));
    EXPECT_EQ(memory.GetSize(), 0);
}
