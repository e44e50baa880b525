// Graphics library benchmarks: the transparent-border trim and the flat-border
// scan of a large picture against a memcpy of its buffer, PNG decoding against
// bare libpng reading the same file with the same transformations, WebP decoding
// against bare libwebp decoding the same file, and the picture preloader's
// throughput with N threads against one thread.

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/process.h"
#include "baselib/wxstring.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "graphicslib/picturePNG.h"
#include "graphicslib/pictureWebP.h"
#include "graphicslib/preloadedPicManager.h"
#include "graphicslib/pngfiles.h"
#include "support/benchtable.h"
#include "support/recordingrenderer.h"

namespace
{

using namespace qjbench;

// At four bytes a pixel one such picture takes 67,108,864 bytes, which is also what the memcpy
// baseline moves per iteration.
constexpr int kSide = 4096;

// A 4096 x 4096 RGBA picture, transparent but for an opaque 300 x 200 patch near the middle.
const std::vector<uint8_t>& MostlyTransparent()
{
    static const std::vector<uint8_t> s_pixels = [] {
        std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4, 0);
        // The patch covers x 1800 to 2099 and y 1900 to 2099. All four bytes of a pixel become
        // 200, alpha included, while the pixels around it keep alpha 0, so these are the bounds a
        // trim has to find.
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
        // Changes the first byte of each pixel in the last 100 rows. The value wraps at 256, so x
        // = 300 stores 44, and horizontal neighbours differ. The 3,996 rows above stay zero.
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
        // Starts again from the full picture in each iteration, so an earlier result cannot shrink
        // the work.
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
    // Filling the target writes to its memory once before the loop, so first-touch page faults are
    // not timed.
    std::vector<uint8_t> target(source.size(), 1);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler assume the copied bytes are read, so it cannot drop the memcpy as a
        // dead store.
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------------------------
// PNG decoding

const std::string& PngFile()
{
    // The lambda runs on the first call and writes the file; later calls return the stored path.
    static const std::string s_path = [] {
        const std::string path = (std::filesystem::temp_directory_path() / "qjbench-1080p.png").string();
        WriteTestPng(path, {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 1920, 1080});
        return path;
    }();
    return s_path;
}

// Header and decode of the file at path through a fresh codec into a reused block.
template <class TCodec>
void DecodeIntoBlock(benchmark::State& state, const std::string& path)
{
    // Holds exactly one 1920 x 1080 picture at four bytes a pixel, 8,294,400 bytes. A test file
    // with larger dimensions needs this size changed too.
    std::vector<uint8_t> memory(size_t(1920) * 1080 * 4);
    TMemoryBlock block{memory.data(), int64_t(memory.size()), 0};
    const wxString name = FromUTF8(path);
    for (auto _ : state) {
        // File and codec are made anew in each iteration, so opening and header parsing are timed,
        // as they are in the bare library baselines.
        TFile file;
        TCodec codec;
        int w = 0, h = 0;
        // The header has to be read first: it supplies the width and height that size the picture
        // before Decode fills it.
        if (!file.Open(name) || !codec.ReadHeader(file, w, h)) {
            // SkipWithError does not leave the loop by itself, hence the break after it.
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

void BM_DecodePng(benchmark::State& state)
{
    DecodeIntoBlock<TPicturePNG>(state, PngFile());
}

// Returns false if the file cannot be opened or libpng reports an error. The caller keeps both
// vectors between calls, so after the first one the resizes reuse their memory.
bool ReadWithLibpng(const char* path, std::vector<uint8_t>& pixels, std::vector<png_bytep>& rows)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 when first reached. A later libpng error jumps back here with a nonzero
    // value, and this branch frees the structs and closes the file. The vectors belong to the
    // caller, so the jump skips no C++ destructor; a local object with a destructor added below
    // would break that.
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
    // Must follow the transformation requests and precede png_get_rowbytes, which then reports the
    // size of the transformed rows: 1920 * 4 = 7,680 bytes for the test file.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    pixels.resize(rowBytes * height);
    rows.resize(height);
    // png_read_image takes one pointer per row. They point into a single block, row 1 at byte
    // 7,680, row 2 at 15,360, and so on; pixels must not be resized after this.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels.data() + rowBytes * y;
    png_read_image(png, rows.data());
    // Reads the chunks that follow the pixel data up to the end of the file.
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
            // 10,000 sprites of 1,024 bytes make a sum of 10,240,000 for the unused sizes.
            sprite->m_nTextureBytes = 1024;
            // The index makes the keys distinct, so neither container merges two sprites into one
            // entry.
            const wxString key = wxString::Format(u"pictures/p%d.png_0_2_0_0", i);
            renderer.AddCachedSprite(key, sprite);
            // Gives up the reference held here and leaves the sprite to the cache; BM_MapPass
            // takes a reference count of 1 as the mark of an unused sprite.
            sprite->Release();
            plain.emplace(key, sprite);
        }
    }
    TRecordingRenderer renderer;
    // Holds bare pointers and owns nothing, so the entries are usable only as long as the
    // renderer's cache keeps the sprites.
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
    // The total is below the limit, so trimming removes nothing and each iteration passes over the
    // same 10,000 entries.
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.Trim());
}

void BM_MapPass(benchmark::State& state)
{
    const auto& plain = FilledCache().plain;
    for (auto _ : state) {
        int64_t bytes = 0;
        // Reads the count and the size of each sprite, so the baseline follows the pointers as
        // well as walking the map.
        for (const auto& entry : plain)
            if (entry.second->GetRefCount() == 1)
                bytes += entry.second->GetTextureBytes();
        benchmark::DoNotOptimize(bytes);
    }
}

// ---------------------------------------------------------------------------
// WebP decoding

const std::string& WebPFile()
{
    static const std::string s_path = [] {
        const std::string path = (std::filesystem::temp_directory_path() / "qjbench-1080p.webp").string();
        const int w = 1920, h = 1080;
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &rgba[(size_t(y) * w + size_t(x)) * 4];
                // Red rises from left to right and green from top to bottom: x = 960 gives 960 *
                // 255 / 1920 = 127, and the last column gives 254.
                p[0] = uint8_t(x * 255 / w);
                p[1] = uint8_t(y * 255 / h);
                // Squares of 32 pixels alternate in blue: the one at the top left gets 30, the
                // next to its right 220.
                p[2] = uint8_t((x / 32 + y / 32) % 2 ? 220 : 30);
                // Alpha climbs from 0 to 199 over the first 200 columns and is 255 from there on,
                // so the picture has partly transparent pixels for the codec to premultiply.
                p[3] = uint8_t(x < 200 ? x : 255);
            }
        uint8_t* encoded = nullptr;
        // Quality 85 selects lossy coding. libwebp allocates the output buffer, which is why it
        // goes back through WebPFree.
        const size_t size = WebPEncodeRGBA(rgba.data(), w, h, w * 4, 85.0f, &encoded);
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(encoded, 1, size, file);
            std::fclose(file);
        }
        WebPFree(encoded);
        return path;
    }();
    return s_path;
}

void BM_DecodeWebP(benchmark::State& state)
{
    DecodeIntoBlock<TPictureWebP>(state, WebPFile());
}

// Reads the file and decodes it into a caller's buffer, nothing more.
void BM_WebPDecodeRGBAInto(benchmark::State& state)
{
    std::vector<uint8_t> pixels(size_t(1920) * 1080 * 4);
    for (auto _ : state) {
        FILE* file = std::fopen(WebPFile().c_str(), "rb");
        if (!file) {
            state.SkipWithError("open");
            break;
        }
        // The position at the end gives the file size; without the seek back the read would start
        // there and return nothing.
        std::fseek(file, 0, SEEK_END);
        std::vector<uint8_t> data(size_t(std::ftell(file)));
        std::fseek(file, 0, SEEK_SET);
        const size_t got = std::fread(data.data(), 1, data.size(), file);
        std::fclose(file);
        // Returns null on failure. The stride of 1920 * 4 bytes leaves no gap between rows, so the
        // picture fills the buffer exactly.
        if (!WebPDecodeRGBAInto(data.data(), got, pixels.data(), pixels.size(), 1920 * 4)) {
            state.SkipWithError("decode");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}

// ---------------------------------------------------------------------------
// The picture preloader

constexpr int kPreloadPictures = 60;
// The 60 pictures take these files in turn, so each file is decoded ten times per iteration;
// picture 6 uses file 0 again.
constexpr int kPreloadFiles = 6;

// A renderer whose device side does nothing: the main thread's share is the
// placement in texture pages and the sprite cache.
class TNullRenderer : public TGraphicsInterface
{
  public:
    bool CreateRenderTexture(int width, int height, int, TTexturePage& page) override
    {
        // The texture carries its size and no device storage, and page takes ownership. Returning
        // true lets the placement carry on as if a device had made it.
        auto texture = std::make_unique<TRenderTexture>();
        texture->m_nWidth = width;
        texture->m_nHeight = height;
        page.lpTexture = std::move(texture);
        return true;
    }
    void UploadPiece(TTexturePage&, const TTextureHandle&, const uint8_t*, int) override {}
    void DrawSprite(TRenderSprite*, const TSpriteDraw&) override {}
    void DrawLightmap(TRenderSprite*, const wxRect&, const TFloatRect&, float, bool, uint32_t, TRenderSprite*,
                      const wxPoint&) override
    {
    }
};

const std::vector<std::string>& PreloadFiles()
{
    static const std::vector<std::string> s_paths = [] {
        std::vector<std::string> paths;
        for (int i = 0; i < kPreloadFiles; ++i) {
            paths.push_back(
                (std::filesystem::temp_directory_path() / ("qjbench-preload-" + std::to_string(i) + ".png")).string());
            WriteTestPng(paths.back(), {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 1024, 1024});
        }
        return paths;
    }();
    return s_paths;
}

// 60 pictures of 1024 x 1024 queued at once; the main thread collects and finishes them
// as the frame update does until all have textures.
void PreloadWithThreads(benchmark::State& state, int threads)
{
    // Fetched ahead of the timed loop, because the first call writes the six files.
    const auto& paths = PreloadFiles();
    // Each load's log line would be measured too.
    const int level = GetLogLevel();
    SetLogLevel(eLogError);
    TNullRenderer renderer;
    SetGraphicsInterface(&renderer);
    for (auto _ : state) {
        // A new pool per iteration, so starting and stopping the threads is part of the measured
        // time.
        TPreloadedPicManager pool;
        renderer.SetPreloader(&pool);
        pool.StartThreads(threads, int64_t(16384) * 1024);
        // Owns the pictures while the pool works with bare pointers to them, so it must not be
        // cleared before the pool has handed them all back. Growth of the vector moves the
        // unique_ptrs and leaves the pictures at their addresses.
        std::vector<std::unique_ptr<TPictureIO>> pictures;
        for (int i = 0; i < kPreloadPictures; ++i) {
            pictures.push_back(std::make_unique<TPictureIO>(TSprite(FromUTF8(paths[size_t(i % kPreloadFiles)])), false));
            pictures.back()->SetPreloadPriority(i);
            pool.Enqueue(pictures.back().get());
        }
        pool.Resume();
        int finished = 0;
        // A batch may have any size, so the loop counts pictures, not calls. It ends only when the
        // pool has handed back all 60, so a picture whose decode fails has to come back as well.
        while (finished < kPreloadPictures) {
            const auto decoded = pool.TakeDecoded();
            for (TPictureIO* picture : decoded)
                picture->CreateTexture(false);
            finished += int(decoded.size());
            // Nothing yet: wait like a frame would, without taking a core from the threads.
            if (decoded.empty())
                MilliSleep(1);
        }
        pictures.clear();
        renderer.ClearSpriteCache();
        // pool is destroyed at the end of this loop body, so the renderer must let go of its
        // pointer first.
        renderer.SetPreloader(nullptr);
    }
    state.counters["threads"] = threads;
    // The global pointer refers to a local renderer and would dangle after the return.
    SetGraphicsInterface(nullptr);
    SetLogLevel(level);
}

// Registers the pairs without running them; RunComparisons does that later. The test files are not
// created here either, but by the first benchmark that asks for them.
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
    Compare("webp_decode", "WebP decode (`TPictureWebP`, premultiplied)", "1920x1080 lossy file with alpha",
            "file read + WebPDecodeRGBAInto", TimeAtMost(1.2), BM_DecodeWebP, BM_WebPDecodeRGBAInto);
    // hardware_concurrency may return 0 when the count is unknown; that is taken as one core, and
    // no preloader pair is registered.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int threads : {2, 4}) {
        // The counts rise, so the first one above the core count ends the loop: with two cores
        // only the 2-thread pair is registered.
        if (threads > cores)
            break;
        // The required speed is 80 percent of perfect scaling: 1.6 times the single thread for two
        // threads, 3.2 times for four.
        const TPair pair = Compare(
            "preload_" + std::to_string(threads), "preloader, " + std::to_string(threads) + " threads",
            "60 PNG pictures of 1024x1024, main thread finishing", "the same with 1 thread",
            SpeedAtLeast(0.8 * threads), [threads](benchmark::State& state) { PreloadWithThreads(state, threads); },
            [](benchmark::State& state) { PreloadWithThreads(state, 1); });
        // One iteration loads all 60 pictures, so both sides run a fixed three instead of a count
        // chosen by the library.
        pair.m_pMeasured->Iterations(3);
        pair.m_pBaseline->Iterations(3);
    }
}

} // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    const int result = RunComparisons(argc, argv);
    // With an error code the removals do not throw if a file is already gone. The path functions
    // write their file on a first call, so a file that no benchmark used is created here and then
    // removed.
    std::error_code ec;
    std::filesystem::remove(PngFile(), ec);
    std::filesystem::remove(WebPFile(), ec);
    for (const std::string& path : PreloadFiles())
        std::filesystem::remove(path, ec);
    return result;
}
