/*
 * Keeps a random key in a file and hands it out, making the file on first use when asked.
 * PlatformUserKey tries ReadKey first and goes on to create only when errno is ENOENT, so a key
 * file that exists but fails the checks is not replaced. A new key is written under a temporary
 * name, linked to its final name and read back through ReadKey, which puts new and old keys
 * through the same checks.
 */
#include "platform/userKey.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"

namespace {

std::string Reason(const std::string& what, const std::string& path)
{
    return what + " '" + path + "': " + std::strerror(errno);
}

/// Reads the key; ENOENT in errno (and false) when the file does not exist.
bool ReadKey(const std::string& path, TUserKey& key, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = Reason("cannot open the key file", path);
        return false;
    }
    struct stat st {};
    // The open descriptor is examined, not the path, so the file checked is the file read even if
    // the path changes in between.
    bool ok = ::fstat(fd, &st) == 0;
    // 077 covers the group's and others' bits: mode 0600 passes, 0640 fails.
    if (ok && (!S_ISREG(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0 ||
               st.st_size != static_cast<off_t>(kUserKeyBytes))) {
        // Another user could have read or replaced it: such a key proves nothing.
        error = "the key file '" + path + "' is not a private file of this user with " +
                std::to_string(kUserKeyBytes) + " bytes";
        ::close(fd);
        // Set after the close, so that the caller cannot take a leftover ENOENT for a missing file
        // and start creating one.
        errno = EPERM;
        return false;
    }
    size_t got = 0;
    while (ok && got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        // A read of zero bytes here means the file got shorter after the size check; that counts
        // as a failure, not as a shorter key.
        ok = n > 0;
        if (ok)
            got += static_cast<size_t>(n);
    }
    if (!ok)
        error = Reason("cannot read the key file", path);
    ::close(fd);
    if (!ok)
        errno = EIO;
    return ok;
}

bool RandomBytes(uint8_t* out, size_t count)
{
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::getrandom(out + got, count - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

/// Creates the folders of path's parent, mode 0700 for those made here.
bool MakeParent(const std::string& path)
{
    // The search starts past the leading slash: for "/a/b/key" it makes "/a" and "/a/b", but not
    // the last part, which is the file. Folders already there are accepted.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        const std::string folder = path.substr(0, at);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace

std::string PlatformSavegameKeyPath()
{
    const std::string config = PlatformConfigHome();
    return config.empty() ? std::string() : config + "/GloamcrestStudio/savegame.key";
}

bool PlatformUserKey(const std::string& path, bool create, TUserKey& key, std::string& error)
{
    error.clear();
    if (path.empty() || path[0] != '/') {
        error = "no configuration folder for the key file";
        return false;
    }
    if (ReadKey(path, key, error))
        return true;
    if (!create || errno != ENOENT)
        return false;
    error.clear();
    if (!MakeParent(path)) {
        error = Reason("cannot create the folder of the key file", path);
        return false;
    }
    // Written whole under a name of its own, then linked into place: a reader never sees half
    // a key, and of two processes creating it at once the second takes the first one's key.
    const std::string temporary = path + "." + std::to_string(::getpid()) + ".new";
    TUserKey fresh{};
    if (!RandomBytes(fresh.data(), fresh.size())) {
        error = "no random bytes for the key file";
        return false;
    }
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = Reason("cannot create the key file", temporary);
        return false;
    }
    // The bytes are flushed to disk before the key gets its final name, and a short write counts
    // as a failure.
    const bool written = ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size()) &&
                         ::fsync(fd) == 0;
    ::close(fd);
    // link fails with EEXIST when the path is taken, where a rename would replace the key another
    // process has just made.
    const bool linked = written && ::link(temporary.c_str(), path.c_str()) == 0;
    // Kept because the unlink below may change errno.
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (!written) {
        error = Reason("cannot write the key file", temporary);
        return false;
    }
    if (!linked && linkError != EEXIST) {
        errno = linkError;
        error = Reason("cannot create the key file", path);
        return false;
    }
    return ReadKey(path, key, error);
}
