// packgame: packs a game's files into its main container with the engine's own container
// builder. The project file is named last, so it becomes the container's last member, which
// the player opens through the virtual path "<container>#z#-01#<last index>#".
//
//   packgame [--password TEXT] [--pictures DIR] OUTPUT.zor FILE... PROJECT.xml
//
// With --pictures, every file path of the project (the attributes path="...", and the path fields
// FontTrueTypeFontPath, SceneBackgroundMusic, ActionPartPath, OutfitModel and GameIntro) that names a file below DIR (its
// backslashes read as folders; pictures, sounds and fonts alike) is packed under the name the
// project gives it, and the packed project names it by its virtual path, so that the player reads
// it from the container. So is every sound an audio-bus description names by 'src':'...', and every
// picture a particle description names by "zorpath:...".

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/composedbuilder.h"
#include "baselib/composedfile.h"
#include "baselib/membuffer.h"
#include "baselib/wxstring.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: packgame [--password TEXT] [--pictures DIR] OUTPUT.zor FILE... PROJECT.xml\n");
    return 2;
}

bool ReadBytes(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool FillBuffer(TMemoryBuffer& buffer, const std::string& bytes)
{
    if (!buffer.Reset(uint32_t(bytes.size())))
        return false;
    if (!bytes.empty())
        std::memcpy(buffer.GetData(), bytes.data(), bytes.size());
    buffer.SetLength(uint32_t(bytes.size()));
    return true;
}

/// A virtual path inside a JSON string: its backslashes escaped.
std::string JsonEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// Packs the files below folder that the project names behind one of the openings (up to closing:
// path attributes, or the sound names of audio-bus descriptions, whose packed names are written
// as JSON string contents) and rewrites those names to the members' virtual paths; a file named
// twice is packed once. Paths that are already virtual or name no file there stay as they are.
bool PackNamedFiles(TComposedFile& container, std::deque<TMemoryBuffer>& buffers, const std::string& folder,
                    std::string& project, std::map<std::string, std::string>& packedNames,
                    std::span<const std::string_view> openings, char closing, bool json)
{
    // The next name from at on, behind any of the openings; it starts at begin.
    const auto findNext = [&project, openings](size_t from, size_t& begin) {
        size_t first = std::string::npos;
        for (std::string_view opening : openings) {
            const size_t found = project.find(opening, from);
            if (found < first) {
                first = found;
                begin = found + opening.size();
            }
        }
        return first;
    };
    size_t at = 0;
    size_t begin = 0;
    while ((at = findNext(at, begin)) != std::string::npos) {
        const size_t end = project.find(closing, begin);
        if (end == std::string::npos)
            break;
        const std::string name = project.substr(begin, end - begin);
        at = end;
        if (name.empty() || name.find('#') != std::string::npos)
            continue;
        // Keyed by the path with forward slashes: both spellings name one file.
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        if (const auto packed = packedNames.find(relative); packed != packedNames.end()) {
            const std::string written = json ? JsonEscaped(packed->second) : packed->second;
            project.replace(begin, end - begin, written);
            at = begin + written.size();
            continue;
        }
        const std::string file = folder + "/" + relative;
        std::string bytes;
        if (!std::filesystem::is_regular_file(file) || !ReadBytes(file, bytes)) {
            std::printf("packgame: %s is not below %s, left as it is\n", name.c_str(), folder.c_str());
            continue;
        }
        TMemoryBuffer& buffer = buffers.emplace_back();
        wxString virtualPath;
        if (!FillBuffer(buffer, bytes) || !container.AddBuffer(buffer, FromUTF8(name), virtualPath, 0)) {
            std::fprintf(stderr, "packgame: cannot add '%s'\n", file.c_str());
            return false;
        }
        const std::string packed = ToUTF8(virtualPath);
        packedNames[relative] = packed;
        std::printf("packgame: %s -> %s\n", file.c_str(), packed.c_str());
        const std::string written = json ? JsonEscaped(packed) : packed;
        project.replace(begin, end - begin, written);
        at = begin + written.size();
    }
    return true;
}

bool PackNamedFiles(TComposedFile& container, std::deque<TMemoryBuffer>& buffers, const std::string& folder,
                    std::string& project)
{
    // Attribute names, each after the blank that separates attributes.
    static constexpr std::string_view kAttributes[] = {" path=\"", " FontTrueTypeFontPath=\"",
                                                       " SceneBackgroundMusic=\"", " ActionPartPath=\"",
                                                       " OutfitModel=\"", " GameIntro=\""};
    static constexpr std::string_view kBusSources[] = {"'src':'"};
    // Lua string literals in an attribute: the quote is an entity, backslashes are escaped as in JSON.
    static constexpr std::string_view kParticlePictures[] = {"&quot;zorpath:"};
    std::map<std::string, std::string> packedNames;
    return PackNamedFiles(container, buffers, folder, project, packedNames, kAttributes, '"', false) &&
           PackNamedFiles(container, buffers, folder, project, packedNames, kBusSources, '\'', true) &&
           PackNamedFiles(container, buffers, folder, project, packedNames, kParticlePictures, '&', true);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    wxString password;
    if (args.size() >= 2 && args[0] == "--password") {
        password = FromUTF8(args[1]);
        args.erase(args.begin(), args.begin() + 2);
    }
    std::string pictures;
    if (args.size() >= 2 && args[0] == "--pictures") {
        pictures = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() < 2)
        return Usage();

    const wxString output = FromUTF8(args[0]);
    TComposedFile container;
    container.PrepareBuild(-1, eComposedMain, true);
    TComposedPathMap added(64);
    // Buffers stay put while the container refers to them until it is written.
    std::deque<TMemoryBuffer> buffers;
    const size_t last = args.size() - 1;
    for (size_t i = 1; i < args.size(); ++i) {
        if (i == last && !pictures.empty()) {
            std::string project;
            if (!ReadBytes(args[i], project)) {
                std::fprintf(stderr, "packgame: cannot read '%s'\n", args[i].c_str());
                return 1;
            }
            if (!PackNamedFiles(container, buffers, pictures, project))
                return 1;
            TMemoryBuffer& buffer = buffers.emplace_back();
            wxString virtualPath;
            const std::string name = std::filesystem::path(args[i]).filename().string();
            if (!FillBuffer(buffer, project) || !container.AddBuffer(buffer, FromUTF8(name), virtualPath, 0)) {
                std::fprintf(stderr, "packgame: cannot add '%s'\n", args[i].c_str());
                return 1;
            }
            std::printf("packgame: %s -> %s\n", args[i].c_str(), ToUTF8(virtualPath).c_str());
            continue;
        }
        wxString virtualPath;
        // Stored as they stand: the project reader takes the member through a plain window.
        if (!container.AddFile(FromUTF8(args[i]), virtualPath, added, 0)) {
            std::fprintf(stderr, "packgame: cannot add '%s'\n", args[i].c_str());
            return 1;
        }
        std::printf("packgame: %s -> %s\n", args[i].c_str(), ToUTF8(virtualPath).c_str());
    }
    if (!container.Write(output, password, nullptr, nullptr)) {
        std::fprintf(stderr, "packgame: cannot write '%s'\n", args[0].c_str());
        return 1;
    }
    // The project read with --pictures is one of the buffers instead of a file of its own.
    const size_t members = args.size() - 1 + buffers.size() - (pictures.empty() ? 0 : 1);
    std::printf("packgame: wrote %s with %zu members\n", args[0].c_str(), members);
    return 0;
}
