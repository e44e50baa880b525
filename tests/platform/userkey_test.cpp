// The per-user key file: made once with mode 0600 and read back the same; a file others may
// read, one of the wrong size or a link is refused; without create nothing is made.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/userKey.h"
#include "support/tempdir.h"

namespace {

TEST(UserKeyTest, MadeOnceAndPrivate)
{
    TTempDir dir;
    const std::string path = dir / "config/Studio/savegame.key";
    TUserKey key{}, again{};
    std::string error;
    // Without create a missing file is a failure, and the attempt must not leave a file behind.
    EXPECT_FALSE(PlatformUserKey(path, false, key, error));
    EXPECT_FALSE(std::filesystem::exists(path));

    ASSERT_TRUE(PlatformUserKey(path, true, key, error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode, so only the permissions are compared.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, static_cast<off_t>(kUserKeyBytes));
    // The folders did not exist either, so the call makes them too; the one holding the key is
    // open to its owner only.
    ASSERT_EQ(::stat((dir / "config/Studio").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(key, TUserKey{}) << "random bytes";

    ASSERT_TRUE(PlatformUserKey(path, true, again, error)) << error;
    EXPECT_EQ(again, key) << "an existing key is kept";
    // Cleared first, so that equality shows the key came from the file and is not left over from
    // the call above.
    again = {};
    ASSERT_TRUE(PlatformUserKey(path, false, again, error)) << error;
    EXPECT_EQ(again, key);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "config/Studio"),
                            std::filesystem::directory_iterator()),
              1) << "no temporary file stays";

    // A second path gets a key of its own, which shows that the bytes are not a constant.
    TTempDir other;
    TUserKey otherKey{};
    ASSERT_TRUE(PlatformUserKey(other / "savegame.key", true, otherKey, error)) << error;
    EXPECT_NE(otherKey, key);
}

TEST(UserKeyTest, UnsafeFilesAreRefused)
{
    TTempDir dir;
    const std::string readable = dir / "readable.key";
    const std::string shortFile = dir / "short.key";
    const std::string link = dir / "link.key";
    TUserKey key{};
    std::string error;
    ASSERT_TRUE(PlatformUserKey(readable, true, key, error)) << error;
    // Group read alone is enough for a refusal, although the file was a good key a moment ago.
    ASSERT_EQ(::chmod(readable.c_str(), 0640), 0);
    std::ofstream(shortFile) << "abc";
    // With mode 0600 the size of three bytes is what is left to refuse.
    ASSERT_EQ(::chmod(shortFile.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(readable.c_str(), link.c_str()), 0);
    for (const std::string& path : {readable, shortFile, link}) {
        error.clear();
        EXPECT_FALSE(PlatformUserKey(path, true, key, error)) << path;
        EXPECT_FALSE(error.empty()) << path;
    }
    // Refused files are left as they were.
    struct stat st {};
    ASSERT_EQ(::stat(shortFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 3);
    EXPECT_FALSE(PlatformUserKey("relative/savegame.key", true, key, error));
}

TEST(UserKeyTest, SavegameKeyLivesInTheConfigFolder)
{
    const char* old = getenv("XDG_CONFIG_HOME");
    // Copied, because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(PlatformSavegameKeyPath(), "/somewhere/config/GloamcrestStudio/savegame.key");
    // The pointer is only tested for null here; it tells a variable that was unset from one set to
    // an empty text.
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

} // namespace
