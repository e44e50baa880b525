/*
 * Puts the engine's backslash-separated paths, files, text files and folder listings on top of the
 * platform layer's UTF-8 calls. Path strings stay in wxString and are converted at the point where
 * a Platform function needs them. wxFile owns one descriptor, with -1 meaning closed, and its
 * reads, writes and seeks turn failure into 0 or -1. wxTextFile keeps its lines in memory and
 * moves them through a wxFile. wxFileName edits a path string, though GetPath and the methods
 * built on it also look at the disk. wxDir needs Open, then GetFirst, then GetNext, because
 * GetFirst stores the pattern and filter that GetNext applies.
 */
#include "baselib/wxfile.h"

#include <cerrno>
#include <cstring>

#include <algorithm>

#include "baselib/log.h"
#include "platform/fs.h"

namespace {

// Whole text files beyond this are not the engine's text files; they are refused
// instead of being read into memory.
constexpr int64_t kMaxTextFileBytes = 64ll << 20;
// Deeper folder trees are taken for a link loop.
constexpr int kMaxFolderDepth = 64;

// A network path loses one of its two leading backslashes to NormalizePath; the
// system gets it back.
std::string QueryPath(const wxString& path)
{
    // Each path rooted at a single backslash gets a second one, so "\server\share" becomes
    // "\\server\share". A path that already starts with two, or is shorter than three characters,
    // passes unchanged.
    if (path.size() >= 3 && path[0] == u'\\' && path[1] != u'\\')
        return ToUTF8(u"\\" + path);
    return ToUTF8(path);
}

// A backslash wins even when a slash stands further right: in "a\b/c" the result is 1. The slash
// counts only in a path without backslashes.
size_t LastSeparator(const wxString& path)
{
    const size_t backslash = path.rfind(u'\\');
    return backslash != wxString::npos ? backslash : path.rfind(u'/');
}

// The last of the letters a, w and r decides and other characters are ignored, so "rb" reads and
// "wb" creates. A null or empty mode reads.
ePlatformOpen ModeFromLetters(const char* mode)
{
    ePlatformOpen open = ePlatformOpenRead;
    for (const char* c = mode ? mode : ""; *c; ++c) {
        if (*c == 'a')
            open = ePlatformOpenWriteExisting;
        else if (*c == 'w')
            open = ePlatformOpenWriteCreate;
        else if (*c == 'r')
            open = ePlatformOpenRead;
    }
    return open;
}

void CollectFiles(const wxString& folder, std::vector<wxString>& list, const wxString& base, int depth)
{
    // GetAllFiles starts at depth 0, so folders at depths 0 to 64 are listed. One at depth 65 is
    // skipped with a warning while the rest of the walk goes on.
    if (depth > kMaxFolderDepth) {
        LogAt(eLogWarning, u"folder tree too deep at %s", DisplayPath(folder));
        return;
    }
    wxDir dir;
    if (!dir.Open(folder))
        return;
    wxString name;
    // Subfolders come first, so their files precede this folder's own in the list. Each recursion
    // has its own wxDir and cannot disturb this position; the second GetFirst below reopens the
    // folder and so sees the entries this pass filtered out.
    for (bool found = dir.GetFirst(&name, u"*", eDirDirs); found; found = dir.GetNext(&name)) {
        const wxString nextBase = base.empty() ? wxFileName(folder + u"\\").GetFullPath() : base;
        CollectFiles(wxFileName(folder + u"\\" + name).GetFullPath(), list, nextBase, depth + 1);
    }
    for (bool found = dir.GetFirst(&name, u"*", eDirFiles); found; found = dir.GetNext(&name)) {
        // With an empty folder, joining would give "\name", a path at the root, so the bare name
        // is stored.
        if (folder.empty()) {
            list.push_back(name);
            continue;
        }
        wxString entry = wxFileName(folder + u"\\" + name).GetFullPath();
        if (!base.empty())
            entry.Replace(base, u"");
        list.push_back(entry);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Free path functions

std::string ToSystemPath(const wxString& path)
{
    return PlatformNativePath(ToUTF8(path));
}

std::string ResolveSystemPath(const wxString& path)
{
    return PlatformResolveExisting(ToUTF8(path));
}

wxString FromSystemPath(std::string_view native)
{
    wxString path = FromUTF8(native);
    NormalizePath(path);
    return path;
}

wxString DisplayPath(const wxString& path)
{
    // Only repeated forward slashes in the native form are merged, so "a//b" shows as "a/b". The
    // result is meant for messages; file calls take the path itself.
    const std::string native = ToSystemPath(path);
    std::string shown;
    shown.reserve(native.size());
    for (const char c : native)
        if (c != '/' || shown.empty() || shown.back() != '/')
            shown.push_back(c);
    return FromUTF8(shown);
}

void NormalizePath(wxString& path)
{
    // Slashes must be turned first: "a//b" and "a/\b" then both hold a double backslash, which the
    // second step merges.
    std::replace(path.begin(), path.end(), u'/', u'\\');
    path.Replace(u"\\\\", u"\\");
}

wxString NormalizedPath(const wxString& path)
{
    wxString copy = path;
    NormalizePath(copy);
    return copy;
}

bool DirExists(const wxString& path)
{
    return !path.empty() && PlatformIsFolder(QueryPath(path));
}

bool FileExists(const wxString& path)
{
    return !path.empty() && PlatformIsFile(QueryPath(path));
}

// The permission and flags arguments have no effect. This is the logging front of
// MakeDirectoryPathQuietly.
bool MakeDirectoryPath(const wxString& path, int /*permission*/, int /*flags*/)
{
    wxString failure;
    if (MakeDirectoryPathQuietly(path, failure))
        return true;
    LogAt(eLogError, u"Error creating directory %s", failure);
    return false;
}

// Cleans the path as text, then makes each absent level from the top down, since a folder needs
// its parent. "\a\b\..\c" is reduced to "\a\c", so "\a" and "\a\c" are made and "b" never is.
// failure is written only when false is returned, and levels made before the failure stay on disk.
bool MakeDirectoryPathQuietly(const wxString& path, wxString& failure)
{
    std::vector<std::string> pieces;
    SplitNarrow(pieces, ToUTF8(NormalizedPath(path)), '\\');
    size_t i = 0;
    while (i < pieces.size()) {
        if (i > 0 && pieces[i] == "..") {
            if (i == 1 && pieces[0].empty()) {
                // The root's parent is the root: an absolute path stays absolute.
                pieces.erase(pieces.begin() + 1);
                continue;
            }
            // The piece that followed ".." now sits before i and is not examined.
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i) - 1,
                         pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            continue;
        }
        // Doubled or trailing backslashes leave empty pieces, which are dropped. Piece 0 is spared
        // because an empty first piece marks an absolute path.
        if (i > 0 && pieces[i].empty()) {
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }

    std::string prefix;
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (k == 0)
            prefix = pieces[0];
        else
            prefix += "\\" + pieces[k];
        if (prefix.empty())
            continue; // the root of an absolute path
        const wxString level = FromUTF8(prefix);
        if (DirExists(level))
            continue;
        // Another process may have made it in the meantime; that is success too.
        if (!PlatformMakeFolder(QueryPath(level))) {
            // errno is saved at once because the DirExists query below may overwrite it.
            const int error = errno;
            if (!DirExists(level)) {
                // mkdir names a file in the way only as existing.
                failure = DisplayPath(level) + u": " +
                          (error == EEXIST ? wxString(u"a file, not a folder, is there")
                                           : FromUTF8(std::strerror(error)));
                return false;
            }
        }
    }
    return true;
}

wxString GetCwd()
{
    return FromSystemPath(PlatformGetCwd());
}

bool SetWorkingDirectory(const wxString& text)
{
    return SetWorkingDirectoryToPath(wxFileName(text));
}

// Appends to list without clearing it, so the results of several folders can be gathered in one
// list.
void GetAllFiles(const wxString& folder, std::vector<wxString>& list, const wxString& base)
{
    CollectFiles(folder, list, base, 0);
}

bool SetWorkingDirectoryToPath(const wxFileName& path)
{
    // For an existing folder this is the path itself, otherwise the part up to the last backslash.
    // A bare name that is no folder gives an empty string, and the call fails without touching the
    // working directory.
    const wxString folder = path.GetPath();
    return !folder.empty() && PlatformSetCwd(QueryPath(folder));
}

// ---------------------------------------------------------------------------
// wxFile

wxFile::wxFile(const wxString& path)
{
    Open(path, "rb");
}

wxFile::~wxFile()
{
    Close();
}

wxFile::wxFile(wxFile&& other) noexcept : m_fd(other.m_fd)
{
    // The source gives up the descriptor; otherwise its destructor would close the file under the
    // new owner.
    other.m_fd = -1;
}

wxFile& wxFile::operator=(wxFile&& other) noexcept
{
    // Without this test a self-move would close the descriptor and lose it.
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

// The previous file is closed before the new one is tried, so a failed Open leaves the object
// closed rather than on its old file.
bool wxFile::Open(const wxString& path, const char* mode)
{
    // Replacing an open descriptor without closing it would leak it.
    Close();
    m_fd = PlatformFileOpen(ToUTF8(path), ModeFromLetters(mode));
    return m_fd != -1;
}

bool wxFile::Open(const wxString& path, int kind)
{
    // Reading and writing together has no letter in ModeFromLetters, so this kind goes to the
    // platform directly.
    if (kind == eOpenReadWrite) {
        Close();
        m_fd = PlatformFileOpen(ToUTF8(path), ePlatformOpenReadWrite);
        return m_fd != -1;
    }
    return Open(path, kind == eOpenRead ? "rb" : kind == eOpenWrite ? "wb" : "r+b");
}

void wxFile::Close()
{
    if (m_fd != -1) {
        PlatformFileClose(m_fd);
        m_fd = -1;
    }
}

// Returns the bytes actually read, which may be fewer than count. End of file, an error, a closed
// file and a null buffer all give 0.
size_t wxFile::Read(void* buffer, size_t count)
{
    if (m_fd == -1 || !buffer || count == 0)
        return 0;
    const int64_t n = PlatformFileRead(m_fd, buffer, count);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t wxFile::Write(const void* buffer, size_t count)
{
    if (m_fd == -1 || !buffer || count == 0)
        return 0;
    const int64_t n = PlatformFileWrite(m_fd, buffer, count);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// The result counts UTF-8 bytes, not characters: one "é" returns 2.
size_t wxFile::Write(const wxString& text)
{
    const std::string utf8 = ToUTF8(text);
    return Write(utf8.data(), utf8.size());
}

bool wxFile::WriteLine(const wxString& text)
{
    const std::string utf8 = ToUTF8(text);
    if (!utf8.empty() && Write(utf8.data(), utf8.size()) != utf8.size())
        return false;
    return Write("\r\n", 2) == 2;
}

int64_t wxFile::Seek(int64_t offset, int origin)
{
    if (m_fd == -1)
        return -1;
    // Origin 0 is the start and 2 the end; every other value means the current position.
    return PlatformFileSeek(m_fd, offset, origin == 0 ? 0 : origin == 2 ? 2 : 1);
}

int64_t wxFile::Tell() const
{
    return m_fd == -1 ? -1 : PlatformFileSeek(m_fd, 0, 1);
}

size_t wxFile::ReadAt(void* buffer, size_t count, int64_t offset) const
{
    if (m_fd == -1 || !buffer || count == 0)
        return 0;
    const int64_t n = PlatformFileReadAt(m_fd, buffer, count, offset);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// A link count of 0 means that no name leads to the open file any more, as after another file was
// renamed over it, while the descriptor still reads the old contents. A closed file or a failed
// query also counts as replaced.
bool wxFile::WasReplaced() const
{
    TPlatformStat status;
    return m_fd == -1 || !PlatformFileStat(m_fd, status) || status.m_links == 0;
}

int64_t wxFile::Length() const
{
    return m_fd == -1 ? -1 : PlatformFileSize(m_fd);
}

// A closed file or a failed query reports the end, so a loop running until Eof stops.
bool wxFile::Eof() const
{
    const int64_t position = Tell();
    const int64_t size = Length();
    return position < 0 || size < 0 || position >= size;
}

bool wxFile::Flush()
{
    return m_fd != -1 && PlatformFileSync(m_fd);
}

// ---------------------------------------------------------------------------
// wxTextFile

bool wxTextFile::Exists() const
{
    return FileExists(m_path);
}

namespace {

/// The whole text file's bytes through file, which stays open; false for a file that cannot be
/// opened, is empty or is too large (said).
bool ReadTextBytes(wxFile& file, const wxString& path, std::string& text)
{
    if (!file.Open(path, "rb"))
        return false;
    const int64_t length = file.Length();
    if (length <= 0)
        return false;
    if (length > kMaxTextFileBytes) {
        LogAt(eLogError, u"text file %s is too large (%lld bytes)", DisplayPath(path), static_cast<long long>(length));
        return false;
    }
    text.assign(static_cast<size_t>(length), '\0');
    // The read may deliver less than the length asked for; the cut keeps unread zero padding out
    // of the text.
    text.resize(file.Read(text.data(), text.size()));
    return true;
}

} // namespace

bool wxTextFile::Open(const wxString& path)
{
    // Old lines go before the read, so a failed Open leaves an empty list.
    m_lines.clear();
    m_iCurrent = 0;
    std::string text;
    if (!ReadTextBytes(m_file, path, text))
        return false;
    // Text ends at the first zero byte and whatever follows it is dropped before splitting.
    const size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    SplitUTF8(m_lines, text, '\n');
    for (wxString& line : m_lines) {
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
    }
    return true;
}

// Unlike wxTextFile::Open, this leaves the lines as undecoded bytes, does not stop at a zero byte,
// and closes the file on return.
bool ReadTextLineBytes(const wxString& path, std::vector<std::string>& lines)
{
    lines.clear();
    wxFile file;
    std::string text;
    if (!ReadTextBytes(file, path, text))
        return false;
    SplitNarrow(lines, text, '\n');
    for (std::string& line : lines)
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    return true;
}

// Lines already held in m_lines are kept, and nothing from them reaches the file until Write is
// called.
bool wxTextFile::Create(const wxString& path)
{
    m_path = path;
    return m_file.Open(m_path, "wb");
}

wxString wxTextFile::GetLine(size_t n) const
{
    if (n >= m_lines.size()) {
        QJ_ASSERT(n < m_lines.size());
        return {};
    }
    return m_lines[n];
}

wxString wxTextFile::GetFirstLine()
{
    m_iCurrent = 0;
    return GetLine(0);
}

wxString wxTextFile::GetNextLine()
{
    // The index stops at the line count, so further calls keep returning an empty string. A blank
    // line looks the same, so an empty result does not prove the end.
    if (m_iCurrent < m_lines.size())
        ++m_iCurrent;
    return m_iCurrent < m_lines.size() ? m_lines[m_iCurrent] : wxString();
}

// Counts the lines written in full; a result below the number of lines means that a write failed.
size_t wxTextFile::Write()
{
    size_t written = 0;
    for (const wxString& line : m_lines) {
        if (!m_file.WriteLine(line))
            break;
        ++written;
    }
    return written;
}

// ---------------------------------------------------------------------------
// wxFileName

wxFileName& wxFileName::operator=(const char* utf8)
{
    Assign(FromUTF8(utf8 ? std::string_view(utf8) : std::string_view()));
    return *this;
}

wxString wxFileName::GetFullPathFormat(int format) const
{
    wxString out = m_path;
    if (format == 1)
        std::replace(out.begin(), out.end(), u'\\', u'/');
    return out;
}

wxString wxFileName::GetPath() const
{
    // The answer depends on the disk: an existing folder returns the whole path, perhaps without a
    // final backslash, while "data\a.png" returns "data\" with it.
    if (::DirExists(m_path))
        return m_path;
    const size_t backslash = m_path.rfind(u'\\');
    return backslash == wxString::npos ? wxString() : wxString(m_path.substr(0, backslash + 1));
}

wxString wxFileName::GetFullName() const
{
    const size_t separator = LastSeparator(m_path);
    return separator == wxString::npos ? m_path : wxString(m_path.substr(separator + 1));
}

// Only the last dot of the name counts: "a.tar.gz" gives "a.tar", and ".cfg" gives an empty name.
wxString wxFileName::GetName() const
{
    const wxString full = GetFullName();
    const size_t dot = full.rfind(u'.');
    return dot == wxString::npos ? full : wxString(full.substr(0, dot));
}

// A container suffix stays part of the extension: "scene.png#s#003#00012#" gives
// "png#s#003#00012#". Without a dot the whole path is returned, so an empty result is no test for
// a missing extension.
wxString wxFileName::GetExt() const
{
    const size_t dot = m_path.rfind(u'.');
    return dot == wxString::npos ? m_path : wxString(m_path.substr(dot + 1));
}

// ext is given without its dot: "a.png" with "jpg" becomes "a.jpg".
void wxFileName::SetExt(const wxString& ext)
{
    const size_t dot = m_path.rfind(u'.');
    if (dot == wxString::npos) {
        m_path += u'.';
        m_path += ext;
    } else {
        m_path.replace(dot + 1, wxString::npos, ext);
    }
}

void wxFileName::SetFullName(const wxString& name)
{
    m_path = NormalizedPath(GetPath() + name);
}

void wxFileName::SetName(const wxString& name)
{
    const size_t separator = LastSeparator(m_path);
    const size_t start = separator == wxString::npos ? 0 : separator + 1;
    const size_t dot = m_path.rfind(u'.');
    // A dot in a folder name is not an extension: for "dir.x\file" start is 6 and the dot is at 3,
    // so all of "file" is replaced.
    const size_t end = (dot == wxString::npos || dot < start) ? m_path.size() : dot;
    m_path.replace(start, end - start, name);
}

void wxFileName::SetPath(const wxString& folder)
{
    // The added slash is merged with one that folder may already end in, so "data" and "data\"
    // give the same path.
    m_path = NormalizedPath(folder + u"/" + GetFullName());
}

// The folder goes directly before the name: "a\f.txt" with "b" becomes "a\b\f.txt".
void wxFileName::AppendDir(const wxString& folder)
{
    const size_t separator = LastSeparator(m_path);
    const size_t at = separator == wxString::npos ? 0 : separator + 1;
    m_path.insert(at, folder + u"\\");
}

std::vector<wxString> wxFileName::GetDirs()
{
    // This rewrites the stored path itself, which is why the method is not const. The last piece,
    // the file name, is then dropped: "a\b\c.txt" gives "a" and "b".
    NormalizePath(m_path);
    std::vector<std::string> pieces;
    SplitNarrow(pieces, ToUTF8(m_path), '\\');
    if (!pieces.empty())
        pieces.pop_back();
    std::vector<wxString> dirs;
    dirs.reserve(pieces.size());
    for (const std::string& piece : pieces)
        dirs.push_back(FromUTF8(piece));
    return dirs;
}

bool wxFileName::Mkdir(int permission, int flags) const
{
    // Makes the folder that holds the file: "data\save\x.dat" creates "data\save". A bare file
    // name needs no folder and succeeds.
    return MakeDirectoryPath(GetPath(), permission, flags);
}

bool wxFileName::GetTimes(int64_t* access, int64_t* modification, int64_t* change) const
{
    TPlatformStat st;
    PlatformStat(QueryPath(m_path), st); // a failed query leaves zeros
    if (access)
        *access = st.m_accessTime;
    if (modification)
        *modification = st.m_modificationTime;
    if (change)
        *change = st.m_changeTime;
    // True is returned even for a missing file; the caller can only notice it by the zero times.
    return true;
}

void wxFileName::MakeRelativeTo(const wxFileName& base)
{
    const wxString prefix = base.GetPath();
    if (!prefix.empty() && m_path.compare(0, prefix.size(), prefix) == 0)
        m_path.erase(0, prefix.size());
    // A base folder without a final backslash leaves one behind: "C:\game\a.png" less "C:\game" is
    // "\a.png", which must not stay rooted.
    if (!m_path.empty() && m_path[0] == u'\\')
        m_path.erase(0, 1);
}

void wxFileName::MakeRelative()
{
    MakeRelativeTo(wxFileName(GetCwd()));
}

// ---------------------------------------------------------------------------
// wxDir

wxDir::wxDir() = default;

wxDir::wxDir(const wxString& folder)
{
    Open(folder);
}

wxDir::~wxDir() = default;

bool wxDir::Open(const wxString& folder)
{
    m_pListing.reset();
    // The listing is stored only once it has opened, so a failed Open leaves the wxDir closed and
    // IsOpened false.
    auto listing = std::make_unique<TPlatformDir>();
    if (!listing->Open(QueryPath(folder)))
        return false;
    m_pListing = std::move(listing);
    m_folder = folder;
    return true;
}

bool wxDir::IsOpened() const
{
    return m_pListing != nullptr;
}

bool wxDir::GetFirst(wxString* name, const wxString& pattern, int filter)
{
    if (!m_pListing)
        return false;
    // Starting over, so that a second GetFirst on the same folder sees every entry again.
    if (!m_pListing->Open(QueryPath(m_folder))) {
        m_pListing.reset();
        return false;
    }
    m_pattern = pattern;
    m_iFilter = filter;
    return GetNext(name);
}

bool wxDir::GetNext(wxString* name)
{
    if (!m_pListing)
        return false;
    TPlatformDirEntry entry;
    while (m_pListing->Next(entry)) {
        // An entry that is neither file nor folder passes neither of these two filters.
        if (m_iFilter == eDirFiles && entry.m_eType != ePlatformEntryFile)
            continue;
        if (m_iFilter == eDirDirs && entry.m_eType != ePlatformEntryFolder)
            continue;
        // Returning "." would send CollectFiles into the same folder again, and ".." into its
        // parent.
        if (entry.m_name == "." || entry.m_name == "..")
            continue;
        const wxString wide = FromUTF8(entry.m_name);
        if (!MatchWildcard(wide.c_str(), m_pattern.c_str()))
            continue;
        if (name)
            *name = wide;
        return true;
    }
    // At the end of the listing name keeps its last value, so only the return value tells that
    // nothing more was found.
    return false;
}
