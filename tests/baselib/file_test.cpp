/*
 * Tests TFile, the project file type TKroFile, TMemoryFile and a few file helpers on small files
 * in a temporary folder. TFile can expose part of a larger file as a window, and positions,
 * lengths and reads are then relative to that window. Pattern supplies known contents, so bytes
 * read through a window can be compared with the same range of the source. Refused calls are
 * checked by their return value and, where a message is expected, by capturing the log.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "baselib/file.h"
#include "baselib/membuffer.h"
#include "baselib/memfile.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "support/filebytes.h"

namespace {

// The factor 31 makes neighbouring bytes differ. Alone it would repeat every 256 bytes, so the
// block number is added: byte 0 is 0 while byte 256 is 1. A read that is off by a whole block is
// therefore noticed.
std::vector<uint8_t> Pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(i * 31 + (i >> 8));
    return bytes;
}

/// A 2000-byte file and a 100-byte window on it at offset 1000.
class FileWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bytes = Pattern(2000);
        m_path = m_dir / "data.bin";
        WriteFileBytes(m_path, m_bytes);
        // Data lies on both sides of the window, 1000 bytes before it and 900 after, so a read
        // that leaves it returns wrong bytes instead of failing by chance. If this assertion
        // fails, googletest does not run the test body.
        ASSERT_TRUE(m_file.OpenWindow(FromUTF8(m_path), wxString(u"pw"), 1000, 100));
    }

    TTempDir m_dir;
    std::vector<uint8_t> m_bytes;
    std::string m_path;
    // Declared after m_dir and therefore destroyed before it.
    TFile m_file;
};

} // namespace

TEST_F(FileWindow, ReadsExactlyItsWindow)
{
    EXPECT_EQ(m_file.GetMode(), TFile::eModeRead);
    EXPECT_EQ(m_file.GetLength(), 100);
    EXPECT_EQ(m_file.GetPassword(), wxString(u"pw"));
    // Much larger than the window, so the count of 100 comes from the window and not from the
    // buffer.
    std::vector<uint8_t> buffer(4096);
    ASSERT_EQ(m_file.Read(buffer.data(), buffer.size()), 100u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 100, m_bytes.begin() + 1000));
    EXPECT_TRUE(m_file.Eof());
    EXPECT_EQ(m_file.Read(buffer.data(), buffer.size()), 0u);
}

TEST_F(FileWindow, SeeksFollowTheOriginRules)
{
    // The rows build on each other and cannot be reordered. Origin 0 counts from the start, 1 from
    // the position and 2 backwards from the end, so offset 4 gives 100 - 4 = 96. After the seek to
    // 10, reading one byte moves to 11, and 5 more give 16. From 17, going back 50 is cut to 0.
    // Seeking past the end is allowed, and only the read fails.
    const struct {
        int64_t offset;
        int origin;
        int64_t position;
    } steps[] = {
        {4, 2, 96},  // back from the end of the window
        {10, 0, 10}, // from its start
        {5, 1, 16},  // from the position (one byte was read after the last seek)
        {-50, 1, 0}, // never before the window
        {0, 2, 100}, // the end itself
        {150, 0, 150},
    };
    for (const auto& step : steps) {
        m_file.Seek(step.offset, step.origin);
        ASSERT_EQ(m_file.Tell(), step.position) << step.offset << "/" << step.origin;
        uint8_t byte = 0;
        if (step.position < 100) {
            // This read also advances the position by one, which the next relative step counts on.
            ASSERT_TRUE(m_file.ReadByte(byte));
            EXPECT_EQ(byte, m_bytes[size_t(1000 + step.position)]);
        } else {
            EXPECT_FALSE(m_file.ReadByte(byte));
        }
    }
}

TEST_F(FileWindow, FixedWidthReadsAreBigEndianAndStopAtTheEnd)
{
    uint16_t word = 0;
    uint32_t value = 0;
    ASSERT_TRUE(m_file.ReadU16BE(word));
    EXPECT_EQ(word, uint16_t((m_bytes[1000] << 8) | m_bytes[1001]));
    ASSERT_TRUE(m_file.ReadU32BE(value));
    EXPECT_EQ(value, (uint32_t(m_bytes[1002]) << 24) | (uint32_t(m_bytes[1003]) << 16) |
                         (uint32_t(m_bytes[1004]) << 8) | m_bytes[1005]);
    // Two back from the end is position 98. The source file goes on after the window, but a
    // four-byte read must not borrow from there.
    m_file.Seek(2, 2);
    EXPECT_FALSE(m_file.ReadU32BE(value)) << "only two bytes are left in the window";
}

TEST_F(FileWindow, ReadAllTakesTheRestOrTheAmountAsked)
{
    TMemoryBuffer buffer;
    m_file.Seek(40, 0);
    // The second argument limits the amount, and the position advances by what was read, so the
    // next call continues at 50.
    EXPECT_EQ(m_file.ReadAll(buffer, 10), 10u);
    EXPECT_TRUE(std::equal(buffer.GetData(), buffer.GetData() + 10, m_bytes.begin() + 1040));
    EXPECT_EQ(m_file.ReadAll(buffer, 1000), 50u) << "cut to the window";
    // The new bytes start at the front of the buffer: each call replaces the contents and does not
    // append.
    EXPECT_TRUE(std::equal(buffer.GetData(), buffer.GetData() + 50, m_bytes.begin() + 1050));
    EXPECT_EQ(m_file.ReadAll(buffer), 0u);
    m_file.Seek(0, 0);
    EXPECT_EQ(m_file.ReadAll(buffer), 100u);
    EXPECT_EQ(buffer.GetLength(), 100u);
}

TEST_F(FileWindow, CopyToWritesTheStoredWindow)
{
    // The copy must not depend on the position; all 100 bytes are expected although the file
    // stands at 60.
    m_file.Seek(60, 0);
    const std::string target = m_dir / "copy.bin";
    ASSERT_TRUE(m_file.CopyTo(FromUTF8(target)));
    EXPECT_EQ(ReadFileBytes(target), std::vector<uint8_t>(m_bytes.begin() + 1000, m_bytes.begin() + 1100));
}

TEST(File, WindowOutsideTheFileIsRefused)
{
    TTempDir dir;
    const std::string path = dir / "small.bin";
    WriteFileBytes(path, Pattern(500));
    // The end of the window may touch the end of the file, so an empty window at 500 is valid. 400
    // + 101 = 501 is one byte too far, and an offset of 501 is refused even with size 0.
    const struct {
        int64_t offset, size;
        bool ok;
    } cases[] = {{0, 500, true},  {500, 0, true},  {400, 101, false},
                 {501, 0, false}, {-1, 10, false}, {0, -1, false}};
    for (const auto& c : cases) {
        // A new capture for each row keeps the message of one case from satisfying the next.
        TLogCapture log;
        TFile file;
        EXPECT_EQ(file.OpenWindow(FromUTF8(path), wxString(), c.offset, c.size), c.ok) << c.offset << "+" << c.size;
        EXPECT_EQ(file.IsOpened(), c.ok);
        EXPECT_EQ(log.Contains("lies outside the file"), !c.ok);
    }
}

TEST(File, FailedOpenKeepsThePathAndStaysClosed)
{
    TTempDir dir;
    TFile file;
    const wxString path = FromUTF8(dir / "missing.bin");
    EXPECT_FALSE(file.Open(path));
    EXPECT_EQ(file.GetMode(), TFile::eModeClosed);
    EXPECT_FALSE(file.IsOpened());
    EXPECT_EQ(file.GetPath(), path);
    EXPECT_EQ(file.Tell(), 0);
    uint8_t byte;
    EXPECT_FALSE(file.ReadByte(byte));
    EXPECT_FALSE(file.Seek(0, 0));
    // A closed file counts as being at its end, so a loop that reads until Eof stops at once.
    EXPECT_TRUE(file.Eof());
}

TEST(File, CreateCountsWrittenBytesAndLengthIsUnknown)
{
    TTempDir dir;
    const std::string path = dir / "out.bin";
    TFile file;
    ASSERT_TRUE(file.Create(FromUTF8(path)));
    EXPECT_EQ(file.GetMode(), TFile::eModeWrite);
    // While writing, -1 stands for an unknown length; it is not an error result.
    EXPECT_EQ(file.GetLength(), -1);
    TMemoryBuffer buffer;
    buffer << "abcdef";
    ASSERT_TRUE(file.WriteBuffer(buffer));
    EXPECT_EQ(file.Tell(), 6);
    // The second argument puts the position back after writing. Bytes 6 to 11 are written and the
    // position returns to 6, so the file ends up with 12 bytes.
    ASSERT_TRUE(file.WriteBuffer(buffer, true));
    EXPECT_EQ(file.Tell(), 6) << "kept position";

    {
        TLogCapture log;
        TMemoryBuffer all;
        // The failed check inside ReadAll is logged and the call returns 0, so execution continues
        // after it.
        EXPECT_EQ(file.ReadAll(all), 0u) << "no length known while writing";
        EXPECT_TRUE(log.Contains("m_fileLength >= 0"));
    }
    // Closed before the file is read back, so that written data still held in a buffer reaches the
    // disk.
    file.Close();
    EXPECT_EQ(ReadFileBytes(path).size(), 12u);
}

TEST(File, PathsFlagsAndMemberSize)
{
    TFile file;
    // Forward slashes turn into backslashes and a doubled one collapses into one; the part from
    // the first # on is kept.
    file.SetVirtualPath(wxString(u"data/pics//title.png#z#000#00003#"));
    EXPECT_EQ(file.GetVirtualPath(), wxString(u"data\\pics\\title.png#z#000#00003#"));
    // The 32-bit value is taken as signed when widened, so all bits set gives -1 and not
    // 4294967295.
    file.SetMemberSize(0xFFFFFFFFu);
    EXPECT_EQ(file.GetMemberSize(), -1) << "sign-extended";
    file.SetMemberSize(1234);
    EXPECT_EQ(file.GetMemberSize(), 1234);

    const struct {
        uint32_t flags;
        bool compressed, scrambled, picture, chunked;
    } cases[] = {
        {0x00, false, false, false, false}, {0x01, true, false, false, false},
        {0x02, false, true, false, false},  {0x04, false, false, false, false},
        {0x08, false, false, true, false},  {0x10, false, false, false, true},
        {0x1F, true, true, true, true},
    };
    for (const auto& c : cases) {
        file.SetContentFlags(c.flags);
        EXPECT_EQ(file.GetContentFlags(), c.flags);
        EXPECT_EQ(file.IsCompressed(), c.compressed) << c.flags;
        EXPECT_EQ(file.IsScrambled(), c.scrambled) << c.flags;
        EXPECT_EQ(file.HasScrambledPictureHeader(), c.picture) << c.flags;
        EXPECT_EQ(file.IsChunked(), c.chunked) << c.flags;
    }
}

// ---- project files ------------------------------------------------------------

TEST(KroFile, ReadMagicRecognisesZbinAndRewinds)
{
    TTempDir dir;
    const std::string binary = dir / "project.bin";
    const std::string text = dir / "project.xml";
    WriteFileBytes(binary, {'Z', 'B', 'I', 'N', 1, 2, 3});
    WriteFileBytes(text, {'<', '?', 'x', 'm', 'l'});

    TKroFile file;
    ASSERT_TRUE(file.Open(FromUTF8(binary)));
    // Reads the first bytes, compares them with "ZBIN" and goes back to the start, so the caller
    // can parse from the beginning, magic included.
    file.ReadMagic();
    EXPECT_TRUE(file.IsBinary());
    EXPECT_EQ(file.Tell(), 0);
    uint8_t byte = 0;
    ASSERT_TRUE(file.ReadByte(byte));
    EXPECT_EQ(byte, 'Z');
    // Already binary: a second call reads nothing and leaves the position alone.
    file.Seek(5, 0);
    file.ReadMagic();
    EXPECT_EQ(file.Tell(), 5);

    TKroFile xml;
    ASSERT_TRUE(xml.Open(FromUTF8(text)));
    xml.ReadMagic();
    EXPECT_FALSE(xml.IsBinary());
    EXPECT_EQ(xml.Tell(), 0);

    // Too short for the magic: not binary, still rewound.
    const std::string tiny = dir / "tiny.bin";
    WriteFileBytes(tiny, {'Z', 'B'});
    TKroFile shortFile;
    ASSERT_TRUE(shortFile.Open(FromUTF8(tiny)));
    shortFile.ReadMagic();
    EXPECT_FALSE(shortFile.IsBinary());
    EXPECT_EQ(shortFile.Tell(), 0);
}

TEST(KroFile, ReadMagicInsideAWindowRewindsToTheWindowStart)
{
    TTempDir dir;
    const std::string path = dir / "container.bin";
    std::vector<uint8_t> bytes = Pattern(64);
    // Copies four characters without the terminator, to the place where the window will begin.
    std::copy_n("ZBIN", 4, bytes.begin() + 20);
    WriteFileBytes(path, bytes);
    TKroFile file;
    ASSERT_TRUE(file.OpenWindow(FromUTF8(path), wxString(), 20, 30));
    file.ReadMagic();
    EXPECT_TRUE(file.IsBinary());
    EXPECT_EQ(file.Tell(), 0);
    uint8_t first[4];
    // Position 0 alone would not show which start was meant; reading "ZBIN" again proves it is
    // byte 20 of the file.
    ASSERT_EQ(file.Read(first, 4), 4u);
    EXPECT_EQ(std::string(first, first + 4), "ZBIN");
}

TEST(KroFile, VersionRangeUsesTheVersionOfTheMode)
{
    TTempDir dir;
    const std::string path = dir / "v.bin";
    WriteFileBytes(path, Pattern(4));

    TKroFile file;
    // The first number is the version for reading, the second the one for writing. Both survive
    // the later Open and Create.
    file.SetVersions(50, 70);
    EXPECT_TRUE(file.IsVersionInRange(50, -1)) << "closed: the read version";
    ASSERT_TRUE(file.Open(FromUTF8(path)));
    EXPECT_TRUE(file.IsVersionInRange(50, -1));
    // The lower bound is included and the upper is not, so 50 lies in 10 to 51 but not in 10 to
    // 50. An upper bound of -1 means no limit.
    EXPECT_FALSE(file.IsVersionInRange(10, 50));
    EXPECT_TRUE(file.IsVersionInRange(10, 51));
    EXPECT_FALSE(file.IsVersionInRange(51, -1));

    // Create on the same object switches it to writing, and the range checks now use 70 instead of
    // 50.
    ASSERT_TRUE(file.Create(FromUTF8(dir / "w.bin")));
    EXPECT_FALSE(file.IsVersionInRange(50, 70)) << "writing: the write version";
    EXPECT_TRUE(file.IsVersionInRange(70, -1));
    EXPECT_EQ(file.GetReadVersion(), 50);
    EXPECT_EQ(file.GetWriteVersion(), 70);

    file.SetFlag(1);
    EXPECT_EQ(file.GetFlag(), 1);
}

// ---- memory files ----------------------------------------------------------------

TEST(MemoryFile, AllocateKeepsABlockThatIsLargeEnough)
{
    TMemoryFile file;
    ASSERT_TRUE(file.Allocate(100));
    uint8_t* block = file.GetData();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(file.GetSize(), 100);
    // A smaller request keeps both the block and its size, so GetSize tells what is held, not what
    // was last asked for.
    ASSERT_TRUE(file.Allocate(10));
    EXPECT_EQ(file.GetData(), block);
    EXPECT_EQ(file.GetSize(), 100);
    // Growing may move the data, so pointers taken from GetData earlier must not be used after
    // this.
    ASSERT_TRUE(file.Allocate(200));
    EXPECT_EQ(file.GetSize(), 200);
    file.Free();
    EXPECT_EQ(file.GetSize(), 0);
}

TEST(MemoryFile, GetDataWithoutBlockAssertsAndLogs)
{
    TLogCapture log;
    TMemoryFile file;
    // The missing block is logged but does not end the process, and the caller gets null and has
    // to check for it.
    EXPECT_EQ(file.GetData(), nullptr);
    EXPECT_TRUE(log.Contains("m_pData"));
    EXPECT_TRUE(log.Contains("Accessing buffer of memory file but buffer does not exist"));
    EXPECT_FALSE(file.Allocate(-1));
}

// ---- helpers ---------------------------------------------------------------------

TEST(FileHelpers, ScrambleFileHeadTogglesTheFirst300Bytes)
{
    TTempDir dir;
    const wxString password(u"head key");
    // The sizes lie below, at and above the 300-byte limit.
    for (size_t size : {120u, 300u, 1000u}) {
        const std::string path = dir / ("head" + std::to_string(size) + ".bin");
        const auto bytes = Pattern(size);
        WriteFileBytes(path, bytes);
        ASSERT_TRUE(ScrambleFileHead(FromUTF8(path), password));

        auto expected = bytes;
        // The expected bytes are scrambled in memory with the same limit. Of 1000 bytes the last
        // 700 must stay unchanged, and of 120 all are affected.
        ScrambleBytes(std::span<uint8_t>(expected.data(), std::min<size_t>(size, 300)), password);
        const auto scrambled = ReadFileBytes(path);
        EXPECT_EQ(scrambled.size(), size);
        EXPECT_EQ(scrambled, expected) << size;

        // Scrambling is its own inverse, so the same call with the same password restores the
        // file; calling it once too often scrambles it again.
        ASSERT_TRUE(ScrambleFileHead(FromUTF8(path), password));
        EXPECT_EQ(ReadFileBytes(path), bytes) << "applied twice it restores " << size;
    }
    EXPECT_FALSE(ScrambleFileHead(FromUTF8(dir / "missing.bin"), password));
    WriteFileBytes(dir / "empty.bin", {});
    // An empty file has no head to scramble and is reported as a failure, just like a missing one.
    EXPECT_FALSE(ScrambleFileHead(FromUTF8(dir / "empty.bin"), password));
}

TEST(FileHelpers, ModificationTime)
{
    TTempDir dir;
    const std::string path = dir / "stamp.bin";
    WriteFileBytes(path, Pattern(3));
    const int64_t now = int64_t(std::time(nullptr));
    const int64_t stamp = GetFileModificationTime(FromUTF8(path));
    // The stamp is in seconds on the same scale as std::time. Ten minutes either way allow for a
    // file system clock that differs from the system clock.
    EXPECT_GT(stamp, now - 600);
    EXPECT_LE(stamp, now + 600);
    // A missing file gives 0, which a caller has to treat as no time.
    EXPECT_EQ(GetFileModificationTime(FromUTF8(dir / "missing.bin")), 0);
}
