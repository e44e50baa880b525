/*
 * Turns the Lua stack of one script call into TArgument values. Parse walks the positions in order
 * and sends each through ConvertLuaArgument, which branches on the Lua type first and the expected
 * tag second; the first table with a "flags" field goes to ParseFlags, which ends the walk. A
 * table given for a variant gets its tag from DetectTableType. Results pile up in m_arguments and
 * m_flagValues until Clear, so a parser used for a second call needs Clear first. The lookups read
 * those two containers and resolve short flag names through the syntax that Parse remembered.
 */
#include "qjcommon/scripting/argumentParser.h"

#include <string_view>

#include "baselib/log.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/objAccess.h"
#include "qjcommon/scripting/argumentSyntax.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/luaValues.h"
#include "qjcommon/scripting/zorLua.h"

namespace
{

constexpr uint32_t kFlagValueBuckets = 16;
// Must equal the longest short name TArgSyntax::AddFlag accepts, since FindFlagArgument tells
// short from long names by length alone.
constexpr size_t kShortFlagNameLimit = 3;

/// t[key] by ordinary indexing (metamethods apply), pushed.
void PushParserField(lua_State* L, int position, const char* key)
{
    // Position has to be absolute throughout these helpers: the push moves the top, so a negative
    // index would name another value on the next read.
    lua_getfield(L, position, key);
}

bool ParserFieldPresent(lua_State* L, int position, const char* key)
{
    PushParserField(L, position, key);
    const bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return present;
}

bool ParserFieldIsString(lua_State* L, int position, const char* key)
{
    PushParserField(L, position, key);
    const bool isString = lua_type(L, -1) == LUA_TSTRING;
    lua_pop(L, 1);
    return isString;
}

/// The shape of one table value: sprite, rectangle, point, text, or none.
int DetectTableShape(lua_State* L, int position)
{
    // The order of the tests decides, because the shapes overlap: a sprite table may also carry x
    // and y, and each rectangle has the two fields of a point. {x=1,y=2,path="a"} is a sprite,
    // {x=1,y=2,width=3,height=4} a rectangle, and {x=1,y=2,width=3} only a point.
    if (ParserFieldIsString(L, position, "path"))
        return A_SPRITE;
    const bool x = ParserFieldPresent(L, position, "x");
    const bool y = ParserFieldPresent(L, position, "y");
    if (x && y && ParserFieldPresent(L, position, "width") && ParserFieldPresent(L, position, "height"))
        return A_RECT;
    if (x && y)
        return A_POINT;
    if (ParserFieldIsString(L, position, "text"))
        return A_TEXT;
    return A_NONE;
}

/// The table rows of the conversion; false (target untouched) when the reader fails.
bool ConvertLuaTable(lua_State* L, TArgument& target, int tag, int position)
{
    // Each row reads into a local and calls the setter only after the reader succeeds, which is
    // what keeps target unchanged on failure. Tags without a table form, such as A_INT, end in the
    // default row.
    switch (tag) {
    case A_POINT: {
        wxPoint point(0, 0);
        if (!LuaReadPoint(L, point, position))
            return false;
        target.SetPoint(point);
        return true;
    }
    case A_RECT: {
        wxRect rect;
        if (!LuaReadRect(L, rect, position))
            return false;
        target.SetRect(rect);
        return true;
    }
    case A_SPRITE: {
        TSprite sprite;
        if (!LuaReadSprite(L, sprite, position))
            return false;
        target.SetSprite(sprite);
        return true;
    }
    case A_TEXT: {
        TTextEntry text;
        if (!LuaReadTextEntry(L, text, position))
            return false;
        target.SetText(text);
        return true;
    }
    case A_INTLIST: {
        std::vector<int32_t> list;
        if (!LuaReadIntArray(L, list, position))
            return false;
        target.SetIntList(list);
        return true;
    }
    case A_FLOATLIST: {
        std::vector<float> list;
        if (!LuaReadFloatArray(L, list, position))
            return false;
        target.SetFloatList(list);
        return true;
    }
    case A_POINTLIST: {
        std::vector<wxPoint> list;
        if (!LuaReadPointArray(L, list, position))
            return false;
        target.SetPointList(list);
        return true;
    }
    case A_RECTLIST: {
        std::vector<wxRect> list;
        if (!LuaReadRectArray(L, list, position))
            return false;
        target.SetRectList(list);
        return true;
    }
    case A_STRINGLIST:
    case A_PATHLIST: {
        std::vector<TUTF8String> list;
        if (!LuaReadStringArray(L, list, position))
            return false;
        // One reader serves both tags; only the setter differs. Entries of a path list keep a
        // "zorpath:" prefix, while a single path loses it in SetPath.
        if (tag == A_STRINGLIST)
            target.SetStringList(list);
        else
            target.SetPathList(list);
        return true;
    }
    case A_SPRITELIST: {
        std::vector<TSprite> list;
        if (!LuaReadSpriteArray(L, list, position))
            return false;
        target.SetSpriteList(list);
        return true;
    }
    case A_OBJECTLIST: {
        TZorObjList list;
        if (!LuaReadObjectArray(L, list, position))
            return false;
        target.SetObjectList(list);
        return true;
    }
    case A_TEXTLIST: {
        std::vector<TTextEntry> list;
        if (!LuaReadTextArray(L, list, position))
            return false;
        target.SetTextList(list);
        return true;
    }
    default:
        return false;
    }
}

// Picks the meaning of a Lua string from the expected tag. There is no coercion to numbers: "12"
// for an A_INT fails. A variant takes the text as A_STRING, even if it looks like a path or names
// an object.
bool ConvertLuaString(lua_State* L, TArgument& target, int tag, int position)
{
    const char* bytes = lua_tostring(L, position);
    wxString text;
    AssignUTF8(text, bytes);
    switch (tag) {
    case A_STRING:
    case A_VARIANT:
        target.SetString(text);
        return true;
    case A_PATH:
        target.SetPath(text);
        return true;
    case A_OBJECT: {
        // An empty string is the accepted way to pass no object; it gives the empty reference
        // without a path lookup, whereas a path that does not resolve fails the conversion.
        if (!bytes || !*bytes) {
            target.SetObject(TZorObjRef());
            return true;
        }
        TZorObjRef object;
        if (!ResolveObjectPath(text, object, true))
            return false;
        target.SetObject(object);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool IsFlagsTable(lua_State* L, int position)
{
    return lua_istable(L, position) && ParserFieldPresent(L, position, "flags");
}

int DetectTableType(lua_State* L, int position)
{
    // A_NONE is 0, so any recognised shape ends the search here. Named fields therefore win over
    // list elements: {x=1,y=2,5} is a point, not a list of numbers.
    if (const int shape = DetectTableShape(L, position))
        return shape;
    // Element 1 alone decides the list tag; the array reader called afterwards deals with the
    // rest. {1,2} becomes A_FLOATLIST, not A_INTLIST, and {"a"} becomes A_STRINGLIST, not
    // A_PATHLIST. An empty table yields nil here and so A_NONE.
    lua_pushinteger(L, 1);
    lua_gettable(L, position);
    int tag = A_NONE;
    switch (lua_type(L, -1)) {
    case LUA_TNUMBER: tag = A_FLOATLIST; break;
    case LUA_TSTRING: tag = A_STRINGLIST; break;
    case LUA_TUSERDATA: tag = A_OBJECTLIST; break;
    case LUA_TTABLE:
        // The element just pushed is the top of the stack, and lua_gettop gives its absolute
        // index, as the field helpers need.
        switch (DetectTableShape(L, lua_gettop(L))) {
        case A_SPRITE: tag = A_SPRITELIST; break;
        case A_RECT: tag = A_RECTLIST; break;
        case A_POINT: tag = A_POINTLIST; break;
        case A_TEXT: tag = A_TEXTLIST; break;
        default: break;
        }
        break;
    default: break;
    }
    lua_pop(L, 1);
    return tag;
}

bool ConvertLuaArgument(lua_State* L, TArgument& target, int expectedTag, int position)
{
    switch (lua_type(L, position)) {
    case LUA_TBOOLEAN:
        if (expectedTag != A_BOOL && expectedTag != A_VARIANT)
            return false;
        target.SetBool(lua_toboolean(L, position) != 0);
        return true;
    case LUA_TNUMBER:
        // An integer is produced only when the syntax asks for A_INT; for a variant the number 3
        // is stored as A_FLOAT 3.0.
        if (expectedTag == A_INT) {
            target.SetInt(LuaNumberToInt(lua_tonumber(L, position)));
            return true;
        }
        if (expectedTag != A_FLOAT && expectedTag != A_VARIANT)
            return false;
        target.SetFloat(lua_tonumber(L, position));
        return true;
    case LUA_TSTRING:
        return ConvertLuaString(L, target, expectedTag, position);
    case LUA_TUSERDATA: {
        if (expectedTag != A_OBJECT && expectedTag != A_VARIANT)
            return false;
        // Another kind of userdata raises the argument error in the calling script.
        TZorObjRef object;
        LuaReadObject(L, object, position);
        target.SetObject(object);
        return true;
    }
    case LUA_TTABLE:
        // Accepted without reading: target stays as it was, and the command takes the table from
        // the Lua stack itself. Parse still appends the untouched argument, so later indexes keep
        // matching their positions.
        if (expectedTag == A_TABLE)
            return true;
        if (expectedTag == A_VARIANT) {
            const int detected = DetectTableType(L, position);
            // A table of no known shape, {} for instance, is no error for a variant: the argument
            // counts as given, with tag A_NONE.
            if (detected == A_NONE) {
                target.Clear();
                return true;
            }
            return ConvertLuaTable(L, target, detected, position);
        }
        return ConvertLuaTable(L, target, expectedTag, position);
    // Nil lands here too, so an optional argument can be left off at the end but not skipped with
    // an explicit nil: f(1, nil) has two positions, and the second fails.
    default:
        return false;
    }
}

TArgParser::TArgParser() : m_flagValues(kFlagValueBuckets) {}

TArgParser::~TArgParser() = default;

bool TArgParser::Parse(const TArgSyntax& syntax, lua_State* L)
{
    if (!L)
        L = GetLuaState();
    // Kept beyond this call because FindFlagArgument needs the syntax to translate short names.
    m_pSyntax = &syntax;
    if (!L)
        return false;
    const int count = lua_gettop(L);
    const int mandatory = syntax.GetMandatoryCount();
    const std::vector<int>& types = syntax.GetArgumentTypes();
    if (count < mandatory) {
        LogAt(eLogError, u"Command has too few arguments.");
        return false;
    }
    for (int i = 1; i <= count; ++i) {
        // Tested before the expected type, so a flags table may stand in for omitted optional
        // arguments. With one mandatory and two optional arguments, f(5, {flags=1}) goes to
        // ParseFlags at position 2. f({flags=1}) passes the count check above, since the table
        // counts as one value, and is caught here at position 1.
        if (IsFlagsTable(L, i)) {
            if (i > mandatory)
                return ParseFlags(syntax, L, i);
            LogAt(eLogError, u"Command has too few arguments, flags found instead of Argument #%d.", i);
            return false;
        }
        if (i > static_cast<int>(types.size())) {
            LogAt(eLogError, u"Command has more arguments than defined in command syntax.");
            return false;
        }
        const int type = types[static_cast<size_t>(i - 1)];
        auto argument = std::make_unique<TArgument>();
        if (!ConvertLuaArgument(L, *argument, type, i)) {
            LogAt(eLogError, u"Wrong argument type for Argument #%d (expected %s)", i, GetArgumentTypeName(type));
            return false;
        }
        m_arguments.push_back(std::move(argument));
    }
    // Reached only when the call had no flags table, so every mandatory flag is missing. The walk
    // visits all flags, and the guard keeps the first one for the message.
    const TArgFlag* missing = nullptr;
    syntax.GetLongFlags().ForEach([&](const std::u16string&, TArgFlag* flag) {
        if (!missing && flag->m_bMandatory)
            missing = flag;
    });
    if (missing) {
        LogAt(eLogError, u"Mandatory flag %s is missing.", missing->m_longName);
        return false;
    }
    return true;
}

bool TArgParser::ParseFlags(const TArgSyntax& syntax, lua_State* L, int position)
{
    // Parse returns with this result and converts nothing after the table, so a value behind it
    // would otherwise be lost silently.
    if (position < lua_gettop(L)) {
        LogAt(eLogError, u"Flags must be last parameter.");
        return false;
    }
    bool ok = true;
    // Driven by the flags of the syntax, not by the keys of the table: a key that matches no flag
    // is passed over without a message. After the first failure the remaining callbacks do
    // nothing.
    syntax.GetLongFlags().ForEach([&](const std::u16string& longName, TArgFlag* flag) {
        if (!ok)
            return;
        lua_getfield(L, position, ToUTF8(longName).c_str());
        // The long name wins when a script gives both. Only nil counts as absent, so edit=false is
        // a given flag with the value false.
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_getfield(L, position, flag->m_shortName.ToUTF8().c_str());
        }
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            if (flag->m_bMandatory) {
                LogAt(eLogError, u"Mandatory flag %s is missing.", longName);
                ok = false;
            }
            return;
        }
        auto value = std::make_unique<TArgument>();
        const bool converted = ConvertLuaArgument(L, *value, flag->m_iType, lua_gettop(L));
        lua_pop(L, 1);
        if (!converted) {
            LogAt(eLogError, u"Wrong argument type for Flag %s (expected %s)", longName,
                  GetArgumentTypeName(flag->m_iType));
            ok = false;
            return;
        }
        // Stored under the long name whichever spelling the script used, so each flag has one
        // entry.
        m_flagValues.Set(longName, std::move(value));
    });
    return ok;
}

bool TArgParser::GetArgument(unsigned index, TArgument** out) const
{
    // Index 0 is Lua position 1. The flags table is not among the arguments, and on false out is
    // left alone.
    if (index >= m_arguments.size())
        return false;
    if (out)
        *out = m_arguments[index].get();
    return true;
}

bool TArgParser::GetFlag(const wxString& name, TArgument** out) const
{
    TArgument* value = FindFlagArgument(name);
    if (!value || !out)
        return false;
    *out = value;
    return true;
}

TArgument* TArgParser::FindFlagArgument(const wxString& name) const
{
    Assert(m_pSyntax != nullptr, "Syntax != NULL", __FILE__, __LINE__);
    wxString longName = name;
    if (name.size() <= kShortFlagNameLimit) {
        // Without a syntax no short name can be told apart from a mistake.
        if (!m_pSyntax)
            return nullptr;
        if (!m_pSyntax->GetLongFlagName(longName)) {
            LogAt(eLogError, u"TArgParser::FindFlagArgument Invalid flag \"%s\".", name);
            return nullptr;
        }
    }
    // Long names are looked up as they are, so one that is unknown and one that was not given both
    // yield null, with no log line.
    const std::unique_ptr<TArgument>* value = m_flagValues.FindPtr(longName);
    return value ? value->get() : nullptr;
}

bool TArgParser::GetFlagName(unsigned position, wxString& out) const
{
    if (position >= m_flagValues.GetCount()) {
        LogAt(eLogError, u"TArgParser::GetFlagName Position out of range.");
        return false;
    }
    unsigned step = 0;
    // The table has no access by position, so this counts through all entries and copies the name
    // where the count matches. The order is the table's own, not the order in the script.
    m_flagValues.ForEach([&](const std::u16string& longName, const std::unique_ptr<TArgument>&) {
        if (step++ == position)
            out = longName;
    });
    return true;
}

bool TArgParser::IsEditFlagSet() const
{
    // Four characters make this a long name, so a syntax without such a flag gives false quietly.
    // A value that is not A_BOOL also reads as false.
    const TArgument* edit = FindFlagArgument(u"edit");
    return edit && edit->GetBool();
}

void TArgParser::Clear()
{
    // Pointers handed out by GetArgument, GetFlag and FindFlagArgument dangle after this. The
    // remembered syntax stays.
    m_flagValues.Clear();
    m_arguments.clear();
}
