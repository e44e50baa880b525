// Graphics library benchmarks: the transparent-border trim and the flat-border
// scan of a large picture against a memcpy of its buffer, and PNG decoding
// against bare libpng reading the same file with the same transformations.

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <png.h>

#include "baselib/file.h"
#include "baselib/wxstring.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "graphicslib/picturePNG.h"
#include "graphicslib/pngfiles.h"
#include "support/benchtable.h"
#include "support/recordingrenderer.h"

namespace
{

using namespace qjbench;

constexpr int kSide = 4096;

// A 4096 x 4096 RGBA picture, transparent but for an opaque 300 x 200 patch near the middle.
const std::vector<uint8_t>& MostlyTransparent()
{
    static const std::vector<uint8_t> s_pixels = [] {
        std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4, 0);
        for (int y = 1900; y < 2100; ++y)
            for (int x = 1800; x < 2100; ++x)
                std::memset(&pixels[(size_t(y) * kSide + size_t(x)) * 4], 200, 4);
        return pixels;
    }();
    return s_pixels;
}

// The same size, one flat colour down to the last rows, which differ.
const std::vector<uint8_t>& MostlyFlat()
{
    static const std::vector<uint8_t> s_pixels = [] {
        std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4, 0);
        for (int y = kSide - 100; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                pixels[(size_t(y) * kSide + size_t(x)) * 4] = uint8_t(x);
        return pixels;
    }();
    return s_pixels;
}

void BM_Trim(benchmark::State& state)
{
    const uint8_t* pixels = MostlyTransparent().data();
    for (auto _ : state) {
        int left = 0, top = 0, width = kSide, height = kSide;
        TGraphicsInterface::TrimTransparentBorders(left, top, width, height, pixels);
        benchmark::DoNotOptimize(width + height + left + top);
    }
}

void BM_UniformScan(benchmark::State& state)
{
    const uint8_t* pixels = MostlyFlat().data();
    for (auto _ : state) {
        int rows = 0, columns = 0;
        TGraphicsInterface::CountUniformBorders(pixels, kSide, kSide, rows, columns);
        benchmark::DoNotOptimize(rows + columns);
    }
}

void BM_MemcpyPicture(benchmark::State& state)
{
    const std::vector<uint8_t>& source = MostlyTransparent();
    std::vector<uint8_t> target(source.size(), 1);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------------------------
// PNG decoding

const std::string& PngFile()
{
    static const std::string s_path = [] {
        const std::string path = (std::filesystem::temp_directory_path() / "qjbench-1080p.png").string();
        WriteTestPng(path, {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 1920, 1080});
        return path;
    }();
    return s_path;
}

void BM_DecodePng(benchmark::State& state)
{
    std::vector<uint8_t> memory(size_t(1920) * 1080 * 4);
    TMemoryBlock block{memory.data(), int64_t(memory.size()), 0};
    const wxString path = FromUTF8(PngFile());
    for (auto _ : state) {
        TFile file;
        TPicturePNG codec;
        int w = 0, h = 0;
        if (!file.Open(path) || !codec.ReadHeader(file, w, h)) {
            state.SkipWithError("header");
            break;
        }
        TPictureMEM picture;
        picture.SetMemoryBlock(&block);
        picture.SetSize(w, h);
        if (!picture.Reserve(true) || !codec.Decode(file, picture)) {
            state.SkipWithError("decode");
            break;
        }
        codec.Close();
        benchmark::DoNotOptimize(picture.GetData());
    }
}

bool ReadWithLibpng(const char* path, std::vector<uint8_t>& pixels, std::vector<png_bytep>& rows)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // The transformations the codec asks for; an 8-bit RGBA file needs none of them.
    if (png_get_bit_depth(png, info) == 16)
        png_set_scale_16(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    pixels.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels.data() + rowBytes * y;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

void BM_LibpngReadImage(benchmark::State& state)
{
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    for (auto _ : state) {
        if (!ReadWithLibpng(PngFile().c_str(), pixels, rows)) {
            state.SkipWithError("libpng");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}

constexpr int kCacheEntries = 10000;

// A renderer whose sprite cache holds 10,000 small unused sprites (below the limit: the trim
// is its pass over the map that sums the unused sizes).
struct TFilledCache
{
    TFilledCache()
    {
        for (int i = 0; i < kCacheEntries; ++i) {
            auto* sprite = new TRenderSprite;
            sprite->m_nTextureBytes = 1024;
            const wxString key = wxString::Format(u"pictures/p%d.png_0_2_0_0", i);
            renderer.AddCachedSprite(key, sprite);
            sprite->Release();
            plain.emplace(key, sprite);
        }
    }
    TRecordingRenderer renderer;
    std::map<std::u16string, TRenderSprite*> plain;
};

TFilledCache& FilledCache()
{
    static TFilledCache s_cache;
    return s_cache;
}

void BM_CacheTrim(benchmark::State& state)
{
    TSpriteCache& cache = FilledCache().renderer.GetSpriteCache();
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.Trim());
}

void BM_MapPass(benchmark::State& state)
{
    const auto& plain = FilledCache().plain;
    for (auto _ : state) {
        int64_t bytes = 0;
        for (const auto& entry : plain)
            if (entry.second->GetRefCount() == 1)
                bytes += entry.second->GetTextureBytes();
        benchmark::DoNotOptimize(bytes);
    }
}

void RegisterAll()
{
    Compare("cache_trim", "sprite-cache trim under the limit (`TSpriteCache::Trim`)", "10,000 entries",
            "one pass over a map of the same entries", TimeAtMost(3.0), BM_CacheTrim, BM_MapPass);
    Compare("trim_scan", "transparent-border trim (`TrimTransparentBorders`)", "4096x4096 RGBA, mostly transparent",
            "memcpy of the buffer", TimeAtMost(2.0), BM_Trim, BM_MemcpyPicture);
    Compare("uniform_scan", "flat-border scan (`CountUniformBorders`)", "4096x4096 RGBA, flat but the last rows",
            "memcpy of the buffer", TimeAtMost(2.0), BM_UniformScan, BM_MemcpyPicture);
    Compare("png_decode", "PNG decode (`TPicturePNG`, premultiplied)", "1920x1080 RGBA file",
            "png_read_image, same transformations", TimeAtMost(1.2), BM_DecodePng, BM_LibpngReadImage);
}

} // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    const int result = RunComparisons(argc, argv);
    std::error_code ec;
    std::filesystem::remove(PngFile(), ec);
    return result;
}
