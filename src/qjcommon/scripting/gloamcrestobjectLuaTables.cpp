// The table globals (Characters, Scenes, ...) and the link-list tables, both of
// the table metatable, with the per-object cache that gives a link-list field the
// same table on every read and the name index of each cached table.

#include <memory>
#include <unordered_map>
#include <vector>

#include "baselib/log.h"
#include "baselib/wxstring.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/objid.h"
#include "datastruct/table.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/luaValues.h"
#include "qjcommon/scripting/objectBindingInternals.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjtables/tables.h"

namespace
{

/// One cached link-list table: the field and the registry reference that keeps the table.
struct TCachedLinkTable {
    int field;
    int reference;
};

/// The cached tables of each object (by its id's four bytes).
std::unordered_map<uint32_t, std::vector<TCachedLinkTable>> g_linkCache;
/// Per cached table (by its address): object name to the first position holding it.
std::unordered_map<const void*, TStringMap<int>> g_nameIndices;

/// Registry reference of the string "tableId", so that the indexer looks it up without making it.
int g_iTableIdKeyRef = LUA_NOREF;
/// The table metatable's identity, so that the indexer knows its own tables without a lookup.
const void* g_pTableMetatable = nullptr;

/// The buckets a name index starts with; link lists are short.
constexpr size_t kNameIndexBuckets = 128;

/// Releases a cached table's reference and its name index.
void DropCachedTable(lua_State* L, int reference)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
    const void* identity = lua_topointer(L, -1);
    lua_pop(L, 1);
    luaL_unref(L, LUA_REGISTRYINDEX, reference);
    g_nameIndices.erase(identity);
}

/// The name index of the table on top of the stack, built from the objects it was made of.
void BuildNameIndex(lua_State* L, const TZorObjList& objects)
{
    TStringMap<int>& index = g_nameIndices[lua_topointer(L, -1)];
    index.clear();
    index.reserve(kNameIndexBuckets);
    // From the last to the first, so that each name keeps its first position.
    for (size_t position = objects.size(); position > 0; --position)
        index.insert_or_assign(std::string(ObjectName(objects[position - 1])), static_cast<int>(position));
}

int IndexTableGlobal(lua_State* L, int tableId)
{
    const int keyType = lua_type(L, 2);
    if (keyType != LUA_TSTRING && keyType != LUA_TNUMBER)
        return 0;
    const TGloamcrest* game = GetScriptGame();
    TTable* table = game ? game->GetTable(tableId) : nullptr;
    if (!table)
        return 0;
    if (keyType == LUA_TNUMBER) {
        const int position = LuaNumberToInt(lua_tonumber(L, 2));
        TGloamcrestObject* object = nullptr;
        if (position >= 1 && position <= table->GetCount() &&
            table->GetObjectAt(object, static_cast<unsigned>(position - 1))) {
            LuaPushObject(L, object);
            return 1;
        }
        LogAt(eLogError, u"Index out of bounds %d", position);
        return 0;
    }
    size_t length = 0;
    const char* key = lua_tolstring(L, 2, &length);
    const std::string_view name(key, length);
    if (name == "__len") {
        lua_pushinteger(L, table->GetCount());
        return 1;
    }
    // A name no object has gives the empty object.
    LuaPushObject(L, table->FindObjectByNameUtf8(name));
    return 1;
}

int IndexLinkTable(lua_State* L)
{
    if (lua_type(L, 2) != LUA_TSTRING)
        return 0;
    size_t length = 0;
    const char* key = lua_tolstring(L, 2, &length);
    const std::string_view name(key, length);
    const auto index = g_nameIndices.find(lua_topointer(L, 1));
    if (index != g_nameIndices.end()) {
        const auto found = index->second.find(name);
        if (found != index->second.end()) {
            lua_rawgeti(L, 1, found->second);
            // The index was built from the names the objects had then; an object renamed since is
            // no longer found under its old name, and the scan finds whoever has the name now.
            TGloamcrestObject** slot = ToObjectSlot(L, -1);
            if (!slot || ObjectName(*slot) == name)
                return 1;
            lua_pop(L, 1);
        }
    }
    lua_pushnil(L);
    while (lua_next(L, 1) != 0) {
        if (ObjectName(*CheckLuaObject(L, -1, false)) == name)
            return 1;
        lua_pop(L, 1);
    }
    LogAt(eLogError, u"Zorobj %s could not be found in linklist", FromUTF8(name));
    return 0;
}

/// The indexer reads its first argument by raw access and walks it: a script that reaches the
/// indexer through debug.getmetatable may pass anything, which is refused as a wrong self is
/// refused by the engine objects.
void CheckTableSelf(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TTABLE && lua_getmetatable(L, 1)) {
        const bool ours = lua_topointer(L, -1) == g_pTableMetatable;
        lua_pop(L, 1);
        if (ours)
            return;
    }
    luaL_typerror(L, 1, kTableMetatable);
}

/// The indexer of both kinds of table: a table global holds its tableId itself.
int IndexTable(lua_State* L)
{
    CheckTableSelf(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_iTableIdKeyRef);
    lua_rawget(L, 1);
    const bool global = lua_type(L, -1) == LUA_TNUMBER;
    const int tableId = global ? static_cast<int>(lua_tointeger(L, -1)) : 0;
    lua_pop(L, 1);
    return global ? IndexTableGlobal(L, tableId) : IndexLinkTable(L);
}

/// The second class table's __call: a new empty table that behaves like a link-list table.
int NewLinkTable(lua_State* L)
{
    lua_newtable(L);
    luaL_getmetatable(L, kTableMetatable);
    lua_setmetatable(L, -2);
    return 1;
}

} // namespace

void RegisterTableGlobals(lua_State* L)
{
    Assert(lua_gettop(L) == 0, "lua_gettop(L) == 0", __FILE__, __LINE__);
    lua_newtable(L);
    const int classTable = lua_gettop(L);
    luaL_newmetatable(L, kTableMetatable);
    g_pTableMetatable = lua_topointer(L, -1);
    lua_pushvalue(L, classTable);
    lua_setfield(L, -2, "__metatable");
    lua_pushcfunction(L, &LuaGuarded<IndexTable>);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &LuaGuarded<NewLinkTable>);
    lua_setfield(L, classTable, "__call");
    lua_newtable(L);
    lua_setmetatable(L, classTable);
    lua_pop(L, 2);
    lua_pushliteral(L, "tableId");
    g_iTableIdKeyRef = luaL_ref(L, LUA_REGISTRYINDEX);
    const TGloamcrest* game = GetScriptGame();
    for (int index = 0; game && index < kTableCount; ++index) {
        lua_newtable(L);
        lua_pushinteger(L, index);
        lua_setfield(L, -2, "tableId");
        luaL_getmetatable(L, kTableMetatable);
        lua_setmetatable(L, -2);
        lua_setglobal(L, game->GetTablePluralName(index, false).c_str());
    }
    Assert(lua_gettop(L) == 0, "lua_gettop(L) == 0", __FILE__, __LINE__);
}

void LuaPushLinkTable(lua_State* L, TGloamcrestObject* object, int field)
{
    TZorObjList objects;
    // The empty object's lists are always empty; they are not worth a cache entry.
    if (!object || object->IsEmpty()) {
        LuaPushObjectArray(L, objects);
        return;
    }
    const uint32_t key = object->GetId().GetRaw();
    const auto cached = g_linkCache.find(key);
    if (cached != g_linkCache.end())
        for (const TCachedLinkTable& entry : cached->second)
            if (entry.field == field) {
                lua_rawgeti(L, LUA_REGISTRYINDEX, entry.reference);
                return;
            }
    object->GetLinks(field, 0, objects);
    LuaPushObjectArray(L, objects);
    lua_pushvalue(L, -1);
    const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
    // Looked up again: making the table may have run collections that dropped entries.
    g_linkCache[key].push_back({field, reference});
    BuildNameIndex(L, objects);
}

void DropLinkTables(const TObjId& id, int field)
{
    lua_State* L = GetLuaState();
    if (!L || g_linkCache.empty())
        return;
    if (id.IsEmpty()) {
        for (const auto& [object, tables] : g_linkCache)
            for (const TCachedLinkTable& entry : tables)
                DropCachedTable(L, entry.reference);
        g_linkCache.clear();
        ForgetResolvedFieldNames();
        return;
    }
    const auto cached = g_linkCache.find(id.GetRaw());
    if (cached == g_linkCache.end())
        return;
    std::vector<TCachedLinkTable>& tables = cached->second;
    if (field == -1) {
        for (const TCachedLinkTable& entry : tables)
            DropCachedTable(L, entry.reference);
        g_linkCache.erase(cached);
        return;
    }
    for (auto entry = tables.begin(); entry != tables.end(); ++entry)
        if (entry->field == field) {
            DropCachedTable(L, entry->reference);
            tables.erase(entry);
            if (tables.empty())
                g_linkCache.erase(cached);
            return;
        }
}

void ForgetLinkTableState()
{
    g_iTableIdKeyRef = LUA_NOREF;
    g_pTableMetatable = nullptr;
    g_linkCache.clear();
    g_nameIndices.clear();
}
