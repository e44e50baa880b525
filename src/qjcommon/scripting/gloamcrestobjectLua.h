#pragma once
// Project objects in scripts: every object is one userdata (Gloamcrest.TGloamcrestObject)
// for as long as it lives, read and written by field name, with the 31 object
// methods; the 39 table globals and the link-list tables (Gloamcrest.TGloamcrestTable)
// index objects by position or name. Link-list tables are cached per object and
// field until the data changes. Animated field changes of the "to" method go to
// whatever the player installs (SetObjectTweenSink). Main thread only.

#include <string_view>

#include <lua.hpp>

class TGloamcrestObject;
class TObjId;
class TZorObjList;
class TZorObjRef;
class Tween;

inline constexpr const char* kObjectMetatable = "Gloamcrest.TGloamcrestObject";
inline constexpr const char* kTableMetatable = "Gloamcrest.TGloamcrestTable";

/// The metatable, the class table and the method map, then the table globals. Once per state.
void RegisterObjectBinding(lua_State* L);
/// Sets the globals emptyObject and game.
void SetObjectGlobals(lua_State* L);
/// Drops what the binding keeps beside a Lua state that has been closed.
void ForgetObjectBindingState();

/// Pushes the object's one userdata, making it on the first push; null pushes the empty object.
void LuaPushObject(lua_State* L, TGloamcrestObject* object);
void LuaPushObjectRef(lua_State* L, const TZorObjRef& object);
/// The object slot of the engine-object userdata at index (null inside for a userdata of no
/// object), the value removed from the stack with remove; any other value raises Lua's
/// argument-type error.
TGloamcrestObject** CheckLuaObject(lua_State* L, int index, bool remove);
/// out = the object of the userdata at index; true. Another value raises as CheckLuaObject.
bool LuaReadObject(lua_State* L, TZorObjRef& out, int index);
/// A new table of the table metatable holding the objects' userdata from index 1.
void LuaPushObjectArray(lua_State* L, const TZorObjList& objects);
/// t[1], t[2], ... up to the first nil: engine objects, or texts resolved as object paths;
/// false at the first other element or a text that names nothing.
bool LuaReadObjectArray(lua_State* L, TZorObjList& out, int index);

/// The field id a script name stands for in the object's table, or -1.
int ResolveFieldName(const TGloamcrestObject& object, std::string_view name);
/// Pushes the field's value as scripts see a value of that type (nil for string lists).
void LuaPushFieldValue(lua_State* L, TGloamcrestObject* object, int field, int type);
/// Writes the value at valueIndex into the field of the object (null: the empty object) through
/// the typed setters; raises the setValue refusal when the field does not take the value; nil
/// (and functions, threads, light userdata) change nothing.
void LuaSetFieldValue(lua_State* L, TGloamcrestObject* object, int field, int valueIndex);

/// Frees the registry entry of a deleted object's userdata and its cached link-list tables.
void ReleaseLuaObject(const TObjId& id, int reference);

/// The table globals and the table metatable.
void RegisterTableGlobals(lua_State* L);
/// Pushes the cached link-list table of the object's field, building it on first use.
void LuaPushLinkTable(lua_State* L, TGloamcrestObject* object, int field);
/// Drops cached link-list tables: one field, every field of id (-1), or all (the empty id).
void DropLinkTables(const TObjId& id, int field);

/// The 31 object methods, ended by an empty entry.
const luaL_Reg* ObjectMethods();

/// Where "to" hands an animated change of one field: the target, the field and the x and y tweens.
using TObjectTweenSink = void (*)(const TZorObjRef& target, int field, const Tween& x, const Tween& y);
/// Installs the receiver of object tweens (null: "to" starts nothing).
void SetObjectTweenSink(TObjectTweenSink sink);
TObjectTweenSink GetObjectTweenSink();
