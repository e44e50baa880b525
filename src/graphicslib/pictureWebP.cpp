/*
 * Loads WebP images from files or memory into 4-byte pixels through libwebp, and encodes pictures
 * to WebP files. ReadHeader takes the size from the first 30 bytes where it can and otherwise
 * loads the whole file for libwebp to inspect. Decode loads the file afresh, so it does not rely
 * on what ReadHeader held, but the picture's buffer must already have the image's exact size. For
 * memory, ReadHeaderFromMemory keeps the caller's pointer and DecodeFromMemory uses it once. Both
 * decode calls share DecodeInto, while premultiplying is done for files alone.
 */
#include "graphicslib/pictureWebP.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <webp/decode.h>
#include <webp/encode.h>

#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/membuffer.h"
#include "baselib/wxfile.h"
#include "graphicslib/picture.h"

namespace {

// Just enough for the fields ReadHeader uses: the VP8X canvas height ends at byte 29, as does the
// VP8 height.
constexpr size_t kHeaderBytes = 30;
// Bytes 16 to 23 (the first chunk's size and its first data bytes) are scrambled in
// container members flagged for it.
constexpr size_t kScrambledFirst = 16;
constexpr size_t kScrambledCount = 8;
constexpr int kLargestCanvas = 19999;
constexpr size_t kDumpBytesPerLine = 10;
constexpr size_t kDumpLimit = 200;

// Expects bytes to start at file offset 0. XOR is its own inverse, so run it once per freshly read
// copy; a second run would scramble the data again. A short buffer is handled up to its end.
void Unscramble(const TFile& file, uint8_t* bytes, size_t size)
{
    if (!file.HasScrambledPictureHeader() || size < kScrambledFirst)
        return;
    const TScrambleKey key = MakeScrambleKey(wxFileName(file.GetVirtualPath()).GetName());
    const size_t end = std::min(size, kScrambledFirst + kScrambledCount);
    for (size_t i = kScrambledFirst; i < end; ++i)
        bytes[i] ^= key[i - kScrambledFirst];
}

// Three bytes, lowest first: 7F 07 00 gives 0x00077F, which is 1919.
uint32_t Read24(const uint8_t* p)
{
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}

// libwebp takes 0 as failure and stops encoding, so a short write makes WebPEncode in Save fail.
int WriteCallback(const uint8_t* data, size_t size, const WebPPicture* picture)
{
    auto* file = static_cast<wxFile*>(picture->custom_ptr);
    return file->Write(data, size) == size ? 1 : 0;
}

} // namespace

TPictureWebP::~TPictureWebP()
{
    Close();
}

bool TPictureWebP::Close()
{
    std::vector<uint8_t>().swap(m_data);
    m_pMemory = nullptr;
    m_nMemorySize = 0;
    return true;
}

bool TPictureWebP::ReadWholeFile(TFile& file)
{
    std::vector<uint8_t>().swap(m_data);
    file.Seek(0, 0);
    const int64_t length = file.GetLength();
    if (length <= 0)
        return false;
    try {
        m_data.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Shrinks the buffer to what was really read, so a short read leaves no zero padding for the
    // decoder to take as data.
    m_data.resize(file.Read(m_data.data(), m_data.size()));
    Unscramble(file, m_data.data(), m_data.size());
    return !m_data.empty();
}

void TPictureWebP::ReportWrongFormat(const TFile& file, int status) const
{
    const wxFileName name(file.GetVirtualPath());
    LogAt(eLogError, u"File %s %s has wrong format, error %d", name.GetFullName(), name.GetName(), status);
    // The byte dump below appears only when the log level reaches eLogInfo; the error line above
    // is logged regardless of this test.
    if (GetLogLevel() < eLogInfo)
        return;
    const size_t shown = std::min(m_data.size(), kDumpLimit);
    for (size_t offset = 0; offset + kDumpBytesPerLine < shown; offset += kDumpBytesPerLine) {
        wxString line = wxString::Format(u"%08x ", static_cast<int>(offset));
        for (size_t i = 0; i < kDumpBytesPerLine; ++i)
            line += wxString::Format(u"%02x ", m_data[offset + i]);
        for (size_t i = 0; i < kDumpBytesPerLine; ++i) {
            const uint8_t c = m_data[offset + i];
            // Bytes outside 32 to 127 are shown as dots, which keeps control characters out of the
            // log.
            line += static_cast<char16_t>(c < 32 || c > 127 ? u'.' : c);
        }
        Log(line);
    }
}

bool TPictureWebP::ReadHeader(TFile& file, int& width, int& height)
{
    Close();
    uint8_t header[kHeaderBytes] = {};
    file.Seek(0, 0);
    const size_t got = file.Read(header, kHeaderBytes);
    // Must come before the tests below, because byte 23, the first of the VP8 start code, lies in
    // the scrambled range.
    Unscramble(file, header, got);
    if (got == kHeaderBytes && std::memcmp(header + 12, "VP8X", 4) == 0) {
        // VP8X stores the canvas size minus one, so a stored 1919 means 1920 pixels.
        m_nWidth = static_cast<int>(1 + Read24(header + 24));
        m_nHeight = static_cast<int>(1 + Read24(header + 27));
        width = m_nWidth;
        height = m_nHeight;
        if (m_nWidth <= kLargestCanvas && m_nHeight <= kLargestCanvas)
            return true;
        LogAt(eLogError, u"error invalid size %dx%d", m_nWidth, m_nHeight);
        return false;
    }
    if (got == kHeaderBytes && std::memcmp(header + 12, "VP8 ", 4) == 0) {
        if (header[23] == 0x9D && header[24] == 0x01 && header[25] == 0x2A) {
            // The low 14 bits are the size; the two bits above them are a scaling hint and are
            // masked off.
            width = ReadLittleEndian16(header + 26) & 0x3FFF;
            height = ReadLittleEndian16(header + 28) & 0x3FFF;
            return true;
        }
        LogAt(eLogError, u"error VP8 detected but no chunk sign");
        return false;
    }
    // Reached for other leading chunks, such as lossless images, and for files shorter than 30
    // bytes. libwebp then decides from the complete data.
    if (!ReadHeldFeatures(file))
        return false;
    width = m_nWidth;
    height = m_nHeight;
    return true;
}

bool TPictureWebP::ReadHeldFeatures(TFile& file)
{
    if (!ReadWholeFile(file))
        return false;
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(m_data.data(), m_data.size(), &features);
    if (status != VP8_STATUS_OK) {
        ReportWrongFormat(file, status);
        return false;
    }
    m_nWidth = features.width;
    m_nHeight = features.height;
    return true;
}

// The block is not copied, so it must stay valid until DecodeFromMemory has run.
bool TPictureWebP::ReadHeaderFromMemory(const uint8_t* data, int size, int& width, int& height)
{
    Close();
    m_pMemory = data;
    m_nMemorySize = static_cast<size_t>(std::max(size, 0));
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(m_pMemory, m_nMemorySize, &features);
    if (status != VP8_STATUS_OK) {
        LogAt(eLogError, u"Load from memory failed, error %d", static_cast<int>(status));
        return false;
    }
    m_nWidth = width = features.width;
    m_nHeight = height = features.height;
    return true;
}

bool TPictureWebP::DecodeInto(const uint8_t* data, size_t size, TPictureMEM& picture)
{
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK)
        return false;
    // The buffer was reserved from the header; a file that now says otherwise is refused.
    if (!picture.GetData() || picture.GetBytesPerPixel() != 4 || features.width != picture.GetBufferWidth() ||
        features.height != picture.GetBufferHeight())
        return false;
    // The stride may exceed four bytes per pixel times the width; libwebp gets it together with
    // the total size, so row padding is stepped over.
    const int stride = picture.GetStride();
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(picture.GetBufferHeight());
    uint8_t* pixels = picture.GetData();
    const uint8_t* done = picture.IsRGBOrder() ? WebPDecodeRGBAInto(data, size, pixels, bytes, stride)
                                               : WebPDecodeBGRAInto(data, size, pixels, bytes, stride);
    if (!done)
        return false;
    if (picture.IsBottomUp()) {
        // Decoded top row first; the picture stores its last row first.
        std::vector<uint8_t> scratch(static_cast<size_t>(stride));
        // Swaps rows from the outside inwards. With 5 rows it exchanges 0 with 4 and 1 with 3, and
        // row 2 stays where it is.
        for (int top = 0, bottom = picture.GetBufferHeight() - 1; top < bottom; ++top, --bottom) {
            uint8_t* a = pixels + static_cast<size_t>(top) * stride;
            uint8_t* b = pixels + static_cast<size_t>(bottom) * stride;
            std::memcpy(scratch.data(), a, scratch.size());
            std::memcpy(a, b, scratch.size());
            std::memcpy(b, scratch.data(), scratch.size());
        }
    }
    return true;
}

bool TPictureWebP::Decode(TFile& file, TPictureMEM& picture)
{
    if (!ReadHeldFeatures(file))
        return false;
    const bool ok = DecodeInto(m_data.data(), m_data.size(), picture);
    if (ok && picture.GetPremultiply()) {
        // Alpha is byte 3 in both RGBA and BGRA order and the three colour bytes are treated
        // alike, so the channel order does not matter here.
        for (int y = 0; y < picture.GetBufferHeight(); ++y) {
            uint8_t* p = picture.GetRow(y);
            for (int x = 0; x < picture.GetBufferWidth(); ++x, p += 4) {
                const unsigned a = p[3];
                if (a == 255)
                    continue; // most pixels: unchanged
                p[0] = PremultiplyChannel(p[0], a);
                p[1] = PremultiplyChannel(p[1], a);
                p[2] = PremultiplyChannel(p[2], a);
            }
        }
    }
    std::vector<uint8_t>().swap(m_data);
    return ok;
}

bool TPictureWebP::DecodeFromMemory(TPictureMEM& picture)
{
    if (!m_pMemory)
        return false;
    const bool ok = DecodeInto(m_pMemory, m_nMemorySize, picture);
    // Forgets the caller's block whether or not decoding worked; another call returns false until
    // a header is read again.
    m_pMemory = nullptr;
    m_nMemorySize = 0;
    return ok;
}

bool TPictureWebP::Save(const wxString& path, TPictureMEM& picture, int width, int height, int, bool)
{
    wxFile file;
    if (!file.Open(path, "wb")) {
        LogAt(eLogWarning, u"Could not create png-file %s", path);
        return false;
    }
    WebPPicture output;
    WebPConfig config;
    if (!WebPPictureInit(&output) || !WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75.0f))
        return false;
    // Replaces the 75 passed to the preset, so this is the quality used.
    config.quality = 85.0f;
    if (width <= 0 || height <= 0 || !picture.GetData())
        return false;
    // The encoder reads 32-bit ARGB words (B, G, R, A in memory), top row first.
    std::vector<uint32_t> argb(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
    // If the requested size exceeds the buffer, the remaining pixels keep the opaque black that
    // argb was filled with.
    const int rows = std::min(height, picture.GetBufferHeight());
    const int columns = std::min(width, picture.GetBufferWidth());
    for (int y = 0; y < rows; ++y) {
        const uint8_t* from = picture.GetRow(y);
        uint32_t* to = argb.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < columns; ++x) {
            uint8_t r, g, b, a = 255;
            from = picture.ReadPixel(from, r, g, b, a);
            if (picture.GetBytesPerPixel() != 4)
                a = 255;
            // Red 1, green 2, blue 3 and alpha 255 give 0xFF010203. Pictures without a fourth byte
            // were made opaque just above.
            to[x] = (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
        }
    }
    output.use_argb = 1;
    output.width = width;
    output.height = height;
    output.argb = argb.data();
    output.argb_stride = width;
    output.writer = WriteCallback;
    output.custom_ptr = &file;
    const bool ok = WebPEncode(&config, &output) != 0;
    // Releases what libwebp allocated while encoding. The pixels still belong to the argb vector,
    // which must live until the encoder has finished.
    WebPPictureFree(&output);
    file.Close();
    return ok;
}
