/*
 * Implements the part of the renderer that does not depend on the graphics library: its memory
 * blocks, texture pages, sprite creation and sprite cache. CreateTexture brings pixels into
 * gapless 4-byte rows, has them placed in pages and uploads the resulting pieces, all under the
 * paint mutex. The free functions keep process-wide state: the current renderer, which is
 * registered but not owned, and the flag that the drawing window is gone, which long work polls
 * through DrawingWindowStillThere.
 */
#include "graphicslib/graphicsInterface.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>

#include "baselib/log.h"
#include "baselib/profiler.h"

namespace {

/// The most texture memory a game's preallocated pages take together.
constexpr int64_t kPreallocatedBytesBudget = int64_t{256} << 20;
TGraphicsInterface* s_pGraphicsInterface = nullptr;
}

// The mutex is created on the first call, which C++ makes thread-safe, so it does not depend on
// the order of static initialisation.
wxMutex& GetPaintMutex()
{
    static wxMutex s_paintMutex;
    return s_paintMutex;
}

TGraphicsInterface::TGraphicsInterface(bool texturePerPiece, int64_t textureMemoryBytes)
    : m_bTexturePerPiece(texturePerPiece)
{
    // A size of zero or less allocates nothing. A failed allocation does not throw either: base
    // and size are set only together and only on success.
    if (textureMemoryBytes > 0) {
        m_textureMemoryBytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(textureMemoryBytes)]);
        if (m_textureMemoryBytes) {
            m_textureMemory.m_pBase = m_textureMemoryBytes.get();
            m_textureMemory.m_nSize = textureMemoryBytes;
        }
    }
    SetMemoryCheckpoint("Light Map Block", kLightMapBlockBytes);
    m_lightMapBytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(kLightMapBlockBytes)]);
    if (m_lightMapBytes) {
        m_lightMapBlock.m_pBase = m_lightMapBytes.get();
        m_lightMapBlock.m_nSize = kLightMapBlockBytes;
    }
    CloseMemoryCheckpoint();
}

TGraphicsInterface::~TGraphicsInterface()
{
    // The concrete renderer's part is gone by now: the pages die with their texture wrappers.
    // Pictures that outlive the renderer keep their sprites.
    m_spriteCacheObject.ReleaseAll();
    // Only the registered renderer clears the pointer, so destroying an old one after its
    // successor was registered leaves the successor in place.
    if (s_pGraphicsInterface == this)
        s_pGraphicsInterface = nullptr;
}

void TGraphicsInterface::GetPixelOrder(bool& rgbOrder, bool& bottomUp) const
{
    rgbOrder = true;
    bottomUp = false;
}

void TGraphicsInterface::DestroyRenderTexture(TTexturePage& page)
{
    page.lpTexture.reset();
}

// Overwrites sprite without deleting what it pointed to before. On success it holds a new sprite;
// when no place is found it is null and the result is false.
bool TGraphicsInterface::CreateTexture(TRenderSprite*& sprite, const uint8_t* pixels, int width, int height,
                                       int bytesPerPixel, int stride, bool noTrim)
{
    sprite = new TRenderSprite;
    sprite->m_nWidth = width;
    sprite->m_nHeight = height;
    wxMutexLocker lock(GetPaintMutex());
    // Without pixels the sprite gets a single piece of the full size, and both placement and
    // upload are skipped.
    if (!pixels) {
        sprite->AddPiece(AllocateTexturePiece(width, height, bytesPerPixel, true));
        return true;
    }
    // Pages take rows of 4-byte pixels without gaps: widen 3-byte pixels with alpha 255.
    std::vector<uint8_t> widened;
    const uint8_t* rows = pixels;
    // Any format other than 4 bytes is read as 3 bytes per pixel. For example, a 3-byte picture 5
    // pixels wide with a stride of 16 has row 2 at byte 32 of the source and at byte 40 of the
    // widened copy, so the padding byte of each row is dropped.
    if (bytesPerPixel != 4 || stride != width * 4) {
        widened.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        for (int y = 0; y < height; ++y) {
            const uint8_t* from = pixels + static_cast<int64_t>(y) * stride;
            uint8_t* to = widened.data() + static_cast<int64_t>(y) * width * 4;
            if (bytesPerPixel == 4) {
                std::memcpy(to, from, static_cast<size_t>(width) * 4);
                continue;
            }
            for (int x = 0; x < width; ++x, from += 3, to += 4) {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
                to[3] = 255;
            }
        }
        rows = widened.data();
    }
    if (!PlaceInTexturePages(width, height, 4, sprite, noTrim, rows)) {
        delete sprite;
        sprite = nullptr;
        return false;
    }
    // A piece's texture is its index in m_pages; a negative one names no page, so there is nothing
    // to upload for it.
    for (const auto& piece : sprite->GetPieces())
        if (piece->texture >= 0)
            UploadPiece(*m_pages[static_cast<size_t>(piece->texture)], *piece, rows, width);
    return true;
}

TRenderSprite* TGraphicsInterface::FindCachedSprite(const wxString& key) const
{
    return m_spriteCacheObject.Find(key);
}

void TGraphicsInterface::AddCachedSprite(const wxString& key, TRenderSprite* sprite)
{
    m_spriteCacheObject.Add(key, sprite);
}

void TGraphicsInterface::ClearSpriteCache()
{
    m_spriteCacheObject.Clear();
}

// The caller's pointer is nulled along with the deletion, so a second call is harmless. The
// argument itself must not be null.
bool TGraphicsInterface::DeleteRenderSprite(TRenderSprite** sprite)
{
    delete *sprite;
    *sprite = nullptr;
    return true;
}

void TGraphicsInterface::PreallocateTexturePages(int count)
{
    if (count < 1)
        return;
    // Set before the budget is applied, so it holds even when fewer pages than requested are made.
    m_bPreallocated = true;
    const int cap = GetTextureSizeCap();
    // The count is the game file's: pages beyond the budget (or past the first the device
    // refuses) would only wait on memory the device does not have.
    const int64_t pageBytes = std::max<int64_t>(int64_t{cap} * cap * 4, 1);
    // With a cap of 4096 a page takes 64 MiB, so 4 fit the 256 MiB budget and a request for 8 is
    // cut to 4. With a cap of 16384 a page takes 1 GiB and the division gives 0, which is raised
    // to 1.
    const int64_t affordable = std::max<int64_t>(kPreallocatedBytesBudget / pageBytes, 1);
    if (count > affordable) {
        LogAt(eLogWarning, u"The game asks for %d preallocated texture pages; %d are made", count,
              static_cast<int>(affordable));
        count = static_cast<int>(affordable);
    }
    for (int i = 0; i < count; ++i) {
        m_pages.push_back(std::make_unique<TTexturePage>(cap, 0, 0));
        TTexturePage& page = *m_pages.back();
        // The page joins the list before the device is asked, so a refused one stays as the last
        // entry, without the packer reset and sizes set below.
        if (!CreateRenderTexture(cap, cap, 4, page))
            break;
        page.packer.Reset(cap, cap, false);
        page.width = static_cast<float>(cap);
        page.height = static_cast<float>(cap);
        page.bytesPerTexel = 4;
    }
}

void TGraphicsInterface::ReportTextures(std::vector<wxString>& lines) const
{
    int used = 0, unused = 0;
    int64_t bytes = 0, filled = 0;
    for (const auto& page : m_pages) {
        if (!page->lpTexture) {
            ++unused;
            continue;
        }
        ++used;
        const double area = double(page->width) * double(page->height);
        const int64_t pageBytes = int64_t(page->bytesPerTexel) * int64_t(area);
        bytes += pageBytes;
        // Scales the page's bytes by the share of its area in use. A 1024 x 1024 page at 4 bytes
        // with 262144 texels used adds 4 MiB to bytes and 1 MiB to filled, which alone reads 4096
        // KB, 1024 KB and 25 %.
        filled += static_cast<int64_t>(double(pageBytes) * (double(page->used) / area));
    }
    lines.push_back(wxString::Format(u"Total Number Of Used Textures: %d (Unused: %d)", used, unused));
    lines.push_back(wxString::Format(u"Total Needed Texture Size: %d KB", bytes / 1024));
    lines.push_back(wxString::Format(u"Total Used Texture Size: %d KB", filled / 1024));
    // No page in use: nothing is filled, and the ratio reads 0.
    lines.push_back(wxString::Format(u"Average Fill Ratio: %d %%", bytes ? filled * 100 / bytes : int64_t(0)));
    lines.push_back(wxString());
}

TGraphicsInterface* GetGraphicsInterface()
{
    return s_pGraphicsInterface;
}

// Only stores the pointer: the previous renderer is not deleted, and null unregisters.
void SetGraphicsInterface(TGraphicsInterface* renderer)
{
    s_pGraphicsInterface = renderer;
}

namespace
{
// Atomic, so that one thread can set it while another polls it without taking a lock.
std::atomic<bool> s_bDrawingWindowGone{false};
} // namespace

void SetDrawingWindowGone(bool gone)
{
    s_bDrawingWindowGone.store(gone);
}

bool IsDrawingWindowGone()
{
    return s_bDrawingWindowGone.load();
}

// The flag is checked on every call, but the renderer is asked only when 20 ms have passed since
// the last question: after asking at 0 ms, a call at 12 ms returns true unasked and one at 20 ms
// asks again.
bool DrawingWindowStillThere()
{
    if (IsDrawingWindowGone())
        return false;
    // The question is a round trip to the display, and a model asks it before each of its draws:
    // asked at most once in this time, a frame pays for one, and long work still stops soon after
    // the window went.
    constexpr auto kAskedAtMostEvery = std::chrono::milliseconds(20);
    static std::chrono::steady_clock::time_point s_lastAsked;
    const auto now = std::chrono::steady_clock::now();
    if (now - s_lastAsked < kAskedAtMostEvery)
        return true;
    s_lastAsked = now;
    TGraphicsInterface* renderer = GetGraphicsInterface();
    // No renderer counts as the window being there. The flag is read again after the question
    // because it may have been set in the meantime.
    return !renderer || (renderer->WindowIsThere() && !IsDrawingWindowGone());
}

// Without a renderer it gives the same order as TGraphicsInterface::GetPixelOrder, so both outputs
// are set either way.
void GetRendererPixelOrder(bool& rgbOrder, bool& bottomUp)
{
    if (s_pGraphicsInterface) {
        s_pGraphicsInterface->GetPixelOrder(rgbOrder, bottomUp);
        return;
    }
    rgbOrder = true;
    bottomUp = false;
}
