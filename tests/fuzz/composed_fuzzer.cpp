// A container file from outside, read through its manager (TComposedFile) with
// no password and with a password; every member of a directory that passes is
// loaded as the player loads members: as a window with its content flags
// (chunk sequences, whole-member scrambling and inflation, the scrambled head
// and picture header) and as a memory block. Checks: members lie inside the
// file, a window never yields more than it holds, the memory block is the
// member's stored bytes, and nothing crashes or reaches an assertion.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "baselib/composedfile.h"
#include "baselib/file.h"
#include "baselib/membuffer.h"
#include "baselib/memfile.h"
#include "fuzz/fuzzsupport.h"

namespace
{

/// More members than this are read only up to it: reading stays within the time limit.
constexpr int32_t kMaxMembersRead = 64;

void ReadMember(TComposedFile& container, int64_t fileLength, int32_t index, const uint8_t* bytes)
{
    TComposedEntry entry;
    FUZZ_CHECK(container.GetEntry(index, entry));
    FUZZ_CHECK(entry.m_iOffset + entry.m_iStoredSize <= uint64_t(fileLength));
    const wxString virtualPath = container.MakeVirtualPath(u"pictures/title screen.png", index);

    TMemoryFile memory;
    FUZZ_CHECK(container.LoadIntoMemory(memory, virtualPath, index));
    FUZZ_CHECK(uint32_t(memory.GetSize()) == entry.m_iStoredSize);
    FUZZ_CHECK(entry.m_iStoredSize == 0 ||
               std::equal(memory.GetData(), memory.GetData() + memory.GetSize(), bytes + entry.m_iOffset));

    TFile file;
    FUZZ_CHECK(container.LoadFile(file, virtualPath, index));

    TMemoryBuffer data;
    if (file.IsChunked()) {
        ReadChunkedData(file, file.GetPassword(), file.IsScrambled(), data);
    } else {
        const uint32_t got = file.ReadAll(data);
        FUZZ_CHECK(got == entry.m_iStoredSize && data.GetLength() == got);
        if (file.IsScrambled()) {
            data.Scramble(file.GetPassword(), nullptr, 0);
        } else if (entry.m_iFlags & CONTENTFLAG_ENCRYPTED_HEADER) {
            ScrambleBytes(std::span<uint8_t>(data.GetData(), std::min(data.GetLength(), kScrambledHeadLength)),
                          file.GetPassword());
        }
        if (file.IsCompressed() && data.Decompress(entry.m_iOriginalSize))
            FUZZ_CHECK(data.GetLength() <= entry.m_iOriginalSize);
    }
    FUZZ_CHECK(data.GetLength() <= data.GetCapacity());
    if (file.HasScrambledPictureHeader()) {
        const bool changed = UnscramblePictureHeader(std::span<uint8_t>(data.GetData(), data.GetLength()),
                                                     file.GetVirtualPath());
        FUZZ_CHECK(changed == (data.GetLength() >= kPictureHeaderOffset + kPictureHeaderLength));
    }
    // Reading past the window's end yields nothing.
    uint8_t byte = 0;
    FUZZ_CHECK(file.Seek(0, 2) && !file.ReadByte(byte) && file.Eof());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(true);
    static const fuzz::TScratchFile s_file("container.zor");
    if (!s_file.Write(data, size))
        return 0;

    for (const wxString& password : {wxString(), wxString(u"ZorPass\u00e4")}) {
        TComposedFile container;
        if (!container.Init(s_file.Path(), password, -1)) {
            FUZZ_CHECK(container.GetCount() == 0);
            continue;
        }
        const int32_t count = container.GetCount();
        FUZZ_CHECK(size >= kComposedHeaderBytes && ComposedDataStart(uint32_t(count)) <= size);
        for (int32_t i = 0; i < std::min<int32_t>(count, kMaxMembersRead); ++i)
            ReadMember(container, int64_t(size), i, data);
        TComposedEntry entry;
        FUZZ_CHECK(!container.GetEntry(-1, entry) && !container.GetEntry(count, entry));
    }
    return 0;
}
