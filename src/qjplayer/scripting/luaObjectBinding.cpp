/*
 * Carries calls from the program's objects into scripts through an exchangeable binding. The free
 * functions forward to the binding set with SetLuaObjectBinding and do nothing, or return false,
 * while there is none. The player's binding packs the object and the other values into TArguments,
 * runs CallLuaHook and converts typed answers back to plain C++ values. A false return means that
 * there was no usable answer, so callers must test it before they read the result.
 */
#include "qjplayer/scripting/luaObjectBinding.h"

#include "datastruct/zorobjref.h"
#include "qjcommon/scripting/argument.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/luaHooks.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjcommon/scripting/zorLua.h"

namespace {
// Not owned: it is only replaced, never deleted, so the binding has to outlive its use here.
TLuaObjectBinding* s_pBinding = nullptr;

/// Works on the script host's state while it exists; nothing before start-up or after shutdown.
class TPlayerObjectBinding final : public TLuaObjectBinding
{
  public:
    // Leaves the object on the Lua stack for the StoreGlobal call that must follow. Both test the
    // state in the same way, so without one neither half runs.
    void PushLuaObject(const TZorObjRef& object) override
    {
        if (lua_State* L = GetLuaState())
            LuaPushObjectRef(L, object);
    }
    void StoreGlobal(const char* name) override
    {
        if (lua_State* L = GetLuaState())
            SetLuaGlobal(L, name);
    }
    // Asks for no results; the return value is that of CallLuaHook and not an answer from the
    // script.
    bool CallLuaHookWithObject(const char* name, const TZorObjRef& object) override
    {
        TArgument argument;
        argument.SetObject(object);
        const TArgument* arguments[] = {&argument};
        return CallLuaHook(name, arguments, {});
    }
    bool CallLuaHookForResult(const char* name, const TZorObjRef& object, const std::vector<int>& ints,
                              eLuaHookResult kind, int& result) override
    {
        // The object always comes first: ints {3, 7} make three arguments, the object, 3 and 7.
        std::vector<TArgument> values(ints.size() + 1);
        values[0].SetObject(object);
        for (size_t i = 0; i < ints.size(); ++i)
            values[i + 1].SetInt(ints[i]);
        TArgument answer;
        // The expected type is set before the call and must agree with the getter used on the
        // answer below.
        answer.SetType(kind == eLuaHookBoolResult ? A_BOOL : A_INT);
        TArgument* results[] = {&answer};
        // On failure result keeps the caller's value.
        if (!CallLuaHook(name, Pointers(values), results))
            return false;
        // A boolean answer is stored as exactly 1 or 0, an integer one as it is.
        result = kind == eLuaHookBoolResult ? (answer.GetBool() ? 1 : 0) : answer.GetInt();
        return true;
    }
    bool CallLuaHookForString(const char* name, const TZorObjRef& object, wxString& result) override
    {
        TArgument argument, answer;
        argument.SetObject(object);
        answer.SetType(A_STRING);
        const TArgument* arguments[] = {&argument};
        TArgument* results[] = {&answer};
        if (!CallLuaHook(name, arguments, results))
            return false;
        result = answer.GetString();
        return true;
    }
    bool CallTextRenderHook(const char* name, const TZorObjRef& text, const std::vector<wxString>& lines,
                            const std::vector<int>& widths, const wxPoint& position, int alignment, float alpha,
                            int& result) override
    {
        TArgument values[6];
        values[0].SetObject(text);
        // Starts from an empty list, so a text without lines still passes a list.
        values[1].SetStringList({});
        for (const wxString& line : lines)
            values[1].AddString(line);
        values[2].SetIntList(std::vector<int32_t>(widths.begin(), widths.end()));
        values[3].SetPoint(position);
        values[4].SetInt(alignment);
        values[5].SetFloat(alpha);
        TArgument answer;
        answer.SetType(A_BOOL);
        const TArgument* arguments[] = {&values[0], &values[1], &values[2], &values[3], &values[4], &values[5]};
        TArgument* results[] = {&answer};
        if (!CallLuaHook(name, arguments, results))
            return false;
        result = answer.GetBool() ? 1 : 0;
        return true;
    }
    bool CallLuaHookForNumbers(const char* name, const TZorObjRef& object, const std::vector<double>& numbers,
                               size_t count, std::vector<double>& results) override
    {
        std::vector<TArgument> values(numbers.size() + 1);
        values[0].SetObject(object);
        for (size_t i = 0; i < numbers.size(); ++i)
            values[i + 1].SetFloat(numbers[i]);
        // Sized once and not changed afterwards, because slots holds pointers to its elements and
        // a reallocation would leave them dangling.
        std::vector<TArgument> answers(count);
        std::vector<TArgument*> slots;
        for (TArgument& answer : answers) {
            answer.SetType(A_FLOAT);
            slots.push_back(&answer);
        }
        if (!CallLuaHook(name, Pointers(values), slots))
            return false;
        // Appends exactly count numbers without clearing; the free CallLuaHookForNumbers empties
        // the vector beforehand.
        for (const TArgument& answer : answers)
            results.push_back(answer.GetDouble());
        return true;
    }

  private:
    // The pointers refer to the elements of values, so they hold only while that vector lives and
    // is not resized.
    static std::vector<const TArgument*> Pointers(const std::vector<TArgument>& values)
    {
        std::vector<const TArgument*> pointers;
        pointers.reserve(values.size());
        for (const TArgument& value : values)
            pointers.push_back(&value);
        return pointers;
    }
};
} // namespace

// Built at the first call and kept until the program ends. It takes effect only once passed to
// SetLuaObjectBinding.
TLuaObjectBinding& GetPlayerObjectBinding()
{
    static TPlayerObjectBinding s_binding;
    return s_binding;
}

// Null detaches the scripts: the functions below then do nothing or return false.
void SetLuaObjectBinding(TLuaObjectBinding* binding)
{
    s_pBinding = binding;
}

TLuaObjectBinding* GetLuaObjectBinding()
{
    return s_pBinding;
}

void SetLuaGlobalObject(const char* name, const TZorObjRef& object)
{
    if (!s_pBinding)
        return;
    // Push first, then store: StoreGlobal gets only a name and relies on the value just pushed.
    s_pBinding->PushLuaObject(object);
    s_pBinding->StoreGlobal(name);
}

bool CallLuaHookWithObject(const char* name, const TZorObjRef& object)
{
    return s_pBinding && s_pBinding->CallLuaHookWithObject(name, object);
}

bool CallLuaHookForResult(const char* name, const TZorObjRef& object, const std::vector<int>& ints,
                          eLuaHookResult kind, int& result)
{
    return s_pBinding && s_pBinding->CallLuaHookForResult(name, object, ints, kind, result);
}

bool CallLuaHookForString(const char* name, const TZorObjRef& object, wxString& result)
{
    return s_pBinding && s_pBinding->CallLuaHookForString(name, object, result);
}

bool CallTextRenderHook(const char* name, const TZorObjRef& text, const std::vector<wxString>& lines,
                        const std::vector<int>& widths, const wxPoint& position, int alignment, float alpha,
                        int& result)
{
    return s_pBinding && s_pBinding->CallTextRenderHook(name, text, lines, widths, position, alignment, alpha, result);
}

// True only if the hook ran and answered true; an empty name, a missing binding and a failed call
// all count as false. The label is set as the current hook name just for the duration of the call
// and cleared after a failed one too.
bool LuaHookAnswersTrue(const wxString& name, const char* label, const TZorObjRef& object)
{
    if (name.empty())
        return false;
    SetCurrentHookName(label);
    int answer = 0;
    const bool called = CallLuaHookForResult(name.ToUTF8().c_str(), object, {}, eLuaHookBoolResult, answer);
    SetCurrentHookName(nullptr);
    return called && answer != 0;
}

bool CallLuaHookForNumbers(const char* name, const TZorObjRef& object, const std::vector<double>& numbers,
                           size_t count, std::vector<double>& results)
{
    // Cleared even when there is no binding, so numbers from an earlier call cannot be mistaken
    // for an answer.
    results.clear();
    if (!s_pBinding || !s_pBinding->CallLuaHookForNumbers(name, object, numbers, count, results))
        return false;
    // Guards callers that index up to count against a binding that reports success with fewer
    // numbers.
    return results.size() >= count;
}
