#include "qjplayer/scripting/luaSavegame.h"

#include <cstdlib>
#include <string>

#include "baselib/encoding.h"
#include "baselib/log.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{

/// Each nesting level adds a key and a value to the stack: 20 cuts at the tenth level, which
/// also ends tables that refer to themselves.
constexpr int kMaxStackForTables = 20;
/// The first bytes of every LuaJIT bytecode dump.
constexpr char kBytecodeMagic[] = "\x1bLJ";

int DumpWriter(lua_State*, const void* data, size_t size, void* target)
{
    static_cast<std::string*>(target)->append(static_cast<const char*>(data), size);
    return 0;
}

/// A table field read without metamethods is not nil.
bool HasRawField(lua_State* L, int table, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, table);
    const bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return present;
}

void SaveLuaTable(lua_State* L, int table, const TZorObjRef& parent, const wxString& outerName,
                  TGloamcrest& game)
{
    const bool global = table == LUA_GLOBALSINDEX;
    const bool saveFunctions = !global && HasRawField(L, table, "_savefunctions_");
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        const int keyType = lua_type(L, -2);
        const int valueType = lua_type(L, -1);
        wxString key;
        if (keyType == LUA_TSTRING)
            key = FromUTF8(lua_tostring(L, -2));
        else if (keyType == LUA_TNUMBER)
            key = wxString::Format(u"%ld", static_cast<long>(lua_tonumber(L, -2)));
        const int value = lua_gettop(L);
        bool save =
            (keyType == LUA_TSTRING || keyType == LUA_TNUMBER) && !(global && IsStartupLuaGlobal(key));
        // Engine objects are not bound as values yet, so no userdata is kept.
        save = save && (valueType == LUA_TBOOLEAN || valueType == LUA_TNUMBER || valueType == LUA_TSTRING ||
                        valueType == LUA_TTABLE || (valueType == LUA_TFUNCTION && saveFunctions));
        if (save && valueType == LUA_TTABLE && HasRawField(L, value, "_temporary_"))
            save = false;
        if (save) {
            TZorObjRef row = global ? game.CreateActiveObject(eScriptVariables, TZorObjRef())
                                    : game.CreateObject(eScriptVariables, parent, XmlId::ScriptVariableItems);
            row.SetName(TUTF8String(key));
            row.SetInt(XmlId::ScriptVariableKeyType, keyType, 1);
            row.SetInt(XmlId::ScriptVariableValueType, valueType, 1);
            row.SetBool(XmlId::ScriptVariableIsGlobalVar, global, 1);
            const wxString name = global ? key : outerName;
            switch (valueType) {
            case LUA_TBOOLEAN:
                row.SetString(XmlId::ScriptVariableValue, lua_toboolean(L, value) ? u"true" : u"false", 1);
                break;
            case LUA_TNUMBER:
            case LUA_TSTRING:
                // Lua's own conversion writes the number (at most 14 significant digits).
                lua_pushvalue(L, value);
                row.SetString(XmlId::ScriptVariableValue, FromUTF8(lua_tostring(L, -1)), 1);
                lua_pop(L, 1);
                break;
            case LUA_TFUNCTION: {
                std::string bytes;
                lua_pushvalue(L, value);
                if (lua_dump(L, DumpWriter, &bytes) != 0)
                    LogAt(eLogError, u"unable to dump given function");
                lua_pop(L, 1);
                const std::string text =
                    Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
                row.SetString(XmlId::ScriptVariableValue, FromUTF8(text), 1);
                break;
            }
            case LUA_TTABLE:
                if (lua_gettop(L) < kMaxStackForTables)
                    SaveLuaTable(L, value, row, name, game);
                else
                    LogAt(eLogWarning,
                          u"The whole lua table '%s' was not saved because there are more than 10 nested "
                          u"levels. "
                          u"Either fix possible cyclic reference or use '_temporary_' field to avoid table "
                          u"being "
                          u"stored in savegames.",
                          name);
                break;
            default:
                break;
            }
        }
        lua_pop(L, 1);
    }
}

/// Pushes the number Lua's string-to-double conversion reads from the text's start (0 without).
void PushNumber(lua_State* L, const wxString& text)
{
    lua_pushnumber(L, std::strtod(text.ToUTF8().c_str(), nullptr));
}

void LoadLuaTable(lua_State* L, const TZorObjList& rows, int table)
{
    for (TGloamcrestObject* object : rows) {
        const TZorObjRef row(object);
        const int keyType = row.GetInt(XmlId::ScriptVariableKeyType);
        const int valueType = row.GetInt(XmlId::ScriptVariableValueType);
        const wxString text = row.GetString(XmlId::ScriptVariableValue);
        // Keys other than strings and numbers are never written; a savegame that has one is skipped.
        if (keyType != LUA_TSTRING && keyType != LUA_TNUMBER)
            continue;
        switch (valueType) {
        case LUA_TBOOLEAN:
            lua_pushboolean(L, text == u"true");
            break;
        case LUA_TNUMBER:
            PushNumber(L, text);
            break;
        case LUA_TSTRING:
            lua_pushstring(L, text.ToUTF8().c_str());
            break;
        case LUA_TTABLE: {
            lua_newtable(L);
            TZorObjList items;
            row.GetLinks(XmlId::ScriptVariableItems, 0, items);
            LoadLuaTable(L, items, lua_gettop(L));
            break;
        }
        case LUA_TFUNCTION: {
            const std::string bytes = Base64Decode(text.ToUTF8());
            // Only bytecode is loaded: a savegame's text chunk would run as source.
            if (bytes.compare(0, 3, kBytecodeMagic) != 0 ||
                luaL_loadbuffer(L, bytes.data(), bytes.size(), "") != 0) {
                if (bytes.compare(0, 3, kBytecodeMagic) != 0)
                    lua_pushstring(L, "saved function is no binary chunk");
                LogAt(eLogWarning, u"Saved Lua function '%s' not loaded: %s", row.GetName().ToString(),
                      FromUTF8(lua_tostring(L, -1)));
            }
            break;
        }
        default:
            continue;
        }
        if (keyType == LUA_TSTRING)
            lua_pushstring(L, row.GetName().c_str());
        else
            PushNumber(L, row.GetName().ToString());
        lua_insert(L, -2);
        lua_settable(L, table);
    }
}

} // namespace

void SaveLuaVariables(TGloamcrest* game)
{
    lua_State* L = GetLuaState();
    if (!L || !game)
        return;
    lua_settop(L, 0);
    SaveLuaTable(L, LUA_GLOBALSINDEX, TZorObjRef(), wxString(), *game);
    Assert(lua_gettop(L) == 0, "stackSizeBefore == stackSizeAfter", "qjplayer/scripting/luaSavegame",
           __LINE__);
}

void RestoreLuaVariables(TGloamcrest* game)
{
    lua_State* L = GetLuaState();
    if (!L || !game)
        return;
    const int before = lua_gettop(L);
    TZorObjList rows, globals;
    game->GetObjects(eScriptVariables, rows, false);
    for (TGloamcrestObject* object : rows)
        if (TZorObjRef(object).GetBool(XmlId::ScriptVariableIsGlobalVar))
            globals.AddRef(TZorObjRef(object));
    if (!globals.empty())
        LoadLuaTable(L, globals, LUA_GLOBALSINDEX);
    Assert(lua_gettop(L) == before, "stackSizeBefore == stackSizeAfter", "qjplayer/scripting/luaSavegame",
           __LINE__);
}
