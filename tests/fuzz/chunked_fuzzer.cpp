// A chunk sequence from outside (chunked container members and chunked project
// files), read from a window of a file. The first input byte holds the options:
// bit 0 scrambled chunks, bit 1 leaves four bytes after the window, bits 2-5 put
// that many bytes before it. Checks: no read beyond the window, the output is
// bounded by the chunks' declared sizes, nothing crashes or asserts.

#include <cstdint>

#include "baselib/composedfile.h"
#include "baselib/file.h"
#include "baselib/membuffer.h"
#include "fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(true);
    fuzz::TInput input(data, size);
    const uint8_t options = input.Byte();
    static const fuzz::TScratchFile s_file("chunked.bin");
    if (!s_file.Write(input.Data(), input.Size()))
        return 0;

    const bool scrambled = options & 1;
    const int64_t before = (options >> 2) & 15;
    const int64_t after = (options & 2) ? 4 : 0;
    const int64_t length = int64_t(input.Size()) - before - after;
    if (length < 0)
        return 0;

    TKroFile file;
    FUZZ_CHECK(file.OpenWindow(s_file.Path(), u"secret", before, length));
    file.SetContentFlags(CONTENTFLAG_CHUNKED | (scrambled ? CONTENTFLAG_ENCRYPTED : 0));
    file.ReadMagic();
    FUZZ_CHECK(file.Tell() == 0);

    TMemoryBuffer out;
    const bool ok = ReadChunkedData(file, file.GetPassword(), file.IsScrambled(), out);
    FUZZ_CHECK(file.Tell() <= length);
    FUZZ_CHECK(out.GetLength() <= out.GetCapacity());
    // Every chunk header is 8 bytes and inflates to at most one piece.
    FUZZ_CHECK(uint64_t(out.GetLength()) <= uint64_t(length / 8) * kChunkPieceSize);
    if (ok && !file.Eof()) {
        // Stopped at an end marker: the rest of the window is still there to read.
        uint8_t byte = 0;
        FUZZ_CHECK(file.ReadByte(byte));
    }
    return 0;
}
