#pragma once
// The few script-host services the base library and the data model call. The
// script host lives in a higher library, so it installs its implementation here
// at start-up (SetScriptHostHooks); until then every call does nothing and
// reports failure. The base library never sees the script host's headers.

class TObjId; // project object id, defined by the data model; only passed through here
class TSprite;

/// What the script host implements for the lower libraries. Main thread only.
class TScriptHostHooks
{
  public:
    virtual ~TScriptHostHooks() = default;
    /// Releases the registry entry of a script wrapper, then drops the object's link cache.
    virtual void ReleaseScriptObjectRef(const TObjId& id, int registryHandle) = 0;
    /// Drops cached link-list tables: one field, every field of id (field -1), or all (empty id).
    virtual void ClearLuaLinkCache(const TObjId& id, int field) = 0;
    /// Runs UTF-8 code as a chunk named chunkName (may be empty); what it returns is dropped. False
    /// on an error (logged).
    virtual bool RunLuaScript(const char* code, const char* chunkName) = 0;
    /// RunLuaScript for code that runs again and again under the same key (a number its caller
    /// never gives other code): the host may keep the compiled chunk until ForgetKeptLuaScript.
    virtual bool RunKeptLuaScript(const char* code, const char* chunkName, int key)
    {
        (void)key;
        return RunLuaScript(code, chunkName);
    }
    /// Drops what RunKeptLuaScript kept under key.
    virtual void ForgetKeptLuaScript(int key) { (void)key; }
    /// Reads the script table at stackIndex (an ordinary position, -1 the top) into sprite; false
    /// (sprite untouched) without a "path" or when the value cannot be read.
    virtual bool LuaReadSprite(TSprite& sprite, int stackIndex) = 0;
};

/// Installs the script host (borrowed; null removes it). The host must outlive its use.
void SetScriptHostHooks(TScriptHostHooks* hooks);
/// The installed script host or null.
TScriptHostHooks* GetScriptHostHooks();

/// Forwarders to the installed script host; without one they do nothing and give false.
void ReleaseScriptObjectRef(const TObjId& id, int registryHandle);
void ClearLuaLinkCache(const TObjId& id, int field);
bool RunLuaScript(const char* code, const char* chunkName);
bool RunKeptLuaScript(const char* code, const char* chunkName, int key);
void ForgetKeptLuaScript(int key);
bool LuaReadSprite(TSprite& sprite, int stackIndex);
