/*
 * Exercises the platform file layer on a real temporary folder: comparing names without case,
 * resolving paths, working with descriptors and listing folders. The common thread is that a path
 * may spell its components in another case than the disk does, and the calls still reach the
 * existing entry. The expected paths therefore carry the spelling on disk, and some results are
 * cross-checked through std::filesystem, which takes names literally. The fixtures need a
 * case-sensitive file system, as one folder holds two names that differ only in case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Creates an empty file; the stream closes it on return. An existing file would be truncated.
void Touch(const fs::path& path)
{
    std::ofstream out(path);
}

TEST(PlatformFs, NamesEqualNoCase)
{
    // Names are UTF-8. The multiplication and division signs lie 0x20 apart, just like the capital
    // and small A umlaut, so a plain offset rule would wrongly pair them; the Greek pair lies 0x26
    // apart instead.
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"File.TXT", "file.txt", true},
        {"\xc3\x84rger", "\xc3\xa4RGER", true},         // Ä / ä
        {"\xd0\x94\xd0\xb0", "\xd0\xb4\xd0\x90", true}, // Cyrillic Д а / д А
        {"\xce\x86", "\xce\xac", true},                 // Greek Ά / ά
        {"\xc3\x97", "\xc3\xb7", false},                // × is not a capital of ÷
        {"abc", "abd", false},
        {"abc", "ab", false},
        {"", "", true},
        {"a\xff", "A\xff", true}, // malformed bytes compare exactly
        {"a\xff", "a\xfe", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlatformNamesEqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(PlatformFs, NativePath)
{
    EXPECT_EQ(PlatformNativePath("\\home\\u\\a.txt"), "/home/u/a.txt");
    EXPECT_EQ(PlatformNativePath("rel/x\\y"), "rel/x/y");
}

TEST(PlatformFs, ResolveMissingComponentsWithoutCase)
{
    TTempDir dir;
    const fs::path root = dir.Path();
    fs::create_directories(root / "Game/Scenes");
    Touch(root / "Game/Scenes/Room1.PNG");
    fs::create_directories(root / "dup");
    Touch(root / "dup/b.txt");
    Touch(root / "dup/B.txt");
    const std::string base = root.string();

    // The two resolvers differ when just the last component is missing: for /game/new.txt the
    // first returns the input unchanged, while the second still corrects the parent to /Game. With
    // the parent missing too, both leave the path alone. Dot components and a trailing slash
    // survive.
    const struct {
        std::string in;
        std::string existing;
        std::string forCreate;
    } cases[] = {
        {base + "/game/scenes/room1.png", base + "/Game/Scenes/Room1.PNG", base + "/Game/Scenes/Room1.PNG"},
        {base + "\\GAME\\scenes", base + "/Game/Scenes", base + "/Game/Scenes"},
        {base + "/Game/Scenes/Room1.PNG", base + "/Game/Scenes/Room1.PNG", base + "/Game/Scenes/Room1.PNG"},
        {base + "/game/new.txt", base + "/game/new.txt", base + "/Game/new.txt"},
        {base + "/nothing/new.txt", base + "/nothing/new.txt", base + "/nothing/new.txt"},
        {base + "/dup/b.TXT", base + "/dup/B.txt", base + "/dup/B.txt"}, // the smallest name byte-wise
        {base + "/game/./scenes/", base + "/Game/./Scenes/", base + "/Game/./Scenes/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlatformResolveExisting(c.in), c.existing) << c.in;
        EXPECT_EQ(PlatformResolveForCreate(c.in), c.forCreate) << c.in;
    }
    EXPECT_EQ(PlatformResolveExisting(""), "");
}

TEST(PlatformFs, RelativePathsResolveAgainstTheWorkingDirectory)
{
    TTempDir dir;
    // The working directory is shared by the whole process, so it is put back before the temporary
    // folder goes away. The checks in between are EXPECTs, which do not leave the test early.
    const fs::path saved = fs::current_path();
    fs::create_directories(dir.Path() / "Data");
    Touch(dir.Path() / "Data/X.bin");
    fs::current_path(dir.Path());
    EXPECT_EQ(PlatformResolveExisting("data/x.bin"), "Data/X.bin");
    EXPECT_TRUE(PlatformIsFile("DATA\\x.BIN"));
    fs::current_path(saved);
}

TEST(PlatformFs, FileOperations)
{
    TTempDir dir;
    const std::string path = dir / "f.bin";
    const int fd = PlatformFileOpen(path, ePlatformOpenWriteCreate);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(PlatformFileWrite(fd, "hello", 5), 5);
    EXPECT_EQ(PlatformFileSize(fd), 5);
    // Origin 2 counts from the end: 5 - 2 = 3.
    EXPECT_EQ(PlatformFileSeek(fd, -2, 2), 3);
    // Reading zero bytes yields 0 even on this write-only descriptor and with a null buffer;
    // asking for two bytes fails.
    EXPECT_EQ(PlatformFileRead(fd, nullptr, 0), 0);
    char buffer[8];
    EXPECT_EQ(PlatformFileRead(fd, buffer, 2), -1); // write only
    EXPECT_TRUE(PlatformFileSync(fd));
    PlatformFileClose(fd);

    const int reader = PlatformFileOpen(dir / "F.BIN", ePlatformOpenRead);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(PlatformFileRead(reader, buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    // The end of the file is reported as 0, distinct from the -1 of an error.
    EXPECT_EQ(PlatformFileRead(reader, buffer, sizeof buffer), 0);
    PlatformFileClose(reader);

    EXPECT_EQ(PlatformFileOpen(dir.Path().string(), ePlatformOpenRead), -1); // a folder
    EXPECT_EQ(PlatformFileOpen(dir / "none", ePlatformOpenWriteExisting), -1);
    EXPECT_EQ(PlatformFileOpen(dir / "none", ePlatformOpenReadWrite), -1);

    TPlatformStat st;
    ASSERT_TRUE(PlatformStat(path, st));
    EXPECT_EQ(st.m_size, 5);
    EXPECT_FALSE(st.m_bFolder);
    EXPECT_FALSE(PlatformStat(dir / "none", st));
    // A failed call resets the size, which still held 5 from the call before.
    EXPECT_EQ(st.m_size, 0);

    EXPECT_TRUE(PlatformMakeFolder(dir / "sub"));
    EXPECT_FALSE(PlatformMakeFolder(dir / "SUB")); // exists under another case
    EXPECT_TRUE(PlatformIsFolder(dir / "Sub"));
    // Both sides are resolved: F.bin finds f.bin, and SUB leads into the existing sub. The next
    // check uses the exact spelling to prove that no second folder appeared.
    EXPECT_TRUE(PlatformRenameFile(dir / "F.bin", dir / "SUB/g.bin"));
    EXPECT_TRUE(fs::exists(dir.Path() / "sub/g.bin"));
    EXPECT_TRUE(PlatformRemoveFile(dir / "sub/G.BIN"));
    EXPECT_FALSE(PlatformRemoveFile(dir / "sub/G.BIN"));
    EXPECT_TRUE(PlatformRemoveFolder(dir / "sub"));
    EXPECT_FALSE(PlatformIsFolder(dir / "sub"));
}

TEST(PlatformFs, PrivateFolder)
{
    TTempDir dir;
    const std::string a = PlatformMakePrivateFolder(dir.Path().string(), "qj-");
    const std::string b = PlatformMakePrivateFolder(dir.Path().string(), "qj-");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // The same prefix must give a new folder on each call.
    EXPECT_NE(a, b);
    EXPECT_EQ(fs::status(a).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(PlatformMakePrivateFolder(dir / "missing", "qj-"), "");
}

// Reads the listing to its end, so the caller cannot get the entries from it a second time without
// opening it again.
std::vector<std::string> Names(TPlatformDir& listing)
{
    std::vector<std::string> names;
    TPlatformDirEntry entry;
    while (listing.Next(entry))
        names.push_back(entry.m_name);
    return names;
}

TEST(PlatformFs, ListingOfAnEmptyFolderHasOnlyDotEntries)
{
    TTempDir dir;
    TPlatformDir listing;
    ASSERT_TRUE(listing.Open(dir.Path().string()));
    EXPECT_EQ(Names(listing), (std::vector<std::string>{".", ".."}));
    TPlatformDirEntry entry;
    // Next keeps answering false after the end, and also once the listing is closed.
    EXPECT_FALSE(listing.Next(entry));
    listing.Close();
    EXPECT_FALSE(listing.IsOpen());
    EXPECT_FALSE(listing.Next(entry));
    EXPECT_FALSE(listing.Open(dir / "missing"));
}

TEST(PlatformFs, ListingIsSortedAndTyped)
{
    TTempDir dir;
    Touch(dir.Path() / "b.txt");
    Touch(dir.Path() / "A.txt");
    Touch(dir.Path() / "-dash");
    fs::create_directory(dir.Path() / "C");
    // Links are typed by what they lead to: a folder, a device, or, when the target is gone, the
    // type for other entries.
    fs::create_directory_symlink(dir.Path() / "C", dir.Path() / "link-to-folder");
    fs::create_symlink("/dev/null", dir.Path() / "null");
    fs::create_symlink(dir.Path() / "gone", dir.Path() / "dangling");

    TPlatformDir listing;
    ASSERT_TRUE(listing.Open(dir.Path().string()));
    std::vector<std::pair<std::string, ePlatformEntryType>> entries;
    TPlatformDirEntry entry;
    while (listing.Next(entry))
        entries.emplace_back(entry.m_name, entry.m_eType);
    // The dot entries come first, although '-' is smaller than '.' as a byte. The rest is ordered
    // without case: b.txt stands before C, which a byte-wise order would reverse.
    const std::vector<std::pair<std::string, ePlatformEntryType>> expected = {
        {".", ePlatformEntryFolder},       {"..", ePlatformEntryFolder},
        {"-dash", ePlatformEntryFile},     {"A.txt", ePlatformEntryFile},
        {"b.txt", ePlatformEntryFile},     {"C", ePlatformEntryFolder},
        {"dangling", ePlatformEntryOther}, {"link-to-folder", ePlatformEntryFolder},
        {"null", ePlatformEntryDevice},
    };
    EXPECT_EQ(entries, expected);
}

} // namespace
