/*
 * Checks MD5, the growing memory buffer, its zlib compression and its password scrambling against
 * known results, plain zlib and round trips. Appends are judged by the bytes they leave and by
 * when the block grows. Compression is tested both through the buffer, which inflates in one call,
 * and through TInflater, which gives the data in pieces and must reach the same verdict and the
 * same log lines. Failed inflation must leave the buffer as it was, so several tests keep a copy
 * of the compressed bytes to compare. Random input comes from fixed seeds, which keeps the runs
 * repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "baselib/md5.h"
#include "baselib/membuffer.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "support/filebytes.h"

namespace
{

// Copies the used part of the block, without the spare capacity. A buffer without a block gives an
// empty vector.
std::vector<uint8_t> Bytes(const TMemoryBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

/// Text that deflates well but is not trivially repetitive.
std::vector<uint8_t> TextBytes(size_t count)
{
    // The sentence has 44 characters. Steps of 7 alone would repeat after 44 bytes; i / 13 shifts
    // the place by one more every 13 bytes and breaks that period. At i = 13 the index is (91 + 1)
    // % 44 = 4, the 'q'.
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t("the quick brown fox jumps over the lazy dog "[(i * 7 + i / 13) % 44]);
    return bytes;
}

std::string Hex(const uint8_t* data, size_t n)
{
    return MD5HexOfBuffer(data, n);
}

/// The bytes deflated by the buffer.
std::vector<uint8_t> Compressed(const std::vector<uint8_t>& bytes)
{
    // A failed compression gives an empty vector. A zlib stream is never empty, not even for empty
    // data, so callers can test for that.
    TMemoryBuffer packed;
    packed.Append(bytes.data(), uint32_t(bytes.size()));
    return packed.Compress() ? Bytes(packed) : std::vector<uint8_t>();
}

} // namespace

// ---- MD5 -------------------------------------------------------------------

TEST(MD5, Rfc1321Vectors)
{
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)), c.digest) << c.text;
}

TEST(MD5, PiecewiseUpdatesMatchOneCall)
{
    const auto data = RandomBytes(1000, 7);
    const auto whole = MD5Digest(data.data(), data.size());
    // MD5 works in blocks of 64 bytes, and its padding needs a further block once more than 55
    // bytes are in the last one. The steps lie on and around these limits, and 200 spans several
    // blocks in one call.
    for (size_t step : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 200u}) {
        TMD5Context context;
        // The last piece may be shorter: 1000 bytes in steps of 65 are 15 full pieces and one of
        // 25.
        for (size_t at = 0; at < data.size(); at += step)
            context.Update(data.data() + at, std::min(step, data.size() - at));
        EXPECT_EQ(context.Final(), whole) << "step " << step;
    }
}

TEST(MD5, OfFileMatchesBufferAndMissingFileIsEmpty)
{
    TTempDir dir;
    const auto data = RandomBytes(5000, 3);
    const std::string path = dir / "data.bin";
    // The stream is a temporary, closed at the end of this statement, so the whole file is written
    // before it is hashed.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    EXPECT_EQ(MD5HexOfFile(wxString(path.c_str())), Hex(data.data(), data.size()));
    EXPECT_EQ(MD5HexOfFile(wxString((dir / "missing.bin").c_str())), "");
}

// ---- storage and appends -----------------------------------------------------

TEST(MemoryBuffer, StartsWithoutBlock)
{
    TMemoryBuffer buffer;
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetLength(), 0u);
    EXPECT_EQ(buffer.GetCapacity(), 0u);
}

TEST(MemoryBuffer, AppendsBigEndianAndText)
{
    TMemoryBuffer buffer;
    // Numbers go in with the highest byte first, so 0x0203 becomes 02 03. Text goes in as UTF-8
    // with neither a length nor a terminating zero, and the é takes the two bytes C3 A9.
    buffer << uint8_t(0x01) << uint16_t(0x0203) << uint32_t(0x04050607) << "ab" << wxString(u"\u00e9");
    // This form puts a two byte length before the text, highest byte first: 00 02 'x' 'y'.
    buffer.AppendString16(wxString(u"xy"));
    EXPECT_EQ(buffer.Append("\xff\xfe", 2), 2u);
    const std::vector<uint8_t> expected = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 'a', 'b',
                                           0xC3, 0xA9, 0x00, 0x02, 'x',  'y',  0xFF, 0xFE};
    EXPECT_EQ(Bytes(buffer), expected);
    // The first append allocated one growth step.
    EXPECT_EQ(buffer.GetCapacity(), kMemoryBufferGrowth);
}

TEST(MemoryBuffer, FixedWidthAppendsGrowWhenFreeSpaceIsNotAboveWidth)
{
    // A byte grows the block only when nothing is free: 3 of 4 used still fits. A word or a long
    // needs more room than its own width: with 4 of 6 used, the 2 free bytes don't count as enough
    // for a word, but 3 do. The same holds for 4 and 5 free bytes and a long.
    enum eKind { eByte, eWord, eLong };
    const struct {
        uint32_t capacity;
        uint32_t filled;
        eKind kind;
        bool grows;
    } cases[] = {
        {4, 4, eByte, true},  {4, 3, eByte, false}, {6, 4, eWord, true},
        {7, 4, eWord, false}, {8, 4, eLong, true},  {9, 4, eLong, false},
    };
    for (const auto& c : cases) {
        TMemoryBuffer buffer;
        ASSERT_TRUE(buffer.Reset(c.capacity));
        // Filled by a block append, which may use the space to the last byte, so the capacity is
        // still the chosen one when the fixed width append comes.
        const auto fill = RandomBytes(c.filled, c.capacity);
        ASSERT_EQ(buffer.Append(fill.data(), c.filled), c.filled);
        ASSERT_EQ(buffer.GetCapacity(), c.capacity);
        switch (c.kind) {
        case eByte:
            buffer << uint8_t(0xAA);
            break;
        case eWord:
            buffer << uint16_t(0xAABB);
            break;
        case eLong:
            buffer << uint32_t(0xAABBCCDD);
            break;
        }
        // The new capacity is counted from the bytes in use, not from the old capacity: in the {6,
        // 4} case it is 4 plus the growth step.
        const uint32_t expectedCapacity = c.grows ? c.filled + kMemoryBufferGrowth : c.capacity;
        EXPECT_EQ(buffer.GetCapacity(), expectedCapacity) << c.capacity << "/" << c.filled << "/" << c.kind;
        // The content survives the move to the new block.
        EXPECT_TRUE(std::equal(fill.begin(), fill.end(), buffer.GetData()));
    }
}

TEST(MemoryBuffer, BlockAppendGrowsOnlyWhenItDoesNotFit)
{
    TMemoryBuffer buffer;
    ASSERT_TRUE(buffer.Reset(10));
    const auto data = RandomBytes(11, 1);
    // 6 and 4 bytes fill the block of 10 exactly, and that must not move it. The eleventh byte
    // does, to the length needed, 11, plus one growth step.
    buffer.Append(data.data(), 6);
    buffer.Append(data.data() + 6, 4);
    EXPECT_EQ(buffer.GetCapacity(), 10u);
    buffer.Append(data.data() + 10, 1);
    EXPECT_EQ(buffer.GetCapacity(), 10u + 1u + kMemoryBufferGrowth);
    EXPECT_EQ(Bytes(buffer), data);
}

TEST(MemoryBuffer, AGrowingBufferCopiesLessThanItsFinalSize)
{
    // 64 MiB appended in 1 KiB pieces, as a writer fills its buffer: the content moves to a new
    // block only a few times, not once per growth step.
    TMemoryBuffer buffer;
    const auto piece = RandomBytes(1024, 3);
    uint64_t copied = 0;
    int moves = 0;
    uint32_t capacity = 0;
    for (int i = 0; i < 64 * 1024; ++i) {
        const uint32_t before = buffer.GetLength();
        ASSERT_EQ(buffer.Append(piece.data(), uint32_t(piece.size())), piece.size());
        // A changed capacity is taken as a move to a new block, which copies the bytes that were
        // in the buffer before this append.
        if (buffer.GetCapacity() != capacity) {
            copied += before;
            ++moves;
            // Growing at least twofold keeps the copying cheap: the lengths copied at successive
            // moves then add up to less than the final size, while growing by a fixed step would
            // copy the content over and over.
            EXPECT_GE(buffer.GetCapacity(), 2ull * capacity);
            capacity = buffer.GetCapacity();
        }
    }
    EXPECT_EQ(buffer.GetLength(), 64u << 20);
    EXPECT_LT(copied, uint64_t(buffer.GetLength()));
    EXPECT_LE(moves, 6);
    // 63 MiB is a multiple of the 1 KiB piece, so a piece starts right there. Looking near the end
    // shows that the content is still in place after the last move.
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), buffer.GetData() + (63u << 20)));
}

TEST(MemoryBuffer, ResetEnsureReserveClearFree)
{
    TMemoryBuffer buffer;
    buffer << "hello";
    // Remembered to tell a kept block from a new one: Clear, and a Reset to a size that already
    // fits, must leave the address alone.
    const uint8_t* block = buffer.GetData();

    buffer.Clear();
    EXPECT_EQ(buffer.GetLength(), 0u);
    EXPECT_EQ(buffer.GetData(), block);

    buffer << "hello";
    ASSERT_TRUE(buffer.Ensure(100));
    EXPECT_EQ(buffer.GetLength(), 5u) << "Ensure keeps a big enough block and its length";
    // Unlike Ensure, Reset sets the length to 0 even when the block is big enough to stay.
    ASSERT_TRUE(buffer.Reset(100));
    EXPECT_EQ(buffer.GetLength(), 0u);
    EXPECT_EQ(buffer.GetData(), block);

    // More than the block holds, so a new one is made, with exactly the capacity asked for and no
    // growth step added.
    ASSERT_TRUE(buffer.Reset(kMemoryBufferGrowth + 100));
    EXPECT_EQ(buffer.GetCapacity(), kMemoryBufferGrowth + 100);
    EXPECT_EQ(buffer.GetLength(), 0u);

    TMemoryBuffer small;
    small << "abc";
    // Reserve moves to a bigger block too, but it carries the content and the length over.
    ASSERT_TRUE(small.Reserve(kMemoryBufferGrowth + 50));
    EXPECT_EQ(small.GetCapacity(), kMemoryBufferGrowth + 50);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(small.GetData()), small.GetLength()), "abc");

    small.Free();
    EXPECT_EQ(small.GetData(), nullptr);
    EXPECT_EQ(small.GetCapacity(), 0u);
}

// ---- compression ---------------------------------------------------------------

TEST(MemoryBuffer, CompressOutputInflatesWithPlainZlib)
{
    const auto source = TextBytes(300000);
    TMemoryBuffer buffer;
    buffer.Append(source.data(), uint32_t(source.size()));
    ASSERT_TRUE(buffer.Compress());
    // Makes sure the data really was deflated; bytes merely stored in a valid stream would pass
    // the checks that follow.
    EXPECT_LT(buffer.GetLength(), source.size() / 4);

    std::vector<uint8_t> out(source.size());
    // Goes in as the room in out and comes back as the number of bytes inflated.
    uLongf outLength = uLongf(out.size());
    ASSERT_EQ(uncompress(out.data(), &outLength, buffer.GetData(), buffer.GetLength()), Z_OK);
    EXPECT_EQ(outLength, source.size());
    EXPECT_EQ(out, source);

    // Streaming inflate in small output steps gives the same bytes.
    z_stream stream{};
    ASSERT_EQ(inflateInit(&stream), Z_OK);
    stream.next_in = buffer.GetData();
    stream.avail_in = buffer.GetLength();
    std::vector<uint8_t> streamed;
    int result = Z_OK;
    // inflate gives Z_OK as long as there is more to do. The loop ends with Z_STREAM_END or with
    // an error, and the check after it tells them apart.
    while (result == Z_OK) {
        uint8_t step[4096];
        stream.next_out = step;
        stream.avail_out = sizeof(step);
        result = inflate(&stream, Z_NO_FLUSH);
        // avail_out is the room left over, so the difference is what this step produced.
        streamed.insert(streamed.end(), step, step + (sizeof(step) - stream.avail_out));
    }
    inflateEnd(&stream);
    EXPECT_EQ(result, Z_STREAM_END);
    EXPECT_EQ(streamed, source);
}

TEST(MemoryBuffer, CompressRoundTripsIncompressibleAndEmptyData)
{
    // Size 0 leaves the buffer without a block. Compress must still make a stream of it, and
    // Decompress(0) must accept that stream and give back nothing.
    for (size_t size : {0u, 1u, 100u, 70000u}) {
        const auto source = RandomBytes(size, unsigned(size));
        TMemoryBuffer buffer;
        if (size)
            buffer.Append(source.data(), uint32_t(size));
        ASSERT_TRUE(buffer.Compress()) << size;
        ASSERT_TRUE(buffer.Decompress(uint32_t(size))) << size;
        EXPECT_EQ(Bytes(buffer), source) << size;
    }
}

TEST(MemoryBuffer, DecompressWithTooSmallSizeFailsAndKeepsContent)
{
    const auto source = TextBytes(1000);
    TMemoryBuffer buffer;
    buffer.Append(source.data(), uint32_t(source.size()));
    ASSERT_TRUE(buffer.Compress());
    const auto compressed = Bytes(buffer);
    TLogCapture log;
    // One byte less than the 1000 the stream holds. The size passed is a limit the data may not
    // exceed, and the compressed bytes have to survive the refusal.
    EXPECT_FALSE(buffer.Decompress(999));
    EXPECT_EQ(Bytes(buffer), compressed);
    EXPECT_TRUE(log.Contains("TMemoryBuffer::Deompress failed (srclen: " + std::to_string(compressed.size()) +
                             ", destlen: 999)"));
}

TEST(MemoryBuffer, DecompressOfGarbageFailsAndKeepsContent)
{
    TMemoryBuffer buffer;
    buffer << "this is not a zlib stream";
    const auto before = Bytes(buffer);
    EXPECT_FALSE(buffer.Decompress(100));
    EXPECT_EQ(Bytes(buffer), before);
}

TEST(MemoryBuffer, DeclaredSizeBeyondWhatTheStreamCanHoldIsNotAllocated)
{
    const auto source = TextBytes(5000);
    TMemoryBuffer buffer;
    buffer.Append(source.data(), uint32_t(source.size()));
    ASSERT_TRUE(buffer.Compress());
    // The size is an upper limit and need not be exact: the call succeeds and the buffer ends up
    // with the 5000 bytes that were there.
    ASSERT_TRUE(buffer.Decompress(0xFFFFFFFFu));
    EXPECT_EQ(Bytes(buffer), source);
    EXPECT_LT(buffer.GetCapacity(), 1024u * 1024u) << "the block follows the data, not the claim";
}

TEST(MemoryBuffer, InflationGrowsItsBlockAndRefusesTruncatedStreams)
{
    // Zeros deflate to a few kilobytes, so the output is hundreds of times larger than the input,
    // and a block sized after the compressed length has to grow.
    const std::vector<uint8_t> zeros(3000000, 0);
    TMemoryBuffer buffer;
    buffer.Append(zeros.data(), uint32_t(zeros.size()));
    ASSERT_TRUE(buffer.Compress());
    const auto compressed = Bytes(buffer);

    ASSERT_TRUE(buffer.Decompress(uint32_t(zeros.size())));
    EXPECT_EQ(Bytes(buffer), zeros);

    TMemoryBuffer tooSmall;
    tooSmall.Append(compressed.data(), uint32_t(compressed.size()));
    EXPECT_FALSE(tooSmall.Decompress(uint32_t(zeros.size() - 1)));
    EXPECT_EQ(Bytes(tooSmall), compressed);

    TMemoryBuffer truncated;
    // A zlib stream ends with a checksum of four bytes. Cutting five removes it and one byte of
    // the deflated data.
    truncated.Append(compressed.data(), uint32_t(compressed.size() - 5));
    EXPECT_FALSE(truncated.Decompress(uint32_t(zeros.size())));
    EXPECT_EQ(truncated.GetLength(), compressed.size() - 5);
}

TEST(MemoryBuffer, InflaterJudgesTheStreamAsDecompressDoes)
{
    const auto text = TextBytes(200000);
    const auto compressed = Compressed(text);
    ASSERT_FALSE(compressed.empty());
    auto badSum = compressed;
    // The last byte belongs to the checksum, so the data itself inflates completely and the fault
    // shows only at the very end.
    badSum.back() ^= 1;
    auto badBlock = compressed;
    badBlock[compressed.size() / 2] ^= 0xFF;
    const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'};
    struct TCase {
        const char* what;
        std::vector<uint8_t> stream;
        uint32_t size;
    };
    const std::vector<TCase> cases = {
        {"exact size", compressed, uint32_t(text.size())},
        {"room to spare", compressed, 0xFFFFFFFFu},
        {"one byte short", compressed, uint32_t(text.size() - 1)},
        {"far too small", compressed, 1000},
        {"truncated", std::vector<uint8_t>(compressed.begin(), compressed.end() - 7), uint32_t(text.size())},
        {"bad checksum", badSum, uint32_t(text.size())},
        {"bad block", badBlock, uint32_t(text.size())},
        {"garbage", garbage, 100},
        {"empty", {}, 100},
    };
    // The source bytes whole in memory, and from a source read a few bytes at a time.
    for (const TCase& c : cases)
    for (bool fromSource : {false, true}) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(fromSource ? "from a source" : "whole");
        TInflater inflater;
        size_t given = 0;
        // Gives at most 1000 bytes a call however many are asked for, and 0 once the stream is
        // used up. This makes the inflater cope with sources that return less than requested.
        auto source = [&c, &given](uint8_t* out, uint32_t n) {
            const uint32_t count = std::min<uint32_t>({n, 1000u, uint32_t(c.stream.size() - given)});
            std::memcpy(out, c.stream.data() + given, count);
            given += count;
            return count;
        };
        if (fromSource)
            ASSERT_TRUE(inflater.Start(source, uint32_t(c.stream.size()), c.size));
        else
            ASSERT_TRUE(inflater.Start(c.stream.data(), uint32_t(c.stream.size()), c.size));
        // 7777 does not divide 200000: 25 full chunks make 194425, and the last read is short with
        // 5575 bytes.
        std::vector<uint8_t> pieces, chunk(7777);
        bool finished = false;
        std::vector<std::string> streamLines, wholeLines;
        {
            TLogCapture log;
            // A read that doesn't fill the chunk ends the loop. It may mean the end of the data or
            // a fault, and Finish below tells which.
            for (uint32_t got = uint32_t(chunk.size()); got == chunk.size();) {
                got = inflater.Read(chunk.data(), uint32_t(chunk.size()));
                pieces.insert(pieces.end(), chunk.begin(), chunk.begin() + got);
            }
            // Called inside the capture's scope, so that lines logged by the verdict are collected
            // along with those from the reads.
            finished = inflater.Finish();
            streamLines = log.Texts();
        }
        TMemoryBuffer inflated;
        inflated.Append(c.stream.data(), uint32_t(c.stream.size()));
        bool inflateOk = false;
        {
            TLogCapture log;
            inflateOk = inflated.Decompress(c.size);
            wholeLines = log.Texts();
        }
        EXPECT_EQ(finished, inflateOk);
        // Both ways must log the same lines, and the check after this one asks for silence on
        // success and at least one line on failure.
        EXPECT_EQ(streamLines, wholeLines);
        EXPECT_EQ(streamLines.empty(), finished);
        EXPECT_LE(pieces.size(), c.size);
        // Contents are compared on success only: a failed Decompress leaves the compressed bytes
        // in the buffer, not a part of the data.
        if (inflateOk) {
            EXPECT_EQ(inflater.GetProduced(), inflated.GetLength());
            EXPECT_EQ(pieces, Bytes(inflated));
        }
    }
}

TEST(MemoryBuffer, InflaterGivesTheDataInPiecesOfAnySize)
{
    const auto text = TextBytes(300000);
    const auto compressed = Compressed(text);
    ASSERT_FALSE(compressed.empty());
    // The sizes run from single bytes to more than the whole text. With 1 the data ends on a full
    // piece, so one more read, giving 0, is needed to see the end. With 1000000 the first read is
    // already short, at 300000.
    for (uint32_t piece : {1u, 777u, 65536u, 1000000u}) {
        SCOPED_TRACE(piece);
        TInflater inflater;
        ASSERT_TRUE(inflater.Start(compressed.data(), uint32_t(compressed.size()), uint32_t(text.size())));
        std::vector<uint8_t> out;
        std::vector<uint8_t> chunk(piece);
        for (;;) {
            const uint32_t got = inflater.Read(chunk.data(), piece);
            out.insert(out.end(), chunk.begin(), chunk.begin() + got);
            if (got < piece)
                break;
        }
        EXPECT_EQ(out, text);
        EXPECT_EQ(inflater.Read(chunk.data(), piece), 0u) << "the end stays the end";
        EXPECT_TRUE(inflater.Finish());
    }
    // A broken stream stops with what came before the break.
    TInflater inflater;
    // Half of the stream: Start does not notice the cut, it shows only while reading. The bytes
    // inflated up to there must be right, and a further read gives nothing.
    ASSERT_TRUE(inflater.Start(compressed.data(), uint32_t(compressed.size() / 2), uint32_t(text.size())));
    std::vector<uint8_t> out(text.size());
    const uint32_t got = inflater.Read(out.data(), uint32_t(out.size()));
    EXPECT_LT(got, text.size());
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + got, text.begin()));
    EXPECT_EQ(inflater.Read(out.data(), 10), 0u);
}

TEST(MemoryBuffer, InflaterSourceThatGivesOutCutsTheStreamAndSkipTakesTheRest)
{
    // Random bytes hardly compress: the stream spans several source pieces.
    std::mt19937 random(7);
    std::vector<uint8_t> text(100000);
    for (uint8_t& byte : text)
        byte = static_cast<uint8_t>(random());
    auto stored = Compressed(text);
    // Makes sure that the source is asked more than twice; with a stream that fits into one piece
    // the test would not reach the refilling.
    ASSERT_GT(stored.size(), 2 * TInflater::kSourcePiece);
    const size_t streamLength = stored.size();
    stored.insert(stored.end(), 5000, 0xAB); // bytes after the stream's end
    struct TCase {
        const char* what;
        size_t available;
        bool ok;
    };
    // The source is always announced with its full length but gives out after the available bytes.
    // In the third case the stream is complete and 100 of the 5000 bytes behind it are there, so
    // the data is good and the source still falls short.
    for (const TCase& c : std::vector<TCase>{{"every byte", stored.size(), true},
                                              {"out inside the stream", streamLength / 2, false},
                                              {"out after the stream", streamLength + 100, false}}) {
        SCOPED_TRACE(c.what);
        size_t given = 0;
        TInflater inflater;
        ASSERT_TRUE(inflater.Start(
            [&](uint8_t* out, uint32_t n) {
                const uint32_t count = std::min<uint32_t>(n, uint32_t(c.available - given));
                std::memcpy(out, stored.data() + given, count);
                given += count;
                return count;
            },
            uint32_t(stored.size()), uint32_t(text.size())));
        std::vector<uint8_t> out(text.size());
        const uint32_t got = inflater.Read(out.data(), uint32_t(out.size()));
        // The text comes out whole exactly when the stream was complete; what happens to the bytes
        // after it has no influence.
        EXPECT_EQ(got == text.size(), c.available >= streamLength);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + got, text.begin()));
        inflater.Drain();
        // The rest of the source is read and dropped; a source that gives out says where.
        EXPECT_EQ(inflater.SkipSource(), c.ok);
        // The count shows where the source ran out: in the third case it is the stream's length
        // plus 100.
        EXPECT_EQ(inflater.GetSourceRead(), c.available);
        TLogCapture log;
        // Finish judges the data and SkipSource the source. In the third case SkipSource is false
        // and Finish is true.
        EXPECT_EQ(inflater.Finish(), c.available >= streamLength);
    }
}

TEST(MemoryBuffer, DecompressToFillsTargetAndLeavesSource)
{
    const auto source = TextBytes(20000);
    TMemoryBuffer packed;
    packed.Append(source.data(), uint32_t(source.size()));
    ASSERT_TRUE(packed.Compress());
    const auto compressed = Bytes(packed);

    TMemoryBuffer target;
    ASSERT_TRUE(packed.DecompressTo(target, uint32_t(source.size())));
    EXPECT_EQ(Bytes(target), source);
    EXPECT_EQ(Bytes(packed), compressed);
    TLogCapture log;
    // 10 is far below the 20000 bytes in the stream, so the call is refused, and the log must say
    // so with the source length.
    EXPECT_FALSE(packed.DecompressTo(target, 10));
    EXPECT_TRUE(log.Contains("TMemoryBuffer::Decompress failed (srclen: "));
}

// ---- scrambler -------------------------------------------------------------------

TEST(Scrambler, KeyIsFirstSixteenHexDigitsOfUtf8Md5)
{
    // The first key is the start of the "abc" digest in the MD5 vectors above. The password with
    // an umlaut shows that its UTF-8 bytes are hashed: the ä counts as two.
    const struct {
        const char16_t* password;
        const char* key;
    } cases[] = {
        {u"abc", "900150983cd24fb0"},
        {u"secret", "5ea7b4bd8929f482"},
        {u"P\u00e4sswort", "e813a7f3d4bbf7de"},
    };
    for (const auto& c : cases) {
        const TScrambleKey key = MakeScrambleKey(wxString(c.password));
        EXPECT_EQ(std::string(key.begin(), key.end()), c.key);
        // Scrambling zero bytes shows the key stream itself.
        TMemoryBuffer buffer;
        // 32 bytes are two key lengths, so the result also shows that the key starts over after 16
        // characters.
        const std::vector<uint8_t> zeros(32, 0);
        buffer.Append(zeros.data(), 32);
        ASSERT_TRUE(buffer.Scramble(wxString(c.password), nullptr, 0));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), 32),
                  std::string(c.key) + std::string(c.key));
    }
}

TEST(Scrambler, EmptyPasswordChangesNothing)
{
    TMemoryBuffer buffer;
    buffer << "plain text";
    // Any value but 0 will do here: it shows that the call leaves the state alone and does not
    // reset it.
    uint32_t state = 5;
    EXPECT_TRUE(buffer.Scramble(wxString(), &state, 0));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength()), "plain text");
    EXPECT_EQ(state, 5u);
}

TEST(Scrambler, StateCarriesTheKeyPosition)
{
    const wxString password(u"abc");
    const std::string key = "900150983cd24fb0";
    TMemoryBuffer buffer;
    const std::vector<uint8_t> zeros(20, 0);
    buffer.Append(zeros.data(), 20);
    // The state is the place in the key where the next byte goes on. After 20 bytes it is 20 - 16
    // = 4, the last four having used the first four key characters again.
    uint32_t state = 0;
    ASSERT_TRUE(buffer.Scramble(password, &state, 0));
    EXPECT_EQ(state, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), 20), key + key.substr(0, 4));

    TMemoryBuffer next;
    next.Append(zeros.data(), 3);
    ASSERT_TRUE(next.Scramble(password, &state, 0));
    // The three bytes take the key characters 4, 5 and 6, and the state moves on to 7.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(next.GetData()), 3), key.substr(4, 3));
    EXPECT_EQ(state, 7u);

    // An empty range leaves the state as it was, 16 included.
    TMemoryBuffer empty;
    state = 16;
    ASSERT_TRUE(empty.Scramble(password, &state, 0));
    EXPECT_EQ(state, 16u);
}

TEST(Scrambler, PiecesGiveTheSameBytesAsOneCall)
{
    const auto data = RandomBytes(40, 11);
    const wxString password(u"game password");

    TMemoryBuffer whole;
    whole.Append(data.data(), 40);
    // A null state starts at the beginning of the key, as the pieces below do with a state of 0.
    whole.Scramble(password, nullptr, 0);

    uint32_t state = 0;
    TMemoryBuffer first, second;
    first.Append(data.data(), 10);
    second.Append(data.data() + 10, 30);
    first.Scramble(password, &state, 0);
    // Goes on at key position 10, where the first piece stopped. The pieces have to be scrambled
    // in this order and share one state, or the bytes would differ from the single call.
    second.Scramble(password, &state, 0);

    std::vector<uint8_t> joined = Bytes(first);
    const auto tail = Bytes(second);
    joined.insert(joined.end(), tail.begin(), tail.end());
    EXPECT_EQ(joined, Bytes(whole));
    // Guards against a Scramble that does nothing, which would pass the comparison above.
    EXPECT_NE(joined, data);
}

TEST(Scrambler, SecondApplicationRestoresAndStartIsHonoured)
{
    const auto data = RandomBytes(100, 5);
    const wxString password(u"x");
    TMemoryBuffer buffer;
    buffer.Append(data.data(), 100);
    buffer.Scramble(password, nullptr, 30);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 30, buffer.GetData()));
    // Only says that something changed behind the start; a single byte may come out the same by
    // chance.
    EXPECT_FALSE(std::equal(data.begin() + 30, data.end(), buffer.GetData() + 30));
    // Applying it again restores the data because password, state and start are the same as
    // before, so that a byte meets the same key character both times.
    buffer.Scramble(password, nullptr, 30);
    EXPECT_EQ(Bytes(buffer), data);
    // A start beyond the end does nothing.
    EXPECT_TRUE(buffer.Scramble(password, nullptr, 1000));
    EXPECT_EQ(Bytes(buffer), data);
}
