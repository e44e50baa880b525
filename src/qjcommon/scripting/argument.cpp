/*
 * A tagged value that carries one script argument between C++ and Lua. m_iType says which storage
 * counts: the plain types live in members, while strings, paths, sprites, objects, texts and lists
 * sit in a heap object behind m_pData that the argument owns. Changing the type goes through
 * Clear, which frees the payload by the tag, so tag and payload must change together. Getters do
 * not convert: with another tag they give a default. The Convert methods change the type in place,
 * and CopyTo gives the target a payload of its own.
 */
#include "qjcommon/scripting/argument.h"

#include <string_view>
#include <utility>

#include "baselib/log.h"
#include "datastruct/gloamcrest.h"
#include "datastruct/zorobjref.h"
#include "qjcommon/objAccess.h"
#include "qjcommon/scripting/gloamcrestobjectLua.h"
#include "qjcommon/scripting/luaValues.h"
#include "qjcommon/scripting/zorLua.h"

namespace
{

/// The heap type each pointer tag owns.
template <int Tag> struct TArgPayloadType;
// The tag, not the C++ type, tells payloads apart: A_STRING and A_PATH both own a wxString. A tag
// without an entry here does not compile as a payload.
template <> struct TArgPayloadType<A_STRING> { using type = wxString; };
template <> struct TArgPayloadType<A_PATH> { using type = wxString; };
template <> struct TArgPayloadType<A_SPRITE> { using type = TSprite; };
template <> struct TArgPayloadType<A_OBJECT> { using type = TZorObjRef; };
template <> struct TArgPayloadType<A_TEXT> { using type = TTextEntry; };
template <> struct TArgPayloadType<A_INTLIST> { using type = std::vector<int32_t>; };
template <> struct TArgPayloadType<A_FLOATLIST> { using type = std::vector<float>; };
template <> struct TArgPayloadType<A_POINTLIST> { using type = std::vector<wxPoint>; };
template <> struct TArgPayloadType<A_RECTLIST> { using type = std::vector<wxRect>; };
template <> struct TArgPayloadType<A_STRINGLIST> { using type = std::vector<TUTF8String>; };
template <> struct TArgPayloadType<A_PATHLIST> { using type = std::vector<TUTF8String>; };
template <> struct TArgPayloadType<A_SPRITELIST> { using type = std::vector<TSprite>; };
template <> struct TArgPayloadType<A_OBJECTLIST> { using type = TZorObjList; };
template <> struct TArgPayloadType<A_TEXTLIST> { using type = std::vector<TTextEntry>; };
template <int Tag> using TArgPayload = typename TArgPayloadType<Tag>::type;

template <int Tag> void DeleteArgPayload(void* data)
{
    delete static_cast<TArgPayload<Tag>*>(data);
}

/// Indexed by tag; null for the tags without a heap object.
constexpr void (*kArgPayloadDeleters[])(void*) = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    &DeleteArgPayload<A_STRING>, &DeleteArgPayload<A_PATH>, &DeleteArgPayload<A_SPRITE>,
    &DeleteArgPayload<A_OBJECT>, &DeleteArgPayload<A_TEXT>, &DeleteArgPayload<A_INTLIST>,
    &DeleteArgPayload<A_FLOATLIST>, &DeleteArgPayload<A_POINTLIST>, &DeleteArgPayload<A_RECTLIST>,
    &DeleteArgPayload<A_STRINGLIST>, &DeleteArgPayload<A_PATHLIST>, &DeleteArgPayload<A_SPRITELIST>,
    &DeleteArgPayload<A_OBJECTLIST>, &DeleteArgPayload<A_TEXTLIST>,
};

// Indexed by tag, so the order must follow the tag values. The last name, variant, has no entry in
// the deleter table.
constexpr const char16_t* kArgumentTypeNames[] = {
    u"none",      u"bool",      u"int",       u"float",      u"point",      u"rect",
    u"string",    u"path",      u"sprite",    u"zorobject",  u"text",       u"intlist",
    u"floatlist", u"pointlist", u"rectlist",  u"stringlist", u"pathlist",   u"spritelist",
    u"zorobjectlist", u"textlist", u"variant",
};

constexpr std::u16string_view kPathPrefix = u"zorpath:";

// Takes one prefix off, and only at the very start: "zorpath:a/b" gives "a/b", and
// "zorpath:zorpath:a" still has one.
wxString WithoutPathPrefix(const wxString& text)
{
    if (std::u16string_view(text).starts_with(kPathPrefix))
        return text.substr(kPathPrefix.size());
    return text;
}

/// Reads "(%d,%d)" as the scanner would: a literal bracket, two signed numbers around a comma
/// (blanks before each number allowed); what follows the second number is not looked at.
bool ReadIdTuple(const wxString& text, int& table, int& number)
{
    size_t pos = 0;
    auto readNumber = [&](int& out) {
        while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'\t' || text[pos] == u'\n'))
            ++pos;
        bool negative = false;
        if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+'))
            negative = text[pos++] == u'-';
        const size_t first = pos;
        long long value = 0;
        while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
            // Further digits are passed over but not added once the value reaches 10^12, so a long
            // digit string cannot overflow value.
            if (value < 1000000000000LL)
                value = value * 10 + (text[pos] - u'0');
            ++pos;
        }
        if (pos == first)
            return false;
        out = static_cast<int>(negative ? -value : value);
        return true;
    };
    if (text.empty() || text[0] != u'(')
        return false;
    pos = 1;
    // No blank may stand before the comma: "( -2, -2" is accepted, "(-2 ,-2)" is not. On false,
    // table may already be set.
    if (!readNumber(table) || pos >= text.size() || text[pos] != u',')
        return false;
    ++pos;
    return readNumber(number);
}

TZorObjRef AnyObjectOfScripts()
{
    const TGloamcrest* game = GetScriptGame();
    return game ? game->GetAnyObject() : TZorObjRef();
}

} // namespace

const char16_t* GetArgumentTypeName(int tag)
{
    // Answers for each number: A_TABLE lies outside the array and is named apart, and unknown tags
    // give an empty text rather than null.
    if (tag >= 0 && tag < static_cast<int>(std::size(kArgumentTypeNames)))
        return kArgumentTypeNames[tag];
    return tag == A_TABLE ? u"table" : u"";
}

// The payload pointer moves instead of being copied, and the source becomes A_NONE, so one
// argument frees it. The source's plain members keep their values, which its getters no longer
// show.
TArgument::TArgument(TArgument&& other) noexcept
    : m_iType(other.m_iType), m_bValue(other.m_bValue), m_iValue(other.m_iValue), m_dValue(other.m_dValue),
      m_point(other.m_point), m_rect(other.m_rect), m_pData(std::exchange(other.m_pData, nullptr))
{
    other.m_iType = A_NONE;
}

TArgument& TArgument::operator=(TArgument&& other) noexcept
{
    if (this != &other) {
        // Must run while m_iType still names the old payload's type, as Clear picks the deleter by
        // it.
        Clear();
        m_iType = std::exchange(other.m_iType, A_NONE);
        m_bValue = other.m_bValue;
        m_iValue = other.m_iValue;
        m_dValue = other.m_dValue;
        m_point = other.m_point;
        m_rect = other.m_rect;
        m_pData = std::exchange(other.m_pData, nullptr);
    }
    return *this;
}

// Null means either another tag or the right tag without a payload, the state SetType leaves, so
// each caller needs an answer for null.
template <int Tag> auto* TArgument::Payload() const
{
    return m_iType == Tag ? static_cast<TArgPayload<Tag>*>(m_pData) : nullptr;
}

template <int Tag, class T> void TArgument::SetSingle(const T& value)
{
    // Made before the old payload goes: value may be part of it.
    auto* data = new TArgPayload<Tag>(value);
    Clear();
    m_pData = data;
    m_iType = Tag;
}

// With the same tag and a payload, the present list object is kept and assigned to; otherwise
// SetSingle replaces whatever was there.
template <int Tag, class T> void TArgument::SetList(const T& value)
{
    if (auto* list = Payload<Tag>()) {
        *list = value;
        return;
    }
    SetSingle<Tag>(value);
}

// Lets the Add methods start a list when needed: after SetInt(5), AddInt(7) drops the 5 and leaves
// the list {7}. After SetType(A_INTLIST) the payload is still null, so the first AddInt creates it
// here.
template <int Tag> auto& TArgument::ListFor()
{
    if (auto* list = Payload<Tag>())
        return *list;
    Clear();
    auto* list = new TArgPayload<Tag>();
    m_pData = list;
    m_iType = Tag;
    return *list;
}

// Leaves the plain members as they are; with the tag at A_NONE the getters do not show them. A
// second call finds a null pointer and deletes nothing.
void TArgument::Clear()
{
    if (m_pData && m_iType >= 0 && m_iType < static_cast<int>(std::size(kArgPayloadDeleters)) &&
        kArgPayloadDeleters[m_iType])
        kArgPayloadDeleters[m_iType](m_pData);
    m_pData = nullptr;
    m_iType = A_NONE;
}

// Gives a type with a zero value but allocates nothing: after SetType(A_STRING) m_pData is null,
// and GetString returns the shared default.
void TArgument::SetType(int tag)
{
    if (m_iType != A_NONE)
        Clear();
    if (tag < A_BOOL || tag > A_TEXTLIST) {
        QJ_ASSERT(false);
        return;
    }
    m_iType = tag;
    m_bValue = false;
    m_iValue = 0;
    m_dValue = 0.0;
    m_point = wxPoint();
    m_rect = wxRect();
}

// The five plain setters, from here to SetRect, clear first because a payload left behind a plain
// tag would never be freed: the deleter for A_BOOL is null.
void TArgument::SetBool(bool value)
{
    Clear();
    m_iType = A_BOOL;
    m_bValue = value;
}

void TArgument::SetInt(int32_t value)
{
    Clear();
    m_iType = A_INT;
    m_iValue = value;
}

// Kept as a double, so Lua and GetDouble get the full precision; only GetFloat narrows it.
void TArgument::SetFloat(double value)
{
    Clear();
    m_iType = A_FLOAT;
    m_dValue = value;
}

void TArgument::SetPoint(const wxPoint& value)
{
    Clear();
    m_iType = A_POINT;
    m_point = value;
}

void TArgument::SetRect(const wxRect& value)
{
    Clear();
    m_iType = A_RECT;
    m_rect = value;
}

void TArgument::SetString(const wxString& value)
{
    SetSingle<A_STRING>(value);
}

// A path loses its prefix here and in AddPath, while SetPathList takes its elements as they are.
void TArgument::SetPath(const wxString& value)
{
    SetSingle<A_PATH>(WithoutPathPrefix(value));
}

void TArgument::SetSprite(const TSprite& value)
{
    SetSingle<A_SPRITE>(value);
}

void TArgument::SetObject(const TZorObjRef& value)
{
    SetSingle<A_OBJECT>(value);
}

void TArgument::SetObject(TGloamcrestObject* value)
{
    SetSingle<A_OBJECT>(TZorObjRef(value));
}

void TArgument::SetText(const TTextEntry& value)
{
    SetSingle<A_TEXT>(value);
}

void TArgument::SetIntList(const std::vector<int32_t>& value)
{
    SetList<A_INTLIST>(value);
}

void TArgument::SetFloatList(const std::vector<float>& value)
{
    SetList<A_FLOATLIST>(value);
}

void TArgument::SetPointList(const std::vector<wxPoint>& value)
{
    SetList<A_POINTLIST>(value);
}

void TArgument::SetRectList(const std::vector<wxRect>& value)
{
    SetList<A_RECTLIST>(value);
}

void TArgument::SetStringList(const std::vector<TUTF8String>& value)
{
    SetList<A_STRINGLIST>(value);
}

void TArgument::SetPathList(const std::vector<TUTF8String>& value)
{
    SetList<A_PATHLIST>(value);
}

void TArgument::SetSpriteList(const std::vector<TSprite>& value)
{
    SetList<A_SPRITELIST>(value);
}

void TArgument::SetObjectList(const TZorObjList& value)
{
    SetList<A_OBJECTLIST>(value);
}

void TArgument::SetTextList(const std::vector<TTextEntry>& value)
{
    SetList<A_TEXTLIST>(value);
}

void TArgument::AddInt(int32_t value)
{
    ListFor<A_INTLIST>().push_back(value);
}

void TArgument::AddFloat(float value)
{
    ListFor<A_FLOATLIST>().push_back(value);
}

void TArgument::AddPoint(const wxPoint& value)
{
    ListFor<A_POINTLIST>().push_back(value);
}

void TArgument::AddRect(const wxRect& value)
{
    ListFor<A_RECTLIST>().push_back(value);
}

void TArgument::AddString(const wxString& value)
{
    ListFor<A_STRINGLIST>().emplace_back(value);
}

void TArgument::AddPath(const wxString& value)
{
    ListFor<A_PATHLIST>().emplace_back(WithoutPathPrefix(value));
}

void TArgument::AddSprite(const TSprite& value)
{
    ListFor<A_SPRITELIST>().push_back(value);
}

void TArgument::AddObject(const TZorObjRef& value)
{
    // The list's own append asserts "false" for an empty handle.
    ListFor<A_OBJECTLIST>().AddRef(value);
}

// A getter needs the exact tag and does not convert: after SetInt(3), GetBool is false and
// GetFloat is 0.
bool TArgument::GetBool() const
{
    return m_iType == A_BOOL && m_bValue;
}

int32_t TArgument::GetInt() const
{
    return m_iType == A_INT ? m_iValue : 0;
}

float TArgument::GetFloat() const
{
    return m_iType == A_FLOAT ? static_cast<float>(m_dValue) : 0.0f;
}

double TArgument::GetDouble() const
{
    return m_iType == A_FLOAT ? m_dValue : 0.0;
}

wxPoint TArgument::GetPoint() const
{
    return m_iType == A_POINT ? m_point : wxPoint(-1, -1);
}

wxRect TArgument::GetRect() const
{
    return m_iType == A_RECT ? m_rect : wxRect();
}

namespace
{
/// The shared defaults of the reference getters.
template <class T> const T& ArgDefault()
{
    // One object per type, made at the first call and kept until the program ends, so a reference
    // to it stays valid whatever happens to the argument.
    static const T value{};
    return value;
}
} // namespace

// The reference points into the payload and lasts only until the argument is cleared or given
// another value. A path is not returned here, although it is a wxString as well.
const wxString& TArgument::GetString() const
{
    const auto* text = Payload<A_STRING>();
    return text ? *text : ArgDefault<wxString>();
}

const wxString& TArgument::GetPath() const
{
    const auto* text = Payload<A_PATH>();
    return text ? *text : ArgDefault<wxString>();
}

const TSprite& TArgument::GetSprite() const
{
    const auto* sprite = Payload<A_SPRITE>();
    return sprite ? *sprite : ArgDefault<TSprite>();
}

TZorObjRef TArgument::GetObject() const
{
    const auto* object = Payload<A_OBJECT>();
    return object ? *object : TZorObjRef();
}

const TTextEntry& TArgument::GetText() const
{
    const auto* text = Payload<A_TEXT>();
    return text ? *text : ArgDefault<TTextEntry>();
}

// Writes one getter per list tag, each returning the payload itself or the shared empty list; copy
// the result before changing the argument.
#define QJ_ARGUMENT_LIST_GETTER(Name, Tag)                                                                   \
    const TArgPayload<Tag>& TArgument::Name() const                                                          \
    {                                                                                                        \
        const auto* list = Payload<Tag>();                                                                   \
        return list ? *list : ArgDefault<TArgPayload<Tag>>();                                                \
    }
QJ_ARGUMENT_LIST_GETTER(GetIntList, A_INTLIST)
QJ_ARGUMENT_LIST_GETTER(GetFloatList, A_FLOATLIST)
QJ_ARGUMENT_LIST_GETTER(GetPointList, A_POINTLIST)
QJ_ARGUMENT_LIST_GETTER(GetRectList, A_RECTLIST)
QJ_ARGUMENT_LIST_GETTER(GetStringList, A_STRINGLIST)
QJ_ARGUMENT_LIST_GETTER(GetPathList, A_PATHLIST)
QJ_ARGUMENT_LIST_GETTER(GetSpriteList, A_SPRITELIST)
QJ_ARGUMENT_LIST_GETTER(GetObjectList, A_OBJECTLIST)
QJ_ARGUMENT_LIST_GETTER(GetTextList, A_TEXTLIST)
#undef QJ_ARGUMENT_LIST_GETTER

bool TArgument::ConvertFloatToInt()
{
    if (m_iType != A_FLOAT)
        return false;
    SetInt(LuaNumberToInt(m_dValue));
    return true;
}

bool TArgument::ConvertFloatListToIntList()
{
    if (m_iType != A_FLOATLIST && m_iType != A_NONE)
        return false;
    // Filled before Clear, since GetFloatList refers to the payload that Clear deletes.
    std::vector<int32_t> ints;
    for (float value : GetFloatList())
        ints.push_back(LuaNumberToInt(value));
    Clear();
    SetIntList(ints);
    return true;
}

bool TArgument::ConvertStringToObject()
{
    if (m_iType != A_STRING && m_iType != A_NONE)
        return false;
    const auto* text = Payload<A_STRING>();
    if (!text) {
        SetObject(TZorObjRef());
        return true;
    }
    int table = 0, number = 0;
    // The tuple (-2,-2) stands for any object of the script game; other tuples go on to
    // ResolveObjectPath as text. Without a game the handle is empty, and the conversion still
    // succeeds.
    if (ReadIdTuple(*text, table, number) && table == -2 && number == -2) {
        SetObject(AnyObjectOfScripts());
        return true;
    }
    // Resolved into a local, so a path that fails leaves the string in place.
    TZorObjRef found;
    if (!ResolveObjectPath(*text, found, true))
        return false;
    SetObject(found);
    return true;
}

bool TArgument::ConvertStringListToObjectList()
{
    if (m_iType != A_STRINGLIST && m_iType != A_NONE)
        return false;
    // Collected apart, so one element that fails returns false with the string list unchanged.
    // Elements without an object are skipped, so the result can be shorter and its indices need
    // not match the strings.
    TZorObjList objects;
    for (const TUTF8String& element : GetStringList()) {
        TZorObjRef found;
        if (!ResolveObjectPath(element.GetText(), found, true))
            return false;
        // An id tuple of no object resolves to nothing to list.
        if (found.GetPtr())
            objects.AddRef(found);
    }
    SetObjectList(objects);
    return true;
}

void TArgument::CopyTo(TArgument& target) const
{
    if (&target == this)
        return;
    switch (m_iType) {
    case A_BOOL: target.SetBool(m_bValue); return;
    case A_INT: target.SetInt(m_iValue); return;
    case A_FLOAT: target.SetFloat(m_dValue); return;
    case A_POINT: target.SetPoint(m_point); return;
    case A_RECT: target.SetRect(m_rect); return;
    default: break;
    }
    if (m_iType < A_STRING || m_iType > A_TEXTLIST) {
        target.Clear();
        return;
    }
    // Repeats the typed but unallocated state that SetType leaves; the setters below would give
    // the target a payload instead.
    if (!m_pData) {
        target.SetType(m_iType);
        return;
    }
    switch (m_iType) {
    case A_STRING: target.SetString(GetString()); break;
    // Bypasses SetPath, which would strip a second prefix: a stored "zorpath:a" must arrive
    // unchanged.
    case A_PATH: target.SetSingle<A_PATH>(GetPath()); break;
    case A_SPRITE: target.SetSprite(GetSprite()); break;
    case A_OBJECT: target.SetObject(GetObject()); break;
    case A_TEXT: target.SetText(GetText()); break;
    case A_INTLIST: target.SetIntList(GetIntList()); break;
    case A_FLOATLIST: target.SetFloatList(GetFloatList()); break;
    case A_POINTLIST: target.SetPointList(GetPointList()); break;
    case A_RECTLIST: target.SetRectList(GetRectList()); break;
    case A_STRINGLIST: target.SetStringList(GetStringList()); break;
    case A_PATHLIST: target.SetPathList(GetPathList()); break;
    case A_SPRITELIST: target.SetSpriteList(GetSpriteList()); break;
    case A_OBJECTLIST: target.SetObjectList(GetObjectList()); break;
    case A_TEXTLIST: target.SetTextList(GetTextList()); break;
    default: break;
    }
}

void TArgument::PushLua(lua_State* L) const
{
    // A null L means the state of the scripts; without that either, nothing is pushed and the
    // stack does not grow.
    if (!L)
        L = GetLuaState();
    if (!L)
        return;
    switch (m_iType) {
    case A_BOOL: lua_pushboolean(L, m_bValue ? 1 : 0); break;
    case A_INT: lua_pushinteger(L, m_iValue); break;
    case A_FLOAT: lua_pushnumber(L, m_dValue); break;
    case A_POINT: LuaPushPoint(L, m_point); break;
    case A_RECT: LuaPushRect(L, m_rect); break;
    case A_STRING:
    case A_PATH: {
        // A_PATH needs its own getter, as GetString would return the default for it. Pushing with
        // the length keeps zero bytes, and Lua copies the text, so the local can go.
        const std::string utf8 = (m_iType == A_STRING ? GetString() : GetPath()).ToUTF8();
        lua_pushlstring(L, utf8.data(), utf8.size());
        break;
    }
    case A_SPRITE: LuaPushSprite(L, GetSprite()); break;
    case A_OBJECT: LuaPushObjectRef(L, GetObject()); break;
    case A_TEXT: LuaPushTextEntry(L, GetText()); break;
    case A_INTLIST: LuaPushIntArray(L, GetIntList()); break;
    case A_FLOATLIST: LuaPushFloatArray(L, GetFloatList()); break;
    case A_POINTLIST: LuaPushPointArray(L, GetPointList()); break;
    case A_RECTLIST: LuaPushRectArray(L, GetRectList()); break;
    case A_STRINGLIST: LuaPushStringArray(L, GetStringList()); break;
    case A_PATHLIST: LuaPushStringArray(L, GetPathList()); break;
    case A_SPRITELIST: LuaPushSpriteArray(L, GetSpriteList()); break;
    case A_OBJECTLIST: LuaPushObjectArray(L, GetObjectList()); break;
    case A_TEXTLIST: LuaPushTextArray(L, GetTextList()); break;
    default: lua_pushnil(L); break;
    }
}
