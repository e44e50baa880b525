#pragma once
// Calling the game's global Lua functions by name from the engine: typed
// argument values (TArgument) in, expected typed results out. A function that
// is missing, fails or returns values of the wrong kind counts as not called,
// so the engine's own behaviour applies.

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/wxstring.h"

enum eArgumentType : int { eArgNone = 0, eArgBool, eArgInt, eArgFloat, eArgPoint, eArgString };

/// One typed value of the script interface.
class TArgument
{
  public:
    TArgument() = default;

    void SetType(eArgumentType type) { m_eType = type; }
    eArgumentType GetType() const { return m_eType; }
    void SetInt(int32_t value);
    void SetFloat(double value);
    void SetBool(bool value);
    void SetPoint(int32_t x, int32_t y);
    void SetString(const wxString& value);
    /// Back to no value.
    void Clear() { *this = TArgument(); }

    int32_t GetInt() const { return static_cast<int32_t>(m_dNumber); }
    double GetFloat() const { return m_dNumber; }
    bool GetBool() const { return m_bValue; }
    const wxPoint& GetPoint() const { return m_point; }
    const wxString& GetString() const { return m_string; }

  private:
    eArgumentType m_eType = eArgNone;
    double m_dNumber = 0.0;
    bool m_bValue = false;
    wxPoint m_point;
    wxString m_string;
};

/// Calls the global Lua function name (UTF-8) with the arguments. results, when given, holds the
/// expected types, in order; they are filled from the function's results. True when the function
/// exists, ran without error and its results could be converted; failures are logged
/// ("Failed to execute hook function '%s': %s"). Nothing without a Lua state. Main thread.
bool CallLuaHook(const std::string& name, const std::vector<TArgument>& arguments,
                 std::vector<TArgument>* results = nullptr);
