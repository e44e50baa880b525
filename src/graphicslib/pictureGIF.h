#pragma once
// GIF pictures: the first image of the file, LZW-decoded, interlaced or not, with
// its local or the global colour table. Read only; the file's own transparent
// colour is not used, only the picture's colour key.

#include <array>
#include <cstdint>

#include "graphicslib/pictureFormat.h"

class TPictureGIF : public TPictureFormat
{
  public:
    TPictureGIF() { m_nType = ePictureGIF; }

    /// Colour tables and the image descriptor; false for a file that is no GIF or whose
    /// minimum code size lies outside 2 to 9.
    bool ReadHeader(TFile& file, int& width, int& height) override;
    /// Always true: pixels the data does not reach keep what the buffer held.
    bool Decode(TFile& file, TPictureMEM& picture) override;
    bool Close() override { return true; }

  private:
    /// The next code of the current width; the end code once the data ends.
    int ReadCode(TFile& file);
    /// The row after row, following the interlace passes.
    int NextRow(int row);
    bool ReadColourTable(TFile& file, int flags);

    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bInterlaced = false;
    int m_nPass = 1;

    int m_nCodeWidth = 0;
    int m_nClearCode = 0;
    int m_nEndCode = 0;
    int m_nFirstFree = 0;
    int m_nLimit = 0;
    int m_nNextFree = 0;

    int m_nBlockLeft = 0;   ///< bytes left in the current data sub-block
    int m_nBitsLeft = 0;    ///< bits left in m_nCurrentByte
    unsigned m_nCurrentByte = 0;
    std::array<uint8_t, 255> m_block{};
    int m_nBlockPosition = 0;
    bool m_bDataEnded = false;

    uint8_t m_nMinCodeSize = 0;
    std::array<uint32_t, 256> m_palette{}; ///< 0x00BBGGRR
};
