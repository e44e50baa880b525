/*
 * Builds a small picture in memory and saves it, so that a decoder's output can be checked against
 * values recomputed from the same spec. PngSample depends only on its arguments, which lets a test
 * call it again for any pixel. WriteTestPng packs those samples into PNG row layout, then sends
 * header, palette or transparency, and pixels to libpng in that order. Libpng errors come back as
 * a jump to its cleanup branch.
 */
#pragma once
// PNG files for the picture tests, written with libpng from computed samples:
// every colour type and depth, interlaced or not, with or without tRNS.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <png.h>

// An aggregate that callers fill by position, so reordering the fields changes what existing
// initialisers mean.
struct TPngSpec
{
    int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    bool interlaced = false;
    bool trns = false;
    int width = 23;
    int height = 17;
};

/// A sample value of channel c at (x, y), within the depth's range; alpha channels take
/// 0, full and values between, so premultiplying shows.
inline unsigned PngSample(const TPngSpec& spec, int x, int y, int c, bool isAlpha)
{
    const unsigned max = (1u << spec.bitDepth) - 1;
    if (isAlpha) {
        const unsigned pick = unsigned(x + 2 * y) % 4;
        // At 8 bits, x = 0 to 3 in row 0 gives 0, 255, 128 and 93.
        return pick == 0 ? 0 : pick == 1 ? max : pick == 2 ? max / 2 + 1 : (unsigned(x * 31 + y * 7) & max);
    }
    return unsigned(x * 37 + y * 91 + c * 53 + x * y * 5) & max;
}

// A palette pixel counts as one channel because its row stores only the index.
inline int PngChannels(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

/// Writes the PNG (the rows given, or computed samples); false when libpng refuses.
inline bool WriteTestPng(const std::string& path, const TPngSpec& spec,
                         const std::vector<std::vector<uint8_t>>& givenRows = {})
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const int channels = PngChannels(spec.colourType);
    const bool hasAlpha = spec.colourType == PNG_COLOR_TYPE_GRAY_ALPHA || spec.colourType == PNG_COLOR_TYPE_RGB_ALPHA;
    // Rounds up to whole bytes: 23 one-bit samples need (23 + 7) / 8 = 3 bytes.
    const size_t rowBytes = (size_t(spec.width) * size_t(channels) * size_t(spec.bitDepth) + 7) / 8;
    std::vector<std::vector<uint8_t>> rows(size_t(spec.height), std::vector<uint8_t>(rowBytes, 0));
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x)
            for (int c = 0; c < channels; ++c) {
                const unsigned v = PngSample(spec, x, y, c, hasAlpha && c == channels - 1);
                const size_t bit = (size_t(x) * size_t(channels) + size_t(c)) * size_t(spec.bitDepth);
                std::vector<uint8_t>& row = rows[size_t(y)];
                if (spec.bitDepth == 16) {
                    // PNG stores 16-bit samples with the high byte first.
                    row[bit / 8] = uint8_t(v >> 8);
                    row[bit / 8 + 1] = uint8_t(v);
                } else if (spec.bitDepth == 8) {
                    row[bit / 8] = uint8_t(v);
                } else {
                    // The leftmost pixel takes the highest bits: at depth 2, x = 1 starts at bit 2
                    // and shifts by 4. The OR relies on rows starting zeroed.
                    row[bit / 8] |= uint8_t(v << (8 - spec.bitDepth - int(bit % 8)));
                }
            }
    // Given rows must already be packed, with height rows of rowBytes each, because libpng reads
    // by the header's size.
    if (!givenRows.empty())
        rows = givenRows;
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    // The vectors are built before this point, since a longjmp runs no destructors; only plain
    // data is declared after it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), spec.bitDepth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    png_byte alphas[256];
    if (spec.colourType == PNG_COLOR_TYPE_PALETTE) {
        const int count = 1 << spec.bitDepth;
        for (int i = 0; i < count; ++i) {
            palette[i] = {png_byte(i * 41 + 3), png_byte(255 - i * 7), png_byte(i * 13)};
            // Cycles through transparent, opaque and partial: entries 0 to 3 get 0, 255, 102, 0.
            alphas[i] = png_byte(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : 100 + i);
        }
        png_set_PLTE(png, info, palette, count);
        if (spec.trns)
            png_set_tRNS(png, info, alphas, count, nullptr);
    } else if (spec.trns) {
        // A colour that occurs: the sample values at (0, 0).
        png_color_16 key = {};
        key.gray = png_uint_16(PngSample(spec, 0, 0, 0, false));
        key.red = png_uint_16(PngSample(spec, 0, 0, 0, false));
        key.green = png_uint_16(PngSample(spec, 0, 0, 1, false));
        key.blue = png_uint_16(PngSample(spec, 0, 0, 2, false));
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // Takes the full image and makes the Adam7 passes itself when interlaced.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}
