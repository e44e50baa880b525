/*
 * Checks path strings, file names, directory creation, binary and text files and folder listings.
 * The engine writes paths with backslashes, and Engine turns a native path into that form. Files
 * are set up and results checked through the native path, so a wrong conversion cannot cancel
 * itself out. The first tests work on strings whose folders do not exist; the later ones use a
 * temporary folder, because some answers depend on what is on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "baselib/wxfile.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "support/filebytes.h"

namespace fs = std::filesystem;

namespace {

// The engine form of a native path.
wxString Engine(const fs::path& path)
{
    return FromSystemPath(path.string());
}

wxString Engine(const std::string& path)
{
    return FromSystemPath(path);
}

// ---------------------------------------------------------------------------
// Paths without the file system

TEST(Path, NormalizePath)
{
    // Separators become backslashes and each pair shrinks to one in a single pass. Three give one
    // pair and one left over, so two remain; four give two pairs, so again two remain. Normalising
    // is therefore not settled after one call: a second one would shrink those two to one. The
    // leading pair of a server path is shortened as well.
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"C://games/x", u"C:\\games\\x"},
        {u"\\\\server\\share", u"\\server\\share"},
        {u"a\\\\\\b", u"a\\\\b"}, // three become two
        {u"a////b", u"a\\\\b"},   // four become two
        {u"/home/u/", u"\\home\\u\\"},
        {u"", u""},
        {u"plain", u"plain"},
    };
    for (const auto& c : cases) {
        // Both forms must agree: NormalizePath changes its argument in place, NormalizedPath
        // returns the result.
        wxString path = c.in;
        NormalizePath(path);
        EXPECT_EQ(path, wxString(c.out)) << ToUTF8(c.in);
        EXPECT_EQ(NormalizedPath(c.in), wxString(c.out));
    }
}

TEST(Path, SystemPathConversions)
{
    EXPECT_EQ(ToSystemPath(u"\\home\\u\\a.txt"), "/home/u/a.txt");
    EXPECT_EQ(ToSystemPath(u"rel\\x"), "rel/x");
    // Coming from the system a doubled slash is also reduced, so the way there and back need not
    // give the same text.
    EXPECT_EQ(FromSystemPath("/home//u/a.txt"), wxString(u"\\home\\u\\a.txt"));
}

TEST(Path, DisplayPathIsNativeWithoutDoubledSeparators)
{
    struct Case {
        const char16_t* path;
        const char* shown;
    };
    // Unlike NormalizePath, a run of separators of whatever length and mixture becomes one slash:
    // the three in u///a.txt leave one. The # suffix of a member path is kept here.
    const Case cases[] = {
        {u"\\tmp\\game\\main\\/config.ini", "/tmp/game/main/config.ini"},
        {u"\\root\\.local\\share\\Studio\\\\messages.log", "/root/.local/share/Studio/messages.log"},
        {u"/home//u///a.txt", "/home/u/a.txt"},
        {u"rel\\x", "rel/x"},
        {u"\\", "/"},
        {u"", ""},
        {u"\\games\\sample.zor#z#-01#00007#", "/games/sample.zor#z#-01#00007#"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToUTF8(DisplayPath(c.path)), c.shown) << ToUTF8(wxString(c.path));
}

struct NameCase {
    const char16_t* path;
    const char16_t* dir;
    const char16_t* fullName;
    const char16_t* name;
    const char16_t* ext;
};

TEST(FileName, Queries)
{
    // None of these folders exists, so GetPath cuts at the last backslash.
    const NameCase cases[] = {
        {u"C:\\qjnone\\old.txt", u"C:\\qjnone\\", u"old.txt", u"old", u"txt"},
        {u"archive.tar.gz", u"", u"archive.tar.gz", u"archive.tar", u"gz"},
        {u"C:\\a.b\\file", u"C:\\a.b\\", u"file", u"file", u"b\\file"},
        {u"noext", u"", u"noext", u"noext", u"noext"},
        {u"qjnone/sub/f.x", u"qjnone\\sub\\", u"f.x", u"f", u"x"},
        {u"qjnone\\.hidden", u"qjnone\\", u".hidden", u"", u"hidden"},
    };
    for (const NameCase& c : cases) {
        const wxFileName name(c.path);
        EXPECT_EQ(name.GetPath(), wxString(c.dir)) << ToUTF8(c.path);
        EXPECT_EQ(name.GetFullName(), wxString(c.fullName)) << ToUTF8(c.path);
        EXPECT_EQ(name.GetName(), wxString(c.name)) << ToUTF8(c.path);
        EXPECT_EQ(name.GetExt(), wxString(c.ext)) << ToUTF8(c.path);
    }
}

TEST(FileName, ConstructionAndAssignmentNormalise)
{
    wxFileName name(u"a//b/c.txt");
    EXPECT_EQ(name.GetFullPath(), wxString(u"a\\b\\c.txt"));
    // Format 1 writes forward slashes and format 0 backslashes; the stored path is the same for
    // both.
    EXPECT_EQ(name.GetFullPathFormat(1), wxString(u"a/b/c.txt"));
    EXPECT_EQ(name.GetFullPathFormat(0), wxString(u"a\\b\\c.txt"));
    // A narrow string is read as UTF-8, so the two bytes become one character.
    name = "x/\xc3\xa4.txt"; // UTF-8
    EXPECT_EQ(name.GetFullPath(), wxString(u"x\\\u00e4.txt"));
    name.Assign(u"y//z");
    EXPECT_EQ(name.GetFullPath(), wxString(u"y\\z"));
    name = u"p/q";
    EXPECT_EQ(name.GetFullPath(), wxString(u"p\\q"));
    EXPECT_TRUE(wxFileName(u"C:\\x").HasVolume());
    EXPECT_FALSE(wxFileName(u"\\x").HasVolume());
    // The colon is what makes a volume; a single letter alone is a file name.
    EXPECT_FALSE(wxFileName(u"C").HasVolume());
}

// The edits are lambdas without captures, which convert to a plain function pointer, so a row can
// hold its own call.
struct EditCase {
    const char16_t* path;
    void (*edit)(wxFileName&);
    const char16_t* result;
};

TEST(FileName, Edits)
{
    // SetExt replaces what follows the last dot, or adds a dot when there is none. SetName keeps
    // an extension but does not mistake the dot in the folder a.b for one. SetPath adds a
    // backslash only where it is missing. MakeRelativeTo cuts the folder of the other name off the
    // front, so D:\other\f.txt stays as it is; with a base that has no folder, just the leading
    // backslash goes.
    const EditCase cases[] = {
        {u"C:\\qjnone\\old.txt", [](wxFileName& n) { n.SetExt(u"dat"); }, u"C:\\qjnone\\old.dat"},
        {u"archive.tar.gz", [](wxFileName& n) { n.SetExt(u"bz2"); }, u"archive.tar.bz2"},
        {u"noext", [](wxFileName& n) { n.SetExt(u"txt"); }, u"noext.txt"},
        {u"C:\\qjnone\\old.txt", [](wxFileName& n) { n.SetFullName(u"a.txt"); }, u"C:\\qjnone\\a.txt"},
        {u"bare.txt", [](wxFileName& n) { n.SetFullName(u"a.txt"); }, u"a.txt"},
        {u"C:\\qjnone\\old.txt", [](wxFileName& n) { n.SetName(u"new"); }, u"C:\\qjnone\\new.txt"},
        {u"plain", [](wxFileName& n) { n.SetName(u"new"); }, u"new"},
        {u"C:\\a.b\\file", [](wxFileName& n) { n.SetName(u"new"); }, u"C:\\a.b\\new"},
        {u"qjnone\\b\\f.txt", [](wxFileName& n) { n.SetPath(u"C:/x"); }, u"C:\\x\\f.txt"},
        {u"f.txt", [](wxFileName& n) { n.SetPath(u"dir\\"); }, u"dir\\f.txt"},
        {u"C:\\qjnone\\f.txt", [](wxFileName& n) { n.AppendDir(u"sub"); }, u"C:\\qjnone\\sub\\f.txt"},
        {u"f.txt", [](wxFileName& n) { n.AppendDir(u"sub"); }, u"sub\\f.txt"},
        {u"C:\\base\\sub\\f.txt", [](wxFileName& n) { n.MakeRelativeTo(wxFileName(u"C:\\base\\x.txt")); },
         u"sub\\f.txt"},
        {u"D:\\other\\f.txt", [](wxFileName& n) { n.MakeRelativeTo(wxFileName(u"C:\\base\\x.txt")); },
         u"D:\\other\\f.txt"},
        {u"\\lead.txt", [](wxFileName& n) { n.MakeRelativeTo(wxFileName(u"nofolder")); }, u"lead.txt"},
    };
    for (const EditCase& c : cases) {
        wxFileName name(c.path);
        c.edit(name);
        EXPECT_EQ(name.GetFullPath(), wxString(c.result)) << ToUTF8(c.path);
    }
}

TEST(FileName, GetDirs)
{
    const struct {
        const char16_t* path;
        std::vector<wxString> dirs;
    } cases[] = {
        {u"C:\\a\\b\\f.txt", {u"C:", u"a", u"b"}},
        {u"f.txt", {}},
        {u"/home/u/f", {u"", u"home", u"u"}},
        {u"a\\b\\", {u"a"}},
    };
    for (const auto& c : cases) {
        wxFileName name(c.path);
        EXPECT_EQ(name.GetDirs(), c.dirs) << ToUTF8(c.path);
        EXPECT_EQ(name.GetDirCount(), c.dirs.size());
    }
}

// ---------------------------------------------------------------------------
// Paths on the file system

TEST(FileName, ExistingFolderIsItsOwnPath)
{
    TTempDir dir;
    const wxString folder = Engine(dir.Path());
    fs::create_directory(dir.Path() / "games");
    WriteFileText(dir / "games/old.txt", "x");

    // GetPath asks the disk: a path that is an existing folder is its own path, without a closing
    // backslash. SetFullName puts the name straight after that, so the result is gamesa.txt beside
    // the folder and not a.txt inside it.
    wxFileName asFolder(folder + u"\\games");
    EXPECT_EQ(asFolder.GetPath(), folder + u"\\games"); // no trailing backslash
    EXPECT_TRUE(asFolder.DirExists());
    EXPECT_FALSE(asFolder.FileExists());
    asFolder.SetFullName(u"a.txt");
    EXPECT_EQ(asFolder.GetFullPath(), folder + u"\\gamesa.txt");

    wxFileName asFile(folder + u"\\games\\old.txt");
    EXPECT_TRUE(asFile.FileExists());
    EXPECT_TRUE(asFile.Exists());
    // DirExists asks about the folder the file lies in, so it is true for old.txt although that is
    // a file.
    EXPECT_TRUE(asFile.DirExists());
    asFile.SetFullName(u"a.txt");
    EXPECT_EQ(asFile.GetFullPath(), folder + u"\\games\\a.txt");

    wxFileName inside(folder + u"\\games\\sub\\f.txt");
    // The base exists as a folder, so games belongs to the part that is cut off; sub and f.txt
    // need not exist.
    inside.MakeRelativeTo(wxFileName(folder + u"\\games"));
    EXPECT_EQ(inside.GetFullPath(), wxString(u"sub\\f.txt"));
}

TEST(FileName, MkdirAndTimes)
{
    TTempDir dir;
    const wxString folder = Engine(dir.Path());
    wxFileName name(folder + u"\\new\\deeper\\file.txt");
    EXPECT_FALSE(name.DirExists());
    // Mkdir makes the folder part of the name, here both new and deeper, and leaves file.txt to be
    // created afterwards.
    EXPECT_TRUE(name.Mkdir());
    EXPECT_TRUE(fs::is_directory(dir.Path() / "new/deeper"));

    WriteFileText(dir / "new/deeper/file.txt", "data");
    int64_t access = -1, modification = -1, change = -1;
    EXPECT_TRUE(name.GetTimes(&access, &modification, &change));
    EXPECT_GT(modification, 1000000000);
    EXPECT_GT(access, 1000000000);
    EXPECT_GT(change, 1000000000);
    // A null pointer is accepted for a time that is not wanted.
    EXPECT_TRUE(name.GetTimes(nullptr, &modification, nullptr));

    wxFileName missing(folder + u"\\nothing.txt");
    // A missing file still returns true and sets the times to 0, replacing the values from the
    // call above. A caller has to look at the times, not at the return value, to notice it.
    EXPECT_TRUE(missing.GetTimes(&access, &modification, &change));
    EXPECT_EQ(access, 0);
    EXPECT_EQ(modification, 0);
    EXPECT_EQ(change, 0);
}

TEST(Path, ExistsQueries)
{
    TTempDir dir;
    const wxString folder = Engine(dir.Path());
    WriteFileText(dir / "f.bin", "1");
    // FileExists and DirExists do not overlap: a folder is no file, a file is no folder, and a
    // missing or empty path is neither.
    EXPECT_TRUE(DirExists(folder));
    EXPECT_FALSE(FileExists(folder));
    EXPECT_TRUE(FileExists(folder + u"\\f.bin"));
    EXPECT_FALSE(DirExists(folder + u"\\f.bin"));
    EXPECT_FALSE(FileExists(folder + u"\\missing"));
    EXPECT_FALSE(DirExists(folder + u"\\missing"));
    EXPECT_FALSE(FileExists(u""));
    EXPECT_FALSE(DirExists(u""));
    // A forward-slash form reaches the same file.
    EXPECT_TRUE(FileExists(FromUTF8(dir / "f.bin")));
}

TEST(Path, CaseInsensitiveLookupOfMissingNames)
{
    TTempDir dir;
    const wxString folder = Engine(dir.Path());
    fs::create_directories(dir.Path() / "Data/Sub");
    WriteFileText(dir / "Data/Sub/File.TXT", "line\n");

    // The stored names are Data, Sub and File.TXT. Where the system tells cases apart, this path
    // exists only because the lookup searches each folder for a name that matches without regard
    // to case.
    const wxString lower = folder + u"\\data\\sub\\file.txt";
    EXPECT_TRUE(FileExists(lower));
    EXPECT_TRUE(DirExists(folder + u"\\DATA\\sub"));
    wxFile file;
    ASSERT_TRUE(file.Open(lower, "rb"));
    char buffer[8] = {};
    // The buffer has room for 8, but the file holds 5 bytes with its line end, and Read returns
    // the number it got.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 5u);
    file.Close();
    wxTextFile text(lower);
    ASSERT_TRUE(text.Open());
    EXPECT_EQ(text.GetFirstLine(), wxString(u"line"));

    // New names go into the existing folders; an existing name of another case is reused.
    ASSERT_TRUE(file.Open(folder + u"\\data\\SUB\\new.txt", "wb"));
    file.Close();
    // The folders are found under their stored names, while the new file keeps the spelling it was
    // asked for.
    EXPECT_TRUE(fs::exists(dir.Path() / "Data/Sub/new.txt"));
    // FILE.txt matches the stored File.TXT, so that file is emptied and written. Without the match
    // there would be two files that differ only in case, which the checks below rule out.
    ASSERT_TRUE(file.Open(folder + u"\\data\\sub\\FILE.txt", "wb"));
    file.Write("xy", 2);
    file.Close();
    EXPECT_EQ(ReadFileText(dir / "Data/Sub/File.TXT"), "xy");
    EXPECT_FALSE(fs::exists(dir.Path() / "Data/Sub/FILE.txt"));
    EXPECT_TRUE(MakeDirectoryPath(folder + u"\\data\\sub\\more"));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "Data/Sub/more"));
}

TEST(Path, MakeDirectoryPathCleansPieces)
{
    TTempDir dir;
    const wxString folder = Engine(dir.Path());

    // x\..\y\z: x is never made.
    EXPECT_TRUE(MakeDirectoryPath(folder + u"\\x\\..\\y\\z"));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "y/z"));
    EXPECT_FALSE(fs::exists(dir.Path() / "x"));

    // a\b\x\..\..\c keeps a, b, .., c: the second ".." follows the removed pair and stays.
    EXPECT_TRUE(MakeDirectoryPath(folder + u"\\a\\b\\x\\..\\..\\c"));
    // b is made although the path leaves it again: the ".." that stays is followed on disk from
    // a\b back to a, so c ends up beside b.
    EXPECT_TRUE(fs::is_directory(dir.Path() / "a/b"));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "a/c"));
    EXPECT_FALSE(fs::exists(dir.Path() / "c"));
    EXPECT_FALSE(fs::exists(dir.Path() / "a/b/x"));

    // Empty pieces and a trailing separator.
    EXPECT_TRUE(MakeDirectoryPath(folder + u"/e//f/"));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "e/f"));

    // The parent of the root is the root: the path stays absolute.
    EXPECT_TRUE(MakeDirectoryPath(u"\\..\\" + folder.substr(1) + u"\\r"));
    // substr(1) above drops the folder's own leading backslash, so that exactly one follows the
    // "..".
    EXPECT_TRUE(fs::is_directory(dir.Path() / "r"));

    // With nothing to create the call succeeds, and so it does for a folder that is already there.
    EXPECT_TRUE(MakeDirectoryPath(u""));
    EXPECT_TRUE(MakeDirectoryPath(folder));
}

TEST(Path, MakeDirectoryPathStopsAtTheFirstFailure)
{
    TTempDir dir;
    const wxString folder = Engine(dir.Path());
    WriteFileText(dir / "blocker", "file, not folder");
    // Longer than the 255 bytes that common Linux file systems allow for one name, so creating
    // this folder must fail even for a user with full rights.
    const wxString tooLong(300, u'n');
    TLogCapture log(eLogError);

    EXPECT_FALSE(MakeDirectoryPath(folder + u"\\made\\" + tooLong + u"\\z"));
    // What was created before the failure stays; nothing is rolled back.
    EXPECT_TRUE(fs::is_directory(dir.Path() / "made"));
    // The line names the folder natively.
    EXPECT_TRUE(log.Contains("Error creating directory " + (dir / ("made/" + std::string(300, 'n'))) +
                             ": File name too long"));

    // Cleared so that the next message must come from the next call.
    log.Clear();
    // The error names blocker, the piece that is in the way, and not the sub folder that was asked
    // for.
    EXPECT_FALSE(MakeDirectoryPath(folder + u"\\blocker\\sub"));
    EXPECT_TRUE(
        log.Contains("Error creating directory " + (dir / "blocker") + ": a file, not a folder, is there"));
    EXPECT_FALSE(fs::exists(dir.Path() / "blocker/sub"));
}

// Restores the working directory when a test changes it.
class TCwdGuard {
public:
    TCwdGuard() : m_saved(fs::current_path()) {}
    // Runs also when a failed ASSERT leaves the test early, so later tests start in the folder
    // they expect.
    ~TCwdGuard() { fs::current_path(m_saved); }

private:
    fs::path m_saved;
};

TEST(Path, WorkingDirectory)
{
    TTempDir dir;
    // Declared after dir and so destroyed before it: the process leaves the temporary folder
    // before that folder is removed.
    TCwdGuard guard;
    // The system reports the working directory with links resolved. If the temporary folder is
    // reached through a link, a comparison with its unresolved path would fail.
    const fs::path real = fs::canonical(dir.Path());
    fs::create_directory(real / "sub");
    const wxString folder = Engine(real);

    // The folder part of the file name is used; file.txt itself does not exist.
    EXPECT_TRUE(SetWorkingDirectoryToPath(wxFileName(folder + u"\\sub\\file.txt")));
    EXPECT_EQ(fs::current_path(), real / "sub");
    EXPECT_EQ(GetCwd(), folder + u"\\sub");

    EXPECT_TRUE(SetWorkingDirectory(folder));
    EXPECT_EQ(GetCwd(), folder);
    wxFileName relative(folder + u"\\sub\\f.txt");
    // Without an argument the base is the working directory, which was set to folder just above.
    relative.MakeRelative();
    EXPECT_EQ(relative.GetFullPath(), wxString(u"sub\\f.txt"));

    // A failed change returns false and leaves the working directory where it was.
    EXPECT_FALSE(SetWorkingDirectory(folder + u"\\missing\\"));
    EXPECT_EQ(GetCwd(), folder);
    EXPECT_FALSE(SetWorkingDirectoryToPath(wxFileName(u"bare.txt"))); // no folder part
}

// ---------------------------------------------------------------------------
// wxFile

TEST(WxFile, NeverOpenedIsClosed)
{
    // Without an open file the calls have fixed answers: 0 bytes read or written, -1 for position
    // and length, and Eof true, so a loop that reads until Eof ends at once. Close is allowed too.
    wxFile file;
    EXPECT_FALSE(file.IsOpened());
    char c = 0;
    EXPECT_EQ(file.Read(&c, 1), 0u);
    EXPECT_EQ(file.Write("x", 1), 0u);
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.Length(), -1);
    EXPECT_TRUE(file.Eof());
    EXPECT_FALSE(file.Flush());
    file.Close();
    EXPECT_FALSE(file.IsOpened());
}

TEST(WxFile, FailedOpenLeavesItClosed)
{
    TTempDir dir;
    wxFile file;
    EXPECT_FALSE(file.Open(Engine(dir / "missing.bin"), "rb"));
    EXPECT_FALSE(file.IsOpened());
    EXPECT_FALSE(file.Open(Engine(dir / "missing.bin"), "ab")); // "a" does not create
    EXPECT_FALSE(fs::exists(dir.Path() / "missing.bin"));
    EXPECT_FALSE(file.Open(Engine(dir.Path()), "rb")); // a folder is not a file
    EXPECT_FALSE(file.IsOpened());
    // Closing after a failed Open is allowed.
    file.Close();
    // The constructor cannot return a failure, so callers learn of it from IsOpened.
    wxFile constructed(Engine(dir / "missing.bin"));
    EXPECT_FALSE(constructed.IsOpened());
}

struct ModeCase {
    const char* mode;
    bool opens;
    bool canRead;
    bool canWrite;
    const char* afterWriting; // contents after writing "AB" at the start (when writable)
};

TEST(WxFile, ModeLetters)
{
    // Of the letters r, w and a the last one decides, and + adds nothing: r+b cannot write. So rw
    // empties the file as w does, while wr leaves it alone. Mode a keeps the contents but does not
    // force writes to the end.
    const ModeCase cases[] = {
        {"rb", true, true, false, "hello world"}, {"r+b", true, true, false, "hello world"},
        {"wb", true, false, true, "AB"},          {"ab", true, false, true, "ABllo world"},
        {"rw", true, false, true, "AB"}, // the last letter wins
        {"wr", true, true, false, "hello world"},
    };
    TTempDir dir;
    const std::string path = dir / "modes.txt";
    for (const ModeCase& c : cases) {
        // Written anew for each row, since w empties the file and a row may overwrite its start.
        WriteFileText(path, "hello world");
        wxFile file;
        EXPECT_EQ(file.Open(Engine(path), c.mode), c.opens) << c.mode;
        char buffer[4] = {};
        EXPECT_EQ(file.Read(buffer, 2) == 2, c.canRead) << c.mode;
        // Goes back to the start after the read. For ab this makes AB replace the first two bytes,
        // giving ABllo world.
        file.Seek(0);
        EXPECT_EQ(file.Write("AB", 2) == 2, c.canWrite) << c.mode;
        file.Close();
        EXPECT_EQ(ReadFileText(path), c.afterWriting) << c.mode;
    }
}

TEST(WxFile, OpenKinds)
{
    TTempDir dir;
    const wxString path = Engine(dir / "kinds.bin");
    wxFile file;
    // Opening for writing creates the file, whereas eOpenReadWrite needs one that exists, as the
    // last check shows.
    ASSERT_TRUE(file.Open(path, wxFile::eOpenWrite));
    EXPECT_EQ(file.Write("0123456789", 10), 10u);
    file.Close();

    ASSERT_TRUE(file.OpenMode(path, wxFile::eOpenRead));
    EXPECT_EQ(file.Length(), 10);
    EXPECT_EQ(file.Write("x", 1), 0u);
    file.Close();

    ASSERT_TRUE(file.Open(path, 7)); // any other kind reads only
    EXPECT_EQ(file.Write("x", 1), 0u);
    file.Close();

    ASSERT_TRUE(file.Open(path, wxFile::eOpenReadWrite));
    char head[3] = {};
    EXPECT_EQ(file.Read(head, 3), 3u);
    EXPECT_EQ(std::string(head, 3), "012");
    // The read moved the position to 3. Going back to 0 makes abc replace 012; the other seven
    // bytes stay, since this kind of opening does not empty the file.
    file.Seek(0);
    EXPECT_EQ(file.Write("abc", 3), 3u);
    EXPECT_TRUE(file.Flush());
    file.Close();
    EXPECT_EQ(ReadFileText(dir / "kinds.bin"), "abc3456789");
    EXPECT_FALSE(file.Open(Engine(dir / "none.bin"), wxFile::eOpenReadWrite));
}

TEST(WxFile, SeekTellLengthEof)
{
    TTempDir dir;
    WriteFileText(dir / "seek.bin", "0123456789");
    wxFile file(Engine(dir / "seek.bin"));
    ASSERT_TRUE(file.IsOpened());
    EXPECT_EQ(file.Length(), 10);
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_FALSE(file.Eof());

    // The rows build on each other. Origin 0 counts from the start, 1 from the position, 2 from
    // the end, and another value such as 5 works like 1. So the position goes to 4, then 4 + 2 =
    // 6, 10 - 3 = 7, 7 - 1 = 6 and 10. The last row would land before the start.
    const struct {
        int64_t offset;
        int origin;
        int64_t position;
    } cases[] = {{4, 0, 4}, {2, 1, 6}, {-3, 2, 7}, {-1, 5, 6}, {0, 2, 10}, {-20, 0, -1}};
    for (const auto& c : cases) {
        const int64_t before = file.Tell();
        EXPECT_EQ(file.Seek(c.offset, c.origin), c.position) << c.offset << " " << c.origin;
        // A failed Seek returns -1 and leaves the position where it was.
        EXPECT_EQ(file.Tell(), c.position < 0 ? before : c.position);
        EXPECT_EQ(file.Length(), 10); // the position is not disturbed by Length
    }
    // Eof compares the position with the end, so it is true before a read has failed, unlike feof
    // in C. It is true again below, right after the last byte was read.
    EXPECT_TRUE(file.Eof());
    char c = 0;
    EXPECT_EQ(file.Read(&c, 1), 0u);
    file.Seek(9);
    EXPECT_EQ(file.Read(&c, 1), 1u);
    EXPECT_EQ(c, '9');
    EXPECT_TRUE(file.Eof());
}

TEST(WxFile, WriteTextAndLines)
{
    TTempDir dir;
    const std::string path = dir / "text.txt";
    wxFile file;
    ASSERT_TRUE(file.Open(Engine(path), "wb"));
    // The result counts UTF-8 bytes, not characters: two for the first letter and one for b.
    EXPECT_EQ(file.Write(wxString(u"\u00e4b")), 3u);
    EXPECT_TRUE(file.WriteLine(u"line"));
    EXPECT_TRUE(file.WriteLine(u""));
    // An empty text writes 0 bytes, the same answer a failed write gives, so 0 alone does not
    // prove a failure.
    EXPECT_EQ(file.Write(wxString()), 0u);
    file.Close();
    // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
    // the escape \xa4. WriteLine ends lines with CR and LF, and an empty line is just that pair.
    EXPECT_EQ(ReadFileText(path), "\xc3\xa4"
                               "bline\r\n\r\n");

    ASSERT_TRUE(file.Open(Engine(path), "rb"));
    // WriteLine reports the refused write on a file opened for reading.
    EXPECT_FALSE(file.WriteLine(u"read only"));
}

TEST(WxFile, MoveTransfersTheDescriptor)
{
    TTempDir dir;
    WriteFileText(dir / "m.bin", "abc");
    wxFile first(Engine(dir / "m.bin"));
    wxFile second(std::move(first));
    // The source is closed after the move, so the descriptor has one owner and is not closed
    // twice.
    EXPECT_FALSE(first.IsOpened());
    EXPECT_TRUE(second.IsOpened());
    wxFile third;
    third = std::move(second);
    EXPECT_TRUE(third.IsOpened());
    EXPECT_EQ(third.Length(), 3);
}

// ---------------------------------------------------------------------------
// wxTextFile

TEST(WxTextFile, SplitsLines)
{
    // LF ends a line and one CR before it is dropped, also at the end of the file. A closing line
    // end does not begin another empty line. A zero byte ends the text, so \0abc opens but gives
    // no lines, while an empty file does not open at all.
    const struct {
        std::string bytes;
        bool opens;
        std::vector<wxString> lines;
    } cases[] = {
        {"a\r\nb\n\nc", true, {u"a", u"b", u"", u"c"}},
        {"a\n", true, {u"a"}},
        {"a\0b\nc", true, {u"a"}},
        {std::string("\0abc", 4), true, {}},
        {"\n", true, {u""}},
        {"\n\nx", true, {u"", u"", u"x"}},
        {"x\r", true, {u"x"}},
        {"x\r\r\n", true, {u"x\r"}}, // one CR removed
        {"\xc3\xa4\xe2\x82\xac\n", true, {u"\u00e4\u20ac"}},
        {"", false, {}},
    };
    TTempDir dir;
    const std::string path = dir / "lines.txt";
    for (const auto& c : cases) {
        WriteFileText(path, c.bytes);
        wxTextFile file(Engine(path));
        EXPECT_EQ(file.Open(), c.opens);
        EXPECT_EQ(file.GetLineCount(), c.lines.size());
        // Bounded by both counts, so a wrong number of lines fails the check above without reading
        // out of range here.
        for (size_t i = 0; i < c.lines.size() && i < file.GetLineCount(); ++i)
            EXPECT_EQ(file.GetLine(i), c.lines[i]) << i;
    }
}

// The lines as the file's bytes: a zero byte and bytes that are no UTF-8 stay, the lines after
// them too; the line ends as a wxTextFile takes them.
TEST(WxTextFile, LineBytesKeepEveryByte)
{
    using namespace std::string_literals;
    // The s suffix makes a std::string that keeps its zero bytes; a plain literal would stop at
    // the first one. In the second row the last zero byte has no line end after it and still
    // counts as a line.
    const struct {
        std::string bytes;
        bool read;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\0b\r\nc\n"s, true, {"a\0b"s, "c"}},
        {"\0\n\0"s, true, {"\0"s, "\0"s}},
        {"caf\xE9\r\n\xFF\xFE\n", true, {"caf\xE9", "\xFF\xFE"}},
        {"a\r\nb\n\nc", true, {"a", "b", "", "c"}},
        {"x\r\r\n", true, {"x\r"}},
        {"\n", true, {""}},
        {"", false, {}},
    };
    TTempDir dir;
    const std::string path = dir / "bytes.txt";
    for (const auto& c : cases) {
        WriteFileText(path, c.bytes);
        // Filled beforehand to show that the list is replaced and not added to, also when the call
        // returns false.
        std::vector<std::string> lines = {"left over"};
        EXPECT_EQ(ReadTextLineBytes(Engine(path), lines), c.read);
        EXPECT_EQ(lines, c.lines);
    }
    std::vector<std::string> lines = {"left over"};
    EXPECT_FALSE(ReadTextLineBytes(Engine(dir / "missing.txt"), lines));
    EXPECT_TRUE(lines.empty());
}

TEST(WxTextFile, RoundTrip)
{
    TTempDir dir;
    const std::string path = dir / "round.txt";
    const std::vector<wxString> lines = {u"first", u"", u"\u00fcber \u20ac", u"tab\there", u"last"};
    {
        wxTextFile out;
        ASSERT_TRUE(out.Create(Engine(path)));
        for (const wxString& line : lines)
            out.AddLine(line);
        // AddLine collects the lines and Write puts them into the file, returning the number of
        // lines and not of bytes.
        EXPECT_EQ(out.Write(), lines.size());
        out.Close();
    }
    EXPECT_EQ(ReadFileText(path), "first\r\n\r\n\xc3\xbc"
                               "ber \xe2\x82\xac\r\ntab\there\r\nlast\r\n");

    wxTextFile in(Engine(path));
    EXPECT_TRUE(in.Exists());
    ASSERT_TRUE(in.Open());
    std::vector<wxString> read;
    read.push_back(in.GetFirstLine());
    // A loop of this form takes in one empty text too many, because Eof is still false while the
    // last line is the current one.
    while (!in.Eof())
        read.push_back(in.GetNextLine());
    // Eof turns true only after one step past the last line, which reads as empty.
    ASSERT_EQ(read.size(), lines.size() + 1);
    EXPECT_EQ(std::vector<wxString>(read.begin(), read.end() - 1), lines);
    EXPECT_EQ(read.back(), wxString());
    // Further steps past the end stay there and go on giving empty text.
    EXPECT_EQ(in.GetNextLine(), wxString());
    EXPECT_TRUE(in.Eof());

    // Writing again to the same path truncates.
    wxTextFile again(Engine(path));
    // Without an argument, Create uses the path given to the constructor.
    ASSERT_TRUE(again.Create());
    again.AddLine(u"only");
    EXPECT_EQ(again.Write(), 1u);
    again.Close();
    EXPECT_EQ(ReadFileText(path), "only\r\n");
}

TEST(WxTextFile, MissingEmptyAndOutOfRange)
{
    TTempDir dir;
    wxTextFile missing(Engine(dir / "none.txt"));
    EXPECT_FALSE(missing.Exists());
    EXPECT_FALSE(missing.Open());
    EXPECT_EQ(missing.GetLineCount(), 0u);
    // With no lines loaded Eof is true from the start, so a reading loop ends at once.
    EXPECT_TRUE(missing.Eof());

    TLogCapture log;
    // Asking for a line that is not there logs a failed assert and returns empty text; the program
    // goes on.
    EXPECT_EQ(missing.GetFirstLine(), wxString());
    EXPECT_EQ(missing.GetLine(3), wxString());
    EXPECT_TRUE(log.Contains("assert failed"));

    WriteFileText(dir / "one.txt", "x\ny\n");
    wxTextFile file;
    ASSERT_TRUE(file.Open(Engine(dir / "one.txt")));
    EXPECT_EQ(file.GetLine(1), wxString(u"y"));
    EXPECT_EQ(file.GetLine(2), wxString());
    // Open replaces the lines; a failed Open leaves none.
    WriteFileText(dir / "empty.txt", "");
    EXPECT_FALSE(file.Open(Engine(dir / "empty.txt")));
    EXPECT_EQ(file.GetLineCount(), 0u);
}

TEST(WxTextFile, OversizedFileIsRefused)
{
    TTempDir dir;
    const std::string path = dir / "huge.txt";
    {
        std::ofstream create(path);
    }
    // 64 << 20 is 67108864 bytes, and the one extra byte puts the file over the limit. Open must
    // refuse it and leave no lines.
    fs::resize_file(path, (64u << 20) + 1); // sparse: costs no disk
    TLogCapture log(eLogError);
    wxTextFile file(Engine(path));
    EXPECT_FALSE(file.Open());
    EXPECT_EQ(file.GetLineCount(), 0u);
    EXPECT_TRUE(log.Contains("too large"));
}

// ---------------------------------------------------------------------------
// wxDir and GetAllFiles

std::vector<wxString> List(wxDir& dir, const wxString& pattern, int filter)
{
    std::vector<wxString> names;
    wxString name;
    // GetFirst starts a new listing with its own pattern and filter, and GetNext goes on with
    // them, so one wxDir can serve many listings in a row.
    for (bool found = dir.GetFirst(&name, pattern, filter); found; found = dir.GetNext(&name))
        names.push_back(name);
    return names;
}

TEST(WxDir, WildcardListing)
{
    TTempDir dir;
    WriteFileText(dir / "a.txt", "");
    WriteFileText(dir / "B.TXT", "");
    WriteFileText(dir / "c.dat", "");
    fs::create_directory(dir.Path() / "sub");
    fs::create_directory(dir.Path() / "sub2.txt");

    wxDir listing;
    EXPECT_FALSE(listing.IsOpened());
    wxString name = u"unchanged";
    // With no folder open there is nothing to find, and the name passed in is left as it was.
    EXPECT_FALSE(listing.GetFirst(&name));
    EXPECT_EQ(name, wxString(u"unchanged"));
    ASSERT_TRUE(listing.Open(Engine(dir.Path())));
    EXPECT_TRUE(listing.IsOpened());

    // The names are compared in order: they come sorted without regard to case, so B.TXT stands
    // between a.txt and c.dat. Filter 0 lists files and folders together. With *.none the folder
    // sub matches because it has no dot and ends while the star is still taking characters;
    // sub2.txt gets past the dot and then fails at t against n.
    const struct {
        const char16_t* pattern;
        int filter;
        std::vector<wxString> names;
    } cases[] = {
        {u"*", eDirFiles, {u"a.txt", u"B.TXT", u"c.dat"}},
        {u"*.txt", eDirFiles, {u"a.txt"}}, // the pattern is case-sensitive
        // The star match does not backtrack and accepts a text that ends on the star.
        {u"*.txt", 0, {u"a.txt", u"sub", u"sub2.txt"}},
        {u"*", eDirDirs, {u"sub", u"sub2.txt"}},
        {u"*", 0, {u"a.txt", u"B.TXT", u"c.dat", u"sub", u"sub2.txt"}},
        {u"c*", 0, {u"c.dat"}},
        {u"*.none", eDirFiles, {}},
        {u"*.none", 0, {u"sub"}},
        {u"sub", eDirFiles, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(List(listing, c.pattern, c.filter), c.names) << ToUTF8(c.pattern) << " " << c.filter;

    // A failed Open also closes the folder that was open before, so GetNext finds nothing more.
    EXPECT_FALSE(listing.Open(Engine(dir / "missing")));
    EXPECT_FALSE(listing.IsOpened());
    EXPECT_FALSE(listing.GetNext(&name));

    TTempDir empty;
    wxDir none(Engine(empty.Path()));
    EXPECT_TRUE(none.IsOpened());
    EXPECT_EQ(List(none, u"*", 0), std::vector<wxString>{}); // "." and ".." are skipped
}

TEST(WxDir, GetAllFilesIsDepthFirstFoldersBeforeFiles)
{
    TTempDir dir;
    const fs::path top = dir.Path() / "top";
    fs::create_directories(top / "s1/s2");
    fs::create_directories(top / "s0");
    WriteFileText((top / "f1").string(), "");
    WriteFileText((top / "s1/f2").string(), "");
    WriteFileText((top / "s1/s2/f3").string(), "");
    WriteFileText((top / "s0/f0").string(), "");

    const wxString folder = Engine(top);
    std::vector<wxString> list;
    GetAllFiles(folder, list, u"");
    // Each folder gives its subfolders first, in sorted order, and then its own files. Files from
    // subfolders are listed relative to the starting folder, but a file directly in that folder
    // comes with its full path, as f1 does. Code that uses the list has to handle both forms.
    const std::vector<wxString> expected = {u"s0\\f0", u"s1\\s2\\f3", u"s1\\f2", folder + u"\\f1"};
    EXPECT_EQ(list, expected);

    std::vector<wxString> missing;
    // A folder that does not exist adds nothing to the list.
    GetAllFiles(Engine(dir / "nothing"), missing, u"");
    EXPECT_TRUE(missing.empty());
}

TEST(WxDir, GetAllFilesSurvivesALinkLoop)
{
    TTempDir dir;
    fs::create_directory(dir.Path() / "loop");
    WriteFileText(dir / "loop/f", "");
    // The link leads back to its own parent, so each step down finds f and the link again. Without
    // a limit the walk would not end.
    fs::create_directory_symlink(dir.Path() / "loop", dir.Path() / "loop/again");
    std::vector<wxString> list;
    GetAllFiles(Engine(dir / "loop"), list, u"");
    // The system's own link limit or the depth limit ends it; either way it ends.
    ASSERT_FALSE(list.empty());
    EXPECT_LT(list.size(), 100u);
    // Files come after folders, so the top folder's own f is last; finding it there shows that the
    // walk came back up and finished.
    EXPECT_EQ(list.back(), Engine(dir / "loop") + u"\\f");
}

} // namespace
