/*
 * Checks the paths that name members inside container files: how such a path is parsed, which
 * container it leads to, and how the member is then read, extracted or shown. Most tests write
 * real containers into a temporary folder, register the main one and then the parts, and go
 * through the same functions for members and plain files. The main container has to be accepted
 * first, because parts are not registered while containers are inactive. The registry is shared
 * state, so the fixture empties it around each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "baselib/composedbuilder.h"
#include "baselib/composedfile.h"
#include "baselib/file.h"
#include "baselib/memfile.h"
#include "baselib/sysinfo.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "baselib/xmlCommon.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "support/filebytes.h"

namespace {

/// A container at path whose members are buffers holding texts; returns the paths that name
/// them in the main container.
std::vector<wxString> BuildContainer(const std::string& path, const wxString& password,
                                     const std::vector<std::string>& texts)
{
    // Sized once up front, so no buffer moves while the builder is being filled, and the buffers
    // outlive the call to Write.
    std::vector<TMemoryBuffer> buffers(texts.size());
    TComposedFile builder;
    // The savegame kind has no part extension, so the file keeps the name it is given.
    builder.PrepareBuild(-1, eComposedSavegame, true);
    std::vector<wxString> paths;
    for (size_t i = 0; i < texts.size(); ++i) {
        buffers[i].Append(texts[i].data(), uint32_t(texts[i].size()));
        wxString virtualPath;
        EXPECT_TRUE(builder.AddBuffer(buffers[i], wxString::Format(u"member%d.txt", int(i)), virtualPath, 0));
        // Put together here and not taken from AddBuffer, so the tests rest on the written form: i
        // = 1 gives member1.txt#z#-01#00001#, which is kind z, number -1, index 1.
        paths.push_back(wxString::Format(u"member%d.txt#z#-01#%05d#", int(i), int(i)));
    }
    EXPECT_TRUE(builder.Write(FromUTF8(path), password, nullptr, nullptr));
    return paths;
}

std::string LoadText(const wxString& path)
{
    TMemoryFile memory;
    // The marker keeps a failed open apart from an empty file, which loads as "".
    if (!OpenMemoryFile(memory, path))
        return "<failed>";
    return std::string(reinterpret_cast<const char*>(memory.GetData()), size_t(memory.GetSize()));
}

/// Empties the registry before and after each test.
class VirtualPathRegistry : public ::testing::Test {
protected:
    void SetUp() override { ResetContainerRegistry(); }
    void TearDown() override
    {
        // The fixture's m_dir is destroyed after TearDown, so the registry is emptied while the
        // container files still exist.
        ResetContainerRegistry();
        DeleteTemporaryFiles();
    }
    TTempDir m_dir;
};

} // namespace

TEST(VirtualPath, GrammarTable)
{
    // The kind, number and index are compared only in rows where ok is true; the zeros in the
    // other rows stand for nothing.
    struct TCase {
        const char16_t* path;
        bool ok;
        int32_t kind;
        int32_t number;
        int32_t index;
    };
    // With a kind letter the form is name#letter#number#index#, so scene.png#s#003#00012# gives
    // number 3 and index 12. A listed container has no letter: data#001#000042# gives number 1 and
    // index 42, and an m before the index makes it a movie. The closing # is required, and an
    // unknown letter such as q fails the parse.
    const TCase cases[] = {
        {u"scene.png#s#003#00012#", true, eComposedScene, 3, 12},
        {u"dwk_savepic1.webp#g#-01#00001#", true, eComposedSavegame, -1, 1},
        {u"intro.ogv#m#000#00000#", true, eComposedMovie, 0, 0},
        {u"a#z#-01#00007#", true, eComposedMain, -1, 7},
        {u"hero.png#c#010#00003#", true, eComposedCharacter, 10, 3},
        {u"ui\\panel.png#i#000#99999#", true, eComposedInterface, 0, 99999},
        {u"more.dat#o#-01#00002#", true, eComposedGame, -1, 2},
        {u"data#001#000042#", true, eComposedListed, 1, 42},
        {u"movie#002#m00000#", true, eComposedListedMovie, 2, 0},
        {u"big.bin#1234#000005#", true, eComposedListed, 1234, 5},
        {u"film#0012#m00000#", true, eComposedListedMovie, 12, 0},
        // Only the text after the last "." counts, wherever that "." is.
        {u"v1.2\\scene#s#001#00002#", true, eComposedScene, 1, 2},
        // Malformed numbers read as 0 and do not fail the parse.
        {u"bad.png#s#0x1#0a002#", true, eComposedScene, 0, 0},
        {u"file.png", false, 0, 0, 0},
        {u"x#q#000#00001#", false, 0, 0, 0},
        {u"#s#001#0001#", false, 0, 0, 0},
        {u"name.png#", false, 0, 0, 0},
        {u"scene.png#s#003#00012", false, 0, 0, 0},
        {u"", false, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        TVirtualPath parsed;
        // A kind that no row expects, so a parser that returned true without setting it would be
        // noticed.
        parsed.m_iKind = -7;
        EXPECT_EQ(ParseVirtualPath(c.path, parsed), c.ok) << ToUTF8(c.path);
        if (c.ok) {
            EXPECT_EQ(parsed.m_iKind, c.kind) << ToUTF8(c.path);
            EXPECT_EQ(parsed.m_iNumber, c.number) << ToUTF8(c.path);
            EXPECT_EQ(parsed.m_iIndex, c.index) << ToUTF8(c.path);
        }
    }
}

TEST_F(VirtualPathRegistry, PartsAreFoundByKindAndNumber)
{
    const std::string main = m_dir / "game.zor";
    BuildContainer(main, u"pw", {"project"});
    ASSERT_TRUE(InitMainComposedFile(FromUTF8(main), u"pw"));
    EXPECT_TRUE(ContainersActive());

    BuildContainer(m_dir / "one.qj", u"pw", {"single scene"});
    for (int i = 0; i < 3; ++i)
        BuildContainer(m_dir / ("three.qc00" + std::to_string(i)), u"pw", {"character " + std::to_string(i)});
    // A single part is opened under the path as given. For a set of three the number is added to
    // the path with three digits, so three.qc leads to three.qc000, three.qc001 and three.qc002,
    // the files built above.
    InitContainers(u"pw", 0, u"", 1, FromUTF8(m_dir / "one.qj"), 3, FromUTF8(m_dir / "three.qc"), 0, u"", 0, u"");

    struct TCase {
        const char16_t* path;
        const char* text;
    };
    // For the single scene container the numbers -1 and 0 both lead to it, and 1 is out of range.
    // In the set of three characters, -1 and 3 find nothing, while 0 and 2 pick their own file. A
    // kind registered with a count of 0, as the interface and movie kinds are here, has no
    // container.
    const TCase cases[] = {
        {u"a.png#s#-01#00000#", "single scene"}, {u"a.png#s#000#00000#", "single scene"},
        {u"a.png#s#001#00000#", nullptr},        {u"b.png#c#002#00000#", "character 2"},
        {u"b.png#c#000#00000#", "character 0"},  {u"b.png#c#-01#00000#", nullptr},
        {u"b.png#c#003#00000#", nullptr},        {u"c.png#i#000#00000#", nullptr},
        {u"p.xml#z#-01#00000#", "project"},      {u"m.ogv#m#000#00000#", nullptr},
    };
    for (const TCase& c : cases) {
        TVirtualPath parsed;
        ASSERT_TRUE(ParseVirtualPath(c.path, parsed));
        EXPECT_EQ(FindContainer(parsed) != nullptr, c.text != nullptr) << ToUTF8(c.path);
        if (c.text) {
            EXPECT_EQ(LoadText(c.path), c.text) << ToUTF8(c.path);
        }
    }
    EXPECT_EQ(GetMainComposedFile()->GetCount(), 1);

    // Drops the part containers, so the scene path that was found above no longer leads anywhere.
    DeleteContainerArrays();
    TVirtualPath scene;
    ASSERT_TRUE(ParseVirtualPath(u"a.png#s#000#00000#", scene));
    EXPECT_EQ(FindContainer(scene), nullptr);
}

TEST_F(VirtualPathRegistry, ListedContainersAreNumberedFromOne)
{
    const std::string main = m_dir / "game.zor";
    BuildContainer(main, u"", {"project"});
    ASSERT_TRUE(InitMainComposedFile(FromUTF8(main), u""));
    BuildContainer(m_dir / "first.dat", u"", {"a0", "a1"});
    BuildContainer(m_dir / "second.dat", u"", {"b0"});
    // The place in this list gives the number used in paths: first.dat becomes 001 and second.dat
    // becomes 002.
    InitListedContainers(u"", {TUTF8String((m_dir / "first.dat").c_str()), TUTF8String((m_dir / "second.dat").c_str())});

    // Containers count from 1 but the members inside them from 0, so index 1 is the second text,
    // a1.
    EXPECT_EQ(LoadText(u"x#001#000001#"), "a1");
    EXPECT_EQ(LoadText(u"x#002#000000#"), "b0");
    // With two containers listed, 0 and 3 lie just outside the range on either side. The paths
    // still parse; it is the lookup that finds nothing.
    for (const char16_t* path : {u"x#000#000000#", u"x#003#000000#", u"x#0000#m00000#"}) {
        TVirtualPath parsed;
        ASSERT_TRUE(ParseVirtualPath(path, parsed));
        EXPECT_EQ(FindContainer(parsed), nullptr) << ToUTF8(path);
    }
    wxString moviePath;
    // Starts as true, so the false checked below must have been written by the call.
    bool archive = true;
    EXPECT_TRUE(GetMovieContainerPath(u"movie#002#m00000#", moviePath, &archive));
    // A listed container's path comes back in the normalised form, with backslashes.
    EXPECT_EQ(moviePath, NormalizedPath(FromUTF8(m_dir / "second.dat")));
    EXPECT_FALSE(archive) << "a listed container is a plain movie file";
    EXPECT_FALSE(GetMovieContainerPath(u"movie#003#m00000#", moviePath));
}

TEST_F(VirtualPathRegistry, NothingIsRegisteredWhileContainersAreInactive)
{
    const std::string plain = m_dir / "project.xml";
    WriteFileText(plain, "<?xml version=\"1.0\"?><Project/>");
    BuildContainer(m_dir / "one.qj", u"", {"scene"});
    TLogCapture log;
    // A plain XML project is not a container, so it is refused as the main one and containers stay
    // inactive.
    EXPECT_FALSE(InitMainComposedFile(FromUTF8(plain), u""));
    EXPECT_FALSE(ContainersActive());
    // one.qj is a real container, yet it is not registered, because no main container was accepted
    // before this call.
    InitContainers(u"", 1, FromUTF8(m_dir / "one.qj"), 1, FromUTF8(m_dir / "one.qj"), 0, u"", 0, u"", 1, FromUTF8(m_dir / "film.qm"));
    TVirtualPath parsed;
    ASSERT_TRUE(ParseVirtualPath(u"a.png#s#000#00000#", parsed));
    EXPECT_EQ(FindContainer(parsed), nullptr);
    wxString moviePath;
    EXPECT_FALSE(GetMovieContainerPath(u"m.ogv#m#000#00000#", moviePath));

    // While containers are inactive a # gets no special treatment and the file itself has to
    // exist; the next test shows the opposite answer for the same path.
    EXPECT_FALSE(VirtualFileExists(u"nonexistent#s#000#99999#"));
    EXPECT_TRUE(VirtualFileExists(FromUTF8(plain)));
}

TEST_F(VirtualPathRegistry, OpeningPathsOfEitherSort)
{
    const std::string main = m_dir / "game.zor";
    const std::vector<wxString> members = BuildContainer(main, u"pw", {"project data", "second"});
    ASSERT_TRUE(InitMainComposedFile(FromUTF8(main), u"pw"));
    EXPECT_TRUE(VirtualFileExists(u"nonexistent#s#000#99999#")) << "any path with # while containers are active";
    EXPECT_FALSE(VirtualFileExists(FromUTF8(m_dir / "nonexistent.png")));

    // A member through both openers.
    EXPECT_EQ(members[1], u"member1.txt#z#-01#00001#");
    EXPECT_EQ(LoadText(members[1]), "second");
    TFile file;
    ASSERT_TRUE(OpenFile(file, members[0]));
    TMemoryBuffer data;
    file.ReadAll(data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.GetData()), data.GetLength()), "project data");
    // A file opened from a member keeps the path it was asked for, not that of the container.
    EXPECT_EQ(file.GetVirtualPath(), members[0]);

    // Plain files, including one whose name merely looks like a member.
    const std::string plain = m_dir / "x#q#000#00001#";
    WriteFileText(plain, "plain bytes");
    // The letter q is no known kind, so the path does not parse as a member and is opened as a
    // plain file in spite of its # signs.
    EXPECT_EQ(LoadText(FromUTF8(plain)), "plain bytes");
    TFile plainFile;
    ASSERT_TRUE(OpenFile(plainFile, FromUTF8(plain)));
    EXPECT_EQ(plainFile.GetLength(), 11);
    EXPECT_EQ(plainFile.GetVirtualPath(), NormalizedPath(FromUTF8(plain)));
    const std::string empty = m_dir / "empty.bin";
    WriteFileText(empty, "");
    // An empty file opens successfully: the result is "" and not the marker LoadText gives on
    // failure.
    EXPECT_EQ(LoadText(FromUTF8(empty)), "");

    struct TCase {
        wxString path;
        bool memory;
        std::string message;
    };
    const wxString missing = FromUTF8(m_dir / "missing.png");
    // Three causes, each tried with both openers. No scene container is registered; the main
    // container is found but holds only the indexes 0 and 1, so index 2 fails; and a plain file is
    // missing, for which the two openers word the message differently.
    const TCase failures[] = {
        {u"a.png#s#000#00000#", false, "Could not find container for file 'a.png#s#000#00000#'"},
        {u"a.png#s#000#00000#", true, "Could not find container for file 'a.png#s#000#00000#'"},
        {u"p#z#-01#00002#", false, "Could not open file 'p#z#-01#00002#' in container '" + main + "'"},
        {u"p#z#-01#00002#", true, "Could not open file 'p#z#-01#00002#' in container '" + main + "'"},
        {missing, false, ToUTF8(missing) + " could not be opened"},
        {missing, true, "Could not open file '" + ToUTF8(missing) + "'"},
        // The engine's own form of a plain file's path is shown in the native one.
        {NormalizedPath(missing), false, ToUTF8(missing) + " could not be opened"},
        {NormalizedPath(missing), true, "Could not open file '" + ToUTF8(missing) + "'"},
    };
    for (const TCase& c : failures) {
        // A new capture for each row, so a message logged for an earlier row cannot satisfy this
        // one.
        TLogCapture log(eLogError);
        TFile failed;
        TMemoryFile memory;
        EXPECT_FALSE(c.memory ? OpenMemoryFile(memory, c.path) : OpenFile(failed, c.path)) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    TFile none;
    EXPECT_FALSE(OpenFile(none, u""));
    // A member shows its name in log lines, without the suffix that places it in its container
    // (every form of it); a plain file's path becomes native.
    const struct {
        const char16_t* path;
        const char16_t* shown;
    } shownMembers[] = {
        {u"pictures\\door.png#s#000#00001#", u"pictures\\door.png"},
        {u"fonts\\speech.ttf#z#-01#00005#", u"fonts\\speech.ttf"},
        {u"characters\\moth\\moth.gltf#z#-01#00006#", u"characters\\moth\\moth.gltf"},
        {u"music\\sea.ogg#001#000002#", u"music\\sea.ogg"},
        {u"movies\\intro.webm#0012#m00000#", u"movies\\intro.webm"},
        // Nothing but the suffix: the engine's form is all there is to show.
        {u"#o#-01#00001#", u"#o#-01#00001#"},
        // A container's project is named after the container, a file of this machine.
        {u"\\games\\sample.zor#z#-01#00028#", u"/games/sample.zor"},
    };
    for (const auto& member : shownMembers)
        EXPECT_EQ(DisplayVirtualPath(member.path).ToUTF8(), ToUTF8(member.shown));
    EXPECT_EQ(DisplayVirtualPath(NormalizedPath(missing)), missing);
}

TEST_F(VirtualPathRegistry, MovieArchivesAndTheirScrambledHead)
{
    const std::string main = m_dir / "game.zor";
    BuildContainer(main, u"", {"project"});
    ASSERT_TRUE(InitMainComposedFile(FromUTF8(main), u""));
    // The set of three movie archives is registered before any of its files exists; movies.qm002
    // is written only further down, after its path has been asked for.
    InitContainers(u"", 0, u"", 0, u"", 0, u"", 0, u"", 3, FromUTF8(m_dir / "movies.qm"));

    wxString path;
    bool archive = false;
    ASSERT_TRUE(GetMovieContainerPath(u"intro.ogv#m#002#00000#", path, &archive));
    // Number 2 is added to the registered path as 002. Here the path comes back with the slashes
    // it was registered with, unlike that of a listed container.
    EXPECT_EQ(path, FromUTF8(m_dir / "movies.qm002"));
    EXPECT_TRUE(archive);
    // A set of three has no archive -1, and a scene path is not a movie path even though it
    // parses.
    EXPECT_FALSE(GetMovieContainerPath(u"intro.ogv#m#-01#00000#", path));
    EXPECT_FALSE(GetMovieContainerPath(u"intro.ogv#s#000#00000#", path));

    // 400 bytes are longer than the part that gets scrambled, so the 100 bytes after position 300
    // can show that the tail is left alone.
    std::string original;
    for (int i = 0; i < 400; ++i)
        original.push_back(char('a' + i % 26));
    WriteFileText(m_dir / "movies.qm002", original);
    wxString toggled;
    ASSERT_TRUE(ToggleMovieContainerHeader(u"intro.ogv#m#002#00000#", toggled, u"moviepass1"));
    EXPECT_EQ(toggled, FromUTF8(m_dir / "movies.qm002"));
    const std::string scrambled = ReadFileText(m_dir / "movies.qm002");
    EXPECT_NE(scrambled.substr(0, 300), original.substr(0, 300));
    EXPECT_EQ(scrambled.substr(300), original.substr(300));
    // A second call with the same password restores the bytes, so the calls have to come in pairs:
    // an odd number leaves the archive on disk scrambled. This overload does not hand back the
    // path.
    ASSERT_TRUE(ToggleMovieContainerHeader(u"intro.ogv#m#002#00000#", u"moviepass1"));
    EXPECT_EQ(ReadFileText(m_dir / "movies.qm002"), original);
    EXPECT_FALSE(ToggleMovieContainerHeader(u"x#001#m00000#", u"moviepass1"));
}

TEST_F(VirtualPathRegistry, TemporaryFilesLiveInThePrivateFolder)
{
    // The folder's path ends with a separator, which is why the names below can be appended to it
    // directly.
    const wxString folder = NormalizedPath(GetPrivateTempDir());
    ASSERT_FALSE(folder.empty());
    const wxString path = MakeTemporaryFilePath(u"dwk_savepic", u".webp");
    EXPECT_EQ(path, folder + u"dwk_savepic.webp");
    const wxString joined = MakeTemporaryFilePath(u"name", u"ext");
    EXPECT_EQ(joined, folder + u"nameext") << "no separator or dot is inserted";

    TLogCapture log;
    // A step to the parent and separators of both kinds are refused, so a name cannot lead out of
    // the private folder. The answer is an empty path, which callers have to check for.
    for (const char16_t* name : {u"..", u"a/b", u"a\\b", u"..\\x"})
        EXPECT_EQ(MakeTemporaryFilePath(name, u".tmp"), u"") << ToUTF8(name);
    // The extension is checked as well, since it is joined to the name without anything between
    // them.
    EXPECT_EQ(MakeTemporaryFilePath(u"x", u"/../y"), u"");
    EXPECT_TRUE(log.Contains("Refused temporary file name"));

    // A member extracted with its stored bytes, then removed with the other temporary files.
    const std::string main = m_dir / "game.zor";
    BuildContainer(main, u"", {"zero", "picture bytes"});
    ASSERT_TRUE(InitMainComposedFile(FromUTF8(main), u""));
    wxString extracted;
    // Only the last part of the wanted name is used: shots\thumb.png becomes thumb.png in the
    // private folder, and no shots folder appears in the path.
    ASSERT_TRUE(ExtractToTemporaryFile(u"pic.png#z#-01#00001#", u"shots\\thumb.png", extracted));
    EXPECT_EQ(extracted, folder + u"thumb.png");
    EXPECT_EQ(ReadFileText(ToSystemPath(extracted)), "picture bytes");
    // The container holds the indexes 0 and 1, so index 2 has no member. The path in the line
    // after it is not a member path at all, and a plain file is not extracted.
    EXPECT_FALSE(ExtractToTemporaryFile(u"pic.png#z#-01#00002#", u"thumb.png", extracted));
    EXPECT_FALSE(ExtractToTemporaryFile(u"plain.png", u"thumb.png", extracted));

    // MakeTemporaryFilePath gave only a name, so the file is created here for DeleteTemporaryFiles
    // to have something to remove.
    std::ofstream(ToSystemPath(path)) << "x";
    DeleteTemporaryFiles();
    EXPECT_FALSE(FileExists(extracted));
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(DirExists(folder)) << "the emptied private folder goes with its files";
    const wxString next = NormalizedPath(GetPrivateTempDir());
    EXPECT_TRUE(DirExists(next)) << "the next temporary file gets a new one";
    // The line above made a new private folder just by asking for it, so the test removes it
    // again.
    RemovePrivateTempDir();
}

TEST(VirtualPath, PasswordsAreStoredSettings)
{
    // The passwords are shared by the whole program, so the old ones are kept and put back at the
    // end. The checks between are EXPECT, which do not leave the test early.
    const TContainerPasswords before = GetContainerPasswords();
    SetContainerPasswords({u"game-pass-12", u"savegame-pass", u"movie-pass"});
    const TContainerPasswords now = GetContainerPasswords();
    EXPECT_EQ(now.m_game, u"game-pass-12");
    EXPECT_EQ(now.m_savegame, u"savegame-pass");
    EXPECT_EQ(now.m_movie, u"movie-pass");
    SetContainerPasswords(before);
}
