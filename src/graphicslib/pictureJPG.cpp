#include "graphicslib/pictureJPG.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "baselib/file.h"
#include "baselib/log.h"
#include "graphicslib/picture.h"

// libjpeg reports errors through error_exit, which must not return: it jumps back to
// the recovery point of the running call. The decompressor and the source live in
// one object that the jump skips nothing of; the caller destroys it afterwards.

namespace {

constexpr size_t kJpegReadBlock = 16 * 1024;
/// Warnings of one picture written to the log; libjpeg counts the rest.
constexpr long kJpegWarningsLogged = 8;
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

struct TJpegReader
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    jpeg_source_mgr source{};
    std::jmp_buf recovery{};
    TFile* file = nullptr;
    /// Bytes held in memory instead of the file (libjpeg's own memory source reads them).
    const uint8_t* memory = nullptr;
    unsigned long memorySize = 0;
    bool endOfStream = false;
    bool readError = false;
    JOCTET buffer[kJpegReadBlock];

    static TJpegReader& Of(j_common_ptr info) { return *static_cast<TJpegReader*>(info->client_data); }

    static void ErrorExit(j_common_ptr info) { std::longjmp(Of(info).recovery, 1); }

    static void OutputMessage(j_common_ptr info)
    {
        char text[JMSG_LENGTH_MAX];
        (*info->err->format_message)(info, text);
        LogMessageUTF8(u"jpeg: %s", text);
    }

    static void EmitMessage(j_common_ptr info, int level)
    {
        // Only warnings (level -1), and only at the most detailed log level. A damaged file can
        // repeat one warning for every byte it lacks (tens of thousands for a short file): the
        // first few say what is wrong.
        if (level >= 0)
            return;
        if (info->err->num_warnings++ < kJpegWarningsLogged && GetLogLevel() >= eLogAssert)
            OutputMessage(info);
    }

    static void InitSource(j_decompress_ptr) {}

    static boolean FillInputBuffer(j_decompress_ptr info)
    {
        TJpegReader& self = Of(reinterpret_cast<j_common_ptr>(info));
        size_t got = 0;
        if (!self.endOfStream && !self.readError) {
            got = self.file->Read(self.buffer, kJpegReadBlock);
            if (got < kJpegReadBlock) {
                if (self.file->Eof())
                    self.endOfStream = true;
                else
                    self.readError = true;
            }
        }
        if (self.readError)
            ERREXIT(info, JERR_FILE_READ);
        if (got == 0) {
            // The end of the file ends the data: what follows reads as the end of the image.
            self.source.next_input_byte = kEndOfImage;
            self.source.bytes_in_buffer = sizeof(kEndOfImage);
            return TRUE;
        }
        self.source.next_input_byte = self.buffer;
        self.source.bytes_in_buffer = got;
        return TRUE;
    }

    static void SkipInputData(j_decompress_ptr info, long count)
    {
        TJpegReader& self = Of(reinterpret_cast<j_common_ptr>(info));
        while (count > 0) {
            if (self.source.bytes_in_buffer == 0)
                FillInputBuffer(info);
            const size_t n = std::min(static_cast<size_t>(count), self.source.bytes_in_buffer);
            self.source.next_input_byte += n;
            self.source.bytes_in_buffer -= n;
            count -= static_cast<long>(n);
        }
    }

    static void TermSource(j_decompress_ptr) {}

    explicit TJpegReader(TFile& f) : file(&f)
    {
        Prepare();
        file->Seek(0, 0);
    }

    TJpegReader(const uint8_t* data, size_t size) : memory(data), memorySize(static_cast<unsigned long>(size))
    {
        Prepare();
    }

    void Prepare()
    {
        info.err = jpeg_std_error(&error);
        error.error_exit = &TJpegReader::ErrorExit;
        error.output_message = &TJpegReader::OutputMessage;
        error.emit_message = &TJpegReader::EmitMessage;
        info.client_data = this;
        source.init_source = &TJpegReader::InitSource;
        source.fill_input_buffer = &TJpegReader::FillInputBuffer;
        source.skip_input_data = &TJpegReader::SkipInputData;
        source.resync_to_restart = jpeg_resync_to_restart;
        source.term_source = &TJpegReader::TermSource;
    }

    ~TJpegReader() { jpeg_destroy_decompress(&info); }

    /// Creates the decompressor and reads the header; false on any libjpeg error.
    bool Start()
    {
        if (setjmp(recovery))
            return false;
        jpeg_create_decompress(&info);
        if (memory)
            jpeg_mem_src(&info, memory, memorySize);
        else
            info.src = &source;
        return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && info.image_width > 0 && info.image_height > 0;
    }
};

} // namespace

bool TPictureJPG::ReadHeader(TFile& file, int& width, int& height)
{
    if (!file.IsOpened())
        return false;
    TJpegReader reader(file);
    if (!reader.Start())
        return false;
    width = static_cast<int>(reader.info.image_width);
    height = static_cast<int>(reader.info.image_height);
    return true;
}

namespace {

/// Decodes what the started reader holds into the picture's reserved rows (3 or 4 bytes a pixel).
bool DecodeJpegRows(TJpegReader& reader, TPictureMEM& picture)
{
    const int bytesPerPixel = picture.GetBytesPerPixel();
    if (!picture.GetData() || (bytesPerPixel != 3 && bytesPerPixel != 4))
        return false;
    if (!reader.Start())
        return false;
    if (setjmp(reader.recovery))
        return false;
    const bool rgb = picture.IsRGBOrder();
    reader.info.out_color_space =
        bytesPerPixel == 4 ? (rgb ? JCS_EXT_RGBA : JCS_EXT_BGRA) : (rgb ? JCS_EXT_RGB : JCS_EXT_BGR);
    jpeg_start_decompress(&reader.info);
    // The buffer was reserved from the header; data that now says otherwise is refused.
    if (static_cast<int>(reader.info.output_width) != picture.GetBufferWidth() ||
        static_cast<int>(reader.info.output_height) != picture.GetBufferHeight())
        return false;
    while (reader.info.output_scanline < reader.info.output_height) {
        JSAMPROW row = picture.GetRow(static_cast<int>(reader.info.output_scanline));
        jpeg_read_scanlines(&reader.info, &row, 1);
    }
    jpeg_finish_decompress(&reader.info);
    return true;
}

} // namespace

bool TPictureJPG::Decode(TFile& file, TPictureMEM& picture)
{
    if (!file.IsOpened())
        return false;
    TJpegReader reader(file);
    return DecodeJpegRows(reader, picture);
}

bool TPictureJPG::ReadHeaderFromMemory(const uint8_t* data, int size, int& width, int& height)
{
    m_pMemory = nullptr;
    m_nMemorySize = 0;
    if (!data || size <= 0)
        return false;
    TJpegReader reader(data, static_cast<size_t>(size));
    if (!reader.Start())
        return false;
    width = static_cast<int>(reader.info.image_width);
    height = static_cast<int>(reader.info.image_height);
    m_pMemory = data;
    m_nMemorySize = static_cast<size_t>(size);
    return true;
}

bool TPictureJPG::DecodeFromMemory(TPictureMEM& picture)
{
    if (!m_pMemory)
        return false;
    TJpegReader reader(m_pMemory, m_nMemorySize);
    const bool decoded = DecodeJpegRows(reader, picture);
    m_pMemory = nullptr;
    m_nMemorySize = 0;
    return decoded;
}
