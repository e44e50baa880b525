// The binary project reader ("ZBIN") on outside files, into the game's own
// schema: project files (loaded whole, or preloaded and then completed) and
// savegames (the savegame flag set, read over a new game). The first input byte
// holds the options: bits 0-1 the loading (0 load, 1 preload then complete,
// 2 preload alone, 3 load, then load again into the loaded project), bit 2 the
// savegame flag; the rest is the file.
// Checks: a failed read keeps no data for a complete load; nothing crashes or
// leaks. Assertions only log in the engine; the ones outside data reaches are
// printed once each. One game project serves every input (building one takes
// long); after each read it becomes a new game again, so that what a read left
// behind shows up with the input that caused it.

#include <cstdint>
#include <memory>

#include "baselib/file.h"
#include "datastruct/binaryProjectReader.h"
#include "datastruct/gloamcrest.h"
#include "fuzz/fuzzsupport.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(false);
    static const fuzz::TScratchFile s_file("project.krb");
    static const std::unique_ptr<TGloamcrestGame> s_game = [] {
        SetPlayerMode(true);
        return std::make_unique<TGloamcrestGame>();
    }();

    fuzz::TInput input(data, size);
    const uint8_t options = input.Byte();
    if (!s_file.Write(input.Data(), input.Size()))
        return 0;

    TKroFile file;
    if (!file.Open(s_file.Path()))
        return 0;
    file.ReadMagic();
    // The loading dispatch hands only files with the binary magic to this reader.
    if (!file.IsBinary())
        return 0;
    file.SetFlag((options & 4) ? 1 : 0);

    TGloamcrestGame& game = *s_game;
    // What the loading does after a read (a failed read's records and blocks go the same way).
    auto finishRead = [&game] {
        FreeBinaryData();
        game.SetupParents();
        FUZZ_CHECK(game.GetTempParentLinkRefCount() == 0);
        game.FreeTempData();
        game.DefineTypes(kGameDataVersion);
    };

    // A project is read into emptied tables; a savegame over the running game.
    if (!(options & 4))
        game.PrepareLoad();
    int version = -1;
    const int mode = options & 3;
    const int first = (mode == 1 || mode == 2) ? eLoadingTypePreload : eLoadingTypeLoad;
    const bool ok = ReadBinaryProject(game, file, first, nullptr, &version, nullptr);
    FUZZ_CHECK(GetBinaryData().kept == (ok && first == eLoadingTypePreload));
    if (ok && mode == 1) {
        ReadBinaryProject(game, file, eLoadingTypeComplete, nullptr, &version, nullptr);
        FUZZ_CHECK(!GetBinaryData().kept);
    } else if (mode == 3) {
        // The same file read again into the loaded project, as a savegame is read over a game.
        finishRead();
        file.Seek(0, 0);
        ReadBinaryProject(game, file, eLoadingTypeLoad, nullptr, &version, nullptr);
        FUZZ_CHECK(!GetBinaryData().kept);
    }
    finishRead();
    // The next input starts from an empty game.
    game.NewGame();
    return 0;
}
