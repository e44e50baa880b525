/*
 * Checks how the home, configuration, data and runtime folders follow from environment variables,
 * and how the instance lock builds on the runtime folder. Each test points the variables at known
 * values through guards that put the old ones back, mostly with a temporary folder as the target.
 * The lock tests redirect XDG_RUNTIME_DIR first, because the lock file's path is derived from it.
 * The environment belongs to the whole process, so these tests must not run in parallel threads.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/instance.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Sets or, with nullopt, unsets a variable for the guard's lifetime. An empty m_old means the
// variable did not exist and is unset again. Guards on the same variable may nest, since reverse
// destruction restores the inner value first.
class TEnvGuard {
public:
    TEnvGuard(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        const char* old = getenv(name);
        if (old)
            m_old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~TEnvGuard()
    {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

TEST(PlatformFolders, XdgFoldersAndDefaults)
{
    TEnvGuard home("HOME", std::string("/home/someone"));
    {
        TEnvGuard config("XDG_CONFIG_HOME", std::nullopt);
        // A relative path does not count as a setting, so the default below the home folder is
        // expected, as for the unset variable.
        TEnvGuard data("XDG_DATA_HOME", std::string("not/absolute"));
        EXPECT_EQ(PlatformHomeFolder(), "/home/someone");
        EXPECT_EQ(PlatformConfigHome(), "/home/someone/.config");
        EXPECT_EQ(PlatformDataHome(), "/home/someone/.local/share");
    }
    TEnvGuard config("XDG_CONFIG_HOME", std::string("/cfg"));
    TEnvGuard data("XDG_DATA_HOME", std::string("/data"));
    EXPECT_EQ(PlatformConfigHome(), "/cfg");
    EXPECT_EQ(PlatformDataHome(), "/data");
}

TEST(PlatformFolders, HomeFallsBackToTheAccount)
{
    TEnvGuard home("HOME", std::nullopt);
    const std::string answer = PlatformHomeFolder();
    EXPECT_TRUE(answer.empty() || answer[0] == '/');
}

TEST(PlatformFolders, RuntimeFolderIsPrivate)
{
    TTempDir dir;
    {
        TEnvGuard runtime("XDG_RUNTIME_DIR", dir.Path().string());
        EXPECT_EQ(PlatformUserRuntimeFolder(), dir.Path().string());
    }
    // Without the variable: a folder of our own below the temporary folder.
    TEnvGuard runtime("XDG_RUNTIME_DIR", std::nullopt);
    TEnvGuard tmp("TMPDIR", dir.Path().string());
    const std::string folder = PlatformUserRuntimeFolder();
    EXPECT_EQ(folder, dir.Path().string() + "/qj-runtime-" + std::to_string(getuid()));
    struct stat st {};
    // lstat does not follow links, so this examines the entry itself.
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(PlatformUserRuntimeFolder(), folder); // reused

    // A folder others may enter is refused, and so is a link in its place.
    chmod(folder.c_str(), 0777);
    EXPECT_EQ(PlatformUserRuntimeFolder(), "");
    fs::remove(folder);
    // The link leads to an existing folder, so the refusal must come from the link itself and not
    // from a missing target.
    fs::create_directory_symlink(dir.Path(), folder);
    EXPECT_EQ(PlatformUserRuntimeFolder(), "");
}

TEST(PlatformInstance, LockFileNamesAreSafe)
{
    TTempDir dir;
    TEnvGuard runtime("XDG_RUNTIME_DIR", dir.Path().string());
    std::set<std::string> paths;
    for (const char* name : {"game", "Game", "../../etc/passwd", "user\\C:\\prog.exe", ""}) {
        const std::string path = TPlatformInstanceLock::LockFilePath(name);
        EXPECT_EQ(fs::path(path).parent_path(), dir.Path()) << name;
        // The search starts behind the folder's own path, so dots in the temporary folder's name
        // do not matter.
        EXPECT_EQ(path.find("..", dir.Path().string().size()), std::string::npos);
        paths.insert(path);
    }
    // Five different names need five files: case counts, and the empty name gets its own.
    EXPECT_EQ(paths.size(), 5u);
    EXPECT_EQ(TPlatformInstanceLock::LockFilePath("game"), TPlatformInstanceLock::LockFilePath("game"));
}

TEST(PlatformInstance, SecondTakerSeesTheMark)
{
    TTempDir dir;
    TEnvGuard runtime("XDG_RUNTIME_DIR", dir.Path().string());
    TPlatformInstanceLock first;
    ASSERT_TRUE(first.Acquire("name"));
    EXPECT_TRUE(first.IsHeld());
    EXPECT_FALSE(first.IsHeldElsewhere());
    TPlatformInstanceLock second;
    // Acquire succeeds even when another holder exists; IsHeldElsewhere tells the two outcomes
    // apart.
    EXPECT_TRUE(second.Acquire("name"));
    EXPECT_TRUE(second.IsHeldElsewhere());
    EXPECT_FALSE(second.IsHeld());
    first.Release();
    // The mark records what Acquire found and is not refreshed by the release. A new taker finds
    // the name free.
    EXPECT_TRUE(second.IsHeldElsewhere());
    TPlatformInstanceLock third;
    EXPECT_TRUE(third.Acquire("name"));
    EXPECT_FALSE(third.IsHeldElsewhere());

    TEnvGuard noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    TEnvGuard badTmp("TMPDIR", (dir.Path() / "missing").string());
    // With TMPDIR naming a missing folder, the path falls back to /tmp; rfind from position 0
    // tests the prefix.
    EXPECT_EQ(TPlatformInstanceLock::LockFilePath("x").rfind("/tmp/qj-runtime-", 0), 0u);
}

} // namespace
