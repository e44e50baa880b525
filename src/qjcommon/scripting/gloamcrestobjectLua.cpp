/*
 * Lets Lua scripts read, write and compare game objects as userdata that hold one object pointer
 * each. RegisterObjectBinding has to run first on a state, since pushing an object uses the
 * metatable it creates. A read goes from ObjectIndex through the key cache to LuaPushFieldValue; a
 * write goes from ObjectNewIndex through ResolveFieldName and LuaSetFieldValue to WriteValue.
 * LuaPushObject keeps one userdata per object through a registry reference stored in the object,
 * and that userdata holds a count on the object until ObjectGc gives it back.
 */
#include "qjcommon/scripting/gloamcrestobjectLua.h"

#include <algorithm>
#include <array>
#include <string>

#include "baselib/log.h"
#include "baselib/wxfile.h"
#include "baselib/wxstring.h"
#include "baselib/xmlCommon.h"
#include "datastruct/datagrp.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/type.h"
#include "datastruct/typegrp.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/objAccess.h"
#include "qjcommon/scripting/luaSprite.h"
#include "qjcommon/scripting/luaValues.h"
#include "qjcommon/scripting/objectBindingInternals.h"
#include "qjcommon/scripting/scriptDebug.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjtables/schema.h"
#include "qjtables/tables.h"

namespace
{

/// Registry reference of the object metatable, and its address: a type test compares the
/// address without a name lookup.
int g_iMetatableRef = LUA_NOREF;
// The registry reference above keeps the table from being collected, so the address stays its own.
// While this is null, no value passes as an object.
const void* g_pMetatable = nullptr;
/// Method name to function, filled once from the method table.
TStringMap<lua_CFunction> g_methods;
/// Per table (index + 1, the game at 0): script names resolved to field ids so far.
std::array<TStringMap<int>, kTableCount + 1> g_resolvedNames;

/// What a string key read from an object of one table stands for: a method, one of the four
/// keys answered before the schema, or a field (with its value type).
struct TIndexKey {
    enum eKind : int { eMethod, eId, eTableId, eName, eParent, eField } kind;
    lua_CFunction method = nullptr;
    int field = -1;
    int type = -1;
};
/// Per table as above: the keys read so far, so that a repeated read costs one lookup.
std::array<TStringMap<TIndexKey>, kTableCount + 1> g_indexKeys;

constexpr int kNoField = -1;

/// The table byte of the object's id (-1 for the game and the empty object).
int TableOf(const TGloamcrestObject& object)
{
    return object.GetId().GetTable();
}

/// The field is one of the table's: inside the schema's ids and in its type group.
const TType* FindGroupField(const TTypeGroup* group, int field)
{
    // Ids come here straight from a name lookup, so -1 and a missing group have to end in null and
    // not reach FindType.
    return group && field >= 0 && field < kLookupTableSize ? group->FindType(field) : nullptr;
}

/// GetXMLId of prefix + name.
int LookUpName(const TUTF8String& prefix, std::string_view name)
{
    std::string text(prefix.c_str());
    text.append(name);
    return GetXMLId(text.c_str(), text.size());
}

/// The uncached resolution of a script name.
int ResolveUncached(int table, std::string_view name)
{
    // A Q before a capital letter is dropped: "QName" becomes "Name", while "Quit" and "Q" stay
    // whole.
    if (name.size() >= 2 && name[0] == 'Q' && name[1] >= 'A' && name[1] <= 'Z')
        name.remove_prefix(1);
    const TGloamcrest* game = GetScriptGame();
    const TTypeGroup* group = table >= kGameTable && table < kTableCount ? GetTableTypeGroup(table) : nullptr;
    // The name with the table's singular name in front is tried first, the bare name second.
    // Either counts only if the table's type group has the field, because GetXMLId is given the
    // text alone and knows nothing of the table.
    int field = game ? LookUpName(game->GetTableSingularName(table, false), name) : kNoField;
    if (field == kNoField || !FindGroupField(group, field))
        field = GetXMLId(std::string(name).c_str(), name.size());
    if (field != kNoField && FindGroupField(group, field))
        return field;
    // The run-time rows also answer to the field names of the rows they run.
    int runs = kNoField;
    if (table == eActiveTexts)
        runs = eTexts;
    else if (table == eActiveActions)
        runs = eActions;
    else if (table == eActiveAnimations)
        runs = eAnimations;
    // This id is returned without a test against the row's own type group; ObjectIndex's key
    // lookup and ObjectNewIndex make that test before they use it.
    return runs != kNoField && game ? LookUpName(game->GetTableSingularName(runs, false), name) : kNoField;
}

void PushBytes(lua_State* L, std::string_view bytes)
{
    lua_pushlstring(L, bytes.data(), bytes.size());
}

/// The path of a path field as scripts see it: normalised, with forward slashes.
void PushSlashPath(lua_State* L, const wxString& path)
{
    wxString slashes = NormalizedPath(path);
    std::replace(slashes.begin(), slashes.end(), u'\\', u'/');
    const std::string utf8 = slashes.ToUTF8();
    PushBytes(L, utf8);
}

/// A new userdata of the object metatable holding object (null: no object).
TGloamcrestObject** NewObjectUserdata(lua_State* L, TGloamcrestObject* object)
{
    // No count is taken on the object here; LuaPushObject does that itself. The slot is filled
    // before the metatable is attached, so ObjectGc cannot meet an unset pointer.
    auto** slot = static_cast<TGloamcrestObject**>(lua_newuserdata(L, sizeof(TGloamcrestObject*)));
    *slot = object;
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_iMetatableRef);
    lua_setmetatable(L, -2);
    return slot;
}

void LogUnknownField(lua_State* L, const TGloamcrestObject* object, int keyIndex)
{
    size_t length = 0;
    const char* key = lua_tolstring(L, keyIndex, &length);
    LogAt(eLogError, u"Unknown data-field \"%s\" for object %s %s.", FromUTF8(std::string_view(key, length)),
          FromUTF8(ObjectName(object)), ObjectIdText(object ? object->GetId() : TObjId()));
    ReportScriptError(L, keyIndex);
}

/// The index-key map of the object's table; null for a table byte outside the schema.
TStringMap<TIndexKey>* IndexKeysOf(const TGloamcrestObject* object)
{
    // The game has table -1 and uses slot 0, table 0 uses slot 1, and so on. The empty object has
    // -1 too, so a cached field of the game can be found for it; ObjectIndex therefore tests for
    // an empty object before it reads a field.
    const int table = object ? TableOf(*object) : kGameTable;
    return table >= kGameTable && table < kTableCount ? &g_indexKeys[table + 1] : nullptr;
}

/// The meaning of a key for the object's table, worked out once; false for a name that is no
/// method, special key or field of the table.
bool LookUpIndexKey(TGloamcrestObject* object, std::string_view name, TIndexKey& out)
{
    TStringMap<TIndexKey>* keys = IndexKeysOf(object);
    if (keys) {
        const auto found = keys->find(name);
        if (found != keys->end()) {
            out = found->second;
            return true;
        }
    }
    // The order decides clashes: a method hides a special key or a field of the same name, and the
    // four special keys hide fields called so.
    const auto method = g_methods.find(name);
    if (method != g_methods.end()) {
        out = TIndexKey{TIndexKey::eMethod, method->second};
    } else if (name == "id") {
        out = TIndexKey{TIndexKey::eId};
    } else if (name == "tableId") {
        out = TIndexKey{TIndexKey::eTableId};
    } else if (name == "name") {
        out = TIndexKey{TIndexKey::eName};
    } else if (name == "parent") {
        out = TIndexKey{TIndexKey::eParent};
    } else {
        // Only live objects resolve field names (an empty one raises before this).
        if (!object || object->IsEmpty())
            return false;
        const int field = ResolveFieldName(*object, name);
        const TType* type = FindGroupField(GetTableTypeGroup(TableOf(*object)), field);
        if (!type)
            return false;
        out = TIndexKey{TIndexKey::eField, nullptr, field, type->GetValueType()};
    }
    // Failed names have returned above and are not stored, so a wrong name is worked out and
    // logged again at each read.
    if (keys)
        keys->emplace(std::string(name), out);
    return true;
}

// Stack position 1 is the object, 2 the key. After the methods the checks come in a fixed order: a
// type error for a value that is no object, nil for a key that is not a string, a Lua error for an
// empty object, and a logged nil for an unknown name.
int ObjectIndex(lua_State* L)
{
    TGloamcrestObject** slot = ToObjectSlot(L, 1);
    // The type is tested first because lua_tolstring would turn a number key into a string in
    // place.
    const bool stringKey = lua_type(L, 2) == LUA_TSTRING;
    size_t length = 0;
    const char* key = stringKey ? lua_tolstring(L, 2, &length) : nullptr;
    const std::string_view name(key ? key : "", length);
    TGloamcrestObject* object = slot ? *slot : nullptr;
    TIndexKey entry{TIndexKey::eField};
    const bool known = stringKey && LookUpIndexKey(ObjectOrEmpty(object), name, entry);
    // Methods come first and work on every object, the empty one included.
    if (known && entry.kind == TIndexKey::eMethod) {
        lua_pushcfunction(L, entry.method);
        return 1;
    }
    if (!slot)
        CheckLuaObject(L, 1, false);
    if (!stringKey)
        return 0;
    if (!object || object->IsEmpty())
        return luaL_error(L, "object is empty");
    if (!known) {
        LogUnknownField(L, object, 2);
        return 0;
    }
    switch (entry.kind) {
    case TIndexKey::eId:
        lua_pushinteger(L, object->GetId().GetNumber());
        break;
    case TIndexKey::eTableId:
        lua_pushinteger(L, object->GetId().GetTable());
        break;
    case TIndexKey::eName:
        PushBytes(L, ObjectName(object));
        break;
    case TIndexKey::eParent:
        LuaPushObject(L, object->GetParent());
        break;
    default:
        LuaPushFieldValue(L, object, entry.field, entry.type);
        break;
    }
    return 1;
}

// Writes look for fields only: methods and the special keys of a read play no part, so "id" is
// treated like any other field name. A key that is not a string is ignored, and an unknown field
// is logged without raising an error of its own.
int ObjectNewIndex(lua_State* L)
{
    TGloamcrestObject* object = ObjectOrEmpty(*CheckLuaObject(L, 1, false));
    if (lua_type(L, 2) != LUA_TSTRING)
        return 0;
    size_t length = 0;
    const char* key = lua_tolstring(L, 2, &length);
    const int field = object ? ResolveFieldName(*object, std::string_view(key, length)) : kNoField;
    if (!object || !FindGroupField(GetTableTypeGroup(TableOf(*object)), field)) {
        LogUnknownField(L, object, 2);
        return 0;
    }
    LuaSetFieldValue(L, object, field, 3);
    return 0;
}

int ObjectToString(lua_State* L)
{
    const TGloamcrestObject* object = *CheckLuaObject(L, 1, false);
    if (!object || object->IsEmpty()) {
        lua_pushliteral(L, "---Empty---");
        return 1;
    }
    // An object named door with number 12 in table 3 gives "door (3,12)".
    const wxString text = wxString::Format(u"%s (%d,%d)", FromUTF8(ObjectName(object)),
                                           object->GetId().GetTable(), object->GetId().GetNumber());
    const std::string utf8 = text.ToUTF8();
    PushBytes(L, utf8);
    return 1;
}

int ObjectEquals(lua_State* L)
{
    const TGloamcrestObject* object = *CheckLuaObject(L, 1, false);
    TGloamcrestObject** other = ToObjectSlot(L, 2);
    // Identity is the id, so two userdata for the same object are equal. A userdata without an
    // object does not equal another one without an object.
    lua_pushboolean(L, object && other && *other && object->GetId() == (*other)->GetId());
    return 1;
}

// Gives back the count taken by LuaPushObject. The slot is emptied before that, so a second run
// does nothing, and Release comes last because the object may not survive it.
int ObjectGc(lua_State* L)
{
    TGloamcrestObject** slot = CheckLuaObject(L, 1, false);
    TGloamcrestObject* object = *slot;
    if (!object)
        return 0;
    *slot = nullptr;
    // Collected while the registry still holds it: the state is closing, and the reference
    // dies with it.
    const int reference = object->GetScriptRef();
    if (reference != 0) {
        // The stored reference is cleared only if it still leads to this very userdata; if the
        // object has a newer one by now, that reference must stay.
        lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
        if (lua_rawequal(L, -1, 1))
            object->SetScriptRef(0);
        lua_pop(L, 1);
    }
    object->Release();
    return 0;
}

/// The class table's __call: a userdata that stands for no object.
int NewNullObject(lua_State* L)
{
    NewObjectUserdata(L, nullptr);
    return 1;
}

/// The write of a table value by the field's type; false when refused.
bool WriteTable(lua_State* L, TGloamcrestObject* object, int field, int type, int index)
{
    // Each case reads into a local and then sets the field. A refusal comes back as false, so the
    // setValue error is raised after the local is destroyed. Integer, float and path lists have no
    // case: scripts can read them but not assign a table to them.
    switch (type) {
    case eValuePoint: {
        wxPoint point;
        LuaReadPoint(L, point, index);
        return object->SetPoint(field, point, eWriteOnChange);
    }
    case eValueRect: {
        wxRect rect;
        LuaReadRect(L, rect, index);
        return object->SetRect(field, rect, eWriteOnChange);
    }
    case eValueSprite: {
        TSprite sprite;
        LuaReadSprite(L, sprite, index);
        return object->SetSprite(field, sprite, eWriteOnChange);
    }
    case eValuePointList: {
        std::vector<wxPoint> points;
        LuaReadPointArray(L, points, index);
        return object->SetPoints(field, points, eWriteOnChange);
    }
    case eValueRectList: {
        std::vector<wxRect> rects;
        LuaReadRectArray(L, rects, index);
        return object->SetRects(field, rects, eWriteOnChange);
    }
    case eValueSpriteList: {
        std::vector<TSprite> sprites;
        LuaReadSpriteArray(L, sprites, index);
        return object->SetSprites(field, sprites, eWriteOnChange);
    }
    case eValueLinkList: {
        TZorObjList objects;
        // One element that gives no object makes the read fail, and the field then keeps its old
        // links.
        return LuaReadObjectArray(L, objects, index) && object->SetLinks(field, objects, true);
    }
    case eValueTextList: {
        std::vector<TTextEntry> texts;
        LuaReadTextArray(L, texts, index);
        return object->SetTextList(field, texts, eWriteOnChange);
    }
    default:
        return false;
    }
}

/// The write of a string value by the field's type; false when refused.
bool WriteString(lua_State* L, TGloamcrestObject* object, int field, int type, int index)
{
    size_t length = 0;
    const char* bytes = lua_tolstring(L, index, &length);
    const wxString text = FromUTF8(std::string_view(bytes, length));
    // The field's type picks the meaning of the text: kept as it is, normalised as a path, or
    // resolved to an object whose id is linked. Other types refuse it, so "5" is not converted for
    // an integer field.
    if (type == eValueString)
        return object->SetString(field, text, eWriteOnChange);
    if (type == eValuePath)
        return object->SetPath(field, NormalizedPath(text), eWriteOnChange);
    if (type != eValueLink)
        return false;
    TZorObjRef target;
    return ResolveObjectPath(text, target, true) && object->AddLink(field, target.GetId(), true);
}

/// The write of the value at index; 1 written, 0 refused, -1 nothing to write (nil and kin).
int WriteValue(lua_State* L, TGloamcrestObject* object, int field, int index)
{
    // The table readers count their own pushes from a relative index.
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(L) + index + 1;
    // Nil, functions and threads end here with -1, which LuaSetFieldValue does not treat as an
    // error. Assigning nil therefore leaves the field as it was and does not clear it.
    const int valueType = lua_type(L, index);
    if (valueType != LUA_TBOOLEAN && valueType != LUA_TNUMBER && valueType != LUA_TSTRING &&
        valueType != LUA_TTABLE && valueType != LUA_TUSERDATA)
        return -1;
    if (!object)
        return 0;
    const int type = object->GetFieldType(field);
    switch (valueType) {
    case LUA_TBOOLEAN:
        return object->SetBool(field, lua_toboolean(L, index) != 0, eWriteOnChange);
    case LUA_TNUMBER: {
        // Only integer, float and bool fields take a number; a string field refuses it instead of
        // storing its text.
        const double number = lua_tonumber(L, index);
        if (type == eValueInt)
            return object->SetInt(field, LuaNumberToInt(number), eWriteOnChange);
        if (type == eValueFloat)
            return object->SetFloat(field, static_cast<float>(number), eWriteOnChange);
        // Every number is true in Lua, 0 included.
        if (type == eValueBool)
            return object->SetBool(field, true, eWriteOnChange);
        return 0;
    }
    case LUA_TSTRING:
        return WriteString(L, object, field, type, index);
    case LUA_TTABLE:
        return WriteTable(L, object, field, type, index);
    // Only userdata is left here. A foreign one raises in CheckLuaObject; an object fits only a
    // single link field, and a userdata without an object is refused.
    default: {
        if (type != eValueLink)
            return 0;
        const TGloamcrestObject* target = *CheckLuaObject(L, index, false);
        return target && object->AddLink(field, target->GetId(), true);
    }
    }
}

} // namespace

// Null can still come back, for one when no script game is set, so callers have to test the
// result.
TGloamcrestObject* ObjectOrEmpty(TGloamcrestObject* object)
{
    if (object)
        return object;
    const TGloamcrest* game = GetScriptGame();
    return game ? game->GetEmptyObject().GetPtr() : nullptr;
}

// Answers null for a value that is no object userdata and leaves the stack as it was:
// lua_getmetatable pushes nothing when it fails, and the table it pushes otherwise is popped after
// the comparison.
TGloamcrestObject** ToObjectSlot(lua_State* L, int index)
{
    auto** slot = static_cast<TGloamcrestObject**>(lua_touserdata(L, index));
    if (!slot || !lua_getmetatable(L, index))
        return nullptr;
    const bool same = lua_topointer(L, -1) == g_pMetatable;
    lua_pop(L, 1);
    return same ? slot : nullptr;
}

// The view borrows the object's own string, so it must not outlive the object or a change of its
// name. The length is cut by one: a Length of 5 gives a view of 4 bytes.
std::string_view ObjectName(const TGloamcrestObject* object)
{
    if (!object)
        return {};
    const TUTF8String& name = object->GetName();
    return std::string_view(name.c_str(), name.IsNotEmpty() ? static_cast<size_t>(name.Length() - 1) : 0);
}

int RaiseSetValueError(lua_State* L, const TGloamcrestObject* object, bool notNumber)
{
    const TGloamcrest* game = GetScriptGame();
    const TObjId id = object ? object->GetId() : TObjId();
    // Only borrowed texts here: nothing is left to destroy when the error unwinds.
    const char* name = object ? object->GetName().c_str() : "";
    const char* table = game ? game->GetTableZorName(id.GetTable(), false).c_str() : "";
    lua_pushfstring(L,
                    notNumber
                        ? "call to setValue on object %s (%s,%d) failed, first argument is not a number.\n"
                        : "call to setValue on object %s (%s,%d) failed\n",
                    name, table, id.GetNumber());
    // luaL_error's form: the script position in front of the text.
    luaL_where(L, 1);
    // The position was pushed last but has to come first in the text, so it is moved below the
    // message before the two are joined.
    lua_insert(L, -2);
    lua_concat(L, 2);
    return lua_error(L);
}

// The function is pushed before the value is copied, so index must be absolute: -1 would name the
// function by then. The call is unprotected, so an error inside the reporter travels on to the
// script.
void ReportScriptError(lua_State* L, int index)
{
    lua_pushcfunction(L, GetLuaErrorReporter());
    lua_pushvalue(L, index);
    lua_call(L, 1, 0);
}

void RegisterObjectBinding(lua_State* L)
{
    lua_newtable(L);
    const int classTable = lua_gettop(L);
    luaL_newmetatable(L, kObjectMetatable);
    lua_pushvalue(L, classTable);
    // Because of this field, getmetatable in a script returns the class table and not the table
    // with the real metamethods.
    lua_setfield(L, -2, "__metatable");
    constexpr luaL_Reg kMetamethods[] = {
        {"__tostring", &LuaGuarded<ObjectToString>}, {"__index", &LuaGuarded<ObjectIndex>},
        {"__newindex", &LuaGuarded<ObjectNewIndex>}, {"__gc", &LuaGuarded<ObjectGc>},
        {"__eq", &LuaGuarded<ObjectEquals>},
    };
    for (const luaL_Reg& entry : kMetamethods) {
        lua_pushcfunction(L, entry.func);
        lua_setfield(L, -2, entry.name);
    }
    g_pMetatable = lua_topointer(L, -1);
    // luaL_ref pops what it stores, so a copy goes in and the metatable itself stays on the stack
    // for the steps below.
    lua_pushvalue(L, -1);
    g_iMetatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    lua_pushcfunction(L, &LuaGuarded<NewNullObject>);
    lua_setfield(L, classTable, "__call");
    lua_setmetatable(L, classTable);
    g_methods.clear();
    for (const luaL_Reg* method = ObjectMethods(); method->name; ++method)
        g_methods[method->name] = method->func;
    // Takes off the metatable and the class table. The registry keeps the first alive, and its
    // __metatable field keeps the second.
    lua_pop(L, 2);
    RegisterObjectMethodSupport(L);
    RegisterTableGlobals(L);
}

// Without a script game both globals become userdata that hold no object, so scripts can still
// name them; reading a field then raises "object is empty".
void SetObjectGlobals(lua_State* L)
{
    const TGloamcrest* game = GetScriptGame();
    LuaPushObjectRef(L, game ? game->GetEmptyObject() : TZorObjRef());
    lua_setglobal(L, "emptyObject");
    LuaPushObjectRef(L, game ? game->GetMainObject() : TZorObjRef());
    lua_setglobal(L, "game");
}

// Belongs after the closing of the Lua state: with g_pMetatable null, ObjectGc would reject its
// own userdata and the object's count would not be given back. g_methods may stay, as registration
// refills it.
void ForgetObjectBindingState()
{
    g_iMetatableRef = LUA_NOREF;
    g_pMetatable = nullptr;
    ForgetResolvedFieldNames();
    ForgetLinkTableState();
    ForgetObjectMethodState();
}

// Both caches rest on the script game's singular table names and on the type groups, and the key
// cache is filled from the name cache, so they are cleared together.
void ForgetResolvedFieldNames()
{
    for (TStringMap<int>& names : g_resolvedNames)
        names.clear();
    for (TStringMap<TIndexKey>& keys : g_indexKeys)
        keys.clear();
}

void LuaPushObject(lua_State* L, TGloamcrestObject* object)
{
    object = ObjectOrEmpty(object);
    if (!object) {
        NewObjectUserdata(L, nullptr);
        return;
    }
    // Reference 0 means that there is no userdata yet; luaL_ref does not give out 0. The first
    // push makes the userdata, retains the object and stores the reference, and later pushes
    // return that same userdata.
    int reference = object->GetScriptRef();
    if (reference == 0) {
        NewObjectUserdata(L, object);
        object->Retain();
        reference = luaL_ref(L, LUA_REGISTRYINDEX);
        object->SetScriptRef(reference);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
}

void LuaPushObjectRef(lua_State* L, const TZorObjRef& object)
{
    LuaPushObject(L, object.GetPtr());
}

TGloamcrestObject** CheckLuaObject(lua_State* L, int index, bool remove)
{
    TGloamcrestObject** slot = ToObjectSlot(L, index);
    if (!slot)
        luaL_typerror(L, index, kObjectMetatable);
    // After the removal the slot is good only while something else still refers to the userdata,
    // so the caller has to copy the pointer before Lua can collect.
    if (remove)
        lua_remove(L, index);
    return slot;
}

bool LuaReadObject(lua_State* L, TZorObjRef& out, int index)
{
    out.Assign(*CheckLuaObject(L, index, false));
    return true;
}

int ResolveFieldName(const TGloamcrestObject& object, std::string_view name)
{
    const int table = TableOf(object);
    TStringMap<int>* cache =
        table >= kGameTable && table < kTableCount ? &g_resolvedNames[table + 1] : nullptr;
    if (cache) {
        const auto found = cache->find(name);
        if (found != cache->end())
            return found->second;
    }
    const int field = ResolveUncached(table, name);
    // The -1 of an unknown name fails this assertion and is still returned, so callers have to
    // test for it.
    Assert(field != kNoField, "fieldID != -1", __FILE__, __LINE__);
    // Only names that resolve are kept: a script's stray names must not grow the cache.
    if (cache && field != kNoField)
        cache->emplace(std::string(name), field);
    return field;
}

// The type has to be the value type of the field, since it alone picks the getter. Each case must
// leave exactly one value on the stack, because ObjectIndex reports one result.
void LuaPushFieldValue(lua_State* L, TGloamcrestObject* object, int field, int type)
{
    switch (type) {
    case eValueBool:
        lua_pushboolean(L, object->GetBool(field));
        break;
    case eValueInt:
        lua_pushinteger(L, object->GetInt(field));
        break;
    case eValueString: {
        const TUTF8String& text = object->GetStringUtf8(field);
        PushBytes(L, std::string_view(text.c_str(),
                                      text.IsNotEmpty() ? static_cast<size_t>(text.Length() - 1) : 0));
        break;
    }
    case eValuePath:
        PushSlashPath(L, object->GetPath(field));
        break;
    case eValueFloat:
        lua_pushnumber(L, object->GetFloat(field));
        break;
    case eValueRectList: {
        std::vector<wxRect> rects;
        object->GetRects(field, rects);
        LuaPushRectArray(L, rects);
        break;
    }
    case eValueSpriteList: {
        std::vector<TSprite> sprites;
        object->GetSprites(field, sprites);
        LuaPushSpriteArray(L, sprites);
        break;
    }
    case eValuePointList: {
        std::vector<wxPoint> points;
        object->GetPoints(field, points);
        LuaPushPointArray(L, points);
        break;
    }
    case eValueIntList: {
        std::vector<int32_t> ints;
        object->GetInts(field, ints);
        LuaPushIntArray(L, ints);
        break;
    }
    case eValuePathList: {
        std::vector<TUTF8String> paths;
        object->GetPaths(field, paths);
        LuaPushStringArray(L, paths);
        break;
    }
    case eValueFloatList: {
        std::vector<float> floats;
        object->GetFloats(field, floats);
        LuaPushFloatArray(L, floats);
        break;
    }
    case eValuePoint:
        LuaPushPoint(L, object->GetPoint(field));
        break;
    case eValueRect:
        LuaPushRect(L, object->GetRect(field));
        break;
    case eValueSprite:
        PushSprite(L, object->GetSprite(field));
        break;
    case eValueLink:
        LuaPushObject(L, object->GetLink(field));
        break;
    case eValueLinkList:
        // This case hands over the object and the field instead of a copied list, unlike the other
        // list types.
        LuaPushLinkTable(L, object, field);
        break;
    case eValueTextList: {
        const std::vector<TTextEntry>* texts = nullptr;
        object->GetTextList(field, texts);
        LuaPushTextArray(L, texts ? *texts : std::vector<TTextEntry>());
        break;
    }
    default: // string lists and unknown types
        lua_pushnil(L);
        break;
    }
}

void LuaSetFieldValue(lua_State* L, TGloamcrestObject* object, int field, int valueIndex)
{
    // Only 0 raises. WriteValue has returned by then, so its strings and vectors are destroyed
    // before the error unwinds.
    if (WriteValue(L, object, field, valueIndex) == 0)
        RaiseSetValueError(L, object, false);
}

void LuaPushObjectArray(lua_State* L, const TZorObjList& objects)
{
    lua_createtable(L, static_cast<int>(objects.size()), 0);
    luaL_getmetatable(L, kTableMetatable);
    lua_setmetatable(L, -2);
    int position = 0;
    // Positions start at 1, and LuaPushObject pushes a userdata even for a null object, so the
    // array has no holes at which LuaReadObjectArray would stop.
    for (TGloamcrestObject* object : objects) {
        LuaPushObject(L, object);
        lua_rawseti(L, -2, ++position);
    }
}

bool LuaReadObjectArray(lua_State* L, TZorObjList& out, int index)
{
    // The keys pushed below move the top, so a relative index is made absolute first: -1 with 4
    // values on the stack becomes 4. Pseudo-indices such as the registry stay as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(L) + index + 1;
    for (int position = 1;; ++position) {
        lua_pushinteger(L, position);
        // lua_gettable honours __index, so tables that compute their elements can be read too. The
        // first nil ends the list: {a, nil, b} yields a alone.
        lua_gettable(L, index);
        const int type = lua_type(L, -1);
        if (type == LUA_TNIL) {
            lua_pop(L, 1);
            return true;
        }
        // An element that gives no object, a number for example, ends the read with false; the
        // objects added before it stay in out.
        bool ok = false;
        if (type == LUA_TUSERDATA) {
            if (TGloamcrestObject* object = *CheckLuaObject(L, -1, false)) {
                out.Add(object);
                ok = true;
            }
        } else if (type == LUA_TSTRING) {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            TZorObjRef object;
            if (ResolveObjectPath(FromUTF8(std::string_view(text, length)), object, true) &&
                object.GetPtr()) {
                out.AddRef(object);
                ok = true;
            }
        }
        lua_pop(L, 1);
        if (!ok)
            return false;
    }
}

// Without a state there is no registry to clean. Otherwise the userdata loses the registry's hold
// and can be collected once scripts drop it too; its ObjectGc then gives back the count on the
// object.
void ReleaseLuaObject(const TObjId& id, int reference)
{
    lua_State* L = GetLuaState();
    if (!L)
        return;
    luaL_unref(L, LUA_REGISTRYINDEX, reference);
    DropLinkTables(id, -1);
}
