#pragma once
// The player's start-up settings: defaults, the command line (one dash and the
// short name; long names are never matched) and the two config.ini files, with
// their precedence, plus the writer that stores the five volumes back into the
// user's config.ini. What the initialisation does with them is its own concern.

#include <span>
#include <vector>

#include "baselib/cmdline.h"
#include "baselib/geometry.h"
#include "baselib/wxstring.h"
#include "graphicslib/graphicsFactory.h"

/// The option table of the command line, ended by the end record.
std::span<const wxCmdLineEntryDesc> GetPlayerOptionTable();

/// With fewer than two arguments the parser stays empty; otherwise it takes the arguments and the
/// option table and parses. Always true.
bool ParseCommandLine(int count, const char* const* arguments, wxCmdLineParser& parser);

enum eResolutionMode : int {
    eResolutionGame = 0,
    eResolutionAuto = 1,
    eResolutionDesktop = 2,
    eResolutionCustom = 3
};

/// The settings the initialisation gathers. The window size (0, 0) means "the game resolution".
struct TStartupSettings {
    wxString m_gameFile;
    bool m_bFullscreen = true;
    bool m_bResizeable = false;
    bool m_bTextureCompression = false;
    bool m_bNoSounds = false;
    bool m_bNoVideos = false;
    bool m_bPlayIntro = true;
    int m_iResolutionMode = eResolutionAuto;
    wxSize m_windowSize{0, 0};
    bool m_bTextureForWidescreen = true;
    int m_iLogLevel = 2;
    int m_iSavegame = -1;
    wxString m_language;
    int m_iMusicVolume = 100;
    int m_iSoundVolume = 100;
    int m_iSpeechVolume = 100;
    int m_iMovieVolume = 100;
    int m_iGlobalVolume = 100;
    int m_iBrightness = 100;
    int m_iDevice = eDeviceAutomatic;
    bool m_bLockCursor = false;
    bool m_bUseLocalFolder = true;
    /// Never logged.
    wxString m_password;
    wxString m_startScene;
    std::string m_debuggerHost;
    int m_iDebuggerPort = -1;
    bool m_bProfileLua = false;
    bool m_bProfileFrame = false;
    /// Empty: the user's log folder.
    wxString m_logFile;

    /// Which settings the command line fixed, so that no config.ini may change them.
    bool m_bFixedGameFile = false;
    bool m_bFixedFullscreen = false;
    bool m_bFixedResizeable = false;
    bool m_bFixedResolution = false;
    bool m_bFixedTextureForWidescreen = false;
    bool m_bFixedLogLevel = false;
    bool m_bFixedSavegame = false;
    bool m_bFixedLanguage = false;
    /// The command line named a full-screen mode (game, auto or desktop), not a size.
    bool m_bResolutionModeGiven = false;
};

/// True when the command line asks for the usage text (-h or --help).
bool WantsHelp(const wxCmdLineParser& parser);
/// The usage text: how the program is called and one line per option it reads.
wxString MakeUsageText(const wxString& program);
/// One line per argument the parser could not take: what was given, why it is refused and what
/// the player does instead.
std::vector<wxString> DescribeCommandLineProblems(const wxCmdLineParser& parser);

/// Without a game file on the command line, when an option took the last argument for its value
/// and that argument is a file: the line that names the option as missing its value. Empty
/// otherwise (-lf, whose value is a file, included).
wxString DescribeGameFileTakenAsValue(const wxCmdLineParser& parser);

/// Takes the command-line values into settings (only when there were arguments besides the
/// program name; the parser is then not empty). Invalid values log their warning and change nothing.
/// A relative game file is taken against the working folder.
void ApplyCommandLine(const wxCmdLineParser& parser, TStartupSettings& settings);

/// Where a config.ini read may write: each pointer null means "fixed already, skip the key".
struct TConfigTargets {
    wxString* m_pGameFile = nullptr;
    bool* m_pFullscreen = nullptr;
    bool* m_pResizeable = nullptr;
    bool* m_pPlayIntro = nullptr;
    int* m_pResolutionMode = nullptr;
    wxSize* m_pWindowSize = nullptr;
    int* m_pLogLevel = nullptr;
    int* m_pSavegame = nullptr;
    wxString* m_pLanguage = nullptr;
    int* m_pVolumes[5] = {};
    int* m_pBrightness = nullptr;
    bool* m_pTextureCompression = nullptr;
    int* m_pDevice = nullptr;
    bool* m_pLockCursor = nullptr;
    bool* m_pTextureForWidescreen = nullptr;
    wxString* m_pPassword = nullptr;
};

/// Reads config.ini at path into the targets; false when the file is absent or empty, or some line
/// had an unknown key or no "=".
bool ReadConfigFile(const wxString& path, const TConfigTargets& targets);

/// The targets for one of the two files: the program-folder file reads the game file and the
/// password, the user's file does not; settings the command line fixed are left out of both.
TConfigTargets MakeConfigTargets(TStartupSettings& settings, bool programFolderFile);

/// The command line and the program folder's config.ini (only without a game file on the command
/// line), over the defaults the settings hold: what is known before the game names the user folder.
void GatherProgramSettings(const wxCmdLineParser& parser, bool hasArguments, const wxString& programFolder,
                           TStartupSettings& settings);
/// Defaults, the command line, the program folder's config.ini (only without a game file on the
/// command line) and the user's config.ini, in that order.
void GatherStartupSettings(const wxCmdLineParser& parser, bool hasArguments, const wxString& programFolder,
                           const wxString& userConfigFolder, TStartupSettings& settings);

/// Rewrites folder + "config.ini" keeping every line but the five volume lines, then appending
/// them (CRLF). Written to "config.tmp", flushed, then renamed over config.ini in one step: on any
/// failure the old file stays as it was. folder ends with a separator.
bool WriteConfigVolumesTo(const wxString& folder, int music, int sound, int speech, int movie, int global);
/// WriteConfigVolumesTo in the user's configuration folder.
bool WriteConfigVolumes(int music, int sound, int speech, int movie, int global);
