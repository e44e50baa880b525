#pragma once
// Questions about the machine and the process: the per-user folders, the
// program's folder, the temporary folder (and a private folder inside it for
// the engine's own temporary files), processors, the time; the plain-text
// clipboard; shared libraries loaded by name.

#include <cstdint>
#include <ctime>

#include "baselib/wxstring.h"

/// Shell folder numbers the engine asks for.
constexpr int kFolderAppData = 26;      ///< per-user roaming application data
constexpr int kFolderLocalAppData = 28; ///< per-user local application data

/// kFolderAppData: the XDG configuration folder; kFolderLocalAppData: the XDG data
/// folder; in the engine's path form; empty for other numbers or without a home.
wxString GetSpecialFolder(int folder);
wxString GetAppDataFolder();
wxString GetLocalAppDataFolder();
/// The folder holding the program, ending with a separator; empty when unknown.
wxString GetBasePath();
/// The first of $TMPDIR, $TMP, $TEMP and "/tmp" that names a folder, else "."; "/" appended.
wxString GetTempDir();
/// A folder of mode 0700 made once per process inside GetTempDir (or the user's runtime
/// folder), ending with "/", for the engine's temporary files; empty (logged) when none
/// can be made. Thread-safe.
wxString GetPrivateTempDir();
/// Removes the private temporary folder with the files in it, if it was made.
void RemovePrivateTempDir();
/// Removes the private temporary folder when nothing is left in it: the next GetPrivateTempDir
/// makes a new one. Work that made temporary files calls it once it removed them.
void ReleaseEmptyPrivateTempDir();
int GetProcessorCount();
/// Seconds since 1970.
int64_t GetTimeNow();
/// The local calendar time of now in a record of the calling thread, overwritten by its
/// next call; null when it cannot be converted.
const std::tm* GetLocalTimeNow();
/// Fills out with the local calendar time of time; out, or null on failure.
std::tm* ToLocalTime(int64_t time, std::tm* out);

/// Plain text on the system clipboard (SDL; needs the video subsystem).
class wxClipboard {
public:
    /// The plain-text format (the only one this clipboard carries).
    static constexpr int kFormatText = 1;

    bool Open() { return true; }
    void Clear() {}
    bool IsSupported(int /*format*/) const { return true; }
    /// Puts the UTF-8 form of text on the clipboard; false when the system refuses it.
    bool SetData(const wxString& text);
    /// The clipboard's text (empty when there is none); true.
    bool GetData(wxString& text);
    void Close() {}
};

/// The one clipboard object.
wxClipboard& GetClipboard();

/// A shared library held by its handle; owners Unload before destroying it.
class wxDynamicLibrary {
public:
    static constexpr int kOnlyIfLoaded = 0x40;
    static constexpr int kDefaultFlags = 104;

    wxDynamicLibrary() = default;
    /// Load(name, flags).
    explicit wxDynamicLibrary(const wxString& name, int flags = kDefaultFlags);
    /// Releases a held library.
    ~wxDynamicLibrary();
    wxDynamicLibrary(const wxDynamicLibrary&) = delete;
    wxDynamicLibrary& operator=(const wxDynamicLibrary&) = delete;

    /// With kOnlyIfLoaded only a library already in the process is taken. A held library is
    /// replaced (with an assertion) but not released, so addresses taken from it stay valid.
    /// True when a handle was obtained.
    bool Load(const wxString& name, int flags);
    /// The address of the exported name, or null; found (when given) tells which.
    void* GetSymbol(const wxString& name, bool* found = nullptr) const;
    /// Releases a held library; true when one was released.
    bool Unload();
    bool IsLoaded() const { return m_pHandle != nullptr; }
    /// Gives up the handle without releasing it.
    void* Detach();
    /// name followed by the system's library suffix (".so").
    static wxString CanonicalizeName(const wxString& name);
    static bool UnloadHandle(void* handle);
    static void* GetSymbolFromHandle(void* handle, const wxString& name);

private:
    void* m_pHandle = nullptr;
};
