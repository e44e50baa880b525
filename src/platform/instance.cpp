/*
 * Maps a name to a lock file and takes a non-blocking exclusive flock on it. The open descriptor
 * is itself the mark, so a successful Acquire keeps it in m_fd and Release closes it.
 */
#include "platform/instance.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/folders.h"

namespace {

// FNV-1a over the user id and the name: any name gives a short, safe file name.
uint64_t HashName(std::string_view name)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](unsigned char c) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    };
    const std::string uid = std::to_string(::getuid());
    for (const char c : uid)
        mix(static_cast<unsigned char>(c));
    // The zero byte separates the two parts: without it, user 1 with name "0x" and user 10 with
    // name "x" would hash the same bytes.
    mix(0);
    for (const char c : name)
        mix(static_cast<unsigned char>(c));
    return hash;
}

} // namespace

std::string TPlatformInstanceLock::LockFilePath(std::string_view name)
{
    const std::string folder = PlatformUserRuntimeFolder();
    if (folder.empty())
        return {};
    char file[64];
    std::snprintf(file, sizeof file, "/qj-instance-%016llx.lock",
                  static_cast<unsigned long long>(HashName(name)));
    return folder + file;
}

bool TPlatformInstanceLock::Acquire(std::string_view name)
{
    // An flock belongs to one opening of the file, so an old descriptor of the same name would
    // make this object block itself.
    Release();
    m_bHeldElsewhere = false;
    const std::string path = LockFilePath(name);
    if (path.empty())
        return false;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // errno is read before close, which may change it.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        // Still a success for the caller, but no descriptor is kept and IsHeld stays false.
        m_bHeldElsewhere = busy;
        return busy;
    }
    m_fd = fd;
    return true;
}

void TPlatformInstanceLock::Release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
