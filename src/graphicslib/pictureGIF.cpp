/*
 * Turns the first image of a GIF into pixels of a picture that the caller owns. ReadHeader must
 * run first: it fills the palette, size, interlace flag and minimum code size, and leaves the file
 * at the first data sub-block, where Decode carries on without seeking. Decode pulls codes through
 * ReadCode, expands each into colour indices and writes them pixel by pixel, with NextRow choosing
 * the row after each full line. Bit position, code width and pass are members that Decode resets
 * at its start.
 */
#include "graphicslib/pictureGIF.h"

#include <cstring>
#include <vector>

#include "baselib/file.h"
#include "graphicslib/picture.h"

namespace {

constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kSeparator = 44;
constexpr int kTableSize = 4097;
constexpr int kLargestCodeWidth = 12;

// Passes over the data sub-blocks of an extension; false when the file ends first.
bool SkipSubBlocks(TFile& file)
{
    uint8_t length = 0;
    for (;;) {
        if (!file.ReadByte(length))
            return false;
        if (length == 0)
            return true;
        if (!file.Seek(length, 1))
            return false;
    }
}

} // namespace

bool TPictureGIF::ReadColourTable(TFile& file, int flags)
{
    // The low three bits give the table size: 0 means 2 colours, 7 means 256, so the local buffer
    // and the palette hold the largest case.
    const size_t count = size_t(1) << ((flags & 7) + 1);
    uint8_t colours[256 * 3];
    if (file.Read(colours, count * 3) != count * 3)
        return false;
    // A local table overwrites the global one from entry 0; entries past a shorter local table
    // keep their global colours.
    for (size_t i = 0; i < count; ++i)
        m_palette[i] = colours[i * 3] | (uint32_t(colours[i * 3 + 1]) << 8) | (uint32_t(colours[i * 3 + 2]) << 16);
    return true;
}

bool TPictureGIF::ReadHeader(TFile& file, int& width, int& height)
{
    file.Seek(0, 0);
    uint8_t head[13];
    if (file.Read(head, sizeof(head)) != sizeof(head) || std::memcmp(head, "GIF", 3) != 0)
        return false;
    const int flags = head[10];
    if ((flags & 0x80) && !ReadColourTable(file, flags))
        return false;
    // Extensions are skipped by their sub-block lengths, so a 44 inside one is data;
    // other bytes before the separator are passed over.
    uint8_t c = 0;
    for (;;) {
        if (!file.ReadByte(c))
            return false;
        if (c == kSeparator)
            break;
        if (c == kExtension) {
            uint8_t label = 0;
            if (!file.ReadByte(label) || !SkipSubBlocks(file))
                return false;
        }
    }
    uint8_t descriptor[9];
    if (file.Read(descriptor, sizeof(descriptor)) != sizeof(descriptor))
        return false;
    // The size comes from the image descriptor, not from the 13 bytes at the start of the file;
    // the image's offset in the first four bytes is not used.
    m_nWidth = width = ReadLittleEndian16(descriptor + 4);
    m_nHeight = height = ReadLittleEndian16(descriptor + 6);
    const int imageFlags = descriptor[8];
    m_bInterlaced = imageFlags & 0x40;
    if ((imageFlags & 0x80) && !ReadColourTable(file, imageFlags))
        return false;
    return file.ReadByte(m_nMinCodeSize) && m_nMinCodeSize >= 2 && m_nMinCodeSize <= 9;
}

int TPictureGIF::ReadCode(TFile& file)
{
    // Codes are packed lowest bit first and may straddle bytes and sub-blocks: a 9-bit code takes
    // 8 bits of one byte and the lowest bit of the next as its bit 8.
    int code = 0;
    for (int bit = 0; bit < m_nCodeWidth; ++bit) {
        if (m_nBitsLeft == 0) {
            if (m_nBlockPosition == m_nBlockLeft) {
                uint8_t length = 0;
                // A missing or empty sub-block ends the data.
                if (m_bDataEnded || !file.ReadByte(length) || length == 0 ||
                    file.Read(m_block.data(), length) != length) {
                    // The flag stays set, so later calls return the end code without reading on;
                    // the bits of a half-read code are dropped.
                    m_bDataEnded = true;
                    return m_nEndCode;
                }
                m_nBlockLeft = length;
                m_nBlockPosition = 0;
            }
            m_nCurrentByte = m_block[m_nBlockPosition++];
            m_nBitsLeft = 8;
        }
        code |= static_cast<int>(m_nCurrentByte & 1u) << bit;
        m_nCurrentByte >>= 1;
        --m_nBitsLeft;
    }
    return code;
}

int TPictureGIF::NextRow(int row)
{
    if (!m_bInterlaced)
        return row + 1;
    static constexpr int kStep[5] = {0, 8, 8, 4, 2};
    static constexpr int kStart[5] = {0, 0, 4, 2, 1};
    // With 10 rows the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9. The loop passes over
    // passes that have no row in a low image; after pass 4 the row stays at or above the height,
    // which ends decoding.
    row += kStep[m_nPass];
    while (row >= m_nHeight && m_nPass < 4)
        row = kStart[++m_nPass];
    return row;
}

bool TPictureGIF::Decode(TFile& file, TPictureMEM& picture)
{
    if (!picture.GetData())
        return true;
    // Codes reach 4095; with a minimum code size of 9 a root code (a colour index) can
    // exceed 255 and then reads as black.
    std::vector<int> stack(kTableSize), suffix(kTableSize), prefix(kTableSize);
    m_nCodeWidth = m_nMinCodeSize + 1;
    m_nLimit = 1 << m_nCodeWidth;
    m_nClearCode = 1 << m_nMinCodeSize;
    m_nEndCode = m_nClearCode + 1;
    m_nFirstFree = m_nNextFree = m_nClearCode + 2;
    m_nBlockLeft = m_nBlockPosition = m_nBitsLeft = 0;
    m_bDataEnded = false;
    m_nPass = 1;

    const int pictureWidth = picture.GetBufferWidth(), pictureHeight = picture.GetBufferHeight();
    const int bpp = picture.GetBytesPerPixel();
    const bool keyMode = picture.GetTransparency() == eTransparencyColorKey;
    const auto key = static_cast<uint32_t>(picture.GetTranspColor()) & 0xFFFFFF;
    int x = 0, y = 0;
    uint8_t* target = picture.GetRow(0);
    bool finished = m_nHeight <= 0 || m_nWidth <= 0;
    // Position advances even for pixels outside the picture, so clipping does not shift the rest
    // of the image. Once the last row is done, finished stops both the code loop and the unwinding
    // of the current string.
    const auto output = [&](int index) {
        const uint32_t colour = index < 256 ? m_palette[static_cast<size_t>(index)] : 0;
        if (x < pictureWidth && y < pictureHeight && target)
            picture.WritePixel(target + static_cast<int64_t>(x) * bpp, colour & 0xFF, (colour >> 8) & 0xFF,
                               (colour >> 16) & 0xFF, keyMode && colour == key ? 0 : 255);
        if (++x >= m_nWidth) {
            x = 0;
            y = NextRow(y);
            target = picture.GetRow(y);
            finished = y >= m_nHeight;
        }
    };

    int previous = 0, first = 0;
    // Data that does not open with a clear code starts as if one came first: its first code
    // has no previous string to extend.
    bool afterClear = true;
    while (!finished) {
        int code = ReadCode(file);
        if (code == m_nEndCode)
            break;
        if (code == m_nClearCode) {
            m_nNextFree = m_nFirstFree;
            m_nCodeWidth = m_nMinCodeSize + 1;
            m_nLimit = 1 << m_nCodeWidth;
            // Several clear codes in a row count as one.
            do
                code = ReadCode(file);
            while (code == m_nClearCode);
            if (code == m_nEndCode)
                break;
            afterClear = true;
        }
        if (afterClear) {
            afterClear = false;
            // Right after a clear only root codes exist, so a higher code has no string behind it
            // and is taken as index 0.
            if (code >= m_nNextFree)
                code = 0;
            output(code);
            previous = first = code;
            continue;
        }
        const int current = code;
        int top = 0;
        // A code not yet in the table stands for the previous string plus its own first index.
        // With minimum size 2, codes 4, 1, 6 clear the table, output 1, then meet 6 while it is
        // still the next free entry: the result is 1, 1.
        if (code >= m_nNextFree) {
            stack[top++] = first;
            code = previous;
        }
        // Strings unwind from last index to first, hence the stack. The bound keeps a slot for the
        // root code pushed after the loop and ends chains that damaged data has linked into a
        // circle.
        while (code >= m_nFirstFree && top < kTableSize - 1) {
            stack[top++] = suffix[static_cast<size_t>(code)];
            code = prefix[static_cast<size_t>(code)];
        }
        stack[top++] = code;
        // The new entry is the previous string plus the first index of the current one. When 4096
        // entries are reached, the table stays as it is until a clear code.
        if (m_nNextFree < m_nLimit) {
            suffix[static_cast<size_t>(m_nNextFree)] = code;
            prefix[static_cast<size_t>(m_nNextFree)] = previous;
            ++m_nNextFree;
        }
        previous = current;
        first = code;
        // Width grows as soon as the table fills the current range: with minimum size 2, adding
        // entry 7 brings the next free code to 8, so the following code is read with 4 bits.
        if (m_nNextFree >= m_nLimit && m_nCodeWidth < kLargestCodeWidth) {
            m_nLimit <<= 1;
            ++m_nCodeWidth;
        }
        while (top > 0 && !finished)
            output(stack[static_cast<size_t>(--top)]);
    }
    return true;
}
