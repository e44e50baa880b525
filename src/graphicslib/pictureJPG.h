#pragma once
// JPEG pictures (baseline and progressive) through libjpeg-turbo, read from the
// picture's TFile by a source manager of our own. Read only; every pixel gets
// alpha 255 whatever the picture's transparency mode.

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
    bool Close() override { return true; }
};
