/*
 * Resolves paths that end in a container suffix to members of composed files and treats other
 * paths as plain files. Opening a member goes through ParseVirtualPath, FindContainer and then the
 * container's own load with the member index. The managers live in one registry whose mutex is
 * held for swaps and lookups but not for loading, so a pointer handed out is good only until its
 * manager is replaced. InitMainComposedFile comes first: InitContainers and InitListedContainers
 * do nothing until it has found a composed main file.
 */
#include "baselib/virtualpath.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/memfile.h"
#include "baselib/process.h"
#include "baselib/stdpaths.h"
#include "baselib/sysinfo.h"
#include "baselib/wxfile.h"
#include "baselib/xmlCommon.h"

namespace {

/// Container numbers are written in three digits.
constexpr int32_t kMaxParts = 1000;

using TManagers = std::vector<std::unique_ptr<TComposedFile>>;

/// The process-wide registry. Filled on the main thread before loading starts; the mutex
/// keeps lookups clean when a test or a reload replaces managers. Managers are initialised
/// outside the mutex, because their callbacks may look paths up again.
struct TRegistry {
    std::mutex m_mutex;
    // The main, savegame and game managers are never null: they start as empty objects and are
    // only ever swapped for other objects, so lookups return them without a test.
    std::unique_ptr<TComposedFile> m_pMain = std::make_unique<TComposedFile>();
    std::unique_ptr<TComposedFile> m_pSavegame = std::make_unique<TComposedFile>();
    std::unique_ptr<TComposedFile> m_pGame = std::make_unique<TComposedFile>();
    TManagers m_scenes;
    TManagers m_characters;
    TManagers m_interfaces;
    // Paths number these from 1, unlike the part lists, which count from 0.
    TManagers m_listed;
    // Movie parts have no managers; their file names are made from this path by replacing its
    // extension.
    wxString m_movieBase;
    // Atomic because it is read and written without m_mutex in several places.
    std::atomic<bool> m_bActive{false};

    std::mutex m_temporaryMutex;
    std::vector<std::string> m_temporaryFiles; ///< UTF-8, guarded by m_temporaryMutex

    std::mutex m_passwordMutex;
    TContainerPasswords m_passwords; ///< guarded by m_passwordMutex
};

TRegistry& ContainerRegistry()
{
    // Built on first use, which the language makes thread-safe, so it is ready whichever caller
    // comes first.
    static TRegistry registry;
    return registry;
}

// A count of zero or less gives an empty list. The result of Init is not looked at: a part that
// fails keeps its place, so the parts after it still match their numbers.
TManagers MakeParts(int32_t count, const wxString& path, const wxString& password, const char16_t* what)
{
    if (count > kMaxParts) {
        LogAt(eLogWarning, u"%d %s part files were asked for; only the first %d are used.", count, what,
              kMaxParts);
        count = kMaxParts;
    }
    TManagers parts;
    for (int32_t i = 0; i < count; ++i) {
        parts.push_back(std::make_unique<TComposedFile>());
        // A lone part is initialised with -1 instead of 0, while three parts get 0, 1 and 2.
        parts.back()->Init(path, password, count == 1 ? -1 : i);
    }
    return parts;
}

/// The part of path that may hold a container suffix: the text after its last ".".
std::u16string_view ExtensionPart(const wxString& path)
{
    const size_t dot = path.rfind(u'.');
    // The view points into path, which must outlive it. Without a dot the whole path is searched
    // for a suffix.
    return dot == wxString::npos ? std::u16string_view(path) : std::u16string_view(path).substr(dot + 1);
}

int32_t ReadNumber(std::u16string_view field)
{
    long value = 0;
    wxString(field).ToLong(&value);
    // The fields are at most six characters wide, so the value fits the narrower type.
    return int32_t(value);
}

TComposedFile* FindPart(const TManagers& parts, int32_t number)
{
    if (number >= 0 && size_t(number) < parts.size())
        return parts[size_t(number)].get();
    // -1 stands for the only part and is answered just when the list holds exactly one; with three
    // parts it finds nothing.
    if (number == -1 && parts.size() == 1)
        return parts[0].get();
    return nullptr;
}

/// A part path of the movie base path; empty when there is none.
wxString MoviePartPath(const TVirtualPath& parsed, const char16_t* format)
{
    TRegistry& registry = ContainerRegistry();
    std::lock_guard<std::mutex> lock(registry.m_mutex);
    // The number is tested because a negative one would put a sign into the file extension.
    if (parsed.m_iKind != eComposedMovie || parsed.m_iNumber < 0 || registry.m_movieBase.empty())
        return {};
    // Part 7 with a format of "qm" and three digits gives the extension qm007.
    return ReplaceFileExtension(registry.m_movieBase, wxString::Format(format, static_cast<long>(parsed.m_iNumber)));
}

bool IsSafeTemporaryName(const wxString& text)
{
    // Two dots in a row are refused anywhere, even in "a..b". Empty text passes, so a file may go
    // without an extension.
    return text.find_first_of(u"/\\") == wxString::npos && text.find(u"..") == wxString::npos;
}

} // namespace

void SetContainerPasswords(const TContainerPasswords& passwords)
{
    TRegistry& registry = ContainerRegistry();
    std::lock_guard<std::mutex> lock(registry.m_passwordMutex);
    registry.m_passwords = passwords;
}

TContainerPasswords GetContainerPasswords()
{
    TRegistry& registry = ContainerRegistry();
    std::lock_guard<std::mutex> lock(registry.m_passwordMutex);
    // The copy is made before the lock is released, so the caller gets one consistent set even
    // when another thread replaces the passwords.
    return registry.m_passwords;
}

bool InitMainComposedFile(const wxString& path, const wxString& password)
{
    // The flag follows the file's first bytes and not the result of Init: a path that is no
    // composed file switches containers off again, and Init runs either way.
    ContainerRegistry().m_bActive = IsComposedFile(path);
    return GetMainComposedFile()->Init(path, password, -1);
}

void InitContainers(const wxString& password, int32_t gameCount, const wxString& gamePath, int32_t sceneCount,
                    const wxString& scenePath, int32_t characterCount, const wxString& characterPath,
                    int32_t interfaceCount, const wxString& interfacePath, int32_t movieCount,
                    const wxString& moviePath)
{
    TRegistry& registry = ContainerRegistry();
    if (!registry.m_bActive)
        return;
    // The count only acts as a switch here: one game manager is initialised, whatever the number
    // above 0.
    if (gameCount > 0)
        registry.m_pGame->Init(gamePath, password, -1);
    TManagers scenes = MakeParts(sceneCount, scenePath, password, u"scene");
    TManagers characters = MakeParts(characterCount, characterPath, password, u"character");
    TManagers interfaces = MakeParts(interfaceCount, interfacePath, password, u"interface");
    {
        std::lock_guard<std::mutex> lock(registry.m_mutex);
        // The old managers leave with the locals, after the lock is released.
        registry.m_scenes.swap(scenes);
        registry.m_characters.swap(characters);
        registry.m_interfaces.swap(interfaces);
        // With no movies asked for, a base path set earlier stays in place.
        if (movieCount > 0)
            registry.m_movieBase = moviePath;
    }
}

void InitListedContainers(const wxString& password, const std::vector<TUTF8String>& paths)
{
    TRegistry& registry = ContainerRegistry();
    if (!registry.m_bActive)
        return;
    TManagers listed;
    for (const TUTF8String& path : paths) {
        listed.push_back(std::make_unique<TComposedFile>());
        // A path whose Init fails still takes its place in the list, because members refer to
        // containers by position: the second path is number 2 even when the first cannot be
        // opened.
        listed.back()->Init(path.ToPath(), password, -2);
    }
    std::lock_guard<std::mutex> lock(registry.m_mutex);
    registry.m_listed.swap(listed);
}

bool InitSavegameComposedFile(const wxString& path, const wxString& password)
{
    TComposedFile* savegame;
    {
        std::lock_guard<std::mutex> lock(ContainerRegistry().m_mutex);
        // Only the pointer is fetched under the lock. Init may look paths up again, and the mutex
        // is not recursive, so holding it there would block the thread on itself.
        savegame = ContainerRegistry().m_pSavegame.get();
    }
    return savegame->Init(path, password, -1);
}

bool IsComposedFile(const wxString& path)
{
    wxFile file;
    uint8_t magic[sizeof(kComposedMagic)];
    // The order of the tests matters: the bytes are compared only after a full read, so a file
    // shorter than the magic answers false and uninitialised bytes are not looked at.
    return file.Open(path, wxFile::eOpenRead) && file.Read(magic, sizeof(magic)) == sizeof(magic) &&
           std::memcmp(magic, kComposedMagic, sizeof(magic)) == 0;
}

bool ContainersActive()
{
    return ContainerRegistry().m_bActive;
}

TComposedFile* GetMainComposedFile()
{
    std::lock_guard<std::mutex> lock(ContainerRegistry().m_mutex);
    return ContainerRegistry().m_pMain.get();
}

void DeleteContainerArrays()
{
    // Declared before the lock and therefore destroyed after it is released, when they hold the
    // old managers. The main, savegame, game and listed managers stay, as do the movie base path
    // and the active flag.
    TManagers scenes;
    TManagers characters;
    TManagers interfaces;
    TRegistry& registry = ContainerRegistry();
    std::lock_guard<std::mutex> lock(registry.m_mutex);
    registry.m_scenes.swap(scenes);
    registry.m_characters.swap(characters);
    registry.m_interfaces.swap(interfaces);
}

void ResetContainerRegistry()
{
    TRegistry& registry = ContainerRegistry();
    TManagers scenes;
    TManagers characters;
    TManagers interfaces;
    TManagers listed;
    // The empty replacements are made before the lock is taken and swapped in, so no lookup meets
    // a null pointer. The old managers are destroyed on return, and pointers fetched from the
    // registry earlier are dead from then on.
    std::unique_ptr<TComposedFile> main = std::make_unique<TComposedFile>();
    std::unique_ptr<TComposedFile> savegame = std::make_unique<TComposedFile>();
    std::unique_ptr<TComposedFile> game = std::make_unique<TComposedFile>();
    std::lock_guard<std::mutex> lock(registry.m_mutex);
    registry.m_scenes.swap(scenes);
    registry.m_characters.swap(characters);
    registry.m_interfaces.swap(interfaces);
    registry.m_listed.swap(listed);
    registry.m_pMain.swap(main);
    registry.m_pSavegame.swap(savegame);
    registry.m_pGame.swap(game);
    registry.m_movieBase.clear();
    // The passwords and the list of temporary files are not part of the reset.
    registry.m_bActive = false;
}

// Reads the suffix by position, counted from the end of the path, so whatever stands before it
// does not matter. out is written only when the result is true.
bool ParseVirtualPath(const wxString& path, TVirtualPath& out)
{
    const std::u16string_view ext = ExtensionPart(path);
    const size_t n = ext.size();
    if (n < 13 || ext[n - 1] != u'#')
        return false;

    // Listed forms: "#NNN#IIIIII#" or "#NNNN#IIIIII#"; the typed form has "#" 11 from the end.
    const bool listedShort = ext[n - 12] == u'#';
    // The second test keeps the typed form out: "#s#003#00042#" also has its first "#" 13 from the
    // end, but another one 11 from the end.
    const bool listedLong = ext[n - 13] == u'#' && ext[n - 11] != u'#';
    if (listedShort || listedLong) {
        // "#002#000015#" gives number 2 and index 15; the long form has room for a fourth digit in
        // the number.
        const std::u16string_view number = listedShort ? ext.substr(n - 11, 3) : ext.substr(n - 12, 4);
        const std::u16string_view index = ext.substr(n - 7, 6);
        // An "m" at the start of the index field marks a movie, which is the whole container and
        // not a member, so its index is set to 0.
        const bool movie = index[0] == u'm';
        out.m_iNumber = ReadNumber(number);
        out.m_iKind = movie ? eComposedListedMovie : eComposedListed;
        out.m_iIndex = movie ? 0 : ReadNumber(index);
        return true;
    }

    if (ext[n - 13] != u'#')
        return false;
    static constexpr std::u16string_view kLetters = u"zscmgio";
    // The letter's position is the kind itself, so the order of kLetters must match the eComposed
    // constants. "#s#003#00042#" gives kind 1, number 3 and index 42.
    const size_t kind = kLetters.find(ext[n - 12]);
    if (kind == std::u16string_view::npos)
        return false;
    out.m_iKind = int32_t(kind);
    out.m_iNumber = ReadNumber(ext.substr(n - 10, 3));
    out.m_iIndex = ReadNumber(ext.substr(n - 6, 5));
    return true;
}

wxString DisplayVirtualPath(const wxString& path)
{
    // A member shows the name it has in its container, without the suffix that says where it
    // lies; one named by a rooted path is a file of this machine (a container's project, named
    // after the container) and shows natively.
    TVirtualPath parsed;
    if (!ParseVirtualPath(path, parsed))
        return DisplayPath(path);
    const std::u16string_view ext = ExtensionPart(path);
    // Parsing succeeded, so at least 13 characters are there. Only the short listed form has a "#"
    // 12 from the end: "hat.png#002#000015#" loses 12 characters and "hat.png#s#003#00042#" loses
    // 13, and both leave "hat.png".
    const size_t suffix = ext[ext.size() - 12] == u'#' ? 12 : 13;
    const wxString name = path.Mid(0, int(path.size() - suffix));
    // A path that is nothing but a suffix has no name to show, so it is shown whole.
    if (name.empty())
        return path;
    return name.starts_with(u"\\") ? DisplayPath(name) : name;
}

TComposedFile* FindContainer(const TVirtualPath& path)
{
    TRegistry& registry = ContainerRegistry();
    std::lock_guard<std::mutex> lock(registry.m_mutex);
    switch (path.m_iKind) {
    case eComposedMain:
        return registry.m_pMain.get();
    case eComposedScene:
        return FindPart(registry.m_scenes, path.m_iNumber);
    case eComposedCharacter:
        return FindPart(registry.m_characters, path.m_iNumber);
    case eComposedInterface:
        return FindPart(registry.m_interfaces, path.m_iNumber);
    case eComposedSavegame:
        return registry.m_pSavegame.get();
    case eComposedGame:
        return registry.m_pGame.get();
    case eComposedListed:
    case eComposedListedMovie:
        // Number 1 is the first element; 0 and numbers past the end find nothing.
        if (path.m_iNumber >= 1 && size_t(path.m_iNumber) <= registry.m_listed.size())
            return registry.m_listed[size_t(path.m_iNumber) - 1].get();
        return nullptr;
    // Typed movie parts end up here too: they have no manager and are reached through
    // GetMovieContainerPath.
    default:
        return nullptr;
    }
}

namespace {

// Opens the member a virtual path names through load, with the log lines of a missing container
// and of a member that does not open.
template <class Load>
bool LoadMember(const wxString& path, const TVirtualPath& parsed, Load load)
{
    TComposedFile* container = FindContainer(parsed);
    if (!container) {
        LogAt(eLogError, u"Could not find container for file '%s'", path);
        return false;
    }
    // FindContainer has released the registry's mutex by now, so loading may resolve further
    // paths.
    const bool ok = load(*container);
    if (!ok)
        LogAt(eLogError, u"Could not open file '%s' in container '%s'", path, DisplayPath(container->GetPath()));
    return ok;
}

} // namespace

bool OpenFile(TFile& file, const wxString& path)
{
    TVirtualPath parsed;
    if (ParseVirtualPath(path, parsed))
        return LoadMember(path, parsed, [&](TComposedFile& container) {
            return container.LoadFile(file, path, parsed.m_iIndex);
        });
    // An empty path fails without a log line, unlike a file that does not open.
    if (path.empty())
        return false;
    file.SetVirtualPath(path);
    const bool ok = file.Open(path);
    if (!ok)
        LogAt(eLogError, u"%s could not be opened", DisplayPath(path));
    return ok;
}

bool OpenMemoryFile(TMemoryFile& memory, const wxString& path)
{
    TVirtualPath parsed;
    if (ParseVirtualPath(path, parsed))
        return LoadMember(path, parsed, [&](TComposedFile& container) {
            return container.LoadIntoMemory(memory, path, parsed.m_iIndex);
        });

    wxFile input;
    if (!input.Open(path, wxFile::eOpenRead)) {
        LogAt(eLogError, u"Could not open file '%s'", DisplayPath(path));
        return false;
    }
    const int64_t length = input.Length();
    // From here on the caller's earlier content is gone even if the call fails; a file that could
    // not be opened has left it untouched.
    memory.Free();
    // The length is checked before it is narrowed: 3221225472 bytes would otherwise turn into a
    // negative int32_t. The allocation is tried only once the length has passed.
    if (length < 0 || length > INT32_MAX || !memory.Allocate(int32_t(length))) {
        LogAt(eLogError, u"Memory for memory file '%s' with length %d could not be reserved", DisplayPath(path),
              static_cast<long long>(length));
        return false;
    }
    int64_t total = 0;
    // One Read may bring less than was asked for, so the rest is requested until the length is
    // reached: 10 bytes may arrive as 6 and then 4. A read of 0 ends the loop early and is caught
    // by the length test below.
    while (total < length) {
        const size_t got = input.Read(memory.GetData() + total, size_t(length - total));
        if (got == 0)
            break;
        total += int64_t(got);
    }
    input.Close();
    if (total < length) {
        // The file shrank while it was read; half a file is no file.
        memory.Free();
        LogAt(eLogError, u"Could not read file '%s': %lld of %lld bytes.", path, static_cast<long long>(total),
              static_cast<long long>(length));
        return false;
    }
    return true;
}

bool VirtualFileExists(const wxString& path)
{
    // While containers are active, a "#" anywhere in the path is enough for a yes. Nothing is
    // looked up, so a missing member comes to light only when it is opened.
    if (ContainersActive() && path.find(u'#') != wxString::npos)
        return true;
    return FileExists(path);
}

bool GetMovieContainerPath(const wxString& virtualPath, wxString& path, bool* archive)
{
    TVirtualPath parsed;
    if (!ParseVirtualPath(virtualPath, parsed))
        return false;
    // A listed movie is a container file of its own, so its path is answered with archive false; a
    // numbered part file is answered with archive true. Both outputs are written only on success.
    if (parsed.m_iKind == eComposedListedMovie) {
        TComposedFile* container = FindContainer(parsed);
        if (!container)
            return false;
        path = container->GetPath();
        if (archive)
            *archive = false;
        return true;
    }
    const wxString part = MoviePartPath(parsed, u"qm%03ld");
    if (part.empty())
        return false;
    path = part;
    if (archive)
        *archive = true;
    return true;
}

bool ToggleMovieContainerHeader(const wxString& virtualPath, wxString& path, const wxString& password)
{
    TVirtualPath parsed;
    if (!ParseVirtualPath(virtualPath, parsed))
        return false;
    // Listed movies stop here with false, because MoviePartPath answers only for the typed movie
    // kind, and no file is touched.
    const wxString part = MoviePartPath(parsed, u"qm%03d");
    if (part.empty())
        return false;
    // path is set before the file is changed, so the caller knows which file was meant even when
    // the result is false.
    path = part;
    return ScrambleFileHead(part, password);
}

bool ToggleMovieContainerHeader(const wxString& virtualPath, const wxString& password)
{
    wxString path;
    return ToggleMovieContainerHeader(virtualPath, path, password);
}

wxString MakeTemporaryFilePath(const wxString& name, const wxString& extension)
{
    // The name comes from data; it must not lead out of the private folder.
    if (!IsSafeTemporaryName(name) || !IsSafeTemporaryName(extension)) {
        LogAt(eLogError, u"Refused temporary file name '%s%s'.", name, extension);
        return {};
    }
    const wxString folder = TStandardPaths().GetTempDir();
    if (folder.empty())
        return {};
    const wxString path = NormalizedPath(folder + name + extension);
    TRegistry& registry = ContainerRegistry();
    std::lock_guard<std::mutex> lock(registry.m_temporaryMutex);
    // Only a path is made here, not a file, so the entry may name a file that never comes to
    // exist. The same name and extension give the same path again while the folder lasts; asking
    // twice records it twice.
    registry.m_temporaryFiles.push_back(ToUTF8(path));
    return path;
}

void DeleteTemporaryFiles()
{
    std::vector<std::string> files;
    {
        TRegistry& registry = ContainerRegistry();
        std::lock_guard<std::mutex> lock(registry.m_temporaryMutex);
        // Taking the whole list out lets the files be removed without holding the lock; a path
        // recorded meanwhile waits for the next call.
        files.swap(registry.m_temporaryFiles);
    }
    for (const std::string& file : files)
        RemoveFile(FromUTF8(file));
    // The private folder was made for such files: it does not outlast them.
    if (!files.empty())
        ReleaseEmptyPrivateTempDir();
}

bool ExtractToTemporaryFile(const wxString& virtualPath, const wxString& namePath, wxString& path)
{
    TVirtualPath parsed;
    if (!ParseVirtualPath(virtualPath, parsed))
        return false;
    TComposedFile* container = FindContainer(parsed);
    if (!container)
        return false;
    const wxFileName name(namePath);
    const wxString fullName = name.GetFullName();
    const size_t dot = fullName.rfind(u'.');
    // The extension keeps its dot: "intro.final.ogg" gives ".ogg", and a name without a dot gives
    // an empty one.
    const wxString extension = dot == wxString::npos ? wxString() : wxString(fullName.substr(dot));
    // The member is chosen by the index in virtualPath alone; namePath only supplies the name and
    // extension handed on for the extracted file.
    return container->Extract(parsed.m_iIndex, path, name.GetName(), extension);
}
