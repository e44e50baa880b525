// Virtual paths from outside (game data names its pictures, sounds and movies
// by them): parsing the container suffix, finding the container, opening the
// member as a window and as a memory block, the movie-archive path, and the
// name of a temporary file made from outside text. The input is UTF-8: the
// path, and after the first line feed the name a member is extracted under.
// A container with a few members stands behind every kind of manager. Checks:
// a parsed path names a known kind, an opened member lies inside its container,
// a temporary path stays directly inside the private temporary folder.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "baselib/composedfile.h"
#include "baselib/file.h"
#include "baselib/memfile.h"
#include "baselib/sysinfo.h"
#include "baselib/virtualpath.h"
#include "baselib/xmlCommon.h"
#include "fuzz/fuzzsupport.h"
#include "support/composedwriter.h"

namespace
{

const char16_t kPassword[] = u"ZorPass\u00e4";

/// Writes the container and registers it as every kind of container; its size in bytes.
int64_t SetUpContainers(const fuzz::TScratchFile& container, const fuzz::TScratchFile& source)
{
    static const uint8_t kSource[] = "chunked member text, chunked member text, chunked member text";
    if (!source.Write(kSource, sizeof(kSource)))
        return -1;
    TMemoryBuffer plain, packed, scrambled;
    plain.Append("plain member", 12);
    packed.Append("compressed member, compressed member", 36);
    scrambled.Append("scrambled member", 16);
    const std::vector<TTestMember> members = {
        {u"plain", &plain, 0},
        {u"packed", &packed, CONTENTFLAG_COMPRESSED},
        {u"scrambled", &scrambled, CONTENTFLAG_ENCRYPTED},
        {source.Path(), nullptr, CONTENTFLAG_CHUNKED | CONTENTFLAG_ENCRYPTED},
    };
    std::vector<TComposedEntry> entries;
    if (!WriteTestContainer(container.Path(), kPassword, members, entries))
        return -1;
    TFile file;
    if (!file.Open(container.Path()))
        return -1;
    const int64_t size = file.GetLength();
    file.Close();

    InitMainComposedFile(container.Path(), kPassword);
    InitSavegameComposedFile(container.Path(), kPassword);
    // Numbered parts that are missing (their opening fails) and single parts that are the container.
    InitContainers(kPassword, 1, container.Path(), 2, container.Path(), 1, container.Path(), 1, container.Path(), 2,
                   container.Path());
    InitListedContainers(kPassword, {TUTF8String(container.Path()), TUTF8String(u"missing.zor")});
    return size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(true);
    static const fuzz::TScratchFile s_container("container.zor");
    static const fuzz::TScratchFile s_source("source.txt");
    static const int64_t s_containerSize = SetUpContainers(s_container, s_source);
    if (s_containerSize <= 0)
        return 0;

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t newline = text.find('\n');
    const wxString path = FromUTF8(text.substr(0, newline));
    const wxString name = newline == std::string_view::npos ? wxString() : FromUTF8(text.substr(newline + 1));

    TVirtualPath parsed;
    const bool isVirtual = ParseVirtualPath(path, parsed);
    if (isVirtual) {
        FUZZ_CHECK(parsed.m_iKind >= eComposedMain && parsed.m_iKind <= eComposedListedMovie);
        FUZZ_CHECK(!ContainersActive() || VirtualFileExists(path));

        // Plain paths would open files of the machine; only members are opened here.
        TFile file;
        if (OpenFile(file, path)) {
            FUZZ_CHECK(file.GetLength() >= 0 && file.GetLength() <= s_containerSize);
            TMemoryBuffer bytes;
            FUZZ_CHECK(file.ReadAll(bytes) == uint64_t(file.GetLength()));
            if (file.IsChunked()) {
                TMemoryBuffer out;
                file.Seek(0, 0);
                ReadChunkedData(file, file.GetPassword(), file.IsScrambled(), out);
            }
        }
        TMemoryFile memory;
        if (OpenMemoryFile(memory, path))
            FUZZ_CHECK(memory.GetSize() >= 0 && memory.GetSize() <= s_containerSize);

        wxString moviePath;
        GetMovieContainerPath(path, moviePath);

        wxString extracted;
        if (ExtractToTemporaryFile(path, name, extracted))
            FUZZ_CHECK(FileExists(extracted));
    }

    // A temporary name made of outside text never leaves the private folder.
    const wxString folder = NormalizedPath(GetPrivateTempDir());
    for (const wxString& candidate : {path, name}) {
        const wxString temporary = MakeTemporaryFilePath(candidate, u".tmp");
        if (temporary.empty())
            continue;
        FUZZ_CHECK(!folder.empty() && temporary.compare(0, folder.size(), folder) == 0);
        const std::u16string_view rest = std::u16string_view(temporary).substr(folder.size());
        FUZZ_CHECK(rest.find_first_of(u"\\/") == std::u16string_view::npos && rest != u"." && rest != u"..");
    }
    DeleteTemporaryFiles();
    return 0;
}
