#include "qjplayer/scripting/luaObjectBinding.h"

namespace {
TLuaObjectBinding* s_pBinding = nullptr;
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

bool CallLuaHookForNumbers(const char* name, const TZorObjRef& object, const std::vector<double>& numbers,
                           size_t count, std::vector<double>& results)
{
    results.clear();
    if (!s_pBinding || !s_pBinding->CallLuaHookForNumbers(name, object, numbers, count, results))
        return false;
    return results.size() >= count;
}
