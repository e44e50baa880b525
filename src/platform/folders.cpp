/*
 * Finds the current user's folders and name from the environment and the password database. The
 * configuration and data folders fall back on the home folder, and the runtime folder on one made
 * below the temporary folder. An empty string means that nothing usable was found, so callers must
 * test for it before appending a name.
 */
#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A relative value counts as unset, since its meaning would change with the working directory.
std::string AbsoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return {};
    return value;
}

// Field of the password entry of the real user, read with the re-entrant call.
template <class F> std::string FromPasswordEntry(F field)
{
    // The system's size is a hint and may be -1; 16384 then stands in, and ERANGE doubles the
    // buffer until it reaches 1 MiB.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 && size < (1 << 20) ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!result)
        return {};
    // The field points into buffer, so it is copied before buffer goes away.
    const char* text = field(*result);
    return text ? std::string(text) : std::string();
}

bool IsPrivateFolder(const std::string& path)
{
    struct stat st {};
    // lstat does not follow a link, so a link fails the folder test. Mode 0750 fails as well: 0750
    // & 077 leaves 050.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

std::string PlatformHomeFolder()
{
    std::string home = AbsoluteEnv("HOME");
    if (home.empty())
        home = FromPasswordEntry([](const passwd& p) { return p.pw_dir; });
    if (!home.empty() && home[0] != '/')
        home.clear();
    return home;
}

std::string PlatformConfigHome()
{
    std::string folder = AbsoluteEnv("XDG_CONFIG_HOME");
    if (!folder.empty())
        return folder;
    const std::string home = PlatformHomeFolder();
    return home.empty() ? std::string() : home + "/.config";
}

std::string PlatformDataHome()
{
    std::string folder = AbsoluteEnv("XDG_DATA_HOME");
    if (!folder.empty())
        return folder;
    const std::string home = PlatformHomeFolder();
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string PlatformUserName()
{
    std::string name = FromPasswordEntry([](const passwd& p) { return p.pw_name; });
    if (name.empty()) {
        const char* user = std::getenv("USER");
        if (user)
            name = user;
    }
    return name;
}

std::string PlatformUserRuntimeFolder()
{
    const std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!runtime.empty() && ::stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::getuid())
        return runtime;

    std::string base = AbsoluteEnv("TMPDIR");
    if (base.empty() || ::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        base = "/tmp";
    const std::string folder = base + "/qj-runtime-" + std::to_string(::getuid());
    // An existing name is no failure yet; IsPrivateFolder decides whether it can be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return IsPrivateFolder(folder) ? folder : std::string();
}
