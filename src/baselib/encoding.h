#pragma once
// Small conversions other subsystems share: base64 both ways, SHA-1 and its hex
// text, big-endian word reads, "WIDTHxHEIGHT" and "RRGGBB" texts, number texts
// with a default, and the largest free block of the address space (the query
// itself is the platform layer's).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "baselib/wxstring.h"
#include "platform/addressspace.h"

class wxColour;

/// Base64 (RFC 4648 alphabet) with "=" padding and no line breaks.
std::string Base64Encode(const uint8_t* data, size_t count);
/// Decodes up to the first "=" or byte outside the alphabet; the rest is ignored. Never fails.
std::string Base64Decode(std::string_view text);

/// Incremental SHA-1 (FIPS 180-4) with a 64-bit message length.
class TSHA1Context {
public:
    TSHA1Context();
    /// Feeds count bytes (may be 0).
    void Update(const uint8_t* data, size_t count);
    /// Pads and writes the 20-byte digest; the context is spent afterwards.
    void Final(uint8_t digest[20]);

private:
    void Transform(const uint8_t* block);

    uint32_t m_state[5];
    uint64_t m_byteCount = 0;
    uint8_t m_block[64] = {};
};

/// The SHA-1 digest of count bytes into digest[20].
void SHA1Digest(const uint8_t* data, size_t count, uint8_t digest[20]);
/// HMAC-SHA1 (RFC 2104) of count bytes under the key into digest[20].
void HmacSHA1(std::span<const uint8_t> key, const uint8_t* data, size_t count, uint8_t digest[20]);
/// 40 lowercase hex digits of the digest and a terminating zero into out[41].
void SHA1ToHex(const uint8_t digest[20], char out[41]);

/// Byte 0 is the most significant.
uint32_t ReadBigEndianU32(const uint8_t* bytes);
uint16_t ReadBigEndianU16(const uint8_t* bytes);

/// "1280x720": digits, a lowercase x, digits, nothing else. Outputs untouched on false.
bool ParseSizeWxH(const wxString& text, int& width, int& height);
/// Exactly six hex digits: red, green, blue; alpha becomes 0. Colour untouched on false.
bool ParseColourRRGGBB(const wxString& text, wxColour& colour);

/// The parsed float (0 when the text holds no number); locale-independent. The default never shows.
float StringToFloat(const wxString& text, float defaultValue = -1.0f);
/// The parsed base-10 integer (0 when the text holds no number). The default never shows.
int StringToInt(const wxString& text, int defaultValue = -1);

/// The longest run of adjacent free regions in a list sorted by address.
uint64_t LargestFreeRun(std::span<const TAddressRegion> regions);
/// Bytes of the largest free block of this process's address space; 0 when it cannot be queried.
uint64_t GetLargestFreeMemoryBlock();
