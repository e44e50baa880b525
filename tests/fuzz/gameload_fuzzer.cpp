// Loading a whole game and a savegame the way the player does, migration and
// every-load fix-ups included. The first input byte holds the options, the
// rest is the file:
//   bits 0-1  0: a game's project file (XML or binary), loaded by TGloamcrestGame::Load;
//             1: a main container whose last member is the project file, loaded through
//                its virtual path;
//             2: a savegame read over the sample game by LoadSavegame;
//             3: the same, then the running game is saved as a savegame and read back.
//   bit 2     games: one full load instead of a preload followed by the complete load.
//   bit 3     the password "ZorPass\u00e4" for scrambled XML and containers, else none.
// Savegames start from the sample game (QJ_FUZZ_SAMPLE_GAME, or the build tree's packed
// games/sample/sample.zor), loaded afresh for each input, so that every input starts from the
// same state. Checks: nothing crashes, leaks or hangs; after every input the schema is laid
// out for the current version and no older-version values are left; a loaded game keeps no
// parent links for later; a savegame the engine wrote reads back. Assertions only log in the
// engine; the ones outside data reaches are printed once each.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "baselib/composedfile.h"
#include "baselib/virtualpath.h"
#include "baselib/xmlCommon.h"
#include "baselib/xmlWriter.h"
#include "datastruct/binaryProjectReader.h"
#include "datastruct/datagrp.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/typegrp.h"
#include "datastruct/xmlProjectReader.h"
#include "datastruct/zorobjref.h"
#include "fuzz/fuzzsupport.h"
#include "fuzz/samplegame.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/schema.h"
#include "qjtables/tables.h"

namespace
{

const char16_t kPassword[] = u"ZorPass\u00e4";

/// The working directory of the process, back in place when the guard goes.
class TWorkingDirectoryGuard
{
  public:
    TWorkingDirectoryGuard() : m_folder(std::filesystem::current_path()) {}
    ~TWorkingDirectoryGuard()
    {
        std::error_code error;
        std::filesystem::current_path(m_folder, error);
    }
    TWorkingDirectoryGuard(const TWorkingDirectoryGuard&) = delete;
    TWorkingDirectoryGuard& operator=(const TWorkingDirectoryGuard&) = delete;

  private:
    std::filesystem::path m_folder;
};

/// As the player starts a game: a preload, then the complete load; or one full load. A plain
/// file is read from its folder, made the working directory for the load; a virtual path as it
/// stands.
bool LoadGame(TGloamcrestGame& game, const wxString& path, const wxString& password, bool fullLoad,
              bool changeFolder)
{
    const TWorkingDirectoryGuard guard;
    if (fullLoad)
        return game.Load(path, password, eLoadingTypeLoad, changeFolder, nullptr, nullptr);
    int version = -1;
    if (!game.LoadFile(path, password, t_DATAGAME, eLoadingTypePreload, &version, nullptr, nullptr))
        return false;
    return game.Load(path, password, eLoadingTypeComplete, changeFolder, nullptr, nullptr);
}

/// Opens the container at path as the main container and loads its last member as the game.
bool LoadGameFromContainer(TGloamcrestGame& game, const wxString& path, const wxString& password,
                           bool fullLoad)
{
    if (!InitMainComposedFile(path, password))
        return false;
    const TComposedFile* container = GetMainComposedFile();
    const int32_t count = container->GetCount();
    if (count <= 0)
        return false;
    return LoadGame(game, container->MakeVirtualPath(path, count - 1), password, fullLoad, false);
}

bool HasTempData(TGloamcrestObject* object)
{
    return object && object->GetDataGroup() && object->GetDataGroup()->HasTempData();
}

/// Every type group is laid out for the current version and no row keeps older-version values.
bool SchemaIsCurrent(const TGloamcrestGame& game)
{
    if (GetTableTypeGroup(eGame)->GetLoadedVersion() != kGameDataVersion ||
        HasTempData(game.GetMainObject().GetPtr()))
        return false;
    for (const TTableInfo& info : kTables) {
        if (GetTableTypeGroup(info.index)->GetLoadedVersion() != kGameDataVersion)
            return false;
        TZorObjList rows;
        game.GetObjects(info.index, rows, false);
        for (TGloamcrestObject* row : rows)
            if (HasTempData(row))
                return false;
    }
    return true;
}

/// Writes the running game as a savegame into file; false when the engine cannot.
bool WriteSavegameFile(TGloamcrestGame& game, const fuzz::TScratchFile& file)
{
    TXMLStringWriter writer;
    if (!game.WriteSavegame(writer))
        return false;
    const TMemoryBuffer& image = writer.GetBufferConst();
    return file.Write(image.GetData(), image.GetLength());
}

/// What the player drops between two games: kept preload data, the containers, the game's rows.
void Forget(TGloamcrestGame& game)
{
    TXMLProjectReader::DiscardKeptDocument();
    FreeBinaryData();
    ResetContainerRegistry();
    game.NewGame();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (!std::filesystem::exists(fuzz::SampleGamePath())) {
        std::fprintf(stderr,
                     "gameload: the sample game %s is missing (build the target sample_game, or set "
                     "QJ_FUZZ_SAMPLE_GAME)\n",
                     fuzz::SampleGamePath().c_str());
        std::exit(1);
    }
    // A crash while a game loads happens with the game's folder as the working directory: the
    // files libFuzzer then writes get absolute paths (the default prefix is the directory now).
    static std::vector<std::string> s_args;
    static std::vector<char*> s_pointers;
    const std::string folder = std::filesystem::current_path().string() + "/";
    bool hasPrefix = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        for (const std::string flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
            if (arg.compare(0, flag.size(), flag) != 0)
                continue;
            hasPrefix = hasPrefix || flag == "-artifact_prefix=";
            if (arg.size() == flag.size() || arg[flag.size()] != '/')
                arg = flag + folder + arg.substr(flag.size());
        }
        s_args.push_back(arg);
    }
    if (!hasPrefix)
        s_args.push_back("-artifact_prefix=" + folder);
    for (std::string& arg : s_args)
        s_pointers.push_back(arg.data());
    s_pointers.push_back(nullptr);
    *argc = int(s_args.size());
    *argv = s_pointers.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(false);
    static const fuzz::TScratchFile s_file("input.dat");
    static const fuzz::TScratchFile s_written("written.dat");
    static const wxString s_sample = FromUTF8(std::filesystem::absolute(fuzz::SampleGamePath()).string());

    fuzz::TInput input(data, size);
    const uint8_t options = input.Byte();
    if (!s_file.Write(input.Data(), input.Size()))
        return 0;
    const int mode = options & 3;
    const bool fullLoad = options & 4;
    const wxString password = (options & 8) ? wxString(kPassword) : wxString();

    TGloamcrestGame& game = fuzz::Game();
    if (mode == 0) {
        if (LoadGame(game, s_file.Path(), password, fullLoad, true))
            FUZZ_CHECK(game.GetTempParentLinkRefCount() == 0);
    } else if (mode == 1) {
        if (LoadGameFromContainer(game, s_file.Path(), password, fullLoad))
            FUZZ_CHECK(game.GetTempParentLinkRefCount() == 0);
    } else {
        // The sample game, as the player starts it, under the savegame.
        FUZZ_CHECK(LoadGameFromContainer(game, s_sample, wxString(QJ_FUZZ_SAMPLE_PASSWORD), false));
        if (game.LoadSavegame(s_file.Path(), password) && mode == 3) {
            FUZZ_CHECK(WriteSavegameFile(game, s_written));
            FUZZ_CHECK(game.LoadSavegame(s_written.Path(), wxString()));
        }
    }
    FUZZ_CHECK(SchemaIsCurrent(game));
    Forget(game);
    return 0;
}
