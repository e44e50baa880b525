#include "qjplayer/main/initPlayer.h"

#include "baselib/log.h"
#include "baselib/stdpaths.h"
#include "baselib/virtualpath.h"
#include "platform/crashdump.h"
#include "qjplayer/main/startupSettings.h"

#ifndef QJ_GAME_CONTAINER_PASSWORD
#error "QJ_GAME_CONTAINER_PASSWORD: the build sets the game containers' password"
#endif

bool InitPlayer(const wxString& programPath, int count, char** arguments, const wxCmdLineParser& parser)
{
    (void)programPath;
    TStartupSettings settings;
    settings.m_password = wxString(QJ_GAME_CONTAINER_PASSWORD);
    GatherStartupSettings(parser, count > 1, TStandardPaths().GetDataDir(false),
                          TStandardPaths().GetUserConfigDir(), settings);
    (void)arguments;
    SetLogLevel(settings.m_iLogLevel);
    SetUseLocalAppData(settings.m_bUseLocalFolder);
    TContainerPasswords passwords = GetContainerPasswords();
    passwords.m_game = settings.m_password;
    SetContainerPasswords(passwords);
    SetCrashDumpFolder(TStandardPaths().GetUserLogDir().ToUTF8());

    if (settings.m_gameFile.empty()) {
        LogAt(eLogError, u"No game file given on the command line or in config.ini");
        return false;
    }
    // Creating the game control, loading the game and opening the window come with the game's
    // initialisation; until then a start-up ends here.
    LogAt(eLogError, u"Cannot start the game %s: this build has no game initialisation", settings.m_gameFile);
    return false;
}
