#pragma once
// The one interface of every picture codec. A codec object lives for one read
// (header, decode, close) or one write (save, close); it fills a picture it does
// not own through the picture's rows and pixel writer.

#include <cstdint>

#include "baselib/wxstring.h"

class TFile;
class TPictureMEM;

/// Format numbers of the codecs.
enum ePictureFormat : int {
    ePictureJPG = 1,
    ePicturePCX = 2,
    ePicturePNG = 3,
    ePictureGIF = 4,
    ePictureWebP = 5,
};

/// c * a / 255, truncated, without a division (exact for all bytes c and a): colour
/// premultiplied by alpha as decoders store it.
inline uint8_t PremultiplyChannel(unsigned c, unsigned a)
{
    return static_cast<uint8_t>(((c * a + 1u) * 257u) >> 16);
}

/// PremultiplyChannel on the colour of width RGBA pixels in place, alpha kept; several pixels at
/// a time where the processor allows (the same bytes as the channel function).
void PremultiplyRow(uint8_t* rgba, int width);

/// The 16-bit little-endian value at p (file headers).
inline int ReadLittleEndian16(const uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

class TPictureFormat
{
  public:
    virtual ~TPictureFormat() = default;
    /// Prepares decoding of the opened file and reports the picture's size.
    virtual bool ReadHeader(TFile& file, int& width, int& height) = 0;
    /// The same for size bytes in memory, which stay the caller's until DecodeFromMemory.
    virtual bool ReadHeaderFromMemory(const uint8_t* data, int size, int& width, int& height);
    /// Decodes the data given to ReadHeaderFromMemory into the picture's reserved rows.
    virtual bool DecodeFromMemory(TPictureMEM& picture);
    /// Decodes the file prepared by ReadHeader into the picture's reserved rows.
    virtual bool Decode(TFile& file, TPictureMEM& picture) = 0;
    /// Releases what the reading operations set up; harmless when nothing is open.
    virtual bool Close() = 0;
    /// Writes the picture to a new file at path.
    virtual bool Save(const wxString& path, TPictureMEM& picture, int width, int height, int bytesPerPixel,
                      bool alpha);

    int GetType() const { return m_nType; }

  protected:
    int m_nType = 0;
};
