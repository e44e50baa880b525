#pragma once
// The script host's engine-object values as the game runtime uses them: an object is pushed
// as its script value and stored into a global (the action scripts' "currentAction"). The
// script host installs its implementation at start-up; without one nothing is stored.

#include <cstddef>
#include <vector>

#include "baselib/geometry.h"
#include "baselib/wxstring.h"

class TZorObjRef;

/// The kind of the one result an engine hook is expected to give.
enum eLuaHookResult : int { eLuaHookIntResult = 0, eLuaHookBoolResult = 1 };

class TLuaObjectBinding
{
  public:
    virtual ~TLuaObjectBinding() = default;
    /// Pushes the script value of the object on the script stack; an empty handle pushes the
    /// project's empty object.
    virtual void PushLuaObject(const TZorObjRef& object) = 0;
    /// Pops the top of the script stack into the global of that name (UTF-8).
    virtual void StoreGlobal(const char* name) = 0;
    /// Calls the global function of that name (UTF-8) with the object as its one argument and
    /// no expected result; false when it is missing or fails (the script host logs it).
    virtual bool CallLuaHookWithObject(const char* name, const TZorObjRef& object)
    {
        (void)name;
        (void)object;
        return false;
    }
    /// Calls the global function with the object and the ints as arguments, expecting one
    /// result of the kind (a boolean gives 1 or 0); false when it is missing, fails or gives
    /// another kind.
    virtual bool CallLuaHookForResult(const char* name, const TZorObjRef& object, const std::vector<int>& ints,
                                      eLuaHookResult kind, int& result)
    {
        (void)name;
        (void)object;
        (void)ints;
        (void)kind;
        (void)result;
        return false;
    }
    /// Calls the global function with the object as its one argument, expecting one string
    /// result; false when it is missing, fails or gives another kind.
    virtual bool CallLuaHookForString(const char* name, const TZorObjRef& object, wxString& result)
    {
        (void)name, (void)object, (void)result;
        return false;
    }
    /// Calls a text-drawing hook with the text object, the lines (a list of strings), their
    /// widths (a list of integers), the position (a point), the alignment and the alpha,
    /// expecting one boolean result (1 or 0); false when it is missing, fails or gives another
    /// kind.
    virtual bool CallTextRenderHook(const char* name, const TZorObjRef& text, const std::vector<wxString>& lines,
                                    const std::vector<int>& widths, const wxPoint& position, int alignment,
                                    float alpha, int& result)
    {
        (void)name, (void)text, (void)lines, (void)widths, (void)position, (void)alignment, (void)alpha;
        (void)result;
        return false;
    }
    /// Calls the global function with the object and the numbers as arguments, expecting count
    /// numbers as results (in order into results); false when it is missing, fails or gives
    /// fewer numbers.
    virtual bool CallLuaHookForNumbers(const char* name, const TZorObjRef& object,
                                       const std::vector<double>& numbers, size_t count,
                                       std::vector<double>& results)
    {
        (void)name;
        (void)object;
        (void)numbers;
        (void)count;
        (void)results;
        return false;
    }
};

/// The script host's own binding over its Lua state (objects as their one userdata, the hook calls
/// through CallLuaHook); installed by the player's script start-up.
TLuaObjectBinding& GetPlayerObjectBinding();

/// Installs the binding (borrowed; null removes it). Main thread.
void SetLuaObjectBinding(TLuaObjectBinding* binding);
TLuaObjectBinding* GetLuaObjectBinding();
/// Pushes the object and stores it into the global; nothing without a binding.
void SetLuaGlobalObject(const char* name, const TZorObjRef& object);
/// Calls the hook through the binding; false without one.
bool CallLuaHookWithObject(const char* name, const TZorObjRef& object);
/// Calls the hook with a result through the binding; false without one.
bool CallLuaHookForResult(const char* name, const TZorObjRef& object, const std::vector<int>& ints,
                          eLuaHookResult kind, int& result);
/// Calls the hook (a Lua global function name; empty: none) with the object under the label that
/// script errors report, expecting a boolean; true only when it ran and answered true.
bool LuaHookAnswersTrue(const wxString& name, const char* label, const TZorObjRef& object);
/// Calls the string hook through the binding; false without one.
bool CallLuaHookForString(const char* name, const TZorObjRef& object, wxString& result);
/// Calls the text-drawing hook through the binding; false without one.
bool CallTextRenderHook(const char* name, const TZorObjRef& text, const std::vector<wxString>& lines,
                        const std::vector<int>& widths, const wxPoint& position, int alignment, float alpha,
                        int& result);
/// Calls the hook with numbers for count numeric results through the binding; false without one.
bool CallLuaHookForNumbers(const char* name, const TZorObjRef& object, const std::vector<double>& numbers,
                           size_t count, std::vector<double>& results);
