/*
 * Converts between bytes and text, hashes with SHA-1, parses sizes, colours and numbers, and
 * measures free address space. Most functions are independent and keep no state; the hash context
 * is the exception, carrying its chaining state, byte count and partial block from one Update to
 * the next until Final pads the message. The size and colour parsers check the whole text before
 * they assign, which is what leaves their outputs untouched on failure.
 */
#include "baselib/encoding.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "baselib/asciichars.h"
#include "baselib/bytes.h"
#include "baselib/geometry.h"
#include "baselib/hashblocks.h"

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexDigits[] = "0123456789abcdef";

/// The 6-bit value of a base64 character, or -1 for anything else ("=" included).
int Base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

/// Decimal digits to an int, clamped to the 32-bit range like the string conversions.
int DigitsToInt(std::u16string_view digits)
{
    int64_t value = 0;
    for (char16_t c : digits) {
        value = value * 10 + (c - u'0');
        // Tested after each digit, so the 64-bit value stays far from overflow however long the
        // digit string is. The caller must pass digits only, as nothing is checked here.
        if (value > INT_MAX)
            return INT_MAX;
    }
    return int(value);
}

} // namespace

std::string Base64Encode(const uint8_t* data, size_t count)
{
    std::string text;
    // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    text.reserve((count + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const uint32_t group = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        text += kBase64Alphabet[(group >> 18) & 63];
        text += kBase64Alphabet[(group >> 12) & 63];
        text += kBase64Alphabet[(group >> 6) & 63];
        text += kBase64Alphabet[group & 63];
    }
    const size_t rest = count - i;
    // One or two bytes are left over; the missing ones count as zero bits and "=" fills the group.
    // The single byte 0x4D becomes indices 19 and 16, so "TQ==".
    if (rest) {
        const uint32_t group = (uint32_t(data[i]) << 16) | (rest == 2 ? uint32_t(data[i + 1]) << 8 : 0);
        text += kBase64Alphabet[(group >> 18) & 63];
        text += kBase64Alphabet[(group >> 12) & 63];
        text += rest == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::string Base64Decode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int filled = 0;
    for (unsigned char c : text) {
        const int value = Base64Value(c);
        if (value < 0)
            break;
        group = (group << 6) | uint32_t(value);
        if (++filled == 4) {
            bytes += char(group >> 16);
            bytes += char(group >> 8);
            bytes += char(group);
            group = 0;
            filled = 0;
        }
    }
    // Two characters hold 12 bits, one byte and 4 spare bits; three hold 18, two bytes and 2 spare
    // bits. The shifts drop the spare bits, so "TQ" is 1232, and 1232 >> 4 is 0x4D. A lone
    // leftover character has only 6 bits and yields nothing.
    if (filled == 2) {
        bytes += char(group >> 4);
    } else if (filled == 3) {
        bytes += char(group >> 10);
        bytes += char(group >> 2);
    }
    return bytes;
}

TSHA1Context::TSHA1Context() : m_state{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0} {}

void TSHA1Context::Transform(const uint8_t* block)
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = ReadBigEndianU32(block + 4 * i);
    // Each later word mixes four earlier ones, so the words must be filled in ascending order.
    for (int i = 16; i < 80; ++i)
        w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t temp = RotateLeft(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    }
    // Added to the old state rather than replacing it, which chains each block to those before it;
    // unsigned arithmetic wraps modulo 2^32 as the hash requires.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
}

void TSHA1Context::Update(const uint8_t* data, size_t count)
{
    // Bytes already waiting in m_block, so this must be taken before the count grows.
    const size_t used = size_t(m_byteCount & 63);
    m_byteCount += count;
    FeedHashBlocks(m_block, used, data, count, [this](const uint8_t* block) { Transform(block); });
}

void TSHA1Context::Final(uint8_t digest[20])
{
    // Saved first, because the padding goes through Update and would otherwise be counted in the
    // message length.
    const uint64_t bits = m_byteCount * 8;
    const size_t used = size_t(m_byteCount & 63);
    const uint8_t tail[64] = {0x80};
    // Pads to 56 bytes modulo 64, leaving room for the 8-byte length. With 3 bytes used it adds
    // 53; with 60 used there is no room, so it adds 60 and ends at 56 in the next block. The
    // amount is between 1 and 64, so the 0x80 marker is always included and tail is never overrun.
    Update(tail, used < 56 ? 56 - used : 120 - used);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = uint8_t(bits >> (56 - 8 * i));
    Update(length, 8);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = uint8_t(m_state[i] >> (24 - 8 * j));
}

void SHA1Digest(const uint8_t* data, size_t count, uint8_t digest[20])
{
    TSHA1Context context;
    context.Update(data, count);
    context.Final(digest);
}

void SHA1ToHex(const uint8_t digest[20], char out[41])
{
    for (int i = 0; i < 20; ++i) {
        out[2 * i] = kHexDigits[digest[i] >> 4];
        out[2 * i + 1] = kHexDigits[digest[i] & 15];
    }
    out[40] = 0;
}

uint32_t ReadBigEndianU32(const uint8_t* bytes)
{
    // Widened before shifting, since a top byte of 0x80 or more would otherwise shift into the
    // sign bit of an int. Reading byte by byte also needs no alignment.
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

uint16_t ReadBigEndianU16(const uint8_t* bytes)
{
    return uint16_t((bytes[0] << 8) | bytes[1]);
}

bool ParseSizeWxH(const wxString& text, int& width, int& height)
{
    const std::u16string_view view(text);
    size_t digits = 0;
    while (digits < view.size() && IsDigit(view[digits]))
        ++digits;
    // The length test comes before view[digits], so text made only of digits is rejected without
    // reading past its end.
    if (digits == 0 || digits >= view.size() || view[digits] != u'x')
        return false;
    const std::u16string_view rest = view.substr(digits + 1);
    if (rest.empty() || !std::all_of(rest.begin(), rest.end(), IsDigit))
        return false;
    // "1280x720" splits after 4 digits into 1280 and 720. Zero is accepted, and a number beyond
    // INT_MAX becomes INT_MAX.
    width = DigitsToInt(view.substr(0, digits));
    height = DigitsToInt(rest);
    return true;
}

bool ParseColourRRGGBB(const wxString& text, wxColour& colour)
{
    if (text.size() != 6 ||
        !std::all_of(text.begin(), text.end(), [](char16_t c) { return HexValue(c) >= 0; }))
        return false;
    // Two hex digits make one channel: "FF8000" gives 255, 128 and 0. The check above ensures that
    // HexValue is never negative here.
    auto channel = [&text](size_t at) { return uint8_t(HexValue(text[at]) * 16 + HexValue(text[at + 1])); };
    colour = wxColour(channel(0), channel(2), channel(4), 0);
    return true;
}

float StringToFloat(const wxString& text, float defaultValue)
{
    double value = defaultValue;
    text.ToDouble(&value);
    return float(value);
}

int StringToInt(const wxString& text, int defaultValue)
{
    long value = defaultValue;
    text.ToLong(&value, 10);
    return int(value);
}

uint64_t LargestFreeRun(std::span<const TAddressRegion> regions)
{
    uint64_t best = 0;
    uint64_t run = 0;
    for (const TAddressRegion& region : regions) {
        // Adjacency is taken from list order alone, so sizes 4 and 8 free, 2 in use, then 5 free
        // give 12. An unsorted list would join regions that do not touch.
        if (region.m_bFree) {
            run += region.m_size;
        } else {
            best = std::max(best, run);
            run = 0;
        }
    }
    // The last run is compared here because no used region follows to close it; an empty list
    // gives 0.
    return std::max(best, run);
}

uint64_t GetLargestFreeMemoryBlock()
{
    std::vector<TAddressRegion> regions;
    if (!PlatformQueryAddressRegions(regions))
        return 0;
    return LargestFreeRun(regions);
}
