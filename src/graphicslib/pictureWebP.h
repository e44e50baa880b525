#pragma once
// WebP pictures through libwebp: lossy, lossless and extended files are read
// (container members with a scrambled picture header have bytes 16 to 23 XORed
// with the key of the member's name, as PNG members do); savegame pictures are
// written as lossy WebP. The header step answers from the first 30 bytes for the
// "VP8X" and "VP8 " layouts and reads the whole file only for the others.

#include <cstdint>
#include <vector>

#include "graphicslib/pictureFormat.h"

class TPictureWebP : public TPictureFormat
{
  public:
    TPictureWebP() { m_nType = ePictureWebP; }
    ~TPictureWebP() override;

    bool ReadHeader(TFile& file, int& width, int& height) override;
    bool ReadHeaderFromMemory(const uint8_t* data, int size, int& width, int& height) override;
    /// Decodes the data given to ReadHeaderFromMemory (not premultiplied) and forgets it.
    bool DecodeFromMemory(TPictureMEM& picture) override;
    /// Reads the whole file and decodes it into the picture's rows; a file whose size
    /// differs from the picture's buffer fails.
    bool Decode(TFile& file, TPictureMEM& picture) override;
    bool Close() override;
    /// Lossy WebP, quality 85; bytes per pixel and the alpha flag come from the picture.
    bool Save(const wxString& path, TPictureMEM& picture, int width, int height, int bytesPerPixel,
              bool alpha) override;

  private:
    /// The whole file into m_data, with the scrambled header bytes restored.
    bool ReadWholeFile(TFile& file);
    /// The whole file and libwebp's features of it (the size into m_nWidth, m_nHeight);
    /// the wrong-format report when libwebp does not know it.
    bool ReadHeldFeatures(TFile& file);
    /// "wrong format" line and a hex dump of the first bytes.
    void ReportWrongFormat(const TFile& file, int status) const;
    /// Decodes size bytes at data into the picture's buffer, which must have the file's size.
    static bool DecodeInto(const uint8_t* data, size_t size, TPictureMEM& picture);

    std::vector<uint8_t> m_data; ///< file bytes, held between the header step and the decode
    const uint8_t* m_pMemory = nullptr; ///< the caller's data of ReadHeaderFromMemory
    size_t m_nMemorySize = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
};
