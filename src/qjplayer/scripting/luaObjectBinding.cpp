#include "qjplayer/scripting/luaObjectBinding.h"

#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjcommon/scripting/zorLua.h"

namespace {
TLuaObjectBinding* s_pBinding = nullptr;

/// Works on the script host's state while it exists; nothing before start-up or after shutdown.
class TPlayerObjectBinding final : public TLuaObjectBinding
{
  public:
    void PushLuaObject(const TZorObjRef& object) override
    {
        if (lua_State* L = GetLuaState())
            LuaPushObjectRef(L, object);
    }
    void StoreGlobal(const char* name) override
    {
        if (lua_State* L = GetLuaState())
            lua_setglobal(L, name);
    }
};
} // namespace

TLuaObjectBinding& GetPlayerObjectBinding()
{
    static TPlayerObjectBinding s_binding;
    return s_binding;
}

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
    results.clear();
    if (!s_pBinding || !s_pBinding->CallLuaHookForNumbers(name, object, numbers, count, results))
        return false;
    return results.size() >= count;
}
