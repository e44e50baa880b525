#include "graphicslib/graphicsInterface.h"

#include <cstring>
#include <new>

#include "baselib/log.h"

namespace {
TGraphicsInterface* s_pGraphicsInterface = nullptr;
}

TGraphicsInterface::TGraphicsInterface(bool texturePerPiece, int64_t textureMemoryBytes)
    : m_bTexturePerPiece(texturePerPiece)
{
    if (textureMemoryBytes > 0) {
        m_textureMemoryBytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(textureMemoryBytes)]);
        if (m_textureMemoryBytes) {
            m_textureMemory.m_pBase = m_textureMemoryBytes.get();
            m_textureMemory.m_nSize = textureMemoryBytes;
        }
    }
}

TGraphicsInterface::~TGraphicsInterface()
{
    // The concrete renderer's part is gone by now: the pages die with their texture wrappers,
    // so sprites nobody else holds are only deleted.
    for (auto& entry : m_spriteCache)
        if (entry.second->Release() <= 0)
            delete entry.second;
    m_spriteCache.clear();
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

bool TGraphicsInterface::CreateTexture(TRenderSprite*& sprite, const uint8_t* pixels, int width, int height,
                                       int bytesPerPixel, int stride, bool noTrim)
{
    sprite = new TRenderSprite;
    sprite->m_nWidth = width;
    sprite->m_nHeight = height;
    std::lock_guard<std::recursive_mutex> lock(m_textureLock);
    if (!pixels) {
        sprite->AddPiece(AllocateTexturePiece(width, height, bytesPerPixel, true));
        return true;
    }
    // Pages take rows of 4-byte pixels without gaps: widen 3-byte pixels with alpha 255.
    std::vector<uint8_t> widened;
    const uint8_t* rows = pixels;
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
    for (const auto& piece : sprite->GetPieces())
        if (piece->texture >= 0)
            UploadPiece(*m_pages[static_cast<size_t>(piece->texture)], *piece, rows, width);
    return true;
}

TRenderSprite* TGraphicsInterface::FindCachedSprite(const wxString& key) const
{
    const auto it = m_spriteCache.find(key);
    return it == m_spriteCache.end() ? nullptr : it->second;
}

void TGraphicsInterface::AddCachedSprite(const wxString& key, TRenderSprite* sprite)
{
    if (!sprite)
        return;
    sprite->AddRef();
    TRenderSprite*& slot = m_spriteCache[key];
    if (slot && slot->Release() <= 0)
        FreeRenderSprite(slot);
    slot = sprite;
}

void TGraphicsInterface::ClearSpriteCache()
{
    for (auto& entry : m_spriteCache)
        if (entry.second->Release() <= 0)
            FreeRenderSprite(entry.second);
    m_spriteCache.clear();
}

TGraphicsInterface* GetGraphicsInterface()
{
    return s_pGraphicsInterface;
}

void SetGraphicsInterface(TGraphicsInterface* renderer)
{
    s_pGraphicsInterface = renderer;
}

void GetRendererPixelOrder(bool& rgbOrder, bool& bottomUp)
{
    if (s_pGraphicsInterface) {
        s_pGraphicsInterface->GetPixelOrder(rgbOrder, bottomUp);
        return;
    }
    rgbOrder = true;
    bottomUp = false;
}
