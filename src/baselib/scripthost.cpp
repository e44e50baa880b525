/*
 * Holds one borrowed pointer to the script host and passes each service call on to it. The pointer
 * is read without a lock, and a host must be uninstalled with null before it is destroyed.
 */
#include "baselib/scripthost.h"

namespace
{

TScriptHostHooks* g_pScriptHost = nullptr;

} // namespace

void SetScriptHostHooks(TScriptHostHooks* hooks)
{
    g_pScriptHost = hooks;
}

TScriptHostHooks* GetScriptHostHooks()
{
    return g_pScriptHost;
}

void ReleaseScriptObjectRef(const TObjId& id, int registryHandle)
{
    if (g_pScriptHost)
        g_pScriptHost->ReleaseScriptObjectRef(id, registryHandle);
}

void ClearLuaLinkCache(const TObjId& id, int field)
{
    if (g_pScriptHost)
        g_pScriptHost->ClearLuaLinkCache(id, field);
}

bool RunLuaScript(const char* code, const char* chunkName)
{
    // With no host the && stops at the null pointer and yields false, the same answer as a failed
    // run.
    return g_pScriptHost && g_pScriptHost->RunLuaScript(code, chunkName);
}

bool RunKeptLuaScript(const char* code, const char* chunkName, int key)
{
    return g_pScriptHost && g_pScriptHost->RunKeptLuaScript(code, chunkName, key);
}

void ForgetKeptLuaScript(int key)
{
    if (g_pScriptHost)
        g_pScriptHost->ForgetKeptLuaScript(key);
}

bool LuaReadSprite(TSprite& sprite, int stackIndex)
{
    return g_pScriptHost && g_pScriptHost->LuaReadSprite(sprite, stackIndex);
}
