#pragma once
// Checks one call of a script command against its syntax and turns the Lua
// values into typed arguments: positional arguments first, then the named flags
// of one trailing table marked by a field "flags". Each mismatch is one log line
// and a failed parse. The parser reads the stack of the Lua state it is given,
// which is the calling coroutine's own when a command is called from one, so
// the main stack stays as it was.

#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "baselib/hashtable.h"
#include "baselib/wxstring.h"
#include "qjcommon/scripting/argument.h"

class TArgSyntax;

class TArgParser
{
  public:
    TArgParser();
    ~TArgParser();
    TArgParser(const TArgParser&) = delete;
    TArgParser& operator=(const TArgParser&) = delete;

    /// Positions 1 to the top of L (null: the process-wide state) are the call's values. True when
    /// they match syntax (borrowed; must outlive the parser's use). Values converted before a
    /// failure stay until Clear. A userdata of another kind where an object is expected raises
    /// Lua's argument error, so L must be the state of the running C function.
    bool Parse(const TArgSyntax& syntax, lua_State* L = nullptr);
    /// False when fewer arguments were converted; otherwise true, storing the argument when out
    /// is not null.
    bool GetArgument(unsigned index, TArgument** out) const;
    /// True, storing the value, when the call gave the flag (short or long name) and out is not null.
    bool GetFlag(const wxString& name, TArgument** out) const;
    /// The value of the flag of that short or long name, or null; an unknown short name is logged.
    TArgument* FindFlagArgument(const wxString& name) const;
    /// The long name of the position-th given flag in the order of the flag values; false (logged)
    /// when position is not below their count.
    bool GetFlagName(unsigned position, wxString& out) const;
    /// The call gave the flag edit as true.
    bool IsEditFlagSet() const;
    /// Deletes every converted value.
    void Clear();

    size_t GetArgumentCount() const { return m_arguments.size(); }
    size_t GetFlagCount() const { return m_flagValues.GetCount(); }

  private:
    bool ParseFlags(const TArgSyntax& syntax, lua_State* L, int position);

    const TArgSyntax* m_pSyntax = nullptr;
    /// Under each given flag's long name.
    THashTable<std::unique_ptr<TArgument>, std::u16string> m_flagValues;
    std::vector<std::unique_ptr<TArgument>> m_arguments;
};

/// Converts the Lua value at the absolute position into target for the expected tag; false
/// (target untouched) when it does not fit. Leaves the stack as it was.
bool ConvertLuaArgument(lua_State* L, TArgument& target, int expectedTag, int position);
/// The tag a variant takes from the table at the absolute position; A_NONE when none fits.
int DetectTableType(lua_State* L, int position);
/// The value at the absolute position is a table whose field "flags" is not nil.
bool IsFlagsTable(lua_State* L, int position);
