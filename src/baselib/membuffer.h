#pragma once
// The byte buffer every binary file passes through: grows in 4 MiB steps,
// appends integers big-endian, deflates and inflates its whole content with
// zlib, and applies the XOR scrambler keyed by a password's MD5 text. Where
// and with which password the scrambler applies is up to the file formats.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>

#include "baselib/wxstring.h"

/// The growth step of appends.
constexpr uint32_t kMemoryBufferGrowth = 4u * 1024u * 1024u;
/// Length of a scramble key: the first characters of the password's MD5 hex text.
constexpr size_t kScrambleKeyLength = 16;

using TScrambleKey = std::array<uint8_t, kScrambleKeyLength>;

/// The key bytes of a password: the first 16 lowercase hex digits of the MD5 of its UTF-8 form.
TScrambleKey MakeScrambleKey(const wxString& password);
/// XORs bytes with the key stream; the counter (0..16) carries the key position between calls.
void ScrambleBytes(std::span<uint8_t> bytes, const TScrambleKey& key, uint32_t& counter);
/// The same with a password; an empty password changes nothing. state may be null.
void ScrambleBytes(std::span<uint8_t> bytes, const wxString& password, uint32_t* state = nullptr);

class TMemoryBuffer {
public:
    TMemoryBuffer() = default;
    ~TMemoryBuffer() = default;
    TMemoryBuffer(const TMemoryBuffer&) = delete;
    TMemoryBuffer& operator=(const TMemoryBuffer&) = delete;
    TMemoryBuffer(TMemoryBuffer&& other) noexcept;
    TMemoryBuffer& operator=(TMemoryBuffer&& other) noexcept;

    /// The block (null when nothing was ever allocated); valid until the next growing call.
    uint8_t* GetData() { return m_pData.get(); }
    const uint8_t* GetData() const { return m_pData.get(); }
    /// Number of valid bytes.
    uint32_t GetLength() const { return m_iLength; }
    /// Size of the block in bytes.
    uint32_t GetCapacity() const { return m_iCapacity; }
    /// The valid bytes as a span.
    std::span<const uint8_t> GetBytes() const { return {m_pData.get(), m_iLength}; }

    /// Length 0, the block stays.
    void Clear() { m_iLength = 0; }
    /// Empties the buffer for a fill of up to n bytes; a block of at least n bytes is kept. False when out of
    /// memory.
    bool Reset(uint32_t n);
    /// Like Reset, but a block already holding n bytes keeps its content and length.
    bool Ensure(uint32_t n);
    /// Grows the block to exactly n bytes keeping the content; nothing when it already holds n.
    bool Reserve(uint32_t n);
    /// Declares the first n bytes of the block valid after filling it directly; n is cut to the capacity.
    void SetLength(uint32_t n);
    /// Frees the block.
    void Free();

    TMemoryBuffer& operator<<(uint8_t value);
    /// Two bytes, most significant first.
    TMemoryBuffer& operator<<(uint16_t value);
    /// Four bytes, most significant first.
    TMemoryBuffer& operator<<(uint32_t value);
    /// The bytes of a C string without its terminator.
    TMemoryBuffer& operator<<(const char* text);
    /// The UTF-8 form of the text without terminator.
    TMemoryBuffer& operator<<(const wxString& text);
    /// A 16-bit big-endian byte count, then the UTF-8 bytes (cut to 65,535 bytes).
    void AppendString16(const wxString& text);
    /// Copies n bytes to the end; returns n, or 0 when the buffer cannot grow.
    uint32_t Append(const void* source, uint32_t n)
    {
        // Writers append field by field: the common case, room in the block, stays inline.
        if (m_pData && n <= m_iCapacity - m_iLength) {
            if (n)
                std::memcpy(m_pData.get() + m_iLength, source, n);
            m_iLength += n;
            return n;
        }
        return AppendGrowing(source, n);
    }

    /// Replaces the content by its zlib stream; false (content unchanged) on failure.
    bool Compress();
    /// Replaces the content by its inflation of at most size bytes; false (content unchanged) on failure.
    bool Decompress(uint32_t size);
    /// Inflates this content into target (made to hold size bytes as by Ensure); false on failure.
    bool DecompressTo(TMemoryBuffer& target, uint32_t size) const;

    /// XORs bytes from start on with the password's key stream; state (0..16, may be null)
    /// carries the key position between calls. Always true; an empty password changes nothing.
    bool Scramble(const wxString& password, uint32_t* state = nullptr, uint32_t start = 0);

private:
    /// Makes room for extra more bytes when free space is not above threshold: length + extra +
    /// kMemoryBufferGrowth, or twice the capacity when that is more.
    bool GrowFor(uint32_t extra, uint32_t threshold);
    bool Replace(uint32_t capacity);
    /// Append when the block has to be made or grown first.
    uint32_t AppendGrowing(const void* source, uint32_t n);

    std::unique_ptr<uint8_t[]> m_pData;
    uint32_t m_iLength = 0;
    uint32_t m_iCapacity = 0;
};

struct z_stream_s;

/// Inflates a zlib stream held by the caller piece by piece, so that a reader never holds all of
/// the inflated data at once, and judges the stream as TMemoryBuffer::Decompress(size) does. The
/// source bytes must stay while the inflater reads them.
class TInflater {
public:
    TInflater();
    ~TInflater();
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    /// Fills up to n bytes at out with the next source bytes: the count, 0 when no more come.
    using TSource = std::function<uint32_t(uint8_t* out, uint32_t n)>;
    /// The most source bytes a streamed source gives at a time.
    static constexpr uint32_t kSourcePiece = 16u * 1024u;

    /// Starts over on length source bytes that may inflate to size bytes; false when zlib cannot
    /// start (Finish then fails).
    bool Start(const uint8_t* source, uint32_t length, uint32_t size);
    /// The same on length source bytes taken from source a piece at a time as inflating needs
    /// them, so that only one piece of them is held. A source that gives out early ends the
    /// stream there, as a cut stream.
    bool Start(TSource source, uint32_t length, uint32_t size);
    /// Inflates up to n bytes into out: the count produced, short only where the stream ends or
    /// breaks or where size bytes are out (after a short count every later call gives 0).
    uint32_t Read(uint8_t* out, uint32_t n);
    /// Inflates what is left, dropping it: Decompress(size)'s result, with its log line on
    /// failure (a broken or cut stream, a wrong check value, more than size bytes). A stream that
    /// ends early succeeds: GetProduced tells.
    bool Finish();
    /// Inflates what is left, dropping it, without judging the stream (Finish then judges).
    void Drain();
    /// The bytes inflated so far, at most size (as Decompress reports them).
    uint32_t GetProduced() const;
    /// Source bytes taken so far.
    uint32_t GetSourceRead() const { return m_iSourceRead; }
    /// Takes the source bytes the stream left unread, dropping them: false when the source gives
    /// out before its length (GetSourceRead tells where).
    bool SkipSource();
    /// Frees zlib's state and the source.
    void End();

private:
    /// Inflates into n bytes at out, taking source pieces as needed; a short count ends the
    /// stream's state.
    uint32_t Inflate(uint8_t* out, uint32_t n);
    /// The next source piece as zlib's input; false when the source has no more.
    bool NextPiece();

    std::unique_ptr<z_stream_s> m_pStream;
    TSource m_source;
    std::unique_ptr<uint8_t[]> m_pPiece;
    uint32_t m_iSourceRead = 0;
    bool m_bSourceOut = false;
    uint32_t m_iSourceLength = 0;
    uint32_t m_iSize = 0;
    /// zlib's Z_OK while more may come, Z_STREAM_END at the end, else the failure (Z_MEM_ERROR, -4,
    /// before a start).
    int m_iState = -4;
};
