#pragma once
// The sample game (games/sample/sample.xml beside the tests folder) loaded into
// a fresh game project, as tests of the layers above the schema need it. Puts
// the working directory back and drops the loader's leftovers when destroyed.

#include <cstdlib>
#include <filesystem>

#include "baselib/guievent.h"
#include "baselib/wxstring.h"
#include "datastruct/xmlProjectReader.h"
#include "qjtables/gloamcrestGame.h"

class TSampleGame
{
  public:
    TSampleGame() : m_cwd(std::filesystem::current_path())
    {
        m_bLoaded = std::filesystem::exists(Source()) &&
                    m_game.Load(FromUTF8(Source().string()), u"", eLoadingTypeLoad, true, nullptr, nullptr);
    }
    ~TSampleGame()
    {
        std::filesystem::current_path(m_cwd);
        TXMLProjectReader::DiscardKeptDocument();
        TakeQueuedEvents();
    }
    TSampleGame(const TSampleGame&) = delete;
    TSampleGame& operator=(const TSampleGame&) = delete;

    /// The project file: QJ_TEST_DATA is tests/data, the games folder sits beside tests.
    static std::filesystem::path Source()
    {
        const char* root = std::getenv("QJ_TEST_DATA");
        const std::filesystem::path data = root ? root : "tests/data";
        return std::filesystem::absolute(data).parent_path().parent_path() / "games" / "sample" /
               "sample.xml";
    }

    bool IsLoaded() const { return m_bLoaded; }
    TGloamcrestGame& Game() { return m_game; }

  private:
    std::filesystem::path m_cwd;
    TGloamcrestGame m_game;
    bool m_bLoaded = false;
};
