/*
 * Builds a container file from files on disk and buffers in memory. PrepareBuild empties the entry
 * list and sets number, kind and header use; AddFile and AddBuffer then append entries and hand
 * back the virtual path of each member. Write works on a copy of that list, pastes each member
 * into a temporary file beside the target, adds the directory where the kind has one, and renames
 * the result into place. Only after the rename does the object take over the final sizes, so a
 * failed Write leaves the entries as they were and can be repeated. m_lock guards the shared
 * fields and is held for short stretches, not during the pasting.
 */
#include "baselib/composedbuilder.h"

#include <cerrno>
#include <cstring>

#include <string>

#include "baselib/log.h"
#include "baselib/process.h"
#include "baselib/wxfile.h"
#include "platform/fs.h"

namespace {

/// Where a container is written before it replaces its target: a folder of mode 0700 with an
/// unpredictable name beside the target, so the final rename stays on one file system.
class TScratchFolder {
public:
    explicit TScratchFolder(const wxString& folder)
    {
        // An output given as a bare name has no folder part, so the scratch folder then goes into
        // the current directory.
        const std::string parent = folder.empty() ? std::string(".") : ResolveSystemPath(folder);
        m_native = PlatformMakePrivateFolder(parent, ".qj-write-");
    }
    // Files are removed before the folder that holds them. After a successful Write the temporary
    // has already been renamed away, so its old path names nothing.
    ~TScratchFolder()
    {
        if (m_native.empty())
            return;
        for (const std::string& file : m_files)
            PlatformRemoveFile(file);
        PlatformRemoveFolder(m_native);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    bool IsValid() const { return !m_native.empty(); }
    /// The path of a file inside the folder; removed with the folder unless it was moved away.
    wxString FilePath(const wxString& name)
    {
        // This only records the path; creating the file is left to the caller.
        m_files.push_back(m_native + "/" + ToUTF8(name));
        return FromSystemPath(m_files.back());
    }

private:
    std::string m_native;
    std::vector<std::string> m_files;
};

/// The folder part of a normalised path, with its last separator; empty for a bare name.
wxString FolderOf(const wxString& path)
{
    const size_t separator = path.rfind(u'\\');
    return separator == wxString::npos ? wxString() : wxString(path.substr(0, separator + 1));
}

// The counterpart of FolderOf: "maps\one.dat" splits into "maps\" and "one.dat", and a bare name
// comes back whole.
wxString NameOf(const wxString& path)
{
    const size_t separator = path.rfind(u'\\');
    return separator == wxString::npos ? path : wxString(path.substr(separator + 1));
}

} // namespace

// Starts a new list. The path and the password are left alone, and the reader is dropped because
// it goes with the previous contents.
void TComposedFile::PrepareBuild(int32_t number, int32_t kind, bool writeHeader)
{
    wxMutexLocker lock(m_lock);
    m_entries.clear();
    m_pReader.reset();
    m_iNumber = number;
    m_iKind = kind;
    m_bWriteHeader = writeHeader;
}

void TComposedFile::PrepareBuild(const wxString& path, int32_t number, bool movie)
{
    // A listed movie is the movie file itself, which its player reads without a directory.
    PrepareBuild(number, movie ? eComposedListedMovie : eComposedListed, !movie);
    // The other overload locks m_lock itself, so it has to return before the lock is taken here.
    wxMutexLocker lock(m_lock);
    m_path = path;
}

// Appends the container number and the member index to the path between '#' marks; a listed movie
// gets a fixed member part, so index does not matter for it. It takes no lock, and AddFile calls
// it with m_lock held.
wxString TComposedFile::MakeMemberSuffix(const wxString& path, int32_t index) const
{
    const wxString number = FormatPathNumber(m_iNumber, 3);
    switch (m_iKind) {
    case eComposedListed:
        return path + u'#' + number + u'#' + FormatPathNumber(index, 6) + u'#';
    case eComposedListedMovie:
        return path + u'#' + number + u"#m00000#";
    default:
        return path + u'#' + ComposedKindLetter(m_iKind) + u'#' + number + u'#' + FormatPathNumber(index, 5) + u'#';
    }
}

bool TComposedFile::AddFile(const wxString& path, wxString& virtualPath, TComposedPathMap& map, uint32_t flags)
{
    const wxString key = NormalizedPath(path);
    // A file already in the map gets its earlier virtual path back and no second entry, so adding
    // the same source twice stores it once.
    if (const wxString* known = map.FindPtr(key)) {
        virtualPath = NormalizedPath(*known);
        return true;
    }

    TFileStat stat;
    const bool accepted =
        !key.empty() && !wxFileName(key).GetName().empty() && FileExists(key) && GetFileStat(key, stat);
    // An empty path is refused silently; the other refusals are logged.
    if (!accepted) {
        if (!path.empty())
            LogAt(eLogWarning, u"Failed to load file '%s'. File was not added.", path);
        return false;
    }
    // Entry sizes are 32 bits wide: 4294967295 bytes still fit, one more is refused.
    if (stat.m_size > int64_t(UINT32_MAX)) {
        LogAt(eLogError, u"The file '%s' of %lld bytes is too large for a composed file.", path,
              static_cast<long long>(stat.m_size));
        return false;
    }

    // The limit test, the index and the append share one lock, so two threads adding at once
    // cannot get the same index.
    wxMutexLocker lock(m_lock);
    if (m_entries.size() >= kComposedMaxMembers) {
        LogAt(eLogError, u"A composed file holds at most %ld files; '%s' was not added.",
              static_cast<long>(kComposedMaxMembers), path);
        return false;
    }
    TComposedEntry entry;
    entry.m_path = key;
    // A provisional size; Write replaces it with the size actually stored.
    entry.m_iStoredSize = uint32_t(stat.m_size);
    entry.m_iFlags = flags;
    const int32_t index = int32_t(m_entries.size());
    m_entries.push_back(std::move(entry));

    // The suffix follows the extension, which ends the path.
    virtualPath = MakeMemberSuffix(key, index);
    map.Set(key, virtualPath);
    return true;
}

// Keeps a pointer to the caller's buffer, not its data, so the buffer must outlive every Write
// that uses the entry. There is no path map here: the same name added twice gives two entries.
bool TComposedFile::AddBuffer(TMemoryBuffer& buffer, const wxString& name, wxString& virtualPath, uint32_t flags)
{
    wxMutexLocker lock(m_lock);
    if (m_entries.size() >= kComposedMaxMembers) {
        LogAt(eLogError, u"A composed file holds at most %ld files; '%s' was not added.",
              static_cast<long>(kComposedMaxMembers), name);
        return false;
    }
    TComposedEntry entry;
    entry.m_path = NormalizedPath(name);
    entry.m_pBuffer = &buffer;
    entry.m_iStoredSize = buffer.GetLength();
    entry.m_iFlags = flags;
    const long index = long(m_entries.size());
    m_entries.push_back(entry);
    virtualPath = MakeVirtualPath(entry.m_path, index);
    return true;
}

bool TComposedFile::Write(wxFile* report, EventHandler* handler)
{
    wxString path;
    wxString password;
    {
        // The values are copied and the lock released first, because the overload called below
        // takes m_lock again.
        wxMutexLocker lock(m_lock);
        path = m_path;
        password = m_password;
    }
    return Write(path, password, report, handler);
}

// Empty after a successful Write, since each Write clears the text at its start.
wxString TComposedFile::GetWriteFailure() const
{
    wxMutexLocker lock(m_lock);
    return m_writeFailure;
}

bool TComposedFile::Write(const wxString& outputPath, const wxString& password, wxFile* report,
                          EventHandler* handler)
{
    wxString output = NormalizedPath(outputPath);
    const wxString extension = GetPartExtension();
    if (!extension.empty())
        output = ReplaceFileExtension(output, extension);
    // Each failure keeps where it happened and the system's reason for the caller's message.
    const auto fail = [this](const wxString& where, int error) {
        wxMutexLocker lock(m_lock);
        m_writeFailure = DisplayPath(where) + u": " + (error ? FromUTF8(std::strerror(error)) : u"not written");
        return false;
    };
    {
        wxMutexLocker lock(m_lock);
        m_writeFailure.clear();
    }
    const wxString folder = FolderOf(output);
    if (!folder.empty() && !DirExists(folder)) {
        wxString failure;
        if (!MakeDirectoryPathQuietly(folder, failure)) {
            LogAt(eLogError, u"Error creating directory %s", failure);
            wxMutexLocker lock(m_lock);
            m_writeFailure = failure;
            return false;
        }
    }

    if (report) {
        report->WriteLine(wxString::Format(u"Container '%s'", output));
        report->WriteLine(wxString(79, u'-'));
    }

    std::vector<TComposedEntry> entries;
    {
        wxMutexLocker lock(m_lock);
        // Sizes and buffer pointers are changed in this copy while pasting, which leaves m_entries
        // intact if the write fails.
        entries = m_entries;
    }

    // Declared before the file, so on an early return the file is destroyed first and the folder
    // removed after it.
    TScratchFolder scratch(folder);
    if (!scratch.IsValid()) {
        // Saved at once, because logging may overwrite errno.
        const int error = errno;
        LogAt(eLogError, u"Failed to create a temporary file for composed file '%s'.", output);
        return fail(folder, error);
    }
    const wxString temporary = scratch.FilePath(NameOf(output));
    TFile file;
    if (!file.Create(temporary))
        return fail(temporary, errno);
    // The header takes the member count up front, which is known because the list is already
    // copied.
    bool ok = !m_bWriteHeader || WriteComposedHeader(file, uint32_t(entries.size()));
    if (!ok)
        fail(temporary, errno);

    // The first member that fails ends the loop, and the steps after it are skipped through ok.
    for (size_t i = 0; ok && i < entries.size(); ++i) {
        TComposedEntry& entry = entries[i];
        if (report)
            report->WriteLine(entry.m_path);
        uint32_t stored = entry.m_iStoredSize;
        uint32_t original = entry.m_iStoredSize;
        bool pasted;
        if (entry.m_pBuffer) {
            // A copy is packed, so the caller's buffer stays as it was and a failed write can be repeated.
            TMemoryBuffer packed;
            const uint32_t length = entry.m_pBuffer->GetLength();
            original = length;
            // An empty buffer skips Append but is still pasted, so it keeps its place in the
            // directory and later indexes do not shift.
            pasted = packed.Reset(length) &&
                     (length == 0 || packed.Append(entry.m_pBuffer->GetData(), length) == length) &&
                     file.PasteBuffer(packed, password, entry.m_iFlags, stored);
            if (!pasted) {
                fail(temporary, errno); // before the log line, whose own writes may set errno
                LogAt(eLogError, u"Failed to paste data for '%s' into composed file '%s'.", entry.m_path, output);
            }
        } else {
            // The size now, not when it was added: the file may have changed in between.
            TFileStat stat;
            pasted = GetFileStat(entry.m_path, stat) && stat.m_size <= int64_t(UINT32_MAX);
            original = uint32_t(stat.m_size);
            // The member's start must be noted before pasting moves the position; the picture
            // header step below needs it.
            const int64_t start = file.Tell();
            pasted = pasted && file.PasteFile(entry.m_path, password, entry.m_iFlags, stored);
            // Without compression or chunking the two sizes are the same thing, so the count
            // really pasted is used rather than the earlier stat.
            if (pasted && !(entry.m_iFlags & (CONTENTFLAG_COMPRESSED | CONTENTFLAG_CHUNKED)))
                original = stored;
            if (pasted && (entry.m_iFlags & CONTENTFLAG_ENCRYPTED_PICTURE_HEADER))
                pasted = ScramblePictureHeader(file, start, stored, entry.m_path, entry.m_iFlags);
            if (!pasted) {
                fail(temporary, errno);
                LogAt(eLogError, u"Failed to paste file '%s' into composed file '%s'.", entry.m_path, output);
            }
        }
        ok = pasted;
        entry.m_pBuffer = nullptr;
        entry.m_iStoredSize = pasted ? stored : 0;
        entry.m_iOriginalSize = pasted ? original : 0;

        // Posted for a failed member too, since ok is tested only at the top of the loop.
        if (handler) {
            BuildProgressEvent event(kBuildPhaseMember, wxString());
            event.m_words[2] = int32_t(i);
            PostEvent(handler, event);
        }
    }

    // The directory comes last because it is written from the entries, whose final sizes are known
    // only once every member is pasted.
    if (ok && m_bWriteHeader) {
        ok = WriteComposedDirectory(file, entries, password);
        if (!ok)
            fail(temporary, errno);
    }
    // Buffered data is forced out here, so a write error is noticed while the rename can still be
    // called off.
    if (ok && !file.GetFile().Flush()) {
        fail(temporary, errno);
        LogAt(eLogError, u"Failed to write composed file '%s'.", output);
        ok = false;
    }
    file.Close();
    // The first step that touches the output path itself; until here an existing container there
    // is unchanged.
    if (ok && !PlatformRenameFile(ToUTF8(temporary), ToUTF8(output))) {
        fail(output, errno);
        LogAt(eLogError, u"couldn't rename %s to %s", temporary, output);
        ok = false;
    }
    if (!ok)
        return false;

    {
        // The copy lost its buffer pointers during the loop, so they are fetched back by index.
        // The size test covers a list that was shortened meanwhile.
        wxMutexLocker lock(m_lock);
        // Buffer members keep their source for another Write.
        for (size_t i = 0; i < entries.size() && i < m_entries.size(); ++i)
            entries[i].m_pBuffer = m_entries[i].m_pBuffer;
        // This replaces the whole list, so members have to be added before Write starts, not while
        // it runs.
        m_entries = std::move(entries);
        m_pReader.reset();
    }
    if (report)
        report->WriteLine(wxString(80, u'-'));
    return true;
}

// Appends the normalised path with this container's part extension to the caller's list. Whether
// the file exists is not checked, and the list stays unchanged when false is returned.
bool TComposedFile::AddPartPath(const wxString& path, std::vector<wxString>& list) const
{
    if (path.empty() || wxFileName(path).GetName().empty()) {
        LogAt(eLogWarning, u"Invalid file path '%s'. Composed file was not added.", path);
        return false;
    }
    list.push_back(ReplaceFileExtension(NormalizedPath(path), GetPartExtension()));
    return true;
}
