// Script commands: the registry, the Lua entry with its three messages, the
// results a call returns, no command object left after any call, getObject
// and getTime, the command queue with groups, command strings, and shutdown.

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qjcommon/scripting/argumentSyntax.h"
#include "qjcommon/scripting/command.h"
#include "qjcommon/scripting/luaHooks.h"
#include "scriptingtest.h"

namespace
{

using TTexts = std::vector<std::string>;

// The fixture registers two small commands in the scripting registry, and the tests call them from
// Lua chunks or through ExecuteCommandString. The commands report back through the two globals
// here: constructors and destructors keep the live count, and the undoable command logs its steps
// in order. Because these globals outlive a single test, SetUp resets them. The tests then compare
// the Lua results, CommandResult(), the captured log and the queue with exact expected values.
int g_liveTestCommands = 0;
// Holds "do" entries as well as "undo" ones, so a test clears it before the step whose order it
// checks.
std::vector<std::string> g_undone;

/// Counts its instances; fails when its one int argument is negative; returns it doubled unless
/// it is 0 or 7; for 7 it runs a nested getTime() in its work instead.
class CmdTwice final : public TCommand
{
  public:
    CmdTwice() { ++g_liveTestCommands; }
    ~CmdTwice() override { --g_liveTestCommands; }
    bool Do() override
    {
        // A missing argument reads as 0, which takes the path that succeeds without returning a
        // value.
        m_iValue = Argument(0) ? Argument(0)->GetInt() : 0;
        // A negative value fails before Execute runs, so the only trace is this warning and the
        // error raised in Lua.
        if (m_iValue < 0) {
            LogAt(eLogWarning, u"negative");
            return false;
        }
        return Execute();
    }
    bool Execute() override
    {
        // The nested call overwrites the shared CommandResult() while this command is still
        // running, yet this command returns nothing itself. That lets a test tell the two results
        // apart.
        if (m_iValue == 7)
            RunLuaChunk("nested = getTime()", "nested");
        if (m_iValue != 0 && m_iValue != 7)
            ReturnInt(m_iValue * 2);
        return true;
    }

  private:
    int m_iValue = 0;
};

/// An undoable command that records its undo and redo under its name argument.
class CmdUndoable final : public TCommand
{
  public:
    CmdUndoable() { ++g_liveTestCommands; }
    ~CmdUndoable() override { --g_liveTestCommands; }
    bool IsUndoable() const override { return true; }
    bool Do() override
    {
        // The name is kept in a member because Undo runs long after the call and needs it for its
        // log entry.
        m_name = Argument(0) ? Argument(0)->GetString().ToUTF8() : "";
        return Execute();
    }
    bool Execute() override
    {
        g_undone.push_back("do " + m_name);
        return true;
    }
    bool Undo() override
    {
        g_undone.push_back("undo " + m_name);
        return true;
    }

  private:
    std::string m_name;
};

constexpr const char* kTwiceName = "twice";
constexpr const char* kUndoableName = "undoable";
constexpr const char* kUnregisteredName = "unregistered";

void DefineTwice(TArgSyntax& syntax)
{
    // The true makes the argument required: calling twice() without it is refused with "Command
    // has too few arguments."
    syntax.AddArgument(A_INT, true);
    syntax.AddArgumentDoc(u"value", u"");
}

void DefineUndoable(TArgSyntax& syntax)
{
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"name", u"");
}

class Commands : public TScriptingTest
{
  protected:
    void SetUp() override
    {
        TScriptingTest::SetUp();
        g_liveTestCommands = 0;
        g_undone.clear();
        RegisterCommandClass<CmdTwice, &kTwiceName>(L, &DefineTwice, u"Tests");
        RegisterCommandClass<CmdUndoable, &kUndoableName>(L, &DefineUndoable, u"Tests");
        // This entry is bound to a name that has no syntax in the registry, to reach the
        // missing-syntax message. The local variable is needed because lua_register is a macro,
        // and the comma between the template arguments would split them into two macro arguments.
        lua_CFunction entry = &LuaCommandEntry<CmdTwice, &kUnregisteredName>;
        lua_register(L, kUnregisteredName, entry);
    }
};

TEST_F(Commands, ResultsAreWhatTheCallsOwnExecutePushed)
{
    // select('#', ...) counts the values returned, so "no value" can be told from a returned nil.
    // Here twice(4) gives one value, 8.
    EXPECT_EQ(Run("return select('#', twice(4)), twice(4)"), (TTexts{"1", "8"}));
    EXPECT_EQ(Run("return select('#', twice(0))"), TTexts{"0"});
    // The preceding twice(4) stored 8, so A_NONE shows that a call returning nothing also clears
    // the older result.
    EXPECT_EQ(CommandResult().GetType(), A_NONE);
    // The nested getTime left its result in CommandResult; the outer call stored none.
    EXPECT_EQ(Run("local n = select('#', twice(7)) return n, type(nested)"), (TTexts{"0", "number"}));
    EXPECT_EQ(CommandResult().GetType(), A_INT);
    EXPECT_EQ(g_liveTestCommands, 0);
    EXPECT_EQ(lua_gettop(L), m_iTop);
}

TEST_F(Commands, TheThreeMessagesOfACall)
{
    {
        TLogCapture log(eLogWarning);
        // The Lua error names only the command, while the cause goes to the log, so both are
        // checked.
        const std::string error = LuaErrorOf(L, "twice()");
        EXPECT_NE(error.find("Invalid syntax for command twice"), std::string::npos) << error;
        EXPECT_EQ(log.Texts(), TTexts{"Command has too few arguments."});
    }
    {
        TLogCapture log(eLogWarning);
        const std::string error = LuaErrorOf(L, "twice(-1)");
        EXPECT_NE(error.find("Failed to execute command twice"), std::string::npos) << error;
        EXPECT_EQ(log.Texts(), TTexts{"negative"});
    }
    {
        TLogCapture log(eLogError);
        // Unlike the two cases above, a missing syntax raises no Lua error: the call logs and
        // returns zero values.
        EXPECT_EQ(Run("return select('#', unregistered(1))"), TTexts{"0"});
        EXPECT_EQ(log.Texts(), TTexts{"No syntax defined for command unregistered"});
    }
    EXPECT_EQ(g_liveTestCommands, 0);
}

TEST_F(Commands, NoCommandObjectOutlivesItsCall)
{
    TLogCapture quiet(eLogError);
    // The argument i % 3 - 1 cycles through 0, 1, -1. It is -1 for the 3333 multiples of 3 up to
    // 10000, so 6667 calls succeed. The other pcalls add wrong-type and missing arguments, since a
    // Lua error can leave by longjmp, which skips destructors.
    EXPECT_EQ(Run("local ok = 0 for i = 1, 10000 do\n"
                  "  if pcall(twice, i % 3 - 1) then ok = ok + 1 end\n"
                  "  pcall(twice, io.stdout) pcall(twice) pcall(getObject, io.stdout)\n"
                  "  getObject('(4,1)')\n"
                  "end return ok"),
              TTexts{"6667"});
    EXPECT_EQ(g_liveTestCommands, 0);
    EXPECT_EQ(lua_gettop(L), m_iTop);
}

TEST_F(Commands, RegistryKeepsTheFirstSyntaxOfAName)
{
    const TArgSyntax* first = LookupCommandSyntax("getTime");
    ASSERT_NE(first, nullptr);
    TLogCapture log(eLogError);
    // The duplicate is refused and the first syntax stays at the same address, so pointers already
    // looked up remain valid.
    EXPECT_FALSE(RegisterCommand(u"getTime", std::make_unique<TArgSyntax>()));
    EXPECT_EQ(log.Texts(), TTexts{"Command \"getTime\" already defined."});
    EXPECT_EQ(LookupCommandSyntax("getTime"), first);
    EXPECT_FALSE(RegisterCommand(u"nothing", nullptr));
    EXPECT_EQ(LookupCommandSyntax("gettime"), nullptr);
    // Names are case-sensitive, so "gettime" is free although "getTime" is taken.
    EXPECT_TRUE(RegisterCommand(u"gettime", std::make_unique<TArgSyntax>()));
    EXPECT_NE(LookupCommandSyntax("gettime"), first);
    // Still one message: the null syntax was refused without logging.
    EXPECT_EQ(log.Texts().size(), 1u);
}

TEST_F(Commands, GetObject)
{
    // rawequal ignores any __eq metamethod, so this proves that both spellings yield the very same
    // Lua value.
    EXPECT_EQ(Run("return rawequal(getObject('(4,1)'), Scenes.Lighthouse), rawequal(getObject('(4,1)'), "
                  "getObject('Scenes[Lighthouse]'))"),
              (TTexts{"true", "true"}));
    {
        TLogCapture log;
        // Passing false as second argument silences the lookup message; the result is emptyObject
        // either way.
        EXPECT_EQ(Run("return getObject('Scenes[NoSuch]', false) == emptyObject"), TTexts{"true"});
        EXPECT_TRUE(log.Lines().empty());
    }
    {
        TLogCapture log;
        EXPECT_EQ(Run("return getObject('Scenes[NoSuch]') == emptyObject"), TTexts{"true"});
        EXPECT_EQ(log.Texts(), TTexts{"Can't find object \"NoSuch\" in table \"Scenes\"."});
    }
    // A coroutine has its own lua_State and stack, so the result must arrive on the calling thread
    // rather than on the main one.
    EXPECT_EQ(Run("return coroutine.wrap(function() return getObject('(6,1)').name end)()"),
              TTexts{"Cellar door"});
    TLogCapture log(eLogError);
    EXPECT_NE(LuaErrorOf(L, "getObject(4)").find("Invalid syntax for command getObject"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), m_iTop);
}

TEST_F(Commands, GetTimeCountsAndResets)
{
    EXPECT_EQ(Run("return type(getTime({flags=1, reset=true}))"), TTexts{"number"});
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    // r is accepted like reset. The call returns the elapsed count first and restarts it
    // afterwards, hence at least 40 here and less in the next call.
    const std::vector<std::string> before = Run("return getTime({flags=1, r=true})");
    ASSERT_EQ(before.size(), 1u);
    EXPECT_GE(std::stoi(before[0]), 40);
    const std::vector<std::string> after = Run("return getTime()");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_LT(std::stoi(after[0]), 40) << "the reset restarted the count";
    TLogCapture log(eLogError);
    EXPECT_NE(LuaErrorOf(L, "getTime(1)").find("Invalid syntax for command getTime"), std::string::npos);
}

TEST_F(Commands, QueueOfUndoableCommandsWithGroups)
{
    TCommandQueue* queue = GetCommandQueue();
    ASSERT_NE(queue, nullptr);
    TArgument* result = nullptr;
    EXPECT_TRUE(ExecuteCommandString("undoable('a')", &result, TCommand::grpStart, u"first"));
    // The result pointer refers to the shared CommandResult(), so a later command can change what
    // it shows.
    EXPECT_EQ(result, &CommandResult());
    EXPECT_TRUE(ExecuteCommandString("undoable('b')", nullptr, TCommand::grpNone, u""));
    EXPECT_TRUE(ExecuteCommandString("undoable('c')", nullptr, TCommand::grpNone, u""));
    // Closing marks the last command, c, as the group's end; a to c are then undone and redone as
    // one step.
    queue->CloseGroup();
    ASSERT_EQ(queue->GetCount(), 3u);
    EXPECT_EQ(queue->GetCommandText(0), wxString(u"undoable('a')"));
    EXPECT_EQ(queue->GetCommand(0)->m_commandDescription, wxString(u"first"));
    EXPECT_EQ(queue->GetCommand(2)->GroupMarker, TCommand::grpEnd);
    EXPECT_EQ(queue->GetOpenGroup(), nullptr);
    g_undone.clear();
    EXPECT_TRUE(queue->Undo());
    EXPECT_EQ(g_undone, (TTexts{"undo c", "undo b", "undo a"}));
    // -1 means that no command in the queue is currently done.
    EXPECT_EQ(queue->GetLastDone(), -1);
    {
        TLogCapture log(eLogInfo);
        EXPECT_FALSE(queue->Undo());
        EXPECT_EQ(log.Texts(), TTexts{"No command to undo in queue."});
    }
    g_undone.clear();
    EXPECT_TRUE(queue->Redo());
    EXPECT_EQ(g_undone, (TTexts{"do a", "do b", "do c"}));
    {
        TLogCapture log(eLogInfo);
        EXPECT_FALSE(queue->Redo());
        EXPECT_EQ(log.Texts(), TTexts{"No command to redo in queue."});
    }
    {
        TLogCapture log(eLogWarning);
        EXPECT_EQ(queue->GetCommandText(9), wxString(u"NA"));
        EXPECT_EQ(log.Texts(), TTexts{"Command-queue index out of bounds"});
    }

    // A push from the middle cuts the redo tail.
    queue->Undo();
    EXPECT_TRUE(ExecuteCommandString("undoable('d')", nullptr, TCommand::grpStart, u""));
    EXPECT_EQ(queue->GetCount(), 1u);
    EXPECT_EQ(queue->GetLastDone(), 0);
    // The open group is identified by its first command, here the only one left.
    EXPECT_EQ(queue->GetOpenGroup(), queue->GetCommand(0));
    queue->CloseGroup();
    EXPECT_EQ(queue->GetCommand(0)->GroupMarker, TCommand::grpNone) << "a group of one is no group";
    EXPECT_TRUE(queue->Remove(0));
    EXPECT_FALSE(queue->Remove(0));
    EXPECT_EQ(queue->GetLastDone(), -1);

    TLogCapture log(eLogError);
    EXPECT_FALSE(ExecuteCommandString("undoable(", nullptr, TCommand::grpNone, u""));
    // Only the second message is compared in full; it repeats the string that failed to compile.
    ASSERT_EQ(log.Texts().size(), 2u);
    EXPECT_EQ(log.Texts()[1], "Command string: undoable(");
    EXPECT_EQ(lua_gettop(L), m_iTop);
}

TEST_F(Commands, ShutdownEmptiesRegistryQueueAndResult)
{
    // The four are getTime, getObject, twice and undoable; "unregistered" exists only as a Lua
    // global.
    EXPECT_GE(GetRegisteredCommandCount(), 4u);
    // Leaves an integer in CommandResult(), so that the A_NONE after shutdown proves it was
    // cleared.
    Run("twice(3)");
    EXPECT_EQ(CommandResult().GetType(), A_INT);
    ShutdownScripting();
    EXPECT_EQ(GetRegisteredCommandCount(), 0u);
    EXPECT_EQ(GetCommandQueue(), nullptr);
    EXPECT_EQ(CommandResult().GetType(), A_NONE);
    EXPECT_EQ(GetLuaState(), nullptr);
}

} // namespace
