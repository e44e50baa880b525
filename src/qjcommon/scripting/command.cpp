/*
 * Runs the script commands that Lua calls and holds what they share: the syntaxes by name, the one
 * result value and the undo history. Registration sets a Lua global and stores the syntax, and it
 * has to come before the first call, because a call without a syntax only logs an error. Each call
 * looks up the syntax, parses the arguments into a fresh command object and lets Do and Execute
 * push the result on the calling stack. Undoable commands then move into the queue if there is
 * one.
 */
#include "qjcommon/scripting/command.h"

#include <algorithm>

#include "baselib/hashtable.h"
#include "baselib/log.h"
#include "baselib/stopwatch.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/objAccess.h"
#include "qjcommon/scripting/argumentSyntax.h"

namespace
{

constexpr uint32_t kCommandRegistryBuckets = 128;

using TCommandRegistry = THashTable<std::unique_ptr<TArgSyntax>, std::string>;

TCommandRegistry& CommandRegistry()
{
    static TCommandRegistry s_registry(kCommandRegistryBuckets);
    return s_registry;
}

std::unique_ptr<TCommandQueue> g_pCommandQueue;

// Outcomes travel back as values so that RunScriptCommand can raise the Lua error once the command
// object is destroyed; luaL_error does not return to its caller.
enum eCommandOutcome { eCommandDone, eCommandNoSyntax, eCommandBadSyntax, eCommandFailed };

/// The call up to its outcome; the command is gone when this returns unless the queue took it.
eCommandOutcome CallScriptCommand(lua_State* L, const char* name, std::unique_ptr<TCommand> command, int& results)
{
    const TArgSyntax* syntax = LookupCommandSyntax(name);
    if (!syntax)
        return eCommandNoSyntax;
    // The old result goes before parsing, so a refused call, or one that pushes nothing, does not
    // leave the previous command's value in CommandResult.
    ClearCommandResult();
    if (!command->ParseArguments(*syntax, L))
        return eCommandBadSyntax;
    // What this call's own Execute pushed counts, not the result a nested call left behind.
    const int top = lua_gettop(L);
    if (!command->Do())
        return eCommandFailed;
    // With 2 values on the stack before Do and 3 after it, one result goes back to Lua. A stack
    // that shrank counts as 0, not as a negative number.
    results = std::max(0, lua_gettop(L) - top);
    if (g_pCommandQueue && command->IsUndoable())
        g_pCommandQueue->Push(std::move(command));
    return eCommandDone;
}

// ---------------------------------------------------------------------------
// getObject and getTime

constexpr const char* kGetObjectName = "getObject";
constexpr const char* kGetTimeName = "getTime";
constexpr const char16_t* kObjectCommandGroup = u"ZorObjectCmds";

class CmdGetObject final : public TCommand
{
  public:
    bool Do() override
    {
        if (const TArgument* path = Argument(0))
            m_path = path->GetString();
        const TArgument* logWarning = Argument(1);
        m_bLogWarning = logWarning ? logWarning->GetBool() : true;
        return Execute();
    }
    bool Execute() override
    {
        // An unresolved path is no failure of the command: the return value is dropped and the
        // script receives what the reference then holds, so scripts have to test the object they
        // get.
        TZorObjRef object;
        ResolveObjectPath(m_path, object, m_bLogWarning);
        ReturnObject(object);
        return true;
    }

  private:
    wxString m_path;
    bool m_bLogWarning = true;
};

/// getTime's stopwatch: made and started by the first call of the process, kept to its end.
TStopWatch& ScriptStopwatch()
{
    static TStopWatch s_watch;
    return s_watch;
}

class CmdGetTime final : public TCommand
{
  public:
    bool Do() override
    {
        TArgument* reset = nullptr;
        m_bReset = m_parser.GetFlag(u"reset", &reset) && reset->GetBool();
        return Execute();
    }
    bool Execute() override
    {
        TStopWatch& watch = ScriptStopwatch();
        // Read before the restart, so the resetting call still reports the time up to now: after
        // 3200 ms it returns 3200, and the next call counts from 0 again.
        const int32_t time = watch.Time();
        if (m_bReset)
            watch.Start();
        ReturnInt(time);
        return true;
    }

  private:
    bool m_bReset = false;
};

void DefineGetObject(TArgSyntax& syntax)
{
    // Each AddArgumentDoc describes the first argument still without one, so type and text are
    // added in pairs, in the order in which Do reads them by index.
    syntax.AddArgument(A_STRING, true);
    syntax.AddArgumentDoc(u"path_or_tuple",
                          u"Path to a Gloamcrest Object. The path starts with a table name followed by the object "
                          u"name in brackets ('[',']'); only the game table has no object name. A field name of a "
                          u"field of type t_link or t_links may follow after a dot; t_links fields need an object "
                          u"name in brackets, t_link fields none. A tuple of table id and object id such as "
                          u"\"(0,3)\" is accepted as well.");
    syntax.AddArgument(A_BOOL, false);
    syntax.AddArgumentDoc(u"logWarning",
                          u"If true (default) a warning will be printed to the log file if the object could not be "
                          u"found.");
    syntax.AddResult(u"gloamcrestObject",
                     u"The found gloamcrest object or an empty object if no object was found.");
    syntax.AddExample(u"Access object by scanning whole object table (object name must be unique for whole table)",
                      u"getObject(\"Conditions[door_open?]\") -- get condition with name 'door open?'");
    syntax.AddExample(u"Specific object access", u"getObject(\"Scenes[office].SceneConditions[door_open?]\") -- get "
                                                 u"condition 'door open?' linked to scene 'office'");
}

void DefineGetTime(TArgSyntax& syntax)
{
    syntax.SetDescription(u"Returns the number of milli seconds since the command was called the first time (or "
                          u"the timer was reset). Use it for relative time measurements between two calls.");
    syntax.AddResult(u"time", u"Milli seconds");
    syntax.AddFlag(u"r", u"reset", A_BOOL, false);
    syntax.AddFlagDoc(u"r", u"If true the timer will be reset and the next call(s) will return the time passed "
                            u"since this call.");
    syntax.AddExample(u"", u"function onMainLoop()\n  if getTime() > 3000 then\n    -- do something\n"
                           u"    getTime({flags=1, reset=true})\n  end\nend");
}

} // namespace

bool TCommand::ParseArguments(const TArgSyntax& syntax, lua_State* L)
{
    // The Return methods push on this state, so the value lands on the stack of the call that
    // asked for it. Parsing must therefore come before Execute; the pointer starts out null.
    m_pCallState = L;
    return m_parser.Parse(syntax, L);
}

// The value goes into the shared CommandResult as well as onto the stack, because
// ExecuteCommandString discards the chunk's Lua results and hands out that object instead.
void TCommand::ReturnBool(bool value)
{
    CommandResult().SetBool(value);
    CommandResult().PushLua(m_pCallState);
}

void TCommand::ReturnInt(int32_t value)
{
    CommandResult().SetInt(value);
    CommandResult().PushLua(m_pCallState);
}

void TCommand::ReturnObject(const TZorObjRef& value)
{
    CommandResult().SetObject(value);
    CommandResult().PushLua(m_pCallState);
}

TArgument* TCommand::Argument(unsigned index) const
{
    TArgument* argument = nullptr;
    return m_parser.GetArgument(index, &argument) ? argument : nullptr;
}

TArgument& CommandResult()
{
    static TArgument s_result;
    return s_result;
}

void ClearCommandResult()
{
    CommandResult().Clear();
}

bool RegisterCommand(const wxString& name, std::unique_ptr<TArgSyntax> syntax)
{
    if (!syntax)
        return false;
    const std::string key = name.ToUTF8();
    TCommandRegistry& registry = CommandRegistry();
    if (registry.FindPtr(key)) {
        LogMessage(u"Command \"%s\" already defined.", name);
        return false;
    }
    registry.Set(key, std::move(syntax));
    return true;
}

const TArgSyntax* LookupCommandSyntax(const char* name)
{
    if (!name)
        return nullptr;
    const std::unique_ptr<TArgSyntax>* found = CommandRegistry().FindPtr(name);
    return found ? found->get() : nullptr;
}

void DeleteCommandSyntaxes()
{
    CommandRegistry().Clear();
}

size_t GetRegisteredCommandCount()
{
    return CommandRegistry().GetCount();
}

// ---------------------------------------------------------------------------
// The queue

void TCommandQueue::DeleteLast()
{
    // Needs a non-empty queue and leaves m_iLastDone alone; the callers keep or correct the index.
    // Discard runs while the command is still in the queue.
    m_queue.back()->Discard();
    m_queue.pop_back();
}

// m_iLastDone is the index of the newest command that is done, and whatever lies behind it can be
// redone. With 5 commands and m_iLastDone 2, entries 3 and 4 are dropped, the new command becomes
// entry 3, and m_iLastDone 3 equals the size minus 1 again.
void TCommandQueue::Push(std::unique_ptr<TCommand> command)
{
    CutRedoTail();
    m_queue.push_back(std::move(command));
    ++m_iLastDone;
    Assert(m_queue.size() == static_cast<size_t>(m_iLastDone + 1), "LastDone == Queue.size()-1", __FILE__,
           __LINE__);
}

void TCommandQueue::CutRedoTail()
{
    while (static_cast<size_t>(m_iLastDone + 1) < m_queue.size())
        DeleteLast();
}

void TCommandQueue::Reset()
{
    while (!m_queue.empty())
        DeleteLast();
    m_iLastDone = -1;
}

void TCommandQueue::Clear()
{
    Reset();
    m_queue.shrink_to_fit();
}

bool TCommandQueue::Remove(size_t index)
{
    if (index >= m_queue.size())
        return false;
    m_queue[index]->Discard();
    m_queue.erase(m_queue.begin() + static_cast<std::ptrdiff_t>(index));
    // Removing a done entry moves the position down: index 1 at m_iLastDone 3 gives 2. An entry of
    // the redo tail leaves it unchanged.
    if (m_iLastDone >= static_cast<int>(index))
        --m_iLastDone;
    return true;
}

// Undoes one command, or a whole group when the newest done one carries grpEnd. The position moves
// even if an Undo returns false, so the next call does not try the failed command again.
bool TCommandQueue::Undo()
{
    if (m_iLastDone < 0) {
        LogAt(eLogInfo, u"No command to undo in queue.");
        return false;
    }
    TCommand* newest = m_queue[static_cast<size_t>(m_iLastDone)].get();
    if (newest->GroupMarker != TCommand::grpEnd) {
        --m_iLastDone;
        return newest->Undo();
    }
    bool ok = true;
    while (m_iLastDone >= 0) {
        TCommand* command = m_queue[static_cast<size_t>(m_iLastDone)].get();
        // Undo stands left of && so that it runs even after an earlier one failed; one failure
        // does not cut the group short.
        ok = command->Undo() && ok;
        --m_iLastDone;
        if (command->GroupMarker == TCommand::grpStart)
            break;
    }
    return ok;
}

// Mirrors Undo: a grpStart on the next command makes it run forward to the grpEnd. It calls
// Execute and not Do, since the arguments were copied in the first run and that Lua call is over.
bool TCommandQueue::Redo()
{
    if (static_cast<size_t>(m_iLastDone + 1) >= m_queue.size()) {
        LogAt(eLogInfo, u"No command to redo in queue.");
        return false;
    }
    TCommand* next = m_queue[static_cast<size_t>(m_iLastDone + 1)].get();
    if (next->GroupMarker != TCommand::grpStart) {
        ++m_iLastDone;
        return next->Execute();
    }
    bool ok = true;
    while (static_cast<size_t>(m_iLastDone + 1) < m_queue.size()) {
        TCommand* command = m_queue[static_cast<size_t>(m_iLastDone + 1)].get();
        ok = command->Execute() && ok;
        ++m_iLastDone;
        if (command->GroupMarker == TCommand::grpEnd)
            break;
    }
    return ok;
}

// Makes the newest done command the end of the open group. Markers start, none, none at
// m_iLastDone 2 become start, none, end. A group that holds only its start loses the marker, as a
// single command needs no group.
void TCommandQueue::CloseGroup()
{
    if (m_iLastDone < 0) {
        QJ_ASSERT(false);
        return;
    }
    TCommand* newest = m_queue[static_cast<size_t>(m_iLastDone)].get();
    if (newest->GroupMarker == TCommand::grpStart) {
        newest->GroupMarker = TCommand::grpNone;
        return;
    }
    for (int i = m_iLastDone - 1; i >= 0; --i) {
        const TCommand* command = m_queue[static_cast<size_t>(i)].get();
        if (command->GroupMarker == TCommand::grpStart) {
            newest->GroupMarker = TCommand::grpEnd;
            return;
        }
        Assert(command->GroupMarker != TCommand::grpEnd, "cmd->GroupMarker != TCommand::grpEnd", __FILE__,
               __LINE__);
    }
    Assert(false, "i >= 0", __FILE__, __LINE__);
}

// The marker nearest the end of the queue decides: a start means that a group is open, an end or
// no marker means that none is.
TCommand* TCommandQueue::GetOpenGroup() const
{
    for (auto it = m_queue.rbegin(); it != m_queue.rend(); ++it)
        if ((*it)->GroupMarker != TCommand::grpNone)
            return (*it)->GroupMarker == TCommand::grpStart ? it->get() : nullptr;
    return nullptr;
}

wxString TCommandQueue::GetCommandText(size_t index) const
{
    if (index >= m_queue.size()) {
        LogAt(eLogWarning, u"Command-queue index out of bounds");
        return u"NA";
    }
    return m_queue[index]->m_commandText;
}

TCommandQueue* GetCommandQueue()
{
    return g_pCommandQueue.get();
}

void CreateCommandQueue()
{
    g_pCommandQueue = std::make_unique<TCommandQueue>();
}

void DeleteCommandQueue()
{
    // Cleared while the pointer is still set, so GetCommandQueue answers during the Discard calls;
    // reset makes the pointer null before the destructor runs.
    if (g_pCommandQueue)
        g_pCommandQueue->Clear();
    g_pCommandQueue.reset();
}

bool ExecuteCommandString(const char* text, TArgument** result, int groupMarker, const wxString& description)
{
    lua_State* L = GetLuaState();
    if (!L || !text)
        return false;
    const int top = lua_gettop(L);
    const int before = g_pCommandQueue ? g_pCommandQueue->GetLastDone() + 1 : 0;
    if (luaL_loadstring(L, text) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        // The text belongs to Lua, so it is converted before lua_settop takes it off the stack. An
        // error value without a text form is logged as empty.
        const char* error = lua_tostring(L, -1);
        LogMessage(u"%s", FromUTF8(error ? error : ""));
        LogMessage(u"Command string: %s", FromUTF8(text));
        lua_settop(L, top);
        return false;
    }
    lua_settop(L, top);
    if (result)
        *result = &CommandResult();
    if (g_pCommandQueue && before < g_pCommandQueue->GetLastDone() + 1) {
        // If the chunk queued several commands, only the last one gets the marker and the texts.
        TCommand* newest = g_pCommandQueue->GetCommand(static_cast<size_t>(g_pCommandQueue->GetLastDone()));
        newest->GroupMarker = groupMarker;
        newest->m_commandText = FromUTF8(text);
        newest->m_commandDescription = description;
    }
    return true;
}

int RunScriptCommand(lua_State* L, const char* name, std::unique_ptr<TCommand> command)
{
    int results = 0;
    // The move empties this function's own pointer, so the luaL_error calls below leave no command
    // behind.
    switch (CallScriptCommand(L, name, std::move(command), results)) {
    case eCommandNoSyntax:
        LogAt(eLogError, u"No syntax defined for command %s", FromUTF8(name));
        return 0;
    case eCommandBadSyntax:
        return luaL_error(L, "Invalid syntax for command %s", name);
    case eCommandFailed:
        return luaL_error(L, "Failed to execute command %s", name);
    case eCommandDone:
        break;
    }
    return results;
}

void RegisterScriptCommand(lua_State* L, const char* name, lua_CFunction entry, void (*define)(TArgSyntax&),
                           const wxString& group)
{
    lua_pushcclosure(L, entry, 0);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
    auto syntax = std::make_unique<TArgSyntax>();
    // Without define the command still gets an empty syntax; with none registered, its calls would
    // end in eCommandNoSyntax.
    if (define)
        define(*syntax);
    const wxString wideName = FromUTF8(name);
    AddCommandDoc(wideName, group);
    RegisterCommand(wideName, std::move(syntax));
}

void RegisterObjectCommands(lua_State* L)
{
    RegisterCommandClass<CmdGetObject, &kGetObjectName>(L, &DefineGetObject, kObjectCommandGroup);
    RegisterCommandClass<CmdGetTime, &kGetTimeName>(L, &DefineGetTime, kObjectCommandGroup);
}
