/*
 * Checks where the standard folders land for a given identity, mode and data root, and what is
 * logged when names are refused or a folder cannot be made. The fixture points both XDG base
 * folders into a scratch folder; a test then sets the identity and asks a temporary
 * TStandardPaths, whose answers depend on settings kept outside the object. Asking for the user
 * folder also creates it. Those settings outlive a test, so the fixture's destructor puts them
 * back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "baselib/composedfile.h"
#include "baselib/stdpaths.h"
#include "baselib/sysinfo.h"
#include "baselib/virtualpath.h"
#include "baselib/wxfile.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

/// Sets an environment variable for one test and restores the old value.
class TEnvOverride {
public:
    // Copies the old value before setenv replaces it, because the pointer from getenv may not
    // survive the change. A variable that was not set leaves m_old empty, which the destructor
    // tells apart from one set to an empty string.
    TEnvOverride(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~TEnvOverride()
    {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    // A copy would restore the same variable twice.
    TEnvOverride(const TEnvOverride&) = delete;
    TEnvOverride& operator=(const TEnvOverride&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

/// The data and configuration folders point into a scratch folder; settings are restored.
class StandardPaths : public ::testing::Test {
protected:
    StandardPaths()
        : m_data(m_dir / "data"), m_config(m_dir / "config"), m_dataEnv("XDG_DATA_HOME", m_data),
          m_configEnv("XDG_CONFIG_HOME", m_config)
    {
        std::filesystem::create_directories(m_data);
        std::filesystem::create_directories(m_config);
    }
    // This body runs before the members are destroyed, so the settings are reset while the
    // environment still points into the scratch folder.
    ~StandardPaths() override
    {
        SetAppIdentity(u"", u"", u"");
        SetUseLocalAppData(true);
        SetEditorMode(false);
        ResetContainerRegistry();
    }

    /// The engine's form of a native folder.
    static wxString Engine(const std::string& native) { return NormalizedPath(FromUTF8(native)); }

    // The order of these members matters. The paths are built from m_dir and the overrides from
    // the paths; on destruction the environment is restored first and the scratch folder goes
    // last.
    TTempDir m_dir;
    std::string m_data;
    std::string m_config;
    TEnvOverride m_dataEnv;
    TEnvOverride m_configEnv;
};

} // namespace

TEST_F(StandardPaths, UserFolderIsNamedAfterCompanyAndGame)
{
    struct TCase {
        const char16_t* company;
        const char16_t* game;
        const char16_t* fallback;
        const char16_t* suffix;
        const char* folder;
    };
    // When both names are empty, the company becomes GloamcrestStudio and the game takes the
    // fallback. When only one is given, that one stands alone: an empty company with Quest gives
    // /Quest/, without the default company. Commas, colons and trailing dots are kept as they are.
    const TCase cases[] = {
        {u"Acme", u"Quest", u"ignored", u"/Acme/Quest/", "Acme/Quest"},
        {u"", u"", u"Quest", u"/GloamcrestStudio/Quest/", "GloamcrestStudio/Quest"},
        {u"", u"Quest", u"ignored", u"/Quest/", "Quest"},
        {u"Acme", u"", u"ignored", u"/Acme/", "Acme"},
        {u"Acme Games, Inc", u"Quest II", u"", u"/Acme Games, Inc/Quest II/", "Acme Games, Inc/Quest II"},
        {u"Acme", u"Quest: Part 2", u"", u"/Acme/Quest: Part 2/", "Acme/Quest: Part 2"},
        {u"Acme", u"Wait...", u"", u"/Acme/Wait.../", "Acme/Wait..."},
        {u"..Acme..", u"...", u"", u"/..Acme../.../", "..Acme../..."},
    };
    for (const TCase& c : cases) {
        TLogCapture log;
        EXPECT_TRUE(SetAppIdentity(c.company, c.game, c.fallback));
        EXPECT_TRUE(log.Lines().empty()) << ToUTF8(c.suffix);
        const wxString dir = TStandardPaths().GetUserConfigDir();
        // Only the base goes through normalisation; the names are appended with forward slashes,
        // exactly as given.
        EXPECT_EQ(dir, Engine(m_data) + c.suffix) << ToUTF8(c.suffix);
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(m_data) / c.folder)) << c.folder;
        EXPECT_EQ(TStandardPaths().GetUserLogDir(), dir);
        EXPECT_EQ(TStandardPaths().GetSavegameDir(), dir + u"Savegames");
    }
    // GetSavegameDir was asked for in the loop above but, unlike the user folder, must not be
    // created by the question.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_data) / "Acme/Quest/Savegames"))
        << "the savegame writer makes that folder itself";
}

TEST_F(StandardPaths, NamesThatLeaveTheUserFolderAreRefusedAsAWhole)
{
    // Any refused company or game name sends the game to its own fallback folder, never to a
    // folder it would share with other games of the company.
    struct TCase {
        const char16_t* company;
        const char16_t* game;
    };
    // Each row has at least one name that is a dot name or holds a slash, backslash or control
    // character. Two bad names, as in the row with a\b and c/d, still give one message.
    const TCase cases[] = {
        {u"Acme", u".."},         {u"Acme", u"a/b"},
        {u"..", u"Quest"},        {u"../../etc", u"Quest"},
        {u"Acme/Evil", u"Quest"}, {u"Acme", u"Quest\\..\\.."},
        {u"a\\b", u"c/d"},        {u".", u""},
        {u"Acme", u"Que\nst"},    {u"", u".."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(ToUTF8(c.company) + " / " + ToUTF8(c.game));
        TLogCapture log;
        EXPECT_FALSE(SetAppIdentity(c.company, c.game, u"Fallback"));
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(
            log.Contains("Refused the names of the user folder (company '" + ToUTF8(c.company) + "', game '" +
                         ToUTF8(c.game) +
                         "', game file 'Fallback'); the game's files go to 'GloamcrestStudio/Fallback/'."));
        EXPECT_EQ(TStandardPaths().GetUserConfigDir(), Engine(m_data) + u"/GloamcrestStudio/Fallback/");
    }
    {
        // A refused game file name is only dropped: it names nothing while the others are given.
        TLogCapture log;
        EXPECT_FALSE(SetAppIdentity(u"Acme", u"Quest", u".."));
        EXPECT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(TStandardPaths().GetUserConfigDir(), Engine(m_data) + u"/Acme/Quest/");
    }
    // Now the fallback is needed but was refused, so the game part stays empty and the path ends
    // in two slashes.
    EXPECT_FALSE(SetAppIdentity(u"", u"", u".."));
    EXPECT_EQ(TStandardPaths().GetUserConfigDir(), Engine(m_data) + u"/GloamcrestStudio//");

    // Three dots are an ordinary name, unlike one or two, which stand for the folder itself and
    // its parent.
    for (const char16_t* name : {u"Acme", u"Quest II", u"a.b", u"Wait...", u"Quest: Part 2", u"...", u"C:x"})
        EXPECT_TRUE(IsSafeFolderName(name)) << ToUTF8(name);
    // The empty name is refused here, although SetAppIdentity accepts it as meaning that no name
    // was given. 0x7f is the control character DEL and is treated like the newline.
    for (const char16_t* name : {u"", u".", u"..", u"a/b", u"a\\b", u"a\nb", u"a\x7f"})
        EXPECT_FALSE(IsSafeFolderName(name)) << ToUTF8(name);
}

TEST_F(StandardPaths, RoamingAndEditorFolders)
{
    SetAppIdentity(u"Acme", u"Quest", u"");
    // This moves the base from XDG_DATA_HOME to XDG_CONFIG_HOME; the names below it stay the same.
    SetUseLocalAppData(false);
    EXPECT_EQ(TStandardPaths().GetUserConfigDir(), Engine(m_config) + u"/Acme/Quest/");
    EXPECT_EQ(TStandardPaths().GetAppDataDir(), Engine(m_config));
    SetUseLocalAppData(true);
    // Editor mode wins over the identity set above and uses one fixed folder name.
    SetEditorMode(true);
    EXPECT_EQ(TStandardPaths().GetUserConfigDir(), Engine(m_data) + u"/Gloamcrest Editor/");
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(m_data) / "Gloamcrest Editor"));
}

TEST_F(StandardPaths, CreationFailureIsSaidOnceNativelyWithTheReasonAndThePathStillReturned)
{
    // A file where the data folder should be: nothing can be made below it.
    const std::string blocker = m_dir / "blocker";
    std::ofstream(blocker) << "x";
    // Lies on top of the fixture's override and is undone first, so the fixture can then restore
    // the value from before the test.
    TEnvOverride data("XDG_DATA_HOME", blocker);
    SetAppIdentity(u"Acme", u"Quest", u"");
    TLogCapture log(eLogError);
    const wxString config = TStandardPaths().GetUserConfigDir();
    EXPECT_EQ(config, Engine(blocker) + u"/Acme/Quest/");
    // Six more requests for the same folder must stay silent; only the first failure is logged.
    for (int i = 0; i < 3; ++i) {
        TStandardPaths().GetUserLogDir();
        TStandardPaths().GetUserConfigDir();
    }
    EXPECT_EQ(log.Texts(), std::vector<std::string>{
                               "The user folder " + blocker + "/Acme/Quest/ cannot be made (" + blocker +
                               ": a file, not a folder, is there): the log file, settings and savegames "
                               "are not written there."});
    // Another folder that fails is said too, once.
    SetAppIdentity(u"", u"", u"fallback");
    // Drops the first folder's message, so the count below covers the new folder alone.
    log.Clear();
    TStandardPaths().GetUserLogDir();
    TStandardPaths().GetUserLogDir();
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("The user folder " + blocker + "/GloamcrestStudio/fallback/ cannot be made"))
        << log.Lines()[0];
}

TEST_F(StandardPaths, DataDirFollowsTheContainers)
{
    // No container is open yet, so true gives the working directory and false the program's
    // folder.
    EXPECT_EQ(TStandardPaths().GetDataDir(true), GetCwd());
    EXPECT_EQ(TStandardPaths().GetDataDir(false), GetBasePath());
    EXPECT_EQ(TStandardPaths().GetExecutableDir(), GetBasePath());

    // An empty container is enough to make containers active.
    const std::string main = m_dir / "game.zor";
    {
        TComposedFile builder;
        builder.PrepareBuild(-1, eComposedSavegame, true);
        ASSERT_TRUE(builder.Write(FromUTF8(main), u"", nullptr, nullptr));
    }
    // The registration lasts beyond this test's objects; the fixture's destructor clears it with
    // ResetContainerRegistry.
    ASSERT_TRUE(InitMainComposedFile(FromUTF8(main), u""));
    ASSERT_TRUE(ContainersActive());
    // The same argument gave the working directory before the container was opened.
    EXPECT_EQ(TStandardPaths().GetDataDir(true), GetBasePath());
}

TEST_F(StandardPaths, TemporaryFolderIsPrivateToTheProcess)
{
    const wxString temp = TStandardPaths().GetTempDir();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp, GetPrivateTempDir());
    const auto status = std::filesystem::status(ToSystemPath(temp));
    // The mask leaves only the nine permission bits, which must be 0700: everything for the owner,
    // nothing for group and others.
    EXPECT_EQ(status.permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}
