/*
 * Decodes PNG data from a file or a memory block into a picture and writes pictures back, with
 * libpng doing the format work. ReadHeader or ReadHeaderFromMemory opens a libpng reader over its
 * source, and ReadInfo sets up the conversion to 8-bit RGB or RGBA. The matching decode call then
 * reads the rows in groups and passes them through ConvertRow. A decode call closes the reader, so
 * the header must be read again before another decode. Save uses the same handles and row buffers
 * for writing, and m_bWriting tells Close which kind of libpng structure to destroy.
 */
#include "graphicslib/picturePNG.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "baselib/file.h"
#include "baselib/log.h"
#include "graphicslib/picture.h"

// libpng reports errors by jumping back to the recovery point of the running call.
// The functions that set one keep every state they change after it in members, so
// the jump skips no destructor and leaves no local in doubt.

namespace {

// Rows handed to libpng per call, in reading and writing. It is also the size of the reused row
// buffer, so group and buffer must stay equal.
constexpr int kRowGroup = 10;
constexpr size_t kPngReadBlock = 64 * 1024;
// File offsets of the scrambled header bytes (the IHDR width and height).
constexpr uint64_t kPngScrambledFirst = 16;
constexpr uint64_t kPngScrambledEnd = 24;

} // namespace

TPicturePNG::~TPicturePNG()
{
    Close();
}

// libpng gives this function no way to return a short count: it must fill all of buffer or leave
// through png_error, which does not return. With 3 bytes left in the block and 8 wanted, the loop
// copies 3, refills, then copies 5.
void TPicturePNG::ReadFileCallback(png_structp png, png_bytep buffer, size_t count)
{
    auto* self = static_cast<TPicturePNG*>(png_get_io_ptr(png));
    // libpng asks for a few bytes at a time: read the file in larger blocks.
    for (size_t done = 0; done < count;) {
        if (self->m_nReadPosition == self->m_nReadLength) {
            self->m_nReadPosition = 0;
            self->m_nReadLength = self->m_pFile->Read(self->m_readBuffer.data(), self->m_readBuffer.size());
            // Without this exit an empty read would leave the loop running for ever.
            if (self->m_nReadLength == 0)
                png_error(png, "read past the end of the file");
        }
        const size_t n = std::min(count - done, self->m_nReadLength - self->m_nReadPosition);
        std::memcpy(buffer + done, self->m_readBuffer.data() + self->m_nReadPosition, n);
        self->m_nReadPosition += n;
        done += n;
    }
    // The file offset of buffer[0]. It is counted from the bytes handed to libpng, because the
    // file itself has already been read further ahead.
    const uint64_t first = self->m_nDelivered;
    self->m_nDelivered += count;
    if (!self->m_bScrambledHeader)
        return;
    // However libpng splits its reads, every byte at offsets 16 to 23 is unscrambled once.
    const uint64_t from = std::max(first, kPngScrambledFirst);
    const uint64_t to = std::min(self->m_nDelivered, kPngScrambledEnd);
    // A 13-byte read at offset 16 gives from 16 and to 24, so buffer[0] to buffer[7] take key
    // bytes 0 to 7. A read that ends at 16 or starts at 24 leaves the loop empty. This must happen
    // before returning, since libpng computes the chunk checksum over the bytes it receives.
    for (uint64_t offset = from; offset < to; ++offset)
        buffer[offset - first] ^= self->m_key[offset - kPngScrambledFirst];
}

void TPicturePNG::ReadMemoryCallback(png_structp png, png_bytep buffer, size_t count)
{
    auto* self = static_cast<TPicturePNG*>(png_get_io_ptr(png));
    // Written as a subtraction so that a huge count cannot overflow. The difference cannot wrap,
    // because this test keeps m_nDelivered from passing m_nSize.
    if (count > static_cast<uint64_t>(self->m_nSize) - self->m_nDelivered)
        png_error(png, "read past the end of the data");
    std::memcpy(buffer, self->m_pData + self->m_nDelivered, count);
    self->m_nDelivered += count;
}

// A short write jumps to the recovery point in WritePicture, which turns it into a false result.
void TPicturePNG::WriteFileCallback(png_structp png, png_bytep buffer, size_t count)
{
    auto* self = static_cast<TPicturePNG*>(png_get_io_ptr(png));
    if (self->m_output.Write(buffer, count) != count)
        png_error(png, "write failed");
}

// Deliberately empty but still needed: given a null flush function, libpng uses its default, which
// would treat the I/O pointer as a C FILE.
void TPicturePNG::FlushCallback(png_structp)
{
}

bool TPicturePNG::CreateReader(png_rw_ptr read)
{
    // The null handlers select libpng's default error handling, which jumps to the point set
    // through png_jmpbuf.
    m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (m_png)
        m_info = png_create_info_struct(m_png);
    if (!m_png || !m_info) {
        // Also covers a reader made without its info structure. The call accepts null handles and
        // leaves both members null.
        png_destroy_read_struct(&m_png, &m_info, nullptr);
        return false;
    }
    // The callbacks get this object back as their I/O pointer, so it must stay at the same address
    // while the reader is open.
    png_set_read_fn(m_png, this, read);
    return true;
}

bool TPicturePNG::ReadInfo(int& width, int& height)
{
    // Destroying the reader nulls m_png, so a later DecodeRows refuses to run and Close has
    // nothing left to free.
    if (setjmp(png_jmpbuf(m_png))) {
        png_destroy_read_struct(&m_png, &m_info, nullptr);
        return false;
    }
    // No signature bytes were consumed beforehand, so libpng reads and checks all eight itself.
    png_set_sig_bytes(m_png, 0);
    png_read_info(m_png, m_info);
    const int bitDepth = png_get_bit_depth(m_png, m_info);
    const int colourType = png_get_color_type(m_png, m_info);
    const int interlace = png_get_interlace_type(m_png, m_info);
    if (bitDepth == 16)
        png_set_scale_16(m_png);
    if (bitDepth < 8)
        png_set_packing(m_png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(m_png);
    // Unpacking alone would leave a 1-bit white pixel at the value 1; this scales it to 255.
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(m_png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(m_png);
    // Turns palette or key-colour transparency into a fourth channel, so such files arrive as RGBA
    // rather than RGB.
    if (png_get_valid(m_png, m_info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(m_png);
    m_nPasses = interlace == PNG_INTERLACE_ADAM7 ? png_set_interlace_handling(m_png) : 1;
    // Must follow all the png_set calls and precede the queries below, which then describe the
    // converted rows. A 1-bit grey row 100 pixels wide takes 13 bytes in the file, but m_nRowBytes
    // becomes 300 with three channels.
    png_read_update_info(m_png, m_info);
    m_nChannels = png_get_channels(m_png, m_info);
    m_nRowBytes = png_get_rowbytes(m_png, m_info);
    m_nWidth = static_cast<int>(png_get_image_width(m_png, m_info));
    m_nHeight = static_cast<int>(png_get_image_height(m_png, m_info));
    // The row code handles just these two layouts. The error jumps to the recovery point above, so
    // the reader is destroyed on this path too.
    if ((m_nChannels != 3 && m_nChannels != 4) || m_nWidth <= 0 || m_nHeight <= 0)
        png_error(m_png, "unexpected layout");
    width = m_nWidth;
    height = m_nHeight;
    return true;
}

// The file must stay open until the decode, because its address is kept for the callback.
// Rewinding and clearing m_nDelivered belong together: the scrambled range is found by counting
// from the start of the file.
bool TPicturePNG::ReadHeader(TFile& file, int& width, int& height)
{
    Close();
    file.Seek(0, 0);
    m_pFile = &file;
    m_bScrambledHeader = file.HasScrambledPictureHeader();
    m_nDelivered = 0;
    m_readBuffer.resize(kPngReadBlock);
    m_nReadPosition = 0;
    m_nReadLength = 0;
    m_key = MakeScrambleKey(wxFileName(file.GetVirtualPath()).GetName());
    return CreateReader(&TPicturePNG::ReadFileCallback) && ReadInfo(width, height);
}

// The block is not copied and must outlive DecodeFromMemory. A negative size becomes 0, so the
// first read fails and the result is false.
bool TPicturePNG::ReadHeaderFromMemory(const uint8_t* data, int size, int& width, int& height)
{
    Close();
    m_pData = data;
    m_nSize = std::max(size, 0);
    m_nDelivered = 0;
    m_bScrambledHeader = false;
    return CreateReader(&TPicturePNG::ReadMemoryCallback) && ReadInfo(width, height);
}

bool TPicturePNG::ReadRowGroup(png_bytepp rows, int count)
{
    // The recovery point set in ReadInfo died when that function returned, so a new one is needed
    // before calling libpng again.
    if (setjmp(png_jmpbuf(m_png)))
        return false;
    png_read_rows(m_png, rows, nullptr, static_cast<png_uint_32>(count));
    return true;
}

namespace {

// One decoded row (3 or 4 channels, R, G, B(, A)) into the picture's row y.
void ConvertRow(TPictureMEM& picture, const uint8_t* from, int width, int channels, bool fromMemory, int y)
{
    uint8_t* to = picture.GetRow(y);
    if (!to)
        return;
    const int mode = picture.GetTransparency();
    // Pictures from memory are not premultiplied here, whatever the picture's setting. Fully
    // transparent pixels also lose their colour and become four zeros.
    if (mode == eTransparencyAlpha && fromMemory) {
        for (int x = 0; x < width; ++x, from += channels) {
            const uint8_t a = channels == 4 ? from[3] : 255;
            to = a == 0 ? picture.WritePixel(to, 0, 0, 0, 0) : picture.WritePixel(to, from[0], from[1], from[2], a);
        }
        return;
    }
    // DecodeRows tests the same conditions to let libpng write straight into the picture. Then to
    // and from are the same row, and the copy is skipped because memcpy must not be given
    // overlapping ranges.
    if (mode == eTransparencyAlpha && channels == 4 && picture.GetBytesPerPixel() == 4 && picture.IsRGBOrder()) {
        if (to != from)
            std::memcpy(to, from, static_cast<size_t>(width) * 4);
        if (picture.GetPremultiply())
            PremultiplyRow(to, width);
        return;
    }
    if (mode == eTransparencyAlpha && channels == 4) {
        // A picture in another byte order: write through the picture, then premultiply.
        for (int x = 0; x < width; ++x, from += 4) {
            const unsigned a = from[3];
            const bool pre = picture.GetPremultiply();
            to = picture.WritePixel(to, pre ? PremultiplyChannel(from[0], a) : from[0], pre ? PremultiplyChannel(from[1], a) : from[1],
                                    pre ? PremultiplyChannel(from[2], a) : from[2], from[3]);
        }
        return;
    }
    if (mode == eTransparencyColorKey) {
        // The key holds red in its low byte: 0x0000FF00 gives kr 0, kg 255, kb 0. The match is
        // exact, the pixel keeps its colour, and any alpha from the file is ignored.
        const uint32_t key = static_cast<uint32_t>(picture.GetTranspColor());
        const uint8_t kr = key & 0xFF, kg = (key >> 8) & 0xFF, kb = (key >> 16) & 0xFF;
        for (int x = 0; x < width; ++x, from += channels) {
            const bool keyed = from[0] == kr && from[1] == kg && from[2] == kb;
            to = picture.WritePixel(to, from[0], from[1], from[2], keyed ? 0 : 255);
        }
        return;
    }
    // Alpha with three channels, no transparency: the file's alpha or opaque, not premultiplied.
    for (int x = 0; x < width; ++x, from += channels)
        to = picture.WritePixel(to, from[0], from[1], from[2], channels == 4 && mode != eTransparencyAlpha ? from[3] : 255);
}

} // namespace

bool TPicturePNG::DecodeRows(TPictureMEM& picture, bool fromMemory)
{
    // A null m_png means that the header failed or that the picture was already decoded. The
    // buffer may be larger than the image, but not smaller.
    if (!m_png || !picture.GetData() || picture.GetBufferWidth() < m_nWidth || picture.GetBufferHeight() < m_nHeight)
        return false;
    const int height = m_nHeight;
    // Rows go straight into the picture when its layout is the file's (the common case);
    // otherwise through row buffers: all rows for an interlaced picture, whose passes
    // accumulate in them, else one group at a time.
    const bool direct = !fromMemory && picture.GetTransparency() == eTransparencyAlpha && m_nChannels == 4 &&
                        picture.GetBytesPerPixel() == 4 && picture.IsRGBOrder();
    // For 25 rows this gives 0 when direct, 25 when interlaced and 10 otherwise.
    const int buffered = direct ? 0 : (m_nPasses > 1 ? height : std::min(height, kRowGroup));
    m_rowBytes.assign(m_nRowBytes * static_cast<size_t>(buffered), 0);
    m_rowPointers.assign(static_cast<size_t>(height), nullptr);
    // With 10 buffered rows, row 10 shares the memory of row 0. That works because rows 0 to 9 are
    // converted before the next group is read. The direct case never reaches the modulo, where
    // buffered would be 0.
    for (int y = 0; y < height; ++y)
        m_rowPointers[static_cast<size_t>(y)] =
            direct ? picture.GetRow(y) : m_rowBytes.data() + m_nRowBytes * static_cast<size_t>(y % buffered);
    // An early pass fills just some of the pixels, so the rows start from zero instead of whatever
    // the buffer held.
    if (direct && m_nPasses > 1)
        for (int y = 0; y < height; ++y)
            std::memset(picture.GetRow(y), 0, static_cast<size_t>(m_nWidth) * 4);

    for (int pass = 0; pass < m_nPasses; ++pass) {
        // Earlier passes leave their pixels in the rows; only the last one is converted.
        const bool last = pass == m_nPasses - 1;
        for (int j = 0; j < height; j += kRowGroup) {
            const int count = std::min(kRowGroup, height - j);
            if (!ReadRowGroup(m_rowPointers.data() + j, count))
                return false;
            // Converting after an earlier pass would do harm in direct mode: premultiplying works
            // in place, so later passes would find altered pixels and the final conversion would
            // premultiply them again.
            if (last)
                for (int y = j; y < j + count; ++y)
                    ConvertRow(picture, m_rowPointers[static_cast<size_t>(y)], m_nWidth, m_nChannels, fromMemory, y);
        }
    }
    // Needed again because the point set in ReadRowGroup ended with that call. An error in the
    // chunks after the image data gives false although the pixels are already in the picture.
    if (setjmp(png_jmpbuf(m_png)))
        return false;
    png_read_end(m_png, nullptr);
    return true;
}

// The file argument is ignored: the bytes come from the file given to ReadHeader. Swapping with
// empty vectors releases their memory, which clear would keep.
bool TPicturePNG::Decode(TFile&, TPictureMEM& picture)
{
    const bool ok = DecodeRows(picture, false);
    Close();
    std::vector<uint8_t>().swap(m_rowBytes);
    std::vector<png_bytep>().swap(m_rowPointers);
    return ok;
}

bool TPicturePNG::DecodeFromMemory(TPictureMEM& picture)
{
    const bool ok = DecodeRows(picture, true);
    Close();
    std::vector<uint8_t>().swap(m_rowBytes);
    std::vector<png_bytep>().swap(m_rowPointers);
    return ok;
}

// Can be called repeatedly, since the handles end up null. The row buffers are left alone; the
// decode calls and Save release them.
bool TPicturePNG::Close()
{
    if (m_bWriting) {
        png_destroy_write_struct(&m_png, &m_info);
        m_bWriting = false;
    } else if (m_png) {
        png_destroy_read_struct(&m_png, &m_info, nullptr);
    }
    m_png = nullptr;
    m_info = nullptr;
    m_pFile = nullptr;
    std::vector<uint8_t>().swap(m_readBuffer);
    return true;
}

// Chooses the smallest fitting form: a palette image when alpha is not wanted and there are few
// colours, otherwise RGB or RGBA rows.
bool TPicturePNG::WritePicture(TPictureMEM& picture, int width, int height, bool alpha)
{
    if (setjmp(png_jmpbuf(m_png)))
        return false;
    png_set_write_fn(m_png, this, &TPicturePNG::WriteFileCallback, &TPicturePNG::FlushCallback);
    png_text texts[3] = {};
    texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[0].key = const_cast<char*>("Title");
    texts[0].text = const_cast<char*>("Gloamcrest");
    texts[1].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[1].key = const_cast<char*>("Author");
    texts[1].text = const_cast<char*>("Gloamcrest Team");
    texts[2].compression = PNG_TEXT_COMPRESSION_zTXt;
    texts[2].key = const_cast<char*>("Description");
    texts[2].text = const_cast<char*>("Written by the Gloamcrest adventure player");
    // libpng copies the texts, so the local array may go out of scope. They must be set before
    // png_write_info to be written ahead of the image.
    png_set_text(m_png, m_info, texts, 3);

    const int bpp = picture.GetBytesPerPixel();
    const bool colourKey = picture.GetTransparency() == eTransparencyColorKey;
    const uint32_t key = static_cast<uint32_t>(picture.GetTranspColor());
    const uint8_t keyBytes[3] = {uint8_t(key & 0xFF), uint8_t((key >> 8) & 0xFF), uint8_t((key >> 16) & 0xFF)};

    // Palette: the distinct first three bytes of the pixels, in row order, up to 256.
    png_color palette[256];
    int colours = 0;
    const auto indexOf = [&](const uint8_t* p) {
        for (int i = 0; i < colours; ++i)
            if (palette[i].red == p[0] && palette[i].green == p[1] && palette[i].blue == p[2])
                return i;
        return -1;
    };
    if (!alpha && width > 0 && height > 0 && bpp >= 3) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* p = picture.GetRow(y);
            for (int x = 0; p && x < width && colours < 256; ++x, p += bpp)
                if (indexOf(p) < 0)
                    palette[colours++] = {p[0], p[1], p[2]};
        }
    }
    // The scan stops at 256 colours and cannot tell whether more follow, so that count takes the
    // truecolour path.
    if (!alpha && colours > 0 && colours < 256) {
        png_set_IHDR(m_png, m_info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(m_png, m_info, palette, colours);
        if (colourKey) {
            png_byte alphas[256];
            std::fill(alphas, alphas + colours, png_byte(255));
            const int keyIndex = indexOf(keyBytes);
            // If no pixel has the key colour, the index is -1 and all entries stay opaque.
            if (keyIndex >= 0)
                alphas[keyIndex] = 0;
            png_set_tRNS(m_png, m_info, alphas, colours, nullptr);
        }
        png_write_info(m_png, m_info);
        // One index byte per pixel for the whole image, because png_write_image wants all its row
        // pointers at once.
        m_rowBytes.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        m_rowPointers.assign(static_cast<size_t>(height), nullptr);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = m_rowBytes.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
            m_rowPointers[static_cast<size_t>(y)] = row;
            const uint8_t* p = picture.GetRow(y);
            for (int x = 0; x < width; ++x, p += bpp)
                row[x] = static_cast<uint8_t>(indexOf(p));
        }
        png_write_image(m_png, m_rowPointers.data());
        png_write_end(m_png, m_info);
        return true;
    }

    png_set_IHDR(m_png, m_info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!alpha && colourKey) {
        png_color_16 keyColour = {};
        keyColour.red = keyBytes[0];
        keyColour.green = keyBytes[1];
        keyColour.blue = keyBytes[2];
        png_set_tRNS(m_png, m_info, nullptr, 0, &keyColour);
    }
    png_write_info(m_png, m_info);
    const int channels = alpha ? 4 : 3;
    const size_t rowLength = static_cast<size_t>(width) * static_cast<size_t>(channels);
    // One group's buffer is enough, as png_write_rows has finished with the rows when it returns.
    // A height of 25 is written as 10, 10 and 5.
    m_rowBytes.assign(rowLength * kRowGroup, 0);
    m_rowPointers.assign(kRowGroup, nullptr);
    for (int j = 0; j < height; j += kRowGroup) {
        const int count = std::min(kRowGroup, height - j);
        for (int k = 0; k < count; ++k) {
            uint8_t* out = m_rowBytes.data() + rowLength * static_cast<size_t>(k);
            m_rowPointers[static_cast<size_t>(k)] = out;
            const uint8_t* p = picture.GetRow(j + k);
            for (int x = 0; x < width; ++x) {
                // These defaults make a row the picture cannot supply come out as opaque black.
                uint8_t r = 0, g = 0, b = 0, a = 255;
                if (p)
                    p = picture.ReadPixel(p, r, g, b, a);
                *out++ = r;
                *out++ = g;
                *out++ = b;
                // A picture without an alpha byte written as RGBA is opaque.
                if (alpha)
                    *out++ = bpp == 4 ? a : 255;
            }
        }
        png_write_rows(m_png, m_rowPointers.data(), static_cast<png_uint_32>(count));
    }
    png_write_end(m_png, m_info);
    return true;
}

bool TPicturePNG::Save(const wxString& path, TPictureMEM& picture, int width, int height, int, bool alpha)
{
    Close();
    if (!m_output.Open(path, "wb")) {
        LogAt(eLogWarning, u"Could not create png-file %s", path);
        return false;
    }
    m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (m_png)
        m_info = png_create_info_struct(m_png);
    // Set as soon as the writer exists, even if its info structure failed, so that Close destroys
    // it as a writer.
    m_bWriting = m_png != nullptr;
    const bool ok = m_png && m_info && WritePicture(picture, width, height, alpha);
    Close();
    m_output.Close();
    std::vector<uint8_t>().swap(m_rowBytes);
    std::vector<png_bytep>().swap(m_rowPointers);
    if (!ok)
        LogAt(eLogWarning, u"Error writing png-file %s", path);
    return ok;
}
