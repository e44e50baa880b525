// packgame: packs a game's files into its main container with the engine's own container
// builder. The project file is named last, so it becomes the container's last member, which
// the player opens through the virtual path "<container>#z#-01#<last index>#".
//
//   packgame [--password TEXT] OUTPUT.zor FILE... PROJECT.xml

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "baselib/composedbuilder.h"
#include "baselib/composedfile.h"
#include "baselib/wxstring.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: packgame [--password TEXT] OUTPUT.zor FILE... PROJECT.xml\n");
    return 2;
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
    if (args.size() < 2)
        return Usage();

    const wxString output = FromUTF8(args[0]);
    TComposedFile container;
    container.PrepareBuild(-1, eComposedMain, true);
    TComposedPathMap added(64);
    for (size_t i = 1; i < args.size(); ++i) {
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
    std::printf("packgame: wrote %s with %zu members\n", args[0].c_str(), args.size() - 1);
    return 0;
}
