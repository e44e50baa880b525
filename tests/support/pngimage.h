#pragma once
// Reads and writes the small RGB PNG images that window tests compare their
// read-back pixels with (libpng's simplified interface), and the comparison itself.

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct TRGBImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; ///< R, G, B, top row first
};

inline bool ReadPngRGB(const std::string& path, TRGBImage& image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    const bool ok = png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr);
    png_image_free(&png);
    return ok;
}

inline bool WritePngRGB(const std::string& path, const TRGBImage& image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr);
}

/// The largest difference of one channel between two images of the same size; 256 when
/// the sizes differ.
inline int MaxChannelDifference(const TRGBImage& a, const TRGBImage& b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return worst;
}

/// The largest difference of one channel between the means of two images' squares of side x side
/// pixels (the squares from the top-left corner; a last partial row or column of squares left
/// out): pictures stored in a lossy block format round each pixel but keep what a square shows;
/// 256 when the sizes differ.
inline int MaxSquareMeanDifference(const TRGBImage& a, const TRGBImage& b, int side)
{
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size() || side < 1)
        return 256;
    int worst = 0;
    for (int top = 0; top + side <= a.height; top += side)
        for (int left = 0; left + side <= a.width; left += side)
            for (int channel = 0; channel < 3; ++channel) {
                int sum = 0;
                for (int y = top; y < top + side; ++y)
                    for (int x = left; x < left + side; ++x) {
                        const size_t at = (size_t(y) * size_t(a.width) + size_t(x)) * 3 + size_t(channel);
                        sum += int(a.pixels[at]) - int(b.pixels[at]);
                    }
                worst = std::max(worst, std::abs(sum) / (side * side));
            }
    return worst;
}

/// Reads the stored image tests/data/<subfolder>/<file> (through QJ_TEST_DATA).
inline bool ReadReference(const std::string& subfolder, const std::string& file, TRGBImage& image)
{
    const char* data = std::getenv("QJ_TEST_DATA");
    return data && ReadPngRGB(std::string(data) + "/" + subfolder + "/" + file, image);
}

/// Compares image with the stored image tests/data/<subfolder>/<file> (through QJ_TEST_DATA);
/// with QJ_WRITE_REFERENCE_IMAGES naming a folder, writes the image there instead. The largest
/// channel difference, 0 after writing, -1 when the stored image cannot be read or written.
inline int CompareWithReference(const TRGBImage& image, const std::string& subfolder, const std::string& file)
{
    if (const char* folder = std::getenv("QJ_WRITE_REFERENCE_IMAGES"))
        return WritePngRGB(std::string(folder) + "/" + file, image) ? 0 : -1;
    TRGBImage expected;
    if (!ReadReference(subfolder, file, expected))
        return -1;
    return MaxChannelDifference(image, expected);
}
