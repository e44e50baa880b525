#pragma once
// PCX pictures: 256-colour files with their palette at the end, and 24-bit files
// as three colour planes per line, both run-length coded. Read only. In colour-key
// mode key-coloured pixels get alpha 0 (those inside runs also turn black).

#include <array>
#include <cstdint>

#include "graphicslib/pictureFormat.h"

class TPicturePCX : public TPictureFormat
{
  public:
    TPicturePCX() { m_nType = ePicturePCX; }

    /// The 128-byte header and, for one plane, the 768-byte palette after the marker 12.
    bool ReadHeader(TFile& file, int& width, int& height) override;
    /// Always true: lines the file does not hold keep what the buffer held.
    bool Decode(TFile& file, TPictureMEM& picture) override;
    bool Close() override { return true; }

  private:
    void DecodePalette(TFile& file, TPictureMEM& picture, int bytesPerLine);
    void DecodeTrueColour(TFile& file, TPictureMEM& picture, int bytesPerLine);

    std::array<uint32_t, 256> m_palette{}; ///< 0x00BBGGRR
    bool m_bPalette = false;
    std::array<uint8_t, 128> m_header{};
};
