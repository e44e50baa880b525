/*
 * Checks the system services behind the engine: temporary and per-user folders, the program's
 * folder, processor count and time, the clipboard, and dynamic libraries. The folder tests steer
 * the answers through environment variables, which a guard puts back. The library tests load
 * system libraries and a probe library, and ask the loader itself whether the probe is still held.
 * The private temporary folder and the clipboard are shared by the process, so their tests end by
 * removing the folder and closing the video subsystem.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "baselib/sysinfo.h"
#include "baselib/wxfile.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Sets or unsets environment variables while it lives.
class TEnvGuard {
public:
    // Records the old value on every call, even for a variable already changed. A value of nullopt
    // unsets the variable, which is not the same as setting it to an empty string.
    void Set(const char* name, const std::optional<std::string>& value)
    {
        const char* old = getenv(name);
        m_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~TEnvGuard()
    {
        // Goes backwards, so a variable that was set twice ends at its first saved value and not
        // at the one in between.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(SysInfo, TempDirSearchOrder)
{
    TTempDir dir;
    const std::string a = (dir.Path() / "a").string();
    const std::string b = (dir.Path() / "b").string();
    const std::string c = (dir.Path() / "c").string();
    fs::create_directory(a);
    fs::create_directory(b);
    fs::create_directory(c);
    const std::string missing = (dir.Path() / "missing").string();
    using V = std::optional<std::string>;
    // TMPDIR is tried first, then TMP, then TEMP. A variable that is unset, empty or names a
    // missing folder is passed over, and /tmp/ is left when none will do. In the second row TMPDIR
    // is unset and TMP is missing, so TEMP's folder c wins.
    const struct {
        V tmpdir, tmp, temp;
        std::string answer;
    } cases[] = {
        {a, b, c, a + "/"},
        {std::nullopt, missing, c, c + "/"},
        {missing, b, std::nullopt, b + "/"},
        {std::string(""), std::nullopt, c, c + "/"},
        {std::nullopt, std::nullopt, std::nullopt, "/tmp/"},
        {missing, missing, missing, "/tmp/"},
    };
    for (const auto& k : cases) {
        // One guard for each row, so no row sees the variables of the row before.
        TEnvGuard env;
        env.Set("TMPDIR", k.tmpdir);
        env.Set("TMP", k.tmp);
        env.Set("TEMP", k.temp);
        EXPECT_EQ(GetTempDir(), FromUTF8(k.answer));
    }
}

TEST(SysInfo, PrivateTempDirIsMadeOnceAndPrivate)
{
    const wxString first = GetPrivateTempDir();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), u'/');
    EXPECT_TRUE(DirExists(first));
    struct stat st {};
    ASSERT_EQ(stat(ToSystemPath(first).c_str(), &st), 0);
    // Mode 0700 keeps other users out, and the folder must belong to the user running the test.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());

    // The same folder from every thread.
    std::vector<wxString> seen(4);
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed; the joins must be done before
    // the results are read.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = GetPrivateTempDir(); });
    for (auto& t : threads)
        t.join();
    for (const wxString& s : seen)
        EXPECT_EQ(s, first);

    // Removal takes the files with it; the next request makes a new folder.
    {
        std::ofstream(ToSystemPath(first + u"file.tmp")) << "x";
    }
    RemovePrivateTempDir();
    EXPECT_FALSE(DirExists(first));
    const wxString second = GetPrivateTempDir();
    EXPECT_TRUE(DirExists(second));
    RemovePrivateTempDir();
    RemovePrivateTempDir(); // nothing left to remove
}

TEST(SysInfo, SpecialFoldersFollowXdg)
{
    using V = std::optional<std::string>;
    // An XDG variable counts only when it holds an absolute path; the relative and the empty value
    // both fall back to the default below HOME. An unknown folder number such as 5 gives an empty
    // string. The answers use backslashes and have none at the end.
    const struct {
        V home, config, data;
        int folder;
        const char16_t* answer;
    } cases[] = {
        {std::string("/home/t"), std::nullopt, std::nullopt, kFolderAppData, u"\\home\\t\\.config"},
        {std::string("/home/t"), std::nullopt, std::nullopt, kFolderLocalAppData,
         u"\\home\\t\\.local\\share"},
        {std::string("/home/t"), std::string("/x/cfg"), std::string("/x/data"), kFolderAppData, u"\\x\\cfg"},
        {std::string("/home/t"), std::string("/x/cfg"), std::string("/x/data"), kFolderLocalAppData,
         u"\\x\\data"},
        {std::string("/home/t"), std::string("relative"), std::string(""), kFolderAppData,
         u"\\home\\t\\.config"},
        {std::string("/home/t"), std::string("relative"), std::string(""), kFolderLocalAppData,
         u"\\home\\t\\.local\\share"},
        {std::string("/home/t"), std::nullopt, std::nullopt, 5, u""},
    };
    for (const auto& c : cases) {
        TEnvGuard env;
        env.Set("HOME", c.home);
        env.Set("XDG_CONFIG_HOME", c.config);
        env.Set("XDG_DATA_HOME", c.data);
        EXPECT_EQ(GetSpecialFolder(c.folder), wxString(c.answer)) << c.folder;
    }
    TEnvGuard env;
    env.Set("HOME", std::string("/h"));
    env.Set("XDG_CONFIG_HOME", std::nullopt);
    env.Set("XDG_DATA_HOME", std::nullopt);
    // The two helpers must follow the same fallback rules as GetSpecialFolder.
    EXPECT_EQ(GetAppDataFolder(), wxString(u"\\h\\.config"));
    EXPECT_EQ(GetLocalAppDataFolder(), wxString(u"\\h\\.local\\share"));
}

TEST(SysInfo, BasePathIsTheProgramsFolder)
{
    const wxString base = GetBasePath();
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(base.back(), u'\\');
    EXPECT_TRUE(DirExists(base));
    // On Linux this link points to the running program, which gives the expected folder without
    // the code under test.
    const fs::path self = fs::canonical("/proc/self/exe");
    EXPECT_EQ(base, FromSystemPath(self.parent_path().string()) + u"\\");
}

TEST(SysInfo, ProcessorsAndTime)
{
    EXPECT_GE(GetProcessorCount(), 1);
    const int64_t now = GetTimeNow();
    // 1600000000 seconds after 1970 falls in September 2020, a lower bound that a clock counting
    // from some other start would probably miss.
    EXPECT_GT(now, 1600000000);

    const std::tm* local = GetLocalTimeNow();
    ASSERT_NE(local, nullptr);
    // tm_year counts from 1900, so 120 stands for 2020. Months run from 0 to 11, days from 1.
    EXPECT_GE(local->tm_year, 120);
    EXPECT_GE(local->tm_mon, 0);
    EXPECT_LE(local->tm_mon, 11);
    EXPECT_GE(local->tm_mday, 1);
    EXPECT_LE(local->tm_mday, 31);

    std::tm record{};
    ASSERT_EQ(ToLocalTime(365ll * 86400, &record), &record); // 1971-01-01, give or take the zone
    // West of Greenwich the local date is still 31 December 1970, so 70 is accepted as well as 71.
    EXPECT_TRUE(record.tm_year == 70 || record.tm_year == 71);
    EXPECT_EQ(ToLocalTime(0, nullptr), nullptr);
    // The year would not fit into the int tm_year, so the conversion fails and the caller gets
    // null.
    EXPECT_EQ(ToLocalTime(INT64_MAX, &record), nullptr); // beyond the calendar
}

TEST(SysInfo, ClipboardRoundTrip)
{
    wxClipboard& clipboard = GetClipboard();
    EXPECT_EQ(&clipboard, &GetClipboard());
    // Without the video subsystem SDL refuses the text.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        EXPECT_FALSE(clipboard.SetData(u"nothing"));
    }
    TEnvGuard env;
    // The dummy driver needs no display, so the test also runs on a machine without a screen. It
    // has to be chosen before the subsystem starts.
    env.Set("SDL_VIDEODRIVER", std::string("dummy"));
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();

    wxString text = u"stale";
    EXPECT_TRUE(clipboard.Open());
    EXPECT_TRUE(clipboard.IsSupported(1));
    // Reading an empty clipboard succeeds and must overwrite the stale text with an empty one.
    EXPECT_TRUE(clipboard.GetData(text)); // empty clipboard
    EXPECT_EQ(text, wxString());

    clipboard.Clear();
    // These two characters take two and three bytes in UTF-8, so the round trip covers the
    // conversion both ways.
    EXPECT_TRUE(clipboard.SetData(u"copy \u00e4\u20ac"));
    clipboard.Close();
    EXPECT_TRUE(clipboard.GetData(text));
    EXPECT_EQ(text, wxString(u"copy \u00e4\u20ac"));

    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(DynamicLibrary, LoadSymbolsAndUnload)
{
    wxDynamicLibrary library;
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_FALSE(library.Unload());
    // Starts as true, so the false below shows that GetSymbol writes the flag even with no library
    // loaded.
    bool found = true;
    EXPECT_EQ(library.GetSymbol(u"cos", &found), nullptr);
    EXPECT_FALSE(found);

    ASSERT_TRUE(library.Load(u"libm.so.6", 2));
    EXPECT_TRUE(library.IsLoaded());
    void* cosine = library.GetSymbol(u"cos", &found);
    EXPECT_NE(cosine, nullptr);
    EXPECT_TRUE(found);
    // The loader's own search must give the same address.
    EXPECT_EQ(cosine, dlsym(RTLD_DEFAULT, "cos"));
    EXPECT_EQ(library.GetSymbol(u"qj_no_such_symbol", &found), nullptr);
    EXPECT_FALSE(found);
    // The found flag is optional; a missing symbol then shows only as null.
    EXPECT_EQ(library.GetSymbol(u"qj_no_such_symbol"), nullptr);

    {
        TLogCapture log;
        EXPECT_TRUE(library.Load(u"libc.so.6", 2)); // replaces the held library
        EXPECT_TRUE(log.Contains("assert failed"));
    }
    {
        TLogCapture quiet(eLogError);
        EXPECT_TRUE(library.Load(u"libm.so.6", 2));
        EXPECT_TRUE(quiet.Lines().empty()); // the assertion only at level 3
    }
    EXPECT_TRUE(library.Unload());
    EXPECT_FALSE(library.IsLoaded());

    EXPECT_FALSE(library.Load(u"libqj-no-such-library.so", 2));
    EXPECT_FALSE(library.IsLoaded());
}

TEST(DynamicLibrary, ASecondLoadKeepsTheFirstLibraryLoaded)
{
    const char* probe = QJ_DYNLIB_PROBE;
    // With RTLD_NOLOAD, dlopen returns a handle only if the library is already in the process.
    // Null here means that the test starts without any reference to the probe.
    ASSERT_EQ(dlopen(probe, RTLD_NOW | RTLD_NOLOAD), nullptr) << "nothing else may hold the probe";
    wxDynamicLibrary library;
    ASSERT_TRUE(library.Load(FromSystemPath(probe), 2));
    auto* answer = reinterpret_cast<int (*)()>(library.GetSymbol(u"qj_probe_answer"));
    ASSERT_NE(answer, nullptr);
    {
        TLogCapture log;
        ASSERT_TRUE(library.Load(u"libm.so.6", 2));
        EXPECT_TRUE(log.Contains("assert failed: m_pHandle == nullptr"));
    }
    // Success here adds a reference of its own, which has to be closed again below.
    void* first = dlopen(probe, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(first, nullptr) << "the first library was released";
    // The function's code is still mapped, so a pointer fetched before the second load can be
    // called.
    EXPECT_EQ(answer(), 42);
    // Releases only the math library, the one the object holds now.
    EXPECT_TRUE(library.Unload());
    // The reference this test took and the one the object gave up.
    EXPECT_EQ(dlclose(first), 0);
    EXPECT_EQ(dlclose(first), 0);
}

TEST(DynamicLibrary, OnlyIfLoadedTakesNoNewLibrary)
{
    // The program itself uses the C library, so it is already in the process and the load can
    // succeed.
    wxDynamicLibrary loaded(u"libc.so.6"); // flags 104 carry the bit
    EXPECT_TRUE(loaded.IsLoaded());
    wxDynamicLibrary absent(u"libqj-no-such-library.so");
    EXPECT_FALSE(absent.IsLoaded());
    wxDynamicLibrary plain(u"libc.so.6", 2);
    EXPECT_TRUE(plain.IsLoaded());
}

TEST(DynamicLibrary, HandlesAndNames)
{
    wxDynamicLibrary library(u"libm.so.6", 2);
    ASSERT_TRUE(library.IsLoaded());
    // Detach hands the handle to the caller, and the object forgets it. From here on the test has
    // to unload it itself.
    void* handle = library.Detach();
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_NE(wxDynamicLibrary::GetSymbolFromHandle(handle, u"sin"), nullptr);
    // A null handle finds nothing, even though sin may well be visible elsewhere in the process.
    EXPECT_EQ(wxDynamicLibrary::GetSymbolFromHandle(nullptr, u"sin"), nullptr);
    EXPECT_TRUE(wxDynamicLibrary::UnloadHandle(handle));
    EXPECT_FALSE(wxDynamicLibrary::UnloadHandle(nullptr));
    // Only the ending is added; there is no lib prefix.
    EXPECT_EQ(wxDynamicLibrary::CanonicalizeName(u"steam_api"), wxString(u"steam_api.so"));

    // A path in the engine's form.
    const fs::path libm = "/lib/x86_64-linux-gnu/libm.so.6";
    // Not every Linux system keeps the library at this path, so the check is skipped where it is
    // absent. FromSystemPath gives the backslash form, which Load must be able to open.
    if (fs::exists(libm)) {
        wxDynamicLibrary byPath(FromSystemPath(libm.string()), 2);
        EXPECT_TRUE(byPath.IsLoaded());
    }
}

} // namespace
