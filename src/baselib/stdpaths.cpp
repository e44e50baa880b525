#include "baselib/stdpaths.h"

#include <mutex>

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

TPathSettings GetSettings()
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    return s_settings;
}

/// The name itself when it is safe; otherwise logged and empty.
wxString CheckedName(const wxString& name, bool& accepted)
{
    if (name.empty() || IsSafeFolderName(name))
        return name;
    LogAt(eLogError, u"Refused '%s' as the name of a user folder.", name);
    accepted = false;
    return {};
}

/// The per-user folder; creation failures are logged with message.
wxString MakeUserDir(const char16_t* message)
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
    if (!DirExists(path) && !MakeDirectoryPath(path, 511))
        LogAt(eLogError, message, path);
    return path;
}

} // namespace

bool IsSafeFolderName(const wxString& name)
{
    if (name.empty() || name == u"." || name.find(u"..") != wxString::npos)
        return false;
    for (char16_t c : name) {
        if (c < 0x20 || c == 0x7f || c == u'/' || c == u'\\' || c == u':')
            return false;
    }
    return true;
}

bool SetAppIdentity(const wxString& companyName, const wxString& gameName, const wxString& fallbackName)
{
    bool accepted = true;
    const wxString company = CheckedName(companyName, accepted);
    const wxString game = CheckedName(gameName, accepted);
    const wxString fallback = CheckedName(fallbackName, accepted);
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    s_settings.m_companyName = company;
    s_settings.m_gameName = game;
    s_settings.m_fallbackName = fallback;
    return accepted;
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
    return MakeUserDir(u"cannot create directory (%s) for config");
}

wxString TStandardPaths::GetUserLogDir() const
{
    return MakeUserDir(u"cannot create directory (%s) for logfile");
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
