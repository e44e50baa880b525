/*
 * Decodes run-length packed PCX pictures, either 8-bit indices with a palette at the end of the
 * file or three 8-bit colour planes. ReadHeader keeps the raw header, checks the layout and loads
 * the palette if there is one; Decode relies on that state, returns to the first byte after the
 * header and picks the matching decoder. Both decoders stop at the last row or when the file ends,
 * and rows not reached are left untouched.
 */
#include "graphicslib/picturePCX.h"

#include <vector>

#include "baselib/file.h"
#include "baselib/log.h"
#include "graphicslib/picture.h"

namespace {

constexpr size_t kHeaderSize = 128;
// One marker byte followed by 256 colours of 3 bytes.
constexpr int64_t kPaletteFromEnd = 769;
constexpr uint8_t kPaletteMarker = 12;
// A byte with both top bits set is a run: its low six bits are the count and the next byte is the
// value, so 0xC5, 7 means five times 7. A plain value of 0xC0 or more therefore has to be stored
// as a run of one.
constexpr uint8_t kRunMark = 0xC0;

// The picture's colour key split into bytes, red lowest. With another transparency mode nothing
// matches, so the decoders write alpha 255 throughout.
struct TColourKey
{
    bool on = false;
    uint8_t r = 0, g = 0, b = 0;

    explicit TColourKey(const TPictureMEM& picture)
    {
        on = picture.GetTransparency() == eTransparencyColorKey;
        const auto key = static_cast<uint32_t>(picture.GetTranspColor());
        r = key & 0xFF;
        g = (key >> 8) & 0xFF;
        b = (key >> 16) & 0xFF;
    }
    bool Matches(uint8_t cr, uint8_t cg, uint8_t cb) const { return on && cr == r && cg == g && cb == b; }
};

} // namespace

bool TPicturePCX::ReadHeader(TFile& file, int& width, int& height)
{
    file.Seek(0, 0);
    if (file.Read(m_header.data(), kHeaderSize) != kHeaderSize)
        return false;
    const int xmin = ReadLittleEndian16(&m_header[4]), ymin = ReadLittleEndian16(&m_header[6]);
    const int xmax = ReadLittleEndian16(&m_header[8]), ymax = ReadLittleEndian16(&m_header[10]);
    // The bounds are inclusive: 0 to 639 gives 640. The mask keeps reversed bounds from giving a
    // negative size.
    width = (xmax - xmin + 1) & 0xFFFF;
    height = (ymax - ymin + 1) & 0xFFFF;
    // Lines of 0 bytes would never advance the decoder.
    if (ReadLittleEndian16(&m_header[66]) == 0)
        return false;
    // The decoder reads 8-bit indices on one plane or 8-bit red, green and blue planes; any
    // other layout would decode to garbage.
    const int planes = m_header[65], bits = m_header[3];
    if (bits != 8 || (planes != 1 && planes != 3)) {
        LogAt(eLogError, u"PCX files with %d colour planes of %d bits are not supported", planes, bits);
        return false;
    }
    if (m_header[65] != 1) {
        m_bPalette = false;
        file.Seek(kHeaderSize, 0);
        return true;
    }
    m_bPalette = true;
    uint8_t marker = 0;
    uint8_t colours[768];
    // The length test comes first so that the seek offset cannot be negative; marker and colours
    // are then read in one sweep.
    if (file.GetLength() < kPaletteFromEnd || !file.Seek(file.GetLength() - kPaletteFromEnd, 0) ||
        !file.ReadByte(marker) || marker != kPaletteMarker || file.Read(colours, sizeof(colours)) != sizeof(colours))
        return false;
    for (size_t i = 0; i < m_palette.size(); ++i)
        m_palette[i] = colours[i * 3] | (uint32_t(colours[i * 3 + 1]) << 8) | (uint32_t(colours[i * 3 + 2]) << 16);
    return true;
}

bool TPicturePCX::Decode(TFile& file, TPictureMEM& picture)
{
    const int bytesPerLine = ReadLittleEndian16(&m_header[66]);
    // ReadHeader leaves a palette file positioned behind its colours, so the start of the pixel
    // data is sought again here.
    file.Seek(kHeaderSize, 0);
    if (!picture.GetData() || bytesPerLine == 0)
        return true;
    if (m_bPalette)
        DecodePalette(file, picture, bytesPerLine);
    else
        DecodeTrueColour(file, picture, bytesPerLine);
    return true;
}

void TPicturePCX::DecodePalette(TFile& file, TPictureMEM& picture, int bytesPerLine)
{
    const int width = picture.GetBufferWidth(), height = picture.GetBufferHeight();
    const int bpp = picture.GetBytesPerPixel();
    const TColourKey key(picture);
    int x = 0, row = 0;
    uint8_t* target = picture.GetRow(0);
    uint8_t c = 0;
    while (row < height && file.ReadByte(c)) {
        const bool run = c >= kRunMark;
        int count = 1;
        uint8_t index = c;
        if (run) {
            // A count of 0 still consumes its value byte but draws nothing.
            count = c & 0x3F;
            if (!file.ReadByte(index))
                break;
        }
        const uint32_t colour = m_palette[index];
        uint8_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
        uint8_t alpha = 255;
        if (key.Matches(r, g, b)) {
            alpha = 0;
            // A keyed colour from a run is written as black, while a single keyed pixel keeps its
            // colour; both get alpha 0.
            if (run)
                r = g = b = 0;
        }
        for (int i = 0; i < count; ++i) {
            // Lines can be longer than the picture is wide; the padding bytes are counted but not
            // drawn. If they are shorter, the remaining columns keep what the buffer held.
            if (x < width)
                picture.WritePixel(target + static_cast<int64_t>(x) * bpp, r, g, b, alpha);
            if (++x == bytesPerLine) {
                x = 0;
                // After the last line this asks for the row at the buffer's height, but the outer
                // loop ends before that pointer is used.
                target = picture.GetRow(++row);
                break; // the rest of a run does not go on into the next line
            }
        }
    }
}

void TPicturePCX::DecodeTrueColour(TFile& file, TPictureMEM& picture, int bytesPerLine)
{
    const int width = picture.GetBufferWidth(), height = picture.GetBufferHeight();
    const TColourKey key(picture);
    // Holds one line, plane after plane: with 4 bytes a line, red is at 0 to 3, green at 4 to 7
    // and blue at 8 to 11. Pixels can only be written once all three are there, so a line cut off
    // by the end of the file is not drawn.
    std::vector<uint8_t> planes(static_cast<size_t>(bytesPerLine) * 3);
    size_t filled = 0;
    int row = 0;
    uint8_t c = 0;
    while (row < height && file.ReadByte(c)) {
        int count = 1;
        uint8_t value = c;
        if (c >= kRunMark) {
            count = c & 0x3F;
            if (!file.ReadByte(value))
                break;
        }
        for (int i = 0; i < count; ++i) {
            // A run may cross from one plane into the next, but its rest is dropped at the end of
            // the line, which also keeps the index inside the buffer.
            planes[filled++] = value;
            if (filled < planes.size())
                continue;
            // Red, green and blue of the line are complete.
            uint8_t* target = picture.GetRow(row);
            for (int j = 0; j < width; ++j) {
                uint8_t r = 0, g = 0, b = 0; // columns beyond the line's bytes stay black
                if (j < bytesPerLine) {
                    r = planes[j];
                    g = planes[bytesPerLine + j];
                    b = planes[2 * bytesPerLine + j];
                }
                // WritePixel's return value is the target for the next column.
                target = picture.WritePixel(target, r, g, b, key.Matches(r, g, b) ? 0 : 255);
            }
            ++row;
            filled = 0;
            break;
        }
    }
}
