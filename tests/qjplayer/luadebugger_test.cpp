// The Lua debugger on a plain Lua state with a scripted host: breakpoints (also in the function
// a return goes back to), the stack report byte for byte, steps, engine hook names, script
// errors, the profiling modes; and the Lua call-tree profiler's tree and report.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "qjplayer/console/debugProtocol.h"
#include "qjplayer/console/luaDebugger.h"
#include "qjplayer/console/luaProfiler.h"
#include "qjplayer/console/remoteDebugger.h"
#include "support/logcapture.h"
#include "support/scripteddebugchannel.h"

namespace
{

/// Lines 1 to count, each empty unless given.
std::string Lines(int count, const std::vector<std::pair<int, std::string>>& lines)
{
    // The numbers count from 1 and must lie within 1 to count, as they index the vector unchecked.
    // Lines(3, {{2, "x"}}) gives "\nx\n\n", so a script's text stands at exactly the line a
    // breakpoint names. If a number is given twice, the later text wins.
    std::vector<std::string> text(static_cast<size_t>(count));
    for (const auto& [number, line] : lines)
        text[static_cast<size_t>(number - 1)] = line;
    std::string out;
    for (const std::string& line : text)
        out += line + "\n";
    return out;
}

/// Level 0 of a stack report: function name and line.
struct TStopPlace {
    std::string name;
    long long line = 0;
    bool operator==(const TStopPlace&) const = default;
};

TStopPlace PlaceOf(const std::string& payload)
{
    TPayloadReader reader(payload);
    reader.Text(); // error
    reader.Text(); // source
    TStopPlace place;
    place.name = reader.Text();
    place.line = reader.Int();
    return place;
}

// A script runs synchronously inside Run, and a stop happens within a Lua hook during that call.
// The host's answers must therefore be queued in m_channel before Run; the debugger takes them one
// by one at its stops, and the reports it sent are read afterwards.
class LuaDebuggerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        // Sleeping returns at once, so waiting during a stop costs the tests no time.
        m_debugger.SetSleep([](int) {});
        // The exit code is only recorded. The real effect would end the test process.
        m_debugger.SetExit([this](int code) { m_exitCodes.push_back(code); });
        m_debugger.Attach(L);
    }
    void TearDown() override
    {
        // Detaching works on the Lua state, so it has to come before lua_close.
        m_debugger.Detach(L);
        lua_close(L);
    }
    /// Runs text as the chunk name; false with the error text in m_error on failure.
    bool Run(const std::string& text, const char* chunk)
    {
        // Loading and running both leave exactly one error value on the stack when they fail, and
        // the second is tried only if the first succeeded, so one pop balances either case.
        if (luaL_loadbuffer(L, text.data(), text.size(), chunk) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            // The text is copied before the pop, after which Lua may free it. An error value that
            // is neither a string nor a number gives null and becomes an empty text.
            m_error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
            lua_pop(L, 1);
            return false;
        }
        return true;
    }
    // One stack report is sent per stop, so the reports in sending order are the stops. The list
    // covers all scripts run so far in the test and is not reset between two calls of Run.
    std::vector<TStopPlace> Stops() const
    {
        std::vector<TStopPlace> places;
        for (const std::string& payload : m_channel.Sent(kDebugStack))
            places.push_back(PlaceOf(payload));
        return places;
    }

    lua_State* L = nullptr;
    TScriptedDebugChannel m_channel;
    TLuaProfiler m_profiler;
    // Built from the channel and the profiler, which are declared above it and so are constructed
    // before it and destroyed after it.
    TLuaDebugger m_debugger{m_channel, m_profiler};
    std::vector<int> m_exitCodes;
    std::string m_error;
};

// After the two definitions the lines run in the order 10, 6, 2, 3, 7, 8. The step tests rely on
// this numbering and on h calling g in the middle of its body.
const std::string kStepScript = "function g()\n"    // 1
                                "  local a = 1\n"   // 2
                                "  return a\n"      // 3
                                "end\n"             // 4
                                "function h()\n"    // 5
                                "  local b = g()\n" // 6
                                "  local c = 2\n"   // 7
                                "  return c\n"      // 8
                                "end\n"             // 9
                                "h()\n";            // 10

} // namespace

TEST_F(LuaDebuggerTest, TheWorkedStackReportComesOutByteForByteFollowedByBreak)
{
    // Breakpoints come as pairs of source and line, each ended by a semicolon; several pairs may
    // follow each other in one string.
    m_debugger.AddBreakpoints("a.lua;12;");
    m_channel.Queue(kDebugContinue);
    ASSERT_TRUE(Run(
        Lines(20,
              {{10, "function f()"}, {11, "  local x = 3"}, {12, "  return x"}, {13, "end"}, {20, "f()"}}),
        "a.lua"));
    const auto& sent = m_channel.AllSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, kDebugStack);
    EXPECT_EQ(sent[0].payload, "0;;5;a.lua;1;f;12;0;;17;1;x;3;8;3.000000;;5;a.lua;0;;20;0;;0;;");
    EXPECT_EQ(sent[1].code, kDebugBreak);
    EXPECT_TRUE(sent[1].payload.empty());
}

TEST_F(LuaDebuggerTest, AStopDuringAnEngineHookEndsWithTheHookLevel)
{
    m_debugger.AddBreakpoints("m.lua;1;");
    m_channel.Queue(kDebugContinue);
    // The name must be set before the script runs, because the report is built at the moment of
    // the stop.
    m_debugger.SetCurrentHookName("MainLoop");
    ASSERT_TRUE(Run("local y = 1\n", "m.lua"));
    m_debugger.SetCurrentHookName(nullptr);
    const std::vector<std::string> stacks = m_channel.Sent(kDebugStack);
    ASSERT_EQ(stacks.size(), 1u);
    // The hook appears as an outermost level of its own: "#MainLoop" with 9 bytes as the source,
    // no function name, line -1 and no variables.
    const std::string ending = "9;#MainLoop;0;;-1;0;;0;;";
    // Without this check a shorter report would make the unsigned subtraction below wrap around.
    ASSERT_GE(stacks[0].size(), ending.size());
    EXPECT_EQ(stacks[0].substr(stacks[0].size() - ending.size()), ending);
}

TEST_F(LuaDebuggerTest, StepsStopWhereTheyShould)
{
    m_debugger.AddBreakpoints("s.lua;6;");
    for (uint32_t code : {kDebugStepInto, kDebugStepInto, kDebugStepOut, kDebugStepOver, kDebugContinue})
        m_channel.Queue(code);
    ASSERT_TRUE(Run(kStepScript, "s.lua"));
    const std::vector<TStopPlace> stops = Stops();
    ASSERT_EQ(stops.size(), 5u);
    EXPECT_EQ(stops[0], (TStopPlace{"h", 6}));
    EXPECT_EQ(stops[1].name, "g") << "step into stops at the call";
    EXPECT_EQ(stops[2], (TStopPlace{"g", 2}));
    EXPECT_EQ(stops[3], (TStopPlace{"h", 7})) << "step out stops back in the caller";
    EXPECT_EQ(stops[4], (TStopPlace{"h", 8}));
    // Nothing left in the queue proves that there was a stop for each command.
    EXPECT_EQ(m_channel.Pending(), 0u);
}

TEST_F(LuaDebuggerTest, StepOverPassesCalledFunctionsAndTheirBreakpoints)
{
    m_debugger.AddBreakpoints("s.lua;6;s.lua;2;");
    m_channel.Queue(kDebugStepOver);
    m_channel.Queue(kDebugContinue);
    ASSERT_TRUE(Run(kStepScript, "s.lua"));
    EXPECT_EQ(Stops(), (std::vector<TStopPlace>{{"h", 6}, {"h", 7}}));
}

TEST_F(LuaDebuggerTest, ABreakpointAddedTwiceNeedsTwoRemovals)
{
    m_debugger.AddBreakpoints("s.lua;7;s.lua;7;");
    // Three answers are queued although two stops are expected, so a stop in the last run would
    // find an answer and show up in the count.
    for (int i = 0; i < 3; ++i)
        m_channel.Queue(kDebugContinue);
    ASSERT_TRUE(Run(kStepScript, "s.lua"));
    EXPECT_EQ(Stops().size(), 1u) << "one stop per line event";
    m_debugger.RemoveBreakpoints("s.lua;7;");
    // The two equal entries are kept as separate records, and a removal takes one of them. The
    // line goes on stopping as long as one record is left, which is why the second run adds a stop
    // and the third does not.
    ASSERT_EQ(m_debugger.GetBreakpoints().size(), 1u);
    ASSERT_TRUE(Run(kStepScript, "s.lua"));
    EXPECT_EQ(Stops().size(), 2u);
    m_debugger.RemoveBreakpoints("s.lua;7;");
    ASSERT_TRUE(Run(kStepScript, "s.lua"));
    EXPECT_EQ(Stops().size(), 2u);
}

TEST_F(LuaDebuggerTest, ABreakpointOfAnotherSourceNeverStops)
{
    // Sources are compared byte for byte with the chunk name: another case, a trailing space and a
    // leading @ are all different from s.lua.
    m_debugger.AddBreakpoints("S.lua;7;s.lua ;7;@s.lua;7;");
    ASSERT_TRUE(Run(kStepScript, "s.lua"));
    EXPECT_TRUE(Stops().empty());
}

TEST_F(LuaDebuggerTest, AfterAttachingAgainAScriptWithoutBreakpointsRunsWithoutLineEvents)
{
    // Each attach starts from an unknown source: the one named before the detach does not count.
    m_debugger.AddBreakpoints("other.lua;2;");
    for (int attach = 1; attach <= 3; ++attach) {
        ASSERT_TRUE(Run(kStepScript, "s.lua"));
        // Line events cost time on every line, so the debugger asks Lua for them only where the
        // running source has breakpoints. The mask is read after the run and shows what the
        // debugger left switched on.
        EXPECT_EQ(lua_gethookmask(L) & LUA_MASKLINE, 0) << "attach " << attach;
        m_debugger.Detach(L);
        m_debugger.Attach(L);
    }
    // A breakpoint of the script itself stops after attaching again.
    m_debugger.AddBreakpoints("s.lua;6;");
    m_channel.Queue(kDebugContinue);
    ASSERT_TRUE(Run(kStepScript, "s.lua"));
    EXPECT_EQ(Stops(), (std::vector<TStopPlace>{{"h", 6}}));
}

TEST_F(LuaDebuggerTest, BreakpointsChangeDuringAStop)
{
    m_debugger.AddBreakpoints("s.lua;6;");
    m_channel.Queue(kDebugSetBreakpoints, "s.lua;8;");
    m_channel.Queue(kDebugDeleteBreakpoints, "s.lua;6;");
    m_channel.Queue(kDebugPause); // meaningless while stopped: dropped
    m_channel.Queue(kDebugContinue);
    m_channel.Queue(kDebugContinue);
    ASSERT_TRUE(Run(kStepScript, "s.lua"));
    EXPECT_EQ(Stops(), (std::vector<TStopPlace>{{"h", 6}, {"h", 8}}));
    ASSERT_EQ(m_debugger.GetBreakpoints().size(), 1u);
    EXPECT_EQ(m_debugger.GetBreakpoints()[0].m_iLine, 8);
}

TEST_F(LuaDebuggerTest, ExitDuringAStopEndsTheProcessWithCodeZero)
{
    m_debugger.AddBreakpoints("s.lua;6;");
    m_channel.Queue(kDebugExit);
    // Run still succeeds because the replaced exit function returns, and the script then goes on
    // to its end.
    ASSERT_TRUE(Run(kStepScript, "s.lua"));
    EXPECT_EQ(m_exitCodes, std::vector<int>{0});
}

TEST_F(LuaDebuggerTest, APauseRequestStopsAtTheNextEvent)
{
    // There are no breakpoints, so the request alone causes the stop. It is used up by it: after
    // the continue the script runs through, and the count stays at one.
    m_debugger.RequestPause();
    m_channel.Queue(kDebugContinue);
    ASSERT_TRUE(Run(kStepScript, "s.lua"));
    ASSERT_EQ(Stops().size(), 1u);
}

TEST_F(LuaDebuggerTest, HooksFireInCodeTheCompilerWouldHaveTraced)
{
    // A loop hot enough for LuaJIT's compiler; without the compiler switched off its calls
    // would run without hook events.
    m_debugger.Detach(L);
    // This run happens while the debugger is detached, so that the calls of inc can be compiled
    // before any hook is set.
    ASSERT_TRUE(Run("function inc(x) return x + 1 end\n"
                    "function loop(n) local s = 0 for i = 1, n do s = inc(s) end return s end\n"
                    "loop(100000)\n",
                    "hot.lua"));
    m_debugger.Attach(L);
    m_debugger.AddBreakpoints("hot.lua;1;");
    for (int i = 0; i < 1000; ++i)
        m_channel.Queue(kDebugContinue);
    // On line 3: after loop returns, a line event of the caller is compared with hot.lua.
    ASSERT_TRUE(Run("\n\nloop(1000)\n", "run.lua"));
    EXPECT_EQ(Stops().size(), 1000u);
}

TEST_F(LuaDebuggerTest, UpvaluesLocalsAndTableTexts)
{
    m_debugger.AddBreakpoints("v.lua;5;");
    m_channel.Queue(kDebugContinue);
    ASSERT_TRUE(Run("local up = 'u'\n"
                    "function v()\n"
                    "  local t = {1, 2}\n"
                    "  t.x = 'a'\n"
                    "  return up, t, nil, true, print\n"
                    "end\n"
                    "v()\n",
                    "v.lua"));
    const std::vector<std::string> stacks = m_channel.Sent(kDebugStack);
    ASSERT_EQ(stacks.size(), 1u);
    // The first four fields are the error, source, name and line; the variables of level 0 follow,
    // with the upvalues before the locals.
    TPayloadReader reader(stacks[0]);
    reader.Text();
    reader.Text();
    reader.Text();
    reader.Int();
    // Each variable is written as name length, name, Lua type number, value length and value. Here
    // up has type 4, a string, with the one byte u. The global print is neither an upvalue nor a
    // local, so it is not listed.
    EXPECT_EQ(reader.Text(), "2;up;4;1;u;");
    // The table t has type 5, and its text is 27 bytes long: the array entries 1 and 2 come first,
    // then the entry x.
    EXPECT_EQ(reader.Text(), "1;t;5;27;{1=1.000000,2=2.000000,x=a};");
    EXPECT_FALSE(reader.Failed());
}

TEST(LuaValueText, ValuesOfEveryKind)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    struct TCase {
        const char* expression;
        std::string text;
    };
    // Strings are written without quotes, and a semicolon in them stays as it is, which the length
    // prefix in a report makes possible. A table inside a table is shortened to {...}. Of the
    // numeric keys, -2.7 is cut to -2, while 0.5 leaves no key text at all; a boolean key becomes
    // <key>.
    const std::vector<TCase> cases = {
        {"nil", "nil"},
        {"true", "1"},
        {"false", "0"},
        {"2.5", "2.500000"},
        {"'s;x'", "s;x"},
        {"{}", "{}"},
        {"{{1}}", "{1={...}}"},
        {"{[0.5]=1}", "{1.000000}"},
        {"{[-2.7]=1}", "{-2=1.000000}"},
        {"{[true]=1}", "{<key>=1.000000}"},
        {"print", "function"},
        {"coroutine.create(print)", "thread"},
        {"io.stdout", "userdata"},
    };
    for (const TCase& c : cases) {
        ASSERT_EQ(luaL_dostring(L, (std::string("return ") + c.expression).c_str()), 0) << c.expression;
        EXPECT_EQ(LuaValueText(L, true), c.text) << c.expression;
        // The value returned by the expression is still on the stack and is removed, so each case
        // starts with an empty one.
        lua_settop(L, 0);
    }
    // Entries stop once the text has reached 100 bytes; the last one may pass it.
    ASSERT_EQ(luaL_dostring(L, "local t = {} for i = 1, 50 do t[i] = i end return t"), 0);
    const std::string text = LuaValueText(L, true);
    EXPECT_GE(text.size(), 100u);
    EXPECT_LT(text.size(), 130u);
    EXPECT_EQ(text.back(), '}');
    lua_close(L);
}

TEST_F(LuaDebuggerTest, ScriptErrorsStopUnlessTheHostHoldsTheConsoleOpen)
{
    // The debugger's reporter is a C function. It becomes the global debugerror, and the Lua
    // function debugfunc, which passes the error on to it, serves as the message handler below.
    lua_pushcfunction(L, m_debugger.GetErrorReporter());
    lua_setglobal(L, "debugerror");
    ASSERT_TRUE(Run("function debugfunc(err) debugerror(err) end", "init"));
    const auto raise = [this] {
        // The handler is pushed first and its stack index given to lua_pcall. Lua calls a message
        // handler before it unwinds the stack, so the levels that raised the error can still be
        // reported.
        lua_getglobal(L, "debugfunc");
        const int handler = lua_gettop(L);
        // The text is 18 bytes long. Level 0 in the call of error keeps Lua from putting the
        // source and line before the message, so the error is exactly "broken".
        luaL_loadbuffer(L, "error('broken', 0)", 18, "e.lua");
        lua_pcall(L, 0, 0, handler);
        lua_settop(L, 0);
    };
    TLogCapture log(eLogInfo);
    m_channel.Queue(kDebugContinue);
    raise();
    std::vector<std::string> stacks = m_channel.Sent(kDebugStack);
    ASSERT_EQ(stacks.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // report begins with the error text and its length.
    EXPECT_EQ(stacks[0].rfind("6;broken;", 0), 0u);
    EXPECT_TRUE(log.Contains("broken"));
    // From here on the error is only written to the log, with a traceback. No continue is queued
    // for the second raise, as no stop should ask for one.
    m_debugger.GetModes().m_bRemoteConsoleOpen = true;
    raise();
    EXPECT_EQ(m_channel.Sent(kDebugStack).size(), 1u) << "logged, not stopped";
    EXPECT_TRUE(log.Contains("stack traceback"));
}

TEST_F(LuaDebuggerTest, WithTheLuaProfilerOnlyAPauseStops)
{
    m_debugger.GetModes().m_bLuaProfiler = true;
    m_debugger.AddBreakpoints("s.lua;6;");
    ASSERT_TRUE(Run(kStepScript, "s.lua"));
    EXPECT_TRUE(Stops().empty());
    m_debugger.RequestPause();
    // The pause stops once even here. A step over would normally stop again at a following line;
    // with the profiler on it acts like a continue.
    m_channel.Queue(kDebugStepOver);
    ASSERT_TRUE(Run(kStepScript, "s.lua"));
    EXPECT_EQ(Stops().size(), 1u) << "step over runs on";
}

TEST(RemoteDebuggerModes, WithTheFrameProfilerNothingStops)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    TScriptedDebugChannel channel;
    {
        // The inner scope destroys the remote debugger before the channel is examined and the Lua
        // state closed. Uninstall needs the state as well and is therefore called at the end of
        // the scope.
        TRemoteDebugger remote(&channel);
        remote.GetDebugger().SetSleep([](int) {});
        ASSERT_TRUE(remote.Start(L, "127.0.0.1", 0, false, true));
        remote.GetDebugger().AddBreakpoints("s.lua;6;");
        // Three causes of a stop are tried together: a breakpoint on a line that runs, a pause
        // request and, further down, an error passed to debugerror. The queued continue would
        // answer a stop that happened by mistake.
        remote.GetDebugger().RequestPause();
        channel.Queue(kDebugContinue);
        ASSERT_EQ(luaL_loadbuffer(L, kStepScript.data(), kStepScript.size(), "s.lua"), 0);
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
        lua_getglobal(L, "debugerror");
        lua_pushstring(L, "broken");
        lua_pcall(L, 1, 0, 0);
        remote.Uninstall(L);
    }
    EXPECT_TRUE(channel.Sent(kDebugStack).empty());
    lua_close(L);
}

namespace
{

// The time covers the node and everything called below it, while self is the part spent in the
// node alone.
struct TTreeNode {
    double time = 0.0, self = 0.0;
    std::string key;
    std::vector<TTreeNode> children;
};

// Nodes are written depth first: time, self time, key, number of children, then the children in
// the same form. The loop also ends when the reader has failed, so a wrong count in a damaged
// report cannot keep it running.
TTreeNode ReadTreeNode(TPayloadReader& reader)
{
    TTreeNode node;
    node.time = reader.Number();
    node.self = reader.Number();
    node.key = reader.Text();
    const long long count = reader.Int();
    for (long long i = 0; i < count && !reader.Failed(); ++i)
        node.children.push_back(ReadTreeNode(reader));
    return node;
}

std::vector<TTreeNode> ReadCallTree(const std::string& payload)
{
    TPayloadReader reader(payload);
    std::vector<TTreeNode> roots;
    const long long count = reader.Int();
    for (long long i = 0; i < count && !reader.Failed(); ++i)
        roots.push_back(ReadTreeNode(reader));
    // Bytes left over would mean that the counts in the report do not fit the nodes written.
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.Failed());
    return roots;
}

} // namespace

TEST_F(LuaDebuggerTest, ARecursiveFunctionGivesAChainOfCallTreeNodes)
{
    m_debugger.GetModes().m_bLuaProfiler = true;
    // The result of r(n - 1) is stored before it is returned, so this is no tail call and every
    // depth keeps its own frame. The nodes are r(3), r(2), r(1) and r(0).
    ASSERT_TRUE(Run("function r(n)\n"
                    "  if n > 0 then local v = r(n - 1) return v end\n"
                    "  return 0\n"
                    "end\n"
                    "r(3)\n",
                    "p.lua"));
    // The timer is stopped after the script has returned and before the report is made from the
    // tree.
    m_debugger.LuaProfilerStopTimer();
    std::vector<int> waits;
    TScriptedDebugChannel channel;
    // The wait function is replaced by one that records its argument, so the 5000 ms are checked
    // without being spent.
    m_profiler.Report(&channel, {}, [&waits](int ms) { waits.push_back(ms); });
    EXPECT_EQ(waits, std::vector<int>{5000});
    const std::vector<std::string> trees = channel.Sent(kDebugCallTree);
    ASSERT_EQ(trees.size(), 1u);
    const std::vector<TTreeNode> roots = ReadCallTree(trees[0]);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].key, "p.lua:0");
    ASSERT_EQ(roots[0].children.size(), 1u);
    const TTreeNode* node = &roots[0].children[0];
    EXPECT_EQ(node->key, "p.lua:5:r");
    int depth = 1;
    // Walks down the only child until the leaf. Each step also checks that a caller's time is at
    // least that of the function it called.
    while (!node->children.empty()) {
        ASSERT_EQ(node->children.size(), 1u);
        EXPECT_GE(node->time, node->children[0].time);
        node = &node->children[0];
        EXPECT_EQ(node->key, "p.lua:2:r");
        ++depth;
    }
    EXPECT_EQ(depth, 4) << "one node per recursion depth";
    EXPECT_EQ(node->time, node->self) << "a leaf's time is its self time";
}

namespace
{

/// Every node's time is its self time plus its children's times, and siblings come by
/// descending time (the numbers went through "%f", so they agree to a few millionths).
void ExpectSummedAndSorted(const std::vector<TTreeNode>& nodes)
{
    for (size_t i = 0; i < nodes.size(); ++i) {
        const TTreeNode& node = nodes[i];
        if (i > 0)
            EXPECT_GE(nodes[i - 1].time, node.time) << node.key;
        double sum = node.self;
        for (const TTreeNode& child : node.children)
            sum += child.time;
        // "%f" writes six decimals, so each number is off by at most half a millionth. The
        // tolerance grows with the count of numbers added: a node with two children may be off by
        // 3e-5.
        EXPECT_NEAR(node.time, sum, 1e-5 * static_cast<double>(node.children.size() + 1)) << node.key;
        EXPECT_GE(node.self, 0.0) << node.key;
        // The recursion ends at the leaves, whose list of children is empty.
        ExpectSummedAndSorted(node.children);
    }
}

} // namespace

TEST_F(LuaDebuggerTest, CallTreeTimesHoldTheirDescendantsAndComeByDescendingTime)
{
    m_debugger.GetModes().m_bLuaProfiler = true;
    // busy spins until 0.02 s of processor time have passed, while quick returns at once. quick is
    // called first, so the report can list busy before it only by sorting.
    const std::string busy = "function busy()\n"
                             "  local t = os.clock()\n"
                             "  while os.clock() - t < 0.02 do end\n"
                             "end\n"
                             "function quick() end\n"
                             "quick()\n"
                             "busy()\n";
    // The cheap script runs first and the busy one second, for the same reason. The timer is
    // stopped after each, and each chunk gives a root of its own.
    ASSERT_TRUE(Run("local x = 1\n", "a.lua"));
    m_debugger.LuaProfilerStopTimer();
    ASSERT_TRUE(Run(busy, "b.lua"));
    m_debugger.LuaProfilerStopTimer();
    // BuildReport returns the payload directly, without a channel and without the wait that Report
    // makes. The empty argument means that no object names are looked up.
    const std::vector<TTreeNode> roots = ReadCallTree(m_profiler.BuildReport({}));
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].key, "b.lua:0") << "the busier root comes first";
    EXPECT_EQ(roots[1].key, "a.lua:0");
    ASSERT_EQ(roots[0].children.size(), 2u);
    const TTreeNode& slow = roots[0].children[0];
    EXPECT_EQ(slow.key, "b.lua:7:busy");
    EXPECT_EQ(roots[0].children[1].key, "b.lua:6:quick");
    // The hook's own work is booked to no node, so only the order of the times is certain.
    EXPECT_GT(slow.time, roots[0].children[1].time);
    EXPECT_GT(slow.time, 0.0);
    EXPECT_FALSE(slow.children.empty()) << "the C function os.clock gets nodes too";
    ExpectSummedAndSorted(roots);
}

TEST(LuaProfilerReport, WithoutRootsNothingIsSentAndNothingWaits)
{
    TLuaProfiler profiler;
    TScriptedDebugChannel channel;
    std::vector<int> waits;
    // Both the waits and the messages are recorded, so an empty profiler is shown to leave Report
    // before the 5000 ms wait as well as before sending.
    profiler.Report(&channel, {}, [&waits](int ms) { waits.push_back(ms); });
    EXPECT_TRUE(waits.empty());
    EXPECT_TRUE(channel.AllSent().empty());
}

TEST_F(LuaDebuggerTest, ObjectKeysOfTheCallTreeBecomeObjectNames)
{
    m_debugger.GetModes().m_bLuaProfiler = true;
    const std::string code = "function onClick() end\nonClick()\n";
    // The chunk name is written like a path of numbers, which is what marks an object's script in
    // the tree's keys.
    ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "(4,12)"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    m_debugger.LuaProfilerStopTimer();
    // The function gets the source part of a key and returns true if it has filled in a name. The
    // rest of the key stays, so "(4,12):2:onClick" becomes "Door:2:onClick".
    const std::string payload = m_profiler.BuildReport([](const std::string& path, std::string& name) {
        if (path != "(4,12)")
            return false;
        name = "Door";
        return true;
    });
    const std::vector<TTreeNode> roots = ReadCallTree(payload);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].key, "Door:0");
    ASSERT_EQ(roots[0].children.size(), 1u);
    EXPECT_EQ(roots[0].children[0].key, "Door:2:onClick");
}

namespace
{

// A Lua C function is a plain function pointer and can capture nothing, so the debugger reaches it
// through this variable. It is set before the script runs and cleared after it, because the
// debugger lives only as long as its test.
TLuaDebugger* s_pBreakpointAdder = nullptr;

int AddLineFourBreakpoint(lua_State*)
{
    s_pBreakpointAdder->AddBreakpoints("late.lua;4;");
    // Zero tells Lua that the function returns no values.
    return 0;
}

} // namespace

TEST_F(LuaDebuggerTest, ABreakpointAddedWhileItsScriptRunsStopsLaterInIt)
{
    // The script starts without breakpoints in its source, so Lua sends it no line events until
    // the breakpoint arrives (as from the host's LSET during the frame's poll).
    s_pBreakpointAdder = &m_debugger;
    lua_register(L, "addBreakpoint", &AddLineFourBreakpoint);
    m_channel.Queue(kDebugContinue);
    ASSERT_TRUE(Run("local a = 1\n"
                    "addBreakpoint()\n"
                    "local b = 2\n"
                    "local c = 3\n",
                    "late.lua"));
    s_pBreakpointAdder = nullptr;
    ASSERT_EQ(m_channel.Sent(kDebugStack).size(), 1u);
    EXPECT_EQ(PlaceOf(m_channel.Sent(kDebugStack)[0]).line, 4);
}

namespace
{

/// A coroutine's function in its own chunk: two lines, a yield, two more lines.
const std::string kCoroutineScript = "function cw()\n"        // 1
                                     "  local a = 1\n"        // 2
                                     "  local b = 2\n"        // 3
                                     "  coroutine.yield(a)\n" // 4
                                     "  local c = 3\n"        // 5
                                     "  return b + c\n"       // 6
                                     "end\n";                 // 7

// One case: the breakpoints, the answers the host gives at the stops in turn, and the lines of
// cw.lua where the stops are expected. A case with n stops needs n commands.
struct TCoroutineCase {
    const char* name;
    const char* breakpoints;
    std::vector<uint32_t> commands;
    const char* starter; ///< the main chunk, without breakpoints, that runs cw in a coroutine
    std::vector<long long> lines;
};

} // namespace

TEST(LuaDebuggerCoroutines, BreakpointsAndStepsInsideCoroutinesStopAsInTheMainThread)
{
    const std::string twoResumes = "local co = coroutine.create(cw)\n"
                                   "coroutine.resume(co)\n"
                                   "local x = 0\n"
                                   "coroutine.resume(co)\n";
    const TCoroutineCase cases[] = {
        {"breakpoint, two steps over",
         "cw.lua;2;",
         {kDebugStepOver, kDebugStepOver, kDebugContinue},
         "coroutine.resume(coroutine.create(cw))\n",
         {2, 3, 4}},
        {"through coroutine.wrap", "cw.lua;3;", {kDebugContinue}, "coroutine.wrap(cw)()\n", {3}},
        {"after the yield", "cw.lua;5;", {kDebugContinue}, twoResumes.c_str(), {5}},
        {"before and after the yield",
         "cw.lua;2;cw.lua;6;",
         {kDebugContinue, kDebugContinue},
         twoResumes.c_str(),
         {2, 6}},
    };
    for (const TCoroutineCase& c : cases) {
        SCOPED_TRACE(c.name);
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        TScriptedDebugChannel channel;
        TLuaProfiler profiler;
        TLuaDebugger debugger(channel, profiler);
        debugger.SetSleep([](int) {});
        // Only the main state is attached. The coroutines are created later, by the scripts, and
        // the debugger has to work in them without a further Attach.
        debugger.Attach(L);
        debugger.AddBreakpoints(c.breakpoints);
        for (uint32_t code : c.commands)
            channel.Queue(code);
        // The first chunk only defines cw, the second runs it. The main chunk has no breakpoints,
        // so the debugger has to find those of cw.lua when execution passes into the coroutine.
        for (const auto& [text, chunk] :
             {std::pair{kCoroutineScript, "cw.lua"}, std::pair{std::string(c.starter), "main.lua"}}) {
            const bool ran =
                luaL_loadbuffer(L, text.data(), text.size(), chunk) == 0 && lua_pcall(L, 0, 0, 0) == 0;
            EXPECT_TRUE(ran) << chunk << ": " << (ran ? "" : lua_tostring(L, -1));
        }
        std::vector<long long> lines;
        for (const std::string& payload : channel.Sent(kDebugStack)) {
            lines.push_back(PlaceOf(payload).line);
            TPayloadReader reader(payload);
            reader.Text();
            // A stop at the right line of the wrong chunk would pass the comparison of lines, so
            // the source is checked as well.
            EXPECT_EQ(reader.Text(), "cw.lua");
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(channel.Pending(), 0u);
        debugger.Detach(L);
        lua_close(L);
    }
}

TEST_F(LuaDebuggerTest, RemovingBreakpointsTakesTheFirstEqualRecordPerPair)
{
    // The first two removals of a.lua;1 take the first and second of its three records. x.lua;9
    // matches nothing and is skipped, and so is the third b.lua;2, since only two were added.
    // c.lua;3 and the last a.lua;1 remain, in their old order.
    m_debugger.AddBreakpoints("a.lua;1;b.lua;2;a.lua;1;c.lua;3;a.lua;1;b.lua;2;");
    m_debugger.RemoveBreakpoints("a.lua;1;x.lua;9;b.lua;2;a.lua;1;b.lua;2;b.lua;2;");
    std::string left;
    for (const TBreakpoint& breakpoint : m_debugger.GetBreakpoints())
        left += breakpoint.m_strSource + ";" + std::to_string(breakpoint.m_iLine) + ";";
    EXPECT_EQ(left, "c.lua;3;a.lua;1;");
    // The line index follows: the breakpoint left at line 1 stops, the removed line 2 does not.
    m_channel.Queue(kDebugContinue);
    ASSERT_TRUE(Run("local a = 1\nlocal b = 2\n", "a.lua"));
    ASSERT_TRUE(Run("local a = 1\nlocal b = 2\n", "b.lua"));
    EXPECT_EQ(Stops(), (std::vector<TStopPlace>{{"", 1}}));
}

namespace
{

/// A callee in its own chunk, its caller in another, and the stops their breakpoints make.
struct TReturnCase {
    const char* name;
    const char* breakpoints;
    const char* caller; ///< main.lua
    std::vector<std::pair<std::string, long long>> stops;
};

} // namespace

// The debugger looks at breakpoints by source, and a return brings back an older source without a
// new call. The cases check that line events after it are compared with the function returned to.
TEST(LuaDebuggerReturns, AfterAReturnTheBreakpointsOfTheFunctionReturnedToCount)
{
    const std::string callee = "function work()\n"  // 1
                               "  local a = 1\n"    // 2
                               "  local b = 2\n"    // 3
                               "end\n"              // 4
                               "function outer()\n" // 5
                               "  work()\n"         // 6
                               "  local c = 3\n"    // 7
                               "end\n";             // 8
    const TReturnCase cases[] = {
        {"a plain call",
         "co.lua;2;co.lua;3;",
         "local x = 1\nwork()\nlocal y = 2\n",
         {{"co.lua", 2}, {"co.lua", 3}}},
        {"through pcall",
         "co.lua;2;co.lua;3;",
         "local x = 1\npcall(work)\nlocal y = 2\n",
         {{"co.lua", 2}, {"co.lua", 3}}},
        {"the caller's own breakpoint",
         "co.lua;2;main.lua;3;",
         "local x = 1\nwork()\nlocal y = 2\n",
         {{"co.lua", 2}, {"main.lua", 3}}},
        {"back in a caller of the same chunk",
         "co.lua;3;co.lua;7;main.lua;3;",
         "local x = 1\nouter()\nlocal y = 2\n",
         {{"co.lua", 3}, {"co.lua", 7}, {"main.lua", 3}}},
    };
    for (const TReturnCase& c : cases) {
        SCOPED_TRACE(c.name);
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        TScriptedDebugChannel channel;
        TLuaProfiler profiler;
        TLuaDebugger debugger(channel, profiler);
        debugger.SetSleep([](int) {});
        debugger.Attach(L);
        debugger.AddBreakpoints(c.breakpoints);
        // One more than the stops expected: a wrong stop is answered too and shows in the list.
        for (size_t i = 0; i <= c.stops.size(); ++i)
            channel.Queue(kDebugContinue);
        for (const auto& [text, chunk] :
             {std::pair{callee, "co.lua"}, std::pair{std::string(c.caller), "main.lua"}}) {
            const bool ran =
                luaL_loadbuffer(L, text.data(), text.size(), chunk) == 0 && lua_pcall(L, 0, 0, 0) == 0;
            EXPECT_TRUE(ran) << chunk << ": " << (ran ? "" : lua_tostring(L, -1));
        }
        std::vector<std::pair<std::string, long long>> stops;
        for (const std::string& payload : channel.Sent(kDebugStack)) {
            TPayloadReader reader(payload);
            reader.Text(); // error
            const std::string source = reader.Text();
            reader.Text(); // name
            // The line follows the name in the report, so it is read last; source was stored
            // before it for the same reason.
            stops.emplace_back(source, reader.Int());
        }
        EXPECT_EQ(stops, c.stops);
        debugger.Detach(L);
        lua_close(L);
    }
}

namespace
{

/// A channel that reads the host's frames from bytes with the link's frame reader.
class TFrameBytesChannel final : public TDebugChannel
{
  public:
    // A frame is a four byte code, the payload length in four bytes with the lowest first, and the
    // payload. "a.lua;1;" has 8 bytes, so its length is written as 08 00 00 00. The code must have
    // at least four characters.
    void Add(const char* code, const std::string& payload)
    {
        std::string bytes(code, 4);
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((payload.size() >> (8 * i)) & 0xFF);
        bytes += payload;
        m_reader.Append(bytes.data(), bytes.size());
    }
    bool IsConnected() const override { return true; }
    int64_t Receive(std::string& payload) override
    {
        const int64_t code = m_reader.Next(payload);
        // Every negative result of the reader becomes -1, so the debugger sees a single value for
        // a call that brought no frame.
        return code < 0 ? -1 : code;
    }
    void SendCode(uint32_t) override {}
    void SendMessage(uint32_t, const std::string&) override {}

  private:
    TDebugFrameReader m_reader;
};

} // namespace

TEST(RemoteDebuggerPoll, AFrameOfLengthZeroCarriesAnEmptyPayload)
{
    {
        TFrameBytesChannel channel;
        TRemoteDebugger remote(&channel);
        channel.Add("LSET", "a.lua;1;");
        // The payload string may still hold the previous frame's text. If a length of zero left it
        // untouched, a.lua;1 would be added a second time and the count would be 2.
        channel.Add("LSET", "");
        remote.DebugPoll();
        EXPECT_EQ(remote.GetDebugger().GetBreakpoints().size(), 1u);
    }
    {
        TFrameBytesChannel channel;
        TRemoteDebugger remote(&channel);
        channel.Add("LSET", "Diag;1;");
        // The middle frame carries the same text as the breakpoint. Were it still in the payload
        // when the empty LDEL is handled, the LDEL would remove Diag;1 and the count would be 0.
        channel.Add("CONS", "Diag;1;");
        channel.Add("LDEL", "");
        remote.DebugPoll();
        EXPECT_EQ(remote.GetDebugger().GetBreakpoints().size(), 1u) << "an empty LDEL removes nothing";
    }
}
