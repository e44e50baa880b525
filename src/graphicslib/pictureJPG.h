#pragma once
// JPEG pictures (baseline and progressive) through libjpeg-turbo, read from the
// picture's TFile by a source manager of our own, or from bytes in memory. Read only; every pixel gets
// alpha 255 whatever the picture's transparency mode.

#include <cstddef>

#include "graphicslib/pictureFormat.h"

class TPictureJPG : public TPictureFormat
{
  public:
    TPictureJPG() { m_nType = ePictureJPG; }

    /// Probes the header from the file's start and reports the size.
    bool ReadHeader(TFile& file, int& width, int& height) override;
    /// Decodes from the file's start into the picture's rows; a file whose size differs
    /// from the picture's buffer fails.
    bool Decode(TFile& file, TPictureMEM& picture) override;
    /// The same for size bytes in memory, which stay the caller's until DecodeFromMemory.
    bool ReadHeaderFromMemory(const uint8_t* data, int size, int& width, int& height) override;
    /// Decodes the bytes given to ReadHeaderFromMemory into the picture's rows and forgets them.
    bool DecodeFromMemory(TPictureMEM& picture) override;
    bool Close() override { return true; }

  private:
    const uint8_t* m_pMemory = nullptr;
    size_t m_nMemorySize = 0;
};
