#pragma once
// What the three units of the engine-object binding share (objects, table
// globals and link lists, methods); private to the script host.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <lua.hpp>

class TGloamcrestObject;

/// A string-keyed map that is searched with a string_view, building no string.
struct TStringViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
template <class Value>
using TStringMap = std::unordered_map<std::string, Value, TStringViewHash, std::equal_to<>>;

/// The object, or the running game's empty object for null; null only without a game.
TGloamcrestObject* ObjectOrEmpty(TGloamcrestObject* object);
/// The object slot at index when it is an engine-object userdata, else null; the stack is kept.
TGloamcrestObject** ToObjectSlot(lua_State* L, int index);
/// The object's name as UTF-8 bytes ("" for none).
std::string_view ObjectName(const TGloamcrestObject* object);
/// Raises the setValue refusal (notNumber: the field id was no number) for the object.
int RaiseSetValueError(lua_State* L, const TGloamcrestObject* object, bool notNumber);
/// Passes the value at index to the script error reporter (debugerror).
void ReportScriptError(lua_State* L, int index);

/// The methods' own start-up (the traceback they use) and their state after the state closed.
void RegisterObjectMethodSupport(lua_State* L);
void ForgetObjectMethodState();
/// The link-list cache and name indices after the state closed (their references died with it).
void ForgetLinkTableState();
/// Forgets the field names resolved so far (the schema may differ after a game change).
void ForgetResolvedFieldNames();
