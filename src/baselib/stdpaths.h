#pragma once
// Where the player keeps its per-user files (configuration, log, savegames),
// its own files and its temporary files. The per-user folder is named after the
// game's company and game names from the project, so each game keeps its own;
// names that could lead out of that folder are refused when they are set.

#include "baselib/wxstring.h"

class TStandardPaths {
public:
    TStandardPaths() = default;
    virtual ~TStandardPaths() = default;

    /// The per-user folder (local or roaming application data, then company and game), ending
    /// in a separator; created when missing. A folder that cannot be made is logged once per
    /// process, in the native form and with the system's reason.
    wxString GetUserConfigDir() const;
    /// The same folder for the log file.
    wxString GetUserLogDir() const;
    /// GetUserConfigDir + "Savegames", without a separator at the end; not created here.
    wxString GetSavegameDir() const;
    /// The working directory when asked for and no container is active (and not in editor
    /// mode); otherwise the program's folder.
    wxString GetDataDir(bool useCurrentDirectory) const;
    /// The engine's private per-process temporary folder (mode 0700), ending in a separator;
    /// empty when it cannot be made.
    wxString GetTempDir() const;
    /// The program's folder.
    wxString GetExecutableDir() const;
    /// The roaming application-data folder.
    wxString GetAppDataDir() const;
};

/// Stores the names the per-user folder is made of: the project's company and game names and
/// the game file's name for when both are empty. A name that is "." or ".." or holds "/", "\"
/// or a control character is refused: a refused company or game name drops both (the game file's
/// name then names the folder), a refused game file name is stored empty; one line is logged
/// and the result is false. Thread-safe.
bool SetAppIdentity(const wxString& companyName, const wxString& gameName, const wxString& fallbackName);
/// True (the default): the per-user folder lies in the local application data, else the roaming.
void SetUseLocalAppData(bool local);
/// Editor mode puts the per-user folder under "Gloamcrest Editor"; the player leaves it off.
void SetEditorMode(bool editor);
/// True when name can be one folder name inside another: not empty, not "." or ".." and free
/// of separators and control characters.
bool IsSafeFolderName(const wxString& name);
