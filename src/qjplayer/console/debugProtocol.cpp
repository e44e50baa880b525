/*
 * Writes the text fields the player sends and turns the host's bytes back into frames, strings,
 * numbers and breakpoints. TDebugFrameReader::Next cuts out one payload at a time;
 * SplitHostPayload then repairs its UTF-8 and divides it, and HostField and ReadHostInt read
 * single fields, falling back to an empty text or 0 instead of reporting an error. Only the reader
 * keeps data between calls.
 */
#include "qjplayer/console/debugProtocol.h"

#include <charconv>
#include <limits>

void AppendIntField(std::string& out, int64_t value)
{
    // The longest int64_t text has 20 characters, the minus sign included, so the conversion
    // cannot run out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
    out += ';';
}

std::string FormatFixed(double value)
{
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return "0.000000";
    return std::string(buffer, result.ptr);
}

void AppendFixedField(std::string& out, double value)
{
    out += FormatFixed(value);
    out += ';';
}

void AppendTextField(std::string& out, std::string_view text)
{
    // The length counts bytes, not characters, and lets the text itself contain ';': "a;b" becomes
    // "3;a;b;".
    AppendIntField(out, static_cast<int64_t>(text.size()));
    out.append(text);
    out += ';';
}

std::string MakeValidUTF8(std::string_view text)
{
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        size_t length = 0;
        uint32_t value = 0;
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // Leads 0x80 to 0xC1 and 0xF5 to 0xFF match no branch and keep length 0, which marks them
        // invalid below.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07u;
        }
        bool valid = length > 0 && size - i >= length;
        for (size_t k = 1; valid && k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                value = (value << 6) | (bytes[i + k] & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no characters.
        if (valid &&
            ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
             (value >= 0xD800 && value <= 0xDFFF)))
            valid = false;
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += kReplacement;
            // Only the lead is skipped, so the bytes after it are examined afresh: E2 41 gives
            // U+FFFD and then 'A'.
            ++i;
        }
    }
    return out;
}

std::vector<std::string> SplitHostPayload(std::string_view payload)
{
    // The repair cannot move a separator, because ';' is ASCII and is copied through unchanged.
    const std::string text = MakeValidUTF8(payload);
    std::vector<std::string> fields;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(';', start);
        if (end == std::string::npos) {
            fields.emplace_back(text.substr(start));
            break;
        }
        fields.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

int ReadHostInt(std::string_view text)
{
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checking after each digit keeps value small enough that the next multiplication cannot
        // overflow. The extra 1 lets 2147483648 through, which is valid only with a minus sign;
        // the range check below decides.
        if (value > static_cast<int64_t>(std::numeric_limits<int>::max()) + 1)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return 0;
    return static_cast<int>(value);
}

std::string_view HostField(const std::vector<std::string>& fields, size_t index)
{
    // The view points into fields, so the vector must outlive it.
    return index < fields.size() ? std::string_view(fields[index]) : std::string_view();
}

std::vector<TBreakpointSpec> ParseBreakpointList(std::string_view payload)
{
    const std::vector<std::string> fields = SplitHostPayload(payload);
    std::vector<TBreakpointSpec> list;
    for (size_t i = 0; i < fields.size(); i += 2)
        list.push_back({fields[i], ReadHostInt(HostField(fields, i + 1))});
    return list;
}

int64_t TDebugFrameReader::Next(std::string& payload)
{
    const size_t available = GetPendingBytes();
    if (available < kDebugFrameHeader)
        return kNoFrame;
    const auto* header = reinterpret_cast<const unsigned char*>(m_strReceived.data() + m_iConsumed);
    const uint32_t length = static_cast<uint32_t>(header[4]) | (static_cast<uint32_t>(header[5]) << 8) |
                            (static_cast<uint32_t>(header[6]) << 16) |
                            (static_cast<uint32_t>(header[7]) << 24);
    // Tested before waiting for the payload, so an oversized frame is never collected. Nothing is
    // consumed, and a further call reports the same again.
    if (length > kMaxDebugPayload)
        return kFrameTooLarge;
    if (available - kDebugFrameHeader < length)
        return kNoFrame;
    // The code is read with its highest byte first, unlike the length.
    const uint32_t code = (static_cast<uint32_t>(header[0]) << 24) |
                          (static_cast<uint32_t>(header[1]) << 16) | (static_cast<uint32_t>(header[2]) << 8) |
                          static_cast<uint32_t>(header[3]);
    payload.assign(m_strReceived, m_iConsumed + kDebugFrameHeader, length);
    m_iConsumed += kDebugFrameHeader + length;
    if (m_iConsumed == m_strReceived.size()) {
        m_strReceived.clear();
        m_iConsumed = 0;
    } else if (m_iConsumed >= 65536) {
        // Erasing moves the remaining bytes forward, so it waits until 64 KiB have been consumed
        // instead of happening for every small frame.
        m_strReceived.erase(0, m_iConsumed);
        m_iConsumed = 0;
    }
    return code;
}
