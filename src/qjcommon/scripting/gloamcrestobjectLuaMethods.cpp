// The 31 methods every engine-object userdata answers: identity and names, typed
// reads by field id, setValue, links, per-language texts, info, the traceback
// function debug, and "to", which animates int, float and point fields.

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "baselib/log.h"
#include "baselib/wxstring.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/gloamcrestobject.h"
#include "datastruct/type.h"
#include "datastruct/typegrp.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/objAccess.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/luaValues.h"
#include "qjcommon/scripting/objectBindingInternals.h"
#include "qjcommon/scripting/zorLua.h"
#include "qjcommon/tweens.h"
#include "qjtables/schema.h"
#include "qjtables/tables.h"
#include "qjtables/xmlNames.h"

namespace
{

// Null until a player installs a receiver; To then still reads and checks its options but starts
// nothing. The reference and the tweens handed over are locals and temporaries of To, so a
// receiver that wants them after the call has to copy them.
TObjectTweenSink g_pTweenSink = nullptr;
/// Registry reference of the standard library's debug.traceback, taken at start-up.
int g_iTracebackRef = LUA_NOREF;

/// The object of the userdata at 1; the empty object for a userdata of no object.
TGloamcrestObject* Self(lua_State* L)
{
    // Raises Lua's argument error when the value at 1 is no engine object, so code after Self
    // never runs for a wrong receiver. The methods still test the result for null before using it.
    return ObjectOrEmpty(*CheckLuaObject(L, 1, false));
}

/// The field id argument at index: a number, truncated; false for any other value.
bool FieldArgument(lua_State* L, int index, int& field)
{
    // Tests the Lua type itself, so a numeric string such as "12" is refused although Lua could
    // convert it.
    if (lua_type(L, index) != LUA_TNUMBER)
        return false;
    field = LuaNumberToInt(lua_tonumber(L, index));
    return true;
}

// The view points into memory Lua owns and is valid only while the value stays on the stack; copy
// it before popping. Callers check for a string first, because lua_tolstring gives null for a
// table or nil and rewrites a number in place. The length comes from Lua, so embedded zero bytes
// are kept.
std::string_view StringArgument(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string_view(text, length);
}

// Leaves one new table on the stack, since each lua_setfield pops the value it stores. A null
// object yields the numbers of a default TObjId, so scripts can read both keys in every case.
void PushId(lua_State* L, const TGloamcrestObject* object)
{
    const TObjId id = object ? object->GetId() : TObjId();
    lua_createtable(L, 0, 2);
    lua_pushinteger(L, id.GetTable());
    lua_setfield(L, -2, "tableId");
    lua_pushinteger(L, id.GetNumber());
    lua_setfield(L, -2, "id");
}

int IsEmpty(lua_State* L)
{
    // Reads the slot directly instead of through Self, so that a userdata of no object is seen as
    // null here and answers true.
    const TGloamcrestObject* object = *CheckLuaObject(L, 1, false);
    lua_pushboolean(L, !object || object->IsEmpty());
    return 1;
}

int IsAnyObject(lua_State* L)
{
    const TGloamcrestObject* object = *CheckLuaObject(L, 1, false);
    lua_pushboolean(L, object && object->IsAnyObject());
    return 1;
}

int GetId(lua_State* L)
{
    PushId(L, *CheckLuaObject(L, 1, false));
    return 1;
}

int GetParent(lua_State* L)
{
    const TGloamcrestObject* object = Self(L);
    // Without a parent the script receives the empty object, not nil, so calls can be chained
    // without a nil check.
    LuaPushObject(L, object ? object->GetParent() : nullptr);
    return 1;
}

int GetObject(lua_State* L)
{
    TGloamcrestObject* object = Self(L);
    if (lua_type(L, 2) != LUA_TSTRING)
        return 0;
    // Only a real boolean changes the default: false silences the resolver's logging, while nil, a
    // number or a missing argument leaves it on.
    const bool log = lua_type(L, 3) == LUA_TBOOLEAN ? lua_toboolean(L, 3) != 0 : true;
    // The reference is both the starting point and the result of the resolution. It is cleared on
    // failure, as otherwise the script could get the starting object back as if the path had led
    // there.
    TZorObjRef found(object);
    if (!ResolvePathFields(FromUTF8(StringArgument(L, 2)), found, log))
        found.Clear();
    LuaPushObjectRef(L, found);
    return 1;
}

int GetName(lua_State* L)
{
    const std::string_view name = ObjectName(Self(L));
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int SetName(lua_State* L)
{
    TGloamcrestObject* object = Self(L);
    // A name that is not a string, numbers included, is ignored without an error.
    if (object && lua_type(L, 2) == LUA_TSTRING) {
        const std::string_view name = StringArgument(L, 2);
        object->SetName(TUTF8String(name.data(), name.data() + name.size()));
    }
    return 0;
}

int SetValue(lua_State* L)
{
    TGloamcrestObject* object = Self(L);
    int field = 0;
    // Unlike the reading methods and clearLink, which quietly return nothing for a field id that
    // is no number, setValue raises an error. A null object may go on to LuaSetFieldValue, which
    // takes it as the empty object.
    if (!FieldArgument(L, 2, field))
        return RaiseSetValueError(L, object, true);
    LuaSetFieldValue(L, object, field, 3);
    return 0;
}

int ClearLink(lua_State* L)
{
    TGloamcrestObject* object = Self(L);
    int field = 0;
    if (object && FieldArgument(L, 2, field))
        object->ClearLink(field, true);
    return 0;
}

/// The language of the text methods: the argument when it is a number, else the number of the
/// game's standard language.
int TextLanguage(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TNUMBER)
        return LuaNumberToInt(lua_tonumber(L, index));
    // Without a running game there is no standard language to look up, and the result is -1.
    const TGloamcrest* game = GetScriptGame();
    return game ? game->GetMainObject().GetLink(XmlId::GameStandardLanguage).GetId().GetNumber() : -1;
}

/// The per-language texts of the Texts row the link field points to; null when the link is unset
/// or points elsewhere.
TTextList* LinkedTexts(const TGloamcrestObject* object, int field)
{
    const TGloamcrestObject* text = object ? object->GetLink(field) : nullptr;
    // The table is checked before the value is fetched, because the text field id used below
    // belongs to rows of eTexts. The pointer returned leads to the row's own list, so SetTextStr
    // changes the stored data through it.
    if (!text || text->IsEmpty() || text->GetId().GetTable() != eTexts)
        return nullptr;
    void* value = text->GetValuePtr(XmlId::TextTextLanguages, eValueTextList);
    return value ? &ValueAsTextList(value) : nullptr;
}

int SetTextStr(lua_State* L)
{
    const TGloamcrestObject* object = Self(L);
    int field = 0;
    if (!FieldArgument(L, 2, field) || lua_type(L, 3) != LUA_TSTRING)
        return 0;
    TTextList* texts = LinkedTexts(object, field);
    if (!texts)
        return 0;
    const int language = TextLanguage(L, 4);
    const std::string_view bytes = StringArgument(L, 3);
    const TUTF8String text(bytes.data(), bytes.data() + bytes.size());
    // In place, as the running game's texts are: no listener hears of it.
    for (TTextEntry& entry : *texts)
        if (entry.language == language) {
            // Only the text of the first entry with this language is replaced; its other members
            // stay. With entries for languages 0 and 2, setting language 1 falls through and
            // appends a third entry, and setting 1 again ends here.
            entry.entryText = text;
            return 0;
        }
    texts->push_back(TTextEntry{text, TUTF8String(), language});
    return 0;
}

int GetTextStr(lua_State* L)
{
    const TGloamcrestObject* object = Self(L);
    int field = 0;
    // Two kinds of failure look different to a script: a field id that is no number returns no
    // value, while an unset link or a language without an entry returns the empty string.
    if (!FieldArgument(L, 2, field))
        return 0;
    const int language = TextLanguage(L, 3);
    const char* found = "";
    if (const TTextList* texts = LinkedTexts(object, field))
        for (const TTextEntry& entry : *texts)
            if (entry.language == language) {
                found = entry.entryText.c_str();
                break;
            }
    // Lua copies the characters, so the result does not depend on the text list staying unchanged.
    lua_pushstring(L, found);
    return 1;
}

/// A typed read: the field id must be a number; the value as the field type shows it.
template <int type> int TypedGetter(lua_State* L)
{
    TGloamcrestObject* object = Self(L);
    int field = 0;
    if (!object || !FieldArgument(L, 2, field))
        return 0;
    // The conversion comes from the template argument, not from a lookup of the field's declared
    // type: getInt passes eValueInt for whatever field id it is given.
    LuaPushFieldValue(L, object, field, type);
    return 1;
}

/// debug.traceback over the arguments as given (the object stands where the message would),
/// logged at level Info when it made a text.
int Debug(lua_State* L)
{
    const int count = lua_gettop(L);
    // As in debug.traceback, a leading thread moves the message to position 2. The type has to be
    // read now, since the call below consumes the arguments. Any other message, such as the object
    // itself, is handed back as it is by traceback, so nothing is logged for it.
    const int messageIndex = lua_type(L, 1) == LUA_TTHREAD ? 2 : 1;
    const int messageType = lua_type(L, messageIndex);
    const bool text = messageType == LUA_TNONE || messageType == LUA_TNIL || messageType == LUA_TSTRING ||
                      messageType == LUA_TNUMBER;
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_iTracebackRef);
    // Moves the function below its arguments, the layout lua_call expects; count was taken before
    // the push and so does not include it.
    lua_insert(L, 1);
    lua_call(L, count, 1);
    if (text && lua_type(L, -1) == LUA_TSTRING && GetLogLevel() >= eLogInfo)
        LogMessage(u"%s", FromUTF8(StringArgument(L, -1)));
    return 1;
}

int Info(lua_State* L)
{
    TGloamcrestObject* object = Self(L);
    // A null object is described as the game: its table becomes kGameTable and _Type reads "Game".
    const int table = object ? object->GetId().GetTable() : kGameTable;
    const TGloamcrest* game = GetScriptGame();
    lua_newtable(L);
    lua_pushstring(L,
                   table == kGameTable || !game ? "Game" : game->GetTableSingularName(table, false).c_str());
    lua_setfield(L, -2, "_Type");
    const std::string_view name = ObjectName(object);
    lua_pushlstring(L, name.data(), name.size());
    lua_setfield(L, -2, "_Name");
    PushId(L, object);
    lua_setfield(L, -2, "_Id");
    LuaPushObject(L, object ? object->GetParent() : nullptr);
    lua_setfield(L, -2, "_Parent");
    // The range check keeps an id outside the known tables from reaching GetTableTypeGroup.
    // Without a group the result holds just the four underscore entries.
    const TTypeGroup* group = table >= kGameTable && table < kTableCount ? GetTableTypeGroup(table) : nullptr;
    if (!object || !group)
        return 1;
    for (const auto& type : group->GetTypes()) {
        // LuaPushFieldValue gives nil for string lists, and storing nil would add no key anyway.
        if (type->GetValueType() == eValueStringList)
            continue;
        LuaPushFieldValue(L, object, type->GetFieldId(), type->GetValueType());
        lua_setfield(L, -2, GetXMLNameUTF8(type->GetFieldId()));
    }
    return 1;
}

/// One option of "to" (key at -2, value at -1) as a number or point target; false (logged) for
/// any other form.
bool ReadTweenTarget(lua_State* L, std::string& key, bool& isPoint, double& number, wxPoint& point)
{
    // A number key would be turned into a string in place by lua_tolstring, which lua_next does
    // not allow: only string keys are read, from a copy.
    if (lua_type(L, -2) == LUA_TSTRING) {
        // The copy on top shifts the pair down by one until the pop, after which the value is at
        // -1 again. The key must be copied into the std::string before that pop.
        lua_pushvalue(L, -2);
        key = StringArgument(L, -1);
        lua_pop(L, 1);
        const int valueType = lua_type(L, -1);
        // Numeric strings count as numbers here, so "12" gives 12. lua_tonumber leaves the stack
        // value as it is, unlike lua_tolstring.
        if (valueType == LUA_TNUMBER || (valueType == LUA_TSTRING && lua_isnumber(L, -1))) {
            number = lua_tonumber(L, -1);
            isPoint = false;
            return true;
        }
        // Passes an absolute index, which still names the table if values are pushed while the
        // point is read. A table that is no point falls through to the logged error.
        if (valueType == LUA_TTABLE && LuaReadPoint(L, point, lua_gettop(L))) {
            isPoint = true;
            return true;
        }
    }
    LogAt(eLogError, u"ZorObjTo: An option has not the format string=integer/string=point");
    return false;
}

// Turns each entry of the table at 3 into a tween from the field's current value to the given
// target. Arguments are checked before the loop, so a wrong one raises before any tween starts; a
// bad entry inside the table is skipped and the others still run.
int To(lua_State* L)
{
    TGloamcrestObject* object = Self(L);
    // A duration of 0 or less becomes 1, so a tween's length is at least 1.
    const int duration = std::max(1, LuaNumberToInt(static_cast<double>(luaL_checkinteger(L, 2))));
    luaL_checktype(L, 3, LUA_TTABLE);
    const int arguments = lua_gettop(L);
    int easingNumber = easeLinearInOut;
    if (arguments >= 4) {
        // An easing number that FindEasing does not know keeps easeLinearInOut. A nil given here
        // to reach the later flags raises an argument error, because the argument counts as
        // present.
        const int chosen = static_cast<int>(luaL_checkinteger(L, 4));
        if (FindEasing(chosen))
            easingNumber = chosen;
    }
    // Lua truth applies: anything but nil and false switches the flag on, even the number 0.
    const bool loop = arguments >= 5 && lua_toboolean(L, 5);
    const bool pingPong = arguments >= 6 && lua_toboolean(L, 6);
    const TEasingPointer easing = FindEasing(easingNumber);
    const TTypeGroup* group = nullptr;
    if (object) {
        const int table = object->GetId().GetTable();
        group = table >= kGameTable && table < kTableCount ? GetTableTypeGroup(table) : nullptr;
    }
    lua_pushnil(L);
    while (lua_next(L, 3) != 0) {
        std::string key;
        bool isPoint = false;
        double number = 0;
        wxPoint point;
        const bool target = ReadTweenTarget(L, key, isPoint, number, point);
        // Pops the value and leaves the key, which lua_next needs to find the next entry. This
        // must stay ahead of every continue in the loop.
        lua_pop(L, 1);
        if (!target || !object)
            continue;
        const int field = ResolveFieldName(*object, key);
        if (field == -1) {
            LogAt(eLogError, u"ZorObjTo: field %s not found", FromUTF8(key));
            continue;
        }
        // The field id is checked against the lookup size before the search. A field without a
        // type gets -1, which matches neither branch below.
        const TType* type = group && field < kLookupTableSize ? group->FindType(field) : nullptr;
        const int valueType = type ? type->GetValueType() : -1;
        const double length = duration;
        // The form of the target must fit the field: a number for a point field, or a point for an
        // int field, is passed over without a message. An int field at 10 with target 50 and
        // duration 200 gives an x tween from 10 to 50 of length 200.
        if (!isPoint && (valueType == eValueInt || valueType == eValueFloat)) {
            const double from = valueType == eValueInt ? object->GetInt(field) : object->GetFloat(field);
            const Tween x(from, number, length, easing, loop, pingPong);
            // The receiver takes two tweens for every field, so a single number is accompanied by
            // a y tween that stays at 0.
            const Tween unused(0, 0, length, FindEasing(easeNoneIn), loop, pingPong);
            if (g_pTweenSink)
                g_pTweenSink(TZorObjRef(object), field, x, unused);
        } else if (isPoint && valueType == eValuePoint) {
            const wxPoint from = object->GetPoint(field);
            const Tween x(from.x, point.x, length, easing, loop, pingPong);
            const Tween y(from.y, point.y, length, easing, loop, pingPong);
            if (g_pTweenSink)
                g_pTweenSink(TZorObjRef(object), field, x, y);
        }
    }
    return 0;
}

// The null entry ends the list for code that walks it without a count.
constexpr luaL_Reg kMethods[] = {
    {"isEmpty", &LuaGuarded<IsEmpty>},
    {"isAnyObject", &LuaGuarded<IsAnyObject>},
    {"getId", &LuaGuarded<GetId>},
    {"getParent", &LuaGuarded<GetParent>},
    {"getObject", &LuaGuarded<GetObject>},
    {"getName", &LuaGuarded<GetName>},
    {"setName", &LuaGuarded<SetName>},
    {"setValue", &LuaGuarded<SetValue>},
    {"clearLink", &LuaGuarded<ClearLink>},
    {"setTextStr", &LuaGuarded<SetTextStr>},
    {"getInt", &LuaGuarded<TypedGetter<eValueInt>>},
    {"getFloat", &LuaGuarded<TypedGetter<eValueFloat>>},
    {"getBool", &LuaGuarded<TypedGetter<eValueBool>>},
    {"getStr", &LuaGuarded<TypedGetter<eValueString>>},
    {"getPath", &LuaGuarded<TypedGetter<eValuePath>>},
    {"getSprite", &LuaGuarded<TypedGetter<eValueSprite>>},
    {"getRect", &LuaGuarded<TypedGetter<eValueRect>>},
    {"getPoint", &LuaGuarded<TypedGetter<eValuePoint>>},
    {"getLink", &LuaGuarded<TypedGetter<eValueLink>>},
    {"getLinks", &LuaGuarded<TypedGetter<eValueLinkList>>},
    {"debug", &LuaGuarded<Debug>},
    {"getPoints", &LuaGuarded<TypedGetter<eValuePointList>>},
    {"getRects", &LuaGuarded<TypedGetter<eValueRectList>>},
    {"getSprites", &LuaGuarded<TypedGetter<eValueSpriteList>>},
    {"getPaths", &LuaGuarded<TypedGetter<eValuePathList>>},
    {"getInts", &LuaGuarded<TypedGetter<eValueIntList>>},
    {"getFloats", &LuaGuarded<TypedGetter<eValueFloatList>>},
    {"getTexts", &LuaGuarded<TypedGetter<eValueTextList>>},
    {"getTextStr", &LuaGuarded<GetTextStr>},
    {"to", &LuaGuarded<To>},
    {"info", &LuaGuarded<Info>},
    {nullptr, nullptr},
};
// Adding or removing a method means changing this number too.
static_assert(std::size(kMethods) == 32, "31 methods and the end mark");

} // namespace

const luaL_Reg* ObjectMethods()
{
    return kMethods;
}

// Keeps traceback as it is at start-up, so a script that later replaces debug.traceback does not
// affect the debug method. Both branches leave two values on the stack: luaL_ref pops the upper
// one and lua_pop the other.
void RegisterObjectMethodSupport(lua_State* L)
{
    lua_getglobal(L, "debug");
    if (lua_istable(L, -1))
        lua_getfield(L, -1, "traceback");
    else
        lua_pushnil(L);
    g_iTracebackRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
}

void ForgetObjectMethodState()
{
    // No luaL_unref here, as the registry went away with the closed state. The old number must not
    // be kept, since in a new state's registry it could name an unrelated value.
    g_iTracebackRef = LUA_NOREF;
}

void SetObjectTweenSink(TObjectTweenSink sink)
{
    // Replaces the previous receiver; there is one at a time, and it applies to later calls of To
    // only.
    g_pTweenSink = sink;
}

TObjectTweenSink GetObjectTweenSink()
{
    return g_pTweenSink;
}
