// The scripts' event commands: what each event name of registerEventHandler stores (seen in the
// savegame's handler text), duplicates, removal, the refused calls with their messages, a wheel
// handler called only for its codes, the hooks of registerHookFunction and the events and stick
// values of createEvent; handler lists changed by their own handlers during a pass (every
// handler once, those added included) and restored with a name twice, the
// debugger's hook level of every main-loop handler and a light-map callback that renames itself.

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "qjcommon/scripting/scriptDebug.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjplayer/actiontestgame.h"
#include "qjplayer/console/debugProtocol.h"
#include "qjplayer/console/luaDebugger.h"
#include "qjplayer/console/luaProfiler.h"
#include "qjplayer/runtime/animationGame.h"
#include "qjplayer/control/gameController.h"
#include "qjplayer/control/gameUpdate.h"
#include "qjplayer/runtime/characterManaged.h"
#include "qjplayer/runtime/managedObject.h"
#include "qjplayer/runtime/textGame.h"
#include "qjplayer/scripting/eventCommands.h"
#include "qjplayer/scripting/graphicsLua.h"
#include "qjplayer/scripting/luaObjectBinding.h"
#include "qjplayer/scripting/scriptValues.h"
#include "support/logcapture.h"
#include "support/luarun.h"
#include "support/scripteddebugchannel.h"
#include "support/watchdog.h"

namespace
{

// Fixture for the event command tests: the action test game with a running Lua state in which the
// four commands under test are registered. Scripts go in through Run, and the results are read
// back as the handler text of the game row or as the Lua global `calls`.
class EventCommandsTest : public ActionGameTest
{
  protected:
    void SetUp() override
    {
        L = StartGameScripting();
        ASSERT_NE(L, nullptr);
        RegisterRegisterEventHandler(L);
        RegisterUnregisterEventHandler(L);
        RegisterRegisterHookFunction(L);
        RegisterCreateEvent(L);
        // The queues are reached through a global accessor, so they are replaced with empty ones;
        // otherwise handlers left by earlier code would show up in Registered().
        GetUpdateQueues() = TUpdateQueues();
    }
    void TearDown() override
    {
        GetUpdateQueues() = TUpdateQueues();
        // The two animation names are set through free functions and not in the queues, so
        // replacing the queues does not clear them.
        SetAnimationStartedHandler(wxString());
        SetAnimationStoppedHandler(wxString());
        ShutdownScripting();
    }
    /// The registries as the savegame writes them.
    std::u16string Registered()
    {
        // The registries are first written into the game row, which replaces the text there;
        // reading the row alone would give the state of the last write.
        m_control.WriteEventHandlers();
        return GameRow().GetString(XmlId::GameRegisteredEventHandlers).c_str();
    }
    // For code that returns no values: RunLua gives back the results as text, and an empty list is
    // expected here.
    void Run(const std::string& code) { EXPECT_TRUE(RunLua(L, code).empty()) << code; }
    /// The global calls, emptied.
    std::string Calls() { return RunLua(L, "local c = calls calls = '' return c").at(0); }

    lua_State* L = nullptr;
};

// The handler text with nothing registered: each event keeps its section even when empty. Sections
// are parted by semicolons, names by commas, and a mouse handler's codes follow its name after
// bars.
constexpr const char16_t* kNothing = u"mainLoop:;mouseEvent:;keyEvent:;engineEvent:;animationStarted:;"
                                     u"animationStopped:;textStarted:;textStopped:";

// The list events ignore a name they already hold, while the animation and text events hold a
// single name that a later call replaces.
TEST_F(EventCommandsTest, EachEventStoresInItsRegistry)
{
    Run("registerEventHandler('mainLoop', 'tick')\n"
        "registerEventHandler('mainLoop', 'tick')\n"
        "registerEventHandler('mainLoop', 'tock')\n"
        "registerEventHandler('mouseEvent', 'wheel', {eEvtMouseWheelUp, eEvtMouseWheelDown})\n"
        "registerEventHandler('mouseEvent', 'wheel', {1})\n"
        "registerEventHandler('mouseEvent', 'all')\n"
        "registerEventHandler('keyEvent', 'keys')\n"
        "registerEventHandler('keyEvent', 'keys')\n"
        "registerEventHandler('engineEvent', 'engine')\n"
        "registerEventHandler('engineEvent', 'engine')\n"
        "registerEventHandler('animationStarted', 'first')\n"
        "registerEventHandler('animationStarted', 'second')\n"
        "registerEventHandler('animationStopped', 'stopped')\n"
        "registerEventHandler('textStarted', 'said')\n"
        "registerEventHandler('textStopped', 'done')");
    // The second `wheel` call, with code 1, changes nothing: the handler keeps 12 and 13 from the
    // first. `all` was registered without codes and gets 1 to 18. `second` has replaced `first`,
    // whereas `tick` and `tock` stand side by side.
    EXPECT_EQ(Registered(),
              u"mainLoop:tick,tock;"
              u"mouseEvent:wheel|12|13,all|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18;"
              u"keyEvent:keys;engineEvent:engine;animationStarted:second;animationStopped:stopped;"
              u"textStarted:said;textStopped:done");

    // The single names are switched off by the empty name only.
    Run("registerEventHandler('animationStarted', '')");
    EXPECT_EQ(GetAnimationStartedHandler(), u"");
}

TEST_F(EventCommandsTest, UnregisteringRemovesFromTheListsOnly)
{
    // Removing `b` a second time, or a key handler that was not registered, is no error: Run would
    // fail if the script raised one.
    Run("registerEventHandler('mainLoop', 'a')\n"
        "registerEventHandler('mainLoop', 'b')\n"
        "registerEventHandler('mainLoop', 'c')\n"
        "registerEventHandler('mouseEvent', 'm')\n"
        "registerEventHandler('keyEvent', 'k')\n"
        "registerEventHandler('engineEvent', 'e')\n"
        "registerEventHandler('textStarted', 't')\n"
        "unregisterEventHandler('mainLoop', 'b')\n"
        "unregisterEventHandler('mainLoop', 'b')\n"
        "unregisterEventHandler('mouseEvent', 'm')\n"
        "unregisterEventHandler('keyEvent', 'k')\n"
        "unregisterEventHandler('engineEvent', 'e')\n"
        "unregisterEventHandler('keyEvent', 'never registered')");
    // The remaining names keep their order, and the text handler stays because no call here
    // removes it.
    EXPECT_EQ(Registered(), u"mainLoop:a,c;mouseEvent:;keyEvent:;engineEvent:;animationStarted:;"
                            u"animationStopped:;textStarted:t;textStopped:");

    // The four single-name events cannot be unregistered at all; `MainLoop` is refused because
    // event names are compared with their case.
    for (const char* event :
         {"animationStarted", "animationStopped", "textStarted", "textStopped", "MainLoop"}) {
        // A new capture for each event, so that a message from an earlier round cannot satisfy the
        // check.
        TLogCapture log(eLogWarning);
        EXPECT_EQ(LuaErrorOf(L, std::string("unregisterEventHandler('") + event + "', 't')"),
                  "[string \"unregisterEventHandler('" + std::string(event) +
                      "', 't')\"]:1: Failed to execute command unregisterEventHandler");
        EXPECT_TRUE(log.Contains(std::string("Unsupported event '") + event + "'.")) << event;
    }
    // The loop tried to unregister exactly this name for `textStarted`; the refused call must
    // leave it in place.
    EXPECT_EQ(m_control.GetTextStartedHandler(), u"t");
}

// Two stages can refuse a call: the syntax check, which reports "Invalid syntax" before the
// command acts, and the command itself, which reports "Failed to execute" for an unknown event or
// for codes given to an event that takes none.
TEST_F(EventCommandsTest, RefusedCallsRaiseAndRegisterNothing)
{
    // One refused call: the script, how the Lua error ends, and a text that the log must contain.
    struct Case {
        const char* code;
        const char* error;
        const char* logged;
    };
    // An empty table still counts as given codes, so `keyEvent` refuses `{}`. One wrong element is
    // enough to spoil a list: `{1, 'x'}` is no intlist.
    const Case cases[] = {
        {"registerEventHandler('MainLoop', 'f')", "Failed to execute command registerEventHandler",
         "Unsupported event 'MainLoop'."},
        {"registerEventHandler('mainLoop', 'f', {1})", "Failed to execute command registerEventHandler",
         "The parameter \"eventFlags\" cannot be specified for the event 'mainLoop'."},
        {"registerEventHandler('keyEvent', 'f', {})", "Failed to execute command registerEventHandler",
         "The parameter \"eventFlags\" cannot be specified for the event 'keyEvent'."},
        {"registerEventHandler('mainLoop')", "Invalid syntax for command registerEventHandler",
         "Command has too few arguments."},
        {"registerEventHandler('mainLoop', 5)", "Invalid syntax for command registerEventHandler",
         "Wrong argument type for Argument #2 (expected string)"},
        {"registerEventHandler('mouseEvent', 'f', {1, 'x'})",
         "Invalid syntax for command registerEventHandler",
         "Wrong argument type for Argument #3 (expected intlist)"},
        {"registerEventHandler('mouseEvent', 'f', 3)", "Invalid syntax for command registerEventHandler",
         "Wrong argument type for Argument #3 (expected intlist)"},
        {"registerEventHandler('mouseEvent', 'f', {1}, 4)", "Invalid syntax for command registerEventHandler",
         "Command has more arguments than defined in command syntax."},
        {"unregisterEventHandler('mainLoop', 'f', {1})", "Invalid syntax for command unregisterEventHandler",
         "Command has more arguments than defined in command syntax."},
    };
    for (const Case& c : cases) {
        TLogCapture log(eLogWarning);
        const std::string error = LuaErrorOf(L, c.code);
        // Only the ending is compared, because Lua puts the chunk's name and line in front of the
        // message.
        EXPECT_TRUE(error.ends_with(c.error)) << c.code << ": " << error;
        EXPECT_TRUE(log.Contains(c.logged)) << c.code;
    }
    // Checked once after all the cases: a refused call that had stored its handler before failing
    // would show here.
    EXPECT_EQ(Registered(), kNothing);
}

TEST_F(EventCommandsTest, CommandsReturnNothingAndTakeATrailingFlagsTable)
{
    // `select('#', ...)` counts the results, so it tells no result from a single nil.
    EXPECT_EQ(RunLua(L, "return select('#', registerEventHandler('mainLoop', 'tick'))"),
              (std::vector<std::string>{"0"}));
    EXPECT_EQ(RunLua(L, "return select('#', unregisterEventHandler('mainLoop', 'tick'))"),
              (std::vector<std::string>{"0"}));
    // A table with named keys is taken as the command's flags and not as event codes, which is why
    // `keyEvent` accepts it here although it refuses `{}` in the test above.
    Run("registerEventHandler('keyEvent', 'keys', {flags = 1})");
    EXPECT_EQ(m_control.GetKeyEventHandlers(), (std::vector<wxString>{u"keys"}));
}

TEST_F(EventCommandsTest, MouseHandlerIsCalledOnlyForItsCodes)
{
    Run("calls = ''\n"
        "function wheel(code, position) calls = calls .. code .. '@' .. position.x .. ',' .. position.y .. "
        "';' end\n"
        "registerEventHandler('mouseEvent', 'wheel', {12})");
    // Code 1 is sent first and must be filtered out; only the call for code 12, with its position
    // 7,8, may appear in `calls`.
    m_control.DispatchMouseEvent(1, wxPoint(5, 6));
    m_control.DispatchMouseEvent(12, wxPoint(7, 8));
    EXPECT_EQ(RunLua(L, "return calls"), (std::vector<std::string>{"12@7,8;"}));
}

TEST_F(EventCommandsTest, HooksAreStoredByTheirNames)
{
    Run("registerHookFunction('getCharacterAnimationIndex', 'walkIndex')\n"
        "registerHookFunction('renderObject', 'drawIt')\n"
        "registerHookFunction('sceneMousePosition', 'scenePoint')");
    EXPECT_EQ(GetObjectRenderHook(), u"drawIt");
    // A similar name, a known style with a capital first letter and the empty name are all
    // refused: a hook name has to match exactly.
    for (const char* hook : {"getWalkAnimationIndex", "GetActionText", ""}) {
        TLogCapture log(eLogWarning);
        const std::string error = LuaErrorOf(L, std::string("registerHookFunction('") + hook + "', 'f')");
        EXPECT_TRUE(error.ends_with("Failed to execute command registerHookFunction")) << error;
        // The whole list of messages is compared, so a second warning would fail as well.
        EXPECT_EQ(log.Texts(), std::vector<std::string>{std::string("Unsupported hook '") + hook + "'."});
    }
    EXPECT_EQ(RunLua(L, "return select('#', registerHookFunction('textText', 'f'))"),
              std::vector<std::string>{"0"});
    // TearDown has no line for these hooks, so the test empties them itself.
    SetCharacterDirectionHook(wxString());
    SetObjectRenderHook(wxString());
    SetTextTextHook(wxString());
}

TEST_F(EventCommandsTest, CreateEventPushesWindowEventsAndFeedsTheSticks)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Starting the subsystems can queue events of its own; without the flush the first poll could
    // return one of those instead of the wheel event.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    EXPECT_EQ(RunLua(L, "return createEvent('eEvtMouseWheelUp')"), std::vector<std::string>{"true"});
    SDL_Event event;
    ASSERT_EQ(SDL_PollEvent(&event), 1);
    EXPECT_EQ(event.type, static_cast<Uint32>(SDL_MOUSEWHEEL));
    EXPECT_EQ(event.wheel.y, 1);

    {
        TLogCapture log(eLogError);
        // A nil in the position's place is a syntax error, so a script that passes a key code must
        // also pass a position table, as the accepted call below does.
        const std::string error = LuaErrorOf(L, "createEvent('eEvtKeyDown', nil, 27, 0x10041)");
        EXPECT_TRUE(error.ends_with("Invalid syntax for command createEvent")) << error;
    }
    // Taken without pumping: a pump of the dummy driver drops key events no window has the focus for.
    const auto take = [](SDL_Event& taken) {
        // Removes one event from the queue and returns how many it took: 1 when there was one, 0
        // when the queue is empty.
        return SDL_PeepEvents(&taken, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    };
    EXPECT_EQ(RunLua(L, "return createEvent('eEvtKeyDown', {x=0, y=0}, 27, 0x10041)"),
              std::vector<std::string>{"true"});
    ASSERT_EQ(take(event), 1);
    EXPECT_EQ(event.type, static_cast<Uint32>(SDL_KEYDOWN));
    EXPECT_EQ(event.key.keysym.sym, 27);
    // SDL keeps the modifiers in 16 bits, so of 0x10041 only the low part, 0x0041, arrives.
    EXPECT_EQ(event.key.keysym.mod, 0x41);
    // The position may be left out when no later argument follows it.
    EXPECT_EQ(RunLua(L, "return createEvent('eEvtMouseRightButtonUp')"), std::vector<std::string>{"true"});
    ASSERT_EQ(take(event), 1);
    EXPECT_EQ(event.type, static_cast<Uint32>(SDL_MOUSEBUTTONUP));
    EXPECT_EQ(event.button.button, SDL_BUTTON_RIGHT);

    // The stick values are checked only where the game has a controller object; elsewhere this
    // block is passed over and the rest of the test still runs.
    if (m_control.GetGameController()) {
        EXPECT_EQ(RunLua(L, "return createEvent('eEvtControllerAxisMouseMove', {x = 1000, y = 0}, 19, 9)"),
                  std::vector<std::string>{"true"});
        // An x of 1000 ends up as a cursor step of 100, whereas the walk value of 30 below arrives
        // unchanged.
        EXPECT_EQ(GetGamepadSticks().m_cursorStep, wxPoint(100, 0));
        RunLua(L, "createEvent('eEvtControllerAxisCharacterMove', {x = 30, y = 0}, 25)");
        EXPECT_EQ(GetGamepadSticks().m_walk, wxPoint(30, 0));
        CloseGameControllers();
    }
    {
        // Differs from the accepted name only in the case of its second letter, so event names are
        // case-sensitive here too.
        TLogCapture log(eLogWarning);
        const std::string error = LuaErrorOf(L, "createEvent('eevtMouseWheelUp')");
        EXPECT_TRUE(error.ends_with("Failed to execute command createEvent")) << error;
        EXPECT_EQ(log.Texts(), std::vector<std::string>{"Unsupported event 'eevtMouseWheelUp'."});
    }
    // Neither the stick calls nor the refused call may have left an event in the SDL queue.
    EXPECT_EQ(take(event), 0);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

} // namespace

namespace
{

/// Handlers that change their own list during a pass: the script (EVENT stands for the event
/// name), the handlers registered before the first pass, and the calls of two passes.
struct THandlerListChange {
    const char* name;
    // Run after the plain recording functions of the same names, so that its definitions replace
    // them.
    const char* code;
    // In the order of registering, which is also the order in which the first pass starts.
    std::vector<const char*> registered;
    const char* firstPass;
    const char* secondPass;
};

} // namespace

// The rule for all four list events: a pass calls each handler once, even if the list grows,
// shrinks or is reordered under it, and the next pass follows the order that results.
TEST_F(EventCommandsTest, HandlersThatChangeTheirListDuringAPass)
{
    const char* const kinds[] = {"engineEvent", "mouseEvent", "mainLoop", "keyEvent"};
    // Traced for the first change: a turns a,b,e,x into a,b,e,c,d, then b's removal leaves
    // a,e,c,d, and e must not be skipped although it moved forward. In the second pass a's
    // registrations find c and d already there and add nothing.
    const THandlerListChange changes[] = {
        // a adds two handlers (the list grows past its first storage) and removes x; b removes
        // itself, so that e moves into its place. The added ones run in the same pass.
        {"added and removed",
         "function a() calls = calls .. 'a;' registerEventHandler('EVENT', 'c')\n"
         "  registerEventHandler('EVENT', 'd') unregisterEventHandler('EVENT', 'x') end\n"
         "function b() calls = calls .. 'b;' unregisterEventHandler('EVENT', 'b') end\n",
         {"a", "b", "e", "x"},
         "a;b;e;c;d;",
         "a;e;c;d;"},
        // Registering again is the only way to change a mouse handler's codes: the handler moves to
        // the end, and the others still run once.
        {"a registers itself again",
         "function a() calls = calls .. 'a;' unregisterEventHandler('EVENT', 'a')\n"
         "  registerEventHandler('EVENT', 'a') end\n",
         {"a", "b", "c"},
         "a;b;c;",
         "b;c;a;"},
        {"c moves a, which ran already",
         "function c() calls = calls .. 'c;' unregisterEventHandler('EVENT', 'a')\n"
         "  registerEventHandler('EVENT', 'a') end\n",
         {"a", "b", "c"},
         "a;b;c;",
         "b;c;a;"},
    };
    for (const char* kind : kinds) {
        const std::string event = kind;
        // One pass of the event's handlers. Mouse code 3 is among the codes a handler registered
        // without any receives, so no handler is filtered out. The calls qualified with
        // TGameControl run that class's own version, whatever an override does.
        const auto pass = [&] {
            if (event == "engineEvent")
                m_control.EngineEventHandler(u"moved", u"");
            else if (event == "mouseEvent")
                m_control.DispatchMouseEvent(3, wxPoint(1, 1));
            else if (event == "keyEvent")
                m_control.TGameControl::KeyEventHandler(1, wxString(), 32, 0);
            else
                m_control.TGameControl::Update();
        };
        for (const THandlerListChange& change : changes) {
            SCOPED_TRACE(event + ": " + change.name);
            std::string code = "calls = ''\n";
            for (const char* name : {"a", "b", "c", "d", "e", "x"})
                code += std::string("function ") + name + "() calls = calls .. '" + name + ";' end\n";
            code += change.code;
            // The search resumes at the place just replaced; it ends because the event names
            // contain "Event" but not "EVENT".
            for (size_t at = code.find("EVENT"); at != std::string::npos; at = code.find("EVENT", at))
                code.replace(at, 5, event);
            Run(code);
            for (const char* name : change.registered)
                Run("registerEventHandler('" + event + "', '" + name + "')");
            {
                // A handler that registers itself again at the end could keep a pass going for
                // ever; the watchdog covers both passes.
                TWatchdog watchdog("a handler pass that never ends");
                pass();
                // Calls() also empties the record, so the second pass is compared on its own.
                EXPECT_EQ(Calls(), change.firstPass);
                pass();
                EXPECT_EQ(Calls(), change.secondPass);
            }
            // All six names are removed, whichever are still registered, so the next change starts
            // with an empty list; removing an absent name does no harm.
            for (const char* name : {"a", "b", "c", "d", "e", "x"})
                Run("unregisterEventHandler('" + event + "', '" + name + "')");
        }
    }
}

TEST_F(EventCommandsTest, ASavegameThatNamesAHandlerTwiceRestoresItOnceAndItsUpdateEnds)
{
    Run("calls = ''\n"
        "function tick() calls = calls .. 'tick;' end\n"
        "function tock() calls = calls .. 'tock;' end\n");
    // Written straight into the row, so the duplicate check of registerEventHandler has no part in
    // it and reading the text has to drop the repeats.
    GameRow().SetString(XmlId::GameRegisteredEventHandlers,
                        u"mainLoop:tick,tock,tick;mouseEvent:m|3,m|4;keyEvent:k,k;engineEvent:e,e", 0);
    m_control.ReadEventHandlers();
    // The first mention wins: `m|3` stays and `m|4` is dropped with its code. Events the text does
    // not name come out empty.
    EXPECT_EQ(Registered(), u"mainLoop:tick,tock;mouseEvent:m|3;keyEvent:k;engineEvent:e;animationStarted:;"
                            u"animationStopped:;textStarted:;textStopped:");
    TWatchdog watchdog("the first update after loading a savegame never returns");
    m_control.TGameControl::Update();
    EXPECT_EQ(Calls(), "tick;tock;");
    // A list that names a handler twice all the same (set by other means than registering) is
    // passed once too.
    GetUpdateQueues().m_mainLoopHandlers = {"tick", "tock", "tick"};
    // Here the repeated name is really in the list, so the pass itself has to leave out the second
    // `tick`.
    m_control.TGameControl::Update();
    EXPECT_EQ(Calls(), "tick;tock;");
}

// Stops once inside each of two main-loop handlers and compares the outermost level of both
// stacks, so that the level set for the first handler must be there for the second too.
TEST_F(EventCommandsTest, EveryMainLoopHandlerStopsAtTheMainLoopLevel)
{
    TScriptedDebugChannel channel;
    TLuaProfiler profiler;
    TLuaDebugger debugger(channel, profiler);
    // Waiting for the debugger's channel takes no real time in this test.
    debugger.SetSleep([](int) {});
    TScriptDebugHooks* previous = GetScriptDebugHooks();
    SetScriptDebugHooks(&debugger);
    const std::string code = "function first()\n"
                             "  local a = 1\n"
                             "end\n"
                             "function second()\n"
                             "  local b = 2\n"
                             "end\n";
    // The chunk name given here is the file name the breakpoints refer to.
    ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "loops.lua"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    debugger.Attach(L);
    debugger.AddBreakpoints("loops.lua;2;loops.lua;5;");
    // One answer for each expected stop, queued beforehand because Update runs on this same thread
    // and nothing could send them while it is stopped.
    channel.Queue(kDebugContinue);
    channel.Queue(kDebugContinue);
    GetUpdateQueues().m_mainLoopHandlers = {"first", "second"};
    m_control.TGameControl::Update();
    debugger.Detach(L);
    // The debugger is a local object, so the global pointer is put back before the stack checks,
    // which can end the test early.
    SetScriptDebugHooks(previous);
    const std::vector<std::string> stacks = channel.Sent(kDebugStack);
    ASSERT_EQ(stacks.size(), 2u);
    const std::string ending = "9;#MainLoop;0;;-1;0;;0;;";
    for (const std::string& stack : stacks) {
        // A stack shorter than the ending would make the unsigned subtraction below wrap around.
        ASSERT_GE(stack.size(), ending.size());
        EXPECT_EQ(stack.substr(stack.size() - ending.size()), ending) << stack;
    }
}

TEST_F(EventCommandsTest, ALightMapCallbackThatRenamesItselfIsReportedByItsFirstName)
{
    TLuaObjectBinding* previous = GetLuaObjectBinding();
    SetLuaObjectBinding(&GetPlayerObjectBinding());
    // The fixture registers only the event commands, so the `graphics` table has to be opened
    // before the script below uses it.
    lua_pushcfunction(L, &OpenGraphicsLibrary);
    lua_call(L, 0, 0);
    // Names longer than a short string's inner buffer: the renaming frees the first one.
    Run("function shadeTheCharactersByTheLightMap(object, r, g, b)\n"
        "  graphics.lightmapCallback('shadeTheCharactersByTheLightMapOnceMoreWithAnotherName')\n"
        "  return 'not a number', g, b\n"
        "end\n"
        "function shadeTheCharactersByTheLightMapOnceMoreWithAnotherName(object, r, g, b)\n"
        "  graphics.lightmapCallback('shadeTheCharactersByTheLightMap')\n"
        "  error('the light went out')\n"
        "end\n"
        "graphics.lightmapCallback('shadeTheCharactersByTheLightMap')");
    // The two functions set each other's name: the first round fails on a result that is no number
    // and leaves the long name set, the second fails on a raised error and sets the short one
    // again.
    for (const char* first :
         {"shadeTheCharactersByTheLightMap", "shadeTheCharactersByTheLightMapOnceMoreWithAnotherName"}) {
        ASSERT_EQ(ScriptGraphicsValues().lightmapCallback, first);
        TLogCapture log(eLogWarning);
        std::vector<double> adjusted;
        // As the scene's light lookup calls it: with the setting's own text.
        EXPECT_FALSE(CallLuaHookForNumbers(ScriptGraphicsValues().lightmapCallback.c_str(), GameRow(),
                                           {0.5, 0.5, 0.5}, 3, adjusted));
        // By the time the warning is written the setting holds the other name, so the first one
        // must have been kept from before the call. The closing quote matters: the short name is
        // also the beginning of the long one.
        EXPECT_TRUE(log.Contains(std::string("'") + first + "'")) << first;
    }
    // The setting lies outside the fixture, so it is emptied here and the callback's name does not
    // outlast the test.
    ScriptGraphicsValues().lightmapCallback.clear();
    SetLuaObjectBinding(previous);
}
