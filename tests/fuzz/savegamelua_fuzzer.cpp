// A savegame's tables read over the sample game, the way the player loads one, then its script
// variables restored into a fresh script state. The whole input is the savegame file (binary
// or XML tables, no password). Function rows carry no signature this process could check (the
// target has no key), so LuaJIT's loader is never reached: every other row type is.
// The sample game comes from QJ_FUZZ_SAMPLE_GAME, or the build tree's packed
// games/sample/sample.zor, loaded afresh for each input. Checks: nothing crashes, leaks or hangs
// (rows that list each other or nest deep included); the script stack is balanced afterwards.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "baselib/composedfile.h"
#include "baselib/virtualpath.h"
#include "datastruct/binaryProjectReader.h"
#include "datastruct/xmlProjectReader.h"
#include "fuzz/fuzzsupport.h"
#include "fuzz/samplegame.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/scripting/luaSavegame.h"
#include "qjplayer/scripting/scriptingutils.h"
#include "qjtables/gloamcrestGame.h"

namespace
{

/// The sample game from its container, as the player starts it: a preload, then the complete load.
bool LoadSampleGame(TGloamcrestGame& game, const wxString& path)
{
    const wxString password(QJ_FUZZ_SAMPLE_PASSWORD);
    if (!InitMainComposedFile(path, password))
        return false;
    const TComposedFile* container = GetMainComposedFile();
    if (container->GetCount() <= 0)
        return false;
    const wxString project = container->MakeVirtualPath(path, container->GetCount() - 1);
    const std::filesystem::path folder = std::filesystem::current_path();
    int version = -1;
    const bool ok =
        game.LoadFile(project, password, t_DATAGAME, eLoadingTypePreload, &version, nullptr, nullptr) &&
        game.Load(project, password, eLoadingTypeComplete, false, nullptr, nullptr);
    std::error_code error;
    std::filesystem::current_path(folder, error);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!std::filesystem::exists(fuzz::SampleGamePath())) {
        std::fprintf(stderr,
                     "savegamelua: the sample game %s is missing (build the target sample_game, or set "
                     "QJ_FUZZ_SAMPLE_GAME)\n",
                     fuzz::SampleGamePath().c_str());
        std::exit(1);
    }
    // No signing key of this user may be found: point the configuration folder nowhere.
    setenv("XDG_CONFIG_HOME", "/nonexistent-qj-fuzz-config", 1);
    // The first load of a game and the first script start-up build process-wide tables; done
    // here, they do not count against the first input's time.
    fuzz::Initialise(false);
    TGloamcrestGame& game = fuzz::Game();
    if (LoadSampleGame(game, FromUTF8(std::filesystem::absolute(fuzz::SampleGamePath()).string()))) {
        InitPlayerScripting(&game, u"", u"");
        ShutdownScripting();
    }
    ResetContainerRegistry();
    game.NewGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(false);
    static const fuzz::TScratchFile s_file("savegame.dat");
    static const wxString s_sample = FromUTF8(std::filesystem::absolute(fuzz::SampleGamePath()).string());
    if (!s_file.Write(data, size))
        return 0;

    TGloamcrestGame& game = fuzz::Game();
    FUZZ_CHECK(LoadSampleGame(game, s_sample));
    if (game.LoadSavegame(s_file.Path(), wxString())) {
        InitPlayerScripting(&game, u"", u"");
        lua_State* L = GetLuaState();
        FUZZ_CHECK(L != nullptr);
        const int before = lua_gettop(L);
        RestoreLuaVariables(&game);
        FUZZ_CHECK(lua_gettop(L) == before);
        ShutdownScripting();
    }
    TXMLProjectReader::DiscardKeptDocument();
    FreeBinaryData();
    ResetContainerRegistry();
    game.NewGame();
    return 0;
}
