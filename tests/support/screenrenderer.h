#pragma once
// A recording renderer with a screen picture, as savegame snapshots take it: 40 x 20, red upper
// half, blue lower half, stored as the capture stores it (lowest row first, 3 bytes per pixel).

#include <cstdint>
#include <vector>

#include "graphicslib/picture.h"
#include "support/recordingrenderer.h"

class TScreenRenderer : public TRecordingRenderer
{
  public:
    TScreenRenderer()
    {
        for (int row = 0; row < 20; ++row)
            for (int x = 0; x < 40; ++x) {
                uint8_t* p = &m_pixels[(size_t(row) * 40 + size_t(x)) * 3];
                const bool upper = row >= 10; // stored row 19 is the top of the screen
                p[0] = upper ? 255 : 0;
                p[2] = upper ? 0 : 255;
            }
        m_screen.SetData(m_pixels.data(), 40, 20, false, true, true);
    }
    ~TScreenRenderer() override { m_screen.SetData(nullptr, 0, 0, false, true, true); }
    TPictureMEM* GetScreenPicture() override { return empty ? nullptr : &m_screen; }
    /// No screen picture while set.
    bool empty = false;

  private:
    std::vector<uint8_t> m_pixels = std::vector<uint8_t>(40 * 20 * 3, 0);
    TPictureMEM m_screen;
};
