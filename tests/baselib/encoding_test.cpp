/*
 * Checks the byte and text helpers: Base64, SHA-1 and HMAC, big-endian reads, the small parsers
 * for sizes, colours and numbers, and the search for the largest free address range. Published
 * vectors fix the exact results, while round trips and piecewise hashing compare the helpers with
 * themselves. The parser tests preload their outputs with marker values, which shows whether a
 * failed parse wrote anything. The address-space test queries the running process, so it checks
 * rules that hold in any process and not fixed numbers.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "baselib/encoding.h"
#include "baselib/geometry.h"

namespace {

// A digest of 20 bytes gives 40 hex digits, and the buffer has one more place for the terminator,
// which the conversion to std::string relies on.
std::string Sha1Hex(const std::string& text)
{
    uint8_t digest[20];
    SHA1Digest(reinterpret_cast<const uint8_t*>(text.data()), text.size(), digest);
    char hex[41];
    SHA1ToHex(digest, hex);
    return hex;
}

// Passes the length explicitly, so zero bytes inside the text are encoded too; the random round
// trip depends on that.
std::string Encode(const std::string& text)
{
    return Base64Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

} // namespace

// ---- base64 -------------------------------------------------------------------

TEST(Base64, Rfc4648VectorsBothWays)
{
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"Man", "TWFu"},
        {"M", "TQ=="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encode(c.plain), c.encoded) << c.plain;
        EXPECT_EQ(Base64Decode(c.encoded), c.plain) << c.encoded;
    }
}

TEST(Base64, DecodeStopsAtPaddingOrForeignBytes)
{
    // Decoding simply ends at the first character outside the alphabet and keeps what it has. Each
    // character carries 6 bits: one alone is less than a byte, two hold 12 bits for one byte,
    // three hold 18 bits for two.
    const struct {
        std::string encoded;
        std::string plain;
    } cases[] = {
        {"TWE=", "Ma"},       {"TWFu\nTWFu", "Man"},
        {"TWFu TWFu", "Man"}, {"TWFu\xC3\xA9TWFu", "Man"},
        {"TWFuT", "Man"},     // a lone final character gives nothing
        {"TWFuTW", "ManM"},   // two characters give one byte
        {"TWFuTWE", "ManMa"}, // three give two
        {"=TWFu", ""},        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64Decode(c.encoded), c.plain) << c.encoded;
}

TEST(Base64, RandomBytesRoundTrip)
{
    // The fixed seed makes each run use the same bytes. Sizes 0 to 69 cover each remainder modulo
    // 3, and so each form of padding.
    std::mt19937 random(42);
    for (size_t size = 0; size < 70; ++size) {
        std::string bytes(size, '\0');
        for (auto& b : bytes)
            b = char(random());
        const std::string text = Encode(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        EXPECT_EQ(Base64Decode(text), bytes) << size;
    }
}

// ---- SHA-1 --------------------------------------------------------------------

TEST(SHA1, FipsVectors)
{
    EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // These 56 bytes leave no room in a 64-byte block for the end marker and the 8-byte length, so
    // the padding needs a second block.
    EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes are exactly 15625 blocks of 64, so the padding forms a block of its own.
    EXPECT_EQ(Sha1Hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(SHA1, PiecewiseUpdatesMatchOneCall)
{
    const std::string text(1000, 'q');
    uint8_t whole[20];
    SHA1Digest(reinterpret_cast<const uint8_t*>(text.data()), text.size(), whole);
    // The steps lie around the 64-byte block: 64 fills it exactly, 65 spills over, and 1 fills it
    // byte by byte. In each case 960 bytes make 15 blocks and 40 are left for Final.
    for (size_t step : {1u, 55u, 56u, 64u, 65u, 333u}) {
        TSHA1Context context;
        for (size_t at = 0; at < text.size(); at += step)
            context.Update(reinterpret_cast<const uint8_t*>(text.data()) + at,
                           std::min(step, text.size() - at));
        uint8_t digest[20];
        context.Final(digest);
        EXPECT_EQ(std::memcmp(digest, whole, 20), 0) << "step " << step;
    }
}

TEST(SHA1, HexIsLowercaseHighNibbleFirstAndTerminated)
{
    // The bytes start 10, 23, 36, which is 0a, 17, 24 in hex. The first shows that a leading zero
    // is kept.
    uint8_t digest[20];
    for (int i = 0; i < 20; ++i)
        digest[i] = uint8_t(i * 13 + 0x0A);
    char out[41];
    // Filled with a letter so that the terminator found at index 40 must have been written by
    // SHA1ToHex.
    std::memset(out, 'Z', sizeof(out));
    SHA1ToHex(digest, out);
    EXPECT_EQ(std::string(out, 6), "0a1724");
    EXPECT_EQ(out[40], '\0');
    EXPECT_EQ(std::strlen(out), 40u);
}

// ---- small parsers ---------------------------------------------------------------

TEST(Encoding, ReadsBigEndianWords)
{
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0xFF};
    EXPECT_EQ(ReadBigEndianU32(bytes), 0x12345678u);
    // Starts at an odd offset, so the reader must not require alignment.
    EXPECT_EQ(ReadBigEndianU32(bytes + 1), 0x345678FFu);
    EXPECT_EQ(ReadBigEndianU16(bytes + 3), 0x78FFu);
}

TEST(Encoding, ParseSizeWxH)
{
    // Only digits, a lowercase x and digits are accepted, with nothing before, between or after.
    // Leading zeros and a zero size pass.
    const struct {
        const char16_t* text;
        bool ok;
        int width, height;
    } cases[] = {
        {u"1280x720", true, 1280, 720}, {u"1x2", true, 1, 2},       {u"007x0", true, 7, 0},
        {u"1280X720", false, 0, 0},     {u"x720", false, 0, 0},     {u"1280x", false, 0, 0},
        {u"1280x72a", false, 0, 0},     {u"1280", false, 0, 0},     {u" 1280x720", false, 0, 0},
        {u"1280x720 ", false, 0, 0},    {u"12x34x56", false, 0, 0}, {u"", false, 0, 0},
    };
    for (const auto& c : cases) {
        // No row contains negative numbers, so finding -5 and -6 afterwards proves that a failed
        // parse left both outputs alone.
        int width = -5, height = -6;
        EXPECT_EQ(ParseSizeWxH(wxString(c.text), width, height), c.ok) << ToUTF8(c.text);
        EXPECT_EQ(width, c.ok ? c.width : -5) << ToUTF8(c.text);
        EXPECT_EQ(height, c.ok ? c.height : -6) << ToUTF8(c.text);
    }
}

TEST(Encoding, ParseColourRRGGBB)
{
    // Starts with alpha 4 to show that a successful parse resets alpha to 0 and does not keep the
    // old value.
    wxColour colour(1, 2, 3, 4);
    ASSERT_TRUE(ParseColourRRGGBB(wxString(u"FF8000"), colour));
    EXPECT_EQ(colour, wxColour(255, 128, 0, 0));
    ASSERT_TRUE(ParseColourRRGGBB(wxString(u"0a0B0c"), colour));
    EXPECT_EQ(colour, wxColour(10, 11, 12, 0));

    const wxColour untouched(1, 2, 3, 4);
    // "#FF800" has the right length of six and fails on its first character; the others fail on
    // length or on the G.
    for (const char16_t* text : {u"FF800", u"FF80G0", u"FF80000", u"#FF800", u""}) {
        colour = untouched;
        EXPECT_FALSE(ParseColourRRGGBB(wxString(text), colour)) << ToUTF8(text);
        EXPECT_EQ(colour, untouched);
    }
}

TEST(Encoding, NumberTextsDeliverTheParsedValue)
{
    EXPECT_FLOAT_EQ(StringToFloat(wxString(u"2.25")), 2.25f);
    EXPECT_FLOAT_EQ(StringToFloat(wxString(u"-0.5")), -0.5f);
    // Text without a number gives 0, so a caller cannot tell it from a real zero.
    EXPECT_FLOAT_EQ(StringToFloat(wxString(u"none")), 0.0f);
    EXPECT_EQ(StringToInt(wxString(u"-42")), -42);
    EXPECT_EQ(StringToInt(wxString(u"12ab")), 12);
    EXPECT_EQ(StringToInt(wxString(u"")), 0);
}

TEST(Encoding, FloatTextIgnoresTheProcessLocale)
{
    const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    const char* set = nullptr;
    // Locale names differ between systems. setlocale returns null for one that is not installed
    // and changes nothing, so the next is tried.
    for (const char* name : locales)
        if ((set = std::setlocale(LC_NUMERIC, name)))
            break;
    if (!set)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    const float value = StringToFloat(wxString(u"1.5"));
    // The locale belongs to the whole process, so it is restored before the check and cannot leak
    // into later tests.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_FLOAT_EQ(value, 1.5f);
}

// ---- free memory ---------------------------------------------------------------------

TEST(Encoding, LargestFreeRunJoinsAdjacentFreeRegionsAndCountsTheTop)
{
    const TAddressRegion regions[] = {
        {0x0000, 0x1000, true}, {0x1000, 0x1000, false}, {0x2000, 0x3000, true},
        {0x5000, 0x2000, true}, {0x7000, 0x1000, false}, {0x8000, 0x9000, true},
    };
    EXPECT_EQ(LargestFreeRun(regions), 0x9000u) << "the run at the very top counts";
    // Without the top region, the neighbours at 0x2000 and 0x5000 join: 0x3000 + 0x2000 = 0x5000.
    EXPECT_EQ(LargestFreeRun(std::span(regions, 5)), 0x5000u);
    EXPECT_EQ(LargestFreeRun({}), 0u);
}

TEST(Encoding, AddressSpaceQueryCoversThisProcess)
{
    std::vector<TAddressRegion> regions;
    ASSERT_TRUE(PlatformQueryAddressRegions(regions));
    ASSERT_FALSE(regions.empty());
    // The list must start at address 0 and have no gaps or overlaps, since joining neighbours
    // relies on it.
    EXPECT_EQ(regions.front().m_base, 0u);
    for (size_t i = 1; i < regions.size(); ++i)
        EXPECT_EQ(regions[i].m_base, regions[i - 1].m_base + regions[i - 1].m_size);

    // The page holding a local variable is in use.
    int local = 0;
    const uint64_t address = reinterpret_cast<uintptr_t>(&local);
    // Stays false if no region contains the address, so a missing region fails just like one
    // wrongly marked free.
    bool found = false;
    for (const auto& region : regions)
        if (address >= region.m_base && address < region.m_base + region.m_size)
            found = !region.m_bFree;
    EXPECT_TRUE(found);

    // A 64-bit process has far more than a gigabyte of contiguous free space.
    EXPECT_GT(GetLargestFreeMemoryBlock(), uint64_t(1) << 30);
}

TEST(SHA1, HmacRfc2202Vectors)
{
    struct TCase {
        std::vector<uint8_t> m_key;
        std::string m_data;
        const char* m_hex;
    };
    // The third key has 80 bytes, more than the 64-byte block, so HMAC hashes it first; the
    // shorter keys are padded with zeros.
    const TCase cases[] = {
        {std::vector<uint8_t>(20, 0x0b), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {{'J', 'e', 'f', 'e'}, "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::vector<uint8_t>(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    };
    for (const TCase& c : cases) {
        uint8_t digest[20];
        HmacSHA1(c.m_key, reinterpret_cast<const uint8_t*>(c.m_data.data()), c.m_data.size(), digest);
        char hex[41];
        SHA1ToHex(digest, hex);
        EXPECT_EQ(std::string(hex), c.m_hex) << c.m_data;
    }
}
