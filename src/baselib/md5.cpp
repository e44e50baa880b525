/*
 * Computes MD5 digests over memory or a file and gives them as 16 raw bytes or as 32 hex digits.
 * Update passes the input to Transform in blocks of 64 bytes, with m_block for a partial block,
 * while m_bitCount records how much has come in. Final sends its padding and the length through
 * the same Update, so it changes the context and has to come last.
 */
#include "baselib/md5.h"

#include <algorithm>
#include <cstring>

#include "baselib/bytes.h"
#include "baselib/hashblocks.h"
#include "baselib/wxfile.h"

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

/// Rotation amounts: four per round, repeating within the round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Building the word from single bytes gives the same result on every host and needs no alignment:
// 78 56 34 12 becomes 0x12345678.
uint32_t LoadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

std::string ToHex(const std::array<uint8_t, 16>& digest)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (size_t i = 0; i < digest.size(); ++i) {
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return text;
}

} // namespace

TMD5Context::TMD5Context() : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void TMD5Context::Transform(const uint8_t* block)
{
    uint32_t words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = LoadLE32(block + 4 * i);

    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // The later rounds take the words in another order: step 16 uses word 81 & 15 = 1,
            // step 17 word 86 & 15 = 6.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        const uint32_t rotated = RotateLeft(a + f + kSine[i] + words[g], kShift[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    // Adding to the old state instead of replacing it chains this block to the ones before.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void TMD5Context::Update(const uint8_t* data, size_t count)
{
    // Taken before the count grows: it is the fill of m_block left by earlier calls, so 100 bytes
    // so far give 36.
    const size_t used = size_t((m_bitCount >> 3) & 63);
    m_bitCount += uint64_t(count) << 3;
    FeedHashBlocks(m_block, used, data, count, [this](const uint8_t* block) { Transform(block); });
}

std::array<uint8_t, 16> TMD5Context::Final()
{
    // Saved first, because the Update calls below raise m_bitCount and the appended length must
    // cover the message alone.
    const uint64_t bits = m_bitCount;
    uint8_t tail[72] = {0x80};
    const size_t used = size_t((bits >> 3) & 63);
    // Padding stops 8 bytes short of a block end to leave room for the length: 3 bytes in use need
    // 53, while 60 need another 60 and spill into a second block. The result runs from 1 to 64,
    // which tail can hold.
    const size_t padding = (used < 56) ? 56 - used : 120 - used;
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = uint8_t(bits >> (8 * i));
    Update(tail, padding);
    Update(length, 8);

    std::array<uint8_t, 16> digest;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = uint8_t(m_state[i] >> (8 * j));
    return digest;
}

std::array<uint8_t, 16> MD5Digest(const uint8_t* data, size_t count)
{
    TMD5Context context;
    context.Update(data, count);
    return context.Final();
}

std::string MD5HexOfBuffer(const uint8_t* data, size_t count)
{
    return ToHex(MD5Digest(data, count));
}

std::string MD5HexOfFile(const wxString& path)
{
    wxFile file;
    if (!file.Open(path, wxFile::eOpenRead))
        return {};
    TMD5Context context;
    uint8_t block[1024];
    size_t got;
    while ((got = file.Read(block, sizeof(block))) > 0)
        context.Update(block, got);
    file.Close();
    return ToHex(context.Final());
}
