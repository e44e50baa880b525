/*
 * Gets the bytes of a shader container from a name or a wrapped text and picks one profile's and
 * stage's entry out of them. LoadShaderContent tries the built-in table first, inflating the row
 * it finds, and then a file; UnwrapShaderText reaches the same kind of bytes through Base64 and
 * zlib. ReadShaderBinary inflates nothing itself, so it needs content that is already unpacked. It
 * walks the entries with one TFieldScanner whose position is the only progress kept, so fields
 * must be read in stored order.
 */
#include "graphicslib/shaderBinary.h"

#include <zlib.h>

#include <cstdint>
#include <limits>

#include "baselib/encoding.h"
#include "baselib/log.h"
#include "baselib/process.h"
#include "baselib/wxstring.h"

namespace {

constexpr std::string_view kMagic = "QJBIN\n";
constexpr std::string_view kWrapMagic = "QJCBIN";
/// A wrapped binary may not declare more than this; larger sizes are refused before allocating.
constexpr uint32_t kMaxUnwrappedSize = 16u << 20;

/// Reads ';'- or NUL-ended fields and integers over a byte range; never reads past its end.
class TFieldScanner
{
  public:
    // Keeps a view, not a copy: the text must outlive the scanner and the views it returns.
    explicit TFieldScanner(std::string_view text) : m_text(text) {}

    bool AtEnd() const { return m_pos >= m_text.size(); }
    size_t Position() const { return m_pos; }

    /// The bytes up to the next ';' or NUL (cut at the end); the position moves past the terminator.
    std::string_view Field()
    {
        // A last field without a terminator leaves the position one past the size ("ab" ends at
        // 3). The min keeps substr from throwing when another field is asked for after that; it
        // then comes back empty.
        const size_t start = std::min(m_pos, m_text.size());
        size_t end = start;
        while (end < m_text.size() && m_text[end] != ';' && m_text[end] != '\0')
            ++end;
        m_pos = end + 1;
        return m_text.substr(start, end - start);
    }

    /// An optional '-', then digits; the sign is applied last. Saturates instead of overflowing.
    long long Integer()
    {
        const std::string_view field = Field();
        size_t i = 0;
        const bool negative = !field.empty() && field[0] == '-';
        if (negative)
            i = 1;
        long long value = 0;
        constexpr long long kLimit = std::numeric_limits<int>::max();
        for (; i < field.size(); ++i) {
            value = value * 10 + (static_cast<unsigned char>(field[i]) - '0');
            // Clamping after each digit means the next multiplication starts from at most
            // 2147483647, far inside a long long, and the result fits the int casts in
            // ReadMetadata: "99999999999" gives 2147483647.
            if (value > kLimit || value < -kLimit)
                value = value > 0 ? kLimit : -kLimit;
        }
        return negative ? -value : value;
    }

    /// Exactly n bytes, cut at the end; nothing when n <= 0.
    std::string_view Block(long long n)
    {
        // AtEnd has to be ruled out before the subtraction below: with the position one past the
        // text, size minus position would wrap to a huge count.
        if (n <= 0 || AtEnd())
            return {};
        const size_t count = std::min<size_t>(static_cast<size_t>(n), m_text.size() - m_pos);
        const std::string_view block = m_text.substr(m_pos, count);
        m_pos += count;
        return block;
    }

    /// Moves forward by n; false when that would move backwards or past the end.
    bool Skip(long long n)
    {
        // An overrunning length is refused here, where Block would cut it, so a damaged entry ends
        // the walk. Skipping 0 bytes at the very end fails too, when no entry is left to read.
        if (n < 0 || AtEnd() || static_cast<unsigned long long>(n) > m_text.size() - m_pos)
            return false;
        m_pos += static_cast<size_t>(n);
        return true;
    }

  private:
    std::string_view m_text;
    size_t m_pos = 0;
};

void ReadMetadata(std::string_view metadata, TShaderBinaryEntry& entry)
{
    // The first '#' parts attributes from constants. "pos;3;4;POSITION;#tint;0;#size;4" gives one
    // attribute pos with 3 components of 4 bytes, the constant tint at offset 0 and sizeFloats 4.
    // The '#' of "#size" stays in the second part, which is how that field is told from a
    // constant's name.
    const size_t hash = metadata.find('#');
    TFieldScanner attributes(metadata.substr(0, hash));
    while (!attributes.AtEnd()) {
        const std::string_view name = attributes.Field();
        if (name.empty())
            break;
        TShaderAttribute attribute;
        attribute.name = name;
        attribute.components = static_cast<int>(attributes.Integer());
        attribute.componentBytes = static_cast<int>(attributes.Integer());
        attribute.semantic = attributes.Field();
        entry.attributes.push_back(std::move(attribute));
    }
    if (hash == std::string_view::npos)
        return;
    TFieldScanner constants(metadata.substr(hash + 1));
    while (!constants.AtEnd()) {
        const std::string_view name = constants.Field();
        if (name == "#size") {
            entry.sizeFloats = static_cast<int>(constants.Integer());
            return;
        }
        const int offset = static_cast<int>(constants.Integer());
        entry.constants.push_back({std::string(name), offset});
    }
}

/// Inflates a zlib stream into exactly size bytes; true when inflation reports success.
bool Inflate(const unsigned char* data, size_t count, std::string& out, size_t size)
{
    // On failure out still has size bytes, perhaps partly filled, so callers must go by the result
    // and not by whether out is empty.
    out.assign(size, '\0');
    uLongf outSize = static_cast<uLongf>(size);
    // An empty output buffer needs a valid pointer for zlib.
    unsigned char dummy = 0;
    unsigned char* dest = size ? reinterpret_cast<unsigned char*>(out.data()) : &dummy;
    return uncompress(dest, &outSize, data, static_cast<uLong>(count)) == Z_OK;
}

} // namespace

bool ReadShaderBinary(std::string_view content, std::string_view shaderName, std::string_view profile,
                      std::string_view stage, TShaderBinaryEntry& entry)
{
    entry = TShaderBinaryEntry();
    // Also catches the empty string that LoadShaderContent returns for a missing file, hence the
    // wording of the message.
    if (content.size() <= kMagic.size()) {
        LogStr(u"Shader Binary doesnt exist %s", shaderName);
        return false;
    }
    if (content.substr(0, kMagic.size()) != kMagic) {
        LogStr(u"Shader Binary incompatible %s", shaderName);
        return false;
    }
    TFieldScanner scan(content.substr(kMagic.size()));
    while (!scan.AtEnd()) {
        const std::string_view entryProfile = scan.Field();
        const std::string_view entryStage = scan.Field();
        const long long metaLength = scan.Integer();
        // An entry is profile, stage, metadata length, metadata, code length, code. The lengths
        // let metadata and code contain ';' and NUL bytes. For "p;s;5;abcd;3;xyz" the metadata is
        // "abcd;" and the code "xyz"; the code length can only be read once the metadata is
        // consumed.
        if (entryProfile == profile && entryStage == stage) {
            ReadMetadata(scan.Block(metaLength), entry);
            entry.code = scan.Block(scan.Integer());
            return true;
        }
        if (!scan.Skip(metaLength))
            break;
        if (!scan.Skip(scan.Integer()))
            break;
    }
    LogStrStr(u"Shader Binary doesnt contain %s %s", profile, shaderName);
    return false;
}

bool FindBuiltinShader(std::string& content, std::string_view name)
{
    for (int i = 0; i < s_builtinShaderCount; ++i) {
        const TBuiltinShader& row = s_builtinShaders[i];
        // A row that fails to inflate returns false just like an unknown name, so
        // LoadShaderContent goes on to the file.
        if (name == row.name)
            return Inflate(row.data, row.compressedSize, content, row.uncompressedSize);
    }
    return false;
}

std::string LoadShaderContent(std::string_view name)
{
    std::string content;
    if (FindBuiltinShader(content, name))
        return content;
    return ReadFileToString(std::string(name));
}

std::string UnwrapShaderText(std::string_view text)
{
    if (text.find(kWrapMagic) == std::string_view::npos)
        return {};
    const std::string decoded = Base64Decode(text.size() > kWrapMagic.size() ? text.substr(kWrapMagic.size()) : "");
    std::string out;
    bool ok = decoded.size() >= 4;
    if (ok) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(decoded.data());
        // Little-endian: bytes 00 01 00 00 mean 256. The top byte is widened to unsigned first,
        // since shifting 128 or more by 24 would not fit a signed int. The limit is checked before
        // Inflate allocates that many bytes.
        const uint32_t size = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
        ok = size <= kMaxUnwrappedSize && Inflate(bytes + 4, decoded.size() - 4, out, size);
    }
    if (!ok) {
        LogMessage(u"decompressing shader failed");
        return {};
    }
    return out;
}
