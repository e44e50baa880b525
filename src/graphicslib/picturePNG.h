#pragma once
// PNG pictures through libpng: every colour type and depth (interlaced too) is
// read into a picture with 8-bit channels; pictures are written as palette or
// truecolour PNG with three text chunks. Container members flagged for a
// scrambled picture header have file bytes 16 to 23 XORed with a key from the
// member's name; the reader undoes that while it reads.

#include <cstdint>
#include <vector>

#include <png.h>

#include "baselib/membuffer.h"
#include "baselib/wxfile.h"
#include "graphicslib/pictureFormat.h"

class TPicturePNG : public TPictureFormat
{
  public:
    TPicturePNG() { m_nType = ePicturePNG; }
    ~TPicturePNG() override;

    bool ReadHeader(TFile& file, int& width, int& height) override;
    bool ReadHeaderFromMemory(const uint8_t* data, int size, int& width, int& height) override;
    /// Reads to the end of the file and closes; false (still closable) on a libpng error.
    bool Decode(TFile& file, TPictureMEM& picture) override;
    bool DecodeFromMemory(TPictureMEM& picture) override;
    bool Close() override;
    bool Save(const wxString& path, TPictureMEM& picture, int width, int height, int bytesPerPixel,
              bool alpha) override;

  private:
    /// The libpng reader and info structures with the read function; false when they cannot be made.
    bool CreateReader(png_rw_ptr read);
    /// Header steps shared by file and memory reading; the read function is set.
    bool ReadInfo(int& width, int& height);
    /// Reads all passes into the picture's rows; false on a libpng error.
    bool DecodeRows(TPictureMEM& picture, bool fromMemory);
    bool ReadRowGroup(png_bytepp rows, int count);
    bool WritePicture(TPictureMEM& picture, int width, int height, bool alpha);
    static void ReadFileCallback(png_structp png, png_bytep buffer, size_t count);
    static void ReadMemoryCallback(png_structp png, png_bytep buffer, size_t count);
    static void WriteFileCallback(png_structp png, png_bytep buffer, size_t count);
    static void FlushCallback(png_structp png);

    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    bool m_bWriting = false;

    TFile* m_pFile = nullptr;
    std::vector<uint8_t> m_readBuffer; ///< file bytes read ahead of libpng's requests
    size_t m_nReadPosition = 0;
    size_t m_nReadLength = 0;
    bool m_bScrambledHeader = false;
    uint64_t m_nDelivered = 0;
    TScrambleKey m_key{};
    const uint8_t* m_pData = nullptr;
    int64_t m_nSize = 0;

    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nChannels = 0;
    int m_nPasses = 1;
    size_t m_nRowBytes = 0;

    std::vector<uint8_t> m_rowBytes;
    std::vector<png_bytep> m_rowPointers;
    wxFile m_output;
};
