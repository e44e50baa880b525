#include "baselib/stdpaths.h"

#include <mutex>
#include <set>

#include "baselib/log.h"
#include "baselib/sysinfo.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"

namespace {

struct TPathSettings {
    bool m_bUseLocalAppData = true;
    bool m_bEditorMode = false;
    wxString m_companyName;
    wxString m_gameName;
    wxString m_fallbackName;
};

std::mutex s_settingsMutex;
TPathSettings s_settings; ///< guarded by s_settingsMutex
std::set<wxString> s_reportedFolders; ///< folders whose failure was said; guarded by s_settingsMutex

/// True the first time a folder's failure comes up: every caller asks for the folder again.
bool FirstReportOf(const wxString& folder)
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    return s_reportedFolders.insert(folder).second;
}

TPathSettings GetSettings()
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    return s_settings;
}

/// An empty name is left out of the path, so it needs no check.
bool IsUsableName(const wxString& name)
{
    return name.empty() || IsSafeFolderName(name);
}

/// The per-user folder; a folder that cannot be made is said once, with the system's reason.
wxString MakeUserDir()
{
    const TPathSettings settings = GetSettings();
    wxString path = settings.m_bUseLocalAppData ? GetLocalAppDataFolder() : GetAppDataFolder();
    if (settings.m_bEditorMode)
        path += u"/Gloamcrest Editor";
    if (path.empty() || path.back() != u'\\')
        path += u'/';
    if (!settings.m_bEditorMode) {
        if (settings.m_companyName.empty() && settings.m_gameName.empty()) {
            path += u"GloamcrestStudio/";
            path += settings.m_fallbackName;
            path += u'/';
        } else {
            if (!settings.m_companyName.empty())
                path += settings.m_companyName + u'/';
            if (!settings.m_gameName.empty())
                path += settings.m_gameName + u'/';
        }
    }
    wxString failure;
    if (!DirExists(path) && !MakeDirectoryPathQuietly(path, failure) && FirstReportOf(NormalizedPath(path)))
        LogAt(eLogError,
              u"The user folder %s cannot be made (%s): the log file, settings and savegames are not "
              u"written there.",
              DisplayPath(NormalizedPath(path)), failure);
    return path;
}

} // namespace

bool IsSafeFolderName(const wxString& name)
{
    // "Wait..." and "Quest: Part 2" are ordinary names; only these leave or name the parent.
    if (name.empty() || name == u"." || name == u"..")
        return false;
    for (char16_t c : name) {
        if (c < 0x20 || c == 0x7f || c == u'/' || c == u'\\')
            return false;
    }
    return true;
}

bool SetAppIdentity(const wxString& companyName, const wxString& gameName, const wxString& fallbackName)
{
    // Dropping only the refused level would put the game's files among those of every other game
    // of its company: a refused company or game name gives up both for the fallback folder.
    const bool namesUsable = IsUsableName(companyName) && IsUsableName(gameName);
    const bool fallbackUsable = IsUsableName(fallbackName);
    const wxString company = namesUsable ? companyName : wxString();
    const wxString game = namesUsable ? gameName : wxString();
    const wxString fallback = fallbackUsable ? fallbackName : wxString();
    if (!namesUsable || !fallbackUsable) {
        wxString folder;
        if (company.empty() && game.empty())
            folder = wxString(u"GloamcrestStudio/") + fallback + u'/';
        if (!company.empty())
            folder += company + u'/';
        if (!game.empty())
            folder += game + u'/';
        LogAt(eLogError,
              u"Refused the names of the user folder (company '%s', game '%s', game file '%s'); the "
              u"game's files go to '%s'.",
              companyName, gameName, fallbackName, folder);
    }
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    s_settings.m_companyName = company;
    s_settings.m_gameName = game;
    s_settings.m_fallbackName = fallback;
    return namesUsable && fallbackUsable;
}

void SetUseLocalAppData(bool local)
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    s_settings.m_bUseLocalAppData = local;
}

void SetEditorMode(bool editor)
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    s_settings.m_bEditorMode = editor;
}

wxString TStandardPaths::GetUserConfigDir() const
{
    return MakeUserDir();
}

wxString TStandardPaths::GetUserLogDir() const
{
    return MakeUserDir();
}

wxString TStandardPaths::GetSavegameDir() const
{
    return GetUserConfigDir() + u"Savegames";
}

wxString TStandardPaths::GetDataDir(bool useCurrentDirectory) const
{
    if (useCurrentDirectory && !ContainersActive() && !GetSettings().m_bEditorMode)
        return GetCwd();
    return GetBasePath();
}

wxString TStandardPaths::GetTempDir() const
{
    return GetPrivateTempDir();
}

wxString TStandardPaths::GetExecutableDir() const
{
    return GetBasePath();
}

wxString TStandardPaths::GetAppDataDir() const
{
    return GetAppDataFolder();
}
