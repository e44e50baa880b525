#pragma once
// Script commands: the base class of every command, the one process-wide
// result value, the registry of command syntaxes by name, the command queue
// (a history with undo and redo that no command of the player enters) and the
// Lua entry that runs one call: a new command object, its arguments parsed
// against the registered syntax, Do and Execute, the result it pushed.

#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "baselib/wxstring.h"
#include "qjcommon/scripting/argument.h"
#include "qjcommon/scripting/argumentParser.h"
#include "qjcommon/scripting/zorLua.h"

class TArgSyntax;
class TZorObjRef;

/// One call of a script command. A derived class copies its arguments in Do, checks them, and
/// does the work in Execute, which stores and pushes its result (if it has one).
class TCommand
{
  public:
    /// Group markers of the command queue.
    enum eGroupMarker : int { grpNone = 0, grpStart = 1, grpEnd = 2 };

    TCommand() = default;
    virtual ~TCommand() = default;
    TCommand(const TCommand&) = delete;
    TCommand& operator=(const TCommand&) = delete;

    /// False for every command of the player: the entry then deletes the command after the call.
    virtual bool IsUndoable() const { return false; }
    /// Takes the parsed arguments, checks them (logging a refusal), then calls Execute.
    virtual bool Do() = 0;
    /// The work; a command with a result stores it in CommandResult and pushes it.
    virtual bool Execute() = 0;
    virtual bool Undo() { return false; }
    /// Called by the queue before it deletes a command it holds.
    virtual void Discard() {}

    /// Parses the call on L (the calling state's own stack) against syntax; remembers L for the
    /// result.
    bool ParseArguments(const TArgSyntax& syntax, lua_State* L);
    TArgParser& GetParser() { return m_parser; }
    /// The state of the call, where the result goes.
    lua_State* GetCallState() const { return m_pCallState; }

    int GroupMarker = grpNone;
    /// What ExecuteCommandString stored with a queued command.
    wxString m_commandText;
    wxString m_commandDescription;

  protected:
    /// Stores value in CommandResult and pushes it on the call's stack.
    void ReturnBool(bool value);
    void ReturnInt(int32_t value);
    void ReturnObject(const TZorObjRef& value);
    /// The argument at index when the call gave it, else null.
    TArgument* Argument(unsigned index) const;

    TArgParser m_parser;

  private:
    lua_State* m_pCallState = nullptr;
};

/// The result of the command call in progress; A_NONE for none. Main thread.
TArgument& CommandResult();
/// Back to A_NONE (script shutdown).
void ClearCommandResult();

/// Enters syntax under the UTF-8 form of name; false for a null syntax, and (logged "Command
/// \"%s\" already defined.") for a name already present, which keeps its first syntax.
bool RegisterCommand(const wxString& name, std::unique_ptr<TArgSyntax> syntax);
/// The registered syntax of the UTF-8 name (exact bytes), or null. Allocates nothing.
const TArgSyntax* LookupCommandSyntax(const char* name);
/// Deletes every registered syntax.
void DeleteCommandSyntaxes();
size_t GetRegisteredCommandCount();

/// The history of undoable commands with an undo position and groups.
class TCommandQueue
{
  public:
    TCommandQueue() = default;
    ~TCommandQueue() { Clear(); }
    TCommandQueue(const TCommandQueue&) = delete;
    TCommandQueue& operator=(const TCommandQueue&) = delete;

    /// Takes the command after cutting the redo tail.
    void Push(std::unique_ptr<TCommand> command);
    void CutRedoTail();
    /// Deletes every command, newest first, and frees the storage.
    void Clear();
    /// As Clear, keeping the storage.
    void Reset();
    bool Remove(size_t index);
    bool Undo();
    bool Redo();
    void CloseGroup();
    TCommand* GetOpenGroup() const;
    wxString GetCommandText(size_t index) const;

    int GetLastDone() const { return m_iLastDone; }
    size_t GetCount() const { return m_queue.size(); }
    TCommand* GetCommand(size_t index) const { return index < m_queue.size() ? m_queue[index].get() : nullptr; }

  private:
    void DeleteLast();

    int m_iLastDone = -1;
    std::vector<std::unique_ptr<TCommand>> m_queue;
};

/// The queue; null before script start-up and after shutdown.
TCommandQueue* GetCommandQueue();
void CreateCommandQueue();
/// Clears and deletes the queue.
void DeleteCommandQueue();

/// Runs text (UTF-8) as a Lua chunk without a handler; result, when given, receives
/// CommandResult. A command the run queued gets the group marker, the text and the description.
/// False (the error and "Command string: %s" logged) on a failure.
bool ExecuteCommandString(const char* text, TArgument** result, int groupMarker, const wxString& description);

/// One Lua call of the command named name (UTF-8) on a new command object (owned here).
/// Returns the number of results this call's Execute pushed; raises "Invalid syntax for command
/// %s" or "Failed to execute command %s" after the object is gone.
int RunScriptCommand(lua_State* L, const char* name, std::unique_ptr<TCommand> command);

/// The Lua entry of command class Cmd under the name *Name.
template <class Cmd, const char* const* Name> int LuaCommandEntry(lua_State* L)
{
    return RunScriptCommand(L, *Name, std::make_unique<Cmd>());
}

/// Registers one command: entry as the global of that name, then a new syntax filled by define
/// and closed with AddCommandDoc under group, handed to the registry.
void RegisterScriptCommand(lua_State* L, const char* name, lua_CFunction entry, void (*define)(TArgSyntax&),
                           const wxString& group);

/// RegisterScriptCommand for command class Cmd, its entry guarded against C++ exceptions.
template <class Cmd, const char* const* Name>
void RegisterCommandClass(lua_State* L, void (*define)(TArgSyntax&), const wxString& group)
{
    RegisterScriptCommand(L, *Name, &LuaGuarded<LuaCommandEntry<Cmd, Name>>, define, group);
}

/// getObject and getTime with their syntaxes (the object commands of the script host).
void RegisterObjectCommands(lua_State* L);
