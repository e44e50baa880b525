// Every C function the player registers in its Lua state, called with odd arguments on the running
// player (suite GL*: Xvfb with Mesa's software renderer). entrysweep.lua finds the functions at
// run time (so that one added later is swept without a new line here) and makes the cells: each
// argument in turn at the ends of the number ranges, NaN and the infinities, a value of each wrong
// type, an empty and a huge string; one argument too few and one too many; each flag of a
// registered command at each of those values. A function may take or refuse each call (a script
// error is an answer); none may end the process, wake a sanitizer or outlast its alarm. After each
// function the game must still draw and update; each child ends with a save that loads and the
// quit (status 0, config.ini written). The functions are spread over four children (the sweep
// shards of this program); a failure names the function, the cell and the argument count.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include <unistd.h>

#include "qjcommon/scripting/argumentSyntax.h"
#include "qjcommon/scripting/command.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/control/gameControl.h"
#include "qjplayer/main/shutdown.h"
#include "qjtables/gloamcrestGame.h"
#include "qjtables/xmlNames.h"
#include "support/childsweep.h"
#include "support/playerrun.h"
#include "support/tempdir.h"
#include "support/windowplay.h"

#include <lua.hpp>

namespace
{

constexpr const char* kEntryOutputVariable = "QJ_ENTRY_SWEEP_OUTPUT";
constexpr const char* kEntryGroupVariable = "QJ_ENTRY_SWEEP_GROUP";
constexpr int kEntryGroups = 4;
constexpr int kEntrySaveSlot = 11;
/// A cell taking longer than this counts as a hang: the alarm ends the child.
constexpr unsigned kEntryCellSeconds = 60;

std::ofstream g_entryLog;

/// esMark(label): the cell about to run, written before it runs, with its alarm.
int EntryMark(lua_State* L)
{
    alarm(kEntryCellSeconds);
    g_entryLog << "cell " << luaL_checkstring(L, 1) << '\n' << std::flush;
    return 0;
}

/// esSyntax(name): the registered command's argument tags and flag names, or nil.
int EntrySyntax(lua_State* L)
{
    const TArgSyntax* syntax = LookupCommandSyntax(luaL_checkstring(L, 1));
    if (!syntax)
        return 0;
    lua_createtable(L, 0, 2);
    lua_newtable(L);
    int index = 1;
    for (const int tag : syntax->GetArgumentTypes()) {
        lua_pushinteger(L, tag);
        lua_rawseti(L, -2, index++);
    }
    lua_setfield(L, -2, "types");
    lua_newtable(L);
    index = 1;
    for (const wxString& flag : syntax->GetFlagOrder()) {
        wxString name = flag;
        syntax->GetLongFlagName(name);
        lua_pushstring(L, name.ToUTF8().c_str());
        lua_rawseti(L, -2, index++);
    }
    lua_setfield(L, -2, "flags");
    // The quoted words of the examples: the names a string argument accepts (events, properties).
    lua_newtable(L);
    index = 1;
    std::set<std::string> words;
    for (const TArgSyntax::TDocPair& example : syntax->GetExamples()) {
        const std::string code = example.second.ToUTF8();
        for (size_t open = code.find_first_of("\"'"); open != std::string::npos;
             open = code.find_first_of("\"'", open + 1)) {
            const size_t close = code.find(code[open], open + 1);
            if (close == std::string::npos)
                break;
            const std::string word = code.substr(open + 1, close - open - 1);
            if (!word.empty() && word.size() < 64 && words.insert(word).second) {
                lua_pushstring(L, word.c_str());
                lua_rawseti(L, -2, index++);
            }
            open = close;
        }
    }
    lua_setfield(L, -2, "words");
    return 1;
}

/// esObjectMethods(): the names of the engine objects' methods.
int EntryObjectMethods(lua_State* L)
{
    lua_newtable(L);
    int index = 1;
    for (const luaL_Reg* method = ObjectMethods(); method->name; ++method) {
        lua_pushstring(L, method->name);
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

class TEntryChild
{
  public:
    explicit TEntryChild(const std::string& output) : m_play(640, 360)
    {
        g_entryLog.open(output + "/cells.txt");
    }

    int Start()
    {
        if (const int failed = StartPlayerInChild({"qjplayer", "-w", "-nv", QJ_SAMPLE_GAME}))
            return failed;
        m_play.Run(50);
        lua_State* L = GetLuaState();
        lua_register(L, "esMark", &EntryMark);
        lua_register(L, "esSyntax", &EntrySyntax);
        lua_register(L, "esObjectMethods", &EntryObjectMethods);
        // A developer's run may leave out entries whose names hold one of these (comma-separated),
        // or run only those whose names hold the other.
        for (const auto& [variable, global] :
             {std::pair{"QJ_ENTRY_SWEEP_SKIP", "esSkip"}, std::pair{"QJ_ENTRY_SWEEP_ONLY", "esOnly"}})
            if (const char* value = std::getenv(variable)) {
                lua_pushstring(L, value);
                lua_setglobal(L, global);
            }
        if (luaL_dofile(L, QJ_ENTRY_SWEEP_SCRIPT) != 0) {
            Note(std::string("FAIL the sweep's script: ") + lua_tostring(L, -1));
            return 30;
        }
        Install();
        TGameControl* control = GetGameControl();
        control->WriteEventHandlers();
        m_handlers = control->GetGame()->GetMainObject().GetString(XmlId::GameRegisteredEventHandlers);
        return 0;
    }

    /// The entries of group (every kEntryGroups-th from its index), each followed by frames.
    void Run(int group)
    {
        const int entries = int(Call("esCollect"));
        Note("entries " + std::to_string(entries));
        for (int i = 1; i <= entries; ++i)
            Note("entry " + Text("esName", i));
        long cells = 0;
        auto start = std::chrono::steady_clock::now();
        for (int i = 1 + group; i <= entries; i += kEntryGroups) {
            const int count = int(Call("esPrepare", i));
            cells += count;
            // A call that was taken may have left state that only the next frame reads (a stick,
            // a size, a queued event): a frame follows it, with the cell's alarm still running,
            // and the pointer first back inside the view, away from its edges, so that a step
            // the cell set has room in every direction.
            for (int c = 1; c <= count; ++c)
                if (Call("esRunCell", c) > 0) {
                    TWindowPlay::PushPointerMove(320, 180);
                    m_play.Run(1);
                }
            alarm(kEntryCellSeconds);
            const std::string name = Text("esName", i);
            const auto now = std::chrono::steady_clock::now();
            g_entryLog << "cell " << name << " / frames after it ("
                       << std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count()
                       << " ms for its cells)\n"
                       << std::flush;
            start = now;
            // The handlers the cells registered go (each is called in every frame, by its name,
            // which may be a megabyte long): the game's own come back.
            TGameControl* control = GetGameControl();
            control->ForgetEventHandlers();
            control->GetGame()->GetMainObject().SetString(XmlId::GameRegisteredEventHandlers, m_handlers, 2);
            control->ReadEventHandlers();
            Install();
            CheckGoesOn(name);
        }
        Note("cells " + std::to_string(cells) + ", refused " + std::to_string(long(Global("esErrors"))));
    }

    /// A save written and loaded after every cell of the group.
    void CheckSaveAndLoad()
    {
        alarm(kEntryCellSeconds);
        Note("cell save and load");
        TGameControl* control = GetGameControl();
        control->SaveGame(kEntrySaveSlot);
        if (!control->SavegameExists(kEntrySaveSlot))
            Note("FAIL save not written");
        else if (!control->LoadSavegame(kEntrySaveSlot))
            Note("FAIL save not loaded");
        Install();
        CheckGoesOn("the load");
    }

    void Quit()
    {
        alarm(kEntryCellSeconds);
        Note("cell quit");
        g_entryLog.flush();
        ShutdownPlayer(true);
        Note(GetGameControl() == nullptr ? "quit done" : "FAIL quit left the game control");
        alarm(0);
    }

    void Note(const std::string& line) { g_entryLog << line << std::endl; }

  private:
    /// The counting draw function and main-loop handler (again after a call that may have
    /// dropped them, a load or a replacement).
    void Install()
    {
        lua_State* L = GetLuaState();
        const char* code = "esDraws = esDraws or 0 esUpdates = esUpdates or 0 "
                           "function esDraw() esDraws = esDraws + 1 end "
                           "function esLoop() esUpdates = esUpdates + 1 end "
                           "graphics.removeDrawFunc('esDraw()') graphics.addDrawFunc('esDraw()')";
        if (luaL_dostring(L, code) != 0) {
            Note(std::string("FAIL the draw function: ") + lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        GetGameControl()->UnregisterMainLoopHandler(u"esLoop");
        GetGameControl()->RegisterMainLoopHandler(u"esLoop");
    }

    void CheckGoesOn(const std::string& after)
    {
        const double draws = Global("esDraws");
        const double updates = Global("esUpdates");
        m_play.Run(3);
        if (!(Global("esDraws") > draws))
            Note("FAIL after " + after + ": no frame drawn");
        if (!(Global("esUpdates") > updates))
            Note("FAIL after " + after + ": updates stopped");
    }

    double Call(const char* function, int argument = -1)
    {
        lua_State* L = GetLuaState();
        lua_getglobal(L, function);
        int count = 0;
        if (argument >= 0) {
            lua_pushinteger(L, argument);
            count = 1;
        }
        if (lua_pcall(L, count, 1, 0) != 0) {
            Note(std::string("FAIL ") + function + ": " +
                 (lua_tostring(L, -1) ? lua_tostring(L, -1) : "error"));
            lua_pop(L, 1);
            return 0;
        }
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }
    std::string Text(const char* function, int argument)
    {
        lua_State* L = GetLuaState();
        lua_getglobal(L, function);
        lua_pushinteger(L, argument);
        std::string text = "?";
        if (lua_pcall(L, 1, 1, 0) == 0 && lua_isstring(L, -1))
            text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }
    double Global(const char* name)
    {
        lua_State* L = GetLuaState();
        lua_getglobal(L, name);
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }

    TWindowPlay m_play;
    /// The game's own event handlers, as the game row writes them.
    wxString m_handlers;
};

class GLEntrySweep : public ::testing::TestWithParam<int>
{
};

} // namespace

// The child half: runs only when the parent test started this program with the output folder.
TEST(GLEntrySweepChild, RunsTheCells)
{
    const char* output = std::getenv(kEntryOutputVariable);
    const char* group = std::getenv(kEntryGroupVariable);
    if (!output || !group)
        GTEST_SKIP() << "run by GLEntrySweep in a child process";
    TEntryChild child(output);
    int code = child.Start();
    if (code == 0) {
        child.Run(std::atoi(group));
        child.CheckSaveAndLoad();
        child.Quit();
        child.Note("done");
    }
    std::fflush(nullptr);
    _exit(code);
}

TEST_P(GLEntrySweep, EveryEntryPointTakesOrRefusesOddArguments)
{
    if (!HasDisplay())
        GTEST_SKIP() << "no display (run through tests/support/run-with-xvfb.sh)";
    TTempDir dir;
    const TChildSweepRun run =
        RunChildSweep(dir,
                      {std::string(kEntryOutputVariable) + "=" + dir.Path().string(),
                       std::string(kEntryGroupVariable) + "=" + std::to_string(GetParam())},
                      "GLEntrySweepChild.*");
    ASSERT_EQ(run.exitCode, 0) << "in " << run.cell << "\n" << run.tail;
    EXPECT_FALSE(Has(run.output, "ERROR: AddressSanitizer") || Has(run.output, "runtime error:")) << run.tail;
    EXPECT_NE(run.cells.find("quit done\ndone\n"), std::string::npos)
        << run.cells.substr(run.cells.size() > 4000 ? run.cells.size() - 4000 : 0);
    std::istringstream lines(run.cells);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("FAIL", 0), std::string::npos) << line;
        if (line.rfind("entries ", 0) == 0 || line.rfind("cells ", 0) == 0)
            std::cout << "group " << GetParam() << ": " << line << std::endl;
    }
    EXPECT_FALSE(FindConfigFile(dir / "data").empty()) << "the quit wrote no config.ini";
}

INSTANTIATE_TEST_SUITE_P(GL, GLEntrySweep, ::testing::Range(0, kEntryGroups),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "group" + std::to_string(info.param);
                         });
