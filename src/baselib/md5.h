#pragma once
// MD5 digests (RFC 1321) over memory and files. The scrambler derives its key
// from the hex text of a password's digest; nothing here is used for security.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "baselib/wxstring.h"

/// Incremental MD5: Update any number of times, then Final once.
class TMD5Context {
public:
    TMD5Context();

    /// Feeds count bytes (may be 0).
    void Update(const uint8_t* data, size_t count);
    /// Pads, appends the bit count and returns the 16-byte digest; the context is spent afterwards.
    std::array<uint8_t, 16> Final();

private:
    void Transform(const uint8_t* block);

    uint32_t m_state[4];
    uint64_t m_bitCount = 0;
    uint8_t m_block[64] = {};
};

/// The 16 digest bytes of count bytes.
std::array<uint8_t, 16> MD5Digest(const uint8_t* data, size_t count);
/// The digest of count bytes as 32 lowercase hex digits, first digest byte first.
std::string MD5HexOfBuffer(const uint8_t* data, size_t count);
/// The same over a whole file read in 1024-byte blocks; empty when the file cannot be opened.
std::string MD5HexOfFile(const wxString& path);
