/*
 * Answers questions about the machine through SDL, the C library and the platform layer,
 * converting narrow text to wxString at the border. The private temporary folder is state shared
 * between threads: it is made on first request, remembered under its mutex and forgotten again
 * when it is removed, so a later request makes a fresh one. The library wrapper owns a single
 * handle, and its member functions reach the same platform calls as the static ones that work on a
 * bare handle.
 */
#include "baselib/sysinfo.h"

#include <cstdlib>
#include <mutex>

#include <SDL_clipboard.h>
#include <SDL_cpuinfo.h>
#include <SDL_filesystem.h>
#include <SDL_stdinc.h>

#include "baselib/log.h"
#include "baselib/wxfile.h"
#include "platform/dynlib.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/localtime.h"

namespace {

std::mutex s_privateTempMutex;
wxString s_privateTempDir; ///< guarded by s_privateTempMutex

wxString MakePrivateFolder(const wxString& parent)
{
    // No parent means no candidate place; the empty answer lets GetPrivateTempDir go on to its
    // next choice.
    if (parent.empty())
        return {};
    const std::string native = PlatformMakePrivateFolder(ToSystemPath(parent), "qj-");
    return native.empty() ? wxString() : FromUTF8(native) + u"/";
}

} // namespace

wxString GetSpecialFolder(int folder)
{
    std::string path;
    if (folder == kFolderAppData)
        path = PlatformConfigHome();
    else if (folder == kFolderLocalAppData)
        path = PlatformDataHome();
    return path.empty() ? wxString() : FromSystemPath(path);
}

wxString GetAppDataFolder()
{
    return GetSpecialFolder(kFolderAppData);
}

wxString GetLocalAppDataFolder()
{
    return GetSpecialFolder(kFolderLocalAppData);
}

wxString GetBasePath()
{
    char* base = SDL_GetBasePath();
    if (!base)
        return {};
    wxString path = FromSystemPath(base);
    // SDL hands the buffer over to the caller, so it is released with SDL_free once the path has
    // been converted.
    SDL_free(base);
    // An unknown folder stays empty instead of becoming a lone separator, which would look like a
    // root.
    if (!path.empty() && path.back() != u'\\')
        path += u'\\';
    return path;
}

wxString GetTempDir()
{
    wxString answer;
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(name);
        // A variable that is unset, empty or names no existing folder is passed over: with TMPDIR
        // naming a missing folder and TMP set to an existing /var/tmp, the answer is /var/tmp/.
        if (value && *value && DirExists(FromUTF8(value))) {
            answer = FromUTF8(value);
            break;
        }
    }
    if (answer.empty())
        answer = DirExists(u"/tmp") ? u"/tmp" : u".";
    answer += u'/';
    return answer;
}

wxString GetPrivateTempDir()
{
    std::lock_guard<std::mutex> lock(s_privateTempMutex);
    // Both places are tried under the lock, so threads asking at the same time share one folder. A
    // failure is not remembered: the next call tries again, and logs again if it fails.
    if (s_privateTempDir.empty()) {
        s_privateTempDir = MakePrivateFolder(GetTempDir());
        if (s_privateTempDir.empty())
            s_privateTempDir = MakePrivateFolder(FromUTF8(PlatformUserRuntimeFolder()));
        if (s_privateTempDir.empty())
            LogAt(eLogError, u"cannot create a private temporary folder in %s", DisplayPath(GetTempDir()));
    }
    return s_privateTempDir;
}

void RemovePrivateTempDir()
{
    std::lock_guard<std::mutex> lock(s_privateTempMutex);
    if (s_privateTempDir.empty())
        return;
    TPlatformDir listing;
    if (listing.Open(ToUTF8(s_privateTempDir))) {
        TPlatformDirEntry entry;
        while (listing.Next(entry)) {
            // Subfolders are not entered or removed; one left inside keeps the folder from being
            // removed below, which ends in the warning.
            if (entry.m_eType != ePlatformEntryFolder)
                PlatformRemoveFile(ToUTF8(s_privateTempDir) + entry.m_name);
        }
    }
    if (!PlatformRemoveFolder(ToUTF8(s_privateTempDir)))
        LogAt(eLogWarning, u"cannot remove the temporary folder %s", DisplayPath(s_privateTempDir));
    // Forgotten even when the removal failed, so the next GetPrivateTempDir makes a new folder
    // rather than handing out this one.
    s_privateTempDir.clear();
}

void ReleaseEmptyPrivateTempDir()
{
    std::lock_guard<std::mutex> lock(s_privateTempMutex);
    // Only an empty folder can be removed; one that still holds a file stays as it is.
    if (!s_privateTempDir.empty() && PlatformRemoveFolder(ToUTF8(s_privateTempDir)))
        s_privateTempDir.clear();
}

int GetProcessorCount()
{
    return SDL_GetCPUCount();
}

int64_t GetTimeNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}

const std::tm* GetLocalTimeNow()
{
    thread_local std::tm record{};
    return PlatformToLocalTime(GetTimeNow(), record) ? &record : nullptr;
}

std::tm* ToLocalTime(int64_t time, std::tm* out)
{
    if (!out)
        return nullptr;
    return PlatformToLocalTime(time, *out) ? out : nullptr;
}

// ---------------------------------------------------------------------------
// wxClipboard

bool wxClipboard::SetData(const wxString& text)
{
    return SDL_SetClipboardText(ToUTF8(text).c_str()) == 0;
}

bool wxClipboard::GetData(wxString& text)
{
    // SDL allocates the text it returns. A null becomes an empty string, so text never keeps its
    // old content, and SDL_free accepts null.
    char* clip = SDL_GetClipboardText();
    text = clip ? FromUTF8(clip) : wxString();
    SDL_free(clip);
    return true;
}

wxClipboard& GetClipboard()
{
    static wxClipboard clipboard;
    return clipboard;
}

// ---------------------------------------------------------------------------
// wxDynamicLibrary

wxDynamicLibrary::wxDynamicLibrary(const wxString& name, int flags)
{
    Load(name, flags);
}

wxDynamicLibrary::~wxDynamicLibrary()
{
    Unload();
}

bool wxDynamicLibrary::Load(const wxString& name, int flags)
{
    // A held library is replaced without being released: addresses taken from it stay valid.
    if (m_pHandle)
        QJ_ASSERT(m_pHandle == nullptr);
    // Of flags only the kOnlyIfLoaded bit is looked at. The default 104 is 64 + 32 + 8 and
    // contains that bit (0x40 is 64), so a load with default flags takes only a library already in
    // the process.
    m_pHandle = PlatformLibraryLoad(ToUTF8(name), (flags & kOnlyIfLoaded) != 0);
    return m_pHandle != nullptr;
}

void* wxDynamicLibrary::GetSymbol(const wxString& name, bool* found) const
{
    void* address = GetSymbolFromHandle(m_pHandle, name);
    // found just mirrors the address: an exported name whose address is null counts as not found.
    if (found)
        *found = address != nullptr;
    return address;
}

bool wxDynamicLibrary::Unload()
{
    if (!m_pHandle)
        return false;
    const bool released = PlatformLibraryUnload(m_pHandle);
    // The handle is dropped even when the platform reports a failure, so the destructor does not
    // try to release it a second time.
    m_pHandle = nullptr;
    return released;
}

void* wxDynamicLibrary::Detach()
{
    // With the member cleared, the destructor has nothing to release; the caller now owns the
    // handle and can give it to UnloadHandle.
    void* handle = m_pHandle;
    m_pHandle = nullptr;
    return handle;
}

wxString wxDynamicLibrary::CanonicalizeName(const wxString& name)
{
    return name + FromUTF8(PlatformLibrarySuffix());
}

bool wxDynamicLibrary::UnloadHandle(void* handle)
{
    return PlatformLibraryUnload(handle);
}

void* wxDynamicLibrary::GetSymbolFromHandle(void* handle, const wxString& name)
{
    return PlatformLibrarySymbol(handle, ToUTF8(name).c_str());
}
