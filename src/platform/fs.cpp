/*
 * Gives the engine files and folders on a POSIX system while accepting backslashes and names in
 * the wrong case. A path usually goes through Resolve, which tries it as spelled and then walks it
 * part by part, listing a folder where a part has no exact match. The resulting native path goes
 * to the system call. Open files are plain descriptors owned by the caller, while TPlatformDir
 * reads a whole folder into a sorted list at once and then hands it out entry by entry. Successful
 * file removals and renames also advance a process-wide counter.
 */
#include "platform/fs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A listing never grows beyond this many entries; a folder that large is not game data.
constexpr size_t kMaxDirEntries = 1u << 20;

// Next code point of a UTF-8 name; a malformed byte comes back offset past the
// Unicode range so that it only ever equals the same byte.
uint32_t NextCodePoint(std::string_view s, size_t& pos)
{
    // The lead byte tells how many continuation bytes follow, each adding six bits: C3 84 gives 3
    // << 6 | 4 = 0xC4. When the sequence is cut short or a continuation byte is wrong, pos has
    // moved past the lead byte only, so the next call decodes the bytes after it on their own.
    const auto lead = static_cast<uint8_t>(s[pos++]);
    if (lead < 0x80)
        return lead;
    int extra = 0;
    uint32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        return 0x110000u + lead;
    }
    if (pos + static_cast<size_t>(extra) > s.size())
        return 0x110000u + lead;
    for (int i = 0; i < extra; ++i) {
        const auto c = static_cast<uint8_t>(s[pos + static_cast<size_t>(i)]);
        if ((c & 0xC0) != 0x80)
            return 0x110000u + lead;
        cp = (cp << 6) | (c & 0x3F);
    }
    pos += static_cast<size_t>(extra);
    return cp;
}

// The same lower-case mapping the engine's strings use, on code points.
uint32_t FoldCase(uint32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    // Capitals are even in these runs and the small letter follows, so setting bit 0 turns 0x100
    // into 0x101 and leaves 0x101 alone.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c | 1;
    // Here the capitals are odd: 0x139 becomes 0x13A, and 0x13A stays.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c + 1 : c;
    // This capital's small letter lies back in the Latin-1 range, so no pair rule fits it.
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        return c + 32;
    if (c == 0x386)
        return 0x3AC;
    // The accented Greek capitals are not at a constant distance from their small letters: 0x388 +
    // 37 is 0x3AD, while 0x38E + 63 is 0x3CD.
    if (c >= 0x388 && c <= 0x38A)
        return c + 37;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 63;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    // The values NextCodePoint gives for malformed bytes also end here unchanged, so folding never
    // makes two different bad bytes equal.
    return c;
}

// <0, 0, >0 comparing folded names, for sorting listings.
int CompareNoCase(std::string_view a, std::string_view b)
{
    // Each name has its own position, because two letters that fold to the same code point may
    // take different numbers of bytes.
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const uint32_t ca = FoldCase(NextCodePoint(a, i));
        const uint32_t cb = FoldCase(NextCodePoint(b, j));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // One name is a prefix of the other here, and the shorter one sorts first.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

bool Exists(const std::string& native)
{
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as missing.
    return !native.empty() && ::stat(native.c_str(), &st) == 0;
}

std::string Join(const std::string& folder, std::string_view name)
{
    // An empty folder means the working directory; a slash put before the name would make it start
    // at the root.
    if (folder.empty())
        return std::string(name);
    std::string out = folder;
    if (out.back() != '/')
        out += '/';
    out += name;
    return out;
}

// The entry of folder whose name equals name without regard to case; the smallest
// such name byte-wise when there are several, so the choice is stable.
bool FindNoCase(const std::string& folder, std::string_view name, std::string& found)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    bool any = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        if (candidate == "." || candidate == "..")
            continue;
        // With both "README" and "readme" present, "README" wins whatever order readdir returns
        // them in, since capitals have the smaller byte values.
        if (PlatformNamesEqualNoCase(candidate, name) && (!any || candidate < found)) {
            found = candidate;
            any = true;
        }
    }
    ::closedir(dir);
    return any;
}

std::string Resolve(std::string_view path, bool forCreate)
{
    const std::string native = PlatformNativePath(path);
    // The exact spelling wins over any other case, and this common case costs one stat and no
    // folder listing.
    if (native.empty() || Exists(native))
        return native;

    // The parts are views into native, which must stay alive and unchanged during the walk. Empty
    // pieces are dropped, so "a//b" yields "a" and "b".
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= native.size()) {
        size_t end = native.find('/', start);
        if (end == std::string::npos)
            end = native.size();
        if (end > start)
            parts.emplace_back(native.data() + start, end - start);
        start = end + 1;
    }
    // A relative path starts from an empty string, which Join and FindNoCase both take as the
    // working directory.
    std::string current = native[0] == '/' ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        const std::string exact = Join(current, part);
        // The dot names are taken as they stand because FindNoCase skips them.
        if (part == "." || part == ".." || Exists(exact)) {
            current = exact;
            continue;
        }
        std::string match;
        // The name found on disk replaces the one asked for, and later parts are searched below
        // it: "Data/Map.txt" becomes "data/map.txt" when that is what the disk holds.
        if (FindNoCase(current, part, match)) {
            current = Join(current, match);
            continue;
        }
        // Only the last part may be missing for a create. It keeps the caller's spelling below
        // parents that have already been matched.
        if (forCreate && i + 1 == parts.size()) {
            current = exact;
            break;
        }
        // A missing part gives back the whole path as asked, not a half-resolved one, so the
        // caller's system call fails on the original name.
        return native;
    }
    // Splitting lost a trailing slash; it is put back because it makes the system insist on a
    // folder.
    if (native.back() == '/' && (current.empty() || current.back() != '/'))
        current += '/';
    return current;
}

int OpenFlags(ePlatformOpen mode)
{
    switch (mode) {
    case ePlatformOpenRead:
        return O_RDONLY;
    case ePlatformOpenWriteExisting:
        return O_WRONLY;
    case ePlatformOpenWriteCreate:
        return O_WRONLY | O_CREAT | O_TRUNC;
    case ePlatformOpenReadWrite:
        return O_RDWR;
    }
    return O_RDONLY;
}

} // namespace

std::string PlatformNativePath(std::string_view path)
{
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string PlatformResolveExisting(std::string_view path)
{
    return Resolve(path, false);
}

std::string PlatformResolveForCreate(std::string_view path)
{
    return Resolve(path, true);
}

bool PlatformNamesEqualNoCase(std::string_view a, std::string_view b)
{
    return CompareNoCase(a, b) == 0;
}

int PlatformFileOpen(std::string_view path, ePlatformOpen mode)
{
    const std::string native =
        mode == ePlatformOpenWriteCreate ? PlatformResolveForCreate(path) : PlatformResolveExisting(path);
    // No system call was made for an empty path, so errno is not set here.
    if (native.empty())
        return -1;
    // Non-blocking only while opening, so that a FIFO without a partner cannot hang us.
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY stops a
        // terminal from becoming the controlling one. The umask still narrows 0666.
        fd = ::open(native.c_str(), OpenFlags(mode) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st {};
    // Opening a folder for reading succeeds on POSIX, so folders have to be turned away after the
    // open.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        // Set after close, which could overwrite errno.
        errno = EISDIR;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Without this, later reads and writes on a FIFO or terminal could fail with EAGAIN instead of
    // waiting.
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

namespace
{

/// Calls readSome(out, wanted, done) until count bytes are read, the end is reached or an error
/// other than an interruption stops it; the bytes read, -1 when an error came first.
template <class F> int64_t ReadFully(void* buffer, size_t count, F readSome)
{
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = readSome(out + done, count - done, done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes already read are not thrown away: an error after 60 of 100 bytes returns 60,
            // and -1 comes back only when nothing was read. A short count therefore does not prove
            // the end of the file.
            return done > 0 ? static_cast<int64_t>(done) : -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

} // namespace

int64_t PlatformFileRead(int fd, void* buffer, size_t count)
{
    return ReadFully(buffer, count, [fd](char* out, size_t wanted, size_t) { return ::read(fd, out, wanted); });
}

int64_t PlatformFileReadAt(int fd, void* buffer, size_t count, int64_t offset)
{
    if (offset < 0)
        return -1;
    return ReadFully(buffer, count, [fd, offset](char* out, size_t wanted, size_t done) {
        // pread leaves the descriptor's own position alone, so each round must add the bytes
        // already done to the offset.
        return ::pread(fd, out, wanted, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    });
}


int64_t PlatformFileWrite(int fd, const void* buffer, size_t count)
{
    const auto* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Unlike a read, a write that fails midway reports -1 and not the partial count,
            // though the bytes written before the failure stay in the file.
            return -1;
        }
        // Treated as a failure, since retrying a write that makes no progress could loop forever.
        if (n == 0)
            return -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t PlatformFileSeek(int fd, int64_t offset, int whence)
{
    // 0 is the start and 2 the end; any other value counts from the current position.
    const int native = whence == 0 ? SEEK_SET : whence == 2 ? SEEK_END : SEEK_CUR;
    const off_t pos = ::lseek(fd, static_cast<off_t>(offset), native);
    return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int64_t PlatformFileSize(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool PlatformFileSync(int fd)
{
    return ::fsync(fd) == 0;
}

void PlatformFileClose(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

namespace
{

void CopyStat(const struct stat& st, TPlatformStat& out)
{
    out.m_device = static_cast<uint64_t>(st.st_dev);
    out.m_inode = static_cast<uint64_t>(st.st_ino);
    out.m_mode = static_cast<uint32_t>(st.st_mode);
    out.m_links = static_cast<uint64_t>(st.st_nlink);
    out.m_userId = static_cast<uint32_t>(st.st_uid);
    out.m_groupId = static_cast<uint32_t>(st.st_gid);
    out.m_specialDevice = static_cast<uint64_t>(st.st_rdev);
    out.m_size = static_cast<int64_t>(st.st_size);
    // The times keep whole seconds; the nanosecond part is dropped.
    out.m_accessTime = static_cast<int64_t>(st.st_atim.tv_sec);
    out.m_modificationTime = static_cast<int64_t>(st.st_mtim.tv_sec);
    out.m_changeTime = static_cast<int64_t>(st.st_ctim.tv_sec);
    out.m_bFolder = S_ISDIR(st.st_mode);
}

} // namespace

bool PlatformStat(std::string_view path, TPlatformStat& out)
{
    // Cleared first, so a failed call leaves default values and not those of an earlier one.
    out = TPlatformStat{};
    const std::string native = PlatformResolveExisting(path);
    struct stat st {};
    if (native.empty() || ::stat(native.c_str(), &st) != 0)
        return false;
    CopyStat(st, out);
    return true;
}

bool PlatformFileStat(int fd, TPlatformStat& out)
{
    out = TPlatformStat{};
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return false;
    CopyStat(st, out);
    return true;
}

bool PlatformIsFolder(std::string_view path)
{
    TPlatformStat st;
    return PlatformStat(path, st) && st.m_bFolder;
}

bool PlatformIsFile(std::string_view path)
{
    TPlatformStat st;
    // Anything that exists and is not a folder passes, including devices and FIFOs.
    return PlatformStat(path, st) && !st.m_bFolder;
}

bool PlatformMakeFolder(std::string_view path)
{
    // Only the last folder is made; a missing parent makes mkdir fail. A folder that exists in
    // another case resolves to its real name, so mkdir fails on it instead of making a twin.
    const std::string native = PlatformResolveForCreate(path);
    return !native.empty() && ::mkdir(native.c_str(), 0777) == 0;
}

namespace
{

// Grows by one for each successful PlatformRemoveFile or PlatformRenameFile, so a changed value
// tells that a name may now lead to another file or to none. The release when adding pairs with
// the acquire when reading: a thread that sees the new count also sees what was written before it.
std::atomic<uint64_t> s_fileReplacements{0};

bool CountReplacement(bool done)
{
    if (done)
        s_fileReplacements.fetch_add(1, std::memory_order_release);
    return done;
}

} // namespace

uint64_t PlatformFileReplacements()
{
    return s_fileReplacements.load(std::memory_order_acquire);
}

bool PlatformRemoveFile(std::string_view path)
{
    const std::string native = PlatformResolveExisting(path);
    return CountReplacement(!native.empty() && ::unlink(native.c_str()) == 0);
}

bool PlatformRemoveFolder(std::string_view path)
{
    const std::string native = PlatformResolveExisting(path);
    return !native.empty() && ::rmdir(native.c_str()) == 0;
}

bool PlatformRenameFile(std::string_view from, std::string_view to)
{
    const std::string source = PlatformResolveExisting(from);
    // An existing target that differs only in case is found here and replaced, so no second file
    // appears beside it.
    const std::string target = PlatformResolveForCreate(to);
    return CountReplacement(!source.empty() && !target.empty() && ::rename(source.c_str(), target.c_str()) == 0);
}

std::string PlatformGetCwd()
{
    std::string buffer(256, '\0');
    // ERANGE means the buffer is too small, so it doubles from 256 bytes up to 1 MiB before giving
    // up; other errors end the search at once.
    while (buffer.size() <= (1u << 20)) {
        if (::getcwd(buffer.data(), buffer.size())) {
            buffer.resize(std::strlen(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return {};
}

bool PlatformSetCwd(std::string_view path)
{
    const std::string native = PlatformResolveExisting(path);
    return !native.empty() && ::chdir(native.c_str()) == 0;
}

std::string PlatformMakePrivateFolder(std::string_view parent, std::string_view prefix)
{
    // mkdtemp overwrites the six X's in place with a unique ending and makes the folder with mode
    // 0700, so pattern then holds the real name. The parent must exist as spelled, since its case
    // is not resolved.
    std::string pattern = Join(PlatformNativePath(parent), prefix);
    pattern += "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

bool TPlatformDir::Open(std::string_view path)
{
    // Drops an earlier listing first, so a failed Open leaves the object closed and empty.
    Close();
    const std::string native = PlatformResolveExisting(path);
    if (native.empty())
        return false;
    DIR* dir = ::opendir(native.c_str());
    if (!dir)
        return false;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (m_entries.size() >= kMaxDirEntries)
            break;
        TPlatformDirEntry item;
        item.m_name = entry->d_name;
        unsigned char type = entry->d_type;
        // Links are followed to their target's type, and file systems that give no type are asked
        // through stat. A link with no target keeps DT_LNK and ends as ePlatformEntryOther.
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dirFd, entry->d_name, &st, 0) == 0)
                type = S_ISREG(st.st_mode)   ? DT_REG
                       : S_ISDIR(st.st_mode) ? DT_DIR
                       : S_ISCHR(st.st_mode) ? DT_CHR
                                             : DT_UNKNOWN;
        }
        item.m_eType = type == DT_REG   ? ePlatformEntryFile
                       : type == DT_DIR ? ePlatformEntryFolder
                       : type == DT_CHR ? ePlatformEntryDevice
                                        : ePlatformEntryOther;
        m_entries.push_back(std::move(item));
    }
    ::closedir(dir);
    // "." and ".." come first whatever the other names are, even ones starting with a character
    // that sorts before the dot.
    auto rank = [](const std::string& name) { return name == "." ? 0 : name == ".." ? 1 : 2; };
    std::sort(m_entries.begin(), m_entries.end(),
              [&](const TPlatformDirEntry& a, const TPlatformDirEntry& b) {
                  const int ra = rank(a.m_name);
                  const int rb = rank(b.m_name);
                  if (ra != rb)
                      return ra < rb;
                  const int c = CompareNoCase(a.m_name, b.m_name);
                  // Names equal but for case fall back to byte order, so the listing does not
                  // depend on the order readdir gave.
                  return c != 0 ? c < 0 : a.m_name < b.m_name;
              });
    m_next = 0;
    m_bOpen = true;
    return true;
}

bool TPlatformDir::Next(TPlatformDirEntry& out)
{
    if (!m_bOpen || m_next >= m_entries.size())
        return false;
    // Entries come from the list made by Open, so files added or removed since then do not disturb
    // the walk.
    out = m_entries[m_next++];
    return true;
}

void TPlatformDir::Close()
{
    m_entries.clear();
    m_next = 0;
    m_bOpen = false;
}
