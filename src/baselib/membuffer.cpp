/*
 * Holds bytes in a growing heap block, packs and unpacks them with zlib, and XORs them with a key
 * stream made from a password. Appends go through GrowFor and Replace when room runs out, while
 * compression and inflation build a separate block and swap it in only on success. TInflater does
 * the same inflation in steps: Start sets up zlib, Read hands out data, Finish judges the stream
 * and End releases it. Its m_iState decides whether zlib may still be called, and m_iSize limits
 * the output.
 */
#include "baselib/membuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include <zlib.h>

#include "baselib/log.h"
#include "baselib/md5.h"

namespace {

// Gives null instead of throwing when memory runs out, so callers have to test the result.
std::unique_ptr<uint8_t[]> AllocateBlock(uint32_t size)
{
    // A zero-byte request still yields a block, so "no block" stays distinguishable.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size ? size : 1]);
}

/// Decompress's failure line: srclen, destlen.
constexpr const char16_t* kInflateFailed = u"TMemoryBuffer::Deompress failed (srclen: %d, destlen: %d)";

/// Inflates a zlib stream into a block of at most size bytes that grows as output arrives,
/// so that a declared size larger than the data holds is never allocated up front.
/// Returns the zlib result (Z_OK on a complete stream); produced counts the bytes out.
int InflateBounded(const uint8_t* source, uint32_t sourceLength, uint32_t size,
                   std::unique_ptr<uint8_t[]>& block, uint32_t& capacity, uint32_t& produced)
{
    static const uint8_t kEmpty = 0;
    produced = 0;
    // The first guess is eight times the input but at least 64 KiB, cut to size: 1,000 source
    // bytes with a size of 1,000,000 start at 65,536, with a size of 500 at 500.
    capacity =
        uint32_t(std::min<uint64_t>(size, std::max<uint64_t>(64u * 1024u, uint64_t(sourceLength) * 8u)));
    block = AllocateBlock(capacity);
    if (!block)
        return Z_MEM_ERROR;

    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return Z_MEM_ERROR;
    stream.next_in = const_cast<Bytef*>(source ? source : &kEmpty);
    stream.avail_in = sourceLength;
    int result;
    for (;;) {
        // Set anew on each pass, since the block may have been replaced by a larger one; output
        // continues after the bytes already produced.
        stream.next_out = block.get() + produced;
        stream.avail_out = capacity - produced;
        result = inflate(&stream, Z_FINISH);
        produced = uint32_t(stream.total_out);
        if (result == Z_STREAM_END) {
            result = Z_OK;
            break;
        }
        // With Z_FINISH, Z_BUF_ERROR only says that zlib could not finish in this call. Whether
        // output room or input was lacking is sorted out below.
        if (result != Z_OK && result != Z_BUF_ERROR)
            break;
        if (stream.avail_out == 0) {
            // The block has reached size and the stream still has not ended, so it counts as a
            // failure.
            if (capacity >= size) {
                result = Z_BUF_ERROR;
                break;
            }
            // Doubling in 64 bits cannot wrap, and size stays the ceiling: 65,536 grows to
            // 131,072, or to 100,000 if that is the size.
            const uint32_t grown = uint32_t(std::min<uint64_t>(size, uint64_t(capacity) * 2));
            auto larger = AllocateBlock(grown);
            if (!larger) {
                result = Z_MEM_ERROR;
                break;
            }
            std::memcpy(larger.get(), block.get(), produced);
            block = std::move(larger);
            capacity = grown;
        } else if (result == Z_BUF_ERROR) {
            break; // the input ended before the stream did
        }
    }
    // Every way out of the loop passes here, so zlib's state is released after errors too.
    inflateEnd(&stream);
    return result;
}

} // namespace

TScrambleKey MakeScrambleKey(const wxString& password)
{
    // The length comes from strlen, so the hash covers the text up to its first zero byte.
    const std::string utf8 = password.ToUTF8();
    const std::string hex =
        MD5HexOfBuffer(reinterpret_cast<const uint8_t*>(utf8.c_str()), std::strlen(utf8.c_str()));
    TScrambleKey key;
    // The key consists of the hex characters themselves, not their values: 16 of the 32 digits,
    // which spell the first 8 digest bytes.
    std::copy_n(hex.begin(), key.size(), key.begin());
    return key;
}

// XOR undoes itself, so the same call with the same starting counter restores the bytes. A counter
// of 16 means the key is used up and wraps only when another byte comes. From counter 14, 20 bytes
// take key[14] and key[15], then one whole key, then key[0] and key[1], leaving counter at 2.
void ScrambleBytes(std::span<uint8_t> bytes, const TScrambleKey& key, uint32_t& counter)
{
    if (counter > kScrambleKeyLength) {
        QJ_ASSERT(counter <= kScrambleKeyLength);
        counter %= kScrambleKeyLength;
    }
    uint8_t* const data = bytes.data();
    const size_t n = bytes.size();
    size_t i = 0;
    // Byte by byte up to the end of the key, then whole keys as two words each.
    static_assert(kScrambleKeyLength == 2 * sizeof(uint64_t));
    for (; i < n && counter != kScrambleKeyLength; ++i)
        data[i] ^= key[counter++];
    // Bytes can only be left here if the loop above stopped at counter 16, so whole keys start at
    // key position 0 and the counter need not change.
    if (n - i >= kScrambleKeyLength) {
        uint64_t low;
        uint64_t high;
        // Key and data are loaded the same way, so the host's byte order cancels out; memcpy also
        // allows data at an unaligned address.
        std::memcpy(&low, key.data(), sizeof(low));
        std::memcpy(&high, key.data() + sizeof(low), sizeof(high));
        for (; n - i >= kScrambleKeyLength; i += kScrambleKeyLength) {
            uint64_t words[2];
            std::memcpy(words, data + i, sizeof(words));
            words[0] ^= low;
            words[1] ^= high;
            std::memcpy(data + i, words, sizeof(words));
        }
    }
    for (; i < n; ++i) {
        if (counter == kScrambleKeyLength)
            counter = 0;
        data[i] ^= key[counter++];
    }
}

void ScrambleBytes(std::span<uint8_t> bytes, const wxString& password, uint32_t* state)
{
    // Returns before state is touched, so a caller's key position survives an empty password.
    if (password.empty())
        return;
    const TScrambleKey key = MakeScrambleKey(password);
    uint32_t counter = state ? *state : 0;
    ScrambleBytes(bytes, key, counter);
    if (state)
        *state = counter;
}

TMemoryBuffer::TMemoryBuffer(TMemoryBuffer&& other) noexcept
    : m_pData(std::move(other.m_pData)), m_iLength(other.m_iLength), m_iCapacity(other.m_iCapacity)
{
    // The moved pointer becomes null by itself but the numbers do not; clearing them leaves other
    // a valid empty buffer.
    other.m_iLength = 0;
    other.m_iCapacity = 0;
}

TMemoryBuffer& TMemoryBuffer::operator=(TMemoryBuffer&& other) noexcept
{
    // Without this test a move onto itself would set the length and capacity of a live block to
    // zero.
    if (this != &other) {
        m_pData = std::move(other.m_pData);
        m_iLength = other.m_iLength;
        m_iCapacity = other.m_iCapacity;
        other.m_iLength = 0;
        other.m_iCapacity = 0;
    }
    return *this;
}

bool TMemoryBuffer::Replace(uint32_t capacity)
{
    // The old block stays until the new one exists, so a failed allocation leaves content, length
    // and capacity as they were.
    auto block = AllocateBlock(capacity);
    if (!block) {
        LogAt(eLogError, u"TMemoryBuffer: could not allocate %u bytes", capacity);
        return false;
    }
    if (m_pData && m_iLength)
        std::memcpy(block.get(), m_pData.get(), std::min(m_iLength, capacity));
    m_pData = std::move(block);
    m_iCapacity = capacity;
    m_iLength = std::min(m_iLength, capacity);
    return true;
}

bool TMemoryBuffer::Reset(uint32_t n)
{
    if (m_pData && m_iCapacity >= n) {
        m_iLength = 0;
        return true;
    }
    // The content is not wanted any more, so the old block goes first and the two never take up
    // memory together. If the allocation then fails, the buffer is left without a block.
    Free();
    auto block = AllocateBlock(n);
    if (!block) {
        LogAt(eLogError, u"TMemoryBuffer: could not allocate %u bytes", n);
        return false;
    }
    m_pData = std::move(block);
    m_iCapacity = n;
    return true;
}

bool TMemoryBuffer::Ensure(uint32_t n)
{
    if (m_pData && m_iCapacity >= n)
        return true;
    // Too small a block is dropped with its content; Reserve is the call that copies it over.
    return Reset(n);
}

bool TMemoryBuffer::Reserve(uint32_t n)
{
    if (m_pData && m_iCapacity >= n)
        return true;
    return Replace(n);
}

void TMemoryBuffer::SetLength(uint32_t n)
{
    QJ_ASSERT(n <= m_iCapacity);
    m_iLength = std::min(n, m_iCapacity);
}

void TMemoryBuffer::Free()
{
    m_pData.reset();
    m_iLength = 0;
    m_iCapacity = 0;
}

// Free space above threshold is enough and extra is then not looked at, so threshold has to cover
// what the caller will write. A full 10 MiB block with extra 0 asks for 14 MiB by the fixed step,
// but doubling gives 20 MiB and wins.
bool TMemoryBuffer::GrowFor(uint32_t extra, uint32_t threshold)
{
    if (m_pData && m_iCapacity - m_iLength > threshold)
        return true;
    const uint64_t wanted = uint64_t(m_iLength) + extra + kMemoryBufferGrowth;
    // The sum is formed in 64 bits so that passing the 32-bit limit is noticed instead of wrapping
    // to a small size.
    if (wanted > UINT32_MAX) {
        LogAt(eLogError, u"TMemoryBuffer: cannot grow beyond 4 GiB (length %u, append %u)", m_iLength, extra);
        return false;
    }
    // At least twice as large: a buffer that keeps growing (a project written into memory)
    // copies less than its final size in all.
    const uint64_t geometric = std::min<uint64_t>(UINT32_MAX, 2ull * m_iCapacity);
    return Replace(uint32_t(std::max(wanted, geometric)));
}

TMemoryBuffer& TMemoryBuffer::operator<<(uint8_t value)
{
    // If the buffer cannot grow, the value is dropped and only the log tells.
    if (GrowFor(0, 0))
        m_pData[m_iLength++] = value;
    return *this;
}

TMemoryBuffer& TMemoryBuffer::operator<<(uint16_t value)
{
    // Asks for more than 2 free bytes, so a block with exactly 2 left grows as well. Both bytes
    // are written or neither: 0x1234 is stored as 12 34.
    if (GrowFor(0, 2)) {
        m_pData[m_iLength++] = uint8_t(value >> 8);
        m_pData[m_iLength++] = uint8_t(value);
    }
    return *this;
}

TMemoryBuffer& TMemoryBuffer::operator<<(uint32_t value)
{
    if (GrowFor(0, 4)) {
        for (int shift = 24; shift >= 0; shift -= 8)
            m_pData[m_iLength++] = uint8_t(value >> shift);
    }
    return *this;
}

TMemoryBuffer& TMemoryBuffer::operator<<(const char* text)
{
    if (text)
        Append(text, uint32_t(std::strlen(text)));
    return *this;
}

TMemoryBuffer& TMemoryBuffer::operator<<(const wxString& text)
{
    const std::string utf8 = text.ToUTF8();
    Append(utf8.data(), uint32_t(utf8.size()));
    return *this;
}

void TMemoryBuffer::AppendString16(const wxString& text)
{
    const std::string utf8 = text.ToUTF8();
    // The count is cut first and then used for the bytes as well, so prefix and data agree for
    // long texts.
    const uint16_t count = uint16_t(std::min<size_t>(utf8.size(), UINT16_MAX));
    *this << count;
    Append(utf8.data(), count);
}

uint32_t TMemoryBuffer::AppendGrowing(const void* source, uint32_t n)
{
    if (!m_pData || uint64_t(m_iLength) + n > m_iCapacity) {
        // Free space can never exceed UINT32_MAX, so this threshold makes GrowFor enlarge the
        // block whatever room is left.
        if (!GrowFor(n, UINT32_MAX))
            return 0;
    }
    // For n = 0 the copy is skipped, as source may then be null.
    if (n)
        std::memcpy(m_pData.get() + m_iLength, source, n);
    m_iLength += n;
    return n;
}

bool TMemoryBuffer::Compress()
{
    const uint64_t formula = 12u + uint64_t(double(m_iLength) * 1.001);
    // Takes the larger of two estimates; compressBound is the room that zlib's compress needs in
    // the worst case.
    const uint64_t capacity = std::max<uint64_t>(formula, compressBound(m_iLength));
    if (capacity > UINT32_MAX) {
        LogAt(eLogError, u"TMemoryBuffer::Compress failed (srclen: %d, destlen: %d)", m_iLength, 0);
        return false;
    }
    auto block = AllocateBlock(uint32_t(capacity));
    if (!block) {
        LogAt(eLogError, u"TMemoryBuffer::Compress failed (srclen: %d, destlen: %d)", m_iLength, 0);
        return false;
    }
    const uint8_t empty = 0;
    uLongf destLength = uLongf(capacity);
    const int result = compress(block.get(), &destLength, m_pData ? m_pData.get() : &empty, m_iLength);
    if (result != Z_OK) {
        LogAt(eLogError, u"TMemoryBuffer::Compress failed (srclen: %d, destlen: %d)", m_iLength,
              static_cast<unsigned long>(destLength));
        return false;
    }
    // Swapped in only after success. The capacity stays at the estimate, so the unused tail is
    // available to later appends.
    m_pData = std::move(block);
    m_iLength = uint32_t(destLength);
    m_iCapacity = uint32_t(capacity);
    return true;
}

// size is an upper limit and not an expected length: a stream that ends sooner succeeds, and the
// length becomes what it produced.
bool TMemoryBuffer::Decompress(uint32_t size)
{
    std::unique_ptr<uint8_t[]> block;
    uint32_t capacity = 0, produced = 0;
    if (InflateBounded(m_pData.get(), m_iLength, size, block, capacity, produced) != Z_OK) {
        LogAt(eLogError, kInflateFailed, m_iLength, produced);
        return false;
    }
    m_pData = std::move(block);
    m_iLength = produced;
    m_iCapacity = capacity;
    return true;
}

bool TMemoryBuffer::DecompressTo(TMemoryBuffer& target, uint32_t size) const
{
    // The result replaces the target's block, which would change this const buffer if both were
    // the same.
    QJ_ASSERT(&target != this);
    if (&target == this)
        return false;
    std::unique_ptr<uint8_t[]> block;
    uint32_t capacity = 0, produced = 0;
    if (InflateBounded(m_pData.get(), m_iLength, size, block, capacity, produced) != Z_OK) {
        LogAt(eLogError, u"TMemoryBuffer::Decompress failed (srclen: %d, destlen: %d)", m_iLength, produced);
        return false;
    }
    // The target's former block is dropped and not reused, and on failure it is left alone. The
    // new capacity is what inflation grew to, which can be less than size.
    target.m_pData = std::move(block);
    target.m_iLength = produced;
    target.m_iCapacity = capacity;
    return true;
}

// Defined here because the header only declares z_stream_s, and unique_ptr needs the full type to
// destroy it.
TInflater::TInflater() = default;

TInflater::~TInflater()
{
    End();
}

bool TInflater::Start(const uint8_t* source, uint32_t length, uint32_t size)
{
    static const uint8_t kEmpty = 0;
    End();
    m_iSourceLength = length;
    // Memory input is handed over whole, so it counts as read from the beginning and SkipSource
    // has nothing left to take.
    m_iSourceRead = length;
    m_iSize = size;
    // Holds until zlib has started, so that after a failed start Read gives 0 and Finish fails
    // without using a stream.
    m_iState = Z_MEM_ERROR;
    auto stream = std::make_unique<z_stream>();
    if (inflateInit(stream.get()) != Z_OK)
        return false;
    stream->next_in = const_cast<Bytef*>(source ? source : &kEmpty);
    stream->avail_in = length;
    // Stored only after inflateInit worked, so a stream that is present always needs inflateEnd.
    // The z_stream object keeps its address, which matters because zlib's state points back to it.
    m_pStream = std::move(stream);
    m_iState = Z_OK;
    return true;
}

bool TInflater::Start(TSource source, uint32_t length, uint32_t size)
{
    // Starts with no input, then fills in the real source. The order matters, as this call runs
    // End, which clears m_source and m_pPiece.
    if (!Start(nullptr, 0, size))
        return false;
    m_iSourceLength = length;
    m_iSourceRead = 0;
    m_source = std::move(source);
    m_pPiece = std::make_unique<uint8_t[]>(std::min(length, kSourcePiece));
    return true;
}

// Overwrites m_pPiece, so zlib must be done with the previous piece. A length of 40,000 is asked
// for as 16,384, 16,384 and 7,232 bytes if each request is filled.
bool TInflater::NextPiece()
{
    if (!m_source || m_bSourceOut || m_iSourceRead >= m_iSourceLength)
        return false;
    const uint32_t got = m_source(m_pPiece.get(), std::min(m_iSourceLength - m_iSourceRead, kSourcePiece));
    if (got == 0) {
        // Remembered so that a source that gave out early is not asked again.
        m_bSourceOut = true;
        return false;
    }
    m_iSourceRead += got;
    m_pStream->next_in = m_pPiece.get();
    m_pStream->avail_in = got;
    return true;
}

// Runs zlib until the room is filled, the stream ends, or neither input nor progress is left. Only
// the first case leaves m_iState at Z_OK, so that later calls can go on.
uint32_t TInflater::Inflate(uint8_t* out, uint32_t n)
{
    m_pStream->next_out = out;
    m_pStream->avail_out = n;
    for (;;) {
        if (m_pStream->avail_in == 0)
            NextPiece();
        const int result = inflate(m_pStream.get(), Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            m_iState = Z_STREAM_END;
            break;
        }
        if (result == Z_OK && m_pStream->avail_out == 0)
            break;
        // A used-up piece is followed by the next one while the source has more.
        if ((result == Z_OK || result == Z_BUF_ERROR) && m_pStream->avail_in == 0 && NextPiece())
            continue;
        // All input is given: output short of the room asked for is a stream that stops before
        // its end (Z_BUF_ERROR, as a whole inflation says) or an error.
        m_iState = result == Z_OK ? Z_BUF_ERROR : result;
        break;
    }
    return n - m_pStream->avail_out;
}

uint32_t TInflater::Read(uint8_t* out, uint32_t n)
{
    if (m_iState != Z_OK)
        return 0;
    // Never hands out more than size bytes: with 90 of 100 out, a request for 64 becomes 10. At
    // the limit it gives 0 and leaves the state alone, and Finish finds out whether the stream
    // ends there.
    n = std::min(n, m_iSize - uint32_t(m_pStream->total_out));
    return n == 0 ? 0 : Inflate(out, n);
}

// Calls Inflate and not Read, because Read stops at size and would neither notice surplus output
// nor reach the check value at the end of the stream.
void TInflater::Drain()
{
    uint8_t scratch[16 * 1024];
    // Output past size already fails; a whole inflation stops there as well.
    while (m_iState == Z_OK && m_pStream->total_out <= m_iSize)
        Inflate(scratch, sizeof scratch);
}

bool TInflater::Finish()
{
    Drain();
    // The state is tested first; Z_STREAM_END implies a stream, so the pointer is not used after a
    // failed start or after End.
    const bool ok = m_iState == Z_STREAM_END && m_pStream->total_out <= m_iSize;
    if (!ok)
        LogAt(eLogError, kInflateFailed, m_iSourceLength, GetProduced());
    return ok;
}

uint32_t TInflater::GetProduced() const
{
    // Drain can run past the limit before it stops, hence the cut to m_iSize.
    return m_pStream ? uint32_t(std::min<uint64_t>(m_pStream->total_out, m_iSize)) : 0;
}

bool TInflater::SkipSource()
{
    // zlib takes no more input once the stream is judged (ended, broken or past the size), so the
    // piece is free for the rest.
    if (m_iState == Z_OK && m_pStream->total_out <= m_iSize)
        return m_iSourceRead == m_iSourceLength;
    while (NextPiece()) {
    }
    return m_iSourceRead == m_iSourceLength;
}

void TInflater::End()
{
    // inflateEnd must come before the reset, since deleting the z_stream alone would not free what
    // zlib allocated behind it. A second End finds no stream and does no harm.
    if (m_pStream)
        inflateEnd(m_pStream.get());
    m_pStream.reset();
    m_source = nullptr;
    m_pPiece.reset();
    m_iSourceRead = 0;
    m_bSourceOut = false;
    m_iState = Z_MEM_ERROR;
}

bool TMemoryBuffer::Scramble(const wxString& password, uint32_t* state, uint32_t start)
{
    if (password.empty())
        return true;
    // A start beyond the end is cut to the length, giving an empty span and an unchanged key
    // position.
    const uint32_t first = std::min(start, m_iLength);
    ScrambleBytes(std::span<uint8_t>(m_pData.get() + first, m_iLength - first), password, state);
    return true;
}
