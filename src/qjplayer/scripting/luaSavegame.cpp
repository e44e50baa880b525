#include "qjplayer/scripting/luaSavegame.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "baselib/encoding.h"
#include "baselib/log.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/zorobjref.h"
#include "platform/userKey.h"
#include "qjcommon/objAccess.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{

/// Each nesting level adds a key and a value to the stack: 20 cuts at the tenth level, which
/// also ends tables that refer to themselves.
constexpr int kMaxStackForTables = 20;
/// The writer cuts tables at this level (a global is level 1): a table met there is empty.
constexpr int kMaxTableLevel = 10;
/// The first bytes of every LuaJIT bytecode dump.
constexpr char kBytecodeMagic[] = "\x1bLJ";

/// One step of a row's path: the key type and the key text, with "%", "/" and bytes outside
/// printable ASCII escaped, so that the path names one row only.
std::string PathElement(int keyType, const std::string& key)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string element = keyType == LUA_TNUMBER ? "n:" : "s:";
    for (unsigned char c : key) {
        if (c <= 0x20 || c >= 0x7F || c == '%' || c == '/') {
            element += '%';
            element += kHex[c >> 4];
            element += kHex[c & 15];
        } else {
            element += static_cast<char>(c);
        }
    }
    return element;
}

std::string JoinPath(const std::vector<std::string>& elements)
{
    std::string path;
    for (const std::string& element : elements) {
        if (!path.empty())
            path += '/';
        path += element;
    }
    return path;
}

/// The signature of a function row: HMAC-SHA1 under the user's key over its path and its text.
std::string SignFunction(const TUserKey& key, const std::string& path, const std::string& valueText)
{
    const std::string message = "savegame function\n" + path + "\n" + valueText;
    uint8_t digest[20];
    HmacSHA1(key, reinterpret_cast<const uint8_t*>(message.data()), message.size(), digest);
    char hex[41];
    SHA1ToHex(digest, hex);
    return hex;
}

/// The signing side of a save: the key is read (or made) at the first function row.
struct TSaveSigner {
    std::string* m_pOut = nullptr;
    std::optional<TUserKey> m_key;
    bool m_bTried = false;

    void Sign(const std::string& path, const std::string& valueText)
    {
        if (!m_pOut)
            return;
        if (!m_bTried) {
            m_bTried = true;
            TUserKey key{};
            std::string error;
            if (PlatformUserKey(PlatformSavegameKeyPath(), true, key, error))
                m_key = key;
            else
                LogAt(eLogWarning, u"Saved Lua functions are not signed (%s): loading restores them as nil",
                      FromUTF8(error));
        }
        if (m_key)
            *m_pOut += SignFunction(*m_key, path, valueText) + " " + path + "\n";
    }
};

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

/// The userdata at index is an engine object (its metatable is the binding's).
bool IsEngineObjectValue(lua_State* L, int index)
{
    if (!lua_getmetatable(L, index))
        return false;
    luaL_getmetatable(L, kObjectMetatable);
    const bool engineObject = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return engineObject;
}

/// The bytes come back from a savegame as they are: no NUL (the row's text ends there) and
/// nothing that is not UTF-8 (the row's text drops it).
bool KeepsItsBytes(std::string_view bytes)
{
    bool ascii = true;
    for (const char c : bytes) {
        if (c == '\0')
            return false;
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    return ascii || ToUTF8(FromUTF8(bytes)) == bytes;
}

/// The UTF-8 bytes a row's text gives back for these bytes: the same bytes when they keep them,
/// else those of their wide text (up to a NUL, without the bytes that are not UTF-8).
std::string RowTextBytes(std::string_view bytes)
{
    if (KeepsItsBytes(bytes))
        return std::string(bytes);
    return ToUTF8(FromUTF8(bytes.substr(0, bytes.find('\0'))));
}

/// The string at index as the row's text holds it (UTF-8); logs warning (a format naming the
/// variable, which variable gives only then) when the text loses bytes of it.
template <typename TName>
std::string SavedText(lua_State* L, int index, const char16_t* warning, const TName& variable)
{
    size_t length = 0;
    const char* bytes = lua_tolstring(L, index, &length);
    const std::string_view view(bytes, length);
    if (KeepsItsBytes(view))
        return std::string(view);
    LogAt(eLogWarning, warning, variable());
    return RowTextBytes(view);
}

/// Whole numbers of at most 14 digits (not -0): Lua's own text of them is their digits, which
/// read back as the same number; false for every other number.
bool WholeNumberText(double number, std::string& text)
{
    constexpr double kFourteenDigits = 1e14;
    if (!(number > -kFourteenDigits && number < kFourteenDigits) || number != std::trunc(number) ||
        (number == 0 && std::signbit(number)))
        return false;
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(number)).ptr;
    text.assign(digits, end);
    return true;
}

/// The text a number is saved as: Lua's own (14 significant digits) when it reads back as the
/// same number, else 17 digits, which always do.
std::string SavedNumberText(lua_State* L, int index)
{
    const double number = lua_tonumber(L, index);
    std::string text;
    if (WholeNumberText(number, text))
        return text;
    lua_pushvalue(L, index);
    text = lua_tostring(L, -1);
    lua_pop(L, 1);
    if (std::isnan(number) || std::strtod(text.c_str(), nullptr) == number)
        return text;
    char exact[32];
    std::snprintf(exact, sizeof exact, "%.17g", number);
    return exact;
}

/// A number key as the text it is saved under: the "%ld" text when it reads back as the same
/// number, else the text a number value gets. "%ld" alone would merge keys with a fraction (0.5
/// and 0.25 into key 0) and whole numbers beyond the format's 32 bits; the reader takes both with
/// strtod. False for a number outside the 64-bit range, whose conversion would be undefined.
bool NumberKeyText(lua_State* L, int index, std::string& key)
{
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    const double number = lua_tonumber(L, index);
    if (!(number >= -kLimit && number < kLimit))
        return false;
    char digits[24];
    key.assign(digits, std::to_chars(digits, digits + sizeof digits, static_cast<long>(number)).ptr);
    // A whole number in range is its "%ld" text exactly.
    if (number != std::trunc(number) && std::strtod(key.c_str(), nullptr) != number)
        key = SavedNumberText(L, index);
    return true;
}

void SaveLuaTable(lua_State* L, int table, const TZorObjRef& parent, const std::string& outerName,
                  TGloamcrest& game, std::vector<std::string>& path, TSaveSigner& signer)
{
    const bool global = table == LUA_GLOBALSINDEX;
    const bool saveFunctions = !global && HasRawField(L, table, "_savefunctions_");
    // The orders of the rows under parent, known here so that each new row need not read the list.
    int nextOrder = global ? 0 : parent.GetMaxOrder(XmlId::ScriptVariableItems) + 1;
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        const int keyType = lua_type(L, -2);
        const int valueType = lua_type(L, -1);
        const auto tableName = [&] { return global ? wxString(u"_G") : FromUTF8(outerName); };
        std::string key;
        if (keyType == LUA_TSTRING)
            key = SavedText(L, -2,
                            u"A key of the lua table '%s' holds a NUL byte or bytes that are not UTF-8: the "
                            u"savegame keeps it up to the NUL and without those bytes.",
                            tableName);
        bool keyFits = true;
        if (keyType == LUA_TNUMBER && !NumberKeyText(L, -2, key)) {
            LogAt(eLogWarning, u"A number key of the lua table '%s' is out of range; its entry was not saved.",
                  tableName());
            keyFits = false;
        }
        const int value = lua_gettop(L);
        bool save = keyFits && (keyType == LUA_TSTRING || keyType == LUA_TNUMBER) &&
                    !(global && IsStartupLuaGlobal(FromUTF8(key)));
        // Of the userdata only engine objects are kept, as their id text.
        save = save && (valueType == LUA_TBOOLEAN || valueType == LUA_TNUMBER || valueType == LUA_TSTRING ||
                        valueType == LUA_TTABLE || (valueType == LUA_TFUNCTION && saveFunctions) ||
                        (valueType == LUA_TUSERDATA && IsEngineObjectValue(L, value)));
        if (save && valueType == LUA_TTABLE && HasRawField(L, value, "_temporary_"))
            save = false;
        if (save) {
            TZorObjRef row =
                global ? game.CreateActiveObject(eScriptVariables, TZorObjRef())
                       : game.CreateObject(eScriptVariables, parent, XmlId::ScriptVariableItems, nextOrder++);
            row.SetName(TUTF8String(key.c_str()));
            row.SetInt(XmlId::ScriptVariableKeyType, keyType, 1);
            row.SetInt(XmlId::ScriptVariableValueType, valueType, 1);
            row.SetBool(XmlId::ScriptVariableIsGlobalVar, global, 1);
            const std::string& name = global ? key : outerName;
            switch (valueType) {
            case LUA_TBOOLEAN:
                row.SetStringUtf8(XmlId::ScriptVariableValue, lua_toboolean(L, value) ? "true" : "false", 1);
                break;
            case LUA_TNUMBER:
                row.SetStringUtf8(XmlId::ScriptVariableValue, SavedNumberText(L, value).c_str(), 1);
                break;
            case LUA_TSTRING:
                row.SetStringUtf8(
                    XmlId::ScriptVariableValue,
                    SavedText(L, value,
                              u"The lua variable '%s' holds a NUL byte or bytes that are not UTF-8: "
                              u"the savegame keeps its text up to the NUL and without those bytes.",
                              [&] { return FromUTF8(global ? key : outerName + "." + key); })
                        .c_str(),
                    1);
                break;
            case LUA_TUSERDATA: {
                const TGloamcrestObject* object = *CheckLuaObject(L, value, false);
                row.SetString(XmlId::ScriptVariableValue, ObjectText(object), 1);
                break;
            }
            case LUA_TFUNCTION: {
                std::string bytes;
                lua_pushvalue(L, value);
                if (lua_dump(L, DumpWriter, &bytes) != 0)
                    LogAt(eLogError, u"unable to dump given function");
                lua_pop(L, 1);
                const std::string text =
                    Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
                row.SetString(XmlId::ScriptVariableValue, FromUTF8(text), 1);
                path.push_back(PathElement(keyType, key));
                signer.Sign(JoinPath(path), text);
                path.pop_back();
                break;
            }
            case LUA_TTABLE:
                if (lua_gettop(L) < kMaxStackForTables) {
                    path.push_back(PathElement(keyType, key));
                    SaveLuaTable(L, value, row, name, game, path, signer);
                    path.pop_back();
                } else
                    LogAt(eLogWarning,
                          u"The whole lua table '%s' was not saved because there are more than 10 nested "
                          u"levels. "
                          u"Either fix possible cyclic reference or use '_temporary_' field to avoid table "
                          u"being "
                          u"stored in savegames.",
                          FromUTF8(name));
                break;
            default:
                break;
            }
        }
        lua_pop(L, 1);
    }
}

/// Pushes the number Lua's string-to-double conversion reads from the text's start (0 without).
void PushNumber(lua_State* L, const std::string& text)
{
    lua_pushnumber(L, std::strtod(text.c_str(), nullptr));
}

int SetGlobal(lua_State* L)
{
    // The key and the value; a script reaching the function on the call stack may pass fewer.
    lua_settop(L, 2);
    lua_settable(L, LUA_GLOBALSINDEX);
    return 0;
}

/// Sets the global named by the key below the value on the stack (both popped) in a protected
/// call: the game's metatable of the globals may raise an error, which is logged.
void SetGlobalProtected(lua_State* L, const std::string& name)
{
    lua_pushcfunction(L, &SetGlobal);
    lua_insert(L, -3);
    if (lua_pcall(L, 2, 0, 0) != 0) {
        size_t length = 0;
        const char* error = lua_tolstring(L, -1, &length);
        LogAt(eLogWarning, u"The lua variable '%s' of the savegame was not restored: %s", FromUTF8(name),
              FromUTF8(error ? std::string_view(error, length) : std::string_view()));
        lua_pop(L, 1);
    }
}

/// What one restore carries through its tables.
struct TRestoreWalk {
    std::unordered_set<const TGloamcrestObject*> m_entered; ///< table rows read so far
    bool m_bCut = false;                                    ///< a table was read as empty
    std::vector<std::string> m_path;                        ///< path elements of the current row
    wxString m_displayName;                                 ///< "outer.inner" of the current row
    std::unordered_set<std::string> m_signatures;           ///< the lines of the savegame's list
    std::optional<TUserKey> m_key;
    bool m_bKeyTried = false;

    /// Makes the row of key name under the current one current (for a table's rows and a
    /// function's signature and warnings); Leave goes back to outerName, the one before.
    void Enter(int keyType, const std::string& name, const wxString& outerName)
    {
        m_path.push_back(PathElement(keyType, name));
        m_displayName = outerName.empty() ? FromUTF8(name) : outerName + u"." + FromUTF8(name);
    }
    void Leave(const wxString& outerName)
    {
        m_path.pop_back();
        m_displayName = outerName;
    }

    /// True when the row's function text carries its valid signature under this user's key.
    bool IsSigned(const std::string& valueText)
    {
        if (m_signatures.empty())
            return false;
        if (!m_bKeyTried) {
            m_bKeyTried = true;
            TUserKey key{};
            std::string error;
            if (PlatformUserKey(PlatformSavegameKeyPath(), false, key, error))
                m_key = key;
        }
        const std::string path = JoinPath(m_path);
        return m_key && m_signatures.count(SignFunction(*m_key, path, valueText) + " " + path) != 0;
    }
};

/// Pushes a function row's value: the loaded function when it is signed bytecode, else nil.
void PushFunction(lua_State* L, const TZorObjRef& row, const std::string& text, TRestoreWalk& walk)
{
    if (!walk.IsSigned(text)) {
        LogAt(eLogWarning,
              u"Saved Lua function '%s' not restored: the savegame holds no valid signature of this user for "
              u"it (another user's or machine's savegame, an altered one, or a lost key)",
              walk.m_displayName);
        lua_pushnil(L);
        return;
    }
    const std::string bytes = Base64Decode(text);
    // Only bytecode is loaded: a savegame's text chunk would run as source.
    if (bytes.compare(0, 3, kBytecodeMagic) != 0 || luaL_loadbuffer(L, bytes.data(), bytes.size(), "") != 0) {
        if (bytes.compare(0, 3, kBytecodeMagic) != 0)
            lua_pushstring(L, "saved function is no binary chunk");
        LogAt(eLogWarning, u"Saved Lua function '%s' not loaded: %s", row.GetName().ToString(),
              FromUTF8(lua_tostring(L, -1)));
    }
}

void LoadLuaTable(lua_State* L, const TZorObjList& rows, int table, int level, TRestoreWalk& walk)
{
    lua_checkstack(L, 4);
    const wxString outerName = walk.m_displayName;
    for (TGloamcrestObject* object : rows) {
        const TZorObjRef row(object);
        const int keyType = row.GetInt(XmlId::ScriptVariableKeyType);
        const int valueType = row.GetInt(XmlId::ScriptVariableValueType);
        // Keys other than strings and numbers are never written; a savegame that has one is skipped.
        if (keyType != LUA_TSTRING && keyType != LUA_TNUMBER)
            continue;
        // The value's bytes as its wide text gives them back.
        const std::string text = RowTextBytes(row.GetStringUtf8(XmlId::ScriptVariableValue).c_str());
        const std::string name = row.GetName().c_str();
        bool pushed = true;
        switch (valueType) {
        case LUA_TBOOLEAN:
            lua_pushboolean(L, text == "true");
            break;
        case LUA_TNUMBER:
            PushNumber(L, text);
            break;
        case LUA_TSTRING:
            lua_pushstring(L, text.c_str());
            break;
        case LUA_TTABLE: {
            lua_newtable(L);
            // The writer cuts at the tenth level; a row that lists itself (or one read before)
            // would never end.
            if (level >= kMaxTableLevel || !walk.m_entered.insert(object).second) {
                walk.m_bCut = true;
                break;
            }
            TZorObjList items;
            row.GetLinks(XmlId::ScriptVariableItems, 0, items);
            walk.Enter(keyType, name, outerName);
            LoadLuaTable(L, items, lua_gettop(L), level + 1, walk);
            walk.Leave(outerName);
            break;
        }
        case LUA_TFUNCTION:
            walk.Enter(keyType, name, outerName);
            PushFunction(L, row, text, walk);
            walk.Leave(outerName);
            break;
        case LUA_TUSERDATA: {
            // An object gone since the save gives the empty object, after the path's own line.
            TZorObjRef object;
            if (!ResolveObjectPath(FromUTF8(text), object, true))
                object.Clear();
            LuaPushObjectRef(L, object);
            break;
        }
        default:
            pushed = false;
            break;
        }
        if (!pushed)
            continue;
        if (keyType == LUA_TSTRING)
            lua_pushstring(L, name.c_str());
        else
            PushNumber(L, RowTextBytes(name));
        if (keyType == LUA_TNUMBER && std::isnan(lua_tonumber(L, -1))) {
            // Lua refuses NaN as a table key.
            LogAt(eLogWarning,
                  u"The lua variable '%s' of the savegame has a key that is not a number; it was "
                  u"not restored.",
                  outerName.empty() ? FromUTF8(name) : outerName + u"." + FromUTF8(name));
            lua_pop(L, 2);
            continue;
        }
        lua_insert(L, -2);
        if (table == LUA_GLOBALSINDEX)
            SetGlobalProtected(L, name);
        else
            lua_settable(L, table);
        if (level == 1 && walk.m_bCut) {
            LogAt(eLogWarning,
                  u"The lua table '%s' of the savegame was read down to %d nested levels only: deeper tables and "
                  u"tables listed again read as empty tables.",
                  FromUTF8(name), kMaxTableLevel);
            walk.m_bCut = false;
        }
    }
}

} // namespace

void SaveLuaVariables(TGloamcrest* game, std::string* signatures)
{
    lua_State* L = GetLuaState();
    if (!L || !game)
        return;
    lua_settop(L, 0);
    std::vector<std::string> path;
    TSaveSigner signer;
    signer.m_pOut = signatures;
    SaveLuaTable(L, LUA_GLOBALSINDEX, TZorObjRef(), std::string(), *game, path, signer);
    Assert(lua_gettop(L) == 0, "stackSizeBefore == stackSizeAfter", "qjplayer/scripting/luaSavegame",
           __LINE__);
}

void RestoreLuaVariables(TGloamcrest* game, std::string_view signatures)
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
    if (!globals.empty()) {
        TRestoreWalk walk;
        for (size_t start = 0; start < signatures.size();) {
            size_t end = signatures.find('\n', start);
            if (end == std::string_view::npos)
                end = signatures.size();
            if (end > start)
                walk.m_signatures.emplace(signatures.substr(start, end - start));
            start = end + 1;
        }
        LoadLuaTable(L, globals, LUA_GLOBALSINDEX, 1, walk);
    }
    Assert(lua_gettop(L) == before, "stackSizeBefore == stackSizeAfter", "qjplayer/scripting/luaSavegame",
           __LINE__);
}
