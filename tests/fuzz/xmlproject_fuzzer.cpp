// The XML project reader on outside files, into the game's own schema: project
// files (loaded whole, or preloaded and then completed) and older XML
// savegames, as plain text, zlib chunks or scrambled text. The first input byte
// holds the options: bits 0-1 the loading (0 load, 1 preload then complete,
// 2 preload alone, 3 load, then load again into the loaded project), bit 2 a
// savegame (its root element and flag), bit 3 scrambled, bit 4 chunked; the
// rest is the file. Checks: nothing crashes, leaks or hangs, and no preloaded
// document outlives a failed read. Assertions only log in the engine; the ones
// outside data reaches are printed once each. One game project serves every
// input; after each read it becomes a new game.

#include <cstdint>
#include <memory>

#include "baselib/file.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/xmlProjectReader.h"
#include "fuzz/fuzzsupport.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(false);
    static const fuzz::TScratchFile s_file("project.xml");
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
    const bool savegame = options & 4;
    file.SetContentFlags(((options & 8) ? CONTENTFLAG_ENCRYPTED : 0) | ((options & 16) ? CONTENTFLAG_CHUNKED : 0));
    file.SetFlag(savegame ? 1 : 0);
    const int root = savegame ? kXMLRootSaveGame : kXMLRootProject;
    const wxString password(u"ZorPass\u00e4");

    TGloamcrestGame& game = *s_game;
    // What the loading does after a read (a failed read's records and blocks go the same way).
    auto finishRead = [&game] {
        TXMLProjectReader::DiscardKeptDocument();
        game.SetupParents();
        game.FreeTempData();
        game.DefineTypes(kGameDataVersion);
    };

    TXMLProjectReader reader(&game);
    // A project is read into emptied tables; a savegame over the running game.
    if (!savegame)
        game.PrepareLoad();
    int version = -1;
    const int mode = options & 3;
    const int first = (mode == 1 || mode == 2) ? eLoadingTypePreload : eLoadingTypeLoad;
    const bool ok = reader.ReadXMLProject(file, password, root, first, &version, nullptr, nullptr, 0);
    if (!ok)
        FUZZ_CHECK(!TXMLProjectReader::HasKeptDocument());
    if (ok && mode == 1) {
        reader.ReadXMLProject(file, password, root, eLoadingTypeComplete, &version, nullptr, nullptr, 0);
    } else if (mode == 3) {
        // The same file read again into the loaded project, as a savegame is read over a game.
        finishRead();
        file.Seek(0, 0);
        reader.ReadXMLProject(file, password, root, eLoadingTypeLoad, &version, nullptr, nullptr, 0);
    }
    finishRead();
    // The next input starts from an empty game.
    game.NewGame();
    return 0;
}
